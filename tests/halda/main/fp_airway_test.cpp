// Airways in plans: the preview, inserting and changing an airway, the refusal of an airway longer
// than the free legs, the reload of a saved plan against the same and a changed database, and the
// reversal, with the invariant checker after each edit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fp_airway.h"
#include "fp_airway_fixture.h"

namespace {

class FpAirwayTest : public AirwayTest {
public:
    // The children of a container as identifiers.
    static std::string children(uint8_t flight, uint8_t container)
    {
        FlightRecord* f = GetFlight(flight);
        const PlanBody& p = *f->planRecord;
        std::string out;
        int g = 0;
        for (uint8_t c = planLegByte(p.legs[container], kLegFirstChild); c < kPlanLegs && g < 200; c = p.next[c], ++g) {
            if (!out.empty()) out += ' ';
            out += std::string(p.legs[c].ident, strnlen(p.legs[c].ident, 3));
        }
        ReleaseFlight(f);
        return out;
    }
    // The to-fixes of the navigation sequence.
    static std::string navFixes(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        const NavPlanImage& img = CurrentNav(f).image;
        std::string out;
        for (int i = 0; i < img.header.legCount; ++i) {
            const WaypointRef w = NavFix(img.legs[i].to);
            if (!out.empty()) out += ' ';
            out += std::string(w.ident, strnlen(w.ident, 7)).substr(0, std::string(w.ident, strnlen(w.ident, 7)).find(' '));
        }
        ReleaseFlight(f);
        return out;
    }
    static int32_t preview(const char* entry, const char* exit, const char* airway)
    {
        static NavPlanImage image;
        return PreviewAirway(&image, position(entry, airway), position(exit, airway));
    }
    // Inserts waypoints into the modified plan after `after` until at most `free` legs are left.
    static void fillUntil(uint8_t after, uint8_t free)
    {
        const char* idents[] = {"WPG", "WPH"};
        for (int i = 0; FlightRecordOf(FLIGHT_MOD).freeCount > free && i < 200; ++i)
            ASSERT_NE(InsertWaypoint(FLIGHT_MOD, after, wp(idents[i % 2])), kNone);
    }
    // The plan AAAA WPA [V1: WPA WPB WPC WPD] WPE BBBB in the modified plan; the container's slot.
    uint8_t planWithAirway()
    {
        buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "WPC", "WPD", "WPE", "BBBB"});
        EXPECT_EQ(preview("WPA", "WPD", "V1"), kAirwayLoaded);
        const uint8_t last = InsertAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, "WPA"));
        EXPECT_NE(last, kNone);
        expectConsistent(FLIGHT_MOD);
        return slotOf(FLIGHT_MOD, "V1");
    }
};

TEST_F(FpAirwayTest, PreviewBuildsTheSegmentInTheScratchFlight)
{
    start();
    static NavPlanImage image;
    ASSERT_EQ(PreviewAirway(&image, position("WPE", "V1"), position("WPB", "V1")), kAirwayLoaded);
    EXPECT_EQ(children(FLIGHT_SCR, 0), "WPE WPD WPC WPB") << "walked from the entry towards the exit";
    FlightRecord* scr = GetFlight(FLIGHT_SCR);
    EXPECT_EQ(scr->planRecord->legs[0].format, FMT_AIRWY);
    EXPECT_EQ(std::string(scr->planRecord->legs[0].ident, 5), "V1   ");
    ReleaseFlight(scr);
    ASSERT_GE(image.header.legCount, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const WaypointRef*>(image.legs[image.header.legCount - 1].to)->ident, 3), "WPB");
    EXPECT_EQ(PreviewAirway(&image, position("WPA", "V1"), position("WPA", "V1") + 2), kAirwayUnreadable)
        << "positions that are not one chain";
}

