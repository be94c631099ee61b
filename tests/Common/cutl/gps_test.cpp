// The GPS engine driver: its frames, its frame finder and conversions, and its receive and time-out
// tasks' steps, driven on the test thread and the manual clock through fake GPS ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bsp.h"
#include "cio.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "gps.h"
#include "hostclock.h"
#include "msg.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Builds a request through the driver's own GpsBuildFrame and trims the buffer to the length it
// returns. A refusal returns 0, so the tests see it as an empty vector. Expected bytes made this
// way share the builder's behaviour, which is why some checks spell a frame out by hand.
std::vector<uint8_t> frame(const char* id, std::vector<uint8_t> payload, size_t room = 64)
{
    std::vector<uint8_t> out(room);
    const size_t n = GpsBuildFrame(id, payload.data(), payload.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

TEST(GpsFrame, IdPayloadXorChecksumAndLineEnd)
{
    // "WR" 3 (master reset): checksum 'W' ^ 'R' ^ 3.
    EXPECT_EQ(frame("WR", {3}), (std::vector<uint8_t>{'@', '@', 'W', 'R', 3, 'W' ^ 'R' ^ 3, '\r', '\n'}));
    // "Ad" with a big-endian latitude.
    EXPECT_EQ(frame("Ad", {0x09, 0xC3, 0x65, 0x00}),
              (std::vector<uint8_t>{'@', '@', 'A', 'd', 0x09, 0xC3, 0x65, 0x00, 'A' ^ 'd' ^ 0x09 ^ 0xC3 ^ 0x65 ^ 0x00,
                                    '\r', '\n'}));
    // Two markers, two id letters, the checksum, CR and LF make 7 bytes; a payload adds its own
    // length to that.
    EXPECT_EQ(frame("Cj", {}).size(), 7u) << "a request without payload";
}

TEST(GpsFrame, RefusesUnknownIdsWrongLengthsAndShortBuffers)
{
    EXPECT_TRUE(frame("Zz", {1}).empty());
    EXPECT_TRUE(frame("WR", {1, 2}).empty()) << "WR carries one byte";
    // Framing costs 7 bytes, so four payload bytes need 11. Room for 10 has to give nothing rather
    // than a cut frame, and 11 is the exact fit.
    EXPECT_TRUE(frame("Ad", {1, 2, 3, 4}, 10).empty()) << "11 bytes do not fit in 10";
    EXPECT_EQ(frame("Ad", {1, 2, 3, 4}, 11).size(), 11u);
}

TEST(GpsFrame, BaudCodes)
{
    struct Case {
        int32_t baud;
        uint8_t code;
    };
    // The table also holds rates that are not standard ones: 83929 and INT32_MAX get the code of
    // 115200, while 300, zero and negative rates get 0.
    const Case cases[] = {{9600, 7}, {19200, 11}, {38400, 14}, {57600, 15}, {115200, 16}, {4800, 5},
                          {2400, 3},  {300, 0},    {83929, 16}, {0, 0},      {-9600, 0},   {INT32_MAX, 16}};
    for (const Case& c : cases) EXPECT_EQ(GpsBaudCode(c.baud), c.code) << c.baud;
}

// ---- engine-side frames ------------------------------------------------------------------------

// A frame as the engine sends it (any id, any payload).
std::vector<uint8_t> engineFrame(const char* id, const std::vector<uint8_t>& payload)
{
    // Put together by hand because GpsBuildFrame accepts just the request lengths: a "Wt" request
    // carries two bytes, while the "Wt" message from the engine carries 41.
    std::vector<uint8_t> out{'@', '@', static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1])};
    // The sum starts from the id letters, so the markers and the line end stay out of it. "WY"
    // with four zero bytes gives 'W' ^ 'Y' = 0x0E.
    uint8_t sum = static_cast<uint8_t>(id[0] ^ id[1]);
    for (uint8_t b : payload) {
        out.push_back(b);
        sum ^= b;
    }
    out.push_back(sum);
    out.push_back('\r');
    out.push_back('\n');
    return out;
}

