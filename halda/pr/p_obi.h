// The OBI output process (task 34): every 100 ms it writes the omni-bearing word of an external
// bearing indicator to I/O port 924, from the GPS guidance (the reciprocal of the bearing to the
// active waypoint) or from the NAV receiver's radial, as the installation's IOData selects. On
// the host the process gets no thread and the port write does nothing.
//
// Threads: everything runs on the process's own thread.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(obi)

extern G2Process obiProc;

constexpr uint16_t kObiPort = 924;

// The word's bits: 0-3 tenths of a degree, 4-7 units, 8-11 tens, 12-13 hundreds (BCD of the
// bearing in tenths, 0..3599), 14 source present, 15 bearing valid.
constexpr uint16_t kObiSourcePresent = 0x4000;
constexpr uint16_t kObiBearingValid = 0x8000;
// The BCD bits of a bearing in tenths of a degree (taken modulo 3600).
uint16_t ObiBcdBearing(uint32_t tenths);
