// The companion-unit link (see qorcom.h). The framing and decoding of the receive task are not
// built yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "qorcom.h"

#include <atomic>

#include "cdts_ids.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
uint8_t g_link[kQorComDataSize];
uint8_t g_linkShared[kQorComDataSize];

constexpr char kPostFailure[] = "Cannot post to QORCOM Receive Queue";

}  // namespace

int32_t QorComInit()
{
    const RecordLinkStart link{
        .name = "QORCOM",
        .queue = QUEUE_QORCOM,
        .queueFailText = "Cannot create QORCOM Queue",
        .item = CDTS_QOR_LINK,
        .owner = g_link,
        .shared = g_linkShared,
        .size = kQorComDataSize,
        .ageLimitMs = kQorComAgeLimitMs,
        .receive = linkReceiveBytes<QUEUE_QORCOM, kPostFailure>,
        .taskName = "qorcom",
        .taskSlot = SLOT_QORCOM_LINK,
        .taskFailText = "Cannot create qorcom Task",
    };
    g_device.store(linkStartRecordLink(link));
    return g_device.load() >= 0 ? 1 : 0;
}

int32_t QorComCompareSerial(const char* a, const char* b)
{
    for (size_t i = 0; i < kQorComSerialSize; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x > y ? 2 : 0;
    }
    return 1;
}
