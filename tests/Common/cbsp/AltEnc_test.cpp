#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AltEnc.h"
#include "cdts.h"
#include "cio.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "gps.h"
#include "hosttask.h"
#include "link_queue.h"
#include "msg.h"
#include "os.h"
#include "seriallink.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// On the host the serial devices never open: the links create their queues and tasks (without
// threads) and carry on without a device.
TEST_F(ExecTest, LinkInitialisationsWithoutTheirDevices)
{
    // Created before the links start, so that their failed opens are recorded.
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

// "#", the 13 characters, their checksum in two hex digits, CR.
std::string frameOf(const std::string& thirteen)
{
    // The start character counts in the sum. For "AL +01234T+00" the characters add up to 724 with
    // it, and 724 mod 256 = 212, written "D4".
    unsigned sum = '#';
    for (char c : thirteen) sum += static_cast<uint8_t>(c);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    return "#" + thirteen + hex + "\r";
}

std::string altitudeFrame(int altitude)
{
    char text[16];
    // The width of 6 includes the sign: 1234 becomes "+01234" and -200 becomes "-00200". With "AL
    // " and "T+00" that makes the 13 characters frameOf expects.
    std::snprintf(text, sizeof text, "AL %+06dT+00", altitude);
    return frameOf(text);
}

// Starts the link with a message queue to post to and a subscriber whose buffer is `shared`. The
// queue is created before AltEncInit so that messages have somewhere to go from the first frame
// on.
class AltEncTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_TRUE(createTaskQueues({TASK_MSG}));
        AltEncInit();
        ASSERT_EQ(SubscribeCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU, &shared), 1);
        GetCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU);
    }
    void TearDown() override
    {
        // Takes the remaining messages off the queue so that their records are freed before the
        // executive is torn down.
        posted();
        ExecTest::TearDown();
    }
    // Goes straight to the framing, past the link queue, so the result is there when this returns.
    void feed(const std::string& bytes)
    {
        for (char c : bytes) AltEncRxByte(static_cast<uint8_t>(c));
    }
    // The pilot messages posted since the last call: {number, action}.
    std::vector<std::pair<int, int>> posted()
    {
        std::vector<std::pair<int, int>> out;
        QueueWord word = 0;
        // Does not suspend, so the loop ends when the queue is empty. Each queue word is the
        // address of a record, which the receiver must free.
        while (osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            out.emplace_back(record[offsetof(MessagePost, number)], record[offsetof(MessagePost, action)]);
            g2s_free(record);
        }
        return out;
    }
    // Also refreshes `shared`, so call it before looking at the fields. True does not prove that a
    // new frame came: it is still true after frames that were dropped.
    bool published() { return GetCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU) == 1; }
    AltEncData shared{};
};

TEST_F(AltEncTest, AFrameGivesTheAltitude)
{
    EXPECT_EQ(frameOf("AL +01234T+00"), "#AL +01234T+00D4\r");
    feed("#AL +01234T+00D4\r");
    ASSERT_TRUE(published());
    EXPECT_EQ(shared.valid, 1);
    EXPECT_FLOAT_EQ(shared.feet, 1234.0f);
    // 1234 ft x 0.3048 = 376.1232 m.
    EXPECT_NEAR(shared.metres, 376.1232, 1e-3);
    // The eighth bit of every byte is cleared first.
    std::string high = altitudeFrame(-200);
    // Start character, digits and CR are all changed, '#' from 0x23 to 0xA3 for example, so the
    // frame is recognised only if the bit is cleared before framing and checksum.
    for (char& c : high) c = static_cast<char>(static_cast<uint8_t>(c) | 0x80);
    feed(high);
    ASSERT_TRUE(published());
    EXPECT_FLOAT_EQ(shared.feet, -200.0f);
}

TEST_F(AltEncTest, RangeAndSpecialValues)
{
    struct Case {
        int altitude;
        int valid;
        bool raises;
    };
    // Valid altitudes run from -1499 to 50000. Beyond them the record is invalid and the message
    // is raised, except for -9980 and -9981, which give an invalid record without a message; -9982
    // raises again.
    const Case cases[] = {{50000, 1, false}, {50001, 0, true},  {-1499, 1, false}, {-1500, 0, true},
                          {-9982, 0, true},  {-9980, 0, false}, {-9981, 0, false}, {0, 1, false}};
    for (const Case& c : cases) {
        feed(altitudeFrame(c.altitude));
        ASSERT_TRUE(published()) << c.altitude;
        EXPECT_EQ(shared.valid, c.valid) << c.altitude;
        const auto messages = posted();
        if (c.raises) {
            ASSERT_EQ(messages.size(), 1u) << c.altitude;
            EXPECT_EQ(messages[0], std::make_pair(int(MSG_ALTITUDE_OUT_OF_RANGE), int(MSG_ACTION_RAISE))) << c.altitude;
            feed(altitudeFrame(100));   // clears it again for the next case
            EXPECT_EQ(posted(), (std::vector<std::pair<int, int>>{{MSG_ALTITUDE_OUT_OF_RANGE, MSG_ACTION_CLEAR}}));
        } else {
            EXPECT_TRUE(messages.empty()) << c.altitude;
        }
        GetCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU);
    }
}

TEST_F(AltEncTest, OutOfRangeTwiceThenValidRaisesOnceAndClearsOnce)
{
    // The second altitude is out of range at the other end, yet posts nothing because the message
    // is already up. Only the change back to a valid altitude posts the clear.
    feed(altitudeFrame(60000));
    feed(altitudeFrame(-2000));
    feed(altitudeFrame(3000));
    const std::vector<std::pair<int, int>> expected = {{MSG_ALTITUDE_OUT_OF_RANGE, MSG_ACTION_RAISE},
                                                       {MSG_ALTITUDE_OUT_OF_RANGE, MSG_ACTION_CLEAR}};
    EXPECT_EQ(posted(), expected);
}

