// The fuel process on the process-loop template (see p_fuel.h).
#include "p_fuel.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kFuelDef{TASK_FUEL, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process fuelProc{&kFuelDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(fuel, fuelProc)
