// The flight-plan page with its process on the test thread and the manual clock, over a small
// database and a fresh drive: the start on the database status, the delayed save of the active
// plan, the catalogue (store, duplicates, comments, scrolling), the edit list (deletion boxes,
// execution) and the screens' keys, header and rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "file.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_lib.h"
#include "fp_navif.h"
#include "enterwpt.h"
#include "fp_plan.h"
#include "g2_sig.h"
#include "gfx.h"
#include "gps.h"
#include "info.h"
#include "key_codes.h"
#include "os.h"
#include "p_key.h"
#include "p_plan.h"
#include "plan_page.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

const char* kPlanTestSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0},
               {"ident": "BBBB", "name": "BRAVO", "lat": 10.0, "lon": 12.0}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}, {"ident": "WPB", "lat": 10.0, "lon": 10.4},
                    {"ident": "WPC", "lat": 10.0, "lon": 10.6}]})";

std::vector<uint8_t> word(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

using Softkey = SentSoftkey;

class PlanPageTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kPlanTestSource));
        CreateFlightSemaphores();
        actAsTask(TASK_PLAN);
        run({&planProc});
        settle();
    }
    void status(int32_t database)
    {
        send(TASK_PLAN, SIG_PLAN_DB_STATUS, word(database), 0);
        settle();
    }
    void started()
    {
        status(1);
        drainAll();
    }
    void key(uint8_t code) { pageKey(TASK_PLAN, code); }
    // A change announced as the manager announces it: the file is marked out of date and the page
    // asked to write it `delay` seconds later.
    void fpChanged(int16_t delay)
    {
        SendFpChanged(static_cast<uint16_t>(delay));
        settle();
    }
    // AAAA WPA BBBB as the active plan.
    void activePlan()
    {
        ASSERT_NO_FATAL_FAILURE(fpActivateWaypoints({fpWaypoint("AAAA"), fpWaypoint("WPA"), fpWaypoint("BBBB")}));
        settle();
        drainAll();
    }
    struct Row {
        int32_t kind;
        std::string title, comment;
    };
    static std::vector<Row> catalog()
    {
        CatalogEntry rows[kCatalogRows];
        uint8_t count = 0;
        GetFpCatalog(rows, &count, 0);
        std::vector<Row> out;
        for (uint8_t i = 0; i < count; ++i) out.push_back({rows[i].kind, rows[i].title, rows[i].comment});
        return out;
    }
    // The comments of the library rows, in catalogue order.
    static std::vector<std::string> libraryComments()
    {
        std::vector<std::string> out;
        for (const Row& r : catalog())
            if (r.kind == CATALOG_LIBRARY) out.push_back(r.comment);
        return out;
    }
    // A library flight's plan file as the next power-on reads it: its comment, "-" when the file
    // holds no plan.
    static std::string storedComment(uint8_t flight)
    {
        StoredPlan plan{};
        if (FileRecordRead(FILE_FP, flight - FLIGHT_LIB, &plan) != 0) return "-";
        if (plan.body.legs[SLOT_ORIGIN].format == FMT_EMPTY) return "-";
        return std::string(plan.comment, strnlen(plan.comment, sizeof plan.comment));
    }
    void removeLibraryFiles() const
    {
        for (int n = 0; n < kLibrarySlots; ++n) std::filesystem::remove(dir_.file("FP/FP" + std::to_string(n) + ".DAT"));
    }
    bool activeFileExists() const { return dir_.exists("FP/ACTIVE0.DAT") || dir_.exists("FP/ACTIVE1.DAT"); }
    void removeActiveFile() const
    {
        for (const char* name : {"FP/ACTIVE0.DAT", "FP/ACTIVE1.DAT", "FP/ACTIVE.DAT"})
            std::filesystem::remove(dir_.file(name));
    }

    TempDataDir dir_;
};

