// GPS engine driver (see gps.h). State: the device handle and the receive queue, set by GpsInit
// on the navigation executive's thread. The engine protocol (framing, receive and time-out tasks)
// is not built yet: the commands and the two tasks are placeholders (ARCHITECTURE.md). On the host
// the device never opens, so the commands would reach no engine in any case.
#include "gps.h"

#include <atomic>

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

void GpsSetLatitude(int32_t) {}
void GpsSetLongitude(int32_t) {}
void GpsSetHeight(int32_t) {}
void GpsSetDate(uint16_t, uint8_t, uint8_t) {}
void GpsSetTime(uint8_t, uint8_t, uint8_t) {}
void GpsSendModeCommand(uint8_t) {}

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
