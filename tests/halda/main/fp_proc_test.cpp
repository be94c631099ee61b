// Procedures in plans: the scratch flight built as the loaders build it (chains appended in their
// loading order, repeated fixes merged), the inserts of a departure, an arrival and an approach,
// the copy of a stored range, the stored approach selection, the delete rules of procedure legs,
// the alternate as the new destination, and the reload of a plan whose procedure is gone.
#include "fp_fixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "fp_navif.h"
#include "fp_proc.h"
#include "geo.h"
#include "pathdef.h"
#include "proc.h"

namespace {

// One navigation leg of a chain as the decoder would give it.
struct Leg {
    int32_t type;
    const char* fix;   // nullptr: no fix
    uint16_t flags2 = 0;
    uint32_t flags = 0;
};

// The first top-level slot whose text (as planText shows it) is `text`.
uint8_t slotWithText(uint8_t flight, const std::string& text)
{
    FlightRecord* f = GetFlight(flight);
    const PlanBody& p = *f->planRecord;
    uint8_t found = kNone;
    for (uint8_t s = SLOT_ORIGIN, g = 0; s < kPlanLegs && g < 200; s = p.next[s], ++g) {
        std::string id(p.legs[s].ident, strnlen(p.legs[s].ident, 6));
        id = id.substr(0, id.find(' '));
        if ((text == "-" && p.legs[s].format == FMT_DISCO) || (p.legs[s].format != FMT_DISCO && id == text)) {
            found = s;
            break;
        }
    }
    ReleaseFlight(f);
    return found;
}

// SCR's free stack holds exactly its unused slots 7-156, each once.
bool scratchStackConsistent()
{
    const FlightRecord& s = FlightRecordOf(FLIGHT_SCR);
    bool seen[kPlanLegs] = {};
    for (uint8_t i = 0; i < s.freeCount; ++i) {
        const uint8_t v = s.freeLegs[i];
        if (v < kFirstFreeLeg || v >= kPlanLegs || seen[v] || s.planRecord->legs[v].format != FMT_EMPTY) return false;
        seen[v] = true;
    }
    for (int i = kFirstFreeLeg; i < kPlanLegs; ++i)
        if (!seen[i] && s.planRecord->legs[i].format == FMT_EMPTY) return false;
    return true;
}

class FpProc : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
    }

    // MOD: origin, the waypoints, destination, without discontinuities.
    void plan(std::initializer_list<const char*> idents)
    {
        std::vector<const char*> v(idents);
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp(v.front())), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, wp(v.back())), 1);
        uint8_t after = SLOT_ORIGIN;
        for (size_t i = 1; i + 1 < v.size(); ++i) after = InsertWaypoint(FLIGHT_MOD, after, wp(v[i]));
        for (int g = 0; g < 10; ++g) {
            const uint8_t d = slotWithText(FLIGHT_MOD, "-");
            if (d == kNone) break;
            DeleteFromFp(FLIGHT_MOD, d);
        }
        expectConsistent(FLIGHT_MOD);
    }

    // SCR loaded as the loaders do it: each chain appended with its part, the container in slot 0.
    static void scratch(uint8_t format, const std::vector<std::pair<uint8_t, std::vector<Leg>>>& chains,
                        bool fixup = true)
    {
        FlightRecord* s = &FlightRecordOf(FLIGHT_SCR);
        ClearScratchFp();
        NavPlanImage& img = CurrentNav(s).image;
        img.header.legCount = kFirstFreeLeg;
        uint8_t nav = kFirstFreeLeg;
        uint8_t planIndex = kFirstFreeLeg;
        for (const auto& [part, legs] : chains) {
            for (const Leg& l : legs) {
                NavLeg& L = img.legs[img.header.legCount++];
                std::memset(&L, 0, sizeof L);
                L.type = l.type;
                L.builtFlags2 = l.flags2;
                L.builtFlags = l.flags;
                if (l.fix) {
                    const WaypointRef w = wp(l.fix);
                    std::memcpy(NavLegFixUse(l.type) == 2 ? L.from : L.to, &w, sizeof w);
                }
            }
            ASSERT_TRUE(AppendProcLegs(s, &nav, &planIndex, SLOT_ORIGIN, part));
        }
        PlanBody& p = *s->planRecord;
        p.next[SLOT_ORIGIN] = kNone;
        p.prev[SLOT_DEST] = kNone;
        p.legs[SLOT_ORIGIN] = PlanLeg{};
        p.legs[SLOT_ORIGIN].format = format;
        std::memcpy(p.legs[SLOT_ORIGIN].ident, "PROC1", 5);
        setPlanLegByte(p.legs[SLOT_ORIGIN], kLegFirstChild, kFirstFreeLeg);
        setPlanLegByte(p.legs[SLOT_ORIGIN], kLegLastChild, static_cast<uint8_t>(planIndex - 1));
        BuildNavLeg(s, SLOT_ORIGIN, 0);
        if (fixup) FixupProcLegs(s);
        BuildNavFp(s);
        // Phases as the loaders mark them: departure, arrival, or approach.
        const int32_t phase = format == FMT_DPART ? PHASE_DP : format == FMT_ARIVL ? PHASE_ARV : PHASE_APR;
        for (uint8_t c = kFirstFreeLeg; c < kPlanLegs && p.legs[c].format == FMT_PRLEG; c = p.next[c]) {
            NavLegOf(s, c).phase = phase;
            if (p.next[c] == kNone) break;
        }
    }

    // The children of SCR's container: (part, sequence) in order.
    static std::vector<std::pair<int, int>> scratchParts()
    {
        const PlanBody& p = *FlightRecordOf(FLIGHT_SCR).planRecord;
        std::vector<std::pair<int, int>> out;
        for (uint8_t c = planLegByte(p.legs[0], kLegFirstChild), g = 0; c < kPlanLegs && g < 160; c = p.next[c], ++g)
            out.push_back({planLegByte(p.legs[c], kLegProcPart), planLegS16(p.legs[c], kLegProcSequence)});
        return out;
    }

    // Identifiers of the children of a container of a flight (their navigation legs' fixes).
    static std::vector<std::string> children(uint8_t flight, uint8_t container)
    {
        FlightRecord* f = GetFlight(flight);
        const PlanBody& p = *f->planRecord;
        std::vector<std::string> out;
        for (uint8_t c = planLegByte(p.legs[container], kLegFirstChild), g = 0; c < kPlanLegs && g < 160; c = p.next[c], ++g) {
            const NavLeg& L = NavLegOf(f, c);
            const WaypointRef w = NavFix(NavLegFixUse(L.type) == 2 ? L.from : L.to);
            out.push_back(std::string(w.ident, strnlen(w.ident, 6)).substr(0, std::string(w.ident, strnlen(w.ident, 6)).find(' ')));
        }
        ReleaseFlight(f);
        return out;
    }
};

TEST_F(FpProc, ChainsGetTheirPartsAndSequencesAndRepeatedFixesMerge)
{
    // Runway transition, common route and transition of a departure; the common route starts
    // with an initial fix at the runway transition's last fix, which merges into that leg with
    // its approach-fix marks.
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}, {LEG_DF, "WPA"}}},
                        {kProcPartCommon, {{LEG_IF, "WPA", 0, 0x40}, {LEG_TF, "WPB"}, {LEG_TF, "WPC"}}},
                        {kProcPartThird, {{LEG_TF, "WPD"}}}},
            false);
    EXPECT_EQ(scratchParts(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}, {2, 0}}));
    EXPECT_TRUE(scratchStackConsistent());
    FlightRecord* s = &FlightRecordOf(FLIGHT_SCR);
    FixupProcLegs(s);
    EXPECT_EQ(scratchParts(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {0, 1}, {0, 2}, {2, 0}}));
    EXPECT_EQ(NavLegOf(s, 8).builtFlags & 0x478u, 0x40u) << "the merged fix's marks pass to the leg before";
    EXPECT_TRUE(scratchStackConsistent()) << "the merged leg is free again, once";
    EXPECT_EQ(s->planRecord->legs[12].format, FMT_PRLEG);
    EXPECT_EQ(planLegByte(s->planRecord->legs[0], kLegLastChild), 12);

    // A procedure turn's hold-fix and initial-fix marks go to the leg before it; an initial fix
    // after it merges too; a final merged leg moves the container's last child.
    scratch(FMT_APRCH, {{kProcPartThird, {{LEG_TF, "WPA"}, {LEG_PI, "WPA", 0x0A}, {LEG_IF, "WPB"}, {LEG_TF, "WPC"},
                                          {LEG_IF, "WPC"}}}});
    EXPECT_EQ(NavLegOf(s, 7).builtFlags2 & 0x0A, 0x0A);
    EXPECT_EQ(children(FLIGHT_SCR, 0), (std::vector<std::string>{"WPA", "WPA", "WPC"}));
    EXPECT_EQ(planLegByte(s->planRecord->legs[0], kLegLastChild), 10);
    EXPECT_TRUE(scratchStackConsistent());
}

