// Powering the simulated unit on and off from the host: the window (once it shows, and when it
// closes) and the headless runner. Power-on runs the system start and the firmware main
// initialisation on the calling thread; power-off stops every unit thread and cleans up.
//
// A program that calls exit() while the unit is on (Qt does when its X display goes away) powers it
// off in the exit, before the destructors of static objects, when the exit runs on the thread that
// powered it on.
//
// Threads: host threads, never a unit thread (power-off joins them all): the window thread or the
// runner's main thread, and the window's ending guard (qorapp.h), which powers the unit off when
// the window thread has not begun its ending. One thread switches at a time; a thread that finds
// the switch busy waits for it. A switch called again on the thread that is switching (an exit()
// inside a power-on) goes on without waiting.
#pragma once

#include <chrono>

// Whether the unit is powered on.
bool unitPoweredOn();

// Powers the unit on; does nothing when it is on. Returns when the main initialisation has
// finished (the start-up sequencer then goes on by itself).
void powerUnitOn();

// Powers the unit off; does nothing when it is off. Returns when every unit thread has ended.
void powerUnitOff();

// Powers the unit off from a thread beside the one that drives it, as powerUnitOff does, unless a
// power-on is still under way at `powerOnDeadline`: a power-off under way on the other thread is
// waited for to its end (it needs nothing but the unit), a power-on only until the deadline (it
// may show a message on a display that does not answer). False when the deadline passed first:
// the unit is then left as it is, on or starting.
bool powerUnitOffUnlessStarting(std::chrono::steady_clock::time_point powerOnDeadline);
