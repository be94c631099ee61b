// The com process on the process-loop template (see p_com.h).
#include "p_com.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kComDef{TASK_COM, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process comProc{&kComDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(com, comProc)
