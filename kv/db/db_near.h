// The nearest search over the database's cells. The image groups its waypoint, facility and
// airspace-cell records by cells of 2^24 semicircles (1.40625 degrees) with a sorted cell index
// (kind 32). A search walks the cells around a position in growing rings (below 57.65625 degrees)
// or a list of cells sorted by distance (the sorted-cell search, at higher latitudes), filters the
// records by type, region and type-specific limits and keeps the closest ones in a bounded sorted
// list. Above it: the all-types search of the map's airway service, the step-wise nearest-airspace
// search, and the tuned-station lookups of the radio pages.
//
// Threads: the calling process's thread (map, nearest pages, radio pages, airspace alerting,
// "AIRSPACE"). The cell lists and the airspaces already taken live in the call; the runway limits
// are atomics; the GPS copy and the tuned-station caches are used under the database lock
// (DbStateLock). DbNearInit runs once on the main initialisation's thread.
//
// Tables (see db_near.cpp): the stretch factors (longitude cells per latitude cell of a row) and
// the ranking divisors of the low-latitude ranking value.
#pragma once

#include <cstdint>

#include "db.h"
#include "sua.h"

constexpr uint16_t kNearListCapacity = 1001;   // entries of one all-types list
constexpr uint32_t kNearCellCapacity = 600;    // cells a sorted-cell search collects
constexpr uint32_t kNearMaxRingCells = 122;    // cells of ring 15
constexpr uint32_t kNearAirspaceCells = 25;    // cells of one nearest-airspace search
constexpr uint16_t kNearAirspaceRangeNm = 600;

// One cell of a sorted-cell search: its index position and the distance (milli-NM) from the
// position to its first record.
struct QOR_PACKED DbNearCell {
    int16_t latCell;
    int16_t lonCell;
    uint32_t distance;
};
static_assert(sizeof(DbNearCell) == 8);

// The all-types result: 8 lists of 1001 entries: 0 user waypoints, 1 intersections, 2 airports,
// 3 VORs, 4 NDBs, 5 stations, 6 airspaces (key of the airspace record), 7 type-8 records.
struct QOR_PACKED NearbyResult {
    NearestEntry list[8][kNearListCapacity];
};
static_assert(sizeof(NearbyResult) == 128128);

// The pilot's runway limits that the airport filter applies (the nearest page sets them).
struct RunwayLimits {
    int32_t surface;     // 0 hard surface only, 1 any but water, 2 any
    int32_t lighting;    // 0 any, 1 lighted runways only
    int32_t minLength;   // feet, 0 any
};
void DbNearSetRunwayLimits(const RunwayLimits& limits);
RunwayLimits DbNearRunwayLimits();

// Longitude cells per latitude cell of a row, indexed by twice the row's magnitude (0..128).
double DbStretchFactor(int32_t index);
// Divisor excess of the ranking value for a mean latitude step (0..128).
uint16_t DbRankingDivisor(int32_t index);

// Subscribes destination 26 to CDTS_GPS.
void DbNearInit();

void DbNearest(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list, uint16_t* count);
void DbNearRingSearch(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list,
                      uint16_t* count, uint32_t filter);
void DbNearestHighLat(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list,
                      uint16_t* count, uint32_t filter);
int32_t DbCellFind(int16_t latCell, int16_t lonCell, DbKey* key);
// The cells of ring `ring` (0..15) around (latCell, lonCell); the outputs hold kNearMaxRingCells.
void DbRingCells(int32_t ring, int16_t latCell, int16_t lonCell, int16_t* latCells, int16_t* lonCells, uint8_t* count);
// Cells of the index within range + 80 NM of their first record, sorted by that distance; the
// list holds kNearCellCapacity.
void DbCellsInRange(uint16_t range, Semicircle lat, Semicircle lon, DbNearCell* cells, uint16_t* count);
void DbNearDistance(Semicircle recordLat, Semicircle recordLon, Semicircle lat, Semicircle lon, uint32_t* distance, int32_t exact);
void DbNearInsert(NearestEntry* list, uint16_t n, uint16_t maximum, const DbKey* key, Semicircle recordLat, Semicircle recordLon,
                  Semicircle lat, Semicircle lon);
int32_t DbNearTypeFilter(const DbKey* key, uint16_t type, uint32_t filter);
int DbNearCompare(const void* a, const void* b);
int DbCellCompare(const void* a, const void* b);
// limits: per list, at most kNearListCapacity - 1 (larger ones are cut).
void DbNearAllTypes(Semicircle lat, Semicircle lon, uint16_t range, const uint16_t limits[8], NearbyResult* lists,
                    uint16_t countsCopy[8], uint16_t counts[8]);
int32_t DbNearListHas(const NearbyResult* lists, const uint16_t counts[8], uint8_t listNumber, DbKey key);
int32_t DbNearFindAirspace(const NearbyResult* lists, uint16_t n, DbKey key);

// One step of the nearest-airspace search; state 0 start, 1 running, 2 finished. The altitude
// (feet), its valid flag, the ground speed (knots) and the track (tenths of a degree) go to
// CheckAirspace as they are. cellList holds kNearAirspaceCells + 1 entries, results maximum + 1.
void DbNearestAirspace(Semicircle lat, Semicircle lon, int32_t altitude, int32_t altitudeValid, int32_t groundSpeed, int16_t track,
                       int16_t* state, int16_t* foundCount, uint16_t* cellCount, int16_t* cellPosition, NearestEntry* cellList,
                       AirspaceEntry* results, uint16_t maximum, uint16_t* count);

// Declination (whole degrees, west positive) of the tuned VOR; 1000 when none.
int16_t DbTunedVorDecl(uint32_t frequency, const char ident[4]);
// Distance (tenths of a NM, GeoDistBearingInt) from the GPS position to the tuned station of
// radio 0 or 1; -1 when none.
int32_t DbTunedStationRange(uint32_t frequency, const char ident[4], int32_t identKnown, uint8_t radio);
