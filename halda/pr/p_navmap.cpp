// The navmap process on the process-loop template (see p_navmap.h). State: the instance record and
// its task watchdog, touched by its own loop (and by its create before the loop runs).
#include "p_navmap.h"

#include "task_ids.h"
#include "task_watchdog.h"

namespace {
TaskWatchdog g_watchdog{"Navmap", 4000, 8000, 0};
const G2ProcessDef kNavmapDef{TASK_NAVMAP, 1, nullptr, 0, g2pWatchdogPlaceholder<g_watchdog>, g2pWatchdogReset<g_watchdog>};
}  // namespace

G2Process navmapProc{&kNavmapDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navmap, navmapProc)
