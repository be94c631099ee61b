// The display link: every 500 ms a frame of CR-terminated records to an external multi-function
// display through the host port "MapZd" (simSendMapZd): position, track, speed, date and time,
// guidance values, the active waypoint, altitude and altimeter setting, GPS accuracy figures and
// the moving map's range. Every fifth frame adds the loaded procedures, the NAV receiver, a list
// of the active plan's legs and up to 20 leg records in bytes that describe the whole route with
// its turn geometry. The display answers on "MAPZDT1" with its altimeter setting framed by STX and
// ETX; the navzd process passes a new value on to the altitude process.
//
// Frame layout (each row one write; the grouping is part of the format):
//   STX | status records | [every fifth frame: destination records | NAV records | "x" records,
//   one a write | "X" route header | "W" records, one a write] | ETX
//
// Threads: everything here runs on the navzd process's thread, except NavZdRxCallback (the serial
// driver's context: it only posts to the byte queue "NAVZD_RX") and the line's writer
// (navzd_line.h). State: the one NavZdLink record, owned by that thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp_disp.h"
#include "gps.h"
#include "nav_msg.h"
#include "navrecords.h"
#include "navzd_line.h"
#include "pathdef.h"

constexpr int32_t kNavZdRanges = 21;
constexpr uint8_t kNavZdStartRangeIndex = 13;
constexpr uint8_t kNavZdSlowFrame = 4;           // the frame counter's value on every fifth frame
constexpr uint8_t kNavZdLegRecordsPerFrame = 20;
// A "W" record's bytes from its length field through its checksum: 44 fixed, 30 per segment.
constexpr size_t kNavZdLegFixedBytes = 44;
constexpr size_t kNavZdSegmentBytes = 30;
constexpr size_t kNavZdLegPayloadMax = kNavZdLegFixedBytes + 2 * kTransitionPieces * kNavZdSegmentBytes;   // 344
constexpr size_t kNavZdListRecordBytes = 18;
constexpr size_t kNavZdHeaderBytes = 10;
// The display's answer: STX, "r", the setting in hundredths of an inch, ETX. The buffer holds the
// characters between STX and ETX.
constexpr size_t kNavZdAnswerBytes = 32;
constexpr size_t kNavZdCdiBytes = 24;
constexpr size_t kNavZdIoBytes = 26;

// The route snapshot the "W" records are sent from, taken from the plan copy at the end of a pass.
struct NavZdRoute {
    uint8_t legCount;
    int16_t activeLeg;
    int32_t activeStamp;                            // the header word copied with the active leg
    uint16_t length[kNavPlanLegs];                  // bytes of each payload
    uint8_t payload[kNavPlanLegs][kNavZdLegPayloadMax];   // length field through checksum
};

struct NavZdLink {
    // Shared-data copies and this cycle's fresh flags.
    GpsData gps;
    AltitudeData altitude;
    NavInfoData navInfo;
    uint8_t cdi[kNavZdCdiBytes];
    uint8_t io[kNavZdIoBytes];
    NavRadioData radio;
    bool gpsFresh, altitudeFresh, navInfoFresh, cdiFresh, ioFresh, radioFresh;
    // The plan copy, its summary, and whether a plan change has been seen.
    NavPlanImage plan;
    FpSummary summary;
    bool routeKnown;
    NavZdRoute route;
    uint8_t sendingPosition;    // next payload of the current pass
    uint8_t frameCounter;       // 0-4
    float ranges[kNavZdRanges];
    uint8_t rangeIndex;
    float currentRange;
    // Read-back.
    bool inFrame;
    bool overlong;              // the frame being read outgrew the buffer: dropped at its ETX
    uint8_t fill;
    char answer[kNavZdAnswerBytes];
    float lastPassed;
    int32_t valid;
    float latestPoll;
    int32_t device;
    uint32_t framesRefused;     // frames the line had no room for
};

// The link's record (the navzd thread's; tests fill its copies directly).
NavZdLink& navzdLink();

// Clears the record and fills the range table (the instance's creation and start).
void navzdReset();
// Start: subscriptions, the plan copy's revision 134, the receive device and queue, the line.
void NavZdOpen();
// The receive routine of "MAPZDT1": each byte one entry of "NAVZD_RX", without waiting.
void NavZdRxCallback(const uint8_t* bytes, int32_t count);

// One frame at the given range (Algorithms: fetch, status, every fifth frame the slow records).
void NavZdCycle(float range);
// The map's range index, clamped to the table (an index past it counts as the table's last).
void NavZdSetRangeIndex(uint8_t index);
// A plan change: the copy, the summary, and the first snapshot.
void NavZdRouteChanged();
// Reads the display's answers queued since the last call: the last valid setting (inHg), or 0.
float NavZdReadBaro();
// The read-back's parser for one byte (NavZdReadBaro feeds it): a complete valid answer gives its
// setting, anything else 0.
float navzdAnswerByte(uint8_t byte);

// ---- records (navzd_records.cpp) ---------------------------------------------------------------
// Each builder writes its records into `out` (size bytes, never past it) and returns their length
// without a terminator; 0 when they do not fit.
size_t navzdBuildStatusRecords(const NavZdLink& link, float range, char* out, size_t size);
size_t navzdBuildDestRecords(const FpSummary& summary, char* out, size_t size);
size_t navzdBuildNavRadioRecords(const NavRadioData& radio, bool fresh, char* out, size_t size);
void NavZdSendStatusRecords(float range, NavZdFrame& frame);
void NavZdSendDestRecords(NavZdFrame& frame);
void NavZdSendNavRadioRecords(NavZdFrame& frame);
// The 7-byte position of the "x" records.
void NavZdEncodeLatLon(uint8_t out[7], int32_t latitude, int32_t longitude);

// ---- route (navzd_route.cpp) -------------------------------------------------------------------
// Sum modulo 256 of bytes[first] up to but not including bytes[end].
uint8_t NavZdChecksum(const uint8_t* bytes, size_t first, size_t end);
// One leg's "W" payload (length field through checksum) into out (kNavZdLegPayloadMax bytes);
// returns its byte count.
int NavZdBuildLegRecord(const NavLeg& leg, uint8_t legIndex, uint8_t* out);
// Rebuilds the snapshot from the plan copy.
void NavZdBuildRoute(const NavPlanImage& plan, NavZdRoute& route);
// "X": the snapshot's leg count, active leg and stamp.
void NavZdBuildRouteHeader(const NavZdRoute& route, uint8_t out[kNavZdHeaderBytes]);
// "W", the payload, CR into out (kNavZdLegPayloadMax + 2 bytes); returns the record's length.
size_t NavZdBuildLegLine(const NavZdRoute& route, uint8_t index, uint8_t* out);
// The "X" header of the snapshot, one write.
void NavZdSendRouteHeader(const NavZdRoute& route, NavZdFrame& frame);
// The "W" record of payload `index`, one write, when the frame still has room for it and its ETX
// within the line's budget; false (nothing written) when it has not.
bool NavZdSendLegRecord(const NavZdRoute& route, uint8_t index, NavZdFrame& frame);
// The "x" list from the leg before the active leg on, one write each.
void NavZdSendLegList(const NavPlanImage& plan, NavZdFrame& frame);
// The type letter of a listed point.
char NavZdWaypointTypeChar(const NavLeg& leg, const uint8_t* point);
