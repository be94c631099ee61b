// The flight-plan page's airway pick with its process on the test thread and the manual clock,
// over a small database with airways: the modify-menu lines, the two columns and the knobs, the
// side-menu names, the preview map 500 ms after the last change, BACK, ENTER and the full plan.
//
//   V1  WPA WPB WPC WPD WPE   both ways (WPA lies on V1 alone)
//   J1-J5  WPC WPS            both ways (WPC lies on six airways: the side menu pages them)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "file.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_plan.h"
#include "g2_timer.h"
#include "key_codes.h"
#include "p_key.h"
#include "p_plan.h"
#include "plan_page.h"
#include "proc_airway.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

const char* kAirwayPlanSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0},
               {"ident": "BBBB", "name": "BRAVO", "lat": 10.0, "lon": 12.0}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}, {"ident": "WPB", "lat": 10.0, "lon": 10.4},
                    {"ident": "WPC", "lat": 10.0, "lon": 10.6}, {"ident": "WPD", "lat": 10.0, "lon": 10.8},
                    {"ident": "WPE", "lat": 10.0, "lon": 11.0}, {"ident": "WPS", "lat": 9.5, "lon": 10.6}],
  "airways": [
    {"name": "V1", "points": ["int:WPA", "int:WPB", "int:WPC", "int:WPD", "int:WPE"]},
    {"name": "J1", "points": ["int:WPC", "int:WPS"]}, {"name": "J2", "points": ["int:WPC", "int:WPS"]},
    {"name": "J3", "points": ["int:WPC", "int:WPS"]}, {"name": "J4", "points": ["int:WPC", "int:WPS"]},
    {"name": "J5", "points": ["int:WPC", "int:WPS"]}]})";

class PlanAirwayTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kAirwayPlanSource));
        CreateFlightSemaphores();
        actAsTask(TASK_PLAN);
        run({&planProc});
        settle();
        std::vector<uint8_t> present(4);
        const int32_t one = 1;
        std::memcpy(present.data(), &one, 4);
        send(TASK_PLAN, SIG_PLAN_DB_STATUS, present, 0);
        settle();
        drainAll();
    }
    void key(uint8_t code) { pageKey(TASK_PLAN, code); }

    // AAAA `via` BBBB made active, then edited from the catalogue (copied into the modified
    // plan) with the cursor on the `via` row.
    void editWith(const char* via)
    {
        ASSERT_NO_FATAL_FAILURE(fpActivateWaypoints({fpWaypoint("AAAA"), fpWaypoint(via), fpWaypoint("BBBB")}));
        settle();
        drainAll();
        key(KEY_PAGE_FPL);
        key(KEY_LINE5);
        ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
        ASSERT_NO_FATAL_FAILURE(cursorTo(via));
    }
    void cursorTo(const char* ident)
    {
        while (planView().editCursor > 0) key(KEY_OUTER_LEFT);
        for (int i = 0; i < kFpLegRows && rowIdent() != ident; ++i) key(KEY_OUTER_RIGHT);
        ASSERT_EQ(rowIdent(), ident);
    }
    static std::string rowIdent()
    {
        const PlanPage& p = planPage();
        return p.editCursor < p.editCount ? std::string(p.editRows[p.editCursor].fix1) : std::string();
    }
    // The identifiers of the modified plan's rows.
    static std::vector<std::string> planRows()
    {
        static DisplayLeg rows[kFpLegRows];
        uint8_t count = 0, revision = kNone;
        GetFpLegList(FLIGHT_MOD, rows, &count, &revision, kNone, 1, 1, 0, 1);
        std::vector<std::string> out;
        for (uint8_t i = 0; i < count && i < kFpLegRows; ++i) out.emplace_back(rows[i].fix1);
        return out;
    }
    static const PlanAirwayPick& pick() { return planPage().airway; }
    static bool previewPending() { return g2pTimer(planProc, TMR_PLAN_AIRWAY_PREVIEW)->armed != 0; }
    // Anything but the background drawn below the band of the title and the choice row (the
    // preview map and its range label; a whole redraw leaves it empty until the preview).
    static bool mapShown()
    {
        const DisplayContext* dc = gfxGetContext(CTX_FP);
        for (int32_t y = 50; y < dc->height; ++y)
            for (int32_t x = 0; x < dc->width; ++x)
                if (dc->show[y * dc->width + x] != 3) return true;
        return false;
    }
    // The function keys the page asked for since the last call: slot to label.
    std::map<int, std::string> softkeyLabels()
    {
        std::map<int, std::string> out;
        for (const Sent& s : drain(TASK_KEY)) {
            if (s.signal != SIG_SOFTKEY || s.payload.size() < 3 + kKeyLabelSize) continue;
            const char* label = reinterpret_cast<const char*>(s.payload.data() + 3);
            out[s.payload[0]] = std::string(label, strnlen(label, kKeyLabelSize));
        }
        return out;
    }

    TempDataDir dir_;
};

