// The host's time sources: the millisecond tick behind osGetTicks and the local calendar time
// behind the real-time clock. Both come from one replaceable clock: the real one by default, or a
// manual clock that tests set and advance, so that timers, time-outs and periodic tasks are
// tested without real waiting.
//
// Any thread may read the clock. Switching and advancing take the executive's wait lock
// (hostwait.h), so a manual advance wakes every timed wait that it makes due (and only those).
#pragma once

#include <cstdint>
#include <ctime>

// Millisecond tick: unsigned 32-bit, counts from the first use of the real clock (or from the
// value a manual clock was given) and wraps after 2^32 ms.
uint32_t clockTicks();

// Local calendar time (the host's time zone), as std::tm.
void clockLocalTime(std::tm* out);

// True while a manual clock is installed.
bool clockIsManual();

// Installs a manual clock at the given tick and local time (the local time advances with it).
void clockUseManual(uint32_t startTick, const std::tm& localTime);
void clockUseManual(uint32_t startTick);

// Advances the manual clock and wakes every timed wait whose deadline it reaches; ignored on the
// real clock.
void clockAdvance(uint32_t ms);

// Puts the real clock back.
void clockUseReal();
