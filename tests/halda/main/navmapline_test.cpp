// Map lines: straight against walked great-circle segments, the straight line between two
// positions in semicircles, the range test, range rings, box and segment visibility (coincident
// ends included), airway segments too short to draw, the fly-by arc centre, and projections kept
// apart between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "display_fixture.h"
#include "geo.h"
#include "navmap.h"
#include "navmapline.h"
#include "navmapsym.h"

namespace {

constexpr int32_t kMasPerDegree = 3600000;

void setMap(double rangeNm, double centreLat, double centreLon, float rotation = 0.0f)
{
    MapSetWindow(110, 98, 100, 220, 196);
    MapSetScale(static_cast<int32_t>(centreLat * kMasPerDegree), rangeNm, rotation);
    MapSetCentre(static_cast<int32_t>(std::lround(centreLat * kMasPerDegree)),
                 static_cast<int32_t>(std::lround(centreLon * kMasPerDegree)));
}

// The longitude offset that puts two points of one latitude `nm` apart on the sphere.
double lonApart(double latDeg, double nm)
{
    const double phi = latDeg * kRadiansPerDegree;
    const double c = nm / 60.0 * kRadiansPerDegree;
    return std::acos((std::cos(c) - std::sin(phi) * std::sin(phi)) / (std::cos(phi) * std::cos(phi))) *
           kDegreesPerRadian;
}

class MapLines : public DisplayTest {
protected:
    DisplayContext dc{};
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(gfxAllocBitmap(220, 196, &dc), 1);
        fillDraw(&dc, 0);
    }
    void TearDown() override
    {
        gfxFreeBitmap(&dc);
        DisplayTest::TearDown();
    }
    // Rows of the ink in the map centre's column.
    int32_t inkRowAtCentre()
    {
        for (int32_t y = 0; y < dc.height; ++y)
            if (drawPixel(&dc, 110, y) != 0) return y;
        return -1;
    }
};

}  // namespace

TEST_F(MapLines, GreatCircleSegmentsBelowTwentyMilesAreStraight)
{
    // At 80 N an east-west great circle of 20 NM bulges 0.08 NM poleward of the parallel: 33
    // pixels at a range of 0.25 NM. The straight line stays on the parallel through the centre.
    const struct {
        double nm;
        int32_t row;
    } cases[] = {{19.9, 98}, {20.0 + 1e-9, 65}};
    for (const auto& c : cases) {
        fillDraw(&dc, 0);
        setMap(0.25, 80.0, 0.0);
        const double half = lonApart(80.0, c.nm) / 2.0;
        double d = 0, b = 0;
        MapGcDistBearing(80.0, -half, 80.0, half, &d, &b);
        ASSERT_NEAR(d, c.nm, 1e-6);
        EXPECT_EQ(MapDrawGcSegment(&dc, 80.0, -half, 80.0, half, PenStyle{0, 1, 9, 0}, 0.25), 1) << c.nm;
        EXPECT_NEAR(inkRowAtCentre(), c.row, 2) << c.nm;
        const InkBox ink = inkBox(&dc, 0);
        EXPECT_GE(ink.x0, 3) << "clipped 3 pixels inside the map";
        EXPECT_LE(ink.x1, dc.width - 3);
    }
}

TEST_F(MapLines, SegmentsOutOfSightAreRejected)
{
    setMap(10, 47.0, -122.0);
    const PenStyle pen{0, 1, 9, 0};
    // Both ends more than 90 degrees of longitude away, below 80 degrees, 10 NM apart.
    EXPECT_EQ(MapDrawGcSegment(&dc, 10.0, 80.0, 10.0, 80.17, pen, 10), 0);
    // A long line passing far from the centre.
    EXPECT_EQ(MapDrawGcSegment(&dc, 30.0, -100.0, 30.0, -90.0, pen, 10), 0);
    EXPECT_EQ(inkBox(&dc, 0).count, 0);
    // A long line through the centre is drawn, inside the margins.
    EXPECT_EQ(MapDrawGcSegment(&dc, 45.0, -122.0, 49.0, -122.0, pen, 10), 1);
    const InkBox ink = inkBox(&dc, 0);
    EXPECT_EQ(ink.x0, 110);
    EXPECT_GE(ink.y0, 3);
    EXPECT_LE(ink.y0, 5);
    EXPECT_LE(ink.y1, dc.height - 3);
    EXPECT_GE(ink.y1, dc.height - 5);
}

