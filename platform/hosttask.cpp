// Host threads for the unit's tasks (see hosttask.h). State: the thread table (handles, start
// gates) under g_tableMutex; the gates themselves are waited on under the executive wait lock. The
// unit's processor claim is taken and given back by the one host thread that drives the unit. The
// termination signals' pipe and first number are written by their handler (any thread but the
// unit's) and read by the host thread that drives the unit.
// Lock order: g_tableMutex before the executive wait lock.
#include "hosttask.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bounded_text.h"
#include "hostclock.h"
#include "hoststdio.h"
#include "hostwait.h"
#include "lockorder.h"
#include "task_ids.h"

const HostThreadRow kHostThreadTable[kHostThreadRows] = {
    {"G2_Timer", 8, HostThreadKind::Once, 0, true},
    {"Timer", 5, HostThreadKind::Periodic, 100, true},
    {"AIRSPACE", 8, HostThreadKind::Periodic, 1000, true},
    {"refresh", 7, HostThreadKind::Periodic, 200, true},
    {"OGmain", 6, HostThreadKind::Once, 0, true},
    {"NAVZD_TX", 8, HostThreadKind::Once, 0, true},   // the display link's writer, made by navzd
    {"startu", 6, HostThreadKind::Process, 0, false},
    {"ui_mai", 6, HostThreadKind::Process, 0, false},
    {"key", 3, HostThreadKind::Process, 0, false},
    {"navmap", 6, HostThreadKind::Process, 0, false},
    {"pan", 3, HostThreadKind::Process, 0, false},
    {"partrk", 6, HostThreadKind::Process, 0, false},
    {"sua", 3, HostThreadKind::Process, 0, false},
    {"cdi", 3, HostThreadKind::Process, 0, false},
    {"vor", 3, HostThreadKind::Process, 0, false},
    {"xpdr", 4, HostThreadKind::Process, 0, false},
    {"com", 3, HostThreadKind::Process, 0, false},
    {"nrst", 4, HostThreadKind::Process, 0, false},
    {"proc", 4, HostThreadKind::Process, 0, false},
    {"plan", 4, HostThreadKind::Process, 0, false},
    {"userwp", 4, HostThreadKind::Process, 0, false},
    {"info", 4, HostThreadKind::Process, 0, false},
    {"direct", 6, HostThreadKind::Process, 0, false},
    {"msg", 3, HostThreadKind::Process, 0, false},
    {"timers", 6, HostThreadKind::Process, 0, false},
    {"sys", 3, HostThreadKind::Process, 0, false},
    {"chklst", 6, HostThreadKind::Process, 0, false},
    {"navexe", 6, HostThreadKind::Process, 0, false},
    {"navgui", 6, HostThreadKind::Process, 0, false},
    {"gamaef", 6, HostThreadKind::Process, 0, false},
    {"positi", 6, HostThreadKind::Process, 0, false},
    {"altitu", 6, HostThreadKind::Process, 0, false},
    {"qorcom", 6, HostThreadKind::Process, 0, false},
    {"mapcom", 6, HostThreadKind::Process, 0, false},
    {"navzd", 5, HostThreadKind::Process, 0, false},
};

