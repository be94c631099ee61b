#include <gtest/gtest.h>

#include "cdts.h"
#include "exec_fixture.h"
#include "hosttask.h"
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

}  // namespace
