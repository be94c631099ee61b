// qorsim-headless: powers the unit on without a window, as the window would (same drive C:, same
// settings) but with its serial outputs off: it opens no port and no companion socket, only the
// files --mapcom and --mapzd name (a terminal among them is written as the window writes its
// serial port: serialport.h). It runs a script of keys, waits and screen shots.
//
//   qorsim-headless [--data DIR] [--mapcom FILE] [--mapzd FILE] [--trace] [--virtual-clock [--date YYYY-MM-DD]]
//                   [SCRIPT|-]
//
// --data DIR is drive C: and holds the "Database" folder (default: the build's runtime folder,
// sim/ beside the folder of this executable, so build/sim for build/bin/qorsim-headless, found as
// the window finds it: datafolder.h); the settings are kept where the window keeps them
// (QSettings, $XDG_CONFIG_HOME/VEMAR). --mapcom and --mapzd append what the unit sends on those
// outputs to a file; --trace prints the check and report hooks on stderr. An empty value of an
// option is refused. Without SCRIPT, or with "-", the script is read from standard input; a
// SCRIPT that is a FIFO is read once its writer has come.
// --virtual-clock runs the unit on the virtual clock (virtualclock.h), starting at the host's
// local time: a wait moves the unit's clock on step by step, letting the unit run to quiet at each
// step, so it takes only as long as the unit's work and gives the same screens on a busy machine.
// --date YYYY-MM-DD (with --virtual-clock only) starts the virtual clock at 12:00 local time on that
// day instead (2000-01-01 to 2099-12-31): the unit's date, which the start-up's dates page judges
// the database's effective window by, is then the same whatever day the run is made.
//
// Script commands, one per line ('#' starts a comment):
//   key NAME|CODE ...   post key codes as the bezel does (names: the KEY_ names without the
//                       prefix; a knob name posts 0xE0 and its code; or decimal / 0x codes)
//   wait MS             let the unit run that many milliseconds (of the virtual clock's time
//                       with --virtual-clock)
//   shot FILE           write the current 320 x 240 screen (.png, or .pcx with the unit's writer)
//   console SET LINE    hand LINE to the unit's console command set SET ("graphics", "FP", "NAV",
//                       "MSG", "NRST") and print what it answers on standard output
//   quit                power the unit off and end the run (also what the end of the script does)
// A line holds at most kMaxScriptLineBytes (256 KiB) without its line end (headless_script.h);
// messages quote at most the first 80 bytes of a line.
//
// Exit statuses: 0 at quit or the script's end. 2 with a message on a bad option, a missing or
// unreadable script (a folder, a read error part-way: what was read has run; the message names the
// line that could not be read), a line longer than the bound, an unknown command, a shot that
// cannot be written (a FIFO, a device or a folder under its name is refused, never waited on), an
// output file that is a FIFO without a reader (refused, never waited on: its reader starts first)
// or a terminal that another simulator or program holds.
// 3 on the virtual clock when a wait finds the unit no
// longer answering (virtualclock.h: a process blocked for good with signals waiting in its queue,
// or threads busy without end): the unit is powered off and the message names the tasks. A console
// command runs on a helper thread that stands for the unit's console task (on the virtual clock
// the unit's clock runs while it waits for the unit); one that has not answered after 10 s of the
// unit's clock, or finds the unit no longer answering, ends the run the same way. 5 when the script
// ran to its end, every output written, but the unit's settings could not be saved (the settings
// file told why on standard error: settingsfile.h). 4 when the script
// ran to its end but an output could not be written whole: a --mapcom or --mapzd file (told on
// standard error at its first failed record, whose later records are then dropped; a full disk, a
// FIFO whose reader has left; a terminal's dropped frames told at the end) or standard output (the
// console answers; a full disk, a closed pipe). A FIFO's reader that lags makes its output wait,
// until the run ends; on the virtual clock, whose time stands while the output waits, for at most
// 10 s of the host's time in which the reader takes nothing. A terminal's reader that lags loses
// whole frames; its output waits at most a frame's line time.
//
// SIGHUP, SIGINT (Ctrl+C) and SIGTERM end the run in order: the script stops where it is (the read
// of its next line or the wait for a script FIFO's writer, a wait, a console command, an output
// waiting for its reader, a write to standard output or error whose reader lags: what does not fit
// then is dropped), the unit is powered off as quit does, and the run ends with 128 + the signal's
// number (129, 130, 143) and a line on standard error, whatever else failed. Every other signal
// keeps its default action (SIGQUIT, SIGUSR1, SIGALRM end the run at once). SIGPIPE is ignored:
// a closed pipe fails its write instead of ending the run. A standard descriptor the runner was
// started without counts as one that cannot be used (hoststdio.h): a closed standard input is an
// unreadable script "-", a closed standard output an output that cannot be written (status 4 once
// an answer was written to it).
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bsp.h"
#include "datafolder.h"
#include "e2registry.h"
#include "fp_cmd.h"
#include "fsshim.h"
#include "gfxconsole.h"
#include "navgui_cmd.h"
#include "gfxpcx.h"
#include "msg_lists.h"
#include "nrst.h"
#include "headless_script.h"
#include "hostclock.h"
#include "hostfiles.h"
#include "hoststdio.h"
#include "hosttask.h"
#include "hostwait.h"
#include "pngwrite.h"
#include "qorsimdoc.h"
#include "serialport.h"
#include "simframe.h"
#include "unitpower.h"
#include "virtualclock.h"

