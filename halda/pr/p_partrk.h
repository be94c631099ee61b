// The partrk process (task 6). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(partrk)

extern G2Process partrkProc;
