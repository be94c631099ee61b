/*
 * Checks the line at the end of a leg whose crossing hands over to the next leg. A line is first
 * built from waypoints, either as the bisector of two legs or square to one course, and positions
 * on both sides are then tested against it. Sharp reversals take a different path, where
 * cross-track and track angle decide. Courses and tracks are in tenths of a degree, alpha is in
 * radians.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geo.h"
#include "path_fixture.h"
#include "seqline.h"

using namespace pathtest;

namespace {

PathPosition at(double latDeg, double lonDeg, uint16_t track)
{
    return positionAt(latDeg, lonDeg, 1200, track);
}

TEST(SeqLine, BisectorOfARightAngleTurn)
{
    uint8_t f[kWaypointRefSize], t[kWaypointRefSize], n[kWaypointRefSize];
    setPoint(f, 0.0, -1.0);
    setPoint(t, 0.0, 0.0);
    setPoint(n, 1.0, 0.0);
    SequenceLine line{};
    // Seen from the fix, the inbound leg lies at -90 degrees and the next one at 0, so the line
    // lies at -45, running north-west to south-east. Past it, latitude plus longitude is positive:
    // 0.01 + 0.05 is crossed, 0.02 - 0.05 is not.
    SeqLineBisector(f, t, n, line);
    EXPECT_EQ(line.acute, 0);
    EXPECT_NEAR(line.alpha, -kPi / 4.0, 0.001) << "the line runs at 45 degrees through the fix";
    EXPECT_EQ(line.nextCourse, 0);
    struct Case {
        const char* name;
        double lat, lon;
        uint32_t crossed;
    } const cases[] = {
        {"on the inbound course short of the fix", 0.0, -0.1, 0},
        {"abeam past the bisector", 0.01, 0.05, 1},
        {"on the outbound course", 0.1, 0.0, 1},
        {"before the bisector, north of the inbound course", 0.02, -0.05, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SeqLineCrossed(line, at(c.lat, c.lon, 900), 1.0f), c.crossed) << c.name;
}

TEST(SeqLine, CourseReversalIsTestedByCrossTrack)
{
    uint8_t f[kWaypointRefSize], t[kWaypointRefSize], n[kWaypointRefSize];
    setPoint(f, 0.0, -1.0);
    setPoint(t, 0.0, 0.0);
    // The legs lie at 270 and 240 degrees from the fix. A bisector at 255 would run only 15
    // degrees off both, which makes it useless as a line to cross.
    placeFrom(n, t, 30.0, 240.0);   // 150 degrees of turn
    SequenceLine line{};
    SeqLineBisector(f, t, n, line);
    EXPECT_EQ(line.acute, 1);
    uint8_t onNext[kWaypointRefSize];
    placeFrom(onNext, t, 2.0, 240.0);
    const PathPosition p{PointLat(onNext), PointLon(onNext), 1, 1200, 2400};
    EXPECT_EQ(SeqLineCrossed(line, p, 0.5f), 1u) << "on the next leg and tracking it";
    // Only the track changes from here on, so the position cannot explain a refusal. 90 is 150
    // degrees away from the next course of 240, and 170 is 70 away.
    PathPosition q = p;
    q.trueTrack = 900;
    EXPECT_EQ(SeqLineCrossed(line, q, 0.5f), 0u) << "still tracking the inbound course";
    q.trueTrack = 2400 - 700;
    EXPECT_EQ(SeqLineCrossed(line, q, 0.5f), 0u) << "more than 60 degrees from the next course";
}

TEST(SeqLine, PerpendicularLines)
{
    uint8_t f[kWaypointRefSize], t[kWaypointRefSize];
    SequenceLine line{};
    setPoint(f, 0.0, -1.0);
    setPoint(t, 0.0, 0.0);
    SeqLinePerpendicular(f, t, line);
    EXPECT_EQ(line.alpha, 0.0f) << "an east-going leg ends at a north-south line: longitudes compared";
    // The half degree of latitude must not matter, as only the longitude is compared.
    EXPECT_EQ(SeqLineCrossed(line, at(0.5, 0.001, 900), 1.0f), 1u);
    EXPECT_EQ(SeqLineCrossed(line, at(-0.5, -0.001, 900), 1.0f), 0u);

    setPoint(f, -1.0, 0.0);
    SeqLinePerpendicular(f, t, line);
    EXPECT_NEAR(std::fabs(line.alpha), kHalfPi, 1e-6) << "a north-going leg ends at an east-west line";
    EXPECT_EQ(SeqLineCrossed(line, at(0.001, 3.0, 0), 1.0f), 1u);
    EXPECT_EQ(SeqLineCrossed(line, at(-0.001, 3.0, 0), 1.0f), 0u);

    SeqLineCoursePerpendicular(t, 450, line);
    EXPECT_EQ(SeqLineCrossed(line, at(0.01, 0.01, 450), 1.0f), 1u) << "north-east past the fix on course 045";
    EXPECT_EQ(SeqLineCrossed(line, at(-0.01, -0.01, 450), 1.0f), 0u);
}

TEST(SeqLine, HighLatitudeAndAntimeridian)
{
    uint8_t f[kWaypointRefSize], t[kWaypointRefSize], n[kWaypointRefSize];
    SequenceLine line{};
    setPoint(f, 86.0, -10.0);
    setPoint(t, 86.0, 0.0);
    setPoint(n, 87.0, 0.0);
    SeqLineBisector(f, t, n, line);
    float d = 0.0f, a = 0.0f, b = 0.0f;
    GeoDistBearing(PointLat(t), PointLon(t), PointLat(f), PointLon(f), d, a);
    GeoDistBearing(PointLat(t), PointLon(t), PointLat(n), PointLon(n), d, b);
    double expected = (static_cast<double>(a) + b) / 2.0;
    // A bearing and its opposite describe the same line, so the mean is folded below 90 degrees.
    // With the inbound leg at about 275 and the next at 0, the mean of 137.5 becomes -42.5.
    if (expected >= kHalfPi) expected -= expected <= 3.0 * kHalfPi ? kPi : kTwoPi;
    ASSERT_GT(std::fabs(expected), 0.0349066);
    ASSERT_GT(std::fabs(kHalfPi - expected), 0.0349066);
    EXPECT_NEAR(line.alpha, expected, 1e-5) << "no correction by the cosine at 86 degrees";

    setPoint(f, 10.0, 179.9);
    setPoint(t, 10.0, 179.99);
    SeqLinePerpendicular(f, t, line);
    // -179.99 is 0.02 degrees east of the fix. A plain subtraction would give -359.98 and put the
    // position short of the line.
    EXPECT_EQ(SeqLineCrossed(line, at(10.0, -179.99, 900), 1.0f), 1u) << "just across the antimeridian";
    EXPECT_EQ(SeqLineCrossed(line, at(10.0, 179.95, 900), 1.0f), 0u);
}

}  // namespace
