// Flight phase, CDI full scale and the approach rules of the navigation executive (see
// p_navexe.h): the phase (enroute, terminal, approach) once a second, told to the GPS engine; the
// full-scale deflection ramped between 2.0, 1.0 and 0.3 nm by the distance flown, angular on the
// final segment of approaches of type 1; the terminal-destination and vectors-to-final flags; the
// CDI input record every cycle.
#include <cmath>
#include <cstring>

#include "crosstrack.h"
#include "fp.h"
#include "gps.h"
#include "le_bytes.h"
#include "navexe_int.h"
#include "numutil.h"
#include "pathpoint.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"

namespace {

// The angular scale is 2 degrees seen from a point 10,000 ft beyond the reference fix.
constexpr double kTan2Degrees = 0.03492076949174773;
constexpr double kBeyondFixNm = 1.6457884684539381;   // 10,000 ft
// The narrowest angular scale; a scale below the exact value is raised to the rounded one.
constexpr float kAngularFloor = 0.057602596f;
constexpr float kAngularFloorExact = 0.057602596395887835f;
// More than this from the origin (and more than the terminal area from the destination) is en route.
constexpr float kEnrouteFromOriginNm = 30.0f;
// The leg after the missed approach point still belongs to the approach when it goes on within
// 3.0 degrees of the missed approach point's course.
constexpr int32_t kStraightOnTenths = 30;
// Within 2.0 nm of the final approach fix the scale ramps from terminal to the fix's value.
constexpr float kFafRampNm = 2.0f;
// 200 ms cycles in an hour: a speed in kt divided by this is the distance flown in one cycle.
constexpr float kCyclesPerHour = 18000.0f;
// Ground speed (tenths of a knot) from which the aircraft is moving: 5.0 kt.
constexpr uint16_t kMovingSpeedTenths = 50;
// The CDI record: no vertical guidance (the needle centred); its flag word's valid, TO and FROM bits.
constexpr int32_t kNoVerticalDeviation = 128;
constexpr uint32_t kCdiFlagsValid = (1u << 7) | (1u << 6);
constexpr uint32_t kCdiFlagTo = 1u << 3;
constexpr uint32_t kCdiFlagFrom = 1u << 2;

bool positionUsable()
{
    const NavexeVariables& v = navexeVars();
    return v.gps.fixValid != 0 && v.gps.source != POSITION_SOURCE_DEAD_RECKONING;
}

int32_t activePhase()
{
    const NavLeg* leg = navexeLeg(navexeActiveIndex());
    return leg != nullptr ? leg->phase : -1;
}

int32_t absWrapped(int32_t change)
{
    const int32_t w = WrapCourseChange(change);
    return w < 0 ? -w : w;
}

// Distance from the origin and to the destination (the missed approach point with an approach).
int32_t navexeIsEnroute()
{
    const NavPlanImage& image = navexeImage();
    if (activePhase() != PHASE_ENR) return 0;
    const float origin = navexeDistanceToPoint(image.header.origin);
    const uint8_t* destination = image.header.destination;
    if (image.header.approachType != 0) {
        const NavLeg* map = navexeLeg(image.header.missedApproachLeg);
        if (map != nullptr) destination = map->to;
    }
    const float toDestination = navexeDistanceToPoint(destination);
    PathTrace("NAV", "Enroute? orig = %0.1f, dest = %0.1f", origin, toDestination);
    return origin > kEnrouteFromOriginNm && toDestination > kTerminalAreaNm ? 1 : 0;
}

int32_t alignmentTest()
{
    const NavexeVariables& v = navexeVars();
    if (v.flightPhase == FLIGHT_PHASE_APPROACH) return 1;
    const NavLeg* leg = navexeLeg(navexeActiveIndex());
    const NavLeg* map = navexeLeg(navexeImage().header.missedApproachLeg);
    if (leg == nullptr || map == nullptr) return 0;
    const int32_t course = LegTrueCourse(*map);
    float d = 0.0f;
    int16_t bearing = 0;
    LegRangeBearing(v.position.latitude, v.position.longitude, PointLat(leg->to), PointLon(leg->to), d, bearing);
    const bool bearingAligned = absWrapped(course - bearing) <= kAlignedTenths;
    return bearingAligned && absWrapped(course - v.position.track) <= kAlignedTenths ? 1 : 0;
}

int32_t navexeIsApproachPhase()
{
    const NavPlanHeader& h = navexeImage().header;
    if (h.approachType < kApproachTypeGps || h.approachType > kApproachTypeGpsLast) return 0;
    const int32_t active = navexeActiveIndex();
    const NavLeg* leg = navexeLeg(active);
    if (leg == nullptr) return 0;
    if (leg->phase == PHASE_DP || leg->phase == PHASE_ENR || leg->phase == PHASE_ARV) return 0;
    if (leg->phase == PHASE_VTF) return 1;
    if ((leg->flags2 & kFlags2FinalApproachFix) != 0) {
        if (navexeIsHoldType(leg->type) && leg->exit.kind == TRANSITION_HOLD) {
            return 0;
        }
        return alignmentTest();
    }
    if (active <= h.finalApproachLeg) return 0;
    if (active <= h.missedApproachLeg) return 1;
    if (active == h.missedApproachLeg + 1) {
        const NavLeg* map = navexeLeg(h.missedApproachLeg);
        if (map == nullptr || leg->type != LEG_TF) return 0;
        const int32_t change = absWrapped(LegTrueCourse(*leg) - LegTrueCourse(*map));
        return change <= kStraightOnTenths && navexeVars().sequence.state != SEQ_STATE_END ? 1 : 0;
    }
    return 0;
}

void navexeTerminalDestination()
{
    NavexeVariables& v = navexeVars();
    int32_t candidate = 0;
    if (positionUsable() && navexeLegCount() > 0) {
        candidate = navexeDistanceToPoint(navexeImage().header.destination) < kTerminalAreaNm ? 1 : 0;
    }
    if (candidate != v.terminalDestination) {
        v.terminalDestination = candidate;
        PathTrace("NAV", "TerminalDestination = %d", candidate);
        navexeSendWord(SIG_TERMINAL_DESTINATION, TASK_PROC, candidate);
    }
}

void navexeVtfState()
{
    NavexeVariables& v = navexeVars();
    const int32_t vtf = navexeLegCount() > 0 && activePhase() == PHASE_VTF ? 1 : 0;
    if (vtf != v.vtf) {
        v.vtf = vtf;
        navexeSendWord(SIG_VTF_STATE, TASK_CDI, vtf);
    }
}

double alongTrackFromMap()
{
    const NavexeVariables& v = navexeVars();
    const NavLeg* map = navexeLeg(navexeImage().header.missedApproachLeg);
    if (map == nullptr) return 0.0;
    return AlongTrackDistance(LegTrueCourse(*map), PointLat(map->to), PointLon(map->to), v.position.latitude,
                              v.position.longitude);
}

float clampAngular(double scale, float top)
{
    if (scale > top) return top;
    if (scale < kAngularFloorExact) return kAngularFloor;
    return static_cast<float>(scale);
}

void navexeCdiAngular()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    const int32_t active = navexeActiveIndex();
    if (activePhase() == PHASE_VTF) {
        v.cdiFullScale = clampAngular(kTan2Degrees * (alongTrackFromMap() + kBeyondFixNm), kFullScaleTerminalNm);
        return;
    }
    if (active <= h.finalApproachLeg) {
        const NavLeg* faf = navexeLeg(h.finalApproachLeg);
        if (faf == nullptr) return;
        const float d = navexeDistanceToPoint(faf->to);
        if (d < kFafRampNm)
            v.cdiFullScale = (kFullScaleTerminalNm - v.fafFullScale) * (d / kFafRampNm) + v.fafFullScale;
        return;
    }
    if (active > h.missedApproachLeg) {
        if (v.flightPhase == FLIGHT_PHASE_APPROACH) v.cdiFullScale = kFullScaleApproachNm;
        return;
    }
    if (active == h.missedApproachLeg && v.mode == NAV_MODE_AUTO) {
        v.cdiFullScale = kFullScaleApproachNm;
        return;
    }
    double d = alongTrackFromMap();
    d = v.guidance.toFrom != 0 ? d + kBeyondFixNm : kBeyondFixNm - d;
    v.cdiFullScale = clampAngular(d * kTan2Degrees, kFullScaleApproachNm);
}

}  // namespace

