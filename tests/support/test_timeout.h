// The limit the test runner gives each case of the test programs, and the limits of the tests' own
// hang guards, derived from it so that a hang ends with the guard's message well before the runner
// ends the whole case without one. The build passes the limit (QOR_TEST_TIMEOUT_SECONDS, the
// TIMEOUT ctest gives the cases of qor_tests and qor_host_tests: raised in a ThreadSanitizer
// build).
#pragma once

#include <chrono>

#ifndef QOR_TEST_TIMEOUT_SECONDS
#error "QOR_TEST_TIMEOUT_SECONDS: the test support's build gives the test cases' TIMEOUT"
#endif

// The runner's limit for one test case.
constexpr std::chrono::seconds kTestTimeout{QOR_TEST_TIMEOUT_SECONDS};

// A hang guard's whole wait, from the start of what it guards to its message, ends by this: half
// the case's limit, leaving the other half to the case's work before the guarded call (a few
// earlier runs of the same case, say) and to the message reaching the runner's log.
constexpr std::chrono::seconds kHangGuardLimit = kTestTimeout / 2;

static_assert(kHangGuardLimit >= std::chrono::seconds(30),
              "a test case's limit leaves its hang guards too little time for the guarded work on a busy machine");
static_assert(kHangGuardLimit < kTestTimeout, "a hang guard ends before the test runner's own limit");
