#include <gtest/gtest.h>

#include "cdts.h"
#include "exec_fixture.h"
#include "sysmode.h"

namespace {

TEST_F(ExecTest, SysModeInitPublishesTheRecordAndTheAccessorsReadIt)
{
    ASSERT_EQ(InitCommonData(), 1);
    uint8_t mode = 9;
    int16_t variation = 9;
    SysModeGetMagVar(&mode, &variation);
    EXPECT_EQ(mode, 0) << "defaults before the record exists";
    static SysModeData record{};
    record.baro = 26.5f;
    record.manual_magvar = 1;
    record.magvar = -7;
    record.distance_units = 2;
    record.altitude_units = 1;
    SysModeInit(&record);
    EXPECT_FLOAT_EQ(record.baro, 29.92f) << "an altimeter setting outside 27.00-32.99 is corrected";
    SysModeGetMagVar(&mode, &variation);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(variation, -7);
    EXPECT_EQ(SysModeGetDistanceUnits(), 2);
    EXPECT_EQ(SysModeGetAltitudeUnits(), 1);
    SysModeData copy{};
    ASSERT_EQ(SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_SUA, &copy), 1);
    EXPECT_EQ(GetCommonData(CDTS_SYSMODE, CDTS_DEST_SUA), 1) << "no age limit";
    EXPECT_EQ(copy.magvar, -7);
}

}  // namespace