TEST_F(PlanPageTest, FplBeforeTheDatabaseStatusOpensThePageOnlyOnceAStatusWithADatabaseArrives)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        int32_t database;
        int32_t state;
    } cases[] = {
        {"FPL early, database present", {KEY_PAGE_FPL}, 1, 2},
        {"FPL early, no database", {KEY_PAGE_FPL}, 0, 1},
        {"FPL then another page key", {KEY_PAGE_FPL, KEY_MAP}, 1, 1},
        {"no key", {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(planView().state, 4);
        for (uint8_t k : c.keys) key(k);
        EXPECT_EQ(planView().state, 4) << "nothing opens before the status";
        status(c.database);
        EXPECT_EQ(planView().state, c.state);
        EXPECT_EQ(planView().databasePresent, c.database);
        EXPECT_EQ(gfxContextVisible(gfxGetContext(CTX_FP)) != 0, c.state == 2);
    }
}

TEST_F(PlanPageTest, TheActivePlanIsWrittenOnceTheDelayAfterTheLastChange)
{
    started();
    activePlan();
    advance(70000);   // the manager's own changes are written
    removeActiveFile();
    fpChanged(5);
    advance(2000);
    fpChanged(5);
    advance(2000);
    fpChanged(5);
    advance(4990);
    EXPECT_FALSE(activeFileExists()) << "nothing before 5 s after the third change";
    advance(20);
    EXPECT_TRUE(activeFileExists()) << "written 5 s after the third change";
    removeActiveFile();
    advance(20000);
    EXPECT_FALSE(activeFileExists()) << "written once";

    // Delay 0: at the next timer tick.
    fpChanged(0);
    advance(10);
    EXPECT_TRUE(activeFileExists());
}

TEST_F(PlanPageTest, NothingIsWrittenWhileThePlanFilesAreNotLoaded)
{
    // Before the status the manager has not started: a change is not written.
    removeActiveFile();
    fpChanged(1);
    advance(3000);
    EXPECT_FALSE(activeFileExists());
    // Without a database the plan files stay off.
    status(0);
    removeActiveFile();
    fpChanged(1);
    advance(3000);
    EXPECT_FALSE(activeFileExists());
}

TEST_F(PlanPageTest, StoringTheActivePlanTwiceNumbersTheCopiesComments)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    ASSERT_EQ(planView().state, 2);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"View", "", "Rvrse", "Save", "Edit"}));
    key(KEY_LINE4);   // first store: no duplicate
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    key(KEY_LINE4);   // second: the duplicate box with "2"
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_DUPLICATE);
    key(KEY_ENTER);
    key(KEY_LINE4);
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_DUPLICATE);
    key(KEY_ENTER);
    std::vector<std::string> comments;
    for (const Row& r : catalog())
        if (r.kind == CATALOG_LIBRARY) comments.push_back(r.comment);
    EXPECT_EQ(comments, (std::vector<std::string>{"", "2", "3"}));

    // CLR in the duplicate box drops the copy.
    const uint8_t free = LibraryFreeCount();
    key(KEY_LINE4);
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_DUPLICATE);
    key(KEY_CLR);
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    EXPECT_EQ(LibraryFreeCount(), free);
    EXPECT_EQ(catalog().size(), 4u);
}

// The duplicate box of "Save" left without ENTER or CLR, by every way off the page: the copy is
// dropped as with CLR, so the catalogue never lists a plan that was not written. The box behind
// the information page still answers when FPL brings it back.
TEST_F(PlanPageTest, ADuplicateBoxLeftUnansweredDropsTheCopy)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        bool kept;   // the copy stored with comment "2"
        int32_t state;
    } cases[] = {
        {"MAP", {KEY_MAP}, false, 1},
        {"NRST", {KEY_NRST}, false, 1},
        {"a page key of the function keys", {KEY_PAGE_TMR}, false, 1},
        {"DIRECT", {KEY_DIRECT}, false, 1},
        {"FPL", {KEY_PAGE_FPL}, false, 2},
        {"INFO, then MAP", {KEY_INFO, KEY_MAP}, false, 1},
        {"INFO, then DIRECT", {KEY_INFO, KEY_DIRECT}, false, 1},
        {"INFO, FPL, CLR", {KEY_INFO, KEY_PAGE_FPL, KEY_CLR}, false, 2},
        {"INFO, FPL, ENTER", {KEY_INFO, KEY_PAGE_FPL, KEY_ENTER}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        removeLibraryFiles();
        SetUp();
        started();
        activePlan();
        key(KEY_PAGE_FPL);
        key(KEY_LINE4);   // stored, no duplicate
        const uint8_t free = LibraryFreeCount();
        key(KEY_LINE4);
        ASSERT_EQ(planView().catalogBox, PLAN_BOX_DUPLICATE);
        const uint8_t copy = planPage().lastLibraryFlight;
        for (uint8_t k : c.keys) key(k);
        EXPECT_EQ(planView().state, c.state);
        EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
        EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
        const std::vector<std::string> listed = c.kept ? std::vector<std::string>{"", "2"} : std::vector<std::string>{""};
        EXPECT_EQ(libraryComments(), listed);
        EXPECT_EQ(LibraryFreeCount(), c.kept ? free - 1 : free);
        EXPECT_EQ(storedComment(copy), c.kept ? "2" : "-");
        // Back on the page: the catalogue without a box, and the next store numbers "2" again
        // when the copy was dropped.
        if (planView().state != 2) key(KEY_PAGE_FPL);
        EXPECT_EQ(planView().mode, PLAN_MODE_CATALOG);
        EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
        key(KEY_LINE4);
        EXPECT_STREQ(planPage().duplicateText, c.kept ? "3" : "2");
    }
}

