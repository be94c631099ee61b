// The all-types nearby search that feeds the map's airway lists: the records and the three calls
// the "AIRSPACE" service makes of the nearest search.
//
// Stand-in: DbNearAllTypes here walks the cells of a square around the position (no latitude
// stretch, no ranking) and measures every record exactly; the nearest search's own
// implementation replaces this file (ARCHITECTURE.md, Placeholders). The records and the
// signatures are those of the nearest search.
//
// Threads: called by the "AIRSPACE" service on behalf of the map, always under its lock
// "AIRWAYS" (kv/nv/AIRSPACE.h), which also guards this search's static taken-list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

// One found record: key, distance (milli-NM here), position.
struct QOR_PACKED NearestEntry {
    uint32_t key;
    uint32_t distance;
    int32_t lat;
    int32_t lon;
};
static_assert(sizeof(NearestEntry) == 16);

// The lists of the all-types search: 0 user waypoints, 1 intersections, 2 airports, 3 VORs,
// 4 NDBs, 5 stations, 6 airspaces (key of the airspace record), 7 airway display records.
constexpr uint32_t kNearbyLists = 8;
constexpr uint32_t kNearbyListEntries = 1001;
enum NearbyList : uint32_t {
    NEARBY_USER = 0, NEARBY_INTERSECTION = 1, NEARBY_AIRPORT = 2, NEARBY_VOR = 3, NEARBY_NDB = 4,
    NEARBY_STATION = 5, NEARBY_AIRSPACE = 6, NEARBY_AIRWAY_DISPLAY = 7,
};
struct NearbyResult {
    NearestEntry list[kNearbyLists][kNearbyListEntries];
};
static_assert(sizeof(NearbyResult) == 128128);

// Every record of types 1-5, 7 and 8 within `range` NM, up to limits[t] per list; counts per
// list (count 0 stays 0 here: user waypoints come with the user-waypoint store). countsCopy gets
// counts 1-7. An unavailable database gives empty lists.
void DbNearAllTypes(Semicircle lat, Semicircle lon, uint16_t range, const uint16_t limits[kNearbyLists],
                    NearbyResult* lists, uint16_t countsCopy[kNearbyLists], uint16_t counts[kNearbyLists]);
// 1 when list t's first counts[t] entries hold the key.
int32_t DbNearListHas(const NearbyResult* lists, const uint16_t counts[kNearbyLists], uint32_t t, DbKey key);
// 1 when one of the first n entries of list 7 names the key (the u32 at its record byte 10).
int32_t DbNearFindAirspace(const NearbyResult* lists, uint32_t n, DbKey key);
