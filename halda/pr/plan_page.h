// The flight-plan page's own variables and the routines its files share: the screens
// (plan_screens.cpp), the catalogue and library (plan_catalog.cpp), the edit list and the
// active-plan view (plan_edit.cpp), the airway pick (plan_airway.cpp) and the process itself
// (p_plan.cpp).
//
// Threads: everything here runs on the plan process's thread, which owns PlanPage; tests read it
// through planPage() on the thread that drives the process. The procedure-selection variables the
// plan page and the procedure page share are guarded by "PROCSEL" (planLockSelection).
#pragma once

#include <cstddef>
#include <cstdint>

#include "FrmToNxt.h"
#include "fp_disp.h"
#include "fp_lib.h"
#include "g2_proc.h"
#include "gfx.h"
#include "menu.h"
#include "waypoint_ref.h"

enum PlanPageMode : uint8_t { PLAN_MODE_CATALOG = 0, PLAN_MODE_VIEW = 1, PLAN_MODE_EDIT = 2 };

enum PlanProcessState : int32_t {
    PLAN_BACKGROUND = 1,
    PLAN_SHOWN = 2,
    PLAN_INFO = 3,
    PLAN_WAIT_DB = 4,
    PLAN_CREATED = 5,
};

enum PlanEditStep : uint8_t {
    PLAN_STEP_LIST = 0,
    PLAN_STEP_AIRWAY = 1,
    PLAN_STEP_ENTRY = 2,
    PLAN_STEP_DELETE = 3,
    PLAN_STEP_EXECUTE = 4,
    PLAN_STEP_DEPARTURE = 5,
    PLAN_STEP_ARRIVAL = 6,
    PLAN_STEP_APPROACH = 7,
    PLAN_STEP_DUP_NEW = 8,
    PLAN_STEP_DUP_POINT = 9,
    PLAN_STEP_REFUSED = 10,
    PLAN_STEP_AIRWAY_MODIFY = 11,
    PLAN_STEP_FULL = 12,
};

enum PlanEntryField : uint8_t {
    PLAN_FIELD_NEW_MOD = 0,
    PLAN_FIELD_WAYPOINT = 1,
    PLAN_FIELD_ORIGIN = 2,
    PLAN_FIELD_DEST = 3,
    PLAN_FIELD_ALTERNATE = 4,
    PLAN_FIELD_MODIFY_WPT = 5,
    PLAN_FIELD_NEW_LIB = 6,
};

enum PlanModifyAction : uint8_t {
    PLAN_ACT_NONE = 0,
    PLAN_ACT_ORIGIN = 1,
    PLAN_ACT_DEST = 2,
    PLAN_ACT_ALTERNATE = 3,
    PLAN_ACT_INSERT_WPT = 4,
    PLAN_ACT_INSERT_AIRWAY = 6,
    PLAN_ACT_ARRIVAL = 7,
    PLAN_ACT_DEPARTURE = 8,
    PLAN_ACT_APPROACH = 9,
    PLAN_ACT_MODIFY_WPT = 10,
    PLAN_ACT_MODIFY_AIRWAY = 11,
};

enum PlanCatalogPopup : uint8_t {
    PLAN_BOX_NONE = 0,
    PLAN_BOX_DUPLICATE = 1,
    PLAN_BOX_DELETE = 2,
    PLAN_BOX_REPLACE_MOD = 4,
    PLAN_BOX_CLEAR_ACTIVE = 5,
    PLAN_BOX_CLEAR_MOD = 6,
    PLAN_BOX_COMMENT = 7,
    PLAN_BOX_EXEC_MOD = 8,
    PLAN_BOX_ACTIVATE = 9,
    PLAN_BOX_REVERSE = 11,
    PLAN_BOX_FULL = 12,
};

constexpr size_t kPlanText = 42;

// The airway pick (steps 1 and 11): the lists' counts and the chosen indexes, which column has the
// focus, and the database records of the choice.
struct PlanAirwayPick {
    uint8_t airwayCount = 0, exitCount = 0;
    uint8_t airwayIndex = 0, exitIndex = 0;
    uint8_t focus = 1;        // as DrawAirwayRow takes it: 1 the airway column, 2 the exit column
    int32_t exitFocus = 0;    // 1 while the exit column has the focus
    uint32_t airwayRecord = 0, exitRecord = 0;
};
constexpr uint8_t kCommentLastPos = 15;
constexpr uint32_t kPlanRefreshMs = 1000;

