// Navigation legs, editing, direct-to and leg activation of the flight-plan manager, and a
// random-edit property run over the lists' invariant.
#include "fp_fixture.h"
#include "fp_plan.h"

#include <random>

#include "geo.h"
#include "gps.h"

namespace {

// Drives the flight-plan manager through its edit, execute and activation calls, then checks what
// they leave behind: the linked slot lists, the built navigation legs and the signals queued to
// other tasks. plan() builds a route in FLIGHT_MOD and by default executes it into FLIGHT_ACT,
// where tests read the results back between GetFlight and ReleaseFlight. It drains the queues at
// its end, so a later take() sees what the tested calls sent and not the setup. Leg activation is
// guarded by a revision, which revision() reads from the current navigation image just before use.
class FpNav : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
    }
    // MOD: origin, the waypoints, destination; discontinuities removed; then made active.
    void plan(std::initializer_list<const char*> idents, bool activate = true)
    {
        std::vector<const char*> v(idents);
        // A fatal assertion in this helper returns from the helper alone; the calling test still
        // goes on with whatever plan was built so far.
        ASSERT_GE(v.size(), 2u);
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp(v.front())), 0);
        // SetOrigin answers 0 and SetDestination answers 1 here, so the results cannot be read as
        // one common success flag.
        ASSERT_EQ(SetDestination(FLIGHT_MOD, wp(v.back())), 1);
        uint8_t after = SLOT_ORIGIN;
        // Both ends are set already, so only the inner waypoints are inserted: four idents give i
        // = 1 and 2, and two idents give no pass at all.
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            // The returned slot becomes the next insertion point, which keeps the waypoints in the
            // order given.
            after = InsertWaypoint(FLIGHT_MOD, after, wp(v[i]));
            ASSERT_NE(after, kNone);
            expectConsistent(FLIGHT_MOD);
        }
        // This has to come before ExecMod, because the active plan takes over the modified plan as
        // it stands.
        removeDiscos(FLIGHT_MOD);
        if (activate) ExecMod();
        drain();
    }
    void removeDiscos(uint8_t flight) { fpRemoveDiscontinuities(flight); }
    // ActivateLeg and DirectToLeg refuse a revision that is not the current one. An edit or
    // activation can change it, so read it again rather than keep an old value.
    uint8_t revision()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const uint8_t r = CurrentNav(a).image.header.revision;
        ReleaseFlight(a);
        return r;
    }
    // Lists the fix names of the current image in flying order. A leg without a fix, such as a
    // break, adds an empty string, so positions in the result match leg indices.
    std::vector<std::string> navIdents(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        std::vector<std::string> out;
        const NavPlanImage& img = CurrentNav(f).image;
        for (int i = 0; i < img.header.legCount; ++i) {
            WaypointRef w;
            // The leg holds its fix as raw storage, hence the copy into a real WaypointRef instead
            // of a cast.
            std::memcpy(&w, img.legs[i].to, sizeof w);
            // The ident may fill its field without a terminator, so the length is bounded at 7.
            // The next line cuts at the first blank; without a blank, find gives npos and the
            // whole ident stays.
            std::string id(w.ident, strnlen(w.ident, 7));
            out.push_back(id.substr(0, id.find(' ')));
        }
        ReleaseFlight(f);
        return out;
    }
    // Returns an index into the image's legs, not a plan slot. It is signed because -1 means that
    // no leg is active.
    int16_t activeNav(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        const int16_t a = CurrentNav(f).image.header.activeLeg;
        ReleaseFlight(f);
        return a;
    }
};

TEST_F(FpNav, PlainPlanIsAnInitialFixFollowedByTrackLegsEnRoute)
{
    plan({"AAAA", "WPA", "WPB", "BBBB"});
    EXPECT_EQ(navTypes(FLIGHT_ACT), (std::vector<int32_t>{LEG_IF, LEG_TF, LEG_TF, LEG_TF}));
    EXPECT_EQ(navIdents(FLIGHT_ACT), (std::vector<std::string>{"AAAA", "WPA", "WPB", "BBBB"}));
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CurrentNav(a).image.legs[i].phase, PHASE_ENR);
    // Executing a plan does not by itself activate a leg when no position is near the origin.
    EXPECT_EQ(CurrentNav(a).image.header.activeLeg, -1);
    ReleaseFlight(a);
    expectConsistent(FLIGHT_ACT);
}

