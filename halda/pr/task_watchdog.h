// The task watchdog of a process: created when the process starts (its SIG_INIT) and kicked on
// every record the process takes afterwards, so a loop that stops taking records would expire it.
// On the host the supervisor never ticks watchdogs (watchd has no thread), so none expires.
//
// Threads: the owning process's thread only; the process's reset (its create, on the start-up
// sequencer's thread before the process thread runs) forgets the watchdog of the last power-on.
#pragma once

#include <cstdint>

#include "g2_proc.h"

struct TaskWatchdog {
    const char* name;   // shown when it expires
    int32_t periodMs;
    int32_t limitMs;
    int32_t index;      // 1..40 once created, 0 before
};

// Creates the watchdog unless it exists, and kicks it.
void taskWatchdogStart(TaskWatchdog& wd);
void taskWatchdogKick(const TaskWatchdog& wd);
// The process's create: the watchdog is made again at the next start.
void taskWatchdogForget(TaskWatchdog& wd);

// The transition of a process whose page is not built yet but whose watchdog is: SIG_INIT starts
// the watchdog, every other record kicks it; then g2pPlaceholderDispatch.
G2Outcome g2pWatchdogPlaceholderDispatch(TaskWatchdog& wd, G2Process& self, uint8_t* record, int32_t signal);

// The dispatch and reset of such a process, bound to its watchdog: a process module writes
//   TaskWatchdog g_watchdog{"Vor", 4000, 5000, 0};
//   const G2ProcessDef kVorDef{TASK_VOR, 1, nullptr, 0, g2pWatchdogPlaceholder<g_watchdog>,
//                              g2pWatchdogReset<g_watchdog>};
template <TaskWatchdog& wd>
G2Outcome g2pWatchdogPlaceholder(G2Process& self, uint8_t* record, int32_t signal)
{
    return g2pWatchdogPlaceholderDispatch(wd, self, record, signal);
}
template <TaskWatchdog& wd>
void g2pWatchdogReset(G2Process&)
{
    taskWatchdogForget(wd);
}