TEST_F(FpProc, InsertedProceduresKeepThePlanWhole)
{
    plan({"AAAA", "WPB", "WPD", "BBBB"});
    // A departure whose legs pass WPB and end beyond it is cut at WPB.
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}}}, {kProcPartCommon, {{LEG_DF, "WPA"}, {LEG_TF, "WPB"}, {LEG_TF, "WPC"}}}});
    const uint8_t last = InsertDeparture(FLIGHT_MOD);
    ASSERT_NE(last, kNone);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(children(FLIGHT_MOD, SLOT_DEPARTURE), (std::vector<std::string>{"", "WPA", "WPB"}));
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA PROC1 WPD BBBB") << "the departure flies to WPB: no WPB twice, no discontinuity";

    // An arrival whose second leg reaches WPD starts there (no WPD twice); the approach follows.
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPC"}, {LEG_TF, "WPD"}, {LEG_TF, "WPE"}, {LEG_TF, "WPF"}}}});
    const uint8_t afterArrival = InsertArrival(FLIGHT_MOD);
    ASSERT_NE(afterArrival, kNone);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(children(FLIGHT_MOD, SLOT_ARRIVAL), (std::vector<std::string>{"WPD", "WPE", "WPF"}));
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA PROC1 WPD PROC1 - BBBB");
    scratch(FMT_APRCH, {{kProcPartFirst, {{LEG_IF, "WPF", 1u << 3}}}, {kProcPartThird, {{LEG_TF, "WPG", 1u << 4}, {LEG_TF, "WPH", 1u << 2}}}});
    EXPECT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA PROC1 WPD PROC1 PROC1 BBBB");
    // The sequence: origin, departure, en route, arrival, approach ending the plan.
    // (The arrival's and the approach's first fixes repeat the legs before them and are flown once.)
    EXPECT_EQ(navTypes(FLIGHT_MOD), (std::vector<int32_t>{LEG_IF, LEG_CA, LEG_DF, LEG_TF, LEG_TF, LEG_TF, LEG_TF,
                                                          LEG_TF, LEG_TF}));

    // A second arrival replaces the first; an arrival that reaches WPD only with its last leg is
    // not inserted.
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPS"}, {LEG_TF, "WPD"}}}});
    EXPECT_EQ(InsertArrival(FLIGHT_MOD), slotWithText(FLIGHT_MOD, "WPD"));
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA PROC1 WPD PROC1 PROC1 BBBB");
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPE"}, {LEG_TF, "WPS"}}}});
    ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
    EXPECT_EQ(children(FLIGHT_MOD, SLOT_ARRIVAL), (std::vector<std::string>{"WPE", "WPS"}));
    expectConsistent(FLIGHT_MOD);
}

TEST_F(FpProc, AnInsertWithoutEnoughFreeLegsChangesNothing)
{
    plan({"AAAA", "WPA", "BBBB"});
    std::vector<Leg> longChain;
    const char* fixes[] = {"WPB", "WPC", "WPD", "WPE"};
    for (int i = 0; i < 150; ++i) longChain.push_back({LEG_TF, fixes[i % 4]});
    scratch(FMT_APRCH, {{kProcPartThird, longChain}}, false);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const WorkingPlan before = WorkingPlanRecord(FLIGHT_MOD);
    std::vector<uint8_t> nav(sizeof(NavBuffer));
    std::memcpy(nav.data(), &CurrentNav(m), nav.size());
    const uint8_t freeBefore = m->freeCount;
    ReleaseFlight(m);
    EXPECT_EQ(InsertApproach(FLIGHT_MOD), kNone);
    m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(std::memcmp(&WorkingPlanRecord(FLIGHT_MOD), &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&CurrentNav(m), nav.data(), nav.size()), 0) << "the navigation legs too";
    EXPECT_EQ(m->freeCount, freeBefore);
    ReleaseFlight(m);
    expectConsistent(FLIGHT_MOD);
}

TEST_F(FpProc, StoredRangeIsCopiedWithItsPositionsOrRefusedWhole)
{
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}, {LEG_DF, "WPA"}}}, {kProcPartCommon, {{LEG_TF, "WPB"}, {LEG_TF, "WPC"}}},
                        {kProcPartThird, {{LEG_TF, "WPD"}}}});
    plan({"AAAA", "WPS", "BBBB"});
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    PlanBody& p = *m->planRecord;
    // An empty departure container after the origin, as a reload leaves it.
    p.legs[SLOT_DEPARTURE] = PlanLeg{};
    p.legs[SLOT_DEPARTURE].format = FMT_DPART;
    setPlanLegByte(p.legs[SLOT_DEPARTURE], kLegFirstChild, kNone);
    ProcReloadMarks marks;
    ProcLegMark& mark = marks.active;
    mark.containerSlot = SLOT_DEPARTURE;
    mark.containerFormat = FMT_DPART;
    mark.leg.format = FMT_PRLEG;
    setPlanLegByte(mark.leg, kLegProcPart, kProcPartCommon);
    setPlanLegS16(mark.leg, kLegProcSequence, 1);
    marks.direct = mark;
    marks.held = mark;
    marks.held.containerFormat = FMT_ARIVL;
    EXPECT_EQ(CopyProcLegs(m, SLOT_DEPARTURE, kProcPartFirst, 1, kProcPartCommon, 1, &marks), 3);
    const uint8_t first = planLegByte(p.legs[SLOT_DEPARTURE], kLegFirstChild);
    const uint8_t last = planLegByte(p.legs[SLOT_DEPARTURE], kLegLastChild);
    EXPECT_EQ(planLegByte(p.legs[first], kLegProcPart), kProcPartFirst);
    EXPECT_EQ(planLegS16(p.legs[first], kLegProcSequence), 1);
    EXPECT_EQ(marks.active.found, last) << "the remembered leg found among the copies";
    EXPECT_EQ(marks.direct.found, last) << "every mark of the leg";
    EXPECT_EQ(marks.held.found, kNone) << "a mark of another kind of container matches nothing";
    EXPECT_EQ(p.parent[last], SLOT_DEPARTURE);
    EXPECT_EQ(NavLegOf(m, last).built, 1);
    // A start pair that is not there copies nothing; too few free legs copy nothing either.
    const uint8_t freeBefore = m->freeCount;
    EXPECT_EQ(CopyProcLegs(m, SLOT_DEPARTURE, 3, 0, kProcPartCommon, 1, nullptr), 0);
    const uint8_t keep = m->freeCount;
    m->freeCount = 2;
    EXPECT_EQ(CopyProcLegs(m, SLOT_DEPARTURE, kProcPartFirst, 0, kProcPartThird, 0, &marks), 0);
    EXPECT_EQ(marks.active.found, kNone);
    EXPECT_EQ(m->freeCount, 2);
    m->freeCount = keep;
    EXPECT_EQ(m->freeCount, freeBefore);
    ReleaseFlight(m);
}

TEST_F(FpProc, StoredApproachIsFourBinaryCodeBytesOrThirtyTwoZeros)
{
    ProcData d{};
    d.kind = PROC_APPROACH;
    const uint8_t code[6] = {0x09, 0x10, 0x00, 0x20, 0x00, 0x00};   // a NUL inside the code
    std::memcpy(d.identifier, code, sizeof code);
    std::memcpy(d.transition, "ALDERXYZ", 8);   // longer than the stored five characters
    d.approachOption = 3;
    std::memset(WorkingPlanRecord(FLIGHT_MOD).run.storedApproach, 0xEE, 32);
    StoreApproachSelection(FLIGHT_MOD, &d);
    const uint8_t* s = WorkingPlanRecord(FLIGHT_MOD).run.storedApproach;
    const uint8_t expected[32] = {8, 0x09, 0x10, 0x00, 0x20, 0x00, 0x00, 'A', 'L', 'D', 'E', 'R', 3};
    EXPECT_EQ(std::memcmp(s, expected, 32), 0);
    StoreApproachSelection(FLIGHT_MOD, nullptr);
    const uint8_t zeros[32] = {};
    EXPECT_EQ(std::memcmp(s, zeros, 32), 0);
    // A library plan has no run state: nothing is written.
    const uint8_t id = AllocLibrarySlot();
    const StoredPlan before = LibraryPlan(id - 4);
    StoreApproachSelection(id, &d);
    EXPECT_EQ(std::memcmp(&LibraryPlan(id - 4), &before, sizeof before), 0);
}

TEST_F(FpProc, ProcedureLegDeleteRules)
{
    plan({"AAAA", "WPD", "BBBB"});
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}, {LEG_VA, nullptr}, {LEG_DF, "WPA"}, {LEG_PI, "WPA"},
                                          {LEG_IF, "WPB"}, {LEG_TF, "WPC"}}}},
            false);
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
    scratch(FMT_APRCH, {{kProcPartThird, {{LEG_IF, "WPE", 1u << 3}, {LEG_TF, "WPF", 1u << 4}, {LEG_TF, "WPG", 1u << 2}}}});
    ASSERT_NE(InsertApproach(FLIGHT_MOD), kNone);
    expectConsistent(FLIGHT_MOD);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const PlanBody& p = *m->planRecord;
    std::vector<uint8_t> dep;
    for (uint8_t c = planLegByte(p.legs[SLOT_DEPARTURE], kLegFirstChild); c < kPlanLegs; c = p.next[c]) dep.push_back(c);
    const uint8_t apr = planLegByte(p.legs[SLOT_APPROACH], kLegFirstChild);
    ReleaseFlight(m);
    const uint8_t wpd = slotWithText(FLIGHT_MOD, "WPD");
    ASSERT_EQ(dep.size(), 6u);
    ASSERT_NE(wpd, kNone);
    struct Case {
        const char* what;
        uint8_t slot;
        uint8_t count;   // CheckProcLegDelete
        uint8_t kind;    // GetLegDeleteKind
    } cases[] = {
        {"CA with the VA after it", dep[0], 2, 2},
        {"VA, then a leg to a fix", dep[1], 1, kNone},
        {"DF with the procedure turn after it", dep[2], 2, 2},
        {"leg after a procedure turn", dep[5], 0, 0},   // the IF before it is passed over
        {"approach leg", apr, 0, 0},
        {"origin", SLOT_ORIGIN, 0, 0},
        {"destination", SLOT_DEST, 0, 0},
        {"en-route waypoint", wpd, 0, kNone},
        {"nothing selected", kNone, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckProcLegDelete(FLIGHT_MOD, c.slot), c.count) << c.what;
        EXPECT_EQ(GetLegDeleteKind(FLIGHT_MOD, c.slot), c.kind) << c.what;
    }
    // Deleting the CA takes the VA with it.
    DeleteFromFp(FLIGHT_MOD, dep[0]);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(children(FLIGHT_MOD, SLOT_DEPARTURE), (std::vector<std::string>{"WPA", "WPA", "WPB", "WPC"}));

    // The target of an in-plan direct-to counts as the direct-to; a held leg is kind 2.
    ExecMod();
    drain();
    auto revision = [] { return CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision; };
    ASSERT_EQ(DirectToLeg(dep[2], 0, revision()), SLOT_DIRECT);
    drain();
    ASSERT_EQ(FlightRecordOf(FLIGHT_ACT).planRecord->next[SLOT_DIRECT], dep[2]);
    EXPECT_EQ(GetLegDeleteKind(FLIGHT_ACT, dep[2]), kNone) << "the direct-to, not the procedure leg";
    ASSERT_NE(HoldAtLeg(wpd, 0, revision(), 90, 4.0f, 0, 0), kNone);
    drain();
    EXPECT_EQ(GetLegDeleteKind(FLIGHT_ACT, wpd), 2);
    expectConsistent(FLIGHT_ACT);
}

