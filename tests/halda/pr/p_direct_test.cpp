// The direct-to page: the course and hold rules (distance and scale, courses to and from, the
// knobs' wrap and digit limits), and with its process on the test thread (as its own task, which
// the side menu knows) over a small database and the flight-plan manager: the opening by plan
// and by identifier, the error boxes, the new-destination question and each action's operation
// of the manager (direct-to, leg activation, course to and from, hold, OBS, new destination).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "db_format.h"
#include "enterwpt.h"
#include "fp_disp.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navdb_image.h"
#include "navmap_page.h"
#include "p_direct.h"
#include "p_key.h"
#include "fp_proc.h"
#include "proc.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

// The aircraft flies at 10N 9.9E; NEAR5 lies 5 NM east of it, FAR4 400 NM north.
const char* kDirectTestSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0},
               {"ident": "BBBB", "name": "BRAVO", "lat": 10.0, "lon": 12.0},
               {"ident": "CCCC", "name": "CHARLIE", "lat": 11.0, "lon": 11.0}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}, {"ident": "WPB", "lat": 10.0, "lon": 10.4},
                    {"ident": "NEAR5", "lat": 10.0, "lon": 9.98462},
                    {"ident": "FAR4", "lat": 16.6667, "lon": 9.9}]})";

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

// ---- the rules ----------------------------------------------------------------------------------

TEST(DirectRules, TheCourseLegsDistanceAndThePreviewsScale)
{
    struct Case {
        double distance, legNm, scale;
    } const cases[] = {
        {5.0, 20.0, 30.0},   {0.0, 20.0, 30.0},    {19.9, 20.0, 30.0},  {25.0, 25.0, 30.0},
        {120.0, 120.0, 150.0}, {299.0, 299.0, 300.0}, {300.0, 300.0, 300.0}, {400.0, 300.0, 300.0},
        {NAN, 20.0, 30.0},
    };
    for (const Case& c : cases) {
        const DirectRange r = directPreviewRange(c.distance);
        EXPECT_DOUBLE_EQ(r.distance, c.legNm) << c.distance << " NM";
        EXPECT_DOUBLE_EQ(r.scale, c.scale) << c.distance << " NM";
    }
}

TEST(DirectRules, CoursesToAndFromTheTarget)
{
    // To: the reciprocal of the bearing from the target, plus the variation (west positive).
    EXPECT_EQ(directCourseTo(0, 270.0), 90);
    EXPECT_EQ(directCourseTo(10, 350.0), 180);
    EXPECT_EQ(directCourseTo(-15, 10.0), 175);
    EXPECT_EQ(directCourseTo(0, 179.6), 0) << "rounded into 0..359";
    // From: the radial through the aircraft while it flies away from the target, the reciprocal
    // while it flies towards it. The track is in degrees, like the bearing (compared in tenths it
    // would be "away" for almost any track).
    struct Case {
        const char* name;
        double bearing, track;
        bool valid;
        int16_t course;
    } const cases[] = {
        {"away", 90.0, 90.0, true, 90},           {"towards", 90.0, 270.0, true, 270},
        {"away across north", 350.0, 20.0, true, 350}, {"towards across north", 10.0, 200.0, true, 190},
        {"abeam, a little away", 90.0, 179.0, true, 90}, {"abeam, a little towards", 90.0, 181.0, true, 270},
        {"no track", 90.0, 270.0, false, 90},
    };
    for (const Case& c : cases) EXPECT_EQ(directCourseFrom(0, c.bearing, c.track, c.valid), c.course) << c.name;
    EXPECT_EQ(directCourseFrom(5, 90.0, 90.0, true), 95) << "with the variation";
}

TEST(DirectRules, TheCourseWrapsBothWays)
{
    struct Case {
        int16_t course;
        uint8_t key;
        int16_t after;
    } const cases[] = {
        {359, KEY_INNER_RIGHT, 0},     {0, KEY_INNER_LEFT, 359},      {359, KEY_INNER_RIGHT_FAST, 0},
        {355, KEY_OUTER_RIGHT, 5},     {5, KEY_OUTER_LEFT, 355},      {0, KEY_OUTER_LEFT_FAST, 350},
        {120, KEY_INNER_LEFT_FAST, 119}, {120, KEY_OUTER_RIGHT_FAST, 130}, {120, KEY_ENTER, 120},
    };
    for (const Case& c : cases) EXPECT_EQ(directStepCourse(c.course, c.key), c.after) << c.course << " key " << int(c.key);
}

