// The airspace proximity test (see sua.h). Placeholder until airspace alerting is built: the
// entry is left as the caller filled it (ARCHITECTURE.md).
#include "sua.h"

void CheckAirspace(AirspaceEntry*, Semicircle, Semicircle, int32_t, int32_t, int32_t, int16_t) {}
