// The simulated aircraft flies plans of the flight-plan manager over the sample region on the
// guidance's roll command, in virtual time: the position process, the guidance and the navigation
// executive in order every step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "db_user.h"
#include "fp.h"
#include "fp_plan.h"
#include "geo.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "pathpoint.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"

namespace {

constexpr int32_t kStepsPerMinute = 5 * 60;
constexpr int32_t kPilotReactionSteps = 5 * 5;   // the pilot presses OBS 5 s after the unit suspends

class GuidanceLoop : public ClosedLoopTest {};

TEST_F(GuidanceLoop, ThreeTrackLegsAreFlownOnTheirPathsAndSequencedOnceAtEachTurn)
{
    const WaypointRef sea = waypoint("SEA");
    placeAircraft(sea.lat * kDegreesPerSemicircle, sea.lon * kDegreesPerSemicircle, 0.0f, 120.0f);
    // SEA -> FOURT (7 nm, 000) -> GARRE (9 nm, 332) -> BOYSS (19 nm, 015).
    activatePlan({"SEA", "FOURT", "GARRE", "BOYSS"});
    const NavPlanImage& p = navexePlan();
    ASSERT_EQ(p.header.legCount, 4);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(p.legs[i].type, LEG_TF) << i;

    double worstStraight = 0.0;
    float maxRoll = 0.0f;
    int32_t straightSamples = 0;
    int32_t reachedEnd = 0;
    fly(kStepsPerMinute * 19, [&](const NavInfoData& n) {
        if (p.header.activeLeg < 0) return;
        ASSERT_EQ(n.guidanceValid, 1);
        maxRoll = std::max(maxRoll, std::fabs(n.rollCommand));
        const NavguiView v = navguiView();
        const NavLeg& leg = p.legs[p.header.activeLeg];
        const PositiView a = positiView();
        const double fromNm = closedLoopNm(a.latitude, a.longitude, leg.from);
        const double toNm = closedLoopNm(a.latitude, a.longitude, leg.to);
        if (p.header.activeLeg >= 1 && v.sequence.state == SEQ_STATE_MAIN && fromNm > 2.0 && toNm > 2.0) {
            worstStraight = std::max(worstStraight, static_cast<double>(std::fabs(n.crossTrack)));
            ++straightSamples;
        }
        if (p.header.activeLeg == 3 && n.toFrom == 0) ++reachedEnd;
    });

    EXPECT_GT(straightSamples, 1000);
    EXPECT_LT(worstStraight, 0.2) << "cross-track on the straights, nm";
    EXPECT_LE(maxRoll, 30.0f) << "roll command, degrees";
    EXPECT_GT(maxRoll, 10.0f) << "the turns were flown on the roll command";
    std::multiset<int32_t> legs;
    for (const Sequenced& s : sequenced) {
        if (s.leg == 0) continue;   // the origin is passed at once
        legs.insert(s.leg);
        EXPECT_LT(closedLoopNm(s.latitude, s.longitude, p.legs[s.leg].to), 1.0) << "leg " << s.leg << " at its turn";
    }
    EXPECT_EQ(legs, (std::multiset<int32_t>{1, 2})) << "legs 1 and 2 once each; the last leg ends the plan";
    EXPECT_GT(reachedEnd, 0) << "the aircraft passed the last fix (FROM)";
}

TEST_F(GuidanceLoop, ObsHoldsTheSequencingUntilItIsPressedAgain)
{
    const WaypointRef sea = waypoint("SEA");
    placeAircraft(sea.lat * kDegreesPerSemicircle, sea.lon * kDegreesPerSemicircle, 0.0f, 120.0f);
    activatePlan({"SEA", "FOURT", "GARRE", "BOYSS"});
    fly(kStepsPerMinute);
    const int32_t active = navexePlan().header.activeLeg;
    ASSERT_GE(active, 1);
    send(TASK_NAVEXE, SIG_KEY, {73});
    settle();
    EXPECT_EQ(navexeView().mode, NAV_MODE_OBS);
    EXPECT_EQ(navguiView().mode, NAV_MODE_OBS);
    int32_t from = 0;
    fly(kStepsPerMinute * 5, [&](const NavInfoData& n) { from += n.toFrom == 0; });
    EXPECT_EQ(navexePlan().header.activeLeg, active) << "no leg sequenced while suspended";
    EXPECT_GT(from, 0) << "the aircraft flew on past the fix";
    send(TASK_NAVEXE, SIG_KEY, {73});
    settle();
    EXPECT_EQ(navexeView().mode, NAV_MODE_AUTO);
    EXPECT_EQ(navguiView().mode, NAV_MODE_AUTO);
}

TEST_F(GuidanceLoop, DirectToAWaypointIsFlownToItsFix)
{
    const WaypointRef sea = waypoint("SEA");
    placeAircraft(sea.lat * kDegreesPerSemicircle, sea.lon * kDegreesPerSemicircle, 90.0f, 120.0f);
    const WaypointRef fix = waypoint("FOURT");
    ASSERT_EQ(DirectToWaypoint(fix), SLOT_DIRECT);
    settle();
    const NavPlanImage& p = navexePlan();
    ASSERT_GE(p.header.activeLeg, 0);
    EXPECT_EQ(p.legs[p.header.activeLeg].type, LEG_DF);

    double closest = 1.0e9, worst = 0.0;
    int32_t onCourse = 0;
    fly(kStepsPerMinute * 5, [&](const NavInfoData& n) {
        const PositiView a = positiView();
        uint8_t to[kWaypointRefSize] = {};
        SetPointLatLon(to, fix.lat, fix.lon);
        const double d = closedLoopNm(a.latitude, a.longitude, to);
        closest = std::min(closest, d);
        // Once the turn onto the direct course is flown, the aircraft stays on it.
        if (navguiView().sequence.state == SEQ_STATE_MAIN && d > 1.0 && n.crossTrackValid) {
            worst = std::max(worst, static_cast<double>(std::fabs(n.crossTrack)));
            ++onCourse;
        }
    });
    EXPECT_LT(closest, 0.3) << "nm from the fix";
    EXPECT_GT(onCourse, 0) << "the direct course was flown before the fix";
    EXPECT_LT(worst, 0.2) << "cross-track on the direct course, nm";
}

// The plan comes again while a direct-to is flown (any change the manager announces; a plan restored
// at power-on comes the same way) after the aircraft has been put elsewhere: the guidance gets the
// direct-to laid from where the aircraft is now, not from where it was when it was laid, and flies
// it to its fix from there.
TEST_F(GuidanceLoop, ADirectToComingAgainWithItsPlanIsFlownFromWhereTheAircraftIsNow)
{
    const WaypointRef sea = waypoint("SEA");
    const double seaLat = sea.lat * kDegreesPerSemicircle, seaLon = sea.lon * kDegreesPerSemicircle;
    placeAircraft(seaLat, seaLon, 90.0f, 120.0f);
    const WaypointRef fix = waypoint("FOURT");
    ASSERT_EQ(DirectToWaypoint(fix), SLOT_DIRECT);
    settle();
    fly(kStepsPerMinute / 2);
    // Put 8 nm south of SEA, heading west.
    placeAircraft(seaLat - 8.0 / 60.0, seaLon, 270.0f, 120.0f);
    send(TASK_NAVEXE, SIG_ACTIVE_PLAN_CHANGED);
    settle();
    const NavPlanImage& p = navexePlan();
    ASSERT_GE(p.header.activeLeg, 0);
    const NavLeg& leg = p.legs[p.header.activeLeg];
    ASSERT_EQ(leg.type, LEG_DF);
    const PositiView here = positiView();
    EXPECT_LT(closedLoopNm(here.latitude, here.longitude, leg.entry.pieces[0].startPoint), 0.3)
        << "nm from the aircraft to where the direct-to starts";

    uint8_t to[kWaypointRefSize] = {};
    SetPointLatLon(to, fix.lat, fix.lon);
    double closest = 1.0e9;
    fly(kStepsPerMinute * 8, [&](const NavInfoData&) {
        const PositiView a = positiView();
        closest = std::min(closest, closedLoopNm(a.latitude, a.longitude, to));
    });
    EXPECT_LT(closest, 0.3) << "nm from the fix";
}

// A user waypoint 0.08 nm beyond FOURT on the course to it: the leg to it is too short to hold any
// of the turn there onto GARRE. The aircraft must still fly on to GARRE and BOYSS, each leg
// sequenced at its fix.
TEST_F(GuidanceLoop, ATurnAfterAVeryShortLegIsFlownOnToTheNextFix)
{
    const WaypointRef sea = waypoint("SEA"), fourt = waypoint("FOURT");
    float d = 0.0f, inbound = 0.0f;
    GeoDistBearing(sea.lat, sea.lon, fourt.lat, fourt.lon, d, inbound);
    Semicircle lat = 0, lon = 0;
    PathDestination(fourt.lat, fourt.lon, 0.08, inbound, lat, lon);
    UserWaypointForm form{};
    ASSERT_EQ(DbUserNewForm(&form), DBU_DONE);
    std::snprintf(form.ident, sizeof form.ident, "#%-5s", "NEAR");
    const double latDeg = lat * kDegreesPerSemicircle, lonDeg = -lon * kDegreesPerSemicircle;
    std::snprintf(form.latText, sizeof form.latText, " %02d@%05.2fN", static_cast<int>(latDeg),
                  (latDeg - static_cast<int>(latDeg)) * 60.0);
    std::snprintf(form.lonText, sizeof form.lonText, "%03d@%05.2fW", static_cast<int>(lonDeg),
                  (lonDeg - static_cast<int>(lonDeg)) * 60.0);
    DbKey key = 0;
    ASSERT_EQ(DbUserAdd(&form, &key, 1), DBU_DONE);
    placeAircraft(sea.lat * kDegreesPerSemicircle, sea.lon * kDegreesPerSemicircle, 0.0f, 120.0f);
    fpActivateWaypoints({sea, fourt, GetWaypoint(key), waypoint("GARRE"), waypoint("BOYSS")});
    settle();
    drainAll();
    const NavPlanImage& p = navexePlan();
    ASSERT_EQ(p.header.legCount, 5);
    ASSERT_LT(p.legs[2].legDistance, 10) << "hundredths of a nm";
    ASSERT_EQ(p.legs[3].entry.kind, TRANSITION_STEEP) << "the turn at the user waypoint does not fit";
    fly(kStepsPerMinute * 20);
    std::vector<int32_t> legs;
    for (const Sequenced& s : sequenced) {
        if (s.leg == 0) continue;   // the origin is passed at once
        legs.push_back(s.leg);
        EXPECT_LT(closedLoopNm(s.latitude, s.longitude, p.legs[s.leg].to), 1.0) << "leg " << s.leg << " at its fix";
    }
    EXPECT_EQ(legs, (std::vector<int32_t>{1, 2, 3})) << "FOURT, the user waypoint and GARRE, in order";
}

// The distance (nm) from a position to the racetrack of a hold leg's exit transition, sampled.
double racetrackDistance(double latitude, double longitude, const LegTransition& t)
{
    double best = 1.0e9;
    for (int k = 0; k < 4; ++k) {
        const PathSegment& s = t.pieces[k];
        if (s.connection == kConnectArc && s.radius > 0.0f) {
            const int32_t a0 = PointBearing(s.centre, s.startPoint), a1 = PointBearing(s.centre, s.endPoint);
            const bool right = PieceDirection(s) == kTurnRight;
            const int32_t sweep = right ? Mod3600(a1 - a0) : Mod3600(a0 - a1);
            for (int i = 0; i <= 60; ++i) {
                const int32_t b = Mod3600(a0 + (right ? 1 : -1) * sweep * i / 60);
                Semicircle lat = 0, lon = 0;
                PathDestination(PointLat(s.centre), PointLon(s.centre), s.radius, RadiansOfTenths(b), lat, lon);
                uint8_t pt[kWaypointRefSize] = {};
                SetPointLatLon(pt, lat, lon);
                best = std::min(best, closedLoopNm(latitude, longitude, pt));
            }
        } else {
            for (int i = 0; i <= 60; ++i) {
                const double f = i / 60.0;
                const double lat = (PointLat(s.startPoint) + f * (PointLat(s.endPoint) - static_cast<double>(PointLat(s.startPoint))));
                const double lon = (PointLon(s.startPoint) + f * (PointLon(s.endPoint) - static_cast<double>(PointLon(s.startPoint))));
                uint8_t pt[kWaypointRefSize] = {};
                SetPointLatLon(pt, static_cast<Semicircle>(lat), static_cast<Semicircle>(lon));
                best = std::min(best, closedLoopNm(latitude, longitude, pt));
            }
        }
    }
    return best;
}

TEST_F(GuidanceLoop, DirectToThenAHoldAtTheFixIsEnteredByItsEntryAndFlownOnTheRacetrack)
{
    // The aircraft comes from 5 nm south of FOURT on a track of about 000; right-hand holds with
    // one-minute legs, inbound on the course entered.
    struct Case {
        int16_t inboundMagnetic;
        int32_t entry;
    } const cases[] = {
        {75, HOLD_ENTRY_PARALLEL},
        {285, HOLD_ENTRY_DIRECT_3},
        {195, HOLD_ENTRY_TEARDROP},
        {15, HOLD_ENTRY_DIRECT_4},
    };
    const WaypointRef fix = waypoint("FOURT");
    const double fixLat = fix.lat * kDegreesPerSemicircle, fixLon = fix.lon * kDegreesPerSemicircle;
    for (const Case& c : cases) {
        placeAircraft(fixLat - 5.0 / 60.0, fixLon, 0.0f, 120.0f);
        ASSERT_EQ(DirectToWaypoint(fix), SLOT_DIRECT);
        fly(kStepsPerMinute / 2);
        HoldAtWaypoint(fix, c.inboundMagnetic, 1.0f, 1, 0);
        settle();
        const NavPlanImage& p = navexePlan();
        int32_t chosen = HOLD_ENTRY_NONE;
        int32_t laps = 0, lastSegment = -1;
        double farthest = 0.0;
        float maxRoll = 0.0f;
        int32_t samples = 0;
        fly(kStepsPerMinute * 12, [&](const NavInfoData& n) {
            const NavguiView v = navguiView();
            if (v.sequence.holdEntryChosen) chosen = v.sequence.holdEntry;
            maxRoll = std::max(maxRoll, std::fabs(n.rollCommand));
            if (v.sequence.state == SEQ_STATE_END && v.sequence.segment == 0 && lastSegment == 3) ++laps;
            if (v.sequence.state == SEQ_STATE_END) lastSegment = v.sequence.segment;
            const int32_t a = p.header.activeLeg;
            if (laps >= 1 && a >= 0 && p.legs[a].exit.kind == TRANSITION_HOLD) {
                const PositiView pos = positiView();
                farthest = std::max(farthest, racetrackDistance(pos.latitude, pos.longitude, p.legs[a].exit));
                ++samples;
            }
        });
        EXPECT_EQ(chosen, c.entry) << c.inboundMagnetic;
        EXPECT_GE(laps, 2) << c.inboundMagnetic << ": racetrack circuits flown";
        EXPECT_GT(samples, 0) << c.inboundMagnetic;
        EXPECT_LT(farthest, 0.5) << c.inboundMagnetic << ": nm from the racetrack after the entry";
        EXPECT_LE(maxRoll, 30.0f) << c.inboundMagnetic;
    }
}

// What a flight of a whole plan saw: the active legs in the order they came, and for each leg the
// nearest the aircraft came to its fix while that leg or the one after it was active.
struct PlanFlight {
    std::vector<int32_t> activeOrder;
    std::vector<double> nearest;
    int32_t holdSteps = 0;   // steps with the last leg (a hold) active
};

// The legs whose end is a fix of the database that the aircraft flies to.
bool endsAtFix(const NavLeg& leg)
{
    const bool type = leg.type == LEG_TF || leg.type == LEG_CF || leg.type == LEG_DF || leg.type == LEG_RF ||
                      leg.type == LEG_AF;
    const int16_t pointType = PointType(leg.to);
    return type && pointType != kPointComputed && pointType != kPointNoFix;
}

class ApproachLoop : public ClosedLoopTest {
protected:
    // Flies the active plan until its last leg, a hold, has been flown for three minutes (at most
    // `minutes`), pressing OBS as the pilot does where the unit suspends by design: at the missed
    // approach point and on a leg that ends by hand or at an altitude without an altitude source.
    PlanFlight flyPlan(int32_t minutes)
    {
        const NavPlanImage& p = navexePlan();
        PlanFlight f;
        f.nearest.assign(p.header.legCount, 1.0e9);
        int32_t waiting = 0;
        for (int32_t step = 0; step < minutes * kStepsPerMinute && f.holdSteps < 3 * kStepsPerMinute; ++step) {
            fly(1);
            const int32_t a = p.header.activeLeg;
            if (a < 0) continue;
            if (f.activeOrder.empty() || f.activeOrder.back() != a) f.activeOrder.push_back(a);
            const PositiView pos = positiView();
            for (int32_t i : {a - 1, a})
                if (i >= 0) f.nearest[i] = std::min(f.nearest[i], closedLoopNm(pos.latitude, pos.longitude, p.legs[i].to));
            if (a == p.header.legCount - 1) ++f.holdSteps;
            const int32_t mode = navexeView().mode;
            waiting = (mode == NAV_MODE_MAP || mode == NAV_MODE_MANUAL_END) ? waiting + 1 : 0;
            if (waiting == kPilotReactionSteps) {
                send(TASK_NAVEXE, SIG_KEY, {73});
                settle();
                waiting = 0;
            }
        }
        return f;
    }
};

// The approaches to KSEA from SUMMA: RNAV 34R flies east to SIKIE and joins the final at JEDAE by
// a radius-to-fix arc about CFSIK; VOR DME 34C flies the 12.3 nm DME arc of SEA from SUMMA to
// MILTN on the 163 radial, after a straight leg of 3.0, 8.7 or 16.4 nm from three directions. Each is
// flown from the origin through the missed approach to its hold: every leg becomes the active leg
// in turn and every fix a leg ends at is passed within 1.0 nm.
TEST_F(ApproachLoop, ArcApproachesAreFlownLegByLegThroughTheMissedApproachToTheHold)
{
    struct Case {
        const char* origin;
        const char* approach;
    } const cases[] = {
        {"KTIW", "RNAV(GPS) 34RY"},
        {"KTIW", "VOR DME(GPS) 34C"},
        {"KTCM", "VOR DME(GPS) 34C"},
        {"KPWT", "VOR DME(GPS) 34C"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.approach) + " from " + c.origin;
        const WaypointRef origin = waypoint(c.origin), summa = waypoint("SUMMA");
        uint8_t from[kWaypointRefSize] = {}, to[kWaypointRefSize] = {};
        SetPointLatLon(from, origin.lat, origin.lon);
        SetPointLatLon(to, summa.lat, summa.lon);
        placeAircraft(origin.lat * kDegreesPerSemicircle, origin.lon * kDegreesPerSemicircle,
                      static_cast<float>(PointBearing(from, to) / 10.0), 120.0f);
        ASSERT_NO_FATAL_FAILURE(activateApproachPlan({c.origin, "SUMMA", "KSEA"}, c.approach, "SUMMA")) << name;
        const NavPlanImage& p = navexePlan();
        const int32_t last = p.header.legCount - 1;
        ASSERT_GT(last, 4) << name;
        ASSERT_TRUE(p.legs[last].type == LEG_HM || p.legs[last].type == LEG_HA || p.legs[last].type == LEG_HF) << name;

        const PlanFlight f = flyPlan(60);
        ASSERT_FALSE(f.activeOrder.empty()) << name;
        std::vector<int32_t> inTurn;
        for (int32_t i = f.activeOrder.front(); i <= last; ++i) inTurn.push_back(i);
        EXPECT_LE(f.activeOrder.front(), 1) << name;
        EXPECT_EQ(f.activeOrder, inTurn) << name << ": every leg active in turn";
        EXPECT_GT(f.holdSteps, 0) << name << ": the hold is flown";
        for (int32_t i = 1; i <= last; ++i) {
            if (!endsAtFix(p.legs[i])) continue;
            EXPECT_LT(f.nearest[i], 1.0) << name << ": leg " << i << " (type " << p.legs[i].type << "), nm from its fix";
        }
    }
}

}  // namespace
