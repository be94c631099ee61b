// The navmap process (task 4). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue. Its task watchdog
// "Navmap" (4000 ms, 8000 ms) is created when it starts and kicked on every record it takes.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(navmap)

extern G2Process navmapProc;
