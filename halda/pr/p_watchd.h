// The watchdog supervisor process watchd (task 24): ticks the task watchdogs every 10 ms, strobes
// the panel every 200 ms and, once a second, measures the processor's idle time from the loop
// count of the lowest-priority process crc, alternating 1 s of measuring with 9 s of background
// check. On the host watchd has no thread: its SIG_INIT waits in its queue, so watchdogs are never
// ticked and no idle time is measured.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_FUNCTIONS(watchdInit, watchdCreate, watchdClaim, watchdProcess)

extern G2Process watchdProc;

// The check-phase flag (1 while crc runs the background check); read by crc's thread without a
// lock. The argument is not used.
int32_t watchdGetCheckPhase(int32_t unused);
