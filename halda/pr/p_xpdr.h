// The transponder page (task 10, "xpdr"): the process through which the pilot works the
// transponder. It keeps the status window in the left column (context 13: mode symbol, the
// four-digit code, ident and reply symbols), which the map shows as its transponder strip; with
// the focus (page XPDR) it offers the mode soft keys IDNT, STBY, ON and ALT, code entry digit by
// digit, a side menu with the emergency code 7700, the stored VFR code, the trigger speed window
// and auto mode (xpdr_auto.h). Every command goes to the transponder link (xpdr.h) as an "MD"
// frame; every 500 ms the page checks that the transponder reports what it was told (message 31
// after five failed checks), raises message 30 while the transponder status is stale and sends
// the pressure altitude. It runs the dual-transponder arbitration (xpdr_dual.h) that decides
// which of two units commands a shared transponder. In simulator and demonstration mode it acts
// as if a transponder answered: the mode keys take effect at once, an ident lasts 20 s, no
// altitude is sent.
//
// Threads: the process loop runs on its own thread and alone touches the page record
// (xpdr_page.h). The link's receive task fills the transponder status record, which the page
// reads only through its shared-data copy.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(xpdr)

extern G2Process xpdrProc;

// The process's stop (a real installation without its transponder port): frees `record` (the one
// being handled, may be nullptr), cancels the process's timers, state 0. 1 when an instance was
// active; otherwise reported (code 115).
int32_t xpdrStopInstance(uint8_t* record);
// The same stop under the name the start-up's process list gives it.
inline constexpr int32_t (&xpdrCleanup)(uint8_t* record) = xpdrStopInstance;
