#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "intercept.h"
#include "path_fixture.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

TEST(Intercept, SphericalTriangle)
{
    struct Case {
        const char* name;
        uint32_t beta, gamma;
        float a;
        uint32_t betaAfter, gammaAfter;
        float b, c;
    } const cases[] = {
        {"gamma 0: b is a, c is 0", 900, 0, 12.0f, 900, 0, 12.0f, 0.0f},
        {"beta 180: b is a, c is 0", 1800, 450, 12.0f, 1800, 450, 12.0f, 0.0f},
        {"beta 270 folded to 90, small right triangle", 2700, 450, 10.0f, 900, 450, 14.1421f, 10.0f},
        {"angles taken mod 360", 3600 + 900, 3600 + 450, 10.0f, 900, 450, 14.1421f, 10.0f},
    };
    for (const Case& k : cases) {
        uint32_t beta = k.beta, gamma = k.gamma;
        float c = -1.0f;
        const float b = SolveSphericalTriangle(beta, k.a, gamma, c);
        EXPECT_EQ(beta, k.betaAfter) << k.name;
        EXPECT_EQ(gamma, k.gammaAfter) << k.name;
        EXPECT_NEAR(b, k.b, 0.002) << k.name;
        EXPECT_NEAR(c, k.c, 0.002) << k.name;
    }
}

TEST(Intercept, CourseIntersection)
{
    uint8_t a[kWaypointRefSize], b[kWaypointRefSize];
    setPoint(a, 0.0, 0.0);
    placeFrom(b, a, 10.0, 90.0);
    Semicircle lat = 0, lon = 0;
    float d1 = 0.0f, d2 = 0.0f;
    // North from A meets the course north-west through B 10 nm north of A.
    EXPECT_EQ(ComputeCourseIntersection(PointLat(a), PointLon(a), 0, PointLat(b), PointLon(b), 3150, lat, lon, d1, d2),
              1);
    EXPECT_NEAR(d1, 10.0, 0.02);
    EXPECT_NEAR(d2, 14.142, 0.03);
}

TEST(Intercept, ParallelTrackWithAGivenDirectionFindsNone)
{
    uint8_t s[kWaypointRefSize], f[kWaypointRefSize];
    setPoint(s, 0.0, 0.0);
    placeFrom(f, s, 10.0, 0.0);
    PathSegment piece{};
    float d = 0.0f;
    Semicircle lat = 0, lon = 0;
    EXPECT_EQ(ComputeInterceptTurn(PointLat(s), PointLon(s), PointLat(f), PointLon(f), 0, 0.8f, 0, 45, kTurnRight,
                                   piece, d, lat, lon),
              0);
}

TEST(Intercept, HoldPatternClosesOnTheFix)
{
    uint8_t fix[kWaypointRefSize];
    setPoint(fix, 50.0, 8.0);
    LegTransition t{};
    ComputeHoldPattern(PointLat(fix), PointLon(fix), 2700, 0.8f, 0.8f, kTurnLeft, 4.0f, t);
    EXPECT_EQ(t.kind, TRANSITION_HOLD);
    EXPECT_EQ(t.pieceCount, 4);
    EXPECT_EQ(t.guidanceFlag, 1);
    EXPECT_EQ(t.pieces[0].turnAngle + t.pieces[2].turnAngle, 3600);
    EXPECT_NEAR(t.pieces[1].length, 4.0, 0.02);
    EXPECT_EQ(t.pieces[1].endCourse, 900) << "outbound opposite the inbound course";
    EXPECT_EQ(t.pieces[3].endCourse, 2700);
    for (const PathSegment& p : t.pieces) EXPECT_EQ(p.builtFlags & 1u, p.connection ? 1u : 0u);
    EXPECT_LT(distance(t.pieces[3].endPoint, fix), 0.001);
}

// A PI leg from a fix 2 nm before the course fix, outbound 270, turning 45 degrees.
struct ProcTurnPlan {
    std::unique_ptr<NavPlanImage> image = makeImage(3);
    ProcTurnPlan(uint16_t limitWord)
    {
        NavLeg* legs = image->legs;
        legs[0].type = LEG_IF;
        setPoint(legs[0].to, 0.0, 0.0);
        legs[2].type = LEG_CF;
        placeFrom(legs[2].to, legs[0].to, 2.0, 90.0);
        legs[2].course = 0x8000 | 900;
        legs[2].legDistance = 200;
        legs[1].type = LEG_PI;
        CopyPoint(legs[1].from, legs[0].to);
        legs[1].course = 0x8000 | 2250;
        legs[1].legLength = limitWord;
        legs[1].flags = kTurnLeft;
        const PathPosition pos = positionAt(0.0, -1.0);
        BuildPathDef(image.get(), &pos);
    }
};

