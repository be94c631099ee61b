// Blocking waits and the cooperative stop (see hostwait.h). State: the list of blocked waits, the
// stop flag and the quiet watch (counts and the watchers' condition), all under the executive wait
// lock.
#include "hostwait.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "hostclock.h"

namespace {
std::mutex g_waitMutex;
hostwait_detail::Waiter* g_waiters = nullptr;   // circular list of blocked waits
int32_t g_listed = 0;                            // waits on that list
std::atomic<bool> g_stop{false};
thread_local int32_t t_task = 0;   // execSetThreadTask

// The quiet watch (execAwaitChange).
uint64_t g_waitsBegun = 0;      // waits ever listed
uint64_t g_notices = 0;         // threads ended, noted changes, stop requests
int32_t g_watchers = 0;         // watchers blocked in execAwaitChange
int32_t g_watchTarget = 0;      // the smallest blockedAtLeast of those watchers
uint64_t g_watchWaitsUntil = 0; // the first count of waits begun that wakes one of them (0: none)
std::condition_variable g_changed;

bool deadlineCameLocked(ExecDeadline deadline)
{
    return deadline.limited && static_cast<int32_t>(deadline.tick - clockTicks()) <= 0;
}

bool blockedLocked(const hostwait_detail::Waiter* w) { return !w->ready(w->context) && !deadlineCameLocked(w->deadline); }

// Waits on the list that nothing has released yet: a notified thread stays on the list until it
// runs again, and a wait whose deadline has come is about to end.
int32_t countBlockedLocked()
{
    int32_t n = 0;
    if (hostwait_detail::Waiter* w = g_waiters) {
        do {
            if (blockedLocked(w)) ++n;
            w = w->next;
        } while (w != g_waiters);
    }
    return n;
}

// Whether at least `wanted` waits are blocked (countBlockedLocked() >= wanted). Every wait begun
// asks it while a watcher sleeps, mostly while other threads still run: with fewer waits listed
// it answers without evaluating a condition, and the walk stops once the answer is known, so the
// wait lock is held no longer than the bookkeeping needs.
bool blockedAtLeastLocked(int32_t wanted)
{
    if (wanted <= 0) return true;
    if (g_listed < wanted) return false;
    int32_t blocked = 0;
    int32_t left = g_listed;
    hostwait_detail::Waiter* w = g_waiters;
    do {
        if (blockedLocked(w)) ++blocked;
        --left;
        if (blocked >= wanted) return true;
        if (blocked + left < wanted) return false;
        w = w->next;
    } while (w != g_waiters);
    return false;
}
}  // namespace

std::mutex& execWaitMutex() { return g_waitMutex; }

namespace hostwait_detail {

bool enlist(Waiter* w)
{
    w->task = t_task;
    ++g_listed;
    if (!g_waiters) {
        w->prev = w->next = w;
        g_waiters = w;
    } else {
        w->next = g_waiters;
        w->prev = g_waiters->prev;
        g_waiters->prev->next = w;
        g_waiters->prev = w;
    }
    // The wait that may complete quiet: wake a watcher once enough waits are blocked for it, or
    // once as many have begun as it counts (counted only while one sleeps: a few predicate calls,
    // against a thread switch per wait).
    ++g_waitsBegun;
    return g_watchers != 0 && ((g_watchWaitsUntil != 0 && g_waitsBegun >= g_watchWaitsUntil) ||
                               blockedAtLeastLocked(g_watchTarget));
}

void wakeWatchers() { g_changed.notify_all(); }

void delist(Waiter* w)
{
    --g_listed;
    if (w->next == w) {
        g_waiters = nullptr;
    } else {
        w->prev->next = w->next;
        w->next->prev = w->prev;
        if (g_waiters == w) g_waiters = w->next;
    }
    w->prev = w->next = nullptr;
}

void noteChangeLocked()
{
    ++g_notices;
    if (g_watchers != 0) g_changed.notify_all();
}

bool stopFlag() { return g_stop.load(std::memory_order_acquire); }

uint32_t nowTicks() { return clockTicks(); }

void notifyAllLocked()
{
    if (!g_waiters) return;
    Waiter* w = g_waiters;
    do {
        w->cv->notify_all();
        w = w->next;
    } while (w != g_waiters);
}

size_t takeDueLocked(uint32_t now, std::condition_variable** due, size_t capacity)
{
    size_t n = 0;
    if (!g_waiters) return 0;
    Waiter* w = g_waiters;
    do {
        if (w->deadline.limited && static_cast<int32_t>(w->deadline.tick - now) <= 0 &&
            std::find(due, due + n, w->cv) == due + n) {
            if (n < capacity) {
                due[n++] = w->cv;
            } else {
                w->cv->notify_all();
            }
        }
        w = w->next;
    } while (w != g_waiters);
    return n;
}

bool waitStep(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, ExecDeadline deadline)
{
    if (!deadline.limited) {
        cv.wait(lk);
        return true;
    }
    const int32_t remaining = static_cast<int32_t>(deadline.tick - clockTicks());
    if (remaining <= 0) return false;
    if (clockIsManual()) {
        cv.wait(lk);   // a manual advance wakes us
    } else {
        cv.wait_for(lk, std::chrono::milliseconds(remaining));
    }
    return true;
}

}  // namespace hostwait_detail

