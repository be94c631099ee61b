// Switches the lock-order check on in every test runner that links the test support, and turns
// a violation into a failure of the running test (the test goes on, so the report names the case).
// Programs the tests start (the headless runner) inherit QOR_LOCK_ORDER=1: there a violation
// aborts the program, which fails the test that ran it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lockorder.h"

namespace {

void failRunningTest(const char* message) { ADD_FAILURE() << message; }

const bool g_switchedOn = [] {
    setenv("QOR_LOCK_ORDER", "1", 0);
    lockOrderSetHandler(failRunningTest);
    lockOrderEnable(true);
    return true;
}();

}  // namespace
