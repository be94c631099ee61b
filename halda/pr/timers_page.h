// The timers page's own variables and the parts of the page that work on them: the process
// (p_timers.cpp) keeps the times, the flight detection and the trigger speed; the drawing
// (timers_draw.cpp) paints the page into the shared context from them.
//
// Threads: everything here belongs to the timers process's thread; timersPage() hands that
// thread (and tests on their own thread) the page record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"
#include "gfx.h"
#include "gps.h"
#include "navmap_page.h"
#include "sysmode.h"

// The page's rows, top to bottom; the cursor stands on the ones marked selectable.
enum TimersRow : uint8_t {
    TIMERS_ROW_TIMER1 = 1,
    TIMERS_ROW_TIMER2 = 2,
    TIMERS_ROW_TRIP = 3,
    TIMERS_ROW_TRIP_DISTANCE = 4,
    TIMERS_ROW_FLIGHT = 5,
    TIMERS_ROW_FLIGHT_DISTANCE = 6,
    TIMERS_ROW_TRIGGER = 7,
};
constexpr int16_t kTimersNoMapSelection = -1;

// The part of a timer being edited.
enum TimersSubField : uint8_t { TIMERS_EDIT_SECONDS = 1, TIMERS_EDIT_MINUTES = 2, TIMERS_EDIT_HOURS = 3 };

// Timer 1 and Timer 2.
struct TimerClock {
    int16_t hours = 0;
    uint8_t minutes = 0;   // 0-59
    uint8_t seconds = 0;   // 0-59
    int32_t down = 0;      // 1 counting down, 0 up
    int32_t running = 0;
};

// The trip and the flight: a time and the distance flown while counting.
struct TripClock {
    int16_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    double distance = 0.0;   // nautical miles (a float in the settings; summed here without its rounding)
    int32_t counting = 0;    // in flight
};

// Settings item 47: the trip, kept through power-off.
struct QOR_PACKED TripStore {
    int16_t hours;
    uint8_t minutes;
    uint8_t seconds;
    float distance;   // nautical miles
};
static_assert(sizeof(TripStore) == 8, "settings item 47");
static_assert(offsetof(TripStore, distance) == 4);

// Trigger speeds the page shows at most, by distance unit (knots, mph, km/h).
inline constexpr int16_t kTimersShownSpeedLimit[3] = {100, 115, 185};
// The trigger speed when settings item 46 cannot be read: tenths of a knot.
constexpr int16_t kTimersDefaultTriggerSpeed = 30;

struct TimersPage {
    TimerClock timer[2];
    TripClock trip;
    TripClock flight;
    int16_t storedSpeed = kTimersDefaultTriggerSpeed;   // tenths of a knot (settings item 46)
    int16_t shownSpeed = 0;                             // in the distance unit
    int32_t landed = 0;                                 // a flight ended: the next one restarts the flight record
    int32_t editing = 0;
    uint8_t subField = TIMERS_EDIT_SECONDS;
    uint8_t cursor = TIMERS_ROW_TIMER1;
    int16_t mapSelection = kTimersNoMapSelection;
    uint32_t lastTick = 0;   // osGetTicks of the last tick
    uint32_t dueTick = 0;    // when the next tick is due
    int32_t period = 1000;   // of the running tick timer, ms
    GpsData gps{};
    SysModeData sysMode{};
    MapTimer mapTimer{};         // item 16's owner copy
    MapTimer mapTimerShared{};   // item 16's shared buffer
    DisplayContext* dc = nullptr;   // context 24 while the page is shown
};

TimersPage& timersPage();

// Draws the whole page into the locked shared context and shows it (timers_draw.cpp). The shown
// trigger speed is computed from the stored one unless it is being edited.
void timersDrawPage(Pid self);
