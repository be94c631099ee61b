// Blocking waits of the executive on host threads, and the cooperative stop.
//
// Every wait of the executive (queue receive, semaphore obtain, sleep, the start gate of a task,
// the period of a periodic task) runs under one lock, the executive wait lock, on a condition
// variable of the object waited for. A wait ends when its condition holds, when its time-out
// passes on the executive clock (hostclock.h), or when a stop has been requested. A stop request
// wakes every wait that is blocked at that moment, a manual clock advance every one whose deadline
// it reaches; nothing is ever killed. The wait lock is held only for bookkeeping (counts, ring
// pointers), never while a process runs its own code; it is the innermost lock of the system.
// The same lock guards the change condition a quiet watcher (the virtual clock) sleeps on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

std::mutex& execWaitMutex();

enum class WaitResult { Ready, TimedOut, Stopped };

// When a timed wait ends: an absolute tick of the executive clock (hostclock.h), or never.
// Waits that must end at a known tick (the timer task's earliest due timer) give that tick itself,
// never a time-out worked out from a tick read earlier: the clock may have moved in between.
struct ExecDeadline {
    bool limited = false;
    uint32_t tick = 0;
    static ExecDeadline never() { return {}; }
    static ExecDeadline at(uint32_t tick) { return {true, tick}; }
};

// Waits on cv (with lk holding execWaitMutex()) until ready() is true, timeoutMs passes (-1: no
// limit, 0: no waiting at all) or a stop is requested. The time-out counts from the clock's tick
// read under the wait lock as the wait starts. ready() is checked first, so a wait whose condition
// already holds returns Ready even while a stop is pending.
template <class Ready>
WaitResult execWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int32_t timeoutMs,
                    Ready ready);
// The same until an absolute deadline: a deadline that has already come ends the wait at once
// (TimedOut unless ready() holds).
template <class Ready>
WaitResult execWaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, ExecDeadline deadline,
                         Ready ready);

// Cooperative stop: set by power-off, cleared by the next power-on.
void execRequestStop();
void execClearStop();
bool execStopRequested();

// Number of waits blocked at this moment: waits that cannot end before something else happens.
// A wait whose condition holds, whose deadline has come or that a stop ends is about to run, even
// while its thread has not been scheduled yet, and does not count. Tests use it to know that every
// thread has reached a wait it cannot leave on its own.
int32_t execBlockedWaits();

// Wakes every blocked wait (used by stop and by switching the clock). Takes the wait lock.
void execWakeAll();

// The earliest deadline tick among the blocked waits that have a time-out; false when none has.
// A virtual clock (virtualclock.h) moves the manual clock straight to it: nothing can happen
// before it while every unit thread waits.
bool execEarliestDeadline(uint32_t* tick);

// The process task the calling thread runs (hosttask sets it on each process thread; 0, the
// default, for every other thread), so that a process's waits can be told from the others'.
void execSetThreadTask(int32_t task);
// Whether a process thread is blocked in a timed wait (a sleep, or a receive or obtain with a
// time-out, inside a transition): its time-out frees it, so the process goes on once the clock
// reaches it, however much work waits in its queue. `task` (may be null) gets its task.
bool execProcessWaitsForTime(int32_t* task);