TEST(DirectRules, HoldFieldsStepWithinTheirDigitLimits)
{
    struct Case {
        const char* name;
        int32_t field;
        int16_t course;
        int32_t tenths;
        uint8_t key;
        int32_t fieldAfter;
        int16_t courseAfter;
        int32_t tenthsAfter;
    } const cases[] = {
        {"hundreds up", 1, 250, 10, KEY_INNER_RIGHT, 1, 350, 10},
        {"hundreds stop at 3", 1, 310, 10, KEY_INNER_RIGHT, 1, 310, 10},
        {"3xx above 359 is 359", 1, 290, 10, KEY_INNER_RIGHT, 1, 359, 10},
        {"hundreds stop at 0", 1, 45, 10, KEY_INNER_LEFT, 1, 45, 10},
        {"tens up, no carry", 2, 95, 10, KEY_INNER_RIGHT, 2, 95, 10},
        {"tens above 359", 2, 355, 10, KEY_INNER_RIGHT, 2, 359, 10},
        {"units stop at 9", 3, 129, 10, KEY_INNER_RIGHT_FAST, 3, 129, 10},
        {"units stop at 0", 3, 120, 10, KEY_INNER_LEFT, 3, 120, 10},
        {"units down", 3, 125, 10, KEY_INNER_LEFT, 3, 124, 10},
        {"length tens up", 4, 0, 15, KEY_INNER_RIGHT, 4, 0, 115},
        {"length tens stop at 9", 4, 0, 915, KEY_INNER_RIGHT, 4, 0, 915},
        {"length units stop at 0", 5, 0, 5, KEY_INNER_LEFT, 5, 0, 5},
        {"length units down", 5, 0, 15, KEY_INNER_LEFT, 5, 0, 5},
        {"tenths stop at 9", 6, 0, 19, KEY_INNER_RIGHT, 6, 0, 19},
        {"tenths up", 6, 0, 10, KEY_INNER_RIGHT, 6, 0, 11},
        {"cursor stops at 0", 0, 0, 10, KEY_OUTER_LEFT, 0, 0, 10},
        {"cursor stops at 7", 7, 0, 10, KEY_OUTER_RIGHT_FAST, 7, 0, 10},
        {"cursor right", 3, 0, 10, KEY_OUTER_RIGHT, 4, 0, 10},
    };
    for (const Case& c : cases) {
        DirectHold h;
        h.field = c.field;
        h.course = c.course;
        h.tenths = c.tenths;
        const DirectHold after = directHoldKnob(h, c.key);
        EXPECT_EQ(after.field, c.fieldAfter) << c.name;
        EXPECT_EQ(after.course, c.courseAfter) << c.name;
        EXPECT_EQ(after.tenths, c.tenthsAfter) << c.name;
    }
    DirectHold h;
    h.field = 0;
    EXPECT_EQ(directHoldKnob(h, KEY_INNER_RIGHT).left, 1) << "the turn toggles";
    h.field = 7;
    EXPECT_EQ(directHoldKnob(h, KEY_INNER_LEFT).timed, 1) << "legs in time toggle";
}

TEST(DirectRules, TheReplaceActiveQuestionAndTheErrorBoxes)
{
    const DirectBoxLines b = directConfirmLines("CCCC");
    EXPECT_EQ(b.count, 6);
    const std::vector<std::string> lines(b.line, b.line + 7);
    EXPECT_EQ(lines, (std::vector<std::string>{"Replace Active with", ";4PPOS -D> CCCC", ";2New destination?", "",
                                               "ENTER for Yes,", "CLR for No", ""}));
    auto texts = [](const DirectErrorBox& box) {
        std::vector<std::string> out;
        for (const char* l : box.lines)
            if (l) out.emplace_back(l);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(kDirectBoxNoPosition), (V{"Cannot direct", "without POS", "CLR to exit."}));
    EXPECT_EQ(texts(kDirectBoxNotAllowed), (V{"The selected leg is", "not allowed for", "direct destination", "CLR to exit."}));
    EXPECT_EQ(texts(kDirectBoxNoNavigable), (V{"The selected leg", "has no navigable", "waypoint", "CLR to exit."}));
    EXPECT_EQ(texts(kDirectBoxCannotActivate), (V{"The selected leg", "cannot be activated", "CLR to exit."}));
    EXPECT_EQ(texts(kDirectBoxObs), (V{"No valid OBS input", "detected"}));
}

// ---- the page -----------------------------------------------------------------------------------

using Softkey = SentSoftkey;

class DirectPageTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};

    virtual std::string databaseSource() const { return kDirectTestSource; }
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(databaseSource()));
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(0);
        navmapCreateLocks();
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        fix(true);
        UpdateCommonData(CDTS_SYSMODE);
        actAsTask(TASK_DIRECT);
        run({&directProc});
        settle();
    }
    void TearDown() override
    {
        if (directView().state == DIRECT_SHOWN || directView().state == DIRECT_INFO) key(KEY_MAP);
        navdbInstall({});
        UiProcessTest::TearDown();
    }
    void fix(bool valid)
    {
        gps.fixValid = valid ? 1 : 0;
        gps.latitude = sc(10.0);
        gps.longitude = sc(9.9);
        gps.trackValid = 1;
        gps.trueTrack = 900;
        UpdateCommonData(CDTS_GPS);
        advance(200);   // the page's refresh takes the copy
    }
    void ready()
    {
        std::vector<uint8_t> status(4);
        status[0] = 1;
        send(TASK_DIRECT, SIG_DIRECT_DB_STATUS, status);
        advance(200);   // the first refresh takes the GPS copy
        drainAll();
    }
    void key(uint8_t code) { pageKey(TASK_DIRECT, code); }
    void showWaypoint(const WaypointRef& w)
    {
        std::vector<uint8_t> b(sizeof w + 4);
        std::memcpy(b.data(), &w, sizeof w);
        send(TASK_DIRECT, SIG_SHOW_WAYPOINT, b, makePid(TASK_PAN, 1));
    }
    // AAAA WPA WPB BBBB as the active plan.
    void activePlan()
    {
        fpActivateWaypoints({fpWaypoint("AAAA"), fpWaypoint("WPA"), fpWaypoint("WPB"), fpWaypoint("BBBB")});
        settle();
        drainAll();
    }
    // The pages the page handed the focus to since the last call.
    std::vector<int> focus()
    {
        std::vector<int> out;
        for (const Sent& s : drain(TASK_UI_MAI))
            if (s.signal == SIG_RETURN_FOCUS && !s.payload.empty()) out.push_back(s.payload[0]);
        return out;
    }
    static std::string ident(const WaypointRef& w)
    {
        std::string s(w.ident, strnlen(w.ident, sizeof w.ident));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static std::string activeTarget()
    {
        uint8_t slot = kNone;
        WaypointRef w{};
        GetActiveTarget(&slot, &w);
        return ident(w);
    }
    static const PlanLeg& directLeg() { return WorkingPlanRecord(FLIGHT_ACT).body.legs[SLOT_DIRECT]; }
    static DisplayContext* shared() { return gfxGetContext(CTX_SHARED); }
};

TEST_F(DirectPageTest, BeforeTheDatabaseIsReadyTheKeyGivesTheMapBackAndPlanChangesWait)
{
    key(KEY_DIRECT);
    EXPECT_EQ(focus(), (std::vector<int>{15}));
    EXPECT_EQ(directView().state, DIRECT_WAIT_DB);
    send(TASK_DIRECT, SIG_FLIGHT_PLAN_CHANGED);
    settle();
    ready();
    EXPECT_EQ(directView().state, DIRECT_HIDDEN) << "the saved change is taken once the page is ready";
}

TEST_F(DirectPageTest, AnEmptyPlanOpensTheIdentifierEntryWithDbHighlighted)
{
    ready();
    key(KEY_DIRECT);
    const DirectView v = directView();
    EXPECT_EQ(v.state, DIRECT_SHOWN);
    EXPECT_EQ(v.source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(v.menu, DIRECT_MENU_DB);
    EXPECT_EQ(v.planHasLegs, 0);
    const auto k = softkeys();
    ASSERT_EQ(k.count(1) + k.count(2) + k.count(3), 3u);
    EXPECT_EQ(k.at(1).state, 3) << "the first key is blank";
    EXPECT_EQ(k.at(2).label, "WPTS");
    EXPECT_EQ(k.at(2).state, 0);
    EXPECT_EQ(k.at(3).label, "DB");
    EXPECT_EQ(k.at(3).state, 1) << "DB highlighted";
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Direct", "Hold", "Dest", "", "More"}));
    EXPECT_TRUE(gfxContextVisible(shared()));
    EXPECT_EQ(shared()->x, 100);
    EXPECT_EQ(shared()->width, 220);
    EXPECT_EQ(shared()->height, 217);
    // WPTS shows the empty plan's notice; another page key hides the page and frees the context.
    key(KEY_FN_WPTS);
    EXPECT_EQ(directView().source, DIRECT_SRC_PLAN);
    EXPECT_TRUE(contextHasColour(shared(), 31, 95, 135)) << "No Waypoints in Flight Plan";
    key(KEY_NRST);
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(shared()));
}

