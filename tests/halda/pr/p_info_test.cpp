// The waypoint information page with its process on the test thread and the manual clock, over a
// small database: the waypoint it opens on (handed in, the plan's origin or destination by
// distance, the active leg's fix, none), "No info available", the side menu and the sub-pages, the
// list knobs (frequencies scroll after row 7, runway ends), tuning, the map requests to the map
// page and the hand-overs to the direct-to page and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "db_user.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "key_codes.h"
#include "menu.h"
#include "navdb_image.h"
#include "p_info.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

constexpr double kMinute = 1.0 / 60.0;   // one nautical mile of latitude, near enough

// ORIG and DEST 20 NM apart on the meridian 100 W, MIDPT off the line between them; BIGF with 12
// frequencies, FEW with 3, NONE with none and one runway; a VOR and an NDB.
const char* kInfoSource = R"({"database": {"enabled_mask": 1},
  "airports": [
    {"ident": "ORIG", "name": "ORIGIN", "city": "START", "lat": 40.0, "lon": -100.0,
     "frequencies": [{"use": "Twr", "freq": 118.3}], "runways": [{"first": "09", "second": "27", "length_ft": 5000, "surface": "hard"}]},
    {"ident": "DEST", "name": "DESTINATION", "city": "END", "lat": 40.333333333, "lon": -100.0},
    {"ident": "BIGF", "name": "BIG FIELD", "city": "MANY", "lat": 41.0, "lon": -101.0,
     "frequencies": [{"use": "ATIS", "freq": 118.0}, {"use": "Twr", "freq": 118.1, "remark": "NORTH TOWER"},
                     {"use": "Twr", "freq": 118.2}, {"use": "Grnd", "freq": 121.7}, {"use": "Grnd", "freq": 121.8},
                     {"use": "Appr", "freq": 119.2}, {"use": "Dep", "freq": 119.3}, {"use": "ClrD", "freq": 128.0},
                     {"use": "Unic", "freq": 122.95}, {"use": "CTAF", "freq": 122.8}, {"use": "AWOS", "freq": 135.1},
                     {"use": "FSS", "freq": 122.2}],
     "runways": [{"first": "01", "second": "19", "length_ft": 9000, "surface": "hard"}, {"first": "05", "second": "23", "length_ft": 6000, "surface": "hard"},
                 {"first": "09", "second": "27", "length_ft": 4000, "surface": "gravel"}]},
    {"ident": "FEW", "name": "FEW FIELD", "city": "SOME", "lat": 41.0, "lon": -102.0,
     "frequencies": [{"use": "Twr", "freq": 118.3}, {"use": "Grnd", "freq": 121.9}, {"use": "Appr", "freq": 110.3}]},
    {"ident": "NONE", "name": "QUIET FIELD", "city": "NOWHERE", "lat": 41.0, "lon": -103.0,
     "runways": [{"first": "18", "second": "36", "length_ft": 2000, "surface": "turf"}]}],
  "vors": [{"ident": "VVV", "name": "VICTOR", "freq": 116.8, "lat": 40.5, "lon": -100.5, "class": "high",
            "declination": {"kind": "E", "tenths": 50}}],
  "ndbs": [{"ident": "NN", "name": "NOVEMBER", "freq_khz": 350.0, "lat": 40.6, "lon": -100.6, "class": "mid"}],
  "intersections": [{"ident": "MIDPT", "lat": 40.166666667, "lon": -99.5}]})";

