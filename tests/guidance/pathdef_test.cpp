#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "path_fixture.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

// A plan IF A -> TF B -> TF C with A 60 nm west of B on the equator and C `outLength` nm from B
// on `outCourse` degrees.
std::unique_ptr<NavPlanImage> threeLegPlan(double outCourse, double outLength = 60.0)
{
    auto image = makeImage(3);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, -1.0);
    legs[1].type = LEG_TF;
    setPoint(legs[1].to, 0.0, 0.0);
    legs[2].type = LEG_TF;
    placeFrom(legs[2].to, legs[1].to, outLength, outCourse);
    return image;
}

TEST(PathDef, OneLegPlanEnds)
{
    auto image = makeImage(1);
    image->legs[0].type = LEG_IF;
    setPoint(image->legs[0].to, 10.0, 10.0);
    const PathPosition pos = positionAt(9.0, 9.0);
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(image->legs[0].exit.kind, TRANSITION_END);
    EXPECT_EQ(image->legs[0].exit.pieceCount, 0);
    EXPECT_EQ(image->legs[0].from[kWptLatitude], image->legs[0].to[kWptLatitude]) << "an IF starts at its fix";
    BuildPathDef(nullptr, &pos);   // no image: nothing happens
}

TEST(PathDef, FlyByTurnsByTrackChange)
{
    struct Case {
        const char* name;
        double outCourse;
        int32_t kind;
        int count;
        uint16_t bank;
    } const cases[] = {
        {"90 degrees left at 150 kt: standard-rate fly-by", 0.0, TRANSITION_FLYBY, 1, 223},
        {"150 degrees: steep, no pieces", 240.0, TRANSITION_STEEP, 0, 230},
        {"5 degrees or less: no turn", 94.5, TRANSITION_OVER, 0, 230},
    };
    const PathPosition pos = positionAt(0.0, -2.0, 1500, 900);
    for (const Case& c : cases) {
        auto image = threeLegPlan(c.outCourse);
        BuildPathDef(image.get(), &pos);
        const NavLeg& p = image->legs[1];
        const NavLeg& l = image->legs[2];
        EXPECT_EQ(p.exit.kind, c.kind) << c.name;
        EXPECT_EQ(l.entry.kind, c.kind) << c.name;
        EXPECT_EQ(p.exit.pieceCount, c.count) << c.name;
        EXPECT_EQ(l.entry.pieceCount, c.count) << c.name;
        EXPECT_EQ(l.exit.kind, TRANSITION_END) << c.name;
        if (c.kind == TRANSITION_OVER) continue;
        EXPECT_EQ(p.exit.bank, c.bank) << c.name;
        EXPECT_EQ(l.entry.bank, c.bank) << c.name;
        EXPECT_EQ(std::memcmp(&p.exit.pieces[0], &l.entry.pieces[0], sizeof(PathSegment)), 0)
            << c.name << ": one arc shared by both legs";
    }
    auto image = threeLegPlan(0.0);
    BuildPathDef(image.get(), &pos);
    const PathSegment& arc = image->legs[1].exit.pieces[0];
    EXPECT_NEAR(arc.radius, 0.7958, 0.0001);
    EXPECT_EQ(arc.anticipation, 80) << "0.7958 nm rounded to hundredths";
    EXPECT_EQ(PieceDirection(arc), kTurnLeft);
    EXPECT_EQ(arc.turnAngle, 900);
    EXPECT_EQ(image->legs[2].legDistance, 6000);
    EXPECT_NEAR(image->legs[2].pathLength, 60.0, 0.01);
    EXPECT_EQ(image->legs[2].course, 0x8000) << "true course 000";
}

TEST(PathDef, ActiveUnchangedLegKeepsItsEntry)
{
    auto image = threeLegPlan(0.0);
    const PathPosition pos = positionAt(0.0, -0.5, 1500, 900);
    BuildPathDef(image.get(), &pos);
    const LegTransition before = image->legs[2].entry;
    image->header.activeLeg = 2;
    image->legs[1].planningSpeed = 3000;   // a faster turn would move the arc
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(std::memcmp(&before, &image->legs[2].entry, sizeof before), 0);
    EXPECT_GT(image->legs[1].exit.pieces[0].radius, before.pieces[0].radius) << "the exit was rebuilt";
    EXPECT_EQ(image->legs[2].built, 0) << "the pass clears the changed flag";

    image->legs[2].built = 1;   // changed: rebuilt in full
    BuildPathDef(image.get(), &pos);
    EXPECT_NE(std::memcmp(&before, &image->legs[2].entry, sizeof before), 0);
}

