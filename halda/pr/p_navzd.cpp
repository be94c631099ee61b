// The navzd process on the process-loop template (see p_navzd.h). State: the instance record and
// its timer handle, touched by its own loop only.
#include "p_navzd.h"

#include "navzd.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum NavzdState : int32_t { NAVZD_RUNNING = 1, NAVZD_START = 2 };

constexpr uint32_t kCyclePeriodMs = 500;
// The map range the frames report; the range table comes with the display link's records.
constexpr float kRange = 0.0f;

const int32_t kNavzdTimers[] = {TMR_NAVZD_CYCLE};
TimerHandle g_timers[1];

G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state == NAVZD_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        NavZdOpen();
        g2pArmTimer(self, TMR_NAVZD_CYCLE, kCyclePeriodMs);
        self.state = NAVZD_RUNNING;
        return G2_CONSUMED;
    }
    if (signal != TMR_NAVZD_CYCLE) return G2_DISCARDED;
    g2pArmTimer(self, TMR_NAVZD_CYCLE, kCyclePeriodMs);
    NavZdCycle(kRange);
    return G2_CONSUMED;
}

const G2ProcessDef kNavzdDef{TASK_NAVZD, NAVZD_START, kNavzdTimers, 1, dispatch, nullptr};

}  // namespace

G2Process navzdProc{&kNavzdDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navzd, navzdProc)
