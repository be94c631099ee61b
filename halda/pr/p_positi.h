// The position process (task 36): owns the unit's position. It publishes the GPS record GpsData
// as shared-data item 0 (age limit 1000 ms) and tells the guidance (SIG_POSITION_UPDATE) after
// every record. Its source is the GPS engine's records (SIG_GPS_DATA), dead reckoning while the
// engine has no fix, or one of the two simulated sources, chosen for good when the key mode
// (item 17) is 2 (simulator) or 4 (demonstration): then five times a second it flies the aircraft
// itself from the simulator settings (SimData, item 19), along great circles, banking toward the
// guidance's roll command (NavInfoData, item 5) while follow-guidance is on, and keeps the
// simulated UTC clock.
//
// Threads: everything runs on the process's own thread, except its create (the start-up's
// thread, before the thread runs), which registers item 0 and, when the start-up runs the unit as
// a simulator, publishes a first record with the simulated source at the start position, so that
// every page that resumes before this process already sees simulator mode. positiView is for
// tests on the process's thread.
#pragma once

#include <cstdint>

#include "ctime.h"
#include "g2_proc.h"
#include "gps.h"

G2_DECLARE_PROCESS_API(positi)

extern G2Process positiProc;

// The simulated UTC clock.
struct PositiClock {
    uint32_t nanoseconds;
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint16_t year;
    uint8_t day;
    uint8_t month;
};
// 200 ms on: seconds and minutes wrap at 60, hours at 24, the day at the month's end (February by
// the 400/100/4 rule), the month after December.
void positiClockStep(PositiClock& clock);
// The clock from a date and time: taken when the day is 1-31 and the month 1-12 (a year below
// 2000 gets 2000 added), otherwise 00:00:00 on 1 January 2002.
PositiClock positiClockFrom(const DateTimeRecord& date);

// The process's state as tests read it.
struct PositiView {
    int32_t state;
    int32_t source;          // PositionSource
    double latitude;         // degrees
    double longitude;
    float speed;             // kt
    float track;             // degrees true
    float bank;              // degrees, positive right
    uint32_t steps;          // records built by a step since the create
    PositiClock clock;
};
PositiView positiView();
