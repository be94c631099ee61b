// The plan process (task 14). Its page logic is not built yet: on its initialisation signal it
// reads the plan library files, on the database status (149) it starts the flight-plan manager
// (FpInit with the status flag, which releases the flight locks), and it discards everything
// else, so senders never fill its queue. Its task watchdog
// "Flight Plan" is created when it starts (10000 ms, 15000 ms), set to 4000 ms and 5000 ms once
// the start is done, and kicked on every record it takes.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(plan)

extern G2Process planProc;
