/*
 * Tests the transponder link from both ends: commands and altitudes turned into checksummed
 * frames, and received bytes assembled into frames and decoded into a status record. Outgoing
 * frames need sending to be enabled, and go to the transponder only while its line is held,
 * otherwise to the companion unit; the no-altitude report sees to the line itself. Commands are
 * kept in the owner's record, while received reports are also published. The last tests cover
 * order and locking: a frame sent while the link is starting, and a command whose wait for the
 * record's lock is ended by a stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "crc32.h"
#include "e2_ids.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hostwait.h"
#include "msg.h"
#include "os.h"
#include "qorcom.h"
#include "seriallink.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "xpdr.h"
#include "xpdr_devices.h"
#include "xpdr_link_fixture.h"

namespace {

using Dev = XpdrFakeDevices;

// The code is converted for the caller even while sending is off; only the frame is held back. In
// the expected frame, the characters from the start to the last code digit add up to 605 = 0x25D,
// hence 5D.
TEST_F(XpdrLinkTest, ModeFrameIsWrittenWholeOnlyOnceSendingIsEnabled)
{
    const char digits[4] = {'1', '2', '0', '0'};
    int32_t code = 0;
    // Taking the line includes settling waits, so it runs on the test's clock. From then on frames
    // go to the transponder and not to the companion.
    runOnClock([] { XpdrTakeOptoIso(); });
    XpdrSendMode('A', '-', digits, &code);
    EXPECT_EQ(code, 1200);
    EXPECT_TRUE(Dev::written(Dev::XPDR).empty()) << "nothing before XpdrEnableSend";
    XpdrEnableSend();
    XpdrSendMode('A', '-', digits, &code);
    ASSERT_EQ(Dev::written(Dev::XPDR).size(), 1u);
    EXPECT_EQ(Dev::written(Dev::XPDR)[0], "#MD A,-,12005D\r");
    const XpdrStatus owner = XpdrOwnerStatus();
    EXPECT_EQ(owner.mode, 'A');
    EXPECT_EQ(owner.reply, '-');
    EXPECT_EQ(owner.code, 1200);
    // The published record changes with what the transponder reports back, not with what was asked
    // of it.
    EXPECT_EQ(fetched().code, 0) << "the command is not published";
}

// Sending is enabled but the line was never taken, and that alone decides the route; the frame
// itself is the same.
TEST_F(XpdrLinkTest, WithoutTheLineFramesGoToTheCompanion)
{
    XpdrEnableSend();
    XpdrSendSentence("SW", 2);
    EXPECT_TRUE(Dev::written(Dev::XPDR).empty());
    ASSERT_EQ(Dev::written(Dev::QORCOM).size(), 1u);
    EXPECT_EQ(Dev::written(Dev::QORCOM)[0], hashFrame('#', "SW"));
}

// The fraction is cut off and not rounded: 1234.9 gives 1234 and -25.7 gives 25 with a minus sign.
// Values beyond five digits stop at 99999. -3.0e9 does not fit a 32-bit integer either, and NaN
// has no integer value, so both must be dealt with before the conversion.
TEST_F(XpdrLinkTest, AltitudeBodies)
{
    struct Case {
        const char* name;
        float feet;
        const char* body;
    } cases[] = {
        {"negative truncated toward zero", -25.7f, "AL -00025T+00"},
        {"positive", 1234.9f, "AL +01234T+00"},
        {"zero", 0.0f, "AL +00000T+00"},
        {"beyond six characters", 2.0e6f, "AL +99999T+00"},
        {"far below", -3.0e9f, "AL -99999T+00"},
        {"not a number", std::nanf(""), "AL +00000T+00"},
    };
    runOnClock([] { XpdrTakeOptoIso(); });
    XpdrEnableSend();
    for (const Case& c : cases) {
        // The line stays held for all the cases, so the old frame has to go for the count of 1 to
        // hold.
        Dev::clearWrites();
        XpdrSendAltitude(c.feet);
        ASSERT_EQ(Dev::written(Dev::XPDR).size(), 1u) << c.name;
        EXPECT_EQ(Dev::written(Dev::XPDR)[0], hashFrame('#', c.body)) << c.name;
    }
}

TEST_F(XpdrLinkTest, NoAltitudeReportTakesTheLineAndItsDelayFollowsTheSerial)
{
    const char serial[10] = {'0', '0', '0', '0', '0', '1', '2', '3', '4', '5'};
    // The delay is the checksum modulo 1000, times 15: a multiple of 15 ms from 0 to 14985. Each
    // checksum is the seed of the next, so repeated delays vary while the sequence for one serial
    // can be computed in advance.
    const uint32_t first = Crc32Update(12345, serial, sizeof serial);
    EXPECT_EQ(XpdrNoAltitudeDelayMs(), first % 1000 * 15);
    EXPECT_EQ(XpdrNoAltitudeDelayMs(), Crc32Update(first, serial, sizeof serial) % 1000 * 15) << "the next one differs";
    // Not enabled, no line held: the report goes straight to the transponder anyway.
    const uint32_t start = osGetTicks();
    runOnClock([] { XpdrSendNoAltitude(); });
    // The waits are measured on the test's clock: 100 between taking the line and the frame, 50
    // for the release.
    EXPECT_EQ(osGetTicks() - start, 100u + 50u) << "line settle, release settle";
    ASSERT_EQ(Dev::written(Dev::XPDR).size(), 1u);
    EXPECT_EQ(Dev::written(Dev::XPDR)[0], hashFrame('#', "AL -09981T+00"));
    EXPECT_EQ(Dev::written(Dev::XPDR)[0].size(), 17u);
    const auto discrete = Dev::written(Dev::DISCRETE);
    ASSERT_EQ(discrete.size(), 2u);
    // Two little-endian 16-bit words, the line number 0x12 = 18 and its level. The length 4 is
    // given because the bytes contain NULs.
    EXPECT_EQ(discrete[0], std::string("\x12\x00\x01\x00", 4)) << "line 18 taken";
    EXPECT_EQ(discrete[1], std::string("\x12\x00\x00\x00", 4)) << "line 18 released";
    EXPECT_EQ(XpdrOptoIsoHeld(), 0);
}

// The frames the assembler completes from a byte stream.
std::vector<std::string> frames(const std::string& bytes, char a = '#', char b = '^')
{
    XpdrFrameBuffer f;
    xpdrFrameReset(f);
    std::vector<std::string> out;
    for (char c : bytes) {
        // 1 means that a frame is complete in the buffer. It stays there until the reset, so it is
        // copied first and the reset comes before the next byte.
        if (xpdrFrameFeed(f, static_cast<uint8_t>(c), a, b) != 1) continue;
        out.emplace_back(reinterpret_cast<const char*>(f.bytes), f.fill);
        xpdrFrameReset(f);
    }
    return out;
}

TEST(XpdrFrame, AssemblyCases)
{
    const std::string al = hashFrame('^', "AL +01234T+00");
    std::string lower = hashFrame('#', "RC 17");
    lower[lower.size() - 3] = static_cast<char>(std::tolower(lower[lower.size() - 3]));
    lower[lower.size() - 2] = static_cast<char>(std::tolower(lower[lower.size() - 2]));
    std::string badSum = hashFrame('#', "RC 9");
    // Changes the last checksum digit: RC 9 adds up to 273 = 0x111, so 11 becomes 10.
    badSum[badSum.size() - 2] ^= 1;
    // 200 characters without an end: the checksum sits before the last character.
    std::string full = "#" + std::string(196, 'A');
    // 1 start character, 196 letters, 2 checksum digits and the Z make 200, with the Z where CR
    // would stand. The sum is 35 + 196 x 65 = 12775 = 0x31E7, so the digits are E7.
    unsigned sum = 0;
    for (unsigned char c : full) sum += c;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    full += std::string(hex) + "Z";
    // The helper resets the buffer only after a complete frame, so the cases with a good frame
    // behind a bad one also show that the assembler recovers by itself. A start character inside a
    // frame must not restart it.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"caret start", al, {al}},
        {"noise before the start", "xyz\r" + al, {al}},
        {"lower-case checksum", lower, {lower}},
        {"wrong checksum", badSum, {}},
        {"start and end only", "#\r", {}},
        {"too short for an identifier", "#A\r", {}},
        {"identifier and end without checksum", "#RC\r", {}},
        {"short frame then a good one", "#\r" + al, {al}},
        {"hash inside a frame is data", hashFrame('#', "RC #1"), {hashFrame('#', "RC #1")}},
        {"200th character ends the frame", full, {full}},
        {"companion frames are noise here", hashFrame('*', "FP") + al, {al}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames(c.bytes), c.expected) << c.name;
    // The same bytes with the companion's start characters: now the asterisk frame is found and
    // the caret frame is the noise.
    EXPECT_EQ(frames(hashFrame('*', "FP") + al, '*', '#'), std::vector<std::string>{hashFrame('*', "FP")});
}

// Positions count from 1 at the thousands to 4 at the units. Key 11 steps a digit up and 12 steps
// it down, within 0 to 7 and without a carry: 1207 becomes 1200, not 1210. Digits are octal, so
// key 8 is refused.
TEST(XpdrFrame, CodeEntryStep)
{
    struct Case {
        const char* name;
        const char* before;
        uint8_t position;
        uint8_t key;
        const char* after;
    } cases[] = {
        {"units up wraps", "1207", 4, 11, "1200"},
        {"thousands down wraps", "0200", 1, 12, "7200"},
        {"typed digit", "1200", 2, 6, "1600"},
        {"key 8 changes nothing", "1200", 2, 8, "1200"},
        {"position 5 changes nothing", "1200", 5, 3, "1200"},
    };
    for (const Case& c : cases) {
        // Four digits without a terminator, which is why the length is given when they are
        // compared.
        char d[4];
        std::memcpy(d, c.before, 4);
        XpdrEditCodeDigit(d, c.position, c.key);
        EXPECT_EQ(std::string(d, 4), c.after) << c.name;
    }
}

class XpdrDecodeTest : public XpdrLinkTest {
protected:
    // Also brings the published record into `status`, so the fields are read after this call.
    // Calling it without using the result discards a pending publication.
    bool published() { return publishedSince(CDTS_XPDR, CDTS_DEST_XPDR, status); }
};

TEST_F(XpdrDecodeTest, Reports)
{
    published();
    deliver(hashFrame('#', "AL +01234T+00"));
    ASSERT_TRUE(published());
    EXPECT_EQ(status.altitudeFt, 1234.0f);
    EXPECT_EQ(status.altitudeValid, 1);
    // -9981 is the altitude the no-altitude report sends. It is still stored and converted, but
    // marked not valid, and so is the lower -9982.
    deliver(hashFrame('#', "AL -09981T+00"));
    ASSERT_TRUE(published());
    EXPECT_EQ(status.altitudeFt, -9981.0f);
    EXPECT_FLOAT_EQ(status.altitudeM, static_cast<float>(-9981 * 0.3048));
    EXPECT_EQ(status.altitudeValid, 0);
    deliver(hashFrame('#', "AL -09982T+00"));
    ASSERT_TRUE(published());
    EXPECT_EQ(status.altitudeValid, 0);

    // The groups 123 and 45 are split by position: two digits, one digit, then one and one behind
    // the comma, and the last character as it stands.
    deliver(hashFrame('#', "RC 17") + hashFrame('#', "C1 123,45X"));
    deliver(hashFrame('#', "MD C,I,7700"));   // 15 characters: no status byte
    ASSERT_TRUE(published());
    EXPECT_EQ(status.mode, 'C');
    EXPECT_EQ(status.reply, 'I');
    EXPECT_EQ(status.code, 7700);
    EXPECT_EQ(status.statusByte, 0);
    EXPECT_EQ(status.replyCount, 17) << "MD leaves the reply count";
    EXPECT_EQ(status.c1First, 12);
    EXPECT_EQ(status.c1Second, 3);
    EXPECT_EQ(status.c1Third, 4);
    EXPECT_EQ(status.c1Fourth, 5);
    EXPECT_EQ(status.c1Trailing, 'X');
    deliver(hashFrame('#', "MD A,-,1200A1"));   // 17 characters
    ASSERT_TRUE(published());
    EXPECT_EQ(status.statusByte, 0xA1);
    // With a single status digit, the next character already belongs to the checksum. The frame
    // length decides how many digits are read: 15 none, 16 one, 17 two.
    deliver(hashFrame('#', "MD A,-,12003"));    // 16: one status digit, never the checksum's
    ASSERT_TRUE(published());
    EXPECT_EQ(status.statusByte, 0x03);
    XpdrClearStatus();
    ASSERT_TRUE(published());
    EXPECT_EQ(status.replyCount, 0);
}

TEST_F(XpdrDecodeTest, FramesThatChangeNothing)
{
    const char* bodies[] = {
        "ZZ 1",          // unknown identifier
        "MD A",          // fields missing
        "MD A,-,1280",   // not an octal code
        "MD A;-;1200",   // separators
        "AL 01234T+00",  // no sign
        "AL +",          // no digits
        "SS 78",         // two of four digits
        "SS 78G0",       // not hexadecimal
        "C1 1,2,3",      // out of form
        "RC",            // no count
    };
    published();
    for (const char* body : bodies) {
        // The checksum is correct in each case, so the refusal comes from the identifier or the
        // form of the body.
        deliver(hashFrame('#', body));
        EXPECT_FALSE(published()) << body;
    }
    EXPECT_TRUE(drainMessages().empty());
}

TEST_F(XpdrDecodeTest, StatusWordResetThenMessage)
{
    // The reset is a sent frame, so sending must be on. The line is not held, so the frame is
    // looked for at the companion's port.
    XpdrEnableSend();
    // The first bad word after a good one asks for a reset; bad words after that raise the message
    // instead, until a good word arms the reset again. 7000 lacks only bit 11 of 7800 and is
    // already bad. F800 counts as good because bit 15 is ignored.
    struct Step {
        const char* word;
        bool reset;
        bool message;
    } steps[] = {
        {"7800", false, false}, {"0000", true, false}, {"0000", false, true}, {"7000", false, true},
        {"F800", false, false}, {"0000", true, false},
    };
    for (const Step& s : steps) {
        Dev::clearWrites();
        deliver(hashFrame('#', std::string("SS ") + s.word));
        ASSERT_TRUE(published()) << s.word;
        const auto writes = Dev::written(Dev::QORCOM);
        EXPECT_EQ(!writes.empty() && writes[0] == hashFrame('#', "RS"), s.reset) << s.word;
        // Drained in each step, so a message is counted for the word that raised it.
        const auto messages = drainMessages();
        EXPECT_EQ(messages.size(), s.message ? 1u : 0u) << s.word;
        if (s.message) {
            EXPECT_EQ(messages[0], std::make_pair(int(MSG_XPDR_NO_COMMAND), int(MSG_ACTION_RAISE)));
        }
    }
    deliver(hashFrame('#', "SS 7801"));
    published();
    EXPECT_EQ(status.statusWord, 0x7801);
    // Hexadecimal digits are taken in either case, and the top bit is masked off before the word
    // is stored: 0xFFFF becomes 0x7FFF.
    deliver(hashFrame('#', "SS fFfF"));
    published();
    EXPECT_EQ(status.statusWord, 0x7FFF) << "bit 15 always 0";
}

TEST_F(XpdrDecodeTest, SetupModeReportsRaiseMessage31)
{
    for (const char* id : {"AD", "IP", "P1", "XS"}) {
        deliver(hashFrame('#', std::string(id) + " 1"));
        EXPECT_TRUE(published()) << id;
        const auto messages = drainMessages();
        ASSERT_EQ(messages.size(), 1u) << id;
        EXPECT_EQ(messages[0].first, MSG_XPDR_NO_COMMAND) << id;
    }
}

TEST_F(XpdrLinkTest, SettingsAndSerial)
{
    char digits[4];
    XpdrLoadSquawk(digits);
    EXPECT_EQ(std::string(digits, 4), "0000");
    XpdrSaveSquawk("7700");
    XpdrLoadSquawk(digits);
    EXPECT_EQ(std::string(digits, 4), "7700");
    uint16_t stored = 0;
    E2PromRead(&stored, E2_XPDR_SQUAWK);
    // The code is stored as the decimal number its digits spell, not as text, so a stored value
    // may contain an 8 or 9 and has to be checked when it is loaded.
    EXPECT_EQ(stored, 7700);
    stored = 1290;   // not octal: the default
    E2PromWrite(&stored, E2_XPDR_SQUAWK);
    XpdrLoadSquawk(digits);
    EXPECT_EQ(std::string(digits, 4), "1200");
    // More than a byte can hold; it must come back as a plain 1.
    XpdrSaveAuto(0x101);
    uint8_t flag = 0;
    EXPECT_EQ(XpdrLoadAuto(&flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(XpdrSerialNumber(), 10), "0000012345");
    const char serial[10] = {'0', '0', '0', '0', '0', '1', '2', '3', '4', '5'};
    const uint32_t first = Crc32Update(12345, serial, sizeof serial);
    EXPECT_EQ(XpdrSerialCrc(), first);
    EXPECT_EQ(XpdrSerialCrc(), Crc32Update(first, serial, sizeof serial)) << "each call chains";
}

// The transponder's handle is known before its receive task exists: a frame written the moment
// the task is created (here the other unit's status request, forwarded by the companion link's
// task) reaches the transponder.
TEST_F(XpdrDevicesTest, StartStoresTheHandleBeforeTheReceiveTask)
{
    // The companion link starts first, because its receive task is the one that passes the frame
    // on while the transponder link is still starting.
    ASSERT_EQ(QorComInit(), 1);
    linkSetTaskCreatedHook([](const char* task) {
        // The hook runs for each task that is created; only the transponder's own is of interest.
        // The code below then runs inside XpdrInit, before it has returned.
        if (std::strcmp(task, "xpdr") != 0) return;
        Dev::deliver(Dev::QORCOM, hashFrame('#', "SW"));
        runQorComReceiveTask();
    });
    ASSERT_EQ(XpdrInit(), 1);
    EXPECT_EQ(Dev::written(Dev::XPDR), std::vector<std::string>{hashFrame('#', "SW")});
}

// Holds the calling thread inside the report of a publication that finds its record unregistered:
// a thread that publishes under the status record's lock then holds that lock until released.
struct ReportGate {
    // Guards the three flags. All of this is static because a report sink is a plain function and
    // has nowhere else to keep its state.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool inside = false;
    static inline bool done = false;
    static inline bool open = false;
    static inline ReportSink previous = nullptr;
    static void sink(const ReportEvent& event)
    {
        if (previous) previous(event);
        // Other reports pass straight through; only the one from the unregistered record holds its
        // thread.
        if (std::strstr(event.text, "Source is not initialized") == nullptr) return;
        std::unique_lock<std::mutex> lk(mutex);
        inside = true;
        changed.notify_all();
        // Releases this mutex while it waits, but not the record's lock that the caller holds, and
        // that is what keeps the page out.
        changed.wait(lk, [] { return open; });
    }
    static void note(bool& flag)
    {
        // The flag changes under the mutex, so a thread between its test and its wait cannot miss
        // the wake-up.
        std::lock_guard<std::mutex> lk(mutex);
        flag = true;
        changed.notify_all();
    }
};

// The page commands a mode while the receive task holds the status record, and the power-off stop
// ends the page's wait: the lock is not held, so the page stores nothing and sends nothing.
TEST_F(XpdrLinkTest, ModeCommandWhoseWaitAStopEndedChangesNothing)
{
    XpdrEnableSend();
    ASSERT_EQ(InitCommonData(), 1);   // the status record unregistered: its publication reports
    // Static flags keep their values after a test, and an open gate left over would not hold the
    // thread.
    ReportGate::inside = ReportGate::done = ReportGate::open = false;
    ReportGate::previous = setReportSink(ReportGate::sink);
    std::thread receiveTask([] {
        const std::string frame = hashFrame('#', "RC 0012");
        XpdrDecodeFrame(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
        ReportGate::note(ReportGate::done);
    });
    {
        std::unique_lock<std::mutex> lk(ReportGate::mutex);
        // Waiting for either flag matters: if the decoding ends without the report, `done` wakes
        // the test, which would otherwise wait forever.
        ReportGate::changed.wait(lk, [] { return ReportGate::inside || ReportGate::done; });
    }
    const bool held = ReportGate::inside;
    // The stop comes while the other thread holds the lock, so XpdrSendMode cannot get it and its
    // wait ends empty-handed.
    execRequestStop();
    if (held) {
        int32_t code = 0;
        const char digits[4] = {'7', '7', '0', '0'};
        XpdrSendMode('A', 'I', digits, &code);
        // The conversion needs no lock, so the caller gets its code even though nothing is stored.
        EXPECT_EQ(code, 7700);
    }
    // The gate opens before the join, or the thread would never end. The sink is put back only
    // after the join, since the thread may still be inside it.
    ReportGate::note(ReportGate::open);
    receiveTask.join();
    setReportSink(ReportGate::previous);
    execClearStop();
    // Asserted only after the clean-up: an early return would destroy a thread that was not
    // joined, which ends the program, and would leave the sink and the stop in place.
    ASSERT_TRUE(held) << "the receive task did not wait inside the record's lock";
    const XpdrStatus owner = XpdrOwnerStatus();
    EXPECT_EQ(owner.mode, 0) << "mode stored without the lock";
    EXPECT_EQ(owner.code, 0) << "code stored without the lock";
    EXPECT_EQ(owner.replyCount, 12) << "the receive task's report";
    EXPECT_TRUE(Dev::written(Dev::QORCOM).empty()) << "a command sent after the stop";
    EXPECT_TRUE(Dev::written(Dev::XPDR).empty());
}

}  // namespace
