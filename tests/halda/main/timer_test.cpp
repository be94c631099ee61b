#include <gtest/gtest.h>

#include "cdts.h"
#include "exec_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"
#include "timer.h"

namespace {

// timerTick is called directly; the "Timer" thread that timerInit creates never ticks because
// the manual clock does not move.
class TickTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        timerInit();
    }
    void createPollQueues() { ASSERT_TRUE(createTaskQueues({TASK_VOR, TASK_COM})); }
};

TEST_F(TickTest, FirstParallelPollAtThe15thCallThenEvery20th)
{
    EXPECT_GE(hostRowThread(hostFindThreadRow("Timer")), 0) << "timerInit created the tick thread";
    createPollQueues();
    for (int call = 1; call <= 14; ++call) timerTick();
    EXPECT_EQ(timerPollCount(), 0u);
    timerTick();
    EXPECT_EQ(timerPollCount(), 1u) << "15th call";
    for (int call = 16; call <= 34; ++call) timerTick();
    EXPECT_EQ(timerPollCount(), 1u);
    timerTick();
    EXPECT_EQ(timerPollCount(), 2u) << "35th call";
}

TEST_F(TickTest, NoPollUntilTheVorAndComQueuesExist)
{
    for (int call = 1; call <= 40; ++call) timerTick();
    EXPECT_EQ(timerPollCount(), 0u);
    createPollQueues();
    for (int call = 41; call <= 55; ++call) timerTick();
    EXPECT_EQ(timerPollCount(), 1u) << "the 55th call is the next poll call";
}

TEST_F(TickTest, FirstAgeingAtThe95thCallThenEvery100th)
{
    ASSERT_EQ(InitCommonData(), 1);
    uint8_t working[4] = {1, 2, 3, 4}, shared[4] = {}, copy[4] = {};
    // An age limit of one ageing step: the item is stale from the first ageing after publication.
    ASSERT_EQ(RegisterCommonData(CDTS_KEY_MODE, working, shared, 4, 100), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU, copy), 1);
    ASSERT_EQ(UpdateCommonData(CDTS_KEY_MODE), 1);
    for (int call = 1; call <= 94; ++call) timerTick();
    EXPECT_EQ(GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU), 1);
    timerTick();
    EXPECT_EQ(GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU), 0) << "aged at the 95th call";
    ASSERT_EQ(UpdateCommonData(CDTS_KEY_MODE), 1);
    for (int call = 96; call <= 194; ++call) timerTick();
    EXPECT_EQ(GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU), 1);
    timerTick();
    EXPECT_EQ(GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU), 0) << "aged again at the 195th call";
}

// On its own thread, with the poll queues there from the start, the tick thread wakes only for the
// calls that look for the queues, poll, age or toggle the output: the first, the 15th, 35th, ...
// (polls), the 95th (poll and ageing) and the 100th (the output, enabled until the start-up's end
// clears it), at the ticks those calls come at (100 ms apart on the manual clock).
TEST_F(TickTest, TheTickThreadWakesOnlyForTheCallsThatDoSomething)
{
    createPollQueues();
    ASSERT_EQ(InitCommonData(), 1);
    uint8_t working[4] = {1, 2, 3, 4}, shared[4] = {}, copy[4] = {};
    ASSERT_EQ(RegisterCommonData(CDTS_KEY_MODE, working, shared, 4, 100), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU, copy), 1);
    ASSERT_EQ(UpdateCommonData(CDTS_KEY_MODE), 1);

    struct Wake {
        uint32_t tick;
        uint32_t polls;   // after the call at that tick
        int32_t fresh;    // the item not aged yet
    };
    const Wake expected[] = {{100, 0, 1},  {1500, 1, 1}, {3500, 2, 1},   {5500, 3, 1},
                             {7500, 4, 1}, {9500, 5, 0}, {10000, 5, 0}, {11500, 6, 0}};
    uint32_t now = 0;
    for (const Wake& e : expected) {
        uint32_t due = 0;
        // The thread waits for its next call (a deadline after the present tick).
        while (!(execBlockedWaits() == 1 && execEarliestDeadline(&due) && due > now)) hostYield();
        EXPECT_EQ(due, e.tick) << "the thread waits for the call at " << e.tick;
        clockAdvance(due - now);
        now = due;
        while (!(execBlockedWaits() == 1 && execEarliestDeadline(&due) && due > now)) hostYield();
        EXPECT_EQ(timerPollCount(), e.polls) << "after the call at " << e.tick;
        EXPECT_EQ(GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU), e.fresh) << "after the call at " << e.tick;
    }
    hostStopAllTasks();
}

}  // namespace
