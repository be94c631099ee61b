// The map's copy of the active flight plan and its drawing: MapPlanCopy holds one MapPlanPoint per
// fix of the map's navigation plan image (screen position, symbol box, identifier, the courses of
// the legs that meet it, for placing its label). The map page rebuilds it into the spare one of two
// buffers whenever the active plan changes and then makes that buffer current; the map, pan and
// direct-to pages draw the plan from it on their own threads (navmapDrawFlightPlan): the legs in two
// passes (outline, then plan pen), the points still ahead with their labels, and the active leg
// and waypoint highlighted. navmapIsInPlan tells the symbol drawing whether a position is a point
// of the plan.
//
// Threads and locks: the map page's thread runs the plan change (navmapPlanChanged): it brings its
// own image copy up to date under the active flight's lock, then, holding "MAPFP", copies it into
// the image the drawings read, builds the new copy into the spare buffer and makes it current.
// Drawing and look-up take "MAPFP" too (a drawing snapshots the current buffer into the working
// copy and draws from it; a look-up takes a snapshot of the positions it needs and searches it
// after releasing the lock), so no reader ever sees a half-built copy or a half-written image.
// "MAPFP" is taken after the flight locks and "MAPNEAR" and never around them. A call whose wait
// for it a power-off stop ends touches nothing it guards: no drawing, no change, no copy built
// (the plan then reads as not ready), an empty destination and marks, nothing in the plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "gfx.h"
#include "navmapleg.h"
#include "pathdef.h"
#include "waypoint_ref.h"

constexpr int32_t kMapPlanPoints = 161;
constexpr size_t kMapPlanIdentSize = 42;
constexpr int32_t kMapPlanCourses = 6;
constexpr uint8_t kMapPlanKindHidden = 255;   // a point that is built but not drawn
constexpr uint8_t kMapPlanKindComputed = 254;
constexpr uint8_t kMapPlanActiveColour = 251;
constexpr uint8_t kMapPlanColour = 255;
// The plan's pens (an outline under the plan pen) and its point labels, also the fit-all preview's.
constexpr PenStyle kMapPlanOutlinePen{0, 5, 232, 0};
constexpr PenStyle kMapPlanPen{0, 3, kMapPlanColour, 0};
constexpr TextStyle kMapPlanPointStyle{1, kMapPlanColour, 0, 0, 0};

struct MapPlanPoint {
    int32_t x = 0, y = 0;          // screen position of the last drawing
    int32_t drawn = 0;             // 1 when the last drawing put the symbol on screen
    int32_t box[4] = {};           // left, top, right, bottom of the drawn symbol
    Semicircle lat = 0, lon = 0;
    double latDeg = 0.0, lonDeg = 0.0;
    uint8_t kind = 0;              // low byte of the waypoint type; 255 not drawn
    char ident[kMapPlanIdentSize] = "";
    int32_t textWidth = 0;         // of the identifier in the plan-point style
    uint8_t courseCount = 0;
    double courses[kMapPlanCourses] = {};   // initial bearings (degrees) to the points joined to it
    int32_t duplicate = 0;         // an earlier point of the remainder is the same fix
};

struct MapPlanCopy {
    MapPlanPoint points[kMapPlanPoints];
    MapPlanPoint active;           // copy of the active point
    int32_t indexOfActive = -1;
    int32_t originPresent = 0;
    int32_t activeValid = 0;
    int32_t remainderStartIndex = -1;   // first point still ahead; -1 none
    int32_t numInactive = 0;            // points built
};

// Modes of navmapDrawFlightPlan.
constexpr int32_t kPlanDrawMap = 0;
constexpr int32_t kPlanDrawPan = 7;
constexpr int32_t kPlanDrawDirect = 29;

// ---- building --------------------------------------------------------------------------------
// The point of a fix: identifier without trailing blanks, position, kind, text width.
void navmapMakePlanPoint(const uint8_t fix[kWaypointRefSize], MapPlanPoint& point);
// Builds the copy from the image (every leg index is bounded by the image's 160 legs and the
// copy's 161 points).
void navmapBuildPlanCopy(const NavPlanImage& image, MapPlanCopy& copy);
// The first point from `from` to `index` - 1 with the position and kind of point `index` (which
// then becomes a duplicate), else `index`.
int32_t navmapFirstOccurrence(MapPlanCopy& copy, int32_t from, int32_t index);
// Adds the bearing from a to b to a's courses and from b to a to b's (each at most six).
void navmapLinkPlanPoints(MapPlanPoint& a, MapPlanPoint& b);

// ---- labels ----------------------------------------------------------------------------------
// The first octant (1 above, 2 up left, 3 up right, 4 left, 5 right, 6 down left, 7 down right,
// 8 below) holding none of the point's courses, seen on a map turned by `rotation` plus
// `magvar` degrees; 1 when every octant holds one.
int32_t navmapPickLabelOctant(const MapPlanPoint& point, float rotation, int32_t magvar);
// All eight octants in the order a label may take them: those holding none of the point's courses
// first, then the others, each group in octant order (the first is navmapPickLabelOctant's).
void navmapLabelOctantOrder(const MapPlanPoint& point, float rotation, int32_t magvar, int32_t (&order)[8]);
// Where the label of a point goes for an octant: anchor and text flags.
void navmapPlanLabelAnchor(const MapPlanPoint& point, int32_t octant, int32_t fontHeight, int32_t* x, int32_t* y,
                           uint32_t* flags);
