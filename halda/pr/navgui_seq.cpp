// Leg sequencing of the guidance (see p_navgui.h, navgui_int.h): once per leg the sequencing
// checks and turn leads are built from the leg's transitions (on a new plan or new legs), once per
// fix they are walked to tell where the aircraft is along the leg and when it is complete; the hold
// entry is chosen on the leg before a hold and flown as a rebuilt entry transition. Runs on the
// guidance task only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db.h"
#include "msg.h"
#include "navgui_int.h"
#include "numutil.h"
#include "p_navexe.h"
#include "sig_ids.h"

namespace navgui {

namespace {

// 45.0 degrees to the right (+450) and to the left (+3150) of a course: the intercept of the
// inbound leg after a parallel entry, the offset leg of a teardrop entry.
constexpr int32_t kEighthRightTenths = 450;
constexpr int32_t kEighthLeftTenths = 3150;
// Hold entry sectors, by the present track less the inbound course: the sector line runs through
// the fix 70.0 degrees off the inbound course on the hold's side. Right-hand: teardrop above 110.0
// up to 180.0, parallel above 180.0 below 290.0, direct beyond. Left-hand: parallel above 70.0
// below 180.0, teardrop from 180.0 below 250.0, direct beyond.
constexpr int32_t kEntrySectorTenths = 700;
constexpr int32_t kRightTeardropAbove = kReciprocalTenths - kEntrySectorTenths;
constexpr int32_t kRightParallelBelow = kFullCircleTenths - kEntrySectorTenths;
constexpr int32_t kLeftParallelAbove = kEntrySectorTenths;
constexpr int32_t kLeftTeardropBelow = kReciprocalTenths + kEntrySectorTenths;
// A track within 60.0 degrees of a line's course flies along it; the bearing from an arc's centre
// within 10.0 degrees of the radial to the arc's end is abeam that end.
constexpr int32_t kAlignedTrackTenths = 600;
constexpr int32_t kAbeamArcEndTenths = 100;
// Without altitude data an altitude check in automatic sequencing passes on its third evaluation.
constexpr int32_t kAltitudeWaitChecks = 2;
// The roll-in before a turn: the bank (tenths of a degree) is reached at 5.0 degrees a second.
constexpr double kRollInTenthsPerSecond = 50.0;
// A turn under 5.0 degrees gets no lead.
constexpr int32_t kMinLeadTurnTenths = 50;
// The first line of an entry turn runs through its end 85.0 degrees right (+850) or left (+2750)
// of the bearing from the turn's start to its reference point, 5.0 degrees short of square to it.
constexpr int32_t kEntryLineRightTenths = 850;
constexpr int32_t kEntryLineLeftTenths = 2750;
// The first line of a hold turn runs through its end 88.0 degrees right (+880) or left (+2720) of
// the turn's chord, 2.0 degrees short of square to it.
constexpr int32_t kHoldLineRightTenths = 880;
constexpr int32_t kHoldLineLeftTenths = 2720;
// A direct-to or altitude entry turn that is tighter than 0.1 nm, has no direction or turns less
// than 15.0 degrees is not flown: the leg itself is.
constexpr float kMinEntryTurnRadiusNm = 0.1f;
constexpr int32_t kMinEntryTurnTenths = 150;
// A steep turn of more than 150.0 degrees is measured from its centre, a smaller one from its end.
constexpr int32_t kSteepFromCentreTenths = 1500;
// A procedure-turn leg is flown from a point 10 nm out along the next leg's course back to the fix.
constexpr double kProcedureTurnFromNm = 10.0;
// The record type DbRecordIdentOnly gives for a VOR.
constexpr uint16_t kDbTypeVor = 3;

}  // namespace

bool crossed(const CheckLine& l)
{
    return SeqLineCrossed(l.line, g_vars.position, kCrossingTolerance) != 0;
}

namespace {

bool aligned(int32_t a, int32_t b, int32_t limit) { return std::abs(WrapCourseChange(a - b)) < limit; }

bool navguiAltitudeReached()
{
    NavguiVariables& v = g_vars;
    if (v.altitudeFetched && g_altitude.altitudeSource != ALT_SOURCE_NONE) {
        v.altitudeWait = 0;
        return v.altitudeFt >= AltitudeFeet(v.active.altitude);
    }
    const bool reached = v.mode == NAV_MODE_AUTO && v.altitudeWait >= kAltitudeWaitChecks;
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

bool navguiCheckPassed(int32_t index, const G2Process& self)
{
    NavguiVariables& v = g_vars;
    const SequenceCheck& c = v.checks[index];
    switch (c.kind) {
    case SEQ_TEST_EITHER: return crossed(c.first) || crossed(c.second);
    case SEQ_TEST_SECOND: return crossed(c.second);
    case SEQ_TEST_ALIGNED:
        return crossed(c.second) && aligned(v.position.trueTrack, c.second.line.nextCourse, kAlignedTrackTenths);
    case SEQ_TEST_ALTITUDE: return navguiAltitudeReached();
    case SEQ_TEST_AUTO: return v.mode == NAV_MODE_AUTO;
    case SEQ_TEST_HOLD: enterHold(self); return false;
    case SEQ_TEST_SECOND_OR_AUTO: return crossed(c.second) || v.mode == NAV_MODE_AUTO;
    case SEQ_TEST_ARC: {
        if (!crossed(c.second)) return false;
        float d = 0.0f;
        int16_t b = 0;
        LegRangeBearing(PointLat(v.active.arcCentre), PointLon(v.active.arcCentre), v.position.latitude,
                        v.position.longitude, d, b);
        return aligned(b, c.first.line.nextCourse, kAbeamArcEndTenths) &&
               aligned(v.position.trueTrack, c.second.line.nextCourse, kAlignedTrackTenths);
    }
    case SEQ_TEST_BOTH: return crossed(c.first) && crossed(c.second);
    case SEQ_TEST_NEAR_FIRST:
        return crossed(c.second) ||
               (crossed(c.first) && piece(v.active.exit, 0).anticipation * 2 / kHundredthsPerNm > g_info.distance);
    default:
        g2pReportUnexpectedAnswer(self.pid, c.kind);
        return false;
    }
}

// The turn lead into the turn of `segment`: the centre moved back by the roll-in distance.
void navguiBuildTurnLead(int32_t lead, const PathSegment& s)
{
    NavguiVariables& v = g_vars;
    TurnLeadArc& a = v.leads[lead];
    const double g = v.active.planningSpeed / 10.0;
    const double t = v.active.exit.bank / kRollInTenthsPerSecond;
    double nm = g * t / kHourSeconds;   // knots x seconds
    if (s.anticipation / kHundredthsPerNm < nm || std::abs(s.turnAngle) < kMinLeadTurnTenths) nm = 0.0;
    const int32_t dir = PieceDirection(s);
    const int32_t start = Mod3600(dir == kTurnRight ? course(s) - s.turnAngle : course(s) + s.turnAngle);
    Semicircle lat = PointLat(s.centre), lon = PointLon(s.centre);
    if (nm > 0.0) {
        PathDestination(PointLat(s.centre), PointLon(s.centre), nm, RadiansOfTenths(Mod3600(start + kReciprocalTenths)),
                        lat, lon);
    }
    std::memset(a.centre, 0, sizeof a.centre);
    SetPointLatLon(a.centre, lat, lon);
    a.radius = s.radius;
    a.direction = dir;
    SeqLineCoursePerpendicular(a.centre, static_cast<uint16_t>(start), a.start);
}

void navguiBuildHoldEntry(const G2Process& self)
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
        const int32_t a = Mod3600(x + (right ? kEighthRightTenths : kEighthLeftTenths));
        const int32_t q = Mod3600(x + (right ? kEighthLeftTenths : kEighthRightTenths));
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(h2.centre), PointLon(h2.centre), h2.radius, RadiansOfTenths(a), lat, lon);
        SetPointPosition(b1.endPoint, lat, lon);
        b1.turnAngle = static_cast<int16_t>(b1.turnAngle + kEighthRightTenths);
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
        const int32_t a = Mod3600(x + (right ? kEighthRightTenths : kEighthLeftTenths));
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
        b2.turnAngle = static_cast<int16_t>(b2.turnAngle + kEighthRightTenths);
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

void navguiBuildBeginChecks(const G2Process& self)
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
            // A turn sized on a leg too short to hold any of it starts and ends at the fix. Its
            // chord gives no direction (the arc's centre makes a course reversal of it), and the
            // check built from it faces back along the leg before: there is no turn to check, and
            // the leg is flown at once, as after an entry turn too small to fly.
            const bool noExtent = PointDistance(s0.startPoint, s0.endPoint) <= kArcMinChordNm &&
                                  std::abs(s0.turnAngle) <= kSteepFromCentreTenths;
            ComputeArcCtr(t.pieces[0]);
            if (v.sequence.activeLeg >= 0 && v.sequence.activeLeg < kNavPlanLegs) {
                g_plan.legs[v.sequence.activeLeg].entry.pieces[0] = t.pieces[0];
            }
            if (t.pieces[0].turnAngle > kSteepFromCentreTenths) {
                reference = t.pieces[0].centre;
            } else {
                t.guidanceFlag = 1;
                t.bank = 0;
                if (noExtent && v.sequence.state == SEQ_STATE_BEGIN) {
                    v.sequence.state = SEQ_STATE_MAIN;
                    v.sequence.segment = 0;
                }
            }
        } else if ((s0.radius < kMinEntryTurnRadiusNm || PieceDirection(s0) == kTurnNone ||
                    std::abs(s0.turnAngle) < kMinEntryTurnTenths) &&
                   v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
        const int32_t b = PointBearing(s0.startPoint, reference);
        line(s0.endPoint, b + (PieceDirection(s0) == kTurnRight ? kEntryLineRightTenths : kEntryLineLeftTenths),
             c.first);
        break;
    }
    case TRANSITION_CFDTO:
        // The first turn is flown once its end is passed on its course (not on north, the course a
        // line across a course is built with).
        line(t.pieces[0].endPoint, course(t.pieces[0]), v.checks[1].second);
        v.checks[1].second.line.nextCourse = course(t.pieces[0]);
        v.checks[1].kind = SEQ_TEST_ALIGNED;
        line(t.pieces[1].endPoint, course(t.pieces[1]), v.checks[2].second);
        v.checks[2].kind = SEQ_TEST_SECOND;
        line(t.pieces[2].endPoint, course(t.pieces[2]), v.checks[3].second);
        v.checks[3].kind = SEQ_TEST_SECOND;
        break;
    case TRANSITION_ENTRY:
        if (v.sequence.state == SEQ_STATE_BEGIN) navguiBuildHoldEntry(self);
        break;
    default:
        if (v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
        break;
    }
}