TEST_F(DirectPageTest, EnterWithoutAFixShowsCannotDirectUntilClr)
{
    ready();
    fix(false);
    showWaypoint(fpWaypoint("CCCC"));
    key(KEY_DIRECT);
    ASSERT_EQ(directView().source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(directView().entryFresh, 0) << "the entry opens on the target";
    EXPECT_EQ(ident(EnterWptGetWaypoint()), "CCCC");
    EXPECT_FALSE(contextHasColour(shared(), 19, 93, 162));
    key(KEY_ENTER);
    EXPECT_EQ(directView().errors.noPosition, 1);
    EXPECT_TRUE(contextHasColour(shared(), 19, 93, 162)) << "the box's fill";
    EXPECT_TRUE(contextHasColour(shared(), 31, 93, 162)) << "its frame and texts";
    EXPECT_EQ(directView().state, DIRECT_SHOWN);
    EXPECT_EQ(activeTarget(), "") << "nothing flown";
    // Other keys do nothing while the box is up; the side menu's labels are refused likewise.
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(ident(EnterWptGetWaypoint()), "CCCC");
    key(KEY_CLR);
    EXPECT_EQ(directView().errors.noPosition, 0);
    EXPECT_FALSE(contextHasColour(shared(), 19, 93, 162));
    key(KEY_LINE2);   // Hold without a position
    EXPECT_EQ(directView().errors.noPosition, 1);
    EXPECT_EQ(directView().source, DIRECT_SRC_ENTRY);
}

TEST_F(DirectPageTest, TheListSelectsRowsBelowTheHeaderAndFliesDirectToTheSelectedLeg)
{
    ready();
    activePlan();
    key(KEY_DIRECT);
    DirectView v = directView();
    ASSERT_EQ(v.source, DIRECT_SRC_PLAN);
    EXPECT_EQ(v.menu, DIRECT_MENU_PLAN);
    EXPECT_EQ(v.rowCount, 5) << "the header and four legs";
    const int32_t start = v.row;
    EXPECT_GE(start, 1);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Direct", "Hold", "Dest", "FlyLeg", "More"}));
    const auto k = softkeys();
    EXPECT_EQ(k.at(2).state, 1) << "WPTS highlighted";
    EXPECT_EQ(k.at(3).state, 0);
    for (int i = 0; i < 6; ++i) key(KEY_OUTER_LEFT);
    EXPECT_EQ(directView().row, 1) << "never the header row";
    for (int i = 0; i < 6; ++i) key(KEY_OUTER_RIGHT_FAST);
    EXPECT_EQ(directView().row, 4) << "not beyond the last row";
    key(KEY_OUTER_LEFT);   // WPB
    focus();
    key(KEY_ENTER);
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    EXPECT_EQ(focus(), (std::vector<int>{15}));
    EXPECT_EQ(activeTarget(), "WPB");
    EXPECT_EQ(WorkingPlanRecord(FLIGHT_ACT).run.activeLeg, SLOT_DIRECT);
    EXPECT_FALSE(gfxContextVisible(shared()));
}

TEST_F(DirectPageTest, TheFlightPlanPagesLegAndThePanPagesWaypointChooseTheOpening)
{
    ready();
    activePlan();
    const uint8_t wpb = FindWaypointInActiveFp(fpWaypoint("WPB"));
    ASSERT_NE(wpb, kNone);
    std::vector<uint8_t> b(5);
    b[0] = wpb;
    send(TASK_DIRECT, SIG_DIRECT_TO_LEG, b, makePid(TASK_PLAN, 1));
    key(KEY_DIRECT);
    EXPECT_EQ(directView().source, DIRECT_SRC_PLAN);
    EXPECT_EQ(directView().row, 3) << "the row of WPB";
    key(KEY_MAP);

    // A waypoint of the plan from the pan page: its row.
    showWaypoint(fpWaypoint("WPA"));
    key(KEY_DIRECT);
    EXPECT_EQ(directView().source, DIRECT_SRC_PLAN);
    EXPECT_EQ(directView().row, 2);
    // DB takes the row's waypoint into the entry; WPTS goes back to its row.
    key(KEY_FN_DB);
    EXPECT_EQ(directView().source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(ident(EnterWptGetWaypoint()), "WPA");
    key(KEY_FN_WPTS);
    EXPECT_EQ(directView().row, 2);
    key(KEY_MAP);

    // One off the plan: the entry on it, and ENTER flies to it off the plan.
    showWaypoint(fpWaypoint("CCCC"));
    key(KEY_DIRECT);
    EXPECT_EQ(directView().source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(directView().menu, DIRECT_MENU_DB);
    key(KEY_ENTER);
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    uint8_t slot = 0;
    WaypointRef w{};
    EXPECT_EQ(GetActiveTarget(&slot, &w), 0) << "a direct-to off the plan";
    EXPECT_EQ(ident(w), "CCCC");
    // The next opening offers the direct-to being flown.
    key(KEY_DIRECT);
    EXPECT_EQ(directView().source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(ident(directView().target), "CCCC");
}

TEST_F(DirectPageTest, CourseToUsesAtLeastTwentyMilesAndCourseFromAHundred)
{
    ready();
    struct Case {
        const char* target;
        bool to;
        double distance, scale;
        uint8_t format;
    } const cases[] = {
        {"NEAR5", true, 20.0, 30.0, FMT_CRSTO},
        {"FAR4", true, 300.0, 300.0, FMT_CRSTO},
        {"NEAR5", false, 100.0, 30.0, FMT_CRSFR},
    };
    for (const Case& c : cases) {
        showWaypoint(fpWaypoint(c.target));
        key(KEY_DIRECT);
        ASSERT_EQ(directView().source, DIRECT_SRC_ENTRY) << c.target;
        key(KEY_LINE5);   // More
        EXPECT_EQ(menuLabels(), (std::vector<std::string>{"CrsTo", "CrsFr", "OBS", "", "Main"}));
        key(c.to ? KEY_LINE1 : KEY_LINE2);
        const DirectView v = directView();
        ASSERT_EQ(v.source, c.to ? DIRECT_SRC_COURSE_TO : DIRECT_SRC_COURSE_FROM) << c.target;
        EXPECT_EQ(v.menu, DIRECT_MENU_HIDDEN);
        EXPECT_NEAR(v.distance, c.distance, 0.2) << c.target;
        EXPECT_DOUBLE_EQ(v.scale, c.scale) << c.target;
        // NEAR5 lies east of the aircraft, which flies east: to it 090, from it (towards it) 090
        // too; FAR4 lies north.
        const int16_t trueCourse = std::strcmp(c.target, "FAR4") == 0 ? 0 : 90;
        EXPECT_NEAR(((v.course - v.variation - trueCourse) % 360 + 540) % 360 - 180, 0, 1) << c.target;
        // The inner knob turns it by a degree, the outer by ten.
        key(KEY_OUTER_RIGHT);
        key(KEY_INNER_LEFT);
        EXPECT_EQ(directView().course, (v.course + 9) % 360);
        focus();
        key(KEY_ENTER);
        EXPECT_EQ(focus(), (std::vector<int>{15})) << c.target;
        EXPECT_EQ(directView().state, DIRECT_HIDDEN);
        EXPECT_EQ(directLeg().format, c.format) << c.target;
        EXPECT_EQ(WorkingPlanRecord(FLIGHT_ACT).run.activeLeg, SLOT_DIRECT);
        EXPECT_EQ(planLegS32(directLeg(), kLegCourseLength), static_cast<int32_t>(c.distance * 100.0 + 0.5)) << c.target;
    }
}

TEST_F(DirectPageTest, CourseFromAPlanRowAndAHoldAtIt)
{
    ready();
    activePlan();
    key(KEY_DIRECT);
    while (directView().row > 2) key(KEY_OUTER_LEFT);
    while (directView().row < 2) key(KEY_OUTER_RIGHT);   // WPA
    key(KEY_LINE5);
    key(KEY_LINE2);   // CrsFr
    ASSERT_EQ(directView().source, DIRECT_SRC_COURSE_FROM);
    EXPECT_EQ(ident(directView().target), "WPA");
    key(KEY_ENTER);
    EXPECT_EQ(directLeg().format, FMT_CRSFR);
    EXPECT_EQ(activeTarget(), "WPA") << "the course leg from a leg of the plan";

    // Hold at WPB from its row: the hold screen, a left turn, 2.5 minute legs.
    key(KEY_DIRECT);
    while (directView().row < 3) key(KEY_OUTER_RIGHT);
    while (directView().row > 3) key(KEY_OUTER_LEFT);
    key(KEY_LINE2);
    DirectView v = directView();
    ASSERT_EQ(v.source, DIRECT_SRC_HOLD);
    EXPECT_EQ(v.hold.field, 1);
    EXPECT_EQ(v.hold.left, 0);
    EXPECT_EQ(v.hold.timed, 1) << "legs in time with a fix";
    EXPECT_EQ(v.hold.tenths, 10);
    key(KEY_OUTER_LEFT);
    key(KEY_INNER_RIGHT);                       // LEFT
    for (int i = 0; i < 5; ++i) key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);                       // units 1 -> 2
    key(KEY_OUTER_RIGHT);
    for (int i = 0; i < 5; ++i) key(KEY_INNER_RIGHT);   // tenths 0 -> 5
    v = directView();
    EXPECT_EQ(v.hold.left, 1);
    EXPECT_EQ(v.hold.tenths, 25);
    key(KEY_ENTER);
    const PlanLeg& hold = WorkingPlanRecord(FLIGHT_ACT).body.legs[SLOT_HOLD];
    EXPECT_EQ(hold.format, FMT_HOLD);
    EXPECT_EQ(planLegS32(hold, kLegHoldTurn), 1);
    EXPECT_EQ(planLegS32(hold, kLegHoldTimed), 1);
    EXPECT_EQ(planLegByte(hold, kLegHoldLength), 25);
}

TEST_F(DirectPageTest, DestAsksFirstAndEnterReplacesThePlan)
{
    ready();
    activePlan();
    const std::string before = activeTarget();
    showWaypoint(fpWaypoint("CCCC"));
    key(KEY_DIRECT);
    ASSERT_EQ(directView().source, DIRECT_SRC_ENTRY);
    key(KEY_LINE3);   // Dest
    EXPECT_EQ(directView().confirm, 1);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    key(KEY_CLR);
    EXPECT_EQ(directView().confirm, 0);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    EXPECT_EQ(activeTarget(), before) << "nothing changed";
    EXPECT_EQ(directView().state, DIRECT_SHOWN);
    key(KEY_LINE3);
    focus();
    key(KEY_ENTER);
    EXPECT_EQ(focus(), (std::vector<int>{15}));
    FpSummary s{};
    GetFpSummary(FLIGHT_ACT, &s);
    EXPECT_EQ(ident(s.origin), "AAAA") << "the plan's origin stays";
    EXPECT_EQ(ident(s.destination), "CCCC");
    EXPECT_EQ(activeTarget(), "CCCC");
}

// Without an origin to keep the question promises "PPOS -D> CCCC": ENTER replaces the active plan
// (nothing, or a plan without origin made by reversing an origin-only plan: WPA and AAAA go) and
// flies direct to CCCC from the present position; the map takes the focus.
TEST_F(DirectPageTest, DestWithoutAPlanFliesDirectFromThePresentPosition)
{
    struct Case {
        const char* name;
        std::vector<const char*> originOnly;   // reversed and executed; empty: no active plan
    };
    const Case cases[] = {{"no active plan", {}}, {"a reversed origin-only plan", {"AAAA", "WPA"}}};
    ready();
    for (const Case& c : cases) {
        ClearModFp();
        ExecMod();
        if (!c.originOnly.empty()) {
            ASSERT_EQ(SetOrigin(FLIGHT_MOD, fpWaypoint(c.originOnly[0])), 0) << c.name;
            ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint(c.originOnly[1])), kNone) << c.name;
            ExecMod();
            ActToMod();
            ASSERT_EQ(ReverseFp(), 1) << c.name;
            ExecMod();
            ASSERT_EQ(WorkingPlanRecord(FLIGHT_ACT).body.legs[SLOT_DEST].format, FMT_DEST) << c.name;
        }
        settle();
        drainAll();
        showWaypoint(fpWaypoint("CCCC"));
        key(KEY_DIRECT);
        ASSERT_EQ(directView().source, DIRECT_SRC_ENTRY) << c.name;
        key(KEY_LINE3);   // Dest
        ASSERT_EQ(directView().confirm, 1) << c.name;
        focus();
        key(KEY_ENTER);
        EXPECT_EQ(focus(), (std::vector<int>{15})) << c.name;
        EXPECT_EQ(directView().state, DIRECT_HIDDEN) << c.name;
        EXPECT_FALSE(directView().errors.any()) << c.name;
        const WorkingPlan& act = WorkingPlanRecord(FLIGHT_ACT);
        EXPECT_EQ(act.body.legs[SLOT_ORIGIN].format, FMT_EMPTY) << c.name;
        EXPECT_EQ(act.body.legs[SLOT_DEST].format, FMT_EMPTY) << c.name << ": no discontinuity, no old destination";
        EXPECT_EQ(act.body.next[SLOT_ORIGIN], SLOT_DEST) << c.name << ": no waypoint left";
        EXPECT_EQ(act.run.activeLeg, SLOT_DIRECT) << c.name;
        EXPECT_EQ(directLeg().format, FMT_DIRCT) << c.name;
        EXPECT_EQ(std::string(directLeg().ident, 4), "CCCC") << c.name;
        EXPECT_EQ(activeTarget(), "CCCC") << c.name;
    }
}

// The origin as the new destination cannot be flown: the manager refuses it and the page stays
// open on the entry with the box saying so, the plan as it was, the focus kept; CLR takes the box
// down and the page carries on.
TEST_F(DirectPageTest, ARefusedNewDestinationShowsTheNotAllowedBoxAndThePageStays)
{
    ready();
    activePlan();
    const std::string before = activeTarget();
    showWaypoint(fpWaypoint("AAAA"));
    key(KEY_DIRECT);
    ASSERT_EQ(directView().source, DIRECT_SRC_PLAN) << "AAAA is in the plan";
    key(KEY_FN_DB);
    ASSERT_EQ(directView().source, DIRECT_SRC_ENTRY);
    ASSERT_EQ(ident(EnterWptGetWaypoint()), "AAAA");
    key(KEY_LINE3);   // Dest
    ASSERT_EQ(directView().confirm, 1);
    EXPECT_FALSE(contextHasColour(shared(), 19, 73, 162));
    focus();
    key(KEY_ENTER);
    EXPECT_EQ(directView().result, kNone);
    EXPECT_EQ(directView().errors.notAllowed, 1);
    EXPECT_EQ(directView().state, DIRECT_SHOWN) << "the page stays";
    EXPECT_EQ(directView().source, DIRECT_SRC_ENTRY);
    EXPECT_EQ(directView().confirm, 0);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM))) << "the question is gone";
    EXPECT_TRUE(contextHasColour(shared(), 19, 73, 162)) << "the box's fill";
    EXPECT_TRUE(contextHasColour(shared(), 31, 73, 162)) << "its frame and texts";
    EXPECT_TRUE(focus().empty()) << "the map does not take the focus";
    FpSummary s{};
    GetFpSummary(FLIGHT_ACT, &s);
    EXPECT_EQ(ident(s.origin), "AAAA");
    EXPECT_EQ(ident(s.destination), "BBBB") << "the plan as it was";
    EXPECT_EQ(activeTarget(), before);
    // Other keys wait for CLR; CLR takes the box down and the entry carries on.
    key(KEY_LINE3);
    EXPECT_EQ(directView().confirm, 0);
    key(KEY_CLR);
    EXPECT_EQ(directView().errors.notAllowed, 0);
    EXPECT_FALSE(contextHasColour(shared(), 19, 73, 162));
    EXPECT_EQ(directView().state, DIRECT_SHOWN);
    key(KEY_LINE3);
    EXPECT_EQ(directView().confirm, 1) << "Dest asks again";
    key(KEY_CLR);
    EXPECT_EQ(directView().confirm, 0);
}

