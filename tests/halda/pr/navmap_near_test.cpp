// Nearby-feature drawing: the declutter table, the plan-mark and range rules, airspace circles and
// polygons drawn from a generated database around a map centre, and the attributes read from
// waypoint records, damaged ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "AIRSPACE.h"
#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "db.h"
#include "db_format.h"
#include "display_fixture.h"
#include "geo.h"
#include "gps.h"
#include "navdb_image.h"
#include "navmap.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "stopped_wait.h"

namespace {

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

TEST(NearbyRules, AutomaticDeclutterThinsTheLayersByRange)
{
    // Layer order: user, intersections, airports, VORs, NDBs, low airways, airspace, high airways.
    struct Case {
        double range;
        uint8_t expected[8];
    } cases[] = {
        {160.0, {0, 0, 0, 2, 0, 0, 1, 0}},   // only VORs without labels and airspace remain
        {150.0, {0, 0, 0, 1, 0, 0, 1, 0}},   // comparisons are strict
        {120.0, {0, 0, 0, 1, 0, 0, 1, 0}},
        {75.0, {2, 0, 2, 1, 2, 2, 1, 2}},    // intersections vanish, VORs keep their labels
        {50.0, {1, 2, 1, 1, 1, 1, 1, 1}},
        {20.0, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        uint8_t states[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        navmapAutoDeclutter(states, c.range);
        EXPECT_EQ(std::vector<uint8_t>(states, states + 8), std::vector<uint8_t>(c.expected, c.expected + 8))
            << c.range;
    }
    // Layers already off or without labels stay so; "labels off" never turns a layer on.
    uint8_t states[8] = {0, 2, 0, 2, 0, 0, 2, 0};
    navmapAutoDeclutter(states, 75.0);
    EXPECT_EQ(std::vector<uint8_t>(states, states + 8), (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 2, 0}));
}

// The word the map page publishes, unpacked in the order of the nearby classes (the setup word
// keeps airports first); the declutter and plan bits as 0 or 1.
TEST(NearbyRules, LayerStatesOfThePublishedWord)
{
    auto word = [](std::initializer_list<std::pair<MapLayer, uint32_t>> layers, uint32_t bits) {
        uint32_t w = bits;
        for (const auto& [layer, state] : layers) w |= state << (2 * layer);
        return w;
    };
    const struct {
        const char* name;
        uint32_t word;
        uint8_t states[8];
        int32_t autoDeclutter, flightPlan;
    } cases[] = {
        {"the default setup", kMapDefaultDisplayState, {1, 1, 1, 1, 1, 0, 1, 0}, 1, 1},
        {"each layer its own state",
         word({{MAP_LAYER_USER, 2}, {MAP_LAYER_AIRPORTS, 1}, {MAP_LAYER_NDBS, 2}, {MAP_LAYER_HIGH_AIRWAYS, 1}},
              kMapStateFlightPlan),
         {2, 0, 1, 0, 2, 0, 0, 1}, 0, 1},
        {"declutter alone", word({{MAP_LAYER_LOW_AIRWAYS, 2}, {MAP_LAYER_AIRSPACE, 1}}, kMapStateAutoDeclutter),
         {0, 0, 0, 0, 0, 2, 1, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        navmapPublishLayerState(c.word);
        uint8_t states[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int32_t autoDeclutter = 9, flightPlan = 9;
        navmapGetLayerStates(states, &autoDeclutter, &flightPlan);
        EXPECT_EQ(std::vector<uint8_t>(states, states + 8), std::vector<uint8_t>(c.states, c.states + 8)) << c.name;
        EXPECT_EQ(autoDeclutter, c.autoDeclutter) << c.name;
        EXPECT_EQ(flightPlan, c.flightPlan) << c.name;
    }
    navmapPublishLayerState(kMapDefaultDisplayState);
}

TEST(NearbyRules, PlanMarksAirportRangesAndAirspaceTypes)
{
    // With the plan layer on the plan drawing draws every plan item; without it only the active one.
    EXPECT_FALSE(navmapPlanMarkSkips(PLAN_MARK_NONE, 1));
    for (uint8_t mark : {PLAN_MARK_REMAINDER, PLAN_MARK_ACTIVE, PLAN_MARK_DESTINATION}) EXPECT_TRUE(navmapPlanMarkSkips(mark, 1));
    EXPECT_FALSE(navmapPlanMarkSkips(PLAN_MARK_REMAINDER, 0));
    EXPECT_TRUE(navmapPlanMarkSkips(PLAN_MARK_ACTIVE, 0));
    EXPECT_FALSE(navmapPlanMarkSkips(PLAN_MARK_DESTINATION, 0));

    EXPECT_DOUBLE_EQ(navmapAirportTestRange(30.0, 30.0, true), (30.0 + 14.2) * 1.1) << "extended centrelines";
    EXPECT_DOUBLE_EQ(navmapAirportTestRange(1.0, 1.0, false), 5.0) << "at least 5 NM at short range";
    EXPECT_DOUBLE_EQ(navmapAirportTestRange(10.0, 10.0, false), 11.0);
    EXPECT_DOUBLE_EQ(navmapAirportTestRange(20.0, 20.0, false), 22.0);

    struct Case {
        uint8_t state;
        uint32_t type;
        double range;
        int32_t declutter;
        bool shown;
    } cases[] = {
        {1, 9, 40, 1, true},   {1, 9, 60, 1, false},  {1, 10, 60, 0, true},  {1, 12, 60, 1, true},
        {1, 13, 40, 1, false}, {1, 12, 60, 0, false}, {1, 3, 200, 1, true},  {2, 9, 40, 1, false},
        {2, 12, 60, 1, true},  {2, 5, 5, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navmapAirspaceTypeShown(c.state, c.type, c.range, c.declutter), c.shown)
            << int(c.state) << " type " << c.type << " at " << c.range;
    EXPECT_EQ(navmapAirspaceColour(9), 255);
    EXPECT_EQ(navmapAirspaceColour(3), 247);
}

TEST(NearbyRules, CircleShapesTakeTwelveBitsOfRadius)
{
    // Radius 0x5A3 tenths: low byte in byte 0, high nibble in byte 7 (its upper nibble is not ours).
    const uint32_t lat24 = static_cast<uint32_t>(sc(47.5)) >> 8, lon24 = static_cast<uint32_t>(sc(-122.25)) >> 8;
    uint8_t b[8];
    writeLe32(b, 0xA3u | (lat24 << 8));
    writeLe32(b + 4, (lon24 & 0xFFFFFFu) | (0xF5u << 24));
    const NearbyCircle c = navmapDecodeCircle(b);
    EXPECT_EQ(c.tenthsNm, 0x5A3);
    EXPECT_EQ(c.lat, static_cast<Semicircle>(lat24 << 8));
    EXPECT_EQ(c.lon, static_cast<Semicircle>(lon24 << 8));
}

constexpr const char* kHead = R"({"database": {"enabled_mask": 1}, )";

class NearbyDrawing : public DisplayTest {
protected:
    GpsData gps{}, gpsShared{};
    std::vector<uint8_t> image;
    DisplayContext* dc = nullptr;

    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        AirspaceInit();
        navmapCreateLocks();
        navmapInitLabelStyles();
        navmapResetNearby();
        dc = gfxGetContext(CTX_MAP);
    }
    void TearDown() override
    {
        navmapPublishLayerState(kMapDefaultDisplayState);
        DisplayTest::TearDown();
    }
    void install(const std::string& body)
    {
        std::string error;
        image = navdbBuildImage(std::string(kHead) + body + "}", &error, nullptr, false);
        ASSERT_FALSE(image.empty()) << error;
        navdbInstall(image);
        AirspaceInvalidate();
    }
    // Draws the airspace layer alone around (lat, lon) at 10 NM on the calling thread's
    // projection; the pixels inked.
    int32_t drawAirspaceAt(double lat, double lon, double range = 10.0)
    {
        gfxClearContext(dc, 3);
        MapSetWindow(110, 98, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
        MapSetScaleSemi(sc(lat), range, 0.0f);
        MapSetCentreSemi(sc(lat), sc(lon));
        navmapPublishLayerState(1u << (2 * MAP_LAYER_AIRSPACE));
        navmapDrawNearby(dc, 0, range, range, sc(lat), sc(lon), 0, 1, 1);
        return inkBox(dc, 3).count;
    }
};

// An 8 NM circle around 47.25N 122W.
constexpr const char* kRing = R"("airspaces": [{"name": "RING", "class": 3, "floor": {"kind": "sfc"},
    "ceiling": {"kind": "msl", "value": 50}, "circle": {"lat": 47.25, "lon": -122.0, "radius_nm": 8.0}}])";

// A circle whose centre lies beyond the test range but whose radius reaches into it is drawn;
// 15 NM more away it is not.
TEST_F(NearbyDrawing, CircleAirspaceIsTestedWithItsRadius)
{
    install(kRing);
    // 15 NM south of the centre: 10 x 1.1 + 8 = 19 NM reach.
    EXPECT_GT(drawAirspaceAt(47.0, -122.0), 0);
    EXPECT_EQ(navmapNearbyStats().circles, 1u);
    EXPECT_EQ(drawAirspaceAt(46.75, -122.0), 0) << "30 NM away";
    EXPECT_EQ(navmapNearbyStats().circles, 0u);
}

// Pages that draw or read the nearby lists while another page holds them, when the power-off stop
// ends their wait: nothing is drawn, stored or reset, every answer is empty, and the lock keeps
// its one unit.
TEST_F(NearbyDrawing, CallsWhoseWaitAStopEndedTouchNothing)
{
    install(kRing);
    runWhileHeldAndStopping(navmapLockNearby, navmapUnlockNearby, [] { navmapRequestRemark(); });
    EXPECT_EQ(navmapNearbyRemarkPending(2), 0) << "a re-mark stored without the lock";

    ASSERT_GT(drawAirspaceAt(47.0, -122.0), 0);
    ASSERT_EQ(navmapNearbyStats().circles, 1u);
    navmapRequestRemark();
    struct {
        int32_t pending = -1;
        NearbyStats stats{};
        int32_t fetched = -1;
        int32_t ink = -1;
    } got;
    runWhileHeldAndStopping(navmapLockNearby, navmapUnlockNearby, [&] {
        got.pending = navmapNearbyRemarkPending(2);
        got.stats = navmapNearbyStats();
        got.fetched = navmapFetchAirwayList();
        got.ink = drawAirspaceAt(47.0, -122.0);
    });
    EXPECT_EQ(got.pending, 0) << "a re-mark read without the lock";
    EXPECT_EQ(got.stats.circles, 0u) << "figures read without the lock";
    EXPECT_EQ(got.fetched, 0);
    EXPECT_EQ(got.ink, 0) << "drawn without the lock";
    EXPECT_EQ(navmapNearbyStats().circles, 1u) << "the last drawing's figures changed";
    EXPECT_EQ(navmapNearbyRemarkPending(2), 1) << "the re-mark asked for before was lost";
}

// The polygon's box is the record's four packed 24-bit values: a polygon in view is drawn, one
// beyond the window is rejected by its box without reading its vertices.
TEST_F(NearbyDrawing, PolygonsInViewAreDrawnAndOthersAreRejectedByTheirBox)
{
    install(R"("airspaces": [{"name": "BOX", "class": 9, "floor": {"kind": "sfc"}, "ceiling": {"kind": "msl", "value": 100},
                "polygon": [[47.95, -122.05], [48.05, -122.05], [48.05, -121.95], [47.95, -121.95]]}])");
    EXPECT_GT(drawAirspaceAt(48.0, -122.0), 0);
    NearbyStats s = navmapNearbyStats();
    EXPECT_EQ(s.polygons, 1u);
    EXPECT_EQ(s.segments, 4u) << "the last vertex joins the first";
    EXPECT_EQ(drawAirspaceAt(48.0, -121.0), 0) << "about 40 NM west of the window";
    s = navmapNearbyStats();
    EXPECT_EQ(s.polygons, 0u);
}

TEST_F(NearbyDrawing, AVertexCountRunningPastTheImageDrawsNothing)
{
    install(R"("airspaces": [{"name": "BOX", "class": 9, "floor": {"kind": "sfc"}, "ceiling": {"kind": "msl", "value": 100},
                "polygon": [[47.95, -122.05], [48.05, -122.05], [48.05, -121.95], [47.95, -121.95]]}])");
    // The airspace record is the last thing in the image: raise its vertex count to 4095.
    const DbKey key = DbAirspaceKey(0);
    ASSERT_NE(key, 0u);
    std::vector<uint8_t> damaged = image;
    ASSERT_LT(key + 4u, damaged.size());
    writeLe32(damaged.data() + key, readLe32(damaged.data() + key) | 0xFFFu);
    navdbInstall(damaged);
    AirspaceInvalidate();
    EXPECT_EQ(drawAirspaceAt(48.0, -122.0), 0);
    EXPECT_EQ(navmapNearbyStats().segments, 0u);
}

