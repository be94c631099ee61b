// Files of the host read or written whole (see hostfiles.h). State: the counter of new files'
// names, the test steps.
#include "hostfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The pause between two tries of a lock another holds.
constexpr std::chrono::milliseconds kLockPause{1};
// How often a change starts again when another changed the file meanwhile.
constexpr int kChangeRounds = 100;
// How many names a new file tries before it gives up (another process's file of the same name).
constexpr int kNewNameTries = 100;

// The file system of /proc (statfs's f_type), whose links only the kernel follows.
constexpr decltype(statfs::f_type) kProcFileSystem = 0x9fa0;

std::atomic<uint64_t> g_nextNew{0};

// The test steps, read once by each replace or change (no copy of them, no lock, on each try).
std::atomic<std::shared_ptr<const HostFileChangeSteps>> g_steps;

using Steps = std::shared_ptr<const HostFileChangeSteps>;

// Calls the test step `which` of `steps`, if one is set, with `name`.
void step(const Steps& steps, std::function<void(const std::string&)> HostFileChangeSteps::*which,
          const std::string& name)
{
    if (steps && (*steps).*which) ((*steps).*which)(name);
}

std::chrono::steady_clock::time_point now(const Steps& steps)
{
    return steps && steps->now ? steps->now() : std::chrono::steady_clock::now();
}

std::string systemText(int error) { return std::strerror(error); }

void setWhy(std::string* why, std::string text)
{
    if (why) *why = std::move(text);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads `size` bytes from the start of the open file `fd` into `bytes`; false when fewer came.
bool readWhole(int fd, uint64_t size, std::string* bytes)
{
    bytes->resize(static_cast<size_t>(size));
    errno = 0;
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == bytes->size()) return true;
    bytes->clear();
    if (errno == 0) errno = EIO;
    return false;
}

// Whether a write through the symbolic link `link` (examined as `st`) would go where another user
// chose: the link is neither this user's nor root's, and its folder is open to others (writable by
// its group or by everyone, sticky or not, or another user's folder). Such a link in /tmp, say,
// could name any file this user may write.
bool plantedLink(const std::string& link, const struct stat& st)
{
    const uid_t me = ::geteuid();
    if (st.st_uid == me || st.st_uid == 0) return false;
    struct stat folder {};
    if (::stat(hostFolderOf(link).c_str(), &folder) != 0) return true;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (folder.st_uid != me && folder.st_uid != 0);
}

// The name a write to `path` lands on: `path` itself, or the end of the chain of symbolic links
// that starts there (which need not exist). *st is what stands there when *exists. False, with the
// reason in *why, when the chain cannot be followed (a loop, a link that cannot be read, a folder
// that cannot be searched) or must not be (a link another user planted, plantedLink). Each link is
// examined and read through one descriptor of it, so what is judged is what is followed. With
// `kernelLink`, a link of /proc (/proc/self/fd/1, which /dev/stdout names) ends the chain: what it
// reads as ("pipe:[123]") need not be a name, and only the kernel can follow it to the file it
// stands for; *kernelLink tells whether the chain ended so (*target is then that link).
bool followLinks(const std::string& path, std::string* target, struct stat* st, bool* exists, std::string* why,
                 bool* kernelLink = nullptr)
{
    if (kernelLink) *kernelLink = false;
    constexpr int kMaxLinks = 40;   // as the kernel's own limit
    std::string name = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (::lstat(name.c_str(), st) != 0) {
            if (const int error = errno; error != ENOENT) {
                setWhy(why, systemText(error));
                errno = error;
                return false;
            }
            *exists = false;
            *target = name;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            *target = name;
            return true;
        }
        const int link = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        char to[PATH_MAX];
        ssize_t n = -1;
        int error = ENAMETOOLONG;
        if (link < 0 || ::fstat(link, st) != 0) {
            error = errno;
        } else if (S_ISLNK(st->st_mode) && plantedLink(name, *st)) {
            ::close(link);
            setWhy(why, (name == path ? std::string("a") : name + " is a") +
                            " symbolic link of another user in a folder others may write to");
            errno = EPERM;
            return false;
        } else if (struct statfs fs {}; kernelLink && S_ISLNK(st->st_mode) && ::fstatfs(link, &fs) == 0 &&
                                          fs.f_type == kProcFileSystem) {
            ::close(link);
            *kernelLink = true;
            *exists = true;
            *target = name;
            return true;
        } else {
            n = ::readlinkat(link, "", to, sizeof to);
            if (n < 0) error = errno;
        }
        if (link >= 0) ::close(link);
        if (n < 0 && error == EINVAL) continue;   // no longer a link: examined again
        if (n <= 0 || static_cast<size_t>(n) >= sizeof to) {
            error = n < 0 ? error : ENAMETOOLONG;
            setWhy(why, systemText(error));
            errno = error;
            return false;
        }
        name = to[0] == '/' ? std::string(to, static_cast<size_t>(n))
                            : hostFolderOf(name) + '/' + std::string(to, static_cast<size_t>(n));
    }
    setWhy(why, systemText(ELOOP));
    errno = ELOOP;
    return false;
}

