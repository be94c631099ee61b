// Altitude encoder link (see AltEnc.h). Threads: AltEncInit on the initialisation thread, then
// only the receive task "ALTENC_RX_TASK" (the serial driver's receive routine only queues bytes).
// State: the device handle, the framing state, the out-of-range flag and the encoder record,
// written by one thread at a time (the start, then the task), so no lock; the shared-data service
// copies the record under its own lock.
#include "AltEnc.h"

#include <cstdlib>
#include <cstring>

#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "hostwait.h"
#include "msg.h"
#include "os.h"
#include "seriallink.h"

namespace {

constexpr uint32_t kAltEncAgeLimitMs = 3000;
constexpr int32_t kQueueMsg = 28;            // the message process's queue
constexpr uint32_t kQueueWaitStepMs = 250;
constexpr int32_t kHeaterNotReady = -9980;
constexpr int32_t kHardwareProblem = -9981;
constexpr int32_t kOutOfRange = -9982;
constexpr int32_t kLowestAltitude = -1499;
constexpr int32_t kHighestAltitude = 50000;

enum RxState : int32_t { RX_WAIT_HASH = 0, RX_AL = 1, RX_REST = 2 };

int32_t g_device = -1;
AltEncData g_working{};
AltEncData g_shared{};
int32_t g_rxState = RX_WAIT_HASH;
size_t g_count = 0;
char g_frame[kAltEncFrameChars];
bool g_outOfRangeRaised = false;

// The device's receive routine: each byte becomes one entry of the receive queue.
void AltEncRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_ALTENC, bytes, count, "Cannot post to Altitude Encoder Receive Queue");
}

void resetFrame()
{
    g_rxState = RX_WAIT_HASH;
    g_count = 0;
    std::memset(g_frame, 0, sizeof g_frame);
}

int32_t hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AltEncRxTask()
{
    uint32_t count = 0;
    char name[8];
    while (osQueueInfo(name, kQueueMsg, &count) != OS_SUCCESS) {
        if (execStopRequested()) return;
        osSleep(kQueueWaitStepMs);
    }
    linkReceiveLoop(QUEUE_ALTENC, AltEncRxByte, "Altitude Encoder");
}

}  // namespace

void AltEncInit()
{
    linkCreateQueue("ALTENC", QUEUE_ALTENC, "Cannot create Altitude Encoder Receive Queue");
    int32_t error = 0;
    g_device = cioOpen("ALTENC", reinterpret_cast<void*>(&AltEncRxCallback), &error);
    G2_CHECK(g_device < 0, REPORT_WARNING, "F000", "Cannot open ALTENC COM port");
    resetFrame();
    g_outOfRangeRaised = false;
    if (g_device >= 0) {
        int32_t port = 0;
        devConfigGetValue("ALTENC", "Port", &port);
        if (port == 9 || port == 10) {
            // The receive-only ports: their rate divisor is written to the port's I/O address.
            int32_t baud = 9600;
            devConfigGetValue("ALTENC", "Baud", &baud);
            char text[16] = "0";
            devConfigGetText("ALTENC", "IOAddr", text, sizeof text);
            text[sizeof text - 1] = 0;
            const unsigned long address = std::strtoul(text, nullptr, 0);
            if (baud > 0 && address <= 0xFFFF) {
                bspOutByte(static_cast<uint16_t>(address), 0);
                bspOutByte(static_cast<uint16_t>(address), static_cast<uint8_t>(38400 / baud + 127));
            }
        }
    }
    // The record is registered and published before the receive task exists: a frame the task
    // decodes at once must find it, and must not be wiped by the start value afterwards.
    g_working = AltEncData{};
    RegisterCommonData(CDTS_ALTENC, &g_working, &g_shared, kAltEncRecordSize, g_device >= 0 ? kAltEncAgeLimitMs : 0);
    UpdateCommonData(CDTS_ALTENC);
    if (g_device >= 0) {
        linkCreateTask("ALTENC_RX_TASK", AltEncRxTask, SLOT_ALTENC_RX, "Cannot create Altitude Encoder Receive Task");
    }
}

int32_t AltEncChecksum(const char frame[kAltEncFrameChars], int32_t* altitude)
{
    uint32_t sum = '#';
    for (size_t i = 0; i < 13; ++i) sum += static_cast<uint8_t>(frame[i]);
    sum &= 0xFF;
    const int32_t high = hexDigit(frame[13]);
    const int32_t low = hexDigit(frame[14]);
    const int32_t received = high < 0 || low < 0 ? -1 : high * 16 + low;
    if (received != static_cast<int32_t>(sum)) {
        G2_REPORT(REPORT_SDL, "ALTENC", "Checksum Failure (%02X) (%02X)", static_cast<unsigned>(sum),
                  static_cast<unsigned>(received < 0 ? 0 : received));
        return 0;
    }
    // The sign and five digits after "AL" and one more character.
    char digits[7];
    std::memcpy(digits, frame + 3, 6);
    digits[6] = 0;
    if (altitude) *altitude = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
    return 1;
}

void AltEncDecode(const char frame[kAltEncFrameChars])
{
    int32_t altitude = 0;
    if (AltEncChecksum(frame, &altitude) == 0) {
        g_working.valid = 0;
    } else if (altitude == kHeaterNotReady) {
        g_working.valid = 0;
        G2_REPORT(REPORT_SDL, "F000", "Heater not ready");
    } else if (altitude == kHardwareProblem) {
        g_working.valid = 0;
        G2_REPORT(REPORT_SDL, "F000", "Possible Hardware Problem");
    } else if (altitude == kOutOfRange || altitude < kLowestAltitude || altitude > kHighestAltitude) {
        g_working.valid = 0;
        if (!g_outOfRangeRaised) {
            postPilotMessage(MSG_ALTITUDE_OUT_OF_RANGE, MSG_ALERT_TONE, MSG_ACTION_RAISE);
            g_outOfRangeRaised = true;
        }
        G2_REPORT(REPORT_SDL, "F000", "Altitude Out of Range");
    } else {
        G2_REPORT(REPORT_TRACE, "F000", "Altitude: %d Ft", static_cast<int>(altitude));
        g_working.valid = 1;
        g_working.feet = static_cast<float>(altitude);
        g_working.metres = static_cast<float>(altitude * 0.3048);
        if (g_outOfRangeRaised) {
            postPilotMessage(MSG_ALTITUDE_OUT_OF_RANGE, MSG_ALERT_TONE, MSG_ACTION_CLEAR);
            g_outOfRangeRaised = false;
        }
    }
    UpdateCommonData(CDTS_ALTENC);
}

void AltEncRxByte(uint8_t byte)
{
    const char c = static_cast<char>(byte & 0x7F);
    switch (g_rxState) {
    case RX_WAIT_HASH:
        if (c == '#') {
            g_count = 0;
            g_rxState = RX_AL;
        }
        break;
    case RX_AL:
        g_frame[g_count++] = c;
        if (g_count == 2) {
            if (g_frame[0] == 'A' && g_frame[1] == 'L') g_rxState = RX_REST;
            else resetFrame();
        }
        break;
    default:
        if (c == '\r') {
            // Only a frame of exactly its fifteen characters is decoded.
            if (g_count == kAltEncFrameChars) AltEncDecode(g_frame);
            resetFrame();
        } else if (g_count < kAltEncFrameChars) {
            g_frame[g_count++] = c;
        } else {
            resetFrame();
        }
        break;
    }
}

AltEncData AltEncRecord() { return g_working; }