TEST_F(FpProc, AlternateBecomesTheDestinationAfterTheActiveLeg)
{
    plan({"AAAA", "WPA", "WPB", "WPC", "BBBB"});
    ExecMod();
    drain();
    const uint8_t wpa = slotWithText(FLIGHT_ACT, "WPA");
    const uint8_t rev = CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision;
    ASSERT_EQ(ActivateLeg(wpa, 0, rev), wpa);
    drain();
    EXPECT_EQ(LoadAlternate(FLIGHT_ACT, wp("CCCC")), 1);
    expectConsistent(FLIGHT_ACT);
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA - CCCC");
    EXPECT_EQ(FlightRecordOf(FLIGHT_ACT).runState->activeLeg, wpa);

    // No active leg: everything after the origin (and after a departure that follows it) goes.
    plan({"AAAA", "WPA", "WPB", "BBBB"});
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}, {LEG_DF, "WPS"}}}});
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
    EXPECT_EQ(LoadAlternate(FLIGHT_MOD, wp("CCCC")), 1);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA PROC1 - CCCC");

    // Inside an arrival the arrival is skipped: the legs after it go.
    plan({"AAAA", "WPA", "BBBB"});
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPB"}, {LEG_TF, "WPC"}, {LEG_TF, "WPD"}}}});
    ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const uint8_t c2 = m->planRecord->next[planLegByte(m->planRecord->legs[SLOT_ARRIVAL], kLegFirstChild)];
    m->runState->activeLeg = c2;
    ReleaseFlight(m);
    EXPECT_EQ(LoadAlternate(FLIGHT_MOD, wp("CCCC")), 1);
    expectConsistent(FLIGHT_MOD);
    // The new destination drops the arrival to the old one.
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA - CCCC");
    EXPECT_EQ(FlightRecordOf(FLIGHT_MOD).runState->activeLeg, kNone);

    // A library plan has no run state.
    const uint8_t id = AllocLibrarySlot();
    EXPECT_EQ(LoadAlternate(id, wp("CCCC")), kNone);
}

// A plan whose procedure is no longer in the database: the container goes, a discontinuity takes
// its place, the mismatch is posted, and positions that hung on its legs are dropped, never left
// pointing at freed legs.
TEST_F(FpProc, ProcedureThatDoesNotReloadBecomesADiscontinuity)
{
    plan({"AAAA", "WPA", "WPB", "BBBB"});
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPC"}, {LEG_TF, "WPD"}, {LEG_TF, "WPE"}}}});
    ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
    ExecMod();
    drain();
    // Fly direct to the arrival's second leg and hold at its third.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    PlanBody& p = *a->planRecord;
    const uint8_t c1 = planLegByte(p.legs[SLOT_ARRIVAL], kLegFirstChild);
    const uint8_t c2 = p.next[c1];
    const uint8_t c3 = p.next[c2];
    ReleaseFlight(a);
    const uint8_t rev = CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision;
    ASSERT_NE(HoldAtLeg(c3, 0, rev, 90, 4.0f, 0, 0), kNone);
    drain();
    ASSERT_EQ(DirectToLeg(c2, 0, CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision), SLOT_DIRECT);
    drain();
    expectConsistent(FLIGHT_ACT);
    const WorkingPlan saved = WorkingPlanRecord(FLIGHT_ACT);
    ASSERT_EQ(saved.body.legs[SLOT_HOLD].format, FMT_HOLD);
    ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &saved), 0);

    CreateFlightSemaphores();
    start();
    EXPECT_EQ(planText(FLIGHT_ACT), ". .") << "a mismatching plan comes back as the modified plan";
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA WPB - BBBB");
    expectConsistent(FLIGHT_MOD);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(m->planRecord->legs[SLOT_HOLD].format, FMT_EMPTY);
    EXPECT_EQ(m->planRecord->legs[SLOT_DIRECT].format, FMT_EMPTY);
    EXPECT_EQ(m->runState->activeLeg, kNone);
    ReleaseFlight(m);

    // The same record loaded straight (the positions re-checked by the list invariant).
    FlightRecord* r = GetFlight(FLIGHT_REM);
    std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &saved, sizeof saved);
    EXPECT_EQ(LoadFlight(r, 0), 2);
    EXPECT_TRUE(FpPlanConsistent(r));
    ReleaseFlight(r);
    const auto messages = take(TASK_MSG);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().first, SIG_POST_MESSAGE);
}

// Found by the random edits: a departure split in two by a deleted leg goes whole when the origin
// changes (its second part used to move into the departure slot and stay); vectors to a final
// approach fix that the modified plan no longer has are not copied into it.
TEST_F(FpProc, NewOriginDropsASplitDepartureAndVectorsNeedTheirFix)
{
    plan({"AAAA", "WPE", "BBBB"});
    scratch(FMT_DPART, {{kProcPartFirst, {{LEG_CA, nullptr}, {LEG_DF, "WPA"}, {LEG_TF, "WPB"}, {LEG_TF, "WPC"}, {LEG_TF, "WPD"}}}});
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
    const uint8_t df = FlightRecordOf(FLIGHT_MOD).planRecord->next[planLegByte(
        FlightRecordOf(FLIGHT_MOD).planRecord->legs[SLOT_DEPARTURE], kLegFirstChild)];
    DeleteFromFp(FLIGHT_MOD, df);
    expectConsistent(FLIGHT_MOD);
    auto departures = [] {
        int n = 0;
        const PlanBody& p = *FlightRecordOf(FLIGHT_MOD).planRecord;
        for (uint8_t s = SLOT_ORIGIN, g = 0; s < kPlanLegs && g < 160; s = p.next[s], ++g) n += p.legs[s].format == FMT_DPART;
        return n;
    };
    ASSERT_EQ(departures(), 2);
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("CCCC")), 0);
    EXPECT_EQ(departures(), 0);
    expectConsistent(FLIGHT_MOD);

    plan({"AAAA", "WPA", "BBBB"});
    scratch(FMT_APRCH, {{kProcPartThird, {{LEG_IF, "WPC", 1u << 3}, {LEG_TF, "WPD", 1u << 4}, {LEG_TF, "WPE", 1u << 2}}}});
    ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
    ExecMod();
    ActToMod();
    DeleteFromFp(FLIGHT_MOD, SLOT_APPROACH);
    drain();
    ASSERT_EQ(ActivateVtf(), SLOT_DIRECT);
    drain();
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(m->planRecord->legs[SLOT_DIRECT].format, FMT_EMPTY);
    EXPECT_EQ(m->runState->activeLeg, kNone);
    EXPECT_TRUE(FpPlanConsistent(m));
    ReleaseFlight(m);
}

// Found by the plan-file fuzzing: a library plan (no run state) whose empty direct-to and hold
// slots still name a procedure leg that the reload frees.
TEST_F(FpProc, EmptyFixedSlotsKeepNoLinksToReloadedLegs)
{
    plan({"AAAA", "WPA", "BBBB"});
    scratch(FMT_ARIVL, {{kProcPartFirst, {{LEG_IF, "WPB"}, {LEG_TF, "WPC"}}}});
    ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
    const uint8_t id = AllocLibrarySlot();
    PlanBody& body = LibraryPlan(id - 4).body;
    body = WorkingPlanRecord(FLIGHT_MOD).body;
    const uint8_t child = planLegByte(body.legs[SLOT_ARRIVAL], kLegLastChild);
    body.next[SLOT_DIRECT] = child;
    body.prev[SLOT_HOLD] = child;
    FlightRecord* lib = GetFlight(id);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->planRecord->legs[SLOT_ARRIVAL].format, FMT_EMPTY) << "the arrival is not in this database";
    EXPECT_TRUE(FpPlanConsistent(lib));
    ReleaseFlight(lib);

    // A direct-to that is not flown, and a hold, whose other links name the procedure's legs.
    WorkingPlan w = WorkingPlanRecord(FLIGHT_MOD);
    SetPlanLegFix(w.body.legs[SLOT_DIRECT], FMT_DIRCT, wp("WPA"));
    w.body.next[SLOT_DIRECT] = SLOT_ORIGIN;
    w.body.prev[SLOT_DIRECT] = child;
    w.body.legs[SLOT_HOLD] = PlanLeg{};
    w.body.legs[SLOT_HOLD].format = FMT_HOLD;
    w.body.prev[SLOT_HOLD] = SLOT_ORIGIN;
    w.body.next[SLOT_HOLD] = child;
    w.run.activeLeg = kNone;
    FlightRecord* r = GetFlight(FLIGHT_REM);
    WorkingPlanRecord(FLIGHT_REM) = w;
    EXPECT_EQ(LoadFlight(r, 0), 2);
    EXPECT_TRUE(FpPlanConsistent(r));
    ReleaseFlight(r);
}

}  // namespace

