// Holds and OBS legs of the navigation executive (see p_navexe.h): the racetrack of a hold leg for
// the present wind, speed and altitude, rebuilt once per circuit; the entry turn into a hold; the
// decision at the hold fix between a course reversal left for the final approach and a hold to be
// flown again; a hold turned into a leg back to its fix and back into a hold on the OBS key; and
// the start of OBS legs.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cdts.h"
#include "fp_navif.h"
#include "navexe_int.h"
#include "numutil.h"
#include "pathpoint.h"
#include "intercept.h"
#include "turngeom.h"
#include "wind.h"

namespace {

// Holding speeds (indicated, kt) up to 20,000 ft and up to 34,000 ft; above that Mach 0.83.
constexpr double kHoldLowSpeedKt = 230.0;
constexpr double kHoldHighSpeedKt = 265.0;
constexpr double kHoldLowCeilingFt = 20000.0;
constexpr double kHoldMachAboveFt = 34000.0;
constexpr double kHoldMach = 0.83;
// Below 10.0 kt over ground the hold is built for 150 kt; without an altitude source for 20,000 ft.
constexpr float kHoldSlowGroundSpeedKt = 10.0f;
constexpr double kHoldAssumedGroundSpeedKt = 150.0;
constexpr double kHoldAssumedAltitudeFt = 20000.0;
// Tenths of a minute in an hour: a timed leg's length word times a speed in kt over this is nm.
constexpr double kTenthMinutesPerHour = 600.0;
// A hold length word with bit 15 is timed (tenths of a minute in the other 15 bits).
constexpr uint16_t kHoldLengthTimed = 0x8000u;
constexpr uint16_t kHoldLengthValue = 0x7FFFu;
// Racetrack segments of the guidance's end transition: the turn at the fix (1) and the turn onto
// the inbound course (3); within 5 s of the end of segment 3 the next circuit is sized.
constexpr uint8_t kHoldFixTurnSegment = 1;
constexpr uint8_t kHoldInboundTurnSegment = 3;
constexpr int32_t kHoldRebuildLeadSeconds = 5;
// A next leg that starts within 5.0 degrees of the hold's reciprocal course lies behind the fix:
// the hold was a course reversal onto it.
constexpr int32_t kReversalToleranceTenths = 50;

int32_t rounded10(double kt) { return TruncToInt32(kt * 10.0 + 0.5); }

// Leaves the leg as a course-to-fix leg back to its fix, built from the present position.
void rebuildAsCourseToFix(NavLeg* previous, NavLeg& leg, bool keepType, const uint8_t* startPoint)
{
    NavPlanImage& image = navexeImage();
    const int32_t type = leg.type;
    uint8_t savedTo[kWaypointRefSize];
    if (previous != nullptr) std::memcpy(savedTo, previous->to, kWaypointRefSize);
    leg.type = LEG_CF;
    if (previous != nullptr && startPoint != nullptr) std::memcpy(previous->to, startPoint, kWaypointRefSize);
    leg.built = 1;
    const PathPosition position = navexePathPosition();
    BuildPathDef(&image, &position);
    if (keepType) leg.type = type;
    if (previous != nullptr) std::memcpy(previous->to, savedTo, kWaypointRefSize);
}

}  // namespace

double navexeHoldingTas(double altitude)
{
    // Above the Mach limit: the Mach number times the speed of sound (38.967854 kt per root kelvin)
    // at the temperature there; below it the indicated speed converted to true airspeed by the
    // standard atmosphere's density ratio at that altitude.
    if (altitude > kHoldMachAboveFt) return kHoldMach * 38.967854 * std::sqrt(303.15 - 0.001981 * altitude);
    const double indicated = altitude <= kHoldLowCeilingFt ? kHoldLowSpeedKt : kHoldHighSpeedKt;
    return indicated / std::pow(1.0 - 6.875586e-6 * (altitude + 1724.0), 2.12794);
}

// 47 kt and 2 kt more for every 1,000 ft (rounded).
int32_t navexeHoldSpeedMargin(double altitude) { return TruncToInt32(altitude / 1000.0 + 0.5) * 2 + 47; }