void navguiBuildMainCheck(const G2Process& self)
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
        PathDestination(PointLat(leg.to), PointLon(leg.to), leg.legDistance / kHundredthsPerNm,
                        RadiansOfTenths(Mod3600(v.finalCourse + kReciprocalTenths)), lat, lon, &back);
        SetPointPosition(leg.from, lat, lon);
        // The leg runs from that point over the fix and on: its course there is the azimuth back
        // to the fix. It tells TO or FROM against the fix, starts the desired track, and ends the
        // turn onto the leg; its reciprocal would read TO away from the fix, turn the desired track
        // round on the course line, and keep the turn onto the leg banked past its course.
        leg.entry.pieces[0].endCourse = static_cast<int16_t>(Mod3600(TenthsOfRadians(back)));
    }
    const bool turnOffArc = leg.exit.kind == TRANSITION_FLYBY && leg.exit.pieceCount > 0;
    if (leg.type == LEG_RF && !turnOffArc) {
        // The arc reaches its fix on its tangent there, the track the guidance steers about the
        // arc's centre. The exit piece's course need not be that: a next leg joined straight from
        // the fix writes its own course into it, and a leg whose record gives no course reads 000.
        const int32_t tangent = ArcLegCourse(leg, true);
        line(leg.to, tangent, c.second);
        c.second.line.nextCourse = static_cast<uint16_t>(tangent);
        c.kind = SEQ_TEST_ALIGNED;
        return;
    }
    if (IsArcLeg(leg)) {
        // The leg ends where the turn off the arc begins (a DME arc without one at its fix).
        const int32_t r = PointBearing(leg.arcCentre, e0.startPoint);
        c.first.line.nextCourse = static_cast<uint16_t>(r);
        const int32_t q = TangentOfRadial(r, legDirection(leg));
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
        PathDestination(PointLat(leg.from), PointLon(leg.from), kProcedureTurnFromNm,
                        RadiansOfTenths(LegTrueCourse(v.next)), lat, lon);
        SetPointPosition(leg.from, lat, lon);
        break;
    }
    case TRANSITION_ALT:
        line(leg.entry.pieces[0].endPoint, course(leg.entry.pieces[0]), c.second);
        c.kind = SEQ_TEST_ALTITUDE;
        break;
    case TRANSITION_PNAV:
    case TRANSITION_MAN: c.kind = SEQ_TEST_AUTO; break;
    case TRANSITION_DISCO: post(MSG_DISCONTINUITY, MSG_ACTION_RAISE, "", "", ""); break;
    default: g2pReportUnexpectedAnswer(self.pid, leg.exit.kind); break;
    }
}

