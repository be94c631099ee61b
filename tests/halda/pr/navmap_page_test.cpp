// The map page: its ranges, layer menus and setups, its data-field renderers and, with the navmap
// process on the test thread (running as the map page's task, which the side menu knows), its
// keys. The settings store is on the fixture's memory backing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "E2Prom.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "dbutil.h"
#include "e2_ids.h"
#include "hosttask.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navmap_page.h"
#include "p_navmap.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

GpsData g_gps{};
GpsData g_gpsShared{};

class NavmapPageTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        hostSetCurrentTask(kTaskTable[TASK_NAVMAP].name);
        menuSetOwner(TASK_NAVMAP);
        g_gps = GpsData{};
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0), 1);
        UpdateCommonData(CDTS_GPS);
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        UiProcessTest::TearDown();
    }
    // The process started and past its first sync.
    void start()
    {
        run({&navmapProc});
        settle();
        send(TASK_NAVMAP, SIG_SYSTEM_READY, {KEY_MAP}, makePid(TASK_STARTU, 1));
        settle();
        drainAll();
    }
    void key(uint8_t code)
    {
        send(TASK_NAVMAP, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // The page's key handlers called directly (no process).
    void pageKey(uint8_t code, void (*handler)())
    {
        navmapPage().lastKey = code;
        handler();
    }
    static uint32_t storedState(int map)
    {
        uint8_t bytes[48] = {};
        E2PromRead(bytes, E2_MAP_DISPLAY_STATE);
        return readLe32(bytes + 12 * map + 4);
    }
};

TEST_F(NavmapPageTest, AutomaticRangeFollowsTheDistanceToTheActiveWaypoint)
{
    navmapInitRanges();
    NavmapPage& p = navmapPage();
    navmapState() = MapStateWithRangeIndex(navmapState(), 0);
    p.gps.fixValid = 1;
    struct Case {
        float distance;
        uint8_t units;
        uint8_t index;
        const char* label;
    };
    const Case cases[] = {
        {0.1f, 0, 1, "A0.25nm"},  {14.0f, 0, 11, "A20nm"}, {226.0f, 0, 19, "A300nm"},
        {5000.0f, 0, 19, "A300nm"}, {0.0f, 0, 1, "A0.25nm"}, {0.5f, 2, 3, "A1.5km"},
    };
    for (const Case& c : cases) {
        p.navInfo.distance = c.distance;
        p.sysMode.distance_units = c.units;
        uint8_t sent = 0;
        navmapSendRange(&sent);
        EXPECT_EQ(p.autoIndex, c.index) << c.distance;
        EXPECT_EQ(sent, c.index);
        EXPECT_STREQ(p.rangeLabel, c.label);
        EXPECT_EQ(p.labelColour, kMapLabelAutoColour);
    }
    // Without a fix the last automatic range stays.
    p.sysMode.distance_units = 0;
    p.navInfo.distance = 14.0f;
    navmapSendRange(nullptr);
    p.gps.fixValid = 0;
    p.navInfo.distance = 0.1f;
    navmapSendRange(nullptr);
    EXPECT_STREQ(p.rangeLabel, "A20nm");
    // Index 20 is automatic too; a fixed index shows its entry in the fixed colour.
    navmapState() = MapStateWithRangeIndex(navmapState(), 20);
    navmapSendRange(nullptr);
    EXPECT_STREQ(p.rangeLabel, "A20nm");
    navmapState() = MapStateWithRangeIndex(navmapState(), 3);
    navmapSendRange(nullptr);
    EXPECT_STREQ(p.rangeLabel, "0.75nm");
    EXPECT_EQ(p.labelColour, kMapLabelFixedColour);
}

TEST_F(NavmapPageTest, RangeLabelTexts)
{
    struct Case {
        double value;
        int32_t automatic;
        uint8_t units;
        const char* text;
    };
    const Case cases[] = {{0.25, 0, 0, "0.25nm"}, {1.5, 1, 2, "A1.5km"}, {300, 0, 1, "300sm"},
                          {10, 1, 0, "A10nm"},    {0.75, 0, 0, "0.75nm"}, {1.5, 0, 2, "1.5km"}};
    for (const Case& c : cases) {
        char label[kMapRangeLabelSize];
        navmapFormatRange(label, sizeof label, c.value, c.automatic, c.units);
        EXPECT_STREQ(label, c.text);
    }
    char tiny[4];
    navmapFormatRange(tiny, sizeof tiny, 300, 1, 0);
    EXPECT_STREQ(tiny, "A30") << "bounded";
    EXPECT_NEAR(navmapRangeToNm(1.852, 2), 1.0, 1e-9);
    EXPECT_NEAR(navmapRangeToNm(1.150779356061, 1), 1.0, 1e-9);
}

TEST_F(NavmapPageTest, RangeKnobStopsAtTheAutomaticEndsAndTheAssistMapSkipsThem)
{
    navmapInitRanges();
    NavmapPage& p = navmapPage();
    auto step = [&](uint8_t code) {
        navmapSendRange(nullptr);   // the drawing sets the current index
        pageKey(code, navmapRangeKey);
    };
    navmapState() = MapStateWithRangeIndex(navmapState(), 1);
    step(KEY_INNER_LEFT);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), 0u);
    step(KEY_INNER_LEFT_FAST);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), 0u);
    navmapState() = MapStateWithRangeIndex(navmapState(), 19);
    step(KEY_INNER_RIGHT);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), 20u);
    navmapState() = MapStateWithRangeIndex(navmapState(), 17);
    step(KEY_INNER_RIGHT_FAST);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), 20u);
    EXPECT_EQ(MapStateRangeIndex(storedState(0)), 20u) << "the setups are saved";

    p.mapAssist = 1;
    p.otherMapRangeIndex = 2;
    step(KEY_INNER_LEFT_FAST);
    EXPECT_EQ(p.otherMapRangeIndex, 1) << "no automatic range on the assist map";
    p.otherMapRangeIndex = 18;
    step(KEY_INNER_RIGHT_FAST);
    EXPECT_EQ(p.otherMapRangeIndex, 19);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), 20u) << "the map's own range is untouched";
}

