// The VN47 radio link: frames from a VN47 radio on a serial port. On the host its device never
// opens, so the link creates nothing (no queue 164, no task, no subscription).
//
// Threads: Vn47Init runs once on the main initialisation's thread. State: the device handle and
// the GPS record copy.
#pragma once

#include <cstdint>

// Opens "VN47"; only when it opens: queue "VN47" (index 164), the subscription of destination 45
// to CDTS_GPS and the task "VN47" (slot 115, priority 20, no host thread).
void Vn47Init();