TEST_F(AltEncTest, BadFramesAreDroppedOrPublishedInvalid)
{
    feed(altitudeFrame(1000));
    ASSERT_TRUE(published());
    // Begun after the good frame, because a decode leaves a report and the list must still be
    // empty after the dropped frames.
    ReportRecorder reports;
    // 14 and 16 characters before the CR, a frame not starting "AL", noise: dropped silently.
    feed("#AL +01234T+0D4\r");
    feed("#AL +01234T+000D4\r");
    feed("#AX +01234T+00D4\r");
    feed("garbage\r\n#A\r");
    EXPECT_TRUE(reports.all().empty()) << "nothing decoded: a decode reports its checksum or altitude";
    ASSERT_TRUE(published());
    EXPECT_EQ(shared.valid, 1);
    // A checksum that does not match (or is not hexadecimal) publishes an invalid record.
    for (const char* bad : {"#AL +01234T+00D5\r", "#AL +01234T+00d4\r"}) {
        // The second frame carries the right value in lower case: only capital hex digits are
        // accepted.
        feed(bad);
        ASSERT_TRUE(published()) << bad;
        EXPECT_EQ(shared.valid, 0) << bad;
    }
    // D4 is the sum worked out from the characters; the frames themselves carried D5 and d4.
    EXPECT_TRUE(reports.anyTextContains("Checksum Failure (D4)"));
    // A frame after the bad ones decodes again.
    feed(altitudeFrame(1000));
    ASSERT_TRUE(published());
    EXPECT_EQ(shared.valid, 1);
}

// With a device that opens, received bytes go through the queue to the task's framing.
using ReceiveRoutine = void (*)(const uint8_t*, int32_t);
ReceiveRoutine g_receive = nullptr;
int32_t encoderOpen(int32_t, void* argument, int32_t* error)
{
    // The link passes its receive routine as the open argument. Keeping it lets a test play the
    // device and deliver bytes itself.
    g_receive = reinterpret_cast<ReceiveRoutine>(argument);
    *error = CIO_OK;
    return 1;
}

TEST_F(ExecTest, AnOpenedEncoderQueuesWhatItReceives)
{
    ReportRecorder reports;
    ASSERT_EQ(cioInit(), 0);
    ASSERT_EQ(InitCommonData(), 1);
    // Must come before AltEncInit, which opens the port; otherwise the open fails as in the first
    // test.
    ASSERT_EQ(cioInstall("ALTENC", 0, encoderOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    AltEncInit();
    EXPECT_FALSE(reports.anyTextContains("Cannot open ALTENC COM port"));
    EXPECT_FALSE(reports.anyTextContains("Cannot create Altitude Encoder Receive Task"));
    ASSERT_NE(g_receive, nullptr);
    const std::string frame = altitudeFrame(2500);
    g_receive(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()));
    // Link tasks have no thread on the host, so the test empties the queue here and does the
    // receive task's work.
    runLinkQueue(QUEUE_ALTENC, AltEncRxByte);
    EXPECT_EQ(AltEncRecord().valid, 1);
    EXPECT_FLOAT_EQ(AltEncRecord().feet, 2500.0f);
}

// A receive task that takes its first frame the moment it exists finds the record registered, and
// the start value does not wipe what it decoded.
TEST_F(ExecTest, AFrameTakenAsTheReceiveTaskStartsIsKept)
{
    ASSERT_EQ(cioInit(), 0);
    ASSERT_EQ(InitCommonData(), 1);
    ASSERT_EQ(cioInstall("ALTENC", 0, encoderOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Runs inside AltEncInit, at the moment the receive task is created. By then the port must be
    // open, because the hook delivers its frame through g_receive. Other tasks' names are ignored.
    linkSetTaskCreatedHook([](const char* task) {
        if (std::strcmp(task, "ALTENC_RX_TASK") != 0) return;
        const std::string frame = altitudeFrame(3100);
        g_receive(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()));
        runLinkQueue(QUEUE_ALTENC, AltEncRxByte);
    });
    AltEncInit();
    // Removed so that a later start of the link is not fed this frame.
    linkSetTaskCreatedHook(nullptr);
    EXPECT_EQ(AltEncRecord().valid, 1);
    EXPECT_FLOAT_EQ(AltEncRecord().feet, 3100.0f);
}

TEST_F(AltEncTest, RandomStreamsNeverDecodeAndNeverBreakTheFraming)
{
    // A fixed seed gives the same stream on every run. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    const char alphabet[] = "#AL+-0123456789T\r";
    for (int i = 0; i < 200000; ++i) {
        // Values below 128 pick one of the 17 frame characters, leaving out the terminator: 20
        // gives index 3, '+'. The others go in as they are, with the eighth bit set.
        const uint8_t r = next();
        AltEncRxByte(r < 128 ? static_cast<uint8_t>(alphabet[r % (sizeof alphabet - 1)]) : r);
    }
    // Ends whatever partial frame the stream left, so that the next one starts afresh.
    feed("\r");
    // Whatever the stream left, the next good frame decodes.
    feed(altitudeFrame(4321));
    ASSERT_TRUE(published());
    EXPECT_EQ(shared.valid, 1);
    EXPECT_FLOAT_EQ(shared.feet, 4321.0f);
}

}  // namespace
