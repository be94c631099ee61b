// The pan page: cursor moves and their 80-degree limit, ranges in every unit, and with its
// process on the test thread (running as its own task, which the side menu knows) the page
// without a fix, the first opening's re-centring, MRK and NEXT's soft key.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "dbutil.h"
#include "geo.h"
#include "gps.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navdb_image.h"
#include "navmap_page.h"
#include "navmapsym.h"
#include "navrecords.h"
#include "p_pan.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }
double deg(Semicircle s) { return s * (180.0 / 2147483648.0); }
const Semicircle kEighty = static_cast<Semicircle>(80.0 / 180.0 * 2147483648.0);

TEST(PanCursor, MovesAlongTheMapTrackAndStopsAtEightyDegrees)
{
    struct Case {
        uint8_t key;
        float track;
        double dLat, dLon;   // expected sign of the change (0: unchanged within 1e-6 degrees)
        double distance;     // NM
    } cases[] = {
        {KEY_INNER_RIGHT, 0.0f, 1, 0, 5.0},          {KEY_INNER_LEFT_FAST, 0.0f, -1, 0, 30.0},
        {KEY_OUTER_RIGHT, 0.0f, 0, 1, 5.0},          {KEY_OUTER_LEFT, 0.0f, 0, -1, 5.0},
        {KEY_OUTER_RIGHT_FAST, 90.0f, -1, 0, 30.0},  {KEY_INNER_RIGHT, 270.0f, 0, -1, 5.0},
    };
    for (const Case& c : cases) {
        Semicircle lat = sc(10.0), lon = sc(20.0);
        ASSERT_TRUE(panMoveCursor(c.key, 100.0, c.track, &lat, &lon));
        const double dLat = deg(lat) - 10.0, dLon = deg(lon) - 20.0;
        auto sign = [](double v) { return std::fabs(v) < 1e-3 ? 0 : (v > 0 ? 1 : -1); };
        EXPECT_EQ(sign(dLat), c.dLat) << int(c.key) << " track " << c.track;
        EXPECT_EQ(sign(dLon), c.dLon) << int(c.key) << " track " << c.track;
        float d = 0, b = 0;
        GeoDistBearing(sc(10.0), sc(20.0), lat, lon, d, b);
        EXPECT_NEAR(d, c.distance, 0.05) << int(c.key);
    }
    // North past 80 degrees stops at 80; so does south past -80.
    Semicircle lat = sc(79.9), lon = sc(5.0);
    ASSERT_TRUE(panMoveCursor(KEY_INNER_RIGHT_FAST, 300.0, 0.0f, &lat, &lon));
    EXPECT_EQ(lat, kEighty);
    lat = sc(-79.95);
    ASSERT_TRUE(panMoveCursor(KEY_INNER_LEFT, 300.0, 0.0f, &lat, &lon));
    EXPECT_EQ(lat, -kEighty);
    EXPECT_FALSE(panMoveCursor(KEY_ENTER, 300.0, 0.0f, &lat, &lon));
}

// A map track from outside may be any float: each gives a bearing in 0..360 at once (a huge one
// used to stay for ever in a loop subtracting 360 that no longer changed it), and one that is not
// finite counts as north.
TEST(PanCursor, AnyMapTrackGivesABearingAtOnce)
{
    struct Case {
        const char* name;
        float track;
        float same;   // the track it moves the cursor as (-1: only that it moves 5 NM)
    } const cases[] = {
        {"two turns and east", 810.0f, 90.0f}, {"negative", -270.0f, 90.0f},  {"a hair below 0", -1.0e-6f, 0.0f},
        {"huge", 1.0e30f, -1.0f},              {"huge negative", -3.0e38f, -1.0f},
        {"infinite", INFINITY, 0.0f},          {"not a number", NAN, 0.0f},
    };
    for (const Case& c : cases) {
        Semicircle lat = sc(10.0), lon = sc(20.0);
        ASSERT_TRUE(panMoveCursor(KEY_INNER_RIGHT, 100.0, c.track, &lat, &lon)) << c.name;
        float d = 0, b = 0;
        GeoDistBearing(sc(10.0), sc(20.0), lat, lon, d, b);
        EXPECT_NEAR(d, 5.0, 0.05) << c.name;
        if (c.same < 0.0f) continue;
        Semicircle lat2 = sc(10.0), lon2 = sc(20.0);
        ASSERT_TRUE(panMoveCursor(KEY_INNER_RIGHT, 100.0, c.same, &lat2, &lon2));
        EXPECT_NEAR(deg(lat), deg(lat2), 1e-6) << c.name;
        EXPECT_NEAR(deg(lon), deg(lon2), 1e-6) << c.name;
    }
}

