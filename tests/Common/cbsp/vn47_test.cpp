// The VN47 radio link behind a fake "VN47" device: sentences delivered as the driver delivers them,
// framed and checked by the receive task's steps on the test thread, identifier reports answered
// with sentence 41 through the moving-map output's queue, from a station of a generated database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "cio.h"
#include "db_near.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "geo.h"
#include "link_queue.h"
#include "gps.h"
#include "navdb_image.h"
#include "os.h"
#include "radio_lines.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "vn47.h"

namespace {

using Receive = void (*)(const uint8_t*, int32_t);
// The link's receive function, captured when the fake port is opened. Tests call it in the
// driver's place; null means that the port was never opened.
Receive g_receive = nullptr;
std::string g_atOpen;   // what the radio sends as its port opens

// The link passes its receive function as the open argument. Bytes in g_atOpen are delivered
// before this function returns, that is, before the link has its handle.
int32_t deviceOpen(int32_t, void* argument, int32_t* error)
{
    g_receive = reinterpret_cast<Receive>(argument);
    *error = CIO_OK;
    if (!g_atOpen.empty()) g_receive(reinterpret_cast<const uint8_t*>(g_atOpen.data()), static_cast<int32_t>(g_atOpen.size()));
    return 1;
}

// One DME station on 110.30 MHz, 12.3 NM north of the aircraft at 47 N 122 W.
constexpr double kAircraftLat = 47.0;
constexpr double kAircraftLon = -122.0;
const char* kSource = R"({"database": {"enabled_mask": 1},
  "stations": [{"ident": "TSA", "freq": 110.3, "lat": 47.204857, "lon": -122.0}]})";

class Vn47Test : public ExecTest {
protected:
    // The preparation is a function of its own so that a derived fixture can set g_atOpen between
    // it and the link's start.
    void SetUp() override
    {
        prepare();
        Vn47Init();
        ASSERT_NE(g_receive, nullptr);
    }
    // Everything but the link's start.
    void prepare()
    {
        ExecTest::SetUp();
        g_receive = nullptr;
        g_atOpen.clear();
        // Order matters from here on: the device table and the common data are set up before
        // anything is installed or registered in them, and the device is in place before Vn47Init
        // opens it. Otherwise the open fails with error 3.
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_TRUE(createTaskQueues({TASK_MAPCOM}));
        // Built once for the whole run and installed again for each test, since the image does not
        // change.
        static const std::vector<uint8_t> image = [] {
            std::string error;
            auto bytes = navdbBuildImage(kSource, &error);
            EXPECT_FALSE(bytes.empty()) << error;
            return bytes;
        }();
        navdbInstall(image);
        DbNearInit();
        // These records are static and outlive a test, so an old fix would otherwise make a link
        // without GPS answer.
        std::memset(&gps_, 0, sizeof gps_);
        std::memset(&gpsShared_, 0, sizeof gpsShared_);   // no fix left by an earlier test
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps_, &gpsShared_, sizeof(GpsData), 0), 1);
        ASSERT_EQ(cioInstall("VN47", 0, deviceOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        // Takes and frees the records still queued before the base fixture goes down.
        replies();
        ExecTest::TearDown();
    }
    // Gives the link a valid fix at the fixed position. A test that does not call this runs
    // without a fix.
    static void aircraft(float knots, int32_t velocityValid = 1)
    {
        gps_.fixValid = 1;
        gps_.latitude = GeoSemicirclesFromDegrees(kAircraftLat);
        gps_.longitude = GeoSemicirclesFromDegrees(kAircraftLon);
        gps_.groundSpeedKt = knots;
        gps_.velocityValid = velocityValid;
        ASSERT_EQ(UpdateCommonData(CDTS_GPS), 1);
    }
    // Delivers bytes as the driver does (in pieces of `chunk`) and runs the receive task's steps.
    static void deliver(const std::string& bytes, size_t chunk = 7)
    {
        // With pieces of 7, a 22-byte sentence arrives as 7, 7, 7 and 1, so framing cannot rely on
        // a sentence coming whole. The receive function only queues the bytes; the decoding
        // happens in runReceiveTask afterwards.
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, bytes.size() - at);
            g_receive(reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int32_t>(n));
        }
        runReceiveTask();
    }
    static void runReceiveTask() { runLinkQueue(QUEUE_VN47, Vn47RxByte); }
    // The sentences sent to the moving-map output since the last call.
    static std::vector<std::string> replies()
    {
        std::vector<std::string> out;
        QueueWord word = 0;
        // Does not wait: the loop ends when the queue is empty, so no reply shows as an empty
        // list.
        while (osQueueReceive(taskQueueIndex(TASK_MAPCOM), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            EXPECT_EQ(signalNumber(record), SIG_MAPCOM_SENTENCE);
            EXPECT_EQ(signalSender(record), 0);
            // The record has the full size of the message whatever the sentence's length, so the
            // length field says how much of the text counts.
            EXPECT_EQ(g2sPayloadSize(record), sizeof(MapComSentenceMsg) - kSignalHeaderSize);
            const int32_t length = readLeS32(record + offsetof(MapComSentenceMsg, length));
            const char* text = reinterpret_cast<const char*>(record + offsetof(MapComSentenceMsg, sentence));
            out.emplace_back(text, static_cast<size_t>(length));
            EXPECT_EQ(text[length], '\0') << "nothing behind the sentence";
            // The receiver owns the record and has to free it, after the text has been copied out.
            g2s_free(record);
        }
        return out;
    }
    static inline GpsData gps_, gpsShared_;
};

