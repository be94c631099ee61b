// The fuel process on the test thread: the fuel on board, the fuel computer's flows and used
// counters, the endurance, the fuel to and at the destination, the low-fuel message.
#include <gtest/gtest.h>

#include <cstring>

#include "cdts.h"
#include "E2Prom.h"
#include "le_bytes.h"
#include "msg.h"
#include "navrecords.h"
#include "p_fuel.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// Drives the fuel process through published records and signals, then checks the record it
// publishes back and the quantity it keeps in E2PROM. A test fills the system mode, fuel computer
// and navigation records; update() publishes them, sends SIG_FUEL_UPDATE and copies the result
// into the fixture's fuel. The process carries the remaining fuel and the last used-counter
// reading from one update to the next, so the order of update() calls within a test matters. The
// records here outlive a test, which is why SetUp resets them.
SysModeData g_sysMode{}, g_sysModeShared{};
uint8_t g_sfadc[kSfadcRecordSize]{}, g_sfadcShared[kSfadcRecordSize]{};
NavInfoData g_navInfo{}, g_navInfoShared{};

class FuelTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_sysMode = SysModeData{};
        g_sysMode.fuel_type = 1;   // 6.71 lb per US gallon
        // An endurance is not negative, so -1 keeps the low-fuel message off until a test picks a
        // setting.
        g_sysMode.fuel_low = -1;
        std::memset(g_sfadc, 0, sizeof g_sfadc);
        g_navInfo = NavInfoData{};
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &g_sysMode, &g_sysModeShared, sizeof g_sysMode, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SFADC, g_sfadc, g_sfadcShared, sizeof g_sfadc, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &g_navInfo, &g_navInfoShared, sizeof g_navInfo, 0), 1);
        run({&fuelProc});
        // Subscribed after the process has been started, since CDTS_FUEL is not among the items
        // this fixture registers.
        ASSERT_EQ(SubscribeCommonData(CDTS_FUEL, CDTS_DEST_NAVMAP, &fuel), 1);
    }
    void onBoard(float gallons)
    {
        uint8_t b[4];
        writeLeFloat(b, gallons);
        send(TASK_FUEL, SIG_FUEL_ON_BOARD, {b, b + 4});
        settle();
    }
    // One update from the fuel computer: flows per hour and used counters (negative: not valid).
    const FuelData& update(float flow1, float used1, float flow2 = -1, float used2 = -1)
    {
        // Each valid flag lies 20 bytes after its value, as with flow 1 at 200 and its flag at
        // 220. A negative argument writes 0.0 with flag 0, so the defaults describe a computer
        // that reports one engine.
        const struct {
            size_t value, valid;
            float v;
        } fields[] = {{200, 220, flow1}, {224, 244, used1}, {152, 172, flow2}, {176, 196, used2}};
        for (const auto& f : fields) {
            writeLeFloat(g_sfadc + f.value, f.v < 0 ? 0.0f : f.v);
            writeLeS32(g_sfadc + f.valid, f.v < 0 ? 0 : 1);
        }
        UpdateCommonData(CDTS_SYSMODE);
        UpdateCommonData(CDTS_SFADC);
        UpdateCommonData(CDTS_NAV_INFO);
        send(TASK_FUEL, SIG_FUEL_UPDATE);
        settle();
        GetCommonData(CDTS_FUEL, CDTS_DEST_NAVMAP);
        // A reference to the fixture's member: the next update() also changes what an earlier
        // caller still holds.
        return fuel;
    }
    float saved()
    {
        // If the read stores nothing, -1 comes back, which no test expects as a quantity.
        float remaining = -1;
        E2PromRead(&remaining, E2_FUEL_REMAIN);
        return remaining;
    }
    FuelData fuel{};
};

TEST_F(FuelTest, UsedFuelEnduranceAndConversions)
{
    onBoard(50.0f);
    EXPECT_FLOAT_EQ(saved(), 50.0f) << "the fuel on board is saved at once";
    // 50 - (3 + 2) = 45. The array holds that quantity as US gallons, imperial gallons, litres,
    // pounds and kilograms, in this order.
    const FuelData& f = update(6.0f, 3.0f, 4.0f, 2.0f);
    EXPECT_EQ(f.remainingValid, 1);
    EXPECT_FLOAT_EQ(f.remaining[0], 45.0f) << "both engines' used fuel";
    EXPECT_NEAR(f.remaining[1], 45.0 * 0.8326738, 1e-4);
    EXPECT_NEAR(f.remaining[2], 45.0 * 3.785411784, 1e-4);
    EXPECT_NEAR(f.remaining[3], 45.0 * 6.71, 1e-3);
    EXPECT_NEAR(f.remaining[4], 45.0 * 6.71 * 0.45359237, 1e-3);
    EXPECT_EQ(f.enduranceValid, 1);
    EXPECT_EQ(f.enduranceHours, 4) << "45 gal at 10 gal/h: 4 h 30 min";
    EXPECT_EQ(f.enduranceMinutes, 30);
    EXPECT_FLOAT_EQ(saved(), 45.0f);

    // The delta is taken on the sum of the valid counters: 3 + 2 = 5 before and 5.5 now, so 0.5 is
    // burned and 45 becomes 44.5. Two updates later the counter falls from 6.5 to 0.5, and the
    // whole 0.5 counts as burned: 43.5 - 0.5 = 43.
    EXPECT_FLOAT_EQ(update(10.0f, 5.5f).remaining[0], 44.5f) << "one engine reports now";
    EXPECT_FLOAT_EQ(update(10.0f, 6.5f).remaining[0], 43.5f);
    EXPECT_FLOAT_EQ(update(10.0f, 0.5f).remaining[0], 43.0f) << "a restarted counter is a fresh delta, not negative";
}