namespace {

// The order in which power-off joins the threads.
constexpr const char* kStopOrder[] = {
    "refresh", "G2_Timer", "Timer", "OGmain", "startu", "ui_mai", "AIRSPACE", "key", "navmap",
    "pan", "partrk", "sua", "cdi", "vor", "xpdr", "com", "nrst", "proc", "plan", "userwp",
    "info", "direct", "msg", "timers", "sys", "chklst", "navexe", "navgui", "gamaef", "positi",
    "altitu", "qorcom", "mapcom", "navzd",
};

struct HostThread {
    int32_t row;
    char name[16];
    TaskEntry entry;
    KernelTask* control = nullptr;   // the task's control block (kernelCurrentTask)
    bool resumed = false;          // start gate open (under the wait lock)
    bool ended = false;            // procedure returned (under the wait lock)
    std::condition_variable gate;  // start gate and period wait
    std::thread thread;
};

std::mutex g_tableMutex;
// Index = handle; joined entries are null. Never destroyed: a program that ends without the
// power-off (exit() on a thread other than the one that powered the unit on) leaves its threads
// to end with the process, where destroying a running thread's object would abort it.
std::vector<std::unique_ptr<HostThread>>& g_threads = *new std::vector<std::unique_ptr<HostThread>>;

std::atomic<int32_t> g_unitCpu{-1};   // hostSetUnitCpu
// The unit's processor claim (hostClaimUnitCpu), taken at the power-on and given back at the
// power-off, both on the one host thread that drives the unit.
HostCpuClaim g_unitClaim;

thread_local char t_taskName[16] = "";
thread_local int32_t t_taskNumber = 0;
thread_local KernelTask* t_taskControl = nullptr;
thread_local uint64_t t_yields = 0;       // hostYield calls of this thread
thread_local bool t_periodic = false;     // a periodic thread (hostPeriodicLetPass)
constexpr uint32_t kMaxRunsToLetPass = 1000;   // keeps the longer wait within its int32 time-out
thread_local uint32_t t_runsToLetPass = 0;

// The conditions sleeps wait on. A manual clock's advance wakes the sleeps it makes due after it
// has let the wait lock go, so a sleeping thread may have woken (at a stop, or spuriously), ended
// and gone by then: the condition must outlive the thread. They are taken in turn from a table
// that is never destroyed (not even at exit, where a thread nobody joined may still sleep); a
// thread that shares one with another, or gets a late wake meant for an ended thread, only wakes
// once more and sleeps again.
constexpr size_t kSleepConditions = 256;
std::atomic<size_t> g_nextSleepCondition{0};

std::condition_variable& sleepCondition()
{
    static std::condition_variable* const table = new std::condition_variable[kSleepConditions];
    thread_local std::condition_variable* mine =
        &table[g_nextSleepCondition.fetch_add(1, std::memory_order_relaxed) % kSleepConditions];
    return *mine;
}

int32_t taskNumberOf(const char* name)
{
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) {
        if (std::strcmp(kTaskTable[t].name, name) == 0) return t;
    }
    return 0;
}

void threadMain(HostThread* ht)
{
    hostSetCurrentTask(ht->name);
    // The task's name on its thread too (cut to the 15 characters the system keeps), so that a
    // debugger, top -H or the idle-unit benchmark can tell the threads apart.
    char threadName[16];
    copyBoundedText(threadName, sizeof threadName, ht->name);
    pthread_setname_np(pthread_self(), threadName);
    if (clockIsManual()) hostBindCallingThread(g_unitCpu.load());
    t_taskControl = ht->control;
    const HostThreadRow& row = kHostThreadTable[ht->row];
    // A process's waits are told from the service threads' (a process asleep in a transition).
    if (row.kind == HostThreadKind::Process) execSetThreadTask(t_taskNumber);
    std::unique_lock<std::mutex> lk(execWaitMutex());
    if (execWait(lk, ht->gate, -1, [ht] { return ht->resumed; }) == WaitResult::Stopped) {
        ht->ended = true;
        hostwait_detail::noteChangeLocked();
        return;
    }
    switch (row.kind) {
    case HostThreadKind::Once:
    case HostThreadKind::Process:
        lk.unlock();
        ht->entry();
        lk.lock();
        break;
    case HostThreadKind::Periodic:
        t_periodic = true;
        for (;;) {
            const uint32_t periods = 1 + t_runsToLetPass;
            t_runsToLetPass = 0;
            WaitResult r = execWait(lk, ht->gate, static_cast<int32_t>(row.periodMs * periods), [] { return false; });
            if (r == WaitResult::Stopped) break;
            lk.unlock();
            ht->entry();
            lk.lock();
        }
        break;
    }
    ht->ended = true;
    hostwait_detail::noteChangeLocked();   // one thread fewer to wait for (a quiet watcher)
    lk.unlock();
    lockOrderThreadEnded();   // a thread that ends holding a lock leaves no hold to a later thread
}

void joinAndClear(std::unique_ptr<HostThread>& ht)
{
    if (!ht) return;
    if (ht->thread.joinable()) ht->thread.join();
    ht.reset();
}

}  // namespace

int32_t hostFindThreadRow(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < kHostThreadRows; ++i) {
        const HostThreadRow& r = kHostThreadTable[i];
        if (std::strncmp(name, r.name, r.compared) == 0) return i;
    }
    return -1;
}