void navguiBuildEndChecks(const G2Process& self)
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
        const uint8_t* nextPoint = IsArcLeg(v.next) ? e[0].endPoint : v.next.to;
        SeqLineBisector(leg.from, leg.to, nextPoint, c.first.line);
        c.kind = SEQ_TEST_EITHER;
        navguiBuildTurnLead(0, e[0]);
        break;
    }
    case TRANSITION_OVER: break;
    case TRANSITION_HOLD: {
        for (int32_t k : {0, 2}) {
            SequenceCheck& c = v.checks[6 + k];
            line(e[k].endPoint, course(e[k]), c.second);
            line(e[k].endPoint,
                 PointBearing(e[k].startPoint, e[k].endPoint) + (right ? kHoldLineRightTenths : kHoldLineLeftTenths),
                 c.first);
            c.kind = SEQ_TEST_BOTH;
        }
        for (int32_t k : {1, 3}) {
            line(e[k].endPoint, course(e[k]), v.checks[6 + k].second);
            v.checks[6 + k].kind = SEQ_TEST_SECOND;
        }
        navguiBuildTurnLead(3, e[0]);
        navguiBuildTurnLead(1, e[2]);
        break;
    }
    case TRANSITION_PTURN: {
        const int32_t q = Mod3600(course(e[0]) + (right ? kQuarterRightTenths : kQuarterLeftTenths));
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
        navguiBuildTurnLead(0, e[0]);
        navguiBuildTurnLead(2, e[2]);
        break;
    }
    default: g2pReportUnexpectedAnswer(self.pid, t.kind); break;
    }
}