// A plan IF A -> TF B -> `type` C -> TF D, C 20 nm from B on 045 and D 20 nm from C on 135 (the
// leg to C coded with `course` and `legDistance`), built once and flown on the leg to C. `turn` is
// the direct-to turn from 10 nm south of C, heading north, as the executive lays it again where the
// aircraft is, and `remaining` the straight part after it.
struct LaidAgainPlan {
    std::unique_ptr<NavPlanImage> image;
    PathPosition pos;
    PathSegment turn{};
    float remaining = 0.0f;
};

LaidAgainPlan planLaidAgainOnLeg(int32_t type, uint16_t course = 0, int32_t legDistance = 0)
{
    LaidAgainPlan plan{makeImage(4), positionAt(0.0, -0.5, 1500, 900)};
    NavLeg* legs = plan.image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, -1.0);
    legs[1].type = LEG_TF;
    setPoint(legs[1].to, 0.0, 0.0);
    legs[2].type = type;
    legs[2].course = course;
    legs[2].legDistance = legDistance;
    placeFrom(legs[2].to, legs[1].to, 20.0, 45.0);
    legs[3].type = LEG_TF;
    placeFrom(legs[3].to, legs[2].to, 20.0, 135.0);
    BuildPathDef(plan.image.get(), &plan.pos);
    plan.image->header.activeLeg = 2;

    uint8_t here[kWaypointRefSize];
    placeFrom(here, legs[2].to, 10.0, 180.0);
    ComputeDirectToTurn(PointLat(here), PointLon(here), PointLat(legs[2].to), PointLon(legs[2].to), 0, 0.6f, 0,
                        plan.turn, plan.remaining);
    return plan;
}

// The leg as the rebuild left it against the leg as it was laid: its start, course, lengths, entry.
void expectKeptAsLaid(const NavLeg& leg, const NavLeg& laid)
{
    EXPECT_EQ(std::memcmp(leg.from, laid.from, kWaypointRefSize), 0) << "the leg starts where its turn ends";
    EXPECT_EQ(leg.course, laid.course);
    EXPECT_EQ(leg.legDistance, laid.legDistance);
    EXPECT_EQ(leg.pathLength, laid.pathLength);
    EXPECT_EQ(std::memcmp(&leg.entry, &laid.entry, sizeof leg.entry), 0);
}

// The active leg's direct-to laid again where the aircraft is (by the executive) is kept across a
// rebuild of an unchanged plan, and so is the leg it joins: its start, course and lengths. The turn
// at its end is built from the course it is flown on: here from the north onto 135, not from 045.
TEST(PathDef, AnActiveDirectToKeepsTheLegItWasLaidWith)
{
    LaidAgainPlan plan = planLaidAgainOnLeg(LEG_DF);
    NavLeg& df = plan.image->legs[2];
    const PathSegment& arc = plan.turn;
    df.entry.pieces[0] = arc;
    CopyPoint(df.from, arc.endPoint);
    df.course = static_cast<uint16_t>(0x8000 | Mod3600(arc.endCourse));
    df.legDistance = static_cast<int32_t>(plan.remaining * 100.0f + 0.5f);
    df.pathLength = plan.remaining + arc.length;
    const NavLeg laid = df;

    BuildPathDef(plan.image.get(), &plan.pos);
    expectKeptAsLaid(df, laid);
    EXPECT_EQ(df.exit.kind, TRANSITION_STEEP) << "a turn of 135 degrees";
    EXPECT_NEAR(df.exit.pieces[0].turnAngle, 1350, 10);
    EXPECT_EQ(PieceDirection(df.exit.pieces[0]), kTurnRight);
}

// An active course-to-fix leg that the executive laid again from where the aircraft is (here flown
// direct to its fix, its course too far off to join before it) is kept across a rebuild of an
// unchanged plan as a direct-to is: its entry, the start where that entry ends and its length.
TEST(PathDef, AnActiveInterceptKeepsTheLegItWasLaidWith)
{
    LaidAgainPlan plan = planLaidAgainOnLeg(LEG_CF, 0x8000 | 450, 2000);
    NavLeg& cf = plan.image->legs[2];

    // Laid again straight to the fix.
    LegTransition& entry = cf.entry;
    entry = LegTransition{};
    entry.kind = TRANSITION_CFDTO;
    entry.pieceCount = 1;
    entry.pieces[0] = plan.turn;
    CopyPoint(cf.from, entry.pieces[0].endPoint);
    cf.pathLength = plan.remaining + entry.pieces[0].length;
    const NavLeg laid = cf;

    BuildPathDef(plan.image.get(), &plan.pos);
    expectKeptAsLaid(cf, laid);
}

