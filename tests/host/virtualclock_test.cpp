// The virtual clock on the whole unit: a process asleep in a timed wait with signals left in its
// queue waits for the clock, not for good, and the clock moves on to its time-out; a call from
// outside the unit's threads (the console's) that waits for the unit gets the clock moved while it
// waits, and one that never returns ends at its limit instead of hanging; the unit's threads share
// one processor, claimed among the units powered on together (and the claims themselves).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// A folder of the test's own for claim files, removed with everything in it at the end.
class ClaimFolder {
public:
    ClaimFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-claims-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) base_ = pattern;
    }
    ~ClaimFolder()
    {
        std::error_code error;
        if (!base_.empty()) std::filesystem::remove_all(base_, error);
    }
    ClaimFolder(const ClaimFolder&) = delete;
    ClaimFolder& operator=(const ClaimFolder&) = delete;

    bool made() const { return !base_.empty(); }
    // A path in the folder (the claim folder itself is "claims", made by the claim).
    std::string path(const char* relative = "claims") const { return base_ + "/" + relative; }

private:
    std::string base_;
};

// Points the unit's claims (XDG_RUNTIME_DIR) at `folder` while it lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& folder)
    {
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        if (before != nullptr) before_ = before;
        hadOne_ = before != nullptr;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (hadOne_) {
            setenv("XDG_RUNTIME_DIR", before_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string before_;
    bool hadOne_ = false;
};

// The processors this process may run on, in order.
std::vector<int32_t> allowedCpus()
{
    std::vector<int32_t> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int32_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Claims made together take every processor allowed, from the one asked for and wrapping round,
// before any takes a second slot on one.
TEST(CpuClaim, ClaimsTakeEveryProcessorOnceBeforeASecondSlot)
{
    const ClaimFolder folder;
    ASSERT_TRUE(folder.made());
    const std::vector<int32_t> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    const size_t first = cpus.size() / 2;   // not the first processor: the order wraps round
    std::vector<HostCpuClaim> claims;
    for (size_t i = 0; i <= cpus.size(); ++i) claims.push_back(hostClaimCpu(folder.path().c_str(), cpus[first]));
    for (size_t i = 0; i < cpus.size(); ++i) {
        EXPECT_EQ(claims[i].cpu(), cpus[(first + i) % cpus.size()]) << "claim " << i;
        EXPECT_EQ(claims[i].slot(), 0) << "claim " << i;
    }
    EXPECT_EQ(claims.back().cpu(), cpus[first]) << "the first processor again, in its second slot";
    EXPECT_EQ(claims.back().slot(), 1);
    const auto perms = std::filesystem::status(folder.path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all) << "closed to others";
}

// A claim given back (its end, a move onto it) is taken by the next claim; a moved claim still
// holds its processor; with every slot of every processor taken, a claim gets nothing.
TEST(CpuClaim, AClaimGivenBackIsTakenAgainAndNothingIsLeftWhenAllAreTaken)
{
    const ClaimFolder folder;
    ASSERT_TRUE(folder.made());
    const std::vector<int32_t> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    std::vector<HostCpuClaim> claims;
    for (size_t i = 0; i < cpus.size() * kHostCpuClaimSlots; ++i) {
        claims.push_back(hostClaimCpu(folder.path().c_str(), cpus[0]));
        ASSERT_GE(claims.back().cpu(), 0) << "claim " << i;
    }
    EXPECT_EQ(hostClaimCpu(folder.path().c_str(), cpus[0]).cpu(), -1) << "every slot taken";

    HostCpuClaim moved = std::move(claims[0]);
    EXPECT_EQ(hostClaimCpu(folder.path().c_str(), cpus[0]).cpu(), -1) << "the moved claim still holds";
    moved = HostCpuClaim();
    const HostCpuClaim again = hostClaimCpu(folder.path().c_str(), cpus[0]);
    EXPECT_EQ(again.cpu(), cpus[0]);
    EXPECT_EQ(again.slot(), 0);
}

// A claim file someone swapped for a link is passed over; the claim takes the next one.
TEST(CpuClaim, PassesOverAClaimFileThatIsALink)
{
    const ClaimFolder folder;
    ASSERT_TRUE(folder.made());
    const std::vector<int32_t> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    ASSERT_EQ(mkdir(folder.path().c_str(), 0700), 0);
    std::ofstream(folder.path("target")).put('x');
    const std::string link = folder.path() + "/cpu" + std::to_string(cpus[0]) + ".0";
    ASSERT_EQ(symlink(folder.path("target").c_str(), link.c_str()), 0);
    const HostCpuClaim claim = hostClaimCpu(folder.path().c_str(), cpus[0]);
    EXPECT_TRUE(claim.cpu() != cpus[0] || claim.slot() != 0) << "claimed through the link";
    EXPECT_GE(claim.cpu(), 0);
}

// A claim folder or a claim file of another user is refused: that user could take the claims away
// or hold them all. The folder claims nothing; the file is passed over for the next one. Only root
// can give a folder or file to another user (65534, the usual "nobody").
TEST(CpuClaim, RefusesAFolderOrAClaimFileOfAnotherUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder or file to another user";
    constexpr uid_t kOther = 65534;
    const std::vector<int32_t> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    {
        const ClaimFolder folder;
        ASSERT_TRUE(folder.made());
        ASSERT_EQ(mkdir(folder.path().c_str(), 0700), 0);
        if (chown(folder.path().c_str(), kOther, kOther) != 0) GTEST_SKIP() << "user 65534 is not known here";
        EXPECT_EQ(hostClaimCpu(folder.path().c_str(), cpus[0]).cpu(), -1) << "another user's folder";
    }
    {
        const ClaimFolder folder;
        ASSERT_TRUE(folder.made());
        ASSERT_EQ(mkdir(folder.path().c_str(), 0700), 0);
        const std::string file = folder.path() + "/cpu" + std::to_string(cpus[0]) + ".0";
        std::ofstream(file).put('x');
        ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
        const HostCpuClaim claim = hostClaimCpu(folder.path().c_str(), cpus[0]);
        EXPECT_TRUE(claim.cpu() != cpus[0] || claim.slot() != 0) << "claimed through another user's file";
        EXPECT_GE(claim.cpu(), 0);
    }
}

// The claim's file is closed in any program the process starts: a child would otherwise hold the
// processor after the claim's end, even after this process has ended.
TEST(CpuClaim, TheClaimFileIsClosedOnExec)
{
    const ClaimFolder folder;
    ASSERT_TRUE(folder.made());
    const std::vector<int32_t> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    const HostCpuClaim claim = hostClaimCpu(folder.path().c_str(), cpus[0]);
    ASSERT_GE(claim.cpu(), 0);
    const std::string name = "/cpu" + std::to_string(claim.cpu()) + "." + std::to_string(claim.slot());
    const std::filesystem::path file = std::filesystem::canonical(folder.path() + name);
    int held = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file) held = std::stoi(entry.path().filename().string());
    }
    if (error) GTEST_SKIP() << "the host lists no open files";
    ASSERT_GE(held, 0) << "the claim holds its file open";
    const int flags = fcntl(held, F_GETFD);
    ASSERT_GE(flags, 0);
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "inherited by a program started";
}

// A claim folder that cannot be made or is not safe to use claims nothing (and the unit then
// keeps its caller's processor, see below).
TEST(CpuClaim, AFolderThatCannotBeUsedClaimsNothing)
{
    struct Case {
        const char* name;
        std::function<std::string(const ClaimFolder&)> prepare;   // the claim folder to use
    };
    const Case cases[] = {
        {"no path", [](const ClaimFolder&) { return std::string(); }},
        {"under a file",
         [](const ClaimFolder& f) {
             std::ofstream(f.path("file")).put('x');
             return f.path("file/claims");
         }},
        {"open to others",
         [](const ClaimFolder& f) {
             mkdir(f.path().c_str(), 0700);
             chmod(f.path().c_str(), 0777);
             return f.path();
         }},
        {"a link to a folder",
         [](const ClaimFolder& f) {
             mkdir(f.path("real").c_str(), 0700);
             symlink(f.path("real").c_str(), f.path().c_str());
             return f.path();
         }},
    };
    for (const Case& c : cases) {
        const ClaimFolder folder;
        ASSERT_TRUE(folder.made());
        const std::string path = c.prepare(folder);
        EXPECT_EQ(hostClaimCpu(path.c_str(), 0).cpu(), -1) << c.name;
    }
}

// On the virtual clock every thread of the unit runs on one processor (they hand work to one
// another, a wake across processors costs more than the work), claimed so that a unit powered on
// meanwhile elsewhere takes another; the caller gets its own placement back after each call, and
// the power-off gives the claim back, so the next power-on of this process may take it again. A
// claim folder that cannot be made leaves the unit on its caller's processor.
TEST(VirtualClock, KeepsTheUnitsThreadsOnOneClaimedProcessorUntilThePowerOff)
{
    const std::string callerBefore = ownPlacement();
    if (callerBefore.empty()) GTEST_SKIP() << "the host lists no placement";
    const ClaimFolder runtime;
    ASSERT_TRUE(runtime.made());
    std::ofstream(runtime.path("file")).put('x');
    struct Case {
        const char* name;
        std::string runtimeFolder;
        bool claims;
    };
    const Case cases[] = {
        {"claimed", runtime.path("run"), true},
        {"claimed again after the power-off", runtime.path("run"), true},
        {"no claim folder", runtime.path("file"), false},
    };
    mkdir(runtime.path("run").c_str(), 0700);
    const std::string claims = runtime.path("run/qorsim-cpus");
    for (const Case& c : cases) {
        const RuntimeFolder pointed(c.runtimeFolder);
        PoweredUnit unit;
        unit.powerOn();
        ASSERT_TRUE(unit.runFor(1000)) << c.name;
        const int32_t cpu = hostUnitCpu();
        ASSERT_GE(cpu, 0) << c.name;
        int32_t unitThreads = 0;
        for (const auto& [name, allowed] : threadPlacements()) {
            if (hostFindThreadRow(name.c_str()) < 0) continue;
            ++unitThreads;
            EXPECT_EQ(allowed, std::to_string(cpu)) << c.name << ": \"" << name << "\"";
        }
        EXPECT_GE(unitThreads, 30) << c.name << ": the process threads and the service threads";
        EXPECT_EQ(ownPlacement(), callerBefore) << c.name << ": the caller's placement given back";
        if (c.claims) {
            const HostCpuClaim other = hostClaimCpu(claims.c_str(), cpu);
            EXPECT_TRUE(other.cpu() != cpu || other.slot() != 0) << c.name << ": the unit's processor is claimed";
        }
        unit.powerOff();
        if (c.claims) {
            const HostCpuClaim after = hostClaimCpu(claims.c_str(), cpu);
            EXPECT_EQ(after.cpu(), cpu) << c.name << ": the power-off gave it back";
            EXPECT_EQ(after.slot(), 0) << c.name;
        }
    }
}

}  // namespace
