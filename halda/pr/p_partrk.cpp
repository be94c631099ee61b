// The partrk process on the process-loop template (see p_partrk.h).
#include "p_partrk.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kPartrkDef{TASK_PARTRK, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process partrkProc{&kPartrkDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(partrk, partrkProc)