TEST(PathDef, ParallelTrackEnd)
{
    auto image = threeLegPlan(0.0);
    image->header.approachEndLeg = 2;
    const PathPosition pos = positionAt(0.0, -2.0);
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(image->legs[1].exit.kind, TRANSITION_PTKEND);
    EXPECT_EQ(image->legs[1].exit.pieceCount, 0);
    EXPECT_EQ(image->legs[2].entry.kind, TRANSITION_OVER);
    EXPECT_EQ(image->legs[2].entry.pieceCount, 0);
}

TEST(PathDef, HoldRacetrackAtTheEnd)
{
    auto image = makeImage(3);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 40.0, -1.0);
    legs[1].type = LEG_TF;
    setPoint(legs[1].to, 40.0, 0.0);
    legs[2].type = LEG_HM;
    CopyPoint(legs[2].to, legs[1].to);
    legs[2].course = 0x8000 | 900;
    legs[2].legLength = 0x8000 | 10;   // one minute
    legs[2].flags = kTurnRight;
    const PathPosition pos = positionAt(40.0, -2.0);
    BuildPathDef(image.get(), &pos);
    const NavLeg& hold = legs[2];
    EXPECT_EQ(hold.exit.kind, TRANSITION_HOLD) << "a last leg's hold is kept";
    EXPECT_EQ(hold.exit.pieceCount, 4);
    EXPECT_EQ(hold.exit.guidanceFlag, 1);
    EXPECT_EQ(hold.entry.kind, TRANSITION_ENTRY);
    EXPECT_EQ(hold.legDistance, 250);
    EXPECT_NEAR(hold.exit.pieces[1].length, 2.5, 0.02);
    EXPECT_NEAR(hold.exit.pieces[3].length, 2.5, 0.0001);
    EXPECT_EQ(hold.exit.pieces[0].turnAngle + hold.exit.pieces[2].turnAngle, 3600);
    for (int k = 0; k < 4; ++k) {
        const PathSegment& a = hold.exit.pieces[k];
        const PathSegment& b = hold.exit.pieces[(k + 1) % 4];
        EXPECT_LT(distance(a.endPoint, b.startPoint), 0.01) << "piece " << k << " runs into the next";
    }
    EXPECT_NEAR(distance(hold.exit.pieces[0].centre, hold.exit.pieces[0].endPoint), hold.exit.pieces[0].radius, 0.01);
    EXPECT_NEAR(distance(hold.exit.pieces[2].centre, hold.exit.pieces[2].startPoint), hold.exit.pieces[2].radius,
                0.01);
}

TEST(PathDef, CourseToFixStartsAndIntercepts)
{
    // After an IF: the course starts the leg distance back from the fix, no turn pieces.
    auto image = makeImage(2);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 30.0, 30.0);
    legs[1].type = LEG_CF;
    setPoint(legs[1].to, 30.5, 30.5);
    legs[1].course = 0x8000 | 450;
    legs[1].legDistance = 1000;
    const PathPosition pos = positionAt(29.0, 29.0);
    BuildPathDef(image.get(), &pos);
    double back = 0.0;
    EXPECT_NEAR(distance(legs[1].to, legs[1].from, &back), 10.0, 0.01);
    EXPECT_NEAR(back, 225.0, 0.1);
    EXPECT_EQ(legs[1].entry.pieceCount, 0);
    EXPECT_FLOAT_EQ(legs[1].pathLength, 10.0f);

    // Crossing the previous course at 90 degrees with room: turn, straight, turn.
    image = makeImage(3);
    legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, -1.0);
    legs[1].type = LEG_TF;
    setPoint(legs[1].to, 0.0, 0.0);
    legs[2].type = LEG_CF;
    setPoint(legs[2].to, 0.5, 0.3);
    legs[2].course = 0x8000;
    legs[2].legDistance = 2000;
    BuildPathDef(image.get(), &pos);
    const LegTransition& entry = legs[2].entry;
    EXPECT_EQ(entry.kind, TRANSITION_CFDTO);
    ASSERT_EQ(entry.pieceCount, 3);
    EXPECT_EQ(entry.guidanceFlag, 1);
    EXPECT_EQ(entry.pieces[0].connection, kConnectArc);
    EXPECT_EQ(entry.pieces[1].connection, kConnectStraight);
    EXPECT_EQ(entry.pieces[2].connection, kConnectArc);
    EXPECT_EQ(legs[1].exit.kind, TRANSITION_OVER) << "no fly-by where an intercept is flown";
    EXPECT_LT(distance(entry.pieces[0].startPoint, legs[1].to), 0.01);
    EXPECT_LT(distance(entry.pieces[0].endPoint, entry.pieces[1].startPoint), 0.01);
    EXPECT_LT(distance(entry.pieces[1].endPoint, entry.pieces[2].startPoint), 0.01);
    EXPECT_LT(std::fabs(offTrack(legs[2].to, legs[2].from, entry.pieces[2].endPoint)), 0.01)
        << "the last turn ends on the course";
    EXPECT_EQ(entry.pieces[2].endCourse, 0);
}

