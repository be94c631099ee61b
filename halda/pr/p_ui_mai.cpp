// The ui_mai process on the process-loop template (see p_ui_mai.h).
#include "p_ui_mai.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kUimaiDef{TASK_UI_MAI, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process uimaiProc{&kUimaiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(uimai, uimaiProc)
