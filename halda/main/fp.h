// The flight-plan manager: the five working flights and the library of stored plans, each working
// flight behind its own lock. Only its start-up step is built yet; the flights, the library and
// the plan files come with the flight-plan manager.
//
// Threads: CreateFlightSemaphores runs on the main initialisation's thread before any process;
// the flight-plan manager's operations run on their callers' threads under the flight locks.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kWorkingFlights = 5;   // ACT, MOD, REM, SCR, LIB

// 1 once the plan files may be written (set by the flight-plan page's start).
extern std::atomic<int32_t> FpSaveEnabled;

// Creates the locks "Flight 1" .. "Flight 5" held (count 0): every flight stays locked until the
// flight-plan page has loaded the plans. Clears FpSaveEnabled.
void CreateFlightSemaphores();
