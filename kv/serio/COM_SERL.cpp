// The NAV/COM radio's serial port (see COM_SERL.h).
#include "COM_SERL.h"

#include <atomic>
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "com_msg.h"
#include "kernel.h"
#include "nav_msg.h"
#include "os.h"
#include "radio_sentence.h"
#include "seriallink.h"

namespace {

// -1 means no device; a failed cioOpen also leaves its negative result here, so g_portOpen, not
// the handle, decides whether writes go out.
std::atomic<int32_t> g_device{-1};
std::atomic<int32_t> g_portOpen{0};
KernelSemaphore g_writeLock;
// NavCommRxByte fills this line; RadioDecoderStart copies it into g_payload, which the Radio
// readers then consume.
RadioLine g_line;
RadioPayload g_payload;

constexpr char kPostFailure[] = "Cannot post to NavComm Receive Queue";

}  // namespace

void NavCommInit()
{
    g_portOpen.store(0);
    RadioLineReset(g_line);
    g_payload = RadioPayload{};
    // The write lock exists before the port is marked open: a writer never finds it missing.
    kernelCreateSemaphore(&g_writeLock, "NavComm lock", 1, OS_PRIORITY);
    linkCreateQueue("NAVCOMM_RX", QUEUE_NAVCOMM_RX, "Cannot create NavComm Receive Queue");
    // What the decoders write exists before the radio can deliver: registering clears a record,
    // and would wipe a sentence decoded before it.
    ComMsgRegisterData();
    NavMsgRegisterData();
    NavMsgOpenSerialDme();
    int32_t error = 0;
    const int32_t handle = cioOpen("NavComm", reinterpret_cast<void*>(&NavCommRxCallback), &error);
    g_device.store(handle);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Cannot open NavComm COM port");
    // After a failed open the flag stays 0, so writes are dropped, while the radio records stay
    // registered for their readers.
    if (handle < 0) return;
    linkCreateTask("NAVCOMM_RX_TASK", NavCommRxTask, SLOT_NAVCOMM_RX, "Cannot create NavComm Receive Task");
    // Raised last, so a writer that sees 1 finds the handle stored and the receive task requested.
    g_portOpen.store(1);
}

void NavCommRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_NAVCOMM_RX, bytes, count, kPostFailure);
}

int32_t NavCommPortOpen() { return g_portOpen.load(); }

void NavCommPowerOff()
{
    g_portOpen.store(0);
    g_device.store(-1);
}

void NavCommWrite(const uint8_t* bytes, uint8_t length)
{
    if (g_portOpen.load()) linkWriteFrame(g_writeLock, g_device.load(), bytes, length, "COM_SERL cioWrite Error:  %d");
}

void NavCommSendSentence(char talker, const char* numberAndData, size_t count)
{
    uint8_t buffer[kRadioLineSize];
    // Checked before the first copy, because the buffer has a fixed size and count comes from the
    // caller.
    if (count + kRadioFrameChars > sizeof buffer) {
        G2_REPORT(REPORT_WARNING, "F000", "Radio sentence too long: %u", static_cast<unsigned>(count));
        return;
    }
    std::memcpy(buffer, "$PXQV", 5);
    buffer[5] = static_cast<uint8_t>(talker);
    std::memcpy(buffer + kRadioPrefixChars, numberAndData, count);
    // The checksum routine is given only the number and data and completes the sentence behind
    // them in the same buffer, hence the room kept by kRadioFrameChars.
    ComMsgAppendChecksum(buffer + kRadioPrefixChars, static_cast<uint8_t>(count));
    NavCommWrite(buffer, static_cast<uint8_t>(count + kRadioFrameChars));
}

void NavCommRxByte(uint8_t byte)
{
    // A decoder runs to its end before the next byte is fed, so the line still holds its sentence
    // while RadioDecoderStart copies it.
    switch (RadioLineFeed(g_line, byte)) {
    case RADIO_TALKER_NAV:
        NavMsgParse();
        break;
    case RADIO_TALKER_COM:
        NavCommParseCom();
        break;
    default:
        break;
    }
}

void NavCommRxTask()
{
    RadioLineReset(g_line);
    linkReceiveLoop(QUEUE_NAVCOMM_RX, NavCommRxByte, "NavComm");
}

// Each decoder must call this before its first read, or the readers go on with the payload of the
// sentence before.
void RadioDecoderStart() { RadioPayloadStart(g_payload, g_line); }
int32_t RadioPayloadLeft() { return RadioPayloadRemaining(g_payload); }
void RadioReadByte(char* out) { *out = static_cast<char>(RadioPayloadByte(g_payload)); }
void RadioReadId(uint16_t* out) { *out = RadioPayloadId(g_payload); }
