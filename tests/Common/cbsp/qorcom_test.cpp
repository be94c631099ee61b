/*
 * Tests the link to the companion unit: the serial comparison, the frames sent, and the frames
 * received and published as a common data record. Received bytes are handed to a fake device, the
 * receive step turns them into frames, and a frame in good form changes the record and publishes
 * it, while transponder commands from the other unit are also written on to the transponder port.
 * Checks on publication depend on order, because a start record is already waiting once the link
 * is up and has to be consumed first. The last test starts the link itself, to have frames taken
 * during the start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cdts.h"
#include "qorcom.h"
#include "seriallink.h"
#include "xpdr_devices.h"
#include "xpdr_link_fixture.h"

namespace {

using Dev = XpdrFakeDevices;

// The result is 2 when the first serial is greater, 1 when they are equal and 0 when it is less.
// Serials are ten characters compared from the left, not numbers: 9000000000 would not fit 32
// bits. The 0xFF literal is split because a hex escape would otherwise swallow the zeros behind
// it.
TEST(QorComSerial, Comparison)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    } cases[] = {
        {"0000012345", "0000012344", 2},
        {"0000012344", "0000012345", 0},
        {"0000012345", "0000012345", 1},
        {"0000000000", "0000000001", 0},
        {"0000000000", "1000000000", 0},
        {"9000000000", "0999999999", 2},
        {"\xff" "000000000", "0000000000", 2},   // bytes compare as unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(QorComCompareSerial(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

class QorComTest : public XpdrLinkTest {
protected:
    // Tells whether the record was published since the last call and brings the new state into
    // `record`. A call whose result is ignored therefore discards what is pending, which the tests
    // need before they check that a frame did or did not publish.
    bool published() { return publishedSince(CDTS_QOR_LINK, CDTS_DEST_ALTITU, record); }
    void SetUp() override
    {
        XpdrLinkTest::SetUp();
        ASSERT_EQ(SubscribeCommonData(CDTS_QOR_LINK, CDTS_DEST_ALTITU, &record), 1);
    }
    QORComData record{};
};

// Altitudes are rounded half away from zero: 1234.5 gives +01235, -0.5 gives -00001 and 0.49 gives
// +00000. The first two frames are spelled out, which pins the checksum as well: the characters
// from the asterisk to the source letter A add up to 948 = 0x3B4, and the low byte B4 is sent.
TEST_F(QorComTest, SentFrames)
{
    QorComSendAltitude(1234.5f, -0.5f, 1);
    QorComSendBaro(29.92f, 7);
    QorComSendHeartbeat();
    QorComSendAltitude(-1234.5f, 0.49f, 9);
    QorComSendBaro(30.01f, 2);
    const auto w = Dev::written(Dev::QORCOM);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], "*AL +01235,-00001,AB4\r");
    EXPECT_EQ(w[1], "*BC 29.92,M4C\r");
    EXPECT_EQ(w[2], hashFrame('*', "HB 000001234500    "));
    // The heartbeat body is 19 characters, the identifier, the serial and its fixed tail; the
    // other four are the start character, two checksum digits and CR.
    EXPECT_EQ(w[2].size(), 19u + 4u);
    EXPECT_EQ(w[3], hashFrame('*', "AL -01235,+00000,I"));
    EXPECT_EQ(w[4], hashFrame('*', "BC 30.01,C"));
}

TEST_F(QorComTest, StartValuesArePublished)
{
    ASSERT_TRUE(published());
    EXPECT_EQ(std::string(record.ownSerial, 10), "0000012345");
    EXPECT_EQ(record.otherAltitudeSource, 4);
    EXPECT_FLOAT_EQ(record.otherSetting, 29.92f);
    EXPECT_EQ(record.otherSettingSource, 4);
    // Without a heartbeat there is nothing to compare, and the field holds 0, the same value a
    // lower own serial gives.
    EXPECT_EQ(record.serialCompare, 0);
}

TEST_F(QorComTest, ReceivedFrames)
{
    // Consumes the start publication, so that the next check can only be met by the heartbeat.
    published();
    deliverCompanion(hashFrame('*', "HB 000001234400    "));
    ASSERT_TRUE(published()) << "the comparison is published with the frame";
    EXPECT_EQ(std::string(record.otherSerial, 10), "0000012344");
    // The own serial 0000012345 is greater than the received 0000012344, hence 2.
    EXPECT_EQ(record.serialCompare, 2);

    deliverCompanion(hashFrame('*', "AL +01235,-00001,E"));
    ASSERT_TRUE(published());
    EXPECT_EQ(record.otherPressureFt, 1235.0f);
    EXPECT_FLOAT_EQ(record.otherPressureM, static_cast<float>(1235 * 0.3048));
    EXPECT_EQ(record.otherBaroFt, -1.0f);
    EXPECT_EQ(record.otherAltitudeSource, 2);

    deliverCompanion(hashFrame('*', "BC 30.12,S"));
    ASSERT_TRUE(published());
    EXPECT_FLOAT_EQ(record.otherSetting, 30.12f);
    EXPECT_EQ(record.otherSettingSource, 1);

    // The other unit's transponder frames: commands written on unchanged, the rest only traced.
    const std::string md = hashFrame('#', "MD A,I,7700");
    // Five frames arrive in one delivery. Only the mode command and the status request are written
    // on, byte for byte and in their order.
    deliverCompanion(md + hashFrame('#', "SW") + hashFrame('#', "AL +01000T+00") + hashFrame('#', "RS") +
                     hashFrame('*', "FP 1"));
    EXPECT_EQ(Dev::written(Dev::XPDR), (std::vector<std::string>{md, hashFrame('#', "SW")}));
    EXPECT_TRUE(published()) << "every known frame renews the record";
    EXPECT_EQ(record.otherPressureFt, 1235.0f) << "a transponder altitude is not the companion's";
}

TEST_F(QorComTest, FramesOutOfFormChangeNothing)
{
    // Each frame gets a correct checksum from hashFrame, so it is the form of the body that must
    // cause the refusal. The mode body with a NUL passes its length of 11, because a string built
    // from the bare literal would end at the NUL.
    const std::string frames[] = {
        hashFrame('*', "ZZ 1"),                  // unknown
        hashFrame('*', "HB 00000\x01" "2344"),   // control character in the serial
        hashFrame('*', "HB 00000"),              // short serial
        hashFrame('*', "AL +01235;-00001,A"),    // separator
        hashFrame('*', "AL +1235,-00001,A"),     // four digits
        hashFrame('*', "AL +01235,-00001"),      // no source
        hashFrame('*', "BC 99.99,P"),            // beyond the unit's settings
        hashFrame('*', "BC 26.99,P"),
        hashFrame('*', "BC 2992,P"),
        hashFrame('*', "BC 29.9x,P"),
        hashFrame('*', "MD A,I,7700"),           // a transponder command must start with "#"
        hashFrame('#', "MD A,I,7780"),           // not octal
        hashFrame('#', "MD Q,I,7700"),           // no such mode
        hashFrame('#', "MD A,Z,7700"),           // no such reply
        hashFrame('#', std::string("MD \0,I,7700", 11)),   // a NUL is no mode
        hashFrame('#', "MD A,I,77001"),          // extended
        hashFrame('#', "SW 1"),
    };
    published();
    for (const std::string& f : frames) {
        deliverCompanion(f);
        EXPECT_FALSE(published()) << f;
    }
    EXPECT_TRUE(Dev::written(Dev::XPDR).empty()) << "nothing reached the transponder";
    // These are the ends of the accepted range, next to the refused 26.99. Both come in one
    // delivery, so the record shows the later one.
    deliverCompanion(hashFrame('*', "BC 27.00,P") + hashFrame('*', "BC 32.99,X"));
    ASSERT_TRUE(published());
    EXPECT_FLOAT_EQ(record.otherSetting, 32.99f);
    EXPECT_EQ(record.otherSettingSource, 3);
}

// The other unit is already talking when the link opens: its frames wait in the queue, and the
// receive task takes them the moment it exists, before the start has returned. They meet a whole
// record: the heartbeat is compared with the own serial, the decoded setting stays.
TEST_F(XpdrDevicesTest, CompanionFramesTakenAtOnceMeetAReadyRecord)
{
    Dev::instance().atOpen[Dev::QORCOM] = hashFrame('*', "HB 000001234400    ") + hashFrame('*', "BC 30.12,S");
    // The hook runs inside QorComInit at the moment the task is created. Running the receive step
    // there plays the case of a task that is scheduled at once; the name check leaves other tasks
    // alone.
    linkSetTaskCreatedHook([](const char* task) {
        if (std::strcmp(task, "qorcom") == 0) runQorComReceiveTask();
    });
    ASSERT_EQ(QorComInit(), 1);
    QORComData record{};
    ASSERT_EQ(SubscribeCommonData(CDTS_QOR_LINK, CDTS_DEST_ALTITU, &record), 1);
    ASSERT_EQ(GetCommonData(CDTS_QOR_LINK, CDTS_DEST_ALTITU), 1);
    EXPECT_EQ(std::string(record.ownSerial, 10), "0000012345");
    EXPECT_EQ(std::string(record.otherSerial, 10), "0000012344");
    EXPECT_EQ(record.serialCompare, 2) << "compared with the own serial";
    // If the start values were stored after the task was created, they would overwrite 30.12 with
    // 29.92.
    EXPECT_FLOAT_EQ(record.otherSetting, 30.12f) << "the received setting, not the start value";
    EXPECT_EQ(record.otherSettingSource, 1);
    EXPECT_EQ(record.otherAltitudeSource, 4) << "the start value where nothing was received";
}

}  // namespace
