// Files of the host read or written whole, by the unit and by the shell: the one open of a host
// file that never waits, the read of a whole file through it, the write of a whole buffer to a
// descriptor, and the one replace of a whole file (the pictures, the screen shots, the settings
// file). Readers of drive C:, the database image and its header, the settings file and the bezel
// picture open through it; everything the host writes whole is replaced through it.
//
// The open never waits (a FIFO's open for reading would wait for a writer, a device's for its
// line), examines the descriptor it opened, and closes anything but a regular file within the bound
// before a byte of it is read or written; what is read is what was checked, nothing is opened a
// second time by name.
//
// A replace never writes into the file it replaces: the new contents go to a new file beside it
// (the target's name followed by ".<pid>.<n>.new"), forced to the disk and renamed over it, so
// that a write that fails part-way (a full disk) leaves the old file whole, and a reader holding
// the old file open keeps reading the old bytes. A symbolic link is followed (the file it points
// to is replaced, the link stays), unless another user owns it and it lies in a folder others may
// write to (a sticky folder open to everyone, as /tmp is, a folder of a group, or another user's):
// such a link is refused, since whoever planted it chose what would be written over. The caller's
// own links, and root's, are followed wherever they are. A hard link is split (the other names
// keep the old file). The new file keeps the old one's owner, group and permission bits; when it
// cannot (another user's file), or the old file may not be written by this process, or it is no
// regular file, nothing is replaced. A new file is locked (flock) from its making to its rename:
// shared while it is written and while its change waits, exclusive while its change tries or
// holds the file's lock (so that a waiter can tell a change being renamed, however slowly, from
// another program holding the file). New files whose lock nobody holds, left beside the target by a
// replace cut short, are removed by the next replace of that target; the process id in the name
// is not asked (it may name another process, or none, in another pid namespace).
//
// Every descriptor opened or copied here is close-on-exec: a program started meanwhile holds none
// of the locks.
//
// Threads: any thread. No state but a counter for the names of the new files (and the test steps).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

struct stat;

enum class HostFileVerdict : uint8_t {
    Usable,         // a regular file within the bound (open, or read whole)
    Missing,        // nothing under the name (or a folder on the way is missing)
    NotRegular,     // a FIFO, a device, a folder, a socket
    TooLarge,       // a regular file over the bound
    Inaccessible,   // there, but the open, the examination or the read failed (no permission, a link
                    // loop, an I/O error, a file that shrank while read); errno tells which
};

// Opens the host path `path` for writing (an output appended to, a file made) with `flags`
// (O_WRONLY or O_RDWR, and O_CREAT, O_APPEND, O_NONBLOCK, O_NOCTTY as the caller needs; a missing
// file made with `mode` less the umask), following its symbolic links as replaceHostFile does: a
// link another user owns in a folder others may write to is refused, the caller's own links and
// root's are followed, and the name the chain ends on is opened without following a link there
// (O_NOFOLLOW), so that a link put there after the look is looked at again, not written through. A
// link of /proc (/dev/stdout names one) is left to the kernel to follow, so that a device, a FIFO,
// a terminal or a pipe opens as it always has. The descriptor (close-on-exec, for the caller to
// close), with the name it opened in *opened when given (also the name an open that failed tried);
// -1 with errno set (EPERM for a refused link) and the reason in *why when given: "a symbolic link
// of another user in a folder others may write to" (preceded by the link's name and "is" when it
// is a later link of the chain), or the system's text.
int openHostOutput(const char* path, int flags, mode_t mode, std::string* opened, std::string* why);

// Opens the host path `path`, following links, with `flags` (O_RDONLY, O_WRONLY or O_RDWR; with
// O_CREAT a missing file is made with mode 0644 less the umask); one opened for writing through
// openHostOutput (a link another user planted is refused: Inaccessible, errno EPERM). Usable: *fd
// is the open descriptor, in blocking mode, close-on-exec, for the caller to close, and *size the
// file's size (at most `maxBytes`). Any other verdict: *fd is -1 and nothing stays open.
HostFileVerdict openHostFile(const char* path, int flags, uint64_t maxBytes, int* fd, uint64_t* size);
// Reads the whole of the regular file `path` of at most `maxBytes` bytes into `bytes` through one
// descriptor from openHostFile. Usable when it was read whole; `bytes` is empty for every other
// verdict.
HostFileVerdict readHostFile(const char* path, uint64_t maxBytes, std::string* bytes);
// Writes all `count` bytes to the descriptor `fd`, going on after an interrupted or partial write;
// false with errno set (EIO for a write that wrote nothing) when they could not all be written.
bool writeHostBytes(int fd, const void* bytes, size_t count);
// A lock (flock) tried without waiting: taken, held by another, or not to be had on this file
// system (which has no such locks). An interrupted try is tried again.
enum class HostLockTry : uint8_t { Taken, Busy, NoLocks };
HostLockTry hostTryLock(int fd, int operation);
// Whether two examinations are of the same file or folder (device and inode).
bool hostSameFile(const struct stat& a, const struct stat& b);
// The folder that holds the host path `path` ("." for a bare name, "/" for a name at the root).
std::string hostFolderOf(const std::string& path);
// Forces the folder that holds `path` to the disk, so that a rename inside it lasts.
void flushHostFolderOf(const std::string& path);
// Why a file with that verdict is not read, for a message: "not a regular file", "larger than
// 1048576 bytes", "cannot be read", "missing"; empty for Usable.
std::string hostFileProblem(HostFileVerdict verdict, uint64_t maxBytes);
// The same, with the system's words (errno, taken at once after the open) for a file that could
// not be opened or examined.
std::string hostFileRefusal(HostFileVerdict verdict, uint64_t maxBytes);