// ---- watching for quiet (the virtual clock, virtualclock.h) ----------------------------------
// A watcher that waits for the unit to become quiet (every unit thread blocked, nothing queued)
// re-checks its condition only when something that can make it true has happened: a wait has
// begun (the last running thread blocking), a unit thread has ended, a stop was requested or a
// change the executive does not see was noted. Everything else that frees or fills a wait is done
// by a running thread, which waits or ends afterwards. One condition variable under the wait
// lock, notified by a wait once it has let that lock go; with no watcher asleep a wait pays only a
// counter increment.
//
// Use: take a mark, check the condition, and when it does not hold, await a change since the mark:
//     for (;;) { const ExecChangeMark m = execChangeMark(); if (quiet(&n)) break; execAwaitChange(m, n); }
// A change between the mark and the await is never lost.
struct ExecChangeMark {
    uint64_t waitsBegun = 0;   // waits begun so far
    uint64_t notices = 0;      // threads ended, noted changes and stop requests so far
};
ExecChangeMark execChangeMark();
// Blocks until, since `mark`, a wait has begun and at least `blockedAtLeast` waits are blocked (as
// execBlockedWaits counts them), or a unit thread ended, execNoteChange was called or a stop was
// requested; with `orWaitsBegun` above 0 also once that many waits have begun since `mark`, however
// many are blocked (a watcher that counts the unit's work). A watcher that knows the unit cannot
// be quiet with fewer blocked waits than its threads passes their number, and sleeps through the
// waits that begin while others still run. Not for a unit thread: its own wait would not count.
// Meant for the manual clock: a deadline passing on the real clock is no change it reports.
void execAwaitChange(ExecChangeMark mark, int32_t blockedAtLeast, uint64_t orWaitsBegun = 0);
// Notes a change the executive does not see (a helper thread's power-on has returned), waking a
// watcher. Takes the wait lock.
void execNoteChange();

// ---- implementation detail of execWait ------------------------------------------------------
namespace hostwait_detail {
struct Waiter {
    std::condition_variable* cv;
    Waiter* prev;
    Waiter* next;
    bool (*ready)(const void* context);   // the wait's condition, evaluated under the wait lock
    const void* context;
    ExecDeadline deadline;
    int32_t task = 0;   // the waiting thread's process task (execSetThreadTask), set by enlist
};
// Caller holds execWaitMutex(). True when a watcher is to be woken (wakeWatchers, without the lock).
bool enlist(Waiter* w);
void wakeWatchers();
void delist(Waiter* w);   // caller holds execWaitMutex()
bool stopFlag();          // caller holds execWaitMutex()
void noteChangeLocked();  // execNoteChange with execWaitMutex() held (a unit thread ending)
// One blocking step: waits on cv until notified or until the deadline. Returns false when the
// deadline has come. Handles the real and the manual clock.
bool waitStep(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, ExecDeadline deadline);
uint32_t nowTicks();
}  // namespace hostwait_detail

template <class Ready>
WaitResult execWaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, ExecDeadline deadline,
                         Ready ready)
{
    using namespace hostwait_detail;
    if (ready()) return WaitResult::Ready;
    if (stopFlag()) return WaitResult::Stopped;
    Waiter w{&cv, nullptr, nullptr, [](const void* c) { return static_cast<bool>((*static_cast<const Ready*>(c))()); },
             &ready, deadline};
    if (enlist(&w)) {
        // The watcher is woken once the wait lock is free, so that it does not wake only to block
        // on it. Meanwhile this wait counts as blocked: it only checks again and sleeps.
        lk.unlock();
        wakeWatchers();
        lk.lock();
    }
    WaitResult result = WaitResult::Ready;
    for (;;) {
        if (ready()) { result = WaitResult::Ready; break; }
        if (stopFlag()) { result = WaitResult::Stopped; break; }
        if (!waitStep(lk, cv, deadline)) {
            result = ready() ? WaitResult::Ready : WaitResult::TimedOut;
            break;
        }
    }
    delist(&w);
    return result;
}

template <class Ready>
WaitResult execWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int32_t timeoutMs,
                    Ready ready)
{
    using namespace hostwait_detail;
    if (ready()) return WaitResult::Ready;
    if (timeoutMs == 0) return WaitResult::TimedOut;
    const ExecDeadline deadline =
        timeoutMs > 0 ? ExecDeadline::at(nowTicks() + static_cast<uint32_t>(timeoutMs)) : ExecDeadline::never();
    return execWaitUntil(lk, cv, deadline, ready);
}