std::vector<uint8_t> bytes(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

std::string identOf(const WaypointRef& w)
{
    std::string s(w.ident, strnlen(w.ident, sizeof w.ident));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class InfoPage : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kInfoSource));
        CreateFlightSemaphores();
        FpInit(0);   // the flights free, no plan files
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        fix(40.0, -100.0);
        actAsTask(TASK_INFO);
        run({&infoProc});
        settle();
    }
    void fix(double lat, double lon, bool valid = true)
    {
        gps.fixValid = valid ? 1 : 0;
        gps.latitude = GeoSemicirclesFromDegrees(lat);
        gps.longitude = GeoSemicirclesFromDegrees(lon);
        UpdateCommonData(CDTS_GPS);
    }
    static WaypointRef wp(const char* ident)
    {
        for (uint16_t type : {uint16_t(DBR_AIRPORT), uint16_t(DBR_INTERSECTION), uint16_t(DBR_VOR), uint16_t(DBR_NDB)}) {
            const DbKey key = navdbFindRecord(type, ident);
            if (key != 0) return GetWaypoint(key);
        }
        ADD_FAILURE() << "no waypoint " << ident;
        return WaypointRef{};
    }
    void plan(const std::vector<const char*>& points)
    {
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp(points.front())), 0);
        if (points.size() > 1) {
            ASSERT_EQ(SetDestination(FLIGHT_MOD, wp(points.back())), 1);
        }
        uint8_t after = SLOT_ORIGIN;
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            after = InsertWaypoint(FLIGHT_MOD, after, wp(points[i]));
            ASSERT_NE(after, kNone);
        }
        fpRemoveDiscontinuities(FLIGHT_MOD);
        ExecMod();
    }
    void key(uint8_t code)
    {
        send(TASK_INFO, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void showWaypoint(const WaypointRef& w)
    {
        std::vector<uint8_t> payload = bytes(&w, sizeof w);
        payload.resize(payload.size() + 4, 0);
        send(TASK_INFO, SIG_SHOW_WAYPOINT, payload, makePid(TASK_PAN, 1));
        settle();
    }
    // Opens the page on a waypoint handed in, as the pan page does.
    void openOn(const char* ident)
    {
        showWaypoint(wp(ident));
        key(KEY_INFO);
        ASSERT_EQ(infoProc.state, INFO_SHOWN);
    }
    // One outer-knob step on a list and the window's top and selected row after it.
    struct ListStep {
        uint8_t key;
        uint8_t top, row;
    };
    // The steps one by one on the list of the sub-page the page shows, each checked.
    void walkList(const char* airport, const std::vector<ListStep>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            key(steps[i].key);
            const InfoPageData p = infoPageView();
            EXPECT_EQ(p.listTop, steps[i].top) << airport << " step " << i;
            EXPECT_EQ(p.listRow, steps[i].row) << airport << " step " << i;
        }
    }
    std::vector<Sent> sentTo(int32_t task, int32_t signal)
    {
        std::vector<Sent> out;
        for (Sent& s : drain(task))
            if (s.signal == signal) out.push_back(s);
        return out;
    }
    MenuState menu()
    {
        MenuState m{};
        menuSave(&m);
        return m;
    }
    DisplayContext* page() { return gfxGetContext(CTX_INFO); }
};

}  // namespace

TEST_F(InfoPage, OpenedOnItsOwnShowsTheNearTerminalAirportElseTheActiveLegsFix)
{
    plan({"ORIG", "MIDPT", "DEST"});
    ASSERT_NE(DirectToWaypoint(wp("MIDPT")), 255) << "the leg to MIDPT active";
    struct Case {
        const char* name;
        double lat;         // on 100 W
        bool fixValid;
        const char* shown;
    } const cases[] = {
        {"only the origin within 30 NM", 40.0 - 15 * kMinute, true, "ORIG"},
        {"only the destination", 40.0 + 35 * kMinute, true, "DEST"},
        {"both, the origin nearer", 40.0 + 3 * kMinute, true, "ORIG"},
        {"both, the destination nearer", 40.0 + 17 * kMinute, true, "DEST"},
        {"equally far: the destination", 40.0 + 10 * kMinute, true, "DEST"},
        {"neither: the active leg's fix", 45.0, true, "MIDPT"},
        {"no position: the active leg's fix", 40.0, false, "MIDPT"},
    };
    for (const Case& c : cases) {
        fix(c.lat, -100.0, c.fixValid);
        key(KEY_INFO);
        ASSERT_EQ(infoProc.state, INFO_SHOWN) << c.name;
        const InfoPageData p = infoPageView();
        EXPECT_EQ(p.valid, 1) << c.name;
        EXPECT_EQ(identOf(p.current), c.shown) << c.name;
        key(KEY_INFO);   // closes; the focus goes back
        EXPECT_EQ(infoProc.state, INFO_HIDDEN) << c.name;
    }
    const std::vector<Sent> focus = sentTo(TASK_UI_MAI, SIG_RETURN_FOCUS);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().payload[0], PAGE_RETURN_PREVIOUS);
}