// "Save" on the active row while the active plan has no origin stores nothing: a slot taken for it
// would never be listed and would stay taken until the next power-on.
TEST_F(PlanPageTest, SaveOfAnActivePlanWithoutOriginTakesNoLibrarySlot)
{
    started();
    key(KEY_PAGE_FPL);
    const uint8_t free = LibraryFreeCount();
    for (int i = 0; i < 3; ++i) key(KEY_LINE4);
    EXPECT_EQ(LibraryFreeCount(), free);
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    EXPECT_EQ(libraryComments(), std::vector<std::string>{});
}

// The duplicate notice after a library plan's origin was changed, left with a page key: the plan
// being edited is written and the page reopens on it, also when the page stored no plan before
// (as after a power-on).
TEST_F(PlanPageTest, ADuplicateNoticeLeftWithAPageKeyWritesThePlanBeingEdited)
{
    started();
    activePlan();
    // Two stored copies of AAAA WPA BBBB without comments, as a previous power-on left them.
    for (int i = 0; i < 2; ++i) {
        const uint8_t f = SaveActToLibrary();
        ASSERT_NE(f, kNone);
        SaveLibraryFp(f);
    }
    key(KEY_PAGE_FPL);
    key(KEY_OUTER_RIGHT);
    const uint8_t edited = planSelectedFlight();
    ASSERT_TRUE(IsLibraryFlight(edited));
    key(KEY_LINE5);
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    for (int i = 0; i < 8 && planCursorRow() && planCursorRow()->kind != DLK_ORGN; ++i) key(KEY_OUTER_RIGHT);
    ASSERT_TRUE(planCursorRow() && planCursorRow()->kind == DLK_ORGN);
    key(KEY_LINE1);   // "Modify" origin
    ASSERT_EQ(planView().entryField, PLAN_FIELD_ORIGIN);
    ASSERT_EQ(std::strncmp(EnterWptGetWaypoint().ident, "AAAA ", 5), 0) << "the entry starts on the first record";
    key(KEY_ENTER);   // the same origin: a duplicate of the other copy, numbered "2"
    ASSERT_EQ(planView().step, PLAN_STEP_DUP_POINT);
    ASSERT_EQ(storedComment(edited), "");
    key(KEY_MAP);
    EXPECT_EQ(planView().state, 1);
    EXPECT_EQ(storedComment(edited), "2") << "the numbered plan is written";
    EXPECT_EQ(planView().shownFlight, edited);
    key(KEY_PAGE_FPL);
    EXPECT_EQ(planView().mode, PLAN_MODE_EDIT) << "the page reopens on the plan it was editing";
    EXPECT_EQ(planSelectedFlight(), edited);
}

// The active plan and ten stored copies: the catalogue is cut at the bottom, and from the fifth
// row on the library part scrolls. Each cut is marked beside the list by its arrow in colour 11.
TEST_F(PlanPageTest, TheCatalogueMarksARowsCutAboveAndBelow)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE4);
    for (int i = 0; i < 9; ++i) {
        key(KEY_LINE4);
        key(KEY_ENTER);   // the duplicate box: stored with the next number
    }
    ASSERT_EQ(catalog().size(), 11u);
    const DisplayContext* dc = gfxGetContext(CTX_FP);
    // Only marks lie right of the rows' titles and comments (which end well before x 150).
    auto above = [&] { return contextColourCount(dc, 11, 150, 25, 190, 60); };
    auto below = [&] { return contextColourCount(dc, 11, 150, 195, 190, 216); };
    for (int i = 0; i < 11; ++i) key(KEY_OUTER_LEFT);
    ASSERT_EQ(planView().catalogRow, 0);
    EXPECT_EQ(above(), 0) << "nothing is cut above";
    EXPECT_GT(below(), 20) << "the more-below arrow";
    for (int i = 0; i < 5; ++i) key(KEY_OUTER_RIGHT);
    ASSERT_EQ(planView().catalogRow, 5);
    EXPECT_GT(above(), 20) << "the more-above arrow";
    EXPECT_GT(below(), 20);
}

