// Geometry upkeep of the active leg and the legs after it (see p_navexe.h): fly-by turns resized
// when the ground speed changed by more than 9.0 kt, the turn from the present position onto a
// leg when it becomes active (direct-to, course intercept, altitude legs), the end of
// altitude-terminated legs and procedure turns. Every change bumps the change stamp of the legs
// concerned and goes back to the flight-plan manager (PutNavLegs) and to the guidance.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "crosstrack.h"
#include "fp_navif.h"
#include "intercept.h"
#include "navexe_int.h"
#include "numutil.h"
#include "pathpoint.h"
#include "turngeom.h"

namespace {

constexpr int32_t kSpeedChangeTenths = 90;   // 9.0 kt: a turn sized at another speed is sized again
constexpr int16_t kNoTurn = 50;               // 5.0 degrees: no turn at the fix
// A stored speed this far from any ground speed makes the next update rebuild the leg: 20.0 kt.
constexpr uint32_t kForceRebuildSpeedTenths = 200u;
// A procedure turn sized at a stored speed below 10.0 kt is sized for 150.0 kt.
constexpr uint32_t kProcTurnSlowTenths = 100;
constexpr uint32_t kProcTurnDefaultTenths = 1500;
// The turn onto a course-to-fix leg after a direct-to intercepts at 45 degrees, at 30 when the
// straight part is too short for the turn onto the course; it must end within 5.0 degrees of the
// course, after a first turn of at most 270.0 degrees.
constexpr uint16_t kInterceptDegrees = 45;
constexpr uint16_t kShortInterceptDegrees = 30;
constexpr int32_t kOnCourseTenths = 50;
constexpr int16_t kMaxInterceptTurnTenths = 2700;
// Without an altitude source the end of an altitude leg is placed for a climb of 400 ft; without
// a vertical speed the climb is taken at 500 ft per nm.
constexpr double kAssumedClimbFt = 400.0;
constexpr double kClimbFtPerNm = 500.0;
// The end of an active altitude leg is placed at most 5.0 nm ahead (also when the aircraft does
// not climb); a leg shorter than 0.01 nm gets one second of flight instead.
constexpr double kAltitudeLegMaxNm = 5.0;
constexpr double kAltitudeLegMinNm = 0.01;

int16_t marker(const NavLeg& leg) { return leg.entry.pieces[0].anticipation; }
void setMarker(NavLeg& leg, int16_t value) { leg.entry.pieces[0].anticipation = value; }

int32_t turnDirection(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }

double radians(int32_t tenths) { return RadiansOfTenths(Mod3600(tenths)); }

// The distance flown in one second at a ground speed in tenths of a knot.
double oneSecondOfFlight(uint16_t groundSpeed) { return groundSpeed / kTenthKnotsPerNmPerSecond; }

// The point at `nm` along `course` (tenths of a degree) from a point, into `out` (type kept).
void placeAlong(const uint8_t* from, int32_t course, double nm, uint8_t* out)
{
    Semicircle lat = 0, lon = 0;
    PathDestinationDouble(PointLat(from), PointLon(from), nm, radians(course), lat, lon);
    SetPointLatLon(out, lat, lon);
}

uint16_t exitCourse(const NavLeg& leg) { return static_cast<uint16_t>(Mod3600(leg.exit.pieces[0].endCourse)); }

// Closer than this (nm) a leg's start gives no course to its fix.
constexpr float kNoLegNm = 0.01f;

// The course the leg flies into its fix: from its start, as last laid (after its entry turn),
// straight to the fix, taken at the fix; a start on the fix gives none, and the course word holds
// it.
int32_t inboundCourse(const NavLeg& leg)
{
    float d = 0.0f;
    int16_t back = 0;
    LegRangeBearing(PointLat(leg.to), PointLon(leg.to), PointLat(leg.from), PointLon(leg.from), d, back);
    return d < kNoLegNm ? LegTrueCourse(leg) : Mod3600(back + kReciprocalTenths);
}

bool isArcPair(const NavLeg& leg, const NavLeg& next) { return IsArcLeg(leg) || IsArcLeg(next); }

// A turn into a hold is the hold entry's, built for the entry chosen (navexe_hold.cpp).
bool entersHold(const NavLeg& next) { return next.entry.kind == TRANSITION_ENTRY || next.exit.kind == TRANSITION_HOLD; }

// The turn at the end of `leg` onto `next` taken from the courses the two legs fly now: the path
// builder turned it from the course the leg had when the plan was built, and the leg's start or
// course may have been laid again since (a direct-to from where the aircraft is, the end of an
// altitude leg placed where the climb ends, an intercept given up). Track change (tenths of a
// degree, absolute), direction (the shorter way) and the course after the turn; the turn's size
// and points follow in the sizing.
struct ExitTurn {
    int16_t change;
    int32_t direction;
    int32_t outbound;
};

ExitTurn exitTurnNow(const NavLeg& leg, const NavLeg& next)
{
    ExitTurn t{0, kTurnNone, LegStartCourse(next)};
    int16_t change = static_cast<int16_t>(t.outbound - inboundCourse(leg));
    NormalizeTrackChange(change, t.direction);
    t.change = static_cast<int16_t>(std::abs(change));
    return t;
}

// Writes that turn into the leg's exit piece.
void relayExitTurn(NavLeg& leg, const ExitTurn& t)
{
    PathSegment& p = leg.exit.pieces[0];
    p.turnAngle = t.change;
    SetPieceDirection(p, t.direction);
    p.endCourse = static_cast<int16_t>(t.outbound);
}

// The kind of the turn at the end of `leg` onto `next`, on both sides: a fly-by has its piece, a
// steep turn none.
void setTurnKind(NavLeg& leg, NavLeg& next, int32_t kind)
{
    leg.exit.kind = kind;
    next.entry.kind = kind;
    const uint8_t pieces = kind == TRANSITION_FLYBY ? 1 : 0;
    leg.exit.pieceCount = pieces;
    next.entry.pieceCount = pieces;
}

// The turn collapsed onto the fix (no radius), copied into the next leg's entry.
void collapseOntoFix(NavLeg& leg, NavLeg& next)
{
    PathSegment& p = leg.exit.pieces[0];
    p.radius = 0.0f;
    std::memcpy(p.endPoint, leg.to, kWaypointRefSize);
    std::memcpy(p.startPoint, leg.to, kWaypointRefSize);
    next.entry.pieces[0] = p;
}

// A leg the path builder gave no turn at its end because its course then hardly changed there (5.0
// degrees or less), that the executive lays again from elsewhere: a direct-to or an intercept,
// joined at its fix by a track or course leg, with no fly-over asked for at the fix.
bool flyByLeftOutForNoTurn(const NavLeg& leg, const NavLeg& next)
{
    const bool relaid = leg.entry.kind == TRANSITION_DTO || leg.entry.kind == TRANSITION_CFDTO;
    const bool joined = (next.type == LEG_TF || next.type == LEG_CF) && next.entry.kind == TRANSITION_OVER &&
                        next.entry.pieceCount == 0 && PointDistance(next.from, leg.to) < kNoLegNm;
    return relaid && joined && leg.exit.pieceCount == 0 && (leg.flags2 & kFlags2NoFlyBy) == 0;
}

// The direct-to turn from a start point and track to the leg's fix, at the radius `r` the aircraft
// turns with. Where the fix lies within that turn, the turn toward it would be laid tighter than
// the aircraft turns (and it would go round the fix): unless the leg asks for a direction, the turn
// the other way, round to the fix, is taken instead. Returns whether the turn has the radius `r`.
bool flyableDirectTo(Semicircle lat, Semicircle lon, uint16_t track, float r, const NavLeg& leg, PathSegment& p,
                     float& remaining)
{
    ComputeDirectToTurn(lat, lon, PointLat(leg.to), PointLon(leg.to), track, r, turnDirection(leg), p, remaining);
    const bool flyable = !(p.radius < r);
    if (flyable || turnDirection(leg) != kTurnNone) return flyable;
    for (int32_t other : {kTurnLeft, kTurnRight}) {
        PathSegment q = p;
        float rest = 0.0f;
        ComputeDirectToTurn(lat, lon, PointLat(leg.to), PointLon(leg.to), track, r, other, q, rest);
        if (q.radius < r) continue;
        p = q;
        remaining = rest;
        return true;
    }
    return false;
}

// The turn from a start point and track to the leg's to-fix (a direct-to entry).
void directToEntry(Semicircle lat, Semicircle lon, uint16_t track, uint32_t speed, NavLeg& leg)
{
    uint16_t bank = kPathBank;
    const float r = ComputeTurn(speed, bank);
    PathSegment& p = leg.entry.pieces[0];
    float remaining = 0.0f;
    flyableDirectTo(lat, lon, track, r, leg, p, remaining);
    leg.entry.bank = bank;
    if (leg.entry.pieceCount == 0) leg.entry.pieceCount = 1;
    std::memcpy(leg.from, p.endPoint, kWaypointRefSize);
    leg.pathLength = remaining + p.length;
    // The leg is measured on its new path: the turn into the leg after it is sized to the leg.
    leg.legDistance = TruncToInt32(remaining * 100.0 + 0.5);
    leg.course = static_cast<uint16_t>(kCourseTrueFlag | Mod3600(p.endCourse));
    if (leg.exit.pieceCount == 0 && leg.exit.kind != TRANSITION_STEEP) leg.exit.pieces[0].endCourse = p.endCourse;
}

// Sizes the fly-by turn at the end of `leg` onto `next` for the present speed.
void sizeFlyBy(NavLeg& leg, NavLeg& next)
{
    const NavexeVariables& v = navexeVars();
    const bool arc = isArcPair(leg, next);
    PathSegment& p = leg.exit.pieces[0];
    const int16_t change = static_cast<int16_t>(std::abs(arc ? leg.exit.pieces[1].turnAngle : p.turnAngle));
    if (change <= kNoTurn) {
        // No turn to fly: the leg is flown to its fix and the next one from there.
        if (arc) return;
        setTurnKind(leg, next, TRANSITION_FLYBY);
        p.anticipation = 0;
        collapseOntoFix(leg, next);
        return;
    }
    double available = leg.legDistance;
    if (leg.type == LEG_CF && leg.entry.kind == TRANSITION_CFDTO && leg.entry.pieceCount > 0) {
        // Joined by an intercept (or flown direct): the straight part after its last turn.
        const int32_t last = leg.entry.pieceCount > kTransitionPieces ? kTransitionPieces - 1 : leg.entry.pieceCount - 1;
        available = 2.0 * PointDistance(leg.entry.pieces[last].endPoint, leg.to) * 100.0;
    }
    uint16_t bank = 0;
    BankForTrackChange(change, bank);
    float r = 0.0f, y = 0.0f;
    ComputeTurnDistance(leg.planningSpeed, bank, change, v.presentAltitude, leg.secondPhase, r, y);
    const int32_t a = TruncToInt32(y * 100.0 + 0.5);
    double used = y;
    if (a > available / 2.0 || a > leg.legDistance / 2.0) {
        setTurnKind(leg, next, TRANSITION_STEEP);
        used = (available < leg.legDistance ? available : leg.legDistance) / 200.0;
    } else if (!arc) {
        if (leg.exit.kind == TRANSITION_STEEP && change <= kMaxFlyByTenths) leg.exit.kind = TRANSITION_FLYBY;
        if (change > kMaxFlyByTenths) {
            // Laid again onto a course reversal: too sharp to fly by. Banked as the builder banks
            // its steep turns, at the full bank: BankForTrackChange gave it, but the sizing lowers
            // it to the standard rate's below about 154 kt (22.3 degrees at 150 kt).
            setTurnKind(leg, next, TRANSITION_STEEP);
            bank = kPathBank;
        } else if (leg.exit.kind == TRANSITION_FLYBY) {
            setTurnKind(leg, next, TRANSITION_FLYBY);
        }
    } else {
        setTurnKind(leg, next, TRANSITION_FLYBY);
    }
    leg.exit.bank = bank;
    next.entry.bank = bank;
    if (!arc || leg.exit.kind == TRANSITION_STEEP) {
        p.radius = r;
        ComputeTurnPoints(PointLat(leg.to), PointLon(leg.to), r, static_cast<float>(used), p);
        next.entry.pieces[0] = p;
        return;
    }
    const bool leaving = IsArcLeg(leg);
    const NavLeg& straight = leaving ? next : leg;
    float d = 0.0f;
    int16_t b = 0;
    LegRangeBearing(PointLat(straight.from), PointLon(straight.from), PointLat(straight.to), PointLon(straight.to), d, b);
    ComputeArcJoin(PointLat(leg.to), PointLon(leg.to), r, y, leaving ? 0 : 1, static_cast<uint16_t>(Mod3600(b)),
                   leaving ? leg : next, leg.exit);
    next.entry = leg.exit;
}

double limitDistance(double d) { return d < 0.0 ? 0.0 : (d > kAltitudeLegMaxNm ? kAltitudeLegMaxNm : d); }

// Whether a course-to-fix leg whose intercept could not be laid can still be joined by flying at
// its course from a start point and track: the fix lies ahead within the intercept angle of the
// course, so that a 45-degree join reaches the course before the fix, and the track does not lead
// away from it. Otherwise the course is abeam or behind, or the aircraft would have to reverse
// first, and the leg's end would pass at once, far from its fix.
bool joinsCourseBeforeFix(Semicircle lat, Semicircle lon, uint16_t track, uint16_t course, const NavLeg& leg)
{
    float d = 0.0f;
    int16_t toFix = 0;
    LegRangeBearing(lat, lon, PointLat(leg.to), PointLon(leg.to), d, toFix);
    const int32_t limit = kInterceptDegrees * 10;
    const bool ahead = std::abs(WrapCourseChange(toFix - course)) < limit;
    const bool along = std::abs(WrapCourseChange(track - course)) <= 2 * limit;
    return ahead && along;
}

// A course-to-fix leg whose course cannot be joined before its fix is flown to its fix from the
// start point, with the direct-to turn: one entry piece, the leg starting where it ends. Not where
// the fix lies within the turn (the turn would be laid tighter than the aircraft turns, and it
// would go round the fix): false, nothing changed.
bool directToFix(Semicircle lat, Semicircle lon, uint16_t track, float radius, NavLeg& leg)
{
    PathSegment p{};
    float remaining = 0.0f;
    if (!flyableDirectTo(lat, lon, track, radius, leg, p, remaining)) return false;
    SetPointType(p.endPoint, kPointComputed);
    LegTransition& e = leg.entry;
    e.pieces[0] = p;
    e.pieces[1] = PathSegment{};
    e.pieces[2] = PathSegment{};
    e.pieceCount = 1;
    std::memcpy(leg.from, p.endPoint, kWaypointRefSize);
    leg.pathLength = remaining + p.length;
    return true;
}

}  // namespace

