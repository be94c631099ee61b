// Random and mutated plan files through the flight-plan manager's checking load, on the sanitized
// copy of the unit library: no record a file can carry makes the load read or write outside an
// array. Each input goes the way a file does: written as the active plan file, then the
// manager started on it.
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
    for (int round = 0; round < 150; ++round) {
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
        ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
        CreateFlightSemaphores();
        start();
        expectConsistent(FLIGHT_ACT);
        expectConsistent(FLIGHT_MOD);
    }
}

}  // namespace
