// The msg process on the process-loop template (see p_msg.h).
#include "p_msg.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kMsgDef{TASK_MSG, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process msgProc{&kMsgDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(msg, msgProc)