int32_t navexeMarkEntryForPresentPosition(NavLeg* leg)
{
    if (leg == nullptr || navexeVars().position.valid == 0) return 0;
    if (leg->entry.kind != TRANSITION_DTO && leg->entry.kind != TRANSITION_CFDTO) return 0;
    setMarker(*leg, kRebuildMarker);
    return 1;
}

int32_t navexeUpdateLegs(int32_t force)
{
    NavexeVariables& v = navexeVars();
    NavPlanImage& image = navexeImage();
    v.presentAltitude = v.altitude.altitudeSource == ALT_SOURCE_NONE ? 0 : TruncToInt32(v.altitude.baroAltitudeFt);
    const int32_t active = navexeActiveIndex();
    if (active < 0) return 0;
    const NavLeg& activeLeg = image.legs[active];
    const bool always = activeLeg.exit.kind == TRANSITION_ALT || activeLeg.exit.kind == TRANSITION_PNAV;
    if (v.sequence.planRevision != image.header.revision && !force) return 0;
    const int32_t count = navexeLegCount();
    bool send = false;
    // The previous pair laid this leg again (its start or course): its own turn ahead follows,
    // whatever speed it was sized for.
    bool relaid = false;
    for (int32_t i = active; i < count;) {
        const bool more = i < count - 1;
        if (!force && !always && !relaid) {
            const int32_t change = static_cast<int32_t>(v.position.groundSpeed) - static_cast<int32_t>(image.legs[i].planningSpeed);
            if (std::abs(change) <= kSpeedChangeTenths || !more || v.inHold) break;
        }
        NavLeg* next = more ? &image.legs[i + 1] : nullptr;
        uint8_t nextFrom[kWaypointRefSize] = {};
        uint16_t nextCourse = 0;
        if (next != nullptr) {
            std::memcpy(nextFrom, next->from, kWaypointRefSize);
            nextCourse = next->course;
        }
        const int32_t changed = navexeUpdateLegPair(i == active, more, image.legs[i], next);
        relaid = next != nullptr && (next->course != nextCourse || std::memcmp(nextFrom, next->from, kWaypointRefSize) != 0);
        if (changed) {
            ++image.legs[i].changeStamp;
            send = true;
            ++i;
            if (!more) break;
            ++image.legs[i].changeStamp;
        } else {
            if (v.inHold || activeLeg.type == LEG_OB) send = true;
            break;
        }
    }
    if (!send) return 0;
    navexeSendActiveLegs();
    PutNavLegs(&image);
    navexeBroadcastPlanChanged();
    return 1;
}