TEST(PanRanges, TheTablesByUnit)
{
    EXPECT_DOUBLE_EQ(panRangeFromTable(0, 13), 50.0);
    EXPECT_DOUBLE_EQ(panRangeFromTable(1, 13), 50.0) << "statute miles use the nautical numbers";
    EXPECT_DOUBLE_EQ(panRangeFromTable(2, 13), 100.0);
    EXPECT_DOUBLE_EQ(panRangeFromTable(0, -4), 0.25);
    EXPECT_DOUBLE_EQ(panRangeFromTable(2, 40), 550.0);
}

class PanPage : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        navmapCreateLocks();
        actAsTask(TASK_PAN);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_SYSMODE);
    }
    void start()
    {
        run({&panProc});
        settle();
        send(TASK_PAN, SIG_PAN_DB_STATUS, {1, 0, 0, 0});
        settle();
    }
    void fix(double lat, double lon)
    {
        gps.fixValid = 1;
        gps.latitude = sc(lat);
        gps.longitude = sc(lon);
        UpdateCommonData(CDTS_GPS);
    }
    void key(uint8_t code)
    {
        send(TASK_PAN, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    static bool panShows(uint8_t colour, int32_t y0, int32_t y1) { return contextHasColour(gfxGetContext(CTX_PAN), colour, y0, y1); }
};

TEST_F(PanPage, WithoutAFixOnlyTheFrameRangeAndNoPositionFixAreShown)
{
    start();
    key(KEY_PAGE_PAN);
    EXPECT_EQ(panView().state, 2);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_PAN)));
    EXPECT_TRUE(panShows(31, 190, 215)) << "NO POSITION FIX";
    EXPECT_EQ(panView().cursorLat, 0) << "the request is spent, the cursor stays";
    EXPECT_EQ(panView().recentre, 0);
    drainAll();
    key(KEY_PAN_MARK);
    EXPECT_TRUE(drain(TASK_USERWP).empty()) << "MRK does nothing without a fix";
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(panView().cursorLat, 0) << "the cursor does not move";
}

TEST_F(PanPage, TheFirstOpeningCentresOnTheAircraftAndMrkMakesAUserWaypointThere)
{
    start();
    fix(47.5, -122.25);
    key(KEY_PAGE_PAN);
    EXPECT_EQ(panView().cursorLat, sc(47.5));
    EXPECT_EQ(panView().cursorLon, sc(-122.25));
    EXPECT_FALSE(panShows(31, 190, 215)) << "no NO POSITION FIX with a fix";
    // Opening soft keys: 2 and 3 blank, 4 "MRK"; NEXT blank with fewer than two items.
    const auto keys = drain(TASK_KEY);
    bool mrk = false, nextBlank = false;
    for (const auto& k : keys) {
        if (k.signal != SIG_SOFTKEY || k.payload.size() < 3) continue;
        mrk |= k.payload[0] == 4 && k.payload[1] == KEY_PAN_MARK;
        nextBlank |= k.payload[0] == 1 && k.payload[1] == KEY_NONE && k.payload[2] == 3;
    }
    EXPECT_TRUE(mrk);
    EXPECT_TRUE(nextBlank);
    key(KEY_INNER_RIGHT);   // 5 % of 50 NM north
    const Semicircle moved = panView().cursorLat;
    EXPECT_GT(moved, sc(47.5));
    drainAll();
    key(KEY_PAN_MARK);
    const auto user = drain(TASK_USERWP);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].signal, SIG_CREATE_USER_WAYPOINT);
    ASSERT_GE(user[0].payload.size(), 8u);
    EXPECT_EQ(readLeS32(user[0].payload.data()), moved);
    EXPECT_EQ(readLeS32(user[0].payload.data() + 4), sc(-122.25));
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(focus.back().payload.at(0), 5);
    EXPECT_EQ(panView().state, 2);

    // A later opening keeps the cursor until the map asks for a re-centre.
    key(KEY_PAGE_MSG);
    EXPECT_EQ(panView().state, 1);
    key(KEY_PAGE_PAN);
    EXPECT_EQ(panView().cursorLat, moved);
    send(TASK_PAN, SIG_PAN_RECENTRE);
    settle();
    key(KEY_PAGE_MSG);
    key(KEY_PAGE_PAN);
    EXPECT_EQ(panView().cursorLat, sc(47.5));
}

