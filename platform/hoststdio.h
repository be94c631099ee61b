// The standard descriptors of the project's programs. Two guards, both called first thing in main:
//
// - hostOpenClosedStandardDescriptors (every program a user starts: the window, the headless runner
//   and the tools): a descriptor 0, 1 or 2 that the program was started without (a launcher's
//   ">&-", "<&-", some service managers) is taken by /dev/null before anything else opens a
//   descriptor, so that no pipe, socket or file the program opens later gets its number and
//   receives what was meant for standard input, output or error (the X connection taking standard
//   output, a database file taking a warning line). It is opened the other way round (standard
//   input for writing only, standard output and error for reading only), so that every use of it
//   still fails as on the closed descriptor (EBADF): a script read from a closed standard input is
//   unreadable, an answer written to a closed standard output is not written, and the program says
//   so as it does for any output it cannot write. Header only: the tools that link no unit library
//   use it too.
//
// - hostGuardStandardOutputs (the programs that drive the unit: the window, the headless runner):
//   standard output and standard error (every stdio write to them, from any thread: the programs'
//   own lines, the trace lines of unit threads, the settings' lines, Qt's warnings) wait for a
//   reader that lags (a pipe whose reader reads nothing, a terminal stopped with Ctrl+S, a full
//   socket) only until an ending signal comes (hostWatchTerminationSignals, hosttask.h); from then
//   on what does not fit at once is dropped, so that the signal ends the program in order whatever
//   output waits. A regular file or a device is written as before.
//
// hostStandardOutputWritten, header only too, is the tools' check at their end that their standard
// output, their result, was written.
//
// Threads: the guards run once, on the main thread, before any other thread exists; the guarded
// streams are written from any thread under stdio's own lock of each stream. State: the two
// guarded outputs, made once and never freed (the exit still flushes through them).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// See above. False with errno when /dev/null cannot be opened (nothing to put in the way).
inline bool hostOpenClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Close-on-exec: a program started from here gets the descriptor as this one got it, closed.
        const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (opened < 0) return false;
        // The lowest free number is taken, which is `fd` as the lower ones are open by now.
        if (opened != fd) {
            const bool moved = ::dup3(opened, fd, O_CLOEXEC) == fd;
            const int error = errno;
            ::close(opened);
            errno = error;
            if (!moved) return false;
        }
    }
    return true;
}

// For the tools, whose standard output is their result: flushes it and tells whether everything
// written to it went out. When not (a full disk, `/dev/full`, a standard output the tool was
// started without), says so on standard error, "<program>: cannot write standard output:
// <reason>"; the tool then ends with status 4, as the headless runner does for an output it could
// not write.
inline bool hostStandardOutputWritten(const char* program)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                 error != 0 ? std::strerror(error) : "a write failed");
    return false;
}

// See above. Needs hostWatchTerminationSignals first (without its pipe the outputs wait as before).
// Does nothing on a C library that cannot replace its standard streams.
void hostGuardStandardOutputs();

