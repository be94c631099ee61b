// The all-types nearby search that feeds the map's airway lists: the records and the three calls
// the "AIRSPACE" service makes of the nearest search.
//
// Stand-in: DbNearAllTypes here walks the cells of a square around the position (no latitude
// stretch, no ranking) and measures every record exactly; the nearest search's own
// implementation replaces this file (ARCHITECTURE.md, Placeholders). The records and the
// signatures are those of the nearest search (kv/db/db_near.h), so that this header and its
// source go and "AIRSPACE.h" includes "db_near.h" in their place.
//
// Threads: called by the "AIRSPACE" service on behalf of the map, always under its lock
// "AIRWAYS" (kv/nv/AIRSPACE.h), which also guards this search's static taken-list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

// One found record: key, distance (milli-NM here), position.
struct QOR_PACKED NearestEntry {
    DbKey key;
    uint32_t distance;
    int32_t lat;
    int32_t lon;
};
static_assert(sizeof(NearestEntry) == 16);

constexpr uint16_t kNearListCapacity = 1001;   // entries of one all-types list

// The all-types result: 8 lists of 1001 entries: 0 user waypoints, 1 intersections, 2 airports,
// 3 VORs, 4 NDBs, 5 stations, 6 airspaces (key of the airspace record), 7 type-8 records.
struct QOR_PACKED NearbyResult {
    NearestEntry list[8][kNearListCapacity];
};
static_assert(sizeof(NearbyResult) == 128128);

// Every record of types 1-5, 7 and 8 within `range` NM, up to limits[t] per list; counts per
// list (count 0 stays 0 here: user waypoints come with the user-waypoint store). countsCopy gets
// counts 1-7. An unavailable database gives empty lists.
void DbNearAllTypes(Semicircle lat, Semicircle lon, uint16_t range, const uint16_t limits[8], NearbyResult* lists,
                    uint16_t countsCopy[8], uint16_t counts[8]);
// 1 when list listNumber's first counts[listNumber] entries hold the key.
int32_t DbNearListHas(const NearbyResult* lists, const uint16_t counts[8], uint8_t listNumber, DbKey key);
// 1 when one of the first n entries of list 7 names the key (the u32 at its record byte 10).
int32_t DbNearFindAirspace(const NearbyResult* lists, uint16_t n, DbKey key);
