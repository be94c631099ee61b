// The NAV/COM radio's serial port (see COM_SERL.h). The sentence framing and decoding of the
// receive task are not built yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "COM_SERL.h"

#include <atomic>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "kernel.h"
#include "nav_msg.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
std::atomic<int32_t> g_portOpen{0};
KernelSemaphore g_writeLock;
uint8_t g_comRadio[kComRadioDataSize];
uint8_t g_comRadioShared[kComRadioDataSize];

constexpr char kPostFailure[] = "Cannot post to NavComm Receive Queue";

}  // namespace

void NavCommInit()
{
    g_portOpen.store(0);
    linkCreateQueue("NAVCOMM_RX", QUEUE_NAVCOMM_RX, "Cannot create NavComm Receive Queue");
    int32_t error = 0;
    const int32_t handle = cioOpen("NavComm", reinterpret_cast<void*>(&linkReceiveBytes<QUEUE_NAVCOMM_RX, kPostFailure>), &error);
    g_device.store(handle);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Cannot open NavComm COM port");
    if (handle >= 0) {
        linkCreateTask("NAVCOMM_RX_TASK", linkReceiveTaskPlaceholder, SLOT_NAVCOMM_RX, "Cannot create NavComm Receive Task");
        g_portOpen.store(1);
    }
    kernelCreateSemaphore(&g_writeLock, "NavComm lock", 1, OS_PRIORITY);
    for (uint8_t& b : g_comRadio) b = 0;
    RegisterCommonData(CDTS_COM_RADIO, g_comRadio, g_comRadioShared, kComRadioDataSize, kComRadioAgeLimitMs);
    NavMsgRegisterData();
    NavMsgOpenSerialDme();
}

int32_t NavCommPortOpen() { return g_portOpen.load(); }
