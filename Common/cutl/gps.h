// The GPS record and the GPS engine driver's calls. GpsData is shared-data item 0 (CDTS_GPS),
// published by the position process with an age limit of 1000 ms. The engine driver frames the
// engine's binary messages and writes them to the GPS device; on the host the device never opens,
// so nothing reaches an engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "le_bytes.h"

enum PositionSource : int32_t {
    POSITION_SOURCE_ENGINE = 0,
    POSITION_SOURCE_DEAD_RECKONING = 1,
    POSITION_SOURCE_SIMULATOR = 2,
    POSITION_SOURCE_DEMO = 3,
};

constexpr size_t kGpsSatelliteSize = 15;
constexpr size_t kGpsSatelliteCount = 15;

// 419 bytes, packed, little-endian.
struct QOR_PACKED GpsData {
    int32_t fixValid;                 // 1: usable
    int32_t source;                   // PositionSource
    int32_t positionValid;
    int32_t latitudeMas;              // milliarcseconds, north positive
    int32_t longitudeMas;             // milliarcseconds, east positive
    Semicircle latitude;
    Semicircle longitude;
    uint8_t latitudeDegrees;          // absolute
    uint8_t latitudeMinutes;
    uint8_t latitudeSeconds;
    char latitudeHemisphere;          // 'N' or 'S'
    int16_t longitudeDegrees;         // absolute
    uint8_t longitudeMinutes;
    uint8_t longitudeSeconds;
    char longitudeHemisphere;         // 'E' or 'W'
    int32_t velocityValid;
    int16_t verticalVelocityRaw;
    uint16_t groundSpeedCms;          // cm/s
    float northVelocity;              // m/s
    float eastVelocity;               // m/s
    float groundSpeedKt;
    float groundSpeedKmh;
    float groundSpeedMph;
    float verticalVelocity002;        // raw x 0.02
    float verticalVelocityFt;         // raw x 0.0656167979
    float verticalSpeedFpm;           // filtered, ft/min
    float verticalSpeedMpm;           // m/min
    int32_t trackValid;
    uint16_t trueTrack;               // tenths of a degree
    int16_t magneticTrack;            // tenths of a degree, 0..3599
    uint16_t variationMagnitude;      // tenths of a degree
    char variationSide;               // 'W' (west positive) or 'E'
    float altitudeBFt;
    float altitudeBM;
    float altitudeAFt;
    float altitudeAM;
    int32_t timeValid;                // 1: the time fields hold GPS time
    uint32_t nanoseconds;             // fraction of the second
    uint8_t second;                   // UTC
    uint8_t minute;
    uint8_t hour;
    uint16_t year;
    uint8_t day;
    uint8_t month;                    // 1-12
    uint8_t satellitesTracked;
    uint8_t satellitesVisible;
    uint8_t channelsMode34;
    uint8_t channelsMode5to11;
    uint8_t satellites[kGpsSatelliteCount][kGpsSatelliteSize];
    int32_t engineStatusA;
    int32_t raimAlert;
    int16_t engineField360;
    int16_t hfom;                     // horizontal figure of merit
    int16_t engineField364;
    int16_t engineField366;
    uint16_t horizontalAlertLimit;    // 0.5 m
    int16_t verticalAlertLimit;
    uint32_t hpl;                     // horizontal protection level, 0.5 m; 0xFFFF unavailable
    uint32_t vpl;                     // vertical protection level, 0.5 m; 0xFFFF unavailable
    int32_t hplValid;
    int32_t vplValid;
    uint16_t epu;                     // estimated position uncertainty
    int32_t epuValid;
    int32_t selfTestOk;               // self-test bit 5 clear
    uint32_t selfTestCode;
    int32_t commTimeout;              // 1: no engine data (the start-up takes its date from the clock)
    int32_t waasStandby;
    uint8_t engineFlightPhase;        // 5 en route, 6 terminal, 7 approach
    uint8_t engineField411;
    uint8_t statusFlags;
    int16_t temperature1;
    int16_t temperature2;
    int16_t temperature3;
};
static_assert(sizeof(GpsData) == 419);
static_assert(offsetof(GpsData, fixValid) == 0);
static_assert(offsetof(GpsData, positionValid) == 8);
static_assert(offsetof(GpsData, latitude) == 20);
static_assert(offsetof(GpsData, longitude) == 24);
static_assert(offsetof(GpsData, latitudeDegrees) == 28);
static_assert(offsetof(GpsData, latitudeMinutes) == 29);
static_assert(offsetof(GpsData, latitudeHemisphere) == 31);
static_assert(offsetof(GpsData, longitudeDegrees) == 32);
static_assert(offsetof(GpsData, longitudeMinutes) == 34);
static_assert(offsetof(GpsData, longitudeHemisphere) == 36);
static_assert(offsetof(GpsData, groundSpeedKt) == 53);
static_assert(offsetof(GpsData, trueTrack) == 85);
static_assert(offsetof(GpsData, timeValid) == 108);
static_assert(offsetof(GpsData, second) == 116);
static_assert(offsetof(GpsData, minute) == 117);
static_assert(offsetof(GpsData, hour) == 118);
static_assert(offsetof(GpsData, year) == 119);
static_assert(offsetof(GpsData, day) == 121);
static_assert(offsetof(GpsData, month) == 122);
static_assert(offsetof(GpsData, satellites) == 127);
static_assert(offsetof(GpsData, horizontalAlertLimit) == 368);
static_assert(offsetof(GpsData, hpl) == 372);
static_assert(offsetof(GpsData, hplValid) == 380);
static_assert(offsetof(GpsData, commTimeout) == 402);
static_assert(offsetof(GpsData, engineFlightPhase) == 410);
static_assert(offsetof(GpsData, temperature3) == 417);

// Starts the engine driver: queue "GPS_RX" (index 151, 1024 entries), the GPS device and the tasks
// "GPS_RX" (slot 101) and "GPS_TO" (slot 102), priority 20, neither with a host thread.
void GpsInit();
// One frame of the engine's binary protocol into `out`: '@' '@', the two-character id, the
// payload (its multi-byte fields big-endian, as the caller gives them), the XOR of the id and
// payload bytes, CR LF. Returns the frame's length, or 0 when the id is not one the engine takes,
// `length` is not that id's payload length, or `out` is too small.
constexpr size_t kGpsFrameOverhead = 7;   // "@@", id, checksum, CR LF
size_t GpsBuildFrame(const char id[2], const uint8_t* payload, size_t length, uint8_t* out, size_t outSize);

// Commands to the engine; each frames one message and writes it to the GPS device; a failed
// write is reported "GPS cioWrite Error:  %d" (level 1) unless the driver is shut down.
void GpsSetLatitude(int32_t milliarcseconds);    // negative south
void GpsSetLongitude(int32_t milliarcseconds);   // negative west
void GpsSetHeight(int32_t centimetres);
void GpsSetDate(uint16_t year, uint8_t month, uint8_t day);
void GpsSetTime(uint8_t hour, uint8_t minute, uint8_t second);
void GpsSendModeCommand(uint8_t mode);           // 3: master reset
// Stops the engine driver for good (the position process, when it chooses a simulated source):
// sets the shutdown flag, suspends the tasks "GPS_RX" and "GPS_TO", closes the GPS device and
// writes discrete output 19 with 1. 1 once shut down.
void GpsShutdown();
int32_t GpsIsShutDown();
