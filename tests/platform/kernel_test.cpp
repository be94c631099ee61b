#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "exec_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "kernel.h"

namespace {

class KernelQueueTest : public ExecTest {
protected:
    KernelQueue q;
    std::vector<QueueWord> ring = std::vector<QueueWord>(200);
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(kernelCreateQueue(&q, "startu", ring.data(), 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    }
    void TearDown() override
    {
        kernelDeleteQueue(&q);
        ExecTest::TearDown();
    }
};

TEST_F(KernelQueueTest, FullAtTheTwoHundredAndFirstSendAndRingWrapsBack)
{
    for (QueueWord i = 0; i < 200; ++i) ASSERT_EQ(kernelSendToQueue(&q, &i, 1, OS_NO_SUSPEND), OS_SUCCESS) << i;
    QueueWord extra = 999;
    EXPECT_EQ(kernelSendToQueue(&q, &extra, 1, OS_NO_SUSPEND), OS_QUEUE_FULL);
    KernelQueueInfo info{};
    ASSERT_EQ(kernelQueueInformation(&q, &info), OS_SUCCESS);
    EXPECT_EQ(info.messages, 200u);
    EXPECT_EQ(info.available, 0u);
    EXPECT_EQ(std::memcmp(info.name, "startu\0\0", 8), 0);

    for (QueueWord i = 0; i < 200; ++i) {
        QueueWord w = 0;
        uint32_t actual = 0;
        ASSERT_EQ(kernelReceiveFromQueue(&q, &w, 1, &actual, OS_NO_SUSPEND), OS_SUCCESS);
        EXPECT_EQ(w, i);
    }
    EXPECT_EQ(q.read, q.start);
    EXPECT_EQ(q.write, q.start);
    EXPECT_EQ(q.available, 200u);
    QueueWord w = 7;
    uint32_t actual = 0;
    EXPECT_EQ(kernelReceiveFromQueue(&q, &w, 1, &actual, OS_NO_SUSPEND), OS_QUEUE_EMPTY);
    EXPECT_EQ(w, 7u) << "an empty receive leaves the buffer unchanged";
}

TEST_F(KernelQueueTest, InformationOfAQueueThatDoesNotExist)
{
    KernelQueue never{};
    KernelQueueInfo info{};
    EXPECT_EQ(kernelQueueInformation(&never, &info), OS_INVALID_QUEUE);
    QueueWord word = 1;
    EXPECT_EQ(kernelSendToQueue(nullptr, &word, 1, OS_NO_SUSPEND), OS_INVALID_QUEUE) << "a null block takes nothing";
}

TEST_F(KernelQueueTest, TimedReceiveEndsAtItsTimeOutOrWithTheMessage)
{
    int32_t status = 1;
    QueueWord w = 0;
    WaitingThread receiver([&] {
        uint32_t actual = 0;
        status = kernelReceiveFromQueue(&q, &w, 1, &actual, 50);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(49);
    EXPECT_EQ(execBlockedWaits(), 1) << "still waiting one millisecond before its time-out";
    clockAdvance(1);
    receiver.join();
    EXPECT_EQ(status, OS_QUEUE_EMPTY);

    WaitingThread second([&] {
        uint32_t actual = 0;
        status = kernelReceiveFromQueue(&q, &w, 1, &actual, 1000);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    QueueWord message = 42;
    ASSERT_EQ(kernelSendToQueue(&q, &message, 1, OS_NO_SUSPEND), OS_SUCCESS);
    second.join();
    EXPECT_EQ(status, OS_SUCCESS);
    EXPECT_EQ(w, 42u);
}

TEST(KernelVariableQueue, LengthWordPrecedesEachMessageAndWraps)
{
    KernelQueue q{};
    QueueWord ring[8];
    ASSERT_EQ(kernelCreateQueue(&q, "VAR", ring, 8, OS_VARIABLE_SIZE, 3, OS_FIFO), OS_SUCCESS);
    const QueueWord a[3] = {1, 2, 3};
    const QueueWord b[2] = {4, 5};
    ASSERT_EQ(kernelSendToQueue(&q, a, 3, OS_NO_SUSPEND), OS_SUCCESS);
    ASSERT_EQ(kernelSendToQueue(&q, b, 2, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(kernelSendToQueue(&q, b, 2, OS_NO_SUSPEND), OS_QUEUE_FULL) << "7 of 8 words used";
    QueueWord out[3] = {};
    uint32_t actual = 0;
    ASSERT_EQ(kernelReceiveFromQueue(&q, out, 3, &actual, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(actual, 3u);
    ASSERT_EQ(kernelSendToQueue(&q, a, 3, OS_NO_SUSPEND), OS_SUCCESS) << "wraps around the end";
    ASSERT_EQ(kernelReceiveFromQueue(&q, out, 3, &actual, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(actual, 2u);
    EXPECT_EQ(out[0], 4u);
    ASSERT_EQ(kernelReceiveFromQueue(&q, out, 3, &actual, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(actual, 3u);
    EXPECT_EQ(out[2], 3u);
    kernelDeleteQueue(&q);
}

TEST(KernelPartitionPool, CarvesAllocatesAndReturnsPartitions)
{
    alignas(8) uint8_t memory[100];
    KernelPool pool{};
    ASSERT_EQ(kernelCreatePartitionPool(&pool, "POOL", memory, 100, 10, OS_FIFO), OS_SUCCESS);
    EXPECT_EQ(pool.available, 5u) << "12 bytes rounded plus an 8-byte header";
    EXPECT_EQ(kernelCreatePartitionPool(&pool, "POOL", memory, 100, 10, OS_FIFO), OS_INVALID_POOL);

    void* blocks[5];
    for (auto& b : blocks) ASSERT_EQ(kernelAllocatePartition(&pool, &b, OS_NO_SUSPEND), OS_SUCCESS);
    void* sixth = nullptr;
    EXPECT_EQ(kernelAllocatePartition(&pool, &sixth, OS_SUSPEND), OS_NO_PARTITION);
    EXPECT_EQ(kernelAllocatePartition(&pool, nullptr, OS_NO_SUSPEND), OS_INVALID_POINTER);

    ASSERT_EQ(kernelDeallocatePartition(blocks[2]), OS_SUCCESS);
    EXPECT_EQ(kernelDeallocatePartition(blocks[2]), OS_INVALID_POINTER) << "a free partition cannot be freed again";
    void* again = nullptr;
    ASSERT_EQ(kernelAllocatePartition(&pool, &again, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(again, blocks[2]);
    kernelDeletePartitionPool(&pool);
}

TEST(KernelPartitionPool, CreationErrors)
{
    alignas(8) uint8_t memory[64];
    struct Case {
        const char* name;
        bool nullPool;
        void* start;
        uint32_t size, partition;
        uint8_t suspend;
        int32_t expected;
    } cases[] = {
        {"no pool", true, memory, 64, 8, OS_FIFO, OS_INVALID_POOL},
        {"no memory", false, nullptr, 64, 8, OS_FIFO, OS_INVALID_MEMORY},
        {"zero partition", false, memory, 64, 0, OS_FIFO, OS_INVALID_SIZE},
        {"pool smaller than one partition", false, memory, 15, 8, OS_FIFO, OS_INVALID_SIZE},
        {"bad suspension", false, memory, 64, 8, 3, OS_INVALID_SUSPEND},
    };
    for (const Case& c : cases) {
        KernelPool pool{};
        EXPECT_EQ(kernelCreatePartitionPool(c.nullPool ? nullptr : &pool, "P", c.start, c.size, c.partition, c.suspend),
                  c.expected)
            << c.name;
    }
}

TEST(KernelList, PriorityPlaceKeepsArrivalOrderForEqualBytes)
{
    ListNode a{nullptr, nullptr, 5}, b{nullptr, nullptr, 5}, c{nullptr, nullptr, 3};
    ListNode* head = nullptr;
    kernelListPriorityPlace(&head, &a);
    kernelListPriorityPlace(&head, &b);
    kernelListPriorityPlace(&head, &c);
    ASSERT_EQ(head, &c);
    EXPECT_EQ(head->next, &a);
    EXPECT_EQ(head->next->next, &b);
    EXPECT_EQ(head->next->next->next, &c);
    kernelListRemove(&head, &c);
    EXPECT_EQ(head, &a);
    kernelListRemove(&head, &a);
    kernelListRemove(&head, &b);
    EXPECT_EQ(head, nullptr);
}

// Each call either does what it says or fails with an error: the results of the calls that used
// to report success without doing anything.
TEST_F(KernelQueueTest, CallsFailInsteadOfReportingSuccess)
{
    QueueWord word = 5;
    std::vector<QueueWord> other(4);
    void* block = reinterpret_cast<void*>(1);
    uint32_t flags = 0xAA;
    KernelEventGroup neverCreated{};
    KernelQueue fresh{};
    struct Case {
        const char* name;
        int32_t status;
        int32_t expected;
    } cases[] = {
        {"send to a null queue", kernelSendToQueue(nullptr, &word, 1, OS_NO_SUSPEND), OS_INVALID_QUEUE},
        {"second create of a created queue",
         kernelCreateQueue(&q, "again", other.data(), 4, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_INVALID_QUEUE},
        {"create in no control block",
         kernelCreateQueue(nullptr, "none", other.data(), 4, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_INVALID_QUEUE},
        {"create without a ring", kernelCreateQueue(&fresh, "none", nullptr, 4, OS_FIXED_SIZE, 1, OS_PRIORITY),
         OS_INVALID_MEMORY},
        {"create with an empty ring", kernelCreateQueue(&fresh, "none", other.data(), 0, OS_FIXED_SIZE, 1, OS_PRIORITY),
         OS_INVALID_SIZE},
        {"allocate without an out pointer", kernelAllocateMemory(nullptr, nullptr, 16, OS_NO_SUSPEND),
         OS_INVALID_POINTER},
        {"allocate nothing", kernelAllocateMemory(nullptr, &block, 0, OS_NO_SUSPEND), OS_INVALID_SIZE},
        {"retrieve from a group never created", kernelRetrieveEvents(&neverCreated, 1, kEventOr, &flags, OS_SUSPEND),
         OS_INVALID_GROUP},
        {"information of no task", kernelTaskInformation(nullptr, nullptr, nullptr), OS_INVALID_TASK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
    EXPECT_EQ(flags, 0xAAu) << "a failed retrieve leaves the flags";
    EXPECT_EQ(kernelQueueCount(), 1u) << "the refused create did not link the queue twice";
    KernelQueueInfo info{};
    ASSERT_EQ(kernelQueueInformation(&q, &info), OS_SUCCESS);
    EXPECT_EQ(std::memcmp(info.name, "startu\0\0", 8), 0) << "the refused create changed nothing";
}

TEST_F(KernelQueueTest, AFullQueueWaitsForRoomWhenAskedToUntilItsTimeOutOrAStop)
{
    for (QueueWord i = 0; i < 200; ++i) ASSERT_EQ(kernelSendToQueue(&q, &i, 1, OS_NO_SUSPEND), OS_SUCCESS);
    QueueWord extra = 500;

    // Room made by a receive: the waiting send goes through.
    int32_t status = 1;
    WaitingThread sender([&] { status = kernelSendToQueue(&q, &extra, 1, OS_SUSPEND); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    QueueWord w = 0;
    uint32_t actual = 0;
    ASSERT_EQ(kernelReceiveFromQueue(&q, &w, 1, &actual, OS_NO_SUSPEND), OS_SUCCESS);
    sender.join();
    EXPECT_EQ(status, OS_SUCCESS);
    EXPECT_EQ(q.messages, 200u);

    // A timed send ends full at its time-out.
    WaitingThread timed([&] { status = kernelSendToQueue(&q, &extra, 1, 30); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(29);
    EXPECT_EQ(execBlockedWaits(), 1);
    clockAdvance(1);
    timed.join();
    EXPECT_EQ(status, OS_QUEUE_FULL);

    // A send without limit ends at a stop.
    WaitingThread stopped([&] { status = kernelSendToQueue(&q, &extra, 1, OS_SUSPEND); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    execRequestStop();
    stopped.join();
    EXPECT_EQ(status, OS_QUEUE_FULL);
    EXPECT_EQ(q.messages, 200u);
}

// A receive given an absolute deadline ends at that tick even when the clock moved between the
// moment the deadline was formed and the start of the wait.
TEST_F(KernelQueueTest, AReceiveUntilADeadlineEndsAtThatTick)
{
    const uint32_t deadline = clockTicks() + 50;
    clockAdvance(30);   // the clock moves before the wait begins
    int32_t status = 1;
    WaitingThread receiver([&] {
        QueueWord w = 0;
        uint32_t actual = 0;
        status = kernelReceiveFromQueueUntil(&q, &w, 1, &actual, deadline);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(19);
    EXPECT_EQ(execBlockedWaits(), 1);
    clockAdvance(1);
    EXPECT_EQ(execBlockedWaits(), 0) << "due at once, before its thread has run";
    receiver.join();
    EXPECT_EQ(status, OS_QUEUE_EMPTY);

    QueueWord w = 0;
    uint32_t actual = 0;
    EXPECT_EQ(kernelReceiveFromQueueUntil(&q, &w, 1, &actual, clockTicks() - 1), OS_QUEUE_EMPTY)
        << "a deadline that has come does not wait";
}

// A waiting thread whose wait has been released (a message queued, its time-out come) is not
// blocked any more, even before it runs: the quiet test of the fixtures relies on it.
TEST_F(KernelQueueTest, ANotifiedWaitNoLongerCountsAsBlocked)
{
    WaitingThread receiver([&] {
        QueueWord w = 0;
        uint32_t actual = 0;
        kernelReceiveFromQueue(&q, &w, 1, &actual, OS_SUSPEND);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    QueueWord message = 9;
    ASSERT_EQ(kernelSendToQueue(&q, &message, 1, OS_NO_SUSPEND), OS_SUCCESS);
    EXPECT_EQ(execBlockedWaits(), 0) << "released, whether or not the receiver has run yet";
    receiver.join();
}

// A receive that does not wait (a poll, or a receiver that finds a message queued) may take the
// message a send woke the blocked receiver for. That receiver then waits again, and the next send
// must wake it: it may not sleep with a message queued. The poll wins the race when the woken
// receiver has not run yet: with both threads on one processor it mostly does, and the rounds go
// on until the case has been met many times (bounded by real time only as a hang guard), so a
// machine whose free cores run the receiver at once does not leave the case untried.
TEST_F(KernelQueueTest, AReceiverWhoseMessageAPollTookIsWokenByTheNextSend)
{
    // The receiver is made on this thread's processor (a new thread takes its maker's affinity);
    // both are set free again at the end.
    cpu_set_t before;
    const bool pinned = ::sched_getaffinity(0, sizeof before, &before) == 0 && [] {
        const int cpu = ::sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0;
    }();
    struct Unpin {
        bool pinned;
        const cpu_set_t& mask;
        ~Unpin()
        {
            if (pinned) (void)::sched_setaffinity(0, sizeof mask, &mask);
        }
    } unpin{pinned, before};
    std::atomic<uint32_t> received{0};
    WaitingThread receiver([&] {
        QueueWord w = 0;
        uint32_t actual = 0;
        while (kernelReceiveFromQueue(&q, &w, 1, &actual, OS_SUSPEND) == OS_SUCCESS) received.fetch_add(1);
    });
    // Real time, only to tell a receiver that never wakes from a slow one.
    const auto receivedBy = [&](uint32_t count) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.load() < count && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        return received.load() >= count;
    };
    uint32_t taken = 0, polled = 0;
    int asleepInRound = -1;
    const auto stopTrying = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; polled < 20 && (round < 200 || std::chrono::steady_clock::now() < stopTrying); ++round) {
        while (execBlockedWaits() == 0) std::this_thread::yield();
        const QueueWord message = 1;
        ASSERT_EQ(kernelSendToQueue(&q, &message, 1, OS_NO_SUSPEND), OS_SUCCESS);
        QueueWord w = 0;
        uint32_t actual = 0;
        if (kernelReceiveFromQueue(&q, &w, 1, &actual, OS_NO_SUSPEND) == OS_SUCCESS) {
            ++polled;
            // Time for the woken receiver to find the queue empty and sleep again (it counts as
            // blocked throughout, so the count cannot tell).
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(kernelSendToQueue(&q, &message, 1, OS_NO_SUSPEND), OS_SUCCESS);
        }
        ++taken;
        if (!receivedBy(taken)) {
            asleepInRound = round;
            break;
        }
    }
    // The receiver ends (its queue gone) before anything is judged.
    kernelDeleteQueue(&q);
    receiver.join();
    EXPECT_EQ(asleepInRound, -1) << "the receiver sleeps with a message queued";
    EXPECT_GT(polled, 0u) << "the poll never took the message first";
}

// A message sent for a tick no earlier than the timed receiver's deadline leaves the receiver
// asleep until that deadline, where it takes the messages in order; a message for an earlier tick,
// a plain send, or a receiver without a deadline is woken at once.
TEST_F(KernelQueueTest, ANoWakeSendWaitsForTheReceiversDeadline)
{
    const uint32_t deadline = clockTicks() + 100;
    std::vector<QueueWord> taken;
    int32_t status = 1;
    WaitingThread receiver([&] {
        QueueWord w = 0;
        uint32_t actual = 0;
        status = kernelReceiveFromQueueUntil(&q, &w, 1, &actual, deadline);
        if (status == OS_SUCCESS) taken.push_back(w);
        while (kernelReceiveFromQueue(&q, &w, 1, &actual, OS_NO_SUSPEND) == OS_SUCCESS) taken.push_back(w);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    const QueueWord first = 1, second = 2;
    ASSERT_EQ(kernelSendToQueueNoWake(&q, &first, 1, deadline), OS_SUCCESS);
    ASSERT_EQ(kernelSendToQueueNoWake(&q, &second, 1, deadline + 500), OS_SUCCESS);
    EXPECT_EQ(execBlockedWaits(), 1) << "still asleep with two messages queued";
    EXPECT_EQ(kernelQueueUnwoken(&q), 2u);
    clockAdvance(99);
    EXPECT_EQ(execBlockedWaits(), 1);
    clockAdvance(1);
    receiver.join();
    EXPECT_EQ(status, OS_SUCCESS) << "the deadline's wait ends with the message left for it";
    EXPECT_EQ(taken, (std::vector<QueueWord>{1, 2}));
    EXPECT_EQ(kernelQueueUnwoken(&q), 0u);

    struct Case {
        bool timed;
        int32_t dueAfterDeadline;   // the send's tick relative to the receiver's deadline
        bool plainSend;
    } const wakes[] = {{true, -1, false}, {false, 0, false}, {true, 0, true}};
    for (const Case& c : wakes) {
        const uint32_t until = clockTicks() + 100;
        WaitingThread r([&] {
            QueueWord w = 0;
            uint32_t actual = 0;
            status = c.timed ? kernelReceiveFromQueueUntil(&q, &w, 1, &actual, until)
                             : kernelReceiveFromQueue(&q, &w, 1, &actual, OS_SUSPEND);
        });
        while (execBlockedWaits() == 0) std::this_thread::yield();
        const QueueWord m = 3;
        if (c.plainSend) {
            ASSERT_EQ(kernelSendToQueue(&q, &m, 1, OS_NO_SUSPEND), OS_SUCCESS);
        } else {
            ASSERT_EQ(kernelSendToQueueNoWake(&q, &m, 1, until + c.dueAfterDeadline), OS_SUCCESS);
        }
        EXPECT_EQ(execBlockedWaits(), 0) << c.timed << " " << c.dueAfterDeadline << " " << c.plainSend;
        r.join();
        EXPECT_EQ(status, OS_SUCCESS);
    }
}

TEST(KernelMemory, AllocatesFromTheHeapOrFails)
{
    void* block = nullptr;
    ASSERT_EQ(kernelAllocateMemory(nullptr, &block, 64, OS_NO_SUSPEND), OS_SUCCESS);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    EXPECT_EQ(kernelDeallocateMemory(block), OS_SUCCESS);
    EXPECT_EQ(kernelDeallocateMemory(nullptr), OS_INVALID_POINTER);
}

using KernelEvents = ExecTest;

TEST_F(KernelEvents, RetrieveWaitsForItsFlagsAsAskedAndEndsOnAStop)
{
    KernelEventGroup group;
    ASSERT_EQ(kernelCreateEventGroup(&group, "PWRF"), OS_SUCCESS);
    uint32_t flags = 0;
    EXPECT_EQ(kernelRetrieveEvents(&group, 1, kEventOrConsume, &flags, OS_NO_SUSPEND), OS_NOT_PRESENT);
    EXPECT_EQ(kernelSetEvents(&group, 1, kEventOrConsume), OS_INVALID_OPERATION) << "set ORs or ANDs";

    // Any of the flags, consumed.
    int32_t status = 1;
    WaitingThread waiter([&] { status = kernelRetrieveEvents(&group, 3, kEventOrConsume, &flags, OS_SUSPEND); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    ASSERT_EQ(kernelSetEvents(&group, 2 | 8, kEventOr), OS_SUCCESS);
    waiter.join();
    EXPECT_EQ(status, OS_SUCCESS);
    EXPECT_EQ(flags, 10u);
    EXPECT_EQ(group.flags, 8u) << "only the requested flags are consumed";

    // Every flag: one of two is not enough; the time-out ends the wait.
    WaitingThread timed([&] { status = kernelRetrieveEvents(&group, 1 | 8, kEventAnd, &flags, 200); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(200);
    timed.join();
    EXPECT_EQ(status, OS_TIMEOUT);

    WaitingThread stopped([&] { status = kernelRetrieveEvents(&group, 4, kEventOr, &flags, OS_SUSPEND); });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    execRequestStop();
    stopped.join();
    EXPECT_EQ(status, OS_TIMEOUT);
}

using KernelTasks = ExecTest;

TEST_F(KernelTasks, TheCurrentTaskIsTheCallersControlBlockWithItsNameAndState)
{
    EXPECT_EQ(kernelCurrentTask(), nullptr) << "the test thread was created by no task creation";
    static std::atomic<KernelTask*> s_current{nullptr};
    static std::atomic<bool> s_ran{false};
    KernelTask task{};
    ASSERT_EQ(kernelCreateTask(&task, "G2_Timer", [] {
        s_current = kernelCurrentTask();
        s_ran = true;
    }, 0, nullptr, nullptr, 0, 5, 0, kPreemptOn, kStartAtOnce), OS_SUCCESS);
    while (!s_ran) std::this_thread::yield();
    EXPECT_EQ(s_current.load(), &task);
    hostStopAllTasks();

    char name[8];
    std::memset(name, 'x', sizeof name);
    uint8_t state = 0xFF;
    ASSERT_EQ(kernelTaskInformation(&task, name, &state), OS_SUCCESS);
    EXPECT_EQ(std::memcmp(name, "G2_Timer", 8), 0);
    EXPECT_EQ(state, kTaskReady);
}

}  // namespace
