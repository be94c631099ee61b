// Random and mutated plan files through the flight-plan manager's checking load, on the sanitized
// copy of the unit library: no record a file can carry makes the load read or write outside an
// array. Inputs go through LoadFlight, and now and then the way a file does: written as the active
// plan file, then the manager started on it.
#include "fp_fixture.h"

#include <random>

namespace {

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
        FlightRecord* f = GetFlight(FLIGHT_REM);
        std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &w, sizeof w);
        const uint8_t r = LoadFlight(f, 0);
        EXPECT_LE(r, 2);
        if (r != 1) {
            EXPECT_TRUE(FpPlanConsistent(f)) << "round " << round;
        }
        ReleaseFlight(f);
        drain();
    }
}

}  // namespace
