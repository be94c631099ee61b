#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "exec_fixture.h"
#include "hostclock.h"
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
    std::thread receiver([&] {
        uint32_t actual = 0;
        status = kernelReceiveFromQueue(&q, &w, 1, &actual, 50);
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    clockAdvance(49);
    EXPECT_EQ(execBlockedWaits(), 1) << "still waiting one millisecond before its time-out";
    clockAdvance(1);
    receiver.join();
    EXPECT_EQ(status, OS_QUEUE_EMPTY);

    std::thread second([&] {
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

}  // namespace
