// Map symbols, texts and spherical helpers of the map drawing library: great-circle distance,
// bearing and destination on a sphere; the two waypoint-symbol strips (platform/mapsymbolsets.h)
// and the drawing of a symbol, of a waypoint with its symbol or its runways and its label, of a
// bearing arrow; the scale steps; the distance, latitude and longitude texts; and the pan
// cursor's distance-and-bearing line.
//
// Everything draws through the projection of navmap.h as the calling thread last set it, so
// pages that draw maps on their own threads never see one another's window, scale or centre.
// The symbol strips live in video memory and are loaded (again after every display clear) by the
// first thread that draws a symbol; others wait for that load under the module's strip lock and
// afterwards only read them. The waypoint drawing asks the map page whether an airport is in its
// flight plan through a hook the page installs (MapSetPlanTest); without one no airport is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "geo_types.h"
#include "gfx.h"
#include "waypoint_ref.h"

// ---- spherical helpers -------------------------------------------------------------------------
// Distance in NM (arc minutes of the sphere) and initial bearing in degrees 0..360 from point 1 to
// point 2 (degrees). From a pole or to the same point the bearing is 180 in the northern
// hemisphere and 0 in the southern.
void MapGcDistBearing(double lat1, double lon1, double lat2, double lon2, double* distance, double* bearing);
// The point `distanceNm` from (lat, lon) along `bearingDeg` on the sphere, in degrees.
void MapDestPoint(double lat, double lon, double bearingDeg, double distanceNm, double* outLat, double* outLon);
// The same along the ellipsoid (GeoDirect), in semicircles.
void MapDestPointSemi(Semicircle lat, Semicircle lon, double distanceNm, float bearingDeg, Semicircle* outLat,
                      Semicircle* outLon);

// ---- symbols -----------------------------------------------------------------------------------
struct MapSymbolBox {
    int32_t left, top, right, bottom;
};
constexpr int32_t kMapSymbolCentreX = 0x1;
constexpr int32_t kMapSymbolCentreY = 0x2;
constexpr int32_t kMapSymbolSmall = 0;
constexpr int32_t kMapSymbolMedium = 1;
// The symbol class of an airport (and of the information page's airport header).
constexpr int32_t kMapSymbolAirport = 6;

// Reads both strips from "C:\IMAGES" into video memory and fills the five colour-pattern rows,
// unless they are loaded (a display clear empties them); 0. A missing file is reported on the
// debug console and leaves its strip as it was. The first symbol drawn calls it.
int32_t MapLoadSymbols();
// Draws symbol `index` (0..11) of a set; 1 when anything was drawn, 0 when it lies wholly outside
// the context or the index names no symbol. Colour 247 draws as 11.
int32_t MapDrawSymbol(DisplayContext* dc, int32_t x, int32_t y, uint8_t colour, int32_t index, int32_t flags,
                      int32_t set, MapSymbolBox* box);
// The symbol set for a range: always the small one.
int32_t MapSymbolSize(double rangeNm, int32_t* set);

// The map symbol class of a record (the database's classes, 0..11; 255: draw none).
uint8_t MapSymbolClassOf(int16_t type, DbKey key);

// ---- waypoints and runways ---------------------------------------------------------------------
// Runway outlines (range <= 10 NM), centrelines (or extended centrelines with the flag, up to
// 30 NM) and, below 1 NM, runway numbers of an airport; the number of runways outlined.
int32_t MapDrawRunways(DisplayContext* dc, double rangeNm, const WaypointRef& airport, int32_t extendedCentrelines);
// Draws a waypoint at (x, y): its symbol, or for an airport within 30 NM its runways, and its
// identifier to the right; the label's result, 0 when nothing was drawn. Mode 23 never draws
// extended centrelines.
int32_t MapDrawWaypoint(DisplayContext* dc, int32_t mode, double rangeNm, const WaypointRef& item, int32_t x,
                        int32_t y, uint8_t colour);
// The map page's test whether a position of a waypoint type lies in its flight plan.
using MapPlanTest = void (*)(Semicircle lat, Semicircle lon, uint16_t type, int32_t wholePlan, int32_t* inPlan);
void MapSetPlanTest(MapPlanTest test);

// ---- texts -------------------------------------------------------------------------------------
// Identifier of a record with trailing blanks cut (out: 7 bytes).
void MapItemIdent(DbKey key, char ident[7]);
void MapCopyText(const char* text, char* buffer, size_t size);
void MapTrimRight(char* text);
// Removes the first "(" and the first ")".
void MapStripParens(char* text);
// The first scale step above the value; 300 (the last step) for 300 or more.
double MapNextScale(double value);
// "2nm", "0.5sm", "1.50km": a whole value "%d", 0.5 "%1.1f", others "%1.2f", then the unit.
void MapFormatDistance(float value, int32_t unit, char* buffer, size_t size);
// "47&30.00'N", "122&18.50'W" ('&' draws as the degree sign).
void MapFormatLat(Semicircle lat, char* buffer, size_t size);
void MapFormatLon(Semicircle lon, char* buffer, size_t size);

// ---- arrows and the pan cursor -----------------------------------------------------------------
// Bearing arrow at (x, y), `angle` degrees clockwise from up: an outline in colour 3, then the
// pen's colour.
void MapDrawArrow(DisplayContext* dc, int32_t x, int32_t y, float angleDeg, const PenStyle& pen);
// The pan cursor's look-up: the nearest record of each of the five classes (user waypoint,
// intersection, airport, VOR, NDB, in this order) within the range (truncated, at least 1 NM) of
// the cursor; only the classes at the smallest distance stay flagged, their record in `first`
// (distance in tenths of a NM). Flags 5 to 7 are always cleared. `count`: the classes flagged.
constexpr int32_t kMapPanClasses = 5;
constexpr uint16_t kMapPanClassTypes[kMapPanClasses] = {30, 1, 2, 3, 4};
void MapPanFindNearest(Semicircle cursorLat, Semicircle cursorLon, double rangeNm, NearestEntry first[8],
                       uint16_t flags[8], uint16_t* count);
// The n-th (1-based) flagged class as a waypoint reference; the other flags are cleared. A
// reference with key 0 when there is no n-th.
void MapPanCursorWaypoint(int32_t n, const NearestEntry first[8], uint16_t flags[8], WaypointRef* out);
// Distance (nm, sm or km by unit 0, 1, 2) and magnetic bearing from the present position to the
// pan cursor, on the pan page's data line.
void MapDrawPanCursorInfo(DisplayContext* dc, Semicircle pposLat, Semicircle pposLon, Semicircle cursorLat,
                          Semicircle cursorLon, int32_t unit);
