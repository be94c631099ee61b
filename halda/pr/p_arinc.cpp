// The arinc process on the process-loop template (see p_arinc.h).
#include "p_arinc.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kArincDef{TASK_ARINC, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process arincProc{&kArincDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(arinc, arincProc)