TEST_F(FpAirwayTest, InsertAndModifyAnAirway)
{
    start();
    const uint8_t v1 = planWithAirway();
    ASSERT_NE(v1, kNone);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA V1 WPE BBBB") << "the legs up to the exit are replaced";
    EXPECT_EQ(children(FLIGHT_MOD, v1), "WPA WPB WPC WPD");
    EXPECT_EQ(navFixes(FLIGHT_MOD), "AAAA WPA WPB WPC WPD WPE BBBB");

    ASSERT_TRUE(FpModuleLock());   // as the page holds it across its preview and change
    ASSERT_EQ(preview("WPA", "WPC", "V1"), kAirwayLoaded);
    const uint8_t last = ModifyAirway(FLIGHT_MOD, v1);
    FpModuleUnlock();
    ASSERT_NE(last, kNone);
    expectConsistent(FLIGHT_MOD);
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA WPA V1 - WPE BBBB");
    EXPECT_EQ(children(FLIGHT_MOD, slotOf(FLIGHT_MOD, "V1")), "WPA WPB WPC");

    EXPECT_EQ(ModifyAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, "WPE")), kNone) << "not an airway";
    expectConsistent(FLIGHT_MOD);
}

TEST_F(FpAirwayTest, AnAirwayLongerThanTheFreeLegsIsRefused)
{
    start();
    buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    fillUntil(slotOf(FLIGHT_MOD, "WPA"), 4);
    ASSERT_EQ(FlightRecordOf(FLIGHT_MOD).freeCount, 4);
    const WorkingPlan before = WorkingPlanRecord(FLIGHT_MOD);

    ReportRecorder reports;
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(LoadAirwayLegs(m, kFirstFreeLeg, position("WPA", "V1"), position("WPE", "V1"), nullptr, nullptr, nullptr,
                             nullptr),
              kAirwayTooLong);
    ReleaseFlight(m);
    EXPECT_TRUE(reports.anyTextContains("Airway failed to load due to length, 5"));

    ASSERT_EQ(preview("WPA", "WPE", "V1"), kAirwayLoaded) << "the scratch flight has room";
    EXPECT_EQ(InsertAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, "WPA")), kNone);
    EXPECT_EQ(std::memcmp(&before.body, &WorkingPlanRecord(FLIGHT_MOD).body, sizeof(PlanBody)), 0) << "unchanged";
    EXPECT_EQ(FlightRecordOf(FLIGHT_MOD).freeCount, 4);
    expectConsistent(FLIGHT_MOD);
}

// The legs an insert deletes count towards its check, but they are freed only after the new
// container's slot is taken: with one free leg, splitting the airway it is inserted into takes
// that leg first, and the insert gives up with the plan as it was.
TEST_F(FpAirwayTest, AnInsertThatRunsOutHalfWayLeavesThePlanAsItWas)
{
    start();
    buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPE", "BBBB"});
    ASSERT_EQ(preview("WPA", "WPD", "V1"), kAirwayLoaded);
    ASSERT_NE(InsertAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, "WPA")), kNone);
    fillUntil(slotOf(FLIGHT_MOD, "V1"), 1);
    ASSERT_EQ(FlightRecordOf(FLIGHT_MOD).freeCount, 1);
    const WorkingPlan before = WorkingPlanRecord(FLIGHT_MOD);
    const std::string plan = planText(FLIGHT_MOD);

    ASSERT_EQ(preview("WPB", "WPE", "V1"), kAirwayLoaded);
    const uint8_t v1 = slotOf(FLIGHT_MOD, "V1");
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const uint8_t wpb = m->planRecord->next[planLegByte(m->planRecord->legs[v1], kLegFirstChild)];
    ReleaseFlight(m);
    EXPECT_EQ(InsertAirway(FLIGHT_MOD, wpb), kNone);
    EXPECT_EQ(std::memcmp(&before.body, &WorkingPlanRecord(FLIGHT_MOD).body, sizeof(PlanBody)), 0);
    EXPECT_EQ(planText(FLIGHT_MOD), plan);
    EXPECT_EQ(FlightRecordOf(FLIGHT_MOD).freeCount, 1);
    expectConsistent(FLIGHT_MOD);
}

