// Discrete inputs on the parallel port: the remote NAV and COM buttons. Polled by the tick task.
#pragma once

// One poll of the four discrete inputs (I/O port 888): an input held for three polls sends one
// signal (112 to the VOR process, 133 to the COM process). Called by the tick task every 20th tick
// once the VOR and COM queues exist. On the host the port reads 0, so nothing is ever sent.
void ParallelPoll();
