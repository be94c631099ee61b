// The task watchdog of a process: created when the process starts (its SIG_INIT) and kicked on
// every record the process takes afterwards, so a loop that stops taking records would expire it.
// On the host the supervisor never ticks watchdogs (watchd has no thread), so none expires.
//
// Threads: the owning process's thread only; the process's reset (its create, on the start-up
// sequencer's thread before the process thread runs) forgets the watchdog of the last power-on.
#pragma once

#include <cstdint>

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
