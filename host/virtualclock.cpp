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
// Waits the unit may begin while the clock stands (one wait for quiet) before it counts as making
// no progress: the work of one tick stays far below it (a line of 150 keys fanned out to the pages
// begins about 1,200), threads that keep waking one another without end pass it in seconds.
constexpr uint64_t kNoProgressWaits = 250000;

// Signals in a process's queue: 0 for a task without a thread on the host or without a queue.
uint32_t unreadSignals(int32_t task)
{
    uint32_t count = 0;
    char name[8];
    if (!kTaskTable[task].hostThread || osQueueInfo(name, taskQueueIndex(task), &count) != OS_SUCCESS) return 0;
    return count;
}

bool processQueuesEmpty()
{
    for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
        if (unreadSignals(task) != 0) return false;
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

bool sameMark(const ExecChangeMark& a, const ExecChangeMark& b)
{
    return a.waitsBegun == b.waitsBegun && a.notices == b.notices;
}

// The work left at this moment: each task with signals in its queue, "sys" (3 signals unread),
// and the timer task with timers to post; empty when there is none.
std::string workLeft()
{
    std::string found;
    for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
        const uint32_t unread = unreadSignals(task);
        if (unread == 0) continue;
        if (!found.empty()) found += ", ";
        found += std::string("\"") + kTaskTable[task].name + "\" (" + std::to_string(unread) + " signal" +
                 (unread == 1 ? "" : "s") + " unread)";
    }
    if (!timersWaiting()) {
        if (!found.empty()) found += ", ";
        found += "\"G2_Timer\" (timers to post)";
    }
    return found;
}

// Whether the unit stopped answering (virtualclock.h): every live unit thread waits, no time-out
// is due and work is left, and nothing has begun a wait or ended since `mark` (taken before the
// caller's own check), so what was read in between is one still picture of the unit. Only then
// can no thread take that work: nothing runs to give what they wait for, and the clock stays.
// `stalled` gets the tasks with their work.
bool unitStalled(const ExecChangeMark& mark, std::string* stalled)
{
    if (!ogMainSequenceDone()) return false;
    if (execBlockedWaits() < hostLiveThreadCount() || !noTimeOutDue()) return false;
    const std::string found = workLeft();
    if (found.empty() || !sameMark(execChangeMark(), mark)) return false;
    if (stalled) *stalled = "blocked for good with work waiting: " + found;
    return true;
}

// Blocks until `holds(&threads)` is true (returns true) or the unit stopped answering (false):
// stalled, or busy for kNoProgressWaits waits without getting there. It is checked again only
// after the executive reports a change that can make it true (execAwaitChange): a wait begun with
// `threads` waits blocked (the number of waits the condition needs, which it sets), a thread ended
// or a noted change, or else once the count of waits is reached. Between the checks this thread
// sleeps, so the unit's own threads have the machine.
template <class Holds>
bool waitUntilHolds(Holds holds, std::string* stalled)
{
    const uint64_t start = execChangeMark().waitsBegun;
    for (;;) {
        const ExecChangeMark mark = execChangeMark();   // before the check: no change is missed
        int32_t threads = 0;
        if (holds(&threads)) return true;
        // Stalled, no change can come that the await below would wait for.
        if (unitStalled(mark, stalled)) return false;
        const uint64_t begun = mark.waitsBegun - start;
        if (begun >= kNoProgressWaits) {
            if (stalled) {
                const std::string found = workLeft();
                *stalled = "no progress: " + std::to_string(begun) + " waits begun at one tick of the clock without " +
                           "getting quiet; work waiting: " + (found.empty() ? "none queued" : found);
            }
            return false;
        }
        execAwaitChange(mark, threads, kNoProgressWaits - begun);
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

bool virtualClockWaitUntilQuiet(std::string* stalled) { return waitUntilHolds(unitQuiet, stalled); }

bool virtualClockWaitUntilProcessesIdle(std::string* stalled)
{
    return waitUntilHolds(
        [](int32_t* threads) {
            *threads = hostLiveThreadCount();
            return processQueuesEmpty() && execBlockedWaits() >= *threads;
        },
        stalled);
}

bool virtualClockRunFor(uint32_t ms, std::string* stalled)
{
    const uint32_t end = clockTicks() + ms;
    for (;;) {
        if (!virtualClockWaitUntilQuiet(stalled)) return false;
        const uint32_t now = clockTicks();
        const int32_t left = static_cast<int32_t>(end - now);
        if (left <= 0) return true;
        uint32_t step = static_cast<uint32_t>(left);
        uint32_t deadline = 0;
        if (execEarliestDeadline(&deadline)) {
            const int32_t untilDeadline = static_cast<int32_t>(deadline - now);
            if (untilDeadline > 0 && static_cast<uint32_t>(untilDeadline) < step) step = static_cast<uint32_t>(untilDeadline);
        }
        clockAdvance(step);
    }
}