TEST_F(MapLines, PointInRangeAtTenMiles)
{
    setMap(20, 47.0, -122.0);
    const double east = 1.0 / 60.0 / std::cos(47.0 * kRadiansPerDegree);
    const struct {
        const char* name;
        double dLat, dLon;
        int32_t inside;
    } cases[] = {
        {"9.99 north", 9.99 / 60.0, 0, 1}, {"10.01 north", 10.01 / 60.0, 0, 0},
        {"9.99 south", -9.99 / 60.0, 0, 1}, {"10.01 south", -10.01 / 60.0, 0, 0},
        {"9.99 east", 0, 9.99 * east, 1},   {"10.01 east", 0, 10.01 * east, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPointInRange(GeoSemicirclesFromDegrees(47.0 + c.dLat), GeoSemicirclesFromDegrees(-122.0 + c.dLon),
                                  10.0),
                  c.inside)
            << c.name;
    // Near the pole the stereographic distance decides.
    setMap(20, 85.0, 0.0);
    EXPECT_EQ(MapPointInRange(GeoSemicirclesFromDegrees(85.0 + 9.99 / 60.0), 0, 10.0), 1);
    EXPECT_EQ(MapPointInRange(GeoSemicirclesFromDegrees(85.0 + 10.01 / 60.0), 0, 10.0), 0);
}

TEST_F(MapLines, RangeRingsAtTheMapScale)
{
    const struct {
        int32_t tenths;
        double range;
        int32_t radius;
    } cases[] = {{50, 10, 50}, {100, 10, 100}, {25, 5, 50}, {10, 3, 33}};
    for (const auto& c : cases) {
        fillDraw(&dc, 0);
        setMap(c.range, 47.0, -122.0);
        MapDrawRangeRing(&dc, 110.0f, 98.0f, c.tenths, PenStyle{0, 1, 9, 0}, c.range);
        const InkBox ink = inkBox(&dc, 0);
        EXPECT_EQ(ink.x0, std::max(0, 110 - c.radius)) << c.tenths;
        EXPECT_EQ(ink.x1, std::min(219, 110 + c.radius)) << c.tenths;
    }
    fillDraw(&dc, 0);
    MapDrawRangeRing(&dc, 110.0f, 98.0f, 50, PenStyle{0, 1, 9, 0}, 0.0);
    EXPECT_EQ(inkBox(&dc, 0).count, 0) << "no ring without a range";
}

TEST_F(MapLines, BoxAndSegmentVisibility)
{
    setMap(10, 47.0, -122.0);
    const auto s = [](double deg) { return GeoSemicirclesFromDegrees(deg); };
    EXPECT_EQ(MapBoxVisible(s(46.0), s(48.0), s(-123.0), s(-121.0)), 1) << "a box around the window";
    EXPECT_EQ(MapBoxVisible(s(47.01), s(47.02), s(-122.01), s(-121.99)), 1) << "a box inside";
    EXPECT_EQ(MapBoxVisible(s(40.0), s(41.0), s(-100.0), s(-99.0)), 0) << "a box far away";
    EXPECT_EQ(MapSegmentVisible(s(46.0), s(48.0), s(-122.1), s(-121.9)), 1) << "crossing the window";
    EXPECT_EQ(MapSegmentVisible(s(46.0), s(46.5), s(-122.0), s(-122.0)), 0) << "ending before the window";
    EXPECT_EQ(MapSegmentVisible(s(46.0), s(46.0), s(-125.0), s(-125.0)), 0) << "ends on one point outside";
}

TEST_F(MapLines, FlyByArcCentre)
{
    setMap(10, 0.0, 0.0);
    const auto s = [](double deg) { return GeoSemicirclesFromDegrees(deg); };
    MapPoint c{-1, -1};
    // A chord of 100 pixels across the centre: a radius below half the chord puts the centre on
    // its middle; a radius of 100 puts it 86.6 pixels off, on the side the turn chooses.
    ASSERT_EQ(MapFlyByArcCentre(s(0), s(-5.0 / 60.0), s(0), s(5.0 / 60.0), 40.0f, 1, 900, &c), 1);
    EXPECT_NEAR(c.x, 110.5, 0.01);
    EXPECT_NEAR(c.y, 98.5, 0.01);
    ASSERT_EQ(MapFlyByArcCentre(s(0), s(-5.0 / 60.0), s(0), s(5.0 / 60.0), 100.0f, 1, 900, &c), 1);
    const float sideA = c.y;
    EXPECT_NEAR(std::fabs(c.y - 98.5), std::sqrt(100.0 * 100.0 - 50.0 * 50.0), 0.05);
    ASSERT_EQ(MapFlyByArcCentre(s(0), s(-5.0 / 60.0), s(0), s(5.0 / 60.0), 100.0f, 2, 900, &c), 1);
    EXPECT_NEAR(sideA - 98.5, -(c.y - 98.5), 0.05);
    // Coincident ends: no arc, the out point untouched.
    MapPoint none{-7, -7};
    EXPECT_EQ(MapFlyByArcCentre(s(0.01), s(0.01), s(0.01), s(0.01), 50.0f, 1, 900, &none), 0);
    EXPECT_EQ(none.x, -7);
}

TEST_F(MapLines, AirwaySegmentsShorterThanSixPixelsDrawNothing)
{
    setMap(10, 47.0, -122.0);
    // 10 NM over 100 pixels: 6 pixels are 0.6 NM.
    const struct {
        double nm;
        int32_t drawn;
    } cases[] = {{0.3, 0}, {0.59, 0}, {0.8, 1}, {3.0, 1}};
    for (const auto& c : cases) {
        fillDraw(&dc, 0);
        AirwaySegment a{}, b{};
        a.latitude = b.latitude = 47.0f;
        a.longitude = -122.0f;
        b.longitude = static_cast<float>(-122.0 + c.nm / 60.0 / std::cos(47.0 * kRadiansPerDegree));
        int32_t labelled = 0;
        EXPECT_EQ(MapDrawAirwayLine(&dc, a, b, PenStyle{0, 1, 255, 0}, 10, 0, &labelled), c.drawn) << c.nm;
        EXPECT_EQ(inkBox(&dc, 0).count > 0, c.drawn == 1) << c.nm;
        EXPECT_EQ(labelled, 0);
    }
}

TEST(MapProjectionThreads, EachThreadKeepsItsOwnProjection)
{
    setMap(10, 0.0, 0.0);
    std::thread other([] {
        setMap(100, 45.0, 90.0, 90.0f);
        MapPoint p;
        MapProject(p, 45.0, 90.0);
        EXPECT_EQ(p.x, 110);
        EXPECT_EQ(p.y, 98);
    });
    other.join();
    MapPoint p;
    EXPECT_EQ(MapProject(p, 5.0 / 60.0, 0.0), 1);
    EXPECT_EQ(p.x, 110) << "the other thread's settings did not reach this one";
    EXPECT_EQ(p.y, 48);
}

// A straight line between two positions in semicircles, projected: the pixels between the
// projected ends in the pen's colour, one per column, clipped 3 pixels inside the map, and no
// other pixel touched. Unlike a great-circle segment it keeps to the straight line: at 80 N, 20 NM
// along the parallel through the centre, the great circle bows 33 pixels north of it.
TEST_F(MapLines, LineBetweenSemicirclePositionsIsStraightAndClipped)
{
    constexpr uint8_t kBackground = 4;
    constexpr uint8_t kInk = 9;
    const auto s = [](double deg) { return GeoSemicirclesFromDegrees(deg); };
    const struct {
        const char* name;
        double centreLat, range;
        double lat1, lon1, lat2, lon2;   // offsets from the centre, NM north and east
        int32_t x0, y0, x1, y1;          // the expected ends (pixels) before clipping
    } cases[] = {
        {"east-west through the centre", 47.0, 10, 0, -5, 0, 5, 60, 98, 160, 98},
        {"south-west to north-east", 47.0, 10, -5, -5, 5, 5, 60, 148, 160, 48},
        {"across the whole map, clipped", 47.0, 10, 0, -30, 0, 30, 3, 98, 217, 98},
        {"along a parallel near the pole", 80.0, 0.25, 0, -10.01, 0, 10.01, 3, 98, 217, 98},
    };
    for (const auto& c : cases) {
        setMap(c.range, c.centreLat, 0.0);
        fillDraw(&dc, kBackground);
        const double eastDeg = 1.0 / 60.0 / std::cos(c.centreLat * kRadiansPerDegree);
        MapDrawLineSemi(&dc, s(c.centreLat + c.lat1 / 60.0), s(c.lon1 * eastDeg), s(c.centreLat + c.lat2 / 60.0),
                        s(c.lon2 * eastDeg), PenStyle{0, 1, kInk, 0});
        const InkBox ink = inkBox(&dc, kBackground);
        EXPECT_NEAR(ink.x0, c.x0, 1) << c.name;
        EXPECT_NEAR(ink.x1, c.x1, 1) << c.name;
        EXPECT_NEAR(ink.y0, std::min(c.y0, c.y1), 1) << c.name;
        EXPECT_NEAR(ink.y1, std::max(c.y0, c.y1), 1) << c.name;
        EXPECT_EQ(ink.count, ink.x1 - ink.x0 + 1) << c.name << ": one pixel a column, nothing else";
        // The column whose pixel lies farthest from the straight line between the expected ends.
        int32_t worstColumn = -1;
        double worst = 0.0;
        for (int32_t x = ink.x0; x <= ink.x1; ++x) {
            const double onLine = c.y0 + static_cast<double>(c.y1 - c.y0) * (x - c.x0) / (c.x1 - c.x0);
            int32_t row = -1;
            for (int32_t y = 0; y < dc.height && row < 0; ++y)
                if (drawPixel(&dc, x, y) == kInk) row = y;
            const double off = row < 0 ? dc.height : std::fabs(row - onLine);
            if (off > worst) {
                worst = off;
                worstColumn = x;
            }
        }
        EXPECT_LE(worst, 1.5) << c.name << ": column " << worstColumn << " is off the straight line";
    }
}
