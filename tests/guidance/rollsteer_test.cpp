/*
 * Drives the roll-steering command generator call by call and checks its rate limit, its bank
 * limit at different speeds and its table of tunable parameters. The generator holds state between
 * calls: a ramp builds on the previous command, and a parameter edit applies to later calls. The
 * fixture therefore resets it before and after each test, and the ramp test resets it again for
 * each speed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rollsteer.h"

namespace {

class RollSteering : public testing::Test {
protected:
    void SetUp() override { RollSteeringReset(); }
    void TearDown() override { RollSteeringReset(); }
};

TEST_F(RollSteering, OnThePathLevelGivesNoBank)
{
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ComputeRollCommand(900, 0.0f, 900, 1.0f, 0, 0, 1200), 0.0f) << i;
}

TEST_F(RollSteering, LargeCrossTrackRampsToTheSpeedLimit)
{
    struct Case {
        const char* name;
        uint32_t speed;
        float limit;
    } const cases[] = {{"100 kt", 1000, 20.0f}, {"200 kt", 2000, 30.0f}, {"300 kt", 3000, 30.0f}};
    for (const Case& c : cases) {
        RollSteeringReset();
        float last = 0.0f;
        // Reaching 30 degrees at 2 a call takes 15 calls, so 40 leave the command settled.
        for (int i = 0; i < 40; ++i) {
            const float cmd = ComputeRollCommand(0, 5.0f, 0, 1.0f, 0, 0, c.speed);
            EXPECT_LE(cmd - last, 2.0f + 1e-6f) << c.name << ": at most 2 degrees a call";
            EXPECT_GT(cmd, 0.0f) << c.name << ": left of the path, bank right";
            last = cmd;
        }
        EXPECT_FLOAT_EQ(last, c.limit) << c.name;
        EXPECT_TRUE(std::isfinite(ComputeRollCommand(0, -5.0f, 1800, 0.0f, 0, 0, 0))) << c.name << ": no speed, no scale";
    }
}

TEST_F(RollSteering, ParameterTable)
{
    EXPECT_EQ(RollSteeringSet("XX", 1.0), 0);
    EXPECT_EQ(RollSteeringRevision(), 0);
    ASSERT_NE(RollSteeringFind("BR"), nullptr);
    EXPECT_STREQ(RollSteeringFind("BR")->longName, "BankRate");
    EXPECT_EQ(RollSteeringSet("BR", 0.5), 1);
    EXPECT_EQ(RollSteeringRevision(), 1);
    EXPECT_DOUBLE_EQ(RollSteeringGet().BankRate, 0.5);
    EXPECT_FLOAT_EQ(ComputeRollCommand(0, 5.0f, 0, 1.0f, 0, 0, 1500), 0.5f) << "the new rate limit applies";
    // 256 accepted changes take the revision from 1 to 257, which is kept as 257 - 256 = 1.
    for (int i = 0; i < 256; ++i) RollSteeringSet("AR", 0.5);
    EXPECT_EQ(RollSteeringRevision(), 1) << "the count wraps at 256";
    EXPECT_DOUBLE_EQ(RollSteeringGet().InterceptOrder, 1.333333333);
}

}  // namespace
