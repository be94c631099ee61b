// The kernel on host threads (see kernel.h). State: the created-queue and created-pool lists and
// their counts, the pool table; all under the executive wait lock.
#include "kernel.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "bounded_text.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "lockorder.h"

namespace {
ListNode* g_createdQueues = nullptr;
uint32_t g_queueCount = 0;
ListNode* g_createdPools = nullptr;
uint32_t g_poolCount = 0;

// Pools by number, so that a partition header holds a 32-bit pool number instead of a pointer.
constexpr uint32_t kMaxPools = 64;
KernelPool* g_poolTable[kMaxPools] = {};

using Lock = std::unique_lock<std::mutex>;


// Usable ring size of a queue in words.
uint32_t usableWords(const KernelQueue* q) { return static_cast<uint32_t>(q->end - q->start); }

// Whether the control block is a created queue. The list, not the identifier, decides: a block
// that was never created may hold anything.
bool onCreatedList(const KernelQueue* q)
{
    if (!g_createdQueues) return false;
    const ListNode* n = g_createdQueues;
    do {
        if (n == &q->created) return true;
        n = n->next;
    } while (n != g_createdQueues);
    return false;
}

// A kernel suspension argument as a deadline, read under the wait lock.
ExecDeadline deadlineOf(uint32_t suspend)
{
    if (suspend == OS_SUSPEND) return ExecDeadline::never();
    return ExecDeadline::at(clockTicks() + (suspend > 0x7FFFFFFFu ? 0x7FFFFFFFu : suspend));
}
}  // namespace

// ---- lists ---------------------------------------------------------------------------------------
void kernelListPlace(ListNode** head, ListNode* node)
{
    if (!*head) {
        node->previous = node->next = node;
        *head = node;
        return;
    }
    ListNode* h = *head;
    node->next = h;
    node->previous = h->previous;
    h->previous->next = node;
    h->previous = node;
}

void kernelListPriorityPlace(ListNode** head, ListNode* node)
{
    if (!*head) {
        node->previous = node->next = node;
        *head = node;
        return;
    }
    ListNode* h = *head;
    ListNode* at = h;
    // Before the first node whose priority is greater; equal priorities keep arrival order.
    do {
        if (at->priority > node->priority) break;
        at = at->next;
    } while (at != h);
    node->next = at;
    node->previous = at->previous;
    at->previous->next = node;
    at->previous = node;
    if (node->priority < h->priority) *head = node;
}

void kernelListRemove(ListNode** head, ListNode* node)
{
    if (node->previous == node) {
        *head = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (*head == node) *head = node->next;
    }
}

// ---- queues --------------------------------------------------------------------------------------
int32_t kernelCreateQueue(KernelQueue* q, const char* name, QueueWord* start, uint32_t sizeWords,
                          uint8_t messageType, uint32_t messageSize, uint8_t suspendType)
{
    if (!q) return OS_INVALID_QUEUE;
    if (!start) return OS_INVALID_MEMORY;
    if (sizeWords == 0 || messageSize == 0 || messageSize > sizeWords) return OS_INVALID_SIZE;
    Lock lk(execWaitMutex());
    if (onCreatedList(q)) return OS_INVALID_QUEUE;
    q->id = 0;
    copyPaddedText(q->name, sizeof q->name, name);
    q->fixedSize = messageType == OS_FIXED_SIZE ? 1 : 0;
    q->fifo = suspendType == OS_FIFO ? 1 : 0;
    q->size = sizeWords;
    q->messageSize = messageSize;
    uint32_t usable = sizeWords;
    if (q->fixedSize && messageSize > 0) usable = (sizeWords / messageSize) * messageSize;
    q->available = usable;
    q->start = start;
    q->end = start + usable;
    q->read = q->write = start;
    q->messages = 0;
    q->tasksWaiting = 0;
    q->receiversWaiting = 0;
    q->receiverTimed = false;
    q->receiverDeadline = 0;
    q->unwoken = 0;
    q->wakesPending = 0;
    q->urgentList = q->suspensionList = nullptr;
    q->created.priority = 0;
    q->id = kQueueId;
    kernelListPlace(&g_createdQueues, &q->created);
    ++g_queueCount;
    return OS_SUCCESS;
}

int32_t kernelDeleteQueue(KernelQueue* q)
{
    Lock lk(execWaitMutex());
    if (!q || q->id != kQueueId) return OS_INVALID_QUEUE;
    kernelListRemove(&g_createdQueues, &q->created);
    --g_queueCount;
    q->id = 0;
    q->arrived.notify_all();
    q->room.notify_all();
    return OS_SUCCESS;
}

