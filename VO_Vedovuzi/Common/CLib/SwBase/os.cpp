// The os layer (see os.h). State: the queue index records (control block, pointer, statistics),
// the task table and the semaphore table. A queue's pointer is published under g_osMutex and read
// without it (an atomic, as are the statistics, which every send updates); the semaphore table's
// count is under g_osMutex; the kernel serialises the queue and semaphore operations themselves.
#include "os.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bounded_text.h"
#include "c_declar.h"
#include "hostclock.h"
#include "hosttask.h"

namespace {

// Maps fixed indices and slots to kernel objects, so callers name queues, tasks and semaphores by
// number and get a status code back. Queue operations look up their index through queueAt, and
// each send that finds a queue is counted by countSend. osQueueCreate publishes a queue only when
// it is complete; osQueueRemoveAll withdraws it before draining and freeing it, after which the
// index can be created again. Semaphore slots are handed out in order until osSemaphoreReset
// starts again from 0.
struct QueueRecord {
    KernelQueue control;
    std::atomic<KernelQueue*> queue{nullptr};   // set when the queue is created
    // Both statistics outlive the queue: they are zeroed when the index is created, not when the
    // queue is removed.
    std::atomic<uint32_t> highWater{0};
    std::atomic<uint32_t> sendCount{0};
};

std::mutex g_osMutex;
QueueRecord g_queues[kQueueIndexCount];
// Filled in order of registration by osQueueRegisterStats, so a position here is not a queue
// index.
KernelQueue* g_statsSlots[kQueueIndexCount];
int32_t g_statsCount = 0;

KernelTask g_tasks[kTaskSlotCount];

KernelSemaphore g_semaphores[kSemaphoreSlotCount];
int32_t g_semaphoreCount = 0;

KernelQueue* queueAt(int32_t index)
{
    if (index < 0 || index >= kQueueIndexCount) return nullptr;
    // Pairs with the release store in osQueueCreate: a thread that sees the pointer also sees the
    // finished control block.
    return g_queues[index].queue.load(std::memory_order_acquire);
}

KernelSemaphore* semaphoreAt(int32_t slot)
{
    std::lock_guard<std::mutex> lk(g_osMutex);
    if (slot < 0 || slot >= g_semaphoreCount) return nullptr;
    return &g_semaphores[slot];
}

}  // namespace

// ---- queues -----------------------------------------------------------------------------------
int32_t osQueueCreate(const char* name, int32_t index, uint32_t entries, uint8_t messageType,
                      uint32_t messageSize, uint8_t suspendType)
{
    if (index < 0 || index >= kQueueIndexCount) return OS_INVALID_QUEUE;
    QueueRecord& r = g_queues[index];
    int32_t status;
    bool ringMissing = false;
    {
        // The check and the publication of the index are one step: two creators of one index
        // cannot both pass the check, and a sender never sees a half-made queue.
        std::lock_guard<std::mutex> lk(g_osMutex);
        if (r.queue) return OS_INVALID_QUEUE;   // every index is created once per power-on
        // At least one word is requested, because calloc may return null for a size of zero and
        // that would be taken for a lack of memory. The kernel is still given the caller's own
        // count.
        auto* ring = static_cast<QueueWord*>(std::calloc(entries ? entries : 1, sizeof(QueueWord)));
        if (!ring) {
            ringMissing = true;
            status = OS_INVALID_MEMORY;
        } else {
            status = kernelCreateQueue(&r.control, name, ring, entries, messageType, messageSize, suspendType);
            if (status == OS_SUCCESS) {
                r.highWater.store(0, std::memory_order_relaxed);
                r.sendCount.store(0, std::memory_order_relaxed);
                // Stored last, after the statistics are zeroed, so the reset cannot wipe out the
                // count of an early send. On a failure the pointer stays null and the index can be
                // tried again.
                r.queue.store(&r.control, std::memory_order_release);
            } else {
                std::free(ring);
            }
        }
    }
    // Reported after g_osMutex is released: the mutex is not recursive, so a hook that came back
    // into a call taking it would deadlock.
    bspErrorCheck(ringMissing, REPORT_ERROR, "F000", __FILE__, __LINE__, "Que malloc");
    return status;
}

namespace {
// Counts a send in the queue's statistics; `queued` is the number of messages queued after it.
void countSend(int32_t index, uint32_t queued)
{
    QueueRecord& r = g_queues[index];
    // A reported count of 0 is taken as 1, so the first counted send lifts the high water to at
    // least 1.
    const uint32_t count = queued == 0 ? 1 : queued;
    r.sendCount.fetch_add(1, std::memory_order_relaxed);
    uint32_t high = r.highWater.load(std::memory_order_relaxed);
    // A failed exchange reloads `high`, so the loop ends once another sender has stored as much or
    // more: with 5 to store over 3, it stops if someone else has written 7.
    while (count > high && !r.highWater.compare_exchange_weak(high, count, std::memory_order_relaxed)) {
    }
}
}  // namespace

