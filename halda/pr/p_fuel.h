// The fuel process (task 33): keeps the fuel remaining from the pilot's fuel on board and the
// fuel/air-data computer's sensors, works out the fuel at and to the destination and the next
// waypoint and the endurance, publishes FuelData (shared-data item 22, guidance/navrecords.h),
// saves the remaining fuel (settings item 49) and raises the low-fuel message. On the host the
// process gets no thread, and nothing sends its fuel-computer updates.
//
// Threads: everything runs on the process's own thread.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(fuel)

extern G2Process fuelProc;

// Size of the fuel/air-data computer's record (SFADCData, item 20) as this process copies it.
constexpr uint32_t kSfadcRecordSize = 272;
