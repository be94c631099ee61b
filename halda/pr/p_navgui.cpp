// The guidance process on the process-loop template (see p_navgui.h). State: the instance record
// and the variables below, touched by its own loop only (and by its create before the loop runs).
#include "p_navgui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "crosstrack.h"
#include "db.h"
#include "g2_ops.h"
#include "gps.h"
#include "intercept.h"
#include "magvar.h"
#include "msg.h"
#include "navgui_cmd.h"
#include "numutil.h"
#include "pathdef.h"
#include "pathpoint.h"
#include "rollsteer.h"
#include "seqline.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"
#include "watchdog.h"

namespace {

enum NavguiState : int32_t { NAVGUI_RUNNING = 1, NAVGUI_STARTING = 2 };

constexpr uint32_t kNavInfoAgeLimitMs = 15000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;
constexpr float kCrossingTolerance = 1.0f;
constexpr size_t kNavRadioSize = 179;
constexpr uint16_t kSteeringBank = 250;       // tenths of a degree: the turn of the steering scale
constexpr double kSegmentBackRadians = 0.001454441;   // 5 nm of arc
constexpr int32_t kChecks = 11;
constexpr int32_t kFirstBeginCheck = 1;
constexpr int32_t kFirstEndCheck = 6;
constexpr int32_t kTurnLeads = 4;
constexpr size_t kTextSize = 42;

using CheckLine = NavguiCheckLine;
using SequenceCheck = NavguiSequenceCheck;
static_assert(kChecks == kNavguiChecks);

struct TurnLeadArc {
    int32_t direction;
    uint8_t centre[kWaypointRefSize];
    float radius;
    SequenceLine start;
};

struct NavguiVariables {
    PathPosition position;         // the present position as guidance uses it
    NavLeg active;                 // working copies
    NavLeg next;
    NavLeg empty;
    LegSequenceMsg sequence;
    SequenceCheck checks[kChecks];
    TurnLeadArc leads[kTurnLeads];
    int32_t mode;
    int32_t previousMode;
    int32_t suspendPending;
    int32_t sequenced;
    int32_t inhibit;
    DestinationData destination;
    uint32_t smoothedSpeed;        // tenths of a knot
    int32_t obsInput;
    int32_t altitudeFetched;
    int32_t altitudeFt;
    int32_t watchdog;
    int16_t variationHere;         // whole degrees, west positive
    int16_t variationTo;
    int32_t holdCircuit;
    int32_t altitudeWait;
    int32_t turnLeadActive;
    uint16_t finalCourse;
    int32_t vorBearing;
    int32_t nextLegExists;
    float bearingDegrees;          // to the to-waypoint, for the announcements
    float distanceNm;
    // Announcements.
    uint8_t announceMessage;
    int32_t raised;
    int32_t now;
    int32_t pending;
    int32_t holdAnnounced;
    int32_t holdOrTurn;
    float storedX;
    float storedD;
    int32_t captureWindow;
    int32_t captureCourse;
    int32_t nowCounter;
    int32_t lamp;
    char text[kTextSize];
    char line2[kTextSize];
    char line3[kTextSize];
    struct Advisory {
        int32_t direction;
        int32_t symbol;
        uint16_t magneticCourse;   // bit 15: shown as true
        uint16_t trueCourse;
    } advisory, saved;
};

NavguiVariables g_vars;
NavPlanImage g_plan;
NavInfoData g_info;
NavInfoData g_infoShared;
GpsData g_gps;
AltitudeData g_altitude;
uint8_t g_navRadio[kNavRadioSize];

Pid navexePid() { return makePid(TASK_NAVEXE, 0); }

const PathSegment& piece(const LegTransition& t, int32_t i)
{
    return t.pieces[i < 0 ? 0 : (i >= static_cast<int32_t>(kTransitionPieces) ? kTransitionPieces - 1 : i)];
}
PathSegment& piece(LegTransition& t, int32_t i)
{
    return t.pieces[i < 0 ? 0 : (i >= static_cast<int32_t>(kTransitionPieces) ? kTransitionPieces - 1 : i)];
}
int32_t pieceCount(const LegTransition& t) { return t.pieceCount > kTransitionPieces ? kTransitionPieces : t.pieceCount; }
int32_t lastPiece(const LegTransition& t) { return pieceCount(t) > 0 ? pieceCount(t) - 1 : 0; }
int32_t legDirection(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }
uint16_t course(const PathSegment& s) { return static_cast<uint16_t>(Mod3600(s.endCourse)); }
int32_t foldAngle(int32_t a) { return WrapCourseChange(a); }
int32_t magnetic(int32_t trueCourse, int16_t variation) { return Mod3600(trueCourse + variation * 10 + 3600); }

void line(const uint8_t* point, int32_t c, CheckLine& out)
{
    SeqLineCoursePerpendicular(point, static_cast<uint16_t>(Mod3600(c)), out.line);
}

// ---- output --------------------------------------------------------------------------------------

void sendSequence(int32_t signal, const G2Process& self)
{
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof(LegSequenceMsg));
    if (r == nullptr) return;
    std::memcpy(r + kSignalPayload, &g_vars.sequence, sizeof(LegSequenceMsg));
    g2s_output(signal, self.pid, navexePid(), r);
}
void sendFromTo(const G2Process& self) { sendSequence(SIG_FROM_TO, self); }

void setLamp(int16_t value)
{
    g_vars.lamp = value;
    const DiscreteCommand command{kDiscreteWaypointLamp, value};
    cioWriteDiscrete(&command, 1);
}

void post(uint8_t number, uint8_t action, const char* l1, const char* l2 = nullptr, const char* l3 = nullptr)
{
    postPilotMessage(number, 2, action, l1, l2, l3);
}

// Clears every announcement that may be up.
void clearAnnouncements()
{
    NavguiVariables& v = g_vars;
    if (v.raised || v.now) {
        for (uint8_t m : {MSG_LEG_TEXT, MSG_ARRIVAL, MSG_PILOT_NAV, MSG_DISCO_AHEAD}) post(m, 0, v.text);
        if (v.announceMessage != MSG_LEG_TEXT && v.announceMessage != MSG_ARRIVAL &&
            v.announceMessage != MSG_PILOT_NAV && v.announceMessage != MSG_DISCO_AHEAD) {
            post(v.announceMessage, 0, v.text);
        }
    }
    v.raised = 0;
    v.now = 0;
    v.pending = 0;
}
void forceClearAnnouncements()
{
    g_vars.raised = 1;
    clearAnnouncements();
}

// ---- geometry helpers ----------------------------------------------------------------------------

struct RangeBearing {
    float distance;
    uint16_t trueBearing;
    uint16_t magneticBearing;
    float degrees;
};
// From the present position to `point`. For a VOR (`atStation`) the bearing is measured at the
// station toward the aircraft (the radial it is on) and turned round: the bearing to the station
// a VOR receiver would show, which differs from the initial bearing at the aircraft by the
// convergence of the meridians between them.
RangeBearing rangeBearing(const uint8_t* point, bool atStation = false)
{
    const PathPosition& p = g_vars.position;
    float d = 0.0f, b = 0.0f;
    if (atStation) PathDistBearing(PointLat(point), PointLon(point), p.latitude, p.longitude, d, b);
    else PathDistBearing(p.latitude, p.longitude, PointLat(point), PointLon(point), d, b);
    const int32_t turn = atStation ? 1800 : 0;
    const int32_t t = Mod3600(TenthsOfRadians(b) + turn);
    return {d, static_cast<uint16_t>(t), static_cast<uint16_t>(magnetic(t, g_vars.variationTo)),
            static_cast<float>(std::fmod(b * 57.29578 + turn / 10.0, 360.0))};
}

float crossTrack(const uint8_t* from, const uint8_t* to)
{
    float xt = 0.0f;
    CrossTrackDistance(PointLat(from), PointLon(from), g_vars.position.latitude, g_vars.position.longitude,
                       PointLat(to), PointLon(to), xt);
    return xt;
}

struct ArcMeasure {
    float crossTrack;
    uint16_t track;
};
ArcMeasure radial(const uint8_t* centre, float radius, int32_t direction)
{
    float xt = 0.0f;
    int16_t t = 0;
    RadialCrossTrack(g_vars.position.latitude, g_vars.position.longitude, PointLat(centre), PointLon(centre), radius,
                     direction == kTurnRight ? 1 : 0, xt, t);
    return {xt, static_cast<uint16_t>(Mod3600(t))};
}

void timeToGo()
{
    int32_t s = 0;
    TimeToGo(g_info.distance, g_vars.position.groundSpeed, s);
    g_info.timeToGo = s;
}

// ---- sequencing checks ---------------------------------------------------------------------------

bool crossed(const CheckLine& l)
{
    return SeqLineCrossed(l.line, g_vars.position, kCrossingTolerance) != 0;
}

bool aligned(int32_t a, int32_t b, int32_t limit) { return std::abs(foldAngle(a - b)) < limit; }

bool altitudeReached()
{
    NavguiVariables& v = g_vars;
    if (v.altitudeFetched && g_altitude.altitudeSource != ALT_SOURCE_NONE) {
        v.altitudeWait = 0;
        return v.altitudeFt >= AltitudeFeet(v.active.altitude);
    }
    const bool reached = v.mode == NAV_MODE_AUTO && v.altitudeWait >= 2;
    ++v.altitudeWait;
    return reached;
}

