// The positi process on the process-loop template (see p_positi.h).
#include "p_positi.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kPositiDef{TASK_POSITI, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process positiProc{&kPositiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(positi, positiProc)
