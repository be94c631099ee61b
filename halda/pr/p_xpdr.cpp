// The xpdr process on the process-loop template (see p_xpdr.h).
#include "p_xpdr.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kXpdrDef{TASK_XPDR, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process xpdrProc{&kXpdrDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(xpdr, xpdrProc)
