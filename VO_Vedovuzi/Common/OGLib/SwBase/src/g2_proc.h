// The process-loop template: the one implementation of init, instance claim, create, the entry
// loop (instance check, timer check, save-list replay, dispatch, replay reset), stop and
// self-synchronisation that every generated process of the unit runs on.
//
// A process module supplies a G2ProcessDef (task number, start state, timer signals, dispatch and
// the reset of its own variables) and a G2Process instance record, and exposes the usual four
// functions (init, create, instance claim, entry) through G2_DEFINE_PROCESS_API below.
//
// Threads: the entry loop runs on the process's own thread and is the only code that touches the
// instance record's state, save list and timer handles, except the instance claim (any thread,
// under the process semaphore) and what a process module documents itself.
#pragma once

#include <cstdint>
#include <source_location>

#include "g2_save.h"
#include "g2_sig.h"
#include "g2_timer.h"

// What a transition did with the record it was given.
enum G2Outcome : uint8_t {
    G2_CONSUMED,        // transition executed; the loop frees the record and replays saved signals
    G2_CONSUMED_KEPT,   // transition executed and kept the record (e.g. forwarded it); not freed
    G2_SAVED,           // the state saves this signal: it goes on the save list
    G2_DISCARDED,       // the state neither handles nor saves it: freed, no replay
};

struct G2Process;

// Runs one transition: switch on self.state, then on `signal`. `record` is the signal record
// (header included).
using G2Dispatch = G2Outcome (*)(G2Process& self, uint8_t* record, int32_t signal);

struct G2ProcessDef {
    int32_t task;                  // TASK_ number
    int32_t startState;
    const int32_t* timerSignals;   // the process's timer signal numbers, or nullptr
    uint16_t timerCount;
    G2Dispatch dispatch;
    void (*reset)(G2Process& self);   // process variables to their initial values (create), or nullptr
};

struct G2Process {
    const G2ProcessDef* def;
    TimerHandle* timers;   // def->timerCount handles, owned by the process module
    int16_t active;        // 1 while an instance exists
    uint16_t instance;     // current instance, 0 before the first
    Pid pid;               // own Pid
    int32_t state;
    SaveNode* saveHead;
    SaveNode* saveCursor;
    int32_t semaphore;     // os slot of the process semaphore
    int32_t syncSequence;  // self-synchronisation token number
};

// Init: clears the instance record, creates the process semaphore (named after the task, count 1,
// priority suspension) and creates the first instance. Returns create's result.
Pid g2pInit(G2Process& p);
// Instance claim: returns the new instance number, or 0 when an instance is already active.
uint16_t g2pClaim(G2Process& p);
// Create: claims an instance, resets the variables and sends SIG_INIT to the new Pid from sender
// 0. Returns the new Pid, or 0 when an instance is already active.
Pid g2pCreate(G2Process& p, int argument);
// The entry loop: takes records (save-list replay first, else the queue, waiting without limit)
// and handles them until a stop is requested.
void g2pRun(G2Process& p);
// One pass of the loop. `suspend` is OS_NO_SUSPEND or OS_SUSPEND. Returns false when no record
// was taken (empty queue, or a stop while waiting).
bool g2pStep(G2Process& p, uint32_t suspend);
// Stop of the instance: frees `record` (the one being handled; may be nullptr), cancels every
// timer of the own Pid, and under the process semaphore clears the state and the active flag
// (nothing is cleared when a stop ends the wait for the semaphore).
void g2pStop(G2Process& p, void* record);
// A process's cleanup: g2pStop, then 1 when an instance was open; with none, code 115 (stopping
// an instance that is not open) is reported with the instance number and 0 returned.
int32_t g2pStopInstance(G2Process& p, void* record);

// The handle of one of the process's timer signals, or nullptr.
TimerHandle* g2pTimer(G2Process& p, int32_t timerSignal);
bool g2pIsTimerSignal(const G2Process& p, int32_t signal);

// Arms the process's timer `timerSignal` to come back `ms` milliseconds from now; arming a running
// timer replaces it. A signal that is not one of the process's timers arms nothing. Inside a
// transition "now" is the tick of the event it handles, as on the unit, where a transition runs
// within the tick of its signal: a timer's due tick, or the tick its record was taken from the
// queue (unless the transition started more than 20 ms after that). So a timer re-armed each time
// it comes keeps its period exactly, however late the host wakes the process, and the timers armed
// on one tick stay on one tick (the timer task then wakes once for all of them).
// Outside a transition (another thread, a test) it is the clock's tick.
void g2pArmTimer(G2Process& p, int32_t timerSignal, uint32_t ms);
// Cancels the process's timer `timerSignal` and disarms its handle, so that a timer signal already
// on its way is dropped by the timer check.
void g2pCancelTimer(G2Process& p, int32_t timerSignal);

// A decision of a process met a value that none of its answers covers: reports "Unexpected
// ANSWER." (code 30, REPORT_SDL) for `self` with the value, from the caller's file and line.
void g2pReportUnexpectedAnswer(Pid self, long value, std::source_location where = std::source_location::current());

// Self-synchronisation: sends SIG_SELF_SYNC with a new token number to the process itself.
// g2pIsOwnSyncToken tells whether a received SIG_SELF_SYNC record carries the current number.
void g2pSelfSync(G2Process& p);
bool g2pIsOwnSyncToken(const G2Process& p, const uint8_t* record);

// Frees the saved records (power-off).
void g2pDiscardSaveList(G2Process& p);

// Hook for cancelling every timer of a Pid (the timer service installs it); nullptr: no timers.
using G2CancelTimers = void (*)(Pid owner);
void g2pSetTimerCancel(G2CancelTimers cancel);

// The four functions every process module exposes, declared in the module's header and defined in
// its source. Most modules name them after their task string `prefix` (e.g. navexeInit,
// navexeCreate, navexeNewInstance, navexeProcess); a module whose claim goes by another name
// (crcClaim, keyAllocInstance) spells the four names out with the _FUNCTIONS forms.
#define G2_DECLARE_PROCESS_FUNCTIONS(init, create, claim, entry) \
    Pid init();                                                  \
    Pid create(int argument);                                    \
    uint16_t claim();                                            \
    void entry();

#define G2_DEFINE_PROCESS_FUNCTIONS(process, init, create, claim, entry)   \
    Pid init() { return g2pInit(process); }                               \
    Pid create(int argument) { return g2pCreate(process, argument); }     \
    uint16_t claim() { return g2pClaim(process); }                        \
    void entry() { g2pRun(process); }

#define G2_DECLARE_PROCESS_API(prefix) \
    G2_DECLARE_PROCESS_FUNCTIONS(prefix##Init, prefix##Create, prefix##NewInstance, prefix##Process)

#define G2_DEFINE_PROCESS_API(prefix, process) \
    G2_DEFINE_PROCESS_FUNCTIONS(process, prefix##Init, prefix##Create, prefix##NewInstance, prefix##Process)
