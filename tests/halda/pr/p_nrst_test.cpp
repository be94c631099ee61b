// The nearest page with its process on the test thread (running as its own task, which the side
// menu knows) over the sample region's database: opening without a database and near KSEA, the
// tune keys and their routing, scrolling, the runway limits (stepping, clamping, storing and the
// new search), INFO and -D-> on the lists that name no waypoint, the return from the information
// page, and the loss of the position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "db_near.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "info.h"
#include "geo.h"
#include "gps.h"
#include "hosttask.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navdb_image.h"
#include "navrecords.h"
#include "nrst.h"
#include "p_nrst.h"
#include "sig_ids.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

struct Softkey {
    uint8_t position, code, state;
    std::string label;
};

class NrstPage : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    AltitudeData altitude{}, altitudeShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        hostSetCurrentTask(kTaskTable[TASK_NRST].name);
        menuSetOwner(TASK_NRST);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &altitude, &altitudeShared, sizeof altitude, 0), 1);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_ALTITUDE);
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        DbSetImage(nullptr, 0);
        DbNearSetRunwayLimits({2, 0, 0});
        UiProcessTest::TearDown();
    }
    void start(bool database)
    {
        if (database) {
            ASSERT_FALSE(navdbSampleImage().empty());
            navdbInstall(navdbSampleImage());
        } else {
            g_dbValid = 0;
        }
        run({&nrstProc});
        settle();
        advance(1000);   // the first database and position poll
    }
    // Over KSEA, at 120 kt.
    void fix(double lat = 47.449, double lon = -122.309)
    {
        gps.fixValid = 1;
        gps.latitude = sc(lat);
        gps.longitude = sc(lon);
        gps.groundSpeedKt = 120.0f;
        UpdateCommonData(CDTS_GPS);
    }
    void key(uint8_t code)
    {
        send(TASK_NRST, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    std::vector<Softkey> softkeys()
    {
        std::vector<Softkey> out;
        for (const auto& s : drain(TASK_KEY)) {
            if (s.signal != SIG_SOFTKEY || s.payload.size() < 4) continue;
            out.push_back({s.payload[0], s.payload[1], s.payload[2],
                           std::string(reinterpret_cast<const char*>(s.payload.data() + 3),
                                       strnlen(reinterpret_cast<const char*>(s.payload.data() + 3), s.payload.size() - 3))});
        }
        return out;
    }
    // The SIG_MAP_DATA_FIELDS pairs sent to the map.
    std::vector<std::pair<int32_t, int32_t>> mapFields()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& s : drain(TASK_NAVMAP))
            if (s.signal == SIG_MAP_DATA_FIELDS && s.payload.size() >= 8)
                out.emplace_back(readLeS32(s.payload.data()), readLeS32(s.payload.data() + 4));
        return out;
    }
    struct Tune {
        int32_t task;
        std::string text;
        int32_t active;
    };
    std::vector<Tune> tunes()
    {
        std::vector<Tune> out;
        for (int32_t task : {TASK_COM, TASK_VOR})
            for (const auto& s : drain(task))
                if (s.signal == SIG_TUNE_FREQUENCY && s.payload.size() >= 46)
                    out.push_back({task, std::string(reinterpret_cast<const char*>(s.payload.data()), strnlen(reinterpret_cast<const char*>(s.payload.data()), 42)),
                                   readLeS32(s.payload.data() + 42)});
        return out;
    }
    static DisplayContext* nrstContext() { return gfxGetContext(CTX_NRST); }
    // The flight-plan manager as the unit starts it (the flights' locks, empty plans).
    void startPlanManager()
    {
        ASSERT_FALSE(navdbSampleImage().empty());
        navdbInstall(navdbSampleImage());
        ASSERT_EQ(FileSystemInit(), 1);
        CreateFlightSemaphores();
        FpInit(0);
    }
    void openAirspaces()
    {
        key(KEY_LINE5);   // More
        key(KEY_LINE2);   // Airspc
    }
};