void enterHold(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    if (v.sequence.holdEntry == HOLD_ENTRY_DIRECT_3) {
        v.sequence.segment = 1;
        v.holdCircuit = 1;
    } else {
        v.sequence.segment = 3;
    }
    v.sequence.state = SEQ_STATE_END;
    v.sequence.holdEntry = HOLD_ENTRY_NONE;
    v.sequence.holdEntryChosen = 0;
    sendFromTo(self);
}

bool checkPassed(int32_t index, const G2Process& self)
{
    NavguiVariables& v = g_vars;
    const SequenceCheck& c = v.checks[index];
    switch (c.kind) {
    case SEQ_TEST_EITHER: return crossed(c.first) || crossed(c.second);
    case SEQ_TEST_SECOND: return crossed(c.second);
    case SEQ_TEST_ALIGNED:
        return crossed(c.second) && aligned(v.position.trueTrack, c.second.line.nextCourse, 600);
    case SEQ_TEST_ALTITUDE: return altitudeReached();
    case SEQ_TEST_AUTO: return v.mode == NAV_MODE_AUTO;
    case SEQ_TEST_HOLD: enterHold(self); return false;
    case SEQ_TEST_SECOND_OR_AUTO: return crossed(c.second) || v.mode == NAV_MODE_AUTO;
    case SEQ_TEST_ARC: {
        if (!crossed(c.second)) return false;
        float d = 0.0f;
        int16_t b = 0;
        LegRangeBearing(PointLat(v.active.arcCentre), PointLon(v.active.arcCentre), v.position.latitude,
                        v.position.longitude, d, b);
        return aligned(b, c.first.line.nextCourse, 100) && aligned(v.position.trueTrack, c.second.line.nextCourse, 600);
    }
    case SEQ_TEST_BOTH: return crossed(c.first) && crossed(c.second);
    case SEQ_TEST_NEAR_FIRST:
        return crossed(c.second) ||
               (crossed(c.first) && piece(v.active.exit, 0).anticipation * 2 / 100.0 > g_info.distance);
    default:
        g2pReportUnexpectedAnswer(self.pid, c.kind);
        return false;
    }
}

// The turn lead into the turn of `segment`: the centre moved back by the roll-in distance.
void buildTurnLead(int32_t lead, const PathSegment& s)
{
    NavguiVariables& v = g_vars;
    TurnLeadArc& a = v.leads[lead];
    const double g = v.active.planningSpeed / 10.0;
    const double t = v.active.exit.bank / 50.0;
    double nm = g * t / 3600.0;
    if (s.anticipation / 100.0 < nm || std::abs(s.turnAngle) < 50) nm = 0.0;
    const int32_t dir = PieceDirection(s);
    const int32_t start = Mod3600(dir == kTurnRight ? course(s) - s.turnAngle : course(s) + s.turnAngle);
    Semicircle lat = PointLat(s.centre), lon = PointLon(s.centre);
    if (nm > 0.0) PathDestination(PointLat(s.centre), PointLon(s.centre), nm, RadiansOfTenths(Mod3600(start + 1800)), lat, lon);
    std::memset(a.centre, 0, sizeof a.centre);
    SetPointLatLon(a.centre, lat, lon);
    a.radius = s.radius;
    a.direction = dir;
    SeqLineCoursePerpendicular(a.centre, static_cast<uint16_t>(start), a.start);
}

void buildHoldEntry(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    LegTransition& b = v.active.entry;
    const LegTransition& h = v.active.exit;
    b.guidanceFlag = 1;
    v.holdCircuit = 0;
    switch (v.sequence.holdEntry) {
    case HOLD_ENTRY_DIRECT_3: {
        PathSegment& b0 = b.pieces[0];
        b0 = h.pieces[3];
        b0.endCourse = static_cast<int16_t>(v.position.trueTrack);
        SetPointLatLon(b0.startPoint, v.position.latitude, v.position.longitude);
        line(b0.endPoint, v.position.trueTrack, v.checks[1].second);
        v.checks[1].kind = SEQ_TEST_SECOND_OR_AUTO;
        b.pieceCount = 1;
        break;
    }
    case HOLD_ENTRY_PARALLEL: {
        // Outbound along the inbound course, a turn away from the hold side back to a 45-degree
        // intercept of the inbound leg, then the inbound leg.
        const bool right = legDirection(v.active) == kTurnRight;
        PathSegment& b0 = b.pieces[0];
        b0 = h.pieces[3];
        CopyPoint(b0.startPoint, h.pieces[3].endPoint);
        CopyPoint(b0.endPoint, h.pieces[3].startPoint);
        b0.endCourse = h.pieces[1].endCourse;
        b0.connection = kConnectStraight;
        SetPieceDirection(b0, kTurnNone);
        line(b0.endPoint, course(b0), v.checks[1].second);
        v.checks[1].kind = SEQ_TEST_SECOND;
        const PathSegment& h2 = h.pieces[2];
        PathSegment& b1 = b.pieces[1];
        b1 = h2;
        SetPieceDirection(b1, right ? kTurnLeft : kTurnRight);
        const int32_t x = course(h2);
        const int32_t a = Mod3600(x + (right ? 450 : 3150));
        const int32_t q = Mod3600(x + (right ? 3150 : 450));
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(h2.centre), PointLon(h2.centre), h2.radius, RadiansOfTenths(a), lat, lon);
        SetPointPosition(b1.endPoint, lat, lon);
        b1.turnAngle = static_cast<int16_t>(b1.turnAngle + 450);
        b1.endCourse = static_cast<int16_t>(q);
        SequenceCheck& c2 = v.checks[2];
        line(b1.endPoint, q, c2.second);
        line(b1.endPoint, x, c2.first);
        c2.second.line.nextCourse = static_cast<uint16_t>(q);
        c2.second.direction = PieceDirection(b1);
        c2.kind = SEQ_TEST_BOTH;
        b.pieces[2] = h.pieces[3];
        line(b1.endPoint, course(h.pieces[3]), v.checks[3].second);
        v.checks[3].second.line.nextCourse = course(h.pieces[3]);
        v.checks[3].kind = SEQ_TEST_ALIGNED;
        b.pieceCount = 3;
        b.bank = h.bank;
        break;
    }
    case HOLD_ENTRY_TEARDROP: {
        // From the fix a turn onto the course to P, the point where the 45-degree offset leg joins
        // the hold's second turn, that leg, the second turn from P and the inbound leg.
        const bool right = legDirection(v.active) == kTurnRight;
        const PathSegment& h2 = h.pieces[2];
        const int32_t x = course(h2);
        const int32_t a = Mod3600(x + (right ? 450 : 3150));
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(h2.centre), PointLon(h2.centre), h2.radius, RadiansOfTenths(a), lat, lon);
        uint8_t p[kWaypointRefSize] = {};
        SetPointPosition(p, lat, lon);
        const uint8_t* fix = h.pieces[0].startPoint;
        PathSegment& b0 = b.pieces[0];
        b0 = PathSegment{};
        CopyPoint(b0.startPoint, fix);
        CopyPoint(b0.endPoint, p);
        uint16_t bank = kPathBank;
        const float radius = ComputeTurn(v.position.groundSpeed, bank);
        float remaining = 0.0f;
        ComputeDirectToTurn(PointLat(fix), PointLon(fix), lat, lon, v.position.trueTrack, radius, kTurnNone, b0,
                            remaining);
        line(b0.endPoint, course(b0), v.checks[1].second);
        v.checks[1].kind = SEQ_TEST_SECOND;
        PathSegment& b1 = b.pieces[1];
        b1 = PathSegment{};
        CopyPoint(b1.startPoint, b0.endPoint);
        CopyPoint(b1.endPoint, p);
        b1.endCourse = static_cast<int16_t>(PointBearing(b0.endPoint, p));
        b1.connection = kConnectStraight;
        line(p, course(b1), v.checks[2].second);
        v.checks[2].kind = SEQ_TEST_SECOND;
        PathSegment& b2 = b.pieces[2];
        b2 = h2;
        CopyPoint(b2.startPoint, p);
        b2.turnAngle = static_cast<int16_t>(b2.turnAngle + 450);
        // The turn ends on the inbound course; the aircraft lies beyond that line before the turn
        // too, so the track must have come round as well.
        line(b2.endPoint, course(b2), v.checks[3].second);
        v.checks[3].second.line.nextCourse = course(b2);
        v.checks[3].kind = SEQ_TEST_ALIGNED;
        b.pieces[3] = h.pieces[3];
        line(h.pieces[3].startPoint, course(h.pieces[3]), v.checks[4].second);
        v.checks[4].second.line.nextCourse = course(h.pieces[3]);
        v.checks[4].kind = SEQ_TEST_ALIGNED;
        b.pieceCount = 4;
        b.bank = kPathBank;
        break;
    }
    default:
        b.pieceCount = 0;
        if (v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_END;
            v.sequence.segment = 3;
            sendFromTo(self);
        }
        break;
    }
}

