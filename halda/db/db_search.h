// The identifier search: finds records by identifier (index 0), name (1) or city (2) through the
// sorted key indexes of the image's regions and the user-waypoint region, walks the run of equal
// entries for the record of the wanted type and position, and leaves the result in the search
// context (g_dbSearch) for the identifier entry widget. Also the map symbol class of a record.
//
// Threads: page process threads (identifier entry, waypoint information, plan editing). The
// comparison state of one search (compare length, index) lives in the call; the context and the
// user index are read and written under the database lock (DbStateLock).
#pragma once

#include <cstdint>

#include "db.h"

// The state one binary search hands its comparator.
struct DbKeyCompareState {
    uint16_t compareLength;   // may shrink to a shorter key text during the search
    uint8_t indexNumber;
    DbKey indexStart;
    uint32_t entries;
};

// 1 found (*slot: key of the first matching index entry, *region its region), 0 not found
// (*region 255 when no region serves the type or text).
int32_t DbFindIdent(uint16_t type, const char* text, uint16_t compareLength, uint8_t indexNumber, uint8_t* region, DbKey* slot);
// <0, 0, >0: the text against the key text of the index entry at `entry`; equal texts answer
// "less" while the previous entry matches too, so the search lands on the first of a run.
int DbKeyCompare(DbKeyCompareState* state, const char* text, DbKey entry);
// Key text of a record for an index (6 characters for index 0, 16 for 1 and 2, blank-filled);
// `text` holds 17 characters.
void DbKeyText(const DbKey* key, uint8_t indexNumber, char* text, uint16_t* length, WaypointSummary* scratch);
int32_t DbFindIdentAt(const char* text, uint16_t type, uint8_t indexNumber, Semicircle lat, Semicircle lon);
int32_t DbSelectDuplicate(uint8_t indexNumber, DbKey key, const WaypointSummary* summary);
int32_t DbFindIdentNear(const char* text, uint16_t type, Semicircle lat, Semicircle lon, DbKey* key);
// Map symbol class of a record (the first two arguments are not used).
void WptSymbolClass(int32_t, int32_t, int16_t type, const DbKey* key, uint8_t* symbolClass);

// Largest distance (NM) at which DbFindIdentNear takes a record for the position.
constexpr float kDbIdentNearNm = 0.0823f;