TEST_F(FpNav, DiscontinuityBreaksTheSequenceAndTheSameFixTwiceIsOneLeg)
{
    plan({"AAAA", "BBBB"}, false);
    // plan() has removed the discontinuity, so the two ends are set again on a cleared plan to get
    // it back.
    ClearModFp();
    SetOrigin(FLIGHT_MOD, wp("AAAA"));
    SetDestination(FLIGHT_MOD, wp("BBBB"));
    // After the break the sequence cannot continue as a track, so the destination starts again as
    // an initial fix.
    EXPECT_EQ(navTypes(FLIGHT_MOD), (std::vector<int32_t>{LEG_IF, LEG_DSC, LEG_IF}));
    // Inserting the fix the leg before already ends at inserts nothing.
    EXPECT_EQ(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("AAAA")), SLOT_ORIGIN);
    // Two slots at one fix (as a reload can leave them) give one navigation leg.
    const uint8_t w1 = InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("WPA"));
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    // InsertWaypoint refuses a repeated fix, so the second slot is taken from the free list and
    // linked by hand.
    const uint8_t w2 = PopFreeLeg(m);
    PlanBody& p = *m->planRecord;
    p.legs[w2] = p.legs[w1];
    // The old successor is saved before next[w1] is overwritten. Four links then change, two
    // forward and two back; leaving one out would break the list for FpPlanConsistent.
    const uint8_t after = p.next[w1];
    p.next[w1] = w2;
    p.prev[w2] = w1;
    p.next[w2] = after;
    p.prev[after] = w2;
    // The new slot's own leg is built first, then BuildNavFp assembles the sequence from the
    // slots.
    BuildNavLeg(m, w2, wp("WPA").key);
    BuildNavFp(m);
    EXPECT_EQ(CurrentNav(m).image.header.legCount, 4);   // AAAA WPA dsc BBBB
    // A uiToNav value at or above legCount marks a slot that has no leg of its own in the image.
    EXPECT_GE(CurrentNav(m).uiToNav[w2], CurrentNav(m).image.header.legCount);
    EXPECT_TRUE(FpPlanConsistent(m));
    ReleaseFlight(m);
}

TEST_F(FpNav, EmptyPlanKeepsItsBufferAndHasNoLegs)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const uint8_t cur = a->curNav;
    BuildNavFp(a);
    // Rebuilding an empty plan must not switch between the two navigation buffers.
    EXPECT_EQ(a->curNav, cur);
    EXPECT_EQ(CurrentNav(a).image.header.legCount, 0);
    EXPECT_EQ(CurrentNav(a).image.header.activeLeg, -1);
    ReleaseFlight(a);
}

TEST_F(FpNav, WithinFiveMilesOfTheOriginTheOriginBecomesActive)
{
    // UpdateCommonData is given only the record's id and works on the registered addresses, so
    // both structures are static and outlive the test body.
    static GpsData owner{};
    static GpsData shared{};
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, &owner, &shared, sizeof owner, 0), 1);
    const WaypointRef origin = wp("AAAA");
    owner.positionValid = 1;
    owner.fixValid = 1;
    // With the longitude equal to the origin's, the distance comes from latitude alone, where one
    // minute of arc is one nautical mile.
    owner.longitude = origin.lon;
    for (const auto& [nm, active] : std::vector<std::pair<double, bool>>{{5.1, false}, {4.9, true}}) {
        // Angles are stored with 180 degrees as 2^31. For 5.1 NM that is 0.085 degrees, or about
        // 1014089 units; 4.9 NM gives about 974321. The two cases lie on either side of the
        // five-mile limit.
        owner.latitude = origin.lat + static_cast<int32_t>(nm / 60.0 / 180.0 * 2147483648.0);
        UpdateCommonData(CDTS_GPS);
        // The plan is built after the position update, because it is building and executing it
        // that decides whether the origin becomes active.
        plan({"AAAA", "WPA", "BBBB"});
        EXPECT_EQ(activeNav(FLIGHT_ACT) == 0, active) << nm;
    }
}

TEST_F(FpNav, APowerOnForgetsTheLastSessionsPosition)
{
    static GpsData owner{};
    static GpsData shared{};
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, &owner, &shared, sizeof owner, 0), 1);
    owner.positionValid = 1;
    owner.latitude = wp("AAAA").lat;
    UpdateCommonData(CDTS_GPS);
    PathPosition position;
    FpReadPosition(position);
    // Proves that a valid position was there to forget; otherwise the checks below could pass
    // without testing anything.
    ASSERT_EQ(position.valid, 1);
    // The next power-on: the shared records start unregistered until their producers run again.
    InitCommonData();
    FpNavInitCopies();
    // The variable still holds the valid fix from the first read, so the zeros expected below must
    // be written by this call.
    FpReadPosition(position);
    EXPECT_EQ(position.valid, 0) << "a fix of the last session taken as the aircraft's position";
    EXPECT_EQ(position.latitude, 0);
}

