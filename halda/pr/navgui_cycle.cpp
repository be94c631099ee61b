// The guidance cycle (see p_navgui.h, navgui_int.h): on every position fix it fetches the
// position and altitude, lets leg sequencing walk the active leg, measures the aircraft against the
// leg or the transition segment being flown, computes the roll-steering command, publishes
// NavInfoData and drives the executive's cycle. Runs on the guidance task only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cdts.h"
#include "crosstrack.h"
#include "geo.h"
#include "magvar.h"
#include "msg.h"
#include "navgui_int.h"
#include "numutil.h"
#include "rollsteer.h"
#include "sig_ids.h"
#include "watchdog.h"

namespace navgui {

namespace {

// Degrees per radian to five decimals: the bearing in degrees kept for the announcements.
constexpr double kDegreesPerRadian5 = 57.29578;
// The NAV radio record (shared item 2): int32 valid word at byte 6, int16 OBS (whole degrees) at 52.
constexpr size_t kNavRadioValidAt = 6;
constexpr size_t kNavRadioObsAt = 52;
// An arc of no more than this radius (nm) is flown as a point: no bank.
constexpr float kMinArcRadiusNm = 0.05f;
// The ground speed that sizes the steering turn: 98 parts of the last value and 2 of the new one
// in 100, rounded up.
constexpr uint32_t kSpeedKeepParts = 98;
constexpr uint32_t kSpeedNewParts = 2;
constexpr uint32_t kSpeedParts = 100;

}  // namespace

// From the present position to `point`. For a VOR (`atStation`) the bearing is measured at the
// station toward the aircraft (the radial it is on) and turned round: the bearing to the station
// a VOR receiver would show, which differs from the initial bearing at the aircraft by the
// convergence of the meridians between them.
RangeBearing navguiRangeBearing(const uint8_t* point, bool atStation)
{
    // The magnetic bearing uses g_vars.variationTo, so the variation at the waypoint must be
    // fetched before this is called, as navguiBuildNavInfo does.
    const PathPosition& p = g_vars.position;
    float d = 0.0f, b = 0.0f;
    // Swapping the two points makes the station the place where the bearing is measured. An
    // aircraft on the 90.0 degree radial gives 900 tenths, and the half turn added below makes it
    // 2700. The distance does not depend on the order.
    if (atStation) GeoDistBearing(PointLat(point), PointLon(point), p.latitude, p.longitude, d, b);
    else GeoDistBearing(p.latitude, p.longitude, PointLat(point), PointLon(point), d, b);
    const int32_t turn = atStation ? kReciprocalTenths : 0;
    const int32_t t = Mod3600(TenthsOfRadians(b) + turn);
    return {d, static_cast<uint16_t>(t), static_cast<uint16_t>(magnetic(t, g_vars.variationTo)),
            static_cast<float>(std::fmod(b * kDegreesPerRadian5 + turn / 10.0, 360.0))};
}

namespace {

// The aircraft's position goes between the two ends of the line in the argument list. Swapping the
// ends would reverse the course the offset is measured against.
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
// Any direction other than kTurnRight is measured as a left turn. The segment guidance and
// turnLead therefore sort out kTurnNone before they call this.
ArcMeasure radial(const uint8_t* centre, float radius, int32_t direction)
{
    float xt = 0.0f;
    int16_t t = 0;
    RadialCrossTrack(g_vars.position.latitude, g_vars.position.longitude, PointLat(centre), PointLon(centre), radius,
                     direction == kTurnRight ? 1 : 0, xt, t);
    return {xt, static_cast<uint16_t>(Mod3600(t))};
}

// Works from g_info.distance, so the distance must be final by then. The arc legs replace the
// straight distance with the one along the arc first.
void timeToGo()
{
    int32_t s = 0;
    TimeToGo(g_info.distance, g_vars.position.groundSpeed, s);
    g_info.timeToGo = s;
}

// 1 when there is no active leg or the active leg ends without a fix.
int32_t navguiLegEndsWithoutFix()
{
    // The type in v.active means something only while a leg is active, so the leg index is tested
    // first.
    return g_vars.sequence.activeLeg < 0 ? 1 : navguiLegTypeEndsWithoutFix(g_vars.active.type);
}

void navguiFetchPosition()
{
    NavguiVariables& v = g_vars;
    if (GetCommonData(CDTS_GPS, CDTS_DEST_NAVGUI) && g_gps.fixValid && g_gps.positionValid) {
        v.position.latitude = g_gps.latitude;
        v.position.longitude = g_gps.longitude;
        v.position.valid = 1;
        // A speed that is not finite or is negative counts as standing still, so the conversion
        // below gets a number it can truncate.
        const float kt = std::isfinite(g_gps.groundSpeedKt) && g_gps.groundSpeedKt > 0.0f ? g_gps.groundSpeedKt : 0.0f;
        // Ground speed is kept in whole tenths of a knot, cut off and not rounded: 123.46 kt
        // becomes 1234.
        v.position.groundSpeed = TruncToUint16(kt * 10.0f);
        v.position.trueTrack = static_cast<uint16_t>(g_gps.trueTrack % 3600);
    } else {
        // The whole record is cleared and not just the valid flag, so no old coordinates, speed or
        // track remain. cycle() then skips sequencing and guidance.
        v.position = PathPosition{};
    }
}

void fetchAltitude()
{
    NavguiVariables& v = g_vars;
    v.altitudeFetched = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVGUI);
    // Without new data altitudeFt keeps its last value, and altitudeFetched tells readers that it
    // is not fresh.
    if (!v.altitudeFetched) return;
    const float ft = g_altitude.baroAltitudeFt;
    // An altitude without a source is stored as 0, although altitudeFetched is set.
    v.altitudeFt = g_altitude.altitudeSource == ALT_SOURCE_NONE ? 0 : TruncToInt32(ft);
}

// The OBS leg turned about its fix: the from-waypoint back along the new course at the leg's
// length, and the main check's line across the leg at the fix.
void navguiRebuildObsLeg()
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    Semicircle lat = 0, lon = 0;
    // The leg length is in hundredths of a nautical mile, so 500 is 5 nm. With a true course of
    // 90.0 degrees the from-waypoint is laid 5 nm out from the fix on 270.0.
    PathDestination(PointLat(leg.to), PointLon(leg.to), leg.legDistance / kHundredthsPerNm,
                    RadiansOfTenths(Mod3600(LegTrueCourse(leg) + kReciprocalTenths)), lat, lon);
    SetPointPosition(leg.from, lat, lon);
    // The perpendicular is derived from the from-waypoint, so it has to be built after the point
    // has moved. The to/from flag of the OBS leg is read off this line.
    SeqLinePerpendicular(leg.from, leg.to, v.checks[0].second.line);
}

