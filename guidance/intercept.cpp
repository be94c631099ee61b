// Intercepts, arc joins, holds and procedure turns (see intercept.h). No state.
#include "intercept.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geo.h"
#include "numutil.h"
#include "pathpoint.h"
#include "turngeom.h"

namespace {

// Dividing a change in degrees by this gives half of it in radians, ready for a half-angle
// tangent: 90 / 114.59 is 0.785, whose tangent is 1.
constexpr double kDegreesPerHalfRadian = 114.59155902616465;   // degrees of a change per radian of its half
// A join that changes course by more than this is computed with kSteepJoinChange instead and ends
// up marked steep with no pieces. The steep value sits just above the limit so that the second
// comparison with the limit still succeeds.
constexpr double kMaxJoinChange = 120.0;
constexpr double kSteepJoinChange = 120.1;
// The arc's DME distance is kept in tenths of a mile: a fix within a tenth of it lies on the arc.
constexpr double kOnArcNm = 0.1;
// Three miles of path for each 1000 ft to lose, so 3000 ft asks for 9 nm.
constexpr double kDescentNmPerFoot = 3.0 / 1000.0;
// Nautical miles kept back from the leg's own limit: a limit of 10 nm leaves 9 nm for the
// procedure turn.
constexpr double kProcTurnLimitMargin = 1.0;
constexpr double kProcTurnShrink = 2.5;
constexpr double kOneMinuteDivisor = 600.0;       // tenths of a knot to nm per minute

void clearPiece(PathSegment& piece) { std::memset(&piece, 0, sizeof piece); }

}  // namespace

// The spherical law of cosines gives the third angle, and atan2 then gives the two unknown sides.
// The folded angles are written back because ComputeInterceptTurn adds them up afterwards. Folding
// loses the side on which an angle opens, so the caller must pass courses that point towards the
// meeting point; otherwise a distance is still returned, but for the mirrored triangle.
float SolveSphericalTriangle(uint32_t& beta, float a, uint32_t& gamma, float& c)
{
    PathTrace("PATH", "IN: angle_B %u angle_C %u", beta, gamma);
    beta %= 3600;
    // The larger of the two angles between the lines is replaced by the smaller one: 3150 becomes
    // 450.
    if (beta > 1800) beta = 3600 - beta;
    gamma %= 3600;
    if (gamma > 1800) gamma = 3600 - gamma;
    float b = 0.0f;
    // With no angle at the gamma corner, or a straight one at the beta corner, the third corner is
    // put on the beta corner: b is the whole of side a and c is zero.
    if (gamma == 0 || beta == 1800) {
        b = a;
        c = 0.0f;
    } else {
        const double ar = GeoArcFromNm(a);
        const double B = RadiansOfTenths(static_cast<int32_t>(beta));
        const double C = RadiansOfTenths(static_cast<int32_t>(gamma));
        double ca = -std::cos(B) * std::cos(C) + std::sin(B) * std::sin(C) * std::cos(ar);
        // Rounding can carry the cosine slightly past 1, where acos would return NaN and spoil
        // both sides.
        if (ca > 1.0) ca = 1.0;
        if (ca < -1.0) ca = -1.0;
        const double alpha = std::acos(ca);
        // Both sides share this numerator. The sine of alpha cancels out of each ratio, so a
        // nearly flat triangle needs no division by a value close to zero.
        const double n = std::sin(ar) * std::sin(B) * std::sin(C);
        b = static_cast<float>(GeoNmFromArc(std::atan2(n, std::cos(B) + std::cos(alpha) * std::cos(C))));
        c = static_cast<float>(GeoNmFromArc(std::atan2(n, std::cos(C) + std::cos(alpha) * std::cos(B))));
    }
    PathTrace("PATH", "angle_B %u side_a %5.2f angle_C %u side_b %5.2f side_c %5.2f", beta, a, gamma, b, c);
    return b;
}