void navexeBuildHold(NavLeg& leg, int32_t isActive)
{
    NavexeVariables& v = navexeVars();
    const float gs = v.gps.groundSpeedKt;
    const double s = std::isfinite(gs) && gs >= kHoldSlowGroundSpeedKt ? gs : kHoldAssumedGroundSpeedKt;
    double tas = s, windSpeed = 0.0, windDirection = 0.0;
    if (GetCommonData(CDTS_NAV_DATA, CDTS_DEST_NAVEXE) == 1 && v.navData.trueAirspeedValid && v.navData.windSpeedValid &&
        v.navData.windDirectionValid) {
        tas = v.navData.trueAirspeedKt;
        windSpeed = v.navData.windSpeedKt;
        windDirection = v.navData.windDirection;
    } else {
        uint16_t direction = 0, speed = 0;
        if (EstimateWind(direction, speed)) {
            float groundDirection = v.position.track / 10.0f, groundSpeed = static_cast<float>(s);
            float airDirection = 0.0f, airSpeed = 0.0f;
            float wd = direction / 10.0f, ws = speed / 10.0f;
            WindTriangle(&groundDirection, &groundSpeed, &airDirection, &airSpeed, &wd, &ws, WIND_SOLVE_AIR);
            tas = airSpeed;
            windSpeed = ws;
            windDirection = wd;
        }
    }
    double length = 0.0;
    if ((leg.legLength & kHoldLengthTimed) != 0) length = (leg.legLength & kHoldLengthValue) * s / kTenthMinutesPerHour;
    else length = leg.legLength / 100.0;
    double altitude = v.presentAltitude;
    if ((leg.flags2 & kFlags2AltitudeRestriction) != 0) altitude = AltitudeFeet(leg.altitude);
    else if (v.altitude.altitudeSource == ALT_SOURCE_NONE) altitude = kHoldAssumedAltitudeFt;
    const double speed = (leg.flags2 & kFlags2SpeedRestriction) != 0 ? leg.procWord2 : navexeHoldingTas(altitude);
    uint16_t bank = kPathBank;
    const float rmax = ComputeHoldTurn(static_cast<uint32_t>(rounded10(speed + navexeHoldSpeedMargin(altitude))),
                                       static_cast<float>(altitude), bank);
    const uint16_t course = LegTrueCourse(leg);
    double w = windDirection - course / 10.0;
    if (w < 0.0) w += 360.0;
    const int32_t s1 = rounded10(tas + windSpeed);
    const int32_t s2 = rounded10(tas + std::fabs(std::cos(w * M_PI / 180.0) * windSpeed));
    const bool left = (leg.flags & 3u) == kTurnLeft;
    int32_t first = s1, second = s2;
    if (left == (w > 180.0)) {
        first = s2;
        second = s1;
    }
    float r1 = 0.0f;
    if (isActive && v.sequence.state == SEQ_STATE_END && v.sequence.segment != kHoldInboundTurnSegment &&
        v.holdFirstRadius > 0.0f) {
        r1 = v.holdFirstRadius;
        length = v.holdStraightLength;
    } else {
        r1 = ComputeHoldTurn(static_cast<uint32_t>(first), static_cast<float>(altitude), bank);
    }
    v.holdFirstRadius = r1;
    v.holdStraightLength = static_cast<float>(length);
    uint16_t bank2 = kPathBank;
    float r2 = ComputeHoldTurn(static_cast<uint32_t>(second), static_cast<float>(altitude), bank2);
    if (r1 > rmax) r1 = rmax;
    if (r2 > rmax) r2 = rmax;
    ComputeHoldPattern(PointLat(leg.to), PointLon(leg.to), course, r1, r2, static_cast<int32_t>(leg.flags & 3u),
                       static_cast<float>(length), leg.exit);
    for (int32_t k = 0; k < 3; ++k) SetPointType(leg.exit.pieces[k].endPoint, kPointComputed);
    SetPointType(leg.exit.pieces[3].endPoint, 0);
    std::memcpy(leg.from, leg.exit.pieces[3].endPoint, kWaypointRefSize);
    double total = 0.0;
    for (int32_t k = 0; k < 4; ++k) total += leg.exit.pieces[k].length;
    leg.pathLength = static_cast<float>(total);
    v.holdLengthX100 = TruncToInt32(length * 100.0 + 0.5);
    leg.legDistance = v.holdLengthX100;
    leg.exit.bank = bank;
}

