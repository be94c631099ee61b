// The flight-plan manager's start-up step (see fp.h). State: the five flight locks.
#include "fp.h"

#include <cstdio>

#include "c_declar.h"
#include "kernel.h"

std::atomic<int32_t> FpSaveEnabled{0};

namespace {
KernelSemaphore g_flightLocks[kWorkingFlights];
}

void CreateFlightSemaphores()
{
    for (int32_t id = 0; id < kWorkingFlights; ++id) {
        char name[12];
        std::snprintf(name, sizeof name, "Flight %d", static_cast<int>(id + 1));
        const int32_t status = kernelCreateSemaphore(&g_flightLocks[id], name, 0, OS_PRIORITY);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain semaphore fot flight %d\r\n",
                 static_cast<int>(id));
    }
    FpSaveEnabled.store(0);
}