TEST_F(FpNav, ApproachTypeFromTheApproachCode)
{
    struct Case {
        uint8_t code[4];
        int32_t type;
    };
    // Code 9 is the one that needs the fourth byte: with bit 0x20 set the type is 1, without it 4.
    // Codes 7 and 8 share type 5.
    for (const Case& c : {Case{{1, 0, 0, 0}, 1}, Case{{9, 0, 0, 0x20}, 1}, Case{{9, 0, 0, 0}, 4},
                          Case{{7, 0, 0, 0}, 5}, Case{{8, 0, 0, 0}, 5}, Case{{4, 0, 0, 0}, 6}, Case{{2, 0, 0, 0}, 7}})
        EXPECT_EQ(ApproachNavType(c.code), c.type) << int(c.code[0]);
}

TEST_F(FpNav, EditsKeepThePlanAndSignalTheActivePlan)
{
    plan({"AAAA", "WPA", "WPB", "BBBB"});
    ActToMod();
    EXPECT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA WPB BBBB") << "the same origin changes nothing";
    EXPECT_EQ(ReverseFp(), 1);
    EXPECT_EQ(planText(FLIGHT_MOD), "BBBB WPB WPA AAAA");
    expectConsistent(FLIGHT_MOD);
    ExecMod();
    // The queues were drained by plan(), so an exact match also shows that copying, the unchanged
    // origin and the reversal sent nothing to this task.
    EXPECT_EQ(take(TASK_NAVEXE), (std::vector<std::pair<int32_t, int32_t>>{{SIG_ACTIVE_PLAN_CHANGED, 0}}));
    EXPECT_EQ(take(TASK_PLAN), (std::vector<std::pair<int32_t, int32_t>>{{SIG_FP_CHANGED, 1}}));
    EXPECT_EQ(FlightRecordOf(FLIGHT_MOD).planRecord->legs[SLOT_ORIGIN].format, FMT_EMPTY)
        << "the modified plan is gone once executed";
    EXPECT_EQ(navIdents(FLIGHT_ACT), (std::vector<std::string>{"BBBB", "WPB", "WPA", "AAAA"}));
}

TEST_F(FpNav, InsertNeedsTwoFreeLegs)
{
    plan({"AAAA", "BBBB"}, false);
    // Cycling through eight different idents keeps neighbouring fixes distinct, so the rule
    // against inserting the same fix twice never returns the old slot and inflates the count.
    const char* idents[] = {"WPA", "WPB", "WPC", "WPD", "WPE", "WPF", "WPG", "WPH"};
    uint8_t after = SLOT_ORIGIN;
    int inserted = 0;
    // The limit of 200 only stops a plan that never fills; the expected way out is the refusal
    // below.
    for (int i = 0; i < 200; ++i) {
        const uint8_t r = InsertWaypoint(FLIGHT_MOD, after, wp(idents[i % 8]));
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        const uint8_t freeLegs = m->freeCount;
        ReleaseFlight(m);
        if (r == kNone) {
            // A refusal is right only when fewer than two legs are free. One free leg is not
            // enough for an insertion.
            EXPECT_LT(freeLegs, 2);
            break;
        }
        after = r;
        ++inserted;
    }
    // Guards against a refusal that comes too early, for example when earlier edits have leaked
    // legs from the free list.
    EXPECT_GE(inserted, 140);
    expectConsistent(FLIGHT_MOD);
    EXPECT_LE(CurrentNav(&FlightRecordOf(FLIGHT_MOD)).image.header.legCount, kNavPlanLegs);
}

