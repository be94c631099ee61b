/*
 * Tests the date and time unit: which source it takes the time from, how it encodes clock
 * registers and power-up stamps, and what its task saves. GPS time arrives through the common data
 * exchange, and the real-time clock, driven here by a manual host clock, serves when there is
 * none. The task test runs ctimeTask on its own thread over a memory backing and waits for its
 * effects before stopping it.
 */
#include "ctime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "E2Prom.h"
#include "exec_fixture.h"
#include "store_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "le_bytes.h"

#include "cdts.h"
#include "cdts_ids.h"
#include "gps.h"

namespace {

uint32_t readNumber(int32_t n)
{
    uint8_t bytes[4] = {};
    E2PromRead(bytes, n);
    return readLe32(bytes);
}

// The first stamp of the power-up history as the backing holds it, read under "E2DATA": the clock
// task saves into the backing on its own thread.
uint32_t savedFirstStamp(E2PromMemoryBacking& backing)
{
    // The lambda captures nothing, so it converts to a plain function pointer, and the backing and
    // the result travel through the void pointer. The history is copied under the lock and decoded
    // afterwards.
    struct Read {
        E2PromMemoryBacking* backing;
        std::vector<uint8_t> history;
    } read{&backing, {}};
    E2PromWithLock([](void* c) {
        auto* r = static_cast<Read*>(c);
        r->history = r->backing->item(E2_POWERUP_HISTORY);
    }, &read);
    return read.history.size() >= 4 ? readLe32(read.history.data()) : 0;
}

using CtimeTest = ExecTest;

TEST_F(CtimeTest, WithoutGpsTimeTheRealTimeClockGivesTheHostsLocalTime)
{
    clockUseManual(0, localTime(2003, 12, 13, 10, 20, 30));
    ctimeInit();
    EXPECT_EQ(hostThreadCount(), 0) << "no thread is bound to CTIME";
    DateTimeRecord r{};
    ctimeGetDateTime(&r);
    EXPECT_EQ(r.hour, 10);
    EXPECT_EQ(r.minute, 20);
    EXPECT_EQ(r.second, 30);
    EXPECT_EQ(r.day, 13);
    EXPECT_EQ(r.month, 12);
    EXPECT_EQ(r.year, 3) << "the year within the century";
    EXPECT_EQ(r.source, DATETIME_RTC);

    clockAdvance(61000);
    ctimeGetDateTime(&r);
    EXPECT_EQ(r.minute, 21);
    EXPECT_EQ(r.second, 31);
}

TEST_F(CtimeTest, AValidGpsTimeComesFirst)
{
    clockUseManual(0, localTime(2010, 6, 1, 8, 0, 0));
    ASSERT_EQ(InitCommonData(), 1);
    static GpsData working, shared;
    std::memset(&working, 0, sizeof working);
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, &working, &shared, sizeof(GpsData), 1000), 1);
    ctimeInit();

    DateTimeRecord r{};
    ctimeGetDateTime(&r);
    EXPECT_EQ(r.source, DATETIME_RTC) << "not published yet";

    working.timeValid = 1;
    working.hour = 10;
    working.minute = 20;
    working.second = 30;
    working.day = 13;
    working.month = 12;
    working.year = 2003;
    ASSERT_EQ(UpdateCommonData(CDTS_GPS), 1);
    ctimeGetDateTime(&r);
    EXPECT_EQ(r.source, DATETIME_GPS);
    EXPECT_EQ(r.year, 2003);
    EXPECT_EQ(r.month, 12);
    EXPECT_EQ(r.day, 13);
    EXPECT_EQ(r.hour, 10);
    EXPECT_EQ(r.minute, 20);
    EXPECT_EQ(r.second, 30);

    // The record is freshly published but timeValid is 0, so a successful fetch alone does not
    // select GPS.
    working.timeValid = 0;
    ASSERT_EQ(UpdateCommonData(CDTS_GPS), 1);
    ctimeGetDateTime(&r);
    EXPECT_EQ(r.source, DATETIME_RTC) << "no GPS time: the clock";
    EXPECT_EQ(r.year, 10);
}

