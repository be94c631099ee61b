// Power-on and power-off of the unit: the system start, the firmware main initialisation (run on
// the window thread, or the headless runner's main thread) and the clean-up after the process
// threads have stopped. The host shell calls them through unitpower.h.
#pragma once

// The system start: utilities, memory pool, tick task and the (threadless) kernel task
// "InitTask". `memory` is the block the host hands over as the unit's memory area.
void mainSystemStart(void* memory);

// The firmware main initialisation; returns once the start-up sequencer thread "OGmain" runs.
void mainInitTask();

// Power-off clean-up, after every task has stopped: frees the database work buffer and the video
// memory and unlinks the queues created since power-on.
void simPowerOffCleanup();
