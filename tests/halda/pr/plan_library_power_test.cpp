// The whole unit on the sample database and the virtual clock: the pilot stores, copies and
// deletes library plans on the catalogue with the bezel's keys, answering the duplicate box with
// ENTER or leaving it with a page key (at once, a minute later, behind the information page, with
// FPL), and leaving one open at the power-off. After each power cycle the catalogue lists what it
// listed before, and every plan file holds exactly the plans it lists; also after a power-off that
// comes while the plan process reads the library files at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bezel.h"
#include "db_format.h"
#include "file.h"
#include "fsshim.h"
#include "fp.h"
#include "fp_lib.h"
#include "key_codes.h"
#include "os.h"
#include "p_plan.h"
#include "plan_page.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"
#include "task_ids.h"

namespace {

void press(uint16_t code) { simPostKeyCode(&code); }

// A key, then the unit runs on for `ms` (0: the next key comes in the same instant).
void key(PoweredUnit& unit, uint16_t code, uint32_t ms = 300)
{
    press(code);
    if (ms > 0) unit.runFor(ms);
    else unit.waitUntilQuiet();
}

void outerRight(PoweredUnit& unit)
{
    press(KEY_EXTENDED_PREFIX);
    key(unit, kKnobOuterRight);
}

// The catalogue's library rows as "title comment".
std::vector<std::string> libraryRows()
{
    CatalogEntry rows[kCatalogRows];
    uint8_t count = 0;
    GetFpCatalog(rows, &count, 0);
    std::vector<std::string> out;
    for (uint8_t i = 0; i < count; ++i)
        if (rows[i].kind == CATALOG_LIBRARY) out.push_back(std::string(rows[i].title) + " " + rows[i].comment);
    return out;
}

// The plans the library files hold, as the next power-on reads them, sorted.
std::vector<std::string> filedPlans()
{
    std::vector<std::string> out;
    for (int32_t s = 0; s < kLibrarySlots; ++s) {
        StoredPlan plan{};
        if (FileRecordRead(FILE_FP, s, &plan) != 0 || plan.body.legs[SLOT_ORIGIN].format == FMT_EMPTY) continue;
        char origin[7], dest[7], comment[18];
        CopyTrimmed(origin, plan.body.legs[SLOT_ORIGIN].ident, 6);
        CopyTrimmed(dest, plan.body.legs[SLOT_DEST].ident, 6);
        CopyTrimmed(comment, plan.comment, 17);
        out.push_back(std::string(origin) + "|" + dest + " " + comment);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Signals waiting in a task's queue.
uint32_t queued(int32_t task)
{
    char name[8];
    uint32_t count = 0;
    return osQueueInfo(name, taskQueueIndex(task), &count) == OS_SUCCESS ? count : 0;
}

// From the map (no message banner pending) to the flight-plan page's catalogue.
void openCatalogue(PoweredUnit& unit)
{
    key(unit, KEY_MAP, 500);
    key(unit, KEY_SOFT3, 500);   // FPL of the map's page-key bank
    ASSERT_EQ(planView().state, 2);
    ASSERT_EQ(planView().mode, PLAN_MODE_CATALOG);
}

// "Save" (or "Copy") of the selected row: the duplicate box, numbered `n`.
void storeDuplicate(PoweredUnit& unit, const char* n)
{
    key(unit, KEY_LINE4);
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_DUPLICATE);
    EXPECT_STREQ(planPage().duplicateText, n);
}

// The outer knob turned left until the selected catalogue row has the comment (or is row 0 when
// `comment` is null).
void selectRow(PoweredUnit& unit, const char* comment)
{
    for (int i = 0; i < kCatalogRows; ++i) {
        if (comment ? planSelectedEntry().comment == std::string(comment) : planView().catalogRow == 0) return;
        press(KEY_EXTENDED_PREFIX);
        key(unit, kKnobOuterLeft);
    }
    FAIL() << "no row " << (comment ? comment : "0");
}

// The unit on the sample data, its plan process started and KSEA - MALAY - SUMMA - KTCM active.
void powerOnWithARoute(PoweredUnit& unit)
{
    unit.useSampleData();
    unit.powerOnWithoutWaiting();
    unit.runFor(2500);
    ASSERT_TRUE(FpStarted());
    ASSERT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"),
                              {unitWaypoint(DBR_TERMINAL_INTERSECTION, "MALAY"),
                               unitWaypoint(DBR_INTERSECTION, "SUMMA")},
                              unitWaypoint(DBR_AIRPORT, "KTCM")));
}

