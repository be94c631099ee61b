// Record files on the unit's drive "C:": user waypoints, the COM and NAV channel lists, the test
// log, checklists, the plan library and the active plan. Each file holds one fixed-size record
// followed by its CRC-32 (crc32.h), 4 bytes little-endian. Records that must survive an
// interrupted write are kept in two copies, <base>0.DAT and <base>1.DAT, with a one-byte selector
// file <base>.DAT (0 or 1) naming the copy last written completely:
//
//   copy file:      record (size bytes) | CRC-32 of the record (4 bytes, little-endian)
//   selector file:  0x00 or 0x01
//
// A write goes to the copy the selector does not name, is forced to the disk, and only then
// flips the selector; a read that finds the named copy damaged reads the other one. A single
// file (a numbered plan file, the test log) is written under a temporary name, forced to the
// disk and renamed over the old file, so an interrupted write leaves the previous record whole.
// Reads open a file for reading only, so a file the unit may read but not write is read; a write
// that cannot open its file for writing fails. Anything but a regular file under a record file's
// name (a FIFO, a device, a directory) is never opened, read or written: it counts as a damaged
// copy. A selector that is there but cannot be read leaves the copies' modification times to name
// the current copy (the copy written last).
//
// Threads: the owning pages' process threads (user waypoints, radio pages, checklists, flight
// plans). Every access holds the file-system lock (fsshim.h) for the whole session; writes also
// hold the power-fail write lock ("WRLOCK"), taken first. The table is written once by
// FileSystemInit; the selectors change only under the file-system lock.
//
// Codes: the record calls return 0 for success and 1 for failure; FileSystemInit returns the drive
// shim's 1 for success.
#pragma once

#include <cstdint>

enum FileId : int32_t {
    FILE_WAYPNT = 0,    // "C:\USER\WAYPNT", two copies, 13500 bytes
    FILE_COM = 1,       // "C:\USER\COM", two copies, 377 bytes
    FILE_NAV = 2,       // "C:\USER\NAV", two copies, 377 bytes
    FILE_TESTLOG = 3,   // "C:\USER\TESTLOG", single, 91 bytes
    FILE_CHKLST = 4,    // "C:\USER\CHKLST", two copies, 47676 bytes
    FILE_FP = 5,        // "C:\FP\FP0" .. "C:\FP\FP49", single each, 5600 bytes
    FILE_ACTIVE = 6,    // "C:\FP\ACTIVE", two copies, 5600 bytes
};
constexpr int32_t kRecordFileCount = 7;
// The most numbered files one entry may have (the plan library's 50); a larger count is cut to it.
constexpr uint16_t kRecordFileNumbers = 50;
constexpr uint32_t kRecordCrcSize = 4;

struct RecordFile {
    uint16_t count;          // numbered files <base><n>.<ext>, n = 0 .. count - 1; 0 for one file
    const char* base;        // name without number and extension
    const char* extension;   // "DAT"
    uint16_t size;           // record bytes, without the CRC
    int32_t twoCopies;       // 1: two copies and a selector
    uint8_t selector;        // the copy holding the current record (two-copy files)
};

// Power-on: creates "C:\USER" and "C:\FP" when missing and registers the seven files. Returns the
// drive release result (1), or 0 when a stop ended the wait for the file system.
int32_t FileSystemInit();

// Fills entry id (count at most kRecordFileNumbers); for two copies reads (or repairs) the
// selector, or takes the copy written last when the selector cannot be read; creates missing files.
void FileRecordRegister(int32_t id, uint16_t count, int32_t copies, const char* base, const char* extension,
                        uint16_t size);

// Reads the record of file id (number: the numbered file; ignored otherwise) into `record`
// (size bytes). 0: read and its CRC matches; 1: the file is missing, damaged or short (the buffer
// may have been overwritten). A two-copy file whose current copy is damaged gives the other
// copy's record when that one is good.
uint32_t FileRecordRead(int32_t id, int32_t number, void* record);

// Reads copy `copy` (0 or 1) of a two-copy file, for a caller that found the current copy's
// record unusable: 0 when that copy's CRC matches, and that copy becomes the current one (the
// next write goes over the other); 1 otherwise (also for a single file), nothing changed.
uint32_t FileRecordReadCopy(int32_t id, int32_t copy, void* record);

// Writes `record` (size bytes) and its CRC. 0: written; 1: not written (a number outside a numbered
// file's range, writing barred while the power fails, a stop while waiting for the file system, or
// the file, or a two-copy file's selector, could not be opened for writing, written or forced to
// the disk); the previous record stays readable and a two-copy file's selector stays where it was.
// Before a file is replaced it is checked without creating anything (fsWritable): a missing file
// is made only by the write itself.
int32_t FileRecordWrite(int32_t id, int32_t number, const void* record);

// The state of each record file's last write since power-on: every two-copy file and single file
// has one, and every numbered file (each plan file) its own, so that a plan file whose save failed
// stays failing until that same file is written again, whatever the other plan files do.
// Power-on (FileSystemInit) forgets earlier failures.
//
// The hook is called on the writer's thread, after the file system is released, when the state of
// one file changes: failing 1 when its write failed (not one barred while the power fails or ended
// by a stop, nor a request outside the table) and its write before had not failed; failing 0 when
// its write succeeds after failures. `number` is the numbered file's number, 0 for any other file.
// Calls of two writers may arrive in either order: a hook that must follow the state reads it
// (FileRecordFileWriteFailing) when it acts rather than trusting `failing`. nullptr: none (the
// start).
using FileWriteStateHook = void (*)(int32_t id, int32_t number, int32_t failing);
void FileRecordSetWriteStateHook(FileWriteStateHook hook);
// 1 while the last write of some file of kind id (any plan file for FILE_FP) failed, else 0 (any
// thread).
int32_t FileRecordWriteFailing(int32_t id);
// 1 while the last write of the one file (id, number) failed, else 0; number as the hook gives it
// (0 for a file that is not numbered; another number of such a file gives 0). Any thread.
int32_t FileRecordFileWriteFailing(int32_t id, int32_t number);

// Bracket every file session: lock (non-zero: take the file-system lock, waiting for it), begin,
// select the drive; and release the drive, end, unlock. Enter returns 0 when the session is open
// and 1 when a stop ended the wait for the lock (nothing begun: do not call Leave).
int32_t FileSystemEnter(int32_t lock, const char* drive);
void FileSystemLeave(const char* drive);

// A copy of entry id (tests and diagnostics); an empty entry outside 0..6.
RecordFile FileRecordEntry(int32_t id);