// A new file beside a target, its lock (flock) held from its making until it is renamed or removed,
// so that a sweep of the new files ended processes left (removeStaleNewFiles) never takes one in
// use: shared while it is written and while its change waits, exclusive while its change tries and
// holds the lock of the file it replaces (anotherChangeRenaming). Lets go of the lock when it ends.
struct NewFile {
    std::string name;
    int lock = -1;   // a descriptor of the file, its lock held

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { release(); }
    void release()
    {
        if (lock >= 0) ::close(lock);
        lock = -1;
    }
    // Holds the lock exclusive (`exclusive`) or shared again. A change from shared to exclusive
    // waits for a waiter's look (anotherChangeRenaming) to end; a sweep may take the file in that
    // moment, which stillMine tells.
    void hold(bool exclusive) const
    {
        while (::flock(lock, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    // Whether the file is still there under its name (a sweep removes it under its own lock).
    bool stillMine() const
    {
        struct stat st {};
        return ::fstat(lock, &st) == 0 && st.st_nlink > 0;
    }
};

// Takes the shared lock of the new file just made open as `fd`, without waiting: false when a
// sweep of another process had it, or removed the file, before it could be taken. A file system
// without such locks counts as taken (its sweeps cannot take one either).
bool lockNewFile(int fd)
{
    const HostLockTry lock = hostTryLock(fd, LOCK_SH);
    if (lock == HostLockTry::Busy) return false;
    struct stat st {};
    return lock == HostLockTry::NoLocks || (::fstat(fd, &st) == 0 && st.st_nlink > 0);
}

// Writes `count` bytes into a new file beside `target`, forced to the disk, and keeps its lock in
// *made (its name there too). With `old` (the file it will replace) the new file gets old's owner,
// group and permission bits, or is not made; without, mode 0666 less the umask. False, with
// nothing left behind and the reason in *why.
bool writeNewFileBeside(const Steps& steps, const std::string& target, const struct stat* old, const void* bytes,
                        size_t count, NewFile* made, std::string* why)
{
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < kNewNameTries && fd < 0; ++attempt) {
        made->name = target + '.' + std::to_string(::getpid()) + '.' + std::to_string(g_nextNew.fetch_add(1)) + ".new";
        fd = ::open(made->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, old ? 0600 : 0666);
        if (fd < 0) {
            error = errno;
            if (error != EEXIST) break;
            continue;
        }
        step(steps, &HostFileChangeSteps::beforeNewFileLock, made->name);
        if (!lockNewFile(fd)) {
            ::close(fd);   // a sweep has it (and removes it): another name
            fd = -1;
            error = EEXIST;
        }
    }
    if (fd < 0) {
        setWhy(why, systemText(error));
        return false;
    }
    bool ok = true;
    made->lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);   // holds the lock once the written descriptor is closed
    if (made->lock < 0) {
        setWhy(why, systemText(errno));
        ok = false;
    }
    if (ok && old) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            setWhy(why, systemText(errno));
            ok = false;
        } else if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
                   ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            setWhy(why, "its owner and group cannot be kept: " + systemText(errno));
            ok = false;
        }
        // Permission bits only (no set-user-ID bit is carried over); a file system without them
        // keeps its own.
        if (ok) (void)::fchmod(fd, old->st_mode & 0777);
    }
    if (ok && !(writeHostBytes(fd, bytes, count) && ::fsync(fd) == 0)) {
        setWhy(why, systemText(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        setWhy(why, systemText(errno));
        ok = false;
    }
    if (!ok) {
        ::unlink(made->name.c_str());
        made->release();
    }
    return ok;
}

// Whether `entry` is a new file's name beside `target`: "<target>.<pid>.<n>.new".
bool isNewFileName(std::string_view entry, std::string_view target)
{
    constexpr std::string_view kSuffix = ".new";
    if (entry.size() <= target.size() + 1 + kSuffix.size() || entry.substr(0, target.size()) != target ||
        entry[target.size()] != '.' || entry.substr(entry.size() - kSuffix.size()) != kSuffix)
        return false;
    const std::string_view middle = entry.substr(target.size() + 1, entry.size() - target.size() - 1 - kSuffix.size());
    const size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || dot + 1 == middle.size() ||
        middle.size() - dot - 1 > 20)
        return false;
    for (size_t i = 0; i < middle.size(); ++i) {
        if (i != dot && (middle[i] < '0' || middle[i] > '9')) return false;
    }
    return true;
}

