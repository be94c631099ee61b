/*
 * Tests the run-time check of the order in which semaphores are obtained, and the table of ranks
 * and kinds behind it. The fixture swaps the violation handler for one that appends each message
 * to a shared, mutex-guarded list, so a test can provoke a violation and then read what was
 * reported. The fixture saves the handler and the on/off switch before changing them and puts them
 * back afterwards. The table test uses no fixture and expects the switch in its normal state, so
 * it depends on that restoring.
 */
#include "lockorder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exec_fixture.h"
#include "hostclock.h"
#include "hostwait.h"
#include "kernel.h"

namespace {

std::mutex g_seenMutex;
std::vector<std::string> g_seen;

void recordViolation(const char* message)
{
    // The text is copied into the list under the mutex, since semaphores are also used from
    // threads other than the test's own.
    std::lock_guard<std::mutex> lk(g_seenMutex);
    g_seen.emplace_back(message);
}

// Records the violations instead of failing the test, for the cases that make them on purpose.
class LockOrderTest : public ExecTest {
protected:
    LockOrderHandler previous_ = nullptr;
    bool wasOn_ = false;
    KernelSemaphore sharedCtx, rendering, cdts, cio, flightAct, flightMod;

    void SetUp() override
    {
        ExecTest::SetUp();
        // A skip here ends SetUp early but TearDown still runs, which is why TearDown repeats this
        // test before touching semaphores or handler.
        if (!lockOrderBuilt()) GTEST_SKIP() << "built without QOR_LOCK_ORDER_CHECK";
        wasOn_ = lockOrderEnabled();
        previous_ = lockOrderSetHandler(recordViolation);
        lockOrderEnable(true);
        // The list is global and outlives a test, so reports of an earlier one would otherwise be
        // counted here.
        g_seen.clear();
        kernelCreateSemaphore(&sharedCtx, "SHAREDCTX", 1, OS_FIFO);
        kernelCreateSemaphore(&rendering, "Rendering", 1, OS_FIFO);
        kernelCreateSemaphore(&cdts, "CDTSem", 1, OS_PRIORITY);
        kernelCreateSemaphore(&cio, "CIO lock", 1, OS_PRIORITY);
        kernelCreateSemaphore(&flightAct, "Flight 1", 0, OS_PRIORITY);   // created held, as at start
        kernelCreateSemaphore(&flightMod, "Flight 2", 0, OS_PRIORITY);
    }
    void TearDown() override
    {
        if (lockOrderBuilt()) {
            for (KernelSemaphore* s : {&sharedCtx, &rendering, &cdts, &cio, &flightAct, &flightMod})
                kernelDeleteSemaphore(s);
            lockOrderSetHandler(previous_);
            lockOrderEnable(wasOn_);
        }
        ExecTest::TearDown();
    }
    static std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lk(g_seenMutex);
        return g_seen;
    }
    // A failed ASSERT leaves only this helper, not the calling test. Both semaphores need a count
    // to take, as OS_SUSPEND sets no time limit.
    static void obtainThenRelease(KernelSemaphore& outer, KernelSemaphore& inner)
    {
        ASSERT_EQ(kernelObtainSemaphore(&outer, OS_SUSPEND), OS_SUCCESS);
        ASSERT_EQ(kernelObtainSemaphore(&inner, OS_SUSPEND), OS_SUCCESS);
        kernelReleaseSemaphore(&inner);
        kernelReleaseSemaphore(&outer);
    }
};

TEST_F(LockOrderTest, AnInversionOrANestedLeafIsReportedTheDocumentedOrderIsNot)
{
    // Names are reported cut to eight characters: "SHAREDCTX" appears as "SHAREDCT" and
    // "Rendering" as "Renderin".
    struct Case {
        const char* name;
        KernelSemaphore* outer;
        KernelSemaphore* inner;
        const char* expected;   // part of the report, or nullptr for none
    } cases[] = {
        {"shared context, then one refresh cycle", &sharedCtx, &rendering, nullptr},
        {"refresh cycle, then the shared context", &rendering, &sharedCtx,
         "obtains \"SHAREDCT\" while holding \"Renderin\": the documented order takes it first"},
        {"a leaf holds nothing", &cdts, &cio, "the held lock is a leaf"},
        {"any lock, then a leaf", &rendering, &cio, nullptr},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        obtainThenRelease(*c.outer, *c.inner);
        const std::vector<std::string> reports = seen();
        if (!c.expected) {
            EXPECT_TRUE(reports.empty()) << c.name << ": " << (reports.empty() ? "" : reports[0]);
        } else {
            // Fatal on purpose: reports[0] is read next and must exist.
            ASSERT_EQ(reports.size(), 1u) << c.name;
            EXPECT_NE(reports[0].find(c.expected), std::string::npos) << c.name << ": " << reports[0];
        }
    }
}

