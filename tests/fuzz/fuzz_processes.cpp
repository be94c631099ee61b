// The fuzz targets' process runner (see fuzz_processes.h).
#include "fuzz_processes.h"

#include <algorithm>

#include "cdts.h"
#include "cio.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "os.h"
#include "task_ids.h"

namespace {

// Borrowed pointers, not copies: the processes must outlive every later fuzzAdvance, which settles
// this same list.
std::vector<G2Process*> g_processes;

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
    for (G2Process* p : g_processes) g2pInit(*p);
    settle();
}

void fuzzAdvance(uint32_t ms, uint32_t stepMs)
{
    // stepMs must be above zero, or t never grows and the loop does not end.
    for (uint32_t t = 0; t < ms; t += stepMs) {
        // The last step is cut to what remains, so the clock moves exactly ms: 25 in steps of 10
        // gives 10, 10 and 5.
        clockAdvance(std::min(stepMs, ms - t));
        settle();
    }
}
