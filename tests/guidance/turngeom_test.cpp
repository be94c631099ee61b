/*
 * Checks the functions that size a turn, limit its anticipation distance and lay its arc on the
 * earth between two courses. Speeds and angles are passed in tenths, so 1500 is 150 kt and 900 is
 * 90 degrees, while radii are in nautical miles. Speed and bank give a radius, radius and track
 * change give the anticipation distance, and these place the start, end and centre of a
 * PathSegment. ComputeTurnPoints and ComputeArcCtr also read that segment, so its end course, turn
 * angle and direction must be set before the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "path_fixture.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

TEST(TurnGeometry, RadiusAndStandardRateBank)
{
    // The wider of two radii wins. At 3 degrees a second, 120 kt flies a 4 nm circle in two
    // minutes, a radius of 4 / 2 pi = 0.6366, while 23 degrees of bank would give 0.495. At 400 kt
    // the standard rate gives 2.12 but the bank gives 5.4957, so the bank stands.
    struct Case {
        const char* name;
        uint32_t speed;
        uint16_t bank;
        float radius;
        uint16_t bankAfter;
    } const cases[] = {
        {"120 kt: standard rate is wider, bank lowered", 1200, 230, 0.6366f, 193},
        {"400 kt: bank kept", 4000, 230, 5.4957f, 230},
        {"150 kt: standard rate", 1500, 230, 0.7958f, 223},
    };
    for (const Case& c : cases) {
        // The bank is passed by reference and may be lowered, hence a fresh copy for each case.
        uint16_t bank = c.bank;
        EXPECT_NEAR(ComputeTurn(c.speed, bank), c.radius, 0.00005) << c.name;
        EXPECT_EQ(bank, c.bankAfter) << c.name;
    }
    EXPECT_EQ(ComputeBankAngle(1200, 6), 193);
    EXPECT_EQ(ComputeBankAngle(4000, 1), 230) << "at most 23.0 degrees";
    EXPECT_EQ(ComputeBankAngle(1500, 0), 230) << "no radius gives no division";
    uint16_t zero = 0;
    const float r0 = ComputeTurn(4000, zero);
    // A bank of 0 has a zero tangent to divide by. With 0.5 degrees the radius is 2.3328 /
    // 0.008727, about 267 nm.
    EXPECT_NEAR(r0, 400.0 * 400.0 * 1.458e-05 / std::tan(0.5 * kRadiansPerDegree), 0.01) << "bank 0 taken as 0.5";
    uint16_t bank = 0;
    ComputeHoldTurn(2000, 25000.0f, bank);
    EXPECT_EQ(bank, 150) << "hold at or above 24,500 ft";
}

TEST(TurnGeometry, TurnDistanceLimitsByPhase)
{
    // Anticipation is radius times the tangent of half the track change, and a cap on either one
    // pulls the other along. At 500 kt and 30 degrees the radius of 8.59 would need 2.30 nm;
    // capped at 1.78, the radius shrinks to 1.78 / tan 15 = 6.64. A change of 200 degrees is
    // limited first, because the tangent of 100 degrees is negative.
    struct Case {
        const char* name;
        uint32_t speed;
        int16_t change;
        int32_t phase;
        int32_t altitude;
        float radius;
        float anticipation;
    } const cases[] = {
        {"approach, 90 degrees: radius capped", 4000, 900, PHASE_APR, 0, 4.18f, 4.18f},
        {"approach, 30 degrees: anticipation capped", 5000, 300, PHASE_APR, 0, 1.78f / std::tan(15.0 * kRadiansPerDegree), 1.78f},
        {"en route, 90 degrees at 150 kt: no cap", 1500, 900, PHASE_ENR, 0, 0.7958f, 0.7958f},
        {"200 degrees sized as 120", 1500, 2000, PHASE_ENR, 0, 0.7958f, 0.7958f * std::tan(60.0 * kRadiansPerDegree)},
        {"en route high, small change: radius 93.7", 40000, 200, PHASE_ENR, 30000, 93.7f, 93.7f * std::tan(10.0 * kRadiansPerDegree)},
        {"initial approach ImA, 40 degrees", 4000, 400, PHASE_IMA, 0, 1.0f / std::tan(20.0 * kRadiansPerDegree), 1.0f},
    };
    for (const Case& c : cases) {
        uint16_t bank = 230;
        float r = 0.0f, y = 0.0f;
        ComputeTurnDistance(c.speed, bank, c.change, c.altitude, c.phase, r, y);
        EXPECT_NEAR(r, c.radius, 0.0005) << c.name;
        EXPECT_NEAR(y, c.anticipation, 0.0005) << c.name;
    }
    uint16_t b = 0;
    BankForTrackChange(900, b);
    EXPECT_EQ(b, 230);
    BankForTrackChange(300, b);
    EXPECT_EQ(b, 150);
}

TEST(TurnGeometry, TrackChangeAndTrueCourse)
{
    struct Case {
        int16_t in, out;
        int32_t direction;
    } const cases[] = {{-2700, 900, 2}, {2700, -900, 1}, {0, 0, 1}, {1800, 1800, 2}, {-1800, -1800, 1}};
    for (const Case& c : cases) {
        int16_t v = c.in;
        int32_t d = 0;
        NormalizeTrackChange(v, d);
        EXPECT_EQ(v, c.out) << c.in;
        EXPECT_EQ(d, c.direction) << c.in;
    }
    NavLeg leg{};
    leg.course = 100;
    // 10.0 - 15.0 = -5.0 degrees, which wraps to 355.0.
    leg.magVar = 150;
    EXPECT_EQ(LegTrueCourse(leg), 3550) << "magnetic course less the variation";
    // The top bit marks the course as true, so the variation must not be applied to the remaining
    // 100.
    leg.course = 0x8000 | 100;
    EXPECT_EQ(LegTrueCourse(leg), 100) << "true course kept";
}

TEST(TurnGeometry, TurnPointsLieOnBothCourses)
{
    uint8_t fix[kWaypointRefSize];
    setPoint(fix, 45.0, 7.0);
    PathSegment piece{};
    // The inbound course is not passed in; it follows as end course less turn angle, here 90 - 90
    // = 0.
    piece.endCourse = 900;
    piece.turnAngle = 900;
    SetPieceDirection(piece, kTurnRight);
    ComputeTurnPoints(PointLat(fix), PointLon(fix), 1.0f, 1.0f, piece);
    // The segment stores anticipation in hundredths of a nautical mile, but length in whole ones:
    // a quarter circle of radius 1 is pi / 2.
    EXPECT_EQ(piece.anticipation, 100);
    EXPECT_NEAR(piece.length, kHalfPi, 0.0001);
    double b = 0.0;
    // Points are placed by the direct problem, good to 10 m (0.0054 nm).
    EXPECT_NEAR(distance(fix, piece.startPoint, &b), 1.0, 0.006);
    EXPECT_NEAR(b, 180.0, 0.05) << "turn-from point behind the fix on the northbound inbound course";
    EXPECT_NEAR(distance(fix, piece.endPoint, &b), 1.0, 0.006);
    EXPECT_NEAR(b, 90.0, 0.05) << "turn-to point ahead on the outbound course";
    EXPECT_NEAR(distance(piece.centre, piece.startPoint), 1.0, 0.011) << "the centre is one radius from both ends";
    EXPECT_NEAR(distance(piece.centre, piece.endPoint), 1.0, 0.006);
}

TEST(TurnGeometry, ArcAndDirectTurnEdgeCases)
{
    uint8_t start[kWaypointRefSize], fix[kWaypointRefSize];
    setPoint(start, 10.0, 20.0);
    PathSegment arc{};
    // With kTurnNone as the requested direction the function chooses the side itself. The small
    // angle is still recorded although no turn is flown.
    ComputeTurnArc(PointLat(start), PointLon(start), 0, 1.0f, 30, kTurnNone, arc);
    EXPECT_EQ(PieceDirection(arc), kTurnNone) << "a 3-degree change flies no turn";
    EXPECT_NEAR(arc.turnAngle, 30, 1);
    ComputeTurnArc(PointLat(start), PointLon(start), 0, 1.0f, 900, kTurnNone, arc);
    EXPECT_EQ(PieceDirection(arc), kTurnRight);
    EXPECT_NEAR(arc.turnAngle, 900, 2);
    EXPECT_NEAR(arc.length, kHalfPi, 0.005);

    placeFrom(fix, start, 0.5, 0.0);
    PathSegment dto{};
    float remaining = -1.0f;
    ComputeDirectToTurn(PointLat(start), PointLon(start), PointLat(fix), PointLon(fix), 0, 2.0f, kTurnNone, dto,
                        remaining);
    // The fix is 0.5 nm away, so the requested radius of 2.0 gives way to 0.5 / 2 = 0.25.
    EXPECT_NEAR(dto.radius, 0.25f, 0.005) << "a fix inside the turn halves the distance";
    EXPECT_TRUE(std::isfinite(remaining));
    EXPECT_EQ(dto.connection, kConnectArc);
    EXPECT_EQ(dto.builtFlags & 1u, 1u);

    // A fix 10 nm to the east from a northbound track: a right turn of about 90 degrees whose end
    // heads for the fix.
    placeFrom(fix, start, 10.0, 90.0);
    ComputeDirectToTurn(PointLat(start), PointLon(start), PointLat(fix), PointLon(fix), 0, 1.0f, kTurnNone, dto,
                        remaining);
    EXPECT_EQ(PieceDirection(dto), kTurnRight);
    double b = 0.0;
    const double d = distance(dto.endPoint, fix, &b);
    EXPECT_NEAR(remaining, d, 0.005);
    // The end course must be the bearing from the roll-out point, not the 90 degrees seen from the
    // start. On a flat plane the centre is 9 nm from the fix, so the tangent is about 8.94 nm long
    // on a course of about 96.4.
    EXPECT_NEAR(dto.endCourse, b * 10.0, 1.0);
    EXPECT_NEAR(distance(dto.centre, dto.endPoint), 1.0, 0.006);
    EXPECT_NEAR(distance(dto.centre, dto.startPoint), 1.0, 0.006);
}

TEST(TurnGeometry, ArcCentreFromEnds)
{
    uint8_t a[kWaypointRefSize];
    setPoint(a, 0.0, 0.0);
    PathSegment piece{};
    CopyPoint(piece.startPoint, a);
    placeFrom(piece.endPoint, a, 2.0, 90.0);   // a half circle of radius 1 from north to south
    piece.endCourse = 1800;
    piece.turnAngle = 1800;
    SetPieceDirection(piece, kTurnRight);
    ComputeArcCtr(piece);
    // A turn of 180 degrees makes the 2 nm chord the diameter.
    EXPECT_NEAR(piece.radius, 1.0, 0.002);
    piece.endCourse = 0;
    piece.turnAngle = 900;
    CopyPoint(piece.endPoint, a);
    ComputeArcCtr(piece);
    EXPECT_TRUE(std::isfinite(piece.radius)) << "a zero chord is raised to 0.1 nm";
}

}  // namespace