TEST_F(NearbyDrawing, ItemAttributesComeFromTheRecordsAndDamagedTailsGiveNoAirwayLevel)
{
    install(R"("vors": [{"ident": "TST", "name": "T", "freq": 116.8, "lat": 47.45, "lon": -122.31, "class": "high",
                         "dme": true, "colocated": true}],
              "intersections": [{"ident": "ALPHA", "lat": 47.6, "lon": -122.4, "flag": true},
                                {"ident": "BRAVO", "lat": 47.7, "lon": -122.4}],
              "airways": [{"name": "V1", "class": 1, "altitude": {"kind": "msl", "value": 60},
                           "points": ["vor:TST", "int:ALPHA", "int:BRAVO"]}])");
    const DbKey vor = navdbFindRecord(DBR_VOR, "TST"), alpha = navdbFindRecord(DBR_INTERSECTION, "ALPHA"),
                bravo = navdbFindRecord(DBR_INTERSECTION, "BRAVO");
    ASSERT_TRUE(vor && alpha && bravo);
    NearbyItemAttr a{};
    ASSERT_TRUE(navmapReadItemAttributes(NEARBY_VOR, vor, 1, &a));
    EXPECT_EQ(a.symbol, 3) << "DME and colocated";
    EXPECT_STREQ(a.ident, "TST");
    EXPECT_EQ(NearbyAirwayLevel(a), 1) << "on a low airway";
    ASSERT_TRUE(navmapReadItemAttributes(NEARBY_INTERSECTION, alpha, 1, &a));
    EXPECT_EQ(a.symbol, 10);
    EXPECT_EQ(NearbyAirwayLevel(a), 1);
    ASSERT_TRUE(navmapReadItemAttributes(NEARBY_INTERSECTION, bravo, 0, &a));
    EXPECT_EQ(a.symbol, 11);
    EXPECT_EQ(NearbyAirwayLevel(a), 1) << "left as it was without airways";
    EXPECT_FALSE(navmapReadItemAttributes(NEARBY_AIRPORT, alpha, 1, &a)) << "not a class with attributes";

    // A tail whose count does not match its length, and a record length claiming the maximum.
    std::vector<uint8_t> damaged = image;
    const uint16_t typeLength = readLe16(damaged.data() + alpha + 2);
    const uint32_t length = typeLength & kDbHeaderLengthMask;
    damaged[alpha + 17] = static_cast<uint8_t>(damaged[alpha + 17] + 1);
    writeLe16(damaged.data() + bravo + 2, static_cast<uint16_t>((typeLength & ~kDbHeaderLengthMask) | kDbHeaderLengthMask));
    navdbInstall(damaged);
    ASSERT_GT(length, 17u);
    ASSERT_TRUE(navmapReadItemAttributes(NEARBY_INTERSECTION, alpha, 1, &a));
    EXPECT_EQ(NearbyAirwayLevel(a), 0);
    ASSERT_TRUE(navmapReadItemAttributes(NEARBY_INTERSECTION, bravo, 1, &a));
    EXPECT_EQ(NearbyAirwayLevel(a), 0);
    EXPECT_STREQ(a.ident, "BRAVO");
}

