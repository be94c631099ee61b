// Blocking waits of the executive on host threads, and the cooperative stop.
//
// Every wait of the executive (queue receive, semaphore obtain, sleep, the start gate of a task,
// the period of a periodic task) runs under one lock, the executive wait lock, on a condition
// variable of the object waited for. A wait ends when its condition holds, when its time-out
// passes on the executive clock (hostclock.h), or when a stop has been requested. A stop request
// wakes every wait that is blocked at that moment, a manual clock advance every one whose deadline
// it reaches; nothing is ever killed. The wait lock is held only for bookkeeping (counts, ring
// pointers), never while a process runs its own code; it is the innermost lock of the system.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

std::mutex& execWaitMutex();

enum class WaitResult { Ready, TimedOut, Stopped };

// Waits on cv (with lk holding execWaitMutex()) until ready() is true, timeoutMs passes (-1: no
// limit, 0: no waiting at all) or a stop is requested. ready() is checked first, so a wait whose
// condition already holds returns Ready even while a stop is pending.
template <class Ready>
WaitResult execWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int32_t timeoutMs,
                    Ready ready);

// Cooperative stop: set by power-off, cleared by the next power-on.
void execRequestStop();
void execClearStop();
bool execStopRequested();

// Number of waits blocked at this moment (tests use it to know that a thread has reached a wait).
int32_t execBlockedWaits();

// Wakes every blocked wait (used by stop and by switching the clock). Takes the wait lock.
void execWakeAll();

// The earliest deadline tick among the blocked waits that have a time-out; false when none has.
// A virtual clock (virtualclock.h) moves the manual clock straight to it: nothing can happen
// before it while every unit thread waits.
bool execEarliestDeadline(uint32_t* tick);

// ---- implementation detail of execWait ------------------------------------------------------
namespace hostwait_detail {
struct Waiter {
    std::condition_variable* cv;
    Waiter* prev;
    Waiter* next;
    bool hasDeadline;
    uint32_t deadline;
};
void enlist(Waiter* w);   // caller holds execWaitMutex()
void delist(Waiter* w);   // caller holds execWaitMutex()
bool stopFlag();          // caller holds execWaitMutex()
// One blocking step: waits on cv until notified or until the deadline tick. Returns false when
// the deadline has passed. Handles the real and the manual clock.
bool waitStep(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, bool hasDeadline,
              uint32_t deadline);
uint32_t nowTicks();
}  // namespace hostwait_detail

template <class Ready>
WaitResult execWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int32_t timeoutMs,
                    Ready ready)
{
    using namespace hostwait_detail;
    if (ready()) return WaitResult::Ready;
    if (timeoutMs == 0) return WaitResult::TimedOut;
    if (stopFlag()) return WaitResult::Stopped;
    const bool hasDeadline = timeoutMs > 0;
    const uint32_t deadline = nowTicks() + static_cast<uint32_t>(hasDeadline ? timeoutMs : 0);
    Waiter w{&cv, nullptr, nullptr, hasDeadline, deadline};
    enlist(&w);
    WaitResult result = WaitResult::Ready;
    for (;;) {
        if (ready()) { result = WaitResult::Ready; break; }
        if (stopFlag()) { result = WaitResult::Stopped; break; }
        if (!waitStep(lk, cv, hasDeadline, deadline)) {
            result = ready() ? WaitResult::Ready : WaitResult::TimedOut;
            break;
        }
    }
    delist(&w);
    return result;
}
