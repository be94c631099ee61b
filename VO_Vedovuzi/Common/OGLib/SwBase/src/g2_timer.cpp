// Process timers (see g2_timer.h). State: the list of pending requests, sorted by due tick; the
// list is touched only by the thread that runs the timer passes (the "G2_Timer" task), so it has
// no lock. Its size and earliest due tick are mirrored in atomics for diagnostics. Each entry
// keeps the owner, signal and due tick beside the request, so the walks of a pass stay in the
// list's own memory instead of visiting every request block.
#include "g2_timer.h"

#include <atomic>
#include <deque>

#include "c_declar.h"
#include "g2_proc.h"
#include "hostwait.h"
#include "os.h"

namespace {

constexpr uint8_t kTimerTaskPriority = 5;

struct Pending {
    Pid owner;
    int32_t signal;
    uint32_t due;
    uint8_t* request;
};
std::deque<Pending> g_pending;   // front = earliest due
std::atomic<size_t> g_pendingCount{0};
std::atomic<uint64_t> g_earliestDue{0};   // bit 32: a timer is pending; low 32 bits: its due tick

Pid requestOwner(const uint8_t* r) { return readLeS32(r + offsetof(TimerRequest, owner)); }
int32_t requestSignal(const uint8_t* r) { return readLeS32(r + offsetof(TimerRequest, signal)); }
int32_t requestSequence(const uint8_t* r) { return readLeS32(r + offsetof(TimerRequest, sequence)); }
uint32_t requestDue(const uint8_t* r) { return readLe32(r + offsetof(TimerRequest, due)); }

void fillRequest(uint8_t* r, int32_t signal, uint32_t due, Pid owner, int32_t sequence)
{
    writeLeS32(r + offsetof(TimerRequest, owner), owner);
    writeLeS32(r + offsetof(TimerRequest, signal), signal);
    writeLe16(r + offsetof(TimerRequest, instance), pidInstance(owner));
    writeLeS32(r + offsetof(TimerRequest, sequence), sequence);
    writeLe32(r + offsetof(TimerRequest, due), due);
    writeLeS32(r + offsetof(TimerRequest, link), 0);
}

// Queues a request without waiting. On failure the request is freed and reported with `code`.
// An arming due no earlier than the tick the timer task waits for does not wake the task: the task
// takes it in when it wakes for that tick, before it posts what is due then, so the list it holds
// at every expiry is the same as had it been woken (about half its wake-ups are re-armings of the
// periodic processes' timers). A cancel always wakes it.
bool queueRequest(uint8_t* r, Pid owner, unsigned code, const char* text)
{
    QueueWord word = reinterpret_cast<QueueWord>(r);
    int32_t status = requestSequence(r) != 0 ? osQueueSendNoWake(QUEUE_G2_TIMER, &word, 1, requestDue(r))
                                             : osQueueSend(QUEUE_G2_TIMER, &word, 1, OS_NO_SUSPEND);
    if (status == OS_SUCCESS) return true;
    g2s_free(r);
    g2ReportError(REPORT_ERROR, owner, code, text, status, __FILE__, __LINE__);
    return false;
}

// Advances the handle to its next sequence number (after 0xFFFFFFFF comes 1, never 0), stores it
// in the request and queues the request; the handle is armed once the request is queued.
void armRequest(uint8_t* r, int32_t signal, uint32_t due, Pid owner, TimerHandle* handle, unsigned code,
                const char* text)
{
    uint32_t sequence = static_cast<uint32_t>(handle->sequence) + 1u;
    if (sequence == 0) sequence = 1;
    handle->sequence = static_cast<int32_t>(sequence);
    fillRequest(r, signal, due, owner, handle->sequence);
    if (queueRequest(r, owner, code, text)) handle->armed = 1;
}

void setPendingCount()
{
    g_pendingCount.store(g_pending.size(), std::memory_order_relaxed);
    g_earliestDue.store(g_pending.empty() ? 0 : (uint64_t{1} << 32) | g_pending.front().due,
                        std::memory_order_relaxed);
}

// A request from the queue: first remove the matching timers (one of that owner and signal, or
// every timer of the owner for signal 0), then insert an arming after the last timer due no later
// than it, so timers due at the same tick expire in arming order. A cancel request is freed.
void handleRequest(uint8_t* request)
{
    const Pid owner = requestOwner(request);
    const int32_t signal = requestSignal(request);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (it->owner == owner && (signal == 0 || it->signal == signal)) {
            g2s_free(it->request);
            it = g_pending.erase(it);
            if (signal != 0) break;
        } else {
            ++it;
        }
    }
    if (requestSequence(request) == 0) {
        g2s_free(request);
    } else {
        const uint32_t due = requestDue(request);
        auto at = g_pending.end();
        while (at != g_pending.begin() && !g2tIsDue((at - 1)->due, due)) --at;
        g_pending.insert(at, Pending{owner, signal, due, request});
    }
    setPendingCount();
}

