// Altitude encoder link: text frames from the encoder's serial port become shared-data item 21
// (CDTS_ALTENC, AltEncData). On the host the device "ALTENC" never opens, so the item is
// published once, not valid and never stale, and the receive task is never created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// Shared-data item 21, 12 bytes, packed, little-endian.
struct QOR_PACKED AltEncData {
    float feet;       // pressure altitude
    float metres;     // feet x 0.3048
    int32_t valid;
};
static_assert(sizeof(AltEncData) == 12);
static_assert(offsetof(AltEncData, metres) == 4);
static_assert(offsetof(AltEncData, valid) == 8);
constexpr uint32_t kAltEncRecordSize = sizeof(AltEncData);

// A frame: '#', 15 characters, CR. The 15 are "AL", 11 characters (the fourth to ninth after the
// '#' a signed five-digit altitude, feet) and two uppercase hexadecimal digits: 35 plus the codes
// of the first 13 characters, modulo 256.
constexpr size_t kAltEncFrameChars = 15;

// Creates queue "ALTENC" (index 162, 1024 one-word entries), opens the device "ALTENC"; when it
// opened, programs a receive-only port's rate and creates the task "ALTENC_RX_TASK" (slot 113,
// priority 20). Registers CDTS_ALTENC (age limit 3000 ms when the port opened, else none) and
// publishes it once as not valid. Called once by the main initialisation.
void AltEncInit();

// 1 and the altitude when the frame's checksum matches; else reports "Checksum Failure" (level 2)
// and returns 0.
int32_t AltEncChecksum(const char frame[kAltEncFrameChars], int32_t* altitude);
// Validates a frame's altitude, raises or clears message 19 ("Altitude Out of Range") and
// publishes item 21.
void AltEncDecode(const char frame[kAltEncFrameChars]);
// The receive task's framing, one received byte at a time (the task calls it; tests drive it).
void AltEncRxByte(uint8_t byte);
// A copy of the encoder record as last published.
AltEncData AltEncRecord();
