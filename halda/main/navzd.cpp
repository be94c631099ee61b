// The display link (see navzd.h). The frame records and the altimeter read-back are not built yet
// (placeholder, ARCHITECTURE.md).
#include "navzd.h"

#include <atomic>

#include "bsp.h"
#include "c_declar.h"
#include "cio.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};

constexpr char kPostFailure[] = "Cannot post to NavZD Receive Queue";

}  // namespace

void NavZdOpen()
{
    int32_t error = 0;
    g_device.store(cioOpen("MAPZDT1", reinterpret_cast<void*>(&linkReceiveBytes<QUEUE_NAVZD_RX, kPostFailure>), &error));
    G2_CHECK(g_device.load() < 0, REPORT_SDL, "F000", "Unable to open NavZD1 - %d", static_cast<int>(error));
    linkCreateQueue("NAVZD_RX", QUEUE_NAVZD_RX, "Cannot create NavZd Receive Queue");
}

void NavZdCycle(float) { simTickStamp(); }
