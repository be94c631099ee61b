// The vor process (task 9). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue. Its task watchdog
// "Vor" (4000 ms, 5000 ms) is created when it starts and kicked on every record it takes.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(vor)

extern G2Process vorProc;