// Builds the triangle on the line between the two points, with beta at point 1 and gamma at point
// 2. The point found lies forward along course 1 by distance1. A caller whose lines meet behind a
// point must reverse that course first, as ComputeArcJoin does.
int32_t ComputeCourseIntersection(Semicircle lat1, Semicircle lon1, uint16_t course1, Semicircle lat2,
                                  Semicircle lon2, uint16_t course2, Semicircle& lat, Semicircle& lon,
                                  float& distance1, float& distance2)
{
    float rng = 0.0f, b = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, rng, b);
    const int32_t b10 = TenthsOfRadians(b);
    // The added whole turns keep the unsigned values from wrapping below zero, which would break
    // the later reduction by 3600. With point 2 due east (900), course 1 at 450 and course 2 at
    // 3150, beta and gamma both come to 3150 and fold to 450: the courses meet at a right angle,
    // midway between the points.
    uint32_t beta = static_cast<uint32_t>(course1 - b10 + 3600);
    uint32_t gamma = static_cast<uint32_t>(9000 - (course2 - b10 + 3600));
    PathTrace("PATH", "RNG: %5.2f, BRG:%d B:%u, C:%u\r\n", rng, b10, beta, gamma);
    float c = 0.0f;
    // The side opposite the angle at point 1 runs from point 2 to the intersection, so the return
    // value is distance2 and the side handed back in c is distance1.
    distance2 = SolveSphericalTriangle(beta, rng, gamma, c);
    distance1 = c;
    PathDestination(lat1, lon1, c, RadiansOfTenths(course1), lat, lon);
    return 1;
}

