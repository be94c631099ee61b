// The proc process on the process-loop template (see p_proc.h).
#include "p_proc.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kProcDef{TASK_PROC, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process procProc{&kProcDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(proc, procProc)
