// The unit's drive "C:" on the host: the file-system calls of the unit's board (drive selection,
// current directory, one open file at a time) over one data directory of the host.
//
// A name on "C:\" maps to the data directory (the program's current directory unless the host
// sets another: the window and the headless runner set theirs, sim/ beside their own folder or
// the runner's --data; the tests their temporary folders); "\" becomes "/" and names keep their
// case. A name containing "COM" loses the first letter of that "COM" (so
// "C:\USER\COM0.DAT" is "USER/OM0.DAT"), as on the unit's host where COM names are serial devices.
// Opening creates a missing file empty and never truncates; fsOpenExisting opens only what exists,
// for reading. Only regular files open (openHostFile, hostfiles.h): whatever else stands under a
// name (a FIFO, a device, a directory) is refused at once, so no open or read of the drive waits on
// it.
// "C:\SIM.TXT" always counts as present and the other test-mode markers as absent, so the unit
// starts in its simulator mode.
//
// Threads: any thread. The shim has one open file and one current directory, so a session
// (lock, select drive, open, read or write, close, release drive, unlock) must hold the
// file-system lock (fsLock); the record files, picture and symbol readers and the audio loader
// all do. The shim's own state is also kept consistent by an internal mutex, so a caller that
// forgets the lock cannot corrupt it. The file-system lock sits inside the power-fail write lock
// ("WRLOCK"); its own state is kept under the executive's wait lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- data directory -------------------------------------------------------------------------------
// Sets the directory that "C:\" stands for (nullptr or "": the current directory).
void fsSetDataDirectory(const char* directory);
// The host path of a path relative to the data directory ("\" becomes "/").
std::string fsDataPath(const char* relative);

// ---- file-system lock -----------------------------------------------------------------------------
// Codes of the drive shim: its yes/no calls return 1 for success and 0 for failure; fsInit and
// fsClose return 0; fsOpen returns a handle or -1; reads and writes return a count.
int fsInit();                // 0
// wait != 0: waits until the lock is free and takes it (1), or returns 0 when a stop is requested
// while it waits (the wait is an executive wait: a stop ends it, tests count it as blocked);
// wait == 0: takes it if it is free (1) or returns 0.
int fsLock(int wait);
// Frees the lock; freeing a lock that nobody holds is a fault, reported to the check hook.
void fsUnlock();

// ---- session --------------------------------------------------------------------------------------
int fsBegin();                             // 1: ready
void fsEnd();
int fsSelectDrive(const char* drive);      // current directory := ".\"; 1
int fsReleaseDrive(const char* drive);     // 1
int fsChangeDirectory(const char* path);   // "C:\IMAGES": current directory := ".\IMAGES\"; 1
int fsMakeDirectory(const char* path);     // creates it when missing; 1, or 0 when it cannot

// ---- the open file ----------------------------------------------------------------------------------
// Opens `path` for reading and writing (flags and mode are not used), creating it empty when it
// does not exist. Returns a positive handle, or -1. Any file still open is closed first. Only a
// regular file opens: a FIFO, a device or a directory in its place gives -1 at once, without
// waiting and without a byte read, as a file that cannot be opened.
int fsOpen(const char* path, int flags, int mode);
// Opens `path` for reading only, and only when it is an existing regular file (a reader's open:
// nothing is created, and a file the unit may read but not write opens). The test-mode markers
// count as for fsOpen. A handle, or -1.
int fsOpenExisting(const char* path);
// Closes the open file and empties the current directory; 0.
int fsClose(int handle);
// Reads up to count bytes; the count read (0 at the end or with no open file).
uint16_t fsRead(int handle, void* buffer, uint16_t count);
// whence 0 start, 1 current, 2 end; the new position, or -1 with no open file.
long fsSeek(int handle, long offset, int whence);
// Writes count bytes; count, or 0 when no file is open or not all of them were written.
uint16_t fsWrite(int handle, const void* bytes, uint16_t count);

// Host additions for writes that must survive an interruption (record files):
// forces the open file's bytes to the disk; 1, or 0 on failure.
int fsFlush(int handle);
// Renames one name over another, replacing it in one step, and forces the directory to the
// disk; 1, or 0 on failure.
int fsRename(const char* from, const char* to);
// The last modification time of a regular file, in nanoseconds since 1970, into *nanoseconds;
// 1, or 0 when there is no regular file of that name (nothing is opened).
int fsModifiedTime(const char* path, int64_t* nanoseconds);
// Whether a write may go to `path`, checked without creating, truncating or keeping open anything
// and without waiting: 1 when nothing is there (also a symbolic link to nothing: the write itself
// then makes the file or fails), or when it is a regular file that opens for reading and writing
// as fsOpen opens it; 0 for anything else under the name (a FIFO, a device, a directory, a file
// the unit may not write, a path through something that is not a directory). The open file is
// left as it is.
int fsWritable(const char* path);
// Removes a file; 1 when it is gone (also when it never existed), 0 on failure.
int fsRemove(const char* path);

// The host path fsOpen would open for `path` with the current directory as it is now.
std::string fsHostPath(const char* path);