TEST_F(NrstPage, WithoutADatabaseTheListSaysNoDataAvailableAtTheLeft)
{
    start(false);
    fix();
    key(KEY_NRST);
    EXPECT_EQ(nrstView().state, NRST_READY);
    EXPECT_EQ(nrstView().count, 0);
    EXPECT_TRUE(gfxContextVisible(nrstContext()));
    EXPECT_TRUE(contextHasColour(nrstContext(), 31, 97, 115)) << "\"No data available\" at (10, 97)";
    EXPECT_FALSE(contextHasColour(nrstContext(), 31, 0, 96)) << "nothing above it, no \"within 600 NM\"";
    for (const Softkey& k : softkeys()) {
        if (k.position >= 2) {
            EXPECT_EQ(k.state, 3) << "position " << int(k.position) << " blank";
        }
    }
    const auto fields = mapFields();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.back(), std::make_pair(0, 3));
}

TEST_F(NrstPage, OpeningNearKseaListsItsAirportsWithTheTuneKeys)
{
    start(true);
    fix();
    drainAll();
    key(KEY_NRST);
    const NrstView v = nrstView();
    EXPECT_EQ(v.count, 20);
    EXPECT_EQ(v.category, NRST_AIRPORT);
    EXPECT_EQ(v.referenceWaypoint, 0);
    EXPECT_STREQ(v.freqText, "119.900") << "KSEA's tower";
    EXPECT_EQ(v.freqFlag, 1);
    bool srch = false, standby = false, active = false;
    for (const Softkey& k : softkeys()) {
        srch |= k.position == 1 && k.code == KEY_NRST_SRCH && k.state == 0 && k.label == "SRCH";
        standby |= k.position == 3 && k.code == KEY_NRST_SBY && k.state == 0 && k.label == "\x89";
        active |= k.position == 4 && k.code == KEY_FLIP && k.state == 0 && k.label == "\x88";
    }
    EXPECT_TRUE(srch);
    EXPECT_TRUE(standby);
    EXPECT_TRUE(active);
    // A COM frequency hides the COM box's data-field window and shows the VOR box's.
    const auto fields = mapFields();
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields[fields.size() - 2], std::make_pair(1, 0));
    EXPECT_EQ(fields.back(), std::make_pair(0, 1));
    EXPECT_TRUE(contextHasColour(nrstContext(), 47, 0, 20)) << "the title";
    char owner[kMenuOwnerNameSize];
    menuOwnerName(owner);
    EXPECT_STREQ(owner, kTaskTable[TASK_NRST].name);

    // The refresh keeps the same rows every second while the aircraft moves.
    fix(47.46, -122.309);
    advance(1000);
    EXPECT_EQ(nrstView().count, 20);
    // The position lost: the next refresh empties the list, and it stays empty with the position back.
    gps.fixValid = 0;
    UpdateCommonData(CDTS_GPS);
    advance(1000);
    EXPECT_EQ(nrstView().count, 0);
    fix();
    advance(2000);
    EXPECT_EQ(nrstView().count, 0);
    EXPECT_TRUE(contextHasColour(nrstContext(), 31, 80, 120)) << "\"No data available\" and \"within 600 NM\"";
    key(KEY_NRST);
    EXPECT_EQ(nrstView().count, 20) << "the NRST key loads the list again";
}

