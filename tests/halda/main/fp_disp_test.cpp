// Display rows of plans: kinds and texts, lengths, distances and times en route from the guidance's
// distance to go, a waypoint missing from the database, discontinuities and the cursor, a collapsed
// airway, the direct-to row; the plan summary's layout; the waypoint queries.
#include "fp_fixture.h"

#include <cmath>
#include <functional>
#include <memory>

#include "fp_disp.h"
#include "fp_lib.h"
#include "fp_navif.h"
#include "gps.h"
#include "navrecords.h"

namespace {

class FpDisp : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gpsOwner_, &gpsShared_, sizeof gpsOwner_, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &navOwner_, &navShared_, sizeof navOwner_, 0), 1);
    }
    void groundSpeed(float kt)
    {
        gpsOwner_.groundSpeedKt = kt;
        UpdateCommonData(CDTS_GPS);
    }
    void guidance(float distance, int32_t valid, uint8_t revision)
    {
        navOwner_.distance = distance;
        navOwner_.distanceValid = valid;
        navOwner_.planRevision = revision;
        UpdateCommonData(CDTS_NAV_INFO);
    }
    // The executive's copy of the active plan, taken after every change: the next plan built gets
    // a new revision.
    static void executiveCopy()
    {
        auto image = std::make_unique<NavPlanImage>();
        GetNavPlanImage(image.get());
    }
    void plan(uint8_t flight, std::initializer_list<const char*> idents)
    {
        buildPlan(flight, idents);
        drain();
    }
    // The rows of a flight (cursor 255, expanded, direct-to rows, the page's buffer).
    std::vector<DisplayLeg> rows(uint8_t flight, int32_t expand = 1, int32_t directRow = 1, uint8_t* cursor = nullptr,
                                 uint8_t cursorSlot = kNone)
    {
        rowCount_ = 0;
        const uint8_t c = GetFpLegList(flight, rows_, &rowCount_, &revision_, cursorSlot, expand, directRow, 1, 0);
        if (cursor) *cursor = c;
        return std::vector<DisplayLeg>(rows_, rows_ + rowCount_);
    }
    static std::vector<int32_t> kinds(const std::vector<DisplayLeg>& r)
    {
        std::vector<int32_t> out;
        for (const DisplayLeg& d : r) out.push_back(d.kind);
        return out;
    }
    static std::vector<std::string> fixes(const std::vector<DisplayLeg>& r)
    {
        std::vector<std::string> out;
        for (const DisplayLeg& d : r) out.push_back(d.fix1);
        return out;
    }

    GpsData gpsOwner_{};
    GpsData gpsShared_{};
    NavInfoData navOwner_{};
    NavInfoData navShared_{};
    DisplayLeg rows_[kFpLegRows];
    uint8_t rowCount_ = 0;
    uint8_t revision_ = 0;
};

TEST(FpDispTime, SecondsFromHundredthsOfAMileAndKnots)
{
    struct Case {
        int32_t hundredths;
        float knots;
        int32_t seconds;
    } cases[] = {
        {2500, 150.0f, 600}, {3000, 120.0f, 900}, {1, 120.0f, 0}, {2500, 0.0f, 0}, {2500, -10.0f, 0},
        {2000000000, 0.5f, INT32_MAX},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FpTimeSeconds(k.hundredths, k.knots), k.seconds) << k.hundredths << " at " << k.knots;
}

TEST_F(FpDisp, RowsOfAPlainPlanWithDistancesAndTimesFromTheGuidance)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
    drain();
    std::vector<DisplayLeg> r = rows(FLIGHT_ACT);
    EXPECT_EQ(revision_, actRevision());
    EXPECT_EQ(kinds(r), (std::vector<int32_t>{DLK_HEAD, DLK_ORGN, LEG_TF, LEG_TF, DLK_DEST}));
    EXPECT_EQ(fixes(r), (std::vector<std::string>{"AAAA", "AAAA", "WPA", "WPB", "BBBB"}));
    EXPECT_STREQ(r[0].fix2, "BBBB");
    EXPECT_EQ(r[0].leg, kNone);
    EXPECT_EQ(r[1].length, 0);
    // Without an active leg the distances run from the origin and no times are given.
    for (size_t i = 2; i < r.size(); ++i) {
        EXPECT_GT(r[i].length, 1000) << i;   // about 11.8 NM between the fixes
        EXPECT_EQ(r[i].cumulative, r[i - 1].cumulative + r[i].length) << i;
        EXPECT_EQ(r[i].ete, 0) << i;
        EXPECT_EQ(r[i].total, 0) << i;
    }
    EXPECT_EQ((std::vector<int32_t>{r[1].insert, r[2].insert, r[3].insert, r[4].insert}),
              (std::vector<int32_t>{1, 1, 1, 0}));

    // WPB active, the guidance 10 NM from it on this revision, 120 kt.
    const uint8_t wpb = slotOf(FLIGHT_ACT, "WPB");
    ASSERT_EQ(ActivateLeg(wpb, 0, actRevision()), wpb);
    groundSpeed(120.0f);
    guidance(10.0f, 1, actRevision());
    uint8_t cursor = 0;
    r = rows(FLIGHT_ACT, 1, 1, &cursor);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(cursor, 3) << "no cursor given: the active leg";
    EXPECT_EQ(r[3].active, 1);
    EXPECT_EQ(r[2].cumulative, 0);
    EXPECT_EQ(r[3].cumulative, 1000);
    EXPECT_EQ(r[3].total, 300);
    EXPECT_EQ(r[4].cumulative, 1000 + r[4].length);
    EXPECT_EQ(r[4].ete, FpTimeSeconds(r[4].length, 120.0f));
    EXPECT_EQ(r[4].total, FpTimeSeconds(1000 + r[4].length, 120.0f));

    // A guidance record of another revision is not trusted: the active row counts its own length.
    guidance(10.0f, 1, static_cast<uint8_t>(actRevision() + 1));
    r = rows(FLIGHT_ACT);
    EXPECT_EQ(r[3].cumulative, r[3].length);
    // On the ground: no times, never a division by zero.
    groundSpeed(0.0f);
    r = rows(FLIGHT_ACT);
    for (const DisplayLeg& d : r) {
        EXPECT_EQ(d.ete, 0);
        EXPECT_EQ(d.total, 0);
    }
}

