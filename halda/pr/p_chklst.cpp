// The chklst process on the process-loop template (see p_chklst.h).
#include "p_chklst.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kChklstDef{TASK_CHKLST, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process chklstProc{&kChklstDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(chklst, chklstProc)