TEST_F(NrstPage, TheOuterKnobMovesTheCursorAndScrollsTheWindow)
{
    start(true);
    fix();
    key(KEY_NRST);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(nrstView().cursorRow, 0);
    EXPECT_EQ(nrstView().topRow, 0) << "not above the first row";
    for (int i = 0; i < 3; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(nrstView().cursorRow, 3);
    EXPECT_EQ(nrstView().topRow, 0);
    key(KEY_OUTER_RIGHT);   // on the fourth window row the window scrolls
    EXPECT_EQ(nrstView().cursorRow, 3);
    EXPECT_EQ(nrstView().topRow, 1);
    EXPECT_EQ(nrstView().selectedRow, 4);
    for (int i = 0; i < 30; ++i) key(KEY_OUTER_RIGHT_FAST);
    EXPECT_EQ(nrstView().topRow + nrstView().cursorRow, 19) << "stops on the last row";
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(nrstView().selectedRow, 19);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(nrstView().selectedRow, 18);
}

TEST_F(NrstPage, RunwayLengthStepsAndStopsAndEnterStoresTheLimitsAndSearchesAgain)
{
    start(true);
    fix();
    key(KEY_NRST);
    const uint8_t before = nrstView().count;
    key(KEY_LINE5);
    key(KEY_LINE5);   // bar 3
    EXPECT_EQ(nrstView().menuBar, 3);
    key(KEY_LINE1);   // Limits
    EXPECT_EQ(nrstView().subPage, NRST_SUB_LIMITS);
    EXPECT_EQ(nrstView().highlight, 8);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_EDIT)));
    EXPECT_EQ(nrstView().runwayType, 0) << "the defaults {0, 1, 0}";
    EXPECT_EQ(nrstView().nightLighting, 1);
    // The type stops at Hard going down and at Hard/Soft/Water going up.
    key(KEY_INNER_LEFT);
    EXPECT_EQ(nrstView().runwayType, 0);
    for (int i = 0; i < 3; ++i) key(KEY_INNER_RIGHT);
    EXPECT_EQ(nrstView().runwayType, 2);
    // The length: 500 ft steps, 9500 at most, "All length" (0) at least.
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(nrstView().runwayField, 2);
    struct Step {
        uint8_t key;
        int32_t length;
    } const steps[] = {{KEY_INNER_LEFT, 0}, {KEY_INNER_RIGHT, 500}, {KEY_INNER_LEFT, 0}, {KEY_INNER_RIGHT_FAST, 500}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(nrstView().editLength, s.length);
    }
    for (int i = 0; i < 17; ++i) key(KEY_INNER_RIGHT);
    EXPECT_EQ(nrstView().editLength, 9000);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(nrstView().editLength, 9500);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(nrstView().editLength, 9500) << "stays at 9500";
    for (int i = 0; i < 18; ++i) key(KEY_INNER_LEFT);
    EXPECT_EQ(nrstView().editLength, 500);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(nrstView().editLength, 0);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(nrstView().runwayField, 3) << "stops at the last field";
    key(KEY_INNER_LEFT);
    EXPECT_EQ(nrstView().nightLighting, 0);
    // ENTER: any surface, no lighting, any length are stored and the airports searched again.
    key(KEY_ENTER);
    const std::vector<uint8_t> item = readStoreItem(E2_NRST_RWY_LIMITS);
    EXPECT_EQ(readLeS32(item.data()), 2);
    EXPECT_EQ(readLeS32(item.data() + 4), 0);
    EXPECT_EQ(readLeS32(item.data() + 8), 0);
    EXPECT_EQ(DbNearRunwayLimits().surface, 2);
    EXPECT_EQ(nrstView().subPage, NRST_SUB_LIST);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_EDIT)));
    EXPECT_EQ(nrstView().count, 20);
    EXPECT_EQ(before, 20);
}

// FSS frequencies go by their length: a COM one ("%6.3f", 7 characters) to the COM page, a NAV
// one to the VOR page; FLIP tunes active (1), the standby key standby (0).
TEST_F(NrstPage, TuningRoutesFssFrequenciesByTheirLength)
{
    start(true);
    fix();
    key(KEY_NRST);
    key(KEY_LINE5);   // More
    key(KEY_LINE3);   // FSS
    ASSERT_EQ(nrstView().category, NRST_FSS);
    ASSERT_GE(nrstView().count, 3);
    drainAll();
    key(KEY_FLIP);
    auto t = tunes();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].task, TASK_COM);
    EXPECT_EQ(t[0].text, "122.200");
    EXPECT_EQ(t[0].active, 1);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);
    EXPECT_STREQ(nrstView().freqText, "116.80");
    drainAll();
    key(KEY_NRST_SBY);
    t = tunes();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].task, TASK_VOR);
    EXPECT_EQ(t[0].text, "116.80");
    EXPECT_EQ(t[0].active, 0);
    // A VOR row's frequency goes to the VOR page; an NDB list offers nothing to tune.
    key(KEY_LINE5);   // bar 3
    key(KEY_LINE5);   // Main: bar 1
    key(KEY_LINE2);   // VOR
    drainAll();
    key(KEY_NRST_SBY);
    t = tunes();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].task, TASK_VOR);
    key(KEY_LINE3);   // NDB
    drainAll();
    key(KEY_FLIP);
    EXPECT_TRUE(tunes().empty());
    EXPECT_EQ(nrstView().freqFlag, 0);
}

