// Leg transitions by leg type: the step of the path definition builder that fixes one leg's
// computed ends, course words, distances, steering mode and transitions between its previous and
// next legs (declared in pathdef.h). Runs on the builder's caller's thread; no state.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "crosstrack.h"
#include "geo.h"
#include "intercept.h"
#include "numutil.h"
#include "pathdef.h"
#include "pathpoint.h"
#include "turngeom.h"

namespace {

// Replaces a planning speed of 0 before a rule runs, because the turn radii, and any leg length
// given as time, are derived from it.
constexpr uint32_t kDefaultPlanningSpeed = 1500;   // 150.0 kt
constexpr int32_t kDefaultCourseLegDistance = 3000;  // 30.00 nm
constexpr uint16_t kInterceptAngle = 45;
// A course start closer than this to the previous leg's end, in nm, is joined without an intercept
// turn, unless that leg ends at an altitude.
constexpr float kDirectJoinDistance = 0.35f;
// An entry arc shorter than this, in nm, does not move the altitude leg's points; the leg then
// stays at the previous leg's end.
constexpr float kMinAltitudeArc = 0.25f;
// 400 ft at 500 ft per nm, or 0.8 nm, used when the previous leg's flag does not allow the climb
// to be taken from the two altitudes.
constexpr double kDefaultClimb = 400.0 / 500.0;
constexpr double kClimbFeetPerNm = 500.0;
constexpr float kObsFarDistance = 30.0f;
constexpr int32_t kMaxObsDistance = 65535;         // the leg distance of an OBS leg is kept in 16 bits

int32_t legTurn(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }

void rangeBearing(const uint8_t* a, const uint8_t* b, float& d, int32_t& brg)
{
    // Mod3600 gives the callers a bearing they can compare and store directly in the course
    // fields.
    int16_t t = 0;
    LegRangeBearing(PointLat(a), PointLon(a), PointLat(b), PointLon(b), d, t);
    brg = Mod3600(t);
}

// The half is added before truncation, which rounds distances of zero or more: 7.126 nm becomes
// 713.
int32_t roundedHundredths(double nm) { return TruncToInt32(nm * 100.0 + 0.5); }

// The smaller angle between two courses, 0..1800.
int32_t courseGap(int32_t a, int32_t b)
{
    const int32_t d = Mod3600(a - b);
    return d > 1800 ? 3600 - d : d;
}

// Moves `nm` along `course` from the given point, so callers that want a point behind a fix add
// 1800 themselves. The sum may exceed 3600, since it is reduced here.
void placeBack(uint8_t* point, const uint8_t* from, double nm, int32_t course)
{
    Semicircle lat = 0, lon = 0;
    PathDestinationDouble(PointLat(from), PointLon(from), nm, RadiansOfTenths(Mod3600(course)), lat, lon);
    SetPointLatLon(point, lat, lon);
}

void setKinds(NavLeg& leg, int32_t kind)
{
    leg.entry.kind = kind;
    leg.exit.kind = kind;
}

// ---- rules by leg type; each returns false where the rule stops before the fly-by step ----------

bool buildArc(NavLeg& P, NavLeg& L)
{
    SetPieceDirection(L.entry.pieces[0], kTurnNone);
    L.steeringMode = 0;
    JoinPreviousLegEnd(P, L);
    CopyPoint(L.arcCentre, L.navaid);
    const int32_t endBearing = PointBearing(L.arcCentre, L.to);
    L.radial = static_cast<uint16_t>(Mod3600(endBearing + 3600 + L.magVar));
    const int32_t startBearing = PointBearing(L.arcCentre, P.to);
    // Bit 15 is cleared here because the variation has been added; courses computed straight from
    // positions elsewhere in these rules are stored with the bit set.
    L.course = static_cast<uint16_t>(Mod3600(startBearing + 3600 + L.magVar) & 0x7FFF);
    L.exit.pieces[0].endCourse = static_cast<int16_t>(ArcLegCourse(L, true));
    L.entry.pieces[0].endCourse = static_cast<int16_t>(ArcLegCourse(L, false));
    const double length = ArcDistance(PointLat(P.to), PointLon(P.to), L);
    L.pathLength = static_cast<float>(length);
    L.legDistance = roundedHundredths(length);
    SetPointLatLon(L.exit.pieces[0].startPoint, PointLat(L.to), PointLon(L.to));
    SetPointLatLon(L.exit.pieces[0].endPoint, PointLat(L.to), PointLon(L.to));
    if (P.type == LEG_AF) {
        // Two arcs in a row meet without a turn: P is flown to its end, and its end tangent
        // replaces the entry course set above for L.
        P.exit.kind = TRANSITION_OVER;
        P.exit.pieceCount = 0;
        SetPointLatLon(P.exit.pieces[0].startPoint, PointLat(P.to), PointLon(P.to));
        SetPointLatLon(P.exit.pieces[0].endPoint, PointLat(P.to), PointLon(P.to));
        const int32_t tangent = ArcLegCourse(P, true);
        P.exit.pieces[0].endCourse = static_cast<int16_t>(tangent);
        L.entry.pieces[0].endCourse = static_cast<int16_t>(tangent);
    }
    SetExitTransitionKind(L);
    return true;
}

// The leg has no fix, so its end is an estimate: a turn from P's exit course onto the leg's
// course, then the distance the climb is expected to take. P's exit turn is dropped because the
// turn is carried in L's entry.
bool buildToAltitude(NavLeg& P, NavLeg& L)
{
    CopyPoint(L.from, P.to);
    SetPointType(L.from, kPointNoFix);
    L.exit.kind = TRANSITION_ALT;
    L.exit.pieceCount = 0;
    L.steeringMode = L.type == LEG_CA ? 1 : 2;
    const uint16_t c = LegTrueCourse(L);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(c);
    L.exit.pieces[0].endCourse = static_cast<int16_t>(c);
    double climb = kDefaultClimb;
    // With the flag set, the climb runs from P's altitude to L's: 1000 to 3000 ft gives 4 nm.
    if (P.flags2 & (1u << 10)) climb = (AltitudeFeet(L.altitude) - AltitudeFeet(P.altitude)) / kClimbFeetPerNm;
    if (climb < 0.0) climb = 0.0;   // an altitude already reached is reached at the start
    uint16_t bank = kPathBank;
    uint16_t s = 0;
    LegExitCourse(P, c, s);
    const float radius = ComputeTurn(L.planningSpeed, bank);
    L.entry.bank = bank;
    PathSegment& arc = L.entry.pieces[0];
    ComputeTurnArc(PointLat(L.from), PointLon(L.from), s, radius, c, legTurn(L), arc);
    Semicircle altLat = 0, altLon = 0;
    PathDestinationDouble(PointLat(arc.endPoint), PointLon(arc.endPoint), climb, RadiansOfTenths(c), altLat,
                          altLon);
    if (PieceDirection(arc) == kTurnNone) {
        L.entry.pieceCount = 0;
        L.pathLength = static_cast<float>(climb);
    } else {
        climb -= arc.length;
        // The turn counts towards the climb, so the path is the longer of the two: a climb of 0.8
        // nm with an arc of 1.5 nm leaves no straight part and a path of 1.5 nm.
        if (climb < 0.0) climb = 0.0;
        L.entry.pieceCount = 1;
        L.pathLength = static_cast<float>(climb + arc.length);
        arc.connection = kConnectArc;
        L.entry.guidanceFlag = 1;
    }
    // With a real arc the leg runs from the arc's end to the altitude point. A shorter one
    // collapses both ends onto P's end, so that no course is taken from two points almost on top
    // of each other.
    if (arc.length >= kMinAltitudeArc) {
        SetPointPosition(L.to, altLat, altLon);
        CopyPoint(L.from, arc.endPoint);
        SetPointType(L.from, kPointComputed);
        L.entry.kind = TRANSITION_ALT;
    } else {
        CopyPoint(L.to, L.from);
        L.entry.kind = TRANSITION_OVER;
    }
    SetPointType(L.to, kPointComputed);
    ClearFlyByExit(P);
    return true;
}

// P is the procedure turn leg and L the inbound course after it; the turn is built now because it
// needs both. The angle, course and bank must be in P's exit before ComputeProcTurn reads them.
// L's path length is set inside that call.
bool buildProcedureTurnCourse(NavLeg& P, NavLeg& L)
{
    L.steeringMode = 0;
    const int32_t o = Mod3600(LegTrueCourse(L) + 1800);
    int32_t t = Mod3600(LegTrueCourse(P) - o);
    // The wrap keeps the turn to half a circle: outbound 2700 and P's course 2250 give 3150, then
    // -450, stored as 450.
    if (t > 1800) t -= 3600;
    P.exit.pieces[0].turnAngle = static_cast<int16_t>(std::abs(t));
    P.exit.pieces[0].endCourse = static_cast<int16_t>(LegTrueCourse(P));
    P.exit.bank = kPathBank;
    L.exit.bank = kPathBank;
    ComputeProcTurn(P, L, static_cast<uint16_t>(o));
    P.exit.kind = TRANSITION_PTURN;
    SetPointType(P.to, kPointNoFix);
    for (int k = 0; k < 4; ++k) SetPointType(P.exit.pieces[k].endPoint, kPointComputed);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(LegTrueCourse(L));
    L.entry.kind = TRANSITION_PTURN;
    L.entry.pieceCount = 0;
    // ComputeProcTurn has just rewritten P.legDistance as the outbound run, so the total can be
    // summed only after it.
    double length = P.legDistance / 100.0;
    for (int k = 0; k < 4; ++k) length += P.exit.pieces[k].length;
    P.pathLength = static_cast<float>(length);
    SetExitTransitionKind(L);
    return true;
}

// Places a start point on the course behind the fix, then picks a way to reach it: vectors or a
// plain start, a direct join when P is already close or aligned, or a three-piece entry of turn,
// 45 degree intercept and turn onto the course. A false return ends the build before the fly-by
// step.
bool buildCourseToFix(NavLeg& P, NavLeg& L, const NavLeg& N, int32_t nextExists)
{
    // The default is written back to the leg, because the start point and the fallback path
    // lengths below are taken from it.
    if (L.legDistance == 0) L.legDistance = kDefaultCourseLegDistance;
    L.steeringMode = 1;
    const uint16_t courseL = LegTrueCourse(L);
    int32_t c = courseL;
    uint16_t e = 0;
    LegExitCourse(P, courseL, e);
    if (nextExists && N.type == LEG_AF) {
        const int32_t n = LegTrueCourse(N);
        // If the arc that follows leaves in nearly the same direction, the course is replaced by
        // the bearing from that arc's navaid to the fix. The upper test catches the wrap at north:
        // 3590 against 10 differs by 3580, which is 2 degrees.
        const int32_t gap = std::abs(n - c);
        if (gap < 50 || gap > 3550) c = PointBearing(N.navaid, L.to);
    }
    uint8_t start[kWaypointRefSize];   // the course start, the leg distance back from the fix
    CopyPoint(start, L.to);
    placeBack(start, L.to, L.legDistance / 100.0, c + 1800);
    SetPointType(start, kPointComputed);
    std::memset(start + 2, 0, 11);

    double d = 0.0;
    const bool openEnd = P.exit.kind == TRANSITION_PNAV;
    if (P.type == LEG_IF || P.type == LEG_OB || openEnd) {
        L.entry.pieces[0].endCourse = static_cast<int16_t>(courseL);
        L.exit.pieces[0].endCourse = static_cast<int16_t>(courseL);
        CopyPoint(L.from, start);
        ClearFlyByExit(P);
        if (!openEnd) {
            // Vectors to final are measured from the fix they are given at; the start leg in
            // front of a direct-to or vectors leg has none (no position), so they are their course.
            const bool fromFix = !(P.type == LEG_IF && PointType(P.to) == kPointNoFix);
            L.pathLength = L.secondPhase == PHASE_VTF && fromFix ? PointDistance(L.from, P.to)
                                                                 : static_cast<float>(L.legDistance / 100.0);
            SetExitTransitionKind(L);
            return false;
        }
        // There is no fixed end to measure from. The negative value passes the closeness test
        // below, and its sign then keeps L.from at the placed start.
        d = -1.0;
    } else {
        // The distance from P's end to the course start, which decides between a direct join and
        // an intercept.
        d = PointDistance(P.to, start);
        CopyPoint(L.from, start);
        // On vectors to final no turn is built: the course is extended back to the start point,
        // and P's exit course is set to match it.
        if (L.secondPhase == PHASE_VTF) {
            L.entry.pieces[0].endCourse = static_cast<int16_t>(c);
            L.exit.pieces[0].endCourse = static_cast<int16_t>(c);
            ClearFlyByExit(P);
            SetExitCourse(static_cast<uint16_t>(c), P.exit);
            L.pathLength = static_cast<float>(d);
            SetExitTransitionKind(L);
            return false;
        }
    }

    // The raw difference of two courses, so a value near 3600 is also a small angle; that is why
    // the tests use both 50 and 3550.
    const int32_t k = std::abs(e - c);
    int32_t arcAligned = 0, straightAligned = 0;
    IsArcAlignedWithCourse(P, static_cast<uint16_t>(c), arcAligned);
    IsStraightAlignedWithCourse(P, L, static_cast<uint16_t>(c), straightAligned);
    if ((d < kDirectJoinDistance && P.exit.kind != TRANSITION_ALT) || k < 50 || k > 3550 || arcAligned ||
        straightAligned) {
        // Joined directly, the leg starts where P ends and flies the bearing from there.
        if (d >= 0.0) CopyPoint(L.from, P.to);
        int32_t b = PointBearing(L.from, L.to);
        const int32_t gap = std::abs(b - c);
        // If that bearing is over 5 degrees off the course, the start goes back to the point on
        // the course and the course itself is flown.
        if (gap > 50 && gap < 3550) {
            ClearFlyByExit(P);
            CopyPoint(L.from, start);
            b = c;
        }
        // The index of P's last exit piece, held to 4 so that a larger count cannot index beyond
        // the fifth piece; with no pieces, the first one carries the course.
        const int32_t last = P.exit.pieceCount > 0 ? (P.exit.pieceCount > 5 ? 4 : P.exit.pieceCount - 1) : 0;
        P.exit.pieces[last].endCourse = static_cast<int16_t>(b);
        L.entry.pieces[0].endCourse = static_cast<int16_t>(b);
        L.pathLength = static_cast<float>(L.legDistance / 100.0);
        if (openEnd) {
            // The three entry pieces are prepared by type, but the count stays 0 and the start has
            // no fix, because where P will be left is not known yet.
            const int32_t types[3] = {kConnectArc, kConnectStraight, kConnectArc};
            for (int i = 0; i < 3; ++i) {
                L.entry.pieces[i].connection = types[i];
                SetPointType(L.entry.pieces[i].endPoint, kPointComputed);
            }
            L.entry.guidanceFlag = 1;
            L.entry.kind = TRANSITION_CFDTO;
            L.entry.pieceCount = 0;
            SetPointType(L.from, kPointNoFix);
        }
    } else {
        ClearFlyByExit(P);
        uint16_t startCourse = 0;
        if (P.exit.pieceCount == 0) {
            // An arc leg is left out because buildArc has already stored its end tangent here,
            // which its leg course would overwrite.
            if (P.type != LEG_AF) P.exit.pieces[0].endCourse = static_cast<int16_t>(LegTrueCourse(P));
            startCourse = static_cast<uint16_t>(Mod3600(P.exit.pieces[0].endCourse));
        } else {
            const int32_t last = P.exit.pieceCount > 5 ? 4 : P.exit.pieceCount - 1;
            startCourse = static_cast<uint16_t>(Mod3600(P.exit.pieces[last].endCourse));
        }
        CopyPoint(L.from, start);
        uint16_t bank = kPathBank;
        L.entry.pieces[2].endCourse = static_cast<int16_t>(courseL);
        PathSegment* p = L.entry.pieces;
        float radius = ComputeTurn(P.planningSpeed, bank);
        float dist = 0.0f;
        Semicircle iLat = 0, iLon = 0;
        // The first try turns from P's end at P's planning speed onto a heading that cuts the
        // course at 45 degrees beyond the start point.
        const int32_t found = ComputeInterceptTurn(
            PointLat(P.to), PointLon(P.to), PointLat(start), PointLon(start),
            static_cast<uint16_t>(Mod3600(P.exit.pieces[0].endCourse)), radius, courseL, kInterceptAngle,
            legTurn(L), p[0], dist, iLat, iLon);
        // Without an intercept, the turn goes directly to the start point at this leg's own speed,
        // and the start point takes the place of the intercept.
        if (!found) {
            radius = ComputeTurn(L.planningSpeed, bank);
            ComputeDirectToTurn(PointLat(P.to), PointLon(P.to), PointLat(start), PointLon(start), startCourse, radius,
                                legTurn(L), p[0], dist);
            iLat = PointLat(start);
            iLon = PointLon(start);
        }
        L.entry.bank = bank;
        p[1].connection = kConnectStraight;
        CopyPoint(p[1].startPoint, p[0].endPoint);
        SetPointPosition(p[1].endPoint, iLat, iLon);
        p[1].endCourse = static_cast<int16_t>(PointBearing(p[0].endPoint, p[1].endPoint));
        SetPointPosition(p[2].startPoint, iLat, iLon);
        CopyPoint(p[2].endPoint, L.to);
        // The last turn begins before the intercept point, so the straight piece must be cut back
        // to where that turn starts, and its length measured after that.
        BuildFixTurnArc(bank, p[1], p[2], L);
        CopyPoint(p[1].endPoint, p[2].startPoint);
        for (int i = 0; i < 3; ++i) SetPointType(p[i].endPoint, kPointComputed);
        L.entry.guidanceFlag = 1;
        L.entry.kind = TRANSITION_CFDTO;
        p[1].length = PointDistance(p[0].endPoint, p[1].endPoint);
        // The turn onto the course must end on it; a bearing of 359.9 to a course of 0.0 is aligned.
        const int32_t g = courseGap(p[2].endCourse, PointBearing(p[2].endPoint, L.to));
        // The three pieces are rejected if the last turn does not end within 5 degrees of the
        // bearing to the fix, if a direct turn needed more than 270 degrees, if the straight is
        // shorter than the anticipation of the next turn, or if P ends manually. A straight of
        // 0.40 nm against an anticipation of 55 is 40 < 55 and fails.
        if (g > 50 || (!found && p[0].turnAngle > 2700) || p[1].length * 100.0f < p[2].anticipation ||
            P.exit.kind == TRANSITION_MAN) {
            // A rejected entry keeps its kind but counts no pieces, and the path falls back to the
            // leg's nominal distance.
            L.entry.pieceCount = 0;
            L.pathLength = static_cast<float>(L.legDistance / 100.0);
            SetPointType(L.from, kPointNoFix);
        } else {
            L.entry.pieceCount = 3;
            L.pathLength = PointDistance(p[2].endPoint, L.to) + p[0].length + p[1].length + p[2].length;
        }
    }
    SetExitTransitionKind(L);
    return true;
}

// The turn from P's end on the course `b` (tenths of a degree) straight to L's fix, and the leg
// from the turn's end to the fix: the direct-to that joins L to P.
void joinDirectToFix(NavLeg& P, NavLeg& L, int32_t b)
{
    uint16_t bank = kPathBank;
    const float radius = ComputeTurn(L.planningSpeed, bank);
    L.entry.bank = bank;
    PathSegment& arc = L.entry.pieces[0];
    float remaining = 0.0f;
    ComputeDirectToTurn(PointLat(P.to), PointLon(P.to), PointLat(L.to), PointLon(L.to), static_cast<uint16_t>(b),
                        radius, legTurn(L), arc, remaining);
    L.entry.kind = TRANSITION_DTO;
    L.entry.pieceCount = 1;
    L.entry.guidanceFlag = 0;
    CopyPoint(L.from, arc.endPoint);
    // The path covers the turn and the straight after it, while L.from is moved to the turn's end;
    // the two ends of the leg are therefore closer together than its path length suggests.
    L.pathLength = remaining + arc.length;
    L.legDistance = roundedHundredths(L.pathLength);
    SetPointType(L.entry.pieces[1].endPoint, 0);
    L.course = static_cast<uint16_t>(Mod3600(arc.endCourse) | 0x8000);
    ClearFlyByExit(P);
    SetExitCourse(static_cast<uint16_t>(b), P.exit);
    L.exit.pieces[0].endCourse = arc.endCourse;
    L.radial = static_cast<uint16_t>(Mod3600(PointBearing(L.to, L.from) + 1800));
    SetExitTransitionKind(L);
}

// Picks the course on which the turn to the fix begins, then leaves the geometry to
// joinDirectToFix. The two early returns leave the leg with its reset transitions and its earlier
// distances.
bool buildDirectToFix(NavLeg& P, NavLeg& L, const PathPosition& position, int32_t legIsActive,
                      int32_t approachEndIndex)
{
    L.steeringMode = 3;
    if (legIsActive && approachEndIndex != 0) return false;
    int32_t b = 0;
    if (P.type == LEG_IF) {
        // Once the active leg has been built, a rebuild starts it from the aircraft: the start
        // leg's point is overwritten with the present position, and track and ground speed are
        // taken from there as well. Any turn direction coded on the leg is dropped.
        if (legIsActive && L.built) {
            std::memset(P.to, 0, kWaypointRefSize);
            std::memcpy(P.to + kWptIdent, "PPOS", 4);
            SetPointLatLon(P.to, position.latitude, position.longitude);
            CopyPoint(P.from, P.to);
            b = position.trueTrack;
            L.planningSpeed = position.groundSpeed;
            L.flags &= ~3u;
        } else if (legIsActive) {
            return false;
        } else {
            // Starting on the bearing to the fix means that no turn is needed from a plain start
            // leg.
            b = PointBearing(P.to, L.to);
        }
    } else if (P.exit.kind == TRANSITION_PNAV) {
        b = Mod3600(P.exit.pieces[0].endCourse);
    } else {
        float d = 0.0f;
        rangeBearing(P.to, P.from, d, b);
        // The reverse of the bearing back along P is the course on which P arrives. When P's ends
        // are within 0.01 nm of each other that bearing means nothing, so its leg course is used.
        b = d >= 0.01f ? Mod3600(b + 1800) : LegTrueCourse(P);
    }
    joinDirectToFix(P, L, b);
    return true;
}

// The leg starts at its own fix and has no end point, so the far point serves as a direction: it
// is marked as no fix and the path length is 0.
bool buildFromFixManual(NavLeg& P, NavLeg& L)
{
    setKinds(L, TRANSITION_MAN);
    if (L.legDistance == 0) {
        L.legDistance = kDefaultCourseLegDistance;
        L.entry.pieceCount = 0;
    }
    L.steeringMode = 1;
    const uint16_t c = LegTrueCourse(L);
    Semicircle lat = 0, lon = 0;
    PathDestinationDouble(PointLat(L.from), PointLon(L.from), L.legDistance / 100.0, RadiansOfTenths(c), lat, lon);
    SetPointPosition(L.to, lat, lon);
    SetPointType(L.to, kPointNoFix);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(c);
    SetExitCourse(c, P.exit);
    L.pathLength = 0.0f;
    return true;
}

// Builds one circuit of the racetrack as L's exit, with the same radius at both ends. P must be
// joined first, and its exit is reset so that it runs to the holding fix without a turn of its
// own.
bool buildHold(NavLeg& P, NavLeg& L)
{
    JoinPreviousLegEnd(P, L);
    L.entry.kind = TRANSITION_ENTRY;
    L.entry.pieceCount = 0;
    P.exit.kind = TRANSITION_OVER;
    P.exit.pieceCount = 0;
    // The leg into the hold ends at the fix on its own course: what its end is measured square to
    // (the entry that follows is built in flight, for the entry chosen).
    SetExitCourse(static_cast<uint16_t>(LegCourseIntoFix(P, LegTrueCourse(L))), P.exit);
    L.steeringMode = 0;
    const double length = LegLengthNm(L.legLength, L.planningSpeed);
    uint16_t bank = kPathBank;
    const float radius = ComputeHoldTurn(L.planningSpeed, 0.0f, bank);
    ComputeHoldPattern(PointLat(L.to), PointLon(L.to), LegTrueCourse(L), radius, radius, legTurn(L),
                       static_cast<float>(length), L.exit);
    for (int k = 0; k < 3; ++k) SetPointType(L.exit.pieces[k].endPoint, kPointComputed);
    // The last piece ends on the holding fix itself, so unlike the other three its end is not
    // marked as computed.
    SetPointType(L.exit.pieces[3].endPoint, 0);
    double total = 0.0;
    for (int k = 0; k < 4; ++k) total += L.exit.pieces[k].length;
    // The path length is once around the racetrack, while legDistance holds the length of a single
    // straight.
    L.pathLength = static_cast<float>(total);
    L.legDistance = roundedHundredths(length);
    L.entry.bank = bank;
    return true;
}

// The course has no start of its own, so one is placed behind the fix, at least 30 nm back and
// farther when the aircraft is farther away: at 42.5 nm the distance becomes 4250, up to the cap
// of 65535. It therefore depends on the position at build time.
bool buildObs(NavLeg& P, NavLeg& L, const PathPosition& position)
{
    setKinds(L, TRANSITION_OBS);
    JoinPreviousLegEnd(P, L);
    SetPointType(P.to, kPointNoFix);
    L.legDistance = kDefaultCourseLegDistance;
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(position.latitude, position.longitude, PointLat(L.to), PointLon(L.to), d, b);
    if (d > kObsFarDistance) {
        const int32_t far = roundedHundredths(d);
        L.legDistance = far > kMaxObsDistance ? kMaxObsDistance : far;
    }
    L.steeringMode = 1;
    placeBack(L.from, L.to, L.legDistance / 100.0, LegTrueCourse(L) + 1800);
    SetExitTransitionKind(L);
    return true;
}

// A provisional form that takes the next leg's fix and the reverse of its course. The turn itself
// is built when that next leg is processed with this one as P, which also replaces this end point.
// N is read without regard to nextExists.
bool buildProcedureTurnLeg(NavLeg& P, NavLeg& L, const NavLeg& N)
{
    CopyPoint(L.to, N.to);
    const int32_t c = Mod3600(LegTrueCourse(N) + 1800);
    P.exit.pieces[0].endCourse = static_cast<int16_t>(c);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(c);
    return true;
}

bool buildRadiusToFix(NavLeg& P, NavLeg& L)
{
    JoinPreviousLegEnd(P, L);
    L.steeringMode = 0;
    // A straight leg before the arc is left by the fly-by turn onto it, as a DME arc is joined (none
    // where the arc starts on its course); an arc before it ends where this one starts.
    if (IsArcLeg(P)) {
        P.exit.kind = TRANSITION_OVER;
        P.exit.pieceCount = 0;
    }
    const float r = PointDistance(L.arcCentre, L.to);
    if (L.legDistance == 0) {
        // A record without its length: the arc's, from its start radial round to its fix's.
        const int32_t from = ArcLegRadial(L, false), to = ArcLegRadial(L, true);
        // The sweep is taken in the direction of the turn, so it holds across north: a right turn
        // from 3500 to 200 gives 300, which on a 5 nm radius is 2.62 nm.
        const int32_t swept = legTurn(L) == kTurnRight ? Mod3600(to - from) : Mod3600(from - to);
        L.legDistance = roundedHundredths(r * RadiansOfTenths(swept));
    }
    L.pathLength = static_cast<float>(L.legDistance / 100.0);
    // Both transitions carry the full arc with its centre and radius, although neither counts a
    // piece here.
    for (PathSegment* piece : {&L.entry.pieces[0], &L.exit.pieces[0]}) {
        piece->radius = r;
        CopyPoint(piece->centre, L.arcCentre);
        CopyPoint(piece->endPoint, L.to);
        CopyPoint(piece->startPoint, L.from);
    }
    L.dmeDistance = TruncToInt16(r * 10.0 + 0.5);
    // The arc starts and ends on its tangents there, as the guidance flies it about its centre.
    const int32_t s = ArcLegCourse(L, false);
    P.exit.pieces[0].endCourse = static_cast<int16_t>(s);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(s);
    L.exit.pieces[0].endCourse = static_cast<int16_t>(ArcLegCourse(L, true));
    SetExitTransitionKind(L);
    return true;
}

// The usual case is a straight line between P's end and the fix, with course, length and distance
// all measured from those two points, so P.to must be settled first.
bool buildTrackToFix(NavLeg& P, NavLeg& L)
{
    if (P.exit.kind == TRANSITION_PNAV) {
        // P ends wherever the pilot ends it: there is no fix to run the track from (joined at its
        // end, the leg would run from its own fix to itself). It is flown to its fix from where P
        // leaves the aircraft, as a direct-to after such a leg is; the executive moves that start
        // with the aircraft while P is flown and turns from the present position once L is active.
        L.steeringMode = 3;
        joinDirectToFix(P, L, Mod3600(P.exit.pieces[0].endCourse));
        return true;
    }
    JoinPreviousLegEnd(P, L);
    L.steeringMode = 0;
    float length = 0.0f;
    int32_t b = 0;
    rangeBearing(L.from, L.to, length, b);
    L.pathLength = length;
    L.course = static_cast<uint16_t>(b | 0x8000);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(b);
    L.legDistance = roundedHundredths(length);
    SetExitCourse(static_cast<uint16_t>(b), P.exit);
    // The course on arrival at the fix. On a long great circle this differs from the departure
    // bearing stored in the course field.
    L.radial = static_cast<uint16_t>(Mod3600(PointBearing(L.to, L.from) + 1800));
    SetExitTransitionKind(L);
    return true;
}

// Flown until the pilot ends it, so both ends sit on P's end, marked as no fix, and the path has
// no length.
bool buildHeadingManual(NavLeg& P, NavLeg& L)
{
    L.steeringMode = 2;
    CopyPoint(L.from, P.to);
    SetPointType(L.from, kPointNoFix);
    CopyPoint(L.to, L.from);
    L.pathLength = 0.0f;
    setKinds(L, TRANSITION_MAN);
    ClearFlyByExit(P);
    return true;
}

// A leg of no length at P's end. P's fly-by is cleared because there is no following path to turn
// onto.
bool buildDiscontinuity(NavLeg& P, NavLeg& L)
{
    CopyPoint(L.from, P.to);
    CopyPoint(L.to, L.from);
    setKinds(L, TRANSITION_DISCO);
    const int32_t b = PointBearing(P.to, P.from);
    L.pathLength = 0.0f;
    L.course = static_cast<uint16_t>(b | 0x8000);
    SetExitCourse(static_cast<uint16_t>(b), P.exit);
    ClearFlyByExit(P);
    return true;
}

bool buildBreak(NavLeg& P, NavLeg& L)
{
    CopyPoint(L.from, L.to);
    L.pathLength = 0.0f;
    // A hold before the break keeps its exit, which is where its racetrack pieces are stored.
    if (P.exit.kind != TRANSITION_HOLD) {
        P.exit.kind = TRANSITION_END;
        P.exit.pieceCount = 0;
    }
    L.entry.pieceCount = 0;
    setKinds(L, TRANSITION_END);
    return true;
}

// Marks the leg with the open-ended kind that the course, direct and track rules test on P, and
// stores its course in the exit, where those after a fix leg look for the course to turn from.
bool buildOpenEnd(NavLeg& P, NavLeg& L, bool fromFix)
{
    if (fromFix) {
        L.steeringMode = 0;
        // The copy comes before the type is changed, so the end keeps the fix's own type. In the
        // other branch the type is set first and both ends are marked as no fix.
        CopyPoint(L.to, L.from);
        SetPointType(L.from, kPointNoFix);
    } else {
        CopyPoint(L.from, P.to);
        SetPointType(L.from, kPointNoFix);
        CopyPoint(L.to, L.from);
    }
    L.pathLength = 0.0f;
    setKinds(L, TRANSITION_PNAV);
    const uint16_t c = LegTrueCourse(L);
    L.entry.pieces[0].endCourse = static_cast<int16_t>(c);
    L.exit.pieces[0].endCourse = static_cast<int16_t>(c);
    ClearFlyByExit(P);
    return true;
}

}  // namespace

