#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "exec_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "kernel.h"

namespace {

using ExecChangeWatch = ExecTest;

// Sleeps on the watch until `count` waits are blocked: the watch's own use, as the virtual clock
// makes it.
void awaitBlocked(int32_t count)
{
    for (;;) {
        const ExecChangeMark mark = execChangeMark();
        if (execBlockedWaits() == count) return;
        execAwaitChange(mark, count);
    }
}

// One kind of executive wait: a thread blocks in `block` again and again (until a stop) and
// `release` lets it through once.
struct WaitKind {
    const char* name;
    std::function<void()> block;
    std::function<void()> release;
};

// A watcher that needs one blocked wait wakes once the thread it freed has run and blocked again,
// and only then: the change it is told of is the new wait, not the release. A release made before
// the watcher sleeps (after its mark) is not lost either.
TEST_F(ExecChangeWatch, AWatcherWakesWhenTheThreadItFreedBlocksAgain)
{
    KernelQueue queue{};
    QueueWord ring[8];
    ASSERT_EQ(kernelCreateQueue(&queue, "WATCH", ring, 8, OS_FIXED_SIZE, 1, OS_FIFO), OS_SUCCESS);
    KernelEventGroup group;
    ASSERT_EQ(kernelCreateEventGroup(&group, "WATCH"), OS_SUCCESS);

    const WaitKind kinds[] = {
        {"queue receive",
         [&] {
             QueueWord w = 0;
             uint32_t actual = 0;
             kernelReceiveFromQueue(&queue, &w, 1, &actual, OS_SUSPEND);
         },
         [&] {
             const QueueWord w = 1;
             kernelSendToQueue(&queue, &w, 1, OS_NO_SUSPEND);
         }},
        {"event retrieve",
         [&] {
             uint32_t flags = 0;
             kernelRetrieveEvents(&group, 1, kEventOrConsume, &flags, OS_SUSPEND);
         },
         [&] { kernelSetEvents(&group, 1, kEventOr); }},
        {"sleep", [] { hostSleep(100); }, [] { clockAdvance(100); }},
    };
    for (const WaitKind& kind : kinds) {
        for (const bool releaseBeforeAwait : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << (releaseBeforeAwait ? ", released before the await" : ""));
            std::atomic<int> rounds{0};
            std::thread thread([&] {
                while (!execStopRequested()) {
                    kind.block();
                    ++rounds;
                }
            });
            awaitBlocked(1);
            EXPECT_EQ(rounds.load(), 0);

            const ExecChangeMark mark = execChangeMark();
            kind.release();
            if (releaseBeforeAwait) {
                while (rounds.load() == 0 || execBlockedWaits() != 1) std::this_thread::yield();
            }
            execAwaitChange(mark, 1);
            EXPECT_EQ(rounds.load(), 1) << "woken by the thread's next wait, after its round";
            EXPECT_EQ(execBlockedWaits(), 1) << "that wait is blocked";

            execRequestStop();
            thread.join();
            execClearStop();
        }
    }
    kernelDeleteQueue(&queue);
}

// A watcher that needs more waits than are blocked sleeps through single waits, but a unit thread
// ending, a noted change or a stop request wakes it: each can make its condition true (one thread
// fewer to wait for, a helper's power-on returned, every wait about to end).
TEST_F(ExecChangeWatch, AThreadEndANoteOrAStopWakesAWatcherThatNeedsMoreWaits)
{
    static KernelEventGroup s_go;
    ASSERT_EQ(kernelCreateEventGroup(&s_go, "GO"), OS_SUCCESS);
    ASSERT_GE(hostBindTask("G2_Timer",
                           [] {
                               uint32_t flags = 0;
                               kernelRetrieveEvents(&s_go, 1, kEventOr, &flags, OS_SUSPEND);
                           }),
              0);
    awaitBlocked(1);
    EXPECT_EQ(hostLiveThreadCount(), 1);

    ExecChangeMark mark = execChangeMark();
    kernelSetEvents(&s_go, 1, kEventOr);
    execAwaitChange(mark, 5);
    EXPECT_EQ(hostLiveThreadCount(), 0) << "woken by the thread's end";
    EXPECT_EQ(hostThreadCount(), 1) << "not joined yet";

    mark = execChangeMark();
    std::thread noter([] { execNoteChange(); });
    execAwaitChange(mark, 5);
    noter.join();

    mark = execChangeMark();
    std::thread stopper([] { execRequestStop(); });
    execAwaitChange(mark, 5);
    stopper.join();
    EXPECT_TRUE(execStopRequested());
}

// A watcher that counts the unit's work wakes once that many waits have begun, even while never
// as many are blocked as it needs: two threads that keep waking each other never let the unit
// become quiet, and only the count tells the watcher so.
TEST_F(ExecChangeWatch, AWatcherCountingWaitsWakesAfterThatManyWhateverIsBlocked)
{
    KernelEventGroup ping, pong;
    ASSERT_EQ(kernelCreateEventGroup(&ping, "PING"), OS_SUCCESS);
    ASSERT_EQ(kernelCreateEventGroup(&pong, "PONG"), OS_SUCCESS);
    auto player = [](KernelEventGroup* mine, KernelEventGroup* other) {
        return std::thread([mine, other] {
            uint32_t flags = 0;
            while (!execStopRequested()) {
                kernelSetEvents(other, 1, kEventOr);
                kernelRetrieveEvents(mine, 1, kEventOrConsume, &flags, OS_SUSPEND);
            }
        });
    };
    const ExecChangeMark mark = execChangeMark();
    std::thread a = player(&ping, &pong);
    std::thread b = player(&pong, &ping);
    execAwaitChange(mark, 3, 500);   // three blocked waits: never, with two threads
    EXPECT_GE(execChangeMark().waitsBegun - mark.waitsBegun, 500u);
    EXPECT_EQ(execChangeMark().notices, mark.notices) << "woken by the count, not by a notice";
    execRequestStop();
    a.join();
    b.join();
    execClearStop();
}

}  // namespace
