#include "power_fixture.h"

#include <atomic>
#include <thread>

#include "exec_fixture.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "n_halda.h"
#include "os.h"
#include "task_ids.h"
#include "unitpower.h"

namespace {
constexpr uint32_t kClockStepMs = 10;
}

PoweredUnit::PoweredUnit()
{
    resetExecutive();
    clockUseManual(0);
    data_ = std::make_unique<TempDataDir>();
    E2PromSetBacking(&settings_);
}

PoweredUnit::~PoweredUnit()
{
    powerOff();
    E2PromSetBacking(nullptr);
    data_.reset();
    clockUseReal();
}

void PoweredUnit::drive(bool untilSequenceDone)
{
    std::atomic<bool> returned{false};
    std::thread powering([&returned] {
        powerUnitOn();
        returned.store(true);
    });
    // Time moves on only while nothing in the unit can run without it, so the sequencer's gaps
    // pass without letting the tick and refresh threads race ahead. The powering thread counts
    // too until powerUnitOn has returned: it waits for the sequencer among the unit's threads.
    while (!returned.load() || (untilSequenceDone && !ogMainSequenceDone())) {
        const int32_t mustWait = hostThreadCount() + (returned.load() ? 0 : 1);
        if (ogMainSequenceDone() || execBlockedWaits() >= mustWait) clockAdvance(kClockStepMs);
        std::this_thread::yield();
    }
    powering.join();
}

void PoweredUnit::powerOn() { drive(true); }

void PoweredUnit::powerOnWithoutWaiting() { drive(false); }

void PoweredUnit::powerOff() { powerUnitOff(); }

namespace {

bool processQueuesEmpty()
{
    for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
        uint32_t count = 0;
        char name[8];
        if (kTaskTable[task].hostThread && osQueueInfo(name, taskQueueIndex(task), &count) == OS_SUCCESS && count != 0)
            return false;
    }
    return true;
}

// While the unit is on no thread has been joined, so the handles are 0 .. hostThreadCount() - 1.
int32_t liveThreads()
{
    int32_t alive = 0;
    for (int32_t handle = 0, n = hostThreadCount(); handle < n; ++handle) alive += hostThreadAlive(handle) ? 1 : 0;
    return alive;
}

// No timer request waits in the timer queue and no pending timer is due.
bool timersWaiting()
{
    uint32_t due = 0;
    char name[8];
    uint32_t queued = 0;
    if (osQueueInfo(name, QUEUE_G2_TIMER, &queued) == OS_SUCCESS && queued != 0) return false;
    return !g2tEarliestDue(&due) || !g2tIsDue(due, clockTicks());
}

}  // namespace

void PoweredUnit::waitUntilQuiet()
{
    for (;;) {
        if (!ogMainSequenceDone()) {
            // The queues of the processes not resumed yet hold their SIG_INIT.
            if (execBlockedWaits() >= hostThreadCount()) return;
        } else if (processQueuesEmpty() && timersWaiting() && execBlockedWaits() >= liveThreads()) {
            return;
        }
        std::this_thread::yield();
    }
}

void PoweredUnit::runFor(uint32_t ms)
{
    for (uint32_t t = 0; t < ms; t += kClockStepMs) {
        waitUntilQuiet();
        clockAdvance(kClockStepMs);
    }
    waitUntilQuiet();
}

void PoweredUnit::waitUntilProcessesIdle()
{
    // Quiet: nothing queued for a process thread and every live unit thread waiting, so every
    // record taken has also been handled.
    while (!(processQueuesEmpty() && execBlockedWaits() >= liveThreads())) std::this_thread::yield();
}
