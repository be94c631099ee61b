// The pan process on the process-loop template (see p_pan.h).
#include "p_pan.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kPanDef{TASK_PAN, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process panProc{&kPanDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(pan, panProc)
