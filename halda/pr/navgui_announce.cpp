// The turn and waypoint announcements of the guidance (see p_navgui.h, navgui_int.h): the advisory
// of the next turn (taken when legs are loaded), and once per guidance cycle the distance and time
// to the coming turn, the end of the plan or of a parallel track, a pilot-navigation leg, a
// discontinuity or a hold, posted as pilot messages with the waypoint annunciator. Runs on the
// guidance task only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cio.h"
#include "crosstrack.h"
#include "intercept.h"
#include "magvar.h"
#include "msg.h"
#include "navgui_int.h"
#include "numutil.h"

namespace navgui {

namespace {

// Bit of a leg's second flag word (flags2): its course is shown as true.
constexpr uint16_t kFlags2CourseShownTrue = 1u << 14;
// The guidance runs once a fix, five times a second.
constexpr double kCycleSeconds = 0.2;
// A "now" announcement ends once the new course is within the capture window of the track
// (10.0 degrees) after more than 25 cycles (5 s) of the turn, or after 300 cycles (60 s) in any case.
constexpr int32_t kCaptureWindowTenths = 100;
constexpr int32_t kNowCaptureCycles = 25;
constexpr int32_t kNowTimeoutCycles = 300;
// The along-track distance runs to the line through the fix square to the next course: the angle at
// the fix between that line (course - 90.0) and the line back to the aircraft (bearing + 180.0) is
// the course less the bearing plus 180.0 + 270.0 degrees.
constexpr int32_t kSquareToCourseTenths = kReciprocalTenths + kQuarterLeftTenths;
// Without a turn to measure to, the turn is taken as this far away (nm): nothing is announced.
constexpr float kNoTurnNm = 5000.0f;
// Beyond this (nm) the announcement is given a distance that no threshold reaches.
constexpr float kFarNm = 1000.0f;
constexpr float kOutOfReachNm = 100000.0f;
// Within this (nm) of the turn the turn is being made: the "now" form.
constexpr float kTurnReachedNm = 0.01f;
// Seconds ahead of a turn that it is announced; the end of a parallel track, a pilot-navigation
// leg and a discontinuity come earlier, a steep turn and a hold entry earlier still. Without a
// time (no ground speed) the time is taken beyond the threshold, so nothing is raised.
constexpr int32_t kTurnAheadSeconds = 10;
constexpr int32_t kLegEndAheadSeconds = 20;
constexpr int32_t kSteepTurnAheadSeconds = 30;
constexpr int32_t kHoldAheadSeconds = 40;
constexpr int32_t kNoTimeSeconds = 100;
// A hold entry is raised 10 s inside its threshold (30 s ahead).
constexpr int32_t kHoldEntryMarginSeconds = 10;
// A course change of 5.0 degrees or less is no turn: the advisory says "Next".
constexpr int32_t kNoTurnTenths = 50;
// Flown this far left of the path or more (cross-track is positive left), a fly-by turn is
// announced in the direction the track must turn; nearer, in the segment's own direction.
constexpr float kLeftOfPathNm = 0.15f;

}  // namespace

void navguiSetWaypointLamp(int16_t value)
{
    g_vars.lamp = value;
    const DiscreteCommand command{kDiscreteWaypointLamp, value};
    cioWriteDiscrete(&command, 1);
}

void post(uint8_t number, uint8_t action, const char* l1, const char* l2, const char* l3)
{
    postPilotMessage(number, MSG_ALERT_BANNER, action, l1, l2, l3);
}

// Clears every announcement that may be up.
void navguiPostMessages()
{
    NavguiVariables& v = g_vars;
    if (v.raised || v.now) {
        for (uint8_t m : {MSG_LEG_TEXT, MSG_ARRIVAL, MSG_PILOT_NAV, MSG_DISCO_AHEAD}) post(m, MSG_ACTION_CLEAR, v.text);
        if (v.announceMessage != MSG_LEG_TEXT && v.announceMessage != MSG_ARRIVAL &&
            v.announceMessage != MSG_PILOT_NAV && v.announceMessage != MSG_DISCO_AHEAD) {
            post(v.announceMessage, MSG_ACTION_CLEAR, v.text);
        }
    }
    v.raised = 0;
    v.now = 0;
    v.nowOver = 0;
    v.pending = 0;
    v.holdAnnounced = 0;         // no hold entry showing: one may be chosen again
    v.directToEnd.awaited = 0;   // no turn left to keep
}
void forceClearAnnouncements()
{
    g_vars.raised = 1;
    navguiPostMessages();
}

void navguiNextLegAdvisory(int32_t k)
{
    NavguiVariables& v = g_vars;
    if (k < 0 || k >= kNavPlanLegs) return;
    const NavLeg& leg = g_plan.legs[k];
    v.nextLegExists = 1;
    v.advisory.symbol = leg.steeringMode;
    int32_t c = 0;
    bool isTrue = true;
    if (leg.type == LEG_PI || IsArcLeg(leg)) {
        // A turn onto an arc or a procedure turn names the course the leg starts on (an arc's
        // course word is none and its direction is the arc's, not the turn's).
        v.advisory.direction = 0;
        c = course(leg.entry.pieces[0]);
    } else if (leg.type == LEG_IF) {
        v.advisory.direction = 0;
        c = k + 1 < kNavPlanLegs ? course(g_plan.legs[k + 1].entry.pieces[0]) : 0;
    } else {
        v.advisory.direction = legDirection(leg);
        c = leg.course & kCourseTenthsMask;
        isTrue = (leg.course & kCourseTrueFlag) != 0;
    }
    int16_t var = 0;
    MagVarGet(PointLat(v.active.to), PointLon(v.active.to), nullptr, 1, var);
    if (isTrue) {
        v.advisory.magneticCourse = static_cast<uint16_t>(magnetic(c, var));
        v.advisory.trueCourse = static_cast<uint16_t>(Mod3600(c));
    } else {
        v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(c));
        v.advisory.trueCourse = static_cast<uint16_t>(Mod3600(c - var * 10 + kFullCircleTenths));
    }
    if (leg.flags2 & kFlags2CourseShownTrue) v.advisory.magneticCourse |= kCourseTrueFlag;
}

