// The tick task (see timer.h). State: three call counters and the queues-ready flag (touched by
// the "Timer" thread only, reset by timerInit before the thread exists), and the poll count, the
// output enable and the output value (atomics: read and written from other threads).
//
// Most calls only count: once the queues are ready, a call ages, polls or toggles only when one
// of its counters comes round (every 100th, 20th, 100th call). A call on the "Timer" thread counts
// the calls before the next such one at once and lets the thread pass them (hostPeriodicLetPass),
// so the thread wakes for the calls that do something, at the ticks they would have come at. The
// output enable is only ever cleared meanwhile (the start-up's step 17), which can only make a
// call it woke for a quiet one.
#include "timer.h"

#include <algorithm>
#include <atomic>

#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "hosttask.h"
#include "os.h"
#include "parallel.h"

namespace {

constexpr uint8_t kTickPriority = 1;
constexpr uint8_t kAgeingPeriod = 100;
constexpr uint8_t kPollPeriod = 20;
constexpr uint8_t kOutputPeriod = 100;
// The ageing and poll counters start at 5, so the first ageing comes at the 95th call and the
// first poll at the 15th.
constexpr uint8_t kAgeingStart = 5;
constexpr uint8_t kPollStart = 5;
constexpr uint16_t kDiscreteOutputPort = 906;
// The poll needs the queues of the processes it signals: vor (19) and com (21).
constexpr int32_t kVorQueue = 19;
constexpr int32_t kComQueue = 21;

uint8_t g_ageingCounter = kAgeingStart;
uint8_t g_pollCounter = kPollStart;
uint8_t g_outputCounter = 0;
int32_t g_queuesReady = 0;
std::atomic<uint32_t> g_polls{0};
std::atomic<int32_t> g_outputEnable{0};
std::atomic<uint16_t> g_outputValue{0};

// Calls after this one before a counter comes round to 0 again.
uint32_t callsBefore(uint8_t counter, uint8_t period) { return static_cast<uint32_t>(period - counter) - 1u; }

// How many of the next calls would do nothing but count: none while the queues are not ready
// (each call looks for them).
uint32_t quietCalls()
{
    if (!g_queuesReady) return 0;
    uint32_t quiet = std::min(callsBefore(g_ageingCounter, kAgeingPeriod), callsBefore(g_pollCounter, kPollPeriod));
    if (g_outputEnable.load()) quiet = std::min(quiet, callsBefore(g_outputCounter, kOutputPeriod));
    return quiet;
}

}  // namespace

void timerInit()
{
    g_outputEnable.store(1);
    g_outputValue.store(0);
    g_ageingCounter = kAgeingStart;
    g_pollCounter = kPollStart;
    g_outputCounter = 0;
    g_queuesReady = 0;
    g_polls.store(0);
    ParallelReset();
    int32_t status = 0;
    osTaskCreate("Timer", timerTick, SLOT_TIMER, kTickPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to create Timer Task 0x%X",
             static_cast<unsigned>(status));
}

void timerTick()
{
    if (!g_queuesReady && osQueueInfo(nullptr, kVorQueue, nullptr) == OS_SUCCESS &&
        osQueueInfo(nullptr, kComQueue, nullptr) == OS_SUCCESS) {
        g_queuesReady = 1;
    }
    g_ageingCounter = static_cast<uint8_t>((g_ageingCounter + 1) % kAgeingPeriod);
    if (g_ageingCounter == 0) AgeCommonData();
    g_pollCounter = static_cast<uint8_t>((g_pollCounter + 1) % kPollPeriod);
    if (g_pollCounter == 0 && g_queuesReady) {
        ++g_polls;
        ParallelPoll();
    }
    g_outputCounter = static_cast<uint8_t>((g_outputCounter + 1) % kOutputPeriod);
    if (g_outputCounter == 0 && g_outputEnable.load()) {
        const uint16_t value = static_cast<uint16_t>(g_outputValue.load() ^ 1u);
        g_outputValue.store(value);
        bspOutWord(kDiscreteOutputPort, value);
    }
    const uint32_t quiet = quietCalls();
    if (quiet > 0 && hostPeriodicLetPass(quiet)) {
        g_ageingCounter = static_cast<uint8_t>((g_ageingCounter + quiet) % kAgeingPeriod);
        g_pollCounter = static_cast<uint8_t>((g_pollCounter + quiet) % kPollPeriod);
        g_outputCounter = static_cast<uint8_t>((g_outputCounter + quiet) % kOutputPeriod);
    }
}

void timerSetOutputEnable(int32_t enable) { g_outputEnable.store(enable); }

uint32_t timerPollCount() { return g_polls.load(); }
