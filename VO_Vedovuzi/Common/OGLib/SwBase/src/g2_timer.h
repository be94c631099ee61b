// Process timers of the SDL run-time: one-shot timers that come back to their process as signals.
//
// A process arms a timer with g2t_create_setdate; the request travels through queue 10 to the
// timer task "G2_Timer", which keeps every running timer in one list sorted by due tick and, when
// a timer is due, posts the very same record into its owner's queue as the timer signal. A process
// keeps one TimerHandle per timer signal; a returning timer signal is accepted only while its
// handle is armed and carries the handle's sequence number (int32 at offset 10), so a timer that
// was re-armed or cancelled meanwhile is recognised and dropped.
//
// Threads: any thread arms and cancels (the requests are queued); only the timer task touches the
// list, so the list needs no lock. A TimerHandle belongs to its process's thread.
// Ownership: a request is a signal record (g2s_alloc). The arming call hands it to the timer
// queue; the timer task owns it while it is pending and frees it when it is cancelled or replaced;
// an expired request goes to the owner's queue and the owner frees it like any signal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"

struct TimerHandle {
    int32_t armed;      // 1 while a timer is running
    int32_t sequence;   // number of the most recent arming
};

// The request record: sent to the timer task, and once expired the timer signal itself. The first
// 10 bytes are a SignalHeader (owner as sender, timer signal, owner instance).
struct QOR_PACKED TimerRequest {
    int32_t owner;       // owner Pid (the sender of the timer signal)
    int32_t signal;      // TMR_ number
    uint16_t instance;   // owner instance (low half of the owner Pid)
    int32_t sequence;    // 0 in a cancel request
    uint32_t due;        // due tick, host milliseconds
    int32_t link;        // kept 0: the pending list lives in the timer task, not in the record
};
static_assert(sizeof(TimerRequest) == 22);
static_assert(offsetof(TimerRequest, owner) == 0);
static_assert(offsetof(TimerRequest, signal) == 4);
static_assert(offsetof(TimerRequest, instance) == 8);
static_assert(offsetof(TimerRequest, sequence) == 10);
static_assert(offsetof(TimerRequest, due) == 14);
static_assert(offsetof(TimerRequest, link) == 18);

// Offset of the sequence number in a returning timer signal.
constexpr uint32_t kTimerSequenceOffset = offsetof(TimerRequest, sequence);

// The timer queue: index 10, 500 one-word entries.
constexpr uint32_t kTimerQueueEntries = 500;

// Whether `due` has come at tick `now`. The millisecond tick wraps after 2^32 ms (49.7 days), so
// ticks are compared by their signed distance: a due tick up to 2^31 ms ahead is still to come.
constexpr bool g2tIsDue(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now) <= 0; }

// Creates queue "G2_Timer" (index 10) and task "G2_Timer" (slot 10, priority 5, entry
// TIMER_timer), and installs the cancel-all hook that the process template's stop uses.
void g2t_init();

// Arms a one-shot timer of `signal` for `owner`, due at tick `due` (osGetTicks() + period). The
// handle gets the next sequence number (never 0) and, once the request is queued, is armed.
void g2t_create_setdate(int32_t signal, uint32_t due, Pid owner, TimerHandle* handle);
// The same with a request block the caller allocated with g2s_alloc (at least 22 bytes).
void g2t_setdate(int32_t signal, uint32_t due, Pid owner, void* request, TimerHandle* handle);
// Cancels the timer of `signal` of `owner`, or every timer of `owner` when `signal` is 0. The
// caller's handles are left as they are.
void g2t_reset(int32_t signal, Pid owner);

// Body of the "G2_Timer" task: runs passes until a stop is requested, then drops what is pending.
void TIMER_timer();

// One pass of the timer task: takes a request from the timer queue and then every other request
// queued by then and handles them in order, then posts every timer that is due. With `mayWait` it first waits for a request, without limit when
// nothing is pending, else until the earliest timer is due. Returns whether a request was taken.
bool g2tTimerPass(bool mayWait);

// Number of pending timers (the timer task's list; diagnostics).
size_t g2tPendingCount();
// The due tick of the earliest pending timer; false when none is pending (diagnostics: tests that
// drive the manual clock see whether a timer is due and not yet handled).
bool g2tEarliestDue(uint32_t* due);
// Frees every pending timer (power-off, once the timer task has ended).
void g2tDiscardPending();