TEST_F(PlanPageTest, CommentEntryCyclesCharactersAndStoresTheText)
{
    struct Case {
        char c;
        bool forward;
        char expected;
    } cases[] = {
        {'A', false, ' '}, {' ', false, '9'}, {'0', false, 'Z'}, {'M', false, 'L'}, {'Z', true, '0'},
        {'9', true, ' '},  {' ', true, 'A'},  {'M', true, 'N'},  {'a', true, 'A'}, {'\x7f', false, '9'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planCommentStep(c.c, c.forward), c.expected) << int(c.c) << (c.forward ? " forward" : " back");

    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE4);
    key(KEY_OUTER_RIGHT);   // the library row
    ASSERT_EQ(planView().catalogRow, 1);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"", "Exec", "Cmnt", "Copy", "Edit"}));
    key(KEY_LINE3);
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_COMMENT);
    // The character under the cursor, and only it, stands in a filled box of the text colour.
    const DisplayContext* dc = gfxGetContext(CTX_FP);
    auto boxed = [&](int32_t position, char c) {
        TextStyle style{5, 7, 0, 0, 0};
        const int32_t x = 6 + 10 * position;
        const int32_t w = gfxCharWidth(static_cast<uint8_t>(c), style);
        const int32_t h = gfxFontHeight(style);
        return 2 * contextColourCount(dc, 7, x, 101, x + w - 1, 101 + h - 1) > w * h;
    };
    EXPECT_TRUE(boxed(0, ' '));
    key(KEY_INNER_RIGHT);   // ' ' -> 'A'
    key(KEY_INNER_RIGHT);   // 'B'
    EXPECT_TRUE(boxed(0, 'B'));
    key(KEY_OUTER_RIGHT);   // a blank appended
    EXPECT_TRUE(boxed(1, ' '));
    EXPECT_FALSE(boxed(0, 'B'));
    key(KEY_INNER_LEFT);    // ' ' -> '9'
    for (int i = 0; i < 20; ++i) key(KEY_OUTER_RIGHT);   // never past position 15
    EXPECT_EQ(planPage().commentCursor, 15);
    key(KEY_ENTER);
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    ASSERT_EQ(catalog().size(), 2u);
    EXPECT_EQ(catalog()[1].comment, "B9");

    // All blanks store an empty comment.
    key(KEY_LINE3);
    key(KEY_CLR);
    key(KEY_OUTER_RIGHT);
    key(KEY_ENTER);
    EXPECT_EQ(catalog()[1].comment, "");
}

TEST(PlanCatalogScroll, TheLibraryPartScrollsFromTheThirdRow)
{
    CatalogEntry rows[kCatalogRows]{};
    auto fill = [&](int lead, int library) {
        for (int i = 0; i < lead + library; ++i) rows[i].kind = i < lead ? i : CATALOG_LIBRARY;
        return static_cast<uint8_t>(lead + library);
    };
    struct Case {
        int lead, library, selected, first;
    } cases[] = {
        {1, 10, 0, 1}, {1, 10, 2, 1}, {1, 10, 3, 1}, {1, 10, 5, 3}, {1, 10, 10, 8},
        {2, 10, 2, 2}, {2, 10, 3, 2}, {2, 10, 6, 5}, {1, 10, 200, 1},   // a row past the end: no scroll
    };
    for (const Case& c : cases) {
        const uint8_t count = fill(c.lead, c.library);
        EXPECT_EQ(planCatalogFirstLibraryRow(rows, count, static_cast<uint8_t>(c.selected)), c.first)
            << c.lead << " lead rows, selected " << c.selected;
    }
}

TEST_F(PlanPageTest, ALibraryPlanInEditShowsSaveWithTheBackCode)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE4);
    key(KEY_OUTER_RIGHT);
    softkeys();
    key(KEY_LINE5);   // edit the library plan
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    auto keys = softkeys();
    EXPECT_EQ(keys[1].label, "SAVE");
    EXPECT_EQ(keys[1].code, KEY_FN_BACK);
    EXPECT_EQ(keys[2].label, "EXEC");
    EXPECT_EQ(keys[3].label, "XPND");
    EXPECT_EQ(keys[3].state, 0);
    EXPECT_EQ(keys[4].code, KEY_NONE);
    EXPECT_EQ(keys[4].state, 3);
    key(KEY_FN_XPND);
    EXPECT_EQ(softkeys()[3].state, 1) << "XPND highlighted while expanded";
    key(KEY_FN_BACK);
    EXPECT_EQ(planView().mode, PLAN_MODE_CATALOG);
    EXPECT_EQ(softkeys()[4].label, "NEW");
}