namespace {
// Puts a message into the ring (there is room for it); under the wait lock.
void putMessage(KernelQueue* q, const QueueWord* message, uint32_t sizeWords, uint32_t needed)
{
    if (q->fixedSize) {
        for (uint32_t i = 0; i < q->messageSize; ++i) {
            *q->write++ = i < sizeWords ? message[i] : 0;
        }
        if (q->write >= q->end) q->write = q->start;
    } else {
        *q->write++ = sizeWords;
        if (q->write >= q->end) q->write = q->start;
        for (uint32_t i = 0; i < sizeWords; ++i) {
            *q->write++ = message[i];
            if (q->write >= q->end) q->write = q->start;
        }
    }
    q->available -= needed;
    ++q->messages;
}

// A send under the wait lock `lk`: its checks, the wait for room when `suspend` allows one (the
// lock is let go meanwhile), and the message put into the ring. `noWakeBefore` (may be null) as for
// kernelSendToQueueNoWake, `queued` (may be null) as for kernelSendToQueue. `*wake` tells whether
// the receiver is to be woken, which the caller does once it has released the lock, so that the
// receiver does not wake only to block on that lock.
int32_t sendLocked(Lock& lk, KernelQueue* q, const QueueWord* message, uint32_t sizeWords, uint32_t suspend,
                   const uint32_t* noWakeBefore, uint32_t* queued, bool* wake)
{
    *wake = false;
    if (!q || q->id != kQueueId) return OS_INVALID_QUEUE;
    if (queued) *queued = q->messages;
    uint32_t needed = q->fixedSize ? q->messageSize : sizeWords + 1;
    if (!q->fixedSize && sizeWords > q->messageSize) return OS_INVALID_SIZE;
    if (sizeWords > 0 && !message) return OS_INVALID_POINTER;
    if (q->available < needed) {
        if (suspend == OS_NO_SUSPEND) return OS_QUEUE_FULL;
        ++q->tasksWaiting;
        const WaitResult r = execWaitUntil(lk, q->room, deadlineOf(suspend),
                                           [q, needed] { return q->id != kQueueId || q->available >= needed; });
        --q->tasksWaiting;
        if (queued) *queued = q->messages;
        if (q->id != kQueueId) return OS_INVALID_QUEUE;
        if (r != WaitResult::Ready) return OS_QUEUE_FULL;
    }
    putMessage(q, message, sizeWords, needed);
    if (queued) *queued = q->messages;
    // The one timed receiver ends its wait by the requested tick anyway: leave it asleep.
    if (noWakeBefore && q->receiversWaiting == 1 && q->receiverTimed &&
        static_cast<int32_t>(*noWakeBefore - q->receiverDeadline) >= 0) {
        ++q->unwoken;
        return OS_SUCCESS;
    }
    *wake = q->receiversWaiting > q->wakesPending;
    if (*wake) ++q->wakesPending;
    return OS_SUCCESS;
}

// Queues live until power-off (kernelDeleteQueue only marks them), so a queue's condition outlives
// the wait lock that its send released before waking the receiver.
int32_t sendToQueue(KernelQueue* q, const QueueWord* message, uint32_t sizeWords, uint32_t suspend,
                    const uint32_t* noWakeBefore, uint32_t* queued)
{
    Lock lk(execWaitMutex());
    bool wake = false;
    const int32_t status = sendLocked(lk, q, message, sizeWords, suspend, noWakeBefore, queued, &wake);
    lk.unlock();
    if (wake) q->arrived.notify_one();
    return status;
}
}  // namespace

int32_t kernelSendToQueue(KernelQueue* q, const QueueWord* message, uint32_t sizeWords, uint32_t suspend,
                          uint32_t* queued)
{
    return sendToQueue(q, message, sizeWords, suspend, nullptr, queued);
}

void kernelSendToQueues(KernelQueue* const* queues, const QueueWord* words, uint32_t count, int32_t* statuses,
                        uint32_t* queued)
{
    bool wake[kMaxQueuesPerSend] = {};
    count = count < kMaxQueuesPerSend ? count : kMaxQueuesPerSend;
    {
        Lock lk(execWaitMutex());
        for (uint32_t i = 0; i < count; ++i) {
            statuses[i] = sendLocked(lk, queues[i], &words[i], 1, OS_NO_SUSPEND, nullptr, queued ? &queued[i] : nullptr,
                                     &wake[i]);
        }
    }
    // One hold of the lock for them all, and every receiver woken once it is released: a receiver
    // woken by the first message does not find the lock held for the next one.
    for (uint32_t i = 0; i < count; ++i) {
        if (wake[i]) queues[i]->arrived.notify_one();
    }
}