TEST_F(PlanAirwayTest, AWaypointOnOneAirwayOffersItAloneAndTheInnerKnobLeavesIt)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Modify", "", "|Wpt", "|Arwy", ""}));
    drainAll();
    key(KEY_LINE4);
    ASSERT_EQ(planView().step, PLAN_STEP_AIRWAY);
    EXPECT_EQ(pick().airwayCount, 1);
    EXPECT_EQ(pick().exitCount, 4) << "WPB to WPE";
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"V1", "", "", "", ""}));
    const std::map<int, std::string> keys = softkeyLabels();
    EXPECT_EQ(keys.at(1), "BACK");
    EXPECT_EQ(keys.at(2), "");
    EXPECT_EQ(keys.at(3), "");
    EXPECT_EQ(keys.at(4), "");

    advance(600);   // the first preview
    ASSERT_TRUE(mapShown());
    const DisplayContext* dc = gfxGetContext(CTX_FP);
    const std::vector<uint8_t> before(dc->show, dc->show + dc->width * dc->height);
    for (uint8_t k : {KEY_INNER_RIGHT, KEY_INNER_LEFT, KEY_INNER_RIGHT_FAST, KEY_CRSR}) key(k);
    EXPECT_EQ(pick().airwayIndex, 0);
    EXPECT_EQ(pick().exitIndex, 0);
    EXPECT_FALSE(previewPending()) << "nothing changed, nothing drawn";
    EXPECT_EQ(std::vector<uint8_t>(dc->show, dc->show + dc->width * dc->height), before);
    // A line key without an airway on it does nothing either.
    key(KEY_LINE3);
    EXPECT_EQ(pick().exitFocus, 0);
    EXPECT_FALSE(previewPending());
}

TEST_F(PlanAirwayTest, TheInnerKnobInTheAirwayColumnLoadsItsExitsFromTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPC"));
    key(KEY_LINE4);
    ASSERT_EQ(planView().step, PLAN_STEP_AIRWAY);
    ASSERT_EQ(pick().airwayCount, 6);

    // The exit column: steps along the first airway's exits, as far as they go.
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(pick().exitFocus, 1);
    EXPECT_EQ(pick().focus, 2);
    key(KEY_INNER_RIGHT);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(pick().exitIndex, pick().exitCount - 1);
    // Back in the airway column, each step loads that airway's exits and starts at the first.
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(pick().focus, 1);
    for (int i = 0; i < 5; ++i) key(KEY_INNER_RIGHT);
    EXPECT_EQ(pick().airwayIndex, 5);
    EXPECT_EQ(pick().exitIndex, 0);
    EXPECT_EQ(pick().exitCount, 4) << "V1 from WPC: WPA, WPB, WPD, WPE";
    EXPECT_EQ(pick().exitCount, AirwayExitCount());
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(pick().airwayIndex, 5) << "the last airway stays";
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(pick().exitIndex, 1);
    key(KEY_OUTER_LEFT);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(pick().airwayIndex, 4);
    EXPECT_EQ(pick().exitIndex, 0);
    EXPECT_EQ(pick().exitCount, 1) << "J5: WPS";
    EXPECT_EQ(AirwayExitEntryAt(0).waypoint, fpWaypoint("WPS").key);
}

TEST_F(PlanAirwayTest, TheSideMenuPagesTheAirwaysAndALineKeyPicksOne)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPC"));
    key(KEY_LINE4);
    ASSERT_EQ(pick().airwayCount, 6);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"J1", "J2", "J3", "J4", "More"}));
    key(KEY_INNER_RIGHT);   // J2: not the airway of line 1

    // "More" pages the names and picks nothing.
    key(KEY_LINE5);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"J5", "V1", "", "", "Main"}));
    EXPECT_EQ(pick().airwayIndex, 1);
    EXPECT_EQ(pick().exitFocus, 0);
    // An empty line picks nothing.
    key(KEY_LINE3);
    EXPECT_EQ(pick().airwayIndex, 1);
    EXPECT_EQ(pick().exitFocus, 0);
    // A name: that airway, its exits from the first, the exit column focused.
    key(KEY_LINE2);
    EXPECT_EQ(pick().airwayIndex, 5);
    EXPECT_EQ(pick().exitIndex, 0);
    EXPECT_EQ(pick().exitCount, 4);
    EXPECT_EQ(pick().exitFocus, 1);
    EXPECT_EQ(pick().focus, 2);
    EXPECT_TRUE(previewPending());
    // "Main" goes back to the first names.
    key(KEY_LINE5);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"J1", "J2", "J3", "J4", "More"}));
    key(KEY_LINE4);
    EXPECT_EQ(pick().airwayIndex, 3);
    EXPECT_EQ(pick().exitCount, 1);
}

