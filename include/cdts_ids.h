// Shared-data item numbers (24 records held by the shared-data service).
// Each module adds the CDTS_ numbers it defines here, once.
#pragma once

#include <cstdint>