int32_t kernelSendToQueueNoWake(KernelQueue* q, const QueueWord* message, uint32_t sizeWords, uint32_t noWakeBefore,
                                uint32_t* queued)
{
    return sendToQueue(q, message, sizeWords, OS_NO_SUSPEND, &noWakeBefore, queued);
}

uint32_t kernelQueueUnwoken(KernelQueue* q)
{
    Lock lk(execWaitMutex());
    if (!q || q->id != kQueueId) return 0;
    return q->unwoken;
}

namespace {
int32_t receiveFromQueue(KernelQueue* q, QueueWord* buffer, uint32_t sizeWords, uint32_t* actualSize, bool mayWait,
                         ExecDeadline (*deadline)(uint32_t), uint32_t argument)
{
    if (!q) return OS_QUEUE_EMPTY;
    Lock lk(execWaitMutex());
    if (q->id != kQueueId) return OS_QUEUE_EMPTY;
    // No spin before blocking: under load every yield is a switch to another thread, and the
    // processes that wake five times a second would pay for it on every receive.
    if (q->messages == 0 && !mayWait) return OS_QUEUE_EMPTY;
    if (q->messages == 0) {
        ++q->tasksWaiting;
        ++q->receiversWaiting;
        // The deadline is formed here, under the wait lock.
        const ExecDeadline until = deadline(argument);
        q->receiverTimed = until.limited;
        q->receiverDeadline = until.tick;
        // Messages left for the deadline do not end the wait before it.
        WaitResult r = execWaitUntil(lk, q->arrived, until,
                                     [q] { return q->messages > q->unwoken || q->id != kQueueId; });
        --q->tasksWaiting;
        --q->receiversWaiting;
        if (q->wakesPending != 0) --q->wakesPending;
        q->receiverTimed = false;
        if (q->unwoken != 0 && q->receiversWaiting != 0) q->arrived.notify_all();   // their messages are plain now
        q->unwoken = 0;
        // At its deadline the wait takes what was left for it.
        const bool taken = r == WaitResult::Ready || (r == WaitResult::TimedOut && q->messages > 0);
        if (!taken || q->id != kQueueId || q->messages == 0) return OS_QUEUE_EMPTY;
    }
    if (q->fixedSize) {
        const uint32_t words = q->messageSize;
        for (uint32_t i = 0; i < words; ++i) {
            QueueWord w = *q->read++;
            if (i < sizeWords) buffer[i] = w;
        }
        if (q->read >= q->end) q->read = q->start;
        q->available += words;
        if (actualSize) *actualSize = words;
    } else {
        uint32_t length = static_cast<uint32_t>(*q->read++);
        if (q->read >= q->end) q->read = q->start;
        for (uint32_t i = 0; i < length; ++i) {
            QueueWord w = *q->read++;
            if (q->read >= q->end) q->read = q->start;
            if (i < sizeWords) buffer[i] = w;
        }
        q->available += length + 1;
        if (actualSize) *actualSize = length;
    }
    --q->messages;
    // A woken receiver is owed a message only while one is queued for it: when a receive that did
    // not wait took it, that receiver finds the queue empty and waits again, and counts as
    // unwoken, so that the next send wakes it.
    const uint32_t plain = q->messages > q->unwoken ? q->messages - q->unwoken : 0;
    if (q->wakesPending > plain) q->wakesPending = plain;
    q->room.notify_all();
    return OS_SUCCESS;
}

ExecDeadline absoluteDeadline(uint32_t tick) { return ExecDeadline::at(tick); }
}  // namespace

int32_t kernelReceiveFromQueue(KernelQueue* q, QueueWord* buffer, uint32_t sizeWords, uint32_t* actualSize,
                               uint32_t suspend)
{
    return receiveFromQueue(q, buffer, sizeWords, actualSize, suspend != OS_NO_SUSPEND, deadlineOf, suspend);
}

int32_t kernelReceiveFromQueueUntil(KernelQueue* q, QueueWord* buffer, uint32_t sizeWords, uint32_t* actualSize,
                                    uint32_t deadlineTick)
{
    return receiveFromQueue(q, buffer, sizeWords, actualSize, true, absoluteDeadline, deadlineTick);
}

