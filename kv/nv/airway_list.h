// The map's airway lists: the record of shared-data item 11 (CDTS_AIRWAY_LIST) that the
// "AIRSPACE" service builds and the map pages draw (navmapline.h). Plain records; the lists are
// filled by one builder and read by copies. (Stand-in definition until the airway-list builder
// lands: ARCHITECTURE.md, "Placeholders".)
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// One airway point in a list; the point and link references are database keys of airway point
// records.
struct QOR_PACKED AirwaySegment {
    float lat;              // degrees
    float lon;              // degrees
    uint32_t reference;     // key of the airway array entry
    uint32_t links[5];      // point records of other airways merged into this segment
    uint32_t point;         // this entry's airway point record
    uint32_t nextPoint;     // the next entry's point record; 0 at the last point of its airway
    uint8_t flags;          // kAirwaySeg* below
};
static_assert(sizeof(AirwaySegment) == 41, "AirwaySegment is a 41-byte record");
static_assert(offsetof(AirwaySegment, links) == 12);
static_assert(offsetof(AirwaySegment, point) == 32);
static_assert(offsetof(AirwaySegment, flags) == 40);

constexpr uint8_t kAirwaySegInOtherList = 0x01;   // list 3: also in list 1 or 2
constexpr uint8_t kAirwaySegRunMask = 0x06;       // run position: 1 start, 2 continuation, 3 end
constexpr int kAirwaySegRunShift = 1;
constexpr uint8_t kAirwaySegRunEnd = 3;
constexpr uint8_t kAirwaySegMerged = 0x08;
constexpr uint8_t kAirwaySegAltitudeLabel = 0x10;
constexpr int kAirwaySegLinkShift = 5;            // bits 5-7: number of links

constexpr uint32_t kAirwayListCapacity[3] = {4000, 2000, 500};

struct QOR_PACKED AirwayListImage {
    uint16_t count[3];
    AirwaySegment low[4000];
    AirwaySegment high[2000];
    AirwaySegment both[500];
};
static_assert(sizeof(AirwayListImage) == 266506, "the airway-list image of item 11");
static_assert(offsetof(AirwayListImage, high) == 164006);
static_assert(offsetof(AirwayListImage, both) == 246006);