TEST_F(NrstPage, InfoOnAnAirspaceListSendsAnEmptyWaypointAndNrstComesBack)
{
    start(true);
    fix();
    key(KEY_NRST);
    openAirspaces();
    ASSERT_EQ(nrstView().category, NRST_AIRSPACE);
    ASSERT_GT(nrstView().count, 0);
    drainAll();
    key(KEY_INFO);
    const auto info = drain(TASK_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].signal, SIG_SHOW_WAYPOINT);
    ASSERT_EQ(info[0].payload.size(), 25u);
    EXPECT_EQ(info[0].payload, std::vector<uint8_t>(25, 0)) << "an all-zero WaypointRef and the int32 0";
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(focus.back().payload.at(0), 14);
    EXPECT_EQ(nrstView().state, NRST_INFO_WAIT);
    EXPECT_FALSE(gfxContextVisible(nrstContext()));
    key(KEY_INFO);
    EXPECT_EQ(nrstView().state, NRST_INFO_WAIT) << "INFO again leaves it waiting";
    key(KEY_NRST);
    EXPECT_EQ(nrstView().state, NRST_READY);
    EXPECT_EQ(nrstView().category, NRST_AIRSPACE) << "the list as it was left";
    EXPECT_TRUE(gfxContextVisible(nrstContext()));

    // -D-> on it sends nothing but gives the focus to the direct-to page.
    drainAll();
    key(KEY_DIRECT);
    EXPECT_TRUE(drain(TASK_DIRECT).empty());
    const auto direct = drain(TASK_UI_MAI);
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(direct.back().payload.at(0), 12);
    EXPECT_EQ(nrstView().state, NRST_IDLE);
}

TEST_F(NrstPage, DirectAndInfoHandTheSelectedAirportOver)
{
    start(true);
    fix();
    key(KEY_NRST);
    key(KEY_OUTER_RIGHT);
    drainAll();
    key(KEY_INFO);
    const auto info = drain(TASK_INFO);
    ASSERT_EQ(info.size(), 1u);
    WaypointRef w{};
    std::memcpy(&w, info[0].payload.data(), sizeof w);
    EXPECT_EQ(w.type, 2);
    EXPECT_NE(w.key, 0u);
    EXPECT_EQ(std::string(w.ident, 4), "KRNT") << "the second-nearest airport";
    // Another page key while waiting: idle; NRST then opens the page afresh.
    key(KEY_MAP);
    EXPECT_EQ(nrstView().state, NRST_IDLE);
    key(KEY_NRST);
    EXPECT_EQ(nrstView().state, NRST_READY);
    drainAll();
    key(KEY_DIRECT);
    const auto direct = drain(TASK_DIRECT);
    ASSERT_EQ(direct.size(), 1u);
    std::memcpy(&w, direct[0].payload.data(), sizeof w);
    EXPECT_EQ(std::string(w.ident, 4), "KSEA");
    EXPECT_EQ(nrstView().state, NRST_IDLE);
    EXPECT_FALSE(gfxContextVisible(nrstContext()));
}