int32_t navexeUpdateLegPair(int32_t isActive, int32_t more, NavLeg& leg, NavLeg* next)
{
    NavexeVariables& v = navexeVars();
    const NavexePosition& pos = v.position;
    int32_t changed = 0;
    leg.planningSpeed = pos.groundSpeed;
    switch (leg.entry.kind) {
    case TRANSITION_PTURN:
        placeAlong(leg.to, LegTrueCourse(leg) + kReciprocalTenths, leg.legDistance / 100.0, leg.from);
        leg.entry.kind = TRANSITION_OVER;
        changed = 1;
        break;
    case TRANSITION_CFDTO:
        if (isActive && marker(leg) == kRebuildMarker) {
            navexeBuildCfDirectTo(pos.latitude, pos.longitude, pos.track, leg);
            setMarker(leg, 0);
            changed = 1;
        }
        break;
    case TRANSITION_DTO:
        if (isActive && marker(leg) == kRebuildMarker) {
            directToEntry(pos.latitude, pos.longitude, pos.track, leg.planningSpeed, leg);
            setMarker(leg, 0);
            changed = 1;
        }
        break;
    case TRANSITION_ALT:
        if (isActive && marker(leg) == kRebuildMarker) {
            navexeAltitudeEntryTurn(leg);
            setMarker(leg, 0);
            changed = 1;
        }
        break;
    default: break;
    }
    switch (leg.exit.kind) {
    case TRANSITION_OVER:
        // A turn laid again where the builder had none: flown by as any other.
        if (next == nullptr || v.mode != NAV_MODE_AUTO || !flyByLeftOutForNoTurn(leg, *next) ||
            exitTurnNow(leg, *next).change <= kNoTurn)
            break;
        leg.exit.kind = TRANSITION_FLYBY;
        next->entry.kind = TRANSITION_FLYBY;
        [[fallthrough]];
    case TRANSITION_FLYBY:
    case TRANSITION_STEEP:
        if (next == nullptr) break;   // never past the last leg of the image
        if (!isArcPair(leg, *next) && !entersHold(*next)) relayExitTurn(leg, exitTurnNow(leg, *next));
        if (v.mode != NAV_MODE_AUTO) {
            collapseOntoFix(leg, *next);
        } else {
            sizeFlyBy(leg, *next);
        }
        ++leg.changeStamp;
        ++next->changeStamp;
        changed = 1;
        if (next->exit.kind == TRANSITION_HOLD) next->entry.kind = TRANSITION_ENTRY;
        break;
    case TRANSITION_HOLD:
        navexeBuildHold(leg, isActive);
        ++leg.changeStamp;
        break;
    case TRANSITION_PTURN: {
        if (next == nullptr) break;
        leg.exit.bank = kPathBank;
        if (leg.planningSpeed < kProcTurnSlowTenths) leg.planningSpeed = kProcTurnDefaultTenths;
        ComputeProcTurn(leg, *next, static_cast<uint16_t>(Mod3600(LegTrueCourse(*next) + kReciprocalTenths)));
        float length = static_cast<float>(leg.legDistance / 100);
        for (int32_t k = 0; k < 4; ++k) length += leg.exit.pieces[k].length;
        leg.pathLength = length;
        if (!isActive || v.sequence.segment == 0) {
            ++leg.changeStamp;
            ++next->changeStamp;
            changed = 1;
        }
        break;
    }
    case TRANSITION_ALT:
        if (isActive) {
            navexeAltitudeLegEnd(1, nullptr, leg);
            SetPointType(leg.from, kPointNoFix);
            changed = 1;
        }
        break;
    case TRANSITION_PNAV:
        if (isActive) {
            SetPointLatLon(leg.to, pos.latitude, pos.longitude);
            leg.exit.pieces[0].endCourse = static_cast<int16_t>(pos.track);
            changed = 1;
        }
        break;
    case TRANSITION_MAN:
        if (isActive && leg.type == LEG_VM) SetPointType(leg.from, kPointNoFix);
        break;
    case TRANSITION_END: return changed;
    default: break;
    }
    if (!more || next == nullptr) return changed;
    switch (next->entry.kind) {
    case TRANSITION_DTO: {
        directToEntry(PointLat(leg.to), PointLon(leg.to), exitCourse(leg), leg.planningSpeed, *next);
        setMarker(*next, kRebuildMarker);
        changed = 1;
        break;
    }
    case TRANSITION_CFDTO:
        navexeBuildCfDirectTo(PointLat(leg.to), PointLon(leg.to), exitCourse(leg), *next);
        setMarker(*next, kRebuildMarker);
        if (leg.exit.kind == TRANSITION_PNAV || leg.exit.kind == TRANSITION_MAN) next->entry.pieceCount = 0;
        else changed = 1;
        break;
    case TRANSITION_ENTRY:
        if (v.sequence.holdEntryChosen && isActive) {
            navexeBuildHoldEntry(leg, *next);
            navexeBuildHold(*next, 0);
            changed = 1;
        }
        break;
    default: break;
    }
    if (next->exit.kind == TRANSITION_ALT) {
        next->planningSpeed = pos.groundSpeed;
        navexeAltitudeLegEnd(0, &leg, *next);
        next->planningSpeed = pos.groundSpeed + kForceRebuildSpeedTenths;
        setMarker(*next, kRebuildMarker);
        changed = 1;
    } else if (next->exit.kind == TRANSITION_PTURN) {
        changed = 1;
    }
    return changed;
}