int32_t kernelQueueInformation(KernelQueue* q, KernelQueueInfo* info)
{
    Lock lk(execWaitMutex());
    if (!q || q->id != kQueueId) return OS_INVALID_QUEUE;
    std::memcpy(info->name, q->name, 8);
    info->start = q->start;
    info->size = q->size;
    info->available = q->available;
    info->messages = q->messages;
    info->messageType = q->fixedSize ? OS_FIXED_SIZE : OS_VARIABLE_SIZE;
    info->messageSize = q->messageSize;
    info->suspendType = q->fifo ? OS_FIFO : OS_PRIORITY;
    info->tasksWaiting = q->tasksWaiting;
    info->firstWaitingTask = nullptr;
    (void)usableWords;
    return OS_SUCCESS;
}

uint32_t kernelQueueCount()
{
    Lock lk(execWaitMutex());
    return g_queueCount;
}

// ---- partition pools -----------------------------------------------------------------------------
// A partition's header: link word (0 while allocated; while free, the offset of the next free
// partition + 1, or kEndOfList for the last one) and the pool's number in g_poolTable.
namespace {
constexpr uint32_t kEndOfList = 0xFFFFFFFFu;

uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }
}  // namespace

int32_t kernelCreatePartitionPool(KernelPool* pool, const char* name, void* start, uint32_t poolSize,
                                  uint32_t partitionSize, uint8_t suspendType)
{
    Lock lk(execWaitMutex());
    if (!pool || pool->id == kPoolId) return OS_INVALID_POOL;
    if (!start) return OS_INVALID_MEMORY;
    if (partitionSize == 0 || partitionSize > 0xFFFFFFFCu) return OS_INVALID_SIZE;
    uint32_t block = roundUp4(partitionSize) + kPartitionHeader;
    if (poolSize < block) return OS_INVALID_SIZE;
    if (suspendType != OS_FIFO && suspendType != OS_PRIORITY) return OS_INVALID_SUSPEND;
    uint32_t number = kMaxPools;
    for (uint32_t i = 0; i < kMaxPools; ++i) {
        if (!g_poolTable[i]) { number = i; break; }
    }
    if (number == kMaxPools) return OS_INVALID_POOL;
    copyPaddedText(pool->name, sizeof pool->name, name);
    pool->start = static_cast<uint8_t*>(start);
    pool->poolSize = poolSize;
    pool->partitionSize = partitionSize;
    uint32_t count = poolSize / block;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = pool->start + i * block;
        uint32_t link = (i + 1 < count) ? (i + 1) * block + 1 : kEndOfList;
        std::memcpy(p, &link, 4);
        std::memcpy(p + 4, &number, 4);
    }
    pool->freeHead = 1;   // offset 0 + 1
    pool->available = count;
    pool->allocated = 0;
    pool->fifo = suspendType == OS_FIFO ? 1 : 0;
    pool->tasksWaiting = 0;
    pool->suspensionList = nullptr;
    pool->number = number;
    pool->id = kPoolId;
    g_poolTable[number] = pool;
    pool->created.priority = 0;
    kernelListPlace(&g_createdPools, &pool->created);
    ++g_poolCount;
    return OS_SUCCESS;
}

int32_t kernelAllocatePartition(KernelPool* pool, void** out, uint32_t)
{
    Lock lk(execWaitMutex());
    if (!pool || pool->id != kPoolId) return OS_INVALID_POOL;
    if (!out) return OS_INVALID_POINTER;
    if (pool->available == 0 || pool->freeHead == 0 || pool->freeHead == kEndOfList) return OS_NO_PARTITION;
    uint8_t* p = pool->start + (pool->freeHead - 1);
    uint32_t link;
    std::memcpy(&link, p, 4);
    pool->freeHead = link;
    uint32_t zero = 0;
    std::memcpy(p, &zero, 4);
    --pool->available;
    ++pool->allocated;
    *out = p + kPartitionHeader;
    return OS_SUCCESS;
}

int32_t kernelDeallocatePartition(void* block)
{
    Lock lk(execWaitMutex());
    if (!block) return OS_INVALID_POINTER;
    uint8_t* p = static_cast<uint8_t*>(block) - kPartitionHeader;
    uint32_t link, number;
    std::memcpy(&link, p, 4);
    std::memcpy(&number, p + 4, 4);
    if (number >= kMaxPools || !g_poolTable[number] || g_poolTable[number]->id != kPoolId || link != 0) {
        return OS_INVALID_POINTER;
    }
    KernelPool* pool = g_poolTable[number];
    uint32_t offset = static_cast<uint32_t>(p - pool->start);
    uint32_t head = pool->freeHead == 0 ? kEndOfList : pool->freeHead;
    std::memcpy(p, &head, 4);
    pool->freeHead = offset + 1;
    ++pool->available;
    --pool->allocated;
    return OS_SUCCESS;
}

