// The sys process on the process-loop template (see p_sys.h).
#include "p_sys.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kSysDef{TASK_SYS, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process sysProc{&kSysDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(sys, sysProc)
