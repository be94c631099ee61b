// Powering the simulated unit on and off from the host: the window (once it shows, and when it
// closes) and the headless runner. Power-on runs the system start and the firmware main
// initialisation on the calling thread; power-off stops every unit thread and cleans up.
//
// A program that calls exit() while the unit is on (Qt does when its X display goes away) powers it
// off in the exit, before the destructors of static objects, when the exit runs on the thread that
// powered it on.
//
// Threads: one host thread at a time (the window thread, or the runner's main thread); never a
// unit thread, since power-off joins them all.
#pragma once

// Whether the unit is powered on.
bool unitPoweredOn();

// Powers the unit on; does nothing when it is on. Returns when the main initialisation has
// finished (the start-up sequencer then goes on by itself).
void powerUnitOn();

// Powers the unit off; does nothing when it is off. Returns when every unit thread has ended.
void powerUnitOff();
