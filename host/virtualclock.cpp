// The virtual clock (see virtualclock.h). No state of its own: it reads the executive's wait
// list, queues and timer list.
#include "virtualclock.h"

#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>

#include "g2_timer.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "n_halda.h"
#include "os.h"
#include "task_ids.h"
#include "unitpower.h"

namespace {

constexpr uint32_t kPowerOnStepMs = 10;

// Between two looks at a unit that is still busy: short, and off the processor, so the unit's own
// threads have the machine (the result never depends on it, only the time a wait takes).
void pauseBriefly() { std::this_thread::sleep_for(std::chrono::microseconds(20)); }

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

// No timer request waits in the timer queue (except armings left for the timer task's deadline,
// which it takes in when the clock reaches it) and no pending timer is due.
bool timersWaiting()
{
    uint32_t due = 0;
    char name[8];
    uint32_t queued = 0;
    if (osQueueInfo(name, QUEUE_G2_TIMER, &queued) == OS_SUCCESS && queued > osQueueUnwoken(QUEUE_G2_TIMER)) return false;
    return !g2tEarliestDue(&due) || !g2tIsDue(due, clockTicks());
}

// No blocked wait has reached its deadline without having woken yet.
bool noTimeOutDue()
{
    uint32_t deadline = 0;
    return !execEarliestDeadline(&deadline) || static_cast<int32_t>(deadline - clockTicks()) > 0;
}

}  // namespace

void virtualClockPowerOn(bool untilSequenceDone)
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
        if (ogMainSequenceDone() || execBlockedWaits() >= mustWait) clockAdvance(kPowerOnStepMs);
        std::this_thread::yield();
    }
    powering.join();
}

void virtualClockWaitUntilQuiet()
{
    for (;;) {
        if (!ogMainSequenceDone()) {
            // The queues of the processes not resumed yet hold their SIG_INIT.
            if (execBlockedWaits() >= hostThreadCount() && noTimeOutDue()) return;
        } else if (processQueuesEmpty() && timersWaiting() && execBlockedWaits() >= liveThreads() && noTimeOutDue()) {
            return;
        }
        pauseBriefly();
    }
}

void virtualClockWaitUntilProcessesIdle()
{
    while (!(processQueuesEmpty() && execBlockedWaits() >= liveThreads())) std::this_thread::yield();
}

void virtualClockRunFor(uint32_t ms)
{
    const uint32_t end = clockTicks() + ms;
    for (;;) {
        virtualClockWaitUntilQuiet();
        const uint32_t now = clockTicks();
        const int32_t left = static_cast<int32_t>(end - now);
        if (left <= 0) break;
        uint32_t step = static_cast<uint32_t>(left);
        uint32_t deadline = 0;
        if (execEarliestDeadline(&deadline)) {
            const int32_t untilDeadline = static_cast<int32_t>(deadline - now);
            if (untilDeadline > 0 && static_cast<uint32_t>(untilDeadline) < step) step = static_cast<uint32_t>(untilDeadline);
        }
        clockAdvance(step);
    }
}
