// The xpdr process on the process-loop template (see p_xpdr.h). State: the instance record and
// its task watchdog, touched by its own loop (and by its create before the loop runs).
#include "p_xpdr.h"

#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"
#include "xpdr.h"

namespace {

enum XpdrState : int32_t { XPDR_RUNNING = 1, XPDR_START = 2 };

TaskWatchdog g_watchdog{"Transponder", 4000, 5000, 0};

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    const bool starting = self.state == XPDR_START && signal == SIG_INIT;
    if (self.state == XPDR_START && !starting) return G2_DISCARDED;
    const G2Outcome outcome = g2pWatchdogPlaceholderDispatch(g_watchdog, self, record, signal);
    if (starting) {
        XpdrInit();
        self.state = XPDR_RUNNING;
    }
    return outcome;
}

const G2ProcessDef kXpdrDef{TASK_XPDR, XPDR_START, nullptr, 0, dispatch, g2pWatchdogReset<g_watchdog>};

}  // namespace

G2Process xpdrProc{&kXpdrDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(xpdr, xpdrProc)
