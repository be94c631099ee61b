// The navzd process on the process-loop template (see p_navzd.h). State: the instance record and
// its three timer handles, touched by its own loop only; the link's record (navzd.h) belongs to
// this thread too.
#include "p_navzd.h"

#include <iterator>

#include "g2_sig.h"
#include "le_bytes.h"
#include "navzd.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum NavzdState : int32_t { NAVZD_RUNNING = 1, NAVZD_START = 2 };

constexpr uint32_t kCyclePeriodMs = 500;
constexpr uint32_t kReadBackMs = 100;
constexpr uint32_t kReadBackTimeoutMs = 2000;
constexpr size_t kBaroRecordBytes = kSignalPayload + 8;

const int32_t kNavzdTimers[] = {TMR_NAVZD_READBACK, TMR_NAVZD_READBACK_TIMEOUT, TMR_NAVZD_CYCLE};
TimerHandle g_timers[std::size(kNavzdTimers)];

// SIG_DISPLAY_BARO to the altitude process: the setting and whether it is a new or renewed one.
void sendBaro(const G2Process& self, float inches, int32_t valid)
{
    uint8_t* r = g2s_alloc(kBaroRecordBytes);
    if (!r) return;
    writeLeFloat(r + kSignalPayload, inches);
    writeLeS32(r + kSignalPayload + 4, valid);
    g2s_output(SIG_DISPLAY_BARO, self.pid, makePid(TASK_ALTITU, 0), r);
}

void start(G2Process& self)
{
    NavZdOpen();
    g2pArmTimer(self, TMR_NAVZD_CYCLE, kCyclePeriodMs);
    g2pArmTimer(self, TMR_NAVZD_READBACK, kReadBackMs);
    g2pArmTimer(self, TMR_NAVZD_READBACK_TIMEOUT, kReadBackTimeoutMs);
    self.state = NAVZD_RUNNING;
}

// A new setting, or the first after a watchdog pass, goes to the altitude process.
void pollReadBack(G2Process& self)
{
    NavZdLink& l = navzdLink();
    const float v = NavZdReadBaro();
    l.latestPoll = v;
    if (v > 0.0f) {
        if (v != l.lastPassed || l.valid == 0) sendBaro(self, v, 1);
        l.valid = 1;
        l.lastPassed = v;
    }
    g2pArmTimer(self, TMR_NAVZD_READBACK, kReadBackMs);
}

// A display that has not answered since the last pass is reported silent; one that has must
// answer again before its setting counts as renewed.
void readBackWatchdog(G2Process& self)
{
    NavZdLink& l = navzdLink();
    if (l.valid == 0) sendBaro(self, l.latestPoll, 0);
    l.valid = 0;
    g2pArmTimer(self, TMR_NAVZD_READBACK_TIMEOUT, kReadBackTimeoutMs);
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == NAVZD_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    }
    switch (signal) {
    case TMR_NAVZD_CYCLE:
        g2pArmTimer(self, TMR_NAVZD_CYCLE, kCyclePeriodMs);
        NavZdCycle(navzdLink().currentRange);
        return G2_CONSUMED;
    case SIG_FLIGHT_PLAN_CHANGED:
        NavZdRouteChanged();
        return G2_CONSUMED;
    case SIG_ZD_RANGE_INDEX:
        NavZdSetRangeIndex(record[kSignalPayload]);
        return G2_CONSUMED;
    case TMR_NAVZD_READBACK:
        pollReadBack(self);
        return G2_CONSUMED;
    case TMR_NAVZD_READBACK_TIMEOUT:
        readBackWatchdog(self);
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

void reset(G2Process&) { navzdReset(); }

const G2ProcessDef kNavzdDef{TASK_NAVZD, NAVZD_START, kNavzdTimers, static_cast<uint16_t>(std::size(kNavzdTimers)),
                             dispatch, reset};

}  // namespace

G2Process navzdProc{&kNavzdDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navzd, navzdProc)
