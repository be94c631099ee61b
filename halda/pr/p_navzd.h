// The navzd process (task 26). Its records are not built yet: when it starts it opens the
// display link (NavZdOpen), then runs one frame (NavZdCycle) every 500 ms; it discards everything
// else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(navzd)

extern G2Process navzdProc;
