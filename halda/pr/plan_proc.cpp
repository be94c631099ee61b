// The flight-plan page's side of the procedure selection it hosts (edit steps 5 departure, 6
// arrival, 7 approach): the procedure lines of the modify menu, the start of a selection on the
// page's own context, the keys forwarded to the procedure page, the load and insert on ENTER and
// the answers of the procedure page.
//
// Threads: the plan process's thread. Every call of the procedure page's selection functions is
// made holding "PROCSEL" (planLockSelection), never with a flight lock held. The page draws its
// own context again only once the procedure page has ended the selection (SIG_PROC_DONE), so the
// two threads never draw on it at once.
#include "plan_proc.h"

#include <cstring>

#include "fp.h"
#include "fp_proc.h"
#include "key_codes.h"
#include "p_proc.h"
#include "plan_page.h"
#include "proc_airway.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// The selection records handed to the procedure page, by kind, and whether the plan already
// holds a procedure of that kind (its names were copied into the record).
struct Selections {
    ProcData record[3]{};        // by ProcKind
    int32_t preselect[3] = {};
    ProcData picked{};
    int32_t fullOnDone = 0;      // the insert found the plan full: the box waits for the end
};
Selections g_sel;

bool present(const uint8_t (&record)[kSelectionSize])
{
    for (size_t i = 1; i < kSelectionSize; ++i)
        if (record[i] != 0) return true;
    return false;
}

// Prepares the record of `kind` for `airport` from the plan's summary; true when that airport
// has procedures of the kind.
bool prepare(uint8_t kind, DbKey airport, const FpSummary& summary)
{
    const uint8_t(*stored)[kSelectionSize] = kind == PROC_DEPARTURE ? &summary.departure
                                             : kind == PROC_ARRIVAL ? &summary.arrival
                                                                    : &summary.approach;
    ProcData& r = g_sel.record[kind];
    r = ProcData{};
    g_sel.preselect[kind] = present(*stored) ? 1 : 0;
    if (g_sel.preselect[kind]) std::memcpy(&r, *stored, kSelectionSize);
    r.kind = kind;
    r.airportKey = airport;
    int32_t available = 0;
    if (!planLockSelection()) return false;   // a stop ended the wait
    procCheckAvailable(r, &available);
    planUnlockSelection();
    return available != 0;
}

void sendProcKey(uint8_t key)
{
    G2Process& s = planProcess_();
    g2sOutputByte(SIG_PROC_KEY, s.pid, makePid(TASK_PROC, 0), key);
    planPage().hosting = 1;
}

uint8_t kindOfStep(uint8_t step)
{
    switch (step) {
    case PLAN_STEP_DEPARTURE: return PROC_DEPARTURE;
    case PLAN_STEP_ARRIVAL: return PROC_ARRIVAL;
    default: return PROC_APPROACH;
    }
}

void enter()
{
    PlanPage& p = planPage();
    const uint8_t kind = kindOfStep(p.step);
    if (!planLockSelection()) return;
    uint8_t selecting = 1;
    if (kind == PROC_APPROACH) procIsSelecting(&selecting);
    if (selecting) procGetSelectedData(&g_sel.picked);
    planUnlockSelection();
    if (!selecting) return;
    sendProcKey(KEY_ENTER);
    const uint8_t flight = planSelectedFlight();
    p.newLeg = kNone;
    // The load and its insert under the module lock, so that no other load comes between them.
    if (FpModuleLock()) {
        int32_t loaded = 0;
        switch (kind) {
        case PROC_DEPARTURE: loaded = LoadDepartureProc(nullptr, g_sel.picked); break;
        case PROC_ARRIVAL: loaded = LoadArrivalProc(nullptr, g_sel.picked); break;
        default: loaded = LoadApproachProc(nullptr, g_sel.picked); break;
        }
        if (loaded) {
            switch (kind) {
            case PROC_DEPARTURE: p.newLeg = InsertDeparture(flight); break;
            case PROC_ARRIVAL: p.newLeg = InsertArrival(flight); break;
            default: p.newLeg = InsertApproach(flight); break;
            }
        }
        FpModuleUnlock();
    }
    if (p.newLeg == kNone) {
        // The box is drawn once the procedure page has left the context (SIG_PROC_DONE).
        p.step = PLAN_STEP_FULL;
        g_sel.fullOnDone = 1;
        return;
    }
    planRelist(p.newLeg);
    p.step = PLAN_STEP_LIST;
    planRefreshWhenModified();
}

}  // namespace