// Tries combinations of turn direction and side of the course, up to four, or two when the caller
// gives the direction. It takes the first whose triangle of turn end, fix and intercept closes at
// `angle`. The outputs are written after that search, so on a return of 0 they are as they came
// in, and buildCourseToFix can then fill the same piece with a direct turn.
int32_t ComputeInterceptTurn(Semicircle lat, Semicircle lon, Semicircle fixLat, Semicircle fixLon,
                             uint16_t track, float radius, uint16_t course, uint16_t angle, int32_t direction,
                             PathSegment& piece, float& distance, Semicircle& interceptLat,
                             Semicircle& interceptLon)
{
    PathTrace("NAV3", "Radius: %5.2f", radius);
    // The test is negated so that a NaN radius is replaced as well as a tiny, zero or negative
    // one.
    if (!(radius >= 0.01f)) radius = 0.01f;
    const bool given = direction != kTurnNone;
    if (!given) direction = WrapCourseChange(course - track) < 0 ? kTurnLeft : kTurnRight;

    int32_t heading = 0;   // tenths of a degree, not reduced
    double endDir = 0.0;   // degrees from the centre to the end of the turn
    Semicircle mLat = 0, mLon = 0;
    float z = 0.0f;        // azimuth from the centre back to the start, radians
    bool headingRight = false;   // the heading lies clockwise of the course
    auto setHeading = [&](bool onRightSide) {
        headingRight = onRightSide;
        heading = onRightSide ? course + 10 * angle : course - 10 * angle;
        // From the centre, the end of a right turn lies 90 degrees left of the final heading, and
        // that of a left turn 90 degrees right of it. For a right turn onto course 900 at 45
        // degrees, heading is 1350 and endDir is 45.0.
        endDir = direction == kTurnRight ? (heading - 900) / 10.0 : (heading + 900) / 10.0;
        if (endDir < 0.0) endDir += 360.0;
        else if (endDir >= 360.0) endDir -= 360.0;
    };
    auto setCentre = [&]() {
        const int32_t toCentre = Mod3600(track + (direction == kTurnRight ? 900 : 2700));
        // A right turn is first tried onto the heading clockwise of the course, a left turn onto
        // the one counter-clockwise of it.
        setHeading(direction == kTurnRight);
        PathTrace("NAV3", "track: %d crsToCtr: %d  TurnDir: %d course: %d crsToEnd %5.2f\r\n", track, toCentre,
                  direction, course, endDir);
        PathDestination(lat, lon, radius, RadiansOfTenths(toCentre), mLat, mLon, &z);
    };
    setCentre();

    Semicircle eLat = 0, eLon = 0;
    float d = 0.0f, t = 0.0f;
    for (int attempt = 0;; ++attempt) {
        const double zDeg = z * kDegreesPerRadian;
        // The sweep of the turn in whole degrees, measured the way the turn goes and brought into
        // 0..359.
        int32_t r = TruncToInt32(direction == kTurnRight ? endDir - zDeg : zDeg - endDir);
        r = ((r % 360) + 360) % 360;
        uint32_t beta = 0, gamma = 0;
        // A turn of half a circle or more is tried only when its direction was given. When it is
        // skipped, beta and gamma stay 0, the third angle comes to 180 and the candidate is
        // rejected for an intercept angle such as 45.
        if (std::abs(r) < 180 || given) {
            float w = 0.0f;
            PathDestination(mLat, mLon, radius, endDir * kRadiansPerDegree, eLat, eLon);
            GeoDistBearing(eLat, eLon, fixLat, fixLon, d, w);
            const int32_t w10 = TenthsOfRadians(w);
            // beta is the angle at the turn's end between its heading and the fix; gamma is the
            // angle at the fix between the course and the line back to the turn's end.
            beta = static_cast<uint32_t>(Mod3600(std::abs(heading + 3600 - w10)));
            gamma = static_cast<uint32_t>(Mod3600(std::abs(5400 - (course - w10))));
            PathTrace("NAV3", "angle_b: %u  angle_c: %u intCrs:%d brg:%5.2f", beta, gamma, course, w);
            float c = 0.0f;
            t = SolveSphericalTriangle(beta, d, gamma, c);
            PathTrace("NAV3", "intcptRange: %5.2f  dist_c: %5.2f", t, c);
        }
        // The flat angle sum stands in for the third angle, with half a degree of rounding. On
        // course 900 and heading 1350 with the fix due south, beta is 450 and gamma 900, so 1805 -
        // 1350 = 455, which divides to 45 and is accepted. If the intercept would fall before the
        // fix, the folded angles no longer fit and the candidate fails.
        const int32_t third = 1805 - static_cast<int32_t>(beta) - static_cast<int32_t>(gamma);
        if (third >= 0 && third / 10 == angle) break;
        const int32_t n = attempt + 1;
        if (n == 1 || n == 3) {
            // The heading on the other side of the course.
            setHeading(!headingRight);
            PathTrace("NAV3", "track: %d crsToCtr: %d  TurnDir: %d course: %d crsToEnd %5.2f\r\n", track,
                      Mod3600(track + (direction == kTurnRight ? 900 : 2700)), direction, course, endDir);
        } else if (n == 2 && !given) {
            // Subtracting from 3 swaps left and right. The centre depends on the turn direction,
            // so it has to be placed again here, whereas changing the heading side leaves it where
            // it is.
            direction = 3 - direction;
            setCentre();
        } else {
            PathTrace("NAV3", "NOT ON INTERCEPT");
            return 0;
        }
    }

    // t runs from the fix forward along the course, so the intercept lies beyond the fix.
    PathDestination(fixLat, fixLon, t, RadiansOfTenths(course), interceptLat, interceptLon);
    PathTrace("NAV3", "ICPT Lat %d Lon %d", static_cast<int>(interceptLat), static_cast<int>(interceptLon));
    double theta = direction == kTurnRight ? endDir * kRadiansPerDegree - z : z - endDir * kRadiansPerDegree;
    // Brings the sweep back to a positive angle when the turn passes north: a right turn from
    // azimuth 350 to 45 gives -305, then 55 degrees.
    if (theta < 0.0) theta += kTwoPi;
    piece.connection = kConnectArc;
    piece.builtFlags |= 1u;
    SetPieceDirection(piece, direction);
    SetPointPosition(piece.centre, mLat, mLon);
    SetPointPosition(piece.startPoint, lat, lon);
    SetPointPosition(piece.endPoint, eLat, eLon);
    piece.radius = radius;
    piece.length = static_cast<float>(theta * radius);
    piece.turnAngle = static_cast<int16_t>(std::abs(TruncToInt32(theta * kDegreesPerRadian * 10.0 + 0.5)));
    piece.endCourse = static_cast<int16_t>(Mod3600(heading));
    // This is the range from the end of the turn to the fix, not to the intercept point.
    distance = d;
    PathTrace("NAV3", "crsEnd: %5.2f  crsStart: %5.2f  Theta: %5.2f Dist: %5.2f  Radius: %5.2f TrkCh: %d", endDir,
              z * kDegreesPerRadian, theta, d, radius, piece.turnAngle);
    return 1;
}

