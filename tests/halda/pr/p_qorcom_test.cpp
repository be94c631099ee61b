// The companion-unit process on the test thread and the manual clock, with a fake "QORCOM" device:
// the start status to the transponder page, the stop without a device, the 1 s sends, the baro
// enable word, and message 15 for a silent companion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "e2_ids.h"
#include "le_bytes.h"
#include "link_queue.h"
#include "msg.h"
#include "navrecords.h"
#include "os.h"
#include "p_qorcom.h"
#include "qorcom.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"
#include "xpdr_devices.h"

namespace {

using Dev = XpdrFakeDevices;

AltitudeData g_alt{}, g_altShared{};

class QorcomProcessTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        Dev::install();
        const char serial[10] = {'0', '0', '0', '0', '0', '1', '2', '3', '4', '5'};
        E2PromWrite(serial, E2_SERIAL_NUMBER);
        g_alt = AltitudeData{};
        g_alt.ownBaroAltitudeFt = 1234.5f;
        g_alt.ownPressureAltitudeFt = 1000.0f;
        g_alt.ownAltitudeSource = 2;
        g_alt.ownAltimeterSetting = 29.92f;
        g_alt.ownBaroSource = 4;
        RegisterCommonData(CDTS_ALTITUDE, &g_alt, &g_altShared, sizeof g_alt, 0);
        UpdateCommonData(CDTS_ALTITUDE);
    }
    void TearDown() override
    {
        QorComPowerOff();
        UiProcessTest::TearDown();
    }
    // The link status sent to the transponder page.
    std::vector<int32_t> statusSent()
    {
        std::vector<int32_t> out;
        for (const Sent& s : drain(TASK_XPDR)) {
            if (s.signal == SIG_QORCOM_STATUS) out.push_back(readLeS32(s.payload.data()));
        }
        return out;
    }
    // {action} of each message-15 post.
    std::vector<int> lostPosts()
    {
        std::vector<int> out;
        for (const Sent& s : drain(TASK_MSG)) {
            if (s.signal == SIG_POST_MESSAGE && s.payload[0] == MSG_LINK_LOST_QOR) out.push_back(s.payload[2]);
        }
        return out;
    }
    // The identifiers of the frames written since the last call.
    std::vector<std::string> sentIds()
    {
        std::vector<std::string> out;
        for (const std::string& w : Dev::written(Dev::QORCOM)) out.push_back(w.substr(1, 2));
        Dev::clearWrites();
        return out;
    }
    // The clock moves in the tick task's 100 ms steps, each ageing the shared items as it does.
    void age(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            AgeCommonData();
            advance(100);
        }
    }
    void ready()
    {
        send(TASK_QORCOM, SIG_SYSTEM_READY, {42});
        settle();
    }
    void baroEnable(int32_t value)
    {
        std::vector<uint8_t> p(4);
        writeLeS32(p.data(), value);
        send(TASK_QORCOM, SIG_QORCOM_BARO_ENABLE, p);
        settle();
    }
};

TEST_F(QorcomProcessTest, WithoutTheDeviceTheProcessStops)
{
    Dev::instance().refuse[Dev::QORCOM] = true;
    run({&qorcomProc});
    settle();
    EXPECT_EQ(statusSent(), std::vector<int32_t>{0});
    EXPECT_EQ(qorcomProc.state, 0);
    EXPECT_EQ(qorcomProc.active, 0);
    ready();
    advance(12000);
    EXPECT_TRUE(sentIds().empty());
    EXPECT_TRUE(lostPosts().empty()) << "message 15 is never raised";
}

TEST_F(QorcomProcessTest, SendsEverySecondOnceTheSystemIsReady)
{
    run({&qorcomProc});
    settle();
    EXPECT_EQ(statusSent(), std::vector<int32_t>{1});
    advance(3000);
    EXPECT_TRUE(sentIds().empty()) << "nothing before the system is ready";
    ready();
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"HB", "AL", "BC"}));
    advance(1000);
    const auto w = Dev::written(Dev::QORCOM);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], hashFrame('*', "HB 000001234500    "));
    EXPECT_EQ(w[1], hashFrame('*', "AL +01000,+01235,E"));
    EXPECT_EQ(w[2], hashFrame('*', "BC 29.92,M"));
    Dev::clearWrites();
}

TEST_F(QorcomProcessTest, BaroEnableWord)
{
    run({&qorcomProc});
    settle();
    ready();
    sentIds();
    baroEnable(0);
    advance(1000);
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"HB", "AL"}));
    advance(1000);
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"HB", "AL"}));
    baroEnable(1);
    advance(1000);
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"HB", "AL"})) << "the first second after enabling skips";
    advance(1000);
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"HB", "AL", "BC"}));
}

TEST_F(QorcomProcessTest, SilentCompanionRaisesMessage15Once)
{
    run({&qorcomProc});
    settle();
    ready();
    age(4900);
    EXPECT_TRUE(lostPosts().empty()) << "the first check runs 5 s after the system is ready";
    age(500);
    EXPECT_EQ(lostPosts(), std::vector<int>{MSG_ACTION_RAISE}) << "the start record went stale after 5 s";
    age(2000);
    EXPECT_TRUE(lostPosts().empty()) << "raised once per loss";
    // The companion speaks: the next check clears, and keeps clearing while it is fresh.
    Dev::deliver(Dev::QORCOM, hashFrame('*', "HB 000001234400    "));
    runLinkQueue(QUEUE_QORCOM, QorComRxByte);
    advance(400);
    EXPECT_EQ(lostPosts(), (std::vector<int>{MSG_ACTION_CLEAR, MSG_ACTION_CLEAR}));
    age(6000);
    const auto posts = lostPosts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), MSG_ACTION_RAISE) << "silent again";
}

}  // namespace
