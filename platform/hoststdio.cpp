// The guarded standard outputs (see hoststdio.h). State: the two guarded outputs, made once by the
// main thread before other threads exist and then only read (also in a signal handler, by
// hostWriteStandardErrorNow); each stream's writes are serialised by stdio's lock of that stream.
#include "hoststdio.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosttask.h"

namespace {

// One guarded output: the descriptor (1 or 2) and how it is written without waiting.
struct GuardedOutput {
    int fd = -1;
    // A description of the same pipe or terminal opened for this program alone, so that it may be
    // non-blocking without changing the one it shares with other programs (the shell's terminal);
    // -1 when the output needs none (a file, a device) or it could not be opened.
    int ownFd = -1;
    bool socket = false;   // written with a non-blocking send instead
    // A pipe or terminal without a description of its own: each write waits for room first and is
    // at most PIPE_BUF bytes, which a pipe with room takes without waiting.
    bool waitFirst = false;
};

// Sets up the output on `fd`.
void guard(GuardedOutput& out, int fd)
{
    out.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;   // closed: its writes fail as they would have
    if (S_ISSOCK(st.st_mode)) {
        out.socket = true;
        return;
    }
    if (!S_ISFIFO(st.st_mode) && !(S_ISCHR(st.st_mode) && ::isatty(fd))) return;
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    out.ownFd = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A pipe whose reader has left (ENXIO) fails its writes at once anyway; without /proc, wait first.
    out.waitFirst = out.ownFd < 0 && errno != ENXIO;
}

// Waits until the output may take more: true then; false when an ending signal came and it has no
// room at once.
bool waitForRoom(const GuardedOutput& out)
{
    for (;;) {
        const bool ending = hostTerminationSignal() != 0;
        pollfd ready[2] = {{out.ownFd >= 0 ? out.ownFd : out.fd, POLLOUT, 0}, {hostTerminationPipe(), POLLIN, 0}};
        const int n = ::poll(ready, ending ? 1 : 2, ending ? 0 : -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || ready[0].revents != 0) return true;   // the write then says what is wrong, if anything
        if (ending) return false;
        if (ready[1].revents != 0) hostTerminationWoken();   // a stray byte is taken out; a signal is seen above
    }
}

// One write of at most `count` bytes that does not wait: the count written, or -1 with errno.
ssize_t writeOnce(const GuardedOutput& out, const char* bytes, size_t count)
{
    if (out.socket) return ::send(out.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (out.waitFirst) return ::write(out.fd, bytes, std::min<size_t>(count, PIPE_BUF));
    return ::write(out.ownFd >= 0 ? out.ownFd : out.fd, bytes, count);
}

// The stream's write: all of `count`, or fewer with errno set (stdio then marks the stream as
// failed): the system's error, or EINTR for what an ending signal dropped.
ssize_t writeGuarded(void* cookie, const char* bytes, size_t count)
{
    const auto& out = *static_cast<const GuardedOutput*>(cookie);
    size_t done = 0;
    while (done < count) {
        if (out.waitFirst && !waitForRoom(out)) {
            errno = EINTR;
            break;
        }
        const ssize_t n = writeOnce(out, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        if (!waitForRoom(out)) {
            errno = EINTR;
            break;
        }
    }
    return static_cast<ssize_t>(done);
}

// The guarded outputs, once made (read by hostWriteStandardErrorNow, also in a signal handler).
const GuardedOutput* g_guarded = nullptr;

}  // namespace

void hostWriteStandardErrorNow(const char* bytes, size_t count)
{
    // Through the guard's own description of the output, which never waits.
    const GuardedOutput* out = g_guarded != nullptr ? &g_guarded[1] : nullptr;
    if (out != nullptr && (out->socket || out->ownFd >= 0)) {
        (void)writeOnce(*out, bytes, count);
        return;
    }
    // A file or a device, or an output without a description of its own: only when it has room.
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
        (void)!::write(STDERR_FILENO, bytes, std::min<size_t>(count, PIPE_BUF));
    }
}

void hostGuardStandardOutputs()
{
#ifdef __GLIBC__
    static bool done = false;
    if (done) return;
    done = true;
    // Never freed: the exit flushes the streams through them after every destructor.
    static GuardedOutput* const outputs = new GuardedOutput[2];
    guard(outputs[0], STDOUT_FILENO);
    guard(outputs[1], STDERR_FILENO);
    g_guarded = outputs;
    const cookie_io_functions_t functions{nullptr, writeGuarded, nullptr, nullptr};
    FILE* const out = ::fopencookie(&outputs[0], "w", functions);
    FILE* const err = ::fopencookie(&outputs[1], "w", functions);
    if (out == nullptr || err == nullptr) return;
    // Buffered as the C library buffers them: standard output by lines on a terminal, else in
    // blocks; standard error not at all.
    std::setvbuf(out, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    std::setvbuf(err, nullptr, _IONBF, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    // The C library lets a program replace its standard streams; every later use of stdout and
    // stderr (printf, fprintf(stderr, ...), Qt's messages) writes through the guard.
    stdout = out;
    stderr = err;
#endif
}
