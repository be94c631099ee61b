// The watchd process on the process-loop template (see p_watchd.h). State: the instance record,
// its three timer handles and its variables, touched by its own loop only; the check-phase flag is
// an atomic because crc reads it from its own thread.
#include "p_watchd.h"

#include <atomic>
#include <cstdlib>

#include "c_declar.h"
#include "p_crc.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui.h"
#include "watchdog.h"

namespace {

// Runs three periodic jobs from one loop: it toggles the port strobe every 200 ms, advances the
// task watchdogs every 10 ms, and once a second turns the crc loop count into idle time. That
// one-second job also switches g_checkPhase, on for 9 ticks and off for 1, which is read through
// watchdGetCheckPhase. Each timer handler arms its timer again; without that its job would stop
// after one run.
enum WatchdState : int32_t { WATCHD_RUNNING = 1, WATCHD_START = 2 };

constexpr uint32_t kStrobePeriodMs = 200;
constexpr uint32_t kIdleFirstMs = 1100;
constexpr uint32_t kIdlePeriodMs = 1000;
constexpr uint32_t kTickPeriodMs = 10;
constexpr uint32_t kCheckSeconds = 9;
constexpr uint32_t kMeasureSeconds = 1;
// crc loop iterations in a fully idle second.
constexpr int32_t kIdleLoopsPerSecond = 8281;

const int32_t kWatchdTimers[] = {TMR_WATCHD_185, TMR_WATCHD_186, TMR_WATCHD_187};
constexpr uint16_t kWatchdTimerCount = sizeof kWatchdTimers / sizeof kWatchdTimers[0];
TimerHandle g_timers[kWatchdTimerCount];

struct WatchdVariables {
    uint8_t strobe;
    Pid crcPid;
    int32_t lastCount;
    int32_t baseline;
    uint32_t checkLength;     // seconds
    uint32_t measureLength;   // seconds
    uint32_t checkSeconds;
    uint32_t measureSeconds;
};
WatchdVariables g_vars;
std::atomic<int32_t> g_checkPhase{0};

void resetVariables(G2Process&)
{
    g_vars = WatchdVariables{0, 0, 0, 0, kCheckSeconds, kMeasureSeconds, 0, 0};
    g_checkPhase.store(0);
}

// Once a second: idle time from the crc loop count, then the phase bookkeeping (1 s measuring,
// 9 s background check).
void measureIdle()
{
    const int32_t count = crcGetLoopCount(0);
    // Unsigned subtraction keeps the difference right when the counter wraps. Only the low 16 bits
    // are kept, which is enough for a second's 8281 loops.
    const auto loops = static_cast<int16_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(g_vars.baseline));
    // Half the full count, 4140 loops, gives 4140 * 1000 / 8281 = 499 ms.
    const int32_t idleMs = std::abs(static_cast<int32_t>(loops)) * 1000 / kIdleLoopsPerSecond;
    bspErrorReport(REPORT_TRACE, "F000", "IDLE", 0, "Idle Time:  %d ms", static_cast<int>(idleMs));
    g_vars.lastCount = count;
    g_vars.baseline = count;
    if (g_checkPhase.load()) {
        // The phase changes on the ninth tick. If the other phase has length 0, it is never
        // entered and this one goes on.
        if (++g_vars.checkSeconds >= g_vars.checkLength && g_vars.measureLength != 0) {
            g_checkPhase.store(0);
            g_vars.checkSeconds = 0;
        }
    } else if (++g_vars.measureSeconds >= g_vars.measureLength && g_vars.checkLength != 0) {
        g_checkPhase.store(1);
        g_vars.measureSeconds = 0;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == WATCHD_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        g_vars.strobe = 0;
        g_vars.checkLength = kCheckSeconds;
        g_vars.measureLength = kMeasureSeconds;
        g2pArmTimer(self, TMR_WATCHD_185, kStrobePeriodMs);
        g2pArmTimer(self, TMR_WATCHD_186, kIdleFirstMs);
        g2pArmTimer(self, TMR_WATCHD_187, kTickPeriodMs);
        self.state = WATCHD_RUNNING;
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_CRC_TO_WATCHD_184:
        g_vars.crcPid = signalSender(record);
        // Counting starts from crc's present value, so loops made before it reported are not taken
        // as idle time.
        g_vars.lastCount = g_vars.baseline = crcGetLoopCount(0);
        return G2_CONSUMED;
    case TMR_WATCHD_185:
        g2pArmTimer(self, TMR_WATCHD_185, kStrobePeriodMs);
        // The level goes out before it is flipped, so the first strobe is 0.
        uiPortStrobe(g_vars.strobe);
        g_vars.strobe ^= 1;
        return G2_CONSUMED;
    case TMR_WATCHD_186:
        g2pArmTimer(self, TMR_WATCHD_186, kIdlePeriodMs);
        measureIdle();
        return G2_CONSUMED;
    case TMR_WATCHD_187:
        g2pArmTimer(self, TMR_WATCHD_187, kTickPeriodMs);
        // Passes on the timer's own period, so the watchdogs' time stays in step if that constant
        // changes.
        WdTick(static_cast<int32_t>(kTickPeriodMs));
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

const G2ProcessDef kWatchdDef{TASK_WATCHD, WATCHD_START, kWatchdTimers, kWatchdTimerCount, dispatch, resetVariables};

}  // namespace

G2Process watchdProc{&kWatchdDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_FUNCTIONS(watchdProc, watchdInit, watchdCreate, watchdClaim, watchdProcess)

int32_t watchdGetCheckPhase(int32_t) { return g_checkPhase.load(); }