TEST_F(InfoPage, WithoutPlanOrWaypointNoInfoAvailableAndDirectStillPassesTheFocus)
{
    key(KEY_INFO);
    const InfoPageData p = infoPageView();
    EXPECT_EQ(p.valid, 0);
    EXPECT_TRUE(contextHasColour(page(), 31)) << "the notice in colour 31";
    const MenuState m = menu();
    for (const auto& label : m.labels) EXPECT_STREQ(label, "") << "a blank side menu";
    drainAll();
    // The line, knob and tune keys do nothing.
    for (uint8_t k : {KEY_LINE3, KEY_LINE4, KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_FLIP}) key(k);
    EXPECT_EQ(infoPageView().subPage, INFO_SUB_MAIN);
    EXPECT_TRUE(drain(TASK_NAVMAP).empty());
    EXPECT_TRUE(drain(TASK_COM).empty());
    key(KEY_DIRECT);
    EXPECT_TRUE(sentTo(TASK_DIRECT, SIG_SHOW_WAYPOINT).empty());
    const std::vector<Sent> focus = sentTo(TASK_UI_MAI, SIG_RETURN_FOCUS);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].payload[0], PAGE_DIRECT);
}

TEST_F(InfoPage, InPureDirectToTheDirectToFixIsShown)
{
    ASSERT_NE(DirectToWaypoint(wp("NN")), 255);
    key(KEY_INFO);
    const InfoPageData p = infoPageView();
    EXPECT_EQ(p.valid, 1);
    EXPECT_EQ(identOf(p.current), "NN");
    EXPECT_EQ(p.kind, INFO_NDB);
    EXPECT_STREQ(menu().labels[0], "NDB");
}

TEST_F(InfoPage, TheFirstWaypointHandedInIsShownAndGoesDirectTo)
{
    showWaypoint(wp("VVV"));
    showWaypoint(wp("NN"));
    key(KEY_INFO);
    InfoPageData p = infoPageView();
    EXPECT_EQ(identOf(p.current), "VVV");
    EXPECT_EQ(p.kind, INFO_VOR);
    EXPECT_STREQ(menu().labels[0], "VOR");
    EXPECT_STREQ(menu().labels[1], "MAP");
    EXPECT_EQ(menu().attributes[0], 1) << "the shown sub-page's label inverse";
    drainAll();
    key(KEY_DIRECT);
    const std::vector<Sent> direct = sentTo(TASK_DIRECT, SIG_SHOW_WAYPOINT);
    ASSERT_EQ(direct.size(), 1u);
    WaypointRef sent{};
    std::memcpy(&sent, direct[0].payload.data(), sizeof sent);
    EXPECT_EQ(identOf(sent), "VVV");
    EXPECT_EQ(sentTo(TASK_UI_MAI, SIG_RETURN_FOCUS).at(0).payload[0], PAGE_DIRECT);
    // Closed, the next opening without a waypoint looks again (no plan: nothing).
    key(KEY_INFO);
    EXPECT_EQ(infoPageView().valid, 0);
}

