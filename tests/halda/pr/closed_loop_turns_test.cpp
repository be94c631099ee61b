// The turn at the end of a leg the executive lays again in flight, flown in the closed loop over the
// sample database's departures: a direct-to laid from where the aircraft is or from where its climb
// ends, a course-to-fix leg joined from there. Each leg is flown from places other than the one its
// plan was built for (above the climb, OBS pressed at once or a minute later; climbing through it),
// and the unit must tell and fly the turn the aircraft makes: direction and size from the course
// flown into the fix to the next leg's, the advisory's words, no overshoot after a fly-by turn, and
// the leg ended at its fix or where its turn begins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_plan.h"
#include "fp_proc.h"
#include "geo.h"
#include "key_codes.h"
#include "msg.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "pathpoint.h"
#include "proc.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"

namespace {

constexpr int32_t kStepsPerSecond = 5;
constexpr int32_t kMaxSeconds = 40 * 60;   // MONTE lies 38 nm beyond SUMMA
// After the fix the track is watched this long on the next leg.
constexpr int32_t kAfterFixSeconds = 60;
// The pilot reacts to a suspension this late (OBS).
constexpr int32_t kReactionSeconds = 20;
// The turn is that from the course the leg is laid on into its fix (as the executive last laid
// it) to the next leg's course: its size within a degree of the tenths the records keep.
constexpr double kTurnToleranceDeg = 1.0;
// The aircraft flies that path when it is this near it before the turn: then the turn is announced
// and a fly-by turn ends on the next course. A direct-to laid within the aircraft's turn of its fix
// is laid tighter than the aircraft turns: the aircraft goes round the fix beside the path, and the
// leg ends abeam the fix.
constexpr float kOnPathNm = 0.1f;
constexpr int32_t kAnnouncedAfterSteps = 2 * kStepsPerSecond;
constexpr double kAbeamFixNm = 0.7;
// A change of course this small is no turn to name.
constexpr double kNoTurnDeg = 10.0;
// After a fly-by turn the track goes no further past the next course than this.
constexpr double kOvershootDeg = 5.0;
// A leg ends at its fix or where its turn begins (plus the roll-in): never miles short.
constexpr double kEndSlackNm = 0.1;
constexpr double kEndNearFixNm = 0.5;

struct Departure {
    const char* name;
    const char* origin;
    const char* destination;
    const char* procedure;
    const char* runway;
    const char* transition;
    int32_t type;       // the leg laid again, and its fix
    const char* fix;
};

// Every leg of the sample departures that the executive lays again and that turns onto a leg of
// a fixed course at its fix (the missed approaches' direct-to legs end at their holds, whose entry
// is built for the entry chosen).
const Departure kDepartures[] = {
    {"SEA6_16L_OLM", "KSEA", "KPDX", "SEA6", "RW16L", "OLM", LEG_DF, "SEA"},      // after a climb
    {"SEA6_16C_ELN", "KSEA", "KPDX", "SEA6", "RW16C", "ELN", LEG_DF, "SEA"},      // a steep turn onto 109
    {"SEA6_34R_OLM", "KSEA", "KPDX", "SEA6", "RW34R", "OLM", LEG_DF, "SEA"},      // after a heading to intercept
    {"SUMMA2_34R_MONTE", "KSEA", "KOLM", "SUMMA2", "RW34R", "MONTE", LEG_DF, "MONTE"},   // after a re-laid track leg
    {"BANGR3_SEA", "KSEA", "KPDX", "BANGR3", "ALL", "SEA", LEG_CF, "SEA"},        // a course to fix after a heading to altitude
    {"PAINE2_16R_BLI", "KPAE", "1RL", "PAINE2", "RW16R", "BLI", LEG_DF, "ARLIN"},   // built with no turn
    {"PAINE2_34L_BLI", "KPAE", "1RL", "PAINE2", "RW34L", "BLI", LEG_DF, "ARLIN"},
    {"PORTL5_28L_UBG", "KPDX", "KMMV", "PORTL5", "RW28L", "UBG", LEG_DF, "UBG"},
    {"PORTL5_10R_BTG", "KPDX", "KSEA", "PORTL5", "RW10R", "BTG", LEG_DF, "BTG"},
};

// How the leg comes to be flown: where the aircraft is when it becomes active.
struct Start {
    const char* name;
    float feet;            // at activation
    int32_t climbAt;       // seconds after activation the aircraft is at 5,000 ft (-1: it is already)
    int32_t obsAt;         // seconds after a suspension the pilot presses OBS
    bool steered;          // the pilot flies the legs the unit gives no guidance on
    float track;           // degrees true at activation
};

const Start kStarts[] = {
    {"AboveObsAtOnce", 5000.0f, -1, 5, true, 160.0f},
    {"AboveObsAfterAMinute", 5000.0f, -1, 60, true, 160.0f},
    {"ClimbingThrough", 400.0f, 30, kReactionSeconds, true, 160.0f},
    // The aircraft on the simulator's own track (north) where the unit gives no guidance, as in
    // BANGR3's flight that met its course-to-fix leg 2 nm from SEA on 345 degrees.
    {"ClimbingUnsteered", 400.0f, 30, kReactionSeconds, false, 0.0f},
};

struct Case {
    Departure departure;
    Start start;
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Departure& d : kDepartures)
        for (const Start& s : kStarts) out.push_back({d, s});
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.departure.name << " " << c.start.name; }

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.departure.name) + "_" + info.param.start.name;
}