// An EXEC in flight makes a new revision, and the guidance answers for it a cycle or two later.
// Meanwhile its record holds the distance for the revision it flew: while the active leg still
// goes to that revision's fix, the rows keep that distance; a leg to another fix counts its own
// length until the guidance answers.
TEST_F(FpDisp, TheRevisionBeforeLendsItsDistanceOnlyToTheFixItFlewTo)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
    drain();
    executiveCopy();
    const uint8_t wpb = slotOf(FLIGHT_ACT, "WPB");
    ASSERT_EQ(ActivateLeg(wpb, 0, actRevision()), wpb);
    drain();
    executiveCopy();
    groundSpeed(120.0f);
    const uint8_t flown = actRevision();
    guidance(10.0f, 1, flown);
    ASSERT_EQ(rows(FLIGHT_ACT)[3].cumulative, 1000) << "listed while the guidance answers";

    struct Case {
        const char* name;
        std::function<void()> change;
        uint8_t guidanceRevision;   // 0: the listed one
        const char* activeFix;
        int32_t toGo;               // hundredths of a nm; -1: the active leg's own length
    } cases[] = {
        // (EDIT, then EXEC: the page's confirmation rebuilds the modified plan first)
        {"the plan executed as it is", [] { ActToMod(); RebuildModFp(); ExecMod(); }, flown, "WPB", 990},
        {"a leg to another fix activated", [] { ActivateLeg(slotOf(FLIGHT_ACT, "WPA"), 0, actRevision()); }, flown,
         "WPA", -1},
        {"the guidance answers", [] {}, 0, "WPA", 700},
        {"the guidance on a revision never listed", [] { ActToMod(); RebuildModFp(); ExecMod(); },
         static_cast<uint8_t>(flown + 100), "WPA", -1},
    };
    float toGo = 9.9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        drain();
        executiveCopy();
        ASSERT_NE(actRevision(), flown);
        const float distance = c.toGo > 0 ? c.toGo / 100.0f : toGo;
        guidance(distance, 1, c.guidanceRevision ? c.guidanceRevision : actRevision());
        uint8_t cursor = 0;
        const std::vector<DisplayLeg> r = rows(FLIGHT_ACT, 1, 1, &cursor);
        ASSERT_LT(cursor, r.size());
        const DisplayLeg& a = r[cursor];
        EXPECT_EQ(a.active, 1);
        EXPECT_STREQ(a.fix1, c.activeFix);
        EXPECT_EQ(a.cumulative, c.toGo >= 0 ? c.toGo : a.length);
        EXPECT_EQ(a.total, FpTimeSeconds(a.cumulative, 120.0f));
    }
}

TEST_F(FpDisp, DirectToRowStandsInForItsTarget)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
    const uint8_t wpb = slotOf(FLIGHT_ACT, "WPB");
    ASSERT_EQ(DirectToLeg(wpb, 0, actRevision()), SLOT_DIRECT);
    drain();
    std::vector<DisplayLeg> r = rows(FLIGHT_ACT);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3].kind, LEG_DF);
    EXPECT_EQ(r[3].leg, wpb);
    EXPECT_EQ(r[3].direct, 1);
    EXPECT_EQ(r[3].active, 1);
    r = rows(FLIGHT_ACT, 1, 0);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3].direct, 0);
    EXPECT_EQ(r[3].active, 1) << "without direct-to rows the target's row is active";
}

// The guidance's distance to go belongs to the leg it flies. A direct-to that joins the plan flies
// to its target's fix, so the target's row (or the direct-to row in its place) takes that distance;
// a direct-to off the plan flies elsewhere, and the row the plan resumes at must not show the
// distance to the off-plan fix.
TEST_F(FpDisp, OnlyADirectToThatJoinsThePlanLendsItsDistanceToATargetsRow)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
    drain();
    const uint8_t wpa = slotOf(FLIGHT_ACT, "WPA");
    ASSERT_EQ(ActivateLeg(wpa, 0, actRevision()), wpa);
    groundSpeed(120.0f);
    struct Case {
        const char* name;
        bool inPlan;          // direct to WPA itself (joins the plan) or to CCCC (off the plan)
        int32_t directRows;   // the list shows the direct-to as a row of its own
    } cases[] = {
        {"in the plan, direct-to row", true, 1},
        {"in the plan, target's row", true, 0},
        {"off the plan", false, 1},
        {"off the plan, no direct-to rows", false, 0},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(DirectToWaypoint(wp(k.inPlan ? "WPA" : "CCCC")), SLOT_DIRECT) << k.name;
        drain();
        guidance(7.5f, 1, actRevision());
        const std::vector<DisplayLeg> r = rows(FLIGHT_ACT, 1, k.directRows);
        ASSERT_EQ(r.size(), 5u) << k.name;
        ASSERT_EQ(r[2].active, 1) << k.name << ": the row of WPA is active";
        EXPECT_EQ(r[2].leg, wpa) << k.name;
        const int32_t expected = k.inPlan ? 750 : 0;
        EXPECT_EQ(r[2].cumulative, expected) << k.name;
        EXPECT_EQ(r[3].cumulative, expected + r[3].length) << k.name;
        EXPECT_EQ(r[4].cumulative, expected + r[3].length + r[4].length) << k.name;
    }
}

TEST_F(FpDisp, MissingWaypointAndDiscontinuityRows)
{
    // A plan whose second waypoint is gone from the database comes back as the modified plan.
    plan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
    WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
    std::memcpy(w.body.legs[w.body.next[SLOT_ORIGIN]].ident, "ZZZZZ", 5);
    restartWithActive(w);
    drain();
    std::vector<DisplayLeg> r = rows(FLIGHT_MOD);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2].kind, DLK_MISSING);
    EXPECT_STREQ(r[2].fix1, "ZZZZZ");
    EXPECT_EQ(r[2].length, 0);
    EXPECT_STREQ(DisplayLegKindName(r[2].kind), "");

    // A new plan with its discontinuity: the cursor goes to the row before it when it follows the
    // origin.
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("BBBB")), 1);
    uint8_t cursor = 0;
    r = rows(FLIGHT_MOD, 1, 1, &cursor);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[2].kind, LEG_DSC);
    EXPECT_STREQ(DisplayLegKindName(r[2].kind), "disc");
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(revision_, kNone) << "only the active plan has a revision for the pages";

    // An empty plan has no rows.
    ClearModFp();
    EXPECT_EQ(GetFpLegList(FLIGHT_MOD, rows_, &rowCount_, &revision_, kNone, 1, 1, 1, 0), kNone);
    EXPECT_EQ(rowCount_, 0);
}

