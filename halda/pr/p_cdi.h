// The cdi process (task 8). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(cdi)

extern G2Process cdiProc;
