// Files the unit must not use as plain files, and the capabilities a root test gives up (see
// file_access.h).
#include "file_access.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uint32_t kDroppedCaps = 1u << CAP_DAC_OVERRIDE | 1u << CAP_FOWNER;   // all below 32

bool capabilities(__user_cap_data_struct (&data)[2])
{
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
    if (!capabilities(data)) return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    setCapabilities(data);
}

HeldFifo::HeldFifo(const std::string& path, size_t bytes) : wanted_(bytes)
{
    if (::mkfifo(path.c_str(), 0644) != 0) return;
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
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
    int n = -1;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
    return n;
}

bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

bool setModifiedTime(const std::string& path, int64_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool writableByThisThread(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
