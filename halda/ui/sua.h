// The airspace proximity test shared by the airspace-alert process, the nearest-airspace search
// of the database and the nearest page. Safe to call from any task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "le_bytes.h"

// One entry of a nearest-airspace list (20 bytes, packed).
struct QOR_PACKED AirspaceEntry {
    uint32_t key;          // DbKey of the airspace record
    int16_t index;         // position in the database's airspace table
    int32_t distance;      // to the nearest boundary point, tenths of a nm
    int16_t bearing;       // to that point, whole degrees
    int32_t vertical;      // signed distance in feet from the vertical limit the altitude is outside of
    int32_t status;        // AirspaceStatus
};
static_assert(sizeof(AirspaceEntry) == 20);
static_assert(offsetof(AirspaceEntry, distance) == 6);
static_assert(offsetof(AirspaceEntry, bearing) == 10);
static_assert(offsetof(AirspaceEntry, vertical) == 12);
static_assert(offsetof(AirspaceEntry, status) == 16);

// Classifies the airspace of `entry` (its key set) for the present position and motion and fills
// bytes 6-19 of the entry. Altitude in feet, ground speed in knots (low 16 bits), track in tenths
// of a degree.
void CheckAirspace(AirspaceEntry* entry, Semicircle latitude, Semicircle longitude, int32_t altitude,
                   int32_t altitudeValid, int32_t groundSpeed, int16_t track);
