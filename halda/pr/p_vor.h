// The vor process (task 9): the VOR/ILS page. It tunes the NAV receiver of the NAV/COM radio with
// the NAV sentences, follows the receiver's reports (CDTS_NAV_RADIO) in the VOR box, raises and
// clears message 18 when the receiver falls silent or answers again, keeps the recently used NAV
// frequencies (settings item 37) and the NAV user channels, and tells the receiver the CDI source
// and the GPS deviation. With the simulated or demonstration position source it works without a
// receiver. The VOR key gives it the radio focus: knobs tune the standby, function keys "ID",
// "MON", "RCL" and the exchange, ENTER the side menu (test log, radial display or back course,
// audio level, channel saving). Its page record and parts: vor_page.h.
//
// Threads: everything runs on the process's own thread; its task watchdog "Vor" (4000 ms,
// 5000 ms) is kicked every second.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(vor)

extern G2Process vorProc;