// MOD: AAAA WPA [airway V12: WPB WPC WPD] BBBB, linked by hand as the airway loader leaves it.
TEST_F(FpDisp, CollapsedAirwayIsOneRowWithTheSumOfItsLegs)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    PlanBody& p = *m->planRecord;
    const uint8_t wpa = p.next[SLOT_ORIGIN];
    const uint8_t c = PopFreeLeg(m);
    p.legs[c] = PlanLeg{};
    p.legs[c].format = FMT_AIRWY;
    std::memcpy(p.legs[c].ident, "V12", 3);
    p.next[wpa] = c;
    p.prev[c] = wpa;
    p.next[c] = SLOT_DEST;
    p.prev[SLOT_DEST] = c;
    uint8_t before = kNone;
    for (const char* ident : {"WPB", "WPC", "WPD"}) {
        const uint8_t k = PopFreeLeg(m);
        const WaypointRef fix = wp(ident);
        SetPlanLegFix(p.legs[k], FMT_WPT, fix);
        p.parent[k] = c;
        p.prev[k] = before;
        p.next[k] = kNone;
        if (before == kNone) setPlanLegByte(p.legs[c], kLegFirstChild, k);
        else p.next[before] = k;
        setPlanLegByte(p.legs[c], kLegLastChild, k);
        BuildNavLeg(m, k, fix.key);
        before = k;
    }
    BuildNavLeg(m, c, 0);
    BuildNavFp(m);
    ASSERT_TRUE(FpPlanConsistent(m));
    ReleaseFlight(m);

    const std::vector<DisplayLeg> open = rows(FLIGHT_MOD, 1);
    // The airway's entry leg to WPB stands for the container; its first leg is the same fix.
    EXPECT_EQ(kinds(open), (std::vector<int32_t>{DLK_HEAD, DLK_ORGN, LEG_TF, LEG_TF, DLK_ARWY, LEG_TF, LEG_TF, DLK_DEST}));
    EXPECT_EQ(fixes(open), (std::vector<std::string>{"AAAA", "AAAA", "WPA", "WPB", "V12", "WPC", "WPD", "BBBB"}));
    EXPECT_EQ(open[3].link, 1);
    EXPECT_EQ(open[4].leg, c);
    EXPECT_EQ(open[4].dist, 2);
    EXPECT_STREQ(open[4].fix2, "WPB");
    EXPECT_STREQ(open[4].fix3, "WPD");
    EXPECT_EQ(open[5].procedure, 1);
    EXPECT_EQ(open[4].insert, 0) << "an expanded airway's own row takes no insert";

    const std::vector<DisplayLeg> shut = rows(FLIGHT_MOD, 0);
    EXPECT_EQ(kinds(shut), (std::vector<int32_t>{DLK_HEAD, DLK_ORGN, LEG_TF, LEG_TF, DLK_ARWY, DLK_DEST}));
    EXPECT_EQ(shut[4].length, open[5].length + open[6].length);
    EXPECT_EQ(shut[4].dist, 2);
    EXPECT_EQ(shut[4].insert, open[6].insert);
    EXPECT_EQ(shut[5].cumulative, shut[4].cumulative + shut[5].length);

    // A cursor on the airway's last fix (where an inserted airway leaves it): its own row when
    // expanded, the airway's row when collapsed, never the header.
    uint8_t cursor = kNone;
    rows(FLIGHT_MOD, 1, 1, &cursor, before);
    EXPECT_EQ(cursor, 6);
    rows(FLIGHT_MOD, 0, 1, &cursor, before);
    EXPECT_EQ(cursor, 4);

    // Only top-level fixes count as being in the plan.
    FlightRecord* f = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(IsWaypointInPlan(*f->planRecord, wp("WPA")), 1);
    EXPECT_EQ(IsWaypointInPlan(*f->planRecord, wp("WPC")), 0);
    ReleaseFlight(f);
}