TEST_F(FpAirwayTest, ASavedAirwayComesBackWithTheActiveLegOnIt)
{
    start();
    planWithAirway();
    ExecMod();
    const std::string plan = planText(FLIGHT_ACT);
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    // Fly the WPC leg of the airway when the unit is switched off.
    WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
    const uint8_t v1 = slotOf(FLIGHT_ACT, "V1");
    const uint8_t wpc = w.body.next[w.body.next[planLegByte(w.body.legs[v1], kLegFirstChild)]];
    w.run.activeLeg = wpc;
    ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
    drain();

    CreateFlightSemaphores();
    EXPECT_FALSE(startPostsMismatch()) << "no mismatch";
    EXPECT_EQ(planText(FLIGHT_ACT), plan);
    EXPECT_EQ(children(FLIGHT_ACT, slotOf(FLIGHT_ACT, "V1")), "WPA WPB WPC WPD");
    EXPECT_EQ(navTypes(FLIGHT_ACT), types);
    const uint8_t active = WorkingPlanRecord(FLIGHT_ACT).run.activeLeg;
    ASSERT_LT(active, kPlanLegs);
    EXPECT_EQ(std::string(WorkingPlanRecord(FLIGHT_ACT).body.legs[active].ident, 3), "WPC");
    expectConsistent(FLIGHT_ACT);
}

// A saved plan reloaded against a database where its airway is gone or has grown beyond the
// free legs: the container becomes a discontinuity followed by its last child, the mismatch is
// reported, and an active leg on a child that went is dropped.
TEST_F(FpAirwayTest, AnAirwayThatIsGoneOrNoLongerFitsBecomesADiscontinuity)
{
    std::string withoutV1 = kAirwayTestSource;
    const std::string v1 = R"({"name": "V1", "points": ["int:WPA", "int:WPB", "int:WPC", "int:WPD", "int:WPE"]},)";
    withoutV1.replace(withoutV1.find(v1), v1.size(), "");
    std::string longer = kAirwayTestSource;
    std::string points = R"("int:WPA", "int:WPB")", extra;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "X" + std::to_string(10 + i);
        points += ", \"int:" + id + "\"";
        extra += R"(, {"ident": ")" + id + R"(", "lat": 10.1, "lon": )" + std::to_string(10.41 + 0.01 * i) + "}";
    }
    points += R"(, "int:WPC", "int:WPD", "int:WPE")";
    longer.replace(longer.find(v1), v1.size(), R"({"name": "V1", "points": [)" + points + "]},");
    const std::string lastInt = R"({"ident": "WPU", "lat": 9.0, "lon": 11.0})";
    longer.replace(longer.find(lastInt), lastInt.size(), lastInt + extra);

    struct Case {
        const char* name;
        std::string source;
        const char* activeChild;   // the child flown at power-off
        bool lengthReport;
    } cases[] = {{"gone", withoutV1, "WPC", false}, {"longer", longer, "WPC", true}, {"gone, on the exit", withoutV1, "WPD", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(kAirwayTestSource);
        CreateFlightSemaphores();
        start();
        ClearModFp();
        buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "WPC", "WPD", "WPE", "BBBB"});
        fillUntil(slotOf(FLIGHT_MOD, "WPE"), 12);
        ASSERT_EQ(preview("WPA", "WPD", "V1"), kAirwayLoaded);
        ASSERT_NE(InsertAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, "WPA")), kNone);
        ExecMod();
        WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
        for (uint8_t s = planLegByte(w.body.legs[slotOf(FLIGHT_ACT, "V1")], kLegFirstChild); s < kPlanLegs; s = w.body.next[s])
            if (std::strncmp(w.body.legs[s].ident, c.activeChild, 3) == 0) w.run.activeLeg = s;
        ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
        drain();

        install(c.source);
        ReportRecorder reports;
        CreateFlightSemaphores();
        start();
        EXPECT_EQ(reports.anyTextContains("Airway failed to load due to length"), c.lengthReport);
        EXPECT_EQ(planText(FLIGHT_ACT), ". .") << "a mismatch restores as the modified plan";
        EXPECT_EQ(planText(FLIGHT_MOD).substr(0, 19), "AAAA WPA - WPD WPE ");
        expectConsistent(FLIGHT_MOD);
        const uint8_t active = WorkingPlanRecord(FLIGHT_MOD).run.activeLeg;
        if (std::strcmp(c.activeChild, "WPD") == 0) {
            ASSERT_LT(active, kPlanLegs);
            EXPECT_EQ(active, slotOf(FLIGHT_MOD, "WPD")) << "the kept leg stays active";
        } else {
            EXPECT_EQ(active, kNone) << "never a freed or reused slot";
        }
    }
}

