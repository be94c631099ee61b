// The qorcom process on the process-loop template (see p_qorcom.h). State: the instance record,
// touched by its own loop only.
#include "p_qorcom.h"

#include "qorcom.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum QorcomState : int32_t { QORCOM_RUNNING = 1, QORCOM_START = 2 };

G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state != QORCOM_START || signal != SIG_INIT) return G2_DISCARDED;
    QorComInit();
    self.state = QORCOM_RUNNING;
    return G2_CONSUMED;
}

const G2ProcessDef kQorcomDef{TASK_QORCOM, QORCOM_START, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process qorcomProc{&kQorcomDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(qorcom, qorcomProc)
