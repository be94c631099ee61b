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

}  // namespace