TEST_F(CtimeTest, SettingTheClockWritesBcdRegisters)
{
    struct Case {
        int16_t year;
        uint8_t yearRegister;
    } cases[] = {{2003, 0x03}, {3, 0x03}, {1999, 0x99}, {2100, 0x00}};
    // Only the last two digits of the year reach the register, one per half-byte: 1999 gives 0x99,
    // 2100 gives 0x00, and 2003 and 3 give the same value.
    for (const Case& c : cases) {
        DateTimeRecord r{10, 20, 30, 13, 12, c.year, DATETIME_GPS};
        uint8_t registers[10] = {};
        ctimeClockRegisters(r, registers);
        EXPECT_EQ(registers[9], c.yearRegister) << c.year;
        EXPECT_EQ(registers[8], 0x12);
        EXPECT_EQ(registers[7], 0x13);
        EXPECT_EQ(registers[4], 0x10);
        EXPECT_EQ(registers[2], 0x20);
        EXPECT_EQ(registers[0], 0x30);
    }
}

TEST_F(CtimeTest, PowerUpStampsAndTheStatisticsText)
{
    DateTimeRecord r{10, 20, 30, 13, 12, 2003, DATETIME_GPS};
    // The stamp lies five seconds before the given time, which matches the task's start-up delay:
    // 129723625 is 1501 times 86400 plus 37225, and 37225 seconds are 10:20:25.
    EXPECT_EQ(ctimePowerUpStamp(r), 129723625u);
    uint32_t history[kPowerUpHistory] = {129723625u};
    // 90061 seconds are 86400 + 3600 + 60 + 1. The unset history entries are zero and print as
    // zeros.
    std::string text = ctimeStatsText(7, 90061, history);
    EXPECT_NE(text.find("   Count:  7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Time:  1 Days, 1:01:01 (H:MM:SS)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("            03/12/13 10:20:25\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("            00/00/00 00:00:00\r\n"), std::string::npos) << text;

    struct Case {
        DateTimeRecord at;
        const char* printed;
    } cases[] = {
        {{23, 59, 59, 31, 12, 2099, DATETIME_GPS}, "99/12/31 23:59:54"},
        {{0, 0, 10, 1, 1, 2000, DATETIME_GPS}, "00/01/01 00:00:05"},
        {{12, 0, 3, 28, 2, 24, DATETIME_RTC}, "24/02/28 11:59:58"},
    };
    // Taking off five seconds has to borrow across minutes and hours: 12:00:03 prints as 11:59:58.
    for (const Case& c : cases) {
        uint32_t one[kPowerUpHistory] = {ctimePowerUpStamp(c.at)};
        EXPECT_NE(ctimeStatsText(0, 0, one).find(c.printed), std::string::npos) << c.printed;
    }
}

TEST_F(CtimeTest, TheTaskCountsThePowerUpAndStampsIt)
{
    clockUseManual(0, localTime(2003, 12, 13, 10, 20, 30));
    E2PromMemoryBacking backing;
    fillBackingWithZeros(backing);
    std::vector<uint8_t> count(4), history(40);
    writeLe32(count.data(), 41);
    // Entry i starts as i + 1, so once the task has shifted the history entry i holds i, and the
    // oldest value has dropped out.
    for (int i = 0; i < kPowerUpHistory; ++i) writeLe32(history.data() + 4 * i, static_cast<uint32_t>(i + 1));
    backing.setItem(E2_POWERUP_COUNT, count);
    backing.setItem(E2_POWERUP_HISTORY, history);
    powerOnStore(&backing);
    ctimeInit();

    std::thread task(ctimeTask);
    while (execBlockedWaits() == 0) std::this_thread::yield();   // the 5 s start-up delay
    // The clock may move only once the task is waiting. An earlier step would pass before the
    // delay began, and the delay would then not run out.
    clockAdvance(5000);
    while (readNumber(E2_POWERUP_COUNT) != 42) std::this_thread::yield();
    // 10:20:35 is the clock after the delay, and its stamp is 10:20:30, the power-up itself. The
    // wait below looks at the backing, so the save has arrived before the task is stopped.
    DateTimeRecord at{10, 20, 35, 13, 12, 3, DATETIME_RTC};
    while (savedFirstStamp(backing) != ctimePowerUpStamp(at)) std::this_thread::yield();
    execRequestStop();
    task.join();

    std::vector<uint8_t> stamps(40);
    E2PromRead(stamps.data(), E2_POWERUP_HISTORY);
    for (int i = 1; i < kPowerUpHistory; ++i) EXPECT_EQ(readLe32(stamps.data() + 4 * i), static_cast<uint32_t>(i)) << i;
    // backing is a local variable, so the store must let go of it before the test returns.
    E2PromSetBacking(nullptr);
}

}  // namespace
