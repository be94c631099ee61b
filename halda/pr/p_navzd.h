// The navzd process (task 26): the display link (navzd.h). When it starts it opens the link, then
// writes one frame every 500 ms (TMR_NAVZD_CYCLE), polls the display's altimeter answer every
// 100 ms and passes a new setting to the altitude process (SIG_DISPLAY_BARO, valid 1), and every
// 2 s reports a display that stopped answering (valid 0). It keeps its plan copy current on
// SIG_FLIGHT_PLAN_CHANGED and the map's range on SIG_ZD_RANGE_INDEX; everything else is dropped.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(navzd)

extern G2Process navzdProc;
