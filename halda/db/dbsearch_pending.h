// The identifier searches, the map symbol class of a record and the user-waypoint form, as the
// map, waypoint-information and identifier-entry code call them. dbsearch_pending.cpp holds
// stand-ins until the identifier search and user-waypoint store modules land (ARCHITECTURE.md,
// "Placeholders"); their owners replace both files.
#pragma once

#include <cstdint>

#include "db.h"

// Map symbol class of a record (0..11, 255 none); the first two arguments are not used.
void WptSymbolClass(int32_t unused1, int32_t unused2, int16_t type, const DbKey* key, uint8_t* cls);
// First index entry whose key text starts with `text` (compare length n) in index j of the region
// for `type`; 1 found (slot = key of the entry, region = the region), 0 not.
int32_t DbFindIdent(uint16_t type, const char* text, uint16_t n, uint8_t j, uint8_t* region, DbKey* slot);
// 1 when a record of the type at exactly this position carries the text in index j; selects it.
int32_t DbFindIdentAt(const char* text, uint16_t type, uint8_t j, Semicircle lat, Semicircle lon);
// 1 when a record of the type carries the identifier within 0.0823 NM of the position.
int32_t DbFindIdentNear(const char* text, uint16_t type, Semicircle lat, Semicircle lon, DbKey* key);
// 1 when the record is among the entries of index j sharing the summary's key text; selects it.
int32_t DbSelectDuplicate(uint8_t j, DbKey key, WaypointSummary* summary);
// Key text of the record at an index entry for index j (identifier 6, name or city 16).
void DbKeyText(const DbKey* entry, uint8_t j, char* out, uint16_t* length, WaypointSummary* scratch);

// The user-waypoint page's edit record.
struct UserWaypointForm {
    Semicircle lat;
    Semicircle lon;
    char latText[20];
    char lonText[20];
    char ident[7];          // "#" and 5 characters, blank-filled
    char reference[7];
    char frequency[8];      // "%6.3f" MHz
    char elevation[8];      // "%-d" feet
    char runwayLength[8];   // "%-d" feet
};
// Unpacks the user record at the key into the form (force: also a free slot).
void UserUnpk(const DbKey* key, UserWaypointForm* form, int32_t force);
// 3 when a slot is free (form filled with its defaults), 1 when the store is full.
int32_t DbUserNewForm(UserWaypointForm* form);
// 0 identifier exists (its key returned), 1 store full, 3 added (new key returned).
int32_t DbUserAdd(const UserWaypointForm* form, DbKey* key, int32_t replace);
