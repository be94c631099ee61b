// Test support for calls that must not wait on a FIFO: the call runs under a hang guard of its own,
// so that a call stuck in the open or read of a FIFO fails its test with a message naming what
// hung, long before the test runner's own limit ends the whole test without one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "test_timeout.h"

// The guard's default watch: its whole wait (the watch and as long again releasing the FIFOs) ends
// by kHangGuardLimit, well inside the test case's own limit.
constexpr std::chrono::seconds kFifoHangWatch = kHangGuardLimit / 2;
static_assert(2 * kFifoHangWatch <= kHangGuardLimit, "the FIFO guard's whole wait ends by the hang guards' limit");

// Runs `call` on the calling thread (so that it may make widgets) while a watch thread waits for
// it to return, up to `limit` (a hang guard only: the call takes a small part of it, even on a busy
// machine). A call still running then is taken to wait on one of `fifos`: the watch opens each for
// writing without waiting and closes it again, over and over until the call returns (an open for
// reading that waits for a writer then returns, and its reads find the end of the file), and the
// result is a failure "<what> hung on a FIFO". A call that is not released that way within another
// `limit` ends the test program with a message "<what> hung, and not on a FIFO the test released".
// A `limit` whose two waits would not end by kHangGuardLimit fails at once, without running the
// call: the test runner would end such a hang before the guard could say what hung.
::testing::AssertionResult returnsWithoutWaitingOnFifos(const std::string& what, const std::vector<std::string>& fifos,
                                                         const std::function<void()>& call,
                                                         std::chrono::seconds limit = kFifoHangWatch);