TEST_F(FuelTest, NoFlowGivesNoEnduranceButStillTheRemainingFuel)
{
    onBoard(30.0f);
    const FuelData& f = update(0.0f, 1.0f);
    EXPECT_EQ(f.remainingValid, 1);
    EXPECT_FLOAT_EQ(f.remaining[0], 29.0f);
    EXPECT_EQ(f.enduranceValid, 0);
    EXPECT_EQ(f.toNextValid, 0);
    EXPECT_EQ(f.toDestinationValid, 0);
    EXPECT_EQ(f.enduranceHours, 32767) << "no endurance shows the largest time, not an overflow";
    EXPECT_EQ(f.enduranceMinutes, 59);
    // The setting is in minutes; even one this large raises nothing while the flow is zero.
    g_sysMode.fuel_low = 32767;
    update(0.0f, 1.0f);
    EXPECT_TRUE(drain(TASK_MSG).empty()) << "no endurance is never low";
}

TEST_F(FuelTest, FuelToTheNextWaypointAndTheDestination)
{
    onBoard(40.0f);
    g_navInfo.guidanceValid = 1;
    g_navInfo.destinationDistanceValid = 1;
    g_navInfo.timeToGo = 1800;
    g_navInfo.destinationTimeToGo = 7200;
    // At 12 gal/h, 1800 s burn 6 gal and 7200 s burn 24, which leaves 40 - 24 = 16 on arrival. The
    // used counter stays at 0, so the 40 on board hold for the second update too.
    const FuelData& f = update(12.0f, 0.0f);
    EXPECT_EQ(f.toNextValid, 1);
    EXPECT_FLOAT_EQ(f.toNext[0], 6.0f);
    EXPECT_EQ(f.toDestinationValid, 1);
    EXPECT_FLOAT_EQ(f.toDestination[0], 24.0f);
    EXPECT_EQ(f.atDestinationValid, 1);
    EXPECT_FLOAT_EQ(f.atDestination[0], 16.0f);
    g_navInfo.destinationTimeToGo = 4 * 3600;
    EXPECT_EQ(update(12.0f, 0.0f).atDestinationValid, 0) << "48 gal needed, 40 on board";
    // The shortfall 40 - 48 is still published as a number, so a reader has to look at the flag
    // first.
    EXPECT_FLOAT_EQ(fuel.atDestination[0], -8.0f);
}

TEST_F(FuelTest, LowFuelMessageWhileTheEnduranceIsAtOrBelowTheSetting)
{
    onBoard(10.0f);
    g_sysMode.fuel_low = 45;
    g_sysMode.fuel_reserve = 2.5f;
    update(10.0f, 0.0f);   // (10 - 2.5) / 10 h = 45 min
    auto sent = drain(TASK_MSG);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], MSG_LOW_FUEL);
    EXPECT_EQ(sent[0].payload[1], MSG_ALERT_TONE);
    EXPECT_EQ(sent[0].payload[2], MSG_ACTION_RAISE);
    // Three code bytes lead the payload, and the text after them ends with a NUL.
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].payload.data() + 3), "45");
    update(10.0f, 0.0f);
    EXPECT_EQ(drain(TASK_MSG).size(), 1u) << "raised again on every update while it holds";
    g_sysMode.fuel_low = 44;
    update(10.0f, 0.0f);
    EXPECT_TRUE(drain(TASK_MSG).empty());
}

TEST_F(FuelTest, ATimedOutComputerInvalidatesEverythingAndNeverGoesBelowEmpty)
{
    onBoard(1.0f);
    EXPECT_FLOAT_EQ(update(10.0f, 3.0f).remaining[0], 0.0f) << "3 gal used of 1: empty, not negative";
    EXPECT_EQ(fuel.enduranceValid, 1);
    EXPECT_EQ(fuel.enduranceHours, 0);
    EXPECT_EQ(fuel.enduranceMinutes, 0);
    // update() does not write offset 4, so the time-out flag set here is still there when the
    // record is published.
    writeLeS32(g_sfadc + 4, 1);
    const FuelData& f = update(10.0f, 3.0f);
    EXPECT_EQ(f.remainingValid, 0);
    EXPECT_EQ(f.enduranceValid, 0);
}

TEST_F(FuelTest, WaitsForTheFuelOnBoardOrASensorQuantity)
{
    update(10.0f, 1.0f);
    EXPECT_EQ(fuel.remainingValid, 0) << "still waiting: nothing computed";
    // No fuel on board was entered in this test; a valid sensor quantity is enough to end the
    // waiting. Then 25 gal at 10 gal/h give 2 h 30 min.
    writeLeFloat(g_sfadc + 128, 25.0f);
    writeLeS32(g_sfadc + 148, 1);
    update(10.0f, 1.0f);   // takes the quantity and starts running
    EXPECT_FLOAT_EQ(update(10.0f, 1.0f).remaining[0], 25.0f) << "the sensor quantity rules while it is valid";
    EXPECT_EQ(fuel.enduranceHours, 2);
    EXPECT_EQ(fuel.enduranceMinutes, 30);
}

}  // namespace
