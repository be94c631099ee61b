// The userwp process on the process-loop template (see p_userwp.h).
#include "p_userwp.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kUserwpDef{TASK_USERWP, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process userwpProc{&kUserwpDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(userwp, userwpProc)
