// Executive benchmarks: a send-to-receive round trip between two threads, and the CPU that 29
// process threads cost while they wait on empty queues.
// The round trip's time is mostly the wakes of the two threads, so it also reports their voluntary
// context switches per round trip ("switches_per_trip"): 2 when each side wakes once per signal,
// more when a woken thread blocks again (on the executive's lock) before it takes its signal. The
// count does not depend on the machine's load.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "exec_reset.h"
#include "g2_sig.h"
#include "hosttask.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"
#include "thread_accounts.h"

namespace {

// Voluntary context switches of a thread of this process so far.
double voluntarySwitches(pid_t thread) { return readVoluntarySwitches("/proc/self/task/" + std::to_string(thread)); }

// Ping-pong between the benchmark thread (queue of task 1) and an echo thread (queue of task 2):
// each iteration is one signal there and one back, both receives blocking.
void BM_SignalRoundTrip(benchmark::State& state)
{
    resetExecutive();
    osQueueCreate("startu", taskQueueIndex(TASK_STARTU), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    osQueueCreate("ui_mai", taskQueueIndex(TASK_UI_MAI), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    std::atomic<pid_t> echoThread{0};
    std::thread echo([&echoThread] {
        echoThread = static_cast<pid_t>(syscall(SYS_gettid));
        QueueWord w;
        while (osQueueReceive(taskQueueIndex(TASK_UI_MAI), 1, &w, OS_SUSPEND) == OS_SUCCESS) {
            g2s_output(1, 0, makePid(TASK_STARTU, 0), reinterpret_cast<void*>(w));
        }
    });
    while (echoThread.load() == 0) std::this_thread::yield();
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    const double switches0 = voluntarySwitches(self) + voluntarySwitches(echoThread);
    for (auto _ : state) {
        g2s_create_output(1, 0, makePid(TASK_UI_MAI, 0));
        QueueWord w;
        osQueueReceive(taskQueueIndex(TASK_STARTU), 1, &w, OS_SUSPEND);
        g2s_free(reinterpret_cast<void*>(w));
    }
    const double switches = voluntarySwitches(self) + voluntarySwitches(echoThread) - switches0;
    state.counters["switches_per_trip"] = switches / static_cast<double>(state.iterations());
    execRequestStop();
    echo.join();
    resetExecutive();
}
BENCHMARK(BM_SignalRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void blockOnOwnQueue()
{
    int32_t task = hostCurrentTaskNumber();
    QueueWord w;
    while (!execStopRequested()) {
        if (osQueueReceive(taskQueueIndex(task), 1, &w, OS_SUSPEND) != OS_SUCCESS) osSleep(0);
    }
}

// 29 process threads waiting on empty queues for 3 s: the counter "cpu_percent" is the share of
// one core the whole process used meanwhile (it must stay under 1).
void BM_IdleProcessThreads(benchmark::State& state)
{
    for (auto _ : state) {
        resetExecutive();
        int32_t created = 0;
        for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
            if (!kTaskTable[task].hostThread) continue;
            osQueueCreate(kTaskTable[task].name, taskQueueIndex(task), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
            osTaskCreate(kTaskTable[task].name, blockOnOwnQueue, taskQueueIndex(task), 150, nullptr);
            hostResumeTask(kTaskTable[task].name);
            ++created;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double cpu0 = processCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        double cpu = processCpuSeconds() - cpu0;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["threads"] = created;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        resetExecutive();
    }
}
BENCHMARK(BM_IdleProcessThreads)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
