// The nrst process on the process-loop template (see p_nrst.h).
#include "p_nrst.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kNrstDef{TASK_NRST, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process nrstProc{&kNrstDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(nrst, nrstProc)
