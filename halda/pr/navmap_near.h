// Nearby-feature drawing of the maps: airspace outlines, NDBs, intersections, VORs, user waypoints,
// airports (with runways at short range) and airways around a map centre, as the current map
// setup's layers ask, thinned by range when automatic declutter is on, leaving out what the plan
// drawing draws itself.
//
// Threads: navmapDrawNearby runs on the thread of the page that draws (map page, pan page, the
// direct-to preview); the whole call holds "MAPNEAR", which guards the shared nearby result, the
// airspace work list, the per-client item attributes and the map page's copy of the airway list.
// A call whose wait for it a power-off stop ends touches nothing it guards: it draws nothing,
// changes nothing and answers empty (no re-mark pending, no list taken, zero figures).
// The caller has set the window, scale and centre of its own projection (navmap.h) and draws its
// plan afterwards. The layer states come from the map setup word the map page publishes
// (navmapPublishLayerState, on the map page's thread); plan marks from the points the plan copy's
// owner hands out through the hook it installs (navmapSetPlanMarkSource).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "gfx.h"
#include "le_bytes.h"

constexpr uint32_t kNearbyClients = 5;     // 0 map page, 1 direct-to preview, 3 pan page and assist map
constexpr uint32_t kNearbyMarkClasses = 5;  // user waypoints, intersections, airports, VORs, NDBs

// Plan marks of a nearby item.
enum PlanMark : uint8_t {
    PLAN_MARK_NONE = 0,
    PLAN_MARK_REMAINDER = 1,     // a point of the rest of the plan
    PLAN_MARK_ACTIVE = 2,        // the active waypoint
    PLAN_MARK_DESTINATION = 3,   // the destination airport
};

// What the drawing keeps of one nearby item, per client (13 bytes).
struct QOR_PACKED NearbyItemAttr {
    uint8_t marks;       // bits 0-1 PlanMark, bits 2-3 airway level (1 low, 2 high, 3 both)
    int32_t symbol;      // symbol number for MapDrawSymbol
    char ident[8];       // up to 7 characters and NUL
};
static_assert(sizeof(NearbyItemAttr) == 13);
static_assert(offsetof(NearbyItemAttr, symbol) == 1);
static_assert(offsetof(NearbyItemAttr, ident) == 5);

inline uint8_t NearbyPlanMark(const NearbyItemAttr& a) { return a.marks & 3u; }
inline uint8_t NearbyAirwayLevel(const NearbyItemAttr& a) { return (a.marks >> 2) & 3u; }

// Order of the layer-state array (navmapGetLayerStates).
enum NearbyLayer : int {
    NEAR_LAYER_USER = 0, NEAR_LAYER_INTERSECTIONS = 1, NEAR_LAYER_AIRPORTS = 2, NEAR_LAYER_VORS = 3,
    NEAR_LAYER_NDBS = 4, NEAR_LAYER_LOW_AIRWAYS = 5, NEAR_LAYER_AIRSPACE = 6, NEAR_LAYER_HIGH_AIRWAYS = 7,
};

// Draws the features around (lat, lon). planMode: 0 map page, 7 pan page, 29 direct-to preview,
// else the assist map's context; any non-zero value counts as the plan layer on. mapRange: the
// projection's half-window range (NM) for declutter, labels, runways and circle sizes; testRange:
// the radius of the in-range tests. airways 1 draws airways and airway fixes; markPlan 0 clears
// the plan marks instead of keeping them.
void navmapDrawNearby(DisplayContext* dc, int32_t planMode, double mapRange, double testRange, Semicircle lat,
                      Semicircle lon, uint32_t client, int32_t airways, int32_t markPlan);

// Measures the feature labels (font 1) once, at the map page's start.
void navmapInitLabelStyles();

// The map page publishes its current display-state word for the drawing threads.
void navmapPublishLayerState(uint32_t displayState);
// The layer states of the current map (the word last published) in NearbyLayer order, and its
// declutter and plan bits as 0 or 1 (either pointer may be nullptr). Any thread.
void navmapGetLayerStates(uint8_t states[8], int32_t* autoDeclutter, int32_t* flightPlan);

// Thins a copy of the layer states by range (strictly above 150, 100, 50 and 20 NM).
void navmapAutoDeclutter(uint8_t states[8], double rangeNm);
// Whether an item with this plan mark is left to the plan drawing.
bool navmapPlanMarkSkips(uint8_t mark, int32_t flightPlanBit);
// The in-range radius of an airport.
double navmapAirportTestRange(double mapRange, double testRange, bool extended);
// Whether an airspace of this type is drawn for the airspace layer state (1 or 2).
bool navmapAirspaceTypeShown(uint8_t state, uint32_t type, double mapRange, int32_t autoDeclutter);
// Pen colour of an airspace type's outline.
uint8_t navmapAirspaceColour(uint32_t type);

// A circle airspace's shape (8 bytes): centre and radius in tenths of a NM.
struct NearbyCircle {
    Semicircle lat;
    Semicircle lon;
    int32_t tenthsNm;
};
NearbyCircle navmapDecodeCircle(const uint8_t shape[8]);

// Symbol, identifier and airway level of a database item of class 1 (intersection), 3 (VOR) or 4
// (NDB) read from its record; false when the record cannot be read whole.
bool navmapReadItemAttributes(uint32_t cls, uint32_t key, int32_t withAirways, NearbyItemAttr* attr);

// ---- plan marks ----------------------------------------------------------------------------------
// One point of the plan as the marks need it: kind 1 intersection, 2 airport, 3 VOR, 4 NDB, 0 or
// 30 user waypoint.
struct NearbyPlanPoint {
    uint8_t kind;
    Semicircle lat;
    Semicircle lon;
};
constexpr uint32_t kNearbyPlanPoints = 161;
struct NearbyPlanMarks {
    bool hasLegs = false;
    uint32_t count = 0;                            // points of the remainder of the plan
    NearbyPlanPoint points[kNearbyPlanPoints]{};
    bool activeValid = false;
    NearbyPlanPoint active{};
    bool destinationIsAirport = false;
    Semicircle destinationLat = 0, destinationLon = 0;
};
// Fills the marks from the current plan copy; false while no copy is ready. Called under
// "MAPNEAR" on the drawing thread.
using NearbyPlanMarkSource = bool (*)(NearbyPlanMarks* out);
void navmapSetPlanMarkSource(NearbyPlanMarkSource source);
// A new plan copy became current: clients 0 to 3 re-mark their items at their next drawing.
void navmapRequestRemark();
// Whether the client's items wait for their re-marking (0 for an unknown client).
int32_t navmapNearbyRemarkPending(uint32_t client);

// ---- the airway list and its poll ----------------------------------------------------------------
// Whether a drawing found that the airway lists are being rebuilt (and clears the request): the
// map page then polls for the new list. Any thread.
bool navmapTakeAirwayPoll();
// The map page's fetch of the published airway list under "MAPNEAR"; 1 when a list was taken.
int32_t navmapFetchAirwayList();

// Figures of the last drawing for the map page's diagnostics.
struct NearbyStats {
    uint32_t vertices = 0, segments = 0, circles = 0, polygons = 0;
    uint32_t itemsDrawn = 0;
};
NearbyStats navmapNearbyStats();

// Clears the attribute sets, re-mark flags and work list (the map page's instance creation).
void navmapResetNearby();