void buildBeginChecks(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    LegTransition& t = v.active.entry;
    const PathSegment& s0 = t.pieces[0];
    switch (t.kind) {
    case TRANSITION_FLYBY:
    case TRANSITION_DTO:
    case TRANSITION_STEEP:
    case TRANSITION_ALT: {
        SequenceCheck& c = v.checks[1];
        line(s0.endPoint, course(s0), c.second);
        if (t.kind == TRANSITION_FLYBY) {
            c.kind = SEQ_TEST_SECOND;
            break;
        }
        c.second.direction = PieceDirection(s0);
        c.kind = SEQ_TEST_BOTH;
        const uint8_t* reference = s0.endPoint;
        if (t.kind == TRANSITION_STEEP) {
            ComputeArcCtr(t.pieces[0]);
            if (v.sequence.activeLeg >= 0 && v.sequence.activeLeg < kNavPlanLegs) {
                g_plan.legs[v.sequence.activeLeg].entry.pieces[0] = t.pieces[0];
            }
            if (t.pieces[0].turnAngle > 1500) {
                reference = t.pieces[0].centre;
            } else {
                t.guidanceFlag = 1;
                t.bank = 0;
            }
        } else if ((s0.radius < 0.1f || PieceDirection(s0) == kTurnNone || std::abs(s0.turnAngle) < 150) &&
                   v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
        const int32_t b = PointBearing(s0.startPoint, reference);
        line(s0.endPoint, b + (PieceDirection(s0) == kTurnRight ? 850 : 2750), c.first);
        break;
    }
    case TRANSITION_CFDTO:
        line(t.pieces[0].endPoint, course(t.pieces[0]), v.checks[1].second);
        v.checks[1].kind = SEQ_TEST_ALIGNED;
        line(t.pieces[1].endPoint, course(t.pieces[1]), v.checks[2].second);
        v.checks[2].kind = SEQ_TEST_SECOND;
        line(t.pieces[2].endPoint, course(t.pieces[2]), v.checks[3].second);
        v.checks[3].kind = SEQ_TEST_SECOND;
        break;
    case TRANSITION_ENTRY:
        if (v.sequence.state == SEQ_STATE_BEGIN) buildHoldEntry(self);
        break;
    default:
        if (v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
        break;
    }
}

void buildMainCheck(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    SequenceCheck& c = v.checks[0];
    const PathSegment& e0 = leg.exit.pieces[0];
    if (leg.type == LEG_FM) {
        v.finalCourse = LegTrueCourse(leg);
        CopyPoint(leg.to, leg.from);
        Semicircle lat = 0, lon = 0;
        float back = 0.0f;
        PathDestination(PointLat(leg.to), PointLon(leg.to), leg.legDistance / 100.0,
                        RadiansOfTenths(Mod3600(v.finalCourse + 1800)), lat, lon, &back);
        SetPointPosition(leg.from, lat, lon);
        leg.entry.pieces[0].endCourse = static_cast<int16_t>(Mod3600(TenthsOfRadians(back) + 1800));
    }
    if (leg.type == LEG_RF) {
        line(leg.to, course(e0), c.second);
        c.second.line.nextCourse = course(e0);
        c.kind = SEQ_TEST_ALIGNED;
        return;
    }
    if (leg.type == LEG_AF) {
        const int32_t r = PointBearing(leg.arcCentre, e0.startPoint);
        c.first.line.nextCourse = static_cast<uint16_t>(r);
        const int32_t q = Mod3600(r + (legDirection(leg) == kTurnRight ? 900 : 2700));
        line(e0.startPoint, q, c.second);
        c.second.line.nextCourse = static_cast<uint16_t>(q);
        c.kind = SEQ_TEST_ARC;
        return;
    }
    switch (leg.exit.kind) {
    case TRANSITION_FLYBY:
    case TRANSITION_DTO:
        SeqLinePerpendicular(leg.from, e0.startPoint, c.second.line);
        c.kind = SEQ_TEST_SECOND;
        break;
    case TRANSITION_STEEP:
        SeqLinePerpendicular(leg.from, e0.startPoint, c.second.line);
        if (v.nextLegExists && v.next.entry.kind != TRANSITION_ENTRY) {
            SeqLineBisector(leg.from, leg.to, v.next.to, c.first.line);
            c.kind = SEQ_TEST_NEAR_FIRST;
        } else {
            c.kind = SEQ_TEST_SECOND;
        }
        break;
    case TRANSITION_OVER:
    case TRANSITION_END:
    case TRANSITION_OBS:
    case TRANSITION_PTKEND:
        SeqLinePerpendicular(leg.from, leg.to, c.second.line);
        c.kind = SEQ_TEST_SECOND;
        break;
    case TRANSITION_HOLD: c.kind = SEQ_TEST_HOLD; break;
    case TRANSITION_PTURN: {
        SeqLinePerpendicular(leg.from, e0.startPoint, c.second.line);
        c.kind = SEQ_TEST_SECOND;
        CopyPoint(leg.to, leg.from);
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(leg.from), PointLon(leg.from), 10.0, RadiansOfTenths(LegTrueCourse(v.next)), lat, lon);
        SetPointPosition(leg.from, lat, lon);
        break;
    }
    case TRANSITION_ALT:
        line(leg.entry.pieces[0].endPoint, course(leg.entry.pieces[0]), c.second);
        c.kind = SEQ_TEST_ALTITUDE;
        break;
    case TRANSITION_PNAV:
    case TRANSITION_MAN: c.kind = SEQ_TEST_AUTO; break;
    case TRANSITION_DISCO: post(MSG_DISCONTINUITY, 1, "", "", ""); break;
    default: g2pReportUnexpectedAnswer(self.pid, leg.exit.kind); break;
    }
}

void buildEndChecks(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    const LegTransition& t = leg.exit;
    const PathSegment* e = t.pieces;
    const bool right = legDirection(leg) == kTurnRight;
    switch (t.kind) {
    case TRANSITION_FLYBY: {
        SequenceCheck& c = v.checks[6];
        SeqLinePerpendicular(leg.from, leg.to, c.second.line);
        const uint8_t* nextPoint = v.next.type == LEG_AF ? e[0].endPoint : v.next.to;
        SeqLineBisector(leg.from, leg.to, nextPoint, c.first.line);
        c.kind = SEQ_TEST_EITHER;
        buildTurnLead(0, e[0]);
        break;
    }
    case TRANSITION_OVER: break;
    case TRANSITION_HOLD: {
        for (int32_t k : {0, 2}) {
            SequenceCheck& c = v.checks[6 + k];
            line(e[k].endPoint, course(e[k]), c.second);
            line(e[k].endPoint, PointBearing(e[k].startPoint, e[k].endPoint) + (right ? 880 : 2720), c.first);
            c.kind = SEQ_TEST_BOTH;
        }
        for (int32_t k : {1, 3}) {
            line(e[k].endPoint, course(e[k]), v.checks[6 + k].second);
            v.checks[6 + k].kind = SEQ_TEST_SECOND;
        }
        buildTurnLead(3, e[0]);
        buildTurnLead(1, e[2]);
        break;
    }
    case TRANSITION_PTURN: {
        const int32_t q = Mod3600(course(e[0]) + (right ? 900 : 2700));
        line(e[0].startPoint, q, v.checks[6].second);
        v.checks[6].kind = SEQ_TEST_SECOND;
        line(e[0].endPoint, course(e[0]), v.checks[7].second);
        v.checks[7].kind = SEQ_TEST_SECOND;
        line(e[1].endPoint, course(e[1]), v.checks[8].second);
        v.checks[8].kind = SEQ_TEST_SECOND;
        line(v.next.to, q, v.checks[9].second);
        v.checks[9].second.line.nextCourse = course(v.next.entry.pieces[0]);
        v.checks[9].kind = SEQ_TEST_ALIGNED;
        leg.exit.pieceCount = 4;
        buildTurnLead(0, e[0]);
        buildTurnLead(2, e[2]);
        break;
    }
    default: g2pReportUnexpectedAnswer(self.pid, t.kind); break;
    }
}

// ---- announcements: the advisory of the next turn --------------------------------------------------

void nextLegAdvisory(int32_t k)
{
    NavguiVariables& v = g_vars;
    if (k < 0 || k >= kNavPlanLegs) return;
    const NavLeg& leg = g_plan.legs[k];
    v.nextLegExists = 1;
    v.advisory.symbol = leg.steeringMode;
    int32_t c = 0;
    bool isTrue = true;
    if (leg.type == LEG_PI || leg.type == LEG_AF) {
        v.advisory.direction = 0;
        c = course(leg.entry.pieces[0]);
    } else if (leg.type == LEG_IF) {
        v.advisory.direction = 0;
        c = k + 1 < kNavPlanLegs ? course(g_plan.legs[k + 1].entry.pieces[0]) : 0;
    } else {
        v.advisory.direction = legDirection(leg);
        c = leg.course & 0x7FFF;
        isTrue = (leg.course & 0x8000) != 0;
    }
    int16_t var = 0;
    MagVarGet(PointLat(v.active.to), PointLon(v.active.to), nullptr, 1, var);
    if (isTrue) {
        v.advisory.magneticCourse = static_cast<uint16_t>(magnetic(c, var));
        v.advisory.trueCourse = static_cast<uint16_t>(Mod3600(c));
    } else {
        v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(c));
        v.advisory.trueCourse = static_cast<uint16_t>(Mod3600(c - var * 10 + 3600));
    }
    if (leg.flags2 & (1u << 14)) v.advisory.magneticCourse |= 0x8000;
}