float navexeCdiStep(uint16_t groundSpeed) { return static_cast<float>(groundSpeed / 10) / kCyclesPerHour; }

int32_t navexeEndOfFlight()
{
    NavexeVariables& v = navexeVars();
    if (v.position.groundSpeed >= kMovingSpeedTenths) v.endOfFlightCounter = kEndOfFlightChecks;
    else if (v.endOfFlightCounter > 0) --v.endOfFlightCounter;
    const int32_t eof = v.endOfFlightCounter == 0 ? 1 : 0;
    PathTrace("NAV", "EndOfFlightCtr = %d, EOF = %d", v.endOfFlightCounter, eof);
    return eof;
}

int32_t navexeIsNpdLeg()
{
    if (navexeLegCount() == 0) return 0;
    const int32_t active = navexeActiveIndex();
    const NavLeg* leg = navexeLeg(active);
    if (leg == nullptr || leg->phase != PHASE_NPD) return 0;
    const NavLeg* next = navexeLeg(active + 1);
    return (next != nullptr && next->phase == PHASE_NPD) || navexeVars().sequence.state != SEQ_STATE_END ? 1 : 0;
}

void navexeUpdateFlightPhase()
{
    NavexeVariables& v = navexeVars();
    bool tellEngine = true;
    if (positionUsable()) {
        if (navexeLegCount() == 0 || navexeActiveIndex() < 0) {
            v.flightPhase = FLIGHT_PHASE_ENROUTE;
        } else if (navexeEndOfFlight()) {
            v.flightPhase = FLIGHT_PHASE_TERMINAL;
        } else if (navexeIsApproachPhase()) {
            v.flightPhase = FLIGHT_PHASE_APPROACH;
        } else if (navexeIsEnroute()) {
            v.flightPhase = FLIGHT_PHASE_ENROUTE;
        } else {
            v.flightPhase = FLIGHT_PHASE_TERMINAL;
            if (navexeIsNpdLeg()) {
                if (v.gps.engineFlightPhase != FLIGHT_PHASE_APPROACH) GpsSetFlightPhase(FLIGHT_PHASE_APPROACH);
                tellEngine = false;
            }
        }
    }
    if (tellEngine && v.flightPhase != v.gps.engineFlightPhase) GpsSetFlightPhase(v.flightPhase);
    navexeTerminalDestination();
    navexeVtfState();
}

