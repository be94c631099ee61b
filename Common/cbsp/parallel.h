// Discrete inputs on the parallel port: the remote NAV and COM buttons, polled by the tick task.
#pragma once

#include <cstdint>

constexpr uint16_t kParallelInputPort = 888;

// One poll of the four discrete inputs (the low byte of I/O port 888, read anew for each input):
// an input held for three polls sends one signal from sender 0 (112 with 1 to the VOR process for
// input 3; 133 with 0, 3 or 2 to the COM process for inputs 0, 1 and 2); it sends again only after
// it was released. Inputs are taken in the order 0, 3, 1, 2.
//
// Called by the "Timer" thread every 20th tick once the VOR and COM queues exist; the four
// debounce counters belong to that thread. On the host the port's low byte reads 0, so nothing is
// ever sent unless a test stands a device behind the port (bspSetPortDevice).
void ParallelPoll();
// The debounce counters back to 0 (the power-on state).
void ParallelReset();