TEST_F(FpDisp, SummaryLayoutAndTheAlternate)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    const WaypointRef alternate = wp("CCCC");
    SetAlternate(FLIGHT_MOD, &alternate);
    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(std::memcmp(b + 2, "AAAA", 4), 0);
    EXPECT_EQ(std::memcmp(b + 21 + 2, "BBBB", 4), 0);
    EXPECT_EQ(std::memcmp(b + 42 + 2, "CCCC", 4), 0);
    EXPECT_EQ(readLe32(b + 42 + 9), alternate.key);
    EXPECT_EQ(readLe32(b + 0 + 9), wp("AAAA").key);
    for (size_t i = 63; i < sizeof s; ++i) ASSERT_EQ(b[i], 0) << "no procedure selections, byte " << i;

    // An alternate the database does not know leaves its 21 bytes zero.
    WaypointRef unknown = alternate;
    std::memcpy(unknown.ident, "QQQQ", 4);
    SetAlternate(FLIGHT_MOD, &unknown);
    GetFpSummary(FLIGHT_MOD, &s);
    for (size_t i = 42; i < 63; ++i) EXPECT_EQ(b[i], 0) << i;
    std::vector<DisplayLeg> r = rows(FLIGHT_MOD);
    EXPECT_STREQ(r[0].fix3, "QQQQ");

    ClearModFp();
    GetFpSummary(FLIGHT_MOD, &s);
    for (size_t i = 0; i < sizeof s; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(FpDisp, WaypointInAnyPlanAndTheActiveLegKey)
{
    EXPECT_EQ(IsWaypointInAnyFp(wp("WPH")), 0);
    plan(FLIGHT_MOD, {"AAAA", "WPH", "BBBB"});
    EXPECT_EQ(IsWaypointInAnyFp(wp("WPH")), 1) << "in the modified plan";
    ASSERT_NE(SaveModToLibrary(), kNone);
    ClearModFp();
    EXPECT_EQ(IsWaypointInAnyFp(wp("WPH")), 1) << "in a library plan";
    EXPECT_EQ(IsWaypointInAnyFp(wp("WPG")), 0);

    EXPECT_EQ(GetActiveLegKey(), 0u);
    plan(FLIGHT_MOD, {"AAAA", "WPG", "BBBB"});
    ExecMod();
    const uint8_t wpg = slotOf(FLIGHT_ACT, "WPG");
    ASSERT_EQ(ActivateLeg(wpg, 0, actRevision()), wpg);
    EXPECT_EQ(GetActiveLegKey(), wp("WPG").key);
    EXPECT_EQ(RebuildModFp(), 0) << "the modified plan was dropped by the execute";
}

// A waypoint flown to by a direct-to is in use as a plan waypoint is, though the direct-to is not a
// leg of the plan's list (and may be flown with no plan at all); a direct-to the plan has left, or
// one an execute left behind in the emptied modified plan, is not.
TEST_F(FpDisp, DirectToTargetCountsAsUsed)
{
    auto active = [] {
        buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
        ExecMod();
    };
    auto direct = [] { ASSERT_EQ(DirectToWaypoint(wp("WPS")), SLOT_DIRECT); };
    auto leaveForWpa = [] {
        const uint8_t wpa = slotOf(FLIGHT_ACT, "WPA");
        ASSERT_EQ(ActivateLeg(wpa, 0, actRevision()), wpa);
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* ident;
        int32_t used;
    } cases[] = {
        {"direct-to with no plan", direct, "WPS", 1},
        {"direct-to off the active plan", [&] { active(); direct(); }, "WPS", 1},
        {"holding at the direct-to's fix",
         [&] {
             active();
             ASSERT_EQ(HoldAtWaypoint(wp("WPS"), 90, 4.0f, 0, 0), SLOT_DIRECT);
             auto image = std::make_unique<NavPlanImage>();
             GetNavPlanImage(image.get());
             ASSERT_EQ(SequenceActiveLeg(image.get()), 1);
             FlightRecord* a = GetFlight(FLIGHT_ACT);
             EXPECT_EQ(a->runState->activeLeg, SLOT_HOLD);
             ReleaseFlight(a);
         },
         "WPS", 1},
        {"the modified plan's direct-to",
         [&] {
             active();
             direct();
             ActToMod();
             // The active plan flown on past it while the modified one still flies it.
             FlightRecord* a = GetFlight(FLIGHT_ACT);
             a->runState->activeLeg = a->planRecord->next[SLOT_DIRECT];
             BuildNavFp(a);
             ReleaseFlight(a);
         },
         "WPS", 1},
        {"direct-to after a power cycle",
         [&] {
             direct();
             drain();
             restartWithActive(WorkingPlanRecord(FLIGHT_ACT));
         },
         "WPS", 1},
        {"a plan waypoint", active, "WPA", 1},
        {"an unused waypoint", active, "WPS", 0},
        {"a direct-to left for a plan leg", [&] { active(); direct(); leaveForWpa(); }, "WPS", 0},
        {"a direct-to left behind by an execute",
         [&] {
             active();
             direct();
             ActToMod();
             ExecMod();
             leaveForWpa();
         },
         "WPS", 0},
    };
    for (const Case& c : cases) {
        // An empty plan executed: nothing flown, nothing in the modified plan.
        ClearModFp();
        ExecMod();
        ClearModFp();
        drain();
        ASSERT_EQ(IsWaypointInAnyFp(wp(c.ident)), 0) << c.name << ": before";
        c.setUp();
        drain();
        EXPECT_EQ(IsWaypointInAnyFp(wp(c.ident)), c.used) << c.name;
    }
}

}  // namespace

namespace {

Semicircle semicircles(double degrees) { return static_cast<Semicircle>(std::llround(degrees / 180.0 * 2147483648.0)); }

TEST_F(FpDisp, NearALibraryPlansOriginWithinFiveMiles)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});   // AAAA at 10 N 10 E
    const uint8_t id = SaveModToLibrary();
    ASSERT_NE(id, kNone);
    const uint8_t slot = static_cast<uint8_t>(id - FLIGHT_LIB);
    struct Case {
        const char* name;
        int32_t valid;
        double lon;
        int32_t near;
    } cases[] = {
        {"about 3 NM east", 1, 10.05, 1},
        {"about 12 NM east", 1, 10.2, 0},
        {"no valid position", 0, 10.0, 0},
    };
    for (const Case& k : cases) {
        gpsOwner_.positionValid = k.valid;
        gpsOwner_.latitude = semicircles(10.0);
        gpsOwner_.longitude = semicircles(k.lon);
        UpdateCommonData(CDTS_GPS);
        EXPECT_EQ(IsNearLibraryOrigin(slot), k.near) << k.name;
    }
    EXPECT_EQ(IsNearLibraryOrigin(kLibrarySlots), 0) << "a slot beyond the library";
}

TEST_F(FpDisp, TheLongestPlanFitsTheRows)
{
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("BBBB")), 1);
    const char* idents[] = {"WPA", "WPB", "WPC", "WPD", "WPE", "WPF", "WPG", "WPH"};
    uint8_t after = SLOT_ORIGIN;
    for (int i = 0; i < 200; ++i) {
        const uint8_t next = InsertWaypoint(FLIGHT_MOD, after, wp(idents[i % 8]));
        if (next == kNone) break;
        after = next;
    }
    uint8_t count = 0;
    uint8_t revision = 0;
    GetFpLegList(FLIGHT_MOD, rows_, &count, &revision, kNone, 1, 1, 1, 0);
    EXPECT_GT(count, 140);
    EXPECT_LE(count, kFpLegRows);
    EXPECT_EQ(rows_[count - 1].kind, DLK_DEST);
}

}  // namespace

// ---- procedures in the rows and the summary ----------------------------------------------------------

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bounded_text.h"
#include "fp_proc.h"
#include "magvar.h"
#include "proc.h"

