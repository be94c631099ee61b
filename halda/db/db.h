// The navigation database: the image view and its validity, the section descriptors, the region
// table and the identifier-search context, the database information record, record access by key
// and the summary of any record (GenUnpk), with the shared helpers of every decoder.
//
// The image is one read-only block mapped by the host before the unit's processes start
// (DbSetImage); DbOpen runs once on the start-up sequencer's thread and fills the module records
// below before it tells the pages; afterwards they are only read, by any process thread, without
// a lock. Every read of the image goes through DbRead/DbReadAt, which check the key and length
// against the mapped size (and the RAM area of the user-waypoint store) and never read outside.
// Record layouts: docs/navdb-format.md; constants: db_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "crc32.h"
#include "db_format.h"
#include "geo_types.h"
#include "le_bytes.h"

using DbKey = uint32_t;

// ---- database flags (module globals) ---------------------------------------------------------
// valid: the image is mapped and passed its checks; unavailable: nearest and airspace searches
// must not run; initialised: the record readers may run; user store loaded: set by the store.
extern int32_t g_dbValid;
extern int32_t g_dbUnavailable;
extern int32_t g_dbInitialised;
extern int32_t g_dbUserLoaded;

// ---- the database lock ----------------------------------------------------------------------
// Guards the module state that process threads change after start-up: the identifier-search
// context (g_dbSearch's current region, slots, duplicate flags and last-found summary), the
// user-waypoint store with its key index and the user region's index length, and the nearest
// search's tuned-station caches. Recursive, so that one operation may call another. Lock order:
// taken inside the flight locks of the flight-plan manager, never around them; the record-file
// locks ("WRLOCK", the file-system lock) are taken inside it.
std::recursive_mutex& DbStateLock();
using DbLockGuard = std::lock_guard<std::recursive_mutex>;

// ---- the image view ---------------------------------------------------------------------------
// Installs the mapped image (nullptr/0: none). Discovery calls it before DbOpen; tests and the
// generator's verify call it on an image in memory. Images of kDbMaxImageSize or more are
// refused (returns 0 and installs none).
int32_t DbSetImage(const uint8_t* base, size_t size);
// The RAM area that the user-waypoint store keys from kDbRamKeyBase on (nullptr/0: none).
void DbSetRamArea(const void* base, uint32_t size);
// Key of a byte of the RAM area (0 when the pointer lies outside it).
DbKey DbRamKey(const void* p);
// The n bytes at a key: in the image for keys below kDbRamKeyBase, in the RAM area from there on;
// nullptr unless all of them lie inside it. The one translation of keys into bytes.
const uint8_t* DbKeyBytes(DbKey key, uint32_t n);
// 1 when n bytes from the key lie inside the image or the RAM area.
int32_t DbKeyReadable(DbKey key, uint32_t n);

// ---- records of the image ---------------------------------------------------------------------
struct QOR_PACKED DbSection {
    uint8_t kind;
    uint32_t key;
    uint32_t length;
};
static_assert(sizeof(DbSection) == kDbSectionSize);
static_assert(offsetof(DbSection, key) == kDbSectionKeyOff);
static_assert(offsetof(DbSection, length) == kDbSectionLengthOff);

struct QOR_PACKED DbDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
};
static_assert(sizeof(DbDate) == 4);

// Record of shared-data item 7 (CDTS_DATABASE), read by the database dates page.
struct QOR_PACKED DbInfo {
    uint8_t reserved0[2];
    uint8_t revisionA;
    uint8_t reserved3[2];
    uint8_t revisionB;
    uint8_t reserved6[4];
    uint32_t cycleWord;       // kind-11 bytes 0-3
    uint16_t cycleHalf;       // kind-11 bytes 4-5
    uint8_t cycleByte;        // kind-11 byte 6
    uint32_t headerRead;      // 1 when the ".dat" header was read
    uint32_t headerRead2;
    DbDate firstStart;
    DbDate firstEnd;
    uint32_t secondPresent;
    DbDate secondStart;
    DbDate secondEnd;
};
static_assert(sizeof(DbInfo) == 45);
static_assert(offsetof(DbInfo, cycleWord) == 10);
static_assert(offsetof(DbInfo, cycleHalf) == 14);
static_assert(offsetof(DbInfo, cycleByte) == 16);
static_assert(offsetof(DbInfo, headerRead) == 17);
static_assert(offsetof(DbInfo, firstStart) == 25);
static_assert(offsetof(DbInfo, secondPresent) == 33);
static_assert(offsetof(DbInfo, secondEnd) == 41);

struct QOR_PACKED DbRegionName {
    uint16_t regionBit;
    char name[kDbRegionNameTextSize + 1];
};
static_assert(sizeof(DbRegionName) == kDbRegionNameSize);

struct QOR_PACKED DbRegion {
    uint8_t recordType;
    uint8_t indexCount;
    DbKey indexKey[kDbMaxIndexes];
    uint32_t indexLength[kDbMaxIndexes];
    char name[15];
};
static_assert(sizeof(DbRegion) == 57);

struct QOR_PACKED DbRegionTable {
    uint16_t count;
    DbRegion region[kDbMaxRegions];
};

struct QOR_PACKED DbIndexDesc {
    uint32_t moreDuplicates;
    uint8_t indexNumber;
    uint16_t keyLength;
    DbKey currentSlot;
    DbKey indexStart;
    uint32_t indexLength;
};
static_assert(sizeof(DbIndexDesc) == 19);