// A database update that takes a point out of an airway takes away the leg a direct-to into that
// point leads into. The restart drops the direct-to; the leg flown stays active unless it was the
// direct-to: one left behind while the plan flew on takes nothing with it.
TEST_F(FpAirwayTest, ADirectToWhoseAirwayPointIsGoneAfterAnUpdateTakesTheActiveLegOnlyWhenFlown)
{
    std::string withoutWpb = kAirwayTestSource;
    const std::string v1 = R"("points": ["int:WPA", "int:WPB", "int:WPC")";
    withoutWpb.replace(withoutWpb.find(v1), v1.size(), R"("points": ["int:WPA", "int:WPC")");
    struct Case {
        const char* what;
        const char* later;   // the leg the plan flies on to (nullptr: the direct-to is flown)
        bool child;          // that leg is a child of the airway
    } cases[] = {{"left behind for the airway's next point", "WPC", true},
                 {"left behind for the leg after the airway", "WPE", false},
                 {"flown", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install(kAirwayTestSource);
        CreateFlightSemaphores();
        start();
        ClearModFp();
        const uint8_t v1Slot = planWithAirway();
        ExecMod();
        drain();
        const PlanBody& p = *FlightRecordOf(FLIGHT_ACT).planRecord;
        auto childNamed = [&](const char* ident) {
            for (uint8_t s = planLegByte(p.legs[v1Slot], kLegFirstChild); s < kPlanLegs; s = p.next[s])
                if (std::strncmp(p.legs[s].ident, ident, 3) == 0) return s;
            return kNone;
        };
        const uint8_t wpb = childNamed("WPB");
        ASSERT_LT(wpb, kPlanLegs);
        ASSERT_EQ(DirectToLeg(wpb, 0, actRevision()), SLOT_DIRECT);
        drain();
        if (c.later) {
            const uint8_t later = c.child ? childNamed(c.later) : slotOf(FLIGHT_ACT, c.later);
            ASSERT_EQ(ActivateLeg(later, 0, actRevision()), later);
            drain();
        }
        ASSERT_EQ(p.legs[SLOT_DIRECT].format, FMT_DIRCT);
        ASSERT_EQ(p.next[SLOT_DIRECT], wpb);
        SaveActiveFp();

        install(withoutWpb);
        CreateFlightSemaphores();
        EXPECT_FALSE(startPostsMismatch()) << "no mismatch";
        EXPECT_EQ(children(FLIGHT_ACT, slotOf(FLIGHT_ACT, "V1")), "WPA WPC WPD") << "the segment still joins";
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        EXPECT_EQ(a->planRecord->legs[SLOT_DIRECT].format, FMT_EMPTY) << "the direct-to goes with its leg";
        const uint8_t active = a->runState->activeLeg;
        if (c.later) {
            EXPECT_LT(active, kPlanLegs) << "the leg flown is kept";
            if (active < kPlanLegs) {
                EXPECT_EQ(std::string(a->planRecord->legs[active].ident, 3), c.later);
            }
        } else {
            EXPECT_EQ(active, kNone) << "what was flown is gone";
        }
        ReleaseFlight(a);
        expectConsistent(FLIGHT_ACT);
    }
}

TEST_F(FpAirwayTest, ReversalFliesAnAirwayBackOrBreaksItWhereItIsOneWay)
{
    struct Case {
        const char* airway;
        std::vector<const char*> waypoints;
        const char* entry;
        const char* exit;
        const char* reversed;
        const char* reversedChildren;
    } cases[] = {
        {"V1", {"WPA", "WPE"}, "WPA", "WPD", "BBBB WPE - WPD V1 AAAA", "WPD WPC WPB WPA"},
        {"V2", {"WPB", "WPF"}, "WPB", "WPE", "BBBB WPF - WPB AAAA", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.airway);
        CreateFlightSemaphores();
        start();
        ClearModFp();
        buildPlan(FLIGHT_MOD, {"AAAA", c.waypoints[0], c.waypoints[1], "BBBB"});
        ASSERT_EQ(preview(c.entry, c.exit, c.airway), kAirwayLoaded);
        ASSERT_NE(InsertAirway(FLIGHT_MOD, slotOf(FLIGHT_MOD, c.entry)), kNone);
        ASSERT_EQ(ReverseFp(), 1);
        expectConsistent(FLIGHT_MOD);
        EXPECT_EQ(planText(FLIGHT_MOD), c.reversed);
        if (c.reversedChildren) {
            EXPECT_EQ(children(FLIGHT_MOD, slotOf(FLIGHT_MOD, c.airway)), c.reversedChildren);
        }
    }
}

}  // namespace

