// The procedure page with its process (and the flight-plan page's, for the hosted selection) on
// the test thread and the manual clock, over a small database: the main page without a plan,
// the label pages of a departure with eight runways, the approach types (NDB among them), the
// preview delay, EXEC and VTF with their boxes, the hosted selection's answers, and a plan too
// full for the procedure the plan page inserts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "db_format.h"
#include "file.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_lib.h"
#include "fp_plan.h"
#include "hosttask.h"
#include "info.h"
#include "key_codes.h"
#include "menu.h"
#include "navdb_image.h"
#include "p_key.h"
#include "p_plan.h"
#include "p_proc.h"
#include "plan_page.h"
#include "proc_page.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

// AAAA: four runways (eight ends), each end with its own departure runway transition, an
// arrival, and an RNAV and an NDB approach. BBBB: an arrival and an RNAV approach.
const char* kProcPageSource = R"({"database": {"enabled_mask": 1},
  "airports": [
   {"ident": "AAAA", "name": "ALPHA", "city": "A", "lat": 10.0, "lon": 10.0, "elev": 100, "region": "US-WA",
    "mask": 1, "public": true,
    "runways": [
     {"first": "01", "second": "19", "length_ft": 6000, "width_ft": 100, "surface": "hard", "ends": [[9.99, 10.0], [10.01, 10.0]]},
     {"first": "05", "second": "23", "length_ft": 6000, "width_ft": 100, "surface": "hard", "ends": [[9.99, 9.99], [10.01, 10.01]]},
     {"first": "09", "second": "27", "length_ft": 6000, "width_ft": 100, "surface": "hard", "ends": [[10.0, 9.99], [10.0, 10.01]]},
     {"first": "13", "second": "31", "length_ft": 6000, "width_ft": 100, "surface": "hard", "ends": [[10.01, 9.99], [9.99, 10.01]]}],
    "departures": [
     {"ident": "DEPA1", "runways": [
       {"runway": "01", "legs": [{"pt": "CA", "course": 10.0, "alt1": {"ft": 1500}}]},
       {"runway": "05", "legs": [{"pt": "CA", "course": 50.0, "alt1": {"ft": 1500}}]},
       {"runway": "09", "legs": [{"pt": "CA", "course": 90.0, "alt1": {"ft": 1500}}]},
       {"runway": "13", "legs": [{"pt": "CA", "course": 130.0, "alt1": {"ft": 1500}}]},
       {"runway": "19", "legs": [{"pt": "CA", "course": 190.0, "alt1": {"ft": 1500}}]},
       {"runway": "23", "legs": [{"pt": "CA", "course": 230.0, "alt1": {"ft": 1500}}]},
       {"runway": "27", "legs": [{"pt": "CA", "course": 270.0, "alt1": {"ft": 1500}}]},
       {"runway": "31", "legs": [{"pt": "CA", "course": 310.0, "alt1": {"ft": 1500}}]}],
      "common": [{"pt": "DF", "fix": "int:WPA"}, {"pt": "TF", "fix": "int:WPB"}],
      "transitions": [{"name": "WPC", "legs": [{"pt": "TF", "fix": "int:WPC"}]}]}],
    "arrivals": [{"ident": "ARRA1", "runway": "ALL", "common": [{"pt": "IF", "fix": "int:WPB"}, {"pt": "TF", "fix": "int:WPA"}]}],
    "approaches": [
     {"type": "rnav", "runway": "27", "gps": true, "final": [{"pt": "IF", "fix": "int:WPA", "iaf": true}, {"pt": "TF", "fix": "int:WPB"}]},
     {"type": "ndb", "runway": "09", "final": [{"pt": "IF", "fix": "ndb:AN"}, {"pt": "TF", "fix": "int:WPA"}]}]},
   {"ident": "BBBB", "name": "BRAVO", "city": "B", "lat": 10.0, "lon": 12.0, "elev": 100, "region": "US-WA",
    "mask": 1, "public": true,
    "runways": [{"first": "09", "second": "27", "length_ft": 6000, "width_ft": 100, "surface": "hard", "ends": [[12.0, 11.99], [12.0, 12.01]]}],
    "arrivals": [{"ident": "ARRB1", "runway": "ALL", "common": [{"pt": "IF", "fix": "int:WPC"}, {"pt": "TF", "fix": "int:WPD"}],
                  "transitions": [{"name": "WPB", "legs": [{"pt": "IF", "fix": "int:WPB"}, {"pt": "TF", "fix": "int:WPC"}]}]}],
    "approaches": [
     {"type": "rnav", "runway": "09", "gps": true, "final": [{"pt": "IF", "fix": "int:WPD", "iaf": true}, {"pt": "TF", "fix": "int:WPE"}],
      "transitions": [{"name": "WPC", "legs": [{"pt": "IF", "fix": "int:WPC", "iaf": true}, {"pt": "TF", "fix": "int:WPD"}]}]}]}],
  "ndbs": [{"ident": "AN", "name": "ALPHA NDB", "freq_khz": 350.0, "lat": 10.02, "lon": 9.95, "class": "mid", "region": "US-WA"}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.3, "region": "US-WA"}, {"ident": "WPB", "lat": 10.0, "lon": 10.6, "region": "US-WA"},
                    {"ident": "WPC", "lat": 10.0, "lon": 10.9, "region": "US-WA"}, {"ident": "WPD", "lat": 10.0, "lon": 11.5, "region": "US-WA"},
                    {"ident": "WPE", "lat": 10.0, "lon": 11.8, "region": "US-WA"}]})";

