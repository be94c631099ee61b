// The navgui process (task 23). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(navgui)

extern G2Process navguiProc;