TEST_F(NavmapPageTest, StoredRangeAndFieldNumbersBeyondTheirTablesAreMended)
{
    uint8_t bytes[48] = {};
    E2PromRead(bytes, E2_MAP_DISPLAY_STATE);
    writeLe32(bytes + 12 + 4, MapStateWithRangeIndex(kMapDefaultDisplayState, 31));
    E2PromWrite(bytes, E2_MAP_DISPLAY_STATE);
    uint8_t fields[96] = {};
    E2PromRead(fields, E2_MAP_DATA_FIELDS);
    writeLeS32(fields + 4 * 0, kMapDataFieldCount);
    writeLeS32(fields + 4 * 1, -3);
    // Map 2, slot 2: a field whose value needs the row below.
    writeLeS32(fields + 4 * 7, MAP_FIELD_FUEL_TO_DEST);
    writeLeS32(fields + 4 * 8, MAP_FIELD_XTE);
    E2PromWrite(fields, E2_MAP_DATA_FIELDS);

    navmapInitRanges();
    navmapInitDataFields();
    const NavmapPage& p = navmapPage();
    EXPECT_EQ(MapStateRangeIndex(p.displayState[1]), 20u);
    EXPECT_EQ(p.fields[0][0], E2PromMapFieldDefault(0));
    EXPECT_EQ(p.fields[0][1], E2PromMapFieldDefault(1));
    EXPECT_EQ(p.fields[1][1], E2PromMapFieldDefault(7));
    EXPECT_EQ(p.fields[1][2], MAP_FIELD_XTE) << "a valid choice is kept";
}