std::vector<uint8_t> word(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

class ProcPageTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kProcPageSource));
        CreateFlightSemaphores();
        actAsTask(TASK_PROC);
        if (withPlanPage()) {
            run({&planProc, &procProc});
            send(TASK_PLAN, SIG_PLAN_DB_STATUS, word(1), 0);
        } else {
            // Without the plan page the test starts the flight-plan manager as that page does.
            if (startsInSetUp()) run({&procProc});
            LoadLibraryFiles();
            FpInit(1);
            if (!startsInSetUp()) return;
        }
        send(TASK_PROC, SIG_PROC_DB_READY, {}, 0);
        settle();
        drainAll();
    }
    // The plan page's process runs too (hosted selections); otherwise what the procedure page
    // sends it stays in its queue.
    virtual bool withPlanPage() const { return false; }
    // False: the test starts the procedure page itself (without the plan page), and tells it that
    // the database is ready.
    virtual bool startsInSetUp() const { return true; }
    void TearDown() override
    {
        hostSetCurrentTask("");
        UiProcessTest::TearDown();
    }
    void procKey(uint8_t code) { pageKey(TASK_PROC, code); }
    // AAAA WPA BBBB in the modified plan (the discontinuity of the insert deleted).
    void modifiedPlan()
    {
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, fpWaypoint("AAAA")), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, fpWaypoint("BBBB")), 1);
        ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint("WPA")), kNone);
        fpRemoveDiscontinuities(FLIGHT_MOD);
    }
    void activePlan()
    {
        modifiedPlan();
        ExecMod();
        settle();
        drainAll();
    }
    using Softkey = SentSoftkey;
    static MenuState menu()
    {
        MenuState m{};
        menuSave(&m);
        return m;
    }
    std::vector<int32_t> signalsTo(int32_t task)
    {
        std::vector<int32_t> out;
        for (const Sent& s : drain(task)) out.push_back(s.signal);
        return out;
    }

    // The name of the selection the page holds (GetProcName).
    static std::string selectedName()
    {
        if (!planLockSelection()) {
            ADD_FAILURE() << "the selection lock";
            return "";
        }
        ProcData d{};
        procGetSelectedData(&d);
        planUnlockSelection();
        char name[48] = "";
        GetProcName(d, name, sizeof name);
        return name;
    }

    static bool hasSelection(const uint8_t (&record)[kSelectionSize])
    {
        for (size_t i = 1; i < kSelectionSize; ++i)
            if (record[i] != 0) return true;
        return false;
    }

    TempDataDir dir_;
};

class HostedProcTest : public ProcPageTest {
protected:
    bool withPlanPage() const override { return true; }
    // FPL on the plan page's thread, then the catalogue's modified plan in edit mode with the
    // cursor on `row` (kLastRow: the last row, the destination).
    static constexpr int kLastRow = -1;
    PlanPage& editRow(int row)
    {
        actAsTask(TASK_PLAN);
        pageKey(TASK_PLAN, KEY_PAGE_FPL);
        PlanPage& p = planPage();
        p.mode = PLAN_MODE_EDIT;
        p.catalogRow = planRebuildCatalog(FLIGHT_MOD);
        planRelist(kNone);
        p.editCursor = static_cast<uint8_t>(row == kLastRow ? p.editCount - 1 : row);
        planShowSelected();
        return p;
    }
};