// INFO on the runway limits sends no waypoint; NRST afterwards shows the box again.
TEST_F(NrstPage, InfoOnTheRunwayLimitsSendsNothingAndNrstShowsTheBoxAgain)
{
    start(true);
    fix();
    key(KEY_NRST);
    key(KEY_LINE5);
    key(KEY_LINE5);
    key(KEY_LINE1);
    drainAll();
    key(KEY_INFO);
    EXPECT_TRUE(drain(TASK_INFO).empty());
    EXPECT_EQ(nrstView().state, NRST_INFO_WAIT);
    key(KEY_NRST);
    EXPECT_EQ(nrstView().subPage, NRST_SUB_LIMITS);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_EDIT)));
}

// "SRCH": the active plan's rows; the outer knob picks one and ENTER lists around it, fixed
// (no refresh, no arrows); NRST goes back to the present position.
TEST_F(NrstPage, ThePlanPickListsAroundAPlanWaypointAndNrstReturnsToThePresentPosition)
{
    startPlanManager();
    auto airport = [](const char* ident) { return GetWaypoint(navdbFindRecord(DBR_AIRPORT, ident)); };
    fpActivateWaypoints({airport("KSEA"), airport("KPAE"), airport("KBLI")});
    start(true);
    fix();
    key(KEY_NRST);
    drainAll();
    key(KEY_NRST_SRCH);
    EXPECT_EQ(nrstView().subPage, NRST_SUB_FP_PICK);
    ASSERT_GE(nrstView().fpCount, 3);
    bool srchHighlighted = false;
    for (const Softkey& k : softkeys()) srchHighlighted |= k.position == 1 && k.state == 1;
    EXPECT_TRUE(srchHighlighted);
    // Up stops at row 1 (the first waypoint), down at the last row.
    key(KEY_OUTER_RIGHT);
    for (int i = 0; i < 5; ++i) key(KEY_OUTER_LEFT);
    EXPECT_EQ(nrstView().fpSelection, 1);
    for (int i = 0; i < 10; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(nrstView().fpSelection, nrstView().fpCount - 1);
    key(KEY_OUTER_LEFT);   // KPAE
    key(KEY_ENTER);
    const NrstView v = nrstView();
    EXPECT_EQ(v.subPage, NRST_SUB_LIST);
    EXPECT_EQ(v.referenceWaypoint, 1);
    EXPECT_EQ(std::string(v.reference.ident, 4), "KPAE");
    EXPECT_EQ(v.count, 20);
    EXPECT_STREQ(NrstItem(NRST_AIRPORT, 0)->airport.ident, "KPAE  ") << "the nearest airport to KPAE is itself";
    int present = 1;
    NrstReference(&present);
    EXPECT_EQ(present, 0);
    // The list is fixed: the refresh neither recomputes nor comes back.
    const int32_t distance = NrstItem(NRST_AIRPORT, 1)->distance;
    fix(47.0, -122.0);
    advance(3000);
    EXPECT_EQ(NrstItem(NRST_AIRPORT, 1)->distance, distance);
    key(KEY_NRST);
    EXPECT_EQ(nrstView().referenceWaypoint, 0);
    NrstReference(&present);
    EXPECT_EQ(present, 1);
}

// "DB" opens the identifier entry on the selected row's waypoint; ENTER lists around the entered one.
TEST_F(NrstPage, TheIdentifierSearchListsAroundTheEnteredWaypoint)
{
    startPlanManager();
    start(true);
    fix();
    key(KEY_NRST);
    key(KEY_OUTER_RIGHT);   // KRNT
    key(KEY_NRST_SRCH);
    key(KEY_LINE2);         // DB
    EXPECT_EQ(nrstView().subPage, NRST_SUB_IDENT);
    key(KEY_ENTER);
    EXPECT_EQ(nrstView().subPage, NRST_SUB_LIST);
    EXPECT_EQ(nrstView().referenceWaypoint, 1);
    EXPECT_EQ(std::string(nrstView().reference.ident, 4), "KRNT");
    EXPECT_STREQ(NrstItem(NRST_AIRPORT, 0)->airport.ident, "KRNT  ");
}

}  // namespace