TEST_F(InfoPage, FrequencyListScrollsAfterRowSevenAndStopsAtBothEnds)
{
    struct Case {
        const char* airport;
        uint8_t count;
        std::vector<ListStep> steps;
    } const cases[] = {
        {"FEW", 3,
         {{KEY_OUTER_RIGHT, 0, 1}, {KEY_OUTER_RIGHT, 0, 2}, {KEY_OUTER_RIGHT, 0, 2}, {KEY_OUTER_LEFT, 0, 1},
          {KEY_OUTER_LEFT_FAST, 0, 0}, {KEY_OUTER_LEFT, 0, 0}}},
        {"BIGF", 12,
         {{KEY_OUTER_RIGHT, 0, 1}, {KEY_OUTER_RIGHT, 0, 2}, {KEY_OUTER_RIGHT, 0, 3}, {KEY_OUTER_RIGHT, 0, 4},
          {KEY_OUTER_RIGHT, 0, 5}, {KEY_OUTER_RIGHT, 0, 6}, {KEY_OUTER_RIGHT, 0, 7}, {KEY_OUTER_RIGHT, 1, 7},
          {KEY_OUTER_RIGHT_FAST, 2, 7}, {KEY_OUTER_RIGHT, 3, 7}, {KEY_OUTER_RIGHT, 4, 7}, {KEY_OUTER_RIGHT, 4, 7},
          {KEY_OUTER_LEFT, 4, 6}, {KEY_OUTER_LEFT, 4, 5}}},
        {"NONE", 0, {{KEY_OUTER_RIGHT, 0, 0}, {KEY_OUTER_LEFT, 0, 0}}},
    };
    for (const Case& c : cases) {
        openOn(c.airport);
        key(KEY_LINE3);
        const InfoPageData p = infoPageView();
        ASSERT_EQ(p.subPage, INFO_SUB_FREQS) << c.airport;
        EXPECT_EQ(p.listCount, c.count) << c.airport;
        EXPECT_EQ(p.listMaxRow, 7) << c.airport;
        walkList(c.airport, c.steps);
        key(KEY_INFO);
    }
}

TEST_F(InfoPage, RunwayListMovesEndByEndAndTheWindowARunwayAtATime)
{
    struct Case {
        const char* airport;
        uint8_t count;
        std::vector<ListStep> steps;
    } const cases[] = {
        {"NONE", 1, {{KEY_OUTER_RIGHT, 0, 1}, {KEY_OUTER_RIGHT, 0, 1}, {KEY_OUTER_LEFT, 0, 0}, {KEY_OUTER_LEFT, 0, 0}}},
        {"BIGF", 3,
         {{KEY_OUTER_RIGHT, 0, 1}, {KEY_OUTER_RIGHT, 0, 2}, {KEY_OUTER_RIGHT, 0, 3}, {KEY_OUTER_RIGHT, 1, 2},
          {KEY_OUTER_RIGHT, 1, 3}, {KEY_OUTER_RIGHT, 1, 3}, {KEY_OUTER_LEFT, 1, 2}, {KEY_OUTER_LEFT, 1, 1},
          {KEY_OUTER_LEFT, 1, 0}, {KEY_OUTER_LEFT, 0, 1}, {KEY_OUTER_LEFT, 0, 0}}},
    };
    for (const Case& c : cases) {
        openOn(c.airport);
        key(KEY_LINE5);
        const InfoPageData p = infoPageView();
        ASSERT_EQ(p.subPage, INFO_SUB_RWYS) << c.airport;
        EXPECT_EQ(p.listCount, c.count) << c.airport;
        walkList(c.airport, c.steps);
        key(KEY_INFO);
    }
}

