// The info process on the process-loop template (see p_info.h).
#include "p_info.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kInfoDef{TASK_INFO, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process infoProc{&kInfoDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(info, infoProc)
