// Shared records of the navigation: the guidance output NavInfoData (shared-data item 5,
// CDTS_NAV_INFO, age limit 15000 ms, produced by the guidance process), the altitude record
// AltitudeData (item 14, CDTS_ALTITUDE, produced by the altitude process) and the navigation
// executive's state as the from/to/next strip reads it. All packed, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// 121 bytes.
struct QOR_PACKED NavInfoData {
    uint16_t bearingTrue;            // to the active leg's to-waypoint, tenths of a degree
    uint16_t bearingMagnetic;
    int32_t variationSource;
    int32_t bearingValid;
    float distance;                  // to the to-waypoint, nm
    int32_t distanceValid;
    int32_t timeToGo;                // seconds
    uint8_t arrivalHour;             // UTC
    uint8_t arrivalMinute;
    float crossTrack;                // nm
    int32_t crossTrackValid;
    uint16_t desiredTrackTrue;
    uint16_t desiredTrackMagnetic;
    uint8_t reserved38[4];
    int32_t desiredTrackValid;
    uint16_t steeringTrackTrue;
    uint16_t steeringTrackMagnetic;
    uint8_t reserved50[4];
    int32_t steeringTrackValid;
    float steeringCrossTrack;        // nm
    int32_t steeringCrossTrackValid;
    uint16_t fromBearingTrue;        // to the active leg's from-waypoint
    uint16_t fromBearingMagnetic;
    uint8_t reserved70[4];
    int32_t fromBearingValid;
    float fromDistance;              // nm
    int32_t fromDistanceValid;
    float destinationDistance;       // along the plan, nm
    int32_t destinationDistanceValid;
    int32_t destinationTimeToGo;     // seconds
    uint8_t destinationArrivalHour;
    uint8_t destinationArrivalMinute;
    int32_t toFrom;                  // 1 TO, 0 FROM
    int32_t guidanceValid;
    int32_t lastLeg;                 // 1 when the active leg is the plan's last
    int32_t legWithoutFix;           // 1 when the active leg ends without a fix, or there is none
    float rollCommand;               // degrees of bank, positive to the right
    uint8_t planRevision;            // revision of the navigation plan used
};
static_assert(sizeof(NavInfoData) == 121);
static_assert(offsetof(NavInfoData, distance) == 12);
static_assert(offsetof(NavInfoData, distanceValid) == 16);
static_assert(offsetof(NavInfoData, crossTrack) == 26);
static_assert(offsetof(NavInfoData, desiredTrackValid) == 42);
static_assert(offsetof(NavInfoData, steeringCrossTrack) == 58);
static_assert(offsetof(NavInfoData, fromDistance) == 78);
static_assert(offsetof(NavInfoData, destinationDistance) == 86);
static_assert(offsetof(NavInfoData, toFrom) == 100);
static_assert(offsetof(NavInfoData, rollCommand) == 116);
static_assert(offsetof(NavInfoData, planRevision) == 120);

// 54 bytes. "Own" fields are this unit's choice, "overall" fields the result after the companion
// unit is considered.
struct QOR_PACKED AltitudeData {
    float ownBaroAltitudeFt;
    float ownPressureAltitudeFt;
    uint8_t ownAltitudeSource;
    float ownAltimeterSetting;       // inHg
    int32_t ownBaroSource;
    float baroAltitudeFt;            // overall baro-corrected altitude
    float pressureAltitudeFt;
    float baroAltitudeM;
    float pressureAltitudeM;
    uint8_t altitudeSource;
    float altimeterSetting;          // in use, inHg
    int32_t baroSource;              // source of the setting in use; 4 arms the baro reminder
    float altitudeRateFpm;
    float altitudeRateMpm;
    int32_t altitudeRateValid;
};
static_assert(sizeof(AltitudeData) == 54);
static_assert(offsetof(AltitudeData, ownBaroAltitudeFt) == 0);
static_assert(offsetof(AltitudeData, ownBaroSource) == 13);
static_assert(offsetof(AltitudeData, altitudeSource) == 33);
static_assert(offsetof(AltitudeData, baroSource) == 38);
static_assert(offsetof(AltitudeData, altitudeRateValid) == 50);

// The part of the navigation executive's state that the from/to/next strip reads (the executive's
// own record carries more after these 20 bytes).
struct QOR_PACKED NavExecState {
    uint8_t reserved0[3];
    int32_t mode;                    // 0 and 2 are treated specially by the strip
    uint8_t stage;                   // hold and procedure-turn stage
    uint8_t reserved8[8];
    int32_t holdEntry;               // 1 parallel, 2 teardrop, 3 and 4 direct, other none
};
static_assert(sizeof(NavExecState) == 20);
static_assert(offsetof(NavExecState, mode) == 3);
static_assert(offsetof(NavExecState, stage) == 7);
static_assert(offsetof(NavExecState, holdEntry) == 16);
