// The vor process on the process-loop template (see p_vor.h). State: the instance record and
// its task watchdog, touched by its own loop (and by its create before the loop runs).
#include "p_vor.h"

#include "task_ids.h"
#include "task_watchdog.h"

namespace {
TaskWatchdog g_watchdog{"Vor", 4000, 5000, 0};
const G2ProcessDef kVorDef{TASK_VOR, 1, nullptr, 0, g2pWatchdogPlaceholder<g_watchdog>, g2pWatchdogReset<g_watchdog>};
}  // namespace

G2Process vorProc{&kVorDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(vor, vorProc)
