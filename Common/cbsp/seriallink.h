// The start-up steps every serial link of the unit shares: its byte queue, the open of its device
// with the link's receive routine, and its receive task; the receive task's loop; and the locked
// write of one whole frame. On the host no serial driver is installed, so every open fails; the
// queues still exist. A link that creates its receive task only once its device opened never has
// one here; the GPS tasks, created whatever the open gave, get no host thread.
//
// A link is ready before anything can reach it: its queue exists before its device opens (a
// device may deliver at the open), and what its receive task reads (its records, its device
// handle, its start values) is set before the task is created.
//
// Threads: the thread that starts the link (the main initialisation, or the process that owns the
// link, at its start); linkReceiveLoop on the link's receive task; linkWriteFrame on any writer.
// State: the test hook of linkSetTaskCreatedHook (an atomic).
#pragma once

#include <atomic>
#include <cstdint>

#include "cio.h"
#include "kernel.h"

// Entries of a link's byte queue: one received byte per one-word entry.
constexpr uint32_t kLinkQueueEntries = 1024;
// Priority of every link's receive task.
constexpr uint8_t kLinkTaskPriority = 20;

// Creates the link's byte queue; a failure goes to the check hook (level 0) with `failText`.
// Returns the os status.
int32_t linkCreateQueue(const char* name, int32_t index, const char* failText);

// A link's receive routine, as its serial driver calls it: each received byte becomes one entry of
// the link's queue, without waiting (postBytesToQueue); a byte that cannot be posted is lost and
// reported.
using LinkReceiveRoutine = void (*)(const uint8_t* bytes, int32_t count);

// Opens `device` with the link's receive routine. Returns the handle, or -1 after reporting
// "<label>: open error <error> handle:<handle>" (level 1).
int32_t linkOpenDevice(const char* device, LinkReceiveRoutine receive, const char* label);

// Creates the link's receive task; a failure goes to the check hook (level 0) with `failText`.
void linkCreateTask(const char* name, TaskEntry entry, int32_t slot, const char* failText);

// Tests: `hook` runs on the starting thread right after each receive task is created, standing
// for a task that takes its first bytes at once (the host gives most receive tasks no thread).
// nullptr removes it.
using LinkTaskCreatedHook = void (*)(const char* taskName);
void linkSetTaskCreatedHook(LinkTaskCreatedHook hook);

// A receive task's loop: takes queue `queue`'s bytes one at a time (blocking) and hands each to
// `step` until the unit stops; a receive error goes to the check hook (level 1) as
// "<label> queue receive error <status>".
void linkReceiveLoop(int32_t queue, void (*step)(uint8_t byte), const char* label);

// Writes one whole frame to `device` under the link's write lock, so that the frames of two
// writers never interleave on the wire. A failed write goes to the check hook (level 1) with
// `failFormat` and the error (its one conversion). Nothing is written when a stop ended the wait
// for the lock.
void linkWriteFrame(KernelSemaphore& lock, int32_t device, const uint8_t* bytes, int32_t count, const char* failFormat);

// A link that decodes what it receives into one shared record (the transponder and the
// companion-unit links) starts in four steps: its byte queue, its record registered (with the
// start values its caller gave it), its device and, only once the device opened, the handle
// stored, the record published (for a link that publishes its start values) and its receive task.
struct RecordLinkStart {
    const char* name;           // the queue's and the device's name, and the open error's label
    int32_t queue;
    const char* queueFailText;
    int32_t item;               // CDTS_ number, with the producer's two buffers
    uint8_t* owner;
    uint8_t* shared;
    uint32_t size;
    uint32_t ageLimitMs;
    bool publishWhenOpen;       // the start values are published once the device opened
    LinkReceiveRoutine receive;
    std::atomic<int32_t>* device;   // the link's handle: the open's result, -1 when it failed
    const char* taskName;
    int32_t taskSlot;
    const char* taskFailText;
    TaskEntry task;             // the receive task's body
};
// Returns the device handle, or -1 when the device did not open (no receive task then).
int32_t linkStartRecordLink(const RecordLinkStart& link);
