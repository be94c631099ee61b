// Altitude encoder link: frames received from the encoder's serial port become shared-data item
// 21 (CDTS_ALTENC, 12 bytes). On the host the device "ALTENC" never opens.
#pragma once

#include <cstdint>

constexpr uint32_t kAltEncRecordSize = 12;

// Creates queue "ALTENC" (index 162, 1024 one-word entries), opens the device "ALTENC", creates
// the task "ALTENC_RX_TASK" (slot 113, priority 20, no host thread) and registers CDTS_ALTENC
// (age limit 3000 ms when the port opened, else none) and publishes it once as not valid. Called
// once by the main initialisation.
void AltEncInit();