// An angle brought into -180..180 degrees.
double wrapDegrees(double d) { return std::remainder(d, 360.0); }

double bearingDeg(const uint8_t* from, const uint8_t* to)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(PointLat(from), PointLon(from), PointLat(to), PointLon(to), d, b);
    return b * 180.0 / M_PI;
}

class RelaidTurn : public ClosedLoopTest, public testing::WithParamInterface<Case> {
protected:
    void activate(const Departure& d)
    {
        activateDeparture(d.origin, d.destination, d.procedure, d.runway, d.transition, true);
    }
    static int32_t legTo(int32_t type, const char* ident)
    {
        const NavPlanImage& p = navexePlan();
        for (int32_t i = 0; i < p.header.legCount && i < kNavPlanLegs; ++i) {
            if (p.legs[i].type == type &&
                std::strncmp(reinterpret_cast<const char*>(p.legs[i].to + kWptIdent), ident, std::strlen(ident)) == 0)
                return i;
        }
        return -1;
    }
};

// What the flight showed of the leg laid again and the turn at its end, taken on the last cycle
// before that turn (or before the leg ended, where it has none to fly).
struct Seen {
    bool flown = false;
    double inbound = 0.0;          // the course the leg is laid on into its fix, degrees true
    double track = 0.0;            // the aircraft's track then
    bool onPath = false;           // within kOnPathNm of the path then
    int32_t straightSteps = 0;     // steps flown on the leg's straight part
    int32_t exitKind = 0;          // the leg's exit as the executive had it then
    int32_t exitCount = 0;
    int32_t exitDirection = 0;
    double exitAngle = 0.0;        // degrees
    double exitAnticipation = 0.0; // nm
    double nextCourse = 0.0;       // degrees true
    std::vector<std::string> advisories;   // the turn advisories raised for it
    bool ended = false;
    double endNm = 0.0;            // from the fix when the next leg became active
    double overshoot = -1.0e9;     // past the next course after the turn, degrees
};