namespace {

// Every leg of a flight in plan order: its slot format, part and sequence (children), and the
// navigation leg's type.
std::vector<std::vector<int>> FpProcDbLegs(uint8_t flight)
{
    FlightRecord* f = GetFlight(flight);
    const PlanBody& p = *f->planRecord;
    std::vector<std::vector<int>> out;
    // (A leg out of the sequence, the destination after an approach, has no type to compare.)
    auto type = [&](uint8_t s) { return CurrentNav(f).uiToNav[s] < CurrentNav(f).image.header.legCount ? NavLegOf(f, s).type : -1; };
    for (uint8_t s = SLOT_ORIGIN, g = 0; s < kPlanLegs && g < 160; s = p.next[s], ++g) {
        out.push_back({p.legs[s].format, -1, -1, s == SLOT_DEPARTURE ? NavLegOf(f, s).type : type(s)});
        if (!IsContainerFormat(p.legs[s].format)) continue;
        for (uint8_t c = planLegByte(p.legs[s], kLegFirstChild), h = 0; c < kPlanLegs && h < 160; c = p.next[c], ++h)
            out.push_back({p.legs[c].format, planLegByte(p.legs[c], kLegProcPart), planLegS16(p.legs[c], kLegProcSequence),
                           NavLegOf(f, c).type});
    }
    ReleaseFlight(f);
    return out;
}
// Procedures of a generated database (tests/data/navdb/fp_procedures.json): a departure field
// KDEP and a destination KARR with an arrival and an approach.
class FpProcDb : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        ASSERT_FALSE(image().empty());
        navdbInstall(image());
        start();
    }

    // The database's source text, and the image built from it.
    static const std::string& source()
    {
        static const std::string text = [] {
            std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/data/navdb/fp_procedures.json");
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }();
        return text;
    }
    static std::vector<uint8_t> buildImage(const std::string& text)
    {
        std::string error;
        std::vector<uint8_t> i = navdbBuildImage(text, &error);
        EXPECT_FALSE(i.empty()) << error;
        return i;
    }
    static const std::vector<uint8_t>& image()
    {
        static const std::vector<uint8_t> built = buildImage(source());
        return built;
    }
    // The image of the database after an update that replaced `from` by `to` in its source.
    static std::vector<uint8_t> updatedImage(const std::string& from, const std::string& to)
    {
        std::string text = source();
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return buildImage(text);
    }

    static ProcData selection(ProcKind kind, const char* airport, const char* ident, const char* runway,
                              const char* transition)
    {
        ProcData sel{};
        sel.kind = kind;
        sel.airportKey = wp(airport).key;
        if (ident) std::strncpy(sel.identifier, ident, sizeof sel.identifier - 1);
        if (runway) std::strncpy(sel.runway, runway, sizeof sel.runway - 1);
        if (transition) std::strncpy(sel.transition, transition, sizeof sel.transition - 1);
        ProcData found{};
        EXPECT_EQ(FindSelectProc(sel, &found), 1) << (ident ? ident : "approach");
        return found;
    }
    // The RNAV 27 approach of KARR with the transition at list position t (0 vectors).
    static ProcData approach(uint8_t t)
    {
        const DbKey airport = wp("KARR").key;
        EXPECT_EQ(ProcGetApprs(airport, 0, 0, nullptr, nullptr), 1);
        EXPECT_GE(ProcGetApprTrans(0, 0, nullptr, nullptr), 2);
        return ProcGetProcData(PROC_APPROACH, 0, 0, t, 0);
    }

    // SCR's children: part, sequence, type and phase.
    struct Child {
        int part, sequence, type, phase;
        bool operator==(const Child&) const = default;
    };
    static std::vector<Child> scratchChildren()
    {
        FlightRecord* s = &FlightRecordOf(FLIGHT_SCR);
        const PlanBody& p = *s->planRecord;
        std::vector<Child> out;
        for (uint8_t c = planLegByte(p.legs[0], kLegFirstChild), g = 0; c < kPlanLegs && g < 160; c = p.next[c], ++g)
            out.push_back({planLegByte(p.legs[c], kLegProcPart), planLegS16(p.legs[c], kLegProcSequence), NavLegOf(s, c).type,
                           NavLegOf(s, c).phase});
        return out;
    }

    // The plan: KDEP, HOTEL, KARR with the departure, the arrival and the approach, made active.
    void fullPlan()
    {
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("KDEP")), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("KARR")), 1);
        ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("HOTEL")), kNone);
        ASSERT_EQ(LoadDepartureProc(nullptr, selection(PROC_DEPARTURE, "KDEP", "DEPA1", "RW09", "CHRLI")), 1);
        ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
        expectConsistent(FLIGHT_MOD);
        ASSERT_EQ(LoadArrivalProc(nullptr, selection(PROC_ARRIVAL, "KARR", "ARRA1", "RW27", "CHRLI")), 1);
        ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
        expectConsistent(FLIGHT_MOD);
        ASSERT_EQ(LoadApproachProc(nullptr, approach(1)), 1);
        ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
        expectConsistent(FLIGHT_MOD);
        ExecMod();
        drain();
    }

};

TEST_F(FpProcDb, DepartureRunwayTransitionCommonRouteAndTransition)
{
    NavPlanImage preview{};
    ASSERT_EQ(LoadDepartureProc(&preview, selection(PROC_DEPARTURE, "KDEP", "DEPA1", "RW09", "CHRLI")), 1);
    // Parts 1, 0, 2 with their own sequences; the CA on the runway's course (91.5 against 090)
    // is flown before the departure proper.
    EXPECT_EQ(scratchChildren(), (std::vector<Child>{{1, 0, LEG_CA, PHASE_NPD}, {0, 0, LEG_DF, PHASE_DP},
                                                     {0, 1, LEG_TF, PHASE_DP}, {2, 0, LEG_TF, PHASE_DP}}));
    FlightRecord* s = &FlightRecordOf(FLIGHT_SCR);
    const PlanLeg& c = s->planRecord->legs[0];
    EXPECT_EQ(c.format, FMT_DPART);
    EXPECT_EQ(std::string(c.ident, 5), "DEPA1");
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&c) + kLegContainerName1, "RW09\0CHRLI", 10), 0);
    const NavLeg& threshold = NavLegOf(s, 0);
    EXPECT_EQ(threshold.type, LEG_IF);
    EXPECT_STREQ(NavFix(threshold.to).ident, "RW09");
    EXPECT_NEAR((threshold.course & 0x7FFF) / 10.0, 90.0, 1.0);
    // The preview starts at the threshold, where the climb begins.
    EXPECT_EQ(preview.header.legCount, 5);
    EXPECT_EQ(preview.legs[0].type, LEG_IF);
    EXPECT_STREQ(NavFix(preview.legs[0].to).ident, "RW09");
    EXPECT_EQ(preview.legs[1].type, LEG_CA);

    // 93.5 is off the runway's course by more than 3 degrees: every leg is departure.
    ASSERT_EQ(LoadDepartureProc(nullptr, selection(PROC_DEPARTURE, "KDEP", "DEPB2", "RW09", nullptr)), 1);
    EXPECT_EQ(scratchChildren(), (std::vector<Child>{{1, 0, LEG_CA, PHASE_DP}, {1, 1, LEG_DF, PHASE_DP}}));
}

TEST_F(FpProcDb, ArrivalAndApproachPhases)
{
    ASSERT_EQ(LoadArrivalProc(nullptr, selection(PROC_ARRIVAL, "KARR", "ARRA1", "RW27", "CHRLI")), 1);
    // The common route's initial fix repeats the transition's last fix and merges into it.
    EXPECT_EQ(scratchChildren(), (std::vector<Child>{{1, 0, LEG_IF, PHASE_ARV}, {1, 1, LEG_TF, PHASE_ARV},
                                                     {0, 1, LEG_TF, PHASE_ARV}, {2, 0, LEG_TF, PHASE_ARV}}));

    ASSERT_EQ(LoadApproachProc(nullptr, approach(1)), 1);
    // Transition ECHO then the final approach; only the first initial approach fix keeps its mark.
    EXPECT_EQ(scratchChildren(),
              (std::vector<Child>{{1, 0, LEG_IF, PHASE_APR}, {1, 1, LEG_TF, PHASE_INA}, {2, 1, LEG_TF, PHASE_IMA},
                                  {2, 2, LEG_TF, PHASE_IMA}, {2, 3, LEG_TF, PHASE_FNL}, {2, 4, LEG_CA, PHASE_MSA},
                                  {2, 5, LEG_DF, PHASE_MSA}}));
    FlightRecord* s = &FlightRecordOf(FLIGHT_SCR);
    const uint8_t golf = s->planRecord->next[s->planRecord->next[kFirstFreeLeg]];
    EXPECT_EQ(NavLegOf(s, golf).builtFlags2 & (1u << 3), 0u);
    EXPECT_EQ(s->planRecord->legs[0].format, FMT_APRCH);

    // From vectors: the approach starts at the final approach fix, flown on a 30 nm course leg.
    ASSERT_EQ(LoadApproachProc(nullptr, approach(0)), 1);
    const std::vector<Child> vectors = scratchChildren();
    ASSERT_EQ(vectors.size(), 4u);
    EXPECT_EQ(vectors[0], (Child{1, 0, LEG_CF, PHASE_VTF}));
    const NavLeg& faf = NavLegOf(s, planLegByte(s->planRecord->legs[0], kLegFirstChild));
    EXPECT_EQ(faf.legDistance, 3000);
    EXPECT_EQ(std::string(NavFix(faf.to).ident, 5), "FINAL");
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&s->planRecord->legs[0]) + kLegContainerName1, "Vecto", 5), 0);
}