// Finds a circle that touches both the straight course and the arc's tangent at a point P1 set off
// along the arc by the anticipation. The `radius` argument goes no further than the trace; the
// radius stored comes from the tangent length found here. If the geometry does not work out, the
// result is a zero-radius piece at the fix, still of kind fly-by.
void ComputeArcJoin(Semicircle fixLat, Semicircle fixLon, float radius, float anticipation, int32_t joining,
                    uint16_t course, const NavLeg& arc, LegTransition& transition)
{
    int32_t direction = static_cast<int32_t>(arc.flags & 3u);
    int32_t q = course;
    // The arc's centre, radius and the radial of the end joined: a DME arc's about its navaid at its
    // DME distance, a radius-to-fix leg's about its centre through its fix.
    const bool dmeArc = arc.type == LEG_AF;
    const uint8_t* centre = dmeArc ? arc.navaid : arc.arcCentre;
    const int32_t radial = ArcLegRadial(arc, !joining);
    // Leaving the arc is solved as joining it flown backwards: turn direction and course are both
    // reversed, and the ends are swapped back when the piece is filled.
    if (!joining) {
        direction = 3 - direction;
        q = Mod3600(q + 1800);
        PathTrace("NAV4", "OFF arc: %d turn: %d course: %d\r\n", radial, direction, q);
    } else {
        PathTrace("NAV4", "ON arc: %d turn: %d course: %d\r\n", radial, direction, q);
    }
    const bool right = direction == kTurnRight;
    const double dme = dmeArc ? arc.dmeDistance / 10.0 : PointDistance(centre, arc.to);
    // The angle at the centre that the anticipation covers: 1 nm on a 10 nm arc gives about 5.7
    // degrees, so a right-hand arc joined at radial 900 has P1 near 957 and a course there near
    // 1857.
    const double theta = std::atan2(anticipation, dme);
    const double radialAngle = right ? RadiansOfTenths(radial) + theta : RadiansOfTenths(radial) - theta;
    const int32_t tangent = Mod3600(radial + (right ? 900 : 2700));
    Semicircle p1Lat = 0, p1Lon = 0;
    PathDestination(PointLat(centre), PointLon(centre), dme, radialAngle, p1Lat, p1Lon);
    const int32_t courseAtP1 = Mod3600(TenthsOfRadians(radialAngle) + (right ? 900 : 2700));
    PathTrace("NAV4", "theta: %5.2f crsToEnd: %5.2f endCourse: %d  radius:%5.2f\r\n", theta, radialAngle, courseAtP1,
              radius);
    const int32_t c1 = WrapCourseChange(courseAtP1 - q);
    const int32_t c2 = WrapCourseChange(tangent - q);
    int32_t offset = 1800;
    // The triangle solver measures forward from the fix. If the turn goes the same way as the arc,
    // the lines meet past the fix; if it goes the other way, they meet before it, and the course
    // must be reversed to point there. `offset` remembers which case applied.
    if ((right && c1 < 0) || (!right && c1 > 0)) {
        q = Mod3600(q + 1800);
        offset = 0;
    }
    Semicircle xLat = 0, xLon = 0;
    float d1 = 0.0f, d2 = 0.0f;
    ComputeCourseIntersection(p1Lat, p1Lon, static_cast<uint16_t>(Mod3600(courseAtP1 + 1800)), fixLat, fixLon,
                              static_cast<uint16_t>(q), xLat, xLon, d1, d2);
    PathTrace("NAV4", "Dist1: %5.2f, Dist2: %5.2f\r\n", d1, d2);

    // The turn is placed as if the fix lay on the arc; a fix off it puts the course intersection
    // tens of miles away or on the far side of the earth.
    float fixDme = 0.0f, fixBearing = 0.0f;
    GeoDistBearing(PointLat(centre), PointLon(centre), fixLat, fixLon, fixDme, fixBearing);
    const bool onArc = std::fabs(fixDme - dme) <= kOnArcNm;

    PathSegment& piece = transition.pieces[0];
    transition.pieceCount = 1;
    transition.kind = TRANSITION_FLYBY;
    piece.connection = kConnectArc;
    // Besides a fix off the arc, this turns away course changes under 5 degrees, a tangent length
    // under 0.03 nm, and a change that has opposite signs at P1 and at the fix, for which no one
    // turn fits.
    if (!onArc || std::abs(c1) < 50 || d1 < 0.03f || std::abs(c2) < 50 || (c1 < 0) != (c2 < 0)) {
        PathTrace("NAV4", "INTCPT NOT OK %d  TrkCh:%d pt1Dist%5.2f TrkChAtFix:%d\r\n", c1, c1, d1, c2);
        const Semicircle lat = joining ? fixLat : PointLat(arc.to);
        const Semicircle lon = joining ? fixLon : PointLon(arc.to);
        // Flown over the fix: the piece keeps the course after the fix and the turn onto it,
        // which the guidance steers and sequences by.
        const int32_t before = joining ? course : Mod3600(tangent + 1800);
        // When leaving, `tangent` was computed for the reversed arc, so `before` adds half a turn
        // to get the course really flown at the arc's end, and `after` is the straight course as
        // passed in.
        const int32_t after = joining ? tangent : course;
        int16_t change = static_cast<int16_t>(WrapCourseChange(after - before));
        int32_t turn = kTurnNone;
        NormalizeTrackChange(change, turn);
        SetPieceDirection(piece, turn);
        piece.endCourse = static_cast<int16_t>(after);
        piece.radius = 0.0f;
        piece.anticipation = 0;
        // A fixed 90.0 degrees, whatever the real change; the change computed above serves to find
        // the turn direction.
        piece.turnAngle = 900;
        SetPointPosition(piece.startPoint, lat, lon);
        SetPointPosition(piece.endPoint, lat, lon);
        SetPointPosition(piece.centre, lat, lon);
        return;
    }
    Semicircle qLat = 0, qLon = 0;
    // Tangents from one point to a circle are equal, so the other touching point lies d1 back from
    // the intersection. Adding `offset` undoes any reversal of q, so the direction is the same in
    // both cases.
    PathDestination(xLat, xLon, d1, RadiansOfTenths(Mod3600(q + offset)), qLat, qLon);
    double dt = std::abs(c1) / 10.0;
    if (dt > kMaxJoinChange) dt = kSteepJoinChange;
    // The radius that fits tangents of length d1: for d1 of 1 nm, a 90 degree change gives 1.0 nm
    // and a 60 degree change gives 1.73 nm.
    const double r = d1 / std::tan(dt / kDegreesPerHalfRadian);
    const int32_t turn = c1 < 1 ? kTurnLeft : kTurnRight;
    // The offset term cancels a reversed q here too, leaving the direction square to the course as
    // flown, on the side of the turn.
    const int32_t toCentre = Mod3600(q + (c1 < 1 ? 2700 : 900) + 1800 - offset);
    Semicircle cLat = 0, cLon = 0;
    PathDestination(qLat, qLon, r, RadiansOfTenths(toCentre), cLat, cLon);
    piece.radius = static_cast<float>(r);
    // Kept in hundredths of a mile: 1.25 nm is stored as 125.
    piece.anticipation = TruncToInt16(d1 * 100.0 + 0.5);
    piece.turnAngle = static_cast<int16_t>(std::abs(c1));
    SetPointPosition(piece.centre, cLat, cLon);
    if (joining) {
        SetPieceDirection(piece, turn);
        SetPointPosition(piece.endPoint, p1Lat, p1Lon);
        SetPointPosition(piece.startPoint, qLat, qLon);
        piece.endCourse = static_cast<int16_t>(courseAtP1);
    } else {
        // The solution ran backwards along the path, so flying it forwards swaps the end points
        // and the turn direction.
        SetPieceDirection(piece, 3 - turn);
        SetPointPosition(piece.endPoint, qLat, qLon);
        SetPointPosition(piece.startPoint, p1Lat, p1Lon);
        piece.endCourse = static_cast<int16_t>(course);
    }
    // The geometry stays in the piece, but a count of zero keeps a steep join from being presented
    // as a turn to fly.
    if (dt > kMaxJoinChange) {
        PathTrace("NAV4", "Steep Turn\r\n");
        transition.kind = TRANSITION_STEEP;
        transition.pieceCount = 0;
    }
    PathTrace("NAV4", "Turn :%d Course: %d\r\n", PieceDirection(piece), piece.endCourse);
}