struct QOR_PACKED WaypointSummary {
    uint16_t type;
    uint32_t extra;
    char ident[7];
    char name[17];
    char city[17];
    char regionCode[8];
    int32_t lat;
    int32_t lon;
};
static_assert(sizeof(WaypointSummary) == 63);

struct QOR_PACKED DbSearchRegion {
    uint8_t recordType;
    char name[15];
    uint8_t indexCount;
    DbIndexDesc index[kDbMaxIndexes];
};
static_assert(sizeof(DbSearchRegion) == 112);

struct DbSearchContext {
    DbKey currentKey;
    WaypointSummary lastFound;
    int32_t allTypesPresent;
    uint8_t allTypesRegion;
    int32_t listMode;
    int8_t cursorRow;
    uint8_t cursorColumn;
    uint8_t regionCount;
    uint8_t regionsInUse;
    uint8_t currentRegion;
    DbSearchRegion region[kDbMaxRegions];
    int32_t entryShown;
    int32_t spinBlocked;
    uint32_t lastSpinSlot;
};

// The module's records, filled by DbOpen and read afterwards.
extern DbRegionTable g_dbRegions;
extern DbSearchContext g_dbSearch;
extern DbInfo g_dbInfo;
extern uint16_t g_dbRegionMask;                         // kind 3: enabled regions
extern DbRegionName g_dbRegionNames[kDbRegionNameCount]; // kind 4

// The stored section record of a kind (20, 21, 30, 31, 32, 40, 41, 3); kind 0 length 0 when the
// image has none or it failed its checks.
DbSection DbSectionOf(uint8_t kind);

// ---- start-up ---------------------------------------------------------------------------------
void DbOpen();
void DbInit();
void DbParseHeader();
int32_t DbCheckCrc(uint32_t position, uint32_t stored);
void DbLoadRegionTable();
void DbBuildSearchContext(DbSearchContext* context);
int32_t DbDayNumber(uint16_t year, uint8_t month, uint8_t day);
// Airspace key of entry `number` of the kind-41 table; 0 when the number is beyond the table.
DbKey DbAirspaceKey(uint32_t number);

// ---- record access ----------------------------------------------------------------------------
struct QOR_PACKED DbRecordHeader {
    uint16_t regionMask;
    uint16_t typeLength;
    uint8_t lat[3];
    uint8_t lon[3];
};
static_assert(sizeof(DbRecordHeader) == kDbHeaderSize);

inline uint16_t DbHeaderType(const DbRecordHeader& h) { return static_cast<uint16_t>(h.typeLength >> kDbHeaderTypeShift); }
inline uint16_t DbHeaderLength(const DbRecordHeader& h) { return static_cast<uint16_t>(h.typeLength & kDbHeaderLengthMask); }

// Copy n bytes at the key. Both return 1, or 0 (destination zero-filled) when the bytes do not
// all lie inside the image or the RAM area. Neither advances the key.
int32_t DbRead(void* destination, const DbKey* key, uint32_t n);
int32_t DbReadAt(void* destination, DbKey key, uint32_t n);
void DbHeaderPosition(const DbRecordHeader* header, Semicircle* lat, Semicircle* lon);
void DbPointPosition(const uint8_t point[kDbPointSize], Semicircle* lat, Semicircle* lon);
uint16_t DbRecordIdent(const DbKey* key, char ident[7], Semicircle* lat, Semicircle* lon);
uint16_t DbRecordIdentOnly(const DbKey* key, char ident[7]);
void DbRecordPosition(const DbKey* key, Semicircle* lat, Semicircle* lon);
uint16_t DbRecordType(const DbKey* key);
void GenUnpk(const DbKey* key, WaypointSummary* summary);
// Text of a summary field (0 identifier, 1 name, 2 city; others empty) into `out` (outSize bytes,
// cut to fit, always NUL-terminated).
void DbSummaryText(int field, char* out, size_t outSize, const WaypointSummary* summary);
// Identifier order over at most `n` characters, by DbIdentOrderCode, ending at a NUL both share:
// the difference of the first codes that differ, else 0.
int DbIdentCompare(const char* a, const char* b, size_t n);
// A character's place in identifier order: digits after the letters, the rest by code.
inline unsigned DbIdentOrderCode(char c)
{
    const unsigned u = static_cast<unsigned char>(c);
    return u >= '0' && u <= '9' ? u + 0x31 : u;
}
void DbIntToText(char* out, int32_t value, int minimumWidth, int zeroFill);

// One entry of a nearest list (16 bytes): the record, its distance (milli-NM in the lists that
// DbNearest and DbUserNearest return; the ranking value of DbNearDistance in raw ring-search
// lists) and its position.
struct QOR_PACKED NearestEntry {
    DbKey key;
    uint32_t distance;
    int32_t lat;
    int32_t lon;
};
static_assert(sizeof(NearestEntry) == 16);

// ---- text helpers -----------------------------------------------------------------------------
// Expands a compressed database text (NUL-terminated) through the kind-20 pair table into `out`
// (outSize bytes): the expansion stops where it would no longer fit, the text always ends with a
// NUL (nothing is written when outSize is 0).
void ExpandSymbolText(const uint8_t* in, char* out, size_t outSize);
// Steps the current slot of an index descriptor by n entries, wrapping; 0 when the slot is not on
// an entry boundary.
int32_t DbStepIndex(DbIndexDesc* desc, const WaypointSummary* summary, int32_t forward, uint32_t n);

// Fills `text` with `fill` up to `width` characters and NUL-terminates it at `width` (cutting a
// longer text). The buffer holds width + 1 characters.
void DbPadText(char* text, size_t width, char fill = ' ');