// A plan with all three procedures flies their path terminators in order, and comes back the same
// from its file, with the active leg, a direct-to and a hold on procedure legs found again.
TEST_F(FpProcDb, PlanWithProceduresSurvivesARestart)
{
    fullPlan();
    const std::vector<int32_t> planned = navTypes(FLIGHT_ACT);
    EXPECT_EQ(planned.front(), LEG_IF);
    EXPECT_EQ(planned[1], LEG_CA) << "the departure follows the origin";
    EXPECT_EQ(planned.back(), LEG_DF) << "the missed approach ends the plan";
    // Activate a leg of the approach and hold at one of the arrival.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const PlanBody& p = *a->planRecord;
    const uint8_t finalLeg = p.next[p.next[planLegByte(p.legs[SLOT_APPROACH], kLegFirstChild)]];
    const uint8_t arrivalLeg = p.next[planLegByte(p.legs[SLOT_ARRIVAL], kLegFirstChild)];
    const uint8_t rev = CurrentNav(a).image.header.revision;
    const PlanLeg finalCopy = p.legs[finalLeg];
    const PlanLeg arrivalCopy = p.legs[arrivalLeg];
    ReleaseFlight(a);
    ASSERT_EQ(ActivateLeg(finalLeg, 0, rev), finalLeg);
    drain();
    ASSERT_NE(HoldAtLeg(arrivalLeg, 0, CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision, 90, 4.0f, 0, 0),
              kNone);
    drain();
    expectConsistent(FLIGHT_ACT);
    const uint8_t heldBefore = FlightRecordOf(FLIGHT_ACT).planRecord->prev[SLOT_HOLD];
    ASSERT_EQ(heldBefore, arrivalLeg);
    const auto before = FpProcDbLegs(FLIGHT_ACT);
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    SaveActiveFp();
    CreateFlightSemaphores();
    const bool mismatch = startPostsMismatch();
    EXPECT_EQ(FpProcDbLegs(FLIGHT_ACT), before);
    EXPECT_EQ(navTypes(FLIGHT_ACT), types);
    expectConsistent(FLIGHT_ACT);
    a = GetFlight(FLIGHT_ACT);
    const uint8_t active = a->runState->activeLeg;
    const uint8_t held = a->planRecord->prev[SLOT_HOLD];
    ASSERT_LT(active, kPlanLegs);
    ASSERT_LT(held, kPlanLegs);
    EXPECT_EQ(std::memcmp(&a->planRecord->legs[active], &finalCopy, sizeof finalCopy), 0);
    EXPECT_EQ(std::memcmp(&a->planRecord->legs[held], &arrivalCopy, sizeof arrivalCopy), 0);
    EXPECT_EQ(a->planRecord->legs[SLOT_HOLD].format, FMT_HOLD);
    ReleaseFlight(a);
    EXPECT_FALSE(mismatch) << "no mismatch";

    // A direct-to into the arrival is found again the same way.
    a = GetFlight(FLIGHT_ACT);
    const uint8_t target = planLegByte(a->planRecord->legs[SLOT_ARRIVAL], kLegLastChild);
    const PlanLeg targetCopy = a->planRecord->legs[target];
    const uint8_t revision = CurrentNav(a).image.header.revision;
    ReleaseFlight(a);
    ASSERT_EQ(DirectToLeg(target, 0, revision), SLOT_DIRECT);
    drain();
    ASSERT_EQ(FlightRecordOf(FLIGHT_ACT).runState->directInPlan, 1);
    SaveActiveFp();
    CreateFlightSemaphores();
    start();
    a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->runState->activeLeg, SLOT_DIRECT);
    const uint8_t found = a->planRecord->next[SLOT_DIRECT];
    ASSERT_LT(found, kPlanLegs);
    EXPECT_EQ(std::memcmp(&a->planRecord->legs[found], &targetCopy, sizeof targetCopy), 0);
    EXPECT_EQ(a->planRecord->parent[found], SLOT_ARRIVAL);
    ReleaseFlight(a);
    expectConsistent(FLIGHT_ACT);
}

// The restart reloads the procedures into other slots. A direct-to into a procedure leg that has
// been flown and left behind, and the leg an off-plan direct-to with a hold at its fix goes back to
// while that hold is flown, are found again among the reloaded legs: the plan is flown on as it
// was, not from another leg of the procedure.
TEST_F(FpProcDb, ADirectToLeftBehindOrHeldAtLeadsIntoTheSameLegAfterARestart)
{
    fullPlan();
    auto rev = [] { return CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision; };
    auto restart = [this] {
        SaveActiveFp();
        CreateFlightSemaphores();
        EXPECT_FALSE(startPostsMismatch()) << "no mismatch";
    };
    // The legs the guidance flies, by type and fix, and the active one (the start leg of a
    // direct-to is laid from where the aircraft is, which a restart does not keep).
    auto flown = [] {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const NavPlanImage& im = CurrentNav(a).image;
        std::vector<std::string> out;
        for (int32_t i = 0; i < im.header.legCount; ++i) {
            const WaypointRef to = NavFix(im.legs[i].to);
            const bool start = im.legs[i].type == LEG_IF && to.key == 0;
            out.push_back(std::to_string(im.legs[i].type) + " " + (start ? "start" : std::string(to.ident, 5)) +
                          (i == im.header.activeLeg ? " <" : ""));
        }
        ReleaseFlight(a);
        return out;
    };
    // Whether the direct-to leads into the leg `copy` shows.
    auto leadsInto = [](const PlanLeg& copy) {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const uint8_t t = a->planRecord->next[SLOT_DIRECT];
        const bool same = t < kPlanLegs && std::memcmp(&a->planRecord->legs[t], &copy, sizeof copy) == 0;
        ReleaseFlight(a);
        return same;
    };
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const PlanBody& p = *a->planRecord;
    const uint8_t arrivalLeg = planLegByte(p.legs[SLOT_ARRIVAL], kLegFirstChild);
    const PlanLeg arrivalCopy = p.legs[arrivalLeg];
    const uint8_t approachLeg = p.next[planLegByte(p.legs[SLOT_APPROACH], kLegFirstChild)];
    const PlanLeg approachCopy = p.legs[approachLeg];
    ReleaseFlight(a);

    // Direct to the arrival's first fix, then on to the approach: the direct-to stays behind.
    ASSERT_EQ(DirectToLeg(arrivalLeg, 0, rev()), SLOT_DIRECT);
    drain();
    ASSERT_EQ(ActivateLeg(approachLeg, 0, rev()), approachLeg);
    drain();
    ASSERT_EQ(FlightRecordOf(FLIGHT_ACT).planRecord->legs[SLOT_DIRECT].format, FMT_DIRCT);
    ASSERT_TRUE(leadsInto(arrivalCopy));
    const auto before = flown();
    restart();
    EXPECT_EQ(FlightRecordOf(FLIGHT_ACT).planRecord->legs[SLOT_DIRECT].format, FMT_DIRCT);
    EXPECT_TRUE(leadsInto(arrivalCopy)) << "the direct-to left behind";
    EXPECT_EQ(flown(), before);
    expectConsistent(FLIGHT_ACT);

    // A hold at a fix off the plan, asked for on the approach: flown direct to it, then held.
    const WaypointRef off = wp("INDIA");
    ASSERT_EQ(FindWaypointInActiveFp(off), kNone);
    ASSERT_EQ(HoldAtWaypoint(off, 90, 4.0f, 0, 0), SLOT_DIRECT);
    drain();
    NavPlanImage image{};
    GetNavPlanImage(&image);
    ASSERT_EQ(SequenceActiveLeg(&image), 1);
    drain();
    ASSERT_EQ(FlightRecordOf(FLIGHT_ACT).runState->activeLeg, SLOT_HOLD);
    ASSERT_TRUE(leadsInto(approachCopy));
    const auto holding = flown();
    restart();
    EXPECT_EQ(FlightRecordOf(FLIGHT_ACT).runState->activeLeg, SLOT_HOLD);
    EXPECT_TRUE(leadsInto(approachCopy)) << "the leg after the hold";
    EXPECT_EQ(flown(), holding);
    expectConsistent(FLIGHT_ACT);
    EXPECT_TRUE(take(TASK_MSG).empty()) << "no mismatch";
}

