// The key process on the process-loop template (see p_key.h).
#include "p_key.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kKeyDef{TASK_KEY, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process keyProc{&kKeyDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(key, keyProc)