TEST_F(FpNav, DirectToAWaypointOffThePlanFliesDirectAndBreaksAfterIt)
{
    // With no plan at all the break starts from a cleared leg.
    EXPECT_EQ(DirectToWaypoint(wp("CCCC")), SLOT_DIRECT);
    EXPECT_EQ(navTypes(FLIGHT_ACT), (std::vector<int32_t>{LEG_IF, LEG_DF, LEG_BK}));
    EXPECT_EQ(navIdents(FLIGHT_ACT)[2], "");
    // Leg 0 is the initial fix from which the direct course starts, so the direct leg itself is
    // number 1.
    EXPECT_EQ(activeNav(FLIGHT_ACT), 1);
    EXPECT_EQ(take(TASK_NAVEXE), (std::vector<std::pair<int32_t, int32_t>>{{SIG_ACTIVE_PLAN_CHANGED, 0}}));
    EXPECT_EQ(take(TASK_PLAN), (std::vector<std::pair<int32_t, int32_t>>{{SIG_FP_CHANGED, 60}}));

    plan({"AAAA", "WPA", "WPB", "BBBB"});
    const uint8_t wpa = slotOf(FLIGHT_ACT, "WPA");
    // Gives the plan an active leg, so that the off-plan direct-to has a place to resume.
    ASSERT_EQ(ActivateLeg(wpa, 0, revision()), wpa);
    EXPECT_EQ(DirectToWaypoint(wp("CCCC")), SLOT_DIRECT);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->runState->directInPlan, 0);
    EXPECT_EQ(a->runState->activeLeg, SLOT_DIRECT);
    EXPECT_EQ(a->planRecord->next[SLOT_DIRECT], wpa) << "the plan resumes at the leg that was active";
    ReleaseFlight(a);
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    const int16_t df = activeNav(FLIGHT_ACT);
    // Stops the test before types[df] is read with -1 when nothing is active.
    ASSERT_GE(df, 1);
    EXPECT_EQ(types[df], LEG_DF);
    EXPECT_EQ(types[df + 1], LEG_BK);
    EXPECT_EQ(navIdents(FLIGHT_ACT)[df], "CCCC");
    expectConsistent(FLIGHT_ACT);
    uint8_t slot = 0;
    WaypointRef target{};
    // The target is filled in although the slot is kNone: a fix off the plan has no slot for a
    // page to highlight.
    EXPECT_EQ(GetActiveTarget(&slot, &target), 0);
    EXPECT_EQ(slot, kNone);
    EXPECT_EQ(target.key, wp("CCCC").key);
}

TEST_F(FpNav, DirectToALegNeedsTheRevisionThePageShowed)
{
    plan({"AAAA", "WPA", "WPB", "BBBB"});
    const uint8_t wpb = slotOf(FLIGHT_ACT, "WPB");
    const uint8_t rev = revision();
    // The cast back to a byte matters at the ends of the range: 255 + 1 has to wrap to 0, as the
    // revision itself is a byte.
    EXPECT_EQ(DirectToLeg(wpb, 0, static_cast<uint8_t>(rev + 1)), kNone);
    EXPECT_EQ(ActivateLeg(wpb, 0, static_cast<uint8_t>(rev - 1)), kNone);
    // The same revision is still accepted, so the two refused calls have not changed it.
    EXPECT_EQ(DirectToLeg(wpb, 0, rev), SLOT_DIRECT);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->runState->directInPlan, 1);
    EXPECT_EQ(a->planRecord->next[SLOT_DIRECT], wpb);
    ReleaseFlight(a);
    EXPECT_EQ(navTypes(FLIGHT_ACT)[activeNav(FLIGHT_ACT)], LEG_DF);
    // A waypoint of the plan becomes an in-plan direct-to to its leg.
    EXPECT_EQ(DirectToWaypoint(wp("WPA")), SLOT_DIRECT);
    const uint8_t wpa = slotOf(FLIGHT_ACT, "WPA");
    a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->runState->directInPlan, 1);
    EXPECT_EQ(a->planRecord->next[SLOT_DIRECT], wpa);
    ReleaseFlight(a);
    expectConsistent(FLIGHT_ACT);
    expectConsistent(FLIGHT_MOD);
}

