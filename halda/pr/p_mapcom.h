// The mapcom process (task 28): the moving-map output (mapcom.h). It starts the output on
// SIG_INIT, writes one frame a second on its cycle timer, brings its plan copy up to date on
// SIG_FLIGHT_PLAN_CHANGED and relays the VN47 link's sentences (SIG_MAPCOM_SENTENCE).
//
// Threads: its own process thread; the output's state belongs to it.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(mapcom)

extern G2Process mapcomProc;