std::string vn47(const std::string& numberAndData) { return radioLine('V', numberAndData); }

// 110.30 MHz as the radio sends it: MHz - 48, 0x30 + kHz / 25.
const std::string kTuned = std::string("28") + char(110 - 48) + char(0x30 + 300 / 25) + char(113 - 48) + char(0x30);

TEST(Vn47Reply, DataFields)
{
    // The time is rounded to whole minutes before it is split: 119.4 NM at 120 kt is 59.7 minutes,
    // so 60, written 100. 599.5 minutes would round to ten hours, which one hour digit cannot
    // hold. The time is worked out from the values, not from the printed fields, so it can stand
    // beside a dashed distance or speed.
    struct Case {
        const char* name;
        int32_t distance;
        float speed;
        int32_t velocityValid;
        const char* data;
    } cases[] = {
        {"12.3 NM at 119.6 kt: 6.17 minutes", 123, 119.6f, 1, "410123120006"},
        {"59.7 minutes: one hour", 1194, 120.0f, 1, "411194120100"},
        {"599.5 minutes or more: no time", 11990, 120.0f, 1, "41----120---"},
        {"599.4 minutes: 9 hours 59", 9988, 100.0f, 1, "419988100959"},
        {"998.5 kt: no speed, a time", 9999, 998.5f, 1, "419999---100"},
        {"1000.0 NM: no distance, still a time", 10000, 1000.0f, 1, "41-------100"},
        {"no station", -1, 120.0f, 1, "41----120---"},
        {"standing still", 50, 0.0f, 1, "410050000---"},
        {"at the station", 0, 120.0f, 1, "410000120---"},
        {"velocity not valid", 123, 119.6f, 0, "410123------"},
        {"a negative speed fits no field", 123, -5.0f, 1, "410123------"},
        {"a distance below -1", -7, 120.0f, 1, "41----120---"},
    };
    for (const Case& c : cases) {
        char data[kVn47ReplyDataChars + 1];
        Vn47FormatDmeReply(c.distance, c.speed, c.velocityValid, data);
        EXPECT_STREQ(data, c.data) << c.name;
    }
}

TEST_F(Vn47Test, IdentifierReportAnsweredWithDistanceSpeedAndTime)
{
    aircraft(119.6f);
    // The frequency report is only remembered; the identifier report that follows triggers the
    // reply.
    deliver(vn47(kTuned));
    EXPECT_TRUE(replies().empty()) << "a frequency report is not answered";
    deliver(vn47("25VTSA  "));
    const std::vector<std::string> sent = replies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], vn47("410123120006"));
    // 22 is the prefix of 6, the number and data of 12, two checksum characters and CR LF. The
    // characters of the number and data add up to 596 = 0x254; each half of the low byte 0x54 is
    // sent as 0x30 plus its value.
    EXPECT_EQ(sent[0].size(), 22u);
    EXPECT_EQ(sent[0], std::string("$PXQVV410123120006") + char(0x30 + 0x5) + char(0x30 + 0x4) + "\r\n")
        << "checksum 0x54 of the number and data";
}

TEST_F(Vn47Test, ReportsWithoutAFixOrABadFrameGetNoReply)
{
    deliver(vn47(kTuned) + vn47("25VTSA  "));
    EXPECT_TRUE(replies().empty()) << "no GPS fix";
    aircraft(119.6f);
    std::string swapped = vn47("25VTSA  ");
    // Six characters of prefix and eight of number and data put the checksum at 14 and 15. Its
    // halves are 0xE and 0x5, so the swap really changes it.
    std::swap(swapped[14], swapped[15]);
    deliver(swapped);
    EXPECT_TRUE(replies().empty()) << "swapped checksum characters";
    deliver("$PXQVC25VTSA  ;;\r\n");
    EXPECT_TRUE(replies().empty()) << "another talker";
    deliver(vn47("25VTSA  "));
    EXPECT_EQ(replies().size(), 1u) << "reception goes on after dropped frames";
}

