/*
 * Checks timers from arming to delivery on a manual clock. Arming and cancelling only queue
 * requests; a timer pass takes them in and posts each due timer to its owner's task queue as a
 * signal record carrying the handle's sequence number. One group of tests runs the passes on the
 * test thread through pump() and advance(). The tests at the end start the real timer task, so
 * they must let it settle before moving the clock or reading results.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "exec_fixture.h"
#include "g2_proc.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"

namespace {

// Copied out of a record, so the record can be freed before the checks run.
struct Delivered {
    int32_t signal;
    int32_t sequence;
    Pid sender;
    uint16_t instance;
};

// The timer passes run on the test thread (no "G2_Timer" thread), driven by the manual clock.
class TimerServiceTest : public ExecTest {
protected:
    ReportRecorder reports;

    void SetUp() override
    {
        ExecTest::SetUp();
        // g2t_init is not called in this group, so the timer queue is made here. Only key and
        // navmap get queues; the test of an owner without one relies on pan being left out.
        ASSERT_TRUE(createTimerQueue());
        ASSERT_TRUE(createTaskQueues({TASK_KEY, TASK_NAVMAP}));
    }
    // Takes every queued request and posts what is due now.
    void pump()
    {
        while (g2tTimerPass(false)) {
        }
    }
    void advance(uint32_t ms)
    {
        // The clock jumps the whole step before any pass runs, so a timer due inside the step is
        // posted at its end.
        clockAdvance(ms);
        pump();
    }
    // Empties the task's queue and frees what it held, so a second call sees only what arrived
    // since. signals() consumes the records in the same way.
    std::vector<Delivered> received(int32_t task)
    {
        std::vector<Delivered> out;
        QueueWord word = 0;
        while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* r = reinterpret_cast<uint8_t*>(word);
            out.push_back({signalNumber(r), readLeS32(r + kTimerSequenceOffset), signalSender(r), signalInstance(r)});
            g2s_free(r);
        }
        return out;
    }
    std::vector<int32_t> signals(int32_t task)
    {
        std::vector<int32_t> out;
        for (const Delivered& d : received(task)) out.push_back(d.signal);
        return out;
    }
};

TEST_F(TimerServiceTest, ArmingTwiceBeforeExpiryDeliversOnceWithTheSecondSequence)
{
    const Pid owner = makePid(TASK_KEY, 1);
    TimerHandle h{0, 0};
    g2t_create_setdate(185, osGetTicks() + 100, owner, &h);
    // The handle changes in the arming call itself, before any pass has seen the request.
    EXPECT_EQ(h.sequence, 1);
    EXPECT_EQ(h.armed, 1);
    g2t_create_setdate(185, osGetTicks() + 200, owner, &h);
    EXPECT_EQ(h.sequence, 2);
    pump();
    EXPECT_EQ(g2tPendingCount(), 1u) << "the second arming replaced the first";
    // Reaches the due tick of the first arming, which must stay silent because the second replaced
    // it.
    advance(100);
    EXPECT_TRUE(received(TASK_KEY).empty());
    advance(100);
    const std::vector<Delivered> got = received(TASK_KEY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].signal, 185);
    EXPECT_EQ(got[0].sequence, 2);
    EXPECT_EQ(got[0].sender, owner);
    EXPECT_EQ(got[0].instance, 1);
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(TimerServiceTest, SequenceAfter0xFFFFFFFFIsOne)
{
    // One more than 0xFFFFFFFF would wrap to 0; that value is passed over and the handle gets 1.
    TimerHandle h{0, static_cast<int32_t>(0xFFFFFFFFu)};
    g2t_create_setdate(185, osGetTicks(), makePid(TASK_KEY, 1), &h);
    EXPECT_EQ(h.sequence, 1);
    pump();
    const std::vector<Delivered> got = received(TASK_KEY);
    ASSERT_EQ(got.size(), 1u) << "due at once";
    EXPECT_EQ(got[0].sequence, 1);
}

TEST_F(TimerServiceTest, EqualDueTicksExpireInArmingOrder)
{
    const Pid owner = makePid(TASK_KEY, 1);
    TimerHandle h[4]{};
    g2t_create_setdate(301, 50, owner, &h[0]);
    g2t_create_setdate(302, 50, owner, &h[1]);
    g2t_create_setdate(303, 50, owner, &h[2]);
    // Armed last but due first: the due tick decides, and arming order only settles ties. The
    // ticks are absolute, so 49 ms reach 40 but not 50.
    g2t_create_setdate(300, 40, owner, &h[3]);
    pump();
    advance(49);
    EXPECT_EQ(signals(TASK_KEY), (std::vector<int32_t>{300}));
    advance(1);
    EXPECT_EQ(signals(TASK_KEY), (std::vector<int32_t>{301, 302, 303}));
}

TEST_F(TimerServiceTest, ResetCancelsOneSignalOrEveryTimerOfThatPidOnly)
{
    const Pid a = makePid(TASK_KEY, 1);
    const Pid otherInstance = makePid(TASK_KEY, 2);
    const Pid otherTask = makePid(TASK_NAVMAP, 1);
    TimerHandle h[6]{};
    g2t_create_setdate(185, 10, a, &h[0]);
    g2t_create_setdate(186, 20, a, &h[1]);
    g2t_create_setdate(185, 30, otherInstance, &h[2]);
    g2t_create_setdate(185, 40, otherTask, &h[3]);
    g2t_create_setdate(186, 50, otherTask, &h[4]);
    // Signal 0 stands for all timers of the Pid, so both of a's go; the next call takes only 185
    // of the other task. Of five armed, two remain: 185 for instance 2 and 186 for navmap.
    g2t_reset(0, a);
    g2t_reset(185, otherTask);
    pump();
    EXPECT_EQ(g2tPendingCount(), 2u);
    EXPECT_EQ(h[0].armed, 1) << "a cancel leaves the caller's handles alone";
    advance(100);
    const std::vector<Delivered> key = received(TASK_KEY);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].instance, 2) << "the other instance's timer survives";
    EXPECT_EQ(signals(TASK_NAVMAP), (std::vector<int32_t>{186}));
}

TEST_F(TimerServiceTest, TimerAcrossTheTickWrapFiresOnTime)
{
    // 0xFFFFFF00 + 0x100 wraps to 0. A plain "due <= now" would find that long past and post it at
    // once.
    clockUseManual(0xFFFFFF00u);
    const Pid owner = makePid(TASK_KEY, 1);
    TimerHandle h[2]{};
    g2t_create_setdate(185, osGetTicks() + 0x100, owner, &h[0]);   // due at tick 0
    g2t_create_setdate(186, osGetTicks() + 0x200, owner, &h[1]);   // due at tick 0x100
    pump();
    EXPECT_TRUE(received(TASK_KEY).empty()) << "a due tick past the wrap is still to come";
    for (int32_t expected : {185, 186}) {
        advance(0xFF);
        EXPECT_TRUE(received(TASK_KEY).empty()) << expected;
        advance(1);
        EXPECT_EQ(signals(TASK_KEY), (std::vector<int32_t>{expected}));
    }
}

TEST_F(TimerServiceTest, AnExpiredTimerWithoutItsOwnersQueueIsFreedAndReportedWith48)
{
    TimerHandle h{0, 0};
    g2t_create_setdate(185, 10, makePid(TASK_PAN, 1), &h);   // pan has no queue here
    advance(10);
    EXPECT_EQ(reports.countCode("F030"), 1u);
    // The timer leaves the list even though its post failed, so it is not tried again.
    EXPECT_EQ(g2tPendingCount(), 0u);
}

using TimerServiceNoQueue = ExecTest;

TEST_F(TimerServiceNoQueue, ArmingWithoutTheTimerQueueFreesTheRequestAndReports49)
{
    ReportRecorder reports;
    TimerHandle h{0, 7};
    g2t_create_setdate(185, 10, makePid(TASK_KEY, 1), &h);
    EXPECT_EQ(reports.countCode("F031"), 1u);
    EXPECT_EQ(h.armed, 0);
    EXPECT_EQ(h.sequence, 8) << "the handle keeps its new sequence number";
    g2t_reset(0, makePid(TASK_KEY, 1));
    // The cancel fails for want of the same queue but has its own code, 51 (0x33), against 49
    // (0x31) for arming.
    EXPECT_EQ(reports.countCode("F033"), 1u);
}

// The "G2_Timer" thread itself: it waits on its queue until the earliest due tick, and a process
// stop cancels the process's timers through the hook that g2t_init installs.
using TimerTaskTest = ExecTest;   // g2t_init creates the timer queue itself

TEST_F(TimerTaskTest, TheTimerTaskWaitsForItsEarliestTimerAndServesTheStopHook)
{
    // Set before g2t_init, so the timer task works on the manual clock from the start.
    clockUseManual(1000);
    ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    g2t_init();
    ASSERT_TRUE(osQueueExists(QUEUE_G2_TIMER));

    const Pid owner = makePid(TASK_KEY, 1);
    TimerHandle h{0, 0};
    // The loop below waits until the task has taken the request in and is blocked again; moving
    // the clock sooner would race with it.
    g2t_create_setdate(185, osGetTicks() + 100, owner, &h);
    while (!(g2tPendingCount() == 1 && execBlockedWaits() == 1)) std::this_thread::yield();
    clockAdvance(99);
    // Preset to a wrong value, so the 0 must come from osQueueInfo.
    uint32_t queued = 99;
    ASSERT_EQ(osQueueInfo(nullptr, taskQueueIndex(TASK_KEY), &queued), OS_SUCCESS);
    EXPECT_EQ(queued, 0u);
    clockAdvance(1);
    QueueWord word = 0;
    // The record is posted from another thread, so the receive blocks until it arrives.
    ASSERT_EQ(osQueueReceive(taskQueueIndex(TASK_KEY), 1, &word, OS_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(signalNumber(reinterpret_cast<void*>(word)), 185);
    g2s_free(reinterpret_cast<void*>(word));

    const G2ProcessDef def{TASK_KEY, 1, nullptr, 0, nullptr, nullptr};   // only stopped, never run
    G2Process p{&def, nullptr, 1, 1, owner, 1, nullptr, nullptr, -1, 0};
    p.semaphore = osSemaphoreCreate("key", 1, OS_PRIORITY, nullptr);
    g2t_create_setdate(186, osGetTicks() + 50, owner, &h);
    while (!(g2tPendingCount() == 1 && execBlockedWaits() == 1)) std::this_thread::yield();
    // The clock stands still and 186 is due only 50 ticks later, so nothing but the stop's cancel
    // can bring the pending count to 0. The timer task does that on its own thread, hence the
    // loop.
    g2pStop(p, nullptr);
    while (g2tPendingCount() != 0) std::this_thread::yield();
    EXPECT_EQ(p.active, 0);
}

// An arming due after the tick the timer task waits for does not wake the task; at that tick the
// task takes in every queued request before posting, so a re-arming sent earlier still replaces
// the timer due then.
TEST_F(TimerTaskTest, LaterArmingsWaitForTheTasksTickAndStillReplaceWhatIsDueThen)
{
    clockUseManual(1000);
    ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    g2t_init();
    const Pid owner = makePid(TASK_KEY, 1);
    TimerHandle a{0, 0}, b{0, 0};
    const uint32_t start = osGetTicks();
    g2t_create_setdate(185, start + 100, owner, &a);
    while (!(g2tPendingCount() == 1 && execBlockedWaits() == 1)) std::this_thread::yield();

    g2t_create_setdate(186, start + 200, owner, &b);
    g2t_create_setdate(185, start + 300, owner, &a);   // re-arms the timer due at +100
    EXPECT_EQ(execBlockedWaits(), 1) << "the task sleeps on";
    EXPECT_EQ(osQueueUnwoken(QUEUE_G2_TIMER), 2u);
    // Both handles already read armed, although the task has not yet taken either request in.
    EXPECT_EQ(a.armed, 1);
    EXPECT_EQ(b.armed, 1);

    auto next = [&] {
        QueueWord word = 0;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a lambda that returns a value.
        EXPECT_EQ(osQueueReceive(taskQueueIndex(TASK_KEY), 1, &word, OS_SUSPEND), OS_SUCCESS);
        const int32_t signal = signalNumber(reinterpret_cast<void*>(word));
        g2s_free(reinterpret_cast<void*>(word));
        return signal;
    };
    // At +100 the pending count goes from 1 to 2: 185 now due at +300, and 186 at +200. Posting
    // before the intake would have left a 185 in the key queue.
    clockAdvance(100);
    while (!(g2tPendingCount() == 2 && execBlockedWaits() == 1)) std::this_thread::yield();
    uint32_t queued = 99;
    ASSERT_EQ(osQueueInfo(nullptr, taskQueueIndex(TASK_KEY), &queued), OS_SUCCESS);
    EXPECT_EQ(queued, 0u) << "the re-arming replaced the timer due at +100";
    clockAdvance(100);
    EXPECT_EQ(next(), 186);
    clockAdvance(100);
    EXPECT_EQ(next(), 185);

    // A cancel wakes the task at once.
    g2t_create_setdate(187, osGetTicks() + 100, owner, &a);
    while (!(g2tPendingCount() == 1 && execBlockedWaits() == 1)) std::this_thread::yield();
    // The clock does not move again, so the loop below ends only if the cancel itself wakes the
    // task.
    g2t_reset(187, owner);
    while (g2tPendingCount() != 0) std::this_thread::yield();
}

}  // namespace