struct PlanPage {
    int32_t openedByRequest = 0;
    uint8_t requester = 0;
    uint8_t mode = PLAN_MODE_CATALOG;
    uint8_t catalogRow = 0;
    uint8_t catalogCount = 0;
    uint8_t step = PLAN_STEP_LIST;
    uint8_t entryField = PLAN_FIELD_NEW_MOD;
    int32_t secondPoint = 0;
    uint8_t deleteCount = 0;
    int32_t expanded = 0;
    uint8_t shownFlight = FLIGHT_ACT;
    int32_t viewBoxOpen = 0;
    FromToNextMsg strip{};
    MenuState savedMenu{};
    int32_t boxOpen = 0;
    int32_t boxHidden = 0;   // the confirmation context was hidden for the information page
    DisplayLeg editRows[kFpLegRows]{};
    uint8_t editCursor = 0, editCount = 0;
    DisplayLeg viewRows[kFpLegRows]{};
    uint8_t viewCursor = 0, viewCount = 0;
    uint8_t lineActions[5] = {};
    uint8_t lastLibraryFlight = kNone;
    char duplicateText[kPlanText] = {};
    uint8_t catalogBox = PLAN_BOX_NONE;
    char comment[kPlanText] = {};
    uint8_t commentCursor = 0;
    uint8_t key = 0;
    WaypointRef entrySeed{};
    int32_t databasePresent = 0;
    int32_t hosting = 0;
    int32_t openWhenReady = 0;
    CatalogEntry catalog[kCatalogRows]{};
    WaypointRef origin{}, destination{};
    uint8_t newLeg = kNone;
    PlanAirwayPick airway{};
    TextStyle text{8, 11, 0, 0, 0};
    PenStyle rule{0, 2, 39, 0};
    PenStyle fill{kPenFilled, 1, 3, 0};
};

PlanPage& planPage();
G2Process& planProcess_();
DisplayContext* planContext();

// ---- screens (plan_screens.cpp) ----------------------------------------------------------------
void planDrawHeader();
void planDrawStrip();
void planDrawFieldTitle();
void planSetEditKeys();
void planSetViewKeys();
void planSetEntryKeys();
void planShowSelected();
// Clear, header, the view rows, strip, present, view keys.
void planDrawView();
// The catalogue screen and its side menu, presented.
void planDrawCatalog();
void planSetCatalogMenu();
void planDrawCommentEntry();
// The index of the first library row drawn when the library part scrolls (see planDrawCatalog).
uint8_t planCatalogFirstLibraryRow(const CatalogEntry* rows, uint8_t count, uint8_t selected);
// The comment character after an inner-knob step (forward: blank, A-Z, 0-9, blank ...).
char planCommentStep(char c, bool forward);
// The box and its flag; the lines are given as in DrawPopup (count lines shown).
void planPopup(const char* l1, const char* l2, const char* l3, const char* l4, const char* l5, const char* l6,
               const char* l7, uint8_t count);
void planClosePopup();

// ---- catalogue (plan_catalog.cpp) --------------------------------------------------------------
// GetFpCatalog of `flight`: the catalogue and its count, the row of that flight (bounded).
uint8_t planRebuildCatalog(uint8_t flight);
void planClampCatalogRow();
const CatalogEntry& planSelectedEntry();
uint8_t planSelectedFlight();
void planCatalogKey(uint8_t key);
// The outer knob on the catalogue: the selection one row up (145, 147) or down (146, 148), bounded
// to the rows; the catalogue drawn again whatever the key.
void planCatalogKnob(uint8_t key);
// The duplicate numbering of a new library plan: comments "2", "3", ... until it is no duplicate.
void planNumberDuplicate(uint8_t flight);
// The active-plan view opened from the catalogue or after an execution, the cursor on plan slot
// `leg` (255: the active leg). After an execution or an activation it is the slot the plan had
// active as it was announced: the guidance may have sequenced it since (an initial fix at once),
// and the view must open where the pilot's plan starts whichever thread ran first.
void planOpenView(uint8_t leg);
// Back to the catalogue on the active plan's row (mode catalogue, step 0), drawn and presented.
void planBackToCatalog();
// The "Flight Plan Storage Full," box of the catalogue.
void planStorageFull();
// The catalogue's duplicate box left without ENTER or CLR (a page key, DIRECT, FPL, a page key
// behind the information page) counts as CLR: the new plan, never written, leaves the library, so
// the catalogue lists no plan that is not stored. Nothing without that box open. (A power-off
// while it is open loses the copy alike: its file was never written.)
void planDropUnansweredDuplicate();
// Whether the catalogue holds a modified plan (it is always row 1).
bool planModifiedPresent();