// ACT with a departure [CA, DF WPA] and an approach [IF WPC, TF WPD (final approach fix), TF WPE]
// before BBBB, built by hand as the procedure loaders would leave them.
class FpProcedures : public FpNav {
protected:
    void SetUp() override
    {
        FpNav::SetUp();
        plan({"AAAA", "WPB", "BBBB"});
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        PlanBody& p = *a->planRecord;
        // Appends a leg to a procedure container, with its plan slot and its navigation leg. A
        // prev of kNone makes it the first child; otherwise it is linked behind prev. Children
        // have to be added in flying order.
        auto child = [&](uint8_t container, uint8_t prev, const char* ident, int32_t type, uint16_t flags2) {
            const uint8_t c = PopFreeLeg(a);
            p.legs[c] = PlanLeg{};
            p.legs[c].format = FMT_PRLEG;
            p.parent[c] = container;
            p.prev[c] = prev;
            p.next[c] = kNone;
            if (prev != kNone) p.next[prev] = c;
            else setPlanLegByte(p.legs[container], kLegFirstChild, c);
            // Rewritten on each append, so after the final call it names the true last child.
            setPlanLegByte(p.legs[container], kLegLastChild, c);
            NavLeg& L = NavLegOf(a, c);
            // A slot from the free list may still carry the navigation leg of its former use, so
            // it is cleared before the fields are set.
            std::memset(&L, 0, sizeof L);
            // A null ident leaves the fix zeroed, as for the CA leg, which ends at an altitude and
            // not at a waypoint.
            if (ident) {
                const WaypointRef w = wp(ident);
                std::memcpy(L.to, &w, sizeof w);
            }
            L.type = type;
            L.builtFlags2 = flags2;
            L.phase = container == SLOT_APPROACH ? PHASE_APR : PHASE_DP;
            L.built = 1;
            return c;
        };
        // Links a fixed container slot into the top-level list behind the given slot. The
        // successor is read before the link is overwritten, and the container gets no parent.
        auto container = [&](uint8_t slot, uint8_t format, uint8_t after) {
            p.legs[slot] = PlanLeg{};
            p.legs[slot].format = format;
            const uint8_t n = p.next[after];
            p.next[after] = slot;
            p.prev[slot] = after;
            p.next[slot] = n;
            p.prev[n] = slot;
            p.parent[slot] = kNone;
        };
        container(SLOT_DEPARTURE, FMT_DPART, SLOT_ORIGIN);
        ca_ = child(SLOT_DEPARTURE, kNone, nullptr, LEG_CA, 0);
        child(SLOT_DEPARTURE, ca_, "WPA", LEG_DF, 0);
        // Taking the slot before the destination gives the top-level order origin, departure, WPB,
        // approach, destination.
        container(SLOT_APPROACH, FMT_APRCH, p.prev[SLOT_DEST]);
        const uint8_t c1 = child(SLOT_APPROACH, kNone, "WPC", LEG_IF, 1u << 3);
        faf_ = child(SLOT_APPROACH, c1, "WPD", LEG_TF, 1u << 4);
        child(SLOT_APPROACH, faf_, "WPE", LEG_TF, 1u << 2);
        const uint8_t code[4] = {9, 0, 0, 0};
        // The approach code sits at a byte offset inside the leg. {9, 0, 0, 0} is the case that
        // ApproachNavType maps to type 4, which ApproachEndsTheSequenceAndSetsItsType expects in
        // the header.
        std::memcpy(reinterpret_cast<uint8_t*>(&p.legs[SLOT_APPROACH]) + kLegApproachCode, code, 4);
        // The containers are built after their children are linked, and before BuildNavFp puts the
        // whole sequence together.
        BuildNavLeg(a, SLOT_DEPARTURE, 0);
        BuildNavLeg(a, SLOT_APPROACH, 0);
        BuildNavFp(a);
        EXPECT_TRUE(FpPlanConsistent(a));
        ReleaseFlight(a);
    }
    uint8_t ca_ = kNone;
    uint8_t faf_ = kNone;
};

TEST_F(FpProcedures, ApproachEndsTheSequenceAndSetsItsType)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const NavPlanHeader& h = CurrentNav(a).image.header;
    EXPECT_EQ(h.approachType, 4);
    EXPECT_GE(CurrentNav(a).uiToNav[SLOT_DEST], h.legCount) << "the destination is not flown after an approach";
    EXPECT_EQ(CurrentNav(a).image.legs[h.finalApproachLeg].type, LEG_TF);
    // The missed approach starts at the leg right after the final approach fix, here the leg to
    // WPE.
    EXPECT_EQ(h.finalApproachLeg + 1, h.missedApproachLeg);
    ReleaseFlight(a);
    EXPECT_EQ(navIdents(FLIGHT_ACT).back(), "WPE");
}