TEST_F(PlanPageTest, TheViewShowsTheHeaderRuleAndKeys)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    softkeys();
    key(KEY_LINE1);   // View
    ASSERT_EQ(planView().mode, PLAN_MODE_VIEW);
    EXPECT_EQ(planView().viewCount, 4u) << "header, origin, waypoint, destination";
    auto keys = softkeys();
    EXPECT_EQ(keys[1].label, "BACK");
    EXPECT_EQ(keys[2].label, "EDIT");
    EXPECT_EQ(keys[2].code, KEY_FN_EDIT);
    DisplayContext* dc = gfxGetContext(CTX_FP);
    // The rule (colour 39) at y 25 and nowhere above the list but there.
    EXPECT_TRUE(contextHasColour(dc, 39, 24, 26));
    EXPECT_FALSE(contextHasColour(dc, 39, 0, 22));
    // The title in colour 47 above the rule.
    EXPECT_TRUE(contextHasColour(dc, 47, 5, 22));
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"", "", "", "", ""}));
    key(KEY_FN_BACK);
    EXPECT_EQ(planView().mode, PLAN_MODE_CATALOG);
}

// The edit list shows the side menu beside it: nothing of the header's texts or of the rows
// (their distances with the unit marks) lies under a label box, on any row the cursor takes. The
// list's context starts at screen x 100, the menu's at x 209.
TEST_F(PlanPageTest, TheEditListLeavesTheSideMenuItsRoom)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE5);   // edit: the active plan copied into the modified plan
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    const DisplayContext* list = gfxGetContext(CTX_FP);
    const DisplayContext* menu = gfxGetContext(CTX_RMENU);
    for (int row = 0; row < planView().editCount; ++row) {
        while (planView().editCursor > row) key(KEY_OUTER_LEFT);
        while (planView().editCursor < row) key(KEY_OUTER_RIGHT);
        ASSERT_TRUE(gfxContextVisible(menu));
        ASSERT_NE(menuLabels(), (std::vector<std::string>{"", "", "", "", ""})) << "row " << row;
        int32_t covered = 0;
        for (int32_t y = 0; y < menu->height; ++y) {
            if (y >= 24 && y <= 26) continue;   // the header's rule, a line that runs on under the first box
            for (int32_t x = 0; x < menu->width && 109 + x < list->width; ++x)
                covered += menu->show[y * menu->width + x] != 0 && list->show[y * list->width + 109 + x] != 3;
        }
        EXPECT_EQ(covered, 0) << "cursor on row " << row;
    }
}

TEST_F(PlanPageTest, DeletingTheOriginIsRefusedAndOnlyClrClosesTheBox)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE5);   // edit the active plan: it is copied into the modified plan
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    ASSERT_GE(planView().editCount, 4);
    while (planView().editCursor > 1) key(KEY_OUTER_LEFT);
    if (planView().editCursor == 0) key(KEY_OUTER_RIGHT);
    ASSERT_EQ(planPage().editRows[planView().editCursor].kind, DLK_ORGN);
    key(KEY_CLR);
    EXPECT_EQ(planView().step, PLAN_STEP_REFUSED);
    EXPECT_EQ(planView().boxOpen, 1);
    key(KEY_ENTER);
    EXPECT_EQ(planView().boxOpen, 1) << "ENTER does not close the refusal";
    key(KEY_CLR);
    EXPECT_EQ(planView().boxOpen, 0);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);

    // A waypoint row goes at once.
    key(KEY_OUTER_RIGHT);
    ASSERT_EQ(planPage().editRows[planView().editCursor].kind, LEG_TF);
    const uint8_t before = planView().editCount;
    key(KEY_CLR);
    EXPECT_EQ(planView().boxOpen, 0);
    EXPECT_LT(planView().editCount, before);
}

