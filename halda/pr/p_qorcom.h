// The companion-unit process qorcom (task 32): starts the companion link's driver (qorcom.h),
// tells the transponder page whether it opened (SIG_QORCOM_STATUS), and once the system is ready
// sends the heartbeat, the altitudes and (unless the altitude process says stop,
// SIG_QORCOM_BARO_ENABLE) the altimeter setting every second, refreshes its copy of the altitude
// record every 200 ms, and raises message 15 when the other unit's record goes stale (cleared at
// the next fresh fetch). When the device did not open (always on the host) the instance stops.
//
// States: 3 initial, 2 waiting for the system, 1 running, 0 stopped. Threads: its own loop; the
// instance claim and the stop under the process semaphore "qorcom".
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(qorcom)

extern G2Process qorcomProc;

// Stops the instance: frees `record` (the one being handled, may be nullptr), cancels the
// process's timers, state 0. 1 when an instance was active; otherwise reported (code 115).
int32_t qorcomStopInstance(uint8_t* record);