TEST_F(InfoPage, TuningSendsComFrequenciesToComNavFrequenciesToVorAndNothingElse)
{
    struct Case {
        const char* name;
        const char* waypoint;
        uint8_t line;        // side-menu key after opening (0: the main sub-page)
        int rowsDown;        // outer knob steps on the list
        uint8_t tuneKey;
        int32_t task;        // 0: nothing sent
        const char* text;
        int32_t active;
    } const cases[] = {
        {"VOR main, active", "VVV", 0, 0, KEY_FLIP, TASK_VOR, "116.80", 1},
        {"VOR main, standby", "VVV", 0, 0, KEY_TUNE_STANDBY, TASK_VOR, "116.80", 0},
        {"airport list, COM", "FEW", KEY_LINE3, 1, KEY_TUNE_STANDBY, TASK_COM, "121.900", 0},
        {"airport list, NAV", "FEW", KEY_LINE3, 2, KEY_FLIP, TASK_VOR, "110.30", 1},
        {"NDB main: nothing", "NN", 0, 0, KEY_FLIP, 0, "", 0},
        {"airport map: nothing", "FEW", KEY_LINE4, 0, KEY_FLIP, 0, "", 0},
        {"no frequencies: nothing", "NONE", KEY_LINE3, 0, KEY_FLIP, 0, "", 0},
    };
    for (const Case& c : cases) {
        openOn(c.waypoint);
        if (c.line) key(c.line);
        for (int i = 0; i < c.rowsDown; ++i) key(KEY_OUTER_RIGHT);
        drainAll();
        key(c.tuneKey);
        const std::vector<Sent> com = sentTo(TASK_COM, SIG_TUNE_FREQUENCY);
        const std::vector<Sent> vor = sentTo(TASK_VOR, SIG_TUNE_FREQUENCY);
        if (c.task == 0) {
            EXPECT_TRUE(com.empty() && vor.empty()) << c.name;
        } else {
            const std::vector<Sent>& got = c.task == TASK_COM ? com : vor;
            EXPECT_TRUE((c.task == TASK_COM ? vor : com).empty()) << c.name;
            ASSERT_EQ(got.size(), 1u) << c.name;
            ASSERT_EQ(got[0].payload.size(), 46u) << c.name;
            EXPECT_STREQ(reinterpret_cast<const char*>(got[0].payload.data()), c.text) << c.name;
            int32_t flag = -1;
            std::memcpy(&flag, got[0].payload.data() + 42, 4);
            EXPECT_EQ(flag, c.active) << c.name;
        }
        key(KEY_INFO);
    }
    // The tune targets by text.
    EXPECT_EQ(infoTuneTarget("118.000", 42), TASK_COM);
    EXPECT_EQ(infoTuneTarget("108.00", 42), TASK_VOR);
    EXPECT_EQ(infoTuneTarget("350.0", 42), 0);
    EXPECT_EQ(infoTuneTarget("   .   ", 42), 0) << "a user waypoint without a frequency";
    EXPECT_EQ(infoTuneTarget("", 42), 0);
}

