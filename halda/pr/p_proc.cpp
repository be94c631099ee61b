// The proc process on the process-loop template (see p_proc.h): its states, signals and timers,
// opening, hiding and the hand-overs to other pages. State: the page record (proc_page.h) and the
// timer handles, touched by the process's own loop under "PROCSEL" (and by the plan page's
// hosted calls under the same lock).
#include "p_proc.h"

#include <iterator>

#include "ctx_ids.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "plan_page.h"
#include "proc_page.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"

namespace {

TaskWatchdog g_watchdog{"Proc", 4000, 5000, 0};
constexpr uint32_t kWatchdogKickMs = 2000;

constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;
constexpr uint8_t kPageMap = 15;

ProcPage g_page;
int32_t g_openRequest = 0;

const int32_t kProcTimers[] = {TMR_PROC_BLINK, TMR_PROC_WATCHDOG};
TimerHandle g_timers[std::size(kProcTimers)];

bool pageGroupKey(uint8_t key)
{
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    return global != 0;
}

void hide(G2Process& s)
{
    ProcPage& p = g_page;
    if (p.sub == PROC_PAGE_POPUP) {
        ClearPopup();
        p.sub = PROC_PAGE_MAIN;
    }
    p.request = PROC_REQUEST_NONE;
    menuHide();
    gfxHideContext(p.page);
    // A preview still pending would draw into the hidden page.
    g2pCancelTimer(s, TMR_PROC_BLINK);
    p.previewState = PROC_PREVIEW_IDLE;
}

void open(G2Process& s)
{
    ProcPage& p = g_page;
    gfxShowContext(p.page);
    p.hosted = 0;
    p.request = PROC_REQUEST_NONE;
    p.sub = PROC_PAGE_MAIN;
    p.select = p.page;
    procReadPlan(true);
    procDrawMain();
    procRefreshPage();
    s.state = PROC_SHOWN;
}

// After a key of the shown page: a load hands over to the plan page, VTF to the map.
void actOnRequest(G2Process& s)
{
    ProcPage& p = g_page;
    const uint8_t request = p.request;
    if (request == PROC_REQUEST_NONE) return;
    hide(s);
    if (request == PROC_REQUEST_SHOW_PLAN) g2sOutputByte(SIG_SHOW_PLAN, s.pid, makePid(TASK_PLAN, 0), 0);
    else sendReturnFocus(s.pid, kPageMap);
    s.state = PROC_HIDDEN;
}

void shownKey(G2Process& s, uint8_t key)
{
    ProcPage& p = g_page;
    if (key == KEY_PAGE_PROC) {
        open(s);
        return;
    }
    if (key == KEY_DIRECT) {
        hide(s);
        sendReturnFocus(s.pid, kPageDirect);
        s.state = PROC_HIDDEN;
        return;
    }
    if (key == KEY_INFO) {
        WaypointRef w{};
        if (procInfoWaypoint(&w)) sendShowWaypoint(s.pid, TASK_INFO, w);
        if (p.sub == PROC_PAGE_POPUP) {
            ClearPopup();
            p.sub = p.underPopup;
        }
        menuHide();
        gfxHideContext(p.page);
        sendReturnFocus(s.pid, kPageInfo);
        s.state = PROC_INFO;
        return;
    }
    if (pageGroupKey(key)) {
        hide(s);
        s.state = PROC_HIDDEN;
        return;
    }
    procPageKey(key);
    actOnRequest(s);
}

// The information page gives the page back: the sub-page is drawn again.
void infoStateKey(G2Process& s, uint8_t key)
{
    ProcPage& p = g_page;
    if (key == KEY_PAGE_PROC) {
        gfxShowContext(p.page);
        switch (p.sub) {
        case PROC_PAGE_DEPARTURE:
        case PROC_PAGE_ARRIVAL:
        case PROC_PAGE_APPROACH: procDrawSelection(false); break;
        case PROC_PAGE_ALTERNATE_ENTRY: procDrawAlternateEntry(); break;
        case PROC_PAGE_ORIGIN_APPROACH: procDrawOriginApproach(); break;
        case PROC_PAGE_ALTERNATE: procDrawAlternatePage(); break;
        default: procDrawMain(); break;
        }
        procRefreshPage();
        s.state = PROC_SHOWN;
        return;
    }
    if (key != KEY_INFO && pageGroupKey(key)) {
        hide(s);
        s.state = PROC_HIDDEN;
    }
}

// A key forwarded by the plan page while it hosts a selection; always answered.
void hostedKey(G2Process& s, uint8_t key)
{
    ProcPage& p = g_page;
    if (p.hosted) {
        if (key == KEY_FN_BACK || key == KEY_ENTER) {
            procEndHosted();
            g2pCancelTimer(s, TMR_PROC_BLINK);
            g2s_create_output(SIG_PROC_DONE, s.pid, makePid(TASK_PLAN, 0));
        } else if (key != KEY_CLR) {
            procSelectionKey(key);
        }
    }
    g2s_create_output(SIG_PROC_KEY_DONE, s.pid, makePid(TASK_PLAN, 0));
}

void initialise(G2Process& s)
{
    ProcNoop();
    g_page = ProcPage{};
    g_openRequest = 0;
    g_page.page = gfxGetContext(CTX_PROC);
    g_page.select = g_page.page;
    planCreateLocks();
    s.state = PROC_WAIT_DB;
}

// Signals of the started states (1-3) that do not depend on the state.
bool common(G2Process& s, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_TERMINAL_DESTINATION: g_page.terminal = readLeS32(record + kSignalPayload); return true;
    case TMR_PROC_WATCHDOG:
        g2pArmTimer(s, TMR_PROC_WATCHDOG, kWatchdogKickMs);
        taskWatchdogKick(g_watchdog);
        return true;
    case TMR_PROC_BLINK:
        if (s.state != PROC_INFO) procPreviewDue();
        return true;
    default: return false;
    }
}