namespace {

// The sample database: KSEA, V4 from SEA (a VOR) to ELN, KYKM, saved and read back on a restart of
// the manager: every child comes back from the same airway chain.
TEST_F(FpAirwayTest, AnAirwayOfTheSampleDatabaseSurvivesARestart)
{
    static std::vector<uint8_t> sample;
    {
        std::ifstream in(std::filesystem::path(QOR_BINARY_DIR) / "sim" / "Database" / "PNW.bin", std::ios::binary);
        sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(sample.empty()) << "the build writes the sample image";
    navdbInstall(sample);
    start();
    const DbKey sea = navdbFindRecord(DBR_VOR, "SEA");
    const DbKey eln = navdbFindRecord(DBR_VOR, "ELN");
    ASSERT_NE(sea, 0u);
    ASSERT_NE(eln, 0u);
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("KSEA")), 0);
    const uint8_t seaLeg = InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, GetWaypoint(sea));
    ASSERT_NE(seaLeg, kNone);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("KYKM")), 1);
    uint32_t entry = 0, exit = 0;
    ASSERT_EQ(AirwayFindSegment(sea, eln, "V4   ", &entry, &exit), 1);
    static NavPlanImage image;
    ASSERT_EQ(PreviewAirway(&image, entry, exit), kAirwayLoaded);
    ASSERT_NE(InsertAirway(FLIGHT_MOD, seaLeg), kNone);
    ExecMod();
    const std::string plan = planText(FLIGHT_ACT);
    const std::string legs = children(FLIGHT_ACT, slotOf(FLIGHT_ACT, "V4"));
    EXPECT_EQ(legs, "SEA CED SNO CLE ELN");
    const std::string fixes = navFixes(FLIGHT_ACT);
    drain();

    CreateFlightSemaphores();
    EXPECT_FALSE(startPostsMismatch()) << "no mismatch";
    EXPECT_EQ(planText(FLIGHT_ACT), plan);
    EXPECT_EQ(children(FLIGHT_ACT, slotOf(FLIGHT_ACT, "V4")), legs);
    EXPECT_EQ(navFixes(FLIGHT_ACT), fixes);
    expectConsistent(FLIGHT_ACT);
}

}  // namespace