namespace {

// Plans over the sample database with procedure containers laid out as the procedure loaders leave
// them: KPAE departure PAINE2 from RW16R via BLI, KSEA arrival HAWKZ7 from ELN to RW16C (which ends
// in vectors), KSEA approach ILS(GPS) 16L from a named transition, then KSEA.
class FpDispProc : public FpDisp {
protected:
    void SetUp() override
    {
        FpDisp::SetUp();
        std::ifstream in(std::filesystem::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin", std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image_.empty()) << "the build writes the sample image";
        navdbInstall(image_);
        kpae_ = navdbFindRecord(DBR_AIRPORT, "KPAE");
        ksea_ = navdbFindRecord(DBR_AIRPORT, "KSEA");
        ASSERT_NE(kpae_, 0u);
        ASSERT_NE(ksea_, 0u);
    }
    void TearDown() override
    {
        MagVarSetModeSource(nullptr);
        DbSetImage(nullptr, 0);
        FpDisp::TearDown();
    }

    // A departure or arrival found again by its names, as a reloaded plan finds it.
    static ProcData named(uint8_t kind, DbKey airport, const char* ident, const char* runway, const char* transition)
    {
        ProcData select{};
        select.kind = kind;
        select.airportKey = airport;
        copyBoundedText(select.identifier, sizeof select.identifier, ident);
        copyBoundedText(select.runway, sizeof select.runway, runway);
        copyBoundedText(select.transition, sizeof select.transition, transition);
        ProcData out{};
        EXPECT_EQ(FindSelectProc(select, &out), 1) << ident;
        return out;
    }
    // An approach of the option-0 list by its name, with the first named transition.
    static ProcData approach(DbKey airport, const char* name)
    {
        const uint8_t n = ProcGetApprs(airport, 0, 0, nullptr, nullptr);
        for (uint8_t i = 0; i < n; ++i) {
            if (std::strcmp(ProcListProcedure(PROC_APPROACH, i)->approachName, name) != 0) continue;
            EXPECT_GE(ProcGetApprTrans(i, 0, nullptr, nullptr), 2) << name;
            return ProcGetProcData(PROC_APPROACH, i, 0, 1, 0);
        }
        ADD_FAILURE() << "no approach " << name;
        return ProcData{};
    }

    // Decodes the chains under a new container in `slot`, linked after `after`; the legs' phase.
    static void addContainer(FlightRecord* f, uint8_t slot, uint8_t after, const ProcData& d,
                             std::initializer_list<uint32_t> chains, int32_t phase)
    {
        PlanBody& p = *f->planRecord;
        auto image = std::make_unique<NavPlanImage>();
        std::memset(image.get(), 0, sizeof *image);
        for (uint32_t chain : chains) {
            if (chain != 0) {
                ASSERT_GT(GetProcLegs(d.airportKey, chain, 1, image.get()), 0);
            }
        }
        PlanLeg& c = p.legs[slot];
        c = PlanLeg{};
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&c);
        if (slot == SLOT_APPROACH) {
            c.format = FMT_APRCH;
            std::memcpy(bytes + 1, d.identifier, 6);
            copyPaddedText(reinterpret_cast<char*>(bytes + 7), 5, d.transition);
            bytes[12] = d.approachOption;
        } else {
            c.format = slot == SLOT_DEPARTURE ? FMT_DPART : FMT_ARIVL;
            const bool departure = slot == SLOT_DEPARTURE;
            copyPaddedText(reinterpret_cast<char*>(bytes + 1), 6, d.identifier);
            copyPaddedText(reinterpret_cast<char*>(bytes + 7), 5, departure ? d.runway : d.transition);
            copyPaddedText(reinterpret_cast<char*>(bytes + 12), 5, departure ? d.transition : d.runway);
        }
        uint8_t before = kNone;
        for (int32_t i = 0; i < image->header.legCount; ++i) {
            const uint8_t k = PopFreeLeg(f);
            ASSERT_NE(k, kNone);
            NavLeg leg = image->legs[i];
            SetPlanLegFix(p.legs[k], FMT_PRLEG, NavFix(leg.to));
            p.parent[k] = slot;
            p.prev[k] = before;
            p.next[k] = kNone;
            if (before == kNone) setPlanLegByte(c, kLegFirstChild, k);
            else p.next[before] = k;
            setPlanLegByte(c, kLegLastChild, k);
            leg.phase = phase;
            leg.built = 1;
            NavLegOf(f, k) = leg;
            before = k;
        }
        const uint8_t next = p.next[after];
        p.next[after] = slot;
        p.prev[slot] = after;
        p.next[slot] = next;
        p.prev[next] = slot;
        p.parent[slot] = kNone;
        BuildNavLeg(f, slot, 0);
    }

    // MOD: KPAE [departure] [arrival] [approach] KSEA.
    void procedurePlan()
    {
        plan(FLIGHT_MOD, {"KPAE", "KSEA"});
        departure_ = named(PROC_DEPARTURE, kpae_, "PAINE2", "RW16R", "BLI");
        arrival_ = named(PROC_ARRIVAL, ksea_, "HAWKZ7", "RW16C", "ELN");
        approach_ = approach(ksea_, "ILS(GPS) 16L");
        ASSERT_NE(approach_.transition[0], 0);
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        addContainer(m, SLOT_DEPARTURE, SLOT_ORIGIN, departure_,
                     {departure_.recordA, departure_.recordB, departure_.transitionRecord}, PHASE_DP);
        addContainer(m, SLOT_ARRIVAL, SLOT_DEPARTURE, arrival_,
                     {arrival_.transitionRecord, arrival_.recordB, arrival_.recordA}, PHASE_ARV);
        addContainer(m, SLOT_APPROACH, SLOT_ARRIVAL, approach_, {approach_.transitionRecord, approach_.recordA},
                     PHASE_APR);
        BuildNavFp(m);
        EXPECT_TRUE(FpPlanConsistent(m));
        ReleaseFlight(m);
    }
    static int32_t rowOfKind(const std::vector<DisplayLeg>& r, int32_t kind)
    {
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].kind == kind) return static_cast<int32_t>(i);
        return -1;
    }

    std::vector<uint8_t> image_;
    DbKey kpae_ = 0;
    DbKey ksea_ = 0;
    ProcData departure_{}, arrival_{}, approach_{};
};

