// Shared-data item numbers (24 records held by the shared-data service).
// Each module adds the CDTS_ numbers it defines here, once.
#pragma once

#include <cstdint>

enum CdtsId : int32_t {
    CDTS_DATABASE = 7,            // DbInfo (45 bytes), published once by DbOpen, never stale
    CDTS_GRID_ALT_SECTION = 8,    // the grid altitude section record (9 bytes), never stale
};
