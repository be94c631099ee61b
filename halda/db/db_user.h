// The user-waypoint store: up to 500 pilot-defined waypoints kept as database records of type 30
// in RAM, so that key reads, the identifier search, the nearest search and flight plans treat them
// like records of the image; the whole store is written to the record file "C:\USER\WAYPNT" after
// every change.
//
// The store lies in the work area that discovery allocates (DbUserArea; a block of this module
// when there is none): u16 count, 500 slots of 27 bytes, 500 u32 keys. A slot's key is its RAM
// key (DbRamKey), so DbRead reaches it. The key index lists the waypoints in use first, then the
// free slots, each part in identifier order (DbIdentCompare over 5 characters); the user region's
// identifier index 0 points at it with length count x 4.
//
// Threads: DbUserLoad on the start-up sequencer's thread (DbInit); every other operation on the
// page process threads (user-waypoint page, plan editing, waypoint information, nearest pages).
// All of them hold the database lock (DbStateLock) for the whole operation, file write included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

constexpr uint32_t kDbUserSlots = 500;
constexpr uint32_t kDbUserRecordSize = 27;
constexpr uint32_t kDbUserFileSize = kDbUserSlots * kDbUserRecordSize;   // 13,500 bytes
constexpr uint16_t kDbUserRecordLength = 17;                             // header length field

// One slot (also the file's record, little-endian).
struct QOR_PACKED UserWaypoint {
    uint16_t regionMask;      // 0xFFFF in use, 0 free
    uint16_t typeLength;      // type 30 in use / 31 free in bits 11-15, length 17 in bits 0-10
    uint8_t lat[3];           // semicircles / 256
    uint8_t lon[3];
    char ident[5];            // a free slot holds "{" and its number in four digits
    uint16_t elevationWord;   // bit 0 in use; bits 1-15 elevation + 1000 ft
    uint16_t frequencyWord;   // bits 0-11 code ((code - 200) x 5 + 118000 kHz); 12-15 kept
    uint16_t runwayWord;      // bits 2-15 runway length in feet; 0-1 kept
    char reference[6];
};
static_assert(sizeof(UserWaypoint) == kDbUserRecordSize);
static_assert(offsetof(UserWaypoint, ident) == 10);
static_assert(offsetof(UserWaypoint, elevationWord) == 15);
static_assert(offsetof(UserWaypoint, frequencyWord) == 17);
static_assert(offsetof(UserWaypoint, runwayWord) == 19);
static_assert(offsetof(UserWaypoint, reference) == 21);

// The page's edit record.
struct UserWaypointForm {
    int32_t lat;
    int32_t lon;
    char latText[20];
    char lonText[20];
    char ident[7];        // "#" and 5 characters, blank-filled to 6
    char reference[7];
    char frequency[8];    // "%6.3f" MHz
    char elevation[8];    // "%-d" feet
    char runway[8];       // "%-d" feet
};

// Results of the store's operations.
enum DbUserResult : int32_t {
    DBU_EXISTS = 0,     // the identifier is held by (another) waypoint
    DBU_FULL = 1,       // no free slot
    DBU_BAD_KEY = 2,    // the key names no slot in use
    DBU_DONE = 3,
};

void DbUserLoad();
void DbUserReinit();
void DbUserClearSlot(uint32_t slot);
int32_t DbUserNewForm(UserWaypointForm* form);
// Adds the form's waypoint; *key: the new waypoint (DBU_DONE) or the holder of the identifier
// (DBU_EXISTS). With replace the holder is deleted first.
int32_t DbUserAdd(const UserWaypointForm* form, DbKey* key, int32_t replace);
// Rewrites the waypoint *key with the form (its key stays). An identifier held by another
// waypoint gives DBU_EXISTS, or with replace deletes that waypoint first.
int32_t DbUserModify(const UserWaypointForm* form, DbKey* key, int32_t replace);
// Frees the waypoint *key and saves: DBU_DONE, or DBU_BAD_KEY (nothing changes) when the key
// names no slot in use.
int32_t DbUserDelete(const DbKey* key);
void DbUserPack(const UserWaypointForm* form, UserWaypoint* record);
void UserUnpk(const DbKey* key, UserWaypointForm* form, int32_t force);
// Nearest user waypoints within `range` NM of the position, sorted by distance (milli-NM); the
// list has room for maximum + 1 entries.
void DbUserNearest(Semicircle lat, Semicircle lon, int16_t range, uint16_t maximum, NearestEntry* list, uint16_t* count);
int32_t DbUserInsertNearest(NearestEntry* list, uint16_t n, uint16_t maximum, const DbKey* key, Semicircle recordLat,
                            Semicircle recordLon, Semicircle lat, Semicircle lon, int16_t range);
int32_t DbUserIsEmpty();
uint32_t DbUserFreeSlots();
int DbUserIndexCompare(const void* a, const void* b);
int DbUserIdentCompare(const char* displayedIdent, DbKey key);

// Key of the store's key index (the user region's index 0).
DbKey DbUserIndexKey();
// Slot number of a key, or -1 when the key does not name a slot.
int32_t DbUserSlotOf(DbKey key);
uint16_t DbUserCount();
