// The altitu process on the process-loop template (see p_altitu.h).
#include "p_altitu.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kAltituDef{TASK_ALTITU, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process altituProc{&kAltituDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(altitu, altituProc)