TEST_F(FpProcedures, ActivationRules)
{
    const uint8_t rev = revision();
    EXPECT_EQ(ActivateLeg(SLOT_APPROACH, 0, rev), kNone) << "a container";
    // The slot behind the CA leg is the DF leg to WPA, a child that the top-level list does not
    // show.
    const uint8_t df = FlightRecordOf(FLIGHT_ACT).planRecord->next[ca_];
    EXPECT_EQ(ActivateLeg(df, 0, rev), kNone) << "a DF leg cannot be activated";
    EXPECT_EQ(ActivateLeg(ca_, 0, rev), ca_) << "the first leg of the departure can";
    // The activation above may have rebuilt the image, so the revision is read again instead of
    // reusing rev.
    EXPECT_EQ(ActivateLeg(slotOf(FLIGHT_ACT, "WPB"), 0, revision()), slotOf(FLIGHT_ACT, "WPB"));
    expectConsistent(FLIGHT_ACT);
}

TEST_F(FpProcedures, VectorsToFinalFliesToTheFinalApproachFix)
{
    EXPECT_EQ(ActivateVtf(), SLOT_DIRECT);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->planRecord->legs[SLOT_DIRECT].format, FMT_VTF);
    // The plan continues at the final approach fix, so the earlier approach leg to WPC is skipped.
    EXPECT_EQ(a->planRecord->next[SLOT_DIRECT], faf_);
    EXPECT_EQ(a->runState->activeLeg, SLOT_DIRECT);
    const NavLeg& d = CurrentNav(a).image.legs[CurrentNav(a).image.header.activeLeg];
    EXPECT_EQ(d.type, LEG_CF);
    EXPECT_EQ(d.legDistance, 3000);
    EXPECT_TRUE(FpPlanConsistent(a));
    ReleaseFlight(a);
}

TEST_F(FpNav, NoVectorsToFinalWithoutAnApproach)
{
    plan({"AAAA", "WPA", "BBBB"});
    EXPECT_EQ(ActivateVtf(), kNone);
}

// Thousands of random edits on the sample waypoints keep the lists whole, and the active plan
// saved and restored is the same plan.
TEST_F(FpNav, RandomEditsKeepTheListsWhole)
{
    const char* idents[] = {"AAAA", "BBBB", "CCCC", "WPA", "WPB", "WPC", "WPD", "WPE", "WPF", "WPG", "WPH"};
    // The seed is fixed and mt19937 is fully specified by the standard. With a plain remainder
    // instead of a library distribution, a failing step number can be reproduced anywhere.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    // Picks a random slot of the top-level list, ends and containers included. The origin is
    // collected first, so the list is never empty and pick() does not divide by zero.
    auto anySlot = [&](uint8_t flight) {
        FlightRecord* f = GetFlight(flight);
        std::vector<uint8_t> slots;
        // The walk ends at the first index outside the leg table. The cap of 200 stops it if a
        // broken list runs in a circle.
        for (uint8_t s = SLOT_ORIGIN; s < kPlanLegs && slots.size() < 200; s = f->planRecord->next[s]) slots.push_back(s);
        ReleaseFlight(f);
        return slots[static_cast<size_t>(pick(static_cast<int>(slots.size())))];
    };
    for (int step = 0; step < 3000; ++step) {
        const WaypointRef w = wp(idents[pick(11)]);
        const int op = pick(10);
        // Kept for the failure message, which shows the modified plan before and after the step
        // that broke it.
        const std::string beforeOp = planText(FLIGHT_MOD);
        switch (op) {
        case 0: SetOrigin(FLIGHT_MOD, w); break;
        case 1: SetDestination(FLIGHT_MOD, w); break;
        // Insertion has two of the ten cases so that plans grow; a reversal comes about once in 40
        // steps and an execution about once in 30.
        case 2: case 3: InsertWaypoint(FLIGHT_MOD, anySlot(FLIGHT_MOD), w); break;
        case 4: DeleteFromFp(FLIGHT_MOD, anySlot(FLIGHT_MOD)); break;
        case 5: if (pick(4) == 0) ReverseFp(); break;
        case 6: if (pick(3) == 0) ExecMod(); else ActToMod(); break;
        case 7: DirectToWaypoint(w); break;
        // The current revision is passed, so a refusal depends on the chosen slot and not on an
        // outdated page.
        case 8: ActivateLeg(anySlot(FLIGHT_ACT), 0, revision()); break;
        case 9: DirectToLeg(anySlot(FLIGHT_ACT), 0, revision()); break;
        }
        // Empties the signal queues after each step, so they do not fill up over 3000 steps.
        drain();
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        ASSERT_TRUE(FpPlanConsistent(a)) << "step " << step << " op " << op;
        ASSERT_LE(CurrentNav(a).image.header.legCount, kNavPlanLegs);
        ReleaseFlight(a);
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        const bool ok = FpPlanConsistent(m);
        // Released before the assertion, since a failing one leaves the test at once.
        ReleaseFlight(m);
        ASSERT_TRUE(ok) << "step " << step << " op " << op << " " << beforeOp << " -> " << planText(FLIGHT_MOD);
    }
    ExecMod();
    drain();
    const std::string before = planText(FLIGHT_ACT);
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    // Creating the semaphores and running start() again stands for a restart. The text and the leg
    // types are compared because the navigation legs must match as well as the plan.
    CreateFlightSemaphores();
    start();
    EXPECT_EQ(planText(FLIGHT_ACT), before);
    EXPECT_EQ(navTypes(FLIGHT_ACT), types);
}

}  // namespace