int32_t osQueueSendNoWake(int32_t index, const QueueWord* message, uint32_t words, uint32_t noWakeBefore)
{
    KernelQueue* q = queueAt(index);
    if (!q) return OS_INVALID_QUEUE;
    uint32_t queued = 0;
    const int32_t status = kernelSendToQueueNoWake(q, message, words, noWakeBefore, &queued);
    // Counted whatever the status, so sendCount is the number of attempts on an existing queue,
    // not of messages delivered.
    countSend(index, queued);
    return status;
}

uint32_t osQueueUnwoken(int32_t index)
{
    KernelQueue* q = queueAt(index);
    return q ? kernelQueueUnwoken(q) : 0;
}

int32_t osQueueSend(int32_t index, const QueueWord* message, uint32_t words, uint32_t suspend, uint32_t* queued)
{
    // Cleared before the lookup so that the caller has a defined value on the early return as
    // well.
    if (queued) *queued = 0;
    KernelQueue* q = queueAt(index);
    if (!q) return OS_INVALID_QUEUE;
    uint32_t count = 0;
    const int32_t status = kernelSendToQueue(q, message, words, suspend, &count);
    countSend(index, count);
    if (queued) *queued = count;
    return status;
}

void osQueueSendEach(const int32_t* indexes, const QueueWord* words, uint32_t count, int32_t* statuses)
{
    while (count > 0) {
        // Works in batches: a count of twice kMaxQueuesPerSend plus three takes three rounds, the
        // last with three queues.
        const uint32_t n = count < kMaxQueuesPerSend ? count : kMaxQueuesPerSend;
        KernelQueue* queues[kMaxQueuesPerSend];
        uint32_t queued[kMaxQueuesPerSend] = {};   // as osQueueSend: 0 where the send found no queue
        // The pointers are looked up once and kept, so the counting below covers exactly the
        // queues handed to the kernel, even if an index is withdrawn meanwhile. An index without a
        // queue goes in as null.
        for (uint32_t i = 0; i < n; ++i) queues[i] = queueAt(indexes[i]);
        kernelSendToQueues(queues, words, n, statuses, queued);
        for (uint32_t i = 0; i < n; ++i) {
            if (queues[i]) countSend(indexes[i], queued[i]);
        }
        indexes += n;
        words += n;
        statuses += n;
        count -= n;
    }
}

int32_t osQueueReceive(int32_t index, uint32_t words, QueueWord* buffer, uint32_t suspend)
{
    KernelQueue* q = queueAt(index);
    // A missing queue looks like an empty one and returns at once, even with OS_SUSPEND, so a
    // receive loop on such an index does not block.
    if (!q) return OS_QUEUE_EMPTY;
    uint32_t actual = 0;
    return kernelReceiveFromQueue(q, buffer, words, &actual, suspend);
}

int32_t osQueueReceiveUntil(int32_t index, uint32_t words, QueueWord* buffer, uint32_t deadlineTick)
{
    KernelQueue* q = queueAt(index);
    if (!q) return OS_QUEUE_EMPTY;
    uint32_t actual = 0;
    return kernelReceiveFromQueueUntil(q, buffer, words, &actual, deadlineTick);
}

int32_t osQueueInfo(char name[8], int32_t index, uint32_t* count)
{
    KernelQueue* q = queueAt(index);
    if (!q) return OS_INVALID_QUEUE;
    // Read into a local first, so the caller's outputs are untouched when the kernel refuses.
    KernelQueueInfo info{};
    int32_t status = kernelQueueInformation(q, &info);
    if (status != OS_SUCCESS) return status;
    if (name) std::memcpy(name, info.name, 8);
    if (count) *count = info.messages;
    return OS_SUCCESS;
}

int32_t osQueueRegisterStats(KernelQueue* queue)
{
    std::lock_guard<std::mutex> lk(g_osMutex);
    if (g_statsCount >= kQueueIndexCount) return -1;
    g_statsSlots[g_statsCount] = queue;
    // Returns the position just filled, then raises the count: the first registration gives 0.
    return g_statsCount++;
}

OsQueueStats osQueueStats(int32_t index)
{
    if (index < 0 || index >= kQueueIndexCount) return {};
    // Two separate relaxed loads, so a send between them can show in one figure and not in the
    // other.
    return {g_queues[index].highWater.load(std::memory_order_relaxed),
            g_queues[index].sendCount.load(std::memory_order_relaxed)};
}

bool osQueueExists(int32_t index) { return queueAt(index) != nullptr; }

