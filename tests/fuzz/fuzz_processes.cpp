// The fuzz targets' process runner (see fuzz_processes.h).
#include "fuzz_processes.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "cdts.h"
#include "cio.h"
#include "fuzz_support.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"

namespace {

std::vector<G2Process*> g_processes;

// The processes' thread and the one job it runs at a time, under the executive's wait lock.
std::condition_variable g_jobPosted;
std::condition_variable g_jobDone;
const std::function<void()>* g_job = nullptr;

void worker()
{
    // No task identity, as on the suite's test thread: only the thread itself is the unit's.
    hostSetCurrentTask("");
    std::unique_lock<std::mutex> lk(execWaitMutex());
    while (execWait(lk, g_jobPosted, -1, [] { return g_job != nullptr; }) == WaitResult::Ready) {
        lk.unlock();
        (*g_job)();
        lk.lock();
        g_job = nullptr;
        g_jobDone.notify_all();
    }
}

// Runs `job` on the processes' thread and returns when it is done.
void onWorker(const std::function<void()>& job)
{
    std::unique_lock<std::mutex> lk(execWaitMutex());
    g_job = &job;
    g_jobPosted.notify_all();
    g_jobDone.wait(lk, [] { return g_job == nullptr; });
}

void settle() { settleProcesses(g_processes); }

}  // namespace

void fuzzStartServices()
{
    clockUseManual(0);
    cioInit();
    InitCommonData();
    osQueueCreate("G2_Timer", QUEUE_G2_TIMER, kTimerQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) {
        osQueueCreate(kTaskTable[t].name, taskQueueIndex(t), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    }
}

void fuzzStartProcesses(std::initializer_list<G2Process*> processes)
{
    g_processes.assign(processes.begin(), processes.end());
    // A thread the host makes for the unit: there a process's relinquish after each signal returns
    // at once, where on the fuzzing thread it would yield the processor, one time slice a signal
    // on a busy machine. Bound under the row of a thread that starts at once and runs its entry
    // once (the graphics task's; nothing of that task runs here). Joined at exit.
    const int32_t handle = hostBindTask("OGmain", worker);
    fuzzCheck(handle >= 0, "fuzz_processes", "no thread for the processes");
    std::atexit(hostStopAllTasks);
    onWorker([] {
        for (G2Process* p : g_processes) g2pInit(*p);
        settle();
    });
}

void fuzzAdvance(uint32_t ms, uint32_t stepMs)
{
    onWorker([ms, stepMs] {
        for (uint32_t t = 0; t < ms; t += stepMs) {
            clockAdvance(std::min(stepMs, ms - t));
            settle();
        }
    });
}