void navexeBuildHoldEntry(NavLeg& leg, NavLeg& hold)
{
    const NavexeVariables& v = navexeVars();
    PathSegment& p = leg.exit.pieces[0];
    const int32_t legCourse = LegTrueCourse(leg);
    const int32_t holdCourse = LegTrueCourse(hold);
    int16_t change = 0;
    switch (v.sequence.holdEntry) {
    case HOLD_ENTRY_PARALLEL:
        p.endCourse = static_cast<int16_t>(Mod3600(holdCourse + kReciprocalTenths));
        change = static_cast<int16_t>(WrapCourseChange(p.endCourse - legCourse));
        leg.exit.kind = TRANSITION_FLYBY;
        leg.exit.pieceCount = 1;
        p.connection = kConnectArc;
        break;
    case HOLD_ENTRY_DIRECT_3:
    case HOLD_ENTRY_DIRECT_4:
        p.endCourse = static_cast<int16_t>(Mod3600(legCourse + kReciprocalTenths));
        change = static_cast<int16_t>(WrapCourseChange(holdCourse - legCourse) < 0 ? -kReciprocalTenths
                                                                                     : kReciprocalTenths);
        leg.exit.kind = TRANSITION_STEEP;
        leg.exit.pieceCount = 0;
        p.connection = kConnectArc;
        break;
    default:
        change = 0;
        leg.exit.kind = TRANSITION_OVER;
        leg.exit.pieceCount = 0;
        break;
    }
    int32_t direction = 0;
    NormalizeTrackChange(change, direction);
    const int16_t magnitude = static_cast<int16_t>(std::abs(change));
    p.turnAngle = magnitude;
    SetPieceDirection(p, direction);
    uint16_t bank = kPathBank;
    float r = 0.0f, y = 0.0f;
    ComputeTurnDistance(leg.planningSpeed, bank, magnitude, v.presentAltitude, leg.secondPhase, r, y);
    if (y > leg.legDistance / 200.0f) y = leg.legDistance / 200.0f;
    ComputeTurnPoints(PointLat(leg.to), PointLon(leg.to), r, y, p);
    p.radius = r;
    leg.exit.bank = kPathBank;
    navexeSendActivePair(leg, hold, navexeActiveIndex());
    leg.exit.pieceCount = 0;
}

void navexeUpdateHoldFlag()
{
    NavexeVariables& v = navexeVars();
    const NavLeg* leg = navexeLeg(navexeActiveIndex());
    const int32_t inHold = leg != nullptr && navexeIsHoldType(leg->type) ? 1 : 0;
    if (inHold && !v.inHold) WindSamplesClear();
    if (!inHold) v.holdExitPending = 0;
    v.inHold = inHold;
}

void navexeHoldRebuild()
{
    NavexeVariables& v = navexeVars();
    if (!v.inHold || v.position.valid == 0) return;
    const LegSequenceMsg& s = v.sequence;
    if (s.state == SEQ_STATE_BEGIN) {
        v.holdRebuildArmed = 1;
        return;
    }
    if (s.state != SEQ_STATE_END) return;
    if (s.segment == kHoldFixTurnSegment ||
        (s.segment == kHoldInboundTurnSegment && v.guidance.timeToGo < kHoldRebuildLeadSeconds)) {
        if (v.holdRebuildArmed) {
            v.holdRebuildArmed = 0;
            navexeUpdateLegs(1);
        }
    } else if (s.segment != kHoldInboundTurnSegment) {
        v.holdRebuildArmed = 1;
    }
}

int32_t navexeIsCourseReversalExit()
{
    const NavPlanHeader& h = navexeImage().header;
    const int32_t active = navexeActiveIndex();
    const NavLeg* hold = navexeLeg(active);
    const NavLeg* next = navexeLeg(active + 1);
    if (hold == nullptr || next == nullptr || active >= navexeLegCount() - 2) return 0;
    const bool cfBeforeFaf = next->type == LEG_CF && active + 1 == h.finalApproachLeg - 1;
    const bool twoBefore = (next->type == LEG_IF || next->type == LEG_CF) && active + 1 == h.finalApproachLeg - 2;
    if (!cfBeforeFaf && !twoBefore) return 0;
    const int32_t bearing = PointBearing(hold->to, next->from);
    const int32_t off = std::abs(WrapCourseChange(bearing - LegTrueCourse(*hold)));
    const bool behindFix =
        off > kReciprocalTenths - kReversalToleranceTenths && off < kReciprocalTenths + kReversalToleranceTenths;
    return behindFix ? 1 : 0;
}

