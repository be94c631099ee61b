// The navexe process (task 22). Its logic is not built yet: at its initialisation signal it starts
// the GPS engine driver (GpsInit); it discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(navexe)

extern G2Process navexeProc;