TEST_F(PlanAirwayTest, TheInformationPageShowsTheExitWhileItsColumnHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    key(KEY_LINE4);
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);   // exit WPC
    const uint32_t exit = AirwayExitEntryAt(pick().exitIndex).waypoint;
    ASSERT_EQ(exit, fpWaypoint("WPC").key);
    drainAll();
    key(KEY_INFO);
    EXPECT_EQ(planView().state, 3);
    WaypointRef shown{};
    for (const Sent& s : drain(TASK_INFO))
        if (s.signal == SIG_SHOW_WAYPOINT && s.payload.size() >= sizeof shown)
            std::memcpy(&shown, s.payload.data(), sizeof shown);
    EXPECT_EQ(shown.key, exit);
    // The preview comes due under the information page; the pick is back as it was with FPL.
    advance(600);
    EXPECT_FALSE(previewPending());
    key(KEY_PAGE_FPL);
    EXPECT_EQ(planView().state, 2);
    EXPECT_EQ(planView().step, PLAN_STEP_AIRWAY);
    EXPECT_TRUE(mapShown());

    // The airway column: the cursor row's waypoint.
    key(KEY_OUTER_LEFT);
    drainAll();
    key(KEY_INFO);
    for (const Sent& s : drain(TASK_INFO))
        if (s.signal == SIG_SHOW_WAYPOINT && s.payload.size() >= sizeof shown)
            std::memcpy(&shown, s.payload.data(), sizeof shown);
    EXPECT_EQ(shown.key, fpWaypoint("WPA").key);
}

TEST_F(PlanAirwayTest, ThreeQuickKnobStepsDrawOnePreviewHalfASecondAfterTheLast)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    key(KEY_LINE4);
    EXPECT_FALSE(mapShown()) << "the map area stays empty until the preview";
    advance(600);
    ASSERT_TRUE(mapShown());
    key(KEY_OUTER_RIGHT);   // the exit column: only the band is drawn again, the map stays
    EXPECT_TRUE(mapShown());
    advance(600);

    key(KEY_INNER_RIGHT);
    EXPECT_FALSE(mapShown());
    advance(200);
    key(KEY_INNER_RIGHT);
    advance(200);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(pick().exitIndex, 3);
    advance(480);   // the first two steps' previews would have come by now
    EXPECT_FALSE(mapShown());
    EXPECT_TRUE(previewPending());
    advance(30);
    EXPECT_TRUE(mapShown());
    EXPECT_FALSE(previewPending()) << "one preview, nothing more to come";
}

TEST_F(PlanAirwayTest, BackLeavesThePlanAsItWasAndCancelsThePendingPreview)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    const std::vector<std::string> plan = planRows();
    key(KEY_LINE4);
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);
    ASSERT_TRUE(previewPending());
    key(KEY_FN_BACK);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
    EXPECT_FALSE(previewPending());
    EXPECT_EQ(planRows(), plan);
    EXPECT_EQ(rowIdent(), "WPA");
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Modify", "", "|Wpt", "|Arwy", ""}));
    advance(2000);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
}

TEST_F(PlanAirwayTest, EnterInsertsTheSegmentAndModifyReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    key(KEY_LINE4);
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);   // exit WPC
    key(KEY_ENTER);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
    EXPECT_FALSE(previewPending());
    const std::vector<std::string> inserted = planRows();
    ASSERT_GE(inserted.size(), 6u);
    EXPECT_NE(std::find(inserted.begin(), inserted.end(), "WPC"), inserted.end());
    EXPECT_EQ(inserted.back(), "BBBB");
    EXPECT_NE(std::find(inserted.begin(), inserted.end(), "V1"), inserted.end()) << "the airway's row";

    // The airway row: "Modify" starts the pick with the airways of its entry, WPA.
    ASSERT_NO_FATAL_FAILURE(cursorTo("V1"));
    EXPECT_EQ(menuLabels()[0], "Modify");
    EXPECT_EQ(menuLabels()[3], "|Arwy");
    key(KEY_LINE1);
    ASSERT_EQ(planView().step, PLAN_STEP_AIRWAY_MODIFY);
    EXPECT_EQ(pick().airwayCount, 1);
    key(KEY_OUTER_RIGHT);
    for (int i = 0; i < 3; ++i) key(KEY_INNER_RIGHT);   // exit WPE
    key(KEY_ENTER);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
    const std::vector<std::string> modified = planRows();
    EXPECT_NE(std::find(modified.begin(), modified.end(), "WPE"), modified.end());
    EXPECT_EQ(std::count(modified.begin(), modified.end(), "V1"), 1) << "replaced, not added";
}

