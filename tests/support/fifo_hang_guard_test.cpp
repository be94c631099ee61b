#include "fifo_hang_guard.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The guard ends by half the test's own limit; one asked to watch longer than that could never say
// what hung, and refuses without running the call.
TEST(FifoHangGuard, RefusesAWatchThatWouldOutlastTheTestsOwnLimit)
{
    bool ran = false;
    const ::testing::AssertionResult r =
        returnsWithoutWaitingOnFifos("a call", {}, [&] { ran = true; }, kHangGuardLimit / 2 + std::chrono::seconds(1));
    EXPECT_FALSE(r);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(returnsWithoutWaitingOnFifos("a call", {}, [&] { ran = true; }, kHangGuardLimit / 2));
    EXPECT_TRUE(ran);
}

}  // namespace