void navguiLoadActiveLeg(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    if (!v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
        v.obsInput = 1;
    }
    const int32_t index = v.sequence.activeLeg;
    if (index < 0 || index >= kNavPlanLegs) return;
    v.active = g_plan.legs[index];
    v.finalCourse = static_cast<uint16_t>(Mod3600(PointBearing(v.active.to, v.active.from) + kReciprocalTenths));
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
        navguiNextLegAdvisory(index + 1);
        v.next = g_plan.legs[index + 1];
    } else {
        navguiNextLegAdvisory(index);
        v.nextLegExists = 0;
        v.next = v.empty;
    }
    const LegTransition& b = v.active.entry;
    if (pieceCount(b) > 0 || b.kind == TRANSITION_ENTRY || b.kind == TRANSITION_STEEP) {
        g_info.desiredTrackTrue = course(piece(b, lastPiece(b)));
        navguiBuildBeginChecks(self);
    } else {
        g_info.desiredTrackTrue = course(b.pieces[0]);
        if (v.sequence.state == SEQ_STATE_BEGIN) {
            v.sequence.state = SEQ_STATE_MAIN;
            v.sequence.segment = 0;
        }
    }
    navguiBuildMainCheck(self);
    if (pieceCount(v.active.exit) > 0) navguiBuildEndChecks(self);
    sendFromTo(self);
    uint32_t key = 0;
    std::memcpy(&key, v.active.to + kWptKey, 4);
    char ident[7] = {};
    const DbKey dbKey = key;
    v.vorBearing = key != 0 && DbRecordIdentOnly(&dbKey, ident) == kDbTypeVor && index >= g_plan.header.approachEndLeg;
    g_info.lastLeg = g_plan.header.legCount == index + 1 ? 1 : 0;
}

