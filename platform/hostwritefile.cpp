// Opening a host file to be written whole (see hostwritefile.h). No state.
#include "hostwritefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void tell(std::string* why, const char* reason)
{
    if (why) *why = reason;
}

}  // namespace

std::FILE* openHostFileForWriting(const char* path, std::string* why)
{
    if (!path || !*path) {
        tell(why, std::strerror(ENOENT));
        return nullptr;
    }
    // O_NONBLOCK: an open for writing of a FIFO without a reader fails at once instead of waiting
    // for one. Nothing is truncated before the file is known to be a regular file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const bool special = error == ENXIO && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
        tell(why, special ? "not a regular file" : std::strerror(error));
        return nullptr;
    }
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    if (!examined || !S_ISREG(st.st_mode)) {
        tell(why, examined ? "not a regular file" : std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::ftruncate(fd, 0) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        tell(why, std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        tell(why, std::strerror(errno));
        ::close(fd);
    }
    return file;
}
