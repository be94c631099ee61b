// The qorcom process on the process-loop template (see p_qorcom.h).
#include "p_qorcom.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kQorcomDef{TASK_QORCOM, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process qorcomProc{&kQorcomDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(qorcom, qorcomProc)