TEST_P(RelaidTurn, IsToldAndFlownAsTheAircraftTurns)
{
    const Departure& d = GetParam().departure;
    const Start& s = GetParam().start;
    const WaypointRef origin = waypoint(d.origin);
    setAltitude(s.feet);
    placeAircraft(origin.lat * kDegreesPerSemicircle, origin.lon * kDegreesPerSemicircle, s.track, 120.0f);
    ASSERT_NO_FATAL_FAILURE(activate(d));
    const int32_t leg = legTo(d.type, d.fix);
    ASSERT_GT(leg, 0) << "the departure's leg to " << d.fix;
    const NavPlanImage& plan = navexePlan();

    Seen seen;
    int32_t suspended = 0;
    int32_t afterFix = 0;
    int32_t byHand = -1;   // the leg whose heading or course the pilot flies by hand
    for (int32_t t = 0; t < kMaxSeconds && afterFix < kAfterFixSeconds * kStepsPerSecond; ++t) {
        if (s.climbAt >= 0 && t == s.climbAt) setAltitude(5000.0f);
        // Where the unit gives no guidance (a heading, a leg to a condition) the pilot flies the
        // leg's course.
        const int32_t active = plan.header.activeLeg;
        if (s.steered && active > 0 && active < leg && active != byHand && navguiView().info.guidanceValid == 0) {
            byHand = active;
            const PositiView pos = positiView();
            placeAircraft(pos.latitude, pos.longitude, LegTrueCourse(plan.legs[active]) / 10.0f, 120.0f);
        }
        fly(kStepsPerSecond, [&](const NavInfoData& info) {
            const int32_t a = plan.header.activeLeg;
            const NavguiView v = navguiView();
            const PositiView pos = positiView();
            for (const Sent& m : drain(TASK_MSG)) {
                if (m.signal != SIG_POST_MESSAGE || m.payload.size() < 45) continue;
                if (m.payload[0] != MSG_LEG_TEXT || m.payload[2] != MSG_ACTION_RAISE) continue;
                if (a != leg && !(a == leg + 1 && afterFix < kStepsPerSecond)) continue;
                const char* text = reinterpret_cast<const char*>(m.payload.data() + 3);
                seen.advisories.emplace_back(text, strnlen(text, 42));
            }
            if (a == leg && v.sequence.state == SEQ_STATE_MAIN) ++seen.straightSteps;
            if (a == leg && v.sequence.state != SEQ_STATE_END) {
                const NavLeg& l = plan.legs[leg];
                const NavLeg& n = plan.legs[leg + 1];
                seen.flown = true;
                // A leg whose entry turn ends on its fix comes in on that turn's course.
                const bool onFix = closedLoopNm(PointLat(l.from) * kDegreesPerSemicircle,
                                                PointLon(l.from) * kDegreesPerSemicircle, l.to) < 0.01;
                seen.inbound = onFix ? LegTrueCourse(l) / 10.0 : bearingDeg(l.to, l.from) + 180.0;
                seen.track = pos.track;
                seen.onPath = std::fabs(info.crossTrack) <= kOnPathNm;
                seen.exitKind = l.exit.kind;
                seen.exitCount = l.exit.pieceCount;
                seen.exitDirection = PieceDirection(l.exit.pieces[0]);
                seen.exitAngle = l.exit.pieces[0].turnAngle / 10.0;
                seen.exitAnticipation = l.exit.pieces[0].anticipation / 100.0;
                seen.nextCourse = bearingDeg(n.from, n.to);
            }
            if (a == leg + 1) {
                if (!seen.ended) {
                    seen.ended = true;
                    seen.endNm = closedLoopNm(pos.latitude, pos.longitude, plan.legs[leg].to);
                }
                const double past = wrapDegrees(pos.track - seen.nextCourse);
                const double turn = wrapDegrees(seen.nextCourse - seen.inbound);
                seen.overshoot = std::max(seen.overshoot, turn < 0.0 ? -past : past);
                ++afterFix;
            } else if (seen.ended) {
                afterFix = kAfterFixSeconds * kStepsPerSecond;   // a further leg: the turn is over
            }
        });
        const int32_t mode = navexeView().mode;
        suspended = mode == NAV_MODE_MANUAL_END || mode == NAV_MODE_SUSPEND_REQUEST ? suspended + 1 : 0;
        if (suspended >= s.obsAt) {
            send(TASK_NAVEXE, SIG_KEY, {KEY_OBS});
            settle();
            suspended = 0;
        }
    }

    ASSERT_TRUE(seen.flown) << "the leg to " << d.fix << " was flown";
    ASSERT_TRUE(seen.ended) << "the leg to " << d.fix << " ended";
    const int32_t nextType = plan.legs[leg + 1].type;
    const double turn = wrapDegrees(seen.nextCourse - seen.inbound);
    const int32_t side = turn < 0.0 ? kTurnLeft : kTurnRight;
    SCOPED_TRACE(testing::Message() << "into " << d.fix << " on " << seen.inbound << " (the aircraft on " << seen.track
                                    << (seen.onPath ? ", on the path" : ", beside the path") << "), on to "
                                    << seen.nextCourse << ": a turn of " << turn);
    if (std::fabs(turn) > kNoTurnDeg) {
        EXPECT_NE(seen.exitKind, TRANSITION_OVER) << "a turn at the fix";
        EXPECT_EQ(seen.exitDirection, side) << "the exit turn's direction";
        EXPECT_NEAR(seen.exitAngle, std::fabs(turn), kTurnToleranceDeg) << "the exit turn's track change";
        const char* words = side == kTurnLeft ? "Left to" : "Right to";
        int32_t named = 0;
        for (const std::string& text : seen.advisories) {
            if (text.find(" to ") == std::string::npos) continue;   // "Steep Turn Ahead"
            ++named;
            EXPECT_EQ(text.rfind(words, 0), 0u) << "the advisory \"" << text << "\"";
        }
        // A turn is announced from the leg's straight part (not during the entry turn), and not
        // beside the path, where the fix may lie too far off the track.
        if (seen.onPath && seen.straightSteps >= kAnnouncedAfterSteps) {
            EXPECT_GT(named, 0) << "the turn at " << d.fix << " was announced";
        }
        // Onto a track to a fix, or a course from the fix to a manual end (SUMMA2's at MONTE).
        if (seen.onPath && seen.exitKind == TRANSITION_FLYBY && seen.exitCount > 0 &&
            (nextType == LEG_TF || nextType == LEG_FM)) {
            EXPECT_LE(seen.overshoot, kOvershootDeg) << "degrees past the next course after the fly-by turn";
        }
    }
    EXPECT_LE(seen.endNm, seen.onPath ? std::max(kEndNearFixNm, seen.exitAnticipation + kEndSlackNm) : kAbeamFixNm)
        << "nm from " << d.fix << " when the leg ended";
}