TEST_F(ProcPageTest, WithoutAPlanThePageSaysNoOriginAndNoDestinationAndItsLineKeysDoNothing)
{
    procKey(KEY_PAGE_PROC);
    const ProcView v = procView();
    EXPECT_EQ(v.state, PROC_SHOWN);
    EXPECT_EQ(v.rowCount, 0);
    EXPECT_EQ(v.useModified, 0);
    EXPECT_EQ(menuLabels(), std::vector<std::string>(5, "")) << "blank line keys without a plan";
    const std::map<int, Softkey> keys = softkeys();
    ASSERT_EQ(keys.size(), 4u);
    for (const auto& [slot, k] : keys) EXPECT_EQ(k.state, SOFTKEY_BLANK) << "function key " << slot;
    DisplayContext* dc = gfxGetContext(CTX_PROC);
    EXPECT_TRUE(gfxContextVisible(dc));
    // The two groups' texts in colour 7 ("____", "no origin", "no destination") and the headings in 39.
    EXPECT_TRUE(contextHasColour(dc, 7, 25, 45)) << "no origin";
    EXPECT_TRUE(contextHasColour(dc, 39, 5, 20)) << "Origin";
    for (uint8_t k : {KEY_LINE1, KEY_LINE2, KEY_LINE3, KEY_LINE4, KEY_LINE5, KEY_FN_EXEC, KEY_FN_VTF}) {
        procKey(k);
        EXPECT_EQ(procView().sub, PROC_PAGE_MAIN) << "key " << int(k);
    }
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    // A page-group key hides it.
    procKey(KEY_PAGE_FPL);
    EXPECT_EQ(procView().state, PROC_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(dc));
}

TEST_F(ProcPageTest, EightRunwaysArePagedFourAtATimeWithMoreAndMain)
{
    activePlan();
    procKey(KEY_PAGE_PROC);
    EXPECT_EQ(procView().available, uint32_t(PROC_HAS_ORIGIN_APPROACH | PROC_HAS_DEPARTURE | PROC_HAS_ARRIVAL |
                                             PROC_HAS_DEST_APPROACH));
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Appch", "Depart", "Arrival", "Appch", "Select"}));
    procKey(KEY_LINE2);
    ProcView v = procView();
    ASSERT_EQ(v.sub, PROC_PAGE_DEPARTURE);
    ASSERT_EQ(v.runways, 8);
    EXPECT_EQ(v.listPage, 1);
    const std::vector<std::string> first = menuLabels();
    EXPECT_EQ(first[4], "More");
    procKey(KEY_LINE5);
    const std::vector<std::string> second = menuLabels();
    EXPECT_EQ(procView().firstIndex, 4);
    EXPECT_EQ(second[4], "Main");
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(first[i].empty());
        EXPECT_FALSE(second[i].empty());
        EXPECT_NE(first[i], second[i]) << "names five to eight on the second page";
    }
    // A line key of the second page picks runway five to eight; the cursor goes to the procedure.
    procKey(KEY_LINE3);
    v = procView();
    EXPECT_EQ(v.runway, 6);
    EXPECT_EQ(v.field, 1);
    procKey(KEY_LINE5);
    EXPECT_EQ(procView().firstIndex, 0);
    EXPECT_EQ(menuLabels(), first) << "Main returns to the first four";
    // The function keys of a selection page: BACK and three blanks; BACK goes to the main page.
    softkeys();
    procKey(KEY_FN_BACK);
    EXPECT_EQ(procView().sub, PROC_PAGE_MAIN);
}