TEST_F(PlanPageTest, ExecWithoutAnActiveLegStillExecutesOnEnter)
{
    started();
    key(KEY_PAGE_FPL);
    key(KEY_LINE5);   // edit of an empty active plan: the new plan's origin
    ASSERT_EQ(planView().step, PLAN_STEP_ENTRY);
    ASSERT_EQ(planView().entryField, PLAN_FIELD_NEW_MOD);
    // The entry starts on a database waypoint; two ENTERs make origin and destination.
    key(KEY_ENTER);
    EXPECT_EQ(planPage().secondPoint, 1);
    key(KEY_ENTER);
    ASSERT_EQ(planView().step, PLAN_STEP_LIST);
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    ASSERT_GT(planView().editCount, 0);
    key(KEY_FN_EXEC);
    EXPECT_EQ(planView().step, PLAN_STEP_EXECUTE);
    EXPECT_EQ(planView().boxOpen, 1);
    key(KEY_ENTER);
    EXPECT_EQ(planView().mode, PLAN_MODE_VIEW);
    EXPECT_EQ(planView().boxOpen, 0);
    EXPECT_GT(planView().viewCount, 0) << "the plan is active";
}

}  // namespace

namespace {

// The selection lock the plan and procedure pages share is taken before the flight locks.
TEST_F(PlanPageTest, TheSelectionLockIsTakenBeforeTheFlightLocks)
{
    started();
    ASSERT_TRUE(planLockSelection());
    FlightRecord* act = GetFlight(FLIGHT_ACT);
    ASSERT_NE(act, nullptr);
    ReleaseFlight(act);
    EXPECT_EQ(LibraryFreeCount(), static_cast<uint8_t>(kLibrarySlots));
    planUnlockSelection();
}

}  // namespace

namespace {

std::vector<std::string> shown(const PlanBoxLines& b)
{
    std::vector<std::string> out;
    for (uint8_t i = 0; i < b.count && i < 7; ++i) out.emplace_back(b.line[i]);
    return out;
}

TEST(PlanBoxes, DeleteAndExecuteTextsAreTheUnitsOwn)
{
    CatalogEntry plan{};
    std::strcpy(plan.title, "KSEA|KPDX");
    std::strcpy(plan.comment, "2");
    auto row = [](int32_t kind, int32_t direct = 0) {
        DisplayLeg r{};
        r.kind = kind;
        r.direct = direct;
        std::strcpy(r.fix1, "V23");
        std::strcpy(r.fix3, "OLM");
        return r;
    };
    using L = std::vector<std::string>;
    struct Case {
        const char* name;
        DisplayLeg r;
        uint8_t count;
        L expected;
    } cases[] = {
        {"four legs", row(LEG_TF), 4, L{"Delete selected", "leg and 3", "succeeding Legs?", "", "ENTER for Yes,", "CLR for No"}},
        {"one leg", row(LEG_TF), 1, L{"Delete", "selected leg?", "", "ENTER for Yes,", "CLR for No"}},
        {"direct-to", row(LEG_TF, 1), 255, L{"Delete Direct,", "restore original", "leg?", "", "ENTER for Yes,", "CLR for No"}},
        {"head", row(DLK_HEAD), 2,
         L{"Delete all legs of", "Flightplan", ";4KSEA|KPDX", ";42;2?", "", "ENTER for Yes,", "CLR for No"}},
        {"airway", row(DLK_ARWY), 5, L{"Delete all legs of", ";4V23|OLM;2?", "", "ENTER for Yes,", "CLR for No"}},
        {"approach", row(DLK_APPR), 5, L{"Delete all legs of", "V23?", "", "ENTER for Yes", "CLR for NO"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(planDeleteBox(c.r, c.count, plan)), c.expected) << c.name;

    EXPECT_EQ(shown(planExecuteBox(false, false, plan)),
              (L{"Replace Active", "with Modified?", ";6No Active Leg", "Defined", ";2ENTER for Yes,", "CLR for No"}));
    EXPECT_EQ(shown(planExecuteBox(false, true, plan)),
              (L{"Replace Active", "with Modified?", "", "ENTER for Yes,", "CLR for No"}));
    EXPECT_EQ(shown(planExecuteBox(true, false, plan)),
              (L{"Replace Active with", ";4KSEA|KPDX", ";42;2?", ";6No Active Leg", "Defined", ";2ENTER for Yes,",
                 "CLR for No"}));
}

}  // namespace

namespace {

TEST_F(PlanPageTest, LeavingDuringANewPlansEntryReopensOnTheCatalogue)
{
    started();
    key(KEY_PAGE_FPL);
    key(KEY_FN_NEW);
    ASSERT_EQ(planView().step, PLAN_STEP_ENTRY);
    ASSERT_EQ(planView().entryField, PLAN_FIELD_NEW_LIB);
    key(KEY_MAP);   // a page-group key
    EXPECT_EQ(planView().state, 1);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_FP)));
    key(KEY_PAGE_FPL);
    EXPECT_EQ(planView().state, 2);
    EXPECT_EQ(planView().mode, PLAN_MODE_CATALOG);
    EXPECT_EQ(planView().step, PLAN_STEP_LIST);
    EXPECT_EQ(LibraryFreeCount(), static_cast<uint8_t>(kLibrarySlots)) << "no slot taken before the destination";
}

