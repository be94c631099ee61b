// The navmap process on the process-loop template (see p_navmap.h).
#include "p_navmap.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kNavmapDef{TASK_NAVMAP, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process navmapProc{&kNavmapDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navmap, navmapProc)
