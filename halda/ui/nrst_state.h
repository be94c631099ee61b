// The nearest lists' module state, shared by nrst.cpp and nrst_draw.cpp only: the nearest page's
// thread owns it (see nrst.h).
#pragma once

#include <cstdint>

#include "gps.h"
#include "navrecords.h"
#include "nrst.h"
#include "sua.h"

struct NrstState {
    DisplayContext* dc = nullptr;
    GpsData gps{};                      // destination 13 of CDTS_GPS
    AltitudeData altitude{};            // destination 13 of CDTS_ALTITUDE
    WaypointRef reference{};
    int presentPosition = 1;
    uint8_t category = 0;               // of the last search
    NearestEntry entries[kNrstMaxRows + 1]{};
    uint16_t count = 0;
    AirspaceEntry airspaces[kNrstAirspaceEntries]{};
    NearestEntry cells[kNearAirspaceCells + 1]{};
    CommInfo comm{};                    // scratch facility of the ARTCC and FSS expansion
    NearestItem items[kNrstMaxRows]{};
    uint8_t rowEntry[kNrstMaxRows]{};   // the result entry each row came from
    RunwayLimits limits = kRunwayLimitsDefault;
};

extern NrstState g_nrst;
