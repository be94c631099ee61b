// The cdi process on the process-loop template (see p_cdi.h).
#include "p_cdi.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kCdiDef{TASK_CDI, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process cdiProc{&kCdiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(cdi, cdiProc)
