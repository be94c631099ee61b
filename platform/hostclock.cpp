// The replaceable executive clock (see hostclock.h). The real clock reads std::chrono's steady
// clock for the tick and the C library's local time; the manual clock holds a tick counter and a
// calendar base that advance together.
#include "hostclock.h"

#include <atomic>
#include <chrono>

#include "hostwait.h"

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualTick{0};
uint32_t g_manualStartTick = 0;   // written under the wait lock before g_manual is set
std::time_t g_manualBaseTime = 0;

std::chrono::steady_clock::time_point realEpoch()
{
    static const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    return epoch;
}
}  // namespace

namespace hostwait_detail {
void notifyAllLocked();
// The conditions of the waits whose deadline `now` has reached, each once, to be notified after
// the wait lock is let go (beyond `capacity` they are notified at once).
size_t takeDueLocked(uint32_t now, std::condition_variable** due, size_t capacity);
}

namespace {
// More waits than the unit has threads.
constexpr size_t kMaxDueConditions = 64;
}

uint32_t clockTicks()
{
    if (g_manual.load(std::memory_order_acquire)) return g_manualTick.load(std::memory_order_acquire);
    auto elapsed = std::chrono::steady_clock::now() - realEpoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void clockLocalTime(std::tm* out)
{
    std::time_t t;
    if (g_manual.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lk(execWaitMutex());
        uint32_t elapsedMs = g_manualTick.load() - g_manualStartTick;
        t = g_manualBaseTime + static_cast<std::time_t>(elapsedMs / 1000u);
    } else {
        t = std::time(nullptr);
    }
    localtime_r(&t, out);
}

bool clockIsManual() { return g_manual.load(std::memory_order_acquire); }

void clockUseManual(uint32_t startTick, const std::tm& localTime)
{
    std::tm copy = localTime;
    copy.tm_isdst = -1;
    std::time_t base = std::mktime(&copy);
    std::lock_guard<std::mutex> lk(execWaitMutex());
    g_manualStartTick = startTick;
    g_manualBaseTime = base;
    g_manualTick.store(startTick, std::memory_order_release);
    g_manual.store(true, std::memory_order_release);
    hostwait_detail::notifyAllLocked();
}

void clockUseManual(uint32_t startTick)
{
    std::tm now{};
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    clockUseManual(startTick, now);
}

void clockAdvance(uint32_t ms)
{
    if (!g_manual.load(std::memory_order_acquire)) return;
    std::condition_variable* due[kMaxDueConditions];
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lk(execWaitMutex());
        g_manualTick.store(g_manualTick.load() + ms, std::memory_order_release);
        count = hostwait_detail::takeDueLocked(g_manualTick.load(), due, kMaxDueConditions);
    }
    // Woken once the wait lock is free, so that a waiter does not wake only to block on it. The
    // conditions outlive this, as a send's and a release's do: the objects waited on (queues,
    // semaphores, event groups, the file lock) stay until power-off, a unit thread's gate goes
    // only once the thread has ended at a stop, which the thread moving the clock asks, and the
    // conditions of sleeps last as long as the program (a sleeper may end meanwhile).
    for (size_t i = 0; i < count; ++i) due[i]->notify_all();
}

void clockUseReal()
{
    std::lock_guard<std::mutex> lk(execWaitMutex());
    g_manual.store(false, std::memory_order_release);
    hostwait_detail::notifyAllLocked();
}
