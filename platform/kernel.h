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
enum OsStatus : int32_t {
    OS_SUCCESS = 0,
    OS_INVALID_MEMORY = -11,
    OS_INVALID_POINTER = -15,
    OS_INVALID_POOL = -16,
    OS_INVALID_QUEUE = -19,
    OS_INVALID_SIZE = -22,
    OS_INVALID_SUSPEND = -24,
    OS_NO_PARTITION = -34,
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
    ListNode* urgentList;
    ListNode* suspensionList;
    std::condition_variable arrived;   // a receiver blocked on an empty queue waits here
};

int32_t kernelCreateQueue(KernelQueue* queue, const char* name, QueueWord* start, uint32_t sizeWords,
                          uint8_t messageType, uint32_t messageSize, uint8_t suspendType);
// Takes the queue off the created list and clears its identifier (power-off).
int32_t kernelDeleteQueue(KernelQueue* queue);
int32_t kernelSendToQueue(KernelQueue* queue, const QueueWord* message, uint32_t sizeWords,
                          uint32_t suspend);
// A receive from an empty queue returns OS_QUEUE_EMPTY at once when suspend is OS_NO_SUSPEND.
// OS_SUSPEND blocks until a message arrives or a stop is requested; any other value blocks at most
// that many milliseconds of the executive clock. A wait that ends without a message returns
// OS_QUEUE_EMPTY.
int32_t kernelReceiveFromQueue(KernelQueue* queue, QueueWord* buffer, uint32_t sizeWords,
                               uint32_t* actualSize, uint32_t suspend);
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

struct KernelSemaphore {
    uint32_t id;
    char name[8];
    uint32_t count;
    uint8_t suspendType;
    std::condition_variable released;
};

int32_t kernelCreateSemaphore(KernelSemaphore* sem, const char* name, uint32_t initialCount,
                              uint8_t suspendType);
// timeout: OS_NO_SUSPEND, OS_SUSPEND or milliseconds. Returns 0 when obtained, OS_TIMEOUT when the
// time-out passed or a stop was requested while waiting.
int32_t kernelObtainSemaphore(KernelSemaphore* sem, uint32_t timeout);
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

constexpr uint8_t kPreemptOn = 10;
constexpr uint8_t kStartAtOnce = 12;

int32_t kernelCreateTask(KernelTask* task, const char* name, TaskEntry entry, uint32_t argc, void* argv,
                         void* stack, uint32_t stackSize, uint8_t priority, uint32_t timeSlice,
                         uint8_t preempt, uint8_t start);
int32_t kernelResumeTask(KernelTask* task);
int32_t kernelSuspendTask(KernelTask* task);
KernelTask* kernelCurrentTask();
int32_t kernelTaskInformation(KernelTask* task, char* name, uint8_t* status);
int32_t kernelRelinquish(int value);
int32_t kernelSetPreemption(int on);
int32_t kernelCheckStack();

// ---- memory pools, events, interrupts, clock ------------------------------------------------------
int32_t kernelCreateMemoryPool(void* pool, const char* name, void* start, uint32_t size, uint32_t minimum,
                               uint8_t suspendType);
int32_t kernelAllocateMemory(void* pool, void** out, uint32_t size, uint32_t suspend);

struct KernelEventGroup {
    char name[8];
};
int32_t kernelCreateEventGroup(KernelEventGroup* group, const char* name);
int32_t kernelSetEvents(KernelEventGroup* group, uint32_t flags, uint8_t operation);
int32_t kernelRetrieveEvents(KernelEventGroup* group, uint32_t requested, uint8_t operation, uint32_t* flags,
                             uint32_t timeout);

using LisrHandler = void (*)(int vector);
int32_t kernelCreateHisr(void* hisr, const char* name, void (*entry)(), uint8_t priority, void* stack,
                         uint32_t size);
int32_t kernelActivateHisr(void* hisr);
int32_t kernelRegisterLisr(int vector, LisrHandler handler, LisrHandler* old);
int32_t kernelControlInterrupts(int32_t mask);
int32_t kernelEnableDisplayInterrupt();
uint32_t kernelRetrieveClock();
void kernelSleep(uint32_t ms);
