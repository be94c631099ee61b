// Small shared math helpers of the database and drawing code: the cosine and sine table at
// 0.1-degree steps with its point projection for screen drawing, a generic bubble sort, the
// sunrise and sunset estimate of the waypoint information page with its latitude test, and the
// angle unwrap of the guidance.
//
// Every routine is re-entrant. The table is built once (BuildTrigTables at the display start-up,
// or the first projection, whichever comes first; the build is safe across threads) and is
// read-only afterwards.
#pragma once

#include <cstdint>

#include "geo_types.h"

constexpr int32_t kTrigEntries = 3600;   // one per 0.1 degree

struct TrigEntry {
    float cosine;
    float sine;
};

// A screen point in floating point.
struct TabPoint {
    float x;
    float y;
};

void BuildTrigTables();
// The table (built on first use).
const TrigEntry* TrigTable();
// The point at distance d from (x0, y0) in direction h (tenths of a degree clockwise from screen
// up; y grows downwards): (x0 + d sin h, y0 - d cos h), from the table, in single precision.
TabPoint ProjectPointTab(int32_t x0, int32_t y0, int32_t distance, int32_t heading);
void UtilInit();

using BubbleCompare = int (*)(const void* a, const void* b);
// Sorts ascending by the comparator; equal elements keep their order.
void BubbleSort(void* array, uint32_t count, uint32_t size, BubbleCompare compare);
void SwapBytes(void* a, void* b, uint32_t size);

// Sunrise and sunset in UTC for a day of the year. Returns 0 (outputs untouched) at 65 degrees
// of latitude or more, where the estimate does not hold.
int32_t SunRiseSet(Semicircle latitude, Semicircle longitude, int32_t month, int32_t day, int16_t* riseMinute,
                   int16_t* riseHour, int16_t* setMinute, int16_t* setHour);
// 1 when the whole degrees of |latitude| are below the limit.
int32_t GeoLatBelow(int16_t limit, Semicircle latitude);
// b moved by one turn towards a when they lie more than half a turn apart the usual way.
float UnwrapAngle(float a, float b);
