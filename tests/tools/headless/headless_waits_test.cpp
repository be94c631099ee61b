// The runner's waits for what is outside it: a script FIFO's writer, an output terminal's or FIFO's
// reader, a reader of its standard output or error. None outlasts the run or an ending signal, and a
// reader that is slow but still reading gets everything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless_process.h"
#include "headless_run.h"
#include "hostfiles.h"
#include "test_timeout.h"

namespace {

class HeadlessWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("qor-headless-waits-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "data");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The environment of a run: settings, temporary and runtime folders of the test's own.
    std::vector<std::string> environment() const { return headlessEnvironment(dir_); }
    std::filesystem::path dir_;
};

// How often `text` occurs in `in`.
size_t occurrences(const std::string& in, const std::string& text)
{
    size_t n = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
    return n;
}

// The script's FIFO is opened without waiting for its writer, and read once the writer has come:
// its lines run as from a file (an ending signal before then is in the signals table).
TEST_F(HeadlessWaits, AScriptFifoIsReadOnceItsWriterComes)
{
    ASSERT_EQ(::mkfifo((dir_ / "script.fifo").c_str(), 0644), 0);
    HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", "script.fifo"}, environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitUntilCatching({SIGHUP, SIGINT, SIGTERM})) << run.errors();
    {
        std::ofstream writer(dir_ / "script.fifo");
        writer << "wait 1000\nconsole graphics HELP\nquit\n";
    }
    EXPECT_EQ(run.waitForEnd(), 0) << run.errors();
    EXPECT_NE(run.output().find("Graphics Commands\n"), std::string::npos) << run.output();
}

// A pseudo-terminal pair whose master end the test holds, reading it only when it says so.
class TerminalPair {
public:
    TerminalPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[64];
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0)
            return;
        name_ = name;
    }
    ~TerminalPair()
    {
        if (master_ >= 0) ::close(master_);
    }
    TerminalPair(const TerminalPair&) = delete;
    TerminalPair& operator=(const TerminalPair&) = delete;
    const std::string& name() const { return name_; }
    // Its line settings, as the other end sees them.
    bool lineSettings(termios* settings) const { return master_ >= 0 && ::tcgetattr(master_, settings) == 0; }
    // Reads what the pair's other end has written, without waiting for more.
    std::string readWaiting() const
    {
        std::string got;
        pollfd ready{master_, POLLIN, 0};
        char bytes[4096];
        while (master_ >= 0 && ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            if (n <= 0) break;
            got.append(bytes, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    std::string name_;
};

// An output on a terminal whose reader holds its end and reads nothing (a moving-map program that
// hangs) is written as the window writes its serial port: each frame whole or dropped whole while
// there is no room. On the virtual clock ten minutes of the unit's clock (far more than the
// terminal holds) run to their end, the dropped frames told (status 4); a signal in a long wait
// after them ends the run in order. Either way the terminal's line settings are put back as they
// were. A terminal that another program holds is refused at once.
TEST_F(HeadlessWaits, AnOutputTerminalNobodyReadsHoldsNeitherTheRunNorASignal)
{
    const std::string tenMinutes = "wait 3000\nkey COM\nwait 600000\nconsole NAV HELP\n";
    const std::string answer = "Get help on commands\n";
    struct Case {
        const char* name;
        const char* option;
        bool signalled;     // SIGTERM once the answer has come, in an hour's wait
        bool heldByOther;   // another program holds the terminal (its lock)
    } cases[] = {
        {"--mapcom, to its end", "--mapcom", false, false},
        {"--mapzd, to its end", "--mapzd", false, false},
        {"--mapcom, SIGTERM", "--mapcom", true, false},
        {"--mapzd, SIGTERM", "--mapzd", true, false},
        {"--mapcom, held by another program", "--mapcom", false, true},
    };
    for (const Case& c : cases) {
        const TerminalPair terminal;
        ASSERT_FALSE(terminal.name().empty()) << c.name << ": no pseudo-terminal";
        termios before{}, after{};
        ASSERT_TRUE(terminal.lineSettings(&before)) << c.name;
        int holder = -1;
        if (c.heldByOther) {
            holder = ::open(terminal.name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_TRUE(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0) << c.name;
        }
        HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", c.option, terminal.name(), "-"}, environment());
        ASSERT_TRUE(run.started()) << c.name;
        const std::string prefix = std::string("qorsim-headless: ") + c.option + ": ";
        if (c.heldByOther) {
            run.endInput();
            EXPECT_EQ(run.waitForEnd(), 2) << c.name << ": " << run.errors();
            EXPECT_EQ(run.errors(), prefix + "cannot write " + terminal.name() + ": in use by another simulator or program\n")
                << c.name;
            ::close(holder);
            continue;
        }
        run.write(tenMinutes + (c.signalled ? "wait 3600000\n" : ""));
        if (c.signalled) {
            ASSERT_TRUE(run.waitForOutput(answer)) << c.name << ": " << run.errors();
            // Meanwhile the frames go raw: a line feed in a frame is no CR LF.
            termios during{};
            ASSERT_TRUE(terminal.lineSettings(&during)) << c.name;
            EXPECT_EQ(during.c_oflag & OPOST, 0u) << c.name << ": output processing while the run writes";
            run.signal(SIGTERM);
        } else {
            run.endInput();
        }
        const int status = run.waitForEnd();
        // A run that did not end by the hang guard's limit: the rows after it would wait as long.
        ASSERT_NE(status, -1) << c.name << ": did not end: " << run.errors();
        EXPECT_EQ(status, c.signalled ? 128 + SIGTERM : 4) << c.name << ": " << run.errors();
        const std::string errors = run.errors();
        EXPECT_EQ(errors.rfind(prefix + terminal.name() + ": ", 0), 0u) << c.name << ": " << errors;
        EXPECT_NE(errors.find(" frames dropped whole: its reader did not take them in time\n"), std::string::npos)
            << c.name << ": " << errors;
        if (c.signalled) {
            EXPECT_NE(errors.find("qorsim-headless: ended by SIGTERM: the unit is powered off\n"), std::string::npos)
                << c.name << ": " << errors;
        }
        ASSERT_TRUE(terminal.lineSettings(&after)) << c.name;
        EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                    after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag)
            << c.name << ": its line settings put back";
    }
}

// The records of one moving-map frame, by their first letters, on a drive without a database
// (no route, no active waypoint): from the position to the variation, the nearest entry "Z" (none
// found), the guidance and status records to the route types "t".
const std::string kMapComFrameRecords = "ABCDEGILQTZhacpvt";

// Whether what a moving-map output's reader got is whole frames, STX to ETX each with every record
// of kMapComFrameRecords in order and nothing between them; the last one may be cut short (the
// run's end). `frames` counts the whole ones.
::testing::AssertionResult wholeMapComFrames(const std::string& got, size_t* frames)
{
    *frames = 0;
    for (size_t at = 0; at < got.size();) {
        if (got[at] != '\x02') return ::testing::AssertionFailure() << "no frame at byte " << at;
        const size_t end = got.find('\x03', at);
        const std::string frame = got.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        std::string records;
        for (size_t r = 0; r < frame.size();) {
            records += frame[r];
            const size_t cr = frame.find('\r', r);
            r = cr == std::string::npos ? frame.size() : cr + 1;
        }
        const bool whole = end != std::string::npos && records == kMapComFrameRecords && frame.back() == '\r';
        const bool lastCut = end == std::string::npos && kMapComFrameRecords.rfind(records, 0) == 0;
        if (!whole && !lastCut) {
            return ::testing::AssertionFailure() << "the frame at byte " << at << " of " << got.size()
                                                 << " has the records " << records;
        }
        if (whole) ++*frames;
        at = end == std::string::npos ? got.size() : end + 1;
    }
    return ::testing::AssertionSuccess();
}

// A moving-map reader on a terminal that lags (reads nothing while twenty minutes of frames come,
// far more than the terminal holds, then reads as they come) gets whole frames only: those that
// found no room were dropped whole (told at the end, status 4), never a frame with records missing
// or cut in the middle of the stream.
TEST_F(HeadlessWaits, ATerminalsReaderThatLagsGetsWholeFramesOnly)
{
    const TerminalPair terminal;
    ASSERT_FALSE(terminal.name().empty()) << "no pseudo-terminal";
    HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", "--mapcom", terminal.name(), "-"}, environment());
    ASSERT_TRUE(run.started());
    run.write("wait 3000\nkey COM\nwait 1200000\nconsole NAV HELP\n");
    ASSERT_TRUE(run.waitForOutput("Get help on commands\n")) << run.errors();
    std::string got = terminal.readWaiting();
    run.write("wait 60000\nquit\n");
    run.endInput();
    do {
        got += terminal.readWaiting();
    } while (run.runsAfter(std::chrono::milliseconds(10)));
    got += terminal.readWaiting();
    EXPECT_EQ(run.waitForEnd(), 4) << run.errors();
    EXPECT_NE(run.errors().find(" frames dropped whole: its reader did not take them in time\n"), std::string::npos)
        << run.errors();
    size_t frames = 0;
    EXPECT_TRUE(wholeMapComFrames(got, &frames));
    EXPECT_GE(frames, 100u) << "frames the reader got";
}

// A byte in the pipe of the signals' handler that no signal put there (written through a number
// that was once another descriptor's) wakes the script's reader, which takes it out and reads on:
// the script goes on to its end.
TEST_F(HeadlessWaits, AWakeWithoutASignalLetsTheScriptGoOn)
{
    HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", "-"}, environment());
    ASSERT_TRUE(run.started());
    run.write("wait 1000\nconsole graphics HELP\n");
    ASSERT_TRUE(run.waitForOutput("Graphics Commands\n")) << run.errors();
    ASSERT_TRUE(run.wakeSignalPipe()) << "the runner's signal pipe, a read end it holds without waiting";
    run.write("wait 1000\nconsole graphics HELP\n");
    run.endInput();
    EXPECT_EQ(run.waitForEnd(), 0) << run.errors();
    EXPECT_EQ(occurrences(run.output(), "Graphics Commands\n"), 2u) << "the script went on: " << run.output();
    EXPECT_EQ(run.errors(), "");
}

// A reader that takes a little at a time, slower than the runner writes, gets everything: standard
// output (console answers larger than its pipe holds), and an output FIFO on the virtual clock,
// full when the run starts, whose reader takes 64 bytes every 200 ms: a page of room only every
// 12.8 s, longer than the 10 s an output waits for a reader that takes nothing. Each read starts
// that time again.
TEST_F(HeadlessWaits, AReaderThatIsSlowButStillReadingGetsEverything)
{
    constexpr size_t kAnswers = 600;
    std::string answers;
    for (size_t i = 0; i < kAnswers; ++i) answers += "console graphics HELP\n";
    {
        HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", "-"}, environment());
        ASSERT_TRUE(run.started());
        run.write(answers);
        run.endInput();
        run.readSlowly(1024, std::chrono::milliseconds(20));
        EXPECT_EQ(run.waitForEnd(), 0) << "standard output: " << run.errors();
        EXPECT_EQ(occurrences(run.output(), "Graphics Commands\n"), kAnswers) << "standard output";
        EXPECT_EQ(run.errors(), "") << "standard output";
    }
    ASSERT_EQ(::mkfifo((dir_ / "mapcom.fifo").c_str(), 0644), 0);
    const int reader = ::open((dir_ / "mapcom.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = ::open((dir_ / "mapcom.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(reader >= 0 && filler >= 0 && fillPipe(filler));
    ::close(filler);
    HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", "--mapcom", "mapcom.fifo", "-"}, environment());
    ASSERT_TRUE(run.started());
    run.write("wait 8000\nquit\n");
    size_t taken = 0;
    do {
        char bytes[64];
        const ssize_t n = ::read(reader, bytes, sizeof bytes);
        if (n > 0) taken += static_cast<size_t>(n);
    } while (run.runsAfter(std::chrono::milliseconds(200)));
    ::close(reader);
    EXPECT_EQ(run.waitForEnd(), 0) << "--mapcom FIFO: " << run.errors();
    EXPECT_EQ(run.errors(), "") << "--mapcom FIFO";
    EXPECT_GE(taken, 4096u) << "--mapcom FIFO: a page taken";
}

// A unit thread that waits for room on standard error (its reader reads nothing more, a trace line
// does not fit) when SIGTERM comes drops the line and goes on, so that the unit powers off in order.
TEST_F(HeadlessWaits, AUnitThreadWaitingOnStandardErrorEndsAtASignal)
{
    HeadlessStart start;
    start.errorsPiped = true;
    HeadlessProcess run(dir_, {"--virtual-clock", "--trace", "--data", "data", "-"}, environment(), start);
    ASSERT_TRUE(run.started());
    run.write("wait 1000\nconsole graphics HELP\nwait 3600000\n");
    ASSERT_TRUE(run.waitForOutput("Graphics Commands\n")) << run.errors();
    run.stopReadingErrors();
    ASSERT_TRUE(run.waitForThreadInPoll()) << "a unit thread waits for standard error";
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForEnd(), 128 + SIGTERM);
}

// A console answer is gathered on the console command's thread and written by the main thread, so
// that a reader of standard output that reads nothing for longer than a command may take to answer
// (10 s, on the real clock) holds only the run, never the command: once it reads, the run goes on to
// its end.
TEST_F(HeadlessWaits, AConsoleAnswerWaitsForItsReaderOnTheMainThread)
{
    HeadlessStart start;
    start.outputFull = true;
    HeadlessProcess run(dir_, {"--data", "data", "-"}, environment(), start);
    ASSERT_TRUE(run.started());
    // More script than the pipe to the runner holds: taken once the runner has read the command.
    std::string script = "console graphics HELP\n";
    for (int i = 0; i < 1000; ++i) script += "# " + std::string(97, '.') + "\n";
    ASSERT_TRUE(run.writeUntilTaken(script)) << run.errors();
    // The reader reads nothing for longer than the command's limit.
    (void)::poll(nullptr, 0, 12000);
    run.endInput();
    EXPECT_EQ(run.waitForEnd(), 0) << run.errors();
    EXPECT_NE(run.output().find("Graphics Commands\n"), std::string::npos);
    EXPECT_EQ(run.errors(), "");
}

}  // namespace