// Posts every due timer to its owner's queue (routed like any signal to the owner Pid), the timers
// of one tick in one send of the executive (osQueueSendEach), in their order.
void expireDue()
{
    const uint32_t now = osGetTicks();
    while (!g_pending.empty() && g2tIsDue(g_pending.front().due, now)) {
        // As many as the executive queues under one hold of its lock.
        constexpr uint32_t kBatch = kMaxQueuesPerSend;
        int32_t queues[kBatch];
        QueueWord words[kBatch];
        Pid owners[kBatch];
        int32_t statuses[kBatch];
        uint32_t n = 0;
        for (; n < kBatch && !g_pending.empty() && g2tIsDue(g_pending.front().due, now); ++n) {
            owners[n] = g_pending.front().owner;
            words[n] = reinterpret_cast<QueueWord>(g_pending.front().request);
            queues[n] = g2s_route(owners[n]);
            g_pending.pop_front();
        }
        osQueueSendEach(queues, words, n, statuses);
        for (uint32_t i = 0; i < n; ++i) {
            if (statuses[i] == OS_SUCCESS) continue;
            g2s_free(reinterpret_cast<uint8_t*>(words[i]));
            g2ReportError(REPORT_ERROR, owners[i], 48, "(osQueueSend in TIMER_timer) status = ", statuses[i], __FILE__,
                          __LINE__);
        }
    }
    setPendingCount();
}

void dropPending()
{
    for (const Pending& p : g_pending) g2s_free(p.request);
    g_pending.clear();
    setPendingCount();
}

void cancelAllTimersOf(Pid owner) { g2t_reset(0, owner); }

}  // namespace

void g2t_init()
{
    dropPending();   // a list left by an earlier power-on
    int32_t status =
        osQueueCreate("G2_Timer", QUEUE_G2_TIMER, kTimerQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    // The run-time library's error number is not kept on the host: 0.
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F006", "0x%x : status=%d [errno=%d]\n", 6u, static_cast<int>(status),
             0);
    osTaskCreate("G2_Timer", TIMER_timer, SLOT_G2_TIMER, kTimerTaskPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F056", "0x%x : status=%d [errno=%d]\n", 86u,
             static_cast<int>(status), 0);
    g2pSetTimerCancel(cancelAllTimersOf);
}

void g2t_create_setdate(int32_t signal, uint32_t due, Pid owner, TimerHandle* handle)
{
    if (!handle) return;
    uint8_t* r = g2s_alloc(sizeof(TimerRequest));
    if (!r) return;
    armRequest(r, signal, due, owner, handle, 49, "(osQueueSend in g2t_create_setdate) status = ");
}

void g2t_setdate(int32_t signal, uint32_t due, Pid owner, void* request, TimerHandle* handle)
{
    if (!request || !handle) return;
    armRequest(static_cast<uint8_t*>(request), signal, due, owner, handle, 50,
               "(osQueueSend in g2t_setdate) status = ");
}

void g2t_reset(int32_t signal, Pid owner)
{
    uint8_t* r = g2s_alloc(sizeof(TimerRequest));
    if (!r) return;
    fillRequest(r, signal, 0, owner, 0);
    queueRequest(r, owner, 51, "(osQueueSend in g2t_reset) status = ");
}

bool g2tTimerPass(bool mayWait)
{
    QueueWord word = 0;
    int32_t status;
    if (!mayWait) {
        status = osQueueReceive(QUEUE_G2_TIMER, 1, &word, OS_NO_SUSPEND);
    } else if (g_pending.empty()) {
        status = osQueueReceive(QUEUE_G2_TIMER, 1, &word, OS_SUSPEND);
    } else {
        // Until the earliest due tick itself: a time-out worked out from a tick read here would
        // end one clock step late whenever the clock moves before the wait begins.
        const uint32_t due = g_pending.front().due;
        status = g2tIsDue(due, osGetTicks()) ? osQueueReceive(QUEUE_G2_TIMER, 1, &word, OS_NO_SUSPEND)
                                             : osQueueReceiveUntil(QUEUE_G2_TIMER, 1, &word, due);
    }
    const bool took = status == OS_SUCCESS;
    if (took) {
        handleRequest(reinterpret_cast<uint8_t*>(word));
        // Every request queued by now is taken in before anything expires (requests left for this
        // tick among them), so a cancel or re-arm sent before the tick always wins over the expiry.
        while (osQueueReceive(QUEUE_G2_TIMER, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS)
            handleRequest(reinterpret_cast<uint8_t*>(word));
    }
    expireDue();
    return took;
}

// Frees the requests still in the timer queue (the task's end).
void dropQueued()
{
    QueueWord word = 0;
    while (osQueueReceive(QUEUE_G2_TIMER, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) g2s_free(reinterpret_cast<uint8_t*>(word));
}

void TIMER_timer()
{
    // Without its queue (a failed creation) the task has nothing to serve.
    while (!execStopRequested() && osQueueExists(QUEUE_G2_TIMER)) g2tTimerPass(true);
    dropQueued();
    dropPending();
}

size_t g2tPendingCount() { return g_pendingCount.load(std::memory_order_relaxed); }

bool g2tEarliestDue(uint32_t* due)
{
    const uint64_t v = g_earliestDue.load(std::memory_order_relaxed);
    if (due) *due = static_cast<uint32_t>(v);
    return (v >> 32) != 0;
}

void g2tDiscardPending() { dropPending(); }
