// The map drawing library shared by every page that draws a map (moving map, pan, direct-to
// preview, waypoint information inset, nearest pages): the projection from latitude and longitude
// to pixels, and the map page's settings kept in the settings store (navmap_settings.cpp).
//
// Projection: a rotated equirectangular projection about the map centre, switching to a
// stereographic projection about the centre when the centre lies north of 84 or south of 80
// degrees. Calling order: MapSetWindow, MapSetScale, MapSetCentre, then any number of
// projections. A later change of scale or rotation reaches the equirectangular projection only
// with the next MapSetCentre (which latches them); the stereographic case reads them as last set.
//
// Threads: every thread has its own projection state (as it has its own line-pattern state in the
// graphics library and its own pen position in the map lines). A page sets window, scale and
// centre on its own process thread before it draws, and its projections read that state only, so
// pages drawing maps at the same moment never disturb one another and no lock is taken. A thread
// that has set nothing projects every point to (0, 0), outside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "le_bytes.h"

struct MapProjection {
    int32_t x0 = 0, y0 = 0;             // pixel position of the map centre in the context
    uint8_t radius = 0;                  // pixels that correspond to the range
    int32_t radiusSquared = 0;
    uint16_t width = 0, height = 0;      // window size for the inside test
    double range = 0.0;                  // NM from the centre to a point `radius` pixels away
    double rangeDegLat = 0.0;            // range / 60
    double rangeDegLon = 0.0;            // range / 60 / cos(scale latitude)
    double cosScaleLat = 1.0;
    double rotation = 0.0;               // degrees: the bearing that points up
    double sinRotation = 0.0, cosRotation = 1.0;
    double centreLatDeg = 0.0, centreLonDeg = 0.0;
    double centreLatRad = 0.0, centreLonRad = 0.0;
    double cosCentreLat = 1.0, sinCentreLat = 0.0;
    // Taken by MapSetCentre; used by the equirectangular projection.
    double latchedRangeDegLat = 0.0, latchedRangeDegLon = 0.0;
    double latchedSinRotation = 0.0, latchedCosRotation = 1.0;
};

// A projected point: whole pixel values held in floats.
struct MapPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The calling thread's projection state (read-only view for the drawing code).
const MapProjection& MapGetProjection();

void MapSetWindow(int32_t x0, int32_t y0, uint8_t radius, uint16_t width, uint16_t height);
// Scale latitude in milliseconds of arc, range in NM, rotation in degrees.
void MapSetScale(int32_t scaleLatMas, double rangeNm, float rotationDeg);
void MapSetScaleSemi(Semicircle scaleLat, double rangeNm, float rotationDeg);
// Centre in milliseconds of arc.
void MapSetCentre(int32_t latMas, int32_t lonMas);
void MapSetCentreSemi(Semicircle lat, Semicircle lon);

// Projects a position (degrees); 1 when the point lies inside the window (0 < x < width,
// 0 < y < height), else 0. The point is written either way; (0, 0) when the projection gives no
// finite point (no scale set).
int32_t MapProject(MapPoint& out, double lat, double lon);
int32_t MapProjectSemi(MapPoint& out, Semicircle lat, Semicircle lon);
// The stereographic case (unrounded pixels).
void MapProjectPolar(MapPoint& out, Semicircle lat, Semicircle lon);
// Rotates a position (degrees, in place) about the centre by the rotation whose sine and cosine
// are given: a point on the bearing equal to the rotation comes out straight north of the centre.
void MapRotate(double& lat, double& lon, double sinRotation, double cosRotation);
// a + b brought into -180..180 by one addition or subtraction of 360.
double MapNormLon(double a, double b);

// ---- map page settings ----------------------------------------------------------------------------
// The map page's four map setups (settings item 38), its data-field choices (item 39) and the
// single-engine flag of its fuel fields (item 45), read and written whole through the settings
// store; the map page interprets and changes them. Called from the map page's thread; the store
// does its own locking.

constexpr int kMapSetups = 4;
// Entries of the map page's range table: a range index is 0..20.
constexpr uint32_t kMapRangeCount = 21;
constexpr int kMapDataFields = 24;

// One map setup, 12 bytes little-endian: the record of settings item 38 (four of them, map 0
// first).
struct QOR_PACKED MapSettings {
    int32_t trackHistory;    // track-history length
    uint32_t displayState;   // MapDisplayState bits, below
    int32_t thirdWord;       // not interpreted
};
static_assert(sizeof(MapSettings) == 12);
static_assert(offsetof(MapSettings, displayState) == 4);
static_assert(offsetof(MapSettings, thirdWord) == 8);

// MapDisplayState: a 2-bit MapLayerState (0 off, 1, 2) per layer at bit 2 x layer, flags, the two
// data-field states and the range index.
enum MapLayer : int {
    MAP_LAYER_AIRPORTS = 0,
    MAP_LAYER_VORS = 1,
    MAP_LAYER_NDBS = 2,
    MAP_LAYER_INTERSECTIONS = 3,
    MAP_LAYER_USER = 4,
    MAP_LAYER_AIRSPACE = 5,
    MAP_LAYER_LOW_AIRWAYS = 6,
    MAP_LAYER_HIGH_AIRWAYS = 7,
};
constexpr uint32_t kMapStateFlightPlan = 1u << 16;
constexpr uint32_t kMapStateInverted = 1u << 17;
constexpr uint32_t kMapStateAutoDeclutter = 1u << 18;
constexpr uint32_t kMapStateTrackHistory = 1u << 19;
constexpr int kMapStateNavDataShift = 20;      // 2 bits
constexpr int kMapStateSelDataShift = 22;      // 2 bits
constexpr int kMapStateRangeShift = 24;        // 5 bits
constexpr uint32_t kMapStateRangeMask = 0x1Fu << kMapStateRangeShift;

// The default setup: layers 0-5 in state 1, airways off, flight plan on, automatic declutter on,
// range index 14.
constexpr int32_t kMapDefaultTrackHistory = 600000;
constexpr uint32_t kMapDefaultDisplayState = 0x0E050555u;

constexpr uint32_t MapStateLayer(uint32_t state, MapLayer layer) { return (state >> (2 * layer)) & 3u; }
constexpr uint32_t MapStateNavData(uint32_t state) { return (state >> kMapStateNavDataShift) & 3u; }
constexpr uint32_t MapStateSelData(uint32_t state) { return (state >> kMapStateSelDataShift) & 3u; }
constexpr uint32_t MapStateRangeIndex(uint32_t state) { return (state & kMapStateRangeMask) >> kMapStateRangeShift; }
// The state with its range index replaced (taken modulo the 5-bit field).
constexpr uint32_t MapStateWithRangeIndex(uint32_t state, uint32_t index)
{
    return (state & ~kMapStateRangeMask) | ((index << kMapStateRangeShift) & kMapStateRangeMask);
}

// Reads item 38 into the four setups (whatever the store gives, its defaults when the item was
// never stored), turns map 0's flight plan on, and keeps each range index within the range table
// (a stored index above 20 reads as 20).
void MapLoadSettings(MapSettings settings[kMapSetups]);
// Writes the four setups as item 38; the store's status (0 = success). A failure is reported.
int32_t MapSaveSettings(const MapSettings settings[kMapSetups]);
// Items 39 (24 int32 data-field selections, 96 bytes) and 45 (int32 flag); the store's status.
int32_t MapLoadNavDataSettings(int32_t fields[kMapDataFields]);
int32_t MapSaveNavDataSettings(const int32_t fields[kMapDataFields]);
int32_t MapLoadSingleEngine(int32_t* flag);
int32_t MapSaveSingleEngine(int32_t flag);