TEST_F(ProcPageTest, TheApproachTypesListTheirOwnApproachesAndNdbListsTheNdbApproach)
{
    activePlan();
    procKey(KEY_PAGE_PROC);
    procKey(KEY_LINE1);   // the origin approach page
    ASSERT_EQ(procView().sub, PROC_PAGE_ORIGIN_APPROACH);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Modify", "Load", "", "", ""}));
    procKey(KEY_LINE1);   // Modify: the approaches of AAAA
    ASSERT_EQ(procView().sub, PROC_PAGE_APPROACH);
    struct Case {
        const char* name;
        uint8_t line;
        uint8_t approaches;
    } const cases[] = {{"GPS", KEY_LINE1, 1}, {"ILS", KEY_LINE2, 0}, {"VOR", KEY_LINE4, 0}, {"NDB", KEY_LINE5, 1}};
    for (const Case& c : cases) {
        procKey(c.line);
        const ProcView v = procView();
        EXPECT_EQ(v.approachType, KEY_LINE1 - c.line) << c.name;
        EXPECT_EQ(v.procedures, c.approaches) << c.name;
        EXPECT_EQ(menu().attributes[KEY_LINE1 - c.line], MENU_INVERSE) << c.name << " highlighted";
    }
    const std::string name = selectedName();
    EXPECT_EQ(name.rfind("NDB", 0), 0u) << name;
    // ENTER for the origin stores the approach in the modified plan and returns to page 5.
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().sub, PROC_PAGE_ORIGIN_APPROACH);
    EXPECT_EQ(procView().state, PROC_SHOWN);
    EXPECT_EQ(procView().useModified, 1);
    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_TRUE(hasSelection(s.storedApproach));
    // "Load": the origin becomes the destination with the stored approach, and the plan page
    // takes over.
    drainAll();
    procKey(KEY_LINE2);
    EXPECT_EQ(procView().state, PROC_HIDDEN);
    EXPECT_EQ(signalsTo(TASK_PLAN), std::vector<int32_t>{SIG_SHOW_PLAN});
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_EQ(s.destination.key, fpWaypoint("AAAA").key);
    EXPECT_TRUE(hasSelection(s.approach));
    EXPECT_FALSE(hasSelection(s.storedApproach)) << "the stored approach was used";
    // BACK from page 5 to the main page.
    procKey(KEY_PAGE_PROC);
    procKey(KEY_LINE1);
    ASSERT_EQ(procView().sub, PROC_PAGE_ORIGIN_APPROACH);
    procKey(KEY_FN_BACK);
    EXPECT_EQ(procView().sub, PROC_PAGE_MAIN);
}

// A loaded approach with its transition ("RNAV(GPS) 09" and "WPC") is named on the main page in
// the room left of the side menu: no letter of the names (colour 7) lies under a label box.
TEST_F(ProcPageTest, ProcedureNamesOnTheMainPageEndBeforeTheSideMenu)
{
    activePlan();
    procKey(KEY_PAGE_PROC);
    procKey(KEY_LINE4);   // the destination's approaches, the transition WPC
    procKey(KEY_OUTER_RIGHT);
    procKey(KEY_INNER_RIGHT);
    const std::string name = selectedName();
    procKey(KEY_ENTER);
    ASSERT_EQ(procView().state, PROC_HIDDEN);
    procKey(KEY_PAGE_PROC);
    ASSERT_EQ(procView().sub, PROC_PAGE_MAIN);
    const DisplayContext* dc = gfxGetContext(CTX_PROC);
    TextStyle large = procPage().main;
    ASSERT_GT(gfxTextWidth(name.c_str(), large), 150) << name << ": too wide for the room in the page's font";
    const MenuState m = menu();
    int32_t boxes = 0;
    for (int32_t i = 0; i < kMenuLabelCount; ++i) {
        MenuBox b{};
        if (!menuLabelBox(m, i, &b)) continue;
        ++boxes;
        EXPECT_EQ(contextColourCount(dc, 7, b.x - dc->x, b.y - dc->y, b.x - dc->x + b.width - 1, b.y - dc->y + b.height - 1), 0)
            << name << ": under the box of " << m.labels[i];
    }
    EXPECT_EQ(boxes, 5);
}

TEST_F(ProcPageTest, ThePreviewIsBuiltASecondAfterTheLastChangeOrAtOnceWhenTheFieldMoves)
{
    activePlan();
    procKey(KEY_PAGE_PROC);
    procKey(KEY_LINE2);
    ASSERT_EQ(procView().previewState, PROC_PREVIEW_PENDING);
    advance(600);
    procKey(KEY_INNER_RIGHT);   // a new runway: the delay starts again
    EXPECT_EQ(procView().runway, 1);
    advance(600);
    EXPECT_EQ(procView().previewState, PROC_PREVIEW_PENDING);
    advance(500);
    EXPECT_EQ(procView().previewState, PROC_PREVIEW_BUILT);
    EXPECT_GT(procPage().preview.header.legCount, 0);
    // Past the last value the value stays.
    for (int i = 0; i < 10; ++i) procKey(KEY_INNER_RIGHT);
    EXPECT_EQ(procView().runway, 7);
    for (int i = 0; i < 10; ++i) procKey(KEY_INNER_LEFT);
    EXPECT_EQ(procView().runway, 0);
    EXPECT_EQ(procView().previewState, PROC_PREVIEW_PENDING);
    procKey(KEY_OUTER_RIGHT);
    EXPECT_EQ(procView().field, 1);
    EXPECT_EQ(procView().previewState, PROC_PREVIEW_BUILT) << "the field cursor cuts the delay short";
}