void navguiHoldExitCheck(const G2Process& self, bool& complete)
{
    NavguiVariables& v = g_vars;
    bool exit = v.mode == NAV_MODE_AUTO;
    if (v.active.type == LEG_HA && v.holdCircuit && navguiAltitudeReached()) exit = true;
    if (v.active.type == LEG_HF && v.holdCircuit && v.sequence.segment == 3) exit = true;
    if (exit && v.sequence.segment != 0) {
        // Sent on every cycle until the executive answers with new legs; it applies one sequence
        // per plan revision, so a repeat never advances twice.
        sendSequence(SIG_LEG_SEQUENCE, self);
    }
    complete = false;
}

// Whether a plan's active leg is the leg a direct-to's end turned onto: its type and its fix.
bool sameLeg(const NavguiVariables::DirectToEnd& end, const NavLeg& leg)
{
    return end.type == leg.type && end.latitude == PointLat(leg.to) && end.longitude == PointLon(leg.to);
}

}  // namespace

void newPlan(const G2Process& self, const uint8_t* record)
{
    NavguiVariables& v = g_vars;
    // Sequencing past a direct-to ends it: the plan comes again, on from the direct-to's fix, with
    // the leg this guidance has just sequenced to as its active leg. The turn onto that leg is
    // being made and its "now" is up: it stays until the new course is captured, as after any other
    // sequence. Every other new plan (one the pilot makes, with or without an active leg, also one
    // whose active leg happens to be of that type and fix) clears the announcements: its legs
    // are not the ones the words were about.
    const bool directToEnds = v.pending != 0 && v.directToEnd.awaited != 0;
    const NavguiVariables::DirectToEnd end = v.directToEnd;
    v.directToEnd.awaited = 0;
    std::memcpy(&g_plan, record + offsetof(NavPlanMsg, plan), sizeof(NavPlanImage));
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
        navguiLoadActiveLeg(self);
        if (!(directToEnds && sameLeg(end, v.active))) forceClearAnnouncements();
    } else {
        v.sequence.holdEntry = HOLD_ENTRY_NONE;
        v.sequence.holdEntryChosen = 0;
        // Nothing is flown: no cycle would end what is up.
        forceClearAnnouncements();
    }
}

void newLegs(const G2Process& self, const uint8_t* record)
{
    NavguiVariables& v = g_vars;
    NavLeg active{}, next{};
    std::memcpy(&active, record + offsetof(ActiveLegsMsg, active), sizeof(NavLeg));
    std::memcpy(&next, record + offsetof(ActiveLegsMsg, next), sizeof(NavLeg));
    const int32_t index = record[offsetof(ActiveLegsMsg, activeIndex)];
    const uint8_t revision = record[offsetof(ActiveLegsMsg, revision)];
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
    if (!(sameIndex && active.type == LEG_IF && v.active.type == LEG_IF)) navguiLoadActiveLeg(self);
}

