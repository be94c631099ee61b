// The navigation database image on the host: discovery of the image file in the folder
// "Database" of the data directory (fsshim.h; the program's current directory by default), its
// read-only mapping, the dates of its companion ".dat" header, the translation of a database key
// (a byte offset in the image) into a pointer, and the user-waypoint work area. Discovery hands
// the mapped image and the work area to the database readers (DbSetImage, DbSetRamArea, db.h),
// which set the database flags and own the key translation; the header dates go into the
// readers' information record (g_dbInfo).
//
// Every key is checked against the mapped size: a pointer is given only for bytes that exist, so
// a crafted or truncated image never makes a reader leave the mapping. Keys from kDbRamKeyBase on
// address the user-waypoint work area, a RAM block shaped like image records, so the user
// waypoints are read through the same keys as the image's records.
//
// Threads: DbDiscover runs on the window thread during power-on, before any process reads the
// database; DbClose at power-off after the processes have stopped. In between the mapping and the
// header are read-only and read by many threads without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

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
struct DbHeaderDates {
    bool read;              // a header was found and read whole
    DbDate firstStart, firstEnd, secondStart, secondEnd;
    bool secondCycle;       // the second cycle's start year is not 1960
};

// ---- discovery and mapping --------------------------------------------------------------------------
// Finds the first file (names sorted) of "Database" matching "*.bi*" in any case, maps it
// read-only and hands it to the readers (DbSetImage: valid 1 and unavailable 0 when mapped; 0 and
// 1 when there is no image, it is empty or it cannot be mapped; initialised 1); when mapped reads
// the first "*.dat" header into g_dbInfo; allocates the user-waypoint work area.
void DbDiscover();
// Unmaps the image when one is mapped and takes it back from the readers.
void DbClose();

// Maps a whole file read-only: the view, its file descriptor and size; nullptr after the
// message "Problem with CreateFile" (cannot open, or not a regular file: openHostFile), "Problem with CreateFileMapping" (cannot size
// it, it is empty or it is too large for the database keys) or "Problem with MapViewOfFile" (cannot map).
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

// Pointer to the byte at key `offset` (offset 0: the image base; from kDbRamKeyBase on, the
// user-waypoint work area), or nullptr when there is none. The readers translate the key
// (DbKeyBytes), so this is the same checked view as theirs.
const uint8_t* DbOffsetToPointer(uint32_t offset);
const uint8_t* DbOffsetToConstPointer(uint32_t offset);

// ---- the header ----------------------------------------------------------------------------------
DbHeaderDates DbHeader();
// Writes the header into a database information record: both header-read words := 1, the four
// dates, the second-cycle word := 1 with a second cycle. Leaves the record alone when no header
// was read.
void DbCopyHeaderToInfo(DbInfo* info);

// ---- user-waypoint work area -------------------------------------------------------------------------
// One block for the user-waypoint store: u16 count, 500 slots of 27 bytes, 500 u32 keys.
// Discovery registers it with the readers as their RAM area (DbSetRamArea), keyed from
// kDbRamKeyBase (a byte's key: DbRamKey); the store keys its records in it.
constexpr size_t kDbUserAreaSize = 2 + 500 * 27 + 500 * 4;
uint8_t* DbUserArea();   // nullptr before discovery
// Frees the work area (power-off) and takes it back from the readers.
void DbFreeUserArea();
