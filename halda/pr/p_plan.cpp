// The plan process on the process-loop template (see p_plan.h). State: the instance record and
// its task watchdog, touched by its own loop (and by its create before the loop runs).
#include "p_plan.h"

#include "fp.h"
#include "le_bytes.h"

#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"
#include "watchdog.h"

namespace {

// The start (loading the plan library and the plan files) runs under a long first limit; the
// page's usual limit applies from then on.
TaskWatchdog g_watchdog{"Flight Plan", 10000, 15000, 0};
constexpr int32_t kRunningPeriodMs = 4000;
constexpr int32_t kRunningLimitMs = 5000;

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // The plan library is read at the start; the working flights are restored (and their locks
    // released) once the database reports its status, whose flag allows the plan files.
    if (signal == SIG_INIT) LoadLibraryFiles();
    if (signal == SIG_PLAN_DB_STATUS && record) FpInit(readLeS32(record + 10));
    const G2Outcome outcome = g2pWatchdogPlaceholderDispatch(g_watchdog, self, record, signal);
    if (signal == SIG_INIT) WdSetTimes(g_watchdog.index, kRunningPeriodMs, kRunningLimitMs);
    return outcome;
}

const G2ProcessDef kPlanDef{TASK_PLAN, 1, nullptr, 0, dispatch, g2pWatchdogReset<g_watchdog>};

}  // namespace

G2Process planProc{&kPlanDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(plan, planProc)
