// The virtual clock (see virtualclock.h). No state of its own: it reads the executive's wait
// list, queues and timer list, and sleeps between its checks until the executive reports a change
// (execAwaitChange, hostwait.h).
#include "virtualclock.h"

#include <atomic>
#include <functional>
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

// Whether the unit stopped answering (virtualclock.h): every live unit thread waits (and the
// `outsiders`, threads outside the unit that count until they return), no time-out is due and
// work is left, and nothing has begun a wait or ended since `mark` (taken before the caller's own
// check), so what was read in between is one still picture of the unit. Only then can no thread
// take that work: nothing runs to give what they wait for, and the clock stays. A process asleep
// in a timed wait is the exception: its time-out frees it, and it may then free the others, so the
// clock has to move on, which a wait for quiet lets it do (unitQuiet), and any other wait cannot.
// `stalled` gets the tasks with their work.
bool unitStalled(const ExecChangeMark& mark, int32_t outsiders, std::string* stalled)
{
    if (!ogMainSequenceDone()) return false;
    if (execBlockedWaits() < hostLiveThreadCount() + outsiders || !noTimeOutDue()) return false;
    int32_t sleeper = 0;
    const bool asleep = execProcessWaitsForTime(&sleeper);
    const std::string found = workLeft();
    if (found.empty() || !sameMark(execChangeMark(), mark)) return false;
    if (stalled) {
        *stalled = asleep ? std::string("waiting for the clock to move: \"") + kTaskTable[sleeper].name +
                                "\" waits for a time-out; work waiting: " + found
                          : "blocked for good with work waiting: " + found;
    }
    return true;
}

// Blocks until `holds(&threads)` is true (returns true) or the unit stopped answering (false):
// stalled, or busy for kNoProgressWaits waits without getting there. It is checked again only
// after the executive reports a change that can make it true (execAwaitChange): a wait begun with
// `threads` waits blocked (the number of waits the condition needs, which it sets), a thread ended
// or a noted change, or else once the count of waits is reached. Between the checks this thread
// sleeps, so the unit's own threads have the machine. `outsiders`: as for unitStalled.
template <class Holds>
bool waitUntilHolds(Holds holds, std::string* stalled, int32_t outsiders = 0)
{
    const uint64_t start = execChangeMark().waitsBegun;
    for (;;) {
        const ExecChangeMark mark = execChangeMark();   // before the check: no change is missed
        int32_t threads = 0;
        if (holds(&threads)) return true;
        // Stalled, no change can come that the await below would wait for.
        if (unitStalled(mark, outsiders, stalled)) return false;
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

// Quiet (see virtualClockWaitUntilQuiet), with the `outsiders` waiting too; `threads`: the waits
// it needs. Signals queued while a process sleeps in a timed wait wait for the clock as well.
bool unitQuiet(int32_t* threads, int32_t outsiders = 0)
{
    if (!ogMainSequenceDone()) {
        // The queues of the processes not resumed yet hold their SIG_INIT.
        *threads = hostThreadCount() + outsiders;
        return execBlockedWaits() >= *threads && noTimeOutDue();
    }
    *threads = hostLiveThreadCount() + outsiders;
    // The count first: while a thread still runs it answers alone, and the queues are not read
    // (one look at the wait lock each) against the threads that hold that lock for their work.
    return execBlockedWaits() >= *threads && (processQueuesEmpty() || execProcessWaitsForTime(nullptr)) &&
           timersWaiting() && noTimeOutDue();
}

bool waitUntilQuiet(std::string* stalled)
{
    return waitUntilHolds([](int32_t* threads) { return unitQuiet(threads); }, stalled);
}

// Moves the clock on to the earliest deadline of the blocked waits, but not past `end`; false
// (the clock left as it is) once it has reached `end`.
bool stepTowards(uint32_t end)
{
    const uint32_t now = clockTicks();
    const int32_t left = static_cast<int32_t>(end - now);
    if (left <= 0) return false;
    uint32_t step = static_cast<uint32_t>(left);
    uint32_t deadline = 0;
    if (execEarliestDeadline(&deadline)) {
        const int32_t untilDeadline = static_cast<int32_t>(deadline - now);
        if (untilDeadline > 0 && static_cast<uint32_t>(untilDeadline) < step) step = static_cast<uint32_t>(untilDeadline);
    }
    clockAdvance(step);
    return true;
}

}  // namespace

void virtualClockPowerOn(bool untilSequenceDone)
{
    // The unit's threads, the helper and this caller share one processor (hosttask.h): they run
    // one at a time anyway, handing work to one another. It is claimed among the runs of this user
    // so that units powered on together take different ones; the power-off gives it back.
    hostClaimUnitCpu();
    const HostOnUnitCpu onUnitCpu;
    std::atomic<bool> returned{false};
    std::thread powering([&returned] {
        hostBindCallingThread(hostUnitCpu());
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

bool virtualClockWaitUntilQuiet(std::string* stalled)
{
    const HostOnUnitCpu onUnitCpu;
    return waitUntilQuiet(stalled);
}

bool virtualClockWaitUntilProcessesIdle(std::string* stalled)
{
    const HostOnUnitCpu onUnitCpu;
    return waitUntilHolds(
        [](int32_t* threads) {
            *threads = hostLiveThreadCount();
            return processQueuesEmpty() && execBlockedWaits() >= *threads;
        },
        stalled);
}

bool virtualClockRunFor(uint32_t ms, std::string* stalled)
{
    const HostOnUnitCpu onUnitCpu;
    const uint32_t end = clockTicks() + ms;
    for (;;) {
        if (!waitUntilQuiet(stalled)) return false;
        if (!stepTowards(end)) return true;
    }
}

bool virtualClockCall(const std::function<void()>& call, uint32_t limitMs, std::string* failure)
{
    const HostOnUnitCpu onUnitCpu;
    std::atomic<bool> returned{false};
    std::thread caller([&call, &returned] {
        hostBindCallingThread(hostUnitCpu());
        call();
        returned.store(true);
        execNoteChange();
    });
    // The caller is one more thread that must wait before the clock may move: while it runs, the
    // unit's time stands, as it would while a command runs between two ticks.
    const uint32_t end = clockTicks() + limitMs;
    bool answered = true;
    for (;;) {
        const bool waiting = waitUntilHolds(
            [&returned](int32_t* threads) { return returned.load() || unitQuiet(threads, 1); }, failure, 1);
        if (!waiting) {
            answered = false;
            break;
        }
        if (returned.load()) break;
        if (!stepTowards(end)) {
            if (failure) *failure = "no answer within " + std::to_string(limitMs) + " ms of the unit's clock";
            answered = false;
            break;
        }
    }
    // Only the stop ends a wait that would not end: the caller returns, having given up.
    if (!answered) execRequestStop();
    caller.join();
    return answered;
}
