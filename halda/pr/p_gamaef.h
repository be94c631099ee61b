// The EFIS ARINC 429 output process (task 29): drives up to two ARINC 429 transmitters feeding
// electronic flight instrument displays with the navigation words of the GAMA subset (gamaef_words.h)
// in seven periodic groups (40, 50, 150, 200, 350, 500 and 1000 ms), and, for the two capable
// display kinds, the waypoints of the active plan. 500 ms after its start it tries the transmit
// devices once per channel ("EFIS429_TX<n>", "GAMAEFIS_TX<n>", "GAMAGFX_TX<n>": kinds 1, 2, 3);
// when neither channel opens the instance stops and sends nothing, which is what happens on the
// host. Tests stand fake devices behind the names.
//
// Threads: everything runs on the process's own thread.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(gamaef)

extern G2Process gamaefProc;

// Stops the instance (gamaefCleanup); with no instance to stop it reports code 115.
void gamaefStopInstance();
// Cancels every timer of the process, sets the state to 0 and ends the instance (the process loop
// frees the record being handled). 1 when an instance was active.
int gamaefCleanup();