// The OBS leg follows the OBS of the NAV radio record: a new OBS turns the leg about its fix.
void obsLeg()
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    const bool valid = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVGUI) && readLeS32(g_navRadio + kNavRadioValidAt) != 0;
    // Whole degrees become tenths, 275 giving 2750, and the range test below lets 0 to 359 degrees
    // pass. The number is worked out even when the record is not valid, but then it is not used.
    const int32_t obs = static_cast<int16_t>(readLe16(g_navRadio + kNavRadioObsAt)) * 10;
    const bool usable = valid && obs >= 0 && obs < 3600;
    if (usable && obs != (leg.course & kCourseTenthsMask)) {
        // Only the tenths are replaced and the true-course flag stays. The comparison above masks
        // the flag too, or a flagged course would look changed on each fix.
        leg.course = static_cast<uint16_t>((leg.course & kCourseTrueFlag) | obs);
        // The full circle added keeps a small OBS from going negative: OBS 2 degrees with a
        // variation of 5 gives 20 - 50 + 3600 = 3570.
        g_info.desiredTrackTrue = static_cast<uint16_t>(Mod3600(obs - v.variationTo * 10 + kFullCircleTenths));
        navguiRebuildObsLeg();
        v.sequence.obsCourse = static_cast<uint16_t>(obs);
        sendFromTo(navguiProc);
        // obsInput still holds the state of the previous fix here, so the message is raised or
        // cleared only when the input comes or goes.
        if (!v.obsInput) postPilotMessage(MSG_NO_OBS_INPUT, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
    } else if (!usable && v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
    } else if (usable && !v.obsInput) {
        postPilotMessage(MSG_NO_OBS_INPUT, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
    }
    // Stored last, because the branches above compare against the old value.
    v.obsInput = usable ? 1 : 0;
}

// The desired track of a leg flown from its from-waypoint to its to-waypoint: from the course of
// the last entry segment toward the leg's final course, as the path engine turns it.
void navguiDesiredTrack()
{
    NavguiVariables& v = g_vars;
    const NavLeg& leg = v.active;
    // The course on which the aircraft joins the leg, also used as the starting value of the
    // result.
    const uint16_t start = course(piece(leg.entry, lastPiece(leg.entry)));
    int16_t dtk = static_cast<int16_t>(start);
    float range = g_info.distance;
    // Reads distance, true bearing, cross track and to/from out of g_info, so the caller must have
    // set them for this fix beforehand.
    ComputeDesiredTrack(PointLat(leg.from), PointLon(leg.from), PointLat(leg.to), PointLon(leg.to),
                        v.position.latitude, v.position.longitude, range, g_info.bearingTrue, start,
                        v.finalCourse, g_info.crossTrack, g_info.toFrom, dtk);
    // The result is signed and is brought back into 0-3599 before it is stored unsigned.
    g_info.desiredTrackTrue = static_cast<uint16_t>(Mod3600(dtk));
}

// Measures the aircraft against the active leg. navguiBuildNavInfo has set the valid flags, and
// the cases below only clear those their leg type cannot support. The segment guidance calls this
// as well, to show the leg's values while a segment is steered, so a change here affects
// transitions too.
void navguiMainGuidance()
{
    NavguiVariables& v = g_vars;
    NavLeg& leg = v.active;
    switch (leg.type) {
    case LEG_AF:
    case LEG_RF: {
        g_info.distance = static_cast<float>(ArcDistance(v.position.latitude, v.position.longitude, leg));
        timeToGo();
        // An AF leg has its radius as a DME distance in tenths, 120 being 12 nm. An RF leg takes
        // it from the first exit segment.
        const float r = leg.type == LEG_AF ? leg.dmeDistance / 10.0f : leg.exit.pieces[0].radius;
        const ArcMeasure m = radial(leg.arcCentre, r, legDirection(leg));
        g_info.crossTrack = m.crossTrack;
        g_info.desiredTrackTrue = m.track;
        v.sequence.turnDirection = legDirection(leg);
        const int32_t bank = ComputeBankAngle(v.position.groundSpeed, static_cast<uint16_t>(leg.dmeDistance));
        // Bank is signed in the sequence record: left is negative, right positive.
        v.sequence.bank = static_cast<int16_t>(legDirection(leg) == kTurnLeft ? -bank : bank);
        break;
    }
    case LEG_CA:
        timeToGo();
        g_info.crossTrack = crossTrack(leg.from, leg.to);
        g_info.desiredTrackTrue = LegTrueCourse(leg);
        // A course-to-altitude leg ends at a height and not at a fix, so a bearing to its
        // to-waypoint would mislead.
        g_info.bearingValid = 0;
        break;
    case LEG_HA:
    case LEG_HF:
    case LEG_HM: {
        timeToGo();
        // Cross track in a hold is measured against the line of the fourth exit segment, not
        // between the from and to waypoints of the leg.
        const PathSegment& in = leg.exit.pieces[3];
        g_info.crossTrack = crossTrack(in.startPoint, in.endPoint);
        g_info.desiredTrackTrue = LegTrueCourse(leg);
        g_info.toFrom = navguiToFrom(g_info.desiredTrackTrue, g_info.bearingTrue);
        break;
    }
    case LEG_OB:
        // Must come first: a new OBS moves the from-waypoint and the perpendicular that the next
        // statements read. The desired track is written only when the OBS changes; otherwise the
        // value already in g_info stays.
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
        // These two take to/from from the first entry segment's course, and it must be set before
        // navguiDesiredTrack reads it. The other types here use the value already in g_info.
        if (leg.type == LEG_PI || leg.type == LEG_FM) {
            g_info.toFrom = navguiToFrom(course(leg.entry.pieces[0]), g_info.bearingTrue);
        }
        navguiDesiredTrack();
        break;
    }
    case LEG_VA:
        // A heading leg has no track over the ground, so there is nothing to be off from. Unlike
        // the default case it leaves the distance valid.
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

float navguiSegmentCrossTrack(const PathSegment& s)
{
    // Replaces the arc by the straight line that runs into its end point on the end course: a
    // point is set back from the end on the reciprocal, and the offset is taken from the line
    // between the two. This gives the roll-out a line to settle on once the arc no longer serves.
    Semicircle lat = 0, lon = 0;
    PathDestination(PointLat(s.endPoint), PointLon(s.endPoint), kSegmentBackRadians * kNmPerRadian,
                    RadiansOfTenths(Mod3600(course(s) + kReciprocalTenths)), lat, lon);
    float xt = 0.0f;
    CrossTrackDistance(lat, lon, g_vars.position.latitude, g_vars.position.longitude, PointLat(s.endPoint),
                       PointLon(s.endPoint), xt);
    return xt;
}

// Takes the bank as a magnitude and gives it its sign: 15 to the left is stored as -15.
void setBank(int32_t direction, int32_t bank)
{
    g_vars.sequence.turnDirection = direction;
    g_vars.sequence.bank = static_cast<int16_t>(direction == kTurnLeft ? -bank : bank);
}

// Steers along one segment of the entry transition. Steering values come from the segment; if the
// transition's guidanceFlag is set, the displayed values are then taken from the leg itself.
void navguiBeginSegmentGuidance(int32_t bank, int32_t index)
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
        // The difference is wrapped to 0-3599, so being nearly on track shows at both ends of the
        // range: course 10 and track 3590 give 20, the reverse gives 3580. Both limits therefore
        // have to be tested.
        const int32_t off = Mod3600(course(s) - v.position.trueTrack);
        // Written as a negated comparison so that a radius that is not a number also counts as too
        // small to fly.
        if (!(s.radius > kMinArcRadiusNm) || bank == 0 || off < kOnTrackTenths ||
            off > kFullCircleTenths - kOnTrackTenths) {
            v.sequence.bank = 0;
            // Clearing the stored bank makes the roll-out of a direct-to final. The next cycle
            // passes this value in again as `bank`, and the zero test above keeps the aircraft on
            // the straight line even if its track drifts off the course once more.
            if (t.kind == TRANSITION_DTO) t.bank = 0;
            g_info.steeringTrackTrue = course(s);
            g_info.steeringCrossTrack = navguiSegmentCrossTrack(s);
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
    // The leg's guidance rewrites the cross track and can rewrite the desired track. The steering
    // pair is put back afterwards, so the roll command follows the segment.
    if (t.guidanceFlag) {
        const uint16_t steering = g_info.steeringTrackTrue;
        const float steeringXt = g_info.steeringCrossTrack;
        navguiMainGuidance();
        g_info.steeringTrackTrue = steering;
        g_info.steeringCrossTrack = steeringXt;
    }
}

// The counterpart for the exit transition. The desired track shown is the segment's own end course
// throughout, even where the leg's guidance is run for the other values.
void navguiEndSegmentGuidance(int32_t bank, int32_t index)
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
            // Here an arc without a direction is measured against the whole leg, unlike in the
            // entry, where the segment's own ends are used.
            g_info.crossTrack = crossTrack(v.active.from, v.active.to);
            g_info.steeringTrackTrue = g_info.desiredTrackTrue;
        }
        g_info.steeringCrossTrack = g_info.crossTrack;
        g_info.steeringCrossTrackValid = g_info.crossTrackValid;
        if (s.radius > kMinArcRadiusNm) {
            const int32_t off = Mod3600(course(s) - v.position.trueTrack);
            // Only holds and procedure turns change over to the straight line near the end course.
            // Other kinds keep steering the arc with its bank.
            if ((t.kind == TRANSITION_HOLD || t.kind == TRANSITION_PTURN) &&
                (off < kOnTrackTenths || off > kFullCircleTenths - kOnTrackTenths)) {
                v.sequence.bank = 0;
                g_info.steeringTrackTrue = course(s);
                g_info.steeringCrossTrack = navguiSegmentCrossTrack(s);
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
    // These two take the remaining displayed values from the leg. The desired track is saved along
    // with the steering pair, because the leg's guidance would replace it with the leg's track.
    if (t.kind == TRANSITION_HOLD || t.kind == TRANSITION_PTURN) {
        const uint16_t steering = g_info.steeringTrackTrue;
        const float steeringXt = g_info.steeringCrossTrack;
        const uint16_t dtk = g_info.desiredTrackTrue;
        navguiMainGuidance();
        g_info.steeringTrackTrue = steering;
        g_info.steeringCrossTrack = steeringXt;
        g_info.desiredTrackTrue = dtk;
    }
}

// Begins steering into a coming turn once the aircraft has crossed the line at the arc's start. It
// overwrites only the steering pair, so it must run after the guidance that sets it, and the
// displayed cross track and desired track stay with the leg or segment.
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

void navguiBuildNavInfo(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    NavInfoData& n = g_info;
    // Each cycle starts with everything valid, and the guidance below takes back what does not
    // apply. A flag cleared on one fix is thus not carried over to the next.
    n.guidanceValid = n.bearingValid = n.distanceValid = n.fromBearingValid = n.fromDistanceValid = 1;
    n.crossTrackValid = n.desiredTrackValid = n.steeringTrackValid = n.steeringCrossTrackValid = 1;
    n.crossTrack = 0.0f;
    v.turnLeadActive = 0;
    n.planRevision = g_plan.header.revision;
    // Two variations are kept: the one here converts the tracks, the one at the to-waypoint
    // converts the bearings. Both are needed before navguiRangeBearing and the magnetic tracks
    // below.
    MagVarGet(v.position.latitude, v.position.longitude, nullptr, 1, v.variationHere);
    uint32_t key = 0;
    // Copied bytewise because the key sits at an offset in a byte record and need not be aligned
    // for a 32-bit read.
    std::memcpy(&key, v.active.to + kWptKey, 4);
    n.variationSource = MagVarGet(v.position.latitude, v.position.longitude, key ? &key : nullptr, 1, v.variationTo);
    const RangeBearing from = navguiRangeBearing(v.active.from);
    n.fromDistance = from.distance;
    n.fromBearingTrue = from.trueBearing;
    n.fromBearingMagnetic = from.magneticBearing;
    const RangeBearing to = navguiRangeBearing(v.active.to, v.vorBearing != 0);
    n.distance = to.distance;
    n.bearingTrue = to.trueBearing;
    n.bearingMagnetic = to.magneticBearing;
    v.bearingDegrees = to.degrees;
    v.distanceNm = n.distance;
    // Turn and bank are cleared on each fix, so a straight leg commands none and only an arc flown
    // now sets them again.
    v.sequence.turnDirection = 0;
    v.sequence.bank = 0;
    const int32_t index = v.sequence.segment;
    const int32_t endKind = v.active.exit.kind;
    switch (v.sequence.state) {
    case SEQ_STATE_BEGIN:
        navguiBeginSegmentGuidance(v.active.entry.bank, index);
        timeToGo();
        break;
    case SEQ_STATE_MAIN:
        navguiMainGuidance();
        // On the leg itself the steering follows the displayed track. This has to precede
        // turnLead, which may replace the pair.
        n.steeringTrackTrue = n.desiredTrackTrue;
        n.steeringCrossTrack = n.crossTrack;
        n.steeringCrossTrackValid = n.crossTrackValid;
        if (v.next.entry.kind == TRANSITION_ENTRY && !v.holdAnnounced) navguiChooseHoldEntry(self);
        if (endKind == TRANSITION_FLYBY || endKind == TRANSITION_PTURN) turnLead(0);
        break;
    case SEQ_STATE_END:
        // Outside automatic sequencing the exit turn is not flown and the leg's guidance carries
        // on. A hold is the exception and keeps its segments.
        if (v.mode != NAV_MODE_AUTO && endKind != TRANSITION_HOLD) {
            navguiMainGuidance();
        } else if (endKind == TRANSITION_PTURN) {
            // For a procedure turn, segment 0 is still the leg itself, so segment n flies exit
            // piece n - 1: in segment 2 piece 1 is steered, with lead arc 2 for the turn that
            // follows.
            if (index > 0) navguiEndSegmentGuidance(v.active.exit.bank, index - 1);
            else navguiMainGuidance();
            if (index == 2) turnLead(2);
        } else {
            navguiEndSegmentGuidance(v.active.exit.bank, index);
            if (index == 1 || index == 3) turnLead(index);
        }
        break;
    default: g2pReportUnexpectedAnswer(self.pid, v.sequence.state); break;
    }
    if (n.guidanceValid) {
        // Rounding up lets a small rise get through: 1000 followed by 1010 gives (98000 + 2020 +
        // 99) / 100 = 1001, where plain integer division would stay at 1000.
        v.smoothedSpeed = (v.smoothedSpeed * kSpeedKeepParts + v.position.groundSpeed * kSpeedNewParts +
                           kSpeedParts - 1) / kSpeedParts;
        uint16_t bank = kSteeringBank;
        // Only the radius uses the smoothed speed. The roll command itself is given the present
        // ground speed.
        const float radius = ComputeTurn(v.smoothedSpeed, bank);
        n.rollCommand = ComputeRollCommand(n.steeringTrackTrue, n.steeringCrossTrack, v.position.trueTrack, radius,
                                           v.sequence.turnDirection, v.sequence.bank, v.position.groundSpeed);
        // Brought below a full circle, 3600 becoming 0, before the magnetic value is derived from
        // it.
        n.steeringTrackTrue = static_cast<uint16_t>(n.steeringTrackTrue % kFullCircleTenths);
        n.desiredTrackMagnetic = static_cast<uint16_t>(magnetic(n.desiredTrackTrue, v.variationHere));
        n.steeringTrackMagnetic = static_cast<uint16_t>(magnetic(n.steeringTrackTrue, v.variationHere));
    } else {
        n.rollCommand = 0.0f;
        n.steeringTrackValid = 0;
    }
    // Placed after the roll command has been computed, since an earlier call would be overwritten
    // by it.
    if (v.inhibit) inhibitSteering();
    n.legWithoutFix = navguiLegEndsWithoutFix();
    // Depends on timeToGo, so it has to follow the guidance above.
    navguiArrivalTime(g_gps.hour, g_gps.minute, g_gps.second, n.timeToGo, n.arrivalHour, n.arrivalMinute);
    n.destinationDistanceValid = v.destination.distanceValid;
    n.destinationDistance = v.destination.distance;
    n.destinationTimeToGo = v.destination.timeToGo;
    n.destinationArrivalHour = v.destination.arrivalHour;
    n.destinationArrivalMinute = v.destination.arrivalMinute;
}

}  // namespace

// While the executive inhibits guidance (a loss of navigation, and from the start until its first
// word) the record is invalid and commands nothing: no roll, and no steering track that a
// follower (the simulated aircraft) would steer by. The measured values stay.
void inhibitSteering()
{
    g_info.guidanceValid = 0;
    g_info.rollCommand = 0.0f;
    g_info.steeringTrackValid = 0;
}

namespace {

// Sequencing past a pilot's direct-to (a leg direct to a fix) ends it: the flight-plan manager
// builds the plan again, on from the direct-to's fix, and the executive sends it whole. Its active
// leg is the leg the turn now being made leads onto; what that plan must find to keep the turn's
// "now" (newPlan).
void noteDirectToEnd()
{
    NavguiVariables& v = g_vars;
    // Cleared before the tests, so a note from an earlier direct-to does not survive sequencing
    // past another kind of leg.
    v.directToEnd = {};
    if (v.active.type != LEG_DF || !v.nextLegExists || !v.pending) return;
    v.directToEnd = {1, v.next.type, PointLat(v.next.to), PointLon(v.next.to)};
}

}  // namespace

// One pass per position fix: sequencing first, then the measurements for the leg or segment it has
// settled on, then publication. Without a position or an active leg, sequencing and guidance are
// skipped, yet the record is still published and the executive still signalled.
void cycle(const G2Process& self)
{
    NavguiVariables& v = g_vars;
    WdKick(v.watchdog);
    navguiFetchPosition();
    fetchAltitude();
    if (v.position.valid && v.sequence.activeLeg >= 0) {
        const bool complete = navguiSequence(self);
        // `sequenced` stops the leg from being reported again on the following fixes while it
        // remains complete.
        if (complete && !v.sequenced && !v.suspendPending) {
            navguiSetWaypointLamp(kLampOff);
            // There is no leg to move on to at the end of the plan or outside automatic
            // sequencing, so the aircraft is simply shown as flying away from the fix.
            if (v.active.exit.kind == TRANSITION_END || v.mode != NAV_MODE_AUTO) {
                g_info.toFrom = 0;
            } else {
                v.saved = v.advisory;
                sendSequence(SIG_LEG_SEQUENCE, self);
                v.sequenced = 1;
                // If a sequencing is still pending, its messages are posted now; otherwise this
                // one becomes pending. noteDirectToEnd tests the flag and must therefore come
                // after.
                if (v.pending) navguiPostMessages();
                else v.pending = 1;
                noteDirectToEnd();
            }
        } else if (v.suspendPending) {
            // While the leg is complete the executive is asked to suspend, on each fix for as long
            // as the mode is still automatic. If the leg turns out not to be complete, the request
            // is dropped, and withdrawn with 0 if the executive has already taken it up.
            if (complete) {
                g_info.toFrom = 0;
                if (v.mode == NAV_MODE_AUTO) g2sOutputWord(SIG_SUSPEND_REQUEST, self.pid, navexePid(), 1);
            } else {
                v.suspendPending = 0;
                if (v.mode == NAV_MODE_SUSPEND_REQUEST) g2sOutputWord(SIG_SUSPEND_REQUEST, self.pid, navexePid(), 0);
            }
        }
        navguiBuildNavInfo(self);
        navguiAnnounceTiming();
    } else {
        // Only flags are cleared here; the measured numbers stay in the record from the last good
        // fix, so readers must go by the flags.
        g_info.guidanceValid = g_info.bearingValid = g_info.distanceValid = 0;
        g_info.fromBearingValid = g_info.fromDistanceValid = 0;
        g_info.crossTrackValid = g_info.desiredTrackValid = g_info.steeringTrackValid = 0;
        g_info.legWithoutFix = navguiLegEndsWithoutFix();
        navguiAnnounceNowRunsOut();
    }
    // Published before the signal goes out, so that the executive's cycle finds the record of this
    // fix.
    UpdateCommonData(CDTS_NAV_INFO);
    g2s_create_output(SIG_NAV_CYCLE, self.pid, navexePid());
}

}  // namespace navgui

