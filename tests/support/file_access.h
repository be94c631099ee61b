// Test support for files the unit must not use as it would a plain file: a FIFO that tells whether
// anything read from it or wrote to it, files made read-only or immutable, the capabilities a test
// run as root must give up so that a read-only file is read-only to it (root writes a file of mode
// 0444 unless CAP_DAC_OVERRIDE is off), calls made as another user without root's rights, and a
// small file system that fills up.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// Takes CAP_DAC_OVERRIDE and CAP_FOWNER out of the calling thread's effective set while the object
// lives (the permitted set keeps them, so the destructor puts them back). Threads created by this
// thread meanwhile inherit the reduced set: drop before powering the unit on, restore after the
// power-off. Without those capabilities (not root) it changes nothing.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    bool changed_ = false;
    uint32_t effective_[2] = {};
};

// A FIFO made at `path` and held open for reading and writing by the test, holding `bytes` bytes:
// no open of it and no read of up to that many bytes waits, so a unit that wrongly opens or reads
// it goes on rather than hanging, and unread() shows it did. Up to 1 MiB (the pipe grows to that);
// made() is false when the bytes did not all fit.
class HeldFifo {
public:
    HeldFifo(const std::string& path, size_t bytes);
    ~HeldFifo();
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    bool made() const { return fd_ >= 0 && held_ == wanted_; }
    // The bytes it holds now: `bytes` when nobody has read from it or written to it.
    long unread() const;
    size_t held() const { return held_; }

private:
    int fd_ = -1;
    size_t wanted_ = 0;
    size_t held_ = 0;
};

// Sets or clears the immutable flag of a file (FS_IMMUTABLE_FL); false when the file system or
// the capabilities do not allow it.
bool setImmutable(const std::string& path, bool on);
// Sets a file's modification time to `seconds` since 1970 (nanoseconds 0); false on failure.
bool setModifiedTime(const std::string& path, int64_t seconds);
// True when the calling thread can open `path` for writing (nothing is written).
bool writableByThisThread(const std::string& path);

// The user and group a test acts as when it needs a user without root's rights ("nobody").
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// The reason the unit gives for an output it will not write through: a link another user planted
// in a folder others may write to.
constexpr char kPlantedLinkReason[] = "a symbolic link of another user in a folder others may write to";

// A folder to make below a test's directory and the mode it is given (chmod, so the umask does not
// narrow it): 01777 for one others may write to, as /tmp is; 0700 for one only its owner may read.
struct FolderWithMode {
    const char* name;
    mode_t mode;
};
// Makes the folders below `base` in order (parents before what is in them); an empty text, or the
// folder that failed and why.
std::string makeFoldersWithModes(const std::string& base, std::initializer_list<FolderWithMode> folders);

// Whether this process may act as another user (it runs as root), as runAsUnprivilegedUser does.
bool canActAsAnotherUser();
// Runs `call` on a thread of its own and waits for it. When this process runs as root, that thread's
// file-system identity is kUnprivilegedUser and kUnprivilegedGroup (setfsuid, setfsgid: for that
// thread alone, and without root's file capabilities), so the files it opens, makes and replaces
// are checked and owned as that user's; otherwise `call` runs as this process's user. True when
// the identity was changed.
bool runAsUnprivilegedUser(const std::function<void()>& call);

// A tmpfs of `bytes` bytes mounted on the folder `path` (made when missing) while the object lives,
// open to every user, for writes that meet a full disk. Where the test may not mount it (not root,
// no right to mount in its container) mounted() is false and why() says what failed.
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& path, size_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Fills what room is left with the file `name`; true when the file system is then full.
    bool fill(const std::string& name) const;

private:
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};
