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
// A process asleep in a timed wait inside a transition (a sleep, an obtain with a time-out) goes on
// once the clock reaches its time-out, whatever waits in its queue meanwhile: the unit counts as
// quiet then, and the clock moves on to that time-out.
//
// A unit that stops answering cannot become quiet, and the clock would never move again: once
// the start-up sequence is done, a wait ends when every live unit thread waits, no time-out is due
// (the clock does not move before quiet) and yet work is left (a process's queue holds signals, a
// timer request or a due timer waits for the timer task), with no process asleep until a time-out
// and nothing begun or ended in between.
// A thread with work left that waits there waits for something no unit thread is left to give (a
// lock held by a page that is never told to leave, say): the wait returns false and names it. This
// reads the unit's state only, never the time a wait takes, so a busy machine cannot cause it.
// Nor can it become quiet while its threads keep waking one another without end: a wait for quiet
// in which the unit begins a quarter of a million waits (the work of one tick begins a few
// thousand at most) also ends, naming the tasks that have signals waiting at that moment.
//
// Placement: the power-on keeps the unit's threads and its helper on one processor, and every
// call below runs its caller there too, giving it its own placement back on return. The unit's
// threads hand work to one another and almost never run side by side; spread over processors,
// each hand-over would wake another processor, which costs the host several times the work handed
// over. The processor is claimed among this user's units on the host (hostClaimUnitCpu,
// hosttask.h), starting from the one the caller runs on, so units powered on together (test
// processes, runners started at once) take different processors; the power-off gives it back.
// What the unit does and in which order is the same wherever its threads run.
//
// Threads: one host thread at a time (the runner's main thread or the test's), never a unit
// thread; the caller installs the manual clock (clockUseManual) before the power-on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs the power-on (powerUnitOn) on a helper thread and moves the clock on in 10 ms steps
// whenever every running unit thread (and the helper, until powerUnitOn has returned) waits, until
// powerUnitOn has returned and, with untilSequenceDone, the start-up sequencer has resumed every
// process.
void virtualClockPowerOn(bool untilSequenceDone);

// The waits below return true when they got there, false when the unit stopped answering (see
// above), with `stalled` (when given) set to what was found and the tasks with their work:
// blocked for good with work waiting: "sys" (3 signals unread).

// Waits until nothing in the unit can run before the clock moves on: while the
// sequencer resumes the processes, until every unit thread waits; afterwards also until the
// process queues and the timer queue are empty and no timer and no time-out is due.
bool virtualClockWaitUntilQuiet(std::string* stalled = nullptr);

// Waits until every process thread has emptied its queue and every live unit thread
// waits, so every record taken has also been handled.
bool virtualClockWaitUntilProcessesIdle(std::string* stalled = nullptr);

// Lets the unit run `ms` of clock time, step by step, each step once the unit is quiet; returns
// quiet at the end (or at the step where it stopped answering, without moving the clock on).
bool virtualClockRunFor(uint32_t ms, std::string* stalled = nullptr);

// Runs `call` on a helper thread that stands for a task outside the unit's threads (the console's),
// for a call that may wait for the unit: a screen capture waits for the refresh thread's next
// cycle, a plan command for a flight lock. The clock stands while the helper runs and moves on, as
// in virtualClockRunFor, whenever the unit is quiet and the helper waits too. Returns true once
// `call` has returned; false, with `failure` saying why, when the unit stopped answering (as above)
// or `call` had not returned after `limitMs` of the clock: a stop is then requested (the only thing
// that ends the helper's wait) and the helper joined, so the caller must power the unit off.
bool virtualClockCall(const std::function<void()>& call, uint32_t limitMs, std::string* failure = nullptr);
