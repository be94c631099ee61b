// The com process (task 11): the COM page. It keeps the active and standby COM frequencies and
// shows them in the COM box (context 9) whatever page is in front, tunes the standby with the
// knobs while it has the radio focus, exchanges active and standby, takes frequencies from the
// nearest and information pages (SIG_TUNE_FREQUENCY), offers the recall lists (recent, user,
// emergency), the weather channels, the signal page and "Save Channel", carries the audio levels
// page with the volume and brightness pop-ups, and supervises the radio (messages 16 and 17).
// With the simulated or demonstration position source (the host) it runs in its simulator mode:
// it keeps its own frequencies and never judges the radio. The last frequencies come back after a
// power cycle from the recent list (settings item 36): the active is its first entry.
//
// Threads: the process loop runs on its own thread and alone touches the page (com_page.h).
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(com)

extern G2Process comProc;
