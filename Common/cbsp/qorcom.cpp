// The companion-unit link (see qorcom.h). The framing and decoding of the receive task are not
// built yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "qorcom.h"

#include <atomic>

#include "cdts.h"
#include "cio.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
uint8_t g_link[kQorComDataSize];
uint8_t g_linkShared[kQorComDataSize];

void QorComRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_QORCOM, bytes, count, "Cannot post to QORCOM Receive Queue");
}

void QorComRxTask() {}

}  // namespace

int32_t QorComInit()
{
    linkCreateQueue("QORCOM", QUEUE_QORCOM, "Cannot create QORCOM Queue");
    for (uint8_t& b : g_link) b = 0;
    RegisterCommonData(CDTS_QOR_LINK, g_link, g_linkShared, kQorComDataSize, kQorComAgeLimitMs);
    g_device.store(linkOpenDevice("QORCOM", reinterpret_cast<void*>(&QorComRxCallback), "QORCOM"));
    if (g_device.load() < 0) return 0;
    // A task of its own: the host gives it a thread beside the companion-unit process's, never in
    // place of it.
    linkCreateTask("qorcom", QorComRxTask, SLOT_QORCOM_LINK, "Cannot create qorcom Task");
    return 1;
}
