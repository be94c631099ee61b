// The startu process on the process-loop template (see p_startu.h).
#include "p_startu.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kStartuDef{TASK_STARTU, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process startuProc{&kStartuDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(startu, startuProc)
