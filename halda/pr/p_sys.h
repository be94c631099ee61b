// The sys process (task 20), the system pages. Their pages are not built yet: at its start it
// loads and publishes the system mode record it owns (SysModeInit, shared-data item 12) and it
// stores an altimeter setting sent with SIG_SET_BARO (float32 inHg) in that record and publishes
// it again; it discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(sys)

extern G2Process sysProc;
