// Navigation-leg drawing (see navmapleg.h). State: the per-thread count of great-circle pieces.
#include "navmapleg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "c_declar.h"
#include "geo.h"
#include "navmap.h"
#include "navmapline.h"
#include "numutil.h"
#include "waypoint_ref.h"

namespace {

// Draws one navigation leg as lines and arcs in map pixels. navmapDrawLeg first draws the entry
// and exit transitions, moves the leg's ends to where those turns finish and begin, and then picks
// a shape by leg type. Angle helpers turn compass courses in tenths of a degree into the
// counter-clockwise screen angles that MapDrawArc takes, and distances become pixels through the
// ratio of window radius to range. Great-circle drawing goes through one helper, which keeps the
// count that navmapTakeLegPieceCount hands out.
thread_local uint32_t t_pieces = 0;

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr int32_t kProcTurnRadius = 127;   // the procedure turn keeps the map page's scale

int16_t pointType(const uint8_t* ref) { return readLeS16(ref + kWptType); }
Semicircle pointLat(const uint8_t* ref) { return readLeS32(ref + kWptLatitude); }
Semicircle pointLon(const uint8_t* ref) { return readLeS32(ref + kWptLongitude); }

// Limits the stored count, so the loops and the pieces[n - 1] lookups never go beyond
// kTransitionPieces.
uint8_t pieceCount(const LegTransition& t)
{
    return std::min<uint8_t>(t.pieceCount, static_cast<uint8_t>(kTransitionPieces));
}

// Kinds that are not drawn still move the leg's end points in navmapDrawLeg.
bool drawsTransition(int32_t kind)
{
    return kind != TRANSITION_ENTRY && kind != TRANSITION_DISCO && kind != TRANSITION_PNAV;
}

int32_t windowRadius()
{
    int32_t r = 0;
    MapGetRadius(&r);
    return r;
}

// Guards the divisions by the range; a range that is not a number fails the first comparison.
bool usableRange(double mapRange) { return mapRange > 0.0 && std::isfinite(mapRange); }

// 5 NM at a 10 NM range and a 100-pixel radius gives 50 pixels. Callers check usableRange first.
float pixelsOf(double nm, double mapRange) { return static_cast<float>(nm / mapRange * windowRadius()); }

void greatCircle(DisplayContext* dc, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                 const PenStyle& pen, double mapRange)
{
    t_pieces += static_cast<uint32_t>(MapDrawGcSegmentSemi(dc, lat1, lon1, lat2, lon2, pen, mapRange));
}

MapPoint project(Semicircle lat, Semicircle lon)
{
    MapPoint p;
    MapProjectF(p, MapLatDegrees(lat), MapLonDegrees(lon));
    return p;
}

// Floor rather than truncation keeps rounding even across zero for points left of or above the
// window: -2.6 gives -3.
int32_t px(double v) { return TruncToInt32(std::floor(v + 0.5)); }

// A screen line from p along `angleDeg` (clockwise from up) for `length` pixels.
void rayFrom(DisplayContext* dc, const MapPoint& p, double angleDeg, double length, const PenStyle& pen)
{
    const double a = angleDeg * kDegToRad;
    gfxDrawLine(dc, px(p.x), px(p.y), px(p.x + std::sin(a) * length), px(p.y - std::cos(a) * length), pen);
}

}  // namespace

// Takes out one turn only: 500 gives 140, 1060 gives 700, and 360 itself or a negative angle is
// left alone. The angle formulas here add 360 beforehand to keep their results from going
// negative.
float navmapNormAngle(float angle) { return angle > 360.0f ? angle - 360.0f : angle; }

// The low 15 bits hold tenths of a degree. With the top bit set the course is used as stored;
// otherwise the variation comes off, so 900 with magVar 50 gives 85.0.
double navmapAdjustedCourse(const NavLeg& leg)
{
    const double course = (leg.course & 0x7FFFu) / 10.0;
    return (leg.course & 0x8000u) ? course : course - leg.magVar / 10.0;
}

// The radial has no flag of its own and follows the top bit of the course.
double navmapAdjustedTheta(const NavLeg& leg)
{
    const double theta = leg.radial / 10.0;
    return (leg.course & 0x8000u) ? theta : theta - leg.magVar / 10.0;
}

