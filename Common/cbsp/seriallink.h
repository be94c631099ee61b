// The start-up steps every serial link of the unit shares: its byte queue, the open of its device
// with the link's receive routine, and its receive task. On the host no serial driver is
// installed, so every open fails and no receive task is ever created; the queues still exist.
//
// Threads: the thread that starts the link (the main initialisation, or the process that owns the
// link, at its start). No state.
#pragma once

#include <cstdint>

#include "kernel.h"

// Entries of a link's byte queue: one received byte per one-word entry.
constexpr uint32_t kLinkQueueEntries = 1024;
// Priority of every link's receive task.
constexpr uint8_t kLinkTaskPriority = 20;

// Creates the link's byte queue; a failure goes to the check hook (level 0) with `failText`.
// Returns the os status.
int32_t linkCreateQueue(const char* name, int32_t index, const char* failText);

// Opens `device` with the link's receive routine. Returns the handle, or -1 after reporting
// "<label>: open error <error> handle:<handle>" (level 1).
int32_t linkOpenDevice(const char* device, void* receiveRoutine, const char* label);

// Creates the link's receive task; a failure goes to the check hook (level 0) with `failText`.
void linkCreateTask(const char* name, TaskEntry entry, int32_t slot, const char* failText);