void osQueueRemoveAll(void (*drop)(int32_t index, QueueWord word))
{
    for (int32_t index = 0; index < kQueueIndexCount; ++index) {
        KernelQueue* q;
        {
            std::lock_guard<std::mutex> lk(g_osMutex);
            // Once the pointer is taken, new lookups find no queue. The lock is held only for this
            // exchange, so `drop` below runs without it.
            q = g_queues[index].queue.exchange(nullptr, std::memory_order_acq_rel);
        }
        if (!q) continue;
        QueueWord word;
        uint32_t actual;
        // Draining comes before kernelDeleteQueue, while the queue can still be read, and the ring
        // is freed only after the kernel has let go of it.
        while (kernelReceiveFromQueue(q, &word, 1, &actual, OS_NO_SUSPEND) == OS_SUCCESS) {
            if (drop) drop(index, word);
        }
        kernelDeleteQueue(q);
        std::free(q->start);
        // Leaves no pointers into the freed ring in the control block, which stays in g_queues for
        // the next creation.
        q->start = q->end = q->read = q->write = nullptr;
    }
    std::lock_guard<std::mutex> lk(g_osMutex);
    g_statsCount = 0;
}

// ---- tasks -------------------------------------------------------------------------------------
int32_t osTaskCreate(const char* name, TaskEntry entry, int32_t slot, uint8_t priority, int32_t* status)
{
    // A slot out of range becomes a null control block, and the status is then whatever the kernel
    // answers to it.
    KernelTask* cb = (slot >= 0 && slot < kTaskSlotCount) ? &g_tasks[slot] : nullptr;
    int32_t s = kernelCreateTask(cb, name, entry, 0, nullptr, nullptr, 10000, priority, 5, kPreemptOn, kStartAtOnce);
    if (status) *status = s;
    return s;
}

int32_t osTaskSuspend(int32_t slot, int32_t* status)
{
    KernelTask* cb = (slot >= 0 && slot < kTaskSlotCount) ? &g_tasks[slot] : nullptr;
    int32_t s = kernelSuspendTask(cb);
    if (status) *status = s;
    return s;
}

void osCurrentTaskName(char* name)
{
    if (!name) return;
    KernelTask* current = kernelCurrentTask();
    if (current && kernelTaskInformation(current, name, nullptr) == OS_SUCCESS) return;
    // A thread the unit did not create as a task (the window thread, the powering thread) goes by
    // the name it was given, if any.
    copyPaddedText(name, 8, hostCurrentTaskName());
}

// ---- semaphores ----------------------------------------------------------------------------------
uint32_t osKernelTimeout(int32_t timeoutMs)
{
    // Any negative value waits without limit, not only -1; 250 passes through as 250 milliseconds.
    if (timeoutMs < 0) return OS_SUSPEND;
    return static_cast<uint32_t>(timeoutMs);
}

int32_t osSemaphoreCreate(const char* name, uint32_t initialCount, uint8_t suspendType, int32_t* status)
{
    int32_t slot;
    {
        std::lock_guard<std::mutex> lk(g_osMutex);
        if (g_semaphoreCount >= kSemaphoreSlotCount) {
            if (status) *status = OS_INVALID_POINTER;
            return -1;
        }
        // The slot is reserved under the lock, so two creators cannot get the same one; the kernel
        // call follows outside it.
        slot = g_semaphoreCount++;
    }
    int32_t s = kernelCreateSemaphore(&g_semaphores[slot], name, initialCount, suspendType);
    if (status) *status = s;
    // The slot is returned and stays used even if the kernel refused the semaphore, so success
    // shows only in `status`. Only a full table returns -1.
    return slot;
}

int32_t osSemaphoreObtain(int32_t slot, int32_t timeoutMs, int32_t* status)
{
    KernelSemaphore* sem = semaphoreAt(slot);
    // semaphoreAt has already released g_osMutex, so a long wait here does not hold up other
    // threads' lookups.
    int32_t s = sem ? kernelObtainSemaphore(sem, osKernelTimeout(timeoutMs)) : OS_INVALID_POINTER;
    if (status) *status = s;
    return s;
}

int32_t osSemaphoreRelease(int32_t slot, int32_t* status)
{
    KernelSemaphore* sem = semaphoreAt(slot);
    int32_t s = sem ? kernelReleaseSemaphore(sem) : OS_INVALID_POINTER;
    if (status) *status = s;
    return s;
}

void osSemaphoreReset()
{
    std::lock_guard<std::mutex> lk(g_osMutex);
    // Deletion and the reset of the count share one lock, so no lookup falls between them.
    // Afterwards an old slot number gives OS_INVALID_POINTER until that slot is handed out again.
    for (int32_t i = 0; i < g_semaphoreCount; ++i) kernelDeleteSemaphore(&g_semaphores[i]);
    g_semaphoreCount = 0;
}

// ---- time ------------------------------------------------------------------------------------------
void osSleep(uint32_t ms) { hostSleep(ms); }
uint32_t osGetTicks() { return clockTicks(); }
