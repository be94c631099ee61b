// The direct process on the process-loop template (see p_direct.h).
#include "p_direct.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kDirectDef{TASK_DIRECT, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process directProc{&kDirectDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(direct, directProc)