namespace {

struct Options {
    std::string data;  // empty: defaultDataFolder() (an empty --data is refused)
    std::string mapCom;
    std::string mapZd;
    bool trace = false;
    bool virtualClock = false;
    bool dateGiven = false;
    std::tm date{};    // with dateGiven: the virtual clock's start (parseRunDate)
    std::string script = "-";
};

constexpr int kExitUsage = 2;
constexpr int kExitUnitStalled = 3;
constexpr int kExitOutputFailed = 4;
constexpr int kExitSettingsUnsaved = 5;

// Set once an output file or standard output could not be written.
std::atomic<bool> g_outputFailed{false};

// The ending signals (hostWatchTerminationSignals, hosttask.h): whatever waits on the main thread
// (the script's next line, a wait on the real clock, a console command's answer) or on an output
// thread (a FIFO's lagging reader) waits for their pipe too and ends; the main thread then powers
// the unit off. Their handler may run on any thread of the runner but the unit's own.
int endingSignal() { return hostTerminationSignal(); }

// What comes first in a wait of the real clock.
enum class Woken { Time, Ready, Signal };

// Waits up to `ms` of the real clock for an ending signal or, when `fd` is not -1, for `fd` to be
// readable.
Woken waitRealTime(uint32_t ms, int fd = -1)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (endingSignal() != 0) return Woken::Signal;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return Woken::Time;
        pollfd ready[2] = {{hostTerminationPipe(), POLLIN, 0}, {fd, POLLIN, 0}};   // poll skips an fd of -1
        if (::poll(ready, 2, static_cast<int>(left)) <= 0) continue;
        if (ready[1].revents != 0) return Woken::Ready;
        if (ready[0].revents != 0) hostTerminationWoken();   // a signal ends the wait above
    }
}

void finishOutputs();

[[noreturn]] void fail(const std::string& message, int status = kExitUsage)
{
    std::fprintf(stderr, "qorsim-headless: %s\n", message.c_str());
    // The power-off's stop ends every wait, a stalled unit's too.
    if (unitPoweredOn()) powerUnitOff();
    finishOutputs();
    std::exit(status);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    bool scriptSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An empty name would silently mean the default (or no output at all): refused.
        auto value = [&](const char* name, const char* what) -> std::string {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') fail(std::string("option ") + name + " needs " + what);
            return argv[++i];
        };
        if (a == "--data") {
            o.data = value("--data", "a folder");
        } else if (a == "--mapcom") {
            o.mapCom = value("--mapcom", "a file name");
        } else if (a == "--mapzd") {
            o.mapZd = value("--mapzd", "a file name");
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--virtual-clock") {
            o.virtualClock = true;
        } else if (a == "--date") {
            const std::string text = value("--date", "a date YYYY-MM-DD");
            std::string error;
            if (!parseRunDate(text, o.date, error)) fail("option --date needs " + error);
            o.dateGiven = true;
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: qorsim-headless [--data DIR] [--mapcom FILE] [--mapzd FILE] [--trace] "
                        "[--virtual-clock [--date YYYY-MM-DD]] [SCRIPT|-]\n");
            std::exit(0);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            fail("unknown option " + a);
        } else if (scriptSeen) {
            fail("more than one script given");
        } else {
            o.script = a;
            scriptSeen = true;
        }
    }
    // The real clock's calendar is the host's.
    if (o.dateGiven && !o.virtualClock) fail("option --date needs --virtual-clock");
    return o;
}

