// The virtual clock: the powered unit run on the manual clock (hostclock.h), with time moving on
// only while nothing in the unit can run without it. A wait of n ms then takes as long as the
// unit's own work, not n ms, and runs the same every time: the headless runner's --virtual-clock
// and the whole-unit tests drive the unit through it.
//
// Each step lets the unit run to quiet (every unit thread waits, no process or timer request is
// queued, no timer and no time-out is due), then moves the clock straight to the earliest
// deadline of the blocked waits (or to the end of the wait when none comes before it). Between its
// checks the caller sleeps until the executive reports a wait begun or a thread ended
// (execAwaitChange, hostwait.h), never polling, so a step costs what the unit's own work costs,
// however busy the machine is.
//
// Threads: one host thread at a time (the runner's main thread or the test's), never a unit
// thread; the caller installs the manual clock (clockUseManual) before the power-on.
#pragma once

#include <cstdint>

// Runs the power-on (powerUnitOn) on a helper thread and moves the clock on in 10 ms steps
// whenever every running unit thread (and the helper, until powerUnitOn has returned) waits, until
// powerUnitOn has returned and, with untilSequenceDone, the start-up sequencer has resumed every
// process.
void virtualClockPowerOn(bool untilSequenceDone);

// Waits until nothing in the unit can run before the clock moves on: while the
// sequencer resumes the processes, until every unit thread waits; afterwards also until the
// process queues and the timer queue are empty and no timer and no time-out is due.
void virtualClockWaitUntilQuiet();

// Waits until every process thread has emptied its queue and every live unit thread
// waits, so every record taken has also been handled.
void virtualClockWaitUntilProcessesIdle();

// Lets the unit run `ms` of clock time, step by step, each step once the unit is quiet; returns
// quiet at the end.
void virtualClockRunFor(uint32_t ms);
