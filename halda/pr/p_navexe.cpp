// The navexe process on the process-loop template (see p_navexe.h).
#include "p_navexe.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kNavexeDef{TASK_NAVEXE, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process navexeProc{&kNavexeDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navexe, navexeProc)
