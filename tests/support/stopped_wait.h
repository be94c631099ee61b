// A lock's wait that the power-off stop ends, as a page on its own thread meets it: the test thread
// holds the lock, the stop is requested, and the page's call runs on a thread of its own and
// returns. Afterwards the lock is checked to hold its one unit, neither kept by the stopped call
// nor given back by it a second time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>

#include "hostwait.h"
#include "kernel.h"

// `lock` and `unlock` are the lock's own calls (0 when taken); `call` is the page's work.
inline void runWhileHeldAndStopping(const std::function<int32_t()>& lock, const std::function<void()>& unlock,
                                    const std::function<void()>& call)
{
    ASSERT_EQ(lock(), OS_SUCCESS) << "the lock was not free";
    execRequestStop();
    std::thread page(call);
    page.join();
    execClearStop();
    unlock();

    // One unit: the test thread takes it, and then a stopped waiter finds none left.
    ASSERT_EQ(lock(), OS_SUCCESS) << "the stopped call kept the lock";
    execRequestStop();
    int32_t second = OS_SUCCESS;
    std::thread waiter([&] { second = lock(); });
    waiter.join();
    execClearStop();
    unlock();
    EXPECT_NE(second, OS_SUCCESS) << "the stopped call gave back a lock it never held";
    if (second == OS_SUCCESS) unlock();
}