void navexeBuildCfDirectTo(Semicircle lat, Semicircle lon, uint16_t track, NavLeg& leg)
{
    const uint16_t course = LegTrueCourse(leg);
    const int32_t given = turnDirection(leg);
    int32_t direction = given;
    uint16_t angle = kInterceptDegrees;
    uint16_t bank = kPathBank;
    const float r = ComputeTurn(leg.planningSpeed, bank);
    LegTransition& e = leg.entry;
    bool intercepted = false;
    bool good = false;
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        PathSegment& first = e.pieces[0];
        PathSegment& second = e.pieces[1];
        PathSegment& third = e.pieces[2];
        first = PathSegment{};
        second = PathSegment{};
        third = PathSegment{};
        float distance = 0.0f;
        Semicircle iLat = 0, iLon = 0;
        intercepted = ComputeInterceptTurn(lat, lon, PointLat(leg.from), PointLon(leg.from), track, r, course, angle,
                                           direction, first, distance, iLat, iLon) != 0;
        if (!intercepted) {
            float remaining = 0.0f;
            ComputeDirectToTurn(lat, lon, PointLat(leg.from), PointLon(leg.from), track, r, direction, first, remaining);
            iLat = PointLat(leg.from);
            iLon = PointLon(leg.from);
        }
        std::memcpy(second.startPoint, first.endPoint, kWaypointRefSize);
        SetPointLatLon(second.endPoint, iLat, iLon);
        float length = 0.0f;
        int16_t bearing = 0;
        LegRangeBearing(PointLat(first.endPoint), PointLon(first.endPoint), iLat, iLon, length, bearing);
        second.length = length;
        second.endCourse = static_cast<int16_t>(Mod3600(bearing));
        second.connection = kConnectStraight;
        int16_t change = static_cast<int16_t>(course - second.endCourse);
        int32_t turn = 0;
        NormalizeTrackChange(change, turn);
        third.endCourse = static_cast<int16_t>(course);
        third.turnAngle = static_cast<int16_t>(std::abs(change));
        SetPieceDirection(third, turn);
        third.connection = kConnectArc;
        uint16_t b3 = kPathBank;
        float r3 = 0.0f, y3 = 0.0f;
        ComputeTurnDistance(leg.planningSpeed, b3, third.turnAngle, 0, leg.secondPhase, r3, y3);
        third.radius = r3;
        ComputeTurnPoints(iLat, iLon, r3, y3, third);
        const bool longEnough = second.length >= y3;
        int16_t toFix = 0;
        float dummy = 0.0f;
        LegRangeBearing(PointLat(third.startPoint), PointLon(third.startPoint), PointLat(leg.to), PointLon(leg.to), dummy, toFix);
        const int32_t off = Mod3600(toFix - course);
        const bool onCourse = !(off > kOnCourseTenths && off < 3600 - kOnCourseTenths);
        good = onCourse && std::abs(first.turnAngle) <= kMaxInterceptTurnTenths && longEnough;
        if (!longEnough && angle == kInterceptDegrees) {
            angle = kShortInterceptDegrees;
            continue;
        }
        if (!onCourse && intercepted && given == kTurnNone && direction == given) {
            direction = PieceDirection(first) == kTurnLeft ? kTurnRight : kTurnLeft;
            continue;
        }
        break;
    }
    e.kind = TRANSITION_CFDTO;
    e.pieceCount = 3;
    e.bank = bank;
    for (int32_t k = 0; k < 3; ++k) SetPointType(e.pieces[k].endPoint, kPointComputed);
    if (good) {
        const float remaining = PointDistance(e.pieces[2].endPoint, leg.to);
        leg.pathLength = remaining + e.pieces[0].length + e.pieces[1].length + e.pieces[2].length;
    } else if (joinsCourseBeforeFix(lat, lon, track, course, leg) || !directToFix(lat, lon, track, r, leg)) {
        e.pieceCount = 0;
        e.pieces[0].endCourse = static_cast<int16_t>(course);
        leg.pathLength = leg.legDistance / 100.0f;
        SetPointType(leg.from, kPointNoFix);
    }
}