int32_t hostBindTask(const char* name, TaskEntry entry, KernelTask* control)
{
    int32_t row = hostFindThreadRow(name);
    if (row < 0 || !entry) return -1;
    auto ht = std::make_unique<HostThread>();
    ht->row = row;
    copyBoundedText(ht->name, sizeof ht->name, name);
    ht->entry = entry;
    ht->control = control;
    ht->resumed = kHostThreadTable[row].startAtOnce;
    HostThread* raw = ht.get();
    std::lock_guard<std::mutex> lk(g_tableMutex);
    // A stop takes the table over under this lock after requesting the stop: a task created from
    // then on (the sequencer still creating the process tasks at power-off) would never be
    // joined, so it gets no thread.
    if (execStopRequested()) return -1;
    g_threads.push_back(std::move(ht));
    // The thread starts with the termination signals blocked (it keeps the mask it starts with).
    sigset_t termination;
    sigset_t previous;
    hostTerminationSignals(&termination);
    pthread_sigmask(SIG_BLOCK, &termination, &previous);
    raw->thread = std::thread(threadMain, raw);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return static_cast<int32_t>(g_threads.size() - 1);
}

bool hostResumeThread(int32_t handle)
{
    std::lock_guard<std::mutex> tl(g_tableMutex);
    if (handle < 0 || handle >= static_cast<int32_t>(g_threads.size()) || !g_threads[handle]) return false;
    HostThread* ht = g_threads[handle].get();
    std::lock_guard<std::mutex> wl(execWaitMutex());
    ht->resumed = true;
    ht->gate.notify_all();
    return true;
}

int32_t hostRowThread(int32_t row)
{
    std::lock_guard<std::mutex> tl(g_tableMutex);
    for (size_t i = 0; i < g_threads.size(); ++i) {
        if (g_threads[i] && g_threads[i]->row == row) return static_cast<int32_t>(i);
    }
    return -1;
}

bool hostResumeTask(const char* name)
{
    int32_t row = hostFindThreadRow(name);
    if (row < 0) return false;
    return hostResumeThread(hostRowThread(row));
}

bool hostThreadAlive(int32_t handle)
{
    std::lock_guard<std::mutex> tl(g_tableMutex);
    if (handle < 0 || handle >= static_cast<int32_t>(g_threads.size()) || !g_threads[handle]) return false;
    std::lock_guard<std::mutex> wl(execWaitMutex());
    return !g_threads[handle]->ended;
}

void hostStopAllTasks()
{
    execRequestStop();
    std::vector<std::unique_ptr<HostThread>> threads;
    {
        std::lock_guard<std::mutex> tl(g_tableMutex);
        threads.swap(g_threads);
    }
    for (const char* name : kStopOrder) {
        for (auto& ht : threads) {
            if (ht && std::strcmp(kHostThreadTable[ht->row].name, name) == 0) joinAndClear(ht);
        }
    }
    for (auto& ht : threads) joinAndClear(ht);
    g_unitClaim = HostCpuClaim();
    g_unitCpu.store(-1);
}

int32_t hostThreadCount()
{
    std::lock_guard<std::mutex> tl(g_tableMutex);
    int32_t n = 0;
    for (auto& ht : g_threads) n += ht ? 1 : 0;
    return n;
}

int32_t hostLiveThreadCount()
{
    std::lock_guard<std::mutex> tl(g_tableMutex);
    std::lock_guard<std::mutex> wl(execWaitMutex());
    int32_t n = 0;
    for (auto& ht : g_threads) n += ht && !ht->ended ? 1 : 0;
    return n;
}

void hostTerminationSignals(sigset_t* set)
{
    sigemptyset(set);
    for (int signal : kHostTerminationSignals) sigaddset(set, signal);
}

