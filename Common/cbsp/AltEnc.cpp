// Altitude encoder link (see AltEnc.h). State: the device handle and the two copies of the
// encoder record, set up by AltEncInit on the initialisation thread. The frame decoding of the
// receive task is not built yet (placeholder, ARCHITECTURE.md); the task never runs on the host.
#include "AltEnc.h"

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "os.h"
#include "seriallink.h"

namespace {

constexpr uint32_t kAltEncAgeLimitMs = 3000;

int32_t g_device = -1;
uint8_t g_working[kAltEncRecordSize];   // all 0: not valid
uint8_t g_shared[kAltEncRecordSize];

// The device's receive routine: each byte becomes one entry of the receive queue.
void AltEncRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_ALTENC, bytes, count, "Cannot post to Altitude Encoder Receive Queue");
}

void AltEncRxTask() {}

}  // namespace

void AltEncInit()
{
    linkCreateQueue("ALTENC", QUEUE_ALTENC, "Cannot create Altitude Encoder Receive Queue");
    int32_t error = 0;
    g_device = cioOpen("ALTENC", reinterpret_cast<void*>(&AltEncRxCallback), &error);
    G2_CHECK(g_device < 0, REPORT_WARNING, "F000", "Cannot open ALTENC COM port");
    linkCreateTask("ALTENC_RX_TASK", AltEncRxTask, SLOT_ALTENC_RX, "Cannot create Altitude Encoder Receive Task");
    for (uint8_t& b : g_working) b = 0;
    RegisterCommonData(CDTS_ALTENC, g_working, g_shared, kAltEncRecordSize, g_device >= 0 ? kAltEncAgeLimitMs : 0);
    UpdateCommonData(CDTS_ALTENC);
}