// The approach's course-to-fix legs are as long as the database says, each from the fix before it
// (FOURT - RW16L is 5.6 NM), not the 30 NM taken for a leg without a length.
TEST_F(FpDispProc, ApproachCourseToFixLegsHaveTheirLengths)
{
    procedurePlan();
    int32_t cf = 0;
    for (const DisplayLeg& d : rows(FLIGHT_MOD, 1)) {
        if (d.kind != LEG_CF) continue;
        ++cf;
        EXPECT_GT(d.length, 0) << d.fix1;
        EXPECT_LT(d.length, 1000) << d.fix1 << ": under 10 NM";
        if (std::strcmp(d.fix1, "RW16L") == 0) {
            EXPECT_NEAR(d.length, 560, 10);
        }
    }
    EXPECT_EQ(cf, 2) << "FOURT and RW16L";
}

TEST_F(FpDispProc, ContainerRowsNameTheirProcedures)
{
    procedurePlan();
    const PlanBody& p = WorkingPlanRecord(FLIGHT_MOD).body;
    // Every child of the three containers has a row of its own when expanded.
    const std::vector<DisplayLeg> open = rows(FLIGHT_MOD, 1);
    int32_t children[3] = {};
    for (const DisplayLeg& d : open)
        if (d.procedure && d.leg < kPlanLegs && p.parent[d.leg] >= SLOT_DEPARTURE && p.parent[d.leg] <= SLOT_APPROACH)
            ++children[p.parent[d.leg] - SLOT_DEPARTURE];
    EXPECT_GE(children[0], 4);   // CA, DF ARLIN, TF SKAGT, TF BLI

    for (int32_t expand : {1, 0}) {
        SCOPED_TRACE(expand ? "expanded" : "collapsed");
        const std::vector<DisplayLeg> r = rows(FLIGHT_MOD, expand);
        ASSERT_GE(r.size(), 5u);
        EXPECT_STREQ(r[1].fix1, "KPAE,RW16R") << "the origin names the departure's runway";
        EXPECT_EQ(r[1].kind, DLK_ORGN);
        EXPECT_EQ(r[1].insert, 0) << "a departure follows the origin";

        const int32_t dprt = rowOfKind(r, DLK_DPRT);
        const int32_t arvl = rowOfKind(r, DLK_ARVL);
        const int32_t appr = rowOfKind(r, DLK_APPR);
        ASSERT_TRUE(dprt > 1 && arvl > dprt && appr > arvl) << dprt << " " << arvl << " " << appr;
        struct Case {
            int32_t row;
            uint8_t slot;
            const char* fix1;
            const char* fix2;
            uint32_t key;   // 0: not looked at
        } cases[] = {
            {dprt, SLOT_DEPARTURE, "PAINE2.BLI", "BLI", navdbFindRecord(DBR_VOR, "BLI")},
            {arvl, SLOT_ARRIVAL, "ELN.HAWKZ7", "vectors", 0},
            {appr, SLOT_APPROACH, "ILS(GPS) 16L", "KSEA", ksea_},
        };
        for (const Case& c : cases) {
            const DisplayLeg& d = r[c.row];
            EXPECT_STREQ(d.fix1, c.fix1);
            EXPECT_STREQ(d.fix2, c.fix2) << c.fix1;
            EXPECT_EQ(d.leg, c.slot) << c.fix1;
            EXPECT_EQ(d.dist, children[c.slot - SLOT_DEPARTURE]) << c.fix1;
            if (c.key) {
                EXPECT_EQ(d.key, c.key) << c.fix1;
            }
        }
        // The approach ends the list (collapsed, it is the last row): the destination has no row.
        EXPECT_EQ(rowOfKind(r, DLK_DEST), -1);
        if (expand) {
            EXPECT_EQ(r.back().procedure, 1);
        } else {
            EXPECT_EQ(appr, static_cast<int32_t>(r.size()) - 1);
        }
        EXPECT_EQ(r[appr].insert, 0);
        EXPECT_EQ(r[appr].airway, 0);
        // The row standing for the approach's entry leg takes no insert.
        const uint8_t approachEntry = planLegByte(p.legs[SLOT_APPROACH], kLegFirstChild);
        int32_t entries = 0;
        for (size_t i = static_cast<size_t>(arvl) + 1; i < r.size(); ++i) {
            if (r[i].link == 0 || r[i].leg != approachEntry) continue;
            ++entries;
            EXPECT_EQ(r[i].insert, 0) << "the approach's entry row";
            EXPECT_EQ(r[i].airway, 0) << "the approach's entry row";
        }
        EXPECT_EQ(entries, 1);
    }
}