TEST_F(InfoPage, FunctionKeysOfTheListsAndTheFrequencyDetail)
{
    openOn("BIGF");
    drainAll();
    key(KEY_LINE3);
    // Row 0 (ATIS, no remarks): slot 1 blank, the tune keys labelled; the COM box's field hidden.
    std::vector<Sent> keys = sentTo(TASK_KEY, SIG_SOFTKEY);
    auto slot = [&](uint8_t n) {
        const Sent* last = nullptr;
        for (const Sent& s : keys)
            if (s.payload[0] == n) last = &s;
        return last;
    };
    ASSERT_NE(slot(3), nullptr);
    EXPECT_EQ(slot(3)->payload[1], KEY_TUNE_STANDBY);
    EXPECT_EQ(slot(3)->payload[2], 0);
    EXPECT_EQ(slot(4)->payload[1], KEY_FLIP);
    EXPECT_EQ(static_cast<uint8_t>(slot(4)->payload[3]), 0x88);
    EXPECT_EQ(infoPageView().remarkIndex, kInfoNoSelection);
    // Row 1 has a remark: "***"; BACK opens its detail, the airport's menu goes blank.
    key(KEY_OUTER_RIGHT);
    keys = sentTo(TASK_KEY, SIG_SOFTKEY);
    ASSERT_NE(slot(1), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(&slot(1)->payload[3]), "***");
    EXPECT_EQ(infoPageView().remarkIndex, 1);
    key(KEY_BACK);
    keys = sentTo(TASK_KEY, SIG_SOFTKEY);
    EXPECT_EQ(infoPageView().freqDetail, 1);
    ASSERT_NE(slot(1), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(&slot(1)->payload[3]), "BACK");
    EXPECT_STREQ(menu().labels[0], "");
    key(KEY_OUTER_RIGHT);   // the knob leaves the detail alone
    EXPECT_EQ(infoPageView().listRow, 1);
    key(KEY_LINE1);         // and so do the line keys
    EXPECT_EQ(infoPageView().subPage, INFO_SUB_FREQS);
    key(KEY_BACK);
    EXPECT_EQ(infoPageView().freqDetail, 0);
    EXPECT_STREQ(menu().labels[2], "Freqs");
    EXPECT_EQ(menu().attributes[2], 1);

    // An airport without frequencies: nothing selected, keys 1, 3 and 4 blank, every field shown.
    key(KEY_INFO);
    drainAll();
    openOn("NONE");   // every key is sent at an opening, then only the changed ones
    key(KEY_LINE3);
    keys = sentTo(TASK_KEY, SIG_SOFTKEY);
    for (uint8_t n : {1, 3, 4}) {
        ASSERT_NE(slot(n), nullptr) << n;
        EXPECT_EQ(slot(n)->payload[2], 3) << n;
    }
    const std::vector<Sent> fields = sentTo(TASK_NAVMAP, SIG_MAP_DATA_FIELDS);
    ASSERT_FALSE(fields.empty());
    int32_t hide = -1, window = -1;
    std::memcpy(&hide, fields.back().payload.data(), 4);
    std::memcpy(&window, fields.back().payload.data() + 4, 4);
    EXPECT_EQ(hide, 0);
    EXPECT_EQ(window, 3);

    // The refresh redraws the list without sending the keys again (a radio page may lie over it).
    drainAll();
    advance(2000);
    EXPECT_TRUE(sentTo(TASK_KEY, SIG_SOFTKEY).empty());
}

TEST_F(InfoPage, TheMapIsAskedOfTheMapPageWithItsRangeAndContext)
{
    openOn("BIGF");
    drainAll();
    key(KEY_LINE4);
    InfoPageData p = infoPageView();
    EXPECT_EQ(p.subPage, INFO_SUB_MAP);
    EXPECT_EQ(p.mapShown, 1);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_INFOMAP)));
    const std::vector<Sent> assist = sentTo(TASK_NAVMAP, SIG_MAP_ASSIST);
    ASSERT_EQ(assist.size(), 1u);
    int32_t context = 0;
    std::memcpy(&context, assist[0].payload.data(), 4);
    EXPECT_EQ(context, CTX_INFOMAP);
    WaypointRef w{};
    std::memcpy(&w, assist[0].payload.data() + 4, sizeof w);
    EXPECT_EQ(identOf(w), "BIGF");
    EXPECT_EQ(assist[0].payload[25], kInfoStartRange);
    // Until the map page draws, the map context shows its blank background, not an earlier map.
    const DisplayContext* map = gfxGetContext(CTX_INFOMAP);
    EXPECT_TRUE(contextHasColour(map, 232));
    for (int v = 0; v < 256; ++v) {
        if (v != 232) {
            EXPECT_FALSE(contextHasColour(map, static_cast<uint8_t>(v))) << v;
        }
    }

    // The inner knob goes to the map page; its answer becomes the range.
    key(KEY_INNER_RIGHT);
    const std::vector<Sent> knob = sentTo(TASK_NAVMAP, SIG_MAP_ASSIST_KEY);
    ASSERT_EQ(knob.size(), 1u);
    EXPECT_EQ(knob[0].payload[0], KEY_INNER_RIGHT);
    send(TASK_INFO, SIG_MAP_ASSIST_RANGE, {10}, makePid(TASK_NAVMAP, 1));
    settle();
    EXPECT_EQ(infoPageView().mapRange, 10);
    // The refresh leaves a shown map alone.
    advance(1500);
    EXPECT_TRUE(sentTo(TASK_NAVMAP, SIG_MAP_ASSIST).empty());
    // Another sub-page hides the map; the knob then asks nothing.
    key(KEY_LINE1);
    EXPECT_EQ(infoPageView().mapShown, 0);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_INFOMAP)));
    drainAll();
    key(KEY_INNER_RIGHT);
    EXPECT_TRUE(sentTo(TASK_NAVMAP, SIG_MAP_ASSIST_KEY).empty());
    // A page key closes the page and hides both contexts; the next opening starts at range 8.
    key(KEY_MAP);
    EXPECT_EQ(infoProc.state, INFO_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_INFO)));
    openOn("VVV");
    EXPECT_EQ(infoPageView().mapRange, kInfoStartRange);
    key(KEY_LINE2);   // a VOR's map is its second sub-page
    EXPECT_EQ(infoPageView().mapShown, 1);
    EXPECT_EQ(sentTo(TASK_NAVMAP, SIG_MAP_ASSIST).size(), 1u);
}

