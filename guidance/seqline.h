// Sequencing lines: the line through a leg's to-fix that the leg sequencing tests the position
// against (the bisector of the turn at the fix, the perpendicular to the inbound course, or the
// perpendicular to a given course), kept in the plane of latitude and longitude in radians. Turns
// sharper than 120 degrees are tested by cross-track from the next leg instead. Pure functions on
// the guidance task's thread; the caller owns the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"
#include "pathdef.h"

// 89 bytes, packed.
struct QOR_PACKED SequenceLine {
    float intercept;         // latitude at longitude 0, or the fix latitude (east-west) or longitude
                             // (north-south), radians
    float alpha;             // direction from north in the latitude/longitude plane; 0 north-south
    float slope;             // change of latitude per change of longitude
    int32_t side;            // 1: crossed once the value rises above the intercept; 0: falls below
    int32_t acute;           // 1: crossing tested by cross-track from the next leg
    float longitude;         // of the to-fix, radians
    uint16_t nextCourse;     // from the to-fix to the next fix, tenths of a degree
    uint8_t to[kWaypointRefSize];
    uint8_t from[kWaypointRefSize];
    uint8_t next[kWaypointRefSize];
};
static_assert(sizeof(SequenceLine) == 89);
static_assert(offsetof(SequenceLine, side) == 12);
static_assert(offsetof(SequenceLine, longitude) == 20);
static_assert(offsetof(SequenceLine, nextCourse) == 24);
static_assert(offsetof(SequenceLine, to) == 26);
static_assert(offsetof(SequenceLine, from) == 47);
static_assert(offsetof(SequenceLine, next) == 68);

// Points are 21-byte WaypointRef records.
void SeqLineBisector(const uint8_t* from, const uint8_t* to, const uint8_t* next, SequenceLine& line);
void SeqLinePerpendicular(const uint8_t* from, const uint8_t* to, SequenceLine& line);
void SeqLineCoursePerpendicular(const uint8_t* to, uint16_t course, SequenceLine& line);
// Completes a line whose alpha is set; beta is the bearing (radians) from the to-fix to the from point.
void SeqLineBuild(const uint8_t* from, const uint8_t* to, float beta, SequenceLine& line);
// 1 once the position (latitude, longitude and track of the record) has crossed the line.
uint32_t SeqLineCrossed(const SequenceLine& line, const PathPosition& position, float maxCrossTrack);