// The plan is drawn over the pan map by the hook the plan drawing installs, in the pan page's mode
// with its range and track and the aircraft position of the pan page's own fix (for legs flown
// from the aircraft).
struct PlanDrawCall {
    int32_t calls = 0, mode = -1, skip = -1;
    double range = 0.0;
    float rotation = -1.0f;
    LegDrawPosition present{};
};
PlanDrawCall g_planCall;
void recordPlanDraw(DisplayContext*, int32_t mode, double mapRange, float rotation, int32_t skip, const WaypointRef&,
                    const LegDrawPosition& present)
{
    g_planCall = {g_planCall.calls + 1, mode, skip, mapRange, rotation, present};
}

TEST_F(PanPage, ThePlanIsDrawnThroughTheHookWithThePanPagesView)
{
    g_planCall = {};
    navmapSetPlanDrawHook(recordPlanDraw);
    start();
    key(KEY_PAGE_PAN);
    advance(100);
    settle();
    EXPECT_EQ(g_planCall.calls, 0) << "no plan without a fix";
    fix(47.5, -122.25);
    send(TASK_PAN, SIG_PAN_TRACK, {0, 0, 0xB4, 0x42, 0, 0, 0xB4, 0x42});   // 90 degrees
    settle();
    advance(100);
    settle();
    navmapSetPlanDrawHook(nullptr);
    ASSERT_GT(g_planCall.calls, 0);
    EXPECT_EQ(g_planCall.mode, 7);
    EXPECT_DOUBLE_EQ(g_planCall.range, panView().rangeNm);
    EXPECT_FLOAT_EQ(g_planCall.rotation, 90.0f);
    EXPECT_EQ(g_planCall.present.valid, 1);
    EXPECT_EQ(g_planCall.present.lat, sc(47.5));
    EXPECT_EQ(g_planCall.present.lon, sc(-122.25));
}

// The map is scaled to the range it is labelled with: never to 0 before the map page sends its
// first range, and to 100 km (54 NM) in kilometres, not to the nautical table's 50.
TEST_F(PanPage, TheScaleFollowsTheLabelledRangeInEveryUnit)
{
    start();
    EXPECT_DOUBLE_EQ(panView().range, 50.0);
    EXPECT_DOUBLE_EQ(panView().rangeNm, 50.0) << "a scale before the first range index";
    mode.distance_units = 2;
    UpdateCommonData(CDTS_SYSMODE);
    send(TASK_PAN, SIG_PAN_RANGE_INDEX, {14});
    settle();
    EXPECT_EQ(panView().rangeIndex, 13);
    EXPECT_DOUBLE_EQ(panView().range, 100.0);
    EXPECT_NEAR(panView().rangeNm, 100.0 / 1.852, 1e-9);
    send(TASK_PAN, SIG_PAN_RANGE_INDEX, {0});
    settle();
    EXPECT_EQ(panView().rangeIndex, 0) << "clamped";
    // In range mode the inner knob steps the range and the outer knob does nothing.
    fix(47.5, -122.25);
    key(KEY_PAGE_PAN);
    key(KEY_LINE1);
    EXPECT_EQ(panView().rangeMode, 1);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(panView().rangeIndex, 1);
    const Semicircle lon = panView().cursorLon;
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(panView().cursorLon, lon);
}