TEST_F(InfoPage, AUserWaypointShowsItsPageAndTunesItsFrequency)
{
    const TempDataDir drive;   // the user store's file goes there
    ASSERT_EQ(FileSystemInit(), 1);
    ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kInfoSource));   // again, over the drive: loads the (empty) user store
    UserWaypointForm f{};
    ASSERT_EQ(DbUserNewForm(&f), DBU_DONE);
    std::snprintf(f.ident, sizeof f.ident, "#%-5s", "HOME");
    std::snprintf(f.latText, sizeof f.latText, "%s", " 40@10.00N");
    std::snprintf(f.lonText, sizeof f.lonText, "%s", "100@10.00W");
    std::snprintf(f.frequency, sizeof f.frequency, "%s", "122.800");
    DbKey stored = 0;
    ASSERT_EQ(DbUserAdd(&f, &stored, 0), DBU_DONE);
    showWaypoint(GetWaypoint(stored));
    key(KEY_INFO);
    const InfoPageData p = infoPageView();
    ASSERT_EQ(p.valid, 1);
    EXPECT_EQ(p.kind, INFO_USER);
    EXPECT_STREQ(menu().labels[0], "USER");
    EXPECT_STREQ(menu().labels[1], "MAP");
    EXPECT_STREQ(p.tuneFreq, "122.800");
    drainAll();
    key(KEY_FLIP);
    const std::vector<Sent> com = sentTo(TASK_COM, SIG_TUNE_FREQUENCY);
    ASSERT_EQ(com.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(com[0].payload.data()), "122.800");
}

// No page hands a waypoint over while this page has the focus; one that comes while the page is
// shown without a pending one is shown at once, with its facts, from its main sub-page. A pending
// one is kept: a second is ignored.
TEST_F(InfoPage, AWaypointHandedOverWhileShownIsShownWithItsFacts)
{
    key(KEY_INFO);   // no plan: nothing to show
    ASSERT_EQ(infoPageView().valid, 0);
    showWaypoint(wp("FEW"));
    InfoPageData p = infoPageView();
    EXPECT_EQ(p.valid, 1);
    EXPECT_EQ(identOf(p.current), "FEW");
    EXPECT_EQ(p.subPage, INFO_SUB_MAIN);
    EXPECT_STREQ(menu().labels[0], "Airprt");
    key(KEY_LINE3);
    EXPECT_EQ(infoPageView().listCount, 3) << "the new airport's facts are loaded";
    showWaypoint(wp("VVV"));
    EXPECT_EQ(identOf(infoPageView().current), "FEW");
    // Keys while hidden other than INFO do nothing.
    key(KEY_INFO);
    key(KEY_LINE3);
    key(KEY_FLIP);
    EXPECT_EQ(infoProc.state, INFO_HIDDEN);
}
