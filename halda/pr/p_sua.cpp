// The sua process on the process-loop template (see p_sua.h).
#include "p_sua.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kSuaDef{TASK_SUA, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process suaProc{&kSuaDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(sua, suaProc)
