// The unit's clock and power-up statistics (see ctime.h). State: the "CTIME" semaphore and the
// task's count, on-time and stamps (under it); the clock's copy of the GPS record (under
// g_gpsMutex, so two threads asking for the time never share a half-copied record).
#include "ctime.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "E2Prom.h"
#include "bsp.h"
#include "c_declar.h"
#include "hostwait.h"
#include "kernel.h"
#include "numutil.h"
#include "os.h"

#include "cdts.h"
#include "cdts_ids.h"
#include "gps.h"

namespace {

KernelSemaphore g_lock;   // "CTIME"
uint32_t g_count = 0;     // the task's copies of items 4, 5 and 21, under g_lock
uint32_t g_onTime = 0;
uint32_t g_history[kPowerUpHistory] = {};

std::mutex g_gpsMutex;
GpsData g_gps;            // destination 23's copy of the GPS record

constexpr uint8_t kClockValid = 0x80;            // register 13 (status D) bit 7
constexpr uint8_t kClockMemoryOnTime = 64;       // unsaved seconds of on-time, u32
constexpr uint32_t kSaveInterval = 600;          // on-time saved every 10 minutes
constexpr uint32_t kClockMemoryInterval = 15;    // clock memory written every 15 s

int yearInCentury(int year)
{
    while (year >= 100) year -= 100;
    while (year < 0) year += 100;
    return year;
}

// The GPS time when the GPS record is current and holds one.
bool gpsTime(DateTimeRecord* out)
{
    std::lock_guard<std::mutex> lk(g_gpsMutex);
    if (GetCommonData(CDTS_GPS, CDTS_DEST_CLOCK) != 1 || g_gps.timeValid == 0) return false;
    out->hour = g_gps.hour;
    out->minute = g_gps.minute;
    out->second = g_gps.second;
    out->day = g_gps.day;
    out->month = g_gps.month;
    out->year = static_cast<int16_t>(g_gps.year);
    return true;
}

// False when a stop ended the wait: the lock is not held and must not be released.
bool obtainLock()
{
    const bool held = kernelObtainSemaphore(&g_lock, OS_SUSPEND) == OS_SUCCESS;
    G2_CHECK(!held, REPORT_ERROR, "F000", "Unable to obtain ctime semaphore.");
    return held;
}

void releaseLock()
{
    G2_CHECK(kernelReleaseSemaphore(&g_lock) != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to release ctime semaphore.");
}

// Items 4 and 5 are little-endian u32; item 21 is ten of them.
int32_t readNumberItem(int32_t n, uint32_t* value)
{
    uint8_t bytes[4] = {};
    int32_t status = E2PromRead(bytes, n);
    *value = readLe32(bytes);
    return status;
}

void writeNumberItem(int32_t n, uint32_t value)
{
    uint8_t bytes[4];
    writeLe32(bytes, value);
    E2PromWrite(bytes, n);
}

int32_t readHistory(uint32_t history[kPowerUpHistory])
{
    uint8_t bytes[4 * kPowerUpHistory] = {};
    int32_t status = E2PromRead(bytes, E2_POWERUP_HISTORY);
    for (int i = 0; i < kPowerUpHistory; ++i) history[i] = readLe32(bytes + 4 * i);
    return status;
}

void writeHistory()
{
    uint8_t bytes[4 * kPowerUpHistory];
    for (int i = 0; i < kPowerUpHistory; ++i) writeLe32(bytes + 4 * i, g_history[i]);
    E2PromWrite(bytes, E2_POWERUP_HISTORY);
}

void writeCount() { writeNumberItem(E2_POWERUP_COUNT, g_count); }
void writeOnTime() { writeNumberItem(E2_POWERUP_TIME, g_onTime); }

}  // namespace

void ctimeInit()
{
    G2_CHECK(kernelCreateSemaphore(&g_lock, "CTIME", 1, OS_PRIORITY) != OS_SUCCESS, REPORT_ERROR, "F000",
             "Unable to create ctime semaphore.");
    {
        std::lock_guard<std::mutex> lk(g_gpsMutex);
        std::memset(&g_gps, 0, sizeof g_gps);
        G2_CHECK(SubscribeCommonData(CDTS_GPS, CDTS_DEST_CLOCK, &g_gps) != 1, REPORT_ERROR, "F000",
                 "Unable to access shared GPS data");
    }
    int32_t status = 0;
    osTaskCreate("CTIME", ctimeTask, SLOT_CTIME, 200, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create GPS Receive Task");
}

void ctimeClockRegisters(const DateTimeRecord& record, uint8_t registers[kRtcRegisters])
{
    registers[RTC_YEAR] = toBcd(static_cast<unsigned>(yearInCentury(record.year)));
    registers[RTC_MONTH] = toBcd(record.month);
    registers[RTC_DAY] = toBcd(record.day);
    registers[RTC_HOURS] = toBcd(record.hour);
    registers[RTC_MINUTES] = toBcd(record.minute);
    registers[RTC_SECONDS] = toBcd(record.second);
}

void ctimeSetClock(const DateTimeRecord& record)
{
    uint8_t registers[kRtcRegisters] = {};
    ctimeClockRegisters(record, registers);
    bspRtcSet(registers);
}

void ctimeGetDateTime(DateTimeRecord* out)
{
    DateTimeRecord gps = *out;
    uint8_t status = 0;
    bspCmosRead(kCmosStatusD, 1, &status);
    if (gpsTime(&gps)) {
        gps.source = DATETIME_GPS;
        *out = gps;
        ctimeSetClock(gps);
        return;
    }
    if (!(status & kClockValid)) {
        out->source = DATETIME_NONE;
        return;
    }
    uint8_t registers[kRtcRegisters] = {};
    bspRtcRead(registers);
    out->hour = BcdToBinary(registers[RTC_HOURS]);
    out->minute = BcdToBinary(registers[RTC_MINUTES]);
    out->second = BcdToBinary(registers[RTC_SECONDS]);
    out->day = BcdToBinary(registers[RTC_DAY]);
    out->month = BcdToBinary(registers[RTC_MONTH]);
    out->year = BcdToBinary(registers[RTC_YEAR]);
    out->source = DATETIME_RTC;
}

uint32_t ctimePowerUpStamp(const DateTimeRecord& r)
{
    uint32_t seconds = static_cast<uint32_t>(yearInCentury(r.year)) * kStampYear + r.month * kStampMonth +
                       r.day * 86400u + r.hour * 3600u + r.minute * 60u + r.second;
    return seconds - kStampDelay;
}

void ctimeTask()
{
    osSleep(5000);
    if (execStopRequested()) return;
    DateTimeRecord now{};
    ctimeGetDateTime(&now);

    if (!obtainLock()) return;
    if (readNumberItem(E2_POWERUP_COUNT, &g_count) != 0) g_count = 0;
    ++g_count;
    writeCount();
    if (readNumberItem(E2_POWERUP_TIME, &g_onTime) != 0) {
        g_onTime = 0;
        writeOnTime();
    }
    uint8_t unsaved[4] = {};
    bspCmosRead(kClockMemoryOnTime, sizeof unsaved, unsaved);
    g_onTime += readLe32(unsaved) + kStampDelay;
    if (readHistory(g_history) != 0) std::memset(g_history, 0, sizeof g_history);
    if (now.source != DATETIME_NONE) {
        std::memmove(g_history + 1, g_history, sizeof g_history - sizeof g_history[0]);
        g_history[0] = ctimePowerUpStamp(now);
        writeHistory();
    }
    releaseLock();

    while (!execStopRequested()) {
        if (!obtainLock()) return;
        ++g_onTime;
        if (g_onTime % kSaveInterval == 0) {
            writeOnTime();
            ctimeGetDateTime(&now);   // sets the clock from the GPS when it can
        }
        if (g_onTime % kClockMemoryInterval == 0) {
            writeLe32(unsaved, g_onTime % kSaveInterval);
            bspCmosWrite(kClockMemoryOnTime, sizeof unsaved, unsaved);
        }
        releaseLock();
        osSleep(1000);
    }
}

std::string ctimeStatsText(uint32_t count, uint32_t onTime, const uint32_t history[kPowerUpHistory])
{
    std::string text = "Power-up Statistics:\r\n";
    char line[96];
    std::snprintf(line, sizeof line, "   Count:  %d\r\n", static_cast<int>(count));
    text += line;
    std::snprintf(line, sizeof line, "   Time:  %d Days, %d:%02d:%02d (H:MM:SS)\r\n", static_cast<int>(onTime / 86400u),
                  static_cast<int>(onTime % 86400u / 3600u), static_cast<int>(onTime % 3600u / 60u),
                  static_cast<int>(onTime % 60u));
    text += line;
    text += "   History (YY/MM/DD HH:MM:SS):  \r\n";
    for (int i = 0; i < kPowerUpHistory; ++i) {
        // Month and day went into the stamp 1-based: take one month and one day off before the
        // split and add them back to the fields. An empty stamp prints as zeros.
        const uint32_t firstDay = kStampMonth + 86400u;
        const uint32_t s = history[i] >= firstDay ? history[i] - firstDay : 0;
        const int base = history[i] >= firstDay ? 1 : 0;
        std::snprintf(line, sizeof line, "            %02d/%02d/%02d %02d:%02d:%02d\r\n",
                      static_cast<int>(s / kStampYear), static_cast<int>(s % kStampYear / kStampMonth) + base,
                      static_cast<int>(s % kStampMonth / 86400u) + base, static_cast<int>(s % 86400u / 3600u),
                      static_cast<int>(s % 3600u / 60u), static_cast<int>(s % 60u));
        text += line;
    }
    return text;
}

void ctimePowerUpStats(int32_t clear)
{
    if (!obtainLock()) return;
    if (clear) {
        g_count = 0;
        writeCount();
        g_onTime = 0;
        writeOnTime();
        std::memset(g_history, 0, sizeof g_history);
        writeHistory();
        releaseLock();
        consolePrint("Powerup history cleared.\r\n");
        return;
    }
    uint32_t count = 0, onTime = 0, history[kPowerUpHistory] = {};
    readNumberItem(E2_POWERUP_COUNT, &count);
    readNumberItem(E2_POWERUP_TIME, &onTime);
    readHistory(history);
    releaseLock();
    consolePrint(ctimeStatsText(count, onTime, history).c_str());
}
