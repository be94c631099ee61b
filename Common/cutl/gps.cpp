// GPS engine driver (see gps.h). State: the device handle and the shutdown flag (atomics: GpsInit
// on the navigation executive's thread, the senders on their callers' threads, GpsShutdown on the
// position process's). The commands are framed and written; the receive and time-out tasks are
// placeholders (ARCHITECTURE.md). On the host the device never opens, so no command reaches an
// engine.
#include "gps.h"

#include <atomic>
#include <cstring>

#include "c_declar.h"
#include "cio.h"
#include "os.h"
#include "seriallink.h"

namespace {

std::atomic<int32_t> g_device{-1};
std::atomic<int32_t> g_shutDown{0};

// The device's receive routine: each byte becomes one entry of the receive queue.
void GpsRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_GPS_RX, bytes, count, "Cannot post to GPS Receive Queue");
}

// Payload lengths of the messages the engine takes.
struct GpsMessageLength {
    char id[3];
    uint8_t length;
};
constexpr GpsMessageLength kSendLengths[] = {
    {"Aa", 3}, {"Ac", 4}, {"Ad", 4}, {"Ae", 4}, {"Af", 5}, {"AF", 2}, {"AH", 1}, {"AI", 2}, {"Bd", 1}, {"Cj", 0},
    {"Cl", 24}, {"WA", 3}, {"Wb", 3}, {"Wc", 0}, {"Wd", 2}, {"Wh", 1}, {"Wm", 2}, {"WR", 1}, {"Wt", 2}, {"Wx", 2},
    {"WY", 2}, {"Yl", 2},
};

int32_t payloadLength(const char id[2])
{
    for (const GpsMessageLength& m : kSendLengths) {
        if (m.id[0] == id[0] && m.id[1] == id[1]) return m.length;
    }
    return -1;
}

void putBe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putBe32(uint8_t* p, uint32_t v)
{
    putBe16(p, static_cast<uint16_t>(v >> 16));
    putBe16(p + 2, static_cast<uint16_t>(v));
}

void send(const char id[2], const uint8_t* payload, size_t length)
{
    uint8_t frame[64];
    const size_t n = GpsBuildFrame(id, payload, length, frame, sizeof frame);
    if (n == 0) return;
    const int32_t status = cioWrite(g_device.load(), frame, static_cast<int32_t>(n));
    G2_CHECK(status != 0 && !g_shutDown.load(), REPORT_WARNING, "F000", "GPS cioWrite Error:  %d",
             static_cast<int>(status));
}

void gpsReceiveTask() {}
void gpsTimeoutTask() {}

}  // namespace

void GpsInit()
{
    linkCreateQueue("GPS_RX", QUEUE_GPS_RX, "Cannot create GPS Receive Queue");
    int32_t error = 0;
    const int32_t handle =
        cioOpen("InternalGPS_Hi", reinterpret_cast<void*>(&GpsRxCallback), &error);
    g_device.store(handle);
    g_shutDown.store(0);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Cannot open GPS COM port");
    linkCreateTask("GPS_RX", gpsReceiveTask, SLOT_GPS_RX, "Cannot create GPS Receive Task");
    linkCreateTask("GPS_TO", gpsTimeoutTask, SLOT_GPS_TO, "Cannot create GPS Timeout Task");
}

size_t GpsBuildFrame(const char id[2], const uint8_t* payload, size_t length, uint8_t* out, size_t outSize)
{
    if (!id || payloadLength(id) != static_cast<int32_t>(length) || (length > 0 && !payload)) return 0;
    const size_t total = length + kGpsFrameOverhead;
    if (!out || outSize < total) return 0;
    out[0] = '@';
    out[1] = '@';
    out[2] = static_cast<uint8_t>(id[0]);
    out[3] = static_cast<uint8_t>(id[1]);
    uint8_t checksum = out[2] ^ out[3];
    for (size_t i = 0; i < length; ++i) {
        out[4 + i] = payload[i];
        checksum ^= payload[i];
    }
    out[4 + length] = checksum;
    out[5 + length] = '\r';
    out[6 + length] = '\n';
    return total;
}

void GpsSetLatitude(int32_t milliarcseconds)
{
    uint8_t p[4];
    putBe32(p, static_cast<uint32_t>(milliarcseconds));
    send("Ad", p, sizeof p);
}

void GpsSetLongitude(int32_t milliarcseconds)
{
    uint8_t p[4];
    putBe32(p, static_cast<uint32_t>(milliarcseconds));
    send("Ae", p, sizeof p);
}

void GpsSetHeight(int32_t centimetres)
{
    uint8_t p[5];
    putBe32(p, static_cast<uint32_t>(centimetres));
    p[4] = 1;
    send("Af", p, sizeof p);
}

void GpsSetDate(uint16_t year, uint8_t month, uint8_t day)
{
    uint8_t p[4] = {month, day, 0, 0};
    putBe16(p + 2, year);
    send("Ac", p, sizeof p);
}

void GpsSetTime(uint8_t hour, uint8_t minute, uint8_t second)
{
    const uint8_t p[3] = {hour, minute, second};
    send("Aa", p, sizeof p);
}

void GpsSendModeCommand(uint8_t mode) { send("WR", &mode, 1); }

void GpsShutdown()
{
    g_shutDown.store(1);
    int32_t status = 0;
    osTaskSuspend(SLOT_GPS_RX, &status);
    osTaskSuspend(SLOT_GPS_TO, &status);
    const int32_t handle = g_device.exchange(-1);
    if (handle >= 0) cioClose(handle);
    constexpr DiscreteCommand kEngineOff[] = {{19, 1}};
    cioWriteDiscrete(kEngineOff, 1);
}

int32_t GpsIsShutDown() { return g_shutDown.load(); }
