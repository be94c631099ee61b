// Ten power cycles in one program, built on the sanitized copy of the unit library:
// AddressSanitizer stops at any use of freed memory during the cycles, and LeakSanitizer fails
// the program at exit for any block a power-off left behind (records still queued for processes
// that never run, pending timers, the database work area and mapping, the video memory). The data
// directory holds a small database image, so its mapping and start-up run in every cycle too.
#include <gtest/gtest.h>

#include "AIRSPACE.h"
#include "dbmap.h"
#include "g2_sig.h"
#include "g2_timer.h"
#include "hosttask.h"
#include "navdb_image.h"
#include "os.h"
#include "power_fixture.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

TEST(PowerCycles, TenPowerOnsAndOffsLeaveNothingBehind)
{
    PoweredUnit unit;
    std::vector<uint8_t> dat;
    const std::vector<uint8_t> image = navdbBuildImage(navdbSmallSource(), nullptr, &dat);
    ASSERT_FALSE(image.empty()) << "the database generator is built with the tests";
    unit.data().write("Database/T.bin", image);
    unit.data().write("Database/T.dat", dat);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        SCOPED_TRACE("power cycle " + std::to_string(cycle));
        if (cycle % 5 == 0) {
            unit.powerOnWithoutWaiting();   // off again while the sequencer is still resuming
        } else {
            unit.powerOn();
            unit.waitUntilProcessesIdle();
            ASSERT_TRUE(osQueueExists(taskQueueIndex(TASK_ALTITU)));
        }
        EXPECT_NE(DbMappedBase(), nullptr);
        // A record for a process that never runs, a plain request value in the airspace queue and a
        // timer that is still pending at power-off.
        g2s_create_output(SIG_INIT, 0, makePid(TASK_WATCHD, 0));
        const QueueWord request = kAirspaceBuildRequest;
        osQueueSend(QUEUE_AIRSPACE, &request, 1, OS_NO_SUSPEND);
        TimerHandle handle{};
        g2t_create_setdate(TMR_NAVZD_CYCLE, osGetTicks() + 600000, makePid(TASK_NAVZD, 0), &handle);
        unit.powerOff();
        EXPECT_EQ(hostThreadCount(), 0);
        EXPECT_EQ(kernelQueueCount(), 0u);
        EXPECT_EQ(g2tPendingCount(), 0u);
        EXPECT_EQ(DbMappedBase(), nullptr);
    }
}

}  // namespace