// The summary's selections at their byte positions, as the pages and the display link read them.
TEST_F(FpDispProc, SummaryCarriesTheProcedureSelections)
{
    procedurePlan();
    // An approach into the origin, stored as the plan keeps it: kind 8, code, transition, option.
    const ProcData back = approach(kpae_, "ILS(GPS) 16R");
    uint8_t* stored = WorkingPlanRecord(FLIGHT_MOD).run.storedApproach;
    std::memset(stored, 0, 32);
    stored[0] = 8;
    std::memcpy(stored + 1, back.identifier, 6);
    copyPaddedText(reinterpret_cast<char*>(stored + 7), 5, back.transition);
    stored[12] = back.approachOption;

    FpSummary s{};
    GetFpSummary(FLIGHT_MOD, &s);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    auto text = [&](size_t at, size_t n) { return std::string(reinterpret_cast<const char*>(b + at), strnlen(reinterpret_cast<const char*>(b + at), n)); };
    struct Case {
        const char* name;
        size_t at;
        uint32_t airport;
        std::string ident;   // the 4 code bytes for approaches
        const char* runway;
        const char* transition;
    } cases[] = {
        {"stored approach", 63, kpae_, std::string(back.identifier, 4), "", back.transition},
        {"departure", 137, kpae_, "PAINE2", "RW16R", "BLI"},
        {"arrival", 211, ksea_, "HAWKZ7", "RW16C", "ELN"},
        {"approach", 285, ksea_, std::string(approach_.identifier, 4), "", approach_.transition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLe32(b + c.at + 1), c.airport);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + c.at + 6), c.ident.size()), c.ident);
        EXPECT_EQ(b[c.at + 12], 0) << "the identifier is terminated";
        EXPECT_EQ(text(c.at + 23, 6), c.runway);
        EXPECT_EQ(text(c.at + 57, 6), c.transition);
        EXPECT_EQ(b[c.at + 5], c.at == 63 ? back.approachOption : c.at == 285 ? approach_.approachOption : 0)
            << "only approaches carry an option";
    }
    // The kinds are left to the pages, except the departure's byte, written in turn for each
    // procedure present: 1 departure, then 2 arrival, then 0 approach, so it ends as the last
    // kind present, with or without a departure. The other kind bytes stay 0. This is the rule
    // the pages read, not a slip: the table holds every combination.
    EXPECT_EQ((std::vector<int32_t>{b[63], b[137], b[211], b[285]}), (std::vector<int32_t>{0, 0, 0, 0}));
    struct Kind {
        uint8_t departure, arrival, approach;
        int32_t kind;
    } kinds[] = {
        {FMT_DPART, FMT_ARIVL, FMT_APRCH, 0}, {FMT_DPART, FMT_ARIVL, FMT_EMPTY, 2},
        {FMT_DPART, FMT_EMPTY, FMT_APRCH, 0}, {FMT_DPART, FMT_EMPTY, FMT_EMPTY, 1},
        {FMT_EMPTY, FMT_ARIVL, FMT_APRCH, 0}, {FMT_EMPTY, FMT_ARIVL, FMT_EMPTY, 2},
        {FMT_EMPTY, FMT_EMPTY, FMT_APRCH, 0}, {FMT_EMPTY, FMT_EMPTY, FMT_EMPTY, 0},
    };
    PlanBody& p = WorkingPlanRecord(FLIGHT_MOD).body;
    for (const Kind& k : kinds) {
        p.legs[SLOT_DEPARTURE].format = k.departure;
        p.legs[SLOT_ARRIVAL].format = k.arrival;
        p.legs[SLOT_APPROACH].format = k.approach;
        GetFpSummary(FLIGHT_MOD, &s);
        const std::string combination = std::to_string(k.departure) + " " + std::to_string(k.arrival) + " " +
                                        std::to_string(k.approach);
        EXPECT_EQ(b[137], k.kind) << combination;
        EXPECT_EQ((std::vector<int32_t>{b[63], b[211], b[285]}), (std::vector<int32_t>{0, 0, 0})) << combination;
    }
    p.legs[SLOT_DEPARTURE].format = FMT_DPART;
    p.legs[SLOT_ARRIVAL].format = FMT_ARIVL;
    p.legs[SLOT_APPROACH].format = FMT_APRCH;

    // An approach from vectors keeps the five characters its container has room for; the summary
    // gives the whole word.
    copyPaddedText(reinterpret_cast<char*>(&p.legs[SLOT_APPROACH]) + 7, 5, "Vectors");
    GetFpSummary(FLIGHT_MOD, &s);
    EXPECT_EQ(text(285 + 57, 17), "Vectors");
}

// Track-to-fix and direct-to-fix rows show magnetic courses: the path builder leaves true ones on
// the legs, and the legs between fixes carry no variation of their own.
TEST_F(FpDispProc, FixToFixCoursesAreMagneticAtTheirFix)
{
    // A manual variation of 16 degrees east.
    MagVarSetModeSource([](uint8_t* mode, int16_t* variation) {
        *mode = 0;
        *variation = -16;
    });
    procedurePlan();
    const std::vector<DisplayLeg> r = rows(FLIGHT_MOD, 1);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    int32_t checked = 0;
    for (const DisplayLeg& d : r) {
        // (a container's entry row names its first child, not the leg it was made from)
        if ((d.kind != LEG_TF && d.kind != LEG_DF) || d.leg >= kPlanLegs || d.link) continue;
        const NavLeg& L = CurrentNav(m).image.legs[CurrentNav(m).uiToNav[d.leg]];
        const WaypointRef to = NavFix(L.to);
        const int32_t trueCourse = ((to.type == DBR_VOR ? L.radial : L.course) & 0x7FFF) % 3600;
        int16_t variation = 0;
        const uint32_t key = to.key;
        MagVarGet(to.lat, to.lon, &key, 1, variation);
        ASSERT_EQ(variation, -16);
        const int32_t shift = ((d.angle1 - trueCourse) % 3600 + 5400) % 3600 - 1800;
        EXPECT_NEAR(shift, variation * 10, 5) << d.fix1;
        EXPECT_EQ(d.angle1 % 10, 0) << d.fix1 << ": whole degrees";
        ++checked;
    }
    ReleaseFlight(m);
    EXPECT_GE(checked, 3);
}