// ---- loading legs ----------------------------------------------------------------------------------

void loadActiveLeg(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    if (!v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, 0, 0);
        v.obsInput = 1;
    }
    const int32_t index = v.sequence.activeLeg;
    if (index < 0 || index >= kNavPlanLegs) return;
    v.active = g_plan.legs[index];
    v.finalCourse = static_cast<uint16_t>(Mod3600(PointBearing(v.active.to, v.active.from) + 1800));
    if (v.active.type == LEG_IF) {
        sendSequence(SIG_LEG_SEQUENCE, self);
        v.sequenced = 1;
        return;
    }
    if (v.active.type == LEG_AF && v.sequence.state == SEQ_STATE_END && v.mode != NAV_MODE_AUTO) {
        v.sequence.state = SEQ_STATE_MAIN;
        v.sequence.segment = 0;
    }
    if (index + 1 < g_plan.header.legCount && index + 1 < kNavPlanLegs) {
        nextLegAdvisory(index + 1);
        v.next = g_plan.legs[index + 1];
    } else {
        nextLegAdvisory(index);
        v.nextLegExists = 0;
        v.next = v.empty;
    }
    const LegTransition& b = v.active.entry;
    if (pieceCount(b) > 0 || b.kind == TRANSITION_ENTRY || b.kind == TRANSITION_STEEP) {
        g_info.desiredTrackTrue = course(piece(b, lastPiece(b)));
        buildBeginChecks(self);
    } else {
        g_info.desiredTrackTrue = course(b.pieces[0]);
        if (v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
    }
    buildMainCheck(self);
    if (pieceCount(v.active.exit) > 0) buildEndChecks(self);
    sendFromTo(self);
    uint32_t key = 0;
    std::memcpy(&key, v.active.to + kWptKey, 4);
    char ident[7] = {};
    const DbKey dbKey = key;
    v.vorBearing = key != 0 && DbRecordIdentOnly(&dbKey, ident) == 3 && index >= g_plan.header.approachEndLeg;
    g_info.lastLeg = g_plan.header.legCount == index + 1 ? 1 : 0;
}

void newPlan(const G2Process& self, const uint8_t* record)
{
    NavguiVariables& v = g_vars;
    std::memcpy(&g_plan, record + kSignalPayload, sizeof(NavPlanImage));
    if (g_plan.header.legCount > kNavPlanLegs) g_plan.header.legCount = kNavPlanLegs;
    v.sequenced = 0;
    v.sequence.activeLeg = g_plan.header.activeLeg;
    if (v.sequence.activeLeg >= g_plan.header.legCount) v.sequence.activeLeg = -1;
    if (v.sequence.activeLeg >= 0) {
        if (g_plan.legs[v.sequence.activeLeg].entry.kind != TRANSITION_ENTRY) {
            v.sequence.holdEntry = HOLD_ENTRY_NONE;
            v.sequence.holdEntryChosen = 0;
            v.suspendPending = 1;
        }
        v.sequence.planRevision = g_plan.header.revision;
        v.sequence.state = SEQ_STATE_BEGIN;
        v.sequence.segment = 0;
        v.sequence.turnDirection = 0;
        v.sequence.bank = 0;
        loadActiveLeg(self);
        forceClearAnnouncements();
    } else {
        v.sequence.holdEntry = HOLD_ENTRY_NONE;
        v.sequence.holdEntryChosen = 0;
    }
}

void newLegs(const G2Process& self, const uint8_t* record)
{
    NavguiVariables& v = g_vars;
    NavLeg active{}, next{};
    std::memcpy(&active, record + kSignalPayload, sizeof(NavLeg));
    std::memcpy(&next, record + kSignalPayload + sizeof(NavLeg), sizeof(NavLeg));
    const int32_t index = record[kSignalPayload + 2 * sizeof(NavLeg)];
    const uint8_t revision = record[kSignalPayload + 2 * sizeof(NavLeg) + 1];
    v.sequenced = 0;
    if (active.entry.kind != TRANSITION_ENTRY && next.entry.kind != TRANSITION_ENTRY && v.sequence.holdEntryChosen) {
        v.sequence.holdEntry = HOLD_ENTRY_NONE;
        v.sequence.holdEntryChosen = 0;
        v.sequence.state = SEQ_STATE_BEGIN;
    }
    if (revision != g_plan.header.revision || index >= kNavPlanLegs) return;
    // Taken before a new index becomes the active one below.
    const bool sameIndex = index == v.sequence.activeLeg && v.active.type == active.type;
    if (index == v.sequence.activeLeg) {
        const bool wasHold = v.active.exit.kind == TRANSITION_HOLD;
        const bool isHold = active.exit.kind == TRANSITION_HOLD;
        if (wasHold && !isHold) {
            v.sequence.state = v.sequence.holdEntryChosen ? SEQ_STATE_BEGIN : SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        } else if (wasHold && isHold && !v.sequence.holdEntryChosen && v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_END;
            v.sequence.segment = 3;
        }
    } else {
        g_plan.header.activeLeg = static_cast<int16_t>(index);
        v.sequence.activeLeg = static_cast<int16_t>(index);
        v.sequence.state = SEQ_STATE_BEGIN;
        v.sequence.segment = 0;
        if (v.announceMessage == MSG_PILOT_NAV) forceClearAnnouncements();
    }
    g_plan.legs[index] = active;
    if (index + 1 < kNavPlanLegs) g_plan.legs[index + 1] = next;
    if (v.mode == NAV_MODE_SUSPEND_REQUEST) {
        v.sequence.state = SEQ_STATE_MAIN;
        v.sequence.segment = 0;
    }
    if (!(sameIndex && active.type == LEG_IF && v.active.type == LEG_IF)) loadActiveLeg(self);
}

// ---- the cycle ----------------------------------------------------------------------------------

void fetchPosition()
{
    NavguiVariables& v = g_vars;
    if (GetCommonData(CDTS_GPS, CDTS_DEST_NAVGUI) && g_gps.fixValid && g_gps.positionValid) {
        v.position.latitude = g_gps.latitude;
        v.position.longitude = g_gps.longitude;
        v.position.valid = 1;
        const float kt = std::isfinite(g_gps.groundSpeedKt) && g_gps.groundSpeedKt > 0.0f ? g_gps.groundSpeedKt : 0.0f;
        v.position.groundSpeed = TruncToUint16(kt * 10.0f);
        v.position.trueTrack = static_cast<uint16_t>(g_gps.trueTrack % 3600);
    } else {
        v.position = PathPosition{};
    }
}

void fetchAltitude()
{
    NavguiVariables& v = g_vars;
    v.altitudeFetched = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVGUI);
    if (!v.altitudeFetched) return;
    const float ft = g_altitude.baroAltitudeFt;
    v.altitudeFt = g_altitude.altitudeSource == ALT_SOURCE_NONE ? 0 : TruncToInt32(ft);
}

// The OBS leg follows the OBS of the NAV radio record: a new OBS turns the leg about its fix.
void obsLeg()
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    const bool valid = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVGUI) && readLeS32(g_navRadio + 6) != 0;
    const int32_t obs = static_cast<int16_t>(readLe16(g_navRadio + 52)) * 10;
    const bool usable = valid && obs >= 0 && obs < 3600;
    if (usable && obs != (leg.course & 0x7FFF)) {
        leg.course = static_cast<uint16_t>((leg.course & 0x8000) | obs);
        g_info.desiredTrackTrue = static_cast<uint16_t>(Mod3600(obs - v.variationTo * 10 + 3600));
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(leg.to), PointLon(leg.to), leg.legDistance / 100.0,
                        RadiansOfTenths(Mod3600(LegTrueCourse(leg) + 1800)), lat, lon);
        SetPointPosition(leg.from, lat, lon);
        SeqLinePerpendicular(leg.from, leg.to, v.checks[0].second.line);
        v.sequence.obsCourse = static_cast<uint16_t>(obs);
        sendFromTo(navguiProc);
        if (!v.obsInput) postPilotMessage(MSG_NO_OBS_INPUT, 0, 0);
    } else if (!usable && v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, 0, 1);
    } else if (usable && !v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, 0, 0);
    }
    v.obsInput = usable ? 1 : 0;
}

