// Direct-to of the flight-plan manager: a direct-to repeated to the fix it already flies to, and a
// new destination flown direct with and without an active plan.
#include "fp_fixture.h"

namespace {

class FpDirect : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
    }
    // The fix of the active navigation leg and its type.
    static std::pair<WaypointRef, int32_t> activeNavLeg()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const NavPlanImage& img = CurrentNav(a).image;
        std::pair<WaypointRef, int32_t> out{};
        if (img.header.activeLeg >= 0 && img.header.activeLeg < img.header.legCount) {
            out = {NavFix(img.legs[img.header.activeLeg].to), img.legs[img.header.activeLeg].type};
        }
        ReleaseFlight(a);
        return out;
    }
    // An identifier without its padding.
    static std::string trimmed(const char* text, size_t size)
    {
        const std::string t(text, strnlen(text, size));
        return t.substr(0, t.find(' '));
    }
    // Slot 5's fix, flown into the plan at that fix or, off the plan, from the present position.
    static void expectDirectTo(const char* ident, const char* name, bool inPlan = true)
    {
        const WaypointRef w = wp(ident);
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const PlanBody& p = *a->planRecord;
        EXPECT_EQ(a->runState->activeLeg, SLOT_DIRECT) << name;
        EXPECT_EQ(a->runState->directInPlan, inPlan ? 1 : 0) << name;
        EXPECT_EQ(p.legs[SLOT_DIRECT].format, FMT_DIRCT) << name;
        EXPECT_EQ(trimmed(p.legs[SLOT_DIRECT].ident, sizeof p.legs[SLOT_DIRECT].ident), ident) << name;
        EXPECT_EQ(p.legs[SLOT_DIRECT].lat, w.lat) << name;
        EXPECT_EQ(p.legs[SLOT_DIRECT].lon, w.lon) << name;
        ReleaseFlight(a);
        const auto [fix, type] = activeNavLeg();
        EXPECT_EQ(type, LEG_DF) << name;
        EXPECT_EQ(fix.key, w.key) << name;
        EXPECT_EQ(trimmed(fix.ident, sizeof fix.ident), ident) << name;
        uint8_t slot = kNone;
        WaypointRef target{};
        EXPECT_EQ(GetActiveTarget(&slot, &target), inPlan ? 1 : 0) << name;
        EXPECT_EQ(target.key, w.key) << name;
    }
};

// The page flies direct to a leg of the plan (its list) or to a waypoint (its database entry, which
// finds the leg); either way twice to the same fix, the second while the first is flown.
enum class Via { List, Database, CourseTo };

uint8_t directVia(Via via, const char* ident, uint8_t revision)
{
    switch (via) {
    case Via::List: return DirectToLeg(FpTest::slotOf(FLIGHT_ACT, ident), 0, revision);
    case Via::Database: return DirectToWaypoint(FpTest::wp(ident));
    case Via::CourseTo: return CourseToLeg(FpTest::slotOf(FLIGHT_ACT, ident), 0, revision, 90, 10.0f);
    }
    return kNone;
}

TEST_F(FpDirect, ADirectToRepeatedToItsOwnTargetKeepsThePlanAndItsFile)
{
    struct Case {
        const char* name;
        const char* target;
        Via first, second;
    };
    const Case cases[] = {
        {"destination from the list twice", "BBBB", Via::List, Via::List},
        {"destination from the database twice", "BBBB", Via::Database, Via::Database},
        {"list, then database", "BBBB", Via::List, Via::Database},
        {"a waypoint from the list twice", "WPB", Via::List, Via::List},
        {"course to the destination, then direct", "BBBB", Via::CourseTo, Via::List},
    };
    for (const Case& c : cases) {
        ClearModFp();
        ASSERT_NO_FATAL_FAILURE(buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"}));
        ExecMod();
        const std::string planned = planText(FLIGHT_ACT);
        ASSERT_EQ(directVia(c.first, c.target, actRevision()), SLOT_DIRECT) << c.name;
        ASSERT_EQ(directVia(c.second, c.target, actRevision()), SLOT_DIRECT) << c.name;
        EXPECT_EQ(planText(FLIGHT_ACT), planned) << c.name;
        expectDirectTo(c.target, c.name);
        expectConsistent(FLIGHT_ACT);
        expectConsistent(FLIGHT_MOD);
        drain();

        // The record the 60 s save writes loads back at the next power-on as the same plan.
        restartWithActive(WorkingPlanRecord(FLIGHT_ACT));
        for (const auto& [signal, value] : take(TASK_MSG))
            EXPECT_NE(value & 0xFF, MSG_FP_DB_MISMATCH) << c.name << ": the plan loads without a mismatch";
        drain();
        EXPECT_EQ(planText(FLIGHT_ACT), planned) << c.name << " after the power cycle";
        expectDirectTo(c.target, (std::string(c.name) + " after the power cycle").c_str());
    }
}

// The active plan the plan page's "Rvrse" and EXEC make of an origin-only plan (the origin, then
// the waypoints): no origin, the waypoints backwards, the old origin as the destination.
void activateReversedOriginOnly(const std::vector<const char*>& idents)
{
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, FpTest::wp(idents[0])), 0);
    uint8_t after = SLOT_ORIGIN;
    for (size_t i = 1; i < idents.size(); ++i) {
        after = InsertWaypoint(FLIGHT_MOD, after, FpTest::wp(idents[i]));
        ASSERT_NE(after, kNone) << idents[i];
    }
    ExecMod();
    ASSERT_EQ(ActToMod(), 1);
    ASSERT_EQ(ReverseFp(), 1);
    ExecMod();
}