G2Outcome started(G2Process& s, uint8_t* record, int32_t signal)
{
    if (common(s, record, signal)) return G2_CONSUMED;
    switch (s.state) {
    case PROC_HIDDEN:
        if (signal == SIG_KEY) {
            if (record[kSignalPayload] == KEY_PAGE_PROC) open(s);
            return G2_CONSUMED;
        }
        if (signal == SIG_PROC_KEY) {
            hostedKey(s, record[kSignalPayload]);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    case PROC_SHOWN:
        if (signal != SIG_KEY) return G2_DISCARDED;
        // While the plan page hosts a selection only the page keys act here.
        if (g_page.hosted && !pageGroupKey(record[kSignalPayload]) && record[kSignalPayload] != KEY_PAGE_PROC)
            return G2_CONSUMED;
        shownKey(s, record[kSignalPayload]);
        return G2_CONSUMED;
    case PROC_INFO:
        if (signal != SIG_KEY) return G2_DISCARDED;
        infoStateKey(s, record[kSignalPayload]);
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    if (s.state == PROC_CREATED) {
        if (signal == SIG_PROC_DB_READY || signal == SIG_KEY) return G2_SAVED;
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(s);
        return G2_CONSUMED;
    }
    if (s.state == PROC_WAIT_DB) {
        if (signal == SIG_KEY) {
            const uint8_t key = record[kSignalPayload];
            if (key == KEY_PAGE_PROC) g_openRequest = 1;
            else if (pageGroupKey(key)) g_openRequest = 0;
            return G2_CONSUMED;
        }
        if (signal != SIG_PROC_DB_READY) return G2_DISCARDED;
        taskWatchdogStart(g_watchdog);
        g2pArmTimer(s, TMR_PROC_WATCHDOG, kWatchdogKickMs);
        s.state = PROC_HIDDEN;
        if (g_openRequest) {
            if (!planLockSelection()) return G2_CONSUMED;   // a stop ended the wait
            open(s);
            planUnlockSelection();
        }
        g_openRequest = 0;
        return G2_CONSUMED;
    }
    // The selection and the lists are the plan page's too while it hosts a selection.
    if (!planLockSelection()) return G2_CONSUMED;
    const G2Outcome outcome = started(s, record, signal);
    planUnlockSelection();
    return outcome;
}

void resetVariables(G2Process&)
{
    g_page = ProcPage{};
    g_openRequest = 0;
    taskWatchdogForget(g_watchdog);
}

const G2ProcessDef kProcDef{TASK_PROC, PROC_CREATED, kProcTimers, std::size(kProcTimers), dispatch, resetVariables};

}  // namespace

G2Process procProc{&kProcDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(proc, procProc)

ProcPage& procPage() { return g_page; }
G2Process& procProcess_() { return procProc; }

void procEndHosted()
{
    ProcPage& p = g_page;
    p.hosted = 0;
    p.previewState = PROC_PREVIEW_IDLE;
    p.select = p.page;
}

ProcView procView()
{
    const ProcPage& p = g_page;
    return {procProc.state, p.sub,        p.hosted,       p.useModified, p.rowCount,   p.available,
            p.terminal,     p.field,      p.procedure,    p.runway,      p.transition, p.procedures,
            p.runways,      p.transitions, p.approachType, p.firstIndex, p.listPage,   p.previewState};
}