// The layer word the map page publishes decides what another page's drawing shows: with every
// layer off nothing is drawn, with the defaults the features around the centre are.
TEST_F(NearbyDrawing, ThePublishedLayerWordDecidesWhatIsDrawn)
{
    install(R"("airports": [{"ident": "KAAA", "name": "A", "lat": 47.02, "lon": -122.0}],
              "vors": [{"ident": "VVV", "name": "V", "freq": 113.0, "lat": 46.98, "lon": -122.02}],
              "ndbs": [{"ident": "NN", "name": "N", "freq_khz": 300.0, "lat": 47.0, "lon": -121.96}],
              "intersections": [{"ident": "IXX", "lat": 47.05, "lon": -122.05}])");
    gfxClearContext(dc, 3);
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
    MapSetScaleSemi(sc(47.0), 10.0, 0.0f);
    MapSetCentreSemi(sc(47.0), sc(-122.0));
    navmapPublishLayerState(0);
    navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 1);
    EXPECT_EQ(inkBox(dc, 3).count, 0);
    EXPECT_EQ(navmapNearbyStats().itemsDrawn, 0u);
    navmapPublishLayerState(kMapDefaultDisplayState);
    navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 1);
    EXPECT_GE(navmapNearbyStats().itemsDrawn, 3u) << "VOR, NDB and intersection (the airport may show its runways)";
    EXPECT_GT(inkBox(dc, 3).count, 0);
}