TEST(PathDef, CourseToFixAlignedJoinsDirectly)
{
    auto image = threeLegPlan(0.0);
    NavLeg& cf = image->legs[2];
    cf.type = LEG_CF;
    placeFrom(cf.to, image->legs[1].to, 20.0, 93.0);
    cf.course = 0x8000 | 930;
    cf.legDistance = 1500;
    const PathPosition pos = positionAt(0.0, -2.0);
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(std::memcmp(cf.from, image->legs[1].to, kWaypointRefSize), 0) << "starts at the previous fix";
    EXPECT_EQ(cf.entry.kind, TRANSITION_OVER);
    EXPECT_EQ(cf.entry.pieceCount, 0);
    EXPECT_FLOAT_EQ(cf.pathLength, 15.0f);
}

// IF A -> TF B (from the west, on 090) -> RF C about a centre 3 nm from B, turning left from B
// through 90 degrees of arc -> TF D on from C. Its ends' courses come from the centre, its length
// from its arc where the record gives none, and the track leg before it turns onto it as any fly-by
// turn does: none where the arc starts on the track's course, a turn that ends on the arc where
// it does not; the track after it is joined with no turn where the arc ends on its course.
TEST(PathDef, RadiusToFixLegJoinedAndLeftAsAFlyByTurn)
{
    struct Case {
        const char* name;
        double startRadial;   // of B from the centre; the arc's course at B is this less 90
        double turn;          // degrees, expected at B (positive right)
    } const cases[] = {
        {"starts on the track's course", 180.0, 0.0},
        {"starts 60 degrees left of it", 120.0, -60.0},
        {"starts 40 degrees right of it", 220.0, 40.0},
    };
    for (const Case& c : cases) {
        auto image = makeImage(4);
        NavLeg* legs = image->legs;
        legs[0].type = LEG_IF;
        setPoint(legs[0].to, 0.0, -0.5);
        legs[1].type = LEG_TF;
        setPoint(legs[1].to, 0.0, 0.0);
        uint8_t centre[kWaypointRefSize];
        placeFrom(centre, legs[1].to, 3.0, c.startRadial + 180.0);
        NavLeg& rf = legs[2];
        rf.type = LEG_RF;
        rf.flags = kTurnLeft;
        std::memcpy(rf.arcCentre, centre, kWaypointRefSize);
        placeFrom(rf.to, centre, 3.0, c.startRadial - 90.0);
        legs[3].type = LEG_TF;
        placeFrom(legs[3].to, rf.to, 10.0, c.startRadial - 180.0);
        const PathPosition pos = positionAt(0.0, -1.0, 1500, 900);
        BuildPathDef(image.get(), &pos);
        // Within the engine's short-range bearings and distances.
        EXPECT_LE(std::abs(WrapCourseChange(ArcLegCourse(rf, false) - static_cast<int32_t>(std::lround((c.startRadial - 90.0) * 10.0)))), 5)
            << c.name << ": the arc's course at B";
        EXPECT_NEAR(rf.pathLength, 3.0 * M_PI / 2.0, 0.05) << c.name << ": a quarter circle of 3 nm";
        EXPECT_EQ(rf.entry.pieces[0].endCourse, legs[1].exit.pieces[0].endCourse) << c.name;
        if (c.turn == 0.0) {
            EXPECT_EQ(legs[1].exit.pieceCount, 0) << c.name << ": no turn onto the arc";
        } else {
            EXPECT_EQ(legs[1].exit.kind, TRANSITION_FLYBY) << c.name;
            ASSERT_EQ(legs[1].exit.pieceCount, 1) << c.name << ": a fly-by turn onto the arc";
            const PathSegment& p = legs[1].exit.pieces[0];
            EXPECT_EQ(PieceDirection(p), c.turn < 0.0 ? kTurnLeft : kTurnRight) << c.name;
            EXPECT_GT(p.anticipation, 0) << c.name << ": begun before B";
            EXPECT_NEAR(distance(centre, p.endPoint), 3.0, 0.02) << c.name << ": the turn ends on the arc";
            EXPECT_NEAR(offTrack(legs[0].to, legs[1].to, p.startPoint), 0.0, 0.01) << c.name << ": begun on the track";
        }
        EXPECT_EQ(legs[2].exit.pieceCount, 0) << c.name << ": no turn off the arc onto the track on its course";
    }
}

