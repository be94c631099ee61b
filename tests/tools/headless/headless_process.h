// The headless runner started as a process of its own that a test drives while it runs: its script
// handed over line by line, its standard output read as it comes (or slowly, or not at all), a
// signal sent at a known point. Its waits end by the hang guards' limit (test_timeout.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "headless_run.h"
#include "hostfiles.h"
#include "hosttask.h"
#include "test_timeout.h"

// How a HeadlessProcess starts the runner.
struct HeadlessStart {
    // Its standard output a pipe already full, as one whose reader holds it open and reads
    // nothing: every write into it waits.
    bool outputFull = false;
    // SIGHUP ignored, as nohup leaves it (else the ending signals have their default action).
    bool hangupIgnored = false;
    // Its standard error a pipe of one page, which the test reads only until stopReadingErrors:
    // from then on a line that does not fit waits.
    bool errorsPiped = false;
};

// The environment of a runner started in `dir`: settings (config), temporary (tmp) and runtime
// (runtime) folders of the test's own there, the last two made here.
inline std::vector<std::string> headlessEnvironment(const std::filesystem::path& dir)
{
    for (const char* folder : {"tmp", "runtime"}) std::filesystem::create_directories(dir / folder);
    return {"XDG_CONFIG_HOME=" + (dir / "config").string(), "TMPDIR=" + (dir / "tmp").string(),
            "XDG_RUNTIME_DIR=" + (dir / "runtime").string()};
}

// Fills the pipe of the write end `fd` until it takes no byte more (not even into its last page).
inline bool fillPipe(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const std::string page(4096, '.');
    for (size_t piece : {page.size(), size_t{1}}) {
        while (::write(fd, page.data(), piece) > 0) {
        }
    }
    const bool full = errno == EAGAIN;
    return ::fcntl(fd, F_SETFL, flags) == 0 && full;
}