TEST_F(PlanPageTest, TheInformationPageHidesAnOpenBoxWhichComesBackWithFpl)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_CLR);   // "Clear Active Plan?"
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_CLEAR_ACTIVE);
    ASSERT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    drain(TASK_INFO);
    key(KEY_INFO);
    EXPECT_EQ(planView().state, 3);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    EXPECT_TRUE(drain(TASK_INFO).empty()) << "the catalogue hands no waypoint over";
    key(KEY_PAGE_FPL);
    EXPECT_EQ(planView().state, 2);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    key(KEY_CLR);   // the same box still answers
    EXPECT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    EXPECT_EQ(catalog().size(), 1u);
    EXPECT_EQ(catalog()[0].kind, CATALOG_ACTIVE);
}

TEST_F(PlanPageTest, AShowPlanRequestOpensTheModifiedPlanAndExecutionReturnsToTheRequester)
{
    struct Case {
        uint8_t requester, page;
    } cases[] = {{1, 13}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.requester));
        TearDown();
        SetUp();
        started();
        activePlan();
        ASSERT_EQ(ActToMod(), 1);
        drainAll();
        send(TASK_PLAN, SIG_SHOW_PLAN, {c.requester}, makePid(TASK_NRST, 0));
        settle();
        auto focus = [&] {
            std::vector<int> pages;
            for (const Sent& s : drain(TASK_UI_MAI))
                if (s.signal == SIG_RETURN_FOCUS && !s.payload.empty()) pages.push_back(s.payload[0]);
            return pages;
        };
        EXPECT_EQ(focus(), std::vector<int>{2});
        key(KEY_PAGE_FPL);
        EXPECT_EQ(planView().mode, PLAN_MODE_EDIT);
        EXPECT_EQ(planView().catalogRow, 1);
        focus();
        key(KEY_FN_EXEC);
        key(KEY_ENTER);
        EXPECT_EQ(planView().mode, PLAN_MODE_VIEW);
        EXPECT_EQ(focus(), std::vector<int>{c.page});
    }
}

}  // namespace

namespace {

// A database status (and an FPL key) queued before the initialisation are handled after it: the
// manager starts and the page opens.
TEST_F(PlanPageTest, AStatusThatOvertakesTheInitialisationIsHandledAfterIt)
{
    TearDown();
    UiProcessTest::SetUp();
    ASSERT_EQ(FileSystemInit(), 1);
    CreateFlightSemaphores();
    actAsTask(TASK_PLAN);
    send(TASK_PLAN, SIG_KEY, {KEY_PAGE_FPL}, makePid(TASK_UI_MAI, 1));
    send(TASK_PLAN, SIG_PLAN_DB_STATUS, word(1));
    run({&planProc});
    settle();
    EXPECT_TRUE(FpStarted());
    EXPECT_EQ(planView().state, 2);
}

}  // namespace

namespace {

// The header row has no leg: the refresh of the list every second keeps the cursor on it.
TEST_F(PlanPageTest, TheCursorStaysOnTheHeaderRowThroughTheRefresh)
{
    started();
    activePlan();
    key(KEY_PAGE_FPL);
    key(KEY_LINE5);   // the active plan copied into the modified plan, edited
    ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
    for (int i = 0; i < 4; ++i) key(KEY_OUTER_LEFT);
    ASSERT_EQ(planView().editCursor, 0);
    advance(3000);
    EXPECT_EQ(planView().editCursor, 0);
    EXPECT_EQ(planPage().lineActions[0], PLAN_ACT_ORIGIN);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(planView().editCursor, 1);

    key(KEY_FN_BACK);
    key(KEY_OUTER_LEFT);
    key(KEY_LINE1);   // the view
    ASSERT_EQ(planView().mode, PLAN_MODE_VIEW);
    for (int i = 0; i < 4; ++i) key(KEY_OUTER_LEFT);
    advance(3000);
    EXPECT_EQ(planView().viewCursor, 0);
}

}  // namespace

namespace {

// The slot the active flight has active now.
uint8_t activeSlot()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const uint8_t slot = a->runState->activeLeg;
    ReleaseFlight(a);
    return slot;
}

