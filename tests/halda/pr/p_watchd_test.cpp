/*
 * Checks the watchdog process by moving a manual clock in 10 ms steps and running timers and
 * process to idle after each one. Outcomes are read from the recorded reports, the pending timer
 * count and the check phase. The CRC test instead runs its process on a second thread and takes
 * the signal out of the watchd queue by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "exec_fixture.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "hostwait.h"
#include "os.h"
#include "p_crc.h"
#include "p_watchd.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "watchdog.h"

namespace {

// watchd runs on the test thread: its queue, the timer passes and the manual clock are driven
// step by step (on the host it has no thread of its own).
class WatchdTest : public ExecTest {
protected:
    ReportRecorder reports;
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_TRUE(createTimerQueue());
        ASSERT_TRUE(createTaskQueues({TASK_WATCHD, TASK_CRC}));
        WdInit();
    }
    // Runs the timers and watchd until both are idle.
    void settle()
    {
        bool busy = true;
        while (busy) {
            // A timer can queue a signal and handling a signal can arm a timer, so a round that
            // did anything is followed by another.
            busy = false;
            while (g2tTimerPass(false)) busy = true;
            while (g2pStep(watchdProc, OS_NO_SUSPEND)) busy = true;
        }
    }
    void runFor(uint32_t ms)
    {
        // Steps round up: 25 would advance the clock by 30 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            clockAdvance(10);
            settle();
        }
    }
    size_t count(const std::string& text)
    {
        size_t n = 0;
        for (const RecordedReport& r : reports.all()) n += r.text == text;
        return n;
    }
    size_t idleReports()
    {
        size_t n = 0;
        // rfind from position 0 can match only at the start, so this tests a prefix.
        for (const RecordedReport& r : reports.all()) n += r.level == 3 && r.text.rfind("Idle Time:  ", 0) == 0;
        return n;
    }
};

TEST_F(WatchdTest, TicksTheWatchdogsEvery10Milliseconds)
{
    ASSERT_NE(watchdInit(), 0);
    settle();
    EXPECT_EQ(watchdProc.state, 1);
    EXPECT_EQ(g2tPendingCount(), 3u) << "strobe, idle measurement and watchdog tick armed";
    WdCreate("Key", 30, 30);
    runFor(30);
    EXPECT_EQ(count("'Key' Timer Expired"), 0u);
    runFor(10);
    EXPECT_EQ(count("'Key' Timer Expired"), 1u) << "the fourth tick after 30 ms";
}

TEST_F(WatchdTest, IdleTimeEverySecondAndOneSecondMeasuringInTen)
{
    ASSERT_NE(watchdInit(), 0);
    settle();
    runFor(1090);
    EXPECT_EQ(idleReports(), 0u);
    EXPECT_EQ(watchdGetCheckPhase(0), 0);
    runFor(10);
    EXPECT_EQ(idleReports(), 1u) << "first measurement at 1100 ms";
    EXPECT_EQ(watchdGetCheckPhase(0), 1) << "after one measuring second: the check phase";
    runFor(8000);
    EXPECT_EQ(watchdGetCheckPhase(0), 1);
    runFor(1000);
    EXPECT_EQ(watchdGetCheckPhase(0), 0) << "nine seconds of check phase";
    // One report at 1100 ms, then one each second up to 10100 ms.
    EXPECT_EQ(idleReports(), 10u);
}

TEST_F(WatchdTest, CrcAnnouncesItselfAndCountsUntilTheStop)
{
    ASSERT_EQ(crcInit(), makePid(TASK_CRC, 1));
    std::thread crc([] { g2pStep(crcProc, OS_NO_SUSPEND); });
    while (crcGetLoopCount(0) == 0) std::this_thread::yield();
    execRequestStop();
    crc.join();
    QueueWord word = 0;
    // This receive does not wait, so it must follow the join.
    ASSERT_EQ(osQueueReceive(taskQueueIndex(TASK_WATCHD), 1, &word, OS_NO_SUSPEND), OS_SUCCESS);
    auto* record = reinterpret_cast<uint8_t*>(word);
    EXPECT_EQ(signalNumber(record), SIG_CRC_TO_WATCHD_184);
    EXPECT_EQ(signalSender(record), makePid(TASK_CRC, 1));
    g2s_free(record);
}

}  // namespace
