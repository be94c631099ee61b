#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "exec_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "le_bytes.h"
#include "pwrf.h"
#include "store_fixture.h"

namespace {

class PwrfTest : public ExecTest {};

// A record writer on a thread of its own; the constructor returns once it waits for the write
// lock. `wrote` is set when its lock call has returned.
class WaitingWriter {
public:
    WaitingWriter()
        : thread_([this] {
              pwrfLockWrites();
              wrote = true;
              pwrfUnlockWrites();
          })
    {
        while (execBlockedWaits() == 0) std::this_thread::yield();
    }
    void join() { thread_.join(); }

    std::atomic<bool> wrote{false};

private:
    std::thread thread_;
};

TEST_F(PwrfTest, WritesAreAllowedUntilInitialisedThenNeedTheSupply)
{
    pwrfCreateWriteLock();
    EXPECT_EQ(pwrfWriteAllowed(), 1);
    pwrfUnlockWrites();   // without the lock: releases nothing
    pwrfLockWrites();
    WaitingWriter second;
    EXPECT_FALSE(second.wrote) << "the second writer waits for the lock";
    pwrfUnlockWrites();
    second.join();
    EXPECT_TRUE(second.wrote);
    pwrfLockWrites();   // free again: no wait
    pwrfUnlockWrites();

    // Initialised (as the unit would be; this system never calls pwrfInit), writes need a supply
    // of at least 9000 mV in CDTS_IO.
    ASSERT_EQ(InitCommonData(), 1);
    uint8_t working[22] = {}, shared[22] = {};
    pwrfInit();
    EXPECT_EQ(hostThreadCount(), 0) << "PWRF has no host thread";
    EXPECT_EQ(pwrfWriteAllowed(), 0) << "CDTS_IO cannot be fetched";
    ASSERT_EQ(RegisterCommonData(CDTS_IO, working, shared, sizeof working, 0), 1);
    struct Case {
        uint16_t supplyMv;
        int32_t allowed;
    } const cases[] = {{8999, 0}, {9000, 1}, {12000, 1}, {0, 0}};
    for (const Case& c : cases) {
        writeLe16(working + 20, c.supplyMv);
        ASSERT_EQ(UpdateCommonData(CDTS_IO), 1);
        EXPECT_EQ(pwrfWriteAllowed(), c.allowed) << c.supplyMv;
    }
}

// The power-fail path's shutdown: the changed settings reach their backing, and the write lock is
// kept for good, so a record write started afterwards waits (until the power-off stop ends it).
TEST_F(PwrfTest, ShutdownStoresTheSettingsAndKeepsTheWriteLock)
{
    E2PromMemoryBacking backing;
    fillBackingWithZeros(backing);
    powerOnStore(&backing);
    uint8_t squawk[2];
    writeLe16(squawk, 7000);
    ASSERT_EQ(E2PromWrite(squawk, E2_XPDR_SQUAWK), 0);
    ASSERT_EQ(backing.saveCount(E2_XPDR_SQUAWK), 0) << "a deferred item waits for the store";

    pwrfShutdown();
    EXPECT_EQ(backing.item(E2_XPDR_SQUAWK), (std::vector<uint8_t>{squawk[0], squawk[1]}));

    WaitingWriter writer;
    EXPECT_FALSE(writer.wrote) << "the shutdown keeps the write lock";
    execRequestStop();
    writer.join();
    E2PromSetBacking(nullptr);
}

// The power-fail task waits for its event (it used to spin through a wait that returned at once)
// and ends on the stop of the power-off.
TEST_F(PwrfTest, ThePowerFailTaskWaitsForItsEventAndEndsOnAStop)
{
    clockUseManual(10000);
    pwrfInit();
    std::thread task(pwrfTask);
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(200);   // the first time-out, 5 s after the last failure: from now on without limit
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(60000);
    EXPECT_EQ(execBlockedWaits(), 1) << "waiting for the power-fail event without a time-out";
    execRequestStop();
    task.join();
}

}  // namespace