// A database update can take away the procedure leg a direct-to leads into: a fix dropped from the
// procedure, or the procedure itself gone. The restart then drops the direct-to (and a hold at its
// fix), but the leg flown stays active unless it was that direct-to or its hold: a direct-to left
// behind while the plan flew on to a later leg takes nothing with it.
TEST_F(FpProcDb, ADirectToWhoseLegIsGoneAfterAnUpdateTakesTheActiveLegOnlyWhenFlown)
{
    enum How { kLeftBehind, kFlown, kHeldAt };
    struct Position {
        uint8_t container;
        int child;   // 0 the container's first child
    };
    struct Case {
        const char* what;
        const std::vector<uint8_t>& update;   // the database after the update
        How how;
        Position target;        // the leg the direct-to leads into
        Position later;         // kLeftBehind: the leg the plan flies on to
        bool modified;          // the update mismatches: the plan comes back as the modified plan
    };
    // The arrival's children: CHRLI, DELTA, ECHO (the common route's last leg), FOXTR; the
    // approach's: ECHO, FOXTR, GOLF, FINAL, the runway, the climb, ECHO.
    const std::vector<uint8_t> echoDropped = updatedImage(R"(, {"pt": "TF", "fix": "int:ECHO", "alt1": {"ft": 6000}})", "");
    const std::vector<uint8_t> arrivalGone = updatedImage(R"("ident": "ARRA1")", R"("ident": "ARRB1")");
    const Case cases[] = {
        {"left behind for the approach, its fix dropped from the arrival", echoDropped, kLeftBehind,
         {SLOT_ARRIVAL, 2}, {SLOT_APPROACH, 1}, false},
        {"left behind for the arrival's next leg, its fix dropped from the arrival", echoDropped, kLeftBehind,
         {SLOT_ARRIVAL, 2}, {SLOT_ARRIVAL, 3}, false},
        {"left behind for the approach, the arrival gone", arrivalGone, kLeftBehind,
         {SLOT_ARRIVAL, 0}, {SLOT_APPROACH, 1}, true},
        {"flown, its fix dropped from the arrival", echoDropped, kFlown, {SLOT_ARRIVAL, 2}, {}, false},
        {"a hold at a fix off the plan flown, going back to a leg dropped from the arrival", echoDropped, kHeldAt,
         {SLOT_ARRIVAL, 2}, {}, false},
    };
    auto rev = [] { return CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision; };
    auto slotOf = [](const Position& at) {
        const PlanBody& p = *FlightRecordOf(FLIGHT_ACT).planRecord;
        uint8_t s = planLegByte(p.legs[at.container], kLegFirstChild);
        for (int i = 0; i < at.child && s < kPlanLegs; ++i) s = p.next[s];
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        navdbInstall(image());
        fullPlan();
        const uint8_t target = slotOf(c.target);
        ASSERT_LT(target, kPlanLegs);
        const PlanBody& p = *FlightRecordOf(FLIGHT_ACT).planRecord;
        if (c.how == kHeldAt) {
            ASSERT_EQ(ActivateLeg(target, 0, rev()), target);
            drain();
            ASSERT_EQ(HoldAtWaypoint(wp("INDIA"), 90, 4.0f, 0, 0), SLOT_DIRECT);
            drain();
            NavPlanImage nav{};
            GetNavPlanImage(&nav);
            ASSERT_EQ(SequenceActiveLeg(&nav), 1);
            drain();
            ASSERT_EQ(FlightRecordOf(FLIGHT_ACT).runState->activeLeg, SLOT_HOLD);
            ASSERT_EQ(p.prev[SLOT_HOLD], SLOT_DIRECT);
        } else {
            ASSERT_EQ(DirectToLeg(target, 0, rev()), SLOT_DIRECT);
            drain();
        }
        uint8_t active = FlightRecordOf(FLIGHT_ACT).runState->activeLeg;
        if (c.how == kLeftBehind) {
            active = slotOf(c.later);
            ASSERT_EQ(ActivateLeg(active, 0, rev()), active);
            drain();
        }
        ASSERT_NE(p.legs[SLOT_DIRECT].format, FMT_EMPTY);
        ASSERT_EQ(p.next[SLOT_DIRECT], target);
        const PlanLeg activeCopy = p.legs[active];
        SaveActiveFp();

        navdbInstall(c.update);
        CreateFlightSemaphores();
        EXPECT_EQ(startPostsMismatch(), c.modified);
        const uint8_t flight = c.modified ? FLIGHT_MOD : FLIGHT_ACT;
        EXPECT_EQ(planText(FLIGHT_ACT) == ". .", c.modified);
        FlightRecord* f = GetFlight(flight);
        const PlanBody& q = *f->planRecord;
        EXPECT_EQ(q.legs[SLOT_DIRECT].format, FMT_EMPTY) << "the direct-to goes with its leg";
        EXPECT_EQ(q.legs[SLOT_HOLD].format, FMT_EMPTY);
        const uint8_t now = f->runState->activeLeg;
        if (c.how == kLeftBehind) {
            EXPECT_LT(now, kPlanLegs) << "the leg flown is kept";
            if (now < kPlanLegs) {
                EXPECT_EQ(std::memcmp(&q.legs[now], &activeCopy, sizeof activeCopy), 0);
                EXPECT_EQ(q.parent[now], c.later.container);
            }
        } else {
            EXPECT_EQ(now, kNone) << "what was flown is gone";
        }
        ReleaseFlight(f);
        expectConsistent(flight);
    }
}

// Vectors to final chosen in flight, with the approach loaded through its transition and loaded
// for vectors: one vectors leg to the final approach fix is active, nothing is measured from the
// start leg without a fix in front of it, and passing the final approach fix goes on into the final
// approach, never back to a leg without a fix.
TEST_F(FpProcDb, VectorsToFinalInFlightFlyOneVectorsLegIntoTheFinal)
{
    for (const uint8_t transition : {1, 0}) {
        SCOPED_TRACE(transition == 0 ? "loaded for vectors" : "loaded through ECHO");
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("KDEP")), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("KARR")), 1);
        ASSERT_EQ(LoadApproachProc(nullptr, approach(transition)), 1);
        ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
        ExecMod();
        drain();
        ASSERT_EQ(ActivateVtf(), SLOT_DIRECT);
        drain();
        expectConsistent(FLIGHT_ACT);
        auto image = std::make_unique<NavPlanImage>();
        GetNavPlanImage(image.get());
        const NavPlanHeader& h = image->header;
        int32_t vectorsLegs = 0;
        for (int32_t i = 0; i < h.legCount; ++i) {
            const NavLeg& L = image->legs[i];
            if (L.phase == PHASE_VTF) ++vectorsLegs;
            const bool noFixBefore = i > 0 && image->legs[i - 1].type == LEG_IF &&
                                     NavFix(image->legs[i - 1].to).type == kPointNoFix;
            if (noFixBefore) {
                EXPECT_FLOAT_EQ(L.pathLength, L.legDistance / 100.0f) << "leg " << i << " is its course";
            }
            EXPECT_LT(L.pathLength, 100.0f) << "leg " << i;
        }
        EXPECT_EQ(vectorsLegs, 1);
        ASSERT_GE(h.activeLeg, 0);
        const NavLeg& vectors = image->legs[h.activeLeg];
        EXPECT_EQ(vectors.type, LEG_CF);
        EXPECT_EQ(vectors.phase, PHASE_VTF);
        EXPECT_EQ(std::string(NavFix(vectors.to).ident, 5), "FINAL");
        // Measured from the origin in front of it when loaded for vectors, else its 30 nm course.
        const NavLeg& before = image->legs[h.activeLeg - 1];
        float fromOrigin = 0.0f, bearing = 0.0f;
        GeoDistBearing(NavFix(before.to).lat, NavFix(before.to).lon, NavFix(vectors.from).lat, NavFix(vectors.from).lon,
                       fromOrigin, bearing);
        EXPECT_NEAR(vectors.pathLength, transition == 0 ? fromOrigin : 30.0f, 0.05f);
        // The final approach fix passed.
        ASSERT_EQ(SequenceActiveLeg(image.get()), 1);
        drain();
        GetNavPlanImage(image.get());
        ASSERT_GE(image->header.activeLeg, 0);
        const NavLeg& final = image->legs[image->header.activeLeg];
        EXPECT_EQ(final.phase, PHASE_FNL);
        const WaypointRef end = NavFix(final.to);
        EXPECT_NE(end.type, kPointNoFix);
        EXPECT_TRUE(end.lat != 0 || end.lon != 0) << "the final approach ends at a fix";
        expectConsistent(FLIGHT_ACT);
    }
}

// The database now holds a longer departure than the plan has room for: the reload refuses it
// like a procedure that is gone (discontinuity, mismatch), never half-loaded.
TEST_F(FpProcDb, ReloadOfAProcedureThatNoLongerFitsIsADiscontinuity)
{
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("KDEP")), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("KARR")), 1);
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("ALPHA")), kNone);
    // The departure reaches ALPHA with its second leg and is cut there.
    ASSERT_EQ(LoadDepartureProc(nullptr, selection(PROC_DEPARTURE, "KDEP", "DEPA1", "RW09", "CHRLI")), 1);
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
    // The rest of the plan's legs go to waypoints.
    uint8_t after = slotWithText(FLIGHT_MOD, "-");
    if (after == kNone) after = SLOT_DEPARTURE;
    for (int i = 0; i < 200; ++i) {
        const uint8_t b = InsertWaypoint(FLIGHT_MOD, after, wp(i % 2 ? "HOTEL" : "BRAVO"));
        if (b == kNone) break;
        after = b;
    }
    expectConsistent(FLIGHT_MOD);
    ExecMod();
    drain();
    WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
    const uint8_t first = planLegByte(w.body.legs[SLOT_DEPARTURE], kLegFirstChild);
    const uint8_t last = planLegByte(w.body.legs[SLOT_DEPARTURE], kLegLastChild);
    ASSERT_EQ(w.body.next[first], last) << "two legs: the CA and the DF to ALPHA";
    ASSERT_LE(FlightRecordOf(FLIGHT_ACT).freeCount, 1);
    // The stored range now ends at the transition's leg (four legs, three free on reload).
    setPlanLegByte(w.body.legs[last], kLegProcPart, kProcPartThird);
    setPlanLegS16(w.body.legs[last], kLegProcSequence, 0);
    restartWithActive(w);
    const auto messages = take(TASK_MSG);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second & 0xFF, MSG_FP_DB_MISMATCH);
    EXPECT_EQ(planText(FLIGHT_ACT), ". .");
    const std::string mod = planText(FLIGHT_MOD);
    EXPECT_EQ(mod.substr(0, 7), "KDEP - ") << mod;
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(m->planRecord->legs[SLOT_DEPARTURE].format, FMT_EMPTY);
    ReleaseFlight(m);
    expectConsistent(FLIGHT_MOD);
}