TEST_F(ProcPageTest, ExecAndVtfAskFirstAndActOnEnterOnly)
{
    activePlan();
    modifiedPlan();
    procKey(KEY_PAGE_PROC);
    EXPECT_EQ(procView().useModified, 1);
    std::map<int, Softkey> keys = softkeys();
    EXPECT_EQ(keys[2].label, "EXEC");
    EXPECT_EQ(keys[2].code, KEY_FN_EXEC);
    EXPECT_EQ(keys[4].state, SOFTKEY_BLANK) << "no VTF outside the terminal area";
    DisplayContext* box = gfxGetContext(CTX_CONFIRM);

    // EXEC: CLR keeps the modified plan; ENTER replaces the active plan with it.
    procKey(KEY_FN_EXEC);
    EXPECT_EQ(procView().sub, PROC_PAGE_POPUP);
    EXPECT_TRUE(gfxContextVisible(box));
    const ProcBoxLines exec = procExecBox();
    EXPECT_EQ(exec.count, 5);
    EXPECT_STREQ(exec.line[0], "Replace Active");
    EXPECT_STREQ(exec.line[1], "with Modified?");
    EXPECT_STREQ(exec.line[3], "ENTER for Yes,");
    EXPECT_STREQ(exec.line[4], "CLR for No");
    procKey(KEY_LINE2);
    EXPECT_EQ(procView().sub, PROC_PAGE_POPUP) << "other keys wait for ENTER or CLR";
    procKey(KEY_CLR);
    EXPECT_EQ(procView().sub, PROC_PAGE_MAIN);
    EXPECT_FALSE(gfxContextVisible(box));
    EXPECT_EQ(procView().useModified, 1);
    procKey(KEY_FN_EXEC);
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().sub, PROC_PAGE_MAIN);
    EXPECT_EQ(procView().useModified, 0);
    EXPECT_FALSE(gfxContextVisible(box));
    EXPECT_EQ(procView().state, PROC_SHOWN);

    // VTF: only within the terminal area of the destination and with an approach in the active plan.
    procKey(KEY_LINE4);   // the destination's approach, loaded into the plan (to the plan page)
    ASSERT_EQ(procView().sub, PROC_PAGE_APPROACH);
    ASSERT_GT(procView().procedures, 0);
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().state, PROC_HIDDEN);
    const std::vector<Sent> toPlan = drain(TASK_PLAN);
    ASSERT_FALSE(toPlan.empty());
    EXPECT_EQ(toPlan.back().signal, SIG_SHOW_PLAN);
    ExecMod();
    drainAll();
    procKey(KEY_PAGE_PROC);
    procKey(KEY_FN_VTF);
    EXPECT_EQ(procView().sub, PROC_PAGE_MAIN) << "not in the terminal area";
    send(TASK_PROC, SIG_TERMINAL_DESTINATION, word(1), makePid(TASK_NAVEXE, 0));
    settle();
    procKey(KEY_PAGE_PROC);
    keys = softkeys();
    EXPECT_EQ(keys[4].label, "VTF");
    EXPECT_EQ(keys[4].code, KEY_FN_VTF);
    procKey(KEY_FN_VTF);
    EXPECT_EQ(procView().sub, PROC_PAGE_POPUP);
    const ProcBoxLines vtf = procVtfBox();
    EXPECT_EQ(vtf.count, 6);
    EXPECT_STREQ(vtf.line[0], "Activate VTF");
    EXPECT_STREQ(vtf.line[1], "for Approach?");
    EXPECT_STREQ(vtf.line[4], "ENTER for Yes,");
    EXPECT_STREQ(vtf.line[5], "CLR for No");
    drainAll();
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().state, PROC_HIDDEN);
    bool toMap = false;
    for (const Sent& s : drain(TASK_UI_MAI))
        if (s.signal == SIG_RETURN_FOCUS && !s.payload.empty() && s.payload[0] == 15) toMap = true;
    EXPECT_TRUE(toMap) << "the map gets the focus after VTF";
}

