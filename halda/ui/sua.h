// The airspace proximity test shared by the airspace-alert process, the nearest-airspace search
// of the database and the nearest page. It keeps no state and writes only into the entry it is
// given, so any task may call it at any time (it reads the database image, which is read-only).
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
    int16_t bearing;       // to that point, whole degrees 0..360
    int32_t vertical;      // signed distance in feet from the vertical limit the altitude is outside of
    int32_t status;        // AirspaceStatus
};
static_assert(sizeof(AirspaceEntry) == 20);
static_assert(offsetof(AirspaceEntry, distance) == 6);
static_assert(offsetof(AirspaceEntry, bearing) == 10);
static_assert(offsetof(AirspaceEntry, vertical) == 12);
static_assert(offsetof(AirspaceEntry, status) == 16);

enum AirspaceStatus : int32_t {
    AIRSPACE_STATUS_NONE = 0,
    AIRSPACE_STATUS_AHEAD = 1,    // the present track enters it within the alert time
    AIRSPACE_STATUS_NEAR = 2,     // within the alert distance, or inside laterally but within the altitude buffer
    AIRSPACE_STATUS_ABOVE = 3,
    AIRSPACE_STATUS_BELOW = 4,
    AIRSPACE_STATUS_INSIDE = 5,
};

// Alert thresholds (a constant record, built afresh where it is used).
struct SuaAlertParams {
    uint32_t enabled;
    uint32_t reserved1;
    uint32_t reserved2;
    int16_t alertDistance;     // tenths of a nautical mile
    int16_t altitudeBuffer;    // feet
    int16_t alertTime;         // minutes
    uint32_t classMask;        // bit per airspace class that gives alerts (SuaClassEnabled)
};
SuaAlertParams SuaAlertParamsInit();

// Classifies the airspace of `entry` (its key set) for the present position and motion and fills
// bytes 6-19 of the entry (distance, bearing, vertical distance, status). The units, which the
// callers convert to once, at the call:
//   latitude, longitude  semicircles of the present position;
//   altitude             feet (MSL), rounded to a whole number;
//   altitudeValid        non-zero when the altitude may be used (0: no altitude test);
//   groundSpeed          whole knots, rounded; only its low 16 bits count;
//   track                true track in tenths of a degree, 0..3599.
// An entry whose record cannot be read gets distance 9999 and status 0.
void CheckAirspace(AirspaceEntry* entry, Semicircle latitude, Semicircle longitude, int32_t altitude,
                   int32_t altitudeValid, int32_t groundSpeed, int16_t track);