void navexeLeaveHoldOrObs(NavLeg* previous, NavLeg& leg)
{
    NavexeVariables& v = navexeVars();
    if (leg.type == LEG_OB) {
        rebuildAsCourseToFix(nullptr, leg, false, nullptr);
        leg.type = LEG_CF;
        leg.entry.pieceCount = 0;
        leg.entry.kind = TRANSITION_OVER;
        ++leg.changeStamp;
        if (navexeUpdateLegs(1) == 0) {
            navexeSendActiveLegs();
            PutNavLegs(&navexeImage());
            navexeBroadcastPlanChanged();
        }
        return;
    }
    leg.legDistance = TruncToInt32(v.holdStraightLength * 100.0 + 0.5);
    uint8_t third[kWaypointRefSize];
    std::memcpy(third, leg.exit.pieces[2].endPoint, kWaypointRefSize);
    rebuildAsCourseToFix(previous, leg, true, third);
    leg.entry.pieceCount = 0;
    ++leg.changeStamp;
    v.inHold = 0;
    if (navexeUpdateLegs(1) == 0) {
        // The guidance must fly the leg back to the fix even when no turn after it changed.
        navexeSendActiveLegs();
        PutNavLegs(&navexeImage());
        navexeBroadcastPlanChanged();
    }
    v.holdExitPending = 1;
}

void navexeHoldAgain()
{
    NavexeVariables& v = navexeVars();
    const int32_t active = navexeActiveIndex();
    NavLeg* leg = navexeLeg(active);
    if (leg == nullptr) return;
    leg->type = LEG_HM;
    leg->exit.kind = TRANSITION_HOLD;
    v.inHold = 1;
    v.holdExitPending = 0;
    NavLeg* next = navexeLeg(active + 1);
    if (next != nullptr && next->entry.kind == TRANSITION_FLYBY) {
        next->entry.kind = TRANSITION_OVER;
        next->entry.pieceCount = 0;
        ++next->changeStamp;
    }
    ++leg->changeStamp;
    v.mode = NAV_MODE_HOLD;
}

void navexeBuildObsLeg(NavLeg& leg, NavLeg* next)
{
    const NavexeVariables& v = navexeVars();
    const uint16_t course = LegTrueCourse(leg);
    double d = leg.legDistance / 100.0;
    if (v.guidance.distanceValid != 0 && std::isfinite(v.guidance.distance) && v.guidance.distance > d) {
        d = v.guidance.distance;
    }
    Semicircle lat = 0, lon = 0;
    const double back = RadiansOfTenths(Mod3600(course + kReciprocalTenths));
    PathDestinationDouble(PointLat(leg.to), PointLon(leg.to), d, back, lat, lon);
    SetPointLatLon(leg.from, lat, lon);
    ++leg.changeStamp;
    leg.entry.pieces[0].endCourse = static_cast<int16_t>(course);
    if (next == nullptr) return;
    int16_t change = static_cast<int16_t>(WrapCourseChange(LegTrueCourse(*next) - course));
    int32_t direction = 0;
    NormalizeTrackChange(change, direction);
    PathSegment& p = leg.exit.pieces[0];
    p.turnAngle = static_cast<int16_t>(std::abs(change));
    SetPieceDirection(p, direction);
    if (leg.exit.kind == TRANSITION_FLYBY || leg.exit.kind == TRANSITION_STEEP) {
        const bool flyBy = std::abs(change) <= kMaxFlyByTenths;
        leg.exit.kind = flyBy ? TRANSITION_FLYBY : TRANSITION_STEEP;
        next->entry.kind = leg.exit.kind;
        leg.exit.pieceCount = flyBy ? 1 : 0;
        next->entry.pieceCount = flyBy ? 1 : 0;
    }
}