void planProcMenuLines(const DisplayLeg* row, bool destinationLike, uint8_t (&actions)[5], const char* (&labels)[5])
{
    if (row == nullptr) return;
    auto set = [&](int32_t line, const char* label, uint8_t action) {
        labels[line] = label;
        actions[line] = action;
    };
    FpSummary summary{};
    GetFpSummary(planSelectedFlight(), &summary);
    const DbKey destination = summary.destination.key;
    switch (row->kind) {
    case DLK_ORGN:
        if (prepare(PROC_DEPARTURE, row->key, summary)) set(1, "|Dprt", PLAN_ACT_DEPARTURE);
        return;
    case DLK_APPR:
        prepare(PROC_APPROACH, destination, summary);
        g_sel.preselect[PROC_APPROACH] = 1;
        set(0, "Modify", PLAN_ACT_APPROACH);
        if (prepare(PROC_ARRIVAL, destination, summary)) set(2, "Arrvl|", PLAN_ACT_ARRIVAL);
        return;
    case DLK_ARVL:
        prepare(PROC_ARRIVAL, destination, summary);
        g_sel.preselect[PROC_ARRIVAL] = 1;
        set(0, "Modify", PLAN_ACT_ARRIVAL);
        return;
    case DLK_DPRT:
        prepare(PROC_DEPARTURE, summary.origin.key, summary);
        g_sel.preselect[PROC_DEPARTURE] = 1;
        set(0, "Modify", PLAN_ACT_DEPARTURE);
        return;
    default: break;
    }
    if (!destinationLike) return;
    if (prepare(PROC_ARRIVAL, row->key, summary)) set(2, "Arrvl|", PLAN_ACT_ARRIVAL);
    if (prepare(PROC_APPROACH, row->key, summary)) set(3, "Appr|", PLAN_ACT_APPROACH);
}

void planStartProcSelection(uint8_t action)
{
    PlanPage& p = planPage();
    uint8_t kind = PROC_APPROACH;
    switch (action) {
    case PLAN_ACT_DEPARTURE: p.step = PLAN_STEP_DEPARTURE; kind = PROC_DEPARTURE; break;
    case PLAN_ACT_ARRIVAL: p.step = PLAN_STEP_ARRIVAL; kind = PROC_ARRIVAL; break;
    default: p.step = PLAN_STEP_APPROACH; break;
    }
    g_sel.fullOnDone = 0;
    planSetEntryKeys();
    g_sel.record[kind].kind = kind;
    if (!planLockSelection()) return;
    procSelectFromPlan(planContext(), g_sel.record[kind], g_sel.preselect[kind]);
    planUnlockSelection();
}

bool planInProcSelection()
{
    const uint8_t step = planPage().step;
    return step == PLAN_STEP_DEPARTURE || step == PLAN_STEP_ARRIVAL || step == PLAN_STEP_APPROACH;
}

void planProcSelectionKey(uint8_t key)
{
    PlanPage& p = planPage();
    if (key == KEY_ENTER) {
        enter();
        return;
    }
    if (key == KEY_FN_BACK) {
        sendProcKey(KEY_FN_BACK);
        planRefreshWhenModified();
        p.step = PLAN_STEP_LIST;
        return;
    }
    sendProcKey(key);
}

void planProcDone()
{
    PlanPage& p = planPage();
    if (p.mode != PLAN_MODE_EDIT) return;
    if (g_sel.fullOnDone) {
        g_sel.fullOnDone = 0;
        planShowFull();
        return;
    }
    planShowSelected();
}

void planProcKeyDone()
{
    if (!planPage().hosting || !planInProcSelection()) return;
    if (!planLockSelection()) return;
    procRefreshSoftkeys();
    planUnlockSelection();
}

WaypointRef planProcInfoWaypoint()
{
    DbKey key = 0;
    if (!planLockSelection()) return WaypointRef{};
    procGetSelectedTransition(&key);
    planUnlockSelection();
    return MakeWptItem(key);
}

void planProcAbandon()
{
    if (!planLockSelection()) return;
    procEndHosted();
    planUnlockSelection();
}