TEST(Intercept, ProcedureTurnLimit)
{
    struct Case {
        const char* name;
        uint16_t limit;
        int32_t legDistance;
    } const cases[] = {
        {"10.0 nm limit: one minute out (2.5 nm beats the 2 nm to the fix)", 1000, 250},
        {"2.0 minutes at 150 kt is 5 nm, less 1: shrunk to 4 / 2.5", 0x8000 | 20, 160},
        {"no limit given", 0, 250},
    };
    for (const Case& c : cases) {
        ProcTurnPlan plan(c.limit);
        const NavLeg& pi = plan.image->legs[1];
        const NavLeg& cf = plan.image->legs[2];
        EXPECT_EQ(pi.legDistance, c.legDistance) << c.name;
        EXPECT_EQ(pi.exit.kind, TRANSITION_PTURN) << c.name;
        EXPECT_EQ(pi.exit.pieceCount, 4) << c.name;
        EXPECT_EQ(cf.entry.kind, TRANSITION_PTURN) << c.name;
        EXPECT_EQ(pi.exit.pieces[0].turnAngle, 450) << c.name;
        EXPECT_EQ(PieceDirection(pi.exit.pieces[0]), kTurnRight) << c.name << ": away from the reversal";
        EXPECT_EQ(PieceDirection(pi.exit.pieces[2]), kTurnLeft) << c.name;
        EXPECT_NEAR(distance(pi.from, pi.to), c.legDistance / 100.0, 0.02) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(distance(pi.exit.pieces[k].endPoint, pi.exit.pieces[k + 1].startPoint), 0.001)
                << c.name << " piece " << k;
        for (const PathSegment& p : pi.exit.pieces) EXPECT_TRUE(std::isfinite(p.length) && std::isfinite(p.radius));
        EXPECT_LT(distance(cf.from, pi.exit.pieces[3].endPoint), 0.001) << c.name << ": the course starts after the turn";
        EXPECT_TRUE(std::isfinite(pi.pathLength) && std::isfinite(cf.pathLength)) << c.name;
    }
}

// A DME arc of 10.8 nm about N, flown left from its 220 radial to its 173 radial (true), and a
// straight course to its start fix (joining) or on from its end fix (leaving). A fix on the arc
// gets the fly-by turn there; a fix off it (the sample's SUMMA lies 12.27 nm from SEA, outside the
// 10.8 nm arc that starts at it) gets no turn that the course lines would put miles away or on the
// far side of the earth: the fix is flown over, the piece carrying the course after it and the
// turn onto it.
TEST(Intercept, ArcJoinAtAFixOnTheArcOrOverAFixOffIt)
{
    struct Case {
        const char* name;
        int32_t joining;
        double fixDme;       // nm from N, on the start radial (joining) or the end radial (leaving)
        double course;       // true, of the straight
        bool flyBy;          // a turn of its own size at the fix, else flown over
        int16_t endCourse;   // of the piece, when flown over
        int32_t direction;   // of the piece, when flown over
    } const cases[] = {
        {"joining at a fix on the arc", 1, 10.8, 74.6, true, 0, 0},
        {"joining over a fix 1.47 nm outside, from the west", 1, 12.27, 74.6, false, 1300, kTurnRight},
        {"joining over a fix 1.47 nm outside, from the north-west", 1, 12.27, 140.2, false, 1300, kTurnLeft},
        {"joining over a fix 1.47 nm outside, from the south", 1, 12.27, 351.5, false, 1300, kTurnRight},
        {"leaving over a fix 0.6 nm inside", 0, 10.2, 20.0, false, 200, kTurnLeft},
    };
    uint8_t navaid[kWaypointRefSize];
    setPoint(navaid, 47.4, -122.3);
    for (const Case& c : cases) {
        NavLeg arc{};
        arc.type = LEG_AF;
        arc.flags = kTurnLeft;
        arc.dmeDistance = 108;
        CopyPoint(arc.navaid, navaid);
        arc.course = 0x8000 | 2200;
        arc.radial = 1730;
        placeFrom(arc.to, navaid, c.joining ? 10.8 : c.fixDme, 173.0);
        uint8_t fix[kWaypointRefSize];
        if (c.joining) placeFrom(fix, navaid, c.fixDme, 220.0);
        else CopyPoint(fix, arc.to);
        LegTransition t{};
        t.pieces[0].endCourse = 2547;   // left over from an earlier build
        ComputeArcJoin(PointLat(fix), PointLon(fix), 0.8f, 0.4f, c.joining, static_cast<uint16_t>(c.course * 10.0),
                       arc, t);
        const PathSegment& p = t.pieces[0];
        EXPECT_EQ(t.kind, TRANSITION_FLYBY) << c.name;
        EXPECT_EQ(t.pieceCount, 1) << c.name;
        EXPECT_LT(distance(p.startPoint, fix), 1.0) << c.name << ": the turn starts at the fix";
        EXPECT_LT(distance(p.endPoint, fix), 1.0) << c.name << ": the turn ends at the fix";
        if (c.flyBy) {
            EXPECT_GT(p.radius, 0.4f) << c.name;
            EXPECT_LT(p.radius, 1.6f) << c.name;
            continue;
        }
        EXPECT_EQ(p.radius, 0.0f) << c.name;
        EXPECT_NEAR(p.endCourse, c.endCourse, 2) << c.name;
        EXPECT_EQ(PieceDirection(p), c.direction) << c.name;
    }
}

}  // namespace