TEST(PlanLibraryAtPowerOn, TheCatalogueListsAfterAPowerCycleWhatItListedBefore)
{
    PoweredUnit unit;
    ASSERT_NO_FATAL_FAILURE(powerOnWithARoute(unit));
    key(unit, KEY_COM, 1000);   // the start-up pages end
    // A fresh settings store raises its configuration notices as pop-ups once the start-up is
    // over; the pilot closes each with CLR.
    for (int i = 0; i < 3; ++i) key(unit, KEY_CLR, 200);
    ASSERT_NO_FATAL_FAILURE(openCatalogue(unit));

    key(unit, KEY_LINE4);   // "Save" of the active plan: no duplicate
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "2"));
    key(unit, KEY_ENTER);
    // Left unanswered: with MAP in the same instant, with NRST a minute later, with DIRECT behind
    // the information page, with FPL.
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "3"));
    key(unit, KEY_MAP, 0);
    ASSERT_NO_FATAL_FAILURE(openCatalogue(unit));
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "3"));
    unit.runFor(65000);
    key(unit, KEY_NRST, 500);
    ASSERT_NO_FATAL_FAILURE(openCatalogue(unit));
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "3"));
    key(unit, KEY_INFO, 500);
    key(unit, KEY_DIRECT, 500);
    ASSERT_NO_FATAL_FAILURE(openCatalogue(unit));
    outerRight(unit);   // the first library plan: "Copy"
    ASSERT_EQ(planSelectedEntry().kind, CATALOG_LIBRARY);
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "3"));
    key(unit, KEY_FUNC);         // the page-key bank
    key(unit, KEY_SOFT3, 500);   // FPL: the page's own key takes it back to the catalogue
    ASSERT_EQ(planView().state, 2);
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_NONE);
    EXPECT_EQ(libraryRows(), (std::vector<std::string>{"KSEA|KTCM ", "KSEA|KTCM 2"}));

    // A copy answered, a plan deleted, its slot taken again by the next store.
    ASSERT_EQ(planView().catalogRow, 0);
    outerRight(unit);
    ASSERT_EQ(planSelectedEntry().comment, std::string(""));
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "3"));
    key(unit, KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(selectRow(unit, "2"));
    key(unit, KEY_CLR);
    ASSERT_EQ(planView().catalogBox, PLAN_BOX_DELETE);
    key(unit, KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(selectRow(unit, nullptr));
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "2"));
    key(unit, KEY_ENTER);
    const std::vector<std::string> listed = libraryRows();
    EXPECT_EQ(listed, (std::vector<std::string>{"KSEA|KTCM ", "KSEA|KTCM 2", "KSEA|KTCM 3"}));
    EXPECT_EQ(filedPlans(), sorted(listed)) << "every plan listed is stored";

    // A box still open at the power-off counts as CLR.
    ASSERT_NO_FATAL_FAILURE(storeDuplicate(unit, "4"));
    unit.powerOff();

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        unit.powerOnWithoutWaiting();
        unit.runFor(5000);
        ASSERT_TRUE(FpStarted());
        EXPECT_EQ(libraryRows(), listed);
        EXPECT_EQ(filedPlans(), sorted(listed));
        unit.powerOff();
    }
}

// A power-off while the plan process reads the library at the start-up, its wait for the
// file-system lock (held by another reader) ended by the stop: the next power-on lists the same
// library plans, and their files still hold them.
TEST(PlanLibraryAtPowerOn, APowerOffDuringTheLibraryReadKeepsTheLibrary)
{
    PoweredUnit unit;
    ASSERT_NO_FATAL_FAILURE(powerOnWithARoute(unit));
    std::vector<uint8_t> slots;
    for (const char* comment : {"", "2"}) {
        const uint8_t stored = SaveActToLibrary();
        ASSERT_NE(stored, kNone);
        SetLibraryComment(stored, comment);
        ASSERT_EQ(SaveLibraryFp(stored), kFpFileWritten);
        slots.push_back(static_cast<uint8_t>(stored - FLIGHT_LIB));
    }
    const std::vector<std::string> listed = libraryRows();
    ASSERT_EQ(listed, (std::vector<std::string>{"KSEA|KTCM ", "KSEA|KTCM 2"}));
    unit.powerOff();

    // The lock is taken once the database has reported its status to the plan process (the
    // database's own start reads files) and before the process is resumed to handle its start;
    // the power goes off once the process waits for the lock there.
    unit.powerOnWithoutWaiting();
    for (int32_t ms = 0; ms < 5000 && queued(TASK_PLAN) < 2; ++ms) ASSERT_TRUE(unit.runFor(1));
    ASSERT_GE(queued(TASK_PLAN), 2u) << "its start and the database status wait in its queue";
    bool locked = false;
    for (int32_t ms = 0; ms < 1000 && !(locked = fsLock(0) == 1); ++ms) ASSERT_TRUE(unit.runFor(1));
    ASSERT_TRUE(locked);
    ASSERT_EQ(planView().state, 5) << "the plan process has not started yet";
    for (int32_t step = 0; step < 50 && planView().state == 5; ++step) ASSERT_TRUE(unit.runFor(100));
    ASSERT_EQ(planView().state, 4) << "the plan process waits in its library read";
    EXPECT_FALSE(FpStarted());
    unit.powerOff();
    fsUnlock();
    for (uint8_t s : slots) EXPECT_EQ(LibraryReadResult[s], 1) << "the stop left slot " << int(s) << " unread";
    EXPECT_EQ(filedPlans(), sorted(listed)) << "the files still hold the library";

    unit.powerOnWithoutWaiting();
    unit.runFor(5000);
    ASSERT_TRUE(FpStarted());
    EXPECT_EQ(libraryRows(), listed);
    EXPECT_EQ(filedPlans(), sorted(listed));
    unit.powerOff();
}

}  // namespace