namespace {

// GeoDistBearing gives the bearing in radians; 57.29578 is 180 divided by pi. The bearing pointer
// may be null when only the distance is wanted.
float distanceNm(const WaypointRef& a, const WaypointRef& b, float* bearingDeg = nullptr)
{
    float d = 0;
    float brg = 0;
    GeoDistBearing(a.lat, a.lon, b.lat, b.lon, d, brg);
    if (bearingDeg) *bearingDeg = brg * 57.29578f;
    return d;
}

TEST_F(FpNav, ParallelTrackOffsetsTheLegsOnTheTurnBisectors)
{
    plan({"AAAA", "WPD", "WPE", "WPS", "BBBB"});
    const uint8_t wpd = slotOf(FLIGHT_ACT, "WPD");
    ASSERT_EQ(ActivateLeg(wpd, 0, revision()), wpd);
    drain();
    // The count of the plain route, compared later with the offset image and again after
    // cancelling.
    const uint8_t before = CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.legCount;
    ASSERT_EQ(SetPtkOffset(2), 1);
    EXPECT_EQ(GetPtkOffset(), 2);
    EXPECT_EQ(take(TASK_PARTRK), (std::vector<std::pair<int32_t, int32_t>>{{SIG_PTK_STATE, 1}}));
    EXPECT_EQ(take(TASK_CDI), (std::vector<std::pair<int32_t, int32_t>>{{SIG_CDI_PTK_STATE, 1}}));
    EXPECT_EQ(take(TASK_NAVEXE).size(), 1u);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const NavPlanImage& img = CurrentNav(a).image;
    EXPECT_EQ(img.header.legCount, before + 1);
    WaypointRef abeam, turn;
    // The fixes are copied out before the release, because the image belongs to the flight record.
    std::memcpy(&abeam, img.legs[1].to, sizeof abeam);
    std::memcpy(&turn, img.legs[2].to, sizeof turn);
    ReleaseFlight(a);
    float brg = 0;
    // Straight on at WPD: 2 NM abeam on the right (south of an eastbound course).
    EXPECT_NEAR(distanceNm(wp("WPD"), abeam, &brg), 2.0f, 0.02f);
    EXPECT_NEAR(brg, 180.0f, 1.0f);
    EXPECT_EQ(std::string(abeam.ident).substr(0, 4), "pWPD");
    EXPECT_EQ(abeam.type, 31);
    // A right turn of 90 degrees at WPE: inside, on the bisector, 2 / sin 45 = 2.83 NM out.
    EXPECT_NEAR(distanceNm(wp("WPE"), turn, &brg), 2.83f, 0.03f);
    // The course turns from east to south, so the point must lie 2 NM south of the first leg and 2
    // NM west of the second. That is south-west of WPE, bearing 225, at the square root of 8, or
    // 2.83 NM.
    EXPECT_NEAR(brg, 225.0f, 1.5f);
    // The same offset again sends nothing.
    EXPECT_EQ(SetPtkOffset(2), 1);
    EXPECT_TRUE(take(TASK_PARTRK).empty());
    // Cancelling brings back the route with a new announcement.
    CancelPtkActive();
    EXPECT_EQ(GetPtkOffset(), 0);
    EXPECT_EQ(take(TASK_CDI), (std::vector<std::pair<int32_t, int32_t>>{{SIG_CDI_PTK_STATE, 0}}));
    EXPECT_EQ(take(TASK_NAVEXE).size(), 1u);
    EXPECT_EQ(CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.legCount, before);
    char id[7];
    // Seven bytes hold six characters and the terminator, so the prefix pushes out the last letter
    // of a full-length ident.
    PtkIdent(id, "ABCDEF");
    EXPECT_EQ(std::string(id), "pABCDE");
}

TEST_F(FpNav, ParallelTrackIsRefusedOnACourseLegAndLeavesNoOffsetImage)
{
    plan({"AAAA", "WPD", "WPE", "BBBB"});
    const uint8_t wpd = slotOf(FLIGHT_ACT, "WPD");
    ASSERT_EQ(ActivateLeg(wpd, 0, revision()), wpd);
    // A negative value sets the offset to the other side of the course.
    ASSERT_EQ(SetPtkOffset(-3), 1);
    drain();
    // A course leg cancels the offset first.
    EXPECT_EQ(CourseToWaypoint(wp("CCCC"), 90, 10.0f), SLOT_DIRECT);
    drain();
    EXPECT_EQ(navTypes(FLIGHT_ACT)[activeNav(FLIGHT_ACT)], LEG_CF);
    const uint8_t count = CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.legCount;
    EXPECT_EQ(SetPtkOffset(2), 0);
    EXPECT_EQ(GetPtkOffset(), 0);
    // A refusal is announced as well, with state 0, so the receivers do not wait for an offset
    // that never comes.
    EXPECT_EQ(take(TASK_PARTRK), (std::vector<std::pair<int32_t, int32_t>>{{SIG_PTK_STATE, 0}}));
    EXPECT_EQ(take(TASK_CDI), (std::vector<std::pair<int32_t, int32_t>>{{SIG_CDI_PTK_STATE, 0}}));
    EXPECT_EQ(CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.legCount, count);
    expectConsistent(FLIGHT_ACT);
}

TEST_F(FpNav, ARefusedNewOffsetReturnsToTheRouteAndTellsTheExecutive)
{
    plan({"AAAA", "WPD", "WPE", "BBBB"});
    const uint8_t wpd = slotOf(FLIGHT_ACT, "WPD");
    ASSERT_EQ(ActivateLeg(wpd, 0, revision()), wpd);
    ASSERT_EQ(SetPtkOffset(2), 1);
    drain();
    // The active leg turns into one that allows no offset (its phase is changed by hand).
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    // While an offset is flown, the current buffer holds the offset image and the other one the
    // plain route. The change has to go into the route, from which the next offset is made.
    NavBuffer& route = OtherNav(a);
    route.image.legs[route.image.header.activeLeg].phase = PHASE_MSA;
    const uint8_t routeCount = route.image.header.legCount;
    ReleaseFlight(a);
    // The value must differ from the present 2, because repeating the same offset sends nothing.
    EXPECT_EQ(SetPtkOffset(4), 0);
    EXPECT_EQ(GetPtkOffset(), 0);
    // The executive was following the offset image, so it has to be told even though the new
    // offset was refused.
    EXPECT_EQ(take(TASK_NAVEXE).size(), 1u);
    EXPECT_EQ(take(TASK_CDI), (std::vector<std::pair<int32_t, int32_t>>{{SIG_CDI_PTK_STATE, 0}}));
    EXPECT_EQ(CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.legCount, routeCount);
    // The route returns with the newest revision, so a page that still holds an older one is
    // refused.
    EXPECT_EQ(CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision, NavRevisionCounter.load());
}

TEST_F(FpNav, AReversedLegHasNoBisectorPoint)
{
    WaypointRef out{};
    SetPtkOffset(0);
    // Out and straight back is a course change of about 180 degrees. Its sign may fall either way,
    // hence the absolute value in the check.
    const double turn = OffsetTurnFix(wp("WPA"), wp("WPB"), wp("WPA"), out);
    EXPECT_GT(std::fabs(turn), 120.0);
    // out started as zeros, so a latitude other than 0 shows that a point was written even without
    // a bisector.
    EXPECT_NE(out.lat, 0);
}

}  // namespace

namespace {

// A cleared plan keeps nothing of the legs it had: its empty destination does not stand for the
// fix an earlier plan flew as its second leg.
TEST_F(FpNav, AClearedPlanForgetsItsNavigationLegs)
{
    // Makes WPA the second leg of a plan that stays in FLIGHT_MOD, so the clearing below has
    // something to forget.
    plan({"AAAA", "WPA", "BBBB"}, false);
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    // Uses the same fix in the same place as the earlier plan. A leftover leg would make it look
    // already present.
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("WPA")), kNone);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA - .");
    expectConsistent(FLIGHT_MOD);
}

}  // namespace