void mainGuidance()
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    switch (leg.type) {
    case LEG_AF:
    case LEG_RF: {
        g_info.distance = static_cast<float>(ArcDistance(v.position.latitude, v.position.longitude, leg));
        timeToGo();
        const float r = leg.type == LEG_AF ? leg.dmeDistance / 10.0f : leg.exit.pieces[0].radius;
        const ArcMeasure m = radial(leg.arcCentre, r, legDirection(leg));
        g_info.crossTrack = m.crossTrack;
        g_info.desiredTrackTrue = m.track;
        v.sequence.turnDirection = legDirection(leg);
        const int32_t bank = ComputeBankAngle(v.position.groundSpeed, static_cast<uint16_t>(leg.dmeDistance));
        v.sequence.bank = static_cast<int16_t>(legDirection(leg) == kTurnLeft ? -bank : bank);
        break;
    }
    case LEG_CA:
        timeToGo();
        g_info.crossTrack = crossTrack(leg.from, leg.to);
        g_info.desiredTrackTrue = LegTrueCourse(leg);
        g_info.bearingValid = 0;
        break;
    case LEG_HA:
    case LEG_HF:
    case LEG_HM: {
        timeToGo();
        const PathSegment& in = leg.exit.pieces[3];
        g_info.crossTrack = crossTrack(in.startPoint, in.endPoint);
        g_info.desiredTrackTrue = LegTrueCourse(leg);
        g_info.toFrom = navguiToFrom(g_info.desiredTrackTrue, g_info.bearingTrue);
        break;
    }
    case LEG_OB:
        obsLeg();
        g_info.toFrom = crossed(v.checks[0].second) ? 0 : 1;
        timeToGo();
        g_info.crossTrack = crossTrack(leg.from, leg.to);
        break;
    case LEG_DF:
    case LEG_TF:
    case LEG_CF:
    case LEG_FM:
    case LEG_PI: {
        timeToGo();
        g_info.crossTrack = crossTrack(leg.from, leg.to);
        if (leg.type == LEG_PI || leg.type == LEG_FM) {
            g_info.toFrom = navguiToFrom(course(leg.entry.pieces[0]), g_info.bearingTrue);
        }
        const uint16_t start = course(piece(leg.entry, lastPiece(leg.entry)));
        int16_t dtk = static_cast<int16_t>(start);
        float range = g_info.distance;
        ComputeDesiredTrack(PointLat(leg.from), PointLon(leg.from), PointLat(leg.to), PointLon(leg.to),
                            v.position.latitude, v.position.longitude, range, g_info.bearingTrue, start,
                            v.finalCourse, g_info.crossTrack, g_info.toFrom, dtk);
        g_info.desiredTrackTrue = static_cast<uint16_t>(Mod3600(dtk));
        break;
    }
    case LEG_VA:
        timeToGo();
        g_info.desiredTrackValid = 0;
        g_info.guidanceValid = 0;
        g_info.crossTrackValid = 0;
        g_info.bearingValid = 0;
        break;
    default:
        g_info.desiredTrackValid = 0;
        g_info.guidanceValid = 0;
        g_info.crossTrackValid = 0;
        g_info.bearingValid = 0;
        g_info.distanceValid = 0;
        break;
    }
}

float segmentCrossTrack(const PathSegment& s)
{
    Semicircle lat = 0, lon = 0;
    PathDestination(PointLat(s.endPoint), PointLon(s.endPoint), kSegmentBackRadians * 3437.7468,
                    RadiansOfTenths(Mod3600(course(s) + 1800)), lat, lon);
    float xt = 0.0f;
    CrossTrackDistance(lat, lon, g_vars.position.latitude, g_vars.position.longitude, PointLat(s.endPoint),
                       PointLon(s.endPoint), xt);
    return xt;
}

void setBank(int32_t direction, int32_t bank)
{
    g_vars.sequence.turnDirection = direction;
    g_vars.sequence.bank = static_cast<int16_t>(direction == kTurnLeft ? -bank : bank);
}

void beginSegmentGuidance(int32_t bank, int32_t index)
{
    NavguiVariables& v = g_vars;
    LegTransition& t = v.active.entry;
    const PathSegment& s = piece(t, index);
    if (s.connection == kConnectArc) {
        if (PieceDirection(s) != kTurnNone) {
            const ArcMeasure m = radial(s.centre, s.radius, PieceDirection(s));
            g_info.crossTrack = m.crossTrack;
            g_info.steeringTrackTrue = m.track;
            g_info.steeringCrossTrack = g_info.crossTrack;
            setBank(PieceDirection(s), bank);
        } else {
            g_info.crossTrack = crossTrack(s.startPoint, s.endPoint);
            g_info.steeringTrackTrue = course(s);
            g_info.steeringCrossTrack = g_info.crossTrack;
        }
        const int32_t off = Mod3600(course(s) - v.position.trueTrack);
        if (!(s.radius > 0.05f) || bank == 0 || off < 150 || off > 3450) {
            v.sequence.bank = 0;
            if (t.kind == TRANSITION_DTO) t.bank = 0;
            g_info.steeringTrackTrue = course(s);
            g_info.steeringCrossTrack = segmentCrossTrack(s);
        }
    } else if (s.connection == kConnectStraight) {
        g_info.crossTrack = crossTrack(s.startPoint, s.endPoint);
        g_info.steeringTrackTrue = course(s);
        g_info.steeringCrossTrack = g_info.crossTrack;
        g_info.steeringCrossTrackValid = g_info.crossTrackValid;
    } else {
        g2pReportUnexpectedAnswer(navguiProc.pid, s.connection);
        return;
    }
    if (t.guidanceFlag) {
        const uint16_t steering = g_info.steeringTrackTrue;
        const float steeringXt = g_info.steeringCrossTrack;
        mainGuidance();
        g_info.steeringTrackTrue = steering;
        g_info.steeringCrossTrack = steeringXt;
    }
}

void endSegmentGuidance(int32_t bank, int32_t index)
{
    NavguiVariables& v = g_vars;
    const LegTransition& t = v.active.exit;
    const PathSegment& s = piece(t, index);
    g_info.desiredTrackTrue = course(s);
    if (s.connection == kConnectArc) {
        if (PieceDirection(s) != kTurnNone) {
            const ArcMeasure m = radial(s.centre, s.radius, PieceDirection(s));
            g_info.crossTrack = m.crossTrack;
            g_info.steeringTrackTrue = m.track;
            setBank(PieceDirection(s), bank);
        } else {
            g_info.crossTrack = crossTrack(v.active.from, v.active.to);
            g_info.steeringTrackTrue = g_info.desiredTrackTrue;
        }
        g_info.steeringCrossTrack = g_info.crossTrack;
        g_info.steeringCrossTrackValid = g_info.crossTrackValid;
        if (s.radius > 0.05f) {
            const int32_t off = Mod3600(course(s) - v.position.trueTrack);
            if ((t.kind == TRANSITION_HOLD || t.kind == TRANSITION_PTURN) && (off < 150 || off > 3450)) {
                v.sequence.bank = 0;
                g_info.steeringTrackTrue = course(s);
                g_info.steeringCrossTrack = segmentCrossTrack(s);
            }
        } else {
            v.sequence.bank = 0;
        }
    } else if (s.connection == kConnectStraight) {
        g_info.crossTrack = crossTrack(s.startPoint, s.endPoint);
        g_info.steeringTrackTrue = g_info.desiredTrackTrue;
        g_info.steeringCrossTrack = g_info.crossTrack;
    } else {
        g2pReportUnexpectedAnswer(navguiProc.pid, s.connection);
        return;
    }
    timeToGo();
    if (t.kind == TRANSITION_HOLD || t.kind == TRANSITION_PTURN) {
        const uint16_t steering = g_info.steeringTrackTrue;
        const float steeringXt = g_info.steeringCrossTrack;
        const uint16_t dtk = g_info.desiredTrackTrue;
        mainGuidance();
        g_info.steeringTrackTrue = steering;
        g_info.steeringCrossTrack = steeringXt;
        g_info.desiredTrackTrue = dtk;
    }
}

void turnLead(int32_t index)
{
    NavguiVariables& v = g_vars;
    const TurnLeadArc& a = v.leads[index];
    if (v.mode != NAV_MODE_AUTO || a.direction == kTurnNone) return;
    if (!SeqLineCrossed(a.start, v.position, kCrossingTolerance)) return;
    v.turnLeadActive = 1;
    const ArcMeasure m = radial(a.centre, a.radius, a.direction);
    g_info.steeringCrossTrack = m.crossTrack;
    g_info.steeringTrackTrue = m.track;
}

void chooseHoldEntry(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    const int32_t entry =
        navguiHoldEntryFor(v.position.trueTrack, course(v.next.exit.pieces[3]), legDirection(v.next));
    if (entry != v.sequence.holdEntry || !v.sequence.holdEntryChosen) {
        v.sequence.holdEntry = entry;
        v.sequence.holdEntryChosen = 1;
        sendFromTo(self);
    }
}

// While the executive inhibits guidance (a loss of navigation, and from the start until its first
// word) the record is invalid and commands nothing: no roll, and no steering track that a
// follower (the simulated aircraft) would steer by. The measured values stay.
void inhibitSteering()
{
    g_info.guidanceValid = 0;
    g_info.rollCommand = 0.0f;
    g_info.steeringTrackValid = 0;
}