// The corner fields cover the map window's corners: a feature whose name would start under the
// ground-speed field (it showed "IN", the rest of the name and the symbol hidden) is drawn
// without it; a feature in the open keeps its name.
TEST_F(NearbyDrawing, ANameTheCornerFieldsWouldCutIsLeftOff)
{
    install(R"("vors": [{"ident": "VVV", "name": "V", "freq": 113.0, "lat": 47.0, "lon": -122.0},
                        {"ident": "WIN", "name": "W", "freq": 114.0, "lat": 46.87, "lon": -122.17}])");
    gfxClearContext(dc, 3);
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
    MapSetScaleSemi(sc(47.0), 10.0, 0.0f);
    MapSetCentreSemi(sc(47.0), sc(-122.0));
    const DisplayContext* corner = gfxGetContext(CTX_SWCORNER);
    MapPoint pt;
    ASSERT_TRUE(MapProjectSemi(pt, sc(46.87), sc(-122.17)));
    const int32_t x = static_cast<int32_t>(pt.x), y = static_cast<int32_t>(pt.y);
    ASSERT_LT(x + 12, corner->x - dc->x + corner->width) << "the symbol ends under the corner field";
    ASSERT_GT(y, corner->y - dc->y + 6);
    navmapPublishLayerState(kMapDefaultDisplayState);
    navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 1);
    gfxSwapBuffers(dc);
    auto ink = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t r = y0; r <= y1; ++r)
            for (int32_t c = x0; c <= x1; ++c) n += dc->show[r * dc->width + c] != 3;
        return n;
    };
    const int32_t fieldEnd = corner->x - dc->x + corner->width;
    EXPECT_EQ(ink(fieldEnd, y - 8, fieldEnd + 40, y + 8), 0) << "the name's end beside the field";
    EXPECT_GT(ink(118, 90, 160, 106), 0) << "VVV's name in the open";
}

