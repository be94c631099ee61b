// The transponder link (see xpdr.h). The framing and decoding of the receive task are not built
// yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "xpdr.h"

#include <atomic>

#include "cdts.h"
#include "cio.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
uint8_t g_status[kXpdrStatusSize];
uint8_t g_statusShared[kXpdrStatusSize];

void XpdrRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_XPDR, bytes, count, "Cannot post to XPDR Receive Queue");
}

void XpdrRxTask() {}

}  // namespace

int32_t XpdrInit()
{
    linkCreateQueue("XPDR", QUEUE_XPDR, "Cannot create XPDR Queue");
    for (uint8_t& b : g_status) b = 0;
    RegisterCommonData(CDTS_XPDR, g_status, g_statusShared, kXpdrStatusSize, kXpdrAgeLimitMs);
    g_device.store(linkOpenDevice("XPDR", reinterpret_cast<void*>(&XpdrRxCallback), "XPDR"));
    if (g_device.load() < 0) return 0;
    // A task of its own: the host gives it a thread beside the transponder page's, never in place
    // of it.
    linkCreateTask("xpdr", XpdrRxTask, SLOT_XPDR_LINK, "Cannot create xpdr Task");
    return 1;
}