// "Dest": the plan becomes the active plan's origin and the new destination, flown direct. With no
// origin to keep, the destination is flown direct from the present position: no discontinuity, no
// origin at the destination, and nothing of the plan it replaced (a plan without origin, made by
// reversing one without destination, loses its waypoints and its destination). The origin itself is
// refused, the plan untouched.
TEST_F(FpDirect, ANewDestinationIsFlownDirectFromTheOriginOrFromThePresentPosition)
{
    enum class Active { None, Planned, ReversedOriginOnly };
    struct Case {
        const char* name;
        Active kind;
        std::vector<const char*> active;   // the plan's waypoints as made (before any reverse)
        const char* activeText;            // the active plan before "Dest"
        const char* destination;
        const char* plan;
        bool inPlan;
    };
    const Case cases[] = {
        {"no active plan", Active::None, {}, ". .", "CCCC", ". .", false},
        {"the active plan's origin stays", Active::Planned, {"AAAA", "WPA", "BBBB"}, "AAAA WPA BBBB", "CCCC",
         "AAAA - CCCC", true},
        {"a reversed plan without origin", Active::ReversedOriginOnly, {"AAAA", "WPA"}, ". - WPA AAAA", "CCCC", ". .",
         false},
        {"its own destination", Active::ReversedOriginOnly, {"AAAA", "WPA"}, ". - WPA AAAA", "AAAA", ". .", false},
        {"a reversed origin alone", Active::ReversedOriginOnly, {"AAAA"}, ". - AAAA", "CCCC", ". .", false},
    };
    for (const Case& c : cases) {
        ClearModFp();
        ExecMod();
        if (c.kind == Active::Planned) {
            ASSERT_NO_FATAL_FAILURE(buildPlan(FLIGHT_MOD, {c.active[0], c.active[1], c.active[2]}));
            ExecMod();
        } else if (c.kind == Active::ReversedOriginOnly) {
            ASSERT_NO_FATAL_FAILURE(activateReversedOriginOnly(c.active));
        }
        ASSERT_EQ(planText(FLIGHT_ACT), c.activeText) << c.name;
        drain();
        EXPECT_EQ(DirectToNewDestination(wp(c.destination)), SLOT_DIRECT) << c.name;
        if (!c.inPlan) {
            // One announcement of the new plan: a second one right after it would have the map
            // move the simulated aircraft to the start of a plan that has none.
            EXPECT_EQ(take(TASK_NAVEXE), (std::vector<std::pair<int32_t, int32_t>>{{SIG_ACTIVE_PLAN_CHANGED, 0}}))
                << c.name;
        }
        EXPECT_EQ(planText(FLIGHT_ACT), c.plan) << c.name;
        expectDirectTo(c.destination, c.name, c.inPlan);
        expectConsistent(FLIGHT_ACT);
        expectConsistent(FLIGHT_MOD);
        const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
        const std::vector<int32_t> fromHere{LEG_IF, LEG_DF, LEG_BK};
        if (!c.inPlan) {
            EXPECT_EQ(types, fromHere) << c.name;
        }
        drain();
        restartWithActive(WorkingPlanRecord(FLIGHT_ACT));
        drain();
        EXPECT_EQ(planText(FLIGHT_ACT), c.plan) << c.name << " after the power cycle";
        expectDirectTo(c.destination, (std::string(c.name) + " after the power cycle").c_str(), c.inPlan);
    }
    ClearModFp();
    ASSERT_NO_FATAL_FAILURE(buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"}));
    ExecMod();
    EXPECT_EQ(DirectToNewDestination(wp("AAAA")), kNone);
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA BBBB");
}

}  // namespace
