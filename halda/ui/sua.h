// The airspace proximity test shared by the airspace-alert process, the nearest-airspace search
// of the database and the nearest page, and the alert process's check: its kept list of nearby
// airspaces and the ten alert slots that raise and clear the pilot messages 0-9.
//
// Threads: CheckAirspace keeps no state and writes only into the entry it is given, so any task
// may call it at any time (it reads the database image, which is read-only). The check (SuaCheck,
// SuaEvaluate, SuaAlertText, SuaResetAlerts, SuaDisableAlerts) owns the kept list and the slots;
// only the sua process's thread calls it, so it takes no lock.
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

// ---- the alert process's check ------------------------------------------------------------------

constexpr int32_t kSuaAlertSlots = 10;      // slot n shows its alert as pilot message n
constexpr uint16_t kSuaKeptEntries = 30;    // nearby airspaces kept between checks

// One alert slot: the airspace it follows and what was last announced.
struct AirspaceAlertSlot {
    int16_t index;        // airspace index, -1 free
    int16_t announce;     // 1 while an announcement is pending in this evaluation
    int16_t lastStatus;   // AirspaceStatus of the last evaluation
    int16_t listIndex;    // its entry in the kept list, -1 none
};

// 1 when the class of the airspace record whose header (at least its first four bytes) is given
// gives alerts under the thresholds' class mask.
int32_t SuaClassEnabled(const uint8_t* header);
// Every slot free, the kept list empty, no last position, and the re-test count at its limit, so
// that the next check searches afresh. Posts nothing.
void SuaResetAlerts();
// The alerts were switched off: the same as SuaResetAlerts (the messages shown stay as they are).
void SuaDisableAlerts();
// One check every 15 s: altitude (feet) and ground speed (knots) as floats, track in tenths of a
// degree, fixValid the GPS record's fix-valid word. Up to five re-tests of the kept list follow a
// new search while the aircraft stays within 0x200000 semicircles of the last check in both axes;
// otherwise a new nearest-airspace search fills the list. Then the slots are evaluated. Does
// nothing without a database or a valid fix.
void SuaCheck(int32_t phaseFlag, float altitude, int32_t altitudeValid, Semicircle latitude, Semicircle longitude,
              float groundSpeed, int16_t track, int32_t fixValid);
// Brings the slots up to date with the first ten kept entries and posts what changed. With the
// phase flag set (approach phases) an alerting status announces nothing for a slot in use.
void SuaEvaluate(int32_t phaseFlag);
// Posts the alert of slot 0-9 (a clear, then the raise with its three lines), or only the clear
// when its status no longer alerts.
void SuaAlertText(int32_t slot);

// What the check keeps (for the tests and the nearest page's view of it; sua thread only).
const AirspaceAlertSlot* SuaSlots();
const AirspaceEntry* SuaKeptList(uint16_t* count);
