// The plan process on the process-loop template (see p_plan.h): its states, signals and timers,
// opening and leaving the page, the hand-overs to other pages and the delayed save of the active
// plan. State: the page record (plan_page.h) and the timer handles, touched by the process's own
// loop only (and by its create before the loop runs).
#include "p_plan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "ctx_ids.h"
#include "enterwpt.h"
#include "fp.h"
#include "fplistdraw.h"
#include "g2_ops.h"
#include "c_declar.h"
#include "kernel.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "plan_page.h"
#include "plan_proc.h"
#include "proc_airway.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"
#include "watchdog.h"

namespace {

// The start (loading the plan library and the plan files) runs under a long first limit; the
// page's usual limit applies from then on.
TaskWatchdog g_watchdog{"Flight Plan", 10000, 15000, 0};
constexpr int32_t kRunningPeriodMs = 4000;
constexpr int32_t kRunningLimitMs = 5000;
constexpr uint32_t kWatchdogKickMs = 1000;

constexpr uint8_t kPagePlan = 2;
constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;

PlanPage g_page;

const int32_t kPlanTimers[] = {TMR_PLAN_WATCHDOG, TMR_PLAN_EDIT_REFRESH, TMR_PLAN_VIEW_REFRESH,
                               TMR_PLAN_AIRWAY_PREVIEW, TMR_PLAN_SAVE};
TimerHandle g_timers[std::size(kPlanTimers)];

KernelSemaphore g_selectionLock;
std::once_flag g_locksOnce;
std::atomic<bool> g_locksReady{false};   // an obtain before the creation would wait for ever

void sendBare(int32_t signal, Pid from, int32_t task)
{
    uint8_t* r = g2s_alloc(kSignalPayload);
    if (r == nullptr) return;   // reported by the allocation
    g2s_output(signal, from, makePid(task, 0), r);
}

void sendDirectToLeg(Pid from, uint8_t leg, int32_t link)
{
    uint8_t* r = g2s_alloc(kSignalPayload + 5);
    if (r == nullptr) return;
    r[kSignalPayload] = leg;
    writeLeS32(r + kSignalPayload + 1, link);
    g2s_output(SIG_DIRECT_TO_LEG, from, makePid(TASK_DIRECT, 0), r);
}

// The waypoint of a list row (its database key).
WaypointRef rowWaypoint(const DisplayLeg* rows, uint8_t cursor, uint8_t count)
{
    if (count == 0 || cursor >= count) return WaypointRef{};
    return MakeWptItem(rows[cursor].key);
}

void hideAll(G2Process& s)
{
    PlanPage& p = g_page;
    menuHide();
    if (p.boxOpen || p.viewBoxOpen || p.catalogBox != PLAN_BOX_NONE) ClearPopup();
    planDropUnansweredDuplicate();
    p.boxOpen = 0;
    g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
    g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
    g2pCancelTimer(s, TMR_PLAN_AIRWAY_PREVIEW);
    p.viewBoxOpen = 0;
    p.catalogBox = PLAN_BOX_NONE;
    gfxHideContext(planContext());
    planProcAbandon();
}

void open(G2Process& s)
{
    PlanPage& p = g_page;
    gfxClearContext(planContext(), 3);
    p.catalogRow = planRebuildCatalog(p.shownFlight);
    p.step = PLAN_STEP_LIST;
    if (p.catalogRow == 0 && p.mode == PLAN_MODE_EDIT) p.mode = PLAN_MODE_CATALOG;
    switch (p.mode) {
    case PLAN_MODE_VIEW: {
        planRelistViewCursor();
        g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
        planDrawView();
        break;
    }
    case PLAN_MODE_EDIT:
        planRelistCursor();
        planShowSelected();
        break;
    default:
        p.mode = PLAN_MODE_CATALOG;
        planDrawCatalog();
        break;
    }
    gfxShowContext(planContext());
    s.state = PLAN_SHOWN;
}

// A page-group key in the shown state: the page goes to the background where it was.
void leave(G2Process& s)
{
    PlanPage& p = g_page;
    p.openedByRequest = 0;
    if (p.mode == PLAN_MODE_EDIT) {
        if (p.step == PLAN_STEP_DUP_NEW || p.step == PLAN_STEP_DUP_POINT) {
            // The duplicate's new comment moved its row: the row of the plan being edited is found
            // again. That is the new plan after its creation, but after an origin or destination
            // any library plan, not always the last one this page stored (none after a power-on).
            p.catalogRow = planRebuildCatalog(planSelectedFlight());
            planRelist(kNone);
        } else if (p.step == PLAN_STEP_ENTRY &&
                   (p.entryField == PLAN_FIELD_NEW_MOD || p.entryField == PLAN_FIELD_NEW_LIB)) {
            p.mode = PLAN_MODE_CATALOG;
            p.catalogRow = 0;
        }
        if (p.mode == PLAN_MODE_EDIT && planEditingLibrary()) SaveLibraryFp(planSelectedFlight());
    }
    p.step = PLAN_STEP_LIST;
    p.shownFlight = planSelectedFlight();
    hideAll(s);
    s.state = PLAN_BACKGROUND;
}

// FPL in the shown state: back to the catalogue.
void backToCatalog(G2Process& s)
{
    PlanPage& p = g_page;
    gfxClearContext(planContext(), 3);
    ClearPopup();
    planDropUnansweredDuplicate();
    p.boxOpen = 0;
    p.openedByRequest = 0;
    if (p.mode == PLAN_MODE_EDIT && planEditingLibrary()) SaveLibraryFp(planSelectedFlight());
    g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
    g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
    g2pCancelTimer(s, TMR_PLAN_AIRWAY_PREVIEW);
    planProcAbandon();
    p.catalogBox = PLAN_BOX_NONE;
    p.viewBoxOpen = 0;
    planBackToCatalog();
    gfxShowContext(planContext());
}

void directKey(G2Process& s)
{
    PlanPage& p = g_page;
    p.openedByRequest = 0;
    const uint8_t mode = p.mode;
    const bool inEntry = p.step == PLAN_STEP_ENTRY;
    hideAll(s);
    if (mode == PLAN_MODE_EDIT) {
        if (inEntry) {
            p.entrySeed = EnterWptGetWaypoint();
            sendShowWaypoint(s.pid, TASK_DIRECT, p.entrySeed);
        }
        if (planEditingLibrary()) SaveLibraryFp(planSelectedFlight());
    } else if (mode == PLAN_MODE_VIEW && p.viewCursor < p.viewCount) {
        sendDirectToLeg(s.pid, p.viewRows[p.viewCursor].leg, p.viewRows[p.viewCursor].link);
    }
    p.step = PLAN_STEP_LIST;
    p.shownFlight = planSelectedFlight();
    sendReturnFocus(s.pid, kPageDirect);
    s.state = PLAN_BACKGROUND;
}

void infoKey(G2Process& s)
{
    PlanPage& p = g_page;
    p.boxHidden = 0;
    if (p.boxOpen || p.viewBoxOpen || p.catalogBox != PLAN_BOX_NONE) {
        gfxHideContext(gfxGetContext(CTX_CONFIRM));
        p.boxHidden = 1;
    }
    sendBare(SIG_SOFTKEY_SAVE, s.pid, TASK_KEY);
    menuSave(&p.savedMenu);
    if (p.mode == PLAN_MODE_EDIT) {
        WaypointRef w = rowWaypoint(p.editRows, p.editCursor, p.editCount);
        if (p.step == PLAN_STEP_ENTRY) w = EnterWptGetWaypoint();
        if (planAirwayPicking()) w = planAirwayInfoWaypoint();
        if (planInProcSelection()) w = planProcInfoWaypoint();
        sendShowWaypoint(s.pid, TASK_INFO, w);
        if (planEditingLibrary()) SaveLibraryFp(planSelectedFlight());
    } else if (p.mode == PLAN_MODE_VIEW) {
        sendShowWaypoint(s.pid, TASK_INFO, rowWaypoint(p.viewRows, p.viewCursor, p.viewCount));
    }
    sendReturnFocus(s.pid, kPageInfo);
    s.state = PLAN_INFO;
}

bool pageGroupKey(uint8_t key)
{
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    return global != 0;
}

void shownKey(G2Process& s, uint8_t key)
{
    PlanPage& p = g_page;
    if (key == KEY_PAGE_FPL) {
        backToCatalog(s);
        return;
    }
    if (key == KEY_DIRECT) {
        directKey(s);
        return;
    }
    if (key == KEY_INFO) {
        infoKey(s);
        return;
    }
    if (pageGroupKey(key)) {
        leave(s);
        return;
    }
    switch (p.mode) {
    case PLAN_MODE_CATALOG: planCatalogKey(key); break;
    case PLAN_MODE_VIEW: planViewKey(key); break;
    case PLAN_MODE_EDIT: planEditKey(key); break;
    default: g2pReportUnexpectedAnswer(s.pid, p.mode); break;
    }
}

void infoStateKey(G2Process& s, uint8_t key)
{
    PlanPage& p = g_page;
    if (key == KEY_PAGE_FPL) {
        if (p.boxHidden) gfxShowContext(gfxGetContext(CTX_CONFIRM));
        p.boxHidden = 0;
        menuRestore(p.savedMenu);
        sendBare(SIG_SOFTKEY_RESTORE, s.pid, TASK_KEY);
        s.state = PLAN_SHOWN;
        return;
    }
    if (key == KEY_INFO || !pageGroupKey(key)) return;
    p.openedByRequest = 0;
    if (p.viewCount == 0 && p.mode == PLAN_MODE_EDIT && p.step == PLAN_STEP_ENTRY && p.catalogRow == 1) {
        p.mode = PLAN_MODE_CATALOG;
        p.catalogRow = 0;
    }
    hideAll(s);
    p.boxHidden = 0;
    p.step = PLAN_STEP_LIST;
    p.shownFlight = planSelectedFlight();
    s.state = PLAN_BACKGROUND;
}

void showPlanRequest(G2Process& s, uint8_t requester)
{
    PlanPage& p = g_page;
    p.requester = requester;
    planRebuildCatalog(FLIGHT_ACT);
    p.catalogRow = p.catalogCount > 1 ? 1 : 0;
    p.shownFlight = planSelectedFlight();
    p.mode = PLAN_MODE_EDIT;
    p.step = PLAN_STEP_LIST;
    p.openedByRequest = 1;
    sendReturnFocus(s.pid, kPagePlan);
}

void initialise(G2Process& s)
{
    PlanPage& p = g_page;
    p = PlanPage{};
    planCreateLocks();
    taskWatchdogStart(g_watchdog);
    g2pArmTimer(s, TMR_PLAN_WATCHDOG, kWatchdogKickMs);
    s.state = PLAN_WAIT_DB;
}

// Signals every state after the initialisation takes alike; false for the others.
bool common(G2Process& s, const uint8_t* record, int32_t signal)
{
    PlanPage& p = g_page;
    switch (signal) {
    case SIG_FROM_TO_NEXT:
        std::memcpy(&p.strip, record + kSignalPayload, sizeof p.strip);
        return true;
    case SIG_FP_CHANGED: {
        const int16_t delay = readLeS16(record + kSignalPayload);
        g2pArmTimer(s, TMR_PLAN_SAVE, static_cast<uint32_t>(std::max<int16_t>(delay, 0)) * 1000u);
        return true;
    }
    case TMR_PLAN_WATCHDOG:
        g2pArmTimer(s, TMR_PLAN_WATCHDOG, kWatchdogKickMs);
        taskWatchdogKick(g_watchdog);
        return true;
    // A save still waiting here at power-off is written by the power-off. Either way only a
    // change not yet written is: a file written since the change (the console's damaged copy)
    // stays as it is.
    case TMR_PLAN_SAVE: SaveUnsavedActiveFp(); return true;
    default: return false;
    }
}

void editRefresh(G2Process& s)
{
    PlanPage& p = g_page;
    if (p.mode != PLAN_MODE_EDIT) {
        g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
        return;
    }
    g2pArmTimer(s, TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
    // An entry or a pick draws its own screen; the list is redrawn when it ends.
    if (p.step == PLAN_STEP_ENTRY) return;
    planRelistCursor();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, 3);
    planDrawHeader();
    const int32_t record[2] = {s.state, static_cast<int32_t>(s.pid)};
    FpListDraw(nullptr, record, p.editRows, p.editCount, p.editCursor, p.expanded, dc, 0);
    planDrawStrip();
    planSetEditKeys();
    gfxSwapBuffers(dc);
}

void viewRefresh(G2Process& s)
{
    PlanPage& p = g_page;
    if (p.mode != PLAN_MODE_VIEW) {
        g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
        return;
    }
    g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
    planRelistViewCursor();
    planDrawView();
}

void flightPlanChanged()
{
    PlanPage& p = g_page;
    planRelistViewCursor();
    if (p.catalogRow < p.catalogCount && p.catalog[p.catalogRow].kind == CATALOG_MODIFIED) planRelistCursor();
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    PlanPage& p = g_page;
    if (s.state == PLAN_CREATED) {
        // A database status or a key that overtook the initialisation is kept for after it.
        if (signal == SIG_PLAN_DB_STATUS || signal == SIG_KEY) return G2_SAVED;
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(s);
        // The plan library is read at the start; the working flights are restored (and their
        // locks released) once the database reports its status, whose flag allows the plan files.
        LoadLibraryFiles();
        return G2_CONSUMED;
    }
    if (common(s, record, signal)) return G2_CONSUMED;
    switch (s.state) {
    case PLAN_WAIT_DB:
        if (signal == SIG_PLAN_DB_STATUS) {
            p.databasePresent = readLeS32(record + kSignalPayload);
            FpInit(p.databasePresent);
            WdSetTimes(g_watchdog.index, kRunningPeriodMs, kRunningLimitMs);
            if (p.databasePresent && p.openWhenReady) open(s);
            else s.state = PLAN_BACKGROUND;
            p.openWhenReady = 0;
        } else if (signal == SIG_KEY) {
            const uint8_t key = record[kSignalPayload];
            if (key == KEY_PAGE_FPL) p.openWhenReady = 1;
            else if (pageGroupKey(key)) p.openWhenReady = 0;
        } else {
            return G2_DISCARDED;
        }
        return G2_CONSUMED;
    case PLAN_BACKGROUND:
        switch (signal) {
        case SIG_FLIGHT_PLAN_CHANGED: flightPlanChanged(); return G2_CONSUMED;
        case SIG_KEY:
            p.key = record[kSignalPayload];
            if (p.key == KEY_PAGE_FPL) open(s);
            return G2_CONSUMED;
        case SIG_SHOW_PLAN: showPlanRequest(s, record[kSignalPayload]); return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    case PLAN_SHOWN:
        switch (signal) {
        case SIG_KEY:
            p.key = record[kSignalPayload];
            shownKey(s, p.key);
            return G2_CONSUMED;
        case TMR_PLAN_EDIT_REFRESH: editRefresh(s); return G2_CONSUMED;
        case TMR_PLAN_VIEW_REFRESH: viewRefresh(s); return G2_CONSUMED;
        case TMR_PLAN_AIRWAY_PREVIEW: planDrawPreviewMap(); return G2_CONSUMED;
        case SIG_PROC_DONE: planProcDone(); return G2_CONSUMED;
        case SIG_PROC_KEY_DONE: planProcKeyDone(); return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    case PLAN_INFO:
        // A preview that comes due under the information page is ready when the pick is back.
        if (signal == TMR_PLAN_AIRWAY_PREVIEW) {
            planDrawPreviewMap();
            return G2_CONSUMED;
        }
        if (signal != SIG_KEY) return G2_DISCARDED;
        p.key = record[kSignalPayload];
        infoStateKey(s, p.key);
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&)
{
    g_page = PlanPage{};
    taskWatchdogForget(g_watchdog);
}

const G2ProcessDef kPlanDef{TASK_PLAN, PLAN_CREATED, kPlanTimers, std::size(kPlanTimers), dispatch, resetVariables};

}  // namespace

G2Process planProc{&kPlanDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(plan, planProc)

void planCreateLocks()
{
    std::call_once(g_locksOnce, [] {
        const int32_t made = kernelCreateSemaphore(&g_selectionLock, "PROCSEL", 1, OS_PRIORITY);
        if (made != 0) G2_REPORT(REPORT_ERROR, "F000", "Cannot create the procedure selection lock:  %X\r\n", made);
        g_locksReady = made == 0;
    });
}

bool planLockSelection() { return g_locksReady && kernelObtainSemaphore(&g_selectionLock, OS_SUSPEND) == 0; }
void planUnlockSelection() { kernelReleaseSemaphore(&g_selectionLock); }

PlanPage& planPage() { return g_page; }
G2Process& planProcess_() { return planProc; }
DisplayContext* planContext() { return gfxGetContext(CTX_FP); }

void planSendReturnToRequester()
{
    sendReturnFocus(planProc.pid, g_page.requester == 1 ? 13 : 1);
}

PlanView planView()
{
    const PlanPage& p = g_page;
    return {planProc.state, p.mode, p.step, p.entryField, p.catalogRow, p.catalogCount, p.editCursor,
            p.editCount, p.viewCursor, p.viewCount, p.catalogBox, p.boxOpen, p.viewBoxOpen, p.openWhenReady,
            p.databasePresent, p.expanded, p.shownFlight};
}
