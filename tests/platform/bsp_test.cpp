/*
 * Tests the board layer's clock, port and CMOS reads and the report macros; each test sets up what
 * it needs itself.
 */
#include <gtest/gtest.h>

#include "bsp.h"
#include "exec_fixture.h"
#include "hostclock.h"

namespace {

TEST(Bsp, ClockReadGivesBcdRegisters)
{
    // Every field reads differently in BCD and binary except the year: 58 seconds must give 0x58,
    // not 0x3A. The year keeps two digits, 2003 giving 0x03.
    clockUseManual(0, localTime(2003, 12, 31, 23, 59, 58));
    uint8_t r[kRtcRegisters] = {};
    bspRtcRead(r);
    clockUseReal();
    EXPECT_EQ(r[RTC_SECONDS], 0x58);
    EXPECT_EQ(r[RTC_MINUTES], 0x59);
    EXPECT_EQ(r[RTC_HOURS], 0x23);
    EXPECT_EQ(r[RTC_DAY], 0x31);
    EXPECT_EQ(r[RTC_MONTH], 0x12);
    EXPECT_EQ(r[RTC_YEAR], 0x03);
}

TEST(Bsp, PortsAndCmos)
{
    // Port 375 is 0x177, so its high byte is 1 and must be masked off; port 161 is below 256 and
    // needs no mask.
    EXPECT_EQ(bspInByte(375) & 0xFF, 1);
    EXPECT_EQ(bspInByte(912) & 0xFF, 1);
    EXPECT_EQ(bspInByte(161), 0);
    EXPECT_EQ(bspInByte(0x3F5) >> 8, 0x03) << "the high byte repeats the port's";
    // Starts as ones so that the zeros expected below prove the read wrote them.
    uint8_t b[3] = {1, 1, 1};
    EXPECT_EQ(bspCmosRead(12, 3, b), 0);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1] & 0x80, 0x80) << "status D: valid clock";
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(cliFindCommand(nullptr, "eeprom", nullptr), 0);
}

TEST(Bsp, ReportHookReachesTheInstalledSinkOnlyForFailedChecks)
{
    ReportRecorder reports;
    G2_CHECK(false, REPORT_ERROR, "F000", "MEMORY ALLOC ERROR");
    G2_CHECK(true, REPORT_ERROR, "F000", "MEMORY ALLOC ERROR");
    G2_REPORT(REPORT_TRACE, "F003", "idle %d", 5);
    auto all = reports.all();
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].check);
    EXPECT_EQ(all[0].text, "MEMORY ALLOC ERROR");
    EXPECT_FALSE(all[1].check);
    EXPECT_EQ(all[1].text, "idle 5");
}

}  // namespace