// The guidance sequences the active plan once, as navexe does when navgui finds the aircraft past
// the active leg's fix.
bool sequenceOnce()
{
    NavPlanImage image{};
    GetNavPlanImage(&image);
    return SequenceActiveLeg(&image) == 1;
}

// On the unit the guidance answers an executed plan at once, in the same clock tick as the page's
// own work: navexe takes the new plan and, with the aircraft past the active leg's fix (an initial
// fix always), sequences it. Here that answer comes between the execution's announcement and the
// page's next look at the plan, every time: the page's catalogue takes the library lock only after
// the announcement, and the gate holds that lock until the guidance has sequenced the plan.
class GuidanceBetweenExecutionAndView {
public:
    GuidanceBetweenExecutionAndView()
    {
        guidance_ = std::thread([this] {
            QueueWord word = 0;
            while (osQueueReceive(taskQueueIndex(TASK_NAVEXE), 1, &word, OS_SUSPEND) == OS_SUCCESS) {
                auto* r = reinterpret_cast<uint8_t*>(word);
                const bool changed = signalNumber(r) == SIG_ACTIVE_PLAN_CHANGED;
                g2s_free(r);
                if (changed) {
                    sequenced_ = sequenceOnce();
                    return;
                }
                if (abandoned_) return;
            }
        });
        std::promise<bool> held;
        std::future<bool> heldNow = held.get_future();
        gate_ = std::thread([this, held = std::move(held)]() mutable {
            const bool locked = FpLibraryLock();
            held.set_value(locked);
            guidance_.join();
            if (locked) FpLibraryUnlock();
        });
        EXPECT_TRUE(heldNow.get());
    }
    // A test that stopped before the execution: the guidance is woken to end.
    ~GuidanceBetweenExecutionAndView()
    {
        if (!gate_.joinable()) return;
        abandoned_ = true;
        g2s_create_output(SIG_FLIGHT_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
        gate_.join();
    }
    // Once the page has handled the key: whether the guidance sequenced the executed plan.
    bool sequenced()
    {
        gate_.join();
        return sequenced_;
    }

private:
    std::thread guidance_;
    std::thread gate_;
    std::atomic<bool> abandoned_{false};
    bool sequenced_ = false;
};

// The view after an execution opens on the leg the executed plan had active, whichever of the
// page and the guidance looks at the plan first: a new plan on its origin, the same plan edited in
// flight on the leg that was being flown.
TEST_F(PlanPageTest, TheViewAfterAnExecutionOpensOnTheLegTheExecutedPlanHadActive)
{
    // The aircraft at the new plan's origin (the entry's first record), where the plan starts
    // active; no position is left behind for the later tests that read the same record.
    static GpsData owner{};
    static GpsData shared{};
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, &owner, &shared, sizeof owner, 0), 1);
    struct NoPositionAfterwards {
        ~NoPositionAfterwards()
        {
            owner = GpsData{};
            UpdateCommonData(CDTS_GPS);
        }
    } noPositionAfterwards;
    const WaypointRef origin = fpWaypoint("AAAA");
    owner.positionValid = 1;
    owner.fixValid = 1;
    owner.latitude = origin.lat;
    owner.longitude = origin.lon;
    UpdateCommonData(CDTS_GPS);
    started();
    struct Step {
        const char* name;
        std::vector<uint8_t> keys;   // to the modified plan's list, from where the last step left the page
    } steps[] = {
        {"a new plan: its origin, then its destination", {KEY_PAGE_FPL, KEY_LINE5, KEY_ENTER, KEY_ENTER}},
        {"the same plan, flown on, edited from the view", {KEY_FN_EDIT}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (uint8_t k : step.keys) key(k);
        ASSERT_EQ(planView().mode, PLAN_MODE_EDIT);
        key(KEY_FN_EXEC);
        ASSERT_EQ(planView().boxOpen, 1);
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        const uint8_t executed = m->runState->activeLeg;
        ReleaseFlight(m);
        ASSERT_NE(int{executed}, int{kNone});
        drainAll();

        GuidanceBetweenExecutionAndView guidance;
        key(KEY_ENTER);
        ASSERT_TRUE(guidance.sequenced());
        ASSERT_NE(int{activeSlot()}, int{executed}) << "the guidance moved on before the view was listed";
        ASSERT_EQ(planView().mode, PLAN_MODE_VIEW);
        const PlanPage& p = planPage();
        ASSERT_LT(p.viewCursor, p.viewCount);
        EXPECT_EQ(int{p.viewRows[p.viewCursor].leg}, int{executed}) << "the plan slot of the cursor's row";
    }
}

}  // namespace