// The alternate page: "Modify" enters an alternate (the entry starts on the destination), ENTER
// sets it in the modified plan; "Load" makes it the destination and hands over to the plan page.
TEST_F(ProcPageTest, TheAlternateIsEnteredThenLoadedAsTheDestination)
{
    activePlan();
    procKey(KEY_PAGE_PROC);
    procKey(KEY_LINE5);
    ASSERT_EQ(procView().sub, PROC_PAGE_ALTERNATE);
    procKey(KEY_LINE2);   // Load without an alternate: nothing
    EXPECT_EQ(procView().state, PROC_SHOWN);
    procKey(KEY_LINE1);
    ASSERT_EQ(procView().sub, PROC_PAGE_ALTERNATE_ENTRY);
    procKey(KEY_FN_BACK);
    EXPECT_EQ(procView().sub, PROC_PAGE_ALTERNATE);
    procKey(KEY_LINE1);
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().sub, PROC_PAGE_ALTERNATE);
    EXPECT_EQ(procView().useModified, 1);
    EXPECT_EQ(procPage().summary.alternate.key, fpWaypoint("BBBB").key);
    drainAll();
    procKey(KEY_LINE2);
    EXPECT_EQ(procView().state, PROC_HIDDEN);
    const std::vector<int32_t> toPlan = signalsTo(TASK_PLAN);
    EXPECT_EQ(toPlan, std::vector<int32_t>{SIG_SHOW_PLAN});
    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_EQ(s.alternate.key, 0u) << "the alternate became the destination";
}

// A load into a modified plan without free legs changes nothing and says "Flight Plan Full" on
// this page; only CLR closes it, back to the selection.
TEST_F(ProcPageTest, ALoadIntoAFullPlanSaysSoAndKeepsTheSelection)
{
    modifiedPlan();
    int inserted = 0;
    while (inserted < 400 && InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint(inserted % 2 ? "WPB" : "WPC")) != kNone)
        ++inserted;
    ASSERT_LT(inserted, 400);
    procKey(KEY_PAGE_PROC);
    ASSERT_EQ(procView().useModified, 1);
    procKey(KEY_LINE4);
    ASSERT_EQ(procView().sub, PROC_PAGE_APPROACH);
    ASSERT_GT(procView().procedures, 0);
    drainAll();
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().sub, PROC_PAGE_POPUP);
    EXPECT_EQ(procView().state, PROC_SHOWN);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    const ProcBoxLines box = procPlanFullBox();
    EXPECT_STREQ(box.line[0], "Flight Plan Full");
    EXPECT_STREQ(box.line[3], "CLR to Exit");
    EXPECT_TRUE(signalsTo(TASK_PLAN).empty()) << "no hand-over to the plan page";
    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_FALSE(hasSelection(s.approach));
    procKey(KEY_ENTER);
    EXPECT_EQ(procView().sub, PROC_PAGE_POPUP) << "only CLR closes it";
    procKey(KEY_CLR);
    EXPECT_EQ(procView().sub, PROC_PAGE_APPROACH);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
}

// The page's start is marked once, as it takes its SIG_INIT (ProcNoop's trace), however the PROC
// key and the database's readiness fall around it; opening, hiding and the watchdog's timer mark
// nothing more.
struct ProcStartTiming {
    const char* name;
    bool keyBeforeStart;      // the PROC key queued before the process starts (saved until SIG_INIT)
    bool readyBeforeStart;    // the database's readiness queued before the process starts
    bool keyBeforeReady;      // the PROC key while the page waits for the database
};
void PrintTo(const ProcStartTiming& t, std::ostream* os) { *os << t.name; }

class ProcStartTest : public ProcPageTest, public ::testing::WithParamInterface<ProcStartTiming> {
protected:
    bool startsInSetUp() const override { return false; }
    size_t starts() const
    {
        size_t n = 0;
        for (const RecordedReport& r : reports_.all()) n += r.text == "ProcNoop" ? 1 : 0;
        return n;
    }
    // Queued without running the page.
    void queueKey(uint8_t code) { send(TASK_PROC, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1)); }
    void ready() { send(TASK_PROC, SIG_PROC_DB_READY, {}, 0); }

    ReportRecorder reports_;   // from before the process starts
};

