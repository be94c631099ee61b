// The navmap process on the process-loop template (see p_navmap.h). State: the instance record
// and its task watchdog, touched by its own loop (and by its create before the loop runs); the
// simulator position controls (navmap_sim), which share SimData at the start.
#include "p_navmap.h"

#include "navmap_sim.h"
#include "navmapsym.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"

namespace {

enum NavmapState : int32_t { NAVMAP_RUNNING = 1, NAVMAP_START = 2 };

TaskWatchdog g_watchdog{"Navmap", 4000, 8000, 0};

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    const bool starting = self.state == NAVMAP_START && signal == SIG_INIT;
    if (self.state == NAVMAP_START && !starting) return G2_DISCARDED;
    const G2Outcome outcome = g2pWatchdogPlaceholderDispatch(g_watchdog, self, record, signal);
    if (starting) {
        navmapShareSimData(self.pid);
        // Map drawing asks this page whether an airport is in its flight plan.
        MapSetPlanTest(navmapIsInPlan);
        self.state = NAVMAP_RUNNING;
    }
    return outcome;
}

const G2ProcessDef kNavmapDef{TASK_NAVMAP, NAVMAP_START, nullptr, 0, dispatch, g2pWatchdogReset<g_watchdog>};

}  // namespace

G2Process navmapProc{&kNavmapDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navmap, navmapProc)

void navmapIsInPlan(Semicircle, Semicircle, uint16_t, int32_t, int32_t* inPlan)
{
    if (inPlan) *inPlan = 0;
}
