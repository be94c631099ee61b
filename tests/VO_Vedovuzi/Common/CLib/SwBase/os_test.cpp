/*
 * Exercises the queue, semaphore, tick and task-name calls of os.h on the executive set up by the
 * ExecTest fixture, judging them by status codes, outputs and statistics. Queue indexes are shared
 * by the whole executive and can be created only once, yet several tests create index 28, so each
 * test depends on starting with no queues. Tests that block a thread provide the event that ends
 * the wait, be it a send, a release, a stop request or a clock step. They join the thread, or wait
 * on an atomic flag, before reading what it left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "exec_fixture.h"
#include "hosttask.h"
#include "hostclock.h"
#include "hostwait.h"
#include "os.h"

namespace {

using OsTest = ExecTest;

TEST_F(OsTest, SendToAnIndexWithoutAQueueFails)
{
    QueueWord w = 1;
    for (int32_t index : {-1, 0, 11, 90, 176, 177, 1000}) {
        EXPECT_EQ(osQueueSend(index, &w, 1, OS_NO_SUSPEND), OS_INVALID_QUEUE) << index;
        // Receiving from an index without a queue gives the same status as receiving from an empty
        // queue, while send and info report the index itself as invalid.
        EXPECT_EQ(osQueueReceive(index, 1, &w, OS_NO_SUSPEND), OS_QUEUE_EMPTY) << index;
        char name[8] = {'x'};
        uint32_t count = 77;
        EXPECT_EQ(osQueueInfo(name, index, &count), OS_INVALID_QUEUE) << index;
        EXPECT_EQ(count, 77u) << "outputs unchanged";
    }
}

TEST_F(OsTest, StatisticsCountSendsAndKeepTheHighWaterMark)
{
    ASSERT_EQ(osQueueCreate("key", 13, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    QueueWord w = 5;
    // The depth runs 1, 2, 3, then 2 after the receive and 3 after the last send. The high-water
    // mark therefore stays at 3 while the send count reaches 4; a receive lowers neither.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(osQueueSend(13, &w, 1, OS_NO_SUSPEND), OS_SUCCESS);
    ASSERT_EQ(osQueueReceive(13, 1, &w, OS_NO_SUSPEND), OS_SUCCESS);
    ASSERT_EQ(osQueueSend(13, &w, 1, OS_NO_SUSPEND), OS_SUCCESS);
    OsQueueStats s = osQueueStats(13);
    EXPECT_EQ(s.sendCount, 4u);
    EXPECT_EQ(s.highWater, 3u);
    char name[8];
    uint32_t count = 0;
    ASSERT_EQ(osQueueInfo(name, 13, &count), OS_SUCCESS);
    EXPECT_EQ(count, 3u);
    // The name is compared by length, so the check does not rely on a terminator in the 8-byte
    // buffer.
    EXPECT_EQ(std::string(name, 3), "key");
    while (osQueueReceive(13, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) {
    }
}

TEST_F(OsTest, BlockedReceiveWakesOnASendFromAnotherThread)
{
    ASSERT_EQ(osQueueCreate("msg", 28, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    std::atomic<QueueWord> got{0};
    std::atomic<int32_t> status{1};
    WaitingThread receiver([&] {
        QueueWord w = 0;
        status = osQueueReceive(28, 1, &w, OS_SUSPEND);
        got = w;
    });
    // The outcome does not depend on timing: a word sent before the receiver blocks stays queued,
    // and its receive then takes it at once.
    QueueWord w = 0xBEEF;
    ASSERT_EQ(osQueueSend(28, &w, 1, OS_NO_SUSPEND), OS_SUCCESS);
    receiver.join();
    EXPECT_EQ(status.load(), OS_SUCCESS);
    EXPECT_EQ(got.load(), 0xBEEFu);
}

// One word to each of several queues in one send: each goes as a send of its own would (in order,
// a full or missing queue refused alone), more than one batch of the executive included, and the
// receivers blocked on them wake with their words.
TEST_F(OsTest, SendEachQueuesEveryWordAsItsOwnSendWould)
{
    ASSERT_EQ(osQueueCreate("msg", 28, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    ASSERT_EQ(osQueueCreate("nrst", 22, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    ASSERT_EQ(osQueueCreate("full", 23, 2, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    std::atomic<QueueWord> got[2] = {0, 0};
    std::thread receivers[2];
    const int32_t receiving[2] = {28, 22};
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the threads run; the
        // arrays may be captured by reference because the threads are joined before they go out of
        // scope.
        receivers[i] = std::thread([&got, &receiving, i] {
            QueueWord w = 0;
            if (osQueueReceive(receiving[i], 1, &w, OS_SUSPEND) == OS_SUCCESS) got[i] = w;
        });
    }
    while (execBlockedWaits() < 2) hostYield();   // both wait on their empty queues

    // Queue 23 holds two words, so 2 and 3 fit and 4 is refused; index 90 has no queue, so 5 is
    // refused. The 6 for queue 22 must still arrive after both refusals.
    std::vector<int32_t> indexes = {28, 23, 23, 23, 90, 22};
    std::vector<QueueWord> words = {1, 2, 3, 4, 5, 6};
    for (QueueWord w = 100; w < 120; ++w) {   // beyond one batch of the executive
        indexes.push_back(28);
        words.push_back(w);
    }
    // The preset 77 shows up as a mismatch in any entry the call fails to fill.
    std::vector<int32_t> statuses(indexes.size(), 77);
    osQueueSendEach(indexes.data(), words.data(), static_cast<uint32_t>(indexes.size()), statuses.data());
    for (auto& r : receivers) r.join();

    const std::vector<int32_t> expected = {OS_SUCCESS, OS_SUCCESS, OS_SUCCESS, OS_QUEUE_FULL, OS_INVALID_QUEUE,
                                           OS_SUCCESS};
    for (size_t i = 0; i < indexes.size(); ++i) {
        EXPECT_EQ(statuses[i], i < expected.size() ? expected[i] : OS_SUCCESS) << "send " << i;
    }
    EXPECT_EQ(got[0].load(), 1u) << "the first word for queue 28 woke its receiver";
    EXPECT_EQ(got[1].load(), 6u);
    std::vector<QueueWord> left;
    QueueWord w = 0;
    while (osQueueReceive(28, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) left.push_back(w);
    // Queue 28 was given 1 and then 100 to 119. Its receiver took the 1, which leaves 20 words,
    // though the send count below includes all 21.
    ASSERT_EQ(left.size(), 20u);
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i], 100 + i) << "in the order given";
    EXPECT_EQ(osQueueStats(28).sendCount, 21u);
    // The refused third word does not raise the mark above the queue's length of 2.
    EXPECT_EQ(osQueueStats(23).highWater, 2u);
    while (osQueueReceive(23, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) {
    }
}

TEST_F(OsTest, BlockedReceiveEndsOnAStopRequest)
{
    ASSERT_EQ(osQueueCreate("msg", 28, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    std::atomic<int32_t> status{1};
    std::thread receiver([&] {
        QueueWord w = 0;
        status = osQueueReceive(28, 1, &w, OS_SUSPEND);
    });
    // No word is ever sent, so only the stop can end the receive. The test does not wait for the
    // receiver to block first, so the result must be the same whether the stop comes before or
    // during the wait.
    execRequestStop();
    receiver.join();
    EXPECT_EQ(status.load(), OS_QUEUE_EMPTY);
}

TEST_F(OsTest, SemaphoreSlotsInCreationOrderAndCreatedHeldReleasedElsewhere)
{
    int32_t status = -1;
    EXPECT_EQ(osSemaphoreCreate("OG_PR", 1, OS_PRIORITY, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(osSemaphoreCreate("OG_SCAN", 1, OS_PRIORITY, nullptr), 1);
    int32_t held = osSemaphoreCreate("E2DATA", 0, OS_PRIORITY, nullptr);
    EXPECT_EQ(held, 2);

    EXPECT_NE(osSemaphoreObtain(held, 0, nullptr), OS_SUCCESS) << "created held: no waiting obtain fails";
    std::atomic<bool> obtained{false};
    // The two threads may run in either order: a release that comes first is kept for the waiter.
    // Either way the single release is used up, so the last obtain below must fail. The releasing
    // thread never obtained the semaphore itself.
    std::thread waiter([&] { obtained = osSemaphoreObtain(held, -1, nullptr) == OS_SUCCESS; });
    std::thread releaser([&] { osSemaphoreRelease(held, nullptr); });
    releaser.join();
    waiter.join();
    EXPECT_TRUE(obtained.load());
    EXPECT_NE(osSemaphoreObtain(held, 0, nullptr), OS_SUCCESS) << "the waiter holds it now";
}

TEST_F(OsTest, TimedObtainEndsWhenTheManualClockPassesTheTimeOut)
{
    int32_t slot = osSemaphoreCreate("CDTSem", 0, OS_PRIORITY, nullptr);
    std::atomic<int32_t> status{1};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        status = osSemaphoreObtain(slot, 50, nullptr);
        done = true;
    });
    // Advance in steps until the waiter gives up; the time-out is measured on the executive clock.
    while (!done) {
        // One advance of 50 could be over before the waiter has begun its wait, and nothing would
        // then end it. Stepping until the flag is set works whenever the wait starts.
        clockAdvance(10);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(status.load(), OS_TIMEOUT);
}

TEST_F(OsTest, TicksWrapAt32Bits)
{
    clockUseManual(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the low 32 bits are 0x10.
    clockAdvance(0x20);
    EXPECT_EQ(osGetTicks(), 0x10u);
}

// An index is created once: a second create allocates nothing and changes nothing, and of several
// threads creating one index at the same moment exactly one succeeds.
TEST_F(OsTest, AnIndexIsCreatedOnceEvenByRacingCreators)
{
    ASSERT_EQ(osQueueCreate("nrst", 23, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    EXPECT_EQ(osQueueCreate("other", 23, 10, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_INVALID_QUEUE);
    char name[8];
    // The count pointer may be null when only the name is wanted.
    ASSERT_EQ(osQueueInfo(name, 23, nullptr), OS_SUCCESS);
    EXPECT_EQ(std::string(name, 4), "nrst");
    EXPECT_EQ(kernelQueueCount(), 1u);

    std::atomic<int> created{0};
    std::vector<std::thread> creators;
    for (int t = 0; t < 4; ++t) {
        creators.emplace_back([&created] {
            if (osQueueCreate("proc", 24, 200, OS_FIXED_SIZE, 1, OS_PRIORITY) == OS_SUCCESS) ++created;
        });
    }
    for (auto& c : creators) c.join();
    EXPECT_EQ(created.load(), 1);
    // The queue made for index 23 plus the one winner for index 24; the three losing creators add
    // nothing.
    EXPECT_EQ(kernelQueueCount(), 2u);
}

// The calling task's name: the one its task was created with, or the one its thread was given.
TEST_F(OsTest, CurrentTaskNameIsTheCallersName)
{
    char name[8];
    // Filling with 'x' first proves that the call writes all eight bytes, even when there is no
    // name.
    std::memset(name, 'x', sizeof name);
    osCurrentTaskName(name);
    EXPECT_EQ(std::string(name, 8), std::string(8, '\0')) << "a thread without a name";

    // The task's lambda captures nothing, so what it shares with the test must be static. It sets
    // the flag after writing the name, so the name is complete once the flag is seen.
    static char s_seen[8];
    static std::atomic<bool> s_done{false};
    int32_t status = 1;
    osTaskCreate("G2_Timer", [] {
        osCurrentTaskName(s_seen);
        s_done = true;
    }, SLOT_G2_TIMER, 5, &status);
    ASSERT_EQ(status, OS_SUCCESS);
    while (!s_done) std::this_thread::yield();
    // Eight characters fill the buffer and leave no room for a terminator, so callers must read
    // the name by length.
    EXPECT_EQ(std::string(s_seen, 8), "G2_Timer");

    hostSetCurrentTask("navmap");
    osCurrentTaskName(name);
    // A shorter name is padded with NULs to eight bytes; the explicit length keeps the two NULs in
    // the expected string.
    EXPECT_EQ(std::string(name, 8), std::string("navmap\0\0", 8));
    hostSetCurrentTask("");   // the test thread is no unit task for the tests after this one
}

}  // namespace
