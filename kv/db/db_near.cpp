// The nearest search's start-up (see db_near.h).
#include "db_near.h"

#include "c_declar.h"
#include "cdts.h"
#include "gps.h"
#include "kernel.h"

namespace {
uint8_t g_gps[sizeof(GpsData)];
KernelSemaphore g_highLatLock;
}  // namespace

void DbNearInit()
{
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NRST_SEARCH, g_gps);
    const int32_t status = kernelCreateSemaphore(&g_highLatLock, "NrstSem", 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Semaphore Create Failure %d", static_cast<int>(status));
}
