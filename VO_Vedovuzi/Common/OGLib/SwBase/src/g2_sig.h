// Signals of the SDL run-time: the process address (Pid), the signal record and its header, the
// two send operations and the routing rule from an addressee to a message queue.
//
// Ownership of a signal record, stated once: a record is one heap block from g2s_alloc. The
// sender allocates it and fills the payload; g2s_output and g2s_create_output take it over in
// every case. On a successful send the receiving process owns it and frees it with g2s_free when
// it has handled it (or keeps it on its save list); on a failed send the send operation frees it
// and reports. The sender never touches a record after handing it to a send.
//
// Any thread may send (process threads, the window thread, device callbacks, the timer task).
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

using Pid = int32_t;

// The first 10 bytes of every signal record; the payload starts at byte 10.
struct QOR_PACKED SignalHeader {
    int32_t sender;      // sender Pid, 0 when the sender is not a process
    int32_t signal;      // SIG_ / TMR_ number
    uint16_t instance;   // addressee instance (low half of the addressee Pid)
};
static_assert(sizeof(SignalHeader) == 10);
static_assert(offsetof(SignalHeader, sender) == 0);
static_assert(offsetof(SignalHeader, signal) == 4);
static_assert(offsetof(SignalHeader, instance) == 8);

constexpr size_t kSignalHeaderSize = sizeof(SignalHeader);
constexpr size_t kSignalPayload = kSignalHeaderSize;   // offset of the first payload byte

constexpr Pid makePid(int32_t task, uint16_t instance)
{
    return static_cast<Pid>((static_cast<uint32_t>(task) << 16) | instance);
}
constexpr int32_t pidTask(Pid pid) { return static_cast<int16_t>(static_cast<uint32_t>(pid) >> 16); }
constexpr uint16_t pidInstance(Pid pid) { return static_cast<uint16_t>(static_cast<uint32_t>(pid) & 0xFFFFu); }

inline Pid signalSender(const void* record) { return readLeS32(record); }
inline int32_t signalNumber(const void* record) { return readLeS32(static_cast<const uint8_t*>(record) + 4); }
inline uint16_t signalInstance(const void* record) { return readLe16(static_cast<const uint8_t*>(record) + 8); }

// A zeroed signal record of `recordSize` bytes (header included; at least the header). Returns
// nullptr after reporting "MEMORY ALLOC ERROR" to the check hook when the heap is exhausted. The
// block remembers its size ahead of the record, so a receiver can check a payload's length.
uint8_t* g2s_alloc(size_t recordSize);
void g2s_free(void* record);
// Bytes after the header of a record from g2s_alloc (0 for a bare header).
size_t g2sPayloadSize(const void* record);

// Queue index of an addressee: h + 10 for a high half h > 0, 90 - h otherwise (no queue there).
int32_t g2s_route(Pid receiver);

// Sends a parameterless signal (a 10-byte record).
void g2s_create_output(int32_t signal, Pid sender, Pid receiver);
// Sends a record the caller allocated with g2s_alloc and filled in.
void g2s_output(int32_t signal, Pid sender, Pid receiver, void* record);
// Sends a signal whose payload is the one byte `value` (an 11-byte record).
void g2sOutputByte(int32_t signal, Pid sender, Pid receiver, uint8_t value);
// Sends a signal whose payload is the 32-bit word `value`, little-endian (a 14-byte record).
void g2sOutputWord(int32_t signal, Pid sender, Pid receiver, int32_t value);

// Frees a signal record still queued at power-off (osQueueRemoveAll's drop function). Words of
// queues that carry no records (the links' byte queues, the airspace queue) are left alone.
void g2s_dropQueued(int32_t index, uintptr_t word);

// Number of records queued for more than this makes g2s_output report the queue as filling up.
constexpr uint32_t kQueueFullReport = 180;