void navguiChooseHoldEntry(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    // Chosen for the track held on the leg into the fix, not the present track: that swings while
    // the turn onto the leg is flown, and the entry told and built would swing with it.
    const int32_t entry = navguiHoldEntryFor(LegCourseIntoFix(v.active, v.position.trueTrack),
                                             course(v.next.exit.pieces[3]), legDirection(v.next));
    if (entry != v.sequence.holdEntry || !v.sequence.holdEntryChosen) {
        v.sequence.holdEntry = entry;
        v.sequence.holdEntryChosen = 1;
        sendFromTo(self);
    }
}

bool navguiSequence(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    LegSequenceMsg& s = v.sequence;
    g_info.toFrom = 1;
    bool complete = false;
    switch (s.state) {
    case SEQ_STATE_BEGIN: {
        const LegTransition& b = v.active.entry;
        const int32_t last = lastPiece(b);
        if (navguiCheckPassed(kFirstBeginCheck + (s.segment > 4 ? 4 : s.segment), self)) {
            ++s.segment;
            if (s.segment > last) {
                s.state = SEQ_STATE_MAIN;
                s.segment = 0;
                complete = navguiCheckPassed(0, self);
            }
            sendFromTo(self);
        } else if (s.segment < last && (b.kind == TRANSITION_CFDTO || b.kind == TRANSITION_ENTRY) &&
                   navguiCheckPassed(kFirstBeginCheck + last, self)) {
            s.state = SEQ_STATE_MAIN;
            s.segment = 0;
            complete = navguiCheckPassed(0, self);
            sendFromTo(self);
        } else if (b.kind == TRANSITION_ALT) {
            complete = navguiCheckPassed(0, self);
        }
        break;
    }
    case SEQ_STATE_MAIN: {
        const LegTransition& e = v.active.exit;
        complete = navguiCheckPassed(0, self);
        if (complete && pieceCount(e) > 0 && v.mode == NAV_MODE_AUTO) {
            s.state = SEQ_STATE_END;
            s.segment = 0;
            sendFromTo(self);
            complete = pieceCount(e) == 1 ? navguiCheckPassed(kFirstEndCheck, self) : false;
        } else if (!complete && e.kind == TRANSITION_FLYBY && (v.mode == NAV_MODE_AUTO || v.suspendPending)) {
            complete = navguiCheckPassed(kFirstEndCheck, self);
        }
        break;
    }
    case SEQ_STATE_END: {
        LegTransition& e = v.active.exit;
        if (navguiCheckPassed(kFirstEndCheck + (s.segment > 4 ? 4 : s.segment), self)) {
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
            navguiHoldExitCheck(self, complete);
        } else if (e.kind == TRANSITION_PTURN) {
            complete = navguiCheckPassed(5 + pieceCount(e) > 10 ? 10 : 5 + pieceCount(e), self);
        }
        break;
    }
    default: g2pReportUnexpectedAnswer(self.pid, s.state); break;
    }
    return complete;
}

}  // namespace navgui

int32_t navguiHoldEntryFor(int32_t track, int32_t inboundCourse, int32_t turnDirection)
{
    using namespace navgui;
    const int32_t b = Mod3600(track - inboundCourse + kFullCircleTenths);
    if (turnDirection == kTurnRight) {
        if (b > kReciprocalTenths && b < kRightParallelBelow) return HOLD_ENTRY_PARALLEL;
        if (b > kRightTeardropAbove && b <= kReciprocalTenths) return HOLD_ENTRY_TEARDROP;
        if (b > kRightParallelBelow) return HOLD_ENTRY_DIRECT_4;
        return HOLD_ENTRY_DIRECT_3;
    }
    if (b > kLeftParallelAbove && b < kReciprocalTenths) return HOLD_ENTRY_PARALLEL;
    if (b >= kReciprocalTenths && b < kLeftTeardropBelow) return HOLD_ENTRY_TEARDROP;
    if (b > kLeftTeardropBelow) return HOLD_ENTRY_DIRECT_3;
    return HOLD_ENTRY_DIRECT_4;
}
