// The unit's executive interface (os layer): message queues by index with send statistics, tasks
// by slot, semaphores by slot, sleep and the millisecond tick. Beneath it is the kernel
// (platform/kernel.h) on host threads.
//
// Status codes: 0 (OS_SUCCESS) is success, the kernel's negative codes (kernel.h) are failures.
//
// Callable from any thread. The queue and semaphore tables are written at creation (start-up, on
// the sequencer's thread) and cleared at power-off; the operations themselves are serialised by
// the kernel.
#pragma once

#include <cstdint>

#include "kernel.h"

constexpr int32_t kQueueIndexCount = 177;    // indices 0..176
constexpr int32_t kTaskSlotCount = 116;      // slots 0..115
constexpr int32_t kSemaphoreSlotCount = 372;

// Queue indices of the system's queues other than the process queues (task number + 10).
constexpr int32_t QUEUE_G2_TIMER = 10;
constexpr int32_t QUEUE_GPS_RX = 151;
constexpr int32_t QUEUE_NAVCOMM_RX = 153;
constexpr int32_t QUEUE_XPDR = 154;
constexpr int32_t QUEUE_QORCOM = 160;
constexpr int32_t QUEUE_ALTENC = 162;
constexpr int32_t QUEUE_VN47 = 164;
constexpr int32_t QUEUE_NAVZD_RX = 165;
constexpr int32_t QUEUE_NAVZD_TX = 166;   // display link: one token per frame handed to its writer
constexpr int32_t QUEUE_AIRSPACE = 176;

// Task slots of the service tasks (process tasks use slot = task number + 10).
constexpr int32_t SLOT_G2_TIMER = 10;
constexpr int32_t SLOT_OGMAIN = 100;
constexpr int32_t SLOT_GPS_RX = 101;
constexpr int32_t SLOT_GPS_TO = 102;
constexpr int32_t SLOT_TIMER = 103;
constexpr int32_t SLOT_NAVCOMM_RX = 106;
constexpr int32_t SLOT_XPDR_LINK = 107;
constexpr int32_t SLOT_QORCOM_LINK = 110;
constexpr int32_t SLOT_CTIME = 112;
constexpr int32_t SLOT_ALTENC_RX = 113;
constexpr int32_t SLOT_PWRF = 114;
constexpr int32_t SLOT_VN47 = 115;
constexpr int32_t SLOT_NAVZD_TX = 111;    // the display link's writer

// ---- queues -----------------------------------------------------------------------------------
// Creates the queue of `index` with a ring of `entries` words: 0, or OS_INVALID_QUEUE (index out of
// the table or already created: nothing is allocated), OS_INVALID_MEMORY (no ring: also reported
// to the check hook with "Que malloc") or the kernel's refusal (the ring is freed).
int32_t osQueueCreate(const char* name, int32_t index, uint32_t entries, uint8_t messageType,
                      uint32_t messageSize, uint8_t suspendType);
// Sends `words` words (suspension as kernelSendToQueue: a full queue waits only when asked to). A
// send to an index that has no queue (or lies outside the table) fails with OS_INVALID_QUEUE, so
// the sender can free and report the message. `queued` (may be null) receives the number of
// messages queued once the send is done, whether or not it succeeded (0 without a queue).
int32_t osQueueSend(int32_t index, const QueueWord* message, uint32_t words, uint32_t suspend,
                    uint32_t* queued = nullptr);
// Sends without waiting, and without waking a receiver that waits until `noWakeBefore` or earlier:
// it takes the message when that wait ends (kernelSendToQueueNoWake). For a message that is of no
// use before the tick (the timer task's arming requests due then or later).
int32_t osQueueSendNoWake(int32_t index, const QueueWord* message, uint32_t words, uint32_t noWakeBefore);
// One word to each of `count` queues without waiting, as osQueueSend with OS_NO_SUSPEND would
// send them one after the other, with statuses[i] the status of the send to indexes[i]; the
// executive takes its lock once for up to kMaxQueuesPerSend of them (kernelSendToQueues). For a
// sender that wakes several processes at once (the timer task's expiries of one tick).
void osQueueSendEach(const int32_t* indexes, const QueueWord* words, uint32_t count, int32_t* statuses);
// OS_NO_SUSPEND returns OS_QUEUE_EMPTY at once when nothing is queued; OS_SUSPEND blocks until a
// message arrives or a stop is requested (then OS_QUEUE_EMPTY); any other value waits at most that
// many milliseconds.
int32_t osQueueReceive(int32_t index, uint32_t words, QueueWord* buffer, uint32_t suspend);
// The same, waiting at most until an absolute tick of the executive clock (the timer task waits
// so for its earliest due timer); a tick that has come does not wait.
int32_t osQueueReceiveUntil(int32_t index, uint32_t words, QueueWord* buffer, uint32_t deadlineTick);
// Queue name (8 characters, not terminated) and number of queued messages; OS_INVALID_QUEUE
// (outputs unchanged) when the index has no queue.
int32_t osQueueInfo(char name[8], int32_t index, uint32_t* count);
// How many of the queued messages wait for the receiver's deadline without having woken it (0 when
// the index has no queue): a test that waits for a quiet unit does not wait for them.
uint32_t osQueueUnwoken(int32_t index);
int32_t osQueueRegisterStats(KernelQueue* queue);

struct OsQueueStats {
    uint32_t highWater;   // largest number of queued messages seen after a send
    uint32_t sendCount;
};
OsQueueStats osQueueStats(int32_t index);
bool osQueueExists(int32_t index);

// Removes every created queue (power-off): takes each off the kernel's list and frees its ring.
// Messages still queued are handed to `drop` first (for signal records: freeing them).
void osQueueRemoveAll(void (*drop)(int32_t index, QueueWord word));

// ---- tasks -------------------------------------------------------------------------------------
int32_t osTaskCreate(const char* name, TaskEntry entry, int32_t slot, uint8_t priority, int32_t* status);
int32_t osTaskSuspend(int32_t slot, int32_t* status);
// The calling task's name in 8 characters (not terminated, padded with NULs): the name its task was
// created with, else the name the thread was given (hostSetCurrentTask); all NULs on a thread with
// neither.
void osCurrentTaskName(char* name);

// ---- semaphores ----------------------------------------------------------------------------------
// Slots are handed out 0, 1, 2, ... in creation order. Time-out: -1 waits without limit, 0 does
// not wait, otherwise milliseconds.
int32_t osSemaphoreCreate(const char* name, uint32_t initialCount, uint8_t suspendType, int32_t* status);
int32_t osSemaphoreObtain(int32_t slot, int32_t timeoutMs, int32_t* status);
int32_t osSemaphoreRelease(int32_t slot, int32_t* status);
// Clears the semaphore table (power-off), so the next power-on hands out slots from 0 again.
void osSemaphoreReset();

// ---- time ------------------------------------------------------------------------------------------
void osSleep(uint32_t ms);   // 0 (the relinquish) returns at once: see hostSleep
uint32_t osGetTicks();

// Converts an os-layer time-out (-1, 0, milliseconds) to the kernel's suspension argument.
uint32_t osKernelTimeout(int32_t timeoutMs);