void navguiArrivalTime(int32_t hour, int32_t minute, int32_t second, int32_t timeToGo, uint8_t& arrivalHour,
                       uint8_t& arrivalMinute)
{
    using namespace navgui;
    // The sum is taken modulo a day, so an arrival after midnight starts again from zero: 23:50:00
    // with 1200 seconds to go gives 0:10. The first product is widened so that a very large time
    // to go cannot overflow the sum.
    const int64_t t = (static_cast<int64_t>(hour) * kHourSeconds + minute * kMinuteSeconds + second + timeToGo +
                       kRoundToMinuteSeconds) % kDaySeconds;
    arrivalHour = static_cast<uint8_t>(t / kHourSeconds);
    arrivalMinute = static_cast<uint8_t>(t % kHourSeconds / kMinuteSeconds);
}

int32_t navguiToFrom(int32_t course, int32_t bearing)
{
    using namespace navgui;
    // Gives 1 while the bearing lies within a quarter circle of the course on either side. Course
    // 100 and bearing 3500 differ by 200 tenths across north and give 1; course 0 and bearing 1800
    // give 0.
    return std::abs(WrapCourseChange(Mod3600(course - bearing + kFullCircleTenths))) <= kQuarterRightTenths ? 1 : 0;
}

// Relies on the numbering of the leg types: whatever is numbered from LEG_VA to LEG_BK counts as
// ending without a fix, so a type inserted between them would be included.
int32_t navguiLegTypeEndsWithoutFix(int32_t type) { return type >= LEG_VA && type <= LEG_BK ? 1 : 0; }