// Stores the low `bytes` bytes of the value, most significant first: 2026 is 0x07EA, so two bytes
// become 0x07, 0xEA. The vector is not grown, so `at + bytes` must not pass its size.
void putBe(std::vector<uint8_t>& p, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Values in the units of the message: milliarcseconds, 3,600,000 to a degree (47.5 * 3,600,000 =
// 171,000,000), with north and east positive; cm/s for speed; tenths of a degree for track.
struct Fix {
    int32_t latMas = 171000000;    // 47.5 N
    int32_t lonMas = -439200000;   // 122 W
    uint16_t speedCms = 6173;      // 120 kt
    uint16_t track = 3595;
    uint8_t status = 0x24;         // bit 2 clear: no fix, unless changed
};

// A complete "Wt" message with the 41 payload bytes that the driver decodes. Offsets not written
// here stay zero. Altitudes are in centimetres: 5000 ft * 30.48 = 152400.
std::vector<uint8_t> positionMessage(const Fix& f)
{
    std::vector<uint8_t> p(41, 0);
    p[0] = 3;   // March
    p[1] = 14;
    putBe(p, 2, 2026, 2);
    p[4] = 12;
    p[5] = 34;
    p[6] = 56;
    // The cast keeps the two's complement bits, so a southern latitude or western longitude
    // travels as a signed 32-bit value.
    putBe(p, 11, static_cast<uint32_t>(f.latMas), 4);
    putBe(p, 15, static_cast<uint32_t>(f.lonMas), 4);
    putBe(p, 19, 152400, 4);   // 5000 ft
    putBe(p, 23, 152400, 4);
    putBe(p, 27, f.speedCms, 2);
    putBe(p, 29, f.track, 2);
    p[33] = f.status;
    putBe(p, 34, 25, 2);
    return engineFrame("Wt", p);
}

// ---- the driver on fake ports --------------------------------------------------------------------

struct Write {
    int32_t port;   // 1 high rate, 2 low rate
    std::vector<uint8_t> bytes;
};
// Both ports append here, so a test can check the order of requests as well as their bytes. The
// vector outlives a single test, hence the clearing in SetUp.
std::vector<Write> g_writes;

// Returns the number given at installation as the port handle; portWrite gets it back and can
// record which rate was used.
int32_t portOpen(int32_t value, void*, int32_t* error)
{
    *error = CIO_OK;
    return value;
}
void portWrite(int32_t port, const void* bytes, int32_t length, int32_t* error)
{
    // The bytes are copied because the pointer is the caller's and need not stay valid after the
    // write.
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_writes.push_back({port, std::vector<uint8_t>(b, b + length)});
    *error = CIO_OK;
}
void portClose(int32_t, int32_t* error) { *error = CIO_OK; }

// The id follows the two markers. A write too short to hold one gives an empty string, which
// equals no expected id, instead of a read past the end.
std::string idOf(const Write& w) { return w.bytes.size() >= 4 ? std::string{char(w.bytes[2]), char(w.bytes[3])} : ""; }

// Takes the place of the receive and time-out loops: the tests call GpsRxStep and GpsTimeoutTick
// themselves, so they decide when a byte, a silence or a tick happens. The fake ports catch the
// requests and the real queues catch the records and messages.
class GpsDriverTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // Emptied before the driver starts and not after, because starting it writes one "WY"
        // request that the hunting test expects to find.
        g_writes.clear();
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(cioInstall("InternalGPS_Hi", 1, portOpen, nullptr, nullptr, nullptr, portWrite, portClose), 0);
        ASSERT_EQ(cioInstall("InternalGPS_Lo", 2, portOpen, nullptr, nullptr, nullptr, portWrite, portClose), 0);
        // The driver's position records go to TASK_POSITI and its crew messages to TASK_MSG; the
        // tests read both queues through drain().
        ASSERT_TRUE(createTaskQueues({TASK_POSITI, TASK_MSG}));
        GpsSetVariationSource(nullptr);
        GpsInit();
        GpsRxStart();
        GpsTimeoutStart();
    }
    void TearDown() override
    {
        // A variation source set by one test would otherwise still be in place for the next. The
        // queues are drained before the base TearDown so that leftover signals are freed while the
        // executive is still up.
        GpsSetVariationSource(nullptr);
        drain(TASK_POSITI);
        drain(TASK_MSG);
        ExecTest::TearDown();
    }
    // Each byte is one receive step. The other form, GpsRxStep(false, 0), is a receive wait that
    // ended without a byte.
    void feed(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes) GpsRxStep(true, b);
    }
    // Signals queued for `task`, oldest first, freed after copying.
    std::vector<std::vector<uint8_t>> drain(int32_t task)
    {
        std::vector<std::vector<uint8_t>> out;
        QueueWord word = 0;
        // OS_NO_SUSPEND makes an empty queue end the loop; a waiting receive would block the test
        // thread, with nobody left to send.
        while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            // The length to copy follows from the signal number: SIG_GPS_DATA is a header plus
            // GpsData, and whatever else arrives is taken to be a MessagePost. Another kind of
            // signal on these queues needs its own case here, or the copy has the wrong length.
            const size_t size = signalNumber(record) == SIG_GPS_DATA ? kSignalPayload + sizeof(GpsData)
                                                                      : sizeof(MessagePost);
            out.emplace_back(record, record + size);
            g2s_free(record);
        }
        return out;
    }
    // The configuration and sync: the engine answers "WY" at the high rate.
    void synchronise()
    {
        feed(engineFrame("WY", {0, 0, 0, 0}));
        // In a helper, a failed ASSERT returns from the helper alone; the calling test is marked
        // failed but runs on.
        ASSERT_EQ(GpsSyncState(), 2);
    }
};

