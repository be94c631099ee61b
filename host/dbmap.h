// The navigation database image on the host: discovery of the image file in the folder
// "Database" of the data directory (fsshim.h; the program's current directory by default), its
// read-only mapping, the dates of its companion ".dat" header, the database flags, and the
// translation of a database key (a byte offset in the image) into a pointer.
//
// Every key is checked against the mapped size: a pointer is given only for bytes that exist, so
// a crafted or truncated image never makes a reader leave the mapping. A reader asks for the
// whole stretch it will read (DbMappedRange) or gets nullptr.
//
// Keys from kDbUserKeyBase on address the user-waypoint work area, a RAM block shaped like image
// records that discovery allocates, so the user waypoints are read through the same keys as the
// image's records.
//
// Threads: DbDiscover runs on the window thread during power-on, before any process reads the
// database; DbClose at power-off after the processes have stopped. In between the image, its
// size and the header are read-only and read by many threads without a lock; the flags are
// atomic (the database start-up sets them on its own thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- the ".dat" header --------------------------------------------------------------------------
// 32 bytes, little-endian:
//   0  4  not used
//   4  4  DbDate effective date of the first cycle
//   8  4  DbDate end of the first cycle
//  12  8  not used
//  20  4  DbDate start of the second cycle (year 1960: there is no second cycle)
//  24  4  DbDate end of the second cycle
//  28  4  not used
// A DbDate is {u16 year, byte month, byte day}.
struct DbCalendarDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
};

struct DbHeaderDates {
    bool read;              // a header was found and read whole
    DbCalendarDate firstStart, firstEnd, secondStart, secondEnd;
    bool secondCycle;       // the second cycle's start year is not 1960
};

// Where the header lands in the 45-byte database information record (DbInfo).
constexpr size_t kDbInfoSize = 45;
constexpr size_t kDbInfoHeaderRead = 17;    // u32 1 when the header was read
constexpr size_t kDbInfoHeaderRead2 = 21;   // u32 1, set with it
constexpr size_t kDbInfoFirstStart = 25;
constexpr size_t kDbInfoFirstEnd = 29;
constexpr size_t kDbInfoSecondCycle = 33;   // u32 1 when a second cycle is present
constexpr size_t kDbInfoSecondStart = 37;
constexpr size_t kDbInfoSecondEnd = 41;

// ---- what discovery found ---------------------------------------------------------------------------
// The database flags as discovery sets them: valid 1 and unavailable 0 with a mapped image, 0 and
// 1 without; initialised 1 once discovery has run. When the database readers are part of the
// build, discovery hands them the image (DbSetImage, which sets their flags the same way) and
// writes the header into their information record; from then on the readers own the flags (the
// image's own checks may clear valid).
struct DbDiscoveryFlags {
    std::atomic<int32_t> valid{0};
    std::atomic<int32_t> unavailable{1};
    std::atomic<int32_t> initialised{0};
};
const DbDiscoveryFlags& DbDiscovery();

// ---- discovery and mapping --------------------------------------------------------------------------
// Finds the first file (names sorted) of "Database" matching "*.bi*" in any case, maps it
// read-only, sets the flags (valid 1, unavailable 0 when mapped; 0 and 1 when there is no image,
// it is empty or it cannot be mapped), initialised 1; when valid reads the first "*.dat" header;
// allocates the user-waypoint work area.
void DbDiscover();
// Unmaps the image when one is mapped.
void DbClose();

// Maps a whole file read-only: the view, its file descriptor and size; nullptr after the
// message "Problem with CreateFile" (cannot open), "Problem with CreateFileMapping" (cannot size
// it, or it is empty) or "Problem with MapViewOfFile" (cannot map).
const uint8_t* DbMapFile(const char* name, int* fileHandle, size_t* mappedSize);
// Non-zero when the view was unmapped and the file closed; 0 for no view or a failure (with
// "Problem with UnmapViewOfFile" or "Problem with CloseHandle for fileH").
int32_t DbUnmapFile(const uint8_t* view, int fileHandle, size_t mappedSize);

// Message boxes of the mapping: the window installs one that shows the text with an OK button;
// by default the text goes to the report hook.
using DbMessageBox = void (*)(const char* text);
void DbSetMessageBox(DbMessageBox box);

// ---- the mapped image ----------------------------------------------------------------------------
const uint8_t* DbMappedBase();   // nullptr when no image is mapped
size_t DbMappedSize();           // 0 when no image is mapped
const char* DbMappedName();      // file name of the mapped image ("" when none)

// Pointer to `length` bytes at key `offset`, or nullptr unless all of them lie inside the image
// (or inside the user-waypoint work area).
const uint8_t* DbMappedRange(uint32_t offset, uint32_t length);
// Pointer to the byte at key `offset` (offset 0: the image base), or nullptr when there is none.
const uint8_t* DbOffsetToPointer(uint32_t offset);
const uint8_t* DbOffsetToConstPointer(uint32_t offset);

// ---- the header ----------------------------------------------------------------------------------
DbHeaderDates DbHeader();
// Writes the header fields into a DbInfo record (kDbInfoSize bytes): bytes 17 and 21 := 1, the
// four dates, byte 33 := 1 with a second cycle. Leaves the record alone when no header was read.
void DbCopyHeaderToInfo(uint8_t* dbInfo);

// ---- user-waypoint work area -------------------------------------------------------------------------
// One block for the user-waypoint store: u16 count, 500 slots of 27 bytes, 500 u32 keys.
constexpr size_t kDbUserAreaSize = 2 + 500 * 27 + 500 * 4;
constexpr uint32_t kDbUserKeyBase = 0xF0000000u;   // images are smaller than this
uint8_t* DbUserArea();                              // nullptr before discovery
// Key of a byte of the work area (kDbUserKeyBase + its offset); 0 for a pointer outside it.
uint32_t DbUserAreaKey(const uint8_t* p);
// Frees the work area (power-off).
void DbFreeUserArea();
