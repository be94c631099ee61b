// The real-time kernel beneath the os layer, on host threads: circular lists, message queues of
// one-word entries, partition pools, counting semaphores, tasks, event groups and the interrupt
// and clock calls. Control blocks are owned by their callers (static records); the kernel keeps
// the created-queue and created-pool lists.
//
// Every call may come from any thread. All kernel bookkeeping runs under the executive wait lock
// (hostwait.h), which is the kernel's critical section; a call that waits (a receive or obtain
// that may suspend, a sleep) blocks on its control block's condition variable and ends early when
// a stop is requested.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>

// ---- status codes -------------------------------------------------------------------------------
// Every kernel call returns 0 (OS_SUCCESS) on success and one of these negative codes otherwise.
enum OsStatus : int32_t {
    OS_SUCCESS = 0,
    OS_INVALID_MEMORY = -11,
    OS_INVALID_GROUP = -14,
    OS_INVALID_POINTER = -15,
    OS_INVALID_POOL = -16,
    OS_INVALID_QUEUE = -19,
    OS_INVALID_OPERATION = -20,
    OS_INVALID_SIZE = -22,
    OS_INVALID_SUSPEND = -24,
    OS_INVALID_TASK = -25,
    OS_NO_MEMORY = -32,
    OS_NO_PARTITION = -34,
    OS_NOT_PRESENT = -36,
    OS_QUEUE_EMPTY = -45,
    OS_QUEUE_FULL = -46,
    OS_TIMEOUT = -50,
};

// Suspension arguments of send, receive, allocate and obtain.
constexpr uint32_t OS_NO_SUSPEND = 0;
constexpr uint32_t OS_SUSPEND = 0xFFFFFFFFu;

// Message and suspension types.
constexpr uint8_t OS_FIXED_SIZE = 7;
constexpr uint8_t OS_VARIABLE_SIZE = 13;
constexpr uint8_t OS_FIFO = 6;
constexpr uint8_t OS_PRIORITY = 11;

// One queue word. Queues carry pointers to signal records, so a word is pointer-sized here.
using QueueWord = uintptr_t;

// ---- lists ---------------------------------------------------------------------------------------
// Circular doubly linked lists addressed by a head pointer (null = empty). Every node starts
// with these links.
struct ListNode {
    ListNode* previous;
    ListNode* next;
    uint8_t priority;
};

void kernelListPlace(ListNode** head, ListNode* node);
void kernelListPriorityPlace(ListNode** head, ListNode* node);
void kernelListRemove(ListNode** head, ListNode* node);

// ---- queues --------------------------------------------------------------------------------------
constexpr uint32_t kQueueId = 0x51554555u;   // "QUEU"

struct KernelQueue {
    ListNode created;        // link in the created-queue list (must stay first)
    uint32_t id;             // kQueueId while the queue exists
    char name[8];            // not NUL-terminated
    uint8_t fixedSize;       // 1: fixed-size messages
    uint8_t fifo;            // 1: FIFO suspension
    uint32_t size;           // words, as requested
    uint32_t messages;       // messages queued
    uint32_t messageSize;    // words (variable-size queues: the largest message)
    uint32_t available;      // free words
    QueueWord* start;
    QueueWord* end;
    QueueWord* read;
    QueueWord* write;
    uint32_t tasksWaiting;
    // The receiver blocked on this queue, if any, and the tick its wait ends at (timed waits only),
    // and how many queued messages were left for that wait's end instead of waking it (see
    // kernelSendToQueueNoWake). All under the executive wait lock.
    uint32_t receiversWaiting;
    bool receiverTimed;
    uint32_t receiverDeadline;
    uint32_t unwoken;
    // Receivers a send has woken that have not left their wait yet, never more than the messages
    // queued for them: a send wakes a receiver only when more wait than were woken, so that a wake
    // after the receiver took its message does not find it waiting again for the next one, and a
    // receiver whose message a receive that did not wait took is woken by the next send.
    uint32_t wakesPending;
    ListNode* urgentList;
    ListNode* suspensionList;
    std::condition_variable arrived;   // a receiver blocked on an empty queue waits here
    std::condition_variable room;      // a sender blocked on a full queue waits here
};

