// The xpdr process (task 10). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue. When it starts it
// creates its task watchdog "Transponder" (4000 ms, 5000 ms), kicked on every record it takes
// from then on, and starts the transponder link (XpdrInit).
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(xpdr)

extern G2Process xpdrProc;
