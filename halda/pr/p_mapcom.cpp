// The mapcom process on the process-loop template (see p_mapcom.h).
#include "p_mapcom.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kMapcomDef{TASK_MAPCOM, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process mapcomProc{&kMapcomDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(mapcom, mapcomProc)