// 0 when created; OS_INVALID_QUEUE for a null control block or one already created (on the
// created-queue list: a second create would link it twice), OS_INVALID_MEMORY without a ring,
// OS_INVALID_SIZE for an empty ring or message size.
int32_t kernelCreateQueue(KernelQueue* queue, const char* name, QueueWord* start, uint32_t sizeWords,
                          uint8_t messageType, uint32_t messageSize, uint8_t suspendType);
// Takes the queue off the created list and clears its identifier (power-off).
int32_t kernelDeleteQueue(KernelQueue* queue);
// 0 when queued; OS_INVALID_QUEUE for a null or deleted queue, OS_INVALID_SIZE for a message larger
// than the queue's. A full queue returns OS_QUEUE_FULL at once with OS_NO_SUSPEND; OS_SUSPEND waits
// until a receive makes room or a stop is requested, any other value at most that many
// milliseconds of the executive clock; a wait that ends without room returns OS_QUEUE_FULL.
// `queued` (may be null) receives the number of messages the queue holds once the send is done,
// whether or not it succeeded (left unchanged for a null or deleted queue).
int32_t kernelSendToQueue(KernelQueue* queue, const QueueWord* message, uint32_t sizeWords,
                          uint32_t suspend, uint32_t* queued = nullptr);
// One-word messages to several queues at once, without waiting (kernelSendToQueue with
// OS_NO_SUSPEND for each, in order), under one hold of the wait lock; the receivers are woken once
// it is released. statuses[i] (and queued[i] when `queued` is not null, as for kernelSendToQueue)
// tell how the send to queues[i] went. At most kMaxQueuesPerSend messages: any more are not sent
// (the caller sends in batches).
constexpr uint32_t kMaxQueuesPerSend = 16;
void kernelSendToQueues(KernelQueue* const* queues, const QueueWord* words, uint32_t count, int32_t* statuses,
                        uint32_t* queued = nullptr);
// Queues a message without waiting (a full queue gives OS_QUEUE_FULL) and, when the one receiver
// blocked on the queue waits until a tick no later than `noWakeBefore`, leaves it asleep: it takes
// the message when its wait ends at that tick, as it would have taken it after being woken, and
// saves a wake-up of its thread. Any other case wakes the receiver as kernelSendToQueue does.
int32_t kernelSendToQueueNoWake(KernelQueue* queue, const QueueWord* message, uint32_t sizeWords,
                                uint32_t noWakeBefore, uint32_t* queued = nullptr);
// Messages queued by kernelSendToQueueNoWake that wait for the receiver's deadline (0 when none;
// also 0 for a null or deleted queue).
uint32_t kernelQueueUnwoken(KernelQueue* queue);
// A receive from an empty queue returns OS_QUEUE_EMPTY at once when suspend is OS_NO_SUSPEND.
// OS_SUSPEND blocks until a message arrives or a stop is requested; any other value blocks at most
// that many milliseconds of the executive clock. A wait that ends without a message returns
// OS_QUEUE_EMPTY.
int32_t kernelReceiveFromQueue(KernelQueue* queue, QueueWord* buffer, uint32_t sizeWords,
                               uint32_t* actualSize, uint32_t suspend);
// The same, waiting at most until an absolute tick of the executive clock (a tick that has come
// does not wait).
int32_t kernelReceiveFromQueueUntil(KernelQueue* queue, QueueWord* buffer, uint32_t sizeWords,
                                    uint32_t* actualSize, uint32_t deadlineTick);