// Sets a turn centre abeam the fix and another abeam the point one leg length back, then measures
// the outbound straight between the outer edges of the two circles. The pieces run in flying order
// from the fix back to it, and the transition's earlier pieces are cleared first, so nothing may
// be kept in them across this call.
void ComputeHoldPattern(Semicircle fixLat, Semicircle fixLon, uint16_t inbound, float radius1, float radius2,
                        int32_t direction, float legLength, LegTransition& transition)
{
    const bool right = direction == kTurnRight;
    const int32_t c = Mod3600(inbound);
    const int32_t outbound = Mod3600(c + 1800);
    const int32_t toCentre = Mod3600(c + (right ? 900 : 2700));
    PathTrace("NAV", "course: %d crsToCtr: %d  TurnDir: %d\r\n", c, toCentre, direction);
    Semicircle c1Lat = 0, c1Lon = 0, p2Lat = 0, p2Lon = 0, c2Lat = 0, c2Lon = 0;
    PathDestination(fixLat, fixLon, radius1, RadiansOfTenths(toCentre), c1Lat, c1Lon);
    PathDestination(fixLat, fixLon, legLength, RadiansOfTenths(outbound), p2Lat, p2Lon);
    PathDestination(p2Lat, p2Lon, radius2, RadiansOfTenths(toCentre), c2Lat, c2Lon);
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(c2Lat, c2Lon, c1Lat, c1Lon, d, b);
    const int32_t k = TenthsOfRadians(b);
    // Square to the line of centres, on the side away from the inbound course. For a right-hand
    // hold inbound 900, the line of centres runs 900 and this is 1800.
    const int32_t tdir = Mod3600(k + (right ? 900 : 2700));
    Semicircle e1Lat = 0, e1Lon = 0, e2Lat = 0, e2Lon = 0;
    PathDestination(c1Lat, c1Lon, radius1, RadiansOfTenths(tdir), e1Lat, e1Lon);
    PathDestination(c2Lat, c2Lon, radius2, RadiansOfTenths(tdir), e2Lat, e2Lon);
    GeoDistBearing(e1Lat, e1Lon, e2Lat, e2Lon, d, b);
    const int32_t u = Mod3600(TenthsOfRadians(b));
    // The sweep of the first turn, measured the way it goes. Inbound 900 with outbound 2700 gives
    // 1800 to the right; the second turn takes the remainder to 3600, so the two together make a
    // full circle.
    const int32_t a = right ? Mod3600(u + 3600 - c) : Mod3600(c + 3600 - u);

    for (PathSegment& p : transition.pieces) clearPiece(p);
    PathSegment* p = transition.pieces;
    for (int i = 0; i < 4; ++i) p[i].builtFlags |= 1u;
    p[0].connection = kConnectArc;
    SetPieceDirection(p[0], direction);
    SetPointPosition(p[0].centre, c1Lat, c1Lon);
    SetPointPosition(p[0].startPoint, fixLat, fixLon);
    SetPointPosition(p[0].endPoint, e1Lat, e1Lon);
    p[0].radius = radius1;
    p[0].endCourse = static_cast<int16_t>(u);
    p[0].turnAngle = static_cast<int16_t>(a);
    p[0].length = static_cast<float>(a / 10.0 * 0.017453292 * radius1);

    p[1].connection = kConnectStraight;
    CopyPoint(p[1].startPoint, p[0].endPoint);
    SetPointPosition(p[1].endPoint, e2Lat, e2Lon);
    p[1].length = d;
    p[1].endCourse = static_cast<int16_t>(u);

    p[2].connection = kConnectArc;
    SetPieceDirection(p[2], direction);
    SetPointPosition(p[2].centre, c2Lat, c2Lon);
    CopyPoint(p[2].startPoint, p[1].endPoint);
    SetPointPosition(p[2].endPoint, p2Lat, p2Lon);
    p[2].radius = radius2;
    p[2].endCourse = static_cast<int16_t>(c);
    p[2].turnAngle = static_cast<int16_t>(3600 - a);
    p[2].length = static_cast<float>((3600 - a) / 10.0 * 0.017453292 * radius2);

    p[3].connection = kConnectStraight;
    CopyPoint(p[3].startPoint, p[2].endPoint);
    SetPointPosition(p[3].endPoint, fixLat, fixLon);
    p[3].length = legLength;
    p[3].endCourse = static_cast<int16_t>(c);

    transition.pieceCount = 4;
    transition.guidanceFlag = 1;
    transition.kind = TRANSITION_HOLD;
}

