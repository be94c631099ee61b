#include "stall_guard.h"

#include <cstdio>
#include <cstdlib>

#include "hosttask.h"
#include "hostwait.h"
#include "n_halda.h"
#include "os.h"
#include "task_ids.h"

namespace {

bool sameMark(const ExecChangeMark& a, const ExecChangeMark& b)
{
    return a.waitsBegun == b.waitsBegun && a.notices == b.notices;
}

// Every live unit thread waits (once the sequencer is done: before, the queues of processes not
// resumed yet hold their SIG_INIT).
bool allWaiting()
{
    const int32_t live = hostLiveThreadCount();
    return ogMainSequenceDone() && live > 0 && execBlockedWaits() >= live;
}

}  // namespace

std::string tasksWithQueuedRecords()
{
    std::string out;
    for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
        uint32_t count = 0;
        char name[8];
        if (kTaskTable[task].hostThread && osQueueInfo(name, taskQueueIndex(task), &count) == OS_SUCCESS &&
            count != 0) {
            if (!out.empty()) out += ' ';
            out += kTaskTable[task].name;
            out += " (" + std::to_string(count) + ")";
        }
    }
    return out;
}

StallGuard::StallGuard(std::function<std::string()> describe) : describe_(std::move(describe))
{
    thread_ = std::thread([this] { run(); });
}

StallGuard::~StallGuard()
{
    done_.store(true);
    execNoteChange();
    thread_.join();
}

void StallGuard::begin()
{
    watching_.store(true);
    // A unit that wedged while the test's thread was posting keys begins no wait any more: wake
    // the guard to look once.
    execNoteChange();
}

void StallGuard::run()
{
    for (;;) {
        // The mark before the flags: a change noted after this look (the end, a watched wait
        // begun) ends the await below.
        const ExecChangeMark mark = execChangeMark();
        if (done_.load()) return;
        // Every thread waiting before and after the look at the queues, and no wait begun in
        // between: no unit thread ran meanwhile, so the records seen are still queued with every
        // thread waiting (a thread the clock released in between has not waited again, or counts
        // as running).
        if (watching_.load() && allWaiting()) {
            const std::string queued = tasksWithQueuedRecords();
            if (!queued.empty() && allWaiting() && sameMark(mark, execChangeMark()) && watching_.load()) {
                std::fprintf(stderr,
                             "\nThe unit stopped answering: every unit thread waits while records wait in the "
                             "queues of %s, so the virtual clock can never move on.\n%s\n",
                             queued.c_str(), describe_().c_str());
                std::fflush(stderr);
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
        const int32_t live = hostLiveThreadCount();
        execAwaitChange(mark, live > 0 ? live : 1);
    }
}
