// The GPS record and the GPS engine driver's calls. GpsData is shared-data item 0 (CDTS_GPS),
// published by the position process with an age limit of 1000 ms. The engine driver frames the
// engine's binary messages and writes them to the GPS device, finds the engine's rate and
// configures it, decodes what it sends into its own GpsData and hands each record to the position
// process (SIG_GPS_DATA); a time-out task sends invalid records while the engine is silent. On the
// host the GPS devices never open and the two tasks get no thread.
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

// A position from the simulated aircraft (simulator or demonstration), not from a receiver.
constexpr bool positionSourceSimulated(int32_t source)
{
    return source == POSITION_SOURCE_SIMULATOR || source == POSITION_SOURCE_DEMO;
}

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

// A satellite entry of GpsData::satellites (15 bytes, little-endian): offsets of its fields.
constexpr size_t kGpsSatId = 0;           // uint8 satellite id
constexpr size_t kGpsSatSignal = 1;       // uint8 signal strength
constexpr size_t kGpsSatMode = 2;         // uint8 channel mode
constexpr size_t kGpsSatStatus = 3;       // uint32 channel status
constexpr size_t kGpsSatElevation = 7;    // uint16 degrees
constexpr size_t kGpsSatAzimuth = 9;      // uint16 degrees
constexpr size_t kGpsSatVisible = 11;     // int32, set when the visibility message lists the id

// Starts the engine driver (the navigation executive, at its start): clears the driver's record,
// registers the console set "GPS Task", creates queue "GPS_RX" (index 151, 1024 entries), opens
// "InternalGPS_Hi", reads the two rates and creates the tasks "GPS_RX" (slot 101) and "GPS_TO"
// (slot 102), priority 20, neither with a host thread.
void GpsInit();
// The variation at a position, whole degrees, west positive: installed by the system start (the
// magnetic model sits above this module); none installed gives 0.
using GpsVariationSource = int16_t (*)(Semicircle latitude, Semicircle longitude);
void GpsSetVariationSource(GpsVariationSource source);

// ---- receive side -------------------------------------------------------------------------------
// The engine's messages: '@' '@', id, payload of the id's fixed length (big-endian fields), XOR
// checksum of id and payload, CR LF. Payload length the driver accepts for `id`, or -1 for an id
// it ignores.
int32_t GpsReceiveLength(const char id[2]);
constexpr size_t kGpsMaxReceivePayload = 287;   // "Cj"

// Byte-by-byte frame finder. A shift register of the last four bytes finds "@@" and the id while
// no message is open; an open message takes exactly its id's payload, the checksum and one more
// byte (the CR) before it completes, so a stray "@@" inside a payload is not seen.
struct GpsParser {
    uint32_t shift;
    char id[2];
    int32_t expected;   // payload + checksum; 0 while no message is open
    int32_t count;
    uint8_t buffer[kGpsMaxReceivePayload + 1];
};
enum GpsParseResult : int32_t {
    GPS_PARSE_MORE = 0,          // nothing complete
    GPS_PARSE_MESSAGE = 1,       // a message with a good checksum: id, payload in buffer
    GPS_PARSE_BAD_CHECKSUM = 2,  // a message completed and was dropped (reported)
    GPS_PARSE_UNKNOWN_ID = 3,    // "@@" with an id of no receive length: nothing opened
};
void GpsParserReset(GpsParser& parser);
GpsParseResult GpsParseByte(GpsParser& parser, uint8_t byte);

// Converts one received message into `gps` (the position, channel, visibility, integrity,
// self-test and temperature messages; the others change nothing here). `length` must be the id's
// receive length: any other length converts nothing and returns false.
struct GpsDecodeState {
    int32_t positionCount;     // position messages since start or the last silence, up to 5
    int32_t displayOn;         // the console's satellite display
    int32_t displayFix;        // its flags: print at the next message of each kind
    int32_t displayTable;
    int32_t displayHpl;
    int32_t faultRepeat;       // self-test fault replies in a row
    uint32_t lastFaultCode;    // last fault posted (message 12)
    int32_t lowBatteryRaised;  // message 13
    int32_t heatRaised;        // message 41
    int32_t sendRecord;        // set when the message completes a record for the position process
};
bool GpsDecodeMessage(const char id[2], const uint8_t* payload, size_t length, GpsData& gps,
                      GpsDecodeState& state);

// The tasks' bodies, one step at a time (the tasks call them; tests drive them on the manual
// clock, for no task gets a thread on the host). The receive task's start, then one step per
// queue receive (`received` false when the wait ended empty); returns the next receive wait, ms.
void GpsRxStart();
uint32_t GpsRxStep(bool received, uint8_t byte);
// The time-out task's start and one 200 ms tick.
void GpsTimeoutStart();
void GpsTimeoutTick();
// A copy of the driver's record, its synchronisation state (0 hunting, 1 resynchronising,
// 2 synchronised), rate step (1 low, 2 high, 3 configured) and version text (tests, console).
GpsData GpsDriverRecord();
int32_t GpsSyncState();
int32_t GpsRateStep();
void GpsVersionText(char* out, size_t size);
// The console set "GPS Task": HELP, STATUS ON/OFF, SOL ON/OFF, MODE n.
int GpsConsoleCommand(int channel, char* line);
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
void GpsSetFlightPhase(uint8_t phase);           // 5 en route, 6 terminal, 7 approach
void GpsSetSafetyOfLife(uint8_t query, uint16_t value);
void GpsSendWA(uint8_t query, uint16_t value);
void GpsRequestId();                             // "Cj"
void GpsRequestSelfTest();                       // "Wc"
void GpsRequestAF(int8_t value);
void GpsRequestBd(uint8_t value);
void GpsRequestWh(uint8_t value);
void GpsRequestWm(uint16_t value);
void GpsRequestWt(uint16_t value);
void GpsRequestWx(uint16_t value);
void GpsRequestWY(uint8_t baudCode);
void GpsRequestYl(uint16_t value);
// The configuration sequence: "Cj", "AF" 50, "Wt" 10, "Wx" 50, "Wm" 10, "Wh" 1, "Bd" 1, "AH" 6,
// "Wb" (0, 7 with safety of life on, else 0), "WA" (0, 1), "Yl" 1.
void GpsConfigure();
// Code sent in "WY" for a rate of `baud` bits per second (9600 -> 7, 115200 -> 16).
uint8_t GpsBaudCode(int32_t baud);
// Stops the engine driver for good (the position process, when it chooses a simulated source):
// sets the shutdown flag, suspends the tasks "GPS_RX" and "GPS_TO", closes the GPS device and
// writes discrete output 19 with 1.
void GpsShutdown();