void kernelDeletePartitionPool(KernelPool* pool)
{
    Lock lk(execWaitMutex());
    if (!pool || pool->id != kPoolId) return;
    kernelListRemove(&g_createdPools, &pool->created);
    --g_poolCount;
    g_poolTable[pool->number] = nullptr;
    pool->id = 0;
}

// ---- semaphores ------------------------------------------------------------------------------------
int32_t kernelCreateSemaphore(KernelSemaphore* sem, const char* name, uint32_t initialCount, uint8_t suspendType)
{
    if (!sem) return OS_INVALID_POINTER;
    Lock lk(execWaitMutex());
    lockOrderForget(sem);
    copyPaddedText(sem->name, sizeof sem->name, name);
    // Looked up once here, not on every obtain inside the wait lock.
    sem->orderRow = lockOrderRow(sem->name);
    sem->count = initialCount;
    sem->suspendType = suspendType;
    sem->id = kSemaphoreId;
    return OS_SUCCESS;
}

int32_t kernelObtainSemaphore(KernelSemaphore* sem, uint32_t timeout)
{
    if (!sem) return OS_INVALID_POINTER;
    Lock lk(execWaitMutex());
    // Checked before waiting: an obtain against the order may deadlock in this very wait.
    if (timeout != OS_NO_SUSPEND) lockOrderBeforeObtain(sem, sem->name, sem->orderRow);
    int32_t ms = timeout == OS_SUSPEND ? -1 : static_cast<int32_t>(timeout > 0x7FFFFFFFu ? 0x7FFFFFFF : timeout);
    WaitResult r = execWait(lk, sem->released, ms, [sem] { return sem->count > 0; });
    if (r != WaitResult::Ready) return OS_TIMEOUT;
    --sem->count;
    lockOrderObtained(sem, sem->name, sem->orderRow, sem->count);
    return OS_SUCCESS;
}

int32_t kernelObtainSemaphoreWhile(KernelSemaphore* sem, bool (*wanted)(const void* context), const void* context)
{
    if (!sem || !wanted) return OS_INVALID_POINTER;
    Lock lk(execWaitMutex());
    if (!wanted(context)) return OS_TIMEOUT;
    lockOrderBeforeObtain(sem, sem->name, sem->orderRow);
    WaitResult r = execWait(lk, sem->released, -1, [=] { return sem->count > 0 || !wanted(context); });
    if (r != WaitResult::Ready || !wanted(context)) {
        // A release may have woken this waiter rather than one that still wants the semaphore:
        // the wake goes on to the next.
        const bool free = sem->count > 0;
        lk.unlock();
        if (free) sem->released.notify_one();
        return OS_TIMEOUT;
    }
    --sem->count;
    lockOrderObtained(sem, sem->name, sem->orderRow, sem->count);
    return OS_SUCCESS;
}

void kernelWakeSemaphoreWaiters(KernelSemaphore* sem)
{
    if (!sem) return;
    // Taking the wait lock orders the caller's change before every waiter's next look: a waiter
    // either sees it or is already asleep on the condition when it is notified.
    { Lock lk(execWaitMutex()); }
    sem->released.notify_all();
}

int32_t kernelReleaseSemaphore(KernelSemaphore* sem)
{
    if (!sem) return OS_INVALID_POINTER;
    Lock lk(execWaitMutex());
    ++sem->count;
    lockOrderReleased(sem);
    lk.unlock();
    // Semaphores are never destroyed, only marked deleted: the condition outlives the lock. The
    // obtainer, woken after the release of the wait lock, does not block on it at once.
    sem->released.notify_one();
    return OS_SUCCESS;
}

int32_t kernelDeleteSemaphore(KernelSemaphore* sem)
{
    if (!sem) return OS_INVALID_POINTER;
    Lock lk(execWaitMutex());
    lockOrderForget(sem);
    sem->id = 0;
    sem->released.notify_all();
    return OS_SUCCESS;
}