namespace {

int g_terminationPipe[2] = {-1, -1};
std::atomic<int> g_terminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler's note must be safe in a signal handler");

struct SignalName {
    int signal;
    const char* name;
};
constexpr SignalName kTerminationSignalNames[] = {{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
static_assert(std::size(kTerminationSignalNames) == std::size(kHostTerminationSignals), "a name for each");

// The span of HostEndingAtOnce: who ends, and the words after the signal's name; the handler reads
// `g_atOnceWho` first, which is set last and cleared first.
std::atomic<const char*> g_atOnceWho{nullptr};
std::atomic<const char*> g_atOnceWhat{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

// Ends the program for `signal` with its line; safe in a signal handler (no allocation, no lock).
[[noreturn]] void endAtOnce(int signal, const char* who, const char* what)
{
    char line[256];
    size_t used = 0;
    for (const char* part : {who, ": ended by ", hostTerminationSignalName(signal), " ", what}) {
        for (const char* c = part; c != nullptr && *c != '\0' && used < sizeof line - 1; ++c) line[used++] = *c;
    }
    line[used++] = '\n';
    hostWriteStandardErrorNow(line, used);
    ::_exit(128 + signal);
}

extern "C" void noteTerminationSignal(int signal)
{
    if (const char* who = g_atOnceWho.load()) endAtOnce(signal, who, g_atOnceWhat.load());
    const int savedErrno = errno;
    int none = 0;
    g_terminationSignal.compare_exchange_strong(none, signal);
    const char byte = 1;
    (void)!::write(g_terminationPipe[1], &byte, 1);   // a full pipe has a byte to be seen already
    errno = savedErrno;
}

}  // namespace

bool hostWatchTerminationSignals()
{
    static std::once_flag once;
    static bool watching = false;
    static int failure = 0;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        if (::pipe2(g_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            failure = errno;
            return;
        }
        struct sigaction action {};
        action.sa_handler = noteTerminationSignal;
        action.sa_flags = SA_RESTART;   // an interrupted call of the thread it runs on goes on
        sigemptyset(&action.sa_mask);
        for (int signal : kHostTerminationSignals) {
            struct sigaction before {};
            if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(signal, &action, nullptr);
        }
        watching = true;
    });
    if (!watching) errno = failure;
    return watching;
}

int hostTerminationSignal() { return g_terminationSignal.load(); }

int hostTerminationWoken()
{
    if (const int signal = g_terminationSignal.load(); signal != 0) return signal;
    char bytes[64];
    while (::read(g_terminationPipe[0], bytes, sizeof bytes) > 0) {
    }
    // A signal that came meanwhile may have had its byte taken out with the others: it is put back,
    // since the pipe stays readable for every waiter once a signal came.
    const int signal = g_terminationSignal.load();
    if (signal != 0) {
        const char byte = 1;
        (void)!::write(g_terminationPipe[1], &byte, 1);
    }
    return signal;
}

int hostTerminationPipe() { return g_terminationPipe[0]; }

HostEndingAtOnce::HostEndingAtOnce(const char* who, const char* what)
{
    g_atOnceWhat.store(what);
    g_atOnceWho.store(who);
    // A signal whose handler ran before the span began.
    if (const int signal = g_terminationSignal.load(); signal != 0) endAtOnce(signal, who, what);
}

HostEndingAtOnce::~HostEndingAtOnce()
{
    g_atOnceWho.store(nullptr);
    g_atOnceWhat.store(nullptr);
}

const char* hostTerminationSignalName(int signal)
{
    for (const SignalName& s : kTerminationSignalNames) {
        if (s.signal == signal) return s.name;
    }
    return "a signal";
}

const char* hostCurrentTaskName() { return t_taskName; }
int32_t hostCurrentTaskNumber() { return t_taskNumber; }
KernelTask* hostCurrentTaskControl() { return t_taskControl; }

void hostSetCurrentTask(const char* name)
{
    copyBoundedText(t_taskName, sizeof t_taskName, name);
    t_taskNumber = taskNumberOf(t_taskName);
}

bool hostPeriodicLetPass(uint32_t runs)
{
    if (!t_periodic || runs > kMaxRunsToLetPass) return false;
    t_runsToLetPass = runs;
    return true;
}

void hostSetUnitCpu(int32_t cpu) { g_unitCpu.store(cpu); }

int32_t hostUnitCpu() { return g_unitCpu.load(); }

bool hostBindCallingThread(int32_t cpu)
{
#ifdef __linux__
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
#else
    (void)cpu;
    return false;
#endif
}

int32_t hostCallingThreadCpu()
{
#ifdef __linux__
    return sched_getcpu();
#else
    return -1;
#endif
}

HostOnUnitCpu::HostOnUnitCpu()
{
#ifdef __linux__
    static_assert(sizeof(cpu_set_t) <= sizeof saved_);
    const int32_t cpu = g_unitCpu.load();
    if (cpu < 0) return;
    if (pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), reinterpret_cast<cpu_set_t*>(saved_)) != 0) return;
    bound_ = hostBindCallingThread(cpu);
#endif
}