// The map page's tracks arrive as floats: the page keeps them in 0..360 (north when not finite),
// so drawing and the knobs go on.
TEST_F(PanPage, TracksFromTheMapPageAreKeptWithinACircle)
{
    start();
    fix(47.5, -122.25);
    key(KEY_PAGE_PAN);
    struct Case {
        const char* name;
        float map, compass;
        float mapKept, compassKept;   // -1: only within 0..360
    } const cases[] = {
        {"as sent", 90.0f, 275.5f, 90.0f, 275.5f},
        {"turns", 450.0f, -90.0f, 90.0f, 270.0f},
        {"huge", 1.0e30f, -1.0e30f, -1.0f, -1.0f},
        {"not finite", NAN, -INFINITY, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload(8);
        writeLeFloat(payload.data(), c.map);
        writeLeFloat(payload.data() + 4, c.compass);
        send(TASK_PAN, SIG_PAN_TRACK, payload);
        settle();
        const PanView v = panView();
        for (const auto& [kept, expected] : {std::pair{v.mapTrack, c.mapKept}, std::pair{v.compassTrack, c.compassKept}}) {
            EXPECT_GE(kept, 0.0f) << c.name;
            EXPECT_LT(kept, 360.0f) << c.name;
            if (expected >= 0.0f) { EXPECT_FLOAT_EQ(kept, expected) << c.name; }
        }
        const Semicircle lat = panView().cursorLat;
        key(KEY_INNER_RIGHT);
        advance(100);
        settle();
        EXPECT_NE(panView().cursorLat, lat) << c.name << ": the knob still moves the cursor";
    }
}

// Whatever the map draws, the readout's distance field (number, gap and unit) and the compass
// letters stay legible: they are drawn over it on patches of their own. The plan hook stands for
// the map here and paints all of it in one colour.
void paintEverything(DisplayContext* dc, int32_t, double, float, int32_t, const WaypointRef&, const LegDrawPosition&)
{
    gfxDrawRect(dc, 0, 0, dc->width, dc->height, PenStyle{kPenFilled, 0, 200, 0});
}

TEST_F(PanPage, TheReadoutAndTheCompassLettersAreDrawnOverTheMap)
{
    NavData nav{}, navShared{};
    ASSERT_EQ(RegisterCommonData(CDTS_NAV_DATA, &nav, &navShared, sizeof nav, 0), 1);
    UpdateCommonData(CDTS_NAV_DATA);   // the arc with its letters
    navmapSetPlanDrawHook(paintEverything);
    start();
    fix(47.5, -122.25);
    key(KEY_PAGE_PAN);
    advance(100);
    settle();
    navmapSetPlanDrawHook(nullptr);
    const DisplayContext* dc = gfxGetContext(CTX_PAN);
    const auto painted = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) n += dc->show[y * dc->width + x] == 200;
        return n;
    };
    ASSERT_GT(painted(60, 60, 160, 160), 0) << "the map's paint is there";
    // "0.0" at (5, 178) in font 2; the unit glyph (font 6, "nm") at its width + 6, row 179.
    TextStyle number{2, 255, 0x2008, 0, 0}, unit{6, 255, 0, 0, 0};
    const int32_t right = gfxTextWidth("0.0", number) + 6 + gfxTextWidth(",", unit) - 1;
    EXPECT_EQ(painted(5, 178, right, 178 + gfxFontHeight(number) - 1), 0) << "distance field, with its unit";
    // Track 0: "N" straight up at radius 111 from (110, 131), "3" 30 degrees right of it; each on a
    // patch that reaches 5 pixels around its centre at least.
    const auto letterPainted = [&](int32_t tenths) {
        const TabPoint c = ProjectPointTab(110, 131, 111, tenths);
        const int32_t x = static_cast<int32_t>(c.x), y = static_cast<int32_t>(c.y);
        return painted(x - 5, y - 5, x + 5, y + 5);
    };
    EXPECT_EQ(letterPainted(0), 0) << "N";
    EXPECT_EQ(letterPainted(300), 0) << "3";
    EXPECT_TRUE(contextHasColour(dc, 243, 10, 30)) << "the letters themselves";
}

// A VOR on an airport: both are nearest to the cursor, NEXT is offered and alternates them.
TEST_F(PanPage, NextAlternatesBetweenItemsEquallyNearTheCursor)
{
    std::string error;
    const auto image = navdbBuildImage(R"({"database": {"enabled_mask": 1},
        "airports": [{"ident": "KAAA", "name": "A", "lat": 47.0, "lon": -122.0}],
        "vors": [{"ident": "AAA", "name": "A", "freq": 113.0, "lat": 47.0, "lon": -122.0}],
        "ndbs": [{"ident": "NB", "name": "N", "freq_khz": 300.0, "lat": 47.2, "lon": -122.0}]})",
                                       &error, nullptr, false);
    ASSERT_FALSE(image.empty()) << error;
    navdbInstall(image);
    start();
    fix(47.0, -122.0);
    key(KEY_PAGE_PAN);
    EXPECT_EQ(panView().found, 2);
    bool next = false;
    for (const auto& k : drain(TASK_KEY))
        next |= k.signal == SIG_SOFTKEY && k.payload.size() >= 3 && k.payload[0] == 1 && k.payload[1] == KEY_PAN_NEXT && k.payload[2] == 0;
    EXPECT_TRUE(next) << "NEXT offered";
    const int16_t first = panView().item.type;
    key(KEY_PAN_NEXT);
    EXPECT_EQ(panView().shown, 2);
    const int16_t second = panView().item.type;
    EXPECT_NE(first, second);
    EXPECT_TRUE((first == 2 && second == 3) || (first == 3 && second == 2)) << first << " " << second;
    key(KEY_PAN_NEXT);
    EXPECT_EQ(panView().shown, 1);
    EXPECT_EQ(panView().item.type, first);
    // DIRECT hands the shown item to the direct-to page.
    drainAll();
    key(KEY_DIRECT);
    const auto shown = drain(TASK_DIRECT);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].signal, SIG_SHOW_WAYPOINT);
    EXPECT_EQ(readLeS16(shown[0].payload.data()), first);
    EXPECT_EQ(panView().state, 1);
}

}  // namespace
