// The procedure page's own variables and the routines its files share: the process itself
// (p_proc.cpp), the main, origin-approach and alternate pages with the loads and the
// confirmations (proc_main.cpp) and the departure, arrival and approach selection pages with their
// preview map and the calls the flight-plan page makes while it hosts a selection
// (proc_select.cpp).
//
// Threads: the procedure process's thread owns ProcPage. The flight-plan page's thread reaches
// the selection part through the hosted calls of p_proc.h; both threads touch it only while they
// hold "PROCSEL" (planLockSelection): the procedure process around every signal it handles, the
// plan page around each hosted call. The procedure lists of halda/ui/proc are one shared set and
// are built and read only under the same lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp_disp.h"
#include "g2_proc.h"
#include "gfx.h"
#include "pathdef.h"
#include "proc.h"
#include "waypoint_ref.h"

enum ProcSubPage : uint8_t {
    PROC_PAGE_MAIN = 0,
    PROC_PAGE_DEPARTURE = 1,
    PROC_PAGE_ARRIVAL = 2,
    PROC_PAGE_APPROACH = 3,
    PROC_PAGE_ALTERNATE_ENTRY = 4,
    PROC_PAGE_ORIGIN_APPROACH = 5,
    PROC_PAGE_ALTERNATE = 6,
    PROC_PAGE_POPUP = 7,
};

enum ProcProcessState : int32_t {
    PROC_HIDDEN = 1,
    PROC_SHOWN = 2,
    PROC_INFO = 3,
    PROC_WAIT_DB = 4,
    PROC_CREATED = 5,
};

// Availability mask of the plan's airports.
enum ProcAvailable : uint32_t {
    PROC_HAS_ORIGIN_APPROACH = 1u << 0,
    PROC_HAS_DEPARTURE = 1u << 1,
    PROC_HAS_ARRIVAL = 1u << 2,
    PROC_HAS_DEST_APPROACH = 1u << 3,
};

enum ProcPreviewState : uint8_t { PROC_PREVIEW_IDLE = 0, PROC_PREVIEW_PENDING = 1, PROC_PREVIEW_BUILT = 2 };
enum ProcRequest : uint8_t { PROC_REQUEST_NONE = 0, PROC_REQUEST_SHOW_PLAN = 1, PROC_REQUEST_MAP = 2 };

// The approach types of the approach page's line keys ("GPS" .. "NDB"): line key n chooses type
// index n - 1, which is also the approach-family option of the approach list (0 what the GPS may
// fly, 1 ILS, 2 the localiser family, 3 VOR, 4 NDB). Outside the approach page no type is chosen.
constexpr uint8_t kProcApproachTypes = 5;
constexpr uint8_t kProcNoType = kProcApproachTypes;

// The stored selections of the plan summary.
enum ProcStored : uint8_t { PROC_STORED_ORIGIN_APPR = 0, PROC_STORED_DEPARTURE, PROC_STORED_ARRIVAL, PROC_STORED_DEST_APPR };

struct ProcPage {
    DisplayContext* page = nullptr;     // context 18
    DisplayContext* select = nullptr;   // where the selection pages draw: 18, or the plan page's while hosted
    TextStyle main{8, 11, 0, 0, 0};
    TextStyle small{1, 47, 0, 0, 0};
    PenStyle rule{0, 2, 39, 0};
    PenStyle frame{kPenFilled, 1, 3, 0};

    uint8_t sub = PROC_PAGE_MAIN;
    uint8_t underPopup = PROC_PAGE_MAIN;
    uint8_t popupKind = 0;              // 1 EXEC, 4 VTF, 12 plan full
    int32_t hosted = 0;
    DbKey hostedAirport = 0;

    int32_t useModified = 0;
    uint8_t rowCount = 0;
    FpSummary summary{};
    bool stored[4] = {};                // ProcStored: the summary holds that selection
    uint32_t available = 0;
    int32_t terminal = 0;
    int32_t activeHasApproach = 0;

    // The selection being made (one page at a time): procedure (departure, arrival or approach),
    // runway and transition positions and their list counts.
    uint8_t procedure = 0, runway = 0, transition = 0;
    uint8_t procedures = 0, runways = 0, transitions = 0;
    uint8_t approachType = kProcNoType;   // type index 0..4, kProcNoType outside the approach page
    int32_t atDestination = 0;
    uint8_t field = 0;
    uint8_t firstIndex = 0;               // first list position of the label page (multiple of 4)
    uint8_t listPage = 3;                 // ProcGetListPage's result
    char labels[4][kProcLabelSize] = {};

    ProcData selection{};
    NavPlanImage preview{};
    uint8_t previewState = PROC_PREVIEW_IDLE;
    uint8_t request = PROC_REQUEST_NONE;
    WaypointRef alternate{};
};

ProcPage& procPage();
G2Process& procProcess_();

// ---- the selection pages (proc_select.cpp) ------------------------------------------------------
// The airport of the selection page `sub`: the hosted airport, else the origin (departure, origin
// approach) or the destination (arrival, destination approach).
DbKey procSelectionAirport(uint8_t sub);
// Builds the lists of sub-page `sub` (1, 2, 3), with `preselect` from the given stored selection,
// then draws the page with the preview delay and makes the labels.
void procStartSelection(uint8_t sub, const ProcData* preselect);
// The keys of the selection pages: line keys, outer and inner knob (others do nothing).
void procSelectionKey(uint8_t key);
// Redraws the selection page: `delay` arms the preview delay, else the current preview is drawn.
void procDrawSelection(bool delay);
// The line-key labels of the current selection page (menu labels, the chosen type highlighted).
void procSendSelectionLabels();
// TMR_PROC_BLINK: the preview built and the page drawn with it.
void procPreviewDue();
// The selection as a ProcData record (zeros outside the selection pages).
ProcData procCurrentSelection();
// The transition fix under the cursor (0 when the cursor is not on a transition).
DbKey procSelectedTransitionFix();

// ---- the main page, loads, confirmations (proc_main.cpp) ---------------------------------------
// A procedure's name stands at x kProcNameLeft of the page, in the room left of the side menu's
// label boxes (they begin at x 153: "Arrival", the widest label; "Modify" at 155).
constexpr int32_t kProcNameLeft = 5;
constexpr int32_t kProcNameRoom = 146;
// How a name fits that room (gfxFitText): in the page's font when it can, else in the small
// style's font standing on the same line, then that narrowed, then the smallest text font, plain
// and narrowed; a name too wide even then is cut at the room's end.
TextFit procFitName(const char* text);
// Reads the plan (modified, else active), its summary and the availability mask.
void procReadPlan(bool chooseFlight);
void procDrawMain();
void procSendMainLabels();
void procSendFunctionKeys();
void procDrawOriginApproach();
void procDrawAlternatePage();
void procDrawAlternateEntry();
// A key on the shown page, by sub-page (the page keys are handled by the process).
void procPageKey(uint8_t key);
// The waypoint INFO shows, and whether there is one.
bool procInfoWaypoint(WaypointRef* out);
// The labels and function keys of the current sub-page.
void procRefreshPage();
// The confirmation boxes' texts, for tests: EXEC and VTF.
struct ProcBoxLines {
    const char* line[7];
    uint8_t count;
};
ProcBoxLines procExecBox();
ProcBoxLines procVtfBox();
// A load into the modified plan that found no free legs (the plan is unchanged).
ProcBoxLines procPlanFullBox();
