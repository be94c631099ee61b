// qorsim-headless: powers the unit on without a window, as the window would (same drive C:, same
// settings) but with its serial outputs off: it opens no port and no companion socket, only the
// files --mapcom and --mapzd name. It runs a script of keys, waits and screen shots.
//
//   qorsim-headless [--data DIR] [--mapcom FILE] [--mapzd FILE] [--trace] [--virtual-clock] [SCRIPT|-]
//
// --data DIR is drive C: and holds the "Database" folder (default: the build's runtime folder,
// sim/ beside the folder of this executable, so build/sim for build/bin/qorsim-headless, found as
// the window finds it: datafolder.h); the settings are kept where the window keeps them
// (QSettings, $XDG_CONFIG_HOME/VEMAR). --mapcom and --mapzd append what the unit sends on those
// outputs to a file; --trace prints the check and report hooks on stderr. An empty value of an
// option is refused. Without SCRIPT, or with "-", the script is read from standard input.
// --virtual-clock runs the unit on the virtual clock (virtualclock.h), starting at the host's
// local time: a wait moves the unit's clock on step by step, letting the unit run to quiet at each
// step, so it takes only as long as the unit's work and gives the same screens on a busy machine.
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
// unreadable script (a folder, a read error part-way: what was read has run), a line longer than
// the bound, an unknown command, or a shot that cannot be written (a FIFO, a device or a folder
// under its name is refused, never waited on). 3 on the virtual clock when a wait finds the unit no
// longer answering (virtualclock.h: a process blocked for good with signals waiting in its queue,
// or threads busy without end): the unit is powered off and the message names the tasks. A console
// command runs on a helper thread that stands for the unit's console task (on the virtual clock
// the unit's clock runs while it waits for the unit); one that has not answered after 10 s of the
// unit's clock, or finds the unit no longer answering, ends the run the same way. 4 when the script
// ran to its end but an output could not be written whole: a --mapcom or --mapzd file (told on
// standard error at its first failed record, whose later records are then dropped) or standard
// output (the console answers).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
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
#include "hostwait.h"
#include "pngwrite.h"
#include "qorsimdoc.h"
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
    std::string script = "-";
};

constexpr int kExitUsage = 2;
constexpr int kExitUnitStalled = 3;
constexpr int kExitOutputFailed = 4;

// Set once an output file or standard output could not be written.
std::atomic<bool> g_outputFailed{false};

[[noreturn]] void fail(const std::string& message, int status = kExitUsage)
{
    std::fprintf(stderr, "qorsim-headless: %s\n", message.c_str());
    // The power-off's stop ends every wait, a stalled unit's too.
    if (unitPoweredOn()) powerUnitOff();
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
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: qorsim-headless [--data DIR] [--mapcom FILE] [--mapzd FILE] [--trace] [--virtual-clock] [SCRIPT|-]\n");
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
    return o;
}

// Appends every record of an output to a file, on the unit's thread that sends it (one record at
// a time: the document holds the output's lock). The first record that cannot be written whole is
// told on standard error and ends the output: a file with a record missing would mislead more than
// one cut short. The run then ends with kExitOutputFailed.
SimOutputSink appendTo(const char* option, const std::string& path)
{
    struct Output {
        int fd = -1;
        bool failed = false;
        ~Output()
        {
            if (fd >= 0) ::close(fd);
        }
    };
    auto out = std::make_shared<Output>();
    out->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out->fd < 0) fail("cannot open " + path + " for appending: " + std::strerror(errno));
    return [out, option, path](const uint8_t* bytes, size_t count) {
        if (out->failed || writeHostBytes(out->fd, bytes, count)) return;
        out->failed = true;
        g_outputFailed = true;
        std::fprintf(stderr, "qorsim-headless: %s: cannot write %s: %s; its later records are not written\n", option,
                     path.c_str(), std::strerror(errno));
    };
}

// The first error met writing the console answers to standard output (main thread only); 0 while
// every flush went through.
int g_stdoutError = 0;