TEST_F(NavmapPageTest, MenusOfferTheirLabelsAndEnterSavesTheSetups)
{
    navmapInitRanges();
    NavmapPage& p = navmapPage();
    const char* labels[5];
    uint8_t attributes[5];
    auto joined = [&](uint8_t menu) {
        EXPECT_TRUE(navmapMenuLabels(menu, labels, attributes));
        std::string s;
        for (const char* l : labels) s += std::string(l) + "|";
        return s;
    };
    p.mapIndex = 1;
    p.xpdrStrip = 1;
    EXPECT_EQ(joined(1), "Airports|VORs|NDBs|Intersects|More|");
    EXPECT_EQ(attributes[0], 1);
    EXPECT_EQ(joined(2), "User Wpts|Airspace|Lo Airway|Hi Airway|More|");
    EXPECT_EQ(attributes[2], 0) << "airways are off by default";
    EXPECT_EQ(joined(3), "|Declutter|||More|") << "map 1 always draws the plan";
    EXPECT_EQ(joined(4), "||||Main|") << "no Nav Data on map 1";
    p.xpdrStrip = 0;
    EXPECT_EQ(joined(4), "|||Sel Data|Main|");
    p.mapIndex = 2;
    p.xpdrStrip = 1;
    EXPECT_EQ(joined(3), "Flight Plan|Declutter|||More|");
    EXPECT_EQ(joined(4), "||Nav Data||Main|");
    navmapState() |= 1u << kMapStateNavDataShift;
    EXPECT_EQ(joined(4), "||Nav Data|Sel Data|Main|");
    EXPECT_EQ(attributes[2], 1);
    EXPECT_FALSE(navmapMenuLabels(5, labels, attributes));

    // ENTER opens menu 1; line key 1 steps the VOR layer (1 -> 2); "More" walks the menus; ENTER
    // closes and writes the setups.
    p.mapIndex = 1;
    pageKey(KEY_ENTER, navmapMenuKey);
    EXPECT_EQ(p.menuShown, 1);
    pageKey(KEY_LINE2, navmapMenuKey);
    EXPECT_EQ(MapStateLayer(navmapState(), MAP_LAYER_VORS), 2u);
    pageKey(KEY_LINE2, navmapMenuKey);
    EXPECT_EQ(MapStateLayer(navmapState(), MAP_LAYER_VORS), 0u);
    EXPECT_EQ(MapStateLayer(storedState(0), MAP_LAYER_VORS), 1u) << "not saved before the menu closes";
    pageKey(KEY_LINE5, navmapMenuKey);
    pageKey(KEY_LINE5, navmapMenuKey);
    EXPECT_EQ(p.menuShown, 3);
    pageKey(KEY_LINE2, navmapMenuKey);
    EXPECT_EQ(navmapState() & kMapStateAutoDeclutter, 0u);
    pageKey(KEY_LINE1, navmapMenuKey);
    EXPECT_NE(navmapState() & kMapStateFlightPlan, 0u) << "map 1 cannot turn its plan off";
    pageKey(KEY_ENTER, navmapMenuKey);
    EXPECT_EQ(p.menuShown, 0);
    EXPECT_EQ(p.lastMenu, 3);
    EXPECT_EQ(p.active, 2);
    EXPECT_EQ(MapStateLayer(storedState(0), MAP_LAYER_VORS), 0u);
    EXPECT_EQ(storedState(0) & kMapStateAutoDeclutter, 0u);
    pageKey(KEY_ENTER, navmapMenuKey);
    EXPECT_EQ(p.menuShown, 3) << "the last menu opens again";
}