HostOnUnitCpu::~HostOnUnitCpu()
{
#ifdef __linux__
    if (bound_) pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), reinterpret_cast<const cpu_set_t*>(saved_));
#endif
}

HostCpuClaim::~HostCpuClaim()
{
    if (fd_ >= 0) close(fd_);
}

HostCpuClaim::HostCpuClaim(HostCpuClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), cpu_(std::exchange(other.cpu_, -1)), slot_(std::exchange(other.slot_, -1))
{
}

HostCpuClaim& HostCpuClaim::operator=(HostCpuClaim&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        cpu_ = std::exchange(other.cpu_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

namespace {

// Whether an open file is this user's own and of the kind wanted; a folder also closed to others
// (no one else may add, remove or swap the claim files in it).
bool ownedByThisUser(int fd, bool folder)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) return false;
    if (folder) return S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
    return S_ISREG(st.st_mode);
}

// The processors this process may run on, from the first at or after `from`, wrapping round.
std::vector<int32_t> allowedCpusFrom(int32_t from)
{
    std::vector<int32_t> cpus;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    std::vector<int32_t> before;
    for (int32_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) (cpu < from ? before : cpus).push_back(cpu);
    }
    cpus.insert(cpus.end(), before.begin(), before.end());
#else
    (void)from;
#endif
    return cpus;
}

}  // namespace

HostCpuClaim hostClaimCpu(const char* folder, int32_t from)
{
    HostCpuClaim claim;
    if (folder == nullptr || folder[0] == '\0') return claim;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) return claim;
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return claim;
    if (ownedByThisUser(dir, true)) {
        const std::vector<int32_t> cpus = allowedCpusFrom(from);
        for (int32_t slot = 0; slot < kHostCpuClaimSlots && claim.cpu_ < 0; ++slot) {
            for (int32_t cpu : cpus) {
                char name[32];
                std::snprintf(name, sizeof name, "cpu%d.%d", static_cast<int>(cpu), static_cast<int>(slot));
                const int fd = openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0) continue;
                if (ownedByThisUser(fd, false) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    claim.fd_ = fd;
                    claim.cpu_ = cpu;
                    claim.slot_ = slot;
                    break;
                }
                close(fd);
            }
        }
    }
    close(dir);
    return claim;
}

std::string hostCpuClaimFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/qorsim-cpus";
    const char* temp = std::getenv("TMPDIR");
    const std::string base = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
    return base + "/qorsim-cpus-" + std::to_string(geteuid());
}

void hostClaimUnitCpu()
{
    const int32_t caller = hostCallingThreadCpu();
    g_unitClaim = hostClaimCpu(hostCpuClaimFolder().c_str(), caller < 0 ? 0 : caller);
    hostSetUnitCpu(g_unitClaim.cpu() >= 0 ? g_unitClaim.cpu() : caller);
}

void hostYield()
{
    ++t_yields;
    std::this_thread::yield();
}

uint64_t hostYieldCount() { return t_yields; }

void hostSleep(uint32_t ms)
{
    // A sleep of 0 is a unit task's relinquish: the processor to the ready tasks of its priority.
    // Here none of them waits for this thread's processor: each task has a thread of its own on a
    // preemptive scheduler, and processes a caller steps (tests, fuzz targets) run one after
    // another on that caller's thread. A yield would only hand the processor to other programs,
    // one time slice per signal a process takes when the core is busy.
    if (ms == 0) return;
    std::condition_variable& sleeper = sleepCondition();
    std::unique_lock<std::mutex> lk(execWaitMutex());
    execWait(lk, sleeper, static_cast<int32_t>(ms), [] { return false; });
}

void hostSleepUntil(uint32_t tick)
{
    std::condition_variable& sleeper = sleepCondition();
    std::unique_lock<std::mutex> lk(execWaitMutex());
    execWaitUntil(lk, sleeper, ExecDeadline::at(tick), [] { return false; });
}
