// Shared records of the navigation: the guidance output NavInfoData (shared-data item 5,
// CDTS_NAV_INFO, age limit 15000 ms, produced by the guidance process), the altitude record
// AltitudeData (item 14, CDTS_ALTITUDE) and the heading, airspeed and wind record NavData (item 13,
// CDTS_NAV_DATA), both produced by the altitude process, the simulator settings SimData (item 19,
// CDTS_SIM, produced by the map page), the navigation executive's state as the from/to/next
// strip reads it, the ARINC air data ADCData (item 15, CDTS_AIR_DATA, the adc process) and the
// fuel record FuelData (item 22, CDTS_FUEL, the fuel process). All packed, little-endian.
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

// The navigation mode: 0 sequences automatically, every other mode holds the sequencing.
enum NavMode : int32_t {
    NAV_MODE_AUTO = 0,
    NAV_MODE_OBS = 1,
    NAV_MODE_SUSPEND_REQUEST = 2,
    NAV_MODE_MANUAL_END = 3,
    NAV_MODE_DISCONTINUITY = 4,
    NAV_MODE_MAP = 5,               // missed approach point
    NAV_MODE_FAF_ALIGN = 7,         // not aligned at the final approach fix
    NAV_MODE_OBS_LEG = 9,
    NAV_MODE_HOLD = 10,
};

// Where the aircraft is along the active leg.
enum SequenceState : int32_t { SEQ_STATE_BEGIN = 0, SEQ_STATE_MAIN = 1, SEQ_STATE_END = 2 };

enum HoldEntry : int32_t {
    HOLD_ENTRY_NONE = 0,
    HOLD_ENTRY_PARALLEL = 1,
    HOLD_ENTRY_TEARDROP = 2,
    HOLD_ENTRY_DIRECT_3 = 3,        // direct, joining the racetrack at the outbound turn
    HOLD_ENTRY_DIRECT_4 = 4,        // direct, joining it on the inbound leg
};

// 24 bytes: the guidance's sequencing state, the payload of SIG_LEG_SEQUENCE and SIG_FROM_TO
// (at byte 10 of the signal record, after its header).
struct QOR_PACKED LegSequenceMsg {
    int16_t activeLeg;               // index in the navigation plan, -1 none
    uint8_t planRevision;            // 255 none
    int32_t state;                   // SequenceState
    uint8_t segment;                 // piece index within the entry or exit transition
    int32_t turnDirection;           // for roll steering: 0 none, 1 left, 2 right
    int16_t bank;                    // tenths of a degree, negative to the left
    uint16_t obsCourse;              // OBS course of an OBS leg, tenths of a degree, magnetic
    int32_t holdEntry;               // HoldEntry
    int32_t holdEntryChosen;         // 1 once an entry is chosen for the coming hold
};
static_assert(sizeof(LegSequenceMsg) == 24);
static_assert(offsetof(LegSequenceMsg, state) == 3);
static_assert(offsetof(LegSequenceMsg, segment) == 7);
static_assert(offsetof(LegSequenceMsg, bank) == 12);
static_assert(offsetof(LegSequenceMsg, obsCourse) == 14);
static_assert(offsetof(LegSequenceMsg, holdEntry) == 16);
static_assert(offsetof(LegSequenceMsg, holdEntryChosen) == 20);

// 18 bytes: the payload of SIG_DESTINATION_DATA.
struct QOR_PACKED DestinationData {
    int32_t distanceValid;
    float distance;                  // along the plan, nm
    int32_t timeValid;
    int32_t timeToGo;                // seconds
    uint8_t arrivalHour;             // UTC
    uint8_t arrivalMinute;
};
static_assert(sizeof(DestinationData) == 18);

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

// Altitude sources and altimeter-setting sources; a lower code is preferred.
enum AltitudeSource : uint8_t {
    ALT_SOURCE_GPS = 0,        // the simulated position's altitude
    ALT_SOURCE_AIR_DATA = 1,   // air-data computer, ARINC or serial
    ALT_SOURCE_ENCODER = 2,
    ALT_SOURCE_XPDR = 3,
    ALT_SOURCE_NONE = 4,
};
enum BaroSource : int32_t {
    BARO_SOURCE_INPUT = 0,             // the "BAROALT" device
    BARO_SOURCE_SERIAL_AIR_DATA = 1,
    BARO_SOURCE_AIR_DATA = 2,
    BARO_SOURCE_DISPLAY = 3,           // the display link's setting
    BARO_SOURCE_MANUAL = 4,            // the pilot's setting in SysModeData
};

// 56 bytes: heading, true airspeed and wind, each with its valid word.
struct QOR_PACKED NavData {
    float magneticHeading;           // degrees
    int32_t magneticHeadingValid;
    float trueHeading;
    int32_t trueHeadingValid;
    float trueAirspeedKt;
    float trueAirspeedKmh;
    float trueAirspeedMph;
    int32_t trueAirspeedValid;
    float windSpeedKt;
    float windSpeedKmh;
    float windSpeedMph;
    int32_t windSpeedValid;
    float windDirection;             // degrees, the direction it blows from
    int32_t windDirectionValid;
};
static_assert(sizeof(NavData) == 56);
static_assert(offsetof(NavData, trueHeading) == 8);
static_assert(offsetof(NavData, trueHeadingValid) == 12);
static_assert(offsetof(NavData, trueAirspeedKt) == 16);
static_assert(offsetof(NavData, trueAirspeedValid) == 28);
static_assert(offsetof(NavData, windSpeedKt) == 32);
static_assert(offsetof(NavData, windSpeedValid) == 44);
static_assert(offsetof(NavData, windDirection) == 48);
static_assert(offsetof(NavData, windDirectionValid) == 52);