void buildNavInfo(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    NavInfoData& n = g_info;
    n.guidanceValid = n.bearingValid = n.distanceValid = n.fromBearingValid = n.fromDistanceValid = 1;
    n.crossTrackValid = n.desiredTrackValid = n.steeringTrackValid = n.steeringCrossTrackValid = 1;
    n.crossTrack = 0.0f;
    v.turnLeadActive = 0;
    n.planRevision = g_plan.header.revision;
    MagVarGet(v.position.latitude, v.position.longitude, nullptr, 1, v.variationHere);
    uint32_t key = 0;
    std::memcpy(&key, v.active.to + kWptKey, 4);
    n.variationSource = MagVarGet(v.position.latitude, v.position.longitude, key ? &key : nullptr, 1, v.variationTo);
    const RangeBearing from = rangeBearing(v.active.from);
    n.fromDistance = from.distance;
    n.fromBearingTrue = from.trueBearing;
    n.fromBearingMagnetic = from.magneticBearing;
    const RangeBearing to = rangeBearing(v.active.to, v.vorBearing != 0);
    n.distance = to.distance;
    n.bearingTrue = to.trueBearing;
    n.bearingMagnetic = to.magneticBearing;
    v.bearingDegrees = to.degrees;
    v.distanceNm = n.distance;
    v.sequence.turnDirection = 0;
    v.sequence.bank = 0;
    const int32_t index = v.sequence.segment;
    const int32_t endKind = v.active.exit.kind;
    switch (v.sequence.state) {
    case SEQ_STATE_BEGIN:
        beginSegmentGuidance(v.active.entry.bank, index);
        timeToGo();
        break;
    case SEQ_STATE_MAIN:
        mainGuidance();
        n.steeringTrackTrue = n.desiredTrackTrue;
        n.steeringCrossTrack = n.crossTrack;
        n.steeringCrossTrackValid = n.crossTrackValid;
        if (v.next.entry.kind == TRANSITION_ENTRY && !v.holdAnnounced) chooseHoldEntry(self);
        if (endKind == TRANSITION_FLYBY || endKind == TRANSITION_PTURN) turnLead(0);
        break;
    case SEQ_STATE_END:
        if (v.mode != NAV_MODE_AUTO && endKind != TRANSITION_HOLD) {
            mainGuidance();
        } else if (endKind == TRANSITION_PTURN) {
            if (index > 0) endSegmentGuidance(v.active.exit.bank, index - 1);
            else mainGuidance();
            if (index == 2) turnLead(2);
        } else {
            endSegmentGuidance(v.active.exit.bank, index);
            if (index == 1 || index == 3) turnLead(index);
        }
        break;
    default: g2pReportUnexpectedAnswer(self.pid, v.sequence.state); break;
    }
    if (n.guidanceValid) {
        v.smoothedSpeed = (v.smoothedSpeed * 98 + v.position.groundSpeed * 2u + 99) / 100;
        uint16_t bank = kSteeringBank;
        const float radius = ComputeTurn(v.smoothedSpeed, bank);
        n.rollCommand = ComputeRollCommand(n.steeringTrackTrue, n.steeringCrossTrack, v.position.trueTrack, radius,
                                           v.sequence.turnDirection, v.sequence.bank, v.position.groundSpeed);
        n.steeringTrackTrue = static_cast<uint16_t>(n.steeringTrackTrue % 3600);
        n.desiredTrackMagnetic = static_cast<uint16_t>(magnetic(n.desiredTrackTrue, v.variationHere));
        n.steeringTrackMagnetic = static_cast<uint16_t>(magnetic(n.steeringTrackTrue, v.variationHere));
    } else {
        n.rollCommand = 0.0f;
        n.steeringTrackValid = 0;
    }
    if (v.inhibit) inhibitSteering();
    n.legWithoutFix = v.sequence.activeLeg < 0 ? 1 : navguiLegTypeEndsWithoutFix(v.active.type);
    navguiArrivalTime(g_gps.hour, g_gps.minute, g_gps.second, n.timeToGo, n.arrivalHour, n.arrivalMinute);
    n.destinationDistanceValid = v.destination.distanceValid;
    n.destinationDistance = v.destination.distance;
    n.destinationTimeToGo = v.destination.timeToGo;
    n.destinationArrivalHour = v.destination.arrivalHour;
    n.destinationArrivalMinute = v.destination.arrivalMinute;
}

void holdExitCheck(const G2Process& self, bool& complete)
{
    NavguiVariables& v = g_vars;
    bool exit = v.mode == NAV_MODE_AUTO;
    if (v.active.type == LEG_HA && v.holdCircuit && altitudeReached()) exit = true;
    if (v.active.type == LEG_HF && v.holdCircuit && v.sequence.segment == 3) exit = true;
    if (exit && v.sequence.segment != 0) {
        // Sent on every cycle until the executive answers with new legs; it applies one sequence
        // per plan revision, so a repeat never advances twice.
        sendSequence(SIG_LEG_SEQUENCE, self);
    }
    complete = false;
}

bool sequence(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    LegSequenceMsg& s = v.sequence;
    g_info.toFrom = 1;
    bool complete = false;
    switch (s.state) {
    case SEQ_STATE_BEGIN: {
        const LegTransition& b = v.active.entry;
        const int32_t last = lastPiece(b);
        if (checkPassed(kFirstBeginCheck + (s.segment > 4 ? 4 : s.segment), self)) {
            ++s.segment;
            if (s.segment > last) {
                s.state = SEQ_STATE_MAIN;
                s.segment = 0;
                complete = checkPassed(0, self);
            }
            sendFromTo(self);
        } else if (s.segment < last && (b.kind == TRANSITION_CFDTO || b.kind == TRANSITION_ENTRY) &&
                   checkPassed(kFirstBeginCheck + last, self)) {
            s.state = SEQ_STATE_MAIN;
            s.segment = 0;
            complete = checkPassed(0, self);
            sendFromTo(self);
        } else if (b.kind == TRANSITION_ALT) {
            complete = checkPassed(0, self);
        }
        break;
    }
    case SEQ_STATE_MAIN: {
        const LegTransition& e = v.active.exit;
        complete = checkPassed(0, self);
        if (complete && pieceCount(e) > 0 && v.mode == NAV_MODE_AUTO) {
            s.state = SEQ_STATE_END;
            s.segment = 0;
            sendFromTo(self);
            complete = pieceCount(e) == 1 ? checkPassed(kFirstEndCheck, self) : false;
        } else if (!complete && e.kind == TRANSITION_FLYBY && (v.mode == NAV_MODE_AUTO || v.suspendPending)) {
            complete = checkPassed(kFirstEndCheck, self);
        }
        break;
    }
    case SEQ_STATE_END: {
        LegTransition& e = v.active.exit;
        if (checkPassed(kFirstEndCheck + (s.segment > 4 ? 4 : s.segment), self)) {
            ++s.segment;
            if (e.kind == TRANSITION_HOLD && (s.segment == 4 || s.segment == 2)) {
                const PathSegment& h = e.pieces[s.segment % 4];
                e.bank = ComputeBankAngle(v.position.groundSpeed, TruncToUint16(h.radius * 10.0f + 0.5f));
            }
            if (s.segment < pieceCount(e)) {
                sendFromTo(self);
            } else if (e.kind == TRANSITION_HOLD) {
                v.holdCircuit = 1;
                s.segment = 0;
                sendFromTo(self);
            } else {
                --s.segment;
                complete = true;
            }
        } else if (e.kind == TRANSITION_HOLD) {
            holdExitCheck(self, complete);
        } else if (e.kind == TRANSITION_PTURN) {
            complete = checkPassed(5 + pieceCount(e) > 10 ? 10 : 5 + pieceCount(e), self);
        }
        break;
    }
    default: g2pReportUnexpectedAnswer(self.pid, s.state); break;
    }
    return complete;
}

void announceTiming();

void cycle(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    WdKick(v.watchdog);
    fetchPosition();
    fetchAltitude();
    if (v.position.valid && v.sequence.activeLeg >= 0) {
        const bool complete = sequence(self);
        if (complete && !v.sequenced && !v.suspendPending) {
            setLamp(0);
            if (v.active.exit.kind == TRANSITION_END || v.mode != NAV_MODE_AUTO) {
                g_info.toFrom = 0;
            } else {
                v.saved = v.advisory;
                sendSequence(SIG_LEG_SEQUENCE, self);
                v.sequenced = 1;
                if (v.pending) clearAnnouncements();
                else v.pending = 1;
            }
        } else if (v.suspendPending) {
            if (complete) {
                g_info.toFrom = 0;
                if (v.mode == NAV_MODE_AUTO) g2sOutputWord(SIG_SUSPEND_REQUEST, self.pid, navexePid(), 1);
            } else {
                v.suspendPending = 0;
                if (v.mode == NAV_MODE_SUSPEND_REQUEST) g2sOutputWord(SIG_SUSPEND_REQUEST, self.pid, navexePid(), 0);
            }
        }
        buildNavInfo(self);
        announceTiming();
    } else {
        g_info.guidanceValid = g_info.bearingValid = g_info.distanceValid = 0;
        g_info.fromBearingValid = g_info.fromDistanceValid = 0;
        g_info.crossTrackValid = g_info.desiredTrackValid = g_info.steeringTrackValid = 0;
        g_info.legWithoutFix = v.sequence.activeLeg < 0 ? 1 : navguiLegTypeEndsWithoutFix(v.active.type);
    }
    UpdateCommonData(CDTS_NAV_INFO);
    g2s_create_output(SIG_NAV_CYCLE, self.pid, navexePid());
}

// ---- announcements -------------------------------------------------------------------------------

const char* entryText(int32_t entry)
{
    switch (entry) {
    case HOLD_ENTRY_PARALLEL: return "Parallel";
    case HOLD_ENTRY_TEARDROP: return "Teardrop";
    case HOLD_ENTRY_DIRECT_3:
    case HOLD_ENTRY_DIRECT_4: return "Direct";
    default: return "";
    }
}