// Resets L's entry and exit, runs the rule for its type, then builds the fly-by turn if P still
// has one. The rules write to P as well as L and read P's exit, so legs have to be built from the
// front of the plan, with P already done. Rebuilding a leg can therefore change how the one before
// it ends.
void BuildLegTransitions(NavLeg& P, NavLeg& L, const NavLeg& N, const PathPosition& position,
                         int32_t legIsActive, int32_t nextExists, int32_t approachEndIndex)
{
    if (L.planningSpeed == 0) L.planningSpeed = kDefaultPlanningSpeed;
    L.entry.kind = TRANSITION_OVER;
    L.entry.pieceCount = 0;
    // The entry starts with the turn direction coded on the leg; the arc rule clears it again, and
    // the turn builders set their own.
    SetPieceDirection(L.entry.pieces[0], legTurn(L));
    L.exit.kind = TRANSITION_OVER;
    L.exit.pieceCount = 0;
    SetPieceDirection(L.exit.pieces[0], kTurnNone);
    L.entry.bank = kPathBank;
    L.exit.bank = kPathBank;
    SetPointType(L.entry.pieces[0].endPoint, 0);
    SetPointType(L.entry.pieces[0].startPoint, 0);

    bool flyBy = true;
    switch (L.type) {
    case LEG_AF: flyBy = buildArc(P, L); break;
    case LEG_CA: case LEG_VA: flyBy = buildToAltitude(P, L); break;
    case LEG_CF: flyBy = P.type == LEG_PI ? buildProcedureTurnCourse(P, L) : buildCourseToFix(P, L, N, nextExists); break;
    case LEG_DF: flyBy = buildDirectToFix(P, L, position, legIsActive, approachEndIndex); break;
    case LEG_FM: flyBy = buildFromFixManual(P, L); break;
    case LEG_HA: case LEG_HF: case LEG_HM: flyBy = buildHold(P, L); break;
    // A start leg has no path: both ends are its fix, and P makes no turn towards it.
    case LEG_IF:
        CopyPoint(L.from, L.to);
        ClearFlyByExit(P);
        L.pathLength = 0.0f;
        break;
    case LEG_OB: flyBy = buildObs(P, L, position); break;
    case LEG_PI: flyBy = buildProcedureTurnLeg(P, L, N); break;
    case LEG_RF: flyBy = buildRadiusToFix(P, L); break;
    case LEG_TF: flyBy = buildTrackToFix(P, L); break;
    case LEG_VM: flyBy = buildHeadingManual(P, L); break;
    case LEG_DSC: flyBy = buildDiscontinuity(P, L); break;
    case LEG_BK: flyBy = buildBreak(P, L); break;
    case LEG_FA: case LEG_FC: case LEG_FD: flyBy = buildOpenEnd(P, L, true); break;
    default: flyBy = buildOpenEnd(P, L, false); break;
    }
    // The test runs after the rule because many rules clear P's fly-by when they carry the turn in
    // L's entry, and a rule that returns false skips this step altogether.
    if (flyBy && (P.exit.kind == TRANSITION_FLYBY || P.exit.kind == TRANSITION_STEEP)) BuildFlyByTurn(P, L);
}
