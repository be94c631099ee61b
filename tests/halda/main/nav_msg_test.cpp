/*
 * Checks the link to the navigation radio in both directions, from the sentences the unit writes
 * to the reports it stores. Writes end in a fake device that records them and may let a peer
 * answer; incoming bytes go through the receive routine into a link queue, which the tests empty
 * themselves before they fetch the shared record. The devices must be installed before the port is
 * opened, because opening is what hands over the receive routine. The recorded writes, the receive
 * routine and the peer are globals, so the fixture resets them for each test. A last fixture puts
 * a simulated radio behind the port and runs the CDI process against it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "le_bytes.h"
#include "link_queue.h"
#include "msg.h"
#include "nav_msg.h"
#include "os.h"
#include "p_cdi.h"
#include "radio_sentence.h"
#include "radio_lines.h"
#include "sig_ids.h"
#include "sim_radio.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// The fake devices behind "NavComm" and "SERIALDME": what the unit writes, and the receive routine
// the port opened with. A radio peer, when set, answers each sentence the unit writes.
constexpr int32_t kNavComm = 1;
// Each install passes its number, and the shared open and write routines get it back to tell the
// two devices apart.
constexpr int32_t kDme = 2;
// Guards both write lists, since one test writes from several threads. Tests read the lists
// without it, once no writer is running.
std::mutex g_mutex;
std::vector<std::string> g_navWrites;
std::vector<std::string> g_dmeWrites;
using Receive = void (*)(const uint8_t*, int32_t);
// Null until the port is opened; bytes can be delivered only after that.
Receive g_receive = nullptr;
// Null means no radio answers, and an empty result means the peer stays silent on that sentence.
std::string (*g_peer)(const std::string& written) = nullptr;

int32_t deviceOpen(int32_t value, void* argument, int32_t* error)
{
    if (value == kNavComm) g_receive = reinterpret_cast<Receive>(argument);
    *error = CIO_OK;
    return value;
}
// Each call adds one entry, so the tests can count sentences by counting writes.
void deviceWrite(int32_t value, const void* bytes, int32_t length, int32_t* error)
{
    const std::string text(static_cast<const char*>(bytes), static_cast<size_t>(length));
    std::string answer;
    {
        // The lock is dropped before the answer is delivered. The mutex isn't recursive, so a
        // write made from within the receive routine would otherwise block on its own thread.
        std::lock_guard<std::mutex> lk(g_mutex);
        (value == kNavComm ? g_navWrites : g_dmeWrites).push_back(text);
        if (value == kNavComm && g_peer) answer = g_peer(text);
    }
    // The radio's answer arrives in two deliveries, as a serial driver may split it.
    if (!answer.empty() && g_receive) {
        // The 17-byte report of radioPeer, for example, arrives as 8 and then 9 bytes, so the
        // receiver has to keep its state between deliveries.
        const size_t half = answer.size() / 2;
        g_receive(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(half));
        g_receive(reinterpret_cast<const uint8_t*>(answer.data() + half), static_cast<int32_t>(answer.size() - half));
    }
    *error = CIO_OK;
}

std::string sentence(char talker, const std::string& numberAndData) { return radioLine(talker, numberAndData); }

// The radio peer: an active-frequency command is acknowledged with a frequency report (the new
// active, standby 113.00, not monitored).
std::string radioPeer(const std::string& written)
{
    // A sentence is its number and data plus 10 bytes of frame, so number 27 with two channel
    // characters and one more makes 15. The length check also ensures that characters 8 and 9
    // exist.
    if (written.compare(0, 8, "$PXQVV27") != 0 || written.size() != 15) return {};
    // The commanded channel characters are echoed as the new active frequency. For the standby,
    // 'A' is 65 and 65 + 48 = 113 MHz, and '0' stands for no 25 kHz steps.
    return sentence('V', std::string("28") + written[8] + written[9] + "A0" + "N");
}

// Runs the radio code on the test's own thread against the two fake devices, with real queues and
// the shared record.
class NavRadioTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // The globals outlive the fixture object, so what an earlier test left must go first.
        // Clearing g_receive also makes the later null check prove that this open set it.
        g_navWrites.clear();
        g_dmeWrites.clear();
        g_receive = nullptr;
        g_peer = nullptr;
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_EQ(cioInstall("NavComm", kNavComm, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr), 0);
        ASSERT_EQ(cioInstall("SERIALDME", kDme, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr), 0);
        // The tests read what the radio code sends to these two tasks; neither task runs here, so
        // the signals stay queued until drained.
        ASSERT_TRUE(createTaskQueues({TASK_MSG, TASK_CDI}));
        NavCommInit();
        ASSERT_EQ(NavCommPortOpen(), 1);
        ASSERT_NE(g_receive, nullptr);
        // Makes the member nav the destination that GetCommonData fills for this reader.
        ASSERT_EQ(SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR, &nav), 1);
    }
    void TearDown() override
    {
        // The port is powered off before the queues are drained, and the signal records are freed
        // before the base class takes the executive down.
        g_peer = nullptr;
        NavCommPowerOff();
        drain(TASK_MSG);
        drain(TASK_CDI);
        ExecTest::TearDown();
    }
    // Delivers bytes as the driver does and runs the receive task's steps over the queue.
    void deliver(const std::string& bytes)
    {
        // The receive routine alone doesn't change the record; the queued bytes are decoded when
        // the queue is run.
        g_receive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        runReceiveTask();
    }
    void runReceiveTask() { runLinkQueue(QUEUE_NAVCOMM_RX, NavCommRxByte); }
    // {signal, message number, action} of each signal queued for `task`.
    std::vector<std::vector<int>> drain(int32_t task)
    {
        std::vector<std::vector<int>> out;
        QueueWord word = 0;
        // Without suspension the receive call fails on an empty queue, which ends the loop instead
        // of blocking the test.
        while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            const int signal = signalNumber(record);
            // Bytes 10 and 12 are read only from a posted message; other signals give a single
            // number, so callers may not index further for them.
            if (signal == SIG_POST_MESSAGE) {
                out.push_back({signal, record[10], record[12]});
            } else {
                out.push_back({signal});
            }
            // Whoever takes a record off the queue has to free it, and only after its fields have
            // been read.
            g2s_free(record);
        }
        return out;
    }
    // The record as a reader sees it after the latest publication.
    const NavRadioData& fetched()
    {
        // Returns a reference to the one member copy, so a later call overwrites what an earlier
        // reference shows.
        GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR);
        return nav;
    }
    NavRadioData nav{};
};

std::string hex(const std::string& bytes)
{
    std::string out;
    // Two digits, a blank and the terminator. The loop variable is unsigned so that a byte such as
    // 0xF3 isn't sign-extended to eight digits.
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// Bytes travel as two characters, 0x30 plus each half: 0xA5 becomes ':' and '5'. A signed -1 gives
// 0x2F and 0x3F, because its upper half is -1 too. Frequencies use MHz minus 48 and 25 kHz steps,
// so 108.10 is 0x3C and 0x30 + 4 = 0x34.
TEST_F(NavRadioTest, SentencesTheUnitSends)
{
    NavMsgSendMode(2);
    NavMsgSendActive(108100000);
    NavMsgSendStandby(117950000, 1);
    NavMsgSendG21(-1, 16, 0x85);
    NavMsgSendVolume(0xA5);
    NavMsgSendV47(3);
    NavMsgSendV2442();
    ASSERT_EQ(g_navWrites.size(), 7u);
    // Written out in full to check the frame without the helper: 0x33 + 0x31 + 0x56 = 0xBA, and
    // its halves plus 0x30 are ';' and ':'.
    EXPECT_EQ(g_navWrites[0], "$PXQVV31V;:\r\n");
    // The literal is split because the 0 would otherwise be read as a further digit of the hex
    // escape.
    EXPECT_EQ(g_navWrites[1], sentence('V', "27\x3C\x34" "0"));
    EXPECT_EQ(g_navWrites[1].size(), 15u);
    EXPECT_EQ(g_navWrites[2], sentence('V', "28\x45\x56M"));
    EXPECT_EQ(g_navWrites[3].substr(0, 14), std::string("$PXQVG21\x2F\x3F\x31\x30\x38\x35"));
    EXPECT_EQ(g_navWrites[3], sentence('G', "21\x2F\x3F\x31\x30\x38\x35"));
    EXPECT_EQ(g_navWrites[3].size(), 18u);
    EXPECT_EQ(g_navWrites[4], sentence('V', "44:5"));
    EXPECT_EQ(g_navWrites[5], sentence('V', "47b"));
    EXPECT_EQ(g_navWrites[6], sentence('V', "244200L"));
    ASSERT_EQ(g_dmeWrites.size(), 1u) << "the DME is tuned before the active command";
    EXPECT_EQ(hex(g_dmeWrites[0]), "02 01 ");

    // Outside the band the wire characters could end the sentence early: nothing is sent.
    g_navWrites.clear();
    g_dmeWrites.clear();
    NavMsgSendActive(58000000);   // LF
    NavMsgSendStandby(0, 0);      // NUL
    // 118 MHz would give a harmless 'F', but it lies just above the band and is refused as well,
    // without tuning the DME.
    NavMsgSendActive(118000000);
    EXPECT_TRUE(g_navWrites.empty());
    EXPECT_TRUE(g_dmeWrites.empty());
}

// The word is the units digit of the MHz times 32, plus the tenths digit times 2, plus 1 for an
// odd 50 kHz, low byte first. For 117.95 that is 7 * 32 + 9 * 2 + 1 = 243 = 0xF3; for 109.55 it is
// 288 + 10 + 1 = 0x12B, sent as 2B 01.
TEST_F(NavRadioTest, DmeWords)
{
    struct Case {
        uint8_t mhz;
        uint16_t khz;
        uint8_t b0, b1;
    } cases[] = {{108, 0, 0x00, 0x01}, {108, 100, 0x02, 0x01}, {109, 550, 0x2B, 0x01}, {117, 950, 0xF3, 0x00},
                 {110, 50, 0x01, 0x00}};
    for (const Case& c : cases) {
        uint8_t word[2] = {};
        ASSERT_TRUE(NavMsgDmeWord(c.mhz, c.khz, word)) << int(c.mhz) << "." << c.khz;
        EXPECT_EQ(word[0], c.b0) << int(c.mhz) << "." << c.khz;
        EXPECT_EQ(word[1], c.b1) << int(c.mhz) << "." << c.khz;
    }
    uint8_t word[2] = {};
    // The word drops the tens of MHz, so 99 would look like 109 and 118 like 108; both have to be
    // refused.
    EXPECT_FALSE(NavMsgDmeWord(99, 0, word));
    EXPECT_FALSE(NavMsgDmeWord(118, 0, word));
}

TEST_F(NavRadioTest, ReportsLandInTheRecord)
{
    deliver(sentence('V', "21:5?035"));     // lateral 0xA5, vertical 0xF0, flags 0x35
    deliver(sentence('V', "22V179"));
    deliver(sentence('V', "23V1794"));
    deliver(sentence('V', "25VAB   "));
    deliver(sentence('V', "29I"));
    deliver(sentence('V', "42+25"));
    const NavRadioData& r = fetched();
    // Lateral is signed, so 0xA5 reads as -91, while vertical is compared as the unsigned 240.
    EXPECT_EQ(r.lateral, static_cast<int8_t>(0xA5));
    EXPECT_EQ(r.vertical, 0xF0);
    EXPECT_EQ(r.flags, 0x35);
    EXPECT_EQ(r.radialTextValid, 1);
    EXPECT_STREQ(r.radialText, "179");
    EXPECT_EQ(r.radialNumber, 179);
    EXPECT_EQ(r.activeRadialValid, 1);
    // The active radial is kept in tenths of a degree, 179.4 here, unlike the whole degrees of
    // radialNumber.
    EXPECT_EQ(r.activeRadial, 1794);
    EXPECT_EQ(r.identValid, 1);
    // All five bytes are compared, which shows that the padding blanks were stored as zeros.
    EXPECT_EQ(std::string(r.ident, 5), std::string("AB\0\0\0", 5));
    EXPECT_EQ(r.audioMode, 1);
    EXPECT_STREQ(r.temperature, "+25");
}

// A sentence shorter than its number needs is ignored whole: nothing of the longer sentence before
// it is decoded again.
TEST_F(NavRadioTest, ShortSentencesAreIgnored)
{
    deliver(sentence('V', "25VABCDE"));
    deliver(sentence('V', "22V123"));
    deliver(sentence('V', "25"));
    deliver(sentence('V', "22V"));
    deliver(sentence('V', "28\x3C"));
    const NavRadioData& r = fetched();
    EXPECT_STREQ(r.ident, "ABCDE");
    EXPECT_STREQ(r.radialText, "123");
    // The report broke off after one channel character, so the frequency keeps its initial 0.
    EXPECT_EQ(r.activeHz, 0u);
}

// Frequencies outside the NAV band and radials past 359.9 degrees are not stored.
TEST_F(NavRadioTest, OutOfRangeReportsAreRefused)
{
    // Active 108.10 and standby 117.95, not monitored. The next report repeats the standby but has
    // an active frequency below the band, so the stored one must stay.
    deliver(sentence('V', "28\x3C\x34\x45\x56N"));
    deliver(sentence('V', "28\x30\x30\x45\x56N"));   // 48.000 MHz
    // 3600 tenths is a full circle, one past the highest radial of 3599. The sentence after it has
    // a letter where a digit belongs.
    deliver(sentence('V', "23V3600"));
    deliver(sentence('V', "24VX123"));
    const NavRadioData& r = fetched();
    EXPECT_EQ(r.activeHz, 108100000u);
    EXPECT_EQ(r.standbyHz, 117950000u);
    EXPECT_EQ(r.monitor, 0);
    EXPECT_EQ(r.activeRadialValid, 0);
    EXPECT_EQ(r.standbyRadialValid, 0);
    ASSERT_EQ(g_dmeWrites.size(), 1u) << "the first report retunes the DME once";
    EXPECT_EQ(hex(g_dmeWrites[0]), "02 01 ");
}

// The simulated radio answers the unit's active command with a report that lands in the record.
TEST_F(NavRadioTest, RadioPeerIsTunedAndReports)
{
    g_peer = radioPeer;
    NavMsgSendActive(109550000);
    // The answer was already queued during the write; the record changes only when the queue is
    // run.
    runReceiveTask();
    const NavRadioData& r = fetched();
    EXPECT_EQ(r.activeHz, 109550000u);
    EXPECT_EQ(r.standbyHz, 113000000u);
    EXPECT_EQ(hex(g_dmeWrites.front()), "2B 01 ");
}

TEST_F(NavRadioTest, SourceToggleAndMemoryMessages)
{
    deliver(sentence('V', "40"));
    const auto cdi = drain(TASK_CDI);
    ASSERT_EQ(cdi.size(), 1u);
    EXPECT_EQ(cdi[0][0], SIG_CDI_SOURCE_TOGGLE);

    // The reports come at 0 and 1000 ms and raise the message once. At 5000 ms it still stands,
    // because time counts from the second report; at 6001 ms, 5001 after that report, it is
    // cleared. The 29I sentences let the receive code run again after the clock has moved.
    deliver(sentence('V', "4301"));
    clockAdvance(1000);
    deliver(sentence('V', "4301"));
    clockAdvance(4000);
    deliver(sentence('V', "29I"));   // 4000 ms after the last report: still shown
    auto posts = drain(TASK_MSG);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0][1], MSG_NAV_RADIO_MEMORY_SERVICE);
    EXPECT_EQ(posts[0][2], MSG_ACTION_RAISE);
    clockAdvance(1001);
    deliver(sentence('V', "29I"));
    posts = drain(TASK_MSG);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0][1], MSG_NAV_RADIO_MEMORY_SERVICE);
    EXPECT_EQ(posts[0][2], MSG_ACTION_CLEAR);
}

// Several processes write at once: every sentence reaches the wire whole.
TEST_F(NavRadioTest, WritesFromSeveralThreadsNeverInterleave)
{
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    threads.emplace_back([] { for (int i = 0; i < kPerThread; ++i) NavMsgSendMode(2); });
    threads.emplace_back([] { for (int i = 0; i < kPerThread; ++i) NavMsgSendG21(-1, 16, 0x85); });
    threads.emplace_back([] { for (int i = 0; i < kPerThread; ++i) NavMsgSendV2429(); });
    for (std::thread& t : threads) t.join();
    // Joined in the order of the writes, as the wire would carry them, so a sentence written in
    // pieces could show another one inside it.
    std::string stream;
    for (const std::string& w : g_navWrites) stream += w;
    RadioLine line;
    RadioLineReset(line);
    int good = 0;
    int g21 = 0;
    for (char c : stream) {
        const RadioTalker t = RadioLineFeed(line, static_cast<uint8_t>(c));
        // Both the mode and the V2429 sentences have talker V, hence twice the count per thread.
        if (t == RADIO_TALKER_NAV) ++good;
    }
    // Talker "G" is not a receivable talker: count its sentences by their text.
    for (size_t p = stream.find("$PXQVG21"); p != std::string::npos; p = stream.find("$PXQVG21", p + 1)) {
        EXPECT_EQ(stream.substr(p, 18), sentence('G', "21\x2F\x3F\x31\x30\x38\x35"));
        ++g21;
    }
    EXPECT_EQ(good, 2 * kPerThread);
    EXPECT_EQ(g21, kPerThread);
    // The three sentence lengths add up to 48, so 200 rounds give 9600 bytes with nothing lost or
    // added.
    EXPECT_EQ(stream.size(), static_cast<size_t>(kPerThread * (13 + 18 + 17)));
}

TEST(NavMsgHelpers, FrequencyAndTextHelpers)
{
    char text[16];
    // 359.6 degrees rounds to 360, which is written as 000.
    NavMsgFormatRadial(3596, text, sizeof text);
    EXPECT_STREQ(text, "000");
    NavMsgFormatRadial(1794, text, sizeof text);
    EXPECT_STREQ(text, "179");
    char mhz[8], khz[8];
    NavMsgSplitFreq(108100000, mhz, sizeof mhz, khz, sizeof khz);
    EXPECT_STREQ(mhz, "108.");
    EXPECT_STREQ(khz, "10");
    // The step changes only the fraction and never carries into the MHz: 108.95 plus 250 kHz must
    // give 108.20, so the step becomes -750000.
    EXPECT_EQ(NavMsgWrapKhz(108950000, 250000), 250000 - 1000000);
    EXPECT_EQ(NavMsgWrapKhz(108000000, -50000), -50000 + 1000000);
    EXPECT_EQ(NavMsgWrapKhz(108100000, 50000), 50000);
    NavMsgFormatTenths(123, text, sizeof text);
    EXPECT_STREQ(text, "12.3");
    // 123.4 loses its decimal, where 12.3 above keeps it.
    NavMsgFormatTenths(1234, text, sizeof text);
    EXPECT_STREQ(text, "123");
    EXPECT_EQ(NavMsgEncodeChannel(108000000), 0x3C30);
    // Channel words count 50 kHz steps, not the 25 kHz of the wire: 950 / 50 = 19 and 0x30 + 19 =
    // 0x43, against 0x56 in a sentence.
    EXPECT_EQ(NavMsgEncodeChannel(117950000), 0x4543);
    EXPECT_EQ(NavMsgDecodeChannel(0x4543), 117950000u);
    EXPECT_EQ(NavMsgDecodeChannel(0x0000), 0u);
    NavMsgFormatChannel(0x3C32, text, sizeof text);
    EXPECT_STREQ(text, "108.10");
    struct Case {
        const char* text;
        // A result of 0 means refused: 108.12 is off the 50 kHz steps, 107.95 and 118.00 lie just
        // outside the band, and the others are malformed.
        uint32_t hz;
    } cases[] = {{"117.95", 117950000}, {"108.10", 108100000}, {"108.12", 0}, {"118.00", 0},
                 {"10x.10", 0},         {"107.95", 0},         {"108,10", 0}};
    for (const Case& c : cases) {
        char buffer[8] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        EXPECT_EQ(NavMsgParseFreqText(buffer, sizeof buffer), c.hz) << c.text;
    }
    EXPECT_EQ(NavMsgFreqFromChars(0x3C, 0x34), 108100000u);
    EXPECT_EQ(NavMsgFreqFromChars(0x45, 0x56), 117950000u);
    // 40 steps of 25 kHz would be a whole MHz, so the character is out of range.
    EXPECT_EQ(NavMsgFreqFromChars(0x45, 0x30 + 40), 0u);
    // Below 112 MHz the odd tenths belong to localizers, so 108.10 and 111.95 aren't VOR channels
    // while 108.00 is. From 112 MHz up the tenths no longer matter, as 112.10 shows.
    EXPECT_EQ(NavMsgIsVor(108000000), 1);
    EXPECT_EQ(NavMsgIsVor(108100000), 0);
    EXPECT_EQ(NavMsgIsVor(111950000), 0);
    EXPECT_EQ(NavMsgIsVor(112100000), 1);
}

// The CDI process's self-test sends its deviation to the radio as the GPS deviation sentence:
// it reaches the port and the radio behind it, whole and with the self-test's values.
class CdiSelfTestRadioTest : public UiProcessTest {
protected:
    // The simulated radio has to be installed before the port opens, and the system mode published
    // before the CDI process runs.
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_TRUE(radio.install());
        NavCommInit();
        ASSERT_EQ(NavCommPortOpen(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &sysMode, &sysModeShared, sizeof(SysModeData), 0), 1);
        UpdateCommonData(CDTS_SYSMODE);
        run({&cdiProc});
    }
    void TearDown() override
    {
        NavCommPowerOff();
        UiProcessTest::TearDown();
    }
    // As members, the radio and the mode records stay alive until TearDown has finished with the
    // port and the process.
    SimRadio radio;
    SysModeData sysMode{};
    SysModeData sysModeShared{};
};

TEST_F(CdiSelfTestRadioTest, SelfTestDeviationReachesTheRadio)
{
    // Drops what was written during start-up, so that the count below covers the self-test alone.
    radio.clearWritten();
    std::vector<uint8_t> p(9);
    writeLe32(p.data(), 100000);   // full right
    writeLe32(p.data() + 4, 0);    // not flagged
    p[8] = 0;                      // TO
    send(TASK_CDI, SIG_SELFTEST_CDI, p);
    settle();
    const CdiData shown = cdiView().record;
    ASSERT_EQ(shown.lateralDeviation, 100);
    const uint8_t flags = static_cast<uint8_t>(shown.flags & 0xFFu);
    EXPECT_EQ(flags, kCdiFlagLateralValid | kCdiFlagLateralCopy | kCdiFlagTo);
    // The deviation 100 is 0x64, hence '6' and '4', and the vertical is 0. The flags are taken
    // from the published record, so the sentence must agree with what the process shows.
    const std::string data = {'6', '4', '0', '0', static_cast<char>(0x30 + flags / 16), static_cast<char>(0x30 + flags % 16)};
    std::vector<std::string> g21;
    // Other sentences may be written as well; only the deviation ones are counted.
    for (const std::string& w : radio.written())
        if (w.compare(0, 8, "$PXQVG21") == 0) g21.push_back(w);
    ASSERT_EQ(g21.size(), 1u);
    EXPECT_EQ(g21[0], radioLine('G', "21" + data));
    EXPECT_EQ(radio.nav().g21Count, 1) << "the radio took it: checksum and form right";
    EXPECT_EQ(radio.nav().g21Data, data);
}

}  // namespace