// Random edits with procedures: departures, arrivals and approaches (from vectors too) inserted
// among waypoint inserts, deletes of any leg (procedure legs by their delete rule), alternates,
// direct-tos, activations, reversals and executions on real waypoints of the database; the lists
// hold after each, and the active plan saved and restored is the same plan.
TEST_F(FpProcDb, RandomEditsWithProceduresKeepTheListsWhole)
{
    const char* idents[] = {"KDEP", "KARR", "ALPHA", "BRAVO", "CHRLI", "DELTA", "ECHO", "FOXTR", "GOLF", "HOTEL"};
    const ProcData departures[] = {selection(PROC_DEPARTURE, "KDEP", "DEPA1", "RW09", "CHRLI"),
                                   selection(PROC_DEPARTURE, "KDEP", "DEPB2", "RW09", nullptr)};
    const ProcData arrival = selection(PROC_ARRIVAL, "KARR", "ARRA1", "RW27", "CHRLI");
    const ProcData approaches[] = {approach(0), approach(1), approach(2)};
    std::mt19937 rng(4321);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    // Any leg of a flight in plan order, children included.
    auto anyLeg = [&](uint8_t flight) {
        FlightRecord* f = GetFlight(flight);
        const PlanBody& p = *f->planRecord;
        std::vector<uint8_t> slots;
        for (uint8_t s = SLOT_ORIGIN; s < kPlanLegs && slots.size() < 300; s = p.next[s]) {
            slots.push_back(s);
            if (!IsContainerFormat(p.legs[s].format)) continue;
            for (uint8_t c = planLegByte(p.legs[s], kLegFirstChild); c < kPlanLegs && slots.size() < 300; c = p.next[c])
                slots.push_back(c);
        }
        ReleaseFlight(f);
        return slots[static_cast<size_t>(pick(static_cast<int>(slots.size())))];
    };
    auto revision = [] { return CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision; };
    auto endIs = [](uint8_t slot, const char* ident) {
        const PlanLeg& leg = FlightRecordOf(FLIGHT_MOD).planRecord->legs[slot];
        return leg.format != FMT_EMPTY && std::strncmp(leg.ident, ident, 4) == 0;
    };
    fullPlan();
    ActToMod();
    for (int step = 0; step < 1500; ++step) {
        const WaypointRef w = wp(idents[pick(10)]);
        const int op = pick(16);
        const std::string beforeOp = planText(FLIGHT_MOD);
        switch (op) {
        case 0: SetOrigin(FLIGHT_MOD, pick(2) ? wp("KDEP") : w); break;
        case 1: SetDestination(FLIGHT_MOD, pick(2) ? wp("KARR") : w); break;
        case 2: case 3: InsertWaypoint(FLIGHT_MOD, anyLeg(FLIGHT_MOD), w); break;
        case 4: case 5: DeleteFromFp(FLIGHT_MOD, anyLeg(FLIGHT_MOD)); break;
        // The pages offer the procedures of the plan's own airports.
        case 6: if (endIs(SLOT_ORIGIN, "KDEP") && LoadDepartureProc(nullptr, departures[pick(2)])) InsertDeparture(FLIGHT_MOD); break;
        case 7: if (endIs(SLOT_DEST, "KARR") && LoadArrivalProc(nullptr, arrival)) InsertArrival(FLIGHT_MOD); break;
        case 8: if (endIs(SLOT_DEST, "KARR") && LoadApproachProc(nullptr, approaches[pick(3)])) InsertApproach(FLIGHT_MOD); break;
        case 9: if (pick(4) == 0) LoadAlternate(FLIGHT_MOD, w); break;
        case 10: if (pick(6) == 0) ReverseFp(); break;
        case 11:   // the page edits a copy of the active plan again after executing
            if (pick(3) == 0) ExecMod();
            ActToMod();
            break;
        case 12: DirectToLeg(anyLeg(FLIGHT_ACT), 0, revision()); break;
        case 13: ActivateLeg(anyLeg(FLIGHT_ACT), 0, revision()); break;
        case 14: HoldAtLeg(anyLeg(FLIGHT_ACT), 0, revision(), 90, 4.0f, 0, 0); break;
        case 15: if (pick(3) == 0) DirectToWaypoint(w); else ActivateVtf(); break;
        }
        drain();
        for (uint8_t flight : {uint8_t(FLIGHT_ACT), uint8_t(FLIGHT_MOD)}) {
            FlightRecord* f = GetFlight(flight);
            const bool ok = FpPlanConsistent(f);
            const int count = CurrentNav(f).image.header.legCount;
            ReleaseFlight(f);
            ASSERT_TRUE(ok) << "step " << step << " op " << op << " flight " << int(flight) << " " << beforeOp << " -> "
                            << planText(flight);
            ASSERT_LE(count, kNavPlanLegs);
        }
        ASSERT_TRUE(scratchStackConsistent()) << "step " << step;
    }
    ExecMod();
    drain();
    // Every plan leg with its navigation leg (the leg flown before an active direct-to is the one
    // the aircraft was on, which a restart does not keep).
    const auto before = FpProcDbLegs(FLIGHT_ACT);
    CreateFlightSemaphores();
    start();
    EXPECT_EQ(FpProcDbLegs(FLIGHT_ACT), before);
    expectConsistent(FLIGHT_ACT);
}

}  // namespace

namespace {

// The sample database the build writes (build/sim/Database): a departure from Paine Field, the
// arrival and an approach at Seattle-Tacoma in one plan.
class FpProcSample : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        std::ifstream in(std::string(QOR_BINARY_DIR) + "/sim/Database/PNW.bin", std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image_.empty()) << "the build writes the sample database";
        navdbInstall(image_);
        start();
    }
    std::vector<uint8_t> image_;
};

TEST_F(FpProcSample, DepartureArrivalAndApproachFromTheSampleDatabase)
{
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("KPAE")), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("KSEA")), 1);
    auto found = [](ProcKind kind, const char* airport, const char* ident, const char* runway, const char* transition) {
        ProcData sel{};
        sel.kind = kind;
        sel.airportKey = wp(airport).key;
        std::strncpy(sel.identifier, ident, 16);
        std::strncpy(sel.runway, runway, 16);
        std::strncpy(sel.transition, transition, 16);
        ProcData out{};
        EXPECT_EQ(FindSelectProc(sel, &out), 1) << ident;
        return out;
    };
    ASSERT_EQ(LoadDepartureProc(nullptr, found(PROC_DEPARTURE, "KPAE", "PAINE2", "RW16R", "BLI")), 1);
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone);
    expectConsistent(FLIGHT_MOD);
    ASSERT_EQ(LoadArrivalProc(nullptr, found(PROC_ARRIVAL, "KSEA", "HAWKZ7", "RW16L", "BLI")), 1);
    ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone);
    expectConsistent(FLIGHT_MOD);
    // The ILS 16L from ALDER.
    const DbKey ksea = wp("KSEA").key;
    const uint8_t approaches = ProcGetApprs(ksea, 0, 0, nullptr, nullptr);
    uint8_t ils = kNone;
    for (uint8_t i = 0; i < approaches; ++i)
        if (std::string(ProcListProcedure(PROC_APPROACH, i)->approachName).rfind("ILS", 0) == 0) ils = i;
    ASSERT_NE(ils, kNone);
    uint8_t alder = kNone;
    ProcGetApprTrans(ils, 1, "ALDER", &alder);
    ASSERT_NE(alder, kNone);
    const ProcData approach = ProcGetProcData(PROC_APPROACH, ils, 0, alder, 0);
    ASSERT_EQ(LoadApproachProc(nullptr, approach), 1);
    ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
    expectConsistent(FLIGHT_MOD);
    StoreApproachSelection(FLIGHT_MOD, &approach);
    ExecMod();
    drain();
    // The procedures' path terminators in plan order, merged fixes flown once.
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    EXPECT_EQ(types, (std::vector<int32_t>{LEG_IF, LEG_CA, LEG_DF, LEG_TF, LEG_TF,                      // PAINE2.BLI
                                           LEG_TF, LEG_TF, LEG_TF, LEG_TF, LEG_TF,                      // HAWKZ7
                                           LEG_DSC, LEG_IF, LEG_TF, LEG_CF, LEG_CF, LEG_CA, LEG_DF, LEG_HM}));  // ILS 16L
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(CurrentNav(a).image.header.approachType, 1) << "flown with the GPS";
    EXPECT_EQ(a->runState->storedApproach[0], 8);
    const std::vector<uint8_t> stored(a->runState->storedApproach, a->runState->storedApproach + 32);
    ReleaseFlight(a);
    const std::string text = planText(FLIGHT_ACT);
    CreateFlightSemaphores();
    start();
    EXPECT_EQ(planText(FLIGHT_ACT), text);
    EXPECT_EQ(navTypes(FLIGHT_ACT), types);
    a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(std::vector<uint8_t>(a->runState->storedApproach, a->runState->storedApproach + 32), stored);
    ReleaseFlight(a);
    expectConsistent(FLIGHT_ACT);
}