// How long an output waits for room in its FIFO at a time before it looks again whether the run
// is ending (the power-off's stop).
constexpr int kFifoRoomWaitMs = 50;

// On the virtual clock the unit's clock stands while an output waits for its FIFO's reader (the
// waiting thread is one of the unit's, busy outside its waits), so the run would wait for good for
// a reader that takes nothing: there, the output is given up once its reader has taken nothing for
// this long of the host's time. 0 on the real clock: the output waits as long as the run lasts.
constexpr int kFifoStandstillMs = 10000;
std::atomic<int> g_fifoStandstillMs{0};

// The bytes a FIFO holds that its reader has not taken yet, -1 when that cannot be asked (a
// device).
int unreadBytes(int fd)
{
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
}

// Writes a record to a FIFO (or a device other than a terminal) opened without waiting: in pieces
// of PIPE_BUF bytes, each of which a FIFO takes whole or not at all, waiting for room while its
// reader lags, until the run ends (the power-off's stop or an ending signal) or, on the virtual
// clock, its reader has taken nothing for kFifoStandstillMs. A reader that takes anything (a piece
// gone, or fewer bytes left unread in the FIFO: a reader that takes a few bytes at a time frees no
// room for a piece for a long while) starts that time again. Empty when written, else why not.
std::string writeToFifo(int fd, const uint8_t* bytes, size_t count)
{
    const int standstillMs = g_fifoStandstillMs.load();
    auto lastTaken = std::chrono::steady_clock::now();
    int unread = -1;
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min<size_t>(count - done, PIPE_BUF);
        if (writeHostBytes(fd, bytes + done, piece)) {
            done += piece;
            lastTaken = std::chrono::steady_clock::now();
            unread = -1;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::strerror(errno);
        if (execStopRequested() || endingSignal() != 0) return "its reader took nothing more before the run ended";
        const int left = unreadBytes(fd);
        if (unread >= 0 && left >= 0 && left < unread) lastTaken = std::chrono::steady_clock::now();
        unread = left;
        if (standstillMs > 0 && std::chrono::steady_clock::now() - lastTaken >= std::chrono::milliseconds(standstillMs)) {
            return "its reader took nothing for " + std::to_string(standstillMs / 1000) +
                   " s while the unit's clock waited for it";
        }
        pollfd ready[2] = {{fd, POLLOUT, 0}, {hostTerminationPipe(), POLLIN, 0}};
        if (::poll(ready, 2, kFifoRoomWaitMs) > 0 && ready[1].revents != 0) hostTerminationWoken();
    }
    return {};
}

// One output file of --mapcom or --mapzd, written on the unit's thread that sends the output (one
// frame at a time: the document holds the output's lock); closed at the end of the run.
struct OutputFile {
    const char* option = "";
    std::string path;
    int fd = -1;
    // A FIFO, or a device other than a terminal: written without waiting beyond the run.
    bool waitsForReader = false;
    // A terminal (a serial line, a pseudo-terminal) is written as the window writes its serial
    // port, which holds it for this run (`fd` is then closed): it sets the line and puts its
    // settings back at the end.
    std::unique_ptr<CSerialPort> port;
    uint32_t frames = 0;
    bool failed = false;