void execRequestStop()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    g_stop.store(true, std::memory_order_release);
    hostwait_detail::notifyAllLocked();
    hostwait_detail::noteChangeLocked();
}

void execClearStop()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    g_stop.store(false, std::memory_order_release);
}

bool execStopRequested() { return g_stop.load(std::memory_order_acquire); }

int32_t execBlockedWaits()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    if (g_stop.load(std::memory_order_acquire)) return 0;   // every wait is about to end
    return countBlockedLocked();
}

bool execEarliestDeadline(uint32_t* tick)
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    const uint32_t now = clockTicks();
    bool found = false;
    int32_t earliest = 0;
    if (hostwait_detail::Waiter* w = g_waiters) {
        do {
            const int32_t left = static_cast<int32_t>(w->deadline.tick - now);
            if (w->deadline.limited && (!found || left < earliest)) {
                earliest = left;
                found = true;
            }
            w = w->next;
        } while (w != g_waiters);
    }
    if (found) *tick = now + static_cast<uint32_t>(earliest);
    return found;
}

void execSetThreadTask(int32_t task) { t_task = task; }

bool execProcessWaitsForTime(int32_t* task)
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    if (hostwait_detail::Waiter* w = g_waiters) {
        do {
            if (w->task != 0 && w->deadline.limited && !w->ready(w->context) && !deadlineCameLocked(w->deadline)) {
                if (task) *task = w->task;
                return true;
            }
            w = w->next;
        } while (w != g_waiters);
    }
    return false;
}

void execWakeAll()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    hostwait_detail::notifyAllLocked();
}

ExecChangeMark execChangeMark()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    return {g_waitsBegun, g_notices};
}

void execAwaitChange(ExecChangeMark mark, int32_t blockedAtLeast, uint64_t orWaitsBegun)
{
    std::unique_lock<std::mutex> lk(g_waitMutex);
    const uint64_t until = orWaitsBegun != 0 ? mark.waitsBegun + orWaitsBegun : 0;
    // Waits begun since the mark count only while enough are blocked now: with fewer, the unit
    // cannot be quiet, and the wait that completes the number wakes us. (Only a running thread
    // can block a wait that was released without it ending, and that thread waits or ends next.)
    auto changed = [&] {
        return g_notices != mark.notices || (until != 0 && g_waitsBegun >= until) ||
               (g_waitsBegun != mark.waitsBegun && blockedAtLeastLocked(blockedAtLeast));
    };
    if (changed()) return;
    const bool first = g_watchers == 0;
    g_watchTarget = first ? blockedAtLeast : std::min(g_watchTarget, blockedAtLeast);
    if (until != 0) g_watchWaitsUntil = first || g_watchWaitsUntil == 0 ? until : std::min(g_watchWaitsUntil, until);
    else if (first) g_watchWaitsUntil = 0;
    ++g_watchers;
    g_changed.wait(lk, changed);
    --g_watchers;
}

void execNoteChange()
{
    std::lock_guard<std::mutex> lk(g_waitMutex);
    hostwait_detail::noteChangeLocked();
}