// Works back from the end course, where the aircraft sits abeam the turn centre: on its right in a
// left turn, on its left in a right turn. Arcs run counter-clockwise, so in a right turn `start`
// is where the turn finishes. A right turn of 90 degrees ending on 090 with no rotation gives 90
// to 180. When the result is false, neither output is written.
bool navmapTurnArcAngles(int32_t direction, int32_t courseTenths, int32_t turnTenths, float rotation, float* start,
                         float* end)
{
    const float course = courseTenths / 10.0f, turn = turnTenths / 10.0f;
    if (direction == 1) {
        *end = 360.0f - course + rotation + 360.0f;
        *start = *end - turn;
    } else if (direction == 2) {
        *start = 180.0f - course + rotation + 360.0f;
        *end = *start + turn;
    } else {
        return false;
    }
    *start = navmapNormAngle(*start);
    *end = navmapNormAngle(*end);
    return true;
}

// The change comes from the raw tenths, since variation would shift both values alike and cancel
// out. On an RF leg course and radial act as track directions, so the angles lie abeam the course;
// on the other arc they are bearings from the centre, turned into screen angles as 90 minus the
// bearing.
void navmapArcLegAngles(const NavLeg& leg, float rotation, float* start, float* end, int32_t* change)
{
    const int32_t course = leg.course & 0x7FFF, theta = leg.radial;
    const double adjCourse = navmapAdjustedCourse(leg), adjTheta = navmapAdjustedTheta(leg);
    const bool left = (leg.flags & 3u) == 1u;
    double s = 0.0, e = 0.0;
    int32_t c = 0;
    if (leg.type == LEG_RF) {
        if (!left) {
            // The added 3600 carries the change through north: radial 3500 to course 100 is 200
            // tenths. Equal values give 0 here.
            c = course - theta + (course < theta ? 3600 : 0);
            s = 180.0 - adjCourse + rotation + 360.0;
            e = s + c / 10.0;
        } else {
            c = theta - course + (theta < course ? 3600 : 0);
            e = 360.0 - adjCourse + rotation + 360.0;
            s = e - c / 10.0 + 360.0;
        }
    } else if (!left) {
        // Flown clockwise from the course value to the radial, so the counter-clockwise arc starts
        // at the radial. Course 3500 and radial 200 give 300 tenths; equal values give a full
        // 3600, unlike the RF case.
        c = theta - course + (course >= theta ? 3600 : 0);
        s = 90.0 - adjTheta + rotation + 360.0;
        e = 90.0 - adjCourse + rotation + 360.0;
    } else {
        c = course - theta + (theta >= course ? 3600 : 0);
        s = 90.0 - adjCourse + rotation + 360.0;
        e = 90.0 - adjTheta + rotation + 360.0;
    }
    *start = navmapNormAngle(static_cast<float>(s));
    *end = navmapNormAngle(static_cast<float>(e));
    *change = c;
}

void navmapDrawLegConnection(DisplayContext* dc, const PenStyle& pen, const LegTransition& transition,
                             double mapRange, float rotation)
{
    const uint8_t n = pieceCount(transition);
    if (n == 0 || !usableRange(mapRange)) return;
    // A working copy, so dashing can be switched on and off without touching the caller's pen.
    PenStyle p = pen;
    if (pointType(transition.pieces[0].endPoint) == kPointComputed) {
        p.mode = kPenPatterned;
        p.pattern = 1;
        // Reset once before the loop, so the pattern is not restarted at each piece.
        gfxResetLinePattern();
    }
    for (uint8_t k = 0; k < n; ++k) {
        const PathSegment& s = transition.pieces[k];
        // Nothing switches the pattern back on, so later pieces stay solid even if they end at
        // computed points.
        if (pointType(s.endPoint) != kPointComputed && (p.mode & kPenPatterned)) p.mode = 0;
        const Semicircle sLat = pointLat(s.startPoint), sLon = pointLon(s.startPoint);
        const Semicircle eLat = pointLat(s.endPoint), eLon = pointLon(s.endPoint);
        if (s.connection == 10) {
            const int32_t direction = static_cast<int32_t>(s.turnFlags & 3u);
            if (direction == 3) {
                G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER.");
                continue;
            }
            float a0 = 0.0f, a1 = 0.0f;
            // Directions other than 1 and 2 stop here, and only this piece is skipped.
            if (!navmapTurnArcAngles(direction, s.endCourse, s.turnAngle, rotation, &a0, &a1)) continue;
            const float radius = pixelsOf(s.radius, mapRange);
            MapPoint centre;
            if (!MapArcCentre(sLat, sLon, eLat, eLon, radius, direction, s.turnAngle, &centre)) continue;
            MapDrawArc(dc, TruncToInt32(centre.x), TruncToInt32(centre.y), a0, a1, radius, p);
        } else if (s.connection == 11) {
            if (p.mode & kPenPatterned) {
                const MapPoint a = project(sLat, sLon), b = project(eLat, eLon);
                // 64-bit because the limit of 2,500,000,000 is already beyond a 32-bit signed
                // integer, and close zoom can put the ends far outside the window.
                const int64_t dx = static_cast<int64_t>(px(b.x)) - px(a.x);
                const int64_t dy = static_cast<int64_t>(px(b.y)) - px(a.y);
                if (dx * dx + dy * dy < kStippleLimitSquared) gfxDrawLine(dc, px(a.x), px(a.y), px(b.x), px(b.y), p);
            } else {
                greatCircle(dc, sLat, sLon, eLat, eLon, p, mapRange);
            }
        } else {
            G2_CHECK(true, REPORT_WARNING, "F000", "Unexpected leg connection type:%d", static_cast<int>(s.connection));
        }
    }
}

void navmapDrawArcLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange, float rotation)
{
    if (!usableRange(mapRange)) return;
    // An RF leg takes its radius in NM from the first exit piece; the other arc uses the DME
    // distance in tenths.
    const double nm = leg.type == LEG_RF ? static_cast<double>(leg.exit.pieces[0].radius) : leg.dmeDistance / 10.0;
    const float radius = pixelsOf(nm, mapRange);
    float start = 0.0f, end = 0.0f;
    int32_t change = 0;
    navmapArcLegAngles(leg, rotation, &start, &end, &change);
    // Any value but 1 counts as a right turn, matching the choice made in navmapArcLegAngles.
    const int32_t direction = (leg.flags & 3u) == 1u ? 1 : 2;
    MapPoint centre;
    if (!MapArcCentre(pointLat(leg.from), pointLon(leg.from), pointLat(leg.to), pointLon(leg.to), radius, direction,
                      change, &centre)) {
        return;
    }
    MapDrawArc(dc, TruncToInt32(centre.x), TruncToInt32(centre.y), start, end, radius, pen);
}

void navmapDrawCourseToEdge(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange,
                            float rotation, const LegDrawPosition& present)
{
    if (!present.valid || !usableRange(mapRange)) return;
    PenStyle p = pen;
    p.mode = kPenPatterned;
    gfxResetLinePattern();
    const MapPoint from = project(present.lat, present.lon);
    if (leg.type == LEG_VA) {
        float distance = 0.0f, bearing = 0.0f;
        GeoDistBearingVincenty(present.lat, present.lon, pointLat(leg.to), pointLon(leg.to), distance, bearing);
        // At a 10 NM range the line stops at the fix up to 20 NM away; farther out it becomes the
        // open ray below.
        if (distance <= 2.0 * mapRange) {
            const MapPoint to = project(pointLat(leg.to), pointLon(leg.to));
            gfxDrawLine(dc, px(from.x), px(from.y), px(to.x), px(to.y), p);
            return;
        }
    }
    // A compass course minus the map's up bearing is the angle from screen up. Two window radii on
    // screen equal twice the range.
    rayFrom(dc, from, navmapAdjustedCourse(leg) - rotation, 2.0 * windowRadius(), p);
}

void navmapDrawExtendedLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange,
                           float rotation)
{
    if (!usableRange(mapRange)) return;
    greatCircle(dc, pointLat(leg.from), pointLon(leg.from), pointLat(leg.to), pointLon(leg.to), pen, mapRange);
    PenStyle p = pen;
    // Only the extension changes colour; the segment above is already drawn with the caller's pen.
    if (p.colour != 232) p.colour = 255;
    // 100 NM turned into pixels: at a 50 NM range and a radius of 127 the ray is 254 pixels long.
    // It is straight on screen, not a great circle.
    rayFrom(dc, project(pointLat(leg.to), pointLon(leg.to)), navmapAdjustedCourse(leg) - rotation,
            100.0 / mapRange * windowRadius(), p);
}

