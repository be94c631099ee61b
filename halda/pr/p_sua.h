// The airspace-alert process (task 7): every 15 s it takes the present position, ground speed,
// track and altitude from shared data (GpsData, AltitudeData) and, while the system mode's
// airspace-alert setting is 1, runs the airspace check of halda/ui/sua, which keeps the nearby
// airspaces and raises and clears the pilot messages 0-9.
//
// Threads: everything runs on the process's own thread (the check's state included).
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(sua)

extern G2Process suaProc;

// Subscribes items 0, 14 and 12 as destination 49, and fetches them (the alerts-enabled and
// phase flags follow the fetched records). The process calls both; exposed for its tests.
void suaSubscribe();
void suaFetchData();