void flushStandardOutput()
{
    if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

// The status of a run that reached quit or the script's end: the console answers written out,
// and whether every output was written.
int finishedStatus()
{
    flushStandardOutput();
    if (g_stdoutError != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qorsim-headless: cannot write standard output: %s\n",
                     std::strerror(g_stdoutError != 0 ? g_stdoutError : EIO));
        g_outputFailed = true;
    }
    return g_outputFailed ? kExitOutputFailed : 0;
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

// Runs `call` on a helper thread and waits at most `limitMs` of the real clock for it; past that
// asks for the stop (which ends the waits of the helper), joins it and returns false.
bool callWithin(const std::function<void()>& call, uint32_t limitMs, std::string* failure)
{
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread caller([&] {
        call();
        std::lock_guard<std::mutex> lk(lock);
        returned = true;
        changed.notify_all();
    });
    bool answered = false;
    {
        std::unique_lock<std::mutex> lk(lock);
        answered = changed.wait_for(lk, std::chrono::milliseconds(limitMs), [&returned] { return returned; });
    }
    if (!answered) {
        *failure = "no answer within " + std::to_string(limitMs) + " ms of the unit's clock";
        execRequestStop();
    }
    caller.join();
    return answered;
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
        if (!answered) {
            fail(atLine(lineNumber) + "console " + set + " " + quoteScriptText(line) + ": " + failure, kExitUnitStalled);
        }
        return;
    }
    fail(atLine(lineNumber) + "console: unknown command set " + quoteScriptText(set));
}

// What the command sets print, on standard output with plain line ends.
void printConsoleText(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p != '\r') std::fputc(*p, stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parseOptions(argc, argv);
    if (o.trace) setenv("QOR_TRACE", "1", 1);

    // The script is read as it runs (a person may type it), through a reader that holds at most one
    // line of the bound; a folder is refused before the power-on.
    const bool fromInput = o.script == "-";
    const std::string scriptName = fromInput ? "standard input" : o.script;
    const int scriptFd = fromInput ? STDIN_FILENO : ::open(o.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (scriptFd < 0) fail("cannot read script " + scriptName + ": " + std::strerror(errno));
    struct stat scriptStat {};
    if (::fstat(scriptFd, &scriptStat) != 0) fail("cannot read script " + scriptName + ": " + std::strerror(errno));
    if (S_ISDIR(scriptStat.st_mode)) fail("cannot read script " + scriptName + ": " + std::strerror(EISDIR));
    ScriptLineReader script(scriptFd);
    // Drive C: and the database folder live in the data directory; every other path (the script,
    // the output files, the shots) is taken as given, relative to the current directory.
    if (o.data.empty()) o.data = defaultDataFolder();
    if (o.data.empty()) fail("cannot find this program's folder for the default data directory; give --data DIR");
    const std::string dataProblem = useDataFolder(o.data);
    if (!dataProblem.empty()) fail(dataProblem);

    CQORSimulatorDoc doc(OutputPortSetting{}, OutputPortSetting{});
    if (!o.mapCom.empty()) doc.SetSink(SimOutput::MapCom, appendTo("--mapcom", o.mapCom));
    if (!o.mapZd.empty()) doc.SetSink(SimOutput::MapZd, appendTo("--mapzd", o.mapZd));
    simSetDocument(&doc);

    // The unit's settings live where the window keeps them (the user's configuration directory).
    E2PromSetBacking(&registrySettingsBacking());
    cliSetOutputWriter(printConsoleText);
    if (o.virtualClock) {
        std::tm now{};
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &now);
        clockUseManual(0, now);
        virtualClockPowerOn(false);
    } else {
        powerUnitOn();
    }

    std::string line;
    int lineNumber = 0;
    for (;;) {
        const ScriptLineReader::Result read = script.next(line);
        if (read == ScriptLineReader::Result::End) break;
        ++lineNumber;
        if (read == ScriptLineReader::Result::Failed) {
            fail("cannot read script " + scriptName + " at line " + std::to_string(lineNumber) + ": " +
                 std::strerror(script.error()));
        }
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
            if (o.virtualClock) {
                std::string stalled;
                if (!virtualClockRunFor(cmd.milliseconds, &stalled)) {
                    fail(atLine(lineNumber) + "the unit no longer answers: " + stalled, kExitUnitStalled);
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(cmd.milliseconds));
            }
            break;
        case ScriptCommand::Kind::Shot:
            writeShot(cmd.argument, lineNumber);
            break;
        case ScriptCommand::Kind::Console:
            runConsole(cmd.argument, cmd.text, o.virtualClock, lineNumber);
            break;
        case ScriptCommand::Kind::Quit:
            powerUnitOff();
            simSetDocument(nullptr);
            return finishedStatus();
        }
    }
    powerUnitOff();
    simSetDocument(nullptr);
    return finishedStatus();
}