TEST_F(DirectPageTest, FlyLegActivatesTheRowAndObsWithoutTheNavRadioShowsItsBoxForFiveSeconds)
{
    ready();
    activePlan();
    key(KEY_DIRECT);
    while (directView().row < 3) key(KEY_OUTER_RIGHT);
    key(KEY_LINE4);   // FlyLeg: WPA - WPB
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    EXPECT_EQ(activeTarget(), "WPB");
    EXPECT_EQ(WorkingPlanRecord(FLIGHT_ACT).run.activeLeg, FindWaypointInActiveFp(fpWaypoint("WPB")));

    key(KEY_DIRECT);
    key(KEY_LINE5);
    key(KEY_LINE3);   // OBS: no NAV radio
    EXPECT_EQ(directView().errors.obs, 1);
    EXPECT_EQ(directView().state, DIRECT_SHOWN);
    advance(4900);
    EXPECT_EQ(directView().errors.obs, 1);
    advance(200);
    EXPECT_EQ(directView().errors.obs, 0) << "the prompt timer ends it";
    key(KEY_LINE3);
    EXPECT_EQ(directView().errors.obs, 1);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(directView().errors.obs, 0) << "so does any key";
}

// Every error box keeps its lines inside its frame (drawn from x to x + width): none runs into the
// side menu or off the page.
TEST_F(DirectPageTest, EveryErrorBoxKeepsItsLinesInsideItsFrame)
{
    ready();
    activePlan();
    key(KEY_DIRECT);
    struct Case {
        const char* name;
        int32_t DirectErrors::*flag;
        const DirectErrorBox& box;
    } const cases[] = {
        {"not allowed", &DirectErrors::notAllowed, kDirectBoxNotAllowed},
        {"no position", &DirectErrors::noPosition, kDirectBoxNoPosition},
        {"no navigable waypoint", &DirectErrors::noNavigable, kDirectBoxNoNavigable},
        {"cannot be activated", &DirectErrors::cannotActivate, kDirectBoxCannotActivate},
        {"OBS", &DirectErrors::obs, kDirectBoxObs},
    };
    constexpr uint8_t kErrorColour = 31;
    for (const Case& c : cases) {
        const DirectErrorBox& b = c.box;
        const int32_t top = b.y, bottom = b.y + b.height - 1, right = shared()->width - 1;
        // The error colour beside the frame as the page draws it without the box.
        directPage().errors = DirectErrors{};
        directRedraw();
        const int32_t left = contextColourCount(shared(), kErrorColour, 0, top, b.x - 1, bottom);
        const int32_t beyond = contextColourCount(shared(), kErrorColour, b.x + b.width + 1, top, right, bottom);
        directPage().errors.*c.flag = 1;
        directRedraw();
        EXPECT_GT(contextColourCount(shared(), kErrorColour, b.x + 1, top + 1, b.x + b.width - 2, bottom - 1), 0) << c.name;
        EXPECT_EQ(contextColourCount(shared(), kErrorColour, 0, top, b.x - 1, bottom), left) << c.name << ": left of the frame";
        EXPECT_EQ(contextColourCount(shared(), kErrorColour, b.x + b.width + 1, top, right, bottom), beyond)
            << c.name << ": right of the frame";
    }
    directPage().errors = DirectErrors{};
}

