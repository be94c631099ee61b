// The navgui process on the process-loop template (see p_navgui.h).
#include "p_navgui.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kNavguiDef{TASK_NAVGUI, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process navguiProc{&kNavguiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navgui, navguiProc)