// Vectors to final after an initial fix: the course starts 30 nm out; the leg is measured from the
// fix it is given at, and is its course where the leg in front of it is the start leg of a
// direct-to, which has no fix (cleared, at 0 deg N 0 deg E).
TEST(PathDef, VectorsToFinalMeasuredFromARealFixOnly)
{
    struct Case {
        const char* name;
        bool startHasFix;
        double expectedNm;   // < 0: the distance from the initial fix to the course start
    } const cases[] = {
        {"after an initial fix: from that fix to the course start", true, -1.0},
        {"after the start leg without a fix: the 30 nm course", false, 30.0},
    };
    for (const Case& c : cases) {
        auto image = makeImage(2);
        NavLeg* legs = image->legs;
        legs[0].type = LEG_IF;
        if (c.startHasFix) setPoint(legs[0].to, 47.9, -122.3);
        else SetPointType(legs[0].to, kPointNoFix);
        legs[1].type = LEG_CF;
        setPoint(legs[1].to, 47.55, -122.3);
        legs[1].course = 0x8000 | 1800;
        legs[1].legDistance = 3000;
        legs[1].phase = PHASE_VTF;
        legs[1].secondPhase = PHASE_VTF;
        image->header.activeLeg = 1;
        const PathPosition pos = positionAt(47.7, -122.2, 1500, 1800);
        BuildPathDef(image.get(), &pos);
        const NavLeg& cf = legs[1];
        EXPECT_NEAR(distance(cf.to, cf.from), 30.0, 0.05) << c.name;
        const double expected = c.expectedNm >= 0.0 ? c.expectedNm : distance(legs[0].to, cf.from);
        EXPECT_NEAR(cf.pathLength, expected, 0.1) << c.name;
        EXPECT_LT(cf.pathLength, 100.0f) << c.name;
    }
}

TEST(PathDef, CourseToAltitude)
{
    struct Case {
        const char* name;
        double course;
        int32_t entryKind;
        double beyondArc;
    } const cases[] = {
        {"straight ahead: no turn, the leg ends where it starts", 90.0, TRANSITION_OVER, -1.0},
        {"a right turn of 90 degrees: the altitude 0.8 nm past the arc", 180.0, TRANSITION_ALT, 0.8},
    };
    for (const Case& c : cases) {
        auto image = threeLegPlan(0.0);
        NavLeg& ca = image->legs[2];
        ca.type = LEG_CA;
        ca.course = static_cast<uint16_t>(0x8000 | static_cast<int>(c.course * 10));
        ca.flags = kTurnRight;
        const PathPosition pos = positionAt(0.0, -2.0);
        BuildPathDef(image.get(), &pos);
        EXPECT_EQ(ca.entry.kind, c.entryKind) << c.name;
        EXPECT_EQ(ca.exit.kind, TRANSITION_END) << c.name << ": the last leg";
        EXPECT_EQ(PointType(ca.to), kPointComputed) << c.name;
        if (c.beyondArc < 0.0) {
            EXPECT_EQ(PointLat(ca.to), PointLat(ca.from)) << c.name;
            EXPECT_EQ(PointLon(ca.to), PointLon(ca.from)) << c.name;
            EXPECT_FLOAT_EQ(ca.pathLength, 0.8f) << c.name;
        } else {
            EXPECT_EQ(ca.entry.pieceCount, 1) << c.name;
            EXPECT_EQ(ca.entry.guidanceFlag, 1) << c.name;
            EXPECT_NEAR(distance(ca.entry.pieces[0].endPoint, ca.to), c.beyondArc, 0.01) << c.name;
            EXPECT_LT(distance(ca.entry.pieces[0].startPoint, image->legs[1].to), 0.001) << c.name;
        }
    }
}