struct KernelQueueInfo {
    char name[8];
    QueueWord* start;
    uint32_t size;
    uint32_t available;
    uint32_t messages;
    uint8_t messageType;
    uint32_t messageSize;
    uint8_t suspendType;
    uint32_t tasksWaiting;
    void* firstWaitingTask;
};
int32_t kernelQueueInformation(KernelQueue* queue, KernelQueueInfo* info);
uint32_t kernelQueueCount();

// ---- partition pools -----------------------------------------------------------------------------
constexpr uint32_t kPoolId = 0x50415254u;   // "PART"
constexpr uint32_t kPartitionHeader = 8;      // link word and pool number before each block

struct KernelPool {
    ListNode created;
    uint32_t id;
    char name[8];
    uint8_t* start;
    uint32_t poolSize;
    uint32_t partitionSize;
    uint32_t available;
    uint32_t allocated;
    uint32_t freeHead;        // offset of the first free partition + 1 (0: none)
    uint8_t fifo;
    uint32_t tasksWaiting;
    ListNode* suspensionList;
    uint32_t number;          // this pool's entry in the kernel's pool table
};

int32_t kernelCreatePartitionPool(KernelPool* pool, const char* name, void* start, uint32_t poolSize,
                                  uint32_t partitionSize, uint8_t suspendType);
int32_t kernelAllocatePartition(KernelPool* pool, void** out, uint32_t suspend);
int32_t kernelDeallocatePartition(void* block);
// Takes the pool off the created list (tests and power-off).
void kernelDeletePartitionPool(KernelPool* pool);

// ---- semaphores ------------------------------------------------------------------------------------
constexpr uint32_t kSemaphoreId = 0x53454D41u;   // "SEMA"

struct LockOrderRow;

struct KernelSemaphore {
    uint32_t id;
    char name[8];
    uint32_t count;
    uint8_t suspendType;
    const LockOrderRow* orderRow = nullptr;   // its row of the lock order (lockorder.h), found at creation
    std::condition_variable released;
};

int32_t kernelCreateSemaphore(KernelSemaphore* sem, const char* name, uint32_t initialCount,
                              uint8_t suspendType);
// timeout: OS_NO_SUSPEND, OS_SUSPEND or milliseconds. Returns 0 when obtained, OS_TIMEOUT when the
// time-out passed or a stop was requested while waiting.
int32_t kernelObtainSemaphore(KernelSemaphore* sem, uint32_t timeout);
// Obtains as kernelObtainSemaphore(sem, OS_SUSPEND) while `wanted(context)` holds: a caller whose
// claim has lapsed (wanted false, checked before and during the wait under the executive wait
// lock) takes nothing and gets OS_TIMEOUT, as after a stop. Whoever makes `wanted` false calls
// kernelWakeSemaphoreWaiters afterwards.
int32_t kernelObtainSemaphoreWhile(KernelSemaphore* sem, bool (*wanted)(const void* context), const void* context);
// Wakes every waiter of the semaphore to look at its condition again.
void kernelWakeSemaphoreWaiters(KernelSemaphore* sem);
int32_t kernelReleaseSemaphore(KernelSemaphore* sem);
int32_t kernelDeleteSemaphore(KernelSemaphore* sem);

// ---- tasks ----------------------------------------------------------------------------------------
using TaskEntry = void (*)();

struct KernelTask {
    char name[8];
    TaskEntry entry;
    uint8_t priority;
    int32_t hostThread;   // index in the host thread table, -1 when the name binds to no thread
};

// Task states reported by kernelTaskInformation.
constexpr uint8_t kTaskReady = 0;
constexpr uint8_t kTaskSuspended = 1;

constexpr uint8_t kPreemptOn = 10;
constexpr uint8_t kStartAtOnce = 12;

int32_t kernelCreateTask(KernelTask* task, const char* name, TaskEntry entry, uint32_t argc, void* argv,
                         void* stack, uint32_t stackSize, uint8_t priority, uint32_t timeSlice,
                         uint8_t preempt, uint8_t start);
