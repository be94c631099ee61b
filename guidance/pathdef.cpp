// The path definition builder (see pathdef.h). Placeholder until the guidance is built: the legs
// keep the cleared transitions the flight-plan manager gave them (ARCHITECTURE.md).
#include "pathdef.h"

void BuildPathDef(NavPlanImage*, const PathPosition*) {}
