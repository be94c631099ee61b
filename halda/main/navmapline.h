// Map lines of the map drawing library: lines between geographic points drawn as great circles
// and clipped to the map, range and visibility tests, range rings, the airway network with its
// labels, the centre of a fly-by arc, course lines and the holding-pattern figure.
//
// Every routine works in the calling thread's projection (navmap.h) and draws into the caller's
// context. The pen position (MapMoveTo / MapLineTo) and the airway counters are kept per thread
// too, like the projection and the line-pattern state, so pages drawing maps on their own
// threads never share them. No lock.
#pragma once

#include <cstdint>

#include "AIRSPACE.h"
#include "geo_types.h"
#include "gfx.h"
#include "navmap.h"
#include "waypoint_ref.h"

// Great-circle line between two positions (degrees) at range `rangeNm`: 1 when drawn or clipped
// away, 0 when rejected as not visible. Below 20 NM a straight clipped line.
int32_t MapDrawGcSegment(DisplayContext* dc, double lat1, double lon1, double lat2, double lon2, const PenStyle& pen,
                         double rangeNm);
int32_t MapDrawGcSegmentSemi(DisplayContext* dc, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                             const PenStyle& pen, double rangeNm);
// Pen position of the calling thread; MapLineTo draws the part inside the map (3 pixels from the
// context's edges) and moves the pen to the unclipped point.
void MapMoveTo(DisplayContext* dc, const MapPoint& p, const PenStyle& pen);
void MapLineTo(DisplayContext* dc, const MapPoint& p, const PenStyle& pen);
// Projected straight line between two positions.
void MapDrawLineSemi(DisplayContext* dc, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                     const PenStyle& pen);
// 1 when the position lies within `distanceNm` of the map centre.
int32_t MapPointInRange(Semicircle lat, Semicircle lon, double distanceNm);
// Circle of `tenthsNm` / 10 NM about (x, y) at the map scale.
void MapDrawRangeRing(DisplayContext* dc, float x, float y, int32_t tenthsNm, const PenStyle& pen, double rangeNm);
// 1 when the box touches the map window (within the projection radius of its centre).
int32_t MapBoxVisible(Semicircle lat1, Semicircle lat2, Semicircle lon1, Semicircle lon2);
// 1 when the segment from (lat1, lon1) to (lat2, lon2) passes near enough to the window; 0 for
// ends that project to one point outside it.
int32_t MapSegmentVisible(Semicircle lat1, Semicircle lat2, Semicircle lon1, Semicircle lon2);
// Level of the airways of a waypoint record's airway tail (a count byte and 4-byte references):
// 1 low, 2 high, 3 both; 0 for no readable reference.
int32_t MapAirwayLevel(const uint8_t* tail, uint32_t tailLength);

// Airway kinds and label modes of MapDrawAirways.
constexpr int32_t kMapAirwaysLow = 1;
constexpr int32_t kMapAirwaysHigh = 2;
constexpr int32_t kMapAirwaysBoth = 3;
// Longest airway label: a blank, six names of 5 characters joined by "-", a blank (and room).
constexpr size_t kMapAirwayLabelSize = 50;

void MapDrawAirways(DisplayContext* dc, int32_t kind, double rangeNm, int32_t lowLabels, int32_t highLabels,
                    int32_t labelMode, const AirwayListImage& list);
// One airway segment from A to B, shortened by 3 pixels at each end, with its label when
// `label` is set; 1 when drawn (or the label was skipped), 0 when too short or not visible.
int32_t MapDrawAirwayLine(DisplayContext* dc, const AirwaySegment& a, const AirwaySegment& b, const PenStyle& pen,
                          double rangeNm, int32_t label, int32_t* labelDrawn);
// Copies the record's first three 16-bit fields and the calling thread's three airway counters.
void MapGetAirwayCounts(uint16_t* list1, uint16_t* list2, uint16_t* list3, uint16_t* drawn1, uint16_t* drawn2,
                        uint16_t* drawn3, const AirwayListImage& list);

// Centre in screen pixels of the fly-by arc of `radius` pixels from start to end (semicircles);
// turn 1 or 2, track change in tenths of a degree. 1, or 0 (nothing to draw, out untouched) when
// the ends project to one point or to no finite point.
int32_t MapFlyByArcCentre(Semicircle startLat, Semicircle startLon, Semicircle endLat, Semicircle endLon, float radius,
                          int32_t turn, int32_t trackChange, MapPoint* out);
// The map's leg drawing knows the same operation as MapArcCentre.
inline constexpr auto& MapArcCentre = MapFlyByArcCentre;
// As MapProject, without rounding and without the inside test.
void MapProjectF(MapPoint& out, double lat, double lon);
void MapGetRadius(int32_t* radius);
// Dashed line from the waypoint along a leg's course: `courseField` negative (bit 15) is a true
// course in its low 15 bits (tenths), otherwise a magnetic one from which `variationField` (tenths,
// west positive) is taken. The pen becomes patterned and stays so.
void MapDrawCourseLine(DisplayContext* dc, int16_t courseField, int16_t variationField, const WaypointRef& waypoint,
                       float rotationDeg, PenStyle& pen);
// The holding-pattern racetrack at (x, y) with inbound course `course` degrees and size `size`
// pixels. The pen's mode is 0 afterwards and its pattern select 1.
void MapDrawHoldPattern(DisplayContext* dc, float x, float y, float courseDeg, float size, int32_t leftTurns,
                        PenStyle& pen);
