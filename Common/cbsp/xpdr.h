// The transponder link: commands to a transponder on a serial port and its status reports,
// decoded into the shared transponder record (CDTS_XPDR). Only the start-up is built yet. On the
// host the device "XPDR" never opens: the queue and the record exist, the receive task does not.
//
// Threads: XpdrInit runs on the transponder page's thread when it starts. State: the device handle
// and the record's two buffers (written only by the decoder on the receive task).
#pragma once

#include <cstdint>

// CDTS_XPDR: the transponder status record.
constexpr uint32_t kXpdrStatusSize = 26;
constexpr uint32_t kXpdrAgeLimitMs = 10000;

// Queue "XPDR" (index 154), CDTS_XPDR, the device "XPDR" and, once it opened, the receive task
// "xpdr" (slot 107, priority 20). Returns 1 when the device opened, else 0.
int32_t XpdrInit();