TEST_F(NavmapPageTest, TimeSplitAndValueTexts)
{
    struct TimeCase {
        int32_t seconds;
        const char* text;
    };
    for (const TimeCase& c : {TimeCase{3599, "59:59"}, TimeCase{3600, "01:00"}, TimeCase{359941, "99:59"},
                              TimeCase{359940, "99:59"}, TimeCase{5370, "01:30"}, TimeCase{0, "00:00"}}) {
        int32_t a = 0, b = 0;
        navmapSplitTime(c.seconds, &a, &b);
        char text[16];
        navmapTimeText(text, sizeof text, a, b, 1);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    char text[16];
    navmapTimeText(text, sizeof text, 1, 2, 0);
    EXPECT_STREQ(text, "--:--");

    // Beyond int32 a vertical speed gives the nearest end of the range, NaN 0 (never a bare cast).
    for (auto [value, rounded] : {std::pair{123.0f, 120}, {125.0f, 130}, {-125.0f, -130}, {-124.0f, -120},
                                  {4.0f, 0}, {-5.0f, -10}, {1.0e12f, 2147483640}, {-1.0e12f, -2147483640},
                                  {std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(navmapRoundVerticalSpeed(value), rounded) << value;
    }

    for (auto [degrees, rounded] : {std::pair{0.0, 0}, {359.4, 359}, {359.5, 0}, {180.5, 181}, {-10.0, 350},
                                    {-0.4, 0}, {725.0, 5}, {std::numeric_limits<double>::infinity(), 0},
                                    {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        EXPECT_EQ(navmapRoundDegrees(degrees), rounded) << degrees;
    }

    struct ErrorCase {
        float degrees;
        const char* text;
        char side;
    };
    for (const ErrorCase& c : {ErrorCase{0.4f, "0@", 0}, ErrorCase{-0.4f, "0@", 0}, ErrorCase{179.5f, "180@", 0},
                               ErrorCase{-179.6f, "180@", 0}, ErrorCase{-12.6f, " 13@", 'L'},
                               ErrorCase{7.0f, "  7@", 'R'},
                               ErrorCase{std::numeric_limits<float>::quiet_NaN(), "---@", 0}}) {
        char side = 1;
        navmapTrackErrorText(text, sizeof text, c.degrees, 1, &side);
        EXPECT_STREQ(text, c.text) << c.degrees;
        EXPECT_EQ(side, c.side) << c.degrees;
    }

    struct XteCase {
        float nm;
        const char* text;
        uint8_t arrow;
    };
    for (const XteCase& c : {XteCase{0.005f, "0.00", 0}, XteCase{0.006f, "0.01", 130}, XteCase{-0.006f, "0.01", 131},
                             XteCase{-12.34f, "12.3", 131}, XteCase{123.4f, "123", 130}}) {
        uint8_t arrow = 9;
        navmapCrossTrackText(text, sizeof text, c.nm, 1, &arrow);
        EXPECT_STREQ(text, c.text) << c.nm;
        EXPECT_EQ(arrow, c.arrow) << c.nm;
    }

    for (auto [value, expected] : {std::pair{123.0f, "123"}, {12.3f, "12.3"}, {1.23f, "1.23"}, {-12.3f, "-12.3"},
                                   {99999.0f, "9999"}}) {
        navmapDistanceText(text, sizeof text, value, 1);
        EXPECT_STREQ(text, expected) << value;
    }
    navmapDistanceText(text, sizeof text, 1.0f, 0);
    EXPECT_STREQ(text, "--.-");
}

// The cross-track field (a radio box's data field, right edge x 98) shows the side to steer by
// an arrow: at the field's right edge right of the course, at x 46 left of it; the number with its
// unit stays between them.
TEST_F(NavmapPageTest, TheCrossTrackFieldDrawsItsSteeringArrow)
{
    DisplayContext* dc = gfxGetContext(CTX_COM_INNER);
    const TextStyle value{2, 7, kTextRightAlign, 0, 0};
    struct Case {
        const char* name;
        float nm;
        int32_t inkLeftAtMost, inkRightAtLeast;
    } cases[] = {
        {"right of the course", 2.0f, 98, 93},
        {"left of the course", -2.0f, 48, 0},
    };
    for (const Case& c : cases) {
        gfxClearContext(dc, 77);
        navmapFmtCrossTrack(c.nm, c.nm, c.nm, dc, 98, 13, value, 1);
        const InkBox ink = inkBox(dc, 77);
        EXPECT_LE(ink.x0, c.inkLeftAtMost) << c.name;
        EXPECT_GE(ink.x1, c.inkRightAtLeast) << c.name;
    }
}

TEST_F(NavmapPageTest, CursorKeyHandsTheFocusToThePanPage)
{
    start();
    key(KEY_MAP);
    drainAll();
    key(KEY_CRSR);
    const auto sent = drain(TASK_UI_MAI);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(sent[0].payload.at(0), 3);
    EXPECT_EQ(navmapPage().active, 0);
}

TEST_F(NavmapPageTest, SecondMapKeyReturnsToMapOneAndOuterKnobStopsAtTheEnds)
{
    start();
    key(KEY_MAP);
    EXPECT_EQ(navmapPage().active, 2);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(navmapPage().mapIndex, 1) << "no wrap below map 1";
    for (int i = 0; i < 4; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(navmapPage().mapIndex, 4) << "no wrap above map 4";
    key(KEY_MAP);
    EXPECT_EQ(navmapPage().mapIndex, 4) << "the first press after a knob only redraws";
    key(KEY_MAP);
    EXPECT_EQ(navmapPage().mapIndex, 1);
    EXPECT_EQ(navmapPage().previousMap, 4);
    key(KEY_OUTER_RIGHT);
    key(KEY_PAGE_FPL);
    EXPECT_EQ(navmapPage().active, 0);
    key(KEY_MAP);
    EXPECT_EQ(navmapPage().mapIndex, 2) << "the first press after another page only redraws";
    EXPECT_EQ(navmapProc.state, 2) << "ready: the syncs came back";
}

}  // namespace

namespace {
// Whatever the map drew before (here one colour over all of it, as labels of features near the
// arc would be), the compass letters stand on patches of map background: a 5-pixel square around
// each letter's centre holds none of it. Track 0 puts "N" straight up from the arc's centre
// (110, 12 + 131) at radius 111 and "3" 30 degrees right of it.
TEST_F(NavmapPageTest, TheCompassLettersStandClearOfTheMapsLabels)
{
    NavmapPage& p = navmapPage();
    p.originY = 12;
    p.gps.fixValid = 1;
    p.trackTrue = p.trackMagnetic = 0.0f;
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxDrawRect(dc, 0, 0, dc->width, dc->height, PenStyle{kPenFilled, 0, 200, 0});
    navmapDrawHeadingArc(dc);
    gfxSwapBuffers(dc);
    for (const auto& [letter, tenths] : {std::pair{"N", 0}, std::pair{"3", 300}, std::pair{"33", 3300}}) {
        const TabPoint c = ProjectPointTab(110, 12 + 131, 111, tenths);
        const int32_t x = static_cast<int32_t>(c.x), y = static_cast<int32_t>(c.y);
        EXPECT_EQ(contextColourCount(dc, 200, x - 5, y - 5, x + 5, y + 5), 0) << letter;
    }
    EXPECT_GT(contextColourCount(dc, 243, 0, 0, dc->width - 1, 40), 0) << "the letters themselves";
}

// The compass letters turn under the track readout, which keeps its place at the top of the
// window: at every whole-degree track no letter (colour 243) comes within 2 pixels beside or
// below the readout (its fill, colour 253), so that "33" never runs into "345"; the letters away
// from it stay.
TEST_F(NavmapPageTest, NoCompassLetterRunsIntoTheTrackReadout)
{
    NavmapPage& p = navmapPage();
    p.originX = 0;
    p.originY = 12;
    p.gps.fixValid = 1;
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    int32_t touching = 0;
    for (int32_t track = 0; track < 360; ++track) {
        p.trackTrue = p.trackMagnetic = static_cast<float>(track);
        gfxClearContext(dc, 232);
        navmapDrawHeadingArc(dc);
        navmapDrawTrackLabel(dc, p.originX + 110, p.originY + 13, 1);
        gfxSwapBuffers(dc);
        int32_t x0 = dc->width, x1 = -1, y0 = dc->height, y1 = -1;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < dc->width; ++x)
                if (dc->show[y * dc->width + x] == 253) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << track << ": the readout";
        const int32_t near = contextColourCount(dc, 243, x0 - 2, y0, x1 + 2, y1 + 2);   // the ticks end above it
        if (near > 0) ++touching;
        EXPECT_EQ(near, 0) << "a letter at the readout, track " << track;
        EXPECT_GT(contextColourCount(dc, 243, 0, 20, dc->width - 1, 60), 0) << track << ": the letters";
        if (touching > 5) break;
    }
}

TEST_F(NavmapPageTest, TrackLabelIsDrawnFramedAboveTheCompassBand)
{
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxClearContext(dc, 232);
    navmapDrawTrackLabel(dc, 110, 25, 1);
    gfxSwapBuffers(dc);
    EXPECT_TRUE(contextHasColour(dc, 255, 20, 50));
}
}  // namespace

namespace {
// "Nav Data" in menu 4 of map 2 gives the radio boxes' insides to the data fields; "Sel Data"
// selects slot 1, the inner knob changes its field, and ENTER stores the choice (item 39).
TEST_F(NavmapPageTest, NavDataFillsTheRadioBoxesAndSelectionIsStored)
{
    navmapInitRanges();
    navmapInitDataFields();
    NavmapPage& p = navmapPage();
    p.mapIndex = 2;
    p.menuShown = 4;
    pageKey(KEY_LINE3, navmapMenuKey);
    EXPECT_EQ(MapStateNavData(navmapState()), 1u);
    for (int32_t ctx : {CTX_COM_INNER, CTX_VOR_INNER, CTX_XPDR_INNER}) {
        DisplayContext* dc = gfxGetContext(ctx);
        EXPECT_TRUE(gfxContextVisible(dc)) << ctx;
        EXPECT_TRUE(contextHasColour(dc, 77)) << ctx;
        EXPECT_TRUE(contextHasColour(dc, 47)) << "a label in " << ctx;
    }
    pageKey(KEY_LINE4, navmapMenuKey);
    EXPECT_EQ(MapStateSelData(navmapState()), 1u);
    EXPECT_EQ(p.slotCursor, 1);
    const int32_t before = p.fields[1][0];
    pageKey(KEY_INNER_RIGHT, navmapRangeKey);
    EXPECT_EQ(p.fields[1][0], (before + 1) % kMapDataFieldCount);
    EXPECT_EQ(MapStateRangeIndex(navmapState()), MapStateRangeIndex(kMapDefaultDisplayState)) << "not the range";
    pageKey(KEY_ENTER, navmapMenuKey);
    EXPECT_EQ(p.slotCursor, 0);
    EXPECT_EQ(MapStateSelData(navmapState()), 0u);
    uint8_t fields[96] = {};
    E2PromRead(fields, E2_MAP_DATA_FIELDS);
    EXPECT_EQ(readLeS32(fields + 4 * 6), (before + 1) % kMapDataFieldCount) << "map 2 slot 1 stored";
    // Turning it off hides the windows.
    p.menuShown = 4;
    pageKey(KEY_LINE3, navmapMenuKey);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_COM_INNER)));
}
}  // namespace

namespace {

// Without a valid right-engine flow in the air-data record the aircraft is single-engined: the
// current map's slots showing the right-engine flow show the flow, and the choice is stored (item
// 45) when it changes (not at every redraw of the data fields) and comes back at the next start.
TEST_F(NavmapPageTest, SingleEngineReplacesTheRightFlowAndIsStored)
{
    const struct {
        int32_t rightFlowValid;
        int32_t singleEngine;
        int32_t slotField;
    } cases[] = {{0, 1, MAP_FIELD_FUEL_FLOW}, {1, 0, MAP_FIELD_FUEL_FLOW_R}};
    for (const auto& c : cases) {
        navmapInitRanges();
        navmapInitDataFields();
        NavmapPage& p = navmapPage();
        p.mapIndex = 2;
        uint32_t& state = navmapState();
        state = (state & ~(3u << kMapStateNavDataShift)) | (1u << kMapStateNavDataShift);
        p.fields[1][0] = MAP_FIELD_FUEL_FLOW_R;
        p.fields[2][0] = MAP_FIELD_FUEL_FLOW_R;
        p.airDataRightFlowValid = c.rightFlowValid;
        ASSERT_EQ(MapSaveSingleEngine(1 - c.singleEngine), 0);

        navmapDrawDataFields();
        EXPECT_EQ(p.singleEngine, c.singleEngine) << "right flow valid " << c.rightFlowValid;
        EXPECT_EQ(p.fields[1][0], c.slotField) << "right flow valid " << c.rightFlowValid;
        EXPECT_EQ(p.fields[2][0], MAP_FIELD_FUEL_FLOW_R) << "another map's slots are left alone";
        int32_t stored = -1;
        ASSERT_EQ(MapLoadSingleEngine(&stored), 0);
        EXPECT_EQ(stored, c.singleEngine) << "right flow valid " << c.rightFlowValid;

        // The same answer at the next redraw leaves the store alone (a marker written behind the
        // page's back survives).
        ASSERT_EQ(MapSaveSingleEngine(7), 0);
        navmapDrawDataFields();
        ASSERT_EQ(MapLoadSingleEngine(&stored), 0);
        EXPECT_EQ(stored, 7) << "rewritten at a redraw, right flow valid " << c.rightFlowValid;
        ASSERT_EQ(MapSaveSingleEngine(c.singleEngine), 0);

        p.singleEngine = -1;
        navmapInitRanges();
        EXPECT_EQ(p.singleEngine, c.singleEngine) << "reloaded at the start";
    }
}

TEST_F(NavmapPageTest, FuelAndEnduranceTexts)
{
    char text[24];
    struct Fuel {
        float value;
        int32_t valid;
        const char* text;
    } fuels[] = {{12.34f, 1, " 12.3"}, {123456.0f, 1, "99999.9"}, {5.0f, 0, "-----.-"}};
    for (const Fuel& f : fuels) {
        navmapFuelText(text, sizeof text, f.value, f.valid);
        EXPECT_STREQ(text, f.text) << f.value;
    }
    struct Endurance {
        int32_t h, m, s, a, b;
    } endurances[] = {{1, 20, 30, 1, 20}, {1, 20, 31, 1, 21}, {1, 59, 45, 2, 0}, {120, 5, 0, 99, 59}};
    for (const Endurance& e : endurances) {
        int32_t a = -1, b = -1;
        navmapEnduranceSplit(e.h, e.m, e.s, &a, &b);
        EXPECT_EQ(a, e.a) << e.h << ":" << e.m << ":" << e.s;
        EXPECT_EQ(b, e.b) << e.h << ":" << e.m << ":" << e.s;
    }
}

// The info page's assist map: drawn into the context it names, north up around its waypoint, its
// range on the inner knob (never automatic) told back; a context outside the display is refused.
TEST_F(NavmapPageTest, AssistMapIsDrawnIntoTheInfoPagesContextAndAnswersItsKnob)
{
    start();
    std::vector<uint8_t> assist(37, 0);
    auto setContext = [&](int32_t ctx) {
        assist[0] = static_cast<uint8_t>(ctx);
        assist[1] = assist[2] = assist[3] = static_cast<uint8_t>(ctx < 0 ? 0xFF : 0);
    };
    setContext(99);
    assist[25] = 9;   // 10 nm
    send(TASK_NAVMAP, SIG_MAP_ASSIST, std::vector<uint8_t>(assist.begin(), assist.begin() + 27));
    settle();
    EXPECT_EQ(navmapPage().mapAssist, 0) << "no such context";
    setContext(kMapAssistContext);
    DisplayContext* dc = gfxGetContext(kMapAssistContext);
    fillDraw(dc, 0);
    send(TASK_NAVMAP, SIG_MAP_ASSIST, std::vector<uint8_t>(assist.begin(), assist.begin() + 27));
    settle();
    EXPECT_EQ(navmapPage().mapAssist, 1);
    EXPECT_EQ(navmapPage().otherMapRangeIndex, 9);
    EXPECT_TRUE(contextHasColour(dc, 232)) << "the map background";
    drainAll();
    std::vector<uint8_t> knob(4, 0);
    knob[0] = KEY_INNER_LEFT;
    for (int i = 0; i < 12; ++i) {
        send(TASK_NAVMAP, SIG_MAP_ASSIST_KEY, knob);
        settle();
    }
    const auto answers = drain(TASK_INFO);
    ASSERT_EQ(answers.size(), 12u);
    EXPECT_EQ(answers.back().signal, SIG_MAP_ASSIST_RANGE);
    EXPECT_EQ(answers.back().payload.at(0), 1) << "the assist map stops at 0.25 nm";
    // A page key other than INFO ends the assist map; MAP tells the pan page to re-centre.
    key(KEY_MAP);
    EXPECT_EQ(navmapPage().mapAssist, 0);
    bool recentre = false;
    for (const Sent& s : drain(TASK_PAN)) recentre = recentre || s.signal == SIG_PAN_RECENTRE;
    EXPECT_TRUE(recentre);
    send(TASK_NAVMAP, SIG_MAP_ASSIST_KEY, knob);
    settle();
    EXPECT_TRUE(drain(TASK_INFO).empty()) << "no answer without the assist map";
}

TEST_F(NavmapPageTest, RefreshTellsThePanPageTheTrackWhileTheMapIsShown)
{
    start();
    key(KEY_MAP);
    drainAll();
    advance(400);
    int32_t tracks = 0;
    for (const Sent& s : drain(TASK_PAN)) tracks += s.signal == SIG_PAN_TRACK && s.payload.size() >= 8;
    EXPECT_GT(tracks, 0);
    key(KEY_PAGE_FPL);
    drainAll();
    advance(400);
    for (const Sent& s : drain(TASK_PAN)) EXPECT_NE(s.signal, SIG_PAN_TRACK) << "not while another page is shown";
}

}  // namespace

namespace {

// The map timer field: shown while the timers page shows its timer; an expiring count-down arms
// the blink, which ends after ten periods (the field stays while the timer is shown).
TEST_F(NavmapPageTest, TimerAlertBlinksTheTimerFieldOnlyWhileTheTimerIsShown)
{
    MapTimer timer{0, 4, 30, 0}, shared{};
    ASSERT_EQ(RegisterCommonData(CDTS_MAP_TIMER, &timer, &shared, sizeof timer, 0), 1);
    UpdateCommonData(CDTS_MAP_TIMER);
    start();
    key(KEY_MAP);
    send(TASK_NAVMAP, SIG_TIMER_ALERT);
    settle();
    EXPECT_EQ(navmapPage().blinkOn, 0) << "no timer shown: nothing";
    timer.shown = 1;
    UpdateCommonData(CDTS_MAP_TIMER);
    advance(1200);   // a refresh and a redraw
    EXPECT_EQ(navmapPage().timer.minutes, 4);
    EXPECT_NE(gfxGetContext(CTX_MAPTIMER)->visible, 0) << "the field shows the timer";
    send(TASK_NAVMAP, SIG_TIMER_ALERT);
    settle();
    EXPECT_EQ(navmapPage().blinkOn, 1);
    advance(5000);
    EXPECT_EQ(navmapPage().blinkOn, 1) << "ten periods of 500 ms";
    advance(600);
    EXPECT_EQ(navmapPage().blinkOn, 0);
    EXPECT_NE(gfxGetContext(CTX_MAPTIMER)->visible, 0) << "still shown";
}

}  // namespace
