// The procedure page (task 13, context 18, opened by the PROC key): the procedures of the plan
// being worked on (the modified plan when there is one, else the active plan), the departure,
// arrival and approach selection pages with a preview map of the selection, loading into the
// modified plan, EXEC of the modified plan, vectors-to-final, the alternate and the origin's
// approach. A load hands over to the flight-plan page (SIG_SHOW_PLAN). Its task watchdog "Proc"
// (4000 ms, 5000 ms) is created once the database is ready and kicked every 2000 ms.
//
// The flight-plan page hosts the same selection pages on its own context while the pilot edits a
// plan: it calls the functions below on its own thread and forwards the keys as SIG_PROC_KEY,
// answered by SIG_PROC_KEY_DONE and, when the selection ends (BACK or ENTER), SIG_PROC_DONE.
//
// Threads: the process runs on its own thread. The hosted calls run on the plan page's thread;
// the caller holds "PROCSEL" (planLockSelection) around each of them, and the process holds it
// around every signal it handles, so the selection is never changed by both at once.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "gfx.h"
#include "proc.h"

G2_DECLARE_PROCESS_API(proc)

extern G2Process procProc;

// ---- hosted selection (the plan page's thread, "PROCSEL" held) ---------------------------------
// Ignored unless the kind is approach, departure or arrival: the selection page of that kind on
// `dc` for the record's airport, its lists built from the record's names when `preselect` is set.
void procSelectFromPlan(DisplayContext* dc, const ProcData& record, int32_t preselect);
// 1 when the approach list holds an approach, else 0.
void procIsSelecting(uint8_t* flag);
// The current selection (zeros outside the selection pages).
void procGetSelectedData(ProcData* out);
// The transition fix under the cursor (for an approach, a transition other than vectors); else
// the hosted airport.
void procGetSelectedTransition(DbKey* out);
// 1 when the record's airport has departure runways, arrivals or approaches by its kind.
void procCheckAvailable(const ProcData& record, int32_t* flag);
// Sends the line-key labels of the selection page again.
void procRefreshSoftkeys();
// The plan page left its selection without BACK or ENTER (it was left or went back to its
// catalogue): the selection ends here too, and a pending preview draws nothing.
void procEndHosted();

// What the process shows, for tests (its own thread writes it).
struct ProcView {
    int32_t state;
    uint8_t sub;
    int32_t hosted;
    int32_t useModified;
    uint8_t rowCount;
    uint32_t available;
    int32_t terminal;
    uint8_t field;
    uint8_t procedure, runway, transition;
    uint8_t procedures, runways, transitions;
    uint8_t approachType;
    uint8_t firstIndex;
    uint8_t listPage;
    uint8_t previewState;
};
ProcView procView();