namespace {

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

// Whether the advisory of a turn onto `leg` takes its direction from the leg's own turn word: not
// for an arc (its word is the arc's direction), a procedure turn or an initial fix (the course of
// the leg after it).
bool turnNamedByLeg(const NavLeg& leg)
{
    return leg.type != LEG_PI && !IsArcLeg(leg) && leg.type != LEG_IF && legDirection(leg) != kTurnNone;
}

void lamp(int16_t value)
{
    if (g_vars.lamp != value) navguiSetWaypointLamp(value);
}

// Posts the current announcement (raise), with the text and the two lines.
void raise(uint8_t message)
{
    NavguiVariables& v = g_vars;
    v.announceMessage = message;
    post(message, MSG_ACTION_RAISE, v.text, v.line2, v.line3);
}

// Takes the announcement down when one is up.
void lower(uint8_t message)
{
    NavguiVariables& v = g_vars;
    if (v.raised) post(message, MSG_ACTION_CLEAR, v.text, v.line2, v.line3);
    v.raised = 0;
    v.announceMessage = message;
}

// The "now" step ends once the new course is captured or after its time-out. Its end takes the
// turn advisory down; an announcement of another number (the arrival, the end of a parallel
// track, a discontinuity or a hold ahead) stays up, with the flags that say so, until the
// announcements are cleared: by the next leg sequenced, a mode change or a new plan.
void navguiAnnounceNowCheck()
{
    NavguiVariables& v = g_vars;
    const int32_t d = std::abs(v.position.trueTrack - Mod3600(v.captureCourse));
    if (v.nowCounter <= kNowTimeoutCycles) ++v.nowCounter;
    if (v.announceMessage == MSG_PILOT_NAV) return;
    if (!v.nowOver) {
        const bool captured = (d <= v.captureWindow || d >= kFullCircleTenths - v.captureWindow) &&
                              v.nowCounter > kNowCaptureCycles && (v.pending || v.holdOrTurn);
        if (v.nowCounter <= kNowTimeoutCycles && !captured) return;
        post(MSG_LEG_TEXT, MSG_ACTION_CLEAR, v.text, "", "");
        v.nowOver = 1;
    }
    const int32_t kind = v.active.exit.kind;
    if (v.pending || kind == TRANSITION_HOLD || kind == TRANSITION_PTURN) {
        navguiPostMessages();
    } else if (v.announceMessage == MSG_LEG_TEXT) {
        // The turn advisory was all that was up: the next turn may be announced.
        v.now = 0;
        v.nowOver = 0;
        v.raised = 0;
    }
}

void navguiAnnounce(float x, float d)
{
    NavguiVariables& v = g_vars;
    v.line2[0] = '\0';
    v.line3[0] = '\0';
    int32_t kind = v.active.exit.kind;
    int32_t threshold = kTurnAheadSeconds;
    uint8_t message = v.announceMessage;
    if (v.pending) {
        if (!v.raised) {
            navguiPostMessages();
            v.pending = 0;
            return;
        }
        if (kind != TRANSITION_PTKEND) kind = v.next.entry.kind;
    } else {
        message = MSG_LEG_TEXT;
        if (kind == TRANSITION_END || kind == TRANSITION_PTKEND || (v.mode != NAV_MODE_AUTO && kind != TRANSITION_HOLD)) {
            if (kind == TRANSITION_PTKEND) {
                message = MSG_PTK_END;
                threshold = kLegEndAheadSeconds;
            } else {
                message = MSG_ARRIVAL;
                kind = TRANSITION_END;
            }
        }
        if (v.nextLegExists && v.mode == NAV_MODE_AUTO) {
            switch (v.next.entry.kind) {
            case TRANSITION_PNAV:
                message = MSG_PILOT_NAV;
                threshold = kLegEndAheadSeconds;
                kind = TRANSITION_PNAV;
                break;
            case TRANSITION_DISCO:
                message = MSG_DISCO_AHEAD;
                threshold = kLegEndAheadSeconds;
                kind = TRANSITION_PNAV;
                break;
            case TRANSITION_STEEP: threshold = kSteepTurnAheadSeconds; break;
            case TRANSITION_ENTRY: kind = TRANSITION_ENTRY; threshold = kHoldAheadSeconds; message = MSG_HOLD; break;
            default: break;
            }
        }
    }
    const double gs = v.position.groundSpeed;
    if ((v.raised && d >= v.storedD) || (kind == TRANSITION_FLYBY && v.sequence.state == SEQ_STATE_END) ||
        v.turnLeadActive) {
        // The stored distance less what one cycle flies.
        x = static_cast<float>(v.storedX - gs / kTenthKnotsPerNmPerSecond * kCycleSeconds);
    }
    double t = 0.0;
    if (x > kTurnReachedNm && gs > 0.0 && !v.now) {
        t = x * kTenthKnotsPerNmPerSecond / gs;
    } else if (x > kTurnReachedNm) {
        t = threshold + kNoTimeSeconds;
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
            if (!v.raised) lamp(kLampTurnAhead);
            v.raised = 1;
            store();
            text();
            raise(number);
        } else {
            if (v.raised) lamp(kLampOff);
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
        } else if ((t <= threshold - kHoldEntryMarginSeconds || v.holdAnnounced) && v.sequence.holdEntryChosen) {
            // Once told, the entry stays up until its "Now" (or until the announcements are
            // cleared): told once, not withdrawn and told again.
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
            v.captureCourse += kReciprocalTenths;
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
            lamp(kLampTurnNow);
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

}  // namespace

void navguiAnnounceNowRunsOut()
{
    if (g_vars.now) navguiAnnounceNowCheck();
}

void navguiAnnounceTiming()
{
    NavguiVariables& v = g_vars;
    if (v.now || v.mode == NAV_MODE_DISCONTINUITY) {
        // At a discontinuity nothing new is told, but a "now" still ends.
        navguiAnnounceNowRunsOut();
        return;
    }
    int32_t b = TruncToInt32((v.bearingDegrees + 0.05f) * 10.0f);
    v.captureWindow = kCaptureWindowTenths;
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
            r = course(e) + (PieceDirection(e0) == kTurnRight ? -e.turnAngle : e.turnAngle) - b + kSquareToCourseTenths;
            break;
        }
        const int32_t delta = WrapCourseChange(course(e) - track);
        int32_t direction = delta > kNoTurnTenths ? kTurnRight : (delta < -kNoTurnTenths ? kTurnLeft : kTurnNone);
        if (exit.kind == TRANSITION_STEEP || g_info.crossTrack < kLeftOfPathNm) direction = PieceDirection(e);
        v.advisory.direction = direction;
        uint16_t bank = exit.bank;
        if (IsArcLeg(v.next) && v.nextLegExists) {
            bank = ComputeBankAngle(v.position.groundSpeed, TruncToUint16(e.radius * 10.0f + 0.5f));
        }
        float radius = 0.0f, anticipation = 0.0f;
        ComputeTurnDistance(v.position.groundSpeed, bank, static_cast<int16_t>(delta), v.altitudeFt, leg.secondPhase,
                            radius, anticipation);
        a = std::min<double>(anticipation, e.anticipation / kHundredthsPerNm);
        r = course(e) - b + kFullCircleTenths;
        break;
    }
    case TRANSITION_OVER:
        if (v.mode == NAV_MODE_AUTO && v.nextLegExists && !turnNamedByLeg(v.next)) {
            // Flown over the fix onto a course the next leg names no turn for (an arc's start, the
            // leg after an initial fix): the turn is told the way the track must turn to the course
            // the path takes there.
            const int32_t after = v.next.type == LEG_IF ? v.advisory.trueCourse : course(v.next.entry.pieces[0]);
            // From an arc the turn starts from the course it ends on, not from the track along it.
            const int32_t delta = WrapCourseChange(after - (IsArcLeg(leg) ? ArcLegCourse(leg, true) : track));
            v.advisory.direction = delta > kNoTurnTenths ? kTurnRight : (delta < -kNoTurnTenths ? kTurnLeft : kTurnNone);
        }
        [[fallthrough]];
    case TRANSITION_END:
    case TRANSITION_PTKEND:
    case TRANSITION_DISCO: r = course(e) - b + kSquareToCourseTenths; break;
    case TRANSITION_PTURN: {
        if (v.mode != NAV_MODE_AUTO) {
            b = track + kReciprocalTenths;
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
            const RangeBearing rb = navguiRangeBearing(point);
            range = rb.distance;
            return static_cast<int32_t>(rb.trueBearing);
        };
        if (seg <= 1) {
            v.holdOrTurn = 1;
            b = toward(leg.to);
            r = course(v.next.entry.pieces[0]) - b + kSquareToCourseTenths;
            v.advisory.direction = direction == kTurnLeft ? kTurnRight : (direction == kTurnRight ? kTurnLeft : kTurnNone);
            v.advisory.symbol = 0;
            v.advisory.magneticCourse = leg.course;
            v.advisory.trueCourse = LegTrueCourse(leg);
        } else if (seg == 2) {
            v.holdOrTurn = 1;
            b = toward(exit.pieces[1].endPoint);
            r = course(exit.pieces[1]) - b + kSquareToCourseTenths;
            v.advisory.direction = direction;
            v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(course(exit.pieces[2]) + leg.magVar));
            v.advisory.symbol = 0;
            v.advisory.trueCourse = course(exit.pieces[2]);
        } else {
            b = toward(exit.pieces[3].startPoint);
            a = exit.pieces[0].anticipation / kHundredthsPerNm;
            r = course(exit.pieces[3]) - b + kSquareToCourseTenths;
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
            // Outbound, the turn onto the inbound course begins at the outbound leg's end: measured
            // to that point (the fix lies behind, and the distance to it grows).
            const RangeBearing to = navguiRangeBearing(exit.pieces[1].endPoint);
            b = to.trueBearing;
            range = to.distance;
            r = course(exit.pieces[1]) - b + kSquareToCourseTenths;
            v.advisory.trueCourse = LegTrueCourse(leg);
        } else if (seg == 3) {
            r = course(exit.pieces[3]) - b + kSquareToCourseTenths;
            v.advisory.trueCourse = course(exit.pieces[1]);
        } else {
            b = track + kReciprocalTenths;
            break;
        }
        v.advisory.magneticCourse = static_cast<uint16_t>(Mod3600(v.advisory.trueCourse + leg.magVar));
        v.advisory.symbol = 0;   // the racetrack is steered fix to fix, whatever leg follows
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
    if (v.nextLegExists && v.mode == NAV_MODE_AUTO && v.next.entry.kind == TRANSITION_ENTRY && !v.pending &&
        (exit.kind == TRANSITION_FLYBY || exit.kind == TRANSITION_STEEP || exit.kind == TRANSITION_OVER)) {
        // A hold entry is told by the time to the fix along the leg into it, less the entry's own
        // turn where that begins before the fix. The entry's exit course is no line to measure to:
        // the parallel's few degrees onto the outbound course cross the track far from the fix,
        // or nowhere near, and made the entry told two minutes early.
        r = LegCourseIntoFix(leg, track) - b + kSquareToCourseTenths;
    }
    r = Mod3600(r);
    const int32_t c = Mod3600(b - track + kFullCircleTenths);
    float d = kNoTurnNm;
    if (!(c > kOnTrackTenths && c < kFullCircleTenths - kOnTrackTenths) && v.sequence.state != SEQ_STATE_BEGIN) {
        uint32_t beta = static_cast<uint32_t>(r), gamma = static_cast<uint32_t>(c);
        float side = 0.0f;
        d = SolveSphericalTriangle(beta, range, gamma, side);
        if (!std::isfinite(d) || range < d || r + c < kOnTrackTenths || IsArcLeg(leg)) {
            d = range;
        }
    }
    const float x = static_cast<float>(d - a);
    if (x > kFarNm) navguiAnnounce(kOutOfReachNm, kOutOfReachNm);
    else navguiAnnounce(x, d);
}

}  // namespace navgui