void navexeUpdateCdiScale()
{
    NavexeVariables& v = navexeVars();
    if (navexeActiveIndex() < 0) {
        v.cdiFullScale = kFullScaleEnrouteNm;
    } else {
        const float step = navexeCdiStep(v.position.groundSpeed);
        if (v.flightPhase == FLIGHT_PHASE_ENROUTE) {
            if (v.cdiFullScale < kFullScaleEnrouteNm) v.cdiFullScale += step;
            if (v.cdiFullScale > kFullScaleEnrouteNm) v.cdiFullScale = kFullScaleEnrouteNm;
        } else if (navexeIsNpdLeg()) {
            v.cdiFullScale = kFullScaleApproachNm;
        } else {
            if (v.cdiFullScale > kFullScaleTerminalNm) v.cdiFullScale -= step;
            if (v.cdiFullScale < kFullScaleTerminalNm) v.cdiFullScale = kFullScaleTerminalNm;
        }
        // Approaches of type 1 have an angular scale on their final segment.
        if (navexeImage().header.approachType == kApproachTypeGps) navexeCdiAngular();
    }
    v.cdiScaleX100 = TruncToInt32(v.cdiFullScale * 100.0 + 0.5);
    PathTrace("NAV", "FlightMode = %d, CDI FSD = %4.3f", v.flightPhase, v.cdiFullScale);
}

void navexeSendCdiScale()
{
    NavexeVariables& v = navexeVars();
    v.cdiValid = v.position.valid != 0 && v.guidance.guidanceValid != 0 && v.navLoss == NAV_LOSS_NONE ? 1 : 0;
    CdiScaleMsg m{};
    const float xtk = v.guidance.crossTrack * 1000.0f;
    m.crossTrack = std::isfinite(xtk) ? TruncToInt32(xtk) : 0;
    m.fullScaleX100 = v.cdiScaleX100;
    m.verticalDeviation = kNoVerticalDeviation;
    if (v.cdiValid) m.flags = kCdiFlagsValid | (v.guidance.toFrom != 0 ? kCdiFlagTo : kCdiFlagFrom);
    m.flightPhase = v.flightPhase;
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof m);
    if (r == nullptr) return;
    std::memcpy(r + kSignalPayload, &m, sizeof m);
    g2s_output(SIG_CDI_SCALE, navexeProc.pid, makePid(TASK_CDI, 0), r);
}

void navexeFafFullScale()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    v.fafFullScale = kFullScaleApproachNm;
    if (h.approachType != kApproachTypeGps) return;
    const NavLeg* faf = navexeLeg(h.finalApproachLeg);
    const NavLeg* map = navexeLeg(h.missedApproachLeg);
    if (faf == nullptr || map == nullptr) return;
    const double f = kTan2Degrees * (PointDistance(faf->to, map->to) + kBeyondFixNm);
    v.fafFullScale = f > kFullScaleApproachNm ? kFullScaleApproachNm : static_cast<float>(f);
}