TEST(PathDef, ObsLegDistance)
{
    struct Case {
        const char* name;
        double away;
        int32_t legDistance;
    } const cases[] = {
        {"10 nm away: 30 nm", 10.0, 3000},
        {"40 nm away", 40.0, 4000},
        {"beyond 655 nm: kept in 16 bits", 700.0, 65535},
    };
    for (const Case& c : cases) {
        auto image = makeImage(2);
        NavLeg* legs = image->legs;
        legs[0].type = LEG_IF;
        setPoint(legs[0].to, 0.0, 0.0);
        legs[1].type = LEG_OB;
        setPoint(legs[1].to, 0.0, 0.0);
        legs[1].course = 0x8000 | 900;
        uint8_t where[kWaypointRefSize];
        placeFrom(where, legs[1].to, c.away, 0.0);
        const PathPosition pos{PointLat(where), PointLon(where), 1, 1500, 0};
        BuildPathDef(image.get(), &pos);
        EXPECT_EQ(legs[1].legDistance, c.legDistance) << c.name;
        EXPECT_EQ(legs[1].entry.kind, TRANSITION_OBS) << c.name;
        EXPECT_NEAR(distance(legs[1].from, legs[1].to), c.legDistance / 100.0, 0.5) << c.name;
    }
}

TEST(PathDef, DirectToFromInitialFixStartsAtPresentPosition)
{
    auto image = makeImage(2);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 20.0, 20.0);
    legs[1].type = LEG_DF;
    setPoint(legs[1].to, 20.5, 20.0);
    legs[1].flags = kTurnLeft;
    image->header.activeLeg = 1;
    const PathPosition pos = positionAt(20.0, 19.8, 1200, 900);
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(std::memcmp(legs[0].to + kWptIdent, "PPOS", 5), 0);
    EXPECT_EQ(PointType(legs[0].to), 0);
    EXPECT_EQ(PointLat(legs[0].to), pos.latitude);
    EXPECT_EQ(legs[1].planningSpeed, 1200u);
    EXPECT_EQ(legs[1].flags & 3u, 0u) << "turn direction cleared";
    EXPECT_EQ(legs[1].entry.kind, TRANSITION_DTO);
    EXPECT_EQ(legs[1].entry.pieceCount, 1);
    EXPECT_EQ(legs[1].steeringMode, 3);
    EXPECT_EQ(PieceDirection(legs[1].entry.pieces[0]), kTurnLeft) << "east-bound, fix to the north";
    EXPECT_LT(distance(legs[1].from, legs[1].entry.pieces[0].endPoint), 0.001);
}

// A track to a fix after a leg the pilot ends (an open end): flown from where that leg ends, on
// its course, straight to the fix as a direct-to is, with a real course and length, and a real
// turn onto the track after it. The open leg keeps no length of its own.
TEST(PathDef, TrackAfterAnOpenEndIsFlownToItsFix)
{
    struct Case {
        const char* name;
        int32_t type;
        bool fromFix;   // the open leg starts at a fix of its own (else where the leg before ends)
    } const cases[] = {
        {"FD", LEG_FD, true}, {"FA", LEG_FA, true}, {"FC", LEG_FC, true},
        {"CI", LEG_CI, false}, {"CR", LEG_CR, false}, {"VI", LEG_VI, false},
    };
    for (const Case& c : cases) {
        auto image = makeImage(4);
        NavLeg* legs = image->legs;
        legs[0].type = LEG_IF;
        setPoint(legs[0].to, 47.0, -122.0);
        legs[1].type = c.type;
        legs[1].course = 0x8000 | 2150;
        if (c.fromFix) setPoint(legs[1].from, 47.0, -122.0);
        legs[2].type = LEG_TF;
        placeFrom(legs[2].to, legs[0].to, 20.0, 170.0);
        legs[3].type = LEG_TF;
        placeFrom(legs[3].to, legs[2].to, 12.0, 220.0);
        const PathPosition pos = positionAt(47.0, -122.0, 1200, 2150);
        BuildPathDef(image.get(), &pos);
        const NavLeg& open = legs[1];
        const NavLeg& tf = legs[2];
        ASSERT_EQ(open.exit.kind, TRANSITION_PNAV) << c.name;
        EXPECT_EQ(tf.entry.kind, TRANSITION_DTO) << c.name;
        EXPECT_EQ(tf.entry.pieceCount, 1) << c.name;
        EXPECT_LT(distance(tf.entry.pieces[0].startPoint, open.to), 0.001) << c.name << ": turns where the open leg ends";
        EXPECT_LT(distance(tf.from, tf.entry.pieces[0].endPoint), 0.001) << c.name << ": runs from the turn's end";
        double bearing = 0.0;
        const double straight = distance(tf.from, tf.to, &bearing);
        EXPECT_GT(straight, 15.0) << c.name;
        EXPECT_NEAR(tf.pathLength, straight + tf.entry.pieces[0].length, 0.05) << c.name;
        EXPECT_NEAR(tf.legDistance, tf.pathLength * 100.0, 1.0) << c.name;
        EXPECT_NE(tf.course & 0x8000, 0) << c.name << ": a true course";
        EXPECT_NEAR(tf.course & 0x7FFF, std::fmod(bearing + 360.0, 360.0) * 10.0, 10.0) << c.name;
        EXPECT_FLOAT_EQ(open.pathLength, 0.0f) << c.name << ": the direct-to carries the whole way";
        // The turn at the fix onto the next track is a fly-by of the leg's own course.
        EXPECT_EQ(tf.exit.kind, TRANSITION_FLYBY) << c.name;
        EXPECT_EQ(tf.exit.pieceCount, 1) << c.name;
        EXPECT_GT(tf.exit.pieces[0].anticipation, 0) << c.name;
        EXPECT_GT(distance(tf.exit.pieces[0].startPoint, tf.exit.pieces[0].endPoint), 0.1) << c.name;
    }
}

