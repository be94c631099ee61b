// Task watchdogs: a long-running process creates a watchdog with a period and a limit and kicks
// it from its own loop; the supervisor process watchd ticks all watchdogs every 10 ms and reports
// the ones not kicked in time: "Timer Expired" once the period has run out, "Watchdog Expired"
// (on every tick) once the grace (limit - period) has run out as well. On the host watchd has no
// thread, so watchdogs are created and kicked but never ticked.
//
// Threads: WdCreate runs under the semaphore "WdCreate"; kicks (owner threads) and ticks (the
// supervisor) do not take it and write the slot's counters directly, as atomics.
#pragma once

#include <cstdint>

constexpr int32_t kWatchdogSlots = 40;

// Clears the table and creates the semaphore "WdCreate". Called by the start-up.
void WdInit();
// A new watchdog (`name` must outlive it): returns its index 1..40, or 0 (reported) when all 40
// slots are in use.
int32_t WdCreate(const char* name, int32_t periodMs, int32_t limitMs);
// New period and limit, then a kick. 0 for an index that is not in use, else the index.
int32_t WdSetTimes(int32_t index, int32_t periodMs, int32_t limitMs);
// Stops ticking the watchdog until its next kick. 0 for an index that is not in use.
int32_t WdDisable(int32_t index);
// Restarts the count from the period (also after an expiry) and enables the watchdog. 0 for an
// index that is not in use, else the index.
int32_t WdKick(int32_t index);
// One supervisor tick: every enabled watchdog loses `elapsedMs`.
void WdTick(int32_t elapsedMs);

// Number of watchdogs created (diagnostics).
int32_t WdCount();
