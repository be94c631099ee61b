// The unit's clock: the current date and time, from the GPS record when the GPS has a valid time
// (then the battery-backed real-time clock is set from it), otherwise from the real-time clock,
// which on the host reads the executive clock's local time (hostclock.h). A background task
// "CTIME" counts power-ups, adds up the time the unit has been on and keeps the stamps of the
// last ten power-ups in settings items 4, 5 and 21; on the host no thread is bound to "CTIME",
// so it never runs and those items stay as loaded.
//
// Threads: ctimeInit on the window thread at power-on; ctimeGetDateTime and ctimeSetClock from
// any process thread afterwards, without a lock (the GPS copy is the clock's own destination
// buffer, fetched under the shared-data item's lock); the task's per-second update and the
// statistics reset hold the semaphore "CTIME", taken before the settings store's "E2DATA".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "le_bytes.h"

enum DateTimeSource : uint8_t {
    DATETIME_NONE = 0,   // no valid time: the other fields are left as they were
    DATETIME_GPS = 1,
    DATETIME_RTC = 2,
};

// 8 bytes. The year is the full year from the GPS, the year within the century (0-99) from the
// real-time clock.
struct QOR_PACKED DateTimeRecord {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t day;     // 1-31
    uint8_t month;   // 1-12
    int16_t year;
    uint8_t source;  // DateTimeSource
};
static_assert(sizeof(DateTimeRecord) == 8);
static_assert(offsetof(DateTimeRecord, hour) == 0);
static_assert(offsetof(DateTimeRecord, minute) == 1);
static_assert(offsetof(DateTimeRecord, second) == 2);
static_assert(offsetof(DateTimeRecord, day) == 3);
static_assert(offsetof(DateTimeRecord, month) == 4);
static_assert(offsetof(DateTimeRecord, year) == 5);
static_assert(offsetof(DateTimeRecord, source) == 7);

constexpr int kPowerUpHistory = 10;                // stamps in item 21, newest first
constexpr uint32_t kStampYear = 372u * 86400u;     // 32140800: a year of twelve 31-day months
constexpr uint32_t kStampMonth = 31u * 86400u;     // 2678400
constexpr uint32_t kStampDelay = 5;                // the task's start-up delay, in seconds

// Power-on: the semaphore "CTIME", the subscription to the GPS record (destination 23) and the
// task "CTIME" (slot 112, priority 200).
void ctimeInit();
// Fills `out`; see DateTimeSource.
void ctimeGetDateTime(DateTimeRecord* out);
// Sets the real-time clock from `record` (year reduced below 100).
void ctimeSetClock(const DateTimeRecord& record);
// The real-time clock registers ctimeSetClock writes (BCD; registers 0, 2, 4, 7, 8 and 9).
void ctimeClockRegisters(const DateTimeRecord& record, uint8_t registers[10]);
// Body of the task "CTIME"; returns when a stop is requested.
void ctimeTask();
// The power-up statistics for the debug console, or their reset when `clear` is non-zero.
void ctimePowerUpStats(int32_t clear);

// The power-up stamp of a date and time: seconds in a calendar of 31-day months and 372-day
// years, less the task's start-up delay.
uint32_t ctimePowerUpStamp(const DateTimeRecord& record);
// The statistics report ctimePowerUpStats prints, for a count, an on-time and ten stamps.
std::string ctimeStatsText(uint32_t count, uint32_t onTime, const uint32_t history[kPowerUpHistory]);