void lamp(int16_t value)
{
    if (g_vars.lamp != value) setLamp(value);
}

// Posts the current announcement (raise), with the text and the two lines.
void raise(uint8_t message)
{
    NavguiVariables& v = g_vars;
    v.announceMessage = message;
    post(message, 1, v.text, v.line2, v.line3);
}

// Takes the announcement down when one is up.
void lower(uint8_t message)
{
    NavguiVariables& v = g_vars;
    if (v.raised) post(message, 0, v.text, v.line2, v.line3);
    v.raised = 0;
    v.announceMessage = message;
}

void announceNowCheck()
{
    NavguiVariables& v = g_vars;
    const int32_t d = std::abs(v.position.trueTrack - Mod3600(v.captureCourse));
    ++v.nowCounter;
    if (v.announceMessage == MSG_PILOT_NAV) return;
    const bool captured = (d <= v.captureWindow || d >= 3600 - v.captureWindow) && v.nowCounter > 25 &&
                          (v.pending || v.holdOrTurn);
    if (v.nowCounter <= 300 && !captured) return;
    post(MSG_LEG_TEXT, 0, v.text, "", "");
    const int32_t kind = v.active.exit.kind;
    if (v.pending || kind == TRANSITION_HOLD || kind == TRANSITION_PTURN) clearAnnouncements();
    // The "now" announcement is over in every case; otherwise it would be cleared again on
    // every later cycle.
    v.now = 0;
    v.raised = 0;
}

void announce(float x, float d)
{
    NavguiVariables& v = g_vars;
    v.line2[0] = '\0';
    v.line3[0] = '\0';
    int32_t kind = v.active.exit.kind;
    int32_t threshold = 10;
    uint8_t message = v.announceMessage;
    if (v.pending) {
        if (!v.raised) {
            clearAnnouncements();
            v.pending = 0;
            return;
        }
        if (kind != TRANSITION_PTKEND) kind = v.next.entry.kind;
    } else {
        message = MSG_LEG_TEXT;
        if (kind == TRANSITION_END || kind == TRANSITION_PTKEND || (v.mode != NAV_MODE_AUTO && kind != TRANSITION_HOLD)) {
            if (kind == TRANSITION_PTKEND) {
                message = MSG_PTK_END;
                threshold = 20;
            } else {
                message = MSG_ARRIVAL;
                kind = TRANSITION_END;
            }
        }
        if (v.nextLegExists && v.mode == NAV_MODE_AUTO) {
            switch (v.next.entry.kind) {
            case TRANSITION_PNAV: message = MSG_PILOT_NAV; threshold = 20; kind = TRANSITION_PNAV; break;
            case TRANSITION_DISCO: message = MSG_DISCO_AHEAD; threshold = 20; kind = TRANSITION_PNAV; break;
            case TRANSITION_STEEP: threshold = 30; break;
            case TRANSITION_ENTRY: kind = TRANSITION_ENTRY; threshold = 40; message = MSG_HOLD; break;
            default: break;
            }
        }
    }
    const double gs = v.position.groundSpeed;
    if ((v.raised && d >= v.storedD) || (kind == TRANSITION_FLYBY && v.sequence.state == SEQ_STATE_END) ||
        v.turnLeadActive) {
        x = static_cast<float>(v.storedX - gs / 36000.0 * 0.2);
    }
    double t = 0.0;
    if (x > 0.01f && gs > 0.0 && !v.now) {
        t = x * 36000.0 / gs;
    } else if (x > 0.01f) {
        t = threshold + 100;
    } else {
        v.now = 1;
        v.captureCourse = v.advisory.trueCourse;
        t = 0.0;
    }
    const auto store = [&] {
        v.storedX = x;
        v.storedD = d;
    };
    const int32_t tenths = TruncToInt32(std::min(t, 1.0e8) * 10.0 + 0.5);
    // Within the threshold: the seconds form (the lamp at 2 the first time), else taken down.
    const auto countDown = [&](uint8_t number, bool within, const auto& text) {
        if (within) {
            if (!v.raised) lamp(2);
            v.raised = 1;
            store();
            text();
            raise(number);
        } else {
            if (v.raised) lamp(0);
            lower(number);
        }
    };
    if (kind == TRANSITION_ENTRY) {
        if ((v.now || v.pending) && v.announceMessage == MSG_HOLD) {
            v.now = 1;
            std::snprintf(v.text, sizeof v.text, "%s", entryText(v.sequence.holdEntry));
            std::snprintf(v.line3, sizeof v.line3, "Now");
            v.raised = 1;
            raise(MSG_HOLD);
        } else if (t <= threshold - 10 && v.sequence.holdEntryChosen) {
            v.raised = 1;
            v.holdAnnounced = 1;
            store();
            std::snprintf(v.line3, sizeof v.line3, "Ahead");
            std::snprintf(v.text, sizeof v.text, "%s", entryText(v.sequence.holdEntry));
            raise(MSG_HOLD);
        } else {
            v.holdAnnounced = 0;
            lower(MSG_HOLD);
        }
        return;
    }
    if (kind == TRANSITION_END || kind == TRANSITION_PNAV || kind == TRANSITION_PTKEND) {
        if (v.now || v.pending) {
            v.now = 1;
            SecondsText(0, v.text, sizeof v.text);
            v.nowCounter = 0;
            v.captureCourse += 1800;
            if (v.mode != NAV_MODE_AUTO) std::snprintf(v.line2, sizeof v.line2, ", Suspended");
            v.raised = 1;
            raise(message);
        } else {
            countDown(message, t <= threshold, [&] { SecondsText(tenths, v.text, sizeof v.text); });
        }
        return;
    }
    if (v.now || v.pending) {
        if (v.pending) {
            TurnAdvisoryText(v.saved.direction, v.saved.symbol, v.saved.magneticCourse, 0, v.text, sizeof v.text);
            v.now = 1;
        } else {
            TurnAdvisoryText(v.advisory.direction, v.advisory.symbol, v.advisory.magneticCourse, 0, v.text,
                             sizeof v.text);
            lamp(1);
        }
        v.nowCounter = 0;
        v.raised = 1;
        raise(message);
    } else {
        countDown(message, t <= threshold, [&] {
            TurnAdvisoryText(v.advisory.direction, v.advisory.symbol, v.advisory.magneticCourse, tenths, v.text,
                             sizeof v.text);
        });
    }
}