    ~OutputFile() { finish(); }
    // Ends the output: the port given back (the device's line settings put back as they were).
    void finish()
    {
        if (port) port->Close();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The outputs of the run, ended at its end (also one that a failure ends: the exit runs no
// destructor).
std::vector<std::shared_ptr<OutputFile>> g_outputFiles;

// Ends every output; the frames a device dropped (its reader did not take them in time) are told
// and count as an output not written whole.
void finishOutputs()
{
    for (const auto& out : g_outputFiles) {
        const uint32_t dropped = out->port ? out->port->DroppedFrames() : 0;
        if (dropped > 0 && !out->failed) {
            g_outputFailed = true;
            std::fprintf(stderr, "qorsim-headless: %s: %s: %u of %u frames dropped whole: its reader did not take them in time\n",
                         out->option, out->path.c_str(), static_cast<unsigned>(dropped), static_cast<unsigned>(out->frames));
        }
        out->finish();
    }
    g_outputFiles.clear();
}

// Appends every frame of an output to a file. The file is opened without waiting: a FIFO without a
// reader is refused (its reader must have opened it first), and no device's open waits for its
// line. A terminal is written as the window writes its serial port at the output's speed (raw,
// each frame whole or dropped whole while the reader lags: serialport.h), and refused while
// another simulator or program holds it. The first frame that cannot be written (whole) is told
// on standard error and ends the output: a file with a frame missing would mislead more than one
// cut short. The run then ends with kExitOutputFailed. A symbolic link another user planted in a
// folder others may write to (/tmp) is refused, not written through (openHostOutput).
SimOutputSink appendTo(const char* option, SimOutput which, const std::string& path)
{
    auto out = std::make_shared<OutputFile>();
    out->option = option;
    out->path = path;
    // Never through a link another user planted in a shared folder (/tmp): hostfiles.h.
    // The port below opens the name the links ended on, not the links again.
    std::string name = path;
    std::string why;
    out->fd = openHostOutput(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY, 0666, &name, &why);
    const int openError = errno;
    struct stat st {};
    const std::string refused = std::string(option) + ": cannot write " + path + ": ";
    const char* const held = "in use by another simulator or program";
    if (out->fd < 0 && openError == ENXIO && ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        fail(refused + "a FIFO without a reader (start its reader first)");
    }
    // A terminal another program holds exclusive.
    if (out->fd < 0 && openError == EBUSY) fail(refused + held);
    // A link planted in a shared folder, named in the message.
    if (out->fd < 0 && openError == EPERM) fail(refused + why);
    if (out->fd < 0) fail("cannot open " + path + " for appending: " + why);
    if (::fstat(out->fd, &st) != 0) fail("cannot open " + path + " for appending: " + std::strerror(errno));
    if (::isatty(out->fd)) {
        char port[16];
        std::snprintf(port, sizeof port, "COM%d:", which == SimOutput::MapCom ? 1 : 2);
        out->port = std::make_unique<CSerialPort>(simOutputBaudRate(which), port, 8, 0, 0, PortAccess::ReadWrite, name,
                                                  std::string());
        const bool opened = out->port->Open(0);
        const int error = out->port->LastError();
        // The port holds the terminal alone (opened before this descriptor closes: a serial line
        // whose last descriptor closes may hang up).
        ::close(out->fd);
        out->fd = -1;
        if (!opened) {
            out->port.reset();
            fail(refused + (error == EBUSY ? held : std::strerror(error)));
        }
    } else {
        out->waitsForReader = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
        // A file is written as it takes the bytes.
        if (!out->waitsForReader) ::fcntl(out->fd, F_SETFL, ::fcntl(out->fd, F_GETFL) & ~O_NONBLOCK);
    }
    g_outputFiles.push_back(out);
    return [out](const uint8_t* bytes, size_t count) {
        if (out->failed) return;
        ++out->frames;
        std::string why;
        if (out->port) {
            // 0: dropped whole (counted by the port, told at the end) or the device failed.
            if (out->port->Write(bytes, static_cast<int32_t>(count)) == 0 && !out->port->IsOpen())
                why = std::strerror(out->port->LastError());
        } else if (out->waitsForReader) {
            why = writeToFifo(out->fd, bytes, count);
        } else if (!writeHostBytes(out->fd, bytes, count)) {
            why = std::strerror(errno);
        }
        if (why.empty()) return;
        out->failed = true;
        g_outputFailed = true;
        std::fprintf(stderr, "qorsim-headless: %s: cannot write %s: %s; its later records are not written\n", out->option,
                     out->path.c_str(), why.c_str());
    };
}

// The first error met writing the console answers to standard output (main thread only); 0 while
// every flush went through.
int g_stdoutError = 0;

// The answer of the console command running, as its set prints it; written out by the main thread
// once the command has returned, so that the unit's console task never waits for standard output.
std::string g_consoleAnswer;

// Writes out the console answer, and what standard output holds.
void flushStandardOutput()
{
    if (!g_consoleAnswer.empty()) {
        std::fwrite(g_consoleAnswer.data(), 1, g_consoleAnswer.size(), stdout);
        g_consoleAnswer.clear();
    }
    if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

// The settings file's backing (e2registry.h), noting the items whose last save failed: a run that
// ends with one of them left unsaved says so by its status (the settings file told why).
class NotedSettingsBacking : public E2PromBacking {
public:
    void beginLoads() override { registrySettingsBacking().beginLoads(); }
    void endLoads() override { registrySettingsBacking().endLoads(); }
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override
    {
        return registrySettingsBacking().loadItem(n, cache, size);
    }
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override
    {
        const int32_t status = registrySettingsBacking().saveItem(n, bytes, size);
        const std::lock_guard<std::mutex> hold(lock_);
        if (status != 0) unsaved_.insert(n);
        else unsaved_.erase(n);
        return status;
    }
    bool unsaved() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return !unsaved_.empty();
    }

private:
    mutable std::mutex lock_;
    std::set<int32_t> unsaved_;
};
NotedSettingsBacking g_settings;

// The status of a run that reached quit or the script's end: the console answers written out,
// and whether every output was written and the settings saved.
int finishedStatus()
{
    flushStandardOutput();
    if (g_stdoutError != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qorsim-headless: cannot write standard output: %s\n",
                     std::strerror(g_stdoutError != 0 ? g_stdoutError : EIO));
        g_outputFailed = true;
    }
    if (g_outputFailed) return kExitOutputFailed;
    return g_settings.unsaved() ? kExitSettingsUnsaved : 0;
}

// Ends a run the script let run to its end or to quit, or an ending signal stopped: the unit
// powered off, then the status (the signal's: 128 + its number).
int endRun()
{
    powerUnitOff();
    simSetDocument(nullptr);
    finishOutputs();
    const int signal = endingSignal();
    if (signal == 0) return finishedStatus();
    flushStandardOutput();
    std::fprintf(stderr, "qorsim-headless: ended by %s: the unit is powered off\n", hostTerminationSignalName(signal));
    return 128 + signal;
}

std::string atLine(int lineNumber) { return "line " + std::to_string(lineNumber) + ": "; }

void writeShot(const std::string& path, int lineNumber)
{
    std::vector<uint8_t> frame(kFrameBytes);
    simFrameSnapshot(frame.data());
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto endsWith = [&](const char* ext) { return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ext) == 0; };
    std::string why;
    bool written = false;
    if (endsWith(".png")) {
        written = pngWriteScreen(path.c_str(), frame.data(), &why);
    } else if (endsWith(".pcx")) {
        written = gfxPcxWriteHostFile(path.c_str(), frame.data(), kFrameWidth, kFrameHeight, &why) == 0;
    } else {
        fail(atLine(lineNumber) + "shot: unsupported file type (use .png or .pcx): " + quoteScriptText(path));
    }
    if (!written) fail(atLine(lineNumber) + "cannot write " + quoteScriptText(path) + ": " + why);
}

// The unit's console command sets that a script can reach (their registration does nothing on
// the host, whose console has no port).
struct ConsoleSet {
    const char* name;
    void (*command)(char* line);
};
constexpr ConsoleSet kConsoleSets[] = {
    {"graphics", gfxConsoleCommand},
    {"FP", FpConsoleCommand},
    {"NAV", navguiNavDispatch},
    {"MSG", msgConsoleCommand},
    {"NRST", nrstConsoleCommand},
};

// How long a console command may take to answer, on the unit's clock: a screen capture waits at
// most for the next refresh (200 ms), the other commands for a lock a page holds while it runs.
constexpr uint32_t kConsoleAnswerMs = 10000;

// Runs `call` on a helper thread and waits at most `limitMs` of the real clock for it; past that,
// or at an ending signal, asks for the stop (which ends the waits of the helper), joins it and
// returns false.
bool callWithin(const std::function<void()>& call, uint32_t limitMs, std::string* failure)
{
    int returned[2];
    if (::pipe2(returned, O_CLOEXEC) != 0) {
        *failure = std::string("cannot wait for its answer: ") + std::strerror(errno);
        return false;
    }
    std::thread caller([&call, &returned] {
        call();
        const char byte = 1;
        (void)!::write(returned[1], &byte, 1);
    });
    const Woken woken = waitRealTime(limitMs, returned[0]);
    if (woken != Woken::Ready) {
        *failure = woken == Woken::Time ? "no answer within " + std::to_string(limitMs) + " ms of the unit's clock"
                                        : std::string("ended by a signal");
        execRequestStop();
    }
    caller.join();
    ::close(returned[0]);
    ::close(returned[1]);
    return woken == Woken::Ready;
}

// Hands a line to a console command set, as the unit's console task would, and waits for its
// answer: on the virtual clock the unit's clock runs while the command waits for the unit. A
// command that does not answer ends the run (as a unit that stops answering does).
void runConsole(const std::string& set, const std::string& line, bool virtualClock, int lineNumber)
{
    for (const ConsoleSet& s : kConsoleSets) {
        if (set != s.name) continue;
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        const auto call = [&s, &buffer] { s.command(buffer.data()); };
        std::string failure;
        const bool answered = virtualClock ? virtualClockCall(call, kConsoleAnswerMs, &failure)
                                           : callWithin(call, kConsoleAnswerMs, &failure);
        flushStandardOutput();
        // A signal ends the run in order (endRun), not as a unit that stopped answering.
        if (!answered && endingSignal() == 0) {
            fail(atLine(lineNumber) + "console " + set + " " + quoteScriptText(line) + ": " + failure, kExitUnitStalled);
        }
        return;
    }
    fail(atLine(lineNumber) + "console: unknown command set " + quoteScriptText(set));
}

// How much of the unit's clock a wait on the virtual clock lets pass before it looks for an ending
// signal: a small part of a second of the host's time. Each part ends where the whole wait would
// have passed without stopping (no time-out is due there), so the unit runs as it would in one.
constexpr uint32_t kVirtualWaitPartMs = 1000;

// Lets the unit run `ms` (on the virtual clock, that much of its clock), or less when an ending
// signal comes. A unit that stops answering ends the run.
void runWait(uint32_t ms, bool virtualClock, int lineNumber)
{
    if (!virtualClock) {
        waitRealTime(ms);
        return;
    }
    uint32_t left = ms;
    do {
        const uint32_t part = std::min(left, kVirtualWaitPartMs);
        std::string stalled;
        if (!virtualClockRunFor(part, &stalled)) {
            fail(atLine(lineNumber) + "the unit no longer answers: " + stalled, kExitUnitStalled);
        }
        left -= part;
    } while (left > 0 && endingSignal() == 0);
}

// What the command sets print (on the console command's thread, while the main thread waits for it
// to return), for standard output with plain line ends.
void printConsoleText(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p != '\r') g_consoleAnswer += *p;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) fail(std::string("cannot open /dev/null: ") + std::strerror(errno));
    if (!hostWatchTerminationSignals()) fail(std::string("cannot watch for signals: ") + std::strerror(errno));
    hostGuardStandardOutputs();
    Options o = parseOptions(argc, argv);
    if (o.trace) setenv("QOR_TRACE", "1", 1);

    // The script is read as it runs (a person may type it), through a reader that holds at most one
    // line of the bound and ends its wait at an ending signal; a folder is refused before the
    // power-on. A script that cannot be read is told with the line that could not be read.
    const bool fromInput = o.script == "-";
    const std::string scriptName = fromInput ? "standard input" : o.script;
    const auto unreadable = [&scriptName](int lineNumber, int error) {
        fail(atLine(lineNumber) + "cannot read script " + scriptName + ": " + std::strerror(error));
    };
    // Opened without waiting: the open of a FIFO waits for its writer, and of some devices for their
    // line, through every signal (its handler lets it go on). The reader waits instead, beside the
    // signals' pipe, for the script's first bytes: a FIFO whose writer has not come yet has none,
    // and tells no end before a writer has come and gone.
    const int scriptFd =
        fromInput ? STDIN_FILENO : ::open(o.script.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (scriptFd < 0) unreadable(1, errno);
    struct stat scriptStat {};
    if (::fstat(scriptFd, &scriptStat) != 0) unreadable(1, errno);
    if (S_ISDIR(scriptStat.st_mode)) unreadable(1, EISDIR);
    // A standard input the runner was started without (or one open for writing only).
    if ((::fcntl(scriptFd, F_GETFL) & O_ACCMODE) == O_WRONLY) unreadable(1, EBADF);
    // A wake of the reader ends the script only when a signal was noted.
    ScriptLineReader script(scriptFd, hostTerminationPipe(), [] { return hostTerminationWoken() != 0; });
    // Drive C: and the database folder live in the data directory; every other path (the script,
    // the output files, the shots) is taken as given, relative to the current directory.
    if (o.data.empty()) o.data = defaultDataFolder();
    if (o.data.empty()) fail("cannot find this program's folder for the default data directory; give --data DIR");
    const std::string dataProblem = useDataFolder(o.data);
    if (!dataProblem.empty()) fail(dataProblem);

    CQORSimulatorDoc doc(OutputPortSetting{}, OutputPortSetting{});
    if (o.virtualClock) g_fifoStandstillMs = kFifoStandstillMs;
    if (!o.mapCom.empty()) doc.SetSink(SimOutput::MapCom, appendTo("--mapcom", SimOutput::MapCom, o.mapCom), true);
    if (!o.mapZd.empty()) doc.SetSink(SimOutput::MapZd, appendTo("--mapzd", SimOutput::MapZd, o.mapZd), true);
    simSetDocument(&doc);

    // The unit's settings live where the window keeps them (the user's configuration directory).
    E2PromSetBacking(&g_settings);
    cliSetOutputWriter(printConsoleText);
    // A signal that came before the power-on ends the run with the unit off.
    if (endingSignal() == 0 && o.virtualClock) {
        std::tm start = o.date;
        if (!o.dateGiven) {
            const std::time_t t = std::time(nullptr);
            localtime_r(&t, &start);
        }
        clockUseManual(0, start);
        virtualClockPowerOn(false);
    } else if (endingSignal() == 0) {
        powerUnitOn();
    }

    std::string line;
    int lineNumber = 0;
    for (bool quit = false; !quit && endingSignal() == 0;) {
        const ScriptLineReader::Result read = script.next(line);
        if (read == ScriptLineReader::Result::End || read == ScriptLineReader::Result::Woken) break;
        ++lineNumber;
        if (read == ScriptLineReader::Result::Failed) unreadable(lineNumber, script.error());
        if (read == ScriptLineReader::Result::TooLong) {
            fail(atLine(lineNumber) + "longer than " + std::to_string(kMaxScriptLineBytes) + " bytes: " +
                 quoteScriptText(line));
        }
        ScriptCommand cmd;
        std::string error;
        if (!parseScriptLine(line, cmd, error)) fail(atLine(lineNumber) + error);
        switch (cmd.kind) {
        case ScriptCommand::Kind::Empty:
            break;
        case ScriptCommand::Kind::Key:
            for (uint16_t code : cmd.codes) simPostKeyCode(&code);
            break;
        case ScriptCommand::Kind::Wait:
            runWait(cmd.milliseconds, o.virtualClock, lineNumber);
            break;
        case ScriptCommand::Kind::Shot:
            writeShot(cmd.argument, lineNumber);
            break;
        case ScriptCommand::Kind::Console:
            runConsole(cmd.argument, cmd.text, o.virtualClock, lineNumber);
            break;
        case ScriptCommand::Kind::Quit:
            quit = true;
            break;
        }
    }
    return endRun();
}