int32_t navmapDrawProcTurnArc(DisplayContext* dc, const NavLeg& leg, double mapRange, float rotation)
{
    const int32_t direction = static_cast<int32_t>(leg.flags & 3u);
    // The direction is returned even when nothing is drawn.
    if (!usableRange(mapRange)) return direction;
    const MapPoint centre = project(pointLat(leg.from), pointLon(leg.from));
    // The low 15 bits are hundredths of a NM: 500 at a 10 NM range gives 63.5 pixels, whatever the
    // window radius.
    const float radius = static_cast<float>((leg.legLength & 0x7FFFu) / 100.0 / mapRange * kProcTurnRadius);
    const float course = leg.entry.pieces[0].endCourse / 10.0f;
    float start = 0.0f, end = 0.0f;
    // A quarter circle about the fix with one end on the course bearing. It lies to the left of
    // the course here and to the right for direction 1: course 090 with no rotation gives east
    // round to north here, south round to east there.
    if (direction != 1) {
        start = 90.0f - course + rotation + 360.0f;
        end = start + 90.0f;
    } else {
        end = 90.0f - course + rotation + 360.0f;
        start = end - 90.0f;
    }
    gfxResetLinePattern();
    MapDrawArc(dc, px(centre.x), px(centre.y), navmapNormAngle(start), navmapNormAngle(end), radius, kProcTurnPen);
    return direction;
}

void navmapDrawLeg(DisplayContext* dc, const NavLeg& leg, const PenStyle& pen, double mapRange, int32_t isActive,
                   float rotation, const LegDrawPosition& present)
{
    Semicircle sLat = pointLat(leg.from), sLon = pointLon(leg.from);
    Semicircle eLat = pointLat(leg.to), eLon = pointLon(leg.to);
    if (const uint8_t n = pieceCount(leg.entry); n != 0) {
        const int32_t kind = leg.entry.kind;
        // A fly-by entry is drawn only for the active leg; the exit below has no such condition.
        if (drawsTransition(kind) && !(kind == TRANSITION_FLYBY && !isActive)) {
            navmapDrawLegConnection(dc, pen, leg.entry, mapRange, rotation);
        }
        // Runs whether or not the transition was drawn, so the leg starts where the last entry
        // piece ends.
        sLat = pointLat(leg.entry.pieces[n - 1].endPoint);
        sLon = pointLon(leg.entry.pieces[n - 1].endPoint);
    }
    if (pieceCount(leg.exit) != 0) {
        if (drawsTransition(leg.exit.kind)) navmapDrawLegConnection(dc, pen, leg.exit, mapRange, rotation);
        // The leg stops where the first exit piece begins, leaving the turn to the transition.
        eLat = pointLat(leg.exit.pieces[0].startPoint);
        eLon = pointLon(leg.exit.pieces[0].startPoint);
    }
    switch (leg.type) {
    // Arcs are computed from the leg's own fixes and ignore the shortened ends.
    case LEG_AF:
    case LEG_RF: navmapDrawArcLeg(dc, leg, pen, mapRange, rotation); break;
    case LEG_VA:
    case LEG_VM:
        if (isActive) navmapDrawCourseToEdge(dc, leg, pen, mapRange, rotation, present);
        else greatCircle(dc, sLat, sLon, eLat, eLon, pen, mapRange);
        break;
    case LEG_CD:
    case LEG_CI:
    case LEG_CR:
    case LEG_FA:
    case LEG_FC:
    case LEG_FD: G2_CHECK(true, REPORT_TRACE, "legs", "Pilot Nav Leg"); break;
    case LEG_VD:
    case LEG_VI:
    case LEG_VR:
        // Unless the leg is active and the position valid, these types draw no leg line, though
        // their transitions are already drawn.
        if (isActive && present.valid) {
            WaypointRef aircraft{};
            aircraft.lat = present.lat;
            aircraft.lon = present.lon;
            PenStyle p = pen;
            // The course goes over raw with its top bit, and the variation beside it, so no
            // adjustment is made here.
            MapDrawCourseLine(dc, static_cast<int16_t>(leg.course), leg.magVar, aircraft, rotation, p);
        }
        break;
    case LEG_BK: break;
    case LEG_OB: navmapDrawExtendedLeg(dc, leg, pen, mapRange, rotation); break;
    case LEG_PI:
        // The straight segment is drawn for every PI leg; the arc is added only when it is active.
        greatCircle(dc, sLat, sLon, eLat, eLon, pen, mapRange);
        if (isActive) navmapDrawProcTurnArc(dc, leg, mapRange, rotation);
        break;
    default: greatCircle(dc, sLat, sLon, eLat, eLon, pen, mapRange); break;
    }
}

// Reading clears the count, so a second call with no drawing between returns 0. Only greatCircle
// adds to it; arcs, dashed transition pieces and rays do not.
uint32_t navmapTakeLegPieceCount()
{
    const uint32_t n = t_pieces;
    t_pieces = 0;
    return n;
}
