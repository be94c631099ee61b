/*
 * Checks cross-track, along-track, desired-track and time-to-go results, and the advisory texts,
 * against answers known from the set-up. The geometric tests fix one point and place the others at
 * a chosen distance and bearing, so the expected value is mostly the chosen number itself.
 * Cross-track is positive left of course, and tracks are in tenths of a degree. Each test builds
 * its own points, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "crosstrack.h"
#include "path_fixture.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

TEST(CrossTrack, GreatCircleDistances)
{
    struct Case {
        const char* name;
        double along, right, legLength;
    } const cases[] = {
        {"1 nm right of a short north track", 5.0, 1.0, 10.0},
        {"1 nm right far along a long track", 200.0, 1.0, 500.0},
        {"2 nm left", 3.0, -2.0, 10.0},
    };
    for (const Case& c : cases) {
        uint8_t p1[kWaypointRefSize], p3[kWaypointRefSize], foot[kWaypointRefSize], p2[kWaypointRefSize];
        setPoint(p1, 10.0, 10.0);
        placeFrom(p3, p1, c.legLength, 0.0);
        placeFrom(foot, p1, c.along, 0.0);
        double course = 0.0;
        // The offset is laid off square to the course at the foot, since a great circle's course
        // can differ from the one at its start.
        distance(foot, p3, &course);
        placeFrom(p2, foot, std::fabs(c.right), course + (c.right > 0 ? 90.0 : -90.0));
        float x = 0.0f;
        CrossTrackDistance(PointLat(p1), PointLon(p1), PointLat(p2), PointLon(p2), PointLat(p3), PointLon(p3), x);
        // The case counts right as positive and the function left, so 2 nm left (right = -2.0)
        // must give +2.0.
        EXPECT_NEAR(x, -c.right, 0.02) << c.name;
        EXPECT_NEAR(AlongTrackDistance(0, PointLat(p1), PointLon(p1), PointLat(p2), PointLon(p2)), c.along, 0.05)
            << c.name;
    }
}

TEST(CrossTrack, ArcsAndSpirals)
{
    uint8_t centre[kWaypointRefSize], pos[kWaypointRefSize];
    setPoint(centre, 30.0, -90.0);
    placeFrom(pos, centre, 11.0, 0.0);
    float x = 0.0f;
    int16_t dtk = 0;
    // 11 nm north of the centre on a 10 nm arc: clockwise flight heads east there (900), with the
    // extra 1 nm on its left.
    RadialCrossTrack(PointLat(pos), PointLon(pos), PointLat(centre), PointLon(centre), 10.0f, 1, x, dtk);
    EXPECT_NEAR(x, 1.0, 0.01) << "outside a clockwise arc is left of it";
    EXPECT_NEAR(dtk, 900, 2);
    RadialCrossTrack(PointLat(pos), PointLon(pos), PointLat(centre), PointLon(centre), 10.0f, 0, x, dtk);
    EXPECT_NEAR(x, -1.0, 0.01);
    EXPECT_NEAR(dtk, 2700, 2);

    NavLeg arc{};
    // Radius and radial are in tenths: 100 is 10 nm and 900 is the 090 radial, so from due north a
    // quarter circle, about 15.7 nm, remains.
    arc.type = LEG_AF;
    arc.dmeDistance = 100;
    arc.radial = 900;
    arc.course = 0x8000;   // radials true
    arc.flags = kTurnRight;
    CopyPoint(arc.arcCentre, centre);
    placeFrom(pos, centre, 10.0, 0.0);
    EXPECT_NEAR(ArcDistance(PointLat(pos), PointLon(pos), arc), 10.0 * kHalfPi, 0.05) << "a quarter circle to go";
    placeFrom(pos, centre, 10.0, 89.0);
    EXPECT_NEAR(ArcDistance(PointLat(pos), PointLon(pos), arc), 10.0 * kRadiansPerDegree, 0.02) << "one degree to go";
    // Rounding may put the point on either side of the end radial, so only a finite result is
    // asked for.
    placeFrom(pos, centre, 10.0, 90.0);
    EXPECT_TRUE(std::isfinite(ArcDistance(PointLat(pos), PointLon(pos), arc))) << "on the end radial";
    arc.dmeDistance = 0;
    EXPECT_TRUE(std::isfinite(ArcDistance(PointLat(pos), PointLon(pos), arc))) << "no radius";
}

TEST(CrossTrack, DesiredTrack)
{
    uint8_t from[kWaypointRefSize], to[kWaypointRefSize], mid[kWaypointRefSize], pos[kWaypointRefSize];
    setPoint(from, 0.0, 0.0);
    setPoint(to, 0.0, 2.0);
    placeFrom(mid, from, 60.0, 90.0);
    placeFrom(pos, mid, 1.0, 0.0);
    // The position stays 1 nm north of the track throughout; the range and cross-track passed in
    // select the rule. 777 and 1234 match no bearing here, so they show which course was returned.
    struct Case {
        const char* name;
        float range, crossTrack;
        int32_t toward;
        int16_t expected;
    } const cases[] = {
        {"within 5 nm: the course at the destination", 4.0f, 1.0f, 1, 1234},
        {"on track: bearing to the destination (1 nm north of the course)", 60.0f, 0.0f, 1, 909},
        {"on track, from: the reciprocal", 60.0f, 0.0f, 0, 2709},
        {"100 nm off: the start course", 60.0f, 150.0f, 1, 777},
        {"1 nm left: along the great circle", 60.0f, 1.0f, 1, 900},
    };
    for (const Case& c : cases) {
        float range = c.range;
        int16_t dtk = -1;
        ComputeDesiredTrack(PointLat(from), PointLon(from), PointLat(to), PointLon(to), PointLat(pos), PointLon(pos),
                            range, 900, 777, 1234, c.crossTrack, c.toward, dtk);
        EXPECT_NEAR(dtk, c.expected, 3) << c.name;
    }
}

TEST(CrossTrack, TimeToGoAndTexts)
{
    // Speed is in tenths of a knot: 10 nm at 120 kt takes 300 s. At 1.0 kt the result is 0, and at
    // 1.1 kt the long time stops at 99 h 59 min.
    struct TimeCase {
        float distance;
        uint16_t speed;
        int32_t seconds;
    } const times[] = {{10.0f, 1200, 300}, {10.0f, 10, 0}, {10.0f, 0, 0}, {5000.0f, 11, 359940}};
    for (const TimeCase& t : times) {
        int32_t s = -1;
        TimeToGo(t.distance, t.speed, s);
        EXPECT_EQ(s, t.seconds) << t.distance << " nm at " << t.speed;
    }
    struct TextCase {
        int32_t word, glyph;
        uint16_t course;
        int32_t time;
        // The literals are split after the glyph because a hex escape would otherwise take in the
        // digits that follow. Times are tenths of a second: 96 and 104 both round to 10 s.
        std::string text;
    } const texts[] = {
        {1, 0, 900, 96, "Left to \x8A" "090\x26 in 10 s"},
        {2, 1, 0x8000 | 1795, 104, "Right to \x8C" "180\x9D in 10 s"},
        {0, 3, 50, 0, "Next \x8B" "005\x26 now"},
        {0, 0, 900, 106, "Steep Turn Ahead"},
    };
    for (const TextCase& t : texts) {
        char text[40];
        TurnAdvisoryText(t.word, t.glyph, t.course, t.time, text, sizeof text);
        EXPECT_EQ(std::string(text), t.text) << t.time;
    }
    char small[8];
    TurnAdvisoryText(1, 0, 900, 50, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u) << "bounded";
    char sec[20];
    SecondsText(96, sec, sizeof sec);
    EXPECT_STREQ(sec, " in 10 sec");
    // 0.4 s rounds to zero, which gives an empty text here, whereas the advisory above says "now"
    // at zero.
    SecondsText(4, sec, sizeof sec);
    EXPECT_STREQ(sec, "");
}

}  // namespace
