// The virtual clock on the whole unit: a process asleep in a timed wait with signals left in its
// queue waits for the clock, not for good, and the clock moves on to its time-out; a call from
// outside the unit's threads (the console's) that waits for the unit gets the clock moved while it
// waits, and one that never returns ends at its limit instead of hanging; the unit's threads share
// the processor their caller ran on at power-on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "c_declar.h"
#include "g2_sig.h"
#include "gfxconsole.h"
#include "hostclock.h"
#include "hosttask.h"
#include "kernel.h"
#include "os.h"
#include "power_fixture.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "virtualclock.h"

namespace {

constexpr uint32_t kNapMs = 500;

// The checklist process's reports of a record too short for its signal, with their ticks; the
// first one sends the process to sleep for kNapMs inside its transition, as a handler that sleeps
// would.
struct ShortRecordReports {
    std::mutex lock;
    std::vector<uint32_t> ticks;
    ReportSink previous = nullptr;
};
ShortRecordReports g_reports;

void napOnTheFirstShortRecord(const ReportEvent& e)
{
    if (hostCurrentTaskNumber() == TASK_CHKLST && std::string(e.text).find("G2I_SHORT_RECORD") != std::string::npos) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lk(g_reports.lock);
            first = g_reports.ticks.empty();
            g_reports.ticks.push_back(clockTicks());
        }
        if (first) osSleep(kNapMs);
    }
    if (g_reports.previous) g_reports.previous(e);
}

class NapSink {
public:
    NapSink() { g_reports.previous = setReportSink(napOnTheFirstShortRecord); }
    ~NapSink() { setReportSink(g_reports.previous); }
};

std::vector<uint32_t> reportTicks()
{
    std::lock_guard<std::mutex> lk(g_reports.lock);
    return g_reports.ticks;
}

// Two records the checklist process refuses (SIG_KEY without its key byte): it takes the first
// and sleeps, the second stays unread meanwhile. Until the time-out the processes cannot all be
// idle, and only the clock can change that; the clock moves on to the time-out and the process
// takes the second.
TEST(VirtualClock, AProcessAsleepWithSignalsUnreadWaitsForTheClockNotForGood)
{
    NapSink sink;
    PoweredUnit unit;
    unit.powerOn();
    ASSERT_TRUE(unit.waitUntilQuiet());
    for (int i = 0; i < 2; ++i) g2s_create_output(SIG_KEY, 0, makePid(TASK_CHKLST, 0));

    std::string waiting;
    EXPECT_FALSE(virtualClockWaitUntilProcessesIdle(&waiting)) << "idle only once the clock moves";
    EXPECT_EQ(waiting.rfind("waiting for the clock to move: \"chklst\" waits for a time-out; work waiting: "
                            "\"chklst\" (1 signal unread)",
                            0),
              0u)
        << waiting;

    const uint32_t start = clockTicks();
    std::string stalled;
    EXPECT_TRUE(virtualClockRunFor(2 * kNapMs, &stalled)) << stalled;
    const std::vector<uint32_t> ticks = reportTicks();
    ASSERT_EQ(ticks.size(), 2u) << "both records taken";
    EXPECT_EQ(ticks[0], start);
    EXPECT_EQ(ticks[1], start + kNapMs) << "the second once the sleep has ended";
    unit.powerOff();
}

// Calls that wait for the unit's clock answer, the clock moved on as far as they waited and no
// further: a sleep of its own, a screen capture taken by the refresh thread at its next cycle (at
// most one period of 200 ms later) and written to drive C:.
TEST(VirtualClock, ACallFromOutsideTheUnitGetsTheClockMovedWhileItWaits)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t atLeastMs, atMostMs;
    } cases[] = {
        {"no wait", [] {}, 0, 0},
        {"a sleep", [] { osSleep(300); }, 300, 300},
        {"a screen capture", [] {
             char line[] = "SCREENSHOT";
             gfxConsoleCommand(line);
         }, 0, 200},
    };
    PoweredUnit unit;
    unit.powerOn();
    ASSERT_TRUE(unit.waitUntilQuiet());
    for (const Case& c : cases) {
        const uint32_t start = clockTicks();
        std::string failure;
        EXPECT_TRUE(virtualClockCall(c.call, 10000, &failure)) << c.name << ": " << failure;
        EXPECT_GE(clockTicks() - start, c.atLeastMs) << c.name;
        EXPECT_LE(clockTicks() - start, c.atMostMs) << c.name;
    }
    EXPECT_TRUE(unit.data().exists("NONAME0.PCX")) << "the screen capture";
    unit.powerOff();
}

// A call that waits for something nobody gives (a semaphore never released) ends after its
// limit of the unit's clock, saying so; the stop it requests ends the call's wait.
TEST(VirtualClock, ACallThatNeverReturnsEndsAtItsLimit)
{
    PoweredUnit unit;
    unit.powerOn();
    ASSERT_TRUE(unit.waitUntilQuiet());
    KernelSemaphore never{};
    ASSERT_EQ(kernelCreateSemaphore(&never, "NEVER", 0, OS_FIFO), OS_SUCCESS);
    int32_t status = OS_SUCCESS;
    const uint32_t start = clockTicks();
    std::string failure;
    EXPECT_FALSE(virtualClockCall([&never, &status] { status = kernelObtainSemaphore(&never, OS_SUSPEND); }, 1000,
                                  &failure));
    EXPECT_EQ(failure, "no answer within 1000 ms of the unit's clock");
    EXPECT_EQ(clockTicks() - start, 1000u);
    EXPECT_NE(status, OS_SUCCESS) << "the stop ended the wait";
    unit.powerOff();
    kernelDeleteSemaphore(&never);
}

// The processors a thread may run on as its status file lists them ("3", "0-7"); "" when the host
// does not tell.
std::string cpusAllowed(const std::filesystem::path& status)
{
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
    }
    return "";
}

// Every thread of this process: its name and where it may run.
std::vector<std::pair<std::string, std::string>> threadPlacements()
{
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found.emplace_back(name, cpusAllowed(task.path() / "status"));
    }
    return found;
}

std::string ownPlacement() { return cpusAllowed("/proc/thread-self/status"); }

// On the virtual clock every thread of the unit runs on the processor its caller ran on at the
// power-on (they hand work to one another, a wake across processors costs more than the work),
// and the caller gets its own placement back after each call.
TEST(VirtualClock, KeepsTheUnitsThreadsOnTheProcessorItsCallerRanOn)
{
    const std::string callerBefore = ownPlacement();
    if (callerBefore.empty()) GTEST_SKIP() << "the host lists no placement";
    PoweredUnit unit;
    unit.powerOn();
    ASSERT_TRUE(unit.runFor(1000));
    const int32_t cpu = hostUnitCpu();
    ASSERT_GE(cpu, 0);
    int32_t unitThreads = 0;
    for (const auto& [name, allowed] : threadPlacements()) {
        if (hostFindThreadRow(name.c_str()) < 0) continue;
        ++unitThreads;
        EXPECT_EQ(allowed, std::to_string(cpu)) << "\"" << name << "\"";
    }
    EXPECT_GE(unitThreads, 30) << "the process threads and the service threads";
    EXPECT_EQ(ownPlacement(), callerBefore) << "the caller's placement given back";
    unit.powerOff();
}

}  // namespace