// The runner started in `dir` (its current directory) with its standard input and output on pipes
// the test holds and its errors in a file (or a pipe), so that a test can send it a signal at a
// known point of its script. Every wait for it ends by the hang guards' limit: a runner still running then is
// killed (SIGKILL) and the wait fails. The destructor kills and reaps a runner still running.
class HeadlessProcess {
public:
    HeadlessProcess(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, HeadlessStart start = {})
        : errorsFile_(dir / "stderr.txt"), until_(std::chrono::steady_clock::now() + kHangGuardLimit)
    {
        // Everything the child needs is made before the fork: after it, only calls that are safe in
        // a child of a threaded process.
        std::vector<std::string> argStrings{kHeadlessProgram};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<std::string> envStrings = environment;
        // The test's own values first: the first of a name is the one read.
        for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : argStrings) argv.push_back(a.data());
        for (std::string& e : envStrings) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const std::string folder = dir.string();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        int err = -1;
        if (start.errorsPiped) {
            int errors[2];
            if (::pipe2(errors, O_CLOEXEC) != 0) return;
            (void)::fcntl(errors[0], F_SETPIPE_SZ, 4096);
            errorsFd_ = errors[0];
            err = errors[1];
        } else {
            err = ::open(errorsFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (start.outputFull && !fillPipe(out[1])) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The signals the tests send reach the runner as a shell's foreground job would send them,
            // whatever this process was started with (a background job ignores SIGINT).
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            struct sigaction ignored {};
            ignored.sa_handler = SIG_IGN;
            sigset_t ending;
            sigemptyset(&ending);
            for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
                ::sigaction(signal, signal == SIGHUP && start.hangupIgnored ? &ignored : &byDefault, nullptr);
                sigaddset(&ending, signal);
            }
            ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
            if (::chdir(folder.c_str()) != 0 || ::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0) _exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (err >= 0) ::close(err);
        inputFd_ = in[1];
        outputFd_ = out[0];
    }
    ~HeadlessProcess()
    {
        if (inputFd_ >= 0) ::close(inputFd_);
        if (outputFd_ >= 0) ::close(outputFd_);
        if (errorsFd_ >= 0) ::close(errorsFd_);
        if (pid_ > 0 && status_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    bool started() const { return pid_ > 0 && inputFd_ >= 0; }
    // Hands the runner script lines (it reads them as they come). A runner that has already ended
    // must not end the test with SIGPIPE: the signal is held back on this thread and dropped.
    bool write(const std::string& text)
    {
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        const bool written = writeHostBytes(inputFd_, text.data(), text.size());
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return written;
    }
    // Hands the runner script text longer than the pipe to it holds: true once the runner has taken
    // its start (the pipe has room again), at most by the limit; the rest is not handed over.
    bool writeUntilTaken(const std::string& text)
    {
        const int flags = ::fcntl(inputFd_, F_GETFL);
        if (flags < 0 || ::fcntl(inputFd_, F_SETFL, flags | O_NONBLOCK) != 0) return false;
        size_t written = 0;
        for (ssize_t n; written < text.size() && (n = ::write(inputFd_, text.data() + written, text.size() - written)) > 0;)
            written += static_cast<size_t>(n);
        bool taken = false;
        for (;;) {
            const int left = msUntil(until_);
            if (written == text.size() || left <= 0) break;
            pollfd p{inputFd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            taken = ready > 0;
            break;
        }
        ::fcntl(inputFd_, F_SETFL, flags);
        return taken;
    }
    // Reads its standard output until `text` has appeared (true), or until it ends or the limit.
    bool waitForOutput(const std::string& text)
    {
        while (output_.find(text) == std::string::npos) {
            if (!readOutput()) return false;
        }
        return true;
    }
    // Ends its script (its standard input).
    void endInput()
    {
        if (inputFd_ >= 0) ::close(inputFd_);
        inputFd_ = -1;
    }
    // Waits until `fd` can be read, at most until the limit: false then.
    bool waitReadable(int fd) const
    {
        for (;;) {
            const int left = msUntil(until_);
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }
    void signal(int number) { ::kill(pid_, number); }
    // Waits until it has ended (its standard input has no reader left), reading nothing of its
    // standard output meanwhile, at most until the limit.
    void waitForEndUnread() const
    {
        for (;;) {
            const int left = msUntil(until_);
            if (inputFd_ < 0 || left <= 0) return;
            pollfd p{inputFd_, 0, 0};   // no event asked for: only the reader's end (POLLERR) is told
            if (::poll(&p, 1, left) > 0) return;
        }
    }
    // Waits for its end: its exit status, or -1 when a signal ended it or it did not end in time
    // (then killed).
    int waitForEnd()
    {
        while (readOutput()) {
        }
        int status = 0;
        if (!ended_) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status_ = ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    // Waits until it catches `signals` (its handlers are in place), at most until the limit.
    bool waitUntilCatching(std::initializer_list<int> signals) const
    {
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        while (std::chrono::steady_clock::now() < until_) {
            std::ifstream f(status);
            unsigned long long caught = 0;
            for (std::string line; std::getline(f, line);) {
                if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
            }
            bool all = true;
            for (int signal : signals) all = all && (caught & (1ull << (signal - 1))) != 0;
            if (all) return true;
            hostYield();
        }
        return false;
    }
    // Waits until a thread of its other than the main one waits in poll (on the virtual clock: one
    // of the unit's, waiting for an output), at most until the limit.
    bool waitForThreadInPoll() const
    {
        namespace fs = std::filesystem;
        const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        while (std::chrono::steady_clock::now() < until_) {
            std::error_code error;
            for (const auto& task : fs::directory_iterator(tasks, error)) {
                if (task.path().filename() == std::to_string(pid_)) continue;
                long call = -1;
                std::ifstream(task.path() / "syscall") >> call;
#ifdef SYS_poll
                if (call == SYS_poll) return true;
#endif
                if (call == SYS_ppoll) return true;
            }
            hostYield();
        }
        return false;
    }
    // Writes a byte into the pipe of its signals' handler (the read end it waits on: a pipe's end it
    // holds open for reading without waiting), as through a descriptor number that was once another's.
    bool wakeSignalPipe() const
    {
        namespace fs = std::filesystem;
        const std::string self = "/proc/" + std::to_string(pid_);
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(self + "/fd", error)) {
            if (fs::read_symlink(entry.path(), error).string().rfind("pipe:", 0) != 0) continue;
            std::ifstream info(self + "/fdinfo/" + entry.path().filename().string());
            int flags = -1;
            for (std::string line; std::getline(info, line);) {
                if (line.rfind("flags:", 0) == 0) flags = static_cast<int>(std::stol(line.substr(6), nullptr, 8));
            }
            if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY && (flags & O_NONBLOCK) != 0) found.push_back(entry.path());
        }
        if (found.size() != 1) return false;
        const int fd = ::open(found[0].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, "x", 1) == 1;
        if (fd >= 0) ::close(fd);
        return written;
    }
    // Reads its standard output until it ends, at most `bytes` a read and one read each `pause`, as
    // a reader slower than the runner, at most until the limit.
    void readSlowly(size_t bytes, std::chrono::milliseconds pause)
    {
        while (outputFd_ >= 0 && waitReadable(outputFd_)) {
            std::string piece(bytes, '\0');
            const ssize_t n = ::read(outputFd_, piece.data(), bytes);
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                ended_ = n == 0;
                return;
            }
            if (n > 0) output_.append(piece, 0, static_cast<size_t>(n));
            (void)::poll(nullptr, 0, static_cast<int>(pause.count()));
        }
    }
    // Reads its standard output for at most `time`: false once it has ended or past the limit.
    bool runsAfter(std::chrono::milliseconds time)
    {
        const auto end = std::min(until_, std::chrono::steady_clock::now() + time);
        while (!ended_ && outputFd_ >= 0) {
            const int left = msUntil(end);
            if (left <= 0) return std::chrono::steady_clock::now() < until_;
            pollfd p{outputFd_, POLLIN, 0};
            if (::poll(&p, 1, left) > 0 && !readOutput()) return false;
        }
        return false;
    }
    // From now on its standard error (errorsPiped) is read no more: a line that does not fit waits.
    void stopReadingErrors() { readErrors_ = false; }
    const std::string& output() const { return output_; }
    std::string errors() const
    {
        if (errorsFd_ >= 0) return errors_;
        return fileText(errorsFile_);
    }

private:
    static constexpr int kRunning = -2;
    // The time left until `end`, in ms (0 or less: none).
    static int msUntil(std::chrono::steady_clock::time_point end)
    {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    }
    // One read of standard output, waiting at most until the limit (and reading what standard
    // error holds meanwhile, while it is read): false at its end or the limit.
    bool readOutput()
    {
        while (errorsFd_ >= 0 && readErrors_) {
            pollfd p[2] = {{outputFd_, POLLIN, 0}, {errorsFd_, POLLIN, 0}};
            const int left = msUntil(until_);
            if (outputFd_ < 0 || left <= 0 || (::poll(p, 2, left) < 0 && errno != EINTR))
                return false;
            if (p[0].revents != 0) break;
            char bytes[4096];
            const ssize_t n = p[1].revents != 0 ? ::read(errorsFd_, bytes, sizeof bytes) : 0;
            if (n > 0) errors_.append(bytes, static_cast<size_t>(n));
        }
        if (outputFd_ < 0 || !waitReadable(outputFd_)) return false;
        char bytes[4096];
        const ssize_t n = ::read(outputFd_, bytes, sizeof bytes);
        if (n > 0) {
            output_.append(bytes, static_cast<size_t>(n));
            return true;
        }
        ended_ = n == 0;
        return n < 0 && errno == EINTR;
    }

    std::filesystem::path errorsFile_;
    std::chrono::steady_clock::time_point until_;
    pid_t pid_ = -1;
    int inputFd_ = -1;
    int outputFd_ = -1;
    int errorsFd_ = -1;       // its standard error's pipe (errorsPiped)
    bool readErrors_ = true;
    std::string errors_;      // what was read of it
    bool ended_ = false;   // its standard output has ended
    int status_ = kRunning;
    std::string output_;
};
