// Helpers of the fuzz targets that run unit processes as the suite's process tests do: the
// processes on the process-loop template and their timers on the manual clock, stepped until
// nothing is left to do, and the queues of the tasks they send to, read back after each input.
//
// Threads: the fuzzing thread calls these and the processes run on it (so what the target's fake
// devices and checks share with the processes needs no lock). State: the processes started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "g2_proc.h"
#include "process_steps.h"

// Starts the manual clock at 0, the device manager, the shared-data service, the timer queue and
// the queue of every task: then the target installs its fake devices.
void fuzzStartServices();
// Starts the processes (each gets its SIG_INIT and handles it); they stay running for the whole
// fuzzing run.
void fuzzStartProcesses(std::initializer_list<G2Process*> processes);
// Advances the manual clock by `ms` in steps of `stepMs`, after each running due timers and the
// processes until nothing is left to do: a timer due within a step comes at its end, so the step
// is the finest timing a target needs.
void fuzzAdvance(uint32_t ms, uint32_t stepMs);
// What the processes sent to the tasks not run here: takeSentRecords (process_steps.h).