// Fills P's four exit pieces and the start of the following leg. The caller must have set the
// first piece's turn angle and end course beforehand, since the turn distance and the outbound
// point geometry are worked out from them. On return pi.to is the point where the first turn is
// placed, and next.from is where the inbound straight meets the outbound course again.
void ComputeProcTurn(NavLeg& pi, NavLeg& next, uint16_t outbound)
{
    const uint32_t speed = pi.planningSpeed;
    // One minute of flight at the planning speed: 1500 tenths of a knot gives 2.5 nm.
    double m = speed / kOneMinuteDivisor;
    float f = 0.0f, b = 0.0f;
    GeoDistBearing(PointLat(pi.from), PointLon(pi.from), PointLat(next.to), PointLon(next.to), f, b);
    const double piAlt = AltitudeFeet(pi.altitude);
    const double nextAlt = AltitudeFeet(next.altitude);
    const double h = piAlt > nextAlt ? (piAlt - nextAlt) * kDescentNmPerFoot : 0.0;
    // The outbound run is the largest of one minute's flight, the distance from the start to the
    // next leg's fix, and the descent distance. altitudeSet records that the descent decided it,
    // so that it can be given up first.
    const double farther = m > f ? m : f;
    double d = farther;
    const bool altitudeSet = d < h;
    if (altitudeSet) d = h;

    PathSegment& p0 = pi.exit.pieces[0];
    const int16_t a = p0.turnAngle;
    uint16_t bank = pi.exit.bank;
    float radius = 0.0f, y = 0.0f;
    ComputeTurnDistance(speed, bank, a, TruncToInt32(piAlt), pi.secondPhase, radius, y);
    pi.exit.bank = bank;
    double r = radius;
    double ant = y;
    double total = d + m + r;

    // The limit word has the units of a hold's leg length (tenths of a minute at the planning
    // speed, or hundredths of a nm). A limit of 0 is no limit.
    const double value = pi.legLength & 0x7FFF;
    const double limit = LegLengthNm(pi.legLength, speed) - kProcTurnLimitMargin;
    PathTrace("NAV5", "DistFix:%5.2f, 1Min:%5.2f, Alt:%5.2f, radius: %5.2f DistToTurn: %5.2f Max: %5.2f Bank:%d", f,
              m, h, r, d, limit, bank);
    if (value > 0.0 && limit > 0.0 && total > limit) {
        // When the whole turn exceeds the limit, the distance added for the descent is dropped
        // first; the rest is kept if it then fits.
        if (altitudeSet) total = farther + m + r;
        if (total <= limit) {
            d = farther;
        } else {
            // Otherwise the sizes are scaled to fill the limit: the run and the one-minute
            // straight take m each and the radius m / 2, together 2.5 m. A limit of 9 nm after the
            // margin gives 3.6 + 3.6 + 1.8.
            m = limit / kProcTurnShrink;
            r = m / 2.0;
            d = m;
        }
        // The anticipation must follow the new radius: with a of 450 and a radius of 1.8 nm it is
        // tan 22.5 degrees x 1.8, about 0.75 nm.
        ant = std::tan(a / (kDegreesPerHalfRadian * 10.0)) * r;
        PathTrace("NAV5", "Max exceeded: 1Min: %5.2f DistToTurn: %5.2f", m, d);
    }

    Semicircle tLat = 0, tLon = 0;
    PathDestination(PointLat(pi.from), PointLon(pi.from), d, RadiansOfTenths(outbound), tLat, tLon);
    SetPointLatLon(pi.to, tLat, tLon);
    pi.legDistance = TruncToInt32(d * 100.0 + 0.5);

    // A leg without a turn direction reverses to the right, as a turn arc of 180 degrees would.
    int32_t turn = static_cast<int32_t>(pi.flags & 3u);
    if (turn == kTurnNone) turn = kTurnRight;
    p0.connection = kConnectArc;
    // The first turn goes opposite to the reversal, so that the reversal brings the path back
    // towards the outbound course.
    SetPieceDirection(p0, 3 - turn);
    ComputeTurnPoints(tLat, tLon, static_cast<float>(r), static_cast<float>(ant), p0);

    PathSegment& p1 = pi.exit.pieces[1];
    p1.connection = kConnectStraight;
    SetPointPosition(p1.startPoint, PointLat(p0.endPoint), PointLon(p0.endPoint));
    Semicircle lat = 0, lon = 0;
    // The straight is laid out from the turn point itself rather than from the end of the first
    // arc, so the drawn piece is shorter than m when that arc has anticipation.
    PathDestination(tLat, tLon, m, RadiansOfTenths(p0.endCourse), lat, lon);
    SetPointPosition(p1.endPoint, lat, lon);
    p1.endCourse = p0.endCourse;
    p1.length = static_cast<float>(m);

    PathSegment& p2 = pi.exit.pieces[2];
    p2.connection = kConnectArc;
    ComputeTurnArc(PointLat(p1.endPoint), PointLon(p1.endPoint), static_cast<uint16_t>(Mod3600(p1.endCourse)),
                   static_cast<float>(r), static_cast<uint16_t>(Mod3600(p1.endCourse + 1800)), turn, p2);

    // The width of the turn over the outbound course; a turn of 0 or 180 degrees has no crossing
    // point, so the inbound straight then ends two radii out.
    const double s = std::sin(RadiansOfTenths(a));
    // The inbound straight runs parallel to the first one, two radii to the side, and so crosses
    // the outbound course at 2r / sin a from the turn point: a radius of 1.8 nm and 45 degrees
    // give 5.09 nm.
    const double w = std::fabs(s) > 1e-6 ? 2.0 * r / s : 2.0 * r;
    PathSegment& p3 = pi.exit.pieces[3];
    p3.connection = kConnectStraight;
    SetPointPosition(p3.startPoint, PointLat(p2.endPoint), PointLon(p2.endPoint));
    PathDestination(tLat, tLon, w, RadiansOfTenths(outbound), lat, lon);
    SetPointPosition(p3.endPoint, lat, lon);
    p3.endCourse = p2.endCourse;
    float len = 0.0f;
    GeoDistBearing(PointLat(p3.startPoint), PointLon(p3.startPoint), lat, lon, len, b);
    p3.length = len;
    PathTrace("NAV5", "Width: %5.2f TrkChange: %d Radius: %5.2f", w, a, r);

    pi.exit.pieceCount = 4;
    // The following leg now begins at that crossing, so its length has to be measured again from
    // there.
    SetPointLatLon(next.from, lat, lon);
    float nl = 0.0f;
    GeoDistBearing(lat, lon, PointLat(next.to), PointLon(next.to), nl, b);
    next.pathLength = nl;
}
