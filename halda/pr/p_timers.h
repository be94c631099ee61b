// The timers process (task 19): the timers page (TMR) and the unit's time keeping behind it, which
// runs whether the page is shown or not. Once a second it steps Timer 1 and Timer 2 (up, or down to
// their run-out: message 24 or 25 and a flash of the map's timer field), runs the flight detection
// against the trigger speed (a flight starts 10 s after a second above it and ends 30 s after a
// second at or below it), counts the trip and the flight with their distances, keeps the trip in
// settings item 47 and publishes the time chosen for the map (shared-data item 16). The trigger
// speed (settings item 46, tenths of a knot) is shown and edited in the pilot's distance unit and
// shared with the transponder page.
//
// Threads: the process loop runs on its own thread and alone touches the page record
// (timers_page.h); the map reads item 16 only through the shared-data service.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(timers)

extern G2Process timersProc;

// One second of a count-up time: the seconds, then the minutes, carry; the hours grow without a
// limit of their own (held at the largest int16).
void timersCountUp(int16_t* hours, uint8_t* minutes, uint8_t* seconds);
// One second of a countdown; true when the time was already 0:00:00, i.e. the countdown ran out.
bool timersCountDown(int16_t* hours, uint8_t* minutes, uint8_t* seconds);

// A stored trigger speed (tenths of a knot) in distance unit `units` (0 knots, 1 mph, 2 km/h):
// (stored + 5) / 10 knots, or the converted value rounded half up. False for another unit
// (nothing written).
bool timersSpeedInUnit(int16_t stored, uint8_t units, int16_t* speed);
// The trigger speed the timers page shows: timersSpeedInUnit held to 0 .. the unit's limit (the
// largest its knob sets). False for another unit (nothing written).
bool timersShownSpeed(int16_t stored, uint8_t units, int16_t* shown);
// The stored value (tenths of a knot, held to 0 .. 32767) of a speed in unit `units`. False for
// another unit (nothing written).
bool timersStoredSpeed(int32_t shown, uint8_t units, int16_t* stored);
// The flight threshold in whole knots: a ground speed above it counts as flying.
int32_t timersFlightThreshold(int16_t stored);
