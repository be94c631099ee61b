// The ARINC 429 receive dispatcher (task 31): hands each word that the unit's ARINC 429 receiver
// collects to the process that subscribed to the word's receive channel. A consumer (the air-data
// process) subscribes with SIG_A429_SUBSCRIBE naming its input port; the port's "Port" value in
// the device configuration is its channel (0-3). One second after the start the dispatcher opens
// the device that the port assignment names for ARINC 429 receive port 0 and from then on reads it
// every 10 ms, one word per timer pass without delay while words are waiting; each word goes to its
// channel's subscriber as SIG_A429_WORD. On the host the process is created but gets no thread, and
// the receive device never opens; tests run it on their thread behind a fake device.
//
// Channel numbers from the configuration and from the device are checked against the four-entry
// subscriber table: a subscription to a port without a channel in 0-3, and a word whose channel
// byte is above 3, are refused and reported.
//
// Threads: everything runs on the process's own thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(arinc)

extern G2Process arincProc;

constexpr int32_t kArincChannels = 4;
// cioIoctl command of an ARINC 429 receive device: read one received word.
constexpr int32_t kArincReadWord = 6;

// What the receive device fills on a read (6 bytes): the receive channel, a byte not used and the
// 32-bit word as the device delivers it (little-endian).
struct QOR_PACKED ArincRxRecord {
    uint8_t channel;
    uint8_t unused;
    uint8_t word[4];
};
static_assert(sizeof(ArincRxRecord) == 6);
static_assert(offsetof(ArincRxRecord, word) == 2);