INSTANTIATE_TEST_SUITE_P(Departures, RelaidTurn, testing::ValuesIn(allCases()), caseName);

// Direct to a fix of the active plan's approach, from the plan page's row of it (the direct-to
// page's WPTS): the plan goes on from the fix after the direct-to.
bool directToPlanRow(const char* ident)
{
    std::vector<DisplayLeg> rows(kFpLegRows);
    uint8_t count = 0, revision = 0;
    GetFpLegList(FLIGHT_ACT, rows.data(), &count, &revision, kNone, 1, 1, 0, 0);
    for (uint8_t i = 0; i < count && i < kFpLegRows; ++i) {
        if (std::strncmp(rows[i].fix1, ident, std::strlen(ident)) == 0 && rows[i].fix1[std::strlen(ident)] == '\0')
            return DirectToLeg(rows[i].leg, rows[i].link, revision) == SLOT_DIRECT;
    }
    return false;
}

class DirectToTurn : public ClosedLoopTest {};

// KPWT to KSEA with the ILS(GPS) 16L through ALDER; half a minute out of KPWT the pilot goes
// direct to ALDER. The turn there onto the leg to HETHR is steep (about 160 degrees right): told
// ahead ("Steep Turn Ahead", then the seconds), then "now", which stays up while the turn is made,
// though the plan comes again as the direct-to ends at the sequence, until the new course is
// captured (as after every other sequence: not before 5 s of the turn).
TEST_F(DirectToTurn, ASteepTurnAfterADirectToIsToldNowUntilItIsFlown)
{
    const WaypointRef origin = waypoint("KPWT");
    setAltitude(4000.0f);
    placeAircraft(origin.lat * kDegreesPerSemicircle, origin.lon * kDegreesPerSemicircle, 58.0f, 120.0f);
    ASSERT_NO_FATAL_FAILURE(activateApproachPlan({"KPWT", "KSEA"}, "ILS(GPS) 16L", "ALDER"));
    fly(30 * kStepsPerSecond);
    ASSERT_TRUE(directToPlanRow("ALDER"));
    settle();
    drainAll();
    const NavPlanImage& plan = navexePlan();
    ASSERT_EQ(plan.legs[plan.header.activeLeg].type, LEG_DF);
    ASSERT_EQ(std::strncmp(reinterpret_cast<const char*>(plan.legs[plan.header.activeLeg].to + kWptIdent), "ALDER", 5),
              0);

    bool steepAhead = false;
    int32_t steps = 0;
    int32_t nowAt = -1;        // the step the "now" was raised
    int32_t nowClearedAt = -1; // the step it was taken down
    std::string nowText;
    double offCourseAtClear = 0.0;   // the track then against the leg to HETHR's course
    int32_t hethrSince = -1;   // the step the leg to HETHR became active
    const auto onHethr = [&] {
        const NavLeg& l = plan.legs[plan.header.activeLeg];
        return l.type == LEG_TF && std::strncmp(reinterpret_cast<const char*>(l.to + kWptIdent), "HETHR", 5) == 0;
    };
    for (int32_t t = 0; t < 15 * 60 && (hethrSince < 0 || steps - hethrSince < 60 * kStepsPerSecond); ++t) {
        fly(kStepsPerSecond, [&](const NavInfoData&) {
            ++steps;
            if (hethrSince < 0 && onHethr()) hethrSince = steps;
            for (const Sent& m : drain(TASK_MSG)) {
                if (m.signal != SIG_POST_MESSAGE || m.payload.size() < 45 || m.payload[0] != MSG_LEG_TEXT) continue;
                const char* p = reinterpret_cast<const char*>(m.payload.data() + 3);
                const std::string text(p, strnlen(p, 42));
                if (m.payload[2] == MSG_ACTION_RAISE) {
                    steepAhead = steepAhead || text == "Steep Turn Ahead";
                    if (nowAt < 0 && text.size() > 4 && text.compare(text.size() - 4, 4, " now") == 0) {
                        nowAt = steps;
                        nowText = text;
                    }
                } else if (nowAt >= 0 && nowClearedAt < 0) {
                    nowClearedAt = steps;
                    const NavLeg& l = plan.legs[plan.header.activeLeg];
                    offCourseAtClear = onHethr() ? wrapDegrees(positiView().track - bearingDeg(l.from, l.to)) : 180.0;
                }
            }
        });
    }
    ASSERT_GE(hethrSince, 0) << "the leg to HETHR became active";
    EXPECT_TRUE(steepAhead) << "\"Steep Turn Ahead\" before ALDER";
    ASSERT_GE(nowAt, 0) << "the turn at ALDER was told \"now\"";
    EXPECT_EQ(nowText.rfind("Right to", 0), 0u) << nowText;
    ASSERT_GE(nowClearedAt, 0) << "the \"now\" was taken down";
    EXPECT_GT(nowClearedAt - nowAt, 5 * kStepsPerSecond)
        << "steps the \"now\" was up (taken down " << nowClearedAt - hethrSince << " steps after the sequence)";
    EXPECT_LE(std::fabs(offCourseAtClear), 10.0) << "taken down with the track on the leg to HETHR's course";
}

}  // namespace
