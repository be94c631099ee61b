// The obi process on the process-loop template (see p_obi.h).
#include "p_obi.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kObiDef{TASK_OBI, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process obiProc{&kObiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(obi, obiProc)