TEST_F(LockOrderTest, ASecondObtainOfAHeldLockIsASelfDeadlock)
{
    ASSERT_EQ(kernelObtainSemaphore(&rendering, OS_SUSPEND), OS_SUCCESS);
    // The obtain below blocks this thread, so a helper must move the clock. It first waits until
    // the obtain counts as blocked; advancing earlier would use up the 10 ticks before the
    // time-out began.
    std::thread clock([] {
        while (execBlockedWaits() == 0) std::this_thread::yield();
        clockAdvance(10);
    });
    EXPECT_EQ(kernelObtainSemaphore(&rendering, 10), OS_TIMEOUT);
    clock.join();
    // One release is enough, because the timed-out obtain took nothing.
    kernelReleaseSemaphore(&rendering);
    const std::vector<std::string> reports = seen();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("held already"), std::string::npos) << reports[0];
}

// Semaphores used as signals: the flight locks are created held and released by the page that
// loads the plans; a lock released by another thread than its taker is handed over. Neither
// leaves a hold behind that a later obtain would be checked against.
TEST_F(LockOrderTest, SignalsAndHandedOverLocksLeaveNoHold)
{
    kernelReleaseSemaphore(&flightMod);   // the start-up release: no holder, a signal
    std::thread page([this] { kernelReleaseSemaphore(&flightAct); });
    page.join();
    // Both semaphores started at count 0, so without the two releases above these obtains would
    // never return.
    obtainThenRelease(flightAct, flightMod);   // ACT before MOD

    ASSERT_EQ(kernelObtainSemaphore(&rendering, OS_SUSPEND), OS_SUCCESS);
    std::thread other([this] { kernelReleaseSemaphore(&rendering); });   // handed over and freed
    other.join();
    // Had the hold on rendering stayed with this thread, taking sharedCtx now would be reported as
    // an inversion.
    obtainThenRelease(sharedCtx, rendering);
    // The message is evaluated only on failure, when the list has a first entry.
    EXPECT_TRUE(seen().empty()) << seen()[0];

    // Shows that locks once used as signals are still checked.
    obtainThenRelease(flightMod, flightAct);
    EXPECT_EQ(seen().size(), 1u) << "MOD before ACT is an inversion";
}

// The order table against the pairs ARCHITECTURE.md documents (outer first).
TEST(LockOrderTable, DocumentedPairsAreInOrder)
{
    EXPECT_EQ(lockOrderEnabled(), lockOrderBuilt()) << "the test runner switches the check on";
    const char* pairs[][2] = {
        {"Flight 1", "Flight 2"}, {"SHAREDCTX", "Renderin"}, {"Renderin", "BUF12"}, {"MENU", "BUF30"},
        {"BUF30", "BitBLT"},      {"KEYBOARD", "CIO lock"},  {"CTIME", "E2DATA"},
        {"Flight 5", "AIRWAYS"},  {"AIRWAYS", "CDTSem"},    {"SHAREDCTX", "PROCSEL"},
        {"SHAREDCTX", "Flight 1"}, {"SHAREDCTX", "MAPNEAR"}, {"SHAREDCTX", "MENU"},
    };
    for (const auto& p : pairs) {
        const LockOrderRow* outer = lockOrderRow(p[0]);
        const LockOrderRow* inner = lockOrderRow(p[1]);
        ASSERT_TRUE(outer && inner) << p[0] << " / " << p[1];
        // A lower rank is taken first, and equal ranks fail. Pairs chain: SHAREDCTX, MENU, BUF30,
        // BitBLT must rise in rank.
        EXPECT_LT(outer->rank, inner->rank) << p[0] << " before " << p[1];
        // Only the outer lock must be Ordered; an inner one may be a leaf, as BitBLT is.
        EXPECT_EQ(outer->kind, LockKind::Ordered) << p[0];
    }
    for (const char* leaf : {"BitBLT", "CDTSem", "CIO lock", "WdCreate", "WRLOCK", "E2DATA", "OG_INIT"}) {
        const LockOrderRow* row = lockOrderRow(leaf);
        ASSERT_NE(row, nullptr) << leaf;
        EXPECT_EQ(row->kind, LockKind::Leaf) << leaf;
    }
}

}  // namespace