// Opens the regular file `name` of the open folder `in` for a lock (never following a link,
// never waiting, never a FIFO or a device); -1 when it is none or cannot be opened.
int openForLock(int in, const char* name)
{
    struct stat st {};
    if (::fstatat(in, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(in, name, O_RDONLY | kOpen);
    if (fd < 0) fd = ::openat(in, name, O_WRONLY | kOpen);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);   // another came under the name meanwhile
        fd = -1;
    }
    return fd;
}

// Calls `each(in, name)` with every new file's name beside `target`, `in` being a descriptor of the
// folder for the *at calls.
template <class Each>
void forEachNewFile(const std::string& target, const Each& each)
{
    DIR* folder = ::opendir(hostFolderOf(target).c_str());
    if (!folder) return;
    const std::string name = nameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        if (isNewFileName(entry->d_name, name)) each(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
}

// Removes the regular file `name` of the open folder `in` unless a process holds its lock (taken
// without waiting; a file that cannot be opened to take it, or on a file system without such
// locks, stays), and only when the name still holds the file whose lock was taken. Anything else
// under the name (a link, a FIFO: no replace makes one) stays as it is.
void removeUnlessHeld(const Steps& steps, const std::string& folder, int in, const char* name)
{
    const int fd = openForLock(in, name);
    if (fd < 0) return;
    if (hostTryLock(fd, LOCK_EX) == HostLockTry::Taken) {
        step(steps, &HostFileChangeSteps::sweepLocked, folder + '/' + name);
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::fstatat(in, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            hostSameFile(locked, named))
            (void)::unlinkat(in, name, 0);
    }
    ::close(fd);
}

// Removes the new files beside `target` that no process uses (a replace cut short between its
// write and its rename): those whose lock nobody holds. A process id would not tell: the one in the
// name may name another process, or none, in another pid namespace.
void removeStaleNewFiles(const Steps& steps, const std::string& target)
{
    const std::string folder = hostFolderOf(target);
    forEachNewFile(target, [&](int in, const char* name) { removeUnlessHeld(steps, folder, in, name); });
}

// Whether another change of `target` holds its new file's lock exclusive (it tries, or holds, the
// lock of the file it replaces): a change whose rename a slow disk holds up. `mine` is this
// change's own new file.
bool anotherChangeRenaming(const std::string& target, const std::string& mine)
{
    const std::string own = nameOf(mine);
    bool renaming = false;
    forEachNewFile(target, [&](int in, const char* name) {
        if (renaming || own == name) return;
        const int fd = openForLock(in, name);
        if (fd < 0) return;
        switch (hostTryLock(fd, LOCK_SH)) {
        case HostLockTry::Busy: renaming = true; break;
        case HostLockTry::Taken: ::flock(fd, LOCK_UN); break;
        case HostLockTry::NoLocks: break;
        }
        ::close(fd);
    });
    return renaming;
}

// Renames `from` to `to` unless something is there already: false with errno EEXIST then. A file
// system that cannot refuse to replace in the rename itself is asked through a hard link.
bool renameUnlessThere(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Forces the folder of `target` to the disk once a new file is renamed over it.
void flushFolderAfterRename(const Steps& steps, const std::string& target)
{
    step(steps, &HostFileChangeSteps::atFolderFlush, target);
    flushHostFolderOf(target);
}

enum class Lock : uint8_t {
    Taken,      // held now (or the file system has no such locks)
    Replaced,   // the name no longer holds the file: another replaced it meanwhile
    Held,       // another held it beyond the bound, while the name still held the file
};

// Takes the lock of the open file `fd` (`read` its examination) without waiting on it, trying again
// while another holds it, as long as the name `target` still holds that file: a holder that has
// replaced the file already (and is still forcing its folder to the disk, say) guards nothing this
// change could still rename over, so the change goes round again on the file that holder left
// rather than waiting for it. Each try is made with the new file `mine` held exclusive, so that
// while this change holds the lock it is seen renaming (anotherChangeRenaming); between tries it is
// shared again. Another change renaming is waited for however long it takes; any other holder for
// kHostFileLockBound.
// Past the bound the look for a change renaming comes before the try and the look at the name: a
// change keeps its new file's name held exclusive for as long as it holds the lock, and lets go of
// that name only by renaming it over the file (which the look at the name then sees) or after it
// has let go of the lock (which the try then takes). Looked at after them, a rename ending in
// between would pass for a foreign holder, and the change would give up on a file just saved.
Lock lockWhileNamed(const Steps& steps, int fd, const struct stat& read, const std::string& target,
                    const NewFile& mine)
{
    const auto deadline = now(steps) + kHostFileLockBound;
    for (;;) {
        bool mayGiveUp = false;
        if (now(steps) >= deadline) {
            step(steps, &HostFileChangeSteps::beforeRenamingLook, target);
            mayGiveUp = !anotherChangeRenaming(target, mine.name);
        }
        mine.hold(true);
        if (hostTryLock(fd, LOCK_EX) != HostLockTry::Busy) return Lock::Taken;
        mine.hold(false);
        struct stat named {};
        if (::stat(target.c_str(), &named) != 0 || !hostSameFile(read, named)) return Lock::Replaced;
        if (mayGiveUp) return Lock::Held;
        step(steps, &HostFileChangeSteps::whileHeld, target);
        std::this_thread::sleep_for(kLockPause);
    }
}

std::string largerThan(uint64_t maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

enum class Round : uint8_t { Replaced, Failed, Again };

// Whether the file under the name is still the one `read` describes, as it was: the same file,
// neither written nor changed since.
bool stillAsRead(const struct stat& read, const struct stat& named)
{
    return hostSameFile(read, named) && read.st_size == named.st_size && read.st_mtim.tv_sec == named.st_mtim.tv_sec &&
           read.st_mtim.tv_nsec == named.st_mtim.tv_nsec && read.st_ctim.tv_sec == named.st_ctim.tv_sec &&
           read.st_ctim.tv_nsec == named.st_ctim.tv_nsec;
}

// Makes the next contents from `current` into a new file beside `target` (with the owner, group and
// permission bits of `old` when given), its lock held in *temporary.
bool writeChange(const Steps& steps, const std::string& target, const struct stat* old, const std::string& current,
                 uint64_t maxBytes, const HostFileChange& change, NewFile* temporary, std::string* why)
{
    std::string next;
    if (!change(current, &next, why)) return false;
    if (next.size() > maxBytes) {
        setWhy(why, "the result would be " + largerThan(maxBytes));
        return false;
    }
    return writeNewFileBeside(steps, target, old, next.data(), next.size(), temporary, why);
}

// Makes the missing file `target` from a change of no contents, unless another made it meanwhile.
Round makeMissing(const Steps& steps, const std::string& target, uint64_t maxBytes, const HostFileChange& change,
                  std::string* why)
{
    NewFile temporary;
    if (!writeChange(steps, target, nullptr, std::string(), maxBytes, change, &temporary, why)) return Round::Failed;
    if (renameUnlessThere(temporary.name, target)) {
        temporary.release();   // the lock of the file now under the target's name
        flushFolderAfterRename(steps, target);
        return Round::Replaced;
    }
    const int error = errno;
    ::unlink(temporary.name.c_str());
    if (error == EEXIST) return Round::Again;   // made meanwhile: its contents count
    setWhy(why, systemText(error));
    return Round::Failed;
}

// One round of changeHostFile on the name `target` (links followed). The new contents are made and
// written beside the file without any lock; the lock is held only to check that the name still
// holds the file as it was read and to rename the new file over it, so that a change made meanwhile
// by another is never lost (this round is then made again on the file it left) and a holder of the
// lock is waited for no longer than a rename takes: the folder is forced to the disk, and the new
// files of ended processes swept, after it is let go.
Round changeOnce(const Steps& steps, const std::string& target, bool exists, uint64_t maxBytes,
                 const HostFileChange& change, std::string* why)
{
    if (!exists) return makeMissing(steps, target, maxBytes, change, why);
    int fd = -1;
    uint64_t size = 0;
    const HostFileVerdict verdict = openHostFile(target.c_str(), O_RDWR, maxBytes, &fd, &size);
    if (verdict == HostFileVerdict::Missing) return Round::Again;
    if (verdict != HostFileVerdict::Usable) {
        setWhy(why, hostFileRefusal(verdict, maxBytes));
        return Round::Failed;
    }
    struct Closer {
        int fd;
        void close()   // also lets go of the lock
        {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        ~Closer() { close(); }
    } closer{fd};
    struct stat read {};
    std::string current;
    if (::fstat(fd, &read) != 0 || !readWhole(fd, size, &current)) {
        setWhy(why, systemText(errno));
        return Round::Failed;
    }
    NewFile temporary;
    if (!writeChange(steps, target, &read, current, maxBytes, change, &temporary, why)) return Round::Failed;
    step(steps, &HostFileChangeSteps::beforeLock, target);
    Round round = Round::Replaced;
    struct stat named {};
    switch (lockWhileNamed(steps, fd, read, target, temporary)) {
    case Lock::Taken:
        if (!temporary.stillMine() || ::stat(target.c_str(), &named) != 0 || !stillAsRead(read, named)) {
            round = Round::Again;   // a sweep took the new file, or another changed the file
            break;
        }
        step(steps, &HostFileChangeSteps::beforeRename, target);
        if (::rename(temporary.name.c_str(), target.c_str()) != 0) {
            setWhy(why, systemText(errno));
            round = Round::Failed;
        }
        break;
    case Lock::Replaced: round = Round::Again; break;
    case Lock::Held:
        setWhy(why, "locked by another program");
        round = Round::Failed;
        break;
    }
    // The file's lock goes before the new file's, and before its name when it was not renamed: a
    // waiter that no longer sees this change renaming finds the lock free (anotherChangeRenaming).
    closer.close();
    if (round != Round::Replaced) ::unlink(temporary.name.c_str());
    temporary.release();
    if (round != Round::Replaced) return round;
    flushFolderAfterRename(steps, target);
    removeStaleNewFiles(steps, target);
    return Round::Replaced;
}

}  // namespace

bool hostSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

HostLockTry hostTryLock(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return HostLockTry::Taken;
        if (errno != EINTR) return errno == EWOULDBLOCK ? HostLockTry::Busy : HostLockTry::NoLocks;
    }
}

int openHostOutput(const char* path, int flags, mode_t mode, std::string* opened, std::string* why)
{
    if (!path || !*path) {
        errno = ENOENT;
        setWhy(why, systemText(ENOENT));
        return -1;
    }
    // A link made at the end of the chain between its look and the open fails the open (ELOOP):
    // the chain is then looked at again, and a planted one refused.
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string target;
        struct stat st {};
        bool exists = false;
        bool kernelLink = false;
        if (!followLinks(path, &target, &st, &exists, why, &kernelLink)) return -1;
        if (opened) *opened = target;
        const int fd = ::open(target.c_str(), flags | O_CLOEXEC | (kernelLink ? 0 : O_NOFOLLOW), mode);
        if (fd >= 0) return fd;
        const int error = errno;
        if (error != ELOOP || kernelLink) {
            setWhy(why, systemText(error));
            errno = error;
            return -1;
        }
    }
    setWhy(why, systemText(ELOOP));
    errno = ELOOP;
    return -1;
}

HostFileVerdict openHostFile(const char* path, int flags, uint64_t maxBytes, int* fd, uint64_t* size)
{
    *fd = -1;
    *size = 0;
    if (!path || !*path) {
        errno = ENOENT;
        return HostFileVerdict::Missing;
    }
    // What may be written is opened as every output is, never through a planted link.
    const int how = flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int opened = (flags & O_ACCMODE) == O_RDONLY ? ::open(path, how, 0644)
                                                        : openHostOutput(path, how, 0644, nullptr, nullptr);
    if (opened < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return HostFileVerdict::Missing;
        // A FIFO opened for writing with nobody reading, or a device that cannot open at once.
        return errno == ENXIO || errno == EISDIR ? HostFileVerdict::NotRegular : HostFileVerdict::Inaccessible;
    }
    struct stat st {};
    HostFileVerdict verdict = HostFileVerdict::Usable;
    int error = 0;
    if (::fstat(opened, &st) != 0) {
        error = errno;
        verdict = HostFileVerdict::Inaccessible;
    } else if (!S_ISREG(st.st_mode)) {
        verdict = HostFileVerdict::NotRegular;
    } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        verdict = HostFileVerdict::TooLarge;
    } else {
        // A regular file is read and written with ordinary blocking calls.
        const int mode = ::fcntl(opened, F_GETFL);
        if (mode < 0 || ::fcntl(opened, F_SETFL, mode & ~O_NONBLOCK) != 0) {
            error = errno;
            verdict = HostFileVerdict::Inaccessible;
        }
    }
    if (verdict != HostFileVerdict::Usable) {
        ::close(opened);
        errno = error;
        return verdict;
    }
    *fd = opened;
    *size = static_cast<uint64_t>(st.st_size);
    return verdict;
}

