#include <gtest/gtest.h>

#include "AltEnc.h"
#include "cdts.h"
#include "cio.h"
#include "exec_fixture.h"
#include "gps.h"
#include "hosttask.h"
#include "os.h"

namespace {

// On the host the serial devices never open: the links create their queues and tasks (without
// threads) and carry on without a device.
TEST_F(ExecTest, LinkInitialisationsWithoutTheirDevices)
{
    ReportRecorder reports;
    ASSERT_EQ(cioInit(), 0);
    ASSERT_EQ(InitCommonData(), 1);
    AltEncInit();
    GpsInit();
    EXPECT_TRUE(osQueueExists(QUEUE_ALTENC));
    EXPECT_TRUE(osQueueExists(QUEUE_GPS_RX));
    EXPECT_EQ(hostThreadCount(), 0);
    EXPECT_TRUE(reports.anyTextContains("Cannot open ALTENC COM port"));
    EXPECT_TRUE(reports.anyTextContains("Cannot open GPS COM port"));
    uint8_t altenc[kAltEncRecordSize];
    ASSERT_EQ(SubscribeCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU, altenc), 1);
    EXPECT_EQ(GetCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU), 1) << "published once, never stale";
    EXPECT_EQ(altenc[0], 0);
}

}  // namespace
