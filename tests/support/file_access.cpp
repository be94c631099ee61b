// Files the unit must not use as plain files, and the capabilities a root test gives up (see
// file_access.h).
#include "file_access.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Both bits lie in the first of the two 32-bit words that version 3 of the capability interface
// uses, so only data[0] needs masking.
constexpr uint32_t kDroppedCaps = 1u << CAP_DAC_OVERRIDE | 1u << CAP_FOWNER;   // all below 32

bool capabilities(__user_cap_data_struct (&data)[2])
{
    // Pid 0 in the header means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

WithoutFileOverride::WithoutFileOverride()
{
    __user_cap_data_struct data[2] = {};
    // With neither capability in effect, changed_ stays false and the destructor leaves the thread
    // alone.
    if (!capabilities(data) || (data[0].effective & kDroppedCaps) == 0) return;
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    data[0].effective &= ~kDroppedCaps;
    changed_ = setCapabilities(data);
}

WithoutFileOverride::~WithoutFileOverride()
{
    if (!changed_) return;
    __user_cap_data_struct data[2] = {};
    // The sets are read afresh so that only the effective words go back to their saved values;
    // permitted and inheritable stay as they are now. This must run on the thread that built the
    // object, as capabilities belong to a thread.
    if (!capabilities(data)) return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    setCapabilities(data);
}

HeldFifo::HeldFifo(const std::string& path, size_t bytes) : wanted_(bytes)
{
    if (::mkfifo(path.c_str(), 0644) != 0) return;
    // On Linux, opening a FIFO for reading and writing does not wait for a peer. O_NONBLOCK makes
    // a write that exceeds the room stop short instead of hanging the test.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // A refused resize is not checked here, because it shows as a short write: 100000 bytes into a
    // 65536-byte pipe leave held_ at 65536, and made() is false.
    if (bytes > 65536) ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);   // room beyond the 64 KiB a pipe starts with
    const std::vector<uint8_t> fill(bytes, 0x5A);
    const ssize_t put = ::write(fd_, fill.data(), fill.size());
    held_ = put > 0 ? static_cast<size_t>(put) : 0;
}

HeldFifo::~HeldFifo()
{
    if (fd_ >= 0) ::close(fd_);
}

long HeldFifo::unread() const
{
    // FIONREAD counts the bytes without consuming them, so asking does not disturb the result. -1
    // means there is no FIFO or the query failed.
    int n = -1;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
    return n;
}

bool setImmutable(const std::string& path, bool on)
{
    // Read-only access is enough for the flag calls, and an immutable file could not be opened for
    // writing to clear its flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The other flags are read first and written back unchanged.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

bool setModifiedTime(const std::string& path, int64_t seconds)
{
    // The first entry is the access time, which is set to the same second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool writableByThisThread(const std::string& path)
{
    // Without O_TRUNC or O_CREAT the probe neither empties nor makes a file. A FIFO that has no
    // reader counts as not writable, since the non-blocking open fails.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool canActAsAnotherUser() { return ::geteuid() == 0; }

bool runAsUnprivilegedUser(const std::function<void()>& call)
{
    bool changed = false;
    // The changed identity ends with this thread, so nothing has to be restored. The captured
    // references stay valid because the join comes before the return.
    std::thread other([&] {
        if (canActAsAnotherUser()) {
            // The group first: once the user is no longer root, the group cannot change. Each call
            // returns the identity before it; asking again (with an id that cannot be set) tells
            // whether it took.
            ::setfsgid(kUnprivilegedGroup);
            ::setfsuid(kUnprivilegedUser);
            changed = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kUnprivilegedUser &&
                      static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == kUnprivilegedGroup;
        }
        // The call runs even when the identity did not change, so callers must look at the result
        // before relying on the other user's rights.
        call();
    });
    other.join();
    return changed;
}

SmallTmpfs::SmallTmpfs(const std::string& path, size_t bytes) : path_(path)
{
    // A folder that already exists is accepted; the mount hides its contents until it is undone.
    // The destructor leaves the folder itself in place.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        why_ = "cannot make " + path + ": " + std::strerror(errno);
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = "cannot mount a tmpfs of " + std::to_string(bytes) + " bytes here: " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open; the
    // kernel frees it after the last use.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::fill(const std::string& name) const
{
    const int fd = ::open((path_ + '/' + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Failing to create the file for lack of space already proves the file system full.
    if (fd < 0) return errno == ENOSPC;
    const std::vector<char> block(4096, 'f');
    ssize_t n = 0;
    // A short write counts as progress and the loop tries again, until a write fails. With room
    // for two blocks, the third write returns -1 with ENOSPC and the result is true; another error
    // gives false.
    do {
        n = ::write(fd, block.data(), block.size());
    } while (n > 0);
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

std::string makeFoldersWithModes(const std::string& base, std::initializer_list<FolderWithMode> folders)
{
    for (const FolderWithMode& f : folders) {
        const std::string path = base + "/" + f.name;
        std::error_code error;
        // A folder that exists already is no error and still gets its mode below. Missing parents
        // not listed themselves keep the default mode narrowed by the umask.
        std::filesystem::create_directories(path, error);
        if (error) return std::string(f.name) + ": " + error.message();
        // The mode is set before the next folder is made, so a parent listed without write
        // permission can block its own children. A failure stops here and leaves the earlier
        // folders in place.
        if (::chmod(path.c_str(), f.mode) != 0) return std::string(f.name) + ": " + std::strerror(errno);
    }
    return "";
}