// The cells of a point's label on an octant's side (as gfxDrawTextAligned lays them out).
ScreenArea navmapPlanLabelArea(const MapPlanPoint& point, int32_t octant, const TextStyle& style);

// ---- the map page's plan state ------------------------------------------------------------------
// Start values (image revision 25, no copy yet); at the map page's start.
void navmapInitPlanPens();
// Everything cleared (the map page's create).
void navmapClearPlan();
// The plan-change sequence: image copy brought up to date (the result: 2 after a whole copy on a
// new revision, 1 when the active leg or the header word at byte 56 changed, else 0), the active
// flight's summary fetched (its destination), the new copy built and made current, the nearby
// clients told to re-mark (navmapRequestRemark).
int32_t navmapPlanChanged();
// What a plan change with this result does with the plan's start. Only a new plan copy (result 2)
// of more than one leg places the simulated aircraft: it goes to the start (Move) unless the second
// leg is a course or direct leg (CF, DF, FM), which is flown from wherever the aircraft is; that
// start then only counts as the one last set (CountAsSet, navmapKeepPlanStart). An image only
// brought up to date (a leg sequenced, legs recomputed) does nothing, nor does a plan without legs,
// which has no start.
enum class PlanStartUse : uint8_t { None, Move, CountAsSet };
PlanStartUse navmapPlanStartUse(int32_t syncResult, const NavPlanImage& image);
// The plan start the simulated aircraft is moved to: the position of the image's origin fix
// (header bytes 14 and 18). False when the plan has no legs or no origin of its own (an off-plan
// direct-to or hold, a cleared plan keeping one): the header's origin then names no fix and its
// 0N 0E is no place to fly from.
bool navmapPlanStartOf(const NavPlanImage& image, Semicircle* latitude, Semicircle* longitude);
// The map page's own image copy (its thread only): leg count, types, plan start.
const NavPlanImage& navmapPlanImage();
// 1 while no build is under way.
int32_t navmapPlanCopyReady();
// The destination of the active flight's summary (type 0 and key 0 when none).
WaypointRef navmapPlanDestination();
// The nearby drawing's plan marks from the current copy (installed by navmapInitPlanPens through
// navmapSetPlanMarkSource; runs under "MAPNEAR" and takes "MAPFP"): the points still ahead and
// the active point with the kinds the copy holds (the copy is only read), and the destination;
// false while no copy is ready.
struct NearbyPlanMarks;
bool navmapPlanMarks(NearbyPlanMarks* out);
// The current copy, or nullptr before the first build; only while holding "MAPFP".
MapPlanCopy* navmapCurrentPlanLocked();

// ---- drawing ---------------------------------------------------------------------------------
// Draws the plan (see the file comment) with the calling thread's projection: `mode` 0 map page, 7
// pan page, 29 direct-to preview; `rotation` the map's up bearing; `specific` a waypoint the caller
// draws itself (skipped when `skipSpecific`); `flightPlanLayer` the map page's FlightPlan layer
// bit (only read in mode 0); `present` the caller's own aircraft position.
void navmapDrawFlightPlan(DisplayContext* dc, int32_t mode, double mapRange, double secondRange, float rotation,
                          int32_t skipSpecific, const WaypointRef& specific, int32_t flightPlanLayer,
                          const LegDrawPosition& present);
// Projects the point and draws its symbol (7, or 9 for a computed point) when it is on screen, not
// a duplicate and not hidden; the point's drawn flag.
int32_t navmapDrawPlanPoint(DisplayContext* dc, MapPlanPoint& point, uint8_t colour, int32_t symbolSize);
// The label beside the point's symbol on the first side free of its courses; left off where the
// map page covers it (navmapAreaCovered: a corner field, the position-source mark). Without
// `magvar` the system's magnetic variation turns the sides.
void navmapDrawPlanLabel(DisplayContext* dc, const MapPlanPoint& point, float rotation, const TextStyle& style);
void navmapDrawPlanLabel(DisplayContext* dc, const MapPlanPoint& point, float rotation, int32_t magvar,
                         const TextStyle& style);
// The label on the given octant's side (navmapPlanLabelAnchor), in opaque glyph cells.
void navmapDrawPlanLabelAt(DisplayContext* dc, const MapPlanPoint& point, int32_t octant, const TextStyle& style);

// Whether a point of the current copy has this position and kind (kind 0 also matches a user
// waypoint, 30): *inPlan 1 or 0 (0 before the first build). `wholePlan` 0 searches from the first
// point still ahead.
void navmapIsInPlan(Semicircle latitude, Semicircle longitude, uint16_t type, int32_t wholePlan, int32_t* inPlan);