TEST(PathDef, MissingNextLegsReadAsEmpty)
{
    // A procedure turn as the last leg reads its next leg: there is none, so an all-zero leg.
    auto image = makeImage(3);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, 0.0);
    legs[1].type = LEG_TF;
    setPoint(legs[1].to, 0.0, 1.0);
    legs[2].type = LEG_PI;
    std::memset(&legs[3], 0x5A, sizeof(NavLeg));   // what lies past the count is never read
    legs[3].type = LEG_TF;
    const PathPosition pos = positionAt(0.0, -1.0);
    BuildPathDef(image.get(), &pos);
    EXPECT_EQ(PointLat(legs[2].to), 0);
    EXPECT_EQ(legs[2].exit.kind, TRANSITION_END);

    // A full image, and a count beyond it, stay inside the 160 legs.
    for (int count : {160, 255}) {
        image = makeImage(count);
        for (int i = 0; i < kNavPlanLegs; ++i) {
            image->legs[i].type = i == 0 ? LEG_IF : LEG_TF;
            setPoint(image->legs[i].to, 0.0, i * 0.1 * ((i % 2) ? 1 : 1));
        }
        BuildPathDef(image.get(), &pos);
        EXPECT_EQ(image->legs[kNavPlanLegs - 1].exit.kind, TRANSITION_END) << count;
    }
}

bool finite(const LegTransition& t)
{
    for (const PathSegment& p : t.pieces)
        if (!std::isfinite(p.length) || !std::isfinite(p.radius)) return false;
    return true;
}

// Random pairs of track legs: every fly-by arc starts on the inbound leg and ends on the outbound
// one, its centre one radius from both ends, and no number is left non-finite.
TEST(PathDefProperty, FlyByArcsJoinTheirLegs)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> lat(-60.0, 60.0), lon(-180.0, 180.0), course(0.0, 360.0),
        length(3.0, 300.0), change(6.0, 119.0), side(0.0, 1.0);
    std::uniform_int_distribution<uint32_t> speed(600, 4000);
    std::uniform_int_distribution<int32_t> phase(0, 9);
    int flown = 0;
    for (int n = 0; n < 400; ++n) {
        auto image = makeImage(3);
        NavLeg* legs = image->legs;
        setPoint(legs[1].to, lat(rng), lon(rng));
        const double in = course(rng);
        const double out = std::fmod(in + (side(rng) < 0.5 ? -1.0 : 1.0) * change(rng) + 360.0, 360.0);
        legs[0].type = LEG_IF;
        placeFrom(legs[0].to, legs[1].to, length(rng), std::fmod(in + 180.0, 360.0));
        legs[1].type = LEG_TF;
        legs[2].type = LEG_TF;
        placeFrom(legs[2].to, legs[1].to, length(rng), out);
        legs[1].planningSpeed = speed(rng);
        legs[1].secondPhase = phase(rng);
        const PathPosition pos = positionAt(0.0, 0.0, static_cast<uint16_t>(speed(rng)), 0);
        BuildPathDef(image.get(), &pos);

        const NavLeg& p = legs[1];
        const NavLeg& l = legs[2];
        SCOPED_TRACE(testing::Message() << "pair " << n << " in " << in << " out " << out << " speed "
                                        << p.planningSpeed << " phase " << p.secondPhase);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(finite(legs[i].entry) && finite(legs[i].exit)) << "leg " << i;
            ASSERT_TRUE(std::isfinite(legs[i].pathLength)) << "leg " << i;
        }
        ASSERT_TRUE(p.exit.kind == TRANSITION_FLYBY || p.exit.kind == TRANSITION_STEEP);
        if (p.exit.kind != TRANSITION_FLYBY) continue;
        ++flown;
        const PathSegment& arc = p.exit.pieces[0];
        EXPECT_LT(std::fabs(offTrack(p.to, p.from, arc.startPoint)), 0.01) << "arc starts on the inbound leg";
        EXPECT_LT(std::fabs(offTrack(p.to, l.to, arc.endPoint)), 0.01) << "arc ends on the outbound leg";
        EXPECT_NEAR(distance(p.to, arc.startPoint), arc.anticipation / 100.0, 0.01);
        EXPECT_NEAR(distance(p.to, arc.endPoint), arc.anticipation / 100.0, 0.01);
        EXPECT_NEAR(distance(arc.centre, arc.endPoint), arc.radius, 0.01);
        EXPECT_NEAR(distance(arc.centre, arc.startPoint), arc.radius, 0.02);
    }
    EXPECT_GT(flown, 200) << "most random pairs fly a fly-by turn";
}

}  // namespace