void navexeAltitudeEntryTurn(NavLeg& leg)
{
    const NavexePosition& pos = navexeVars().position;
    PathSegment& p = leg.entry.pieces[0];
    uint16_t bank = kPathBank;
    const float r = ComputeTurn(leg.planningSpeed, bank);
    leg.entry.bank = bank;
    const int32_t direction = PieceDirection(p);
    const int32_t start = direction == kTurnRight ? p.endCourse - p.turnAngle : p.endCourse + p.turnAngle;
    ComputeTurnArc(pos.latitude, pos.longitude, static_cast<uint16_t>(Mod3600(start)), r,
                   static_cast<uint16_t>(Mod3600(p.endCourse)), direction, p);
    std::memcpy(leg.from, p.endPoint, kWaypointRefSize);
    std::memcpy(leg.to, p.endPoint, kWaypointRefSize);
}

void navexeAltitudeLegEnd(int32_t active, const NavLeg* previous, NavLeg& leg)
{
    NavexeVariables& v = navexeVars();
    const NavexePosition& pos = v.position;
    const double target = AltitudeFeet(leg.altitude);
    double d = 0.0;
    if (active) {
        if (v.altitude.altitudeSource == ALT_SOURCE_NONE) {
            d = kAssumedClimbFt / kClimbFtPerNm;
            if (v.climbLeg) {
                navexeUpdateMode();
                v.climbLeg = 0;
            }
        } else {
            const double climb = target - v.presentAltitude;
            if (v.altitude.altitudeRateValid != 0) {
                // ft per nm: the vertical speed over the nm flown a minute (+1 keeps it finite at rest).
                const double rate = v.altitude.altitudeRateFpm * kTenthKnotsPerNmPerMinute / (pos.groundSpeed + 1.0);
                d = rate > 0.0 ? climb / rate : kAltitudeLegMaxNm;
            } else {
                d = climb / kClimbFtPerNm;
            }
            d = limitDistance(d);
            if (!v.climbLeg) navexeUpdateMode();
            v.climbLeg = 1;
        }
        d += oneSecondOfFlight(pos.groundSpeed);
    } else {
        const bool restricted = previous != nullptr && (previous->flags2 & kFlags2AltitudeRestriction) != 0;
        const double climb = restricted ? target - AltitudeFeet(previous->altitude) : kAssumedClimbFt;
        d = climb / kClimbFtPerNm;
    }
    const double second = oneSecondOfFlight(pos.groundSpeed);
    if (active && leg.type == LEG_CA) {
        const double flown = navexeDistanceNm(PointLat(leg.from), PointLon(leg.from), pos.latitude, pos.longitude);
        if (leg.entry.pieceCount > 0 && v.sequence.state != SEQ_STATE_MAIN) {
            d -= flown;
            if (d < kAltitudeLegMinNm) d = second;
        } else {
            d += flown;
        }
        placeAlong(leg.from, LegTrueCourse(leg), d, leg.to);
        leg.pathLength = static_cast<float>(d);
    } else if (active) {
        SetPieceDirection(leg.entry.pieces[0], kTurnNone);
        uint8_t here[kWaypointRefSize] = {};
        SetPointLatLon(here, pos.latitude, pos.longitude);
        placeAlong(here, LegTrueCourse(leg), d, leg.to);
        leg.entry.kind = TRANSITION_OVER;
        leg.entry.pieceCount = 0;
        leg.pathLength = static_cast<float>(d);
        leg.exit.pieces[0].endCourse = leg.entry.pieces[0].endCourse;
    } else if (previous != nullptr) {
        uint16_t bank = kPathBank;
        const float r = ComputeTurn(leg.planningSpeed, bank);
        PathSegment& p = leg.entry.pieces[0];
        const uint16_t course = LegTrueCourse(leg);
        int16_t change = static_cast<int16_t>(course - LegTrueCourse(*previous));
        int32_t direction = 0;
        NormalizeTrackChange(change, direction);
        p.turnAngle = static_cast<int16_t>(std::abs(change));
        ComputeTurnArc(PointLat(previous->to), PointLon(previous->to), LegTrueCourse(*previous), r, course,
                       std::abs(change) > kNoTurn ? direction : kTurnNone, p);
        if (PieceDirection(p) != kTurnNone && std::abs(change) > kNoTurn) {
            d -= p.length;
            if (d < kAltitudeLegMinNm) d = second;
            leg.entry.kind = TRANSITION_ALT;
            leg.entry.pieceCount = 1;
            leg.pathLength = static_cast<float>(d + p.length);
            p.connection = kConnectArc;
            SetPointType(p.endPoint, kPointComputed);
        } else {
            leg.entry.kind = TRANSITION_OVER;
            leg.entry.pieceCount = 0;
            leg.pathLength = static_cast<float>(d);
        }
        leg.entry.bank = bank;
        std::memcpy(leg.from, p.endPoint, kWaypointRefSize);
        placeAlong(leg.from, course, d, leg.to);
    }
}
