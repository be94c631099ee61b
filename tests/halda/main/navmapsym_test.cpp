// Map symbols, texts and spherical helpers: the distance, position and scale texts, great-circle
// distance and bearing against an independent formula, symbols cut at the context's edges and
// reloaded after a display clear, and an airport's runways by range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "display_fixture.h"
#include "geo.h"
#include "mapsymbolsets.h"
#include "navmap.h"
#include "navdb_image.h"
#include "navmapsym.h"
#include "simvideo.h"
#include "temp_dir.h"

// Whole values print without decimals, 0.5 gets one, and 0.25, 0.75 and 1.5 get two. Units 0, 1
// and 2 append nm, sm and km; unit 7, which names no unit here, appends nothing and leaves the
// bare number.
TEST(MapTexts, DistanceTexts)
{
    const struct {
        float value;
        int32_t unit;
        const char* text;
    } cases[] = {
        {2.0f, 0, "2nm"},     {0.5f, 0, "0.5nm"}, {0.25f, 0, "0.25nm"}, {1.5f, 1, "1.50sm"},
        {300.0f, 2, "300km"}, {0.75f, 7, "0.75"}, {0.0f, 0, "0nm"},
    };
    for (const auto& c : cases) {
        char text[16];
        MapFormatDistance(c.value, c.unit, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value << " unit " << c.unit;
    }
    // Four bytes hold three characters and the terminator, so 1234.5 leaves "123": the cut may
    // fall inside the number, and the unit is lost with it.
    char small[4];
    MapFormatDistance(1234.5f, 0, small, sizeof small);
    EXPECT_STREQ(small, "123") << "a text is cut at its buffer";
    char odd[16];
    MapFormatDistance(NAN, 0, odd, sizeof odd);
    EXPECT_STREQ(odd, "nannm") << "a non-finite distance is never converted to an integer";
}

// Both texts carry minutes to two decimals, with two digits of degrees for a latitude and three
// for a longitude. 47.999999 has 59.99994 minutes, which round to 60.00 and must carry into the
// degrees as 48&00.00 instead of printing 47&60.00. Zero counts as north and east.
TEST(MapTexts, LatitudeAndLongitudeTexts)
{
    const struct {
        double lat, lon;
        const char* latText;
        const char* lonText;
    } cases[] = {
        {47.999999, -122.308333, "48&00.00'N", "122&18.50'W"},
        {0.0, 0.0, "00&00.00'N", "000&00.00'E"},
        {-33.5, 151.2, "33&30.00'S", "151&12.00'E"},
        {47.449, -8.25, "47&26.94'N", "008&15.00'W"},
    };
    for (const auto& c : cases) {
        char lat[16], lon[16];
        MapFormatLat(GeoSemicirclesFromDegrees(c.lat), lat, sizeof lat);
        MapFormatLon(GeoSemicirclesFromDegrees(c.lon), lon, sizeof lon);
        EXPECT_STREQ(lat, c.latText) << c.lat;
        EXPECT_STREQ(lon, c.lonText) << c.lon;
    }
}

// The next scale is the first one strictly above the value: 0.1 gives 0.25, while 0.25 itself
// gives 0.5. At 300 the scales end, so 300 stays and 5000 comes down to 300.
TEST(MapTexts, NextScaleAndIdentifierTexts)
{
    const struct {
        double value, next;
    } scales[] = {{5, 10}, {0.1, 0.25}, {0.25, 0.5}, {0, 0.25}, {299, 300}, {300, 300}, {5000, 300}};
    for (const auto& s : scales) EXPECT_EQ(MapNextScale(s.value), s.next) << s.value;

    char text[16] = "KSEA  ";
    MapTrimRight(text);
    EXPECT_STREQ(text, "KSEA");
    // Only the first pair of brackets goes, the text inside it stays, and the later "(x)" is left
    // alone.
    char parens[16] = "SEA(VOR) (x)";
    MapStripParens(parens);
    EXPECT_STREQ(parens, "SEAVOR (x)");
    // The size passed includes the terminator, so four bytes take three letters of "SEATTLE".
    char copy[4];
    MapCopyText("SEATTLE", copy, sizeof copy);
    EXPECT_STREQ(copy, "SEA");
}

// The sphere has 60 NM to a degree. At 45 N one degree of longitude measures 42.426138 NM along
// the great circle, a little under the 42.426407 along the parallel (60 times cos 45), and the
// course starts north of east at 89.646.
TEST(MapSpherical, DistanceAndBearingAgainstHaversine)
{
    // Reference values from the haversine distance and the atan2 bearing.
    const struct {
        const char* name;
        double lat1, lon1, lat2, lon2, distance, bearing;
    } cases[] = {
        {"east on the equator", 0, 0, 0, 1, 60.0, 90.0},
        {"north (a bearing of 0..360 gives 360)", 0, 0, 1, 0, 60.0, 360.0},
        {"west", 0, 0, 0, -1, 60.0, 270.0},
        {"east at 45 N", 45, 0, 45, 1, 42.426138, 89.646442},
        {"KSEA to KPDX", 47.449, -122.309, 45.589, -122.597, 112.231424, 186.186509},
        {"Seattle to Sydney", 47.449, -122.309, -33.9, 151.2, 6727.109097, 243.414541},
        {"south-west in the south", -10, 20, -11, 19, 84.144782, 224.426217},
    };
    for (const auto& c : cases) {
        // Starting from zero, outputs that were never written would fail on the distance in every
        // row.
        double d = 0, b = 0;
        MapGcDistBearing(c.lat1, c.lon1, c.lat2, c.lon2, &d, &b);
        EXPECT_NEAR(d, c.distance, 1e-4) << c.name;
        EXPECT_NEAR(b, c.bearing, 1e-4) << c.name;
        // The destination point along that bearing comes back to the second point.
        double lat = 0, lon = 0;
        // The destination is worked out from the table's distance and bearing and not from d and
        // b, so an error shared by both functions can't cancel itself out.
        MapDestPoint(c.lat1, c.lon1, c.bearing, c.distance, &lat, &lon);
        // The return to the second point is held to a millionth of a degree only for the shorter
        // lines; Seattle to Sydney, at 6727 NM, is checked for distance and bearing alone.
        if (c.distance < 1000) {
            EXPECT_NEAR(lat, c.lat2, 1e-6) << c.name;
            EXPECT_NEAR(lon, c.lon2, 1e-6) << c.name;
        }
    }
    // Coincident points have no direction, so the bearing is a fixed convention: 180 on the
    // equator and north of it, 0 in the south. The distance must be exactly zero, with no rounding
    // residue from the trigonometry.
    const struct {
        double lat;
        double bearing;
    } same[] = {{47.0, 180.0}, {0.0, 180.0}, {-12.0, 0.0}};
    for (const auto& s : same) {
        // Neither -1 is an expected result, so a function that returned early without writing its
        // outputs would be caught.
        double d = -1, b = -1;
        MapGcDistBearing(s.lat, 10, s.lat, 10, &d, &b);
        EXPECT_EQ(d, 0.0) << s.lat;
        EXPECT_EQ(b, s.bearing) << s.lat;
    }
}

TEST(MapSpherical, EllipsoidalDestinationInSemicircles)
{
    Semicircle lat = 0, lon = 0;
    // The bearing goes in as -270 degrees and has to act as 90, so callers may pass a sum or
    // difference of angles without bringing it into 0 to 360 first.
    MapDestPointSemi(GeoSemicirclesFromDegrees(47.0), GeoSemicirclesFromDegrees(-122.0), 60.0, -360.0f + 90.0f, &lat,
                     &lon);
    float d = 0, b = 0;
    // The inverse solution on the ellipsoid measures the point just computed. Its bearing comes
    // back in radians, hence the conversion below, while the one passed in above was in degrees.
    GeoDistBearingVincenty(GeoSemicirclesFromDegrees(47.0), GeoSemicirclesFromDegrees(-122.0), lat, lon, d, b);
    EXPECT_NEAR(d, 60.0, 0.01);
    EXPECT_NEAR(b * kDegreesPerRadian, 90.0, 0.05);
}

namespace {

// Symbol strips of value 3 everywhere (each symbol a solid block in its colour).
class MapSymbols : public DisplayTest {
protected:
    // The strips are written below this directory under IMAGES. Tests replace or delete them there
    // to find out when the loader goes back to the files.
    TempDataDir dir;
    DisplayContext dc{};

    void SetUp() override
    {
        DisplayTest::SetUp();
        // Pixels are drawn as colour + value - 3, so value 3 gives exactly the colour asked for.
        // With no empty pixels in a strip, the ink count of a symbol is its visible width times
        // its visible height.
        for (const MapSymbolSet& s : kMapSymbolSets)
            dir.write(std::string("IMAGES/") + s.file, std::vector<uint8_t>(s.height * s.width, 3));
        // The expected cuts in the edge test follow from this size: the last column is 99 and the
        // last row 59.
        ASSERT_EQ(gfxAllocBitmap(100, 60, &dc), 1);
        fillDraw(&dc, 0);
    }
    void TearDown() override
    {
        // The bitmap goes before the base fixture is torn down, the reverse of the order in SetUp.
        gfxFreeBitmap(&dc);
        DisplayTest::TearDown();
    }
};

}  // namespace

// Small symbols are 23 rows high. Index 1 is 16 wide, so at x = -6 ten columns remain: 10 x 23 =
// 230 pixels. Index 0 is 12 wide; centred on (50, 30) it starts at 50 - 6 = 44 and 30 - 11 = 19,
// the odd height halving downwards. At (90, 50) a 10 x 10 corner is left.
TEST_F(MapSymbols, SymbolsAreCutAtTheContextEdges)
{
    const struct {
        const char* name;
        int32_t x, y, index, flags;
        int32_t drawn;
        InkBox ink;
        MapSymbolBox box;
    } cases[] = {
        {"16 wide at x = -6", -6, 10, 1, 0, 1, {0, 10, 9, 32, 230}, {-6, 10, 4, 33}},
        {"centred", 50, 30, 0, kMapSymbolCentreX | kMapSymbolCentreY, 1, {44, 19, 55, 41, 276}, {44, 19, 56, 42}},
        {"cut at the bottom right", 90, 50, 6, 0, 1, {90, 50, 99, 59, 100}, {90, 50, 99, 59}},
        {"wholly left", -17, 10, 1, 0, 0, {-1, -1, -1, -1, 0}, {0, 0, 0, 0}},
        {"wholly below", 10, 60, 1, 0, 0, {-1, -1, -1, -1, 0}, {0, 0, 0, 0}},
        {"no such symbol", 10, 10, 12, 0, 0, {-1, -1, -1, -1, 0}, {0, 0, 0, 0}},
        {"class 255 draws nothing", 10, 10, 255, 0, 0, {-1, -1, -1, -1, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        fillDraw(&dc, 0);
        // A symbol that isn't drawn reports 0, and its box is not compared; only the empty ink is.
        MapSymbolBox box{0, 0, 0, 0};
        EXPECT_EQ(MapDrawSymbol(&dc, c.x, c.y, 40, c.index, c.flags, kMapSymbolSmall, &box), c.drawn) << c.name;
        const InkBox ink = inkBox(&dc, 0);
        EXPECT_EQ(ink.x0, c.ink.x0) << c.name;
        EXPECT_EQ(ink.y0, c.ink.y0) << c.name;
        EXPECT_EQ(ink.x1, c.ink.x1) << c.name;
        EXPECT_EQ(ink.y1, c.ink.y1) << c.name;
        EXPECT_EQ(ink.count, c.ink.count) << c.name;
        if (c.drawn) {
            EXPECT_EQ(box.left, c.box.left) << c.name;
            EXPECT_EQ(box.top, c.box.top) << c.name;
            EXPECT_EQ(box.right, c.box.right) << c.name;
            EXPECT_EQ(box.bottom, c.box.bottom) << c.name;
        }
    }
    // Colour 247 draws as 11; shades are colour + value - 3.
    fillDraw(&dc, 0);
    // The null box shows that callers who don't need the drawn extent may leave it out. The first
    // medium symbol is 16 by 27, and the ink count below proves it is drawn whole.
    EXPECT_EQ(MapDrawSymbol(&dc, 0, 0, 247, 0, 0, kMapSymbolMedium, nullptr), 1);
    EXPECT_EQ(drawPixel(&dc, 0, 0), 11);
    EXPECT_EQ(inkBox(&dc, 0).count, 16 * 27);
}

TEST_F(MapSymbols, StripsAreLoadedAgainAfterADisplayClear)
{
    ASSERT_EQ(MapDrawSymbol(&dc, 0, 0, 40, 0, 0, kMapSymbolSmall, nullptr), 1);
    EXPECT_EQ(drawPixel(&dc, 0, 0), 40);
    EXPECT_EQ(simVideoMemory()[kVideoSymbolPatterns + 64], 248) << "the colour-pattern rows are filled";

    displayClear();   // a power cycle empties video memory
    // The bitmap is wiped as well, or the 40 left by the first symbol would satisfy the check even
    // if nothing were drawn.
    fillDraw(&dc, 0);
    MapDrawSymbol(&dc, 0, 0, 40, 0, 0, kMapSymbolSmall, nullptr);
    EXPECT_EQ(drawPixel(&dc, 0, 0), 40) << "the strips come back with the next symbol drawn";
}

// Loading reads each file's strip into its place in video memory, once: later symbols draw from
// what was loaded even when the files change, until a display clear empties video memory.
TEST_F(MapSymbols, LoadSymbolsReadsTheStripsOnce)
{
    // The loader returns 0 both here, where it reads the files, and further down, where the strips
    // are already in place.
    EXPECT_EQ(MapLoadSymbols(), 0);
    const uint8_t* vm = simVideoMemory();
    EXPECT_EQ(vm[kVideoSmallSymbols], 3);
    // The small strip is 23 rows of 200 bytes and the medium one 27 rows of 224. Looking at the
    // last byte as well as the first catches a strip that was read short.
    EXPECT_EQ(vm[kVideoSmallSymbols + 23 * 200 - 1], 3) << "the small strip's last byte";
    EXPECT_EQ(vm[kVideoMediumSymbols + 27 * 224 - 1], 3) << "the medium strip's last byte";
    EXPECT_EQ(vm[kVideoSymbolPatterns + 4 * 64], 32) << "the colour-pattern rows are filled";

    // New files of value 1 would draw colour 40 as 40 + 1 - 3 = 38. The pixel tells which version
    // is in video memory: 40 for the strips loaded first, 38 once they have been read again.
    for (const MapSymbolSet& s : kMapSymbolSets)
        dir.write(std::string("IMAGES/") + s.file, std::vector<uint8_t>(s.height * s.width, 1));
    EXPECT_EQ(MapLoadSymbols(), 0);
    MapDrawSymbol(&dc, 0, 0, 40, 0, 0, kMapSymbolSmall, nullptr);
    EXPECT_EQ(drawPixel(&dc, 0, 0), 40) << "shade 3 of the strip loaded first";

    displayClear();
    fillDraw(&dc, 0);
    MapDrawSymbol(&dc, 0, 0, 40, 0, 0, kMapSymbolSmall, nullptr);
    EXPECT_EQ(drawPixel(&dc, 0, 0), 38) << "after a clear the changed file is read";
}

TEST_F(MapSymbols, AMissingStripDrawsNothing)
{
    std::remove(dir.file("IMAGES/SMALLNAV.DAT").c_str());
    // The clear forces a new load, which now finds the file gone; strips already in video memory
    // would otherwise go on being drawn.
    displayClear();
    // The result is still 1, so it says that the symbol was accepted at this place and not that
    // any pixel was written.
    EXPECT_EQ(MapDrawSymbol(&dc, 10, 10, 40, 0, 0, kMapSymbolSmall, nullptr), 1);
    EXPECT_EQ(inkBox(&dc, 0).count, 0);
    MapDrawSymbol(&dc, 10, 10, 40, 0, 0, kMapSymbolMedium, nullptr);
    EXPECT_GT(inkBox(&dc, 0).count, 0) << "the other set still loads";
}

TEST_F(MapSymbols, ArrowPointsAlongItsAngle)
{
    // In the arrow's own frame (up = its angle) the head's barbs lie above the centre on both
    // sides; below it only the shaft.
    for (const float angle : {0.0f, 90.0f, 180.0f, 270.0f, 45.0f}) {
        fillDraw(&dc, 0);
        MapDrawArrow(&dc, 50, 30, angle, PenStyle{0, 1, 7, 0});
        const double a = angle * kRadiansPerDegree;
        int32_t headLeft = 0, headRight = 0, tailSides = 0;
        for (int32_t y = 0; y < dc.height; ++y)
            for (int32_t x = 0; x < dc.width; ++x) {
                if (drawPixel(&dc, x, y) != 7) continue;
                const double dx = x - 50, dy = y - 30;
                // This turns each pixel into the arrow's own frame, u to its right and v
                // downwards. At 90 degrees u = dy and v = -dx, so a pixel 5 to the right of the
                // centre has v = -5 and counts as above it, towards the tip.
                const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
                // The margins of 1.5 and 2 pixels keep the shaft and the rounding of slanted lines
                // from being counted as barbs. Below the centre, ink more than 3 pixels off the
                // axis would mean a head at the wrong end.
                if (v < -1.5 && u < -2) ++headLeft;
                if (v < -1.5 && u > 2) ++headRight;
                if (v > 1.5 && std::fabs(u) > 3) ++tailSides;
            }
        EXPECT_GT(headLeft, 0) << angle;
        EXPECT_GT(headRight, 0) << angle;
        EXPECT_EQ(tailSides, 0) << angle;
    }
}

TEST(MapPanCursor, ClassesAtTheSmallestDistanceStayFlagged)
{
    // An intersection and a VOR on one spot, an airport and an NDB a little farther.
    const std::vector<uint8_t> image = navdbBuildImage(R"({"database": {"enabled_mask": 1},
      "intersections": [{"ident": "SPOT", "lat": 40.0, "lon": -100.0}],
      "vors": [{"ident": "SPT", "name": "SPOT", "freq": 113.0, "lat": 40.0, "lon": -100.0}],
      "airports": [{"ident": "KFAR", "name": "FAR", "lat": 40.05, "lon": -100.0}],
      "ndbs": [{"ident": "FA", "name": "FAR", "freq_khz": 350, "lat": 39.95, "lon": -100.0}]})", nullptr, nullptr, false);
    ASSERT_FALSE(image.empty());
    navdbInstall(image);
    // One entry for each class is filled here and read again by the cursor pick below, so both
    // calls must work on the same arrays.
    NearestEntry first[8] = {};
    // Starting at 9 shows that the search writes all eight flags, the zeros included.
    uint16_t flags[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    uint16_t count = 0;
    // The shared spot is 0.06 NM away, the airport 2.94 and the NDB 3.06. All lie within the 5 NM
    // asked for, yet only the two classes tied for the smallest distance keep their flag.
    MapPanFindNearest(GeoSemicirclesFromDegrees(40.001), GeoSemicirclesFromDegrees(-100.0), 5.0, first, flags, &count);
    EXPECT_EQ(count, 2);
    const uint16_t expected[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(flags[c], expected[c]) << "class " << c;

    WaypointRef ref{};
    // The choice is counted among the flagged classes only: the first is class 1, the
    // intersection, and the second is class 3, the VOR. The identifier comes back blank-filled to
    // six characters.
    MapPanCursorWaypoint(2, first, flags, &ref);
    EXPECT_EQ(ref.type, DBR_VOR) << "the second flagged class in class order";
    EXPECT_STREQ(ref.ident, "SPT   ");
    EXPECT_EQ(flags[1], 0) << "the other flag is cleared";
    EXPECT_EQ(flags[3], 1);

    // Nothing is near this time, as KFAR, the closest record, is 4.95 degrees or 297 NM to the
    // south. The count has to be written back to 0 over the 2 from the search before.
    MapPanFindNearest(GeoSemicirclesFromDegrees(45.0), GeoSemicirclesFromDegrees(-100.0), 0.4, first, flags, &count);
    EXPECT_EQ(count, 0) << "nothing within 1 NM";
}

namespace {

class MapRunways : public DisplayTest {
protected:
    DisplayContext dc{};
    WaypointRef airport{};
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The database has to be in place before the airport is looked up; a key of 0 means the
        // record wasn't found, and the test stops there.
        navdbInstall(navdbSmallImage());
        airport.key = navdbFindRecord(DBR_AIRPORT, "KTST");
        airport.type = DBR_AIRPORT;
        ASSERT_NE(airport.key, 0u);
        ASSERT_EQ(gfxAllocBitmap(220, 196, &dc), 1);
    }
    void TearDown() override
    {
        gfxFreeBitmap(&dc);
        DisplayTest::TearDown();
    }
    // Ink is told apart by colour: 19 for the outline, 255 for the centreline and the numbers. The
    // comparison adds 1 for each matching pixel.
    int32_t count(uint8_t colour) const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < dc.width * dc.height; ++i) n += dc.draw[i] == colour;
        return n;
    }
};

}  // namespace

// The result counts outlined runways only, so it is 0 when just a centreline is drawn. At 10 NM
// both appear; at 15 and 30 NM the flag decides whether the centreline stays; at 31 NM nothing is
// drawn even with the flag.
TEST_F(MapRunways, OutlinesCentrelinesAndNumbersByRange)
{
    // KTST's 16L/34R has its ends (47.52, -122.31) to (47.48, -122.30); the other two have none.
    const struct {
        double range;
        int32_t flag;
        int32_t outlined;
        bool outline, centreline;
    } cases[] = {
        {10, 0, 1, true, true}, {15, 0, 0, false, false}, {15, 1, 0, false, true}, {30, 1, 0, false, true},
        {31, 1, 0, false, false},
    };
    for (const auto& c : cases) {
        fillDraw(&dc, 0);
        // The map is centred on the middle of the runway. At a range of 10 NM over 100 pixels its
        // 0.04 degrees of latitude, 2.4 NM, come to about 24 pixels, well inside the window.
        MapSetWindow(110, 98, 100, 220, 196);
        MapSetScaleSemi(GeoSemicirclesFromDegrees(47.5), c.range, 0.0f);
        MapSetCentreSemi(GeoSemicirclesFromDegrees(47.5), GeoSemicirclesFromDegrees(-122.305));
        EXPECT_EQ(MapDrawRunways(&dc, c.range, airport, c.flag), c.outlined) << c.range << " flag " << c.flag;
        EXPECT_EQ(count(19) > 0, c.outline) << c.range << " flag " << c.flag;
        EXPECT_EQ(count(255) > 0, c.centreline) << c.range << " flag " << c.flag;
    }
    // Below 1 NM the runway numbers are added at both ends: far more white than the centreline alone.
    int32_t white[2];
    for (int i = 0; i < 2; ++i) {
        // The two ranges lie on either side of the 1 NM limit but differ by 1 percent in scale, so
        // the centreline keeps nearly the same length and any large gain in white comes from the
        // numbers.
        const double range = i == 0 ? 1.0 : 0.99;
        fillDraw(&dc, 0);
        MapSetScaleSemi(GeoSemicirclesFromDegrees(47.5), range, 0.0f);
        // The centre lies 0.001 degrees of latitude, about 6 pixels, from the northern end, which
        // keeps that end's number in view.
        MapSetCentreSemi(GeoSemicirclesFromDegrees(47.519), GeoSemicirclesFromDegrees(-122.3097));
        MapDrawRunways(&dc, range, airport, 0);
        white[i] = count(255);
    }
    EXPECT_GT(white[1], white[0] + 20);
}