namespace {

// Random plans of every leg type with random fields, positions up to the poles and across the
// antimeridian: every number the builder writes is finite and every count and kind in range.
TEST(PathDefProperty, AnyPlanBuildsFiniteTransitions)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int32_t> type(0, 27), word(0, 0xFFFF), flags(0, 3), phase(0, 9), count(1, 8);
    std::uniform_int_distribution<int32_t> active(-1, 8), distanceWord(0, 100000), dme(0, 400), var(-300, 300);
    std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0), near(-0.5, 0.5);
    std::uniform_int_distribution<uint32_t> speed(0, 6000), altitude(0, 0x3FFFFFFF);
    for (int n = 0; n < 300; ++n) {
        auto image = makeImage(count(rng));
        image->header.activeLeg = static_cast<int16_t>(active(rng));
        image->header.approachEndLeg = static_cast<uint8_t>(n % 5 == 0 ? 2 : 0);
        const double baseLat = lat(rng), baseLon = lon(rng);
        for (int i = 0; i < image->header.legCount; ++i) {
            NavLeg& leg = image->legs[i];
            leg.type = type(rng);
            setPoint(leg.to, std::fmax(-90.0, std::fmin(90.0, baseLat + i * near(rng))), baseLon + i * near(rng));
            setPoint(leg.from, std::fmax(-90.0, std::fmin(90.0, baseLat + near(rng))), baseLon + near(rng));
            setPoint(leg.navaid, std::fmax(-90.0, std::fmin(90.0, baseLat + near(rng))), baseLon + near(rng));
            CopyPoint(leg.arcCentre, leg.navaid);
            leg.course = static_cast<uint16_t>(word(rng));
            leg.radial = static_cast<uint16_t>(word(rng));
            leg.legLength = static_cast<uint16_t>(word(rng));
            leg.dmeDistance = static_cast<int16_t>(dme(rng));
            leg.magVar = static_cast<int16_t>(var(rng));
            leg.legDistance = distanceWord(rng);
            leg.planningSpeed = speed(rng);
            leg.altitude = altitude(rng);
            leg.flags = static_cast<uint32_t>(flags(rng));
            leg.flags2 = static_cast<uint16_t>(word(rng));
            leg.secondPhase = phase(rng);
        }
        const PathPosition pos = positionAt(baseLat, baseLon, static_cast<uint16_t>(speed(rng)),
                                            static_cast<uint16_t>(word(rng) % 3600));
        BuildPathDef(image.get(), &pos);
        for (int i = 0; i < image->header.legCount; ++i) {
            const NavLeg& leg = image->legs[i];
            SCOPED_TRACE(testing::Message() << "plan " << n << " leg " << i << " type " << leg.type);
            ASSERT_TRUE(std::isfinite(leg.pathLength));
            for (const LegTransition* t : {&leg.entry, &leg.exit}) {
                ASSERT_LE(t->pieceCount, kTransitionPieces);
                ASSERT_GE(t->kind, TRANSITION_OVER);
                ASSERT_LE(t->kind, TRANSITION_OBS);
                ASSERT_TRUE(finite(*t));
            }
        }
    }
}

}  // namespace
