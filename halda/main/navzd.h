// The display link: every 500 ms a frame of status, destination, radio and route records to an
// external display on "MAPZDT1", which answers with its altimeter setting. Only the open and the
// frame's timing stamp are built yet; the records come with the display link.
//
// Threads: the navzd process's thread only. State: the device handle.
#pragma once

// Creates the receive queue "NAVZD_RX" (index 165, 1024 entries) and opens "MAPZDT1" (which fails
// on the host: the link then stays silent).
void NavZdOpen();
// One frame at the given map range: stamps the board's tick.
void NavZdCycle(float range);
