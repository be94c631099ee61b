// The gamaef process on the process-loop template (see p_gamaef.h).
#include "p_gamaef.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kGamaefDef{TASK_GAMAEF, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process gamaefProc{&kGamaefDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(gamaef, gamaefProc)
