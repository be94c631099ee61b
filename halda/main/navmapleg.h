// Navigation-leg drawing of the map drawing library: one NavLeg of a navigation plan image drawn
// into a map context with a given pen, first the transitions that join it to its neighbours (the
// entry and exit turns the path definition stored in it), then the leg in the shape its type asks
// for: a great-circle segment, a DME arc or radius-to-fix arc, a dashed course line from the
// aircraft, a procedure-turn arc, or nothing. Used by the flight-plan drawing of the map, pan and
// direct-to pages and by the fit-all preview.
//
// Threads: like the rest of the library, everything draws through the calling thread's projection
// (the caller sets window, scale, centre and rotation first) and its own line pattern; the count
// of great-circle pieces is per thread. What a leg needs of the aircraft (its present position,
// for course lines from the aircraft) is passed in by the drawing page, never read from another
// page's copies. No lock.
#pragma once

#include <cstdint>

#include "geo_types.h"
#include "gfx.h"
#include "pathdef.h"

// The aircraft's present position for the legs flown from it (active VA, VM, VD, VI, VR legs);
// `valid` 0: no course line from the aircraft is drawn.
struct LegDrawPosition {
    Semicircle lat = 0;
    Semicircle lon = 0;
    int32_t valid = 0;
};

// The procedure-turn pen: patterned, width 2, colour 31.
constexpr PenStyle kProcTurnPen{kPenPatterned, 2, 31, 0};
// Squared pixel length from which a stippled straight piece is not drawn (50,000 pixels).
constexpr int64_t kStippleLimitSquared = 2500000000LL;

// Draws the leg (see the file comment); `isActive` 1 for the active leg, `rotation` the bearing of
// the map's up direction in degrees, `mapRange` the range in NM from the centre to the window
// radius.
void navmapDrawLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange, int32_t isActive,
                   float rotation, const LegDrawPosition& present);
// One transition: turn arcs and straight pieces; pieces that end at computed points (type 254)
// before the first one that ends at a fix are dashed.
void navmapDrawLegConnection(DisplayContext* dc, const PenStyle& pen, const LegTransition& transition,
                             double mapRange, float rotation);
// The arc of an AF or RF leg.
void navmapDrawArcLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange, float rotation);
// Active VA or VM: dashed from the aircraft along the course, ending at the fix when it lies within
// twice the range.
void navmapDrawCourseToEdge(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange,
                            float rotation, const LegDrawPosition& present);
// Ob: the segment, then 100 NM on along the course.
void navmapDrawExtendedLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange,
                           float rotation);
// Active PI: the procedure-turn arc at the from fix, its size relative to a 127-pixel radius; the
// leg's turn direction.
int32_t navmapDrawProcTurnArc(DisplayContext* dc, const NavLeg& leg, double mapRange, float rotation);

// ---- the angles (screen degrees counter-clockwise from +x, as MapDrawArc takes them) ------------
// Subtracts 360 once when the angle exceeds 360.
float navmapNormAngle(float angle);
// The leg's course and end radial in degrees comparable with the map (true).
double navmapAdjustedCourse(const NavLeg& leg);
double navmapAdjustedTheta(const NavLeg& leg);
// The arc of a turn piece ending on `courseTenths` after `turnTenths` of turn: direction 1 left,
// 2 right; false (nothing to draw) for any other direction.
bool navmapTurnArcAngles(int32_t direction, int32_t courseTenths, int32_t turnTenths, float rotation, float* start,
                         float* end);
// The arc of an AF or RF leg and its track change in tenths.
void navmapArcLegAngles(const NavLeg& leg, float rotation, float* start, float* end, int32_t* change);

// Great-circle pieces drawn by this thread since the last call (the map page's statistics).
uint32_t navmapTakeLegPieceCount();
