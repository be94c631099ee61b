// The rows of a flight plan on the plan, direct-to and nearest pages (fplistdraw.cpp): a window of
// the display rows that GetFpLegList produced, one or two text lines a row with course, distance
// and time columns, one row highlighted, and marks when the list scrolls or is cut.
//
// Threads: the caller's page thread. No state: the caller owns the rows and the context for the
// call, clears the area before and presents the context after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp_disp.h"
#include "gfx.h"

// Draws `count` rows (at most kFpLegRows are looked at) into `dc` from y 30 down to y 200.
// `selected` is highlighted (a value not below the count highlights none); `compact` draws
// procedure and airway headers on one line; `timeFlag` adds the time column at x 210 (without it
// the distance column ends before the side menu's boxes, which the pages then show). The
// caller's process record (its state, then its Pid) names the caller in fault reports.
void FpListDraw(const uint8_t* signal, const int32_t* processRecord, const DisplayLeg* rows, uint8_t count,
                uint8_t selected, int32_t compact, DisplayContext* dc, int32_t timeFlag);

// The columns of one row (`row`, an index into `rows`, below kFpLegRows) as the list draws them, distances in the
// units 0 nm, 1 sm, 2 km; without the time flag the distance column ends before the side menu.
// On a course line: the leg length, and with the time flag the leg time at x 210, in the course style.
void FpListDrawLegDistEte(const DisplayLeg* rows, const TextStyle& courseStyle, int32_t row, int32_t units, int32_t y,
                          DisplayContext* dc, int32_t timeFlag);
// On an identifier line: the cumulative length in the identifier style, the unit's mark in the unit
// style (colour 11 when `row` is `selected`, else 7), and with the time flag the time to the leg's
// end at x 210.
void FpListDrawCumDistEte(const DisplayLeg* rows, const TextStyle& unitStyle, const TextStyle& identStyle, int32_t row,
                          int32_t selected, int32_t units, int32_t y, DisplayContext* dc, int32_t timeFlag);

// The column texts, each bounded by `size`:
// a time in seconds: "--:--" for 0, "hh:mm", "99:59" from 100 hours;
void FpListFormatTime(uint32_t seconds, char* out, size_t size);
// a distance in hundredths of a NM in the units 0 nm, 1 sm, 2 km: "---" for 0, else the plan-row
// distance of FormatDistUnits (proc_airway.h) without the unit's name;
void FpListFormatDistance(int32_t hundredthsNm, int32_t units, char* out, size_t size);
// (a course is AirwayFormatCourse's, proc_airway.h: "---" for a row without one);
// an altitude in feet (taken as a signed 16-bit value): "%dft", or "%dm" in metres (units 1).
void FpListFormatAltitude(int32_t feet, int32_t units, char* out, size_t size);