// The position-source mark the map page puts at the window's lower left (framed, on row 162) covers
// a name that starts under it: "SIMUMMA" read as one word. Such a name is left off while a mark
// stands there; without one (a GPS fix, no integrity alert) it is drawn.
TEST_F(NearbyDrawing, ANameThePositionSourceMarkWouldCutIsLeftOff)
{
    install(R"("vors": [{"ident": "WWWW", "name": "W", "freq": 113.0, "lat": 47.0, "lon": -122.0}])");
    NavmapPage& page = navmapPage();
    const GpsData savedGps = page.gps;
    const int32_t savedAlert = page.integrityAlert;
    struct Case {
        const char* mark;   // nullptr: none
        int32_t fixValid, source, integrityAlert;
    } const cases[] = {
        {nullptr, 1, 0, 0}, {"LOI", 1, 0, 1}, {"LOI", 0, 2, 1}, {"DR", 1, 1, 0}, {"SIM", 1, 2, 0}, {"DEMO", 1, 3, 0},
        {nullptr, 0, 2, 0},   // no fix: no mark but "LOI"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark ? c.mark : "no mark");
        page.gps.fixValid = c.fixValid;
        page.gps.source = c.source;
        page.integrityAlert = c.integrityAlert;
        gfxClearContext(dc, 3);
        // The window's centre just above and right of the mark, so that the VOR at the centre has
        // its symbol left of the mark's end and its name starting under it.
        MapSetWindow(12, 152, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
        MapSetScaleSemi(sc(47.0), 10.0, 0.0f);
        MapSetCentreSemi(sc(47.0), sc(-122.0));
        navmapPublishLayerState(kMapDefaultDisplayState);
        navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 1);
        gfxSwapBuffers(dc);
        int32_t beyond = 0;   // ink right of the widest mark ("DEMO") and its room, in the name's rows
        for (int32_t r = 144; r <= 160; ++r)
            for (int32_t x = 50; x < 110; ++x) beyond += dc->show[r * dc->width + x] != 3;
        if (c.mark) EXPECT_EQ(beyond, 0) << "the name left off";
        else EXPECT_GT(beyond, 0) << "the name drawn";
    }
    page.gps = savedGps;
    page.integrityAlert = savedAlert;
}

}  // namespace