TEST_F(GpsDriverTest, RequestBytesOfTheConfiguration)
{
    g_writes.clear();
    GpsRequestId();
    ASSERT_EQ(g_writes.size(), 1u);
    // Literal bytes keep this check independent of the frame builder: 0x43 0x6A is "Cj", and 0x43
    // ^ 0x6A = 0x29.
    EXPECT_EQ(g_writes[0].bytes, (std::vector<uint8_t>{0x40, 0x40, 0x43, 0x6A, 0x29, 0x0D, 0x0A}));
    g_writes.clear();
    GpsConfigure();
    // Compared by position, so a changed order fails just as changed bytes do. The console test
    // relies on the same order when it reads entry 8, the "Wb" frame.
    const std::vector<std::vector<uint8_t>> expected = {
        frame("Cj", {}),         frame("AF", {0, 50}), frame("Wt", {0, 10}),   frame("Wx", {0, 50}),
        frame("Wm", {0, 10}),    frame("Wh", {1}),     frame("Bd", {1}),       frame("AH", {6}),
        frame("Wb", {0, 0, 7}),  frame("WA", {0, 0, 1}), frame("Yl", {0, 1}),
    };
    ASSERT_EQ(g_writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_writes[i].bytes, expected[i]) << i;
    EXPECT_EQ(g_writes[7].bytes, (std::vector<uint8_t>{'@', '@', 'A', 'H', 6, 'A' ^ 'H' ^ 6, '\r', '\n'}));
    // Queries: 0xFF (and 0xFFFF for "WA") in place of the value.
    g_writes.clear();
    // A first argument of 1 turns these calls into queries. The "WA" query replaces the 5 with
    // 0xFFFF, whereas the "Wb" query still carries it.
    GpsSendWA(1, 5);
    GpsSetSafetyOfLife(1, 5);
    GpsRequestAF(-2);
    ASSERT_EQ(g_writes.size(), 3u);
    EXPECT_EQ(g_writes[0].bytes, frame("WA", {0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(g_writes[1].bytes, frame("Wb", {0xFF, 0, 5}));
    // -2 goes out as its 16-bit two's complement, 0xFFFE, high byte first.
    EXPECT_EQ(g_writes[2].bytes, frame("AF", {0xFF, 0xFE}));
}

TEST_F(GpsDriverTest, TheFirstFivePositionMessagesGiveNoFix)
{
    GpsSetVariationSource([](Semicircle, Semicircle) -> int16_t { return 1; });
    synchronise();
    Fix f;
    f.status = 0x00;   // the engine reports a fix, integrity good
    // Time is valid from the first message on, while fix and position turn valid together at the
    // sixth.
    for (int i = 1; i <= 6; ++i) {
        feed(positionMessage(f));
        const GpsData g = GpsDriverRecord();
        EXPECT_EQ(g.fixValid, i == 6 ? 1 : 0) << "message " << i;
        EXPECT_EQ(g.positionValid, i == 6 ? 1 : 0) << "message " << i;
        EXPECT_EQ(g.timeValid, 1);
    }
    const GpsData g = GpsDriverRecord();
    EXPECT_EQ(g.statusFlags & 0x80, 0x80) << "integrity with status bit 0 clear";
    EXPECT_EQ(g.latitudeDegrees, 47);
    EXPECT_EQ(g.latitudeMinutes, 30);
    EXPECT_EQ(g.latitudeHemisphere, 'N');
    EXPECT_EQ(g.longitudeDegrees, 122);
    EXPECT_EQ(g.longitudeHemisphere, 'W');
    // 6173 cm/s * 3600 / 185200 = 119.99 kt, which is why the check needs a tolerance.
    EXPECT_NEAR(g.groundSpeedKt, 120.0, 0.01);
    EXPECT_EQ(g.trueTrack, 3595);
    // In tenths of a degree: 3595 + 10 = 3605, and taking off a full circle of 3600 leaves 5.
    EXPECT_EQ(g.magneticTrack, 5) << "359.5 plus 1 degree west wraps to 0.5";
    EXPECT_EQ(g.variationSide, 'W');
    EXPECT_NEAR(g.altitudeAFt, 5000.0, 0.1);
    EXPECT_EQ(g.year, 2026);
    EXPECT_EQ(g.month, 3);
    // Silence ends the count: the next five messages again give no fix.
    GpsRxStep(false, 0);
    feed(positionMessage(f));
    EXPECT_EQ(GpsDriverRecord().fixValid, 0);
}

TEST_F(GpsDriverTest, SlowSpeedsAreZeroAndAReportedFixWithStatusBit2IsNone)
{
    synchronise();
    Fix f;
    // 101 cm/s is about 2 kt, slow enough for the driver to report no movement, in the velocity
    // component as well as in both ground speeds.
    f.speedCms = 101;
    f.status = 0x04;
    // Seven messages go past the five that give no fix in any case, so it is status bit 2 that
    // holds fixValid at 0 here.
    for (int i = 0; i < 7; ++i) feed(positionMessage(f));
    const GpsData g = GpsDriverRecord();
    EXPECT_EQ(g.fixValid, 0);
    EXPECT_EQ(g.groundSpeedCms, 0);
    EXPECT_EQ(g.groundSpeedKt, 0.0f);
    EXPECT_EQ(g.northVelocity, 0.0f);
}

TEST_F(GpsDriverTest, TheIntegrityMessageSendsTheRecordToThePositionProcess)
{
    synchronise();
    Fix f;
    f.status = 0;
    // Six messages are the fewest that make fix and position valid, which the record sent below
    // has to show.
    for (int i = 0; i < 6; ++i) feed(positionMessage(f));
    std::vector<uint8_t> m(22, 0);
    m[0] = 7;                   // approach
    putBe(m, 1, 3704, 2);       // HAL
    // Offsets 8, 10 and 12 hold different values so that the result tells which one was read: with
    // 0x10 here, hpl comes out as the 333 of offset 12 and vpl as the 222 of offset 10.
    m[5] = 0x10;                // HPL from offset 12
    putBe(m, 8, 111, 2);
    putBe(m, 10, 222, 2);
    putBe(m, 12, 333, 2);
    putBe(m, 14, 90, 2);
    // Throws away whatever was queued earlier, so the single record counted below can come only
    // from the "Wm" message.
    drain(TASK_POSITI);
    feed(engineFrame("Wm", m));
    const auto sent = drain(TASK_POSITI);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(signalNumber(sent[0].data()), SIG_GPS_DATA);
    GpsData g;
    std::memcpy(&g, sent[0].data() + kSignalPayload, sizeof g);
    EXPECT_EQ(g.fixValid, 1);
    EXPECT_EQ(g.positionValid, 1);
    EXPECT_EQ(g.hpl, 333u);
    EXPECT_EQ(g.hplValid, 1);
    EXPECT_EQ(g.vpl, 222u);
    // The engine's 90 at offset 14 arrives halved.
    EXPECT_EQ(g.epu, 45);
    EXPECT_EQ(g.horizontalAlertLimit, 3704);
    EXPECT_EQ(g.engineFlightPhase, 7);
    // The copy already sent keeps positionValid at 1; the driver clears its own record after
    // sending, so the same position is not passed on as valid a second time.
    EXPECT_EQ(GpsDriverRecord().positionValid, 0) << "validity waits for the next position message";
}

TEST_F(GpsDriverTest, ChannelsVisibilityAndIdentification)
{
    synchronise();
    // Channel blocks are 8 bytes long and start at offset 11, so block 1 starts at 19. They fill
    // the satellite slots from 14 downwards.
    std::vector<uint8_t> x(132, 0);
    x[9] = 9;
    x[10] = 7;
    x[131] = 0;
    x[11] = 12;   // block 0 -> slot 14
    // Mode 4 here is what channelsMode34 counts, and the mode 8 of block 1 is what
    // channelsMode5to11 counts, so each counter ends at 1.
    x[12] = 4;
    x[13] = 45;
    x[19] = 5;    // block 1 -> slot 13
    x[20] = 8;
    feed(engineFrame("Wx", x));
    std::vector<uint8_t> h(92, 0);
    // The "Wh" entry is matched by satellite id and not by position: id 12 sits in slot 14, so
    // elevation and azimuth land there. Satellite 5 in slot 13 has no entry and stays marked as
    // not visible.
    h[1] = 12;
    h[4] = 33;
    putBe(h, 5, 271, 2);
    feed(engineFrame("Wh", h));
    const GpsData g = GpsDriverRecord();
    EXPECT_EQ(g.satellitesVisible, 9);
    EXPECT_EQ(g.satellitesTracked, 7);
    EXPECT_EQ(g.satellites[14][kGpsSatId], 12);
    EXPECT_EQ(g.satellites[14][kGpsSatSignal], 45);
    EXPECT_EQ(g.channelsMode34, 1);
    EXPECT_EQ(g.channelsMode5to11, 1);
    EXPECT_EQ(readLe16(g.satellites[14] + kGpsSatElevation), 33);
    EXPECT_EQ(readLe16(g.satellites[14] + kGpsSatAzimuth), 271);
    EXPECT_EQ(readLeS32(g.satellites[14] + kGpsSatVisible), 1);
    EXPECT_EQ(readLeS32(g.satellites[13] + kGpsSatVisible), 0);

    // The identification is fixed-column text padded with spaces. The strings are copied in
    // without their terminators, so the number parsing has to stop at a space.
    std::vector<uint8_t> cj(287, ' ');
    const char* major = "SW Ver # 12";
    const char* minor = "SW Rev # 3.4";
    std::memcpy(cj.data() + 2 + 78, major, std::strlen(major));
    std::memcpy(cj.data() + 2 + 106, minor, std::strlen(minor));
    g_writes.clear();
    feed(engineFrame("Cj", cj));
    char version[16];
    GpsVersionText(version, sizeof version);
    // "12" and "3.4" become three fields, with the two revision numbers padded to two digits.
    EXPECT_STREQ(version, "12.03.04");
    ASSERT_FALSE(g_writes.empty());
    EXPECT_EQ(idOf(g_writes.back()), "Wc") << "the self-test follows the identification";
}

TEST_F(GpsDriverTest, SelfTestAndTemperatureMessages)
{
    synchronise();
    const auto wc = [](uint32_t code) {
        std::vector<uint8_t> p(8, 0);
        putBe(p, 0, code, 4);
        putBe(p, 4, 0x1234, 4);
        return engineFrame("Wc", p);
    };
    drain(TASK_MSG);
    // Four equal fault codes produce a single raise in the expected list, and the later codes
    // without a fault add no clear for it.
    for (int i = 0; i < 4; ++i) feed(wc(0x100));   // a fault, four in a row
    feed(wc(0x42));                                // 0x42: no fault
    feed(wc(0x01));                                // low battery
    // The battery message is raised by code 0x01 and cleared once a code without it arrives,
    // unlike the fault above.
    feed(wc(0x00));
    std::vector<uint8_t> yl(6, 0);
    putBe(yl, 0, 821, 2);
    // Sent twice to show that a temperature that stays high posts its message once.
    feed(engineFrame("Yl", yl));
    feed(engineFrame("Yl", yl));
    const auto posted = drain(TASK_MSG);
    std::vector<std::pair<int, int>> numberAction;
    // The record is raw bytes, so the fields are found by offsetof. Each is read as one byte,
    // which fits only while the numbers stay below 256.
    for (const auto& r : posted) numberAction.emplace_back(r[offsetof(MessagePost, number)], r[offsetof(MessagePost, action)]);
    const std::vector<std::pair<int, int>> expected = {
        {MSG_GPS_FAULT, MSG_ACTION_RAISE}, {MSG_LOW_BATTERY, MSG_ACTION_RAISE},
        {MSG_LOW_BATTERY, MSG_ACTION_CLEAR}, {MSG_EXCESSIVE_HEAT, MSG_ACTION_RAISE}};
    EXPECT_EQ(numberAction, expected);
    // The comparison above does not stop the test when it fails, so this guards the access to
    // posted[0].
    ASSERT_FALSE(posted.empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(posted[0].data() + offsetof(MessagePost, line)), "Code: 00000100");
    EXPECT_EQ(GpsDriverRecord().temperature1, 821);
}

TEST_F(GpsDriverTest, FrameFinderSkipsNoiseStrayMarkersAndBadChecksums)
{
    GpsParser parser;
    GpsParserReset(parser);
    // A lone '@' followed by another byte must drop the finder back to its search, and "@@Zz" must
    // not make it wait for a payload.
    std::vector<uint8_t> stream{'x', '@', 0x00, '@', '@', 'Z', 'z'};   // noise and an unknown id
    std::vector<uint8_t> payload(41, 0);
    payload[5] = '@';
    payload[6] = '@';
    // Once a frame has begun its length is fixed by its id, so markers at these places must count
    // as data. Restarting on them would lose the good frame.
    payload[7] = 'W';
    payload[8] = 't';   // a stray "@@Wt" inside the payload
    const auto good = engineFrame("Wt", payload);
    stream.insert(stream.end(), good.begin(), good.end());
    auto bad = engineFrame("Wt", payload);
    // The third byte from the end is the checksum, just before CR and LF; flipping one bit makes
    // it wrong while the length stays right.
    bad[bad.size() - 3] ^= 1;
    stream.insert(stream.end(), bad.begin(), bad.end());
    // Has to exist before the bytes are parsed, since it records the reports made from then on.
    ReportRecorder reports;
    int messages = 0;
    int badSums = 0;
    for (uint8_t b : stream) {
        const GpsParseResult r = GpsParseByte(parser, b);
        messages += r == GPS_PARSE_MESSAGE;
        badSums += r == GPS_PARSE_BAD_CHECKSUM;
    }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(badSums, 1);
    EXPECT_TRUE(reports.anyTextContains("GPS checksum fail on type Wt"));
}

// Random and truncated byte streams: nothing decodes and nothing breaks (a fixed seed: the same
// streams on every run; the fuzz target explores further).
TEST_F(GpsDriverTest, RandomAndTruncatedStreamsDecodeNothing)
{
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The top
        // byte is used because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    GpsParser parser;
    GpsParserReset(parser);
    int messages = 0;
    for (int i = 0; i < 200000; ++i) {
        // One byte in 16 is '@', so markers and ids are met often.
        uint8_t b = next();
        if ((b & 0x0F) == 0) b = '@';
        messages += GpsParseByte(parser, b) == GPS_PARSE_MESSAGE;
    }
    EXPECT_EQ(messages, 0);
    // Every proper prefix of each message the driver decodes completes nothing.
    const char* ids[] = {"Wt", "Wx", "Wm", "Wh", "Wc", "Yl", "Cj", "WY"};
    for (const char* id : ids) {
        std::vector<uint8_t> payload(static_cast<size_t>(GpsReceiveLength(id)), 0x41);
        const auto whole = engineFrame(id, payload);
        // The longest prefix tried has size - 3 bytes and ends just before the checksum. For "WY",
        // 11 bytes in all, n runs from 0 to 8. The parser is reset for each prefix so that none
        // continues the one before.
        for (size_t n = 0; n + 2 < whole.size(); ++n) {
            GpsParserReset(parser);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(GpsParseByte(parser, whole[i]), GPS_PARSE_MORE) << id << " " << n;
        }
        // The decoder refuses any length but the id's own.
        GpsData g{};
        GpsDecodeState st{};
        // One byte short of the id's length has to be refused even though the id itself is known.
        EXPECT_FALSE(GpsDecodeMessage(id, payload.data(), payload.size() - 1, g, st)) << id;
    }
    // The whole driver takes random bytes, between valid frames, without harm.
    synchronise();
    for (int i = 0; i < 50000; ++i) GpsRxStep(true, next());
    Fix f;
    // Three position messages stay below the five that give no fix, so fixValid must still be 0
    // whatever the random bytes left in the parser.
    for (int i = 0; i < 3; ++i) feed(positionMessage(f));
    EXPECT_EQ(GpsDriverRecord().fixValid, 0);
}

TEST_F(GpsDriverTest, SilenceGivesInvalidRecordsAndAResynchronisationEverySixSeconds)
{
    synchronise();
    ReportRecorder reports;
    drain(TASK_POSITI);
    GpsTimeoutTick();   // the counter starts at 5: the first tick already times out
    auto sent = drain(TASK_POSITI);
    ASSERT_EQ(sent.size(), 1u);
    GpsData g;
    std::memcpy(&g, sent[0].data() + kSignalPayload, sizeof g);
    EXPECT_EQ(g.commTimeout, 1);
    EXPECT_EQ(g.fixValid, 0);
    EXPECT_EQ(g.waasStandby, 1);
    // Ticks are numbered by the counter, which the first call took from 5 to 6. This loop makes
    // ticks 7 to 29, one short of the report at 30; with 200 ms to a tick, that is 6 s.
    for (int tick = 7; tick < 30; ++tick) GpsTimeoutTick();
    EXPECT_FALSE(reports.anyTextContains("GPS Communications Timeout."));
    GpsTimeoutTick();   // tick 30
    EXPECT_TRUE(reports.anyTextContains("GPS Communications Timeout."));
    // 23 records from ticks 7 to 29 and one from tick 30; the record of the first tick was drained
    // before.
    EXPECT_EQ(drain(TASK_POSITI).size(), 24u);
    // The request takes effect at the next byte: resynchronising, hunting at the high rate.
    GpsRxStep(true, 0);
    EXPECT_EQ(GpsSyncState(), 1);
    EXPECT_EQ(GpsRateStep(), 2);
    // A position message resets the counter: no record until 1.2 s pass again.
    Fix f;
    feed(positionMessage(f));
    // Five ticks bring the reset counter to 5, and the sixth would be the first to send a record
    // again.
    for (int i = 0; i < 5; ++i) GpsTimeoutTick();
    EXPECT_TRUE(drain(TASK_POSITI).empty());
}

TEST_F(GpsDriverTest, HuntingAlternatesRatesWithGrowingWaits)
{
    // Silent engine from the start: "WY" at the high rate, then after each wait at the other rate.
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(idOf(g_writes[0]), "WY");
    // The payload starts at byte 4, so this is its second byte, the code that GpsBaudCode gives
    // for 38400.
    EXPECT_EQ(g_writes[0].bytes[5], 14) << "38400 bps";
    g_writes.clear();
    std::vector<uint32_t> waits;
    std::vector<int32_t> ports;
    // The first step returns the time left, the clock is moved just past it, and the second step
    // must then write exactly one request. An odd number of rounds, starting at the low rate, also
    // ends at the low rate, as the check of GpsRateStep below needs.
    for (int i = 0; i < 41; ++i) {
        const uint32_t wait = GpsRxStep(false, 0);
        const size_t before = g_writes.size();
        clockAdvance(wait + 1);
        GpsRxStep(false, 0);
        ASSERT_EQ(g_writes.size(), before + 1) << i;
        EXPECT_EQ(idOf(g_writes.back()), "WY");
        ports.push_back(g_writes.back().port);
        waits.push_back(wait);
    }
    EXPECT_EQ(ports[0], 2) << "the low rate first";
    EXPECT_EQ(ports[1], 1);
    EXPECT_EQ(ports[2], 2);
    EXPECT_EQ(waits[0], 500u);
    EXPECT_EQ(waits[1], 500u);
    EXPECT_EQ(waits[2], 600u);
    EXPECT_EQ(waits[4], 720u);
    // From 500 ms, seventeen growths by 6/5 would give about 11,000 ms, so 41 rounds at two waits
    // for each growth are enough to reach the limit.
    EXPECT_EQ(waits.back(), 10000u) << "grows by 6/5 up to 10 s";
    // The engine answers at the low rate: the port goes back to the high rate with its dwell.
    ASSERT_EQ(GpsRateStep(), 1);
    feed(engineFrame("WY", {0, 0, 0, 0}));
    EXPECT_EQ(GpsSyncState(), 2) << "any message while hunting configures";
}

TEST_F(GpsDriverTest, ConsoleCommands)
{
    // Static, so that the writer lambda can use it without a capture. It is cleared because it
    // keeps its text if the test is repeated in one process.
    static std::string output;
    output.clear();
    cliSetOutputWriter([](const char* text) { output += text; });
    // Copies the text into a writable line for the command parser; more than 63 characters would
    // be cut off.
    const auto run = [](const char* text) {
        char line[64];
        std::snprintf(line, sizeof line, "%s", text);
        GpsConsoleCommand(0, line);
    };
    g_writes.clear();
    run("");
    run("HELP");
    run("SOL OFF");
    run("MODE 3");
    run("FOO");
    // Remembers how many requests the commands caused. The driver is still hunting in this test,
    // so the position messages fed next set off the configuration, and the resize further down
    // removes those extra writes.
    const size_t requests = g_writes.size();
    run("STATUS ON");
    feed(positionMessage(Fix{}));
    feed(positionMessage(Fix{}));
    cliSetOutputWriter(nullptr);
    g_writes.resize(requests);
    EXPECT_NE(output.find("\r\n3/14/2026 12:34:56"), std::string::npos);
    EXPECT_NE(output.find("\r\nGPS Lat 47 deg 30 min 0 sec N\r\nGPS Lon 122 deg 0 min 0 sec W"), std::string::npos);
    // The default status 0x24, printed as eight binary digits.
    EXPECT_NE(output.find("Fix: 00100100"), std::string::npos);
    // The first and last occurrence being the same place means there is just one. The check for
    // the full latitude text above rules out that both searches found nothing.
    EXPECT_EQ(output.find("GPS Lat"), output.rfind("GPS Lat")) << "once until the next display time";
    EXPECT_NE(output.find("No Command.\r\n"), std::string::npos);
    EXPECT_NE(output.find("MODE         <option>      Issues command to GPS Engine"), std::string::npos);
    EXPECT_NE(output.find("Safety of Life Disabled\r\n"), std::string::npos);
    EXPECT_NE(output.find("Issuing Mode Command 3 to GPS Engine.\r\n"), std::string::npos);
    EXPECT_NE(output.find("Command 'FOO' is not recognized"), std::string::npos);
    ASSERT_EQ(g_writes.size(), 2u);
    EXPECT_EQ(g_writes[0].bytes, frame("Wb", {0, 0, 0}));
    EXPECT_EQ(g_writes[1].bytes, frame("WR", {3}));
    g_writes.clear();
    GpsConfigure();
    // Entry 8 is the "Wb" frame. Its last byte was 7 in the configuration test and is 0 here,
    // because SOL OFF is remembered and not merely sent once.
    EXPECT_EQ(g_writes[8].bytes, frame("Wb", {0, 0, 0})) << "the configuration follows the setting";
}

}  // namespace
