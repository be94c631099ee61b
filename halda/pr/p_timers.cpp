// The timers process on the process-loop template (see p_timers.h).
#include "p_timers.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kTimersDef{TASK_TIMERS, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process timersProc{&kTimersDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(timers, timersProc)