// Where a fix of a navigation image lies from an airport, in nm.
float distanceFrom(const WaypointRef& airport, const uint8_t (&fix)[kWaypointRefSize])
{
    const WaypointRef w = NavFix(fix);
    float distance = 0;
    float bearing = 0;
    GeoDistBearing(airport.lat, airport.lon, w.lat, w.lon, distance, bearing);
    return distance;
}

// The sample's departures, each with every runway it is flown from: the loaded image starts at
// the runway threshold (the airport for a departure from every runway), where its first leg, a
// climb without a fix of its own, begins; every point the preview map is fitted to and every
// computed start lies near the airport (none at 0N 0E, some 6,700 nm away), and the departure reaches
// its transition's fix. Inserted into a plan from the airport it stays there too.
TEST_F(FpProcSample, EveryDepartureStartsAtItsRunwayNearItsAirport)
{
    struct Case {
        const char* airport;
        const char* departure;
        const char* runway;
        const char* transition;
        const char* reaches;
    };
    const Case cases[] = {
        {"KSEA", "SEA6", "RW16L", "OLM", "OLM"},      {"KSEA", "SEA6", "RW16C", "ELN", "ELN"},
        {"KSEA", "SEA6", "RW34R", "ELN", "ELN"},      {"KSEA", "SUMMA2", "RW16L", "TOLTA", "TOLTA"},
        {"KSEA", "SUMMA2", "RW16C", "MONTE", "MONTE"}, {"KSEA", "SUMMA2", "RW34R", "TOLTA", "TOLTA"},
        {"KSEA", "BANGR3", "ALL", "SEA", "SEA"},       {"KPAE", "PAINE2", "RW16R", "BLI", "BLI"},
        {"KPAE", "PAINE2", "RW34L", "BLI", "BLI"},     {"KPDX", "PORTL5", "RW10R", "BTG", "BTG"},
        {"KPDX", "PORTL5", "RW28L", "UBG", "UBG"},
    };
    constexpr float kNearNm = 200.0f;    // the farthest fix of these departures is under 100 nm out
    constexpr float kThresholdNm = 3.0f; // a runway's threshold from its airport's reference point
    for (const Case& c : cases) {
        const std::string what = std::string(c.airport) + " " + c.departure + " " + c.runway + " " + c.transition;
        const WaypointRef airport = wp(c.airport);
        ProcData sel{};
        sel.kind = PROC_DEPARTURE;
        sel.airportKey = airport.key;
        std::strncpy(sel.identifier, c.departure, sizeof sel.identifier - 1);
        std::strncpy(sel.runway, c.runway, sizeof sel.runway - 1);
        std::strncpy(sel.transition, c.transition, sizeof sel.transition - 1);
        ProcData found{};
        ASSERT_EQ(FindSelectProc(sel, &found), 1) << what;
        found.kind = PROC_DEPARTURE;
        NavPlanImage preview{};
        ASSERT_EQ(LoadDepartureProc(&preview, found), 1) << what;
        const int count = preview.header.legCount;
        ASSERT_GE(count, 2) << what;
        const NavLeg& start = preview.legs[0];
        EXPECT_EQ(start.type, LEG_IF) << what;
        EXPECT_STREQ(NavFix(start.to).ident, c.runway) << what;
        Semicircle lat = airport.lat;
        Semicircle lon = airport.lon;
        int16_t course = 0;
        GetRunwayLatLon(airport.key, c.runway, &lat, &lon, &course);
        EXPECT_EQ(NavFix(start.to).lat, lat) << what;
        EXPECT_EQ(NavFix(start.to).lon, lon) << what;
        EXPECT_LT(distanceFrom(airport, start.to), kThresholdNm) << what;
        EXPECT_LT(distanceFrom(airport, start.from), kThresholdNm) << what << ": the start the map is fitted to";
        bool reached = false;
        for (int i = 0; i < count; ++i) {
            const NavLeg& L = preview.legs[i];
            EXPECT_LT(distanceFrom(airport, L.to), kNearNm) << what << ": leg " << i << " ends near the airport";
            EXPECT_LT(distanceFrom(airport, L.from), kNearNm) << what << ": leg " << i << " starts near the airport";
            const std::string ident(NavFix(L.to).ident, strnlen(NavFix(L.to).ident, kWptIdentSize));
            reached = reached || ident.substr(0, ident.find(' ')) == c.reaches;
        }
        EXPECT_TRUE(reached) << what;

        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, airport), 0) << what;
        ASSERT_EQ(SetDestination(FLIGHT_MOD, airport), 1) << what;
        ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone) << what;
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        const NavPlanImage& planned = CurrentNav(m).image;
        EXPECT_EQ(NavFix(planned.legs[0].to).key, airport.key) << what << ": the plan starts at its origin";
        for (int i = 0; i < planned.header.legCount; ++i) {
            if (planned.legs[i].type == LEG_DSC) continue;
            EXPECT_LT(distanceFrom(airport, planned.legs[i].to), kNearNm) << what << ": plan leg " << i;
            EXPECT_LT(distanceFrom(airport, planned.legs[i].from), kNearNm) << what << ": plan leg " << i;
        }
        ReleaseFlight(m);
        drain();
    }
}

}  // namespace

namespace {

// Every procedure of the sample database, with every runway and transition it offers, inserted
// into a plan between its airport as origin and destination: the lists hold, and the plan record
// reloads to the same legs without a mismatch.
TEST_F(FpProcSample, EveryProcedureOfTheSampleInsertsAndReloads)
{
    int inserted = 0;
    auto check = [&](const ProcData& data, const char* airport) {
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp(airport)), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, wp(airport)), 1);
        const std::string what = std::string(airport) + " " + std::to_string(data.kind) + " " +
                                 std::string(data.identifier, strnlen(data.identifier, 6)) + " " + data.runway + " " + data.transition;
        uint8_t result = kNone;
        if (data.kind == PROC_DEPARTURE) {
            ASSERT_EQ(LoadDepartureProc(nullptr, data), 1) << what;
            result = InsertDeparture(FLIGHT_MOD);
        } else if (data.kind == PROC_ARRIVAL) {
            ASSERT_EQ(LoadArrivalProc(nullptr, data), 1) << what;
            result = InsertArrival(FLIGHT_MOD);
        } else {
            ASSERT_EQ(LoadApproachProc(nullptr, data), 1) << what;
            result = InsertApproach(FLIGHT_MOD);
        }
        ASSERT_NE(result, kNone) << what;
        ++inserted;
        expectConsistent(FLIGHT_MOD);
        const std::vector<std::vector<int>> planned = FpProcDbLegs(FLIGHT_MOD);
        FlightRecord* r = GetFlight(FLIGHT_REM);
        std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &WorkingPlanRecord(FLIGHT_MOD), sizeof(WorkingPlan));
        WorkingPlanRecord(FLIGHT_REM).run.activeLeg = kNone;
        EXPECT_EQ(LoadFlight(r, 0), 0) << what;
        ReleaseFlight(r);
        EXPECT_EQ(FpProcDbLegs(FLIGHT_REM), planned) << what;
        expectConsistent(FLIGHT_REM);
        drain();
    };
    for (const char* airport : {"KSEA", "KBFI", "KPAE", "KOLM", "KPDX"}) {
        const DbKey key = wp(airport).key;
        const uint8_t runways = ProcGetSIDRwy(key, 0, nullptr, nullptr);
        for (uint8_t rw = 0; rw < runways; ++rw) {
            uint8_t unused = 0;
            const uint8_t deps = ProcGetSIDs(rw, nullptr, &unused, &unused, 0);
            for (uint8_t d = 0; d < deps; ++d) {
                const uint8_t trans = ProcGetSIDTrans(rw, d, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < std::max<uint8_t>(trans, 1); ++t) {
                    check(ProcGetProcData(PROC_DEPARTURE, d, rw, t, 0), airport);
                    ProcGetSIDRwy(key, 0, nullptr, nullptr);
                    ProcGetSIDs(rw, nullptr, &unused, &unused, 0);
                    ProcGetSIDTrans(rw, d, 0, nullptr, nullptr);
                }
            }
            ProcGetSIDRwy(key, 0, nullptr, nullptr);
        }
        const uint8_t arrivals = ProcGetSTARs(key, 0, nullptr, nullptr);
        for (uint8_t a = 0; a < arrivals; ++a) {
            const uint8_t rws = ProcGetSTARRwy(a, 0, nullptr, nullptr);
            const uint8_t trans = ProcGetSTARtrans(a, 0, nullptr, nullptr);
            for (uint8_t rw = 0; rw < std::max<uint8_t>(rws, 1); ++rw) {
                for (uint8_t t = 0; t < std::max<uint8_t>(trans, 1); ++t) {
                    check(ProcGetProcData(PROC_ARRIVAL, a, rw, t, 0), airport);
                    ProcGetSTARs(key, 0, nullptr, nullptr);
                    ProcGetSTARRwy(a, 0, nullptr, nullptr);
                    ProcGetSTARtrans(a, 0, nullptr, nullptr);
                }
            }
        }
        const uint8_t approaches = ProcGetApprs(key, 0, 0, nullptr, nullptr);
        for (uint8_t p = 0; p < approaches; ++p) {
            const uint8_t trans = ProcGetApprTrans(p, 0, nullptr, nullptr);
            for (uint8_t t = 0; t < trans; ++t) {
                check(ProcGetProcData(PROC_APPROACH, p, 0, t, 0), airport);
                ProcGetApprs(key, 0, 0, nullptr, nullptr);
                ProcGetApprTrans(p, 0, nullptr, nullptr);
            }
        }
    }
    EXPECT_GT(inserted, 20);
}

}  // namespace
