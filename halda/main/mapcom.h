// The moving-map output: once a second one frame of records for an external moving-map display
// on the host port "MapCom" (9600 baud): present position, track and speed, the active waypoint
// and guidance values, one nearest-waypoint entry, CDI and altitude values and the route ahead as
// packed byte records, framed by STX and ETX. Behind each frame, in a rotation of five seconds,
// one radio slot: the COM frequencies of the origin, the active waypoint or the destination
// airport, or the VOR stations near the present position. It also relays the sentences the VN47
// radio link hands over (SIG_MAPCOM_SENTENCE) onto the same line.
//
// Every write is one simSendMapCom call; the grouping of records into writes is part of the
// format:
//   1 STX | 2 A B C D (or their dash block) E G I K(when present) L Q T | 3 nearest record Z |
//   4 h l(when present) a cv p vv | 5 the "w" route records, one write (length 0 when none) |
//   6 route types "t" | 7 ETX | 8... the radio slot's sentences, one write each
// Writes 1 to 7 are bracketed as one frame (simFrameBegin, simFrameEnd), so that the port writes
// them whole or not at all; each sentence is a frame of its own.
//
// Threads: the mapcom process's thread only (its create, SIG_INIT, cycle timer, plan changes and
// relays). State: one MapComState, owned by that thread; no lock (the shared-data copies are taken
// under the shared-data service's own lock, the plan copy through SyncNavPlanImage).
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "gps.h"
#include "maprecords.h"
#include "navrecords.h"
#include "p_cdi.h"
#include "pathdef.h"
#include "vn47.h"

// Room kept for the part of the I/O record (CDTS_IO) read here: its first two discrete words.
constexpr size_t kMapComIoBytes = 64;
// The relayed sentence field of SIG_MAPCOM_SENTENCE (MapComSentenceMsg, the VN47 link's record)
// and its length word behind it.
constexpr size_t kMapComSentencePayload = sizeof(MapComSentenceMsg) - kSignalHeaderSize;
static_assert(kMapComSentencePayload == kMapComSentenceChars + 4);
// The nearest rotation's list: at most 20 entries, and the search's work entry behind them.
constexpr uint16_t kMapComNearMax = 20;
// Route points of one frame: the window of 20 legs and the point before it.
constexpr uint16_t kMapComRouteWindow = 20;
constexpr size_t kMapComRoutePoints = kMapComRouteWindow + 1u;
constexpr size_t kMapComRouteRecordBytes = 19;

// The shared-data copies of one cycle, each with its fresh flag (the result of that cycle's fetch:
// false keeps the last contents and turns the records fed by it into their dash forms).
struct MapComCopies {
    GpsData gps;
    AltitudeData altitude;
    NavInfoData nav;
    CdiData cdi;
    uint8_t io[kMapComIoBytes];
    bool gpsFresh;
    bool altitudeFresh;
    bool navFresh;
    bool cdiFresh;
    bool ioFresh;
};

struct MapComState {
    MapComCopies copies;
    NavPlanImage plan;                         // the process's copy of the active navigation plan
    uint16_t nearClass;                        // DBR_AIRPORT, DBR_VOR, DBR_NDB, DBR_INTERSECTION, DBR_USER
    uint8_t nearIndex;                         // entry sent next, 0..19
    uint16_t nearCount;
    NearestEntry nearList[kMapComNearMax + 1];
    uint8_t airportSlot;                       // 0 origin, 1 active waypoint, 2 destination
    uint8_t radioSlot;                         // 0..4
    uint8_t relay[kMapComSentenceChars];
    int32_t devices[3];
    bool deviceOpen[3];
};

// The process's state (its thread, or a test with the process not running).
MapComState& mapComState();

// Create: every variable to its start value, the relay buffer cleared.
void MapComReset();
// Start: the five subscriptions (destination 27), the plan copy's revision byte set so that the
// first synchronisation copies it whole, and the devices "MAPCOM1".."MAPCOM3" opened for their
// error report only (nothing is written through them).
void MapComOpen();
// One second: fetches the copies, writes the frame and the radio slot.
void MapComCycle();
// SIG_FLIGHT_PLAN_CHANGED: brings the plan copy up to date.
void MapComRouteChanged();
// SIG_MAPCOM_SENTENCE: `payload` is the signal's payload (the sentence field and its length). A
// length outside 1..551 is a sender's fault: reported, nothing written.
void MapComRelay(const uint8_t* payload);

// ---- the frame's writes, each built in a cleared buffer -------------------------------------------
// Writes 2, 3 and 4 of the cycle from the process's state: each builds its records (below) in a
// buffer of its own and writes them in one call.
void MapComSendNavRecords();
void MapComSendNearest();
void MapComSendGuidance();
// Write 2: the navigation text records.
void MapComBuildNavRecords(const MapComCopies& in, const NavPlanImage& plan, MapRecordBuffer& out);
// Write 4: the guidance records.
void MapComBuildGuidance(const MapComCopies& in, MapRecordBuffer& out);
// One status character of the "a" record: 'B' when the I/O copy is fresh and its two discrete
// words differ under the mask, 'O' when fresh, equal and not zero, else '-'.
void MapComStatusChar(char* out, uint16_t mask, const MapComCopies& in);
// Write 3: the nearest record of the rotation's current entry; refreshes the list at the start of
// a class and steps the rotation.
void MapComBuildNearest(MapComState& s, MapRecordBuffer& out);

// Writes 5 and 6 through `write`: the "w" records of the route window (at most window + 1 of
// them: a window whose direct-to legs would give more ends at the last point that fits, marked as
// the last), then the "t" record.
using MapComWrite = void (*)(const void* bytes, int32_t count);
void MapComSendRoute(const NavPlanImage& plan, uint16_t window, MapComWrite write);

// The radio slot's sentences.
void MapComSendAirportFreqs(MapComState& s);
void MapComSendVorList(const MapComState& s);
// A radio slot sentence: "$PXQV", the talker and the `dataCount` characters of number and data
// behind it in `body` (copied by count: a data byte may be 0), the checksum, CR and LF; built in a
// cleared buffer and written whole.
void MapComSendSentence(const char* body, uint8_t dataCount);
// The frequency use character of an airport frequency's use name ("ATIS" '2', ..., other '?').
char MapComFreqUseChar(const char* use);