TEST_P(ProcStartTest, ThePageMarksItsStartOnce)
{
    const ProcStartTiming& t = GetParam();
    if (t.keyBeforeStart) queueKey(KEY_PAGE_PROC);
    if (t.readyBeforeStart) ready();
    EXPECT_EQ(starts(), 0u);
    run({&procProc});
    EXPECT_EQ(starts(), 1u);
    if (t.keyBeforeReady) queueKey(KEY_PAGE_PROC);
    if (!t.readyBeforeStart) ready();
    settle();
    EXPECT_EQ(procView().state, t.keyBeforeStart || t.keyBeforeReady ? PROC_SHOWN : PROC_HIDDEN);
    queueKey(KEY_PAGE_PROC);
    queueKey(KEY_PAGE_FPL);
    queueKey(KEY_PAGE_PROC);
    settle();
    advance(5000);
    EXPECT_EQ(procView().state, PROC_SHOWN);
    EXPECT_EQ(starts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, ProcStartTest,
    ::testing::Values(ProcStartTiming{"KeyAndReadyBeforeTheStart", true, true, false},
                      ProcStartTiming{"KeyWhileWaitingForTheDatabase", false, false, true},
                      ProcStartTiming{"ReadyBeforeTheStartKeyAfter", false, true, false},
                      ProcStartTiming{"NoKeyUntilReady", false, false, false}),
    [](const ::testing::TestParamInfo<ProcStartTiming>& info) { return std::string(info.param.name); });

TEST_F(ProcPageTest, AHostedBackAnswersProcDoneThenKeyDoneAndOtherKeysKeyDoneOnly)
{
    activePlan();
    ProcData record{};
    record.kind = PROC_ARRIVAL;
    record.airportKey = fpWaypoint("BBBB").key;
    actAsTask(TASK_PLAN);
    ASSERT_TRUE(planLockSelection());
    procSelectFromPlan(gfxGetContext(CTX_FP), record, 0);
    planUnlockSelection();
    ProcView v = procView();
    EXPECT_EQ(v.hosted, 1);
    EXPECT_EQ(v.sub, PROC_PAGE_ARRIVAL);
    EXPECT_EQ(v.state, PROC_HIDDEN) << "the page itself stays hidden";
    EXPECT_EQ(v.previewState, PROC_PREVIEW_BUILT) << "a hosted start draws its preview at once";
    EXPECT_EQ(menuLabels()[0], "ARRB1");
    drainAll();

    send(TASK_PROC, SIG_PROC_KEY, {KEY_OUTER_RIGHT}, makePid(TASK_PLAN, 1));
    settle();
    EXPECT_EQ(signalsTo(TASK_PLAN), std::vector<int32_t>{SIG_PROC_KEY_DONE});
    EXPECT_EQ(procView().field, 1) << "the runway field";
    send(TASK_PROC, SIG_PROC_KEY, {KEY_FN_BACK}, makePid(TASK_PLAN, 1));
    settle();
    EXPECT_EQ(signalsTo(TASK_PLAN), (std::vector<int32_t>{SIG_PROC_DONE, SIG_PROC_KEY_DONE}));
    EXPECT_EQ(procView().hosted, 0);
    // A key after the end is still answered and changes nothing.
    send(TASK_PROC, SIG_PROC_KEY, {KEY_OUTER_RIGHT}, makePid(TASK_PLAN, 1));
    settle();
    EXPECT_EQ(signalsTo(TASK_PLAN), std::vector<int32_t>{SIG_PROC_KEY_DONE});
    EXPECT_EQ(procView().field, 1);
}

// The plan page hosts the approach selection of its destination row and inserts the approach
// on ENTER; on a plan without free legs it shows "Flight Plan Full" once the selection has ended.
TEST_F(HostedProcTest, ThePlanPageInsertsTheHostedApproachOrSaysTheFlightPlanIsFull)
{
    struct Case {
        const char* name;
        bool full;
    } const cases[] = {{"room", false}, {"full", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modifiedPlan();
        if (c.full) {
            int inserted = 0;
            while (inserted < 400 && InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, fpWaypoint(inserted % 2 ? "WPB" : "WPC")) != kNone)
                ++inserted;
            ASSERT_LT(inserted, 400);
        }
        PlanPage& p = editRow(kLastRow);   // the destination row
        ASSERT_EQ(p.editRows[p.editCursor].kind, DLK_DEST);
        std::vector<std::string> labels = menuLabels();
        EXPECT_EQ(labels[2], "Arrvl|");
        EXPECT_EQ(labels[3], "Appr|");
        pageKey(TASK_PLAN, KEY_LINE4);
        EXPECT_EQ(p.step, PLAN_STEP_APPROACH);
        EXPECT_EQ(procView().hosted, 1);
        EXPECT_EQ(procView().sub, PROC_PAGE_APPROACH);
        // A knob step is forwarded; the answer relabels the line keys.
        pageKey(TASK_PLAN, KEY_OUTER_RIGHT);
        EXPECT_EQ(procView().field, 1);
        EXPECT_EQ(menuLabels()[0], "GPS");
        pageKey(TASK_PLAN, KEY_ENTER);
        EXPECT_EQ(procView().hosted, 0);
        FpSummary s{};
        GetFpSummary(FLIGHT_MOD, &s);
        if (c.full) {
            EXPECT_EQ(p.step, PLAN_STEP_FULL);
            EXPECT_EQ(p.boxOpen, 1);
            EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
            EXPECT_FALSE(hasSelection(s.approach)) << "nothing inserted";
            pageKey(TASK_PLAN, KEY_CLR);
            EXPECT_EQ(p.step, PLAN_STEP_LIST);
            EXPECT_EQ(p.boxOpen, 0);
        } else {
            EXPECT_EQ(p.step, PLAN_STEP_LIST);
            EXPECT_EQ(p.boxOpen, 0);
            EXPECT_TRUE(hasSelection(s.approach)) << "the approach is in the plan";
        }
        pageKey(TASK_PLAN, KEY_PAGE_PROC);
        drainAll();
    }
}

// BACK on a hosted selection leaves the plan as it was and the plan page redraws its list.
TEST_F(HostedProcTest, AHostedBackLeavesThePlanUnchanged)
{
    modifiedPlan();
    PlanPage& p = editRow(1);   // the origin row
    ASSERT_EQ(p.editRows[p.editCursor].kind, DLK_ORGN);
    EXPECT_EQ(menuLabels()[1], "|Dprt");
    pageKey(TASK_PLAN, KEY_LINE2);
    ASSERT_EQ(p.step, PLAN_STEP_DEPARTURE);
    ASSERT_EQ(procView().runways, 8);
    pageKey(TASK_PLAN, KEY_INNER_RIGHT);
    EXPECT_EQ(procView().runway, 1);
    pageKey(TASK_PLAN, KEY_FN_BACK);
    EXPECT_EQ(p.step, PLAN_STEP_LIST);
    EXPECT_EQ(procView().hosted, 0);
    EXPECT_EQ(p.hosting, 0) << "the list's own menu again";
    EXPECT_EQ(menuLabels()[1], "|Dprt");
    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_FALSE(hasSelection(s.departure));
}

// INFO during a hosted selection shows the selected transition's fix (the airport while the
// cursor is elsewhere); ENTER on an approach type without approaches does nothing.
TEST_F(HostedProcTest, InfoShowsTheTransitionFixAndEnterWithoutApproachesWaits)
{
    modifiedPlan();
    PlanPage& p = editRow(kLastRow);
    pageKey(TASK_PLAN, KEY_LINE4);   // Appr|
    ASSERT_EQ(p.step, PLAN_STEP_APPROACH);
    auto infoWaypoint = [&]() -> std::string {
        drainAll();
        pageKey(TASK_PLAN, KEY_INFO);
        std::string ident;
        for (const Sent& sent : drain(TASK_INFO))
            if (sent.signal == SIG_SHOW_WAYPOINT && sent.payload.size() >= sizeof(WaypointRef)) {
                WaypointRef w{};
                std::memcpy(&w, sent.payload.data(), sizeof w);
                ident.assign(w.ident, strnlen(w.ident, sizeof w.ident));
                ident.erase(ident.find_last_not_of(' ') + 1);   // the identifier is padded
            }
        pageKey(TASK_PLAN, KEY_PAGE_FPL);   // back from the information page
        return ident;
    };
    EXPECT_EQ(infoWaypoint(), "BBBB") << "the cursor on the approach: the airport";
    pageKey(TASK_PLAN, KEY_OUTER_RIGHT);
    pageKey(TASK_PLAN, KEY_INNER_RIGHT);   // the WPC transition
    EXPECT_EQ(procView().transition, 1);
    EXPECT_EQ(infoWaypoint(), "WPC");
    EXPECT_EQ(p.step, PLAN_STEP_APPROACH) << "the selection goes on after the information page";
    pageKey(TASK_PLAN, KEY_LINE2);   // ILS: none at BBBB
    EXPECT_EQ(procView().procedures, 0);
    pageKey(TASK_PLAN, KEY_ENTER);
    EXPECT_EQ(p.step, PLAN_STEP_APPROACH) << "nothing to load";
    EXPECT_EQ(procView().hosted, 1);
    pageKey(TASK_PLAN, KEY_FN_BACK);
    EXPECT_EQ(p.step, PLAN_STEP_LIST);
}

}  // namespace
