// The plan process on the process-loop template (see p_plan.h).
#include "p_plan.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kPlanDef{TASK_PLAN, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process planProc{&kPlanDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(plan, planProc)
