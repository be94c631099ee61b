// The "AIRSPACE" service: what the moving map needs around the aircraft and around the point it
// pans to. A cached all-types nearby search for four map clients, the background task that turns
// the cached results into three lists of airway segments (CDTS_AIRWAY_LIST), and the grid
// (minimum off-route) altitude at the present position (CDTS_GRID_ALTITUDE, from the image's
// kind-31 rows).
//
// Threads: AirspaceInit runs once per power-on on the main initialisation's thread;
// AirspaceTask on the "AIRSPACE" host thread, once a second; AirspaceNearbyCached,
// AirspaceInvalidate and AirspaceGridAltUpdate on the calling processes' threads (map, pan,
// flight-plan and nearest pages). The airway builders (DbAirway*, AirspaceBuildAirwayList and
// AirspaceAdd*) and the grid lookups work only on what they are given and may run anywhere.
//
// State and its lock: the four client caches, the three cached results, the two build flags, the
// selector, the last client and the GPS and grid-section copies are guarded by the unit semaphore
// "AIRWAYS" (a leaf but for the nearest search's own locks and the shared-data and queue locks
// taken inside it; taken inside a caller's flight locks, never around them). The two airway
// images belong to the task alone and are built outside the lock from a copy of the cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "db_near.h"
#include "geo_types.h"
#include "le_bytes.h"

// ---- records ------------------------------------------------------------------------------------
// The lists of a nearby result (NearbyResult, the all-types search).
constexpr uint32_t kNearbyLists = 8;
enum NearbyList : uint8_t {
    NEARBY_USER = 0, NEARBY_INTERSECTION = 1, NEARBY_AIRPORT = 2, NEARBY_VOR = 3, NEARBY_NDB = 4,
    NEARBY_STATION = 5, NEARBY_AIRSPACE = 6, NEARBY_AIRWAY_DISPLAY = 7,
};

// One airway segment of a map list (41 bytes). Point, next point and links are database keys of
// airway point records (not addresses), so a published list stays meaningful in any reader.
struct QOR_PACKED AirwaySegment {
    float latitude;           // the point's waypoint, degrees
    float longitude;
    uint32_t reference;       // key of the airway array entry
    uint32_t links[5];        // point records of other airways merged into this segment
    uint32_t point;           // this entry's airway point record
    uint32_t nextPoint;       // the next entry's point record; 0 when this point ends its airway
    uint8_t flags;            // kAwySeg* below
};
static_assert(sizeof(AirwaySegment) == 41);
static_assert(offsetof(AirwaySegment, reference) == 8);
static_assert(offsetof(AirwaySegment, links) == 12);
static_assert(offsetof(AirwaySegment, point) == 32);
static_assert(offsetof(AirwaySegment, nextPoint) == 36);
static_assert(offsetof(AirwaySegment, flags) == 40);

// Segment flags: bit 0 the class-3 segment also lies in list 1 or 2; bits 1-2 run position;
// bit 3 merged into another segment (not drawn by itself); bit 4 show the altitude label;
// bits 5-7 number of links.
constexpr uint8_t kAwySegAlsoInList = 0x01;
constexpr int kAwySegRunShift = 1;
constexpr uint8_t kAwySegRunMask = 0x06;
constexpr uint8_t kAwySegMerged = 0x08;
constexpr uint8_t kAwySegLabel = 0x10;
constexpr int kAwySegLinkShift = 5;
constexpr uint8_t kAwySegLinkMask = 0xE0;
constexpr uint32_t kAwyMaxLinks = 5;
enum AirwayRunPosition : uint8_t { AWY_RUN_NONE = 0, AWY_RUN_START = 1, AWY_RUN_CONTINUE = 2, AWY_RUN_END = 3 };

inline uint8_t AirwayRunOf(const AirwaySegment& s) { return static_cast<uint8_t>((s.flags & kAwySegRunMask) >> kAwySegRunShift); }
inline uint32_t AirwayLinkCount(const AirwaySegment& s) { return static_cast<uint32_t>(s.flags >> kAwySegLinkShift); }

// Capacities of lists 1, 2 and 3 (airway classes 1 low, 2 high, 3 both).
constexpr uint16_t kAirwayListCapacity[3] = {4000, 2000, 500};

// The record of CDTS_AIRWAY_LIST: three counts, then lists 1, 2 and 3.
struct QOR_PACKED AirwayListImage {
    uint16_t count[3];
    AirwaySegment list1[4000];
    AirwaySegment list2[2000];
    AirwaySegment list3[500];
};
static_assert(sizeof(AirwayListImage) == 266506);
static_assert(offsetof(AirwayListImage, list1) == 6);
static_assert(offsetof(AirwayListImage, list2) == 164006);
static_assert(offsetof(AirwayListImage, list3) == 246006);

// List 1, 2 or 3 of an image.
AirwaySegment* AirwayList(AirwayListImage* image, uint32_t list);
const AirwaySegment* AirwayList(const AirwayListImage* image, uint32_t list);

// The record of CDTS_GRID_ALTITUDE (24 bytes).
struct QOR_PACKED GridAltitude {
    float feet;
    float metres;
    uint32_t valid;
    uint8_t reserved[8];
    uint32_t updated;        // set to 0 at each update
};
static_assert(sizeof(GridAltitude) == 24);

