// The vor process on the process-loop template (see p_vor.h).
#include "p_vor.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kVorDef{TASK_VOR, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process vorProc{&kVorDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(vor, vorProc)