// ---- edit list and view (plan_edit.cpp) ---------------------------------------------------------
// GetFpLegList of the selected flight into the edit rows, the cursor on `leg` (255 none).
void planRelist(uint8_t leg);
void planRelistView(uint8_t leg);
// The same keeping the cursor where it is: on the same leg, or on the header row (which has no leg).
void planRelistCursor();
void planRelistViewCursor();
uint8_t planCursorLeg();
// The edit row under the cursor (nullptr without rows).
const DisplayLeg* planCursorRow();
void planDrawModifyMenu();
// A key of edit mode: to the open box, the identifier entry, the airway pick, the hosted procedure
// selection, or the edit list (step 0, planEditListKey).
void planEditKey(uint8_t key);
void planEditListKey(uint8_t key);
// The action of a side-menu line (PlanModifyAction) started from the edit list.
void planStartModify(uint8_t action);
// The delete confirmation of the cursor row (planDeleteBox) shown; the caller sets the step.
void planConfirmDelete();
// The lines of a box (as DrawPopup takes them) and how many are shown.
struct PlanBoxLines {
    char line[7][96];
    uint8_t count;
};
void planShowBox(const PlanBoxLines& box);
// The two box lines naming a plan: ";4" + its catalogue title, ";4" + its comment + ";2?".
void planTitleLines(const CatalogEntry& plan, char (&title)[96], char (&comment)[96]);
// The delete confirmation of a row: a direct-to leg, the head row (the plan's catalogue title and
// comment), an airway, a procedure, one leg, or a leg with the legs that go with it.
PlanBoxLines planDeleteBox(const DisplayLeg& row, uint8_t deleteCount, const CatalogEntry& plan);
// The execute confirmation of the modified plan (with or without an active leg) or of a library
// plan (near its origin or not).
PlanBoxLines planExecuteBox(bool library, bool activeLegOrNear, const CatalogEntry& plan);
void planViewKey(uint8_t key);
void planStartEntry(uint8_t field, int32_t secondPoint);
void planRefreshWhenModified();
// The "Flight Plan Full" box.
void planShowFull();
// Rows' cursor moved by an outer-knob key, bounded to the rows.
uint8_t planListKnob(uint8_t cursor, uint8_t count, uint8_t key);
// Whether the selected catalogue row is a library plan.
bool planEditingLibrary();
void planSendReturnToRequester();

// ---- airway pick (plan_airway.cpp) -------------------------------------------------------------
// Whether the edit list is in the airway pick (steps 1 and 11).
bool planAirwayPicking();
// Starts the pick for PLAN_ACT_INSERT_AIRWAY (the cursor row's airways, step 1) or
// PLAN_ACT_MODIFY_AIRWAY (those of the row before the cursor's airway row, step 11).
void planStartAirwayPick(uint8_t action);
// A key of steps 1 and 11.
void planAirwayKey(uint8_t key);
// TMR_PLAN_AIRWAY_PREVIEW: the preview map of the current choice under its columns (nothing
// outside the pick).
void planDrawPreviewMap();
// The waypoint the information page shows during the pick: the exit while its column has the
// focus, else the cursor row's waypoint.
WaypointRef planAirwayInfoWaypoint();
// The airway lines of the modify menu for a row: line 1 "Modify" on an airway row, line 4 "|Arwy"
// where an airway may start (`destinationRow`: the row takes the destination's menu).
void planAirwayMenuLines(const DisplayLeg& row, bool destinationRow, uint8_t (&actions)[5], const char* (&labels)[5]);

// ---- the procedure selection shared with the procedure page -------------------------------------
// "PROCSEL": taken by the plan page around every call of the procedure page's selection
// functions (its selecting flag, the selection records, the selected transition) and by the
// procedure page while its own thread changes them for a forwarded key. It is taken before any
// flight-plan lock and never while one is held. Created once (planCreateLocks, at the plan
// process's start); false when it does not exist or a stop ended the wait (nothing held).
void planCreateLocks();
[[nodiscard]] bool planLockSelection();
void planUnlockSelection();