HostFileVerdict readHostFile(const char* path, uint64_t maxBytes, std::string* bytes)
{
    bytes->clear();
    int fd = -1;
    uint64_t size = 0;
    const HostFileVerdict verdict = openHostFile(path, O_RDONLY, maxBytes, &fd, &size);
    if (verdict != HostFileVerdict::Usable) return verdict;
    const bool whole = readWhole(fd, size, bytes);
    const int error = errno;
    ::close(fd);
    errno = error;
    return whole ? verdict : HostFileVerdict::Inaccessible;
}

bool writeHostBytes(int fd, const void* bytes, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, in, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        in += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

std::string hostFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void flushHostFolderOf(const std::string& path)
{
    const int folder = ::open(hostFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    (void)::fsync(folder);
    ::close(folder);
}

std::string hostFileRefusal(HostFileVerdict verdict, uint64_t maxBytes)
{
    return verdict == HostFileVerdict::Inaccessible ? systemText(errno) : hostFileProblem(verdict, maxBytes);
}

std::string hostFileProblem(HostFileVerdict verdict, uint64_t maxBytes)
{
    switch (verdict) {
    case HostFileVerdict::NotRegular: return "not a regular file";
    case HostFileVerdict::TooLarge: return largerThan(maxBytes);
    case HostFileVerdict::Inaccessible: return "cannot be read";
    case HostFileVerdict::Missing: return "missing";
    case HostFileVerdict::Usable: break;
    }
    return {};
}

namespace {

// One file a replace puts in place: the name it lands on, whether a file stood there, the new file
// beside it and, once put in place, how.
struct PairedFile {
    std::string target;
    bool existed = false;
    NewFile made;
    bool placed = false;
    bool exchanged = false;   // the old file under the new file's name, to put back or remove
};

// Examines what stands under `path` and writes the new file beside it. A file this process may not
// write is refused here, through a descriptor opened for writing without waiting, before anything
// is made.
bool prepareReplace(const Steps& steps, const HostFileContents& file, PairedFile* p, std::string* why)
{
    if (!file.path || !*file.path) {
        setWhy(why, systemText(ENOENT));
        return false;
    }
    struct stat st {};
    if (!followLinks(file.path, &p->target, &st, &p->existed, why)) return false;
    if (p->existed) {
        int fd = -1;
        uint64_t size = 0;
        const HostFileVerdict verdict = openHostFile(p->target.c_str(), O_WRONLY, UINT64_MAX, &fd, &size);
        if (verdict == HostFileVerdict::Missing) {
            p->existed = false;
        } else if (verdict != HostFileVerdict::Usable) {
            setWhy(why, hostFileRefusal(verdict, UINT64_MAX));
            return false;
        }
        if (fd >= 0) {
            const bool examined = ::fstat(fd, &st) == 0;
            const int error = errno;
            ::close(fd);
            if (!examined) {
                setWhy(why, systemText(error));
                return false;
            }
        }
    }
    return writeNewFileBeside(steps, p->target, p->existed ? &st : nullptr, file.bytes, file.count, &p->made, why);
}

// After a replace: the folder to the disk, then the new files of saves that did not end.
void finishReplace(const Steps& steps, const std::string& target)
{
    flushFolderAfterRename(steps, target);
    removeStaleNewFiles(steps, target);
}

}  // namespace

bool replaceHostFile(const char* path, const void* bytes, size_t count, std::string* why)
{
    const Steps steps = g_steps.load();
    PairedFile p;
    if (!prepareReplace(steps, HostFileContents{path, bytes, count}, &p, why)) return false;
    if (::rename(p.made.name.c_str(), p.target.c_str()) != 0) {
        setWhy(why, systemText(errno));
        ::unlink(p.made.name.c_str());
        return false;
    }
    p.made.release();   // the lock of the file now under the target's name
    finishReplace(steps, p.target);
    return true;
}

bool changeHostFile(const char* path, uint64_t maxBytes, const HostFileChange& change, std::string* why)
{
    if (!path || !*path) {
        setWhy(why, systemText(ENOENT));
        return false;
    }
    const Steps steps = g_steps.load();
    for (int round = 0; round < kChangeRounds; ++round) {
        std::string target;
        struct stat st {};
        bool exists = false;
        if (!followLinks(path, &target, &st, &exists, why)) return false;
        if (exists && !S_ISREG(st.st_mode)) {
            setWhy(why, "not a regular file");
            return false;
        }
        switch (changeOnce(steps, target, exists, maxBytes, change, why)) {
        case Round::Replaced: return true;
        case Round::Failed: return false;
        case Round::Again: break;
        }
    }
    setWhy(why, "the file kept changing while it was saved");
    return false;
}

void setHostFileChangeSteps(HostFileChangeSteps steps)
{
    g_steps.store(std::make_shared<const HostFileChangeSteps>(std::move(steps)));
}

namespace {

// Puts the new file under the target's name: exchanged with the old file, which then stands under
// the new file's name until it is put back or removed; renamed when there was none, or when the
// file system cannot exchange two names.
bool placeReplace(PairedFile* p)
{
    if (p->existed) {
        if (::renameat2(AT_FDCWD, p->made.name.c_str(), AT_FDCWD, p->target.c_str(), RENAME_EXCHANGE) == 0) {
            p->placed = p->exchanged = true;
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) return false;
    }
    p->placed = ::rename(p->made.name.c_str(), p->target.c_str()) == 0;
    return p->placed;
}

// Takes back a placed file: the old one put back where it was exchanged, the new one taken out of a
// name that held nothing before. False when that could not be done (a file system that cannot
// exchange two names left the new file in place).
bool takeBackReplace(PairedFile* p)
{
    if (p->exchanged) {
        if (::renameat2(AT_FDCWD, p->made.name.c_str(), AT_FDCWD, p->target.c_str(), RENAME_EXCHANGE) != 0) return false;
        p->exchanged = false;
    } else if (p->existed || ::rename(p->target.c_str(), p->made.name.c_str()) != 0) {
        return false;
    }
    flushHostFolderOf(p->target);
    return true;
}

}  // namespace

bool replaceHostFiles(const HostFileContents* files, size_t count, size_t* failed, std::string* why)
{
    std::vector<std::unique_ptr<PairedFile>> pair;
    // A new file's name that still holds an old file (one that could not be put back) keeps it.
    auto removeNewFiles = [&pair] {
        for (const auto& p : pair) {
            if (!p->exchanged) ::unlink(p->made.name.c_str());
            p->made.release();
        }
    };
    const Steps steps = g_steps.load();
    for (size_t i = 0; i < count; ++i) {
        pair.push_back(std::make_unique<PairedFile>());
        if (!prepareReplace(steps, files[i], pair.back().get(), why)) {
            pair.pop_back();
            removeNewFiles();
            if (failed) *failed = i;
            return false;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (placeReplace(pair[i].get())) continue;
        std::string text = systemText(errno);
        for (size_t j = i; j-- > 0;)
            if (!takeBackReplace(pair[j].get())) text += "; " + pair[j]->target + " was replaced and could not be put back";
        setWhy(why, text);
        removeNewFiles();
        if (failed) *failed = i;
        return false;
    }
    for (const auto& p : pair) {
        // The old file, exchanged out of the target's name, goes; the new one's lock with it.
        if (p->exchanged) ::unlink(p->made.name.c_str());
        p->made.release();
        finishReplace(steps, p->target);
    }
    return true;
}
