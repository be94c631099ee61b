#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "exec_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"

namespace {

using HostTaskTest = ExecTest;

TEST(HostTaskBinding, NamesMatchOnTheListedCharacters)
{
    struct Case {
        const char* name;
        const char* row;   // nullptr: no thread
    } cases[] = {
        {"userwp2", "userwp"}, {"Timer", "Timer"},   {"timers", "timers"}, {"G2_Timer", "G2_Timer"},
        {"watchd", nullptr},   {"crc", nullptr},     {"InitTask", nullptr}, {"GPS_RX", nullptr},
        {"navzd", "navzd"},    {"keyboard", "key"},  {"PWRF", nullptr},    {"refresh", "refresh"},
    };
    for (const Case& c : cases) {
        int32_t row = hostFindThreadRow(c.name);
        if (!c.row) {
            EXPECT_EQ(row, -1) << c.name;
        } else {
            ASSERT_GE(row, 0) << c.name;
            EXPECT_STREQ(kHostThreadTable[row].name, c.row) << c.name;
        }
    }
}

std::atomic<int> g_runs{0};
void countRun() { ++g_runs; }
void runUntilStopped()
{
    ++g_runs;
    QueueWord w;
    while (!execStopRequested()) osQueueReceive(taskQueueIndex(1), 1, &w, OS_SUSPEND);
}

TEST_F(HostTaskTest, ProcessThreadsWaitAtTheStartGateUntilResumed)
{
    g_runs = 0;
    int32_t status = -1;
    EXPECT_EQ(osTaskCreate("watchd", countRun, 34, 1, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hostThreadCount(), 0) << "no thread for watchd";

    ASSERT_EQ(osQueueCreate("startu", 11, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    osTaskCreate("startu", runUntilStopped, 11, 150, &status);
    EXPECT_EQ(hostThreadCount(), 1);
    int32_t handle = hostRowThread(hostFindThreadRow("startu"));
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(hostThreadAlive(handle));
    EXPECT_EQ(g_runs.load(), 0) << "suspended behind the gate";
    ASSERT_TRUE(hostResumeTask("startu"));
    while (g_runs.load() == 0) hostYield();
    hostStopAllTasks();
    EXPECT_EQ(hostThreadCount(), 0);
}

TEST_F(HostTaskTest, ANeverResumedThreadEndsAtPowerOff)
{
    g_runs = 0;
    osTaskCreate("navmap", countRun, 14, 150, nullptr);
    hostStopAllTasks();
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(hostThreadCount(), 0);
}

TEST_F(HostTaskTest, PeriodicThreadRunsOncePerPeriodOfTheExecutiveClock)
{
    g_runs = 0;
    osTaskCreate("Timer", countRun, SLOT_TIMER, 1, nullptr);
    for (int i = 1; i <= 3; ++i) {
        while (execBlockedWaits() == 0) hostYield();   // the thread waits for its period
        clockAdvance(100);
        while (g_runs.load() < i) hostYield();
    }
    clockAdvance(50);
    hostStopAllTasks();
    EXPECT_EQ(g_runs.load(), 3);
}

// The sequencer may still be creating process tasks when power-off begins: a task created once
// the stop is requested gets no thread, so none is left unjoined.
TEST_F(HostTaskTest, NoThreadIsCreatedWhileAStopIsPending)
{
    execRequestStop();
    int32_t status = -1;
    EXPECT_EQ(osTaskCreate("navmap", countRun, 14, 150, &status), 0);
    EXPECT_EQ(status, 0) << "the creation itself still succeeds";
    EXPECT_EQ(hostThreadCount(), 0);
    execClearStop();
    osTaskCreate("navmap", countRun, 14, 150, nullptr);
    EXPECT_EQ(hostThreadCount(), 1);
}

TEST_F(HostTaskTest, ASecondThreadUnderOneNameDoesNotReplaceTheFirst)
{
    osTaskCreate("xpdr", runUntilStopped, 20, 150, nullptr);
    int32_t first = hostRowThread(hostFindThreadRow("xpdr"));
    osTaskCreate("xpdr", runUntilStopped, SLOT_XPDR_LINK, 150, nullptr);
    EXPECT_EQ(hostThreadCount(), 2);
    EXPECT_EQ(hostRowThread(hostFindThreadRow("xpdr")), first);
    hostStopAllTasks();
    EXPECT_EQ(hostThreadCount(), 0);
}

TEST_F(HostTaskTest, SleepEndsOnStopAndThreadsKnowTheirTaskName)
{
    static std::atomic<bool> named{false};
    osTaskCreate("OGmain", [] {
        named = std::string(hostCurrentTaskName()) == "OGmain";
        hostSleep(1000000);   // ends on the stop request, not after 1000 s
    }, SLOT_OGMAIN, 1, nullptr);
    while (!named.load()) hostYield();
    hostStopAllTasks();
    EXPECT_TRUE(named.load());
    EXPECT_STREQ(hostCurrentTaskName(), "");
}

// A termination signal's handler runs on the host thread that drives the unit (or another host
// thread), never on a unit thread, whose calls it would cut short: unit threads start with those
// signals blocked, and the creating thread keeps its own mask.
TEST_F(HostTaskTest, UnitThreadsStartWithTheTerminationSignalsBlocked)
{
    static sigset_t unitMask;
    static std::atomic<bool> read{false};
    osTaskCreate("OGmain", [] {
        pthread_sigmask(SIG_BLOCK, nullptr, &unitMask);
        read = true;
    }, SLOT_OGMAIN, 1, nullptr);
    while (!read.load()) hostYield();
    hostStopAllTasks();
    sigset_t callerMask;
    pthread_sigmask(SIG_BLOCK, nullptr, &callerMask);
    for (int signal : kHostTerminationSignals) {
        EXPECT_EQ(sigismember(&unitMask, signal), 1) << hostTerminationSignalName(signal);
        EXPECT_EQ(sigismember(&callerMask, signal), 0) << hostTerminationSignalName(signal);
    }
}

// A byte in the ending signals' pipe that no signal wrote (a write through a descriptor number
// that was once another's) wakes its waiters once: taken out, the wake does not count and the pipe
// waits again; a signal's wake counts and stays. In a process of its own (the watch is for good).
int strayByteThenSignal()
{
    // Whatever this process was started with (a signal ignored stays ignored).
    for (int signal : kHostTerminationSignals) std::signal(signal, SIG_DFL);
    if (!hostWatchTerminationSignals() || hostTerminationSignal() != 0) return 1;
    struct stat readEnd {};
    if (::fstat(hostTerminationPipe(), &readEnd) != 0) return 2;
    int writeEnd = -1;   // the other end of the same pipe, open for writing
    for (int fd = 0; fd < 1024 && writeEnd < 0; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == readEnd.st_ino &&
            (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
            writeEnd = fd;
    }
    if (writeEnd < 0 || ::write(writeEnd, "x", 1) != 1) return 3;
    pollfd ready{hostTerminationPipe(), POLLIN, 0};
    if (::poll(&ready, 1, 0) != 1) return 4;
    if (hostTerminationWoken() != 0) return 5;
    if (::poll(&ready, 1, 0) != 0) return 6;   // taken out
    ::raise(SIGTERM);
    if (hostTerminationWoken() != SIGTERM || ::poll(&ready, 1, 0) != 1) return 7;
    if (hostTerminationWoken() != SIGTERM || ::poll(&ready, 1, 0) != 1) return 8;   // stays
    return 0;
}

TEST(HostTermination, AWakeCountsOnlyForASignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(strayByteThenSignal()), ::testing::ExitedWithCode(0), "");
}

// A span of ending at once (the window's connection to its X display) ends the program at an
// ending signal with its line and status: one that comes within the span, and one whose handler ran
// just before the span began (the connection would otherwise wait through it for good). In a
// process of its own (the watch is for good); returns only when the program was not ended.
int signalAndSpan(bool beforeTheSpan)
{
    for (int signal : kHostTerminationSignals) std::signal(signal, SIG_DFL);
    if (!hostWatchTerminationSignals()) return 1;
    if (beforeTheSpan) ::raise(SIGTERM);
    const HostEndingAtOnce span("QORSimulator", "while it waited for its display");
    if (!beforeTheSpan) ::raise(SIGTERM);
    return 2;
}

TEST(HostTermination, ASignalJustBeforeOrWithinASpanOfEndingAtOnceEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "just before the span" : "within the span");
        EXPECT_EXIT(std::_Exit(signalAndSpan(before)), ::testing::ExitedWithCode(128 + SIGTERM),
                    "QORSimulator: ended by SIGTERM while it waited for its display");
    }
}

}  // namespace