void announceTiming()
{
    NavguiVariables& v = g_vars;
    if (v.mode == NAV_MODE_DISCONTINUITY) return;
    int32_t b = TruncToInt32((v.bearingDegrees + 0.05f) * 10.0f);
    if (v.now) {
        announceNowCheck();
        return;
    }
    v.captureWindow = 100;
    v.holdOrTurn = 0;
    const NavLeg& leg = v.active;
    const LegTransition& exit = leg.exit;
    const PathSegment& e = piece(exit, lastPiece(exit));
    const int32_t track = v.position.trueTrack;
    double a = 0.0;
    int32_t r = 0;
    float range = v.distanceNm;   // to the point B is the bearing of
    switch (exit.kind) {
    case TRANSITION_FLYBY:
    case TRANSITION_STEEP: {
        const PathSegment& e0 = exit.pieces[0];
        if (v.mode != NAV_MODE_AUTO) {
            r = course(e) + (PieceDirection(e0) == kTurnRight ? -e.turnAngle : e.turnAngle) - b + 4500;
            break;
        }
        const int32_t delta = foldAngle(course(e) - track);
        int32_t direction = delta > 50 ? kTurnRight : (delta < -50 ? kTurnLeft : kTurnNone);
        if (exit.kind == TRANSITION_STEEP || g_info.crossTrack < 0.15f) direction = PieceDirection(e);
        v.advisory.direction = direction;
        uint16_t bank = exit.bank;
        if (v.next.type == LEG_AF && v.nextLegExists) {
            bank = ComputeBankAngle(v.position.groundSpeed, TruncToUint16(e.radius * 10.0f + 0.5f));
        }
        float radius = 0.0f, anticipation = 0.0f;
        ComputeTurnDistance(v.position.groundSpeed, bank, static_cast<int16_t>(delta), v.altitudeFt, leg.secondPhase,
                            radius, anticipation);
        a = std::min<double>(anticipation, e.anticipation / 100.0);
        r = course(e) - b + 3600;
        break;
    }
    case TRANSITION_OVER:
    case TRANSITION_END:
    case TRANSITION_PTKEND:
    case TRANSITION_DISCO: r = course(e) - b + 4500; break;
    case TRANSITION_PTURN: {
        if (v.mode != NAV_MODE_AUTO) {
            b = track + 1800;
            break;
        }
        // The stages: outbound until the turn away (segments 0 and 1; the fix lies behind, so
        // only the turn lead announces it), the leg away (2; the reversal ahead), then the
        // reversal and the turn onto the next leg (3 on, and once the leg is sequenced).
        const int32_t seg = v.pending ? 4 : v.sequence.segment;
        const int32_t direction = legDirection(leg);
        // Each stage measures to its own point: its bearing and its range give the along-track
        // distance below.
        const auto toward = [&](const uint8_t* point) {
            const RangeBearing rb = rangeBearing(point);
            range = rb.distance;
            return static_cast<int32_t>(rb.trueBearing);
        };
        if (seg <= 1) {
            v.holdOrTurn = 1;
            b = toward(leg.to);
            r = course(v.next.entry.pieces[0]) - b + 4500;
            v.advisory.direction = direction == kTurnLeft ? kTurnRight : (direction == kTurnRight ? kTurnLeft : kTurnNone);
            v.advisory.symbol = 0;
            v.advisory.magneticCourse = leg.course;
            v.advisory.trueCourse = LegTrueCourse(leg);
        } else if (seg == 2) {
            v.holdOrTurn = 1;
            b = toward(exit.pieces[1].endPoint);
            r = course(exit.pieces[1]) - b + 4500;
            v.advisory.direction = direction;
            v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(course(exit.pieces[2]) + leg.magVar));
            v.advisory.symbol = 0;
            v.advisory.trueCourse = course(exit.pieces[2]);
        } else {
            b = toward(exit.pieces[3].startPoint);
            a = exit.pieces[0].anticipation / 100.0;
            r = course(exit.pieces[3]) - b + 4500;
            v.advisory.direction = direction;
            const uint16_t inbound = course(v.next.entry.pieces[0]);
            v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(inbound + v.next.magVar));
            v.advisory.trueCourse = inbound;
            v.captureCourse = inbound;
            if (v.pending) v.saved = v.advisory;
        }
        break;
    }
    case TRANSITION_HOLD: {
        v.holdOrTurn = 1;
        const int32_t seg = v.sequence.segment;
        if (seg == 1) {
            const RangeBearing to = rangeBearing(exit.pieces[1].endPoint);
            b = to.trueBearing;
            r = course(exit.pieces[1]) - b + 4500;
            v.advisory.trueCourse = LegTrueCourse(leg);
        } else if (seg == 3) {
            r = course(exit.pieces[3]) - b + 4500;
            v.advisory.trueCourse = course(exit.pieces[1]);
        } else {
            b = track + 1800;
            break;
        }
        v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(v.advisory.trueCourse + leg.magVar));
        v.advisory.symbol = 0;
        v.advisory.direction = legDirection(leg);
        break;
    }
    case TRANSITION_PNAV:
        v.next.entry.kind = TRANSITION_PNAV;
        v.announceMessage = MSG_PILOT_NAV;
        v.raised = 1;
        v.pending = 1;
        break;
    default: return;
    }
    r = Mod3600(r);
    const int32_t c = Mod3600(b - track + 3600);
    float d = 5000.0f;
    if (!(c > 150 && c < 3450) && v.sequence.state != SEQ_STATE_BEGIN) {
        uint32_t beta = static_cast<uint32_t>(r), gamma = static_cast<uint32_t>(c);
        float side = 0.0f;
        d = SolveSphericalTriangle(beta, range, gamma, side);
        if (!std::isfinite(d) || range < d || r + c < 150 || leg.type == LEG_AF || leg.type == LEG_RF) {
            d = range;
        }
    }
    const float x = static_cast<float>(d - a);
    if (x > 1000.0f) announce(100000.0f, 100000.0f);
    else announce(x, d);
}

// ---- signals -------------------------------------------------------------------------------------

void navModeSignal(int32_t mode)
{
    NavguiVariables& v = g_vars;
    v.mode = mode;
    if (mode == NAV_MODE_DISCONTINUITY && v.active.type == LEG_DSC) {
        post(MSG_DISCONTINUITY, 0, v.text, "", "");
        post(MSG_DISCONTINUITY, 1, v.text, "", "");
    } else if (v.previousMode == NAV_MODE_DISCONTINUITY) {
        post(MSG_DISCONTINUITY, 0, v.text, "", "");
    } else if (mode != NAV_MODE_FAF_ALIGN && v.previousMode != NAV_MODE_FAF_ALIGN) {
        clearAnnouncements();
    }
    v.previousMode = mode;
}

void destinationSignal(const uint8_t* record)
{
    DestinationData d{};
    std::memcpy(&d, record + kSignalPayload, sizeof d);
    if (!d.distanceValid || !std::isfinite(d.distance)) d.distance = 0.0f;
    if (!d.timeValid) {
        d.timeToGo = 0;
        d.arrivalHour = 0;
        d.arrivalMinute = 0;
    }
    g_vars.destination = d;
}

void initialise(G2Process& self)
{
    NavguiVariables& v = g_vars;
    g_info = NavInfoData{};
    g_info.toFrom = 1;
    G2_CHECK(RegisterCommonData(CDTS_NAV_INFO, &g_info, &g_infoShared, sizeof(NavInfoData), kNavInfoAgeLimitMs) != 1,
             REPORT_WARNING, "F000", "%s", "Unable to share Nav data");
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVGUI, &g_gps);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVGUI, &g_altitude);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVGUI, g_navRadio);
    v.position = PathPosition{};
    v.sequence = LegSequenceMsg{};
    v.sequence.activeLeg = -1;
    v.sequence.planRevision = 255;
    v.watchdog = WdCreate("Guidance", kWatchdogPeriodMs, kWatchdogLimitMs);
    navguiNavCommandInit(NavguiConsoleRecords{&g_plan, &v.active, v.checks, &v.sequence});
    sendFromTo(self);
    self.state = NAVGUI_RUNNING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // The debug commands read these records from the console's thread: one signal at a time.
    std::lock_guard<std::mutex> consoleLock(navguiConsoleLock());
    NavguiVariables& v = g_vars;
    switch (signal) {
    case SIG_NAV_PLAN:
        newPlan(self, record);
        return G2_CONSUMED;
    case SIG_ACTIVE_LEGS:
        newLegs(self, record);
        return G2_CONSUMED;
    case SIG_NAV_MODE:
        navModeSignal(readLeS32(record + kSignalPayload));
        return G2_CONSUMED;
    case SIG_NAV_INHIBIT:
        v.inhibit = readLeS32(record + kSignalPayload);
        if (v.inhibit) {
            inhibitSteering();
            UpdateCommonData(CDTS_NAV_INFO);
        }
        return G2_CONSUMED;
    case SIG_DESTINATION_DATA:
        destinationSignal(record);
        return G2_CONSUMED;
    default: break;
    }
    if (self.state == NAVGUI_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    if (signal == SIG_POSITION_UPDATE) {
        cycle(self);
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

void reset(G2Process&)
{
    std::lock_guard<std::mutex> consoleLock(navguiConsoleLock());
    g_vars = NavguiVariables{};
    g_vars.inhibit = 1;
    g_vars.obsInput = 1;
    g_vars.announceMessage = MSG_LEG_TEXT;
    g_vars.empty.exit.kind = TRANSITION_END;
    g_vars.next = g_vars.empty;
    g_vars.sequence.activeLeg = -1;
    g_vars.sequence.planRevision = 255;
    g_vars.watchdog = -1;
    g_vars.lamp = -1;
    g_plan = NavPlanImage{};
    g_plan.header.activeLeg = -1;
    g_gps = GpsData{};
    g_altitude = AltitudeData{};
}

const G2ProcessDef kNavguiDef{TASK_NAVGUI, NAVGUI_STARTING, nullptr, 0, dispatch, reset};

}  // namespace

G2Process navguiProc{&kNavguiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navgui, navguiProc)

int32_t navguiHoldEntryFor(int32_t track, int32_t inboundCourse, int32_t turnDirection)
{
    const int32_t b = Mod3600(track - inboundCourse + 3600);
    if (turnDirection == kTurnRight) {
        if (b > 1800 && b < 2900) return HOLD_ENTRY_PARALLEL;
        if (b > 1100 && b <= 1800) return HOLD_ENTRY_TEARDROP;
        if (b > 2900) return HOLD_ENTRY_DIRECT_4;
        return HOLD_ENTRY_DIRECT_3;
    }
    if (b > 700 && b < 1800) return HOLD_ENTRY_PARALLEL;
    if (b >= 1800 && b < 2500) return HOLD_ENTRY_TEARDROP;
    if (b > 2500) return HOLD_ENTRY_DIRECT_3;
    return HOLD_ENTRY_DIRECT_4;
}

void navguiArrivalTime(int32_t hour, int32_t minute, int32_t second, int32_t timeToGo, uint8_t& arrivalHour,
                       uint8_t& arrivalMinute)
{
    const int64_t t = (static_cast<int64_t>(hour) * 3600 + minute * 60 + second + timeToGo + 30) % 86400;
    arrivalHour = static_cast<uint8_t>(t / 3600);
    arrivalMinute = static_cast<uint8_t>(t % 3600 / 60);
}

int32_t navguiToFrom(int32_t course, int32_t bearing)
{
    return std::abs(WrapCourseChange(Mod3600(course - bearing + 3600))) <= 900 ? 1 : 0;
}

int32_t navguiLegTypeEndsWithoutFix(int32_t type) { return type >= LEG_VA && type <= LEG_BK ? 1 : 0; }

NavguiView navguiView()
{
    const NavguiVariables& v = g_vars;
    NavguiView view{navguiProc.state, v.sequence, g_info, v.mode, v.inhibit, v.sequenced, v.holdCircuit,
                    v.turnLeadActive, v.lamp, v.announceMessage, v.raised, v.now, {}};
    std::memcpy(view.announceText, v.text, sizeof view.announceText);
    return view;
}
