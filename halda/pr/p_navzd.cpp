// The navzd process on the process-loop template (see p_navzd.h).
#include "p_navzd.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kNavzdDef{TASK_NAVZD, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process navzdProc{&kNavzdDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navzd, navzdProc)
