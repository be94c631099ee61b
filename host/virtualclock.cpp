// The virtual clock (see virtualclock.h). No state of its own: it reads the executive's wait
// list, queues and timer list, and sleeps between its checks until the executive reports a change
// (execAwaitChange, hostwait.h).
#include "virtualclock.h"

#include <atomic>
#include <thread>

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

// Blocks until `holds(&threads)` is true. It is checked again only after the executive reports
// a change that can make it true (execAwaitChange): a wait begun with `threads` waits blocked (the
// number of waits the condition needs, which it sets), a thread ended or a noted change. Between
// the checks this thread sleeps, so the unit's own threads have the machine.
template <class Holds>
void waitUntilHolds(Holds holds)
{
    for (;;) {
        const ExecChangeMark mark = execChangeMark();   // before the check: no change is missed
        int32_t threads = 0;
        if (holds(&threads)) return;
        execAwaitChange(mark, threads);
    }
}

// Quiet (see virtualClockWaitUntilQuiet); `threads`: the waits it needs.
bool unitQuiet(int32_t* threads)
{
    if (!ogMainSequenceDone()) {
        // The queues of the processes not resumed yet hold their SIG_INIT.
        *threads = hostThreadCount();
        return execBlockedWaits() >= *threads && noTimeOutDue();
    }
    *threads = hostLiveThreadCount();
    return processQueuesEmpty() && timersWaiting() && execBlockedWaits() >= *threads && noTimeOutDue();
}

}  // namespace

void virtualClockPowerOn(bool untilSequenceDone)
{
    std::atomic<bool> returned{false};
    std::thread powering([&returned] {
        powerUnitOn();
        returned.store(true);
        execNoteChange();
    });
    // Time moves on only while nothing in the unit can run without it, so the sequencer's gaps
    // pass without letting the tick and refresh threads race ahead. The powering thread counts
    // too until powerUnitOn has returned: it waits for the sequencer among the unit's threads.
    // "OGmain" ends with the sequence, so only the threads still running count.
    for (;;) {
        const ExecChangeMark mark = execChangeMark();
        const bool powered = returned.load();
        if (powered && (!untilSequenceDone || ogMainSequenceDone())) break;
        const int32_t mustWait = hostLiveThreadCount() + (powered ? 0 : 1);
        if (execBlockedWaits() >= mustWait) {
            clockAdvance(kPowerOnStepMs);
        } else {
            execAwaitChange(mark, mustWait);
        }
    }
    powering.join();
}

void virtualClockWaitUntilQuiet() { waitUntilHolds(unitQuiet); }

void virtualClockWaitUntilProcessesIdle()
{
    waitUntilHolds([](int32_t* threads) {
        *threads = hostLiveThreadCount();
        return processQueuesEmpty() && execBlockedWaits() >= *threads;
    });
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
