// The shell's check of the files it reads (see hostfile.h).
#include "hostfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Both entry points judge by this one rule, checkHostFile on what the name leads to and
// readHostFile on the descriptor it has open. The type is tested first because st_size is a
// dependable length only for a regular file.
HostFileVerdict verdictOf(const struct stat& st, qint64 maxBytes)
{
    if (!S_ISREG(st.st_mode)) return HostFileVerdict::NotRegular;
    // The bound itself is allowed: with maxBytes 1000, a file of 1000 bytes is Usable and one of
    // 1001 is TooLarge.
    return st.st_size > maxBytes ? HostFileVerdict::TooLarge : HostFileVerdict::Usable;
}

// Reads `size` bytes from `fd` into `bytes`; false on an error or when the file ends early.
bool readAll(int fd, qint64 size, QByteArray* bytes)
{
    bytes->resize(size);
    qint64 done = 0;
    // One read may return less than was asked for: for size 10, a read of 6 leaves done at 6 and
    // the next asks for 4. A size of 0 skips the loop and succeeds.
    while (done < size) {
        const ssize_t n = ::read(fd, bytes->data() + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file became shorter after its size was taken.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

HostFileVerdict checkHostFile(const QString& path, qint64 maxBytes)
{
    struct stat st {};
    // stat needs no read permission on the file itself, so a Usable file can still be Unreadable
    // to readHostFile.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? HostFileVerdict::Missing : HostFileVerdict::Unreadable;
    return verdictOf(st, maxBytes);
}

HostFileVerdict readHostFile(const QString& path, qint64 maxBytes, QByteArray* bytes)
{
    bytes->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? HostFileVerdict::Missing : HostFileVerdict::Unreadable;
    struct stat st {};
    HostFileVerdict verdict = ::fstat(fd, &st) == 0 ? verdictOf(st, maxBytes) : HostFileVerdict::Unreadable;
    // A regular file is read with ordinary blocking reads.
    if (verdict == HostFileVerdict::Usable) {
        // F_SETFL replaces the status flags together, so the current ones are fetched and only
        // O_NONBLOCK is dropped.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !readAll(fd, st.st_size, bytes))
            verdict = HostFileVerdict::Unreadable;
    }
    ::close(fd);
    // readAll sizes the buffer before reading, so a failed read leaves partial contents to
    // discard.
    if (verdict != HostFileVerdict::Usable) bytes->clear();
    return verdict;
}

QString hostFileProblem(HostFileVerdict verdict, qint64 maxBytes)
{
    switch (verdict) {
    case HostFileVerdict::NotRegular: return QStringLiteral("not a regular file");
    case HostFileVerdict::TooLarge: return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    case HostFileVerdict::Unreadable: return QStringLiteral("cannot be read");
    case HostFileVerdict::Missing:
    case HostFileVerdict::Usable: break;
    }
    return {};
}