TEST_F(DirectPageTest, InfoHandsTheSelectedWaypointOverAndDirectComesBack)
{
    ready();
    activePlan();
    key(KEY_DIRECT);
    while (directView().row < 2) key(KEY_OUTER_RIGHT);
    while (directView().row > 2) key(KEY_OUTER_LEFT);
    focus();
    key(KEY_INFO);
    EXPECT_EQ(directView().state, DIRECT_INFO);
    EXPECT_EQ(focus(), (std::vector<int>{14}));
    const auto sent = drain(TASK_INFO);
    ASSERT_EQ(sent.size(), 1u);
    WaypointRef w{};
    std::memcpy(&w, sent[0].payload.data(), sizeof w);
    EXPECT_EQ(ident(w), "WPA");
    key(KEY_DIRECT);
    EXPECT_EQ(directView().state, DIRECT_SHOWN);
    key(KEY_INFO);
    advance(1000);   // the GPS copy stays fresh under the information page ...
    key(KEY_PAGE_FPL);
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(shared()));
    fix(false);      // ... and after the page went from under it: the fix is lost, and the page knows
    key(KEY_DIRECT);
    key(KEY_ENTER);
    EXPECT_EQ(directView().errors.noPosition, 1);
}

// A plan with an approach (tests/data/navdb/fp_procedures.json: KDEP to KARR, the RNAV 27 approach
// of KARR): a leg of the procedure may be flown to, but not made the new destination.
class DirectProcedureTest : public DirectPageTest {
protected:
    std::string databaseSource() const override
    {
        std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/data/navdb/fp_procedures.json");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(DirectProcedureTest, DestOnAProcedureLegIsNotAllowed)
{
    ready();
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, fpWaypoint("KDEP")), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, fpWaypoint("KARR")), 1);
    const DbKey karr = fpWaypoint("KARR").key;
    ASSERT_EQ(ProcGetApprs(karr, 0, 0, nullptr, nullptr), 1);
    ASSERT_GE(ProcGetApprTrans(0, 0, nullptr, nullptr), 2);
    ASSERT_EQ(LoadApproachProc(nullptr, ProcGetProcData(PROC_APPROACH, 0, 0, 1, 0)), 1);
    ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
    fpRemoveDiscontinuities(FLIGHT_MOD);
    ExecMod();
    settle();
    key(KEY_DIRECT);
    ASSERT_EQ(directView().source, DIRECT_SRC_PLAN);
    // The first leg of the approach that can be flown to.
    const DirectPage& p = directPage();
    int32_t row = -1;
    for (int32_t i = 1; i < p.rowCount && row < 0; ++i)
        if (p.rows[i].procedure && IsLegDirectTarget(p.rows[i].leg, p.rows[i].link, p.revision)) row = i;
    ASSERT_GT(row, 0) << "an approach leg in the list";
    while (directView().row < row) key(KEY_OUTER_RIGHT);
    while (directView().row > row) key(KEY_OUTER_LEFT);
    key(KEY_LINE3);   // Dest
    EXPECT_EQ(directView().errors.notAllowed, 1);
    EXPECT_EQ(directView().confirm, 0);
    EXPECT_TRUE(contextHasColour(shared(), 19, 73, 162)) << "the box";
    key(KEY_CLR);
    EXPECT_EQ(directView().errors.notAllowed, 0);
    // Direct to it is allowed.
    key(KEY_ENTER);
    EXPECT_EQ(directView().state, DIRECT_HIDDEN);
    EXPECT_EQ(WorkingPlanRecord(FLIGHT_ACT).run.activeLeg, SLOT_DIRECT);
}

}  // namespace
