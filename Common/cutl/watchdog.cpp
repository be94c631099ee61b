// Task watchdogs (see watchdog.h). State: the 40 slots and the number in use. A slot is filled
// under "WdCreate" before the count that publishes it is raised (release), so a kick or tick that
// sees the count sees the slot.
#include "watchdog.h"

#include <atomic>

#include "c_declar.h"
#include "kernel.h"

namespace {

// Runs a table of two-stage countdowns, first the period and then the grace, and reports when each
// runs out. Creation fills a slot and then publishes it through the in-use count, against which
// later lookups check their index. WdInit must come before the first WdCreate, because it makes
// the semaphore that creation takes.
constexpr int16_t kExpired = -1;

struct WatchdogSlot {
    std::atomic<int32_t> disabled{0};      // 1 = not ticked
    std::atomic<const char*> name{nullptr};
    std::atomic<int16_t> counter{0};       // ms left; -1 = expired
    std::atomic<int16_t> graceCounter{0};  // ms left after expiry
    std::atomic<int16_t> period{0};        // ms
    std::atomic<int16_t> grace{0};         // ms: limit - period, at least 0
};

WatchdogSlot g_slots[kWatchdogSlots];
std::atomic<int32_t> g_inUse{0};
KernelSemaphore g_createLock;

// Milliseconds as the slot's 16-bit field holds them (0..32767).
int16_t toField(int32_t ms) { return static_cast<int16_t>(ms < 0 ? 0 : (ms > INT16_MAX ? INT16_MAX : ms)); }

// The grace is measured from the clamped period: 40000 and 50000 ms give a period of 32767 and a
// grace of 17233. A limit at or below the period gives no grace.
void setTimes(WatchdogSlot& s, int32_t periodMs, int32_t limitMs)
{
    const int16_t period = toField(periodMs);
    s.period.store(period);
    s.grace.store(toField(limitMs - static_cast<int32_t>(period)));
}

// Indices start at 1, so the 0 from a failed WdCreate never matches a slot. The acquire load pairs
// with the release store in WdCreate.
WatchdogSlot* slotOf(int32_t index)
{
    return index >= 1 && index <= g_inUse.load(std::memory_order_acquire) ? &g_slots[index - 1] : nullptr;
}

// Stops at 0: 5 ms less 10 gives 0, so a countdown cannot land on -1, which means expired.
int16_t lessElapsed(int16_t value, int32_t elapsedMs)
{
    const int32_t left = static_cast<int32_t>(value) - elapsedMs;
    return static_cast<int16_t>(left > 0 ? left : 0);
}

}  // namespace

void WdInit()
{
    g_inUse.store(0);
    const int32_t status = kernelCreateSemaphore(&g_createLock, "WdCreate", 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Semaphore Create %d", static_cast<int>(status));
}

int32_t WdCreate(const char* name, int32_t periodMs, int32_t limitMs)
{
    const int32_t status = kernelObtainSemaphore(&g_createLock, OS_SUSPEND);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Semaphore Err Code = %ld", static_cast<long>(status));
    if (status != OS_SUCCESS) return 0;
    int32_t index = 0;
    const int32_t used = g_inUse.load();
    if (used >= kWatchdogSlots) {
        G2_REPORT(REPORT_WARNING, "F000", "No more task watchdogs available!");
    } else {
        WatchdogSlot& s = g_slots[used];
        setTimes(s, periodMs, limitMs);
        s.counter.store(s.period.load());
        s.graceCounter.store(s.grace.load());
        // The name is printed with %s in the reports, so null is replaced by an empty text.
        s.name.store(name ? name : "");
        s.disabled.store(0);
        index = used + 1;
        g_inUse.store(index, std::memory_order_release);
    }
    kernelReleaseSemaphore(&g_createLock);
    return index;
}

int32_t WdSetTimes(int32_t index, int32_t periodMs, int32_t limitMs)
{
    WatchdogSlot* s = slotOf(index);
    if (!s) return 0;
    setTimes(*s, periodMs, limitMs);
    return WdKick(index);
}

int32_t WdDisable(int32_t index)
{
    WatchdogSlot* s = slotOf(index);
    if (!s) return 0;
    s->disabled.store(1);
    return index;
}

int32_t WdKick(int32_t index)
{
    WatchdogSlot* s = slotOf(index);
    if (!s) return 0;
    // Reloading the counter also ends an expiry, since it overwrites -1. It comes before the
    // enable, so a tick that finds a disabled slot enabled again by this kick does not work from
    // the old count.
    s->counter.store(s->period.load());
    s->disabled.store(0);
    return index;
}

void WdTick(int32_t elapsedMs)
{
    for (int32_t i = g_inUse.load(std::memory_order_acquire) - 1; i >= 0; --i) {
        WatchdogSlot& s = g_slots[i];
        if (s.disabled.load()) continue;
        const int16_t counter = s.counter.load();
        // With a period and grace of 20 ms and ticks of 10, the counter goes 20, 10, 0. The third
        // tick reports the timer and loads the grace, the fourth leaves 10, and the fifth reaches
        // 0 and reports the watchdog.
        if (counter == 0) {
            s.counter.store(kExpired);
            s.graceCounter.store(s.grace.load());
            G2_REPORT(REPORT_WARNING, "F000", "'%s' Timer Expired", s.name.load());
        } else if (counter == kExpired) {
            int16_t grace = s.graceCounter.load();
            if (grace > 0) {
                grace = lessElapsed(grace, elapsedMs);
                s.graceCounter.store(grace);
            }
            // The state stays expired with a grace of 0, so the error repeats on each tick until a
            // kick or WdDisable.
            G2_CHECK(grace == 0, REPORT_ERROR, "F000", "'%s Watchdog Expired'", s.name.load());
        } else {
            s.counter.store(lessElapsed(counter, elapsedMs));
        }
    }
}

int32_t WdCount() { return g_inUse.load(); }
