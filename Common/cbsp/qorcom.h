// The companion-unit link: two units joined by the serial line "QORCOM" exchange heartbeats,
// altitudes and transponder frames; what the other unit sends becomes the shared companion record
// (CDTS_QOR_LINK). Only the start-up is built yet. On the host the device never opens: the queue
// and the record exist, the receive task does not.
//
// Threads: QorComInit runs on the companion-unit process's thread when it starts. State: the
// device handle and the record's two buffers (written only by the decoder on the receive task).
#pragma once

#include <cstddef>
#include <cstdint>

// CDTS_QOR_LINK: the companion record.
constexpr uint32_t kQorComDataSize = 49;
constexpr uint32_t kQorComAgeLimitMs = 5000;

// Queue "QORCOM" (index 160), CDTS_QOR_LINK, the device "QORCOM" and, once it opened, the receive
// task "qorcom" (slot 110, priority 20). Returns 1 when the device opened, else 0.
int32_t QorComInit();

// Compares two 10-character serial numbers byte by byte: 2 when `a` is greater, 0 when it is
// smaller, 1 when they are equal.
constexpr size_t kQorComSerialSize = 10;
int32_t QorComCompareSerial(const char* a, const char* b);