// 26 bytes: the simulator settings that the pilot sets on the map page. Readers act on a change
// of a count, not on its value.
struct QOR_PACKED SimData {
    float speed;                     // ground speed, kt
    float track;                     // manual true track, whole degrees
    float altitude;                  // feet
    float latitude;                  // degrees, north positive
    float longitude;                 // degrees, east positive
    int32_t followGuidance;          // 1 the aircraft follows the guidance, 0 the manual track
    uint8_t positionCount;           // advanced every time latitude and longitude are set
    uint8_t trackCount;              // advanced every time a new manual track is set
};
static_assert(sizeof(SimData) == 26);
static_assert(offsetof(SimData, altitude) == 8);
static_assert(offsetof(SimData, latitude) == 12);
static_assert(offsetof(SimData, longitude) == 16);
static_assert(offsetof(SimData, followGuidance) == 20);
static_assert(offsetof(SimData, positionCount) == 24);
static_assert(offsetof(SimData, trackCount) == 25);

// The simulated aircraft's start: over the sample region's main airport (Seattle-Tacoma, its
// reference point), at the simulator's own speed, track and altitude.
constexpr double kSimStartLatitude = 47.447943;
constexpr double kSimStartLongitude = -122.310276;
constexpr float kSimStartSpeed = 120.0f;
constexpr float kSimStartTrack = 0.0f;
constexpr float kSimStartAltitude = 5000.0f;
// SimData as the map page first publishes it.
constexpr SimData kSimDataStart{kSimStartSpeed, kSimStartTrack, kSimStartAltitude,
                                static_cast<float>(kSimStartLatitude), static_cast<float>(kSimStartLongitude), 1, 0, 0};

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

// 92 bytes, age limit 3000 ms: the ARINC 429 air data. Every value is followed by its valid word.
struct QOR_PACKED ADCData {
    float baroAltitudeFt;            // label 204
    float baroAltitudeM;
    int32_t baroAltitudeValid;
    float pressureAltitudeFt;        // label 203
    float pressureAltitudeM;
    int32_t pressureAltitudeValid;
    float altitudeRateFpm;           // label 212
    float altitudeRateMpm;
    int32_t altitudeRateValid;
    float trueAirspeedKt;            // label 210
    float trueAirspeedKmh;
    float trueAirspeedMph;
    int32_t trueAirspeedValid;
    float trueHeading;               // label 314, degrees 0..360
    int32_t trueHeadingValid;
    float magneticHeading;           // label 320
    int32_t magneticHeadingValid;
    float windSpeedKt;               // label 315
    float windSpeedKmh;
    float windSpeedMph;
    int32_t windSpeedValid;
    float windDirection;             // label 316
    int32_t windDirectionValid;
};
static_assert(sizeof(ADCData) == 92);
static_assert(offsetof(ADCData, baroAltitudeValid) == 8);
static_assert(offsetof(ADCData, pressureAltitudeFt) == 12);
static_assert(offsetof(ADCData, pressureAltitudeValid) == 20);
static_assert(offsetof(ADCData, altitudeRateFpm) == 24);
static_assert(offsetof(ADCData, altitudeRateValid) == 32);
static_assert(offsetof(ADCData, trueAirspeedKt) == 36);
static_assert(offsetof(ADCData, trueAirspeedValid) == 48);
static_assert(offsetof(ADCData, trueHeading) == 52);
static_assert(offsetof(ADCData, magneticHeading) == 60);
static_assert(offsetof(ADCData, windSpeedKt) == 68);
static_assert(offsetof(ADCData, windSpeedValid) == 80);
static_assert(offsetof(ADCData, windDirection) == 84);
static_assert(offsetof(ADCData, windDirectionValid) == 88);

// A fuel quantity is kept in five units, in this order: US gallons, imperial gallons, litres,
// pounds, kilograms.
constexpr size_t kFuelUnitCount = 5;

// 104 bytes, no age limit: fuel remaining, at and to the destination, to the next waypoint, and
// the endurance.
struct QOR_PACKED FuelData {
    float remaining[kFuelUnitCount];
    int32_t remainingValid;
    float atDestination[kFuelUnitCount];
    int32_t atDestinationValid;      // set when the fuel at the destination is not negative
    float toDestination[kFuelUnitCount];
    int32_t toDestinationValid;
    int16_t enduranceHours;
    int16_t enduranceMinutes;
    int32_t enduranceValid;
    float toNext[kFuelUnitCount];
    int32_t toNextValid;
};
static_assert(sizeof(FuelData) == 104);
static_assert(offsetof(FuelData, remainingValid) == 20);
static_assert(offsetof(FuelData, atDestination) == 24);
static_assert(offsetof(FuelData, atDestinationValid) == 44);
static_assert(offsetof(FuelData, toDestination) == 48);
static_assert(offsetof(FuelData, toDestinationValid) == 68);
static_assert(offsetof(FuelData, enduranceHours) == 72);
static_assert(offsetof(FuelData, enduranceMinutes) == 74);
static_assert(offsetof(FuelData, enduranceValid) == 76);
static_assert(offsetof(FuelData, toNext) == 80);
static_assert(offsetof(FuelData, toNextValid) == 100);