TEST_F(Vn47Test, ShortSentencesAreNotDecoded)
{
    aircraft(119.6f);
    deliver(vn47(kTuned));
    // One character short: the V is followed by only four of the five identifier characters that
    // the report needs.
    deliver(vn47("25VTS"));
    EXPECT_TRUE(replies().empty()) << "an identifier report without its five characters";
    deliver(vn47("28"));
    const Vn47Frequencies f = Vn47ReportedFrequencies();
    EXPECT_EQ(f.activeMhz, 110 - 48) << "a frequency report without its frequencies changes nothing";
    EXPECT_EQ(f.activeKhz, 0x30 + 12);
    // Frames without a complete sentence number must be dropped before the number is looked at;
    // the full report at the end shows that the link still answers.
    deliver("$PXQVV\r\n");
    deliver(vn47("2"));
    EXPECT_TRUE(replies().empty());
    deliver(vn47("25VTSA  "));
    EXPECT_EQ(replies(), std::vector<std::string>{vn47("410123120006")});
}

TEST_F(Vn47Test, FrequencyReportsOutsideTheNavBandAreRefused)
{
    // A good report comes first, so that a refused one can be seen to leave it in place. The next
    // two fail on different grounds: 118 MHz is above the NAV band, and 0x30 + 1 means 25 kHz,
    // which is off the 50 kHz NAV spacing.
    deliver(vn47(kTuned));
    deliver(vn47(std::string("28") + char(118 - 48) + char(0x30) + char(113 - 48) + char(0x30)));
    deliver(vn47(std::string("28") + char(110 - 48) + char(0x30 + 1) + char(113 - 48) + char(0x30)));
    const Vn47Frequencies f = Vn47ReportedFrequencies();
    EXPECT_EQ(f.activeMhz, 110 - 48);
    EXPECT_EQ(f.activeKhz, 0x30 + 12) << "118.00 and 110.025 are no NAV frequencies";
    EXPECT_EQ(f.standbyMhz, 113 - 48);
}

TEST_F(Vn47Test, InvalidIdentifierIsAnsweredByFrequencyAlone)
{
    aircraft(119.6f);
    deliver(vn47("25VTSA  "));
    EXPECT_EQ(replies(), std::vector<std::string>{vn47("41----120---")}) << "no frequency reported yet";
    deliver(vn47(kTuned));
    deliver(vn47("25I     "));
    EXPECT_EQ(replies(), std::vector<std::string>{vn47("410123120006")}) << "the one station on the channel";
}

TEST_F(Vn47Test, FrameJudgedAtItsTwentyFifthByte)
{
    aircraft(119.6f);
    deliver(vn47(kTuned));
    // 25 bytes without LF: prefix, number and data (15 characters), checksum, and two bytes where
    // CR LF would stand.
    std::string line = vn47("25VTSA  XXXXXXX");
    ASSERT_EQ(line.size(), 25u);
    // Overwrites CR and LF, so no line end closes the frame and only its length can. The checksum
    // in front of them stays correct.
    line[23] = line[24] = 'Z';
    deliver(line);
    EXPECT_EQ(replies().size(), 1u) << "judged at 25 bytes";
    // 51 is two frames of 25 and one byte. That byte and the next 22-byte sentence make 23, which
    // LF closes as one bad frame, so that sentence is lost and the one after it is answered.
    deliver(std::string(51, 'x'));   // two frames judged and dropped, one byte left
    deliver(vn47("25VTSA  "));
    EXPECT_EQ(replies().size(), 0u) << "the tail of the garbage is the frame's start";
    deliver(vn47("25VTSA  "));
    EXPECT_EQ(replies().size(), 1u);
}

class Vn47Closed : public ExecTest {};

TEST_F(Vn47Closed, NoDeviceNoSubscription)
{
    ASSERT_EQ(cioInit(), 0);   // no driver, as on the host
    ASSERT_EQ(InitCommonData(), 1);
    ReportRecorder reports;
    Vn47Init();
    EXPECT_TRUE(reports.anyTextContains("VN47: open error 3"));
    GpsData copy{};
    // Had the link subscribed in spite of the failed open, this destination would already be
    // taken.
    EXPECT_EQ(SubscribeCommonData(CDTS_GPS, CDTS_DEST_RADIO_LINK, &copy), 1) << "no subscription without the device";
}

class Vn47StartTest : public Vn47Test {
protected:
    // Stops before the link's start, so the test can first set what the radio sends at the open.
    void SetUp() override { prepare(); }
};

// A radio that reports as soon as its port opens: the bytes wait in the queue for the task.
TEST_F(Vn47StartTest, BytesDeliveredAtTheOpenAreKept)
{
    g_atOpen = vn47(kTuned);
    Vn47Init();
    ASSERT_NE(g_receive, nullptr);
    // The queue must therefore exist before the port is opened; bytes delivered into a link
    // without one would be lost.
    runReceiveTask();
    const Vn47Frequencies f = Vn47ReportedFrequencies();
    EXPECT_EQ(f.activeMhz, 110 - 48);
    EXPECT_EQ(f.activeKhz, 0x30 + 12);
    EXPECT_EQ(f.standbyMhz, 113 - 48);
}

}  // namespace