namespace {

NearbyPlanMarks g_marks;
bool markSource(NearbyPlanMarks* out)
{
    *out = g_marks;
    return true;
}

// A VOR that is a point of the rest of the plan is left to the plan drawing while the plan layer
// is on; with the layer off only the active waypoint is left out.
TEST_F(NearbyDrawing, PlanPointsAreLeftToThePlanDrawingByThePlanLayer)
{
    install(R"("vors": [{"ident": "VVV", "name": "V", "freq": 113.0, "lat": 47.0, "lon": -122.0}])");
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
    MapSetScaleSemi(sc(47.0), 10.0, 0.0f);
    MapSetCentreSemi(sc(47.0), sc(-122.0));
    const uint32_t vorsOnly = 1u << (2 * MAP_LAYER_VORS);
    auto drawn = [&](uint32_t word, int32_t planMode) {
        navmapPublishLayerState(word);
        navmapDrawNearby(dc, planMode, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 1);
        return navmapNearbyStats().itemsDrawn;
    };
    // Plan points carry the database's positions.
    const DbKey vor = navdbFindRecord(DBR_VOR, "VVV");
    Semicircle lat = 0, lon = 0;
    DbRecordPosition(&vor, &lat, &lon);
    g_marks = NearbyPlanMarks{};
    g_marks.hasLegs = true;
    g_marks.count = 1;
    g_marks.points[0] = {3, lat, lon};
    navmapSetPlanMarkSource(markSource);
    navmapRequestRemark();
    EXPECT_EQ(drawn(vorsOnly | kMapStateFlightPlan, 0), 0u) << "a plan point, plan layer on";
    EXPECT_EQ(drawn(vorsOnly, 0), 1u) << "plan layer off";
    EXPECT_EQ(drawn(vorsOnly, 7), 0u) << "the pan page counts as the plan layer on";
    // As the active waypoint it is left out either way.
    g_marks.count = 0;
    g_marks.activeValid = true;
    g_marks.active = {3, lat, lon};
    navmapRequestRemark();
    EXPECT_EQ(drawn(vorsOnly, 0), 0u);
    // markPlan 0 (the assist map) clears the marks.
    navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), 0, 1, 0);
    EXPECT_EQ(drawn(vorsOnly | kMapStateFlightPlan, 0), 0u) << "the same client re-marks from the source";
    navmapSetPlanMarkSource(nullptr);
    navmapRequestRemark();
    EXPECT_EQ(drawn(vorsOnly | kMapStateFlightPlan, 0), 1u) << "without a plan copy nothing is a plan point";
}

}  // namespace

namespace {

std::vector<std::string> g_traceCodes;
void traceSink(const ReportEvent& e)
{
    if (e.level == REPORT_TRACE) g_traceCodes.emplace_back(e.code);
}

// The drawing's diagnostics come only on the map page's first redraw and only for its own client.
TEST_F(NearbyDrawing, DiagnosticsComeOnlyOnTheMapPagesFirstRedraw)
{
    install(R"("airports": [{"ident": "KAAA", "name": "A", "lat": 47.02, "lon": -122.0}],
              "vors": [{"ident": "VVV", "name": "V", "freq": 113.0, "lat": 46.98, "lon": -122.02}])");
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(dc->width), static_cast<uint16_t>(dc->height));
    MapSetScaleSemi(sc(47.0), 10.0, 0.0f);
    MapSetCentreSemi(sc(47.0), sc(-122.0));
    const ReportSink previous = setReportSink(traceSink);
    const int32_t savedCount = navmapPage().redrawCount;
    struct Case {
        int32_t redrawCount;
        uint32_t client;
        bool traced;
    };
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
        g_traceCodes.clear();
        navmapPage().redrawCount = c.redrawCount;
        navmapDrawNearby(dc, 0, 10.0, 10.0, sc(47.0), sc(-122.0), c.client, 1, 1);
        const auto has = [](const char* code) {
            return std::find(g_traceCodes.begin(), g_traceCodes.end(), code) != g_traceCodes.end();
        };
        EXPECT_EQ(has("FAST"), c.traced) << c.redrawCount << " " << c.client;
        EXPECT_EQ(has("NEAR"), c.traced) << c.redrawCount << " " << c.client;
        EXPECT_EQ(has("NEALR"), c.traced) << c.redrawCount << " " << c.client;
    }
    navmapPage().redrawCount = savedCount;
    setReportSink(previous);
}

}  // namespace
