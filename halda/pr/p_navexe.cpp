// The navexe process on the process-loop template (see p_navexe.h). At its start it starts the
// GPS engine driver.
#include "p_navexe.h"

#include "gps.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    const G2Outcome outcome = g2pPlaceholderDispatch(self, record, signal);
    if (signal == SIG_INIT) GpsInit();
    return outcome;
}

const G2ProcessDef kNavexeDef{TASK_NAVEXE, 1, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process navexeProc{&kNavexeDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navexe, navexeProc)
