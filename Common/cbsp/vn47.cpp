// The VN47 radio link (see vn47.h). The frame decoding of the receive task is not built yet
// (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "vn47.h"

#include <atomic>

#include "cdts.h"
#include "gps.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
uint8_t g_gpsCopy[sizeof(GpsData)];

constexpr char kPostFailure[] = "Cannot post to VN47 Receive Queue";

}  // namespace

void Vn47Init()
{
    const int32_t handle = linkOpenDevice("VN47", linkReceiveBytes<QUEUE_VN47, kPostFailure>, "VN47");
    g_device.store(handle);
    if (handle < 0) return;
    linkCreateQueue("VN47", QUEUE_VN47, "Cannot create VN47 Queue");
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_RADIO_LINK, g_gpsCopy);
    linkCreateTask("VN47", linkReceiveTaskPlaceholder, SLOT_VN47, "Cannot create VN47 Task");
}