// Replaces the host file `path` with `count` bytes in one step (see above); a missing file is
// made (mode 0666 less the umask) in its folder, which must exist. False, with nothing replaced,
// when it could not be done, with the reason in `*why` when given: "not a regular file", "its
// owner and group cannot be kept: ...", "a symbolic link of another user in a folder others may
// write to" (preceded by the link's name and "is" when it is a later link of the chain), or the
// system's text ("Permission denied" for a file this process may not write, "No space left on
// device", ...).
bool replaceHostFile(const char* path, const void* bytes, size_t count, std::string* why = nullptr);

// A change of a whole file: from its `current` contents (empty for a missing file) makes the
// `next` ones; false refuses the change, with the reason in `*why`.
using HostFileChange = std::function<bool(const std::string& current, std::string* next, std::string* why)>;

// Replaces the host file `path` with what `change` makes of its contents, as replaceHostFile does,
// so that changes made at once by several processes (or threads) each start from the contents the
// one before left: the file is opened without waiting and read, the new contents are written beside
// it, and the new file is renamed over it only when the name still holds the file as it was read,
// checked and renamed under a lock on that file (flock, held for the check and the rename alone,
// never while a disk is flushed; not waited for, but tried again while another holds it and the
// name still holds the file). Another change holding it is waited for however long its rename
// takes (a slow or busy disk); anything else holding it, for about two seconds
// (kHostFileLockBound), after which the change gives up. When another changed or replaced the file
// meanwhile, the change is made again on what that one left, so `change` may be called more than
// once. A missing file is made only when nobody made it meanwhile. A file that is no regular file,
// is larger than `maxBytes`, cannot be read or written, stays locked by another, or whose next
// contents would be larger than `maxBytes` is left as it is. True when replaced; false with the
// reason in `*why` when given ("not a regular file", "larger than N bytes", "the result would be
// larger than N bytes", "locked by another program", "the file kept changing while it was saved",
// the reason `change` gave, or the system's text).
bool changeHostFile(const char* path, uint64_t maxBytes, const HostFileChange& change, std::string* why = nullptr);

// How long a change waits for a lock held by a program that is not another change being renamed.
inline constexpr std::chrono::milliseconds kHostFileLockBound{2000};

// For tests: steps of the replaces and changes, each called on the thread that replaces or
// changes, with the name concerned (links followed). Empty functions (the default) call nothing.
struct HostFileChangeSteps {
    // A change's new file is written beside the file read, just before the lock of that file is
    // tried.
    std::function<void(const std::string& target)> beforeLock;
    // A change's try found the lock held by another while the name still held the file read; the
    // change pauses, then tries again.
    std::function<void(const std::string& target)> whileHeld;
    // A change whose try found the lock held is past the bound, and is about to look whether
    // another change is renaming the file (before it tries the lock again).
    std::function<void(const std::string& target)> beforeRenamingLook;
    // A change holds the lock of the file read, has found the name still holding it as it was
    // read, and is about to rename its new file over it.
    std::function<void(const std::string& target)> beforeRename;
    // A new file is renamed over the target, where the folder is forced to the disk (by
    // replaceHostFile too).
    std::function<void(const std::string& target)> atFolderFlush;
    // A new file `made` has just been made, before its lock is taken.
    std::function<void(const std::string& made)> beforeNewFileLock;
    // A sweep holds the lock of a new file `stale` that it is about to remove.
    std::function<void(const std::string& stale)> sweepLocked;
    // The clock the lock's bound is measured on (the steady clock when empty).
    std::function<std::chrono::steady_clock::time_point()> now;
};
// Installs `steps` for the replaces and changes that start after it.
void setHostFileChangeSteps(HostFileChangeSteps steps);

// One file of replaceHostFiles: its path and its new contents.
struct HostFileContents {
    const char* path;
    const void* bytes;
    size_t count;
};

// Replaces the `count` host files `files` together, each as replaceHostFile replaces one (links
// followed, owner, group and permission bits kept, the same refusals), so that they change all or
// none: every new file is written beside its target first, and only when all are written are they
// put in place, each exchanged with the file it replaces (renameat2 RENAME_EXCHANGE); when one
// cannot be put in place, those before it are exchanged back and the old files stand as they were.
// A file system that cannot exchange two names (no RENAME_EXCHANGE) renames them one after the
// other and cannot put one back. False, with the index of the file that failed in *failed and the
// reason in *why, when they were not replaced.
bool replaceHostFiles(const HostFileContents* files, size_t count, size_t* failed, std::string* why);