int32_t kernelResumeTask(KernelTask* task);
int32_t kernelSuspendTask(KernelTask* task);
// The control block of the calling thread's task (the block its creator passed), or nullptr on a
// thread that no task creation started (the window thread, tests).
KernelTask* kernelCurrentTask();
// 0 with the task's name (8 characters, not terminated) and state; OS_INVALID_TASK (outputs
// unchanged) for a null block. Either output may be null. Suspension does nothing on the host, so
// the state is always kTaskReady.
int32_t kernelTaskInformation(KernelTask* task, char* name, uint8_t* status);
int32_t kernelRelinquish(int value);
int32_t kernelSetPreemption(int on);
int32_t kernelCheckStack();

// ---- memory pools, events, interrupts, clock ------------------------------------------------------
// Memory pools are tokens on the host: the unit's memory comes from the heap.
int32_t kernelCreateMemoryPool(void* pool, const char* name, void* start, uint32_t size, uint32_t minimum,
                               uint8_t suspendType);
// Allocates `size` bytes from the heap into *out: 0, or OS_INVALID_POINTER (no out pointer),
// OS_INVALID_SIZE (size 0) or OS_NO_MEMORY (*out set to nullptr). Freed with kernelDeallocateMemory.
int32_t kernelAllocateMemory(void* pool, void** out, uint32_t size, uint32_t suspend);
// 0, or OS_INVALID_POINTER for a null block.
int32_t kernelDeallocateMemory(void* block);

// Event groups: 32 flags per group, set by any thread, waited for by any thread.
constexpr uint32_t kEventGroupId = 0x45564E54u;   // "EVNT"
constexpr uint8_t kEventOr = 0;            // set: OR the flags in; retrieve: any requested flag
constexpr uint8_t kEventOrConsume = 1;     // retrieve: any, and clear the requested flags
constexpr uint8_t kEventAnd = 2;           // set: AND the flags; retrieve: every requested flag
constexpr uint8_t kEventAndConsume = 3;    // retrieve: every, and clear the requested flags

struct KernelEventGroup {
    uint32_t id;                       // kEventGroupId while the group exists
    char name[8];
    uint32_t flags;
    std::condition_variable changed;   // a retrieve waiting for its flags waits here
};
// 0, or OS_INVALID_GROUP for a null block.
int32_t kernelCreateEventGroup(KernelEventGroup* group, const char* name);
// 0; OS_INVALID_GROUP for a group not created, OS_INVALID_OPERATION for an operation other than
// kEventOr or kEventAnd.
int32_t kernelSetEvents(KernelEventGroup* group, uint32_t flags, uint8_t operation);
// Waits until the requested flags are set (any or every of them, by operation): 0 with the group's
// flags in *flags (then clears the requested ones for a consuming operation). Not set:
// OS_NOT_PRESENT at once with OS_NO_SUSPEND; OS_SUSPEND waits until they are set or a stop is
// requested, any other value at most that many milliseconds; a wait that ends without them returns
// OS_TIMEOUT. OS_INVALID_GROUP for a group not created, OS_INVALID_OPERATION for no requested flag
// or an unknown operation, OS_INVALID_POINTER without *flags.
int32_t kernelRetrieveEvents(KernelEventGroup* group, uint32_t requested, uint8_t operation, uint32_t* flags,
                             uint32_t timeout);

using LisrHandler = void (*)(int vector);
int32_t kernelCreateHisr(void* hisr, const char* name, void (*entry)(), uint8_t priority, void* stack,
                         uint32_t size);
int32_t kernelActivateHisr(void* hisr);
int32_t kernelRegisterLisr(int vector, LisrHandler handler, LisrHandler* old);
int32_t kernelControlInterrupts(int32_t mask);
uint32_t kernelRetrieveClock();
void kernelSleep(uint32_t ms);
