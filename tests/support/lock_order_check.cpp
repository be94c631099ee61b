// Switches the lock-order check on in every test runner that links the test support, and turns
// a violation into a failure of the running test (the test goes on, so the report names the case).
#include <gtest/gtest.h>

#include "lockorder.h"

namespace {

void failRunningTest(const char* message) { ADD_FAILURE() << message; }

const bool g_switchedOn = [] {
    lockOrderSetHandler(failRunningTest);
    lockOrderEnable(true);
    return true;
}();

}  // namespace
