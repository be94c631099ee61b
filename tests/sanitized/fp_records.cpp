// Random and mutated plan files through the flight-plan manager's checking load, on the sanitized
// copy of the unit library: no record a file can carry makes the load read or write outside an
// array. Inputs go through LoadFlight, and now and then the way a file does: written as the active
// plan file, then the manager started on it. Mutated airway records of the database image go
// through the airway lists and the reload of a plan with an airway.
#include "fp_airway.h"
#include "fp_airway_fixture.h"
#include "fp_fixture.h"

#include <random>

namespace {

// Loads a plan record into the remote flight: one of the three results, and a plan that loads
// keeps the lists' invariant.
void loadIntoRemote(const WorkingPlan& w, int round)
{
    FlightRecord* f = GetFlight(FLIGHT_REM);
    std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &w, sizeof w);
    const uint8_t r = LoadFlight(f, 0);
    EXPECT_LE(r, 2);
    if (r != 1) {
        EXPECT_TRUE(FpPlanConsistent(f)) << "round " << round;
    }
    ReleaseFlight(f);
}

TEST_F(FpTest, MutatedPlanFilesUnderAddressSanitizer)
{
    start();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("WPA")), kNone);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("BBBB")), 1);
    ExecMod();
    drain();
    const WorkingPlan good = WorkingPlanRecord(FLIGHT_ACT);
    std::mt19937 rng(7);
    for (int round = 0; round < 1500; ++round) {
        WorkingPlan w = good;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&w);
        if (round % 8 == 0) {
            for (size_t i = 0; i < 5600; ++i) bytes[i] = static_cast<uint8_t>(rng());
        } else {
            const int edits = 1 + static_cast<int>(rng() % 6);
            for (int e = 0; e < edits; ++e) {
                const size_t at = (rng() % 2) ? offsetof(PlanBody, next) + rng() % (3 * kPlanLegs) : rng() % 5600;
                bytes[at] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : rng() % 160);
            }
        }
        if (round % 150 == 0) {
            // The whole start on the file (it rewrites the 50 library files, so only now and then).
            ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
            CreateFlightSemaphores();
            start();
            expectConsistent(FLIGHT_ACT);
            expectConsistent(FLIGHT_MOD);
            continue;
        }
        loadIntoRemote(w, round);
        drain();
    }
}

}  // namespace

namespace {

// Mutated airway records of the database image (waypoint tails, airway arrays and point records)
// under the airway lists, the segment search, the preview and the reload of a plan with an airway:
// every walk stays inside the image and every list inside its capacity.
TEST_F(AirwayTest, MutatedAirwayRecordsUnderAddressSanitizer)
{
    start();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, wp("AAAA")), 0);
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, wp("WPA")), kNone);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, wp("BBBB")), 1);
    static NavPlanImage image;
    ASSERT_EQ(PreviewAirway(&image, position("WPA", "V1"), position("WPE", "V1")), 0);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const uint8_t wpa = m->planRecord->next[SLOT_ORIGIN];
    ReleaseFlight(m);
    ASSERT_NE(InsertAirway(FLIGHT_MOD, wpa), kNone);
    ExecMod();
    drain();
    const WorkingPlan good = WorkingPlanRecord(FLIGHT_ACT);

    // The bytes an airway reader looks at: the waypoints' records and the entries and points of
    // every airway through them.
    const char* idents[] = {"WPA", "WPB", "WPC", "WPD", "WPE", "WPF", "WPG", "WPH", "WPS", "WPU"};
    std::vector<DbKey> keys;
    std::vector<uint32_t> targets;
    for (const char* id : idents) {
        const DbKey k = key(id);
        keys.push_back(k);
        targets.push_back(k);
        uint8_t tail[kDbMaxTailLength];
        Semicircle lat = 0, lon = 0;
        if (!DbAirwayReadTail(k, tail, &lat, &lon)) continue;
        for (uint32_t i = 0; i < tail[0]; ++i) {
            const uint32_t reference = readLe32(tail + 1 + 4 * i);
            targets.push_back(reference);
            targets.push_back(DbAirwayEntryPoint(reference));
        }
    }
    static std::vector<uint8_t> mutated;
    mutated = navdbBuildImage(kAirwayTestSource);
    ASSERT_FALSE(mutated.empty());
    navdbInstall(mutated);
    const std::vector<uint8_t> pristine = mutated;
    std::mt19937 rng(11);
    for (int round = 0; round < 600; ++round) {
        std::memcpy(mutated.data(), pristine.data(), pristine.size());
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const uint32_t at = targets[rng() % targets.size()] + rng() % 40;
            if (at < mutated.size()) mutated[at] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 4 : rng());
        }
        const DbKey k = keys[rng() % keys.size()];
        EXPECT_LE(HasUsableAirway(&k), 1);
        const uint16_t airways = LoadAirwayList(k);
        EXPECT_LE(airways, kAirwayPickCapacity);
        for (uint16_t i = 0; i < airways; ++i) {
            EXPECT_LE(LoadAirwayExits(i), kAirwayExitCapacity);
            uint32_t entry = 0, exit = 0;
            GetAirwaySelection(i, static_cast<uint16_t>(rng() % 4), &entry, &exit);
            if (round % 4 == 0) PreviewAirway(&image, entry, exit);
        }
        uint32_t entry = 0, exit = 0;
        AirwayFindSegment(keys[rng() % keys.size()], keys[rng() % keys.size()], "V1   ", &entry, &exit);

        loadIntoRemote(good, round);
        drain();
    }
}

}  // namespace
