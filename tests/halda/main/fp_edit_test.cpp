// Plan editing of the flight-plan manager: clearing the active plan while a direct-to or a hold
// off the plan is flown; which edits of the active plan keep the leg being flown.
#include "fp_fixture.h"

namespace {

class FpEdit : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
    }
    // The active navigation sequence: each leg's type and to-fix, and the active leg.
    struct Sequence {
        std::vector<int32_t> types;
        std::vector<WaypointRef> fixes;
        int16_t active = -1;
        WaypointRef origin{};
    };
    static Sequence sequence()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const NavPlanImage& img = CurrentNav(a).image;
        Sequence s;
        for (int i = 0; i < img.header.legCount && i < kNavPlanLegs; ++i) {
            s.types.push_back(img.legs[i].type);
            s.fixes.push_back(NavFix(img.legs[i].to));
        }
        s.active = img.header.activeLeg;
        s.origin = NavFix(img.header.origin);
        ReleaseFlight(a);
        return s;
    }
};

// An off-plan direct-to (or a hold there) outlives the clearing of the plan it was taken from: the
// aircraft goes on flying to its fix, from no plan, and so it comes back after a power-on. The
// cleared plan has no origin: nothing in front of the direct-to names a fix. A direct-to into the
// plan goes with the plan.
TEST_F(FpEdit, ClearingThePlanKeepsAnOffPlanDirectToFlyingToItsFix)
{
    enum class Taken { Direct, Hold };
    struct Case {
        const char* name;
        std::vector<const char*> plan;   // origin, waypoint, destination; empty: no plan
        const char* target;
        Taken taken;
        std::vector<int32_t> types;      // the sequence once cleared; empty: nothing flown
    };
    const Case cases[] = {
        {"direct-to with no plan", {}, "WPS", Taken::Direct, {LEG_IF, LEG_DF, LEG_BK}},
        {"direct-to off a plan", {"AAAA", "WPA", "BBBB"}, "WPS", Taken::Direct, {LEG_IF, LEG_DF, LEG_BK}},
        {"hold with no plan", {}, "WPS", Taken::Hold, {LEG_IF, LEG_DF, LEG_HM, LEG_BK}},
        {"hold off a plan", {"AAAA", "WPA", "BBBB"}, "WPS", Taken::Hold, {LEG_IF, LEG_DF, LEG_HM, LEG_BK}},
        {"direct-to into the plan", {"AAAA", "WPA", "BBBB"}, "WPA", Taken::Direct, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearActiveFp();
        ClearModFp();
        if (!c.plan.empty()) {
            ASSERT_NO_FATAL_FAILURE(buildPlan(FLIGHT_MOD, {c.plan[0], c.plan[1], c.plan[2]}));
            ExecMod();
        }
        const WaypointRef target = wp(c.target);
        if (c.taken == Taken::Direct) ASSERT_EQ(DirectToWaypoint(target), SLOT_DIRECT);
        else ASSERT_NE(HoldAtWaypoint(target, 180, 1.0f, 1, 0), kNone);
        drain();

        ClearActiveFp();
        ClearModFp();
        EXPECT_EQ(planText(FLIGHT_ACT), ". .");
        expectConsistent(FLIGHT_ACT);
        const Sequence cleared = sequence();
        EXPECT_EQ(cleared.types, c.types);
        if (c.types.empty()) {
            EXPECT_EQ(cleared.active, -1);
        } else {
            EXPECT_EQ(cleared.origin.ident[0], 0) << "no origin to start from";
            ASSERT_EQ(cleared.active, 1);
            const WaypointRef& fix = cleared.fixes[1];
            EXPECT_EQ(fix.key, target.key);
            EXPECT_EQ(fix.lat, target.lat);
            EXPECT_EQ(fix.lon, target.lon);
            EXPECT_EQ(cleared.fixes[0].ident[0], 0) << "no fix of the cleared plan before the direct-to";
        }
        // The empty destination does not stand for the fix flown to: it can become that fix.
        if (!c.types.empty()) {
            FlightRecord* a = GetFlight(FLIGHT_ACT);
            EXPECT_EQ(NavFix(NavLegOf(a, SLOT_DEST).to).key, 0u);
            ReleaseFlight(a);
        }
        drain();

        // The record the save writes loads back the same at the next power-on.
        restartWithActive(WorkingPlanRecord(FLIGHT_ACT));
        drain();
        EXPECT_EQ(planText(FLIGHT_ACT), ". .") << "after the power cycle";
        const Sequence restored = sequence();
        EXPECT_EQ(restored.types, c.types) << "after the power cycle";
        if (!c.types.empty() && restored.active == 1 && restored.fixes.size() > 1) {
            EXPECT_EQ(restored.fixes[1].key, target.key) << "after the power cycle";
        }
    }
}

// An edit of the active plan (copied, edited and executed) keeps the leg being flown unless it
// changes that leg: a waypoint put between its two ends, its end deleted or changed, its start
// changed. Edits before it or after it, and deleting its start (the leg then runs from the
// waypoint before), keep it. The plan flies WPA -> WPB.
TEST_F(FpEdit, AnEditKeepsTheLegFlownUnlessItChangesThatLeg)
{
    enum class Edit { Insert, Delete, Modify, Destination };
    struct Case {
        const char* name;
        Edit edit;
        const char* at;      // the leg edited (inserted after, deleted, changed)
        const char* to;      // the waypoint inserted or put in its place
        bool kept;
    };
    const Case cases[] = {
        {"insert before the leg", Edit::Insert, "AAAA", "WPE", true},
        {"insert into the leg", Edit::Insert, "WPA", "WPE", false},
        {"insert after the leg", Edit::Insert, "WPB", "WPE", true},
        {"delete the leg's end", Edit::Delete, "WPB", "", false},
        {"delete the leg's start", Edit::Delete, "WPA", "", true},
        {"delete a later waypoint", Edit::Delete, "WPC", "", true},
        {"change the leg's end", Edit::Modify, "WPB", "WPE", false},
        {"change the leg's start", Edit::Modify, "WPA", "WPE", false},
        {"change a later waypoint", Edit::Modify, "WPC", "WPE", true},
        {"change the destination", Edit::Destination, "BBBB", "WPH", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearActiveFp();
        ClearModFp();
        ASSERT_NO_FATAL_FAILURE(buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "WPC", "BBBB"}));
        ExecMod();
        const uint8_t flown = slotOf(FLIGHT_ACT, "WPB");
        ASSERT_EQ(ActivateLeg(flown, 0, actRevision()), flown);
        drain();

        ActToMod();
        const uint8_t at = slotOf(FLIGHT_MOD, c.at);
        ASSERT_NE(at, kNone);
        switch (c.edit) {
        case Edit::Insert: ASSERT_NE(InsertWaypoint(FLIGHT_MOD, at, wp(c.to)), kNone); break;
        case Edit::Delete: DeleteFromFp(FLIGHT_MOD, at); break;
        case Edit::Modify: ModifyWaypoint(FLIGHT_MOD, at, wp(c.to)); break;
        case Edit::Destination: ASSERT_EQ(SetDestination(FLIGHT_MOD, wp(c.to)), 1); break;
        }
        uint8_t active = 0;
        ExecMod(&active);
        drain();
        expectConsistent(FLIGHT_ACT);
        if (c.kept) EXPECT_EQ(active, flown) << planText(FLIGHT_ACT);
        else EXPECT_EQ(active, kNone) << planText(FLIGHT_ACT);
    }
}

}  // namespace
