/*
 * Checks the task watchdogs by calling WdTick by hand with 10 ms a call and reading the texts they
 * report. A watchdog goes through two stages: its timer expires after the period, then the
 * watchdog itself after the limit. The fixture calls WdInit before each test, so handles start
 * again at 1. The recorder gathers reports for the whole test, so a count includes earlier
 * expiries unless it is cleared.
 */
#include <gtest/gtest.h>

#include <string>

#include "exec_fixture.h"
#include "watchdog.h"

namespace {

class WatchdogTest : public ExecTest {
protected:
    ReportRecorder reports;
    void SetUp() override
    {
        ExecTest::SetUp();
        WdInit();
    }
    // Matches whole texts, so the timer and watchdog reports of one name are counted apart.
    size_t count(const std::string& text)
    {
        size_t n = 0;
        for (const RecordedReport& r : reports.all()) n += r.text == text;
        return n;
    }
};

TEST_F(WatchdogTest, ExpiryTextsAtTheTicksOfPeriodAndLimit)
{
    struct Case {
        const char* name;
        int32_t period, limit;
        int timerExpiredAt, watchdogExpiredAt;   // 10 ms ticks, counted from 1
    } const cases[] = {
        {"Key", 4000, 5000, 401, 501},
        {"Flight Plan", 10000, 15000, 1001, 1501},
        {"Short", 4000, 3000, 401, 402},   // limit below the period: no grace
    };
    // Expiry needs more than the set time: 400 ticks make exactly 4000 ms, so the report comes at
    // tick 401. When the limit is below the period, the watchdog follows one tick after the timer.
    for (const Case& c : cases) {
        WdInit();
        reports.clear();
        ASSERT_EQ(WdCreate(c.name, c.period, c.limit), 1);
        const std::string timerText = std::string("'") + c.name + "' Timer Expired";
        const std::string watchdogText = std::string("'") + c.name + " Watchdog Expired'";
        int timerAt = 0, watchdogAt = 0;
        // Runs one tick past the watchdog's expiry, which gives its text a second time while the
        // timer text stays at one.
        for (int tick = 1; tick <= c.watchdogExpiredAt + 1; ++tick) {
            WdTick(10);
            if (!timerAt && count(timerText)) timerAt = tick;
            if (!watchdogAt && count(watchdogText)) watchdogAt = tick;
        }
        EXPECT_EQ(timerAt, c.timerExpiredAt) << c.name;
        EXPECT_EQ(watchdogAt, c.watchdogExpiredAt) << c.name;
        EXPECT_EQ(count(timerText), 1u) << c.name;
        EXPECT_EQ(count(watchdogText), 2u) << c.name << ": repeated on every later tick";
    }
}

TEST_F(WatchdogTest, TheFortyFirstCreateIsRefused)
{
    // Handles run from 1 to kWatchdogSlots, which leaves 0 free to mean failure.
    for (int32_t i = 1; i <= kWatchdogSlots; ++i) ASSERT_EQ(WdCreate("w", 4000, 5000), i);
    EXPECT_EQ(WdCreate("w", 4000, 5000), 0);
    EXPECT_EQ(count("No more task watchdogs available!"), 1u);
    EXPECT_EQ(WdCount(), kWatchdogSlots);
}

TEST_F(WatchdogTest, KickRestartsTheCountAlsoAfterExpiry)
{
    const int32_t wd = WdCreate("Key", 100, 200);
    for (int tick = 0; tick < 11; ++tick) WdTick(10);
    ASSERT_EQ(count("'Key' Timer Expired"), 1u);
    EXPECT_EQ(WdKick(wd), wd);
    for (int tick = 0; tick < 10; ++tick) WdTick(10);
    EXPECT_EQ(count("'Key' Timer Expired"), 1u);
    WdTick(10);
    EXPECT_EQ(count("'Key' Timer Expired"), 2u) << "the 11th tick after the kick";
    // The 22 ticks add up to 220 ms, beyond the 200 ms limit, so this holds only if the kick
    // restarted the whole count.
    EXPECT_EQ(count("'Key Watchdog Expired'"), 0u);
}

TEST_F(WatchdogTest, DisabledWatchdogsAreNotTickedUntilKicked)
{
    const int32_t wd = WdCreate("Com", 20, 20);
    EXPECT_EQ(WdDisable(wd), wd);
    for (int tick = 0; tick < 10; ++tick) WdTick(10);
    EXPECT_TRUE(reports.all().empty());
    WdKick(wd);
    for (int tick = 0; tick < 3; ++tick) WdTick(10);
    EXPECT_EQ(count("'Com' Timer Expired"), 1u);
}

TEST_F(WatchdogTest, BadIndexesChangeNothing)
{
    const int32_t wd = WdCreate("Vor", 20, 20);
    // With one watchdog created, 2 is a slot not yet in use; the others lie outside the range of
    // handles.
    for (int32_t bad : {0, 2, -1, 41}) {
        EXPECT_EQ(WdKick(bad), 0) << bad;
        EXPECT_EQ(WdSetTimes(bad, 1000, 1000), 0) << bad;
        EXPECT_EQ(WdDisable(bad), 0) << bad;
    }
    for (int tick = 0; tick < 3; ++tick) WdTick(10);
    EXPECT_EQ(count("'Vor' Timer Expired"), 1u) << "still ticking with its own period";
    EXPECT_EQ(WdSetTimes(wd, 40, 60), wd);
    // Four ticks reach 40 ms without passing it, and the fifth expires. Setting the times
    // therefore also restarted the expired count.
    for (int tick = 0; tick < 4; ++tick) WdTick(10);
    EXPECT_EQ(count("'Vor' Timer Expired"), 1u);
    WdTick(10);
    EXPECT_EQ(count("'Vor' Timer Expired"), 2u) << "new period after WdSetTimes";
}

}  // namespace