TEST_F(PlanAirwayTest, AFullPlanShowsTheBoxAndClrReturnsToTheListUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(editWith("WPA"));
    // Waypoints after the origin until no leg is free.
    const char* fill[] = {"WPD", "WPE"};
    for (int i = 0; i < kFreeLegSlots + 5; ++i)
        if (InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint(fill[i % 2])) == kNone) break;
    fpRemoveDiscontinuities(FLIGHT_MOD);
    advance(1100);   // the list follows the plan
    ASSERT_NO_FATAL_FAILURE(cursorTo("WPA"));
    while (InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint("WPD")) != kNone) {}
    advance(1100);
    ASSERT_EQ(rowIdent(), "WPA");
    const std::vector<std::string> plan = planRows();

    key(KEY_LINE4);
    key(KEY_ENTER);
    EXPECT_EQ(planView().step, PLAN_STEP_FULL);
    EXPECT_EQ(planView().boxOpen, 1);
    EXPECT_EQ(planRows(), plan);
    key(KEY_ENTER);
    EXPECT_EQ(planView().boxOpen, 1) << "only CLR closes it";
    key(KEY_CLR);
    EXPECT_EQ(planView().boxOpen, 0);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
    EXPECT_EQ(planRows(), plan);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Modify", "", "|Wpt", "|Arwy", ""}));
}

// The airway lines of the modify menu by row kind and flags: "|Arwy" where the row lets an airway
// start from a waypoint that has one, "Modify" on an airway row.
TEST_F(PlanAirwayTest, TheModifyMenuOffersAirwaysWhereTheRowAllowsThem)
{
    const uint32_t onAirway = fpWaypoint("WPA").key, offAirway = fpWaypoint("AAAA").key;
    struct Case {
        const char* name;
        int32_t kind;
        int32_t insert, airway;
        uint32_t key;
        bool destination;
        const char* line1;
        const char* line4;
    } cases[] = {
        {"waypoint", LEG_TF, 1, 1, onAirway, false, "", "|Arwy"},
        {"initial fix", LEG_IF, 1, 1, onAirway, false, "", "|Arwy"},
        {"origin", DLK_ORGN, 1, 1, onAirway, false, "", "|Arwy"},
        {"course to a fix", LEG_CF, 1, 1, onAirway, false, "", "|Arwy"},
        {"obs", DLK_OBS, 1, 1, onAirway, false, "", "|Arwy"},
        {"airway", DLK_ARWY, 1, 1, onAirway, false, "Modify", "|Arwy"},
        {"airway without insert", DLK_ARWY, 0, 0, onAirway, false, "Modify", ""},
        {"departure without the airway flag", DLK_DPRT, 1, 0, onAirway, false, "", "|Arwy"},
        {"departure at a fix without airways", DLK_DPRT, 1, 0, offAirway, false, "", ""},
        {"no insert", LEG_TF, 0, 1, onAirway, false, "", ""},
        {"no airway flag", LEG_TF, 1, 0, onAirway, false, "", ""},
        {"fix without airways", LEG_TF, 1, 1, offAirway, false, "", ""},
        {"last row taken as the destination", LEG_CF, 1, 1, onAirway, true, "", ""},
        {"destination", DLK_DEST, 1, 1, onAirway, false, "", ""},
        {"arrival", DLK_ARVL, 1, 1, onAirway, false, "", ""},
        {"approach", DLK_APPR, 1, 1, onAirway, false, "", ""},
        {"discontinuity", LEG_DSC, 1, 1, onAirway, false, "", ""},
        {"header", DLK_HEAD, 1, 1, onAirway, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayLeg row{};
        row.kind = c.kind;
        row.insert = c.insert;
        row.airway = c.airway;
        row.key = c.key;
        uint8_t actions[5] = {};
        const char* labels[5] = {"", "", "", "", ""};
        planAirwayMenuLines(row, c.destination, actions, labels);
        EXPECT_STREQ(labels[0], c.line1);
        EXPECT_STREQ(labels[3], c.line4);
        EXPECT_EQ(actions[0], *c.line1 ? PLAN_ACT_MODIFY_AIRWAY : PLAN_ACT_NONE);
        EXPECT_EQ(actions[3], *c.line4 ? PLAN_ACT_INSERT_AIRWAY : PLAN_ACT_NONE);
        for (int line : {1, 2, 4}) EXPECT_STREQ(labels[line], "");
    }
}

}  // namespace