// The plan KPAE - KSEA flown as the executive flies it: the origin first, then sequenced onto the
// leg after it, and on past the first fix. With an approach loaded the leg after the origin is the
// approach's own entry leg, listed as the bracketed row of its first fix. That row, like any other
// leg's, is the active one: it takes the guidance's distance to go and every row its time.
class FpDispFlown : public FpDispProc {
protected:
    // MOD: KPAE, the approach (by name and transition; none for the plain route), KSEA, joined,
    // then executed; the active leg the origin.
    void flownPlan(const char* approachName, uint8_t option, const char* transition)
    {
        buildPlan(FLIGHT_MOD, {"KPAE", "KSEA"});
        if (approachName) {
            const uint8_t n = ProcGetApprs(ksea_, option, 0, nullptr, nullptr);
            uint8_t which = kNone;
            for (uint8_t i = 0; i < n && which == kNone; ++i)
                if (std::strcmp(ProcListProcedure(PROC_APPROACH, i)->approachName, approachName) == 0) which = i;
            ASSERT_NE(which, kNone) << approachName;
            uint8_t t = kNone;
            ProcGetApprTrans(which, 1, transition, &t);
            ASSERT_NE(t, kNone) << transition;
            ASSERT_EQ(LoadApproachProc(nullptr, ProcGetProcData(PROC_APPROACH, which, 0, t, option)), 1);
            ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
            // The pilot joins the route to the approach.
            for (int g = 0; g < 10; ++g) {
                const uint8_t disco = discontinuity(FLIGHT_MOD);
                if (disco == kNone) break;
                DeleteFromFp(FLIGHT_MOD, disco);
            }
            ASSERT_EQ(discontinuity(FLIGHT_MOD), kNone);
        }
        expectConsistent(FLIGHT_MOD);
        ExecMod();
        drain();
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        a->runState->activeLeg = SLOT_ORIGIN;
        BuildNavFp(a);
        ReleaseFlight(a);
        executiveCopy();
    }
    static uint8_t discontinuity(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        uint8_t found = kNone;
        const PlanBody& p = *f->planRecord;
        for (uint8_t s = SLOT_ORIGIN, g = 0; s < kPlanLegs && found == kNone && g < 200; s = p.next[s], ++g)
            if (p.legs[s].format == FMT_DISCO) found = s;
        ReleaseFlight(f);
        return found;
    }
    // The executive's sequencing onto the next leg; the fix the active leg now flies to.
    static std::string sequence()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        auto image = std::make_unique<NavPlanImage>(CurrentNav(a).image);
        ReleaseFlight(a);
        EXPECT_EQ(SequenceActiveLeg(image.get()), 1);
        a = GetFlight(FLIGHT_ACT);
        const NavPlanImage& now = CurrentNav(a).image;
        const int16_t i = now.header.activeLeg;
        std::string to = i >= 0 && i < now.header.legCount ? NavFix(now.legs[i].to).ident : "";
        ReleaseFlight(a);
        return to.substr(0, to.find(' '));
    }
};

TEST_F(FpDispFlown, TheActiveRowTakesTheDistanceToGoAndEveryRowItsTime)
{
    struct Case {
        const char* name;
        const char* approach;     // nullptr: the plain route
        uint8_t option;           // the approach list's filter (3 VOR)
        const char* transition;
        const char* firstFix;     // the fix the leg after the origin goes to
    } cases[] = {
        {"plain route", nullptr, 0, nullptr, "KSEA"},
        {"VOR DME-A from HETHR", "VOR DME-A", 3, "HETHR", "HETHR"},
        {"RNAV (GPS) Y 34R from SUMMA", "RNAV(GPS) 34RY", 0, "SUMMA", "SUMMA"},
    };
    constexpr float kKnots = 150.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearModFp();
        ASSERT_NO_FATAL_FAILURE(flownPlan(c.approach, c.option, c.transition));
        ASSERT_EQ(sequence(), c.firstFix) << "the leg after the origin";
        groundSpeed(kKnots);
        // Two guidance cycles of the leg: the active row follows the distance to go.
        for (float toGo : {12.34f, 11.9f}) {
            guidance(toGo, 1, actRevision());
            for (int32_t expand : {0, 1}) {
                SCOPED_TRACE(expand ? "expanded" : "collapsed");
                uint8_t cursor = 0;
                const std::vector<DisplayLeg> r = rows(FLIGHT_ACT, expand, 1, &cursor);
                int32_t active = -1, marked = 0;
                for (size_t i = 0; i < r.size(); ++i)
                    if (r[i].active) {
                        active = static_cast<int32_t>(i);
                        ++marked;
                    }
                ASSERT_EQ(marked, 1) << "one active row";
                const DisplayLeg& a = r[active];
                EXPECT_EQ(cursor, active) << "no cursor given: the active row";
                EXPECT_STREQ(a.fix1, c.firstFix);
                EXPECT_EQ(a.link, c.approach ? 1 : 0) << "an approach's entry leg is its bracketed row";
                if (!c.approach) {
                    EXPECT_EQ(a.kind, DLK_DEST) << DisplayLegKindName(a.kind);
                }
                EXPECT_EQ(a.cumulative, static_cast<int32_t>(std::lround(toGo * 100.0f)));
                EXPECT_EQ(a.total, FpTimeSeconds(a.cumulative, kKnots));
                for (int32_t i = 1; i < active; ++i) EXPECT_EQ(r[i].cumulative, 0) << "behind the aircraft: " << i;
                for (size_t i = 1; i < r.size(); ++i) {
                    EXPECT_EQ(r[i].ete, FpTimeSeconds(r[i].length, kKnots)) << i << " " << r[i].fix1;
                    EXPECT_EQ(r[i].total, FpTimeSeconds(r[i].cumulative, kKnots)) << i << " " << r[i].fix1;
                    if (static_cast<int32_t>(i) > active) {
                        EXPECT_EQ(r[i].cumulative, r[i - 1].cumulative + r[i].length) << i << " " << r[i].fix1;
                    }
                }
                if (c.approach) {
                    EXPECT_GT(r.back().total, a.total) << "the times run on to the plan's end";
                }
            }
        }
        if (!c.approach) continue;

        // Past the first fix the active leg is the approach's own: its row when expanded, the
        // approach's row when collapsed, which adds the legs after it inside.
        const std::string next = sequence();
        guidance(3.0f, 1, actRevision());
        for (int32_t expand : {0, 1}) {
            SCOPED_TRACE(expand ? "expanded, past the first fix" : "collapsed, past the first fix");
            uint8_t cursor = 0;
            const std::vector<DisplayLeg> r = rows(FLIGHT_ACT, expand, 1, &cursor);
            int32_t active = -1;
            for (size_t i = 0; i < r.size(); ++i)
                if (r[i].active) active = static_cast<int32_t>(i);
            ASSERT_GT(active, 0);
            EXPECT_EQ(cursor, active);
            const DisplayLeg& a = r[active];
            if (expand) {
                EXPECT_EQ(a.fix1, next);
                EXPECT_EQ(a.procedure, 1);
                EXPECT_EQ(a.cumulative, 300);
            } else {
                EXPECT_EQ(a.kind, DLK_APPR);
                EXPECT_GT(a.cumulative, 300);
            }
            for (int32_t i = 1; i < active; ++i) EXPECT_EQ(r[i].cumulative, 0) << i;
            EXPECT_EQ(a.total, FpTimeSeconds(a.cumulative, kKnots));
            for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].ete, FpTimeSeconds(r[i].length, kKnots)) << i;
        }
    }
}

}  // namespace
