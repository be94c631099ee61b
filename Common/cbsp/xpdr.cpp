// The transponder link (see xpdr.h). The framing and decoding of the receive task are not built
// yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "xpdr.h"

#include <atomic>

#include "cdts_ids.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
uint8_t g_status[kXpdrStatusSize];
uint8_t g_statusShared[kXpdrStatusSize];

constexpr char kPostFailure[] = "Cannot post to XPDR Receive Queue";

}  // namespace

int32_t XpdrInit()
{
    const RecordLinkStart link{
        .name = "XPDR",
        .queue = QUEUE_XPDR,
        .queueFailText = "Cannot create XPDR Queue",
        .item = CDTS_XPDR,
        .owner = g_status,
        .shared = g_statusShared,
        .size = kXpdrStatusSize,
        .ageLimitMs = kXpdrAgeLimitMs,
        .receive = linkReceiveBytes<QUEUE_XPDR, kPostFailure>,
        .taskName = "xpdr",
        .taskSlot = SLOT_XPDR_LINK,
        .taskFailText = "Cannot create xpdr Task",
    };
    g_device.store(linkStartRecordLink(link));
    return g_device.load() >= 0 ? 1 : 0;
}