// CDTS_AIRWAY_LIST: the airway-list image.
constexpr uint32_t kAirwayListSize = sizeof(AirwayListImage);
constexpr uint32_t kAirwayListAgeLimitMs = 20000;
constexpr uint32_t kGridAltitudeAgeLimitMs = 30000;
// The request word that asks the task for a new list.
constexpr uint32_t kAirspaceBuildRequest = 7;
// Map clients of the cached search: 0 the moving map, 1 and 3 share one result (3 the pan page),
// 2 reuses its result only at exactly the same position.
constexpr uint32_t kAirspaceClients = 4;
// No grid altitude (DbGridAltAt), and the answer for a degree beyond a row's values.
constexpr uint16_t kGridAltNone = 255;
constexpr uint16_t kGridAltBeyondRow = 10;

// ---- the service --------------------------------------------------------------------------------
// Registers CDTS_AIRWAY_LIST, creates the lock "AIRWAYS", the queue "AIRSPACE" (index 176, 10
// entries) and the task "AIRSPACE" (its host thread runs AirspaceTask every second); clears the
// caches.
void AirspaceInit();
// The task body: subscribes and registers its items on its first run, marks every cache stale,
// then takes at most one request from the queue (never waiting) and, for a build request, builds
// the flagged images and publishes the selected one.
void AirspaceTask();
// Nearby facilities for map client `client` (0-3) around a position, within `range` NM: from the
// client's cache while it is fresh and the position is near its centre (client 2: the very
// same position), else a new search. `redone`: 1 when searched now (or the same client asked
// last time); `changed`: 1 when client 0 or 3 differs from the last client that asked. The whole
// result is copied. Returns without touching the outputs when the client is out of range.
void AirspaceNearbyCached(Semicircle lat, Semicircle lon, uint32_t client, NearbyResult* result,
                          uint16_t counts[kNearbyLists], float range, int32_t* redone, int32_t* changed);
// Marks every client's cache stale.
void AirspaceInvalidate();
// The grid altitude at the GPS position into CDTS_GRID_ALTITUDE (valid 0 without a fix or rows).
void AirspaceGridAltUpdate();

// ---- list building ---------------------------------------------------------------------------------
// Builds the three lists from a nearby result: the airways of its intersections, VORs and NDBs,
// then those of its airway display records, then links, merges and labels them.
void AirspaceBuildAirwayList(const NearbyResult* result, const uint16_t counts[kNearbyLists], AirwayListImage* image);
// Adds the airways of the facilities of list `list` (1, 3 or 4) of the result.
void AirspaceAddTypeSegments(const NearbyResult* result, const uint16_t counts[kNearbyLists], uint32_t list, AirwayListImage* image);
// Adds the airways of the waypoints named by the result's airway display records, skipping those
// already named earlier or already in the lists of their type.
void AirspaceAddListSegments(const NearbyResult* result, const uint16_t counts[kNearbyLists], AirwayListImage* image);
// Copies the image into CDTS_AIRWAY_LIST's record and publishes it.
void AirspacePublishAirways(const AirwayListImage* image);

// Adds one waypoint's airway segments: `tail` is its airway reference tail (count byte, then
// count u32 references, count at most 50), checked against the record by the caller.
void DbAirwayAddSegments(Semicircle lat, Semicircle lon, const uint8_t* tail, AirwayListImage* image);
// Appends the point of airway entry `reference` to list `list` with run position `run`: 1 added,
// 0 when the list is full, the entry cannot be read, or the point ends its airway (then added
// with run position 3).
int32_t DbAirwayAddFromRef(uint32_t reference, uint32_t list, uint8_t run, AirwayListImage* image);
// Sets how segment i of list `list` and those after it of the same airway connect, adding the
// points between them; segments from index n on are not walked. Returns the last index handled.
uint32_t DbAirwayMarkSegment(uint32_t list, uint32_t i, uint32_t n, AirwayListImage* image);
// Sorts, completes, merges and labels the three lists.
void DbAirwayLinkSegments(AirwayListImage* image);
// Order by reference (negative, 0, positive).
int DbAirwayCompare(const AirwaySegment* a, const AirwaySegment* b);

// ---- airway records (also read by the flight plan's airway lists) ------------------------------------
// One airway point record as read from the image; `ok` false when it could not be read.
struct DbAirwayPoint {
    bool ok = false;
    uint8_t kind = DBP_HIDDEN;  // DbAirwayPointKind
    uint8_t direction = 0;      // 0 both ways, 1 only towards higher entries, 2 only towards lower
    uint32_t list = 1;          // class 1-3 (0 counts as 1)
    DbKey waypoint = 0;
    char name[kDbAwyNameSize] = {};
    uint16_t altitude = 0;
};
DbAirwayPoint DbAirwayReadPoint(DbKey point);
// The point record named by airway entry `reference` (0 when the entry lies outside the image).
DbKey DbAirwayEntryPoint(uint32_t reference);
// The airway reference tail of the intersection, VOR or NDB at `key`, read only inside the record
// and only when its count matches its length (count x 4 + 1, at most 201 bytes); the record's
// position into lat and lon. False: another record type, no tail or a malformed one.
bool DbAirwayReadTail(DbKey key, uint8_t tail[kDbMaxTailLength], Semicircle* lat, Semicircle* lon);

// ---- grid altitude ----------------------------------------------------------------------------------
// The grid altitude in hundreds of feet at a position, from the grid rows of `section` (kind 31):
// 255 when there is none (no row, or a value of 0), 10 for a degree beyond its row's values.
uint16_t DbGridAltAt(Semicircle lat, Semicircle lon, uint16_t* altitude, const DbSection& section);
// Raises `maximum` to the highest grid altitude within 5 NM of the track from one position to
// another, looked at every 5 NM; stops at 255 (a stretch without grid altitude).
void DbGridAltAlongTrack(Semicircle fromLat, Semicircle fromLon, Semicircle toLat, Semicircle toLon,
                         int16_t* maximum, const DbSection& section);