// ---- tasks ----------------------------------------------------------------------------------------
int32_t kernelCreateTask(KernelTask* task, const char* name, TaskEntry entry, uint32_t, void*, void*, uint32_t,
                         uint8_t priority, uint32_t, uint8_t, uint8_t)
{
    if (task) {
        copyPaddedText(task->name, sizeof task->name, name);
        task->entry = entry;
        task->priority = priority;
    }
    int32_t handle = hostBindTask(name, entry, task);
    if (task) task->hostThread = handle;
    return OS_SUCCESS;
}

int32_t kernelResumeTask(KernelTask*) { return OS_SUCCESS; }
int32_t kernelSuspendTask(KernelTask*) { return OS_SUCCESS; }
KernelTask* kernelCurrentTask() { return hostCurrentTaskControl(); }

int32_t kernelTaskInformation(KernelTask* task, char* name, uint8_t* status)
{
    if (!task) return OS_INVALID_TASK;
    if (name) std::memcpy(name, task->name, sizeof task->name);
    if (status) *status = kTaskReady;
    return OS_SUCCESS;
}

int32_t kernelRelinquish(int) { return OS_SUCCESS; }
int32_t kernelSetPreemption(int) { return OS_SUCCESS; }
int32_t kernelCheckStack() { return OS_SUCCESS; }

// ---- memory pools, events, interrupts, clock ------------------------------------------------------
int32_t kernelCreateMemoryPool(void*, const char*, void*, uint32_t, uint32_t, uint8_t) { return OS_SUCCESS; }

int32_t kernelAllocateMemory(void*, void** out, uint32_t size, uint32_t)
{
    if (!out) return OS_INVALID_POINTER;
    if (size == 0) return OS_INVALID_SIZE;
    *out = std::malloc(size);
    return *out ? OS_SUCCESS : OS_NO_MEMORY;
}

int32_t kernelDeallocateMemory(void* block)
{
    if (!block) return OS_INVALID_POINTER;
    std::free(block);
    return OS_SUCCESS;
}

int32_t kernelCreateEventGroup(KernelEventGroup* group, const char* name)
{
    if (!group) return OS_INVALID_GROUP;
    Lock lk(execWaitMutex());
    copyPaddedText(group->name, sizeof group->name, name);
    group->flags = 0;
    group->id = kEventGroupId;
    return OS_SUCCESS;
}

int32_t kernelSetEvents(KernelEventGroup* group, uint32_t flags, uint8_t operation)
{
    if (!group) return OS_INVALID_GROUP;
    Lock lk(execWaitMutex());
    if (group->id != kEventGroupId) return OS_INVALID_GROUP;
    if (operation == kEventOr) {
        group->flags |= flags;
    } else if (operation == kEventAnd) {
        group->flags &= flags;
    } else {
        return OS_INVALID_OPERATION;
    }
    group->changed.notify_all();
    return OS_SUCCESS;
}

int32_t kernelRetrieveEvents(KernelEventGroup* group, uint32_t requested, uint8_t operation, uint32_t* flags,
                             uint32_t timeout)
{
    if (!group) return OS_INVALID_GROUP;
    if (!flags) return OS_INVALID_POINTER;
    if (requested == 0 || operation > kEventAndConsume) return OS_INVALID_OPERATION;
    Lock lk(execWaitMutex());
    if (group->id != kEventGroupId) return OS_INVALID_GROUP;
    const bool every = operation == kEventAnd || operation == kEventAndConsume;
    auto present = [group, requested, every] {
        const uint32_t set = group->flags & requested;
        return every ? set == requested : set != 0;
    };
    if (!present()) {
        if (timeout == OS_NO_SUSPEND) return OS_NOT_PRESENT;
        const WaitResult r = execWaitUntil(lk, group->changed, deadlineOf(timeout), present);
        if (r != WaitResult::Ready) return OS_TIMEOUT;
    }
    *flags = group->flags;
    if (operation == kEventOrConsume || operation == kEventAndConsume) group->flags &= ~requested;
    return OS_SUCCESS;
}

int32_t kernelCreateHisr(void*, const char*, void (*)(), uint8_t, void*, uint32_t) { return OS_SUCCESS; }
int32_t kernelActivateHisr(void*) { return OS_SUCCESS; }
int32_t kernelRegisterLisr(int, LisrHandler, LisrHandler*) { return OS_SUCCESS; }
int32_t kernelControlInterrupts(int32_t) { return 0; }
uint32_t kernelRetrieveClock() { return clockTicks(); }
void kernelSleep(uint32_t ms) { hostSleep(ms); }
