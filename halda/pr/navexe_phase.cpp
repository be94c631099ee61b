// Flight phase, CDI full scale and the approach rules of the navigation executive (see
// p_navexe.h): the phase (enroute, terminal, approach) once a second, told to the GPS engine; the
// full-scale deflection ramped between 2.0, 1.0 and 0.3 nm by the distance flown, angular on the
// final segment of approaches of type 1; the terminal-destination and vectors-to-final flags; the
// CDI input record every cycle.
#include <cmath>
#include <cstring>

#include "crosstrack.h"
#include "gps.h"
#include "le_bytes.h"
#include "navexe_int.h"
#include "numutil.h"
#include "pathpoint.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"

namespace {

constexpr double kTan2Degrees = 0.03492076949174773;
constexpr double kBeyondFixNm = 1.6457884684539381;   // 10,000 ft
constexpr float kAngularFloor = 0.057602596f;
constexpr float kAngularFloorExact = 0.057602596395887835f;
constexpr uint16_t kFlags2ApproachRule = 1u << 4;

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
int32_t isEnroute()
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
    return origin > 30.0f && toDestination > 31.0f ? 1 : 0;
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
    return absWrapped(course - bearing) <= 450 && absWrapped(course - v.position.track) <= 450 ? 1 : 0;
}

int32_t isApproachPhase()
{
    const NavPlanHeader& h = navexeImage().header;
    if (h.approachType < 1 || h.approachType > 3) return 0;
    const int32_t active = navexeActiveIndex();
    const NavLeg* leg = navexeLeg(active);
    if (leg == nullptr) return 0;
    if (leg->phase == PHASE_DP || leg->phase == PHASE_ENR || leg->phase == PHASE_ARV) return 0;
    if (leg->phase == PHASE_VTF) return 1;
    if ((leg->flags2 & kFlags2ApproachRule) != 0) {
        if ((leg->type == LEG_HA || leg->type == LEG_HF || leg->type == LEG_HM) && leg->exit.kind == TRANSITION_HOLD) {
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
        return change <= 30 && navexeVars().sequence.state != SEQ_STATE_END ? 1 : 0;
    }
    return 0;
}

void terminalDestination()
{
    NavexeVariables& v = navexeVars();
    int32_t candidate = 0;
    if (positionUsable() && navexeLegCount() > 0) {
        candidate = navexeDistanceToPoint(navexeImage().header.destination) < 31.0f ? 1 : 0;
    }
    if (candidate != v.terminalDestination) {
        v.terminalDestination = candidate;
        PathTrace("NAV", "TerminalDestination = %d", candidate);
        navexeSendWord(SIG_TERMINAL_DESTINATION, TASK_PROC, candidate);
    }
}

void vtfState()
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

void cdiAngular()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    const int32_t active = navexeActiveIndex();
    if (activePhase() == PHASE_VTF) {
        v.cdiFullScale = clampAngular(kTan2Degrees * (alongTrackFromMap() + kBeyondFixNm), 1.0f);
        return;
    }
    if (active <= h.finalApproachLeg) {
        const NavLeg* faf = navexeLeg(h.finalApproachLeg);
        if (faf == nullptr) return;
        const float d = navexeDistanceToPoint(faf->to);
        if (d < 2.0f) v.cdiFullScale = (1.0f - v.fafFullScale) * (d / 2.0f) + v.fafFullScale;
        return;
    }
    if (active > h.missedApproachLeg) {
        if (v.flightPhase == FLIGHT_PHASE_APPROACH) v.cdiFullScale = 0.3f;
        return;
    }
    if (active == h.missedApproachLeg && v.mode == NAV_MODE_AUTO) {
        v.cdiFullScale = 0.3f;
        return;
    }
    double d = alongTrackFromMap();
    d = v.guidance.toFrom != 0 ? d + kBeyondFixNm : kBeyondFixNm - d;
    v.cdiFullScale = clampAngular(d * kTan2Degrees, 0.3f);
}

}  // namespace

float navexeCdiStep(uint16_t groundSpeed) { return static_cast<float>(groundSpeed / 10) / 18000.0f; }

int32_t navexeEndOfFlight()
{
    NavexeVariables& v = navexeVars();
    if (v.position.groundSpeed >= 50) v.endOfFlightCounter = 30;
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
        } else if (isApproachPhase()) {
            v.flightPhase = FLIGHT_PHASE_APPROACH;
        } else if (isEnroute()) {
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
    terminalDestination();
    vtfState();
}

void navexeUpdateCdiScale()
{
    NavexeVariables& v = navexeVars();
    if (navexeActiveIndex() < 0) {
        v.cdiFullScale = 2.0f;
    } else {
        const float step = navexeCdiStep(v.position.groundSpeed);
        if (v.flightPhase == FLIGHT_PHASE_ENROUTE) {
            if (v.cdiFullScale < 2.0f) v.cdiFullScale += step;
            if (v.cdiFullScale > 2.0f) v.cdiFullScale = 2.0f;
        } else if (navexeIsNpdLeg()) {
            v.cdiFullScale = 0.3f;
        } else {
            if (v.cdiFullScale > 1.0f) v.cdiFullScale -= step;
            if (v.cdiFullScale < 1.0f) v.cdiFullScale = 1.0f;
        }
        if (navexeImage().header.approachType == 1) cdiAngular();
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
    m.verticalDeviation = 128;
    if (v.cdiValid) {
        m.flags = (1u << 7) | (1u << 6) | (v.guidance.toFrom != 0 ? (1u << 3) : (1u << 2));
    }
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
    v.fafFullScale = 0.3f;
    if (h.approachType != 1) return;
    const NavLeg* faf = navexeLeg(h.finalApproachLeg);
    const NavLeg* map = navexeLeg(h.missedApproachLeg);
    if (faf == nullptr || map == nullptr) return;
    const double f = kTan2Degrees * (PointDistance(faf->to, map->to) + kBeyondFixNm);
    v.fafFullScale = f > 0.3 ? 0.3f : static_cast<float>(f);
}
