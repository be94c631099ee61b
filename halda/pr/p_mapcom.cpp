// The mapcom process on the process-loop template (see p_mapcom.h). State: the instance record and
// its timer handle, touched by its own loop only; the output's state is mapcom's.
#include "p_mapcom.h"

#include <iterator>

#include "mapcom.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum MapcomState : int32_t { MAPCOM_RUNNING = 1, MAPCOM_STARTING = 2 };

constexpr uint32_t kCyclePeriodMs = 1000;

const int32_t kMapcomTimers[] = {TMR_MAPCOM_CYCLE};
TimerHandle g_timers[std::size(kMapcomTimers)];

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == MAPCOM_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        MapComOpen();
        g2pArmTimer(self, TMR_MAPCOM_CYCLE, kCyclePeriodMs);
        self.state = MAPCOM_RUNNING;
        return G2_CONSUMED;
    }
    switch (signal) {
    case TMR_MAPCOM_CYCLE:
        // Re-armed first, so that the frame's own time does not stretch the second.
        g2pArmTimer(self, TMR_MAPCOM_CYCLE, kCyclePeriodMs);
        MapComCycle();
        return G2_CONSUMED;
    case SIG_FLIGHT_PLAN_CHANGED:
        MapComRouteChanged();
        return G2_CONSUMED;
    case SIG_MAPCOM_SENTENCE:
        MapComRelay(record + kSignalPayload);
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

void reset(G2Process&) { MapComReset(); }

const G2ProcessDef kMapcomDef{TASK_MAPCOM, MAPCOM_STARTING, kMapcomTimers, std::size(kMapcomTimers), dispatch, reset};

}  // namespace

G2Process mapcomProc{&kMapcomDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(mapcom, mapcomProc)
