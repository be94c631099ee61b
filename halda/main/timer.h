// The tick task "Timer": the system's periodic housekeeping. Its host thread calls timerTick once
// every 100 ms (a timed wait on the executive clock that a stop request ends). The counters count
// calls, not milliseconds: shared-data ageing on every 100th call (first at the 95th), the
// parallel discrete-input poll on every 20th call (first at the 15th) once the VOR and COM queues
// exist, and a toggle of discrete output bit 0 on every 100th call while the output is enabled.
//
// Threads: timerTick runs on the "Timer" thread only; the output enable is set by the start-up.
#pragma once

#include <cstdint>

// Enables the discrete toggle, clears the output value, resets the call counters and creates the
// task "Timer" (slot 103, priority 1, entry timerTick). Called by the system start.
void timerInit();
// One tick of the "Timer" task.
void timerTick();
// Enables or disables the discrete toggle (the main initialisation switches it off).
void timerSetOutputEnable(int32_t enable);
// Number of parallel polls made since timerInit (diagnostics).
uint32_t timerPollCount();
