// The EFIS ARINC 429 output on the test thread behind two fake transmitters ("GAMAEFIS_TX1", a
// display of kind 2 with SDI 1, and "EFIS429_TX2", kind 1 with SDI 2): the words of each group
// byte for byte from published records, the no-computed-data status, BCD digits held inside their
// fields, the flight-plan words with a pass of their own on each display, and the stop when no
// transmitter opens (the host).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bsp.h"
#include "cdts.h"
#include "cio.h"
#include "file.h"
#include "fp.h"
#include "gamaef_words.h"
#include "geo.h"
#include "le_bytes.h"
#include "numutil.h"
#include "p_gamaef.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// Runs the EFIS output process against fake transmit devices that file each word written under its
// driver value in g_sent, and compares those words with expected ones. A test sets the file-level
// records; latest() publishes them, lets one second pass and picks a word by label, leaving that
// second's other words for lastOf, countOf and fieldOfEach. The transmitters open 500 ms after the
// start, so a test's first second holds less output. Plan tests write into the process's own plan
// copy, after the plan-change signal has been handled, because that handling replaces the copy.
constexpr int32_t kKind2 = 1;   // driver values of the fake devices
constexpr int32_t kKind1 = 2;
std::map<int32_t, std::vector<uint32_t>> g_sent;   // words written, by driver value

// Returns the driver value as the open result, with no error, so an installed device opens at the
// first try.
int32_t deviceOpen(int32_t value, void*, int32_t* error)
{
    *error = CIO_OK;
    return value;
}
// A count other than 1 reports a write error to the process, though the first word is still
// recorded.
void deviceWrite(int32_t value, const void* bytes, int32_t count, int32_t* error)
{
    *error = count == 1 ? CIO_OK : CIO_WRITE_ERROR;   // one word per write
    g_sent[value].push_back(readLe32(bytes));
}

// The parts of a word as the tables give them.
constexpr uint32_t kSsmNormal = 3u << 29;
// The status code depends on the format: for valid data binary words carry 3 and BCD words 0,
// while 1 means no computed data in both.
constexpr uint32_t kSsmNcd = 1u << 29;
// A label is sent with its most significant bit first, so it sits reversed in the low byte: octal
// 0310 is 0xC8 and becomes 0x13.
uint32_t labelBits(uint32_t octal) { return ReverseBits(octal, 8); }
uint32_t ssmOf(uint32_t w) { return w >> 29 & 3u; }
// Bits are numbered from 1 and both ends are included: field(w, 9, 29) shifts by 8 and masks 21
// bits. The width has to stay below 32, or the shift that builds the mask is undefined.
uint32_t field(uint32_t w, int first, int last) { return w >> (first - 1) & ((1u << (last - first + 1)) - 1u); }

// Each pair is the record a test edits and the shared copy behind it; an edit has no effect on the
// process until publish() runs.
GpsData g_gps, g_gpsShared;
NavInfoData g_nav, g_navShared;
AltitudeData g_alt, g_altShared;
NavData g_hdg, g_hdgShared;
CdiData g_cdi, g_cdiShared;

class GamaefTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_sent.clear();
        g_gps = GpsData{};
        g_nav = NavInfoData{};
        g_alt = AltitudeData{};
        g_hdg = NavData{};
        g_cdi = CdiData{};
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof g_gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &g_nav, &g_navShared, sizeof g_nav, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &g_alt, &g_altShared, sizeof g_alt, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_DATA, &g_hdg, &g_hdgShared, sizeof g_hdg, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_CDI, &g_cdi, &g_cdiShared, sizeof g_cdi, 0), 1);
        // devices_ is settled by the constructors, which run before SetUp, so a derived fixture
        // picks its displays there. Devices and their SDI values are in place before the process
        // starts.
        for (const auto& [name, value] : devices_)
            ASSERT_EQ(cioInstall(name, value, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr), 0);
        devConfigParse("");
        devConfigSetValue("GAMAEFIS_TX1", "SDI", 1);
        devConfigSetValue("EFIS429_TX2", "SDI", 2);
        run({&gamaefProc});
    }
    static void publish()
    {
        for (int32_t item : {CDTS_GPS, CDTS_NAV_INFO, CDTS_ALTITUDE, CDTS_NAV_DATA, CDTS_CDI}) UpdateCommonData(item);
    }
    // Publishes the records, runs one second of groups and gives the latest word of `label` sent to
    // the channel (0 when none was sent).
    uint32_t latest(int32_t channel, uint32_t label)
    {
        publish();
        // Cleared after publishing, so the words examined come from the second that follows. A
        // further call to latest() discards them.
        g_sent.clear();
        advance(1000);
        return lastOf(channel, label);
    }
    static uint32_t lastOf(int32_t channel, uint32_t label)
    {
        // A missing word yields 0, whose status also reads 0 like a valid BCD word, so a status
        // check of 0 needs a field check beside it.
        uint32_t found = 0;
        // Indexing g_sent adds an empty entry for an unknown channel; after such a lookup
        // g_sent.empty() no longer tells whether something was sent.
        for (uint32_t w : g_sent[channel])
            if (EfisLabelOf(w) == label) found = w;
        return found;
    }
    // The field of every word of `label` sent to the channel, in order.
    static std::vector<uint32_t> fieldOfEach(int32_t channel, uint32_t label, int first, int last)
    {
        std::vector<uint32_t> out;
        for (uint32_t w : g_sent[channel]) {
            if (EfisLabelOf(w) == label) out.push_back(field(w, first, last));
        }
        return out;
    }
    static size_t countOf(int32_t channel, uint32_t label)
    {
        size_t n = 0;
        for (uint32_t w : g_sent[channel]) n += EfisLabelOf(w) == label;
        return n;
    }
    // The speed is given in both units the record holds, and the caller keeps them in step: 100 kt
    // is 5144 cm/s.
    static void fix(double lat, double lon, uint16_t cms, float knots)
    {
        g_gps.fixValid = 1;
        g_gps.latitude = GeoSemicirclesFromDegrees(lat);
        g_gps.longitude = GeoSemicirclesFromDegrees(lon);
        g_gps.groundSpeedCms = cms;
        g_gps.groundSpeedKt = knots;
    }
    // The transmit devices installed, with their driver values.
    std::vector<std::pair<const char*, int32_t>> devices_{{"GAMAEFIS_TX1", kKind2}, {"EFIS429_TX2", kKind1}};
};

class GamaefWithoutDisplays : public GamaefTest {
protected:
    // With the list empty, SetUp installs no device and the process finds none to open.
    GamaefWithoutDisplays() { devices_.clear(); }
};

// With the flight-plan manager, whose (empty) active plan the copy takes on a plan change.
class GamaefPlanTest : public GamaefTest {
protected:
    void SetUp() override
    {
        GamaefTest::SetUp();
        // The plan manager has to be ready before a test sends SIG_FLIGHT_PLAN_CHANGED, on which
        // the process copies the active plan.
        ASSERT_EQ(FileSystemInit(), 1);
        CreateFlightSemaphores();
        FpInit(0);
    }
};

constexpr int32_t kKind3 = 3;
class GamaefTwoPlanDisplays : public GamaefPlanTest {
protected:
    // Replaces the kind 1 display, which gets no plan words, by a second one that does.
    GamaefTwoPlanDisplays() { devices_ = {{"GAMAEFIS_TX1", kKind2}, {"GAMAGFX_TX2", kKind3}}; }
};

TEST_F(GamaefTest, WordsByteForByte)
{
    fix(-45.0, -90.0, 5144, 100.0f);   // 100 kt
    g_gps.latitude = -(1 << 29);       // exactly -45 and -90 degrees in semicircles
    g_gps.longitude = -(1 << 30);
    g_gps.trueTrack = 900;
    EXPECT_EQ(latest(kKind2, 0312), kSsmNormal | 800u << 13 | 1u << 8 | labelBits(0312)) << "100 kt: 800 eighths";
    EXPECT_EQ(latest(kKind1, 0312), kSsmNormal | 800u << 13 | 2u << 8 | labelBits(0312)) << "the other SDI";
    // With 180 degrees as 2 to the 20th, -45 scales to -262144 exactly; the expected word is one
    // step nearer to zero. In 21 bits -262143 is 0x1C0001, and the reversed label 0x13 fills the
    // low byte.
    EXPECT_EQ(lastOf(kKind2, 0310), 0x7C000113u) << "-45 degrees: -262143 in bits 9-29, no SDI";
    EXPECT_EQ(field(lastOf(kKind2, 0311), 9, 29), 0x180001u) << "-90 degrees: -524287";

    fix(-45.0, -90.0, 252, 4.9f);   // slow: the heading stands in for the track
    g_hdg.trueHeading = 90.0f;
    g_hdg.trueHeadingValid = 1;
    g_gps.trueTrack = 1800;
    // A full circle is 8192 steps in bits 17-29, so 90 degrees is 2048. The GPS track is set to
    // 180 degrees at the same time, so a word built from the wrong source would show 4096.
    EXPECT_EQ(latest(kKind2, 0313), 0x680001D3u) << "heading 90 at 4.9 kt: 2048 in bits 17-29";
    g_hdg.trueHeadingValid = 0;
    EXPECT_EQ(ssmOf(latest(kKind2, 0313)), 1u) << "slow without a heading: no computed data";
    fix(-45.0, -90.0, 257, 5.0f);
    EXPECT_EQ(latest(kKind2, 0313), kSsmNormal | 4096u << 16 | 1u << 8 | labelBits(0313))
        << "5.0 kt: the GPS track, 180 degrees";

    fix(-45.0, -90.0, 5144, 100.0f);
    // The result is not needed: this second gives the process a valid 100 kt to hold on to. The
    // 10288 cm/s set next, about 200 kt, must not appear in the word once the fix is gone.
    latest(kKind2, 0312);
    g_gps.fixValid = 0;
    g_gps.groundSpeedCms = 10288;
    EXPECT_EQ(latest(kKind2, 0312), kSsmNcd | 800u << 13 | 1u << 8 | labelBits(0312))
        << "no fix: no computed data, the last speed kept";
}

TEST_F(GamaefTest, DistanceAndTimeToGoNeedMoreThanFiveKnots)
{
    g_nav.guidanceValid = 1;
    g_nav.distanceValid = 1;
    g_nav.distance = 1234.5f;
    g_nav.timeToGo = 754 * 60;
    fix(47.0, -122.0, 257, 5.0f);
    // Runs the second whose words the loop reads. A label that was not sent would read as status 0
    // and fail, so the loop also proves that all four are transmitted.
    latest(kKind2, 0001);
    for (uint32_t label : {0001u, 0002u, 0251u, 0252u}) EXPECT_EQ(ssmOf(lastOf(kKind2, label)), 1u) << std::oct << label;
    fix(47.0, -122.0, 2572, 50.0f);
    const uint32_t distance = latest(kKind2, 0001);
    // BCD digits take four bits each from bit 11 upwards, tenths first; the thousands digit has
    // just the three bits 27-29 left.
    EXPECT_EQ(ssmOf(distance), 0u);
    EXPECT_EQ(field(distance, 27, 29), 1u);
    EXPECT_EQ(field(distance, 23, 26), 2u);
    EXPECT_EQ(field(distance, 19, 22), 3u);
    EXPECT_EQ(field(distance, 15, 18), 4u);
    EXPECT_EQ(field(distance, 11, 14), 5u);
    // 1234.5 x 8 = 9876. This is the binary distance, sent alongside the BCD one in the same
    // second.
    EXPECT_EQ(field(lastOf(kKind2, 0251), 14, 29), 9876u) << "1234.5 nm in eighths";
    const uint32_t toGo = lastOf(kKind2, 0002);
    // Seconds are turned into minutes, 754 x 60 / 60, and the digits 7, 5, 4, 0 fill bits 29 down
    // to 15.
    EXPECT_EQ(field(toGo, 15, 29), 0x7540u) << "754 minutes: 7, 5, 4 and tenths 0";
    EXPECT_EQ(countOf(kKind1, 0252), 0u) << "kind 1 has no BNR time to go";
}

TEST_F(GamaefTest, BcdDigitsStayInsideTheirFields)
{
    // The top digit of distance and time has three bits, so 7 is its largest value. A 9 is binary
    // 1001, and its high bit would land in bit 30, inside the status field. Hence 9999.9 is held
    // at 7999.9 and 999 at 799, while the speed has four full digits and stops at 999.9.
    struct Case {
        const char* name;
        uint32_t label;
        // The lambdas capture nothing, as they reach just file-level records and the static fix(),
        // so a plain function pointer can hold them.
        void (*set)();
        uint32_t data;   // bits 11-29
    } cases[] = {
        {"distance 9999.9 nm held at 7999.9", 0001,
         [] { g_nav.distance = 9999.9f; }, 0x79999},
        {"time to go 999 minutes held at 799", 0002,
         [] { g_nav.timeToGo = 999 * 60; }, 0x79900},
        {"ground speed 1234.5 kt held at 999.9", 0012,
         [] { fix(47.0, -122.0, 63508, 1234.5f); }, 0x9999},
    };
    for (const Case& c : cases) {
        // Restores a moving, valid state first, since the speed case changes the fix and distance
        // and time need more than 5 kt. The setter runs last and overrides one value.
        fix(47.0, -122.0, 2572, 50.0f);
        g_nav = NavInfoData{};
        g_nav.guidanceValid = 1;
        g_nav.distanceValid = 1;
        c.set();
        const uint32_t w = latest(kKind2, c.label);
        EXPECT_EQ(ssmOf(w), 0u) << c.name << ": valid, and no digit reached the SSM";
        EXPECT_EQ(field(w, 11, 29), c.data) << c.name;
    }
}

TEST_F(GamaefTest, UtcStatusAndAnnunciator)
{
    fix(47.0, -122.0, 2572, 50.0f);
    g_gps.hour = 13;
    g_gps.minute = 45;
    g_gps.second = 30;
    g_nav.toFrom = 1;
    const uint32_t bcd = latest(kKind2, 0125);
    EXPECT_EQ(field(bcd, 11, 29), 0x13455u) << "13:45 and 5 tenths of a minute";
    const uint32_t bnr = lastOf(kKind2, 0150);
    // The binary time has separate fields for seconds, minutes and hours, so the 30 s appear
    // whole, while the BCD word turns them into 5 tenths of a minute.
    EXPECT_EQ(field(bnr, 12, 17), 30u);
    EXPECT_EQ(field(bnr, 18, 23), 45u);
    EXPECT_EQ(field(bnr, 24, 28), 13u);
    EXPECT_EQ(ssmOf(bnr), 3u);
    EXPECT_EQ(countOf(kKind1, 0150), 0u);

    // The annunciator state arrives by signal, not in a published record: 2 stands for new
    // messages and blinks, 1 for old ones and stays lit.
    send(TASK_GAMAEF, SIG_MSG_ANNUNCIATOR, {2});
    publish();
    g_sent.clear();
    advance(1400);   // four 350 ms groups: the new-message bit blinks
    // Neighbouring words are compared, not fixed values, because the phase at which the blinking
    // starts is not known here.
    const std::vector<uint32_t> blink = fieldOfEach(kKind2, 0275, 27, 27);
    ASSERT_GE(blink.size(), 4u);
    for (size_t i = 1; i < blink.size(); ++i) EXPECT_NE(blink[i], blink[i - 1]) << "group " << i;
    const uint32_t status = lastOf(kKind2, 0275);
    EXPECT_EQ(field(status, 23, 24), 1u) << "TO";
    EXPECT_EQ(field(status, 29, 29), 1u) << "GPS valid";
    send(TASK_GAMAEF, SIG_MSG_ANNUNCIATOR, {1});
    g_sent.clear();
    advance(700);
    const std::vector<uint32_t> steady = fieldOfEach(kKind2, 0275, 27, 27);
    EXPECT_EQ(steady, std::vector<uint32_t>(steady.size(), 1u)) << "old messages: steady";
    // An empty list would equal the empty expectation above, so this makes sure that status words
    // were sent.
    EXPECT_FALSE(steady.empty());
}

TEST_F(GamaefTest, KindOneGetsTheSmallerSet)
{
    fix(47.0, -122.0, 2572, 50.0f);
    g_nav.guidanceValid = 1;
    g_nav.crossTrackValid = 1;
    g_nav.crossTrack = 0.5f;
    g_nav.desiredTrackValid = 1;
    g_nav.desiredTrackMagnetic = 900;
    // The transmitters open halfway through this first second, so its counts would be too low for
    // the checks below.
    latest(kKind1, 0116);
    latest(kKind1, 0116);   // a whole second of groups
    for (uint32_t label : {0150u, 0117u, 0252u, 0275u, 0261u, 0371u, 0351u, 0352u, 0147u, 0074u, 0303u})
        EXPECT_EQ(countOf(kKind1, label), 0u) << std::oct << label;
    // 0.5 x 256 = 128. The negated form for the other kinds is the 16-bit two's complement, 65536
    // - 128.
    EXPECT_EQ(field(lastOf(kKind1, 0116), 14, 29), 128u) << "kind 1: not negated";
    EXPECT_EQ(field(lastOf(kKind2, 0116), 14, 29), 0x10000u - 128u) << "kinds 2 and 3: negated";
    EXPECT_EQ(field(lastOf(kKind1, 0100), 11, 11), 0u);
    EXPECT_EQ(field(lastOf(kKind2, 0100), 11, 11), 1u);
    EXPECT_EQ(field(lastOf(kKind2, 0100), 17, 29), 2048u) << "course 090";
    // 1000 ms / 40 ms = 25. Both channels are recorded in the same second, so kind 2 can be
    // counted after a call that asked for kind 1.
    EXPECT_EQ(countOf(kKind2, 0312), 25u) << "every 40 ms";
    EXPECT_EQ(countOf(kKind2, 0377), 1u) << "every second";
}

// A plan whose to-points carry the identifiers given, as the plan keeps them (blank-filled to six
// characters), at latitudes 10, 11, ... degrees.
void setPlan(const std::vector<std::string>& idents)
{
    // Writes straight into the process's copy and bypasses the plan manager. A plan-change signal
    // handled later would overwrite it with the active plan. The number of legs is not checked
    // against the array.
    NavPlanImage& plan = efisState().in.plan;
    plan.header.legCount = static_cast<uint8_t>(idents.size());
    for (size_t i = 0; i < idents.size(); ++i) {
        char ident[kWptIdentSize] = {};
        // The padding brings short names to six characters, so AB becomes AB and four blanks, and
        // the copy below includes the terminating NUL.
        std::snprintf(ident, sizeof ident, "%-6s", idents[i].c_str());
        std::memcpy(plan.legs[i].to + kWptIdent, ident, kWptIdentSize);
        writeLeS32(plan.legs[i].to + kWptLatitude, GeoSemicirclesFromDegrees(10.0 + static_cast<double>(i)));
        writeLeS32(plan.legs[i].to + kWptLongitude, GeoSemicirclesFromDegrees(-20.0));
    }
}

// A plan of `legs` legs whose to-points are named W0, W1, ... (ABCD for leg 2).
void setPlan(int legs)
{
    std::vector<std::string> idents;
    for (int i = 0; i < legs; ++i) idents.push_back(i == 2 ? "ABCD" : "W" + std::to_string(i));
    setPlan(idents);
}

// The plan words sent to the channel, grouped into records: {074, 075} or {303 ... 113}.
std::vector<std::vector<uint32_t>> planRecords(int32_t channel)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t w : g_sent[channel]) {
        const uint32_t l = EfisLabelOf(w);
        // Labels 074 and 303 open a record, so the result has the header first and then one entry
        // per leg, if the recording starts at a header.
        if (l == 0074 || l == 0303) out.emplace_back();
        if (l == 0074 || l == 0075 || (l >= 0303 && l <= 0307) || l == 0113) {
            // Words ahead of the first opening label belong to a record that began before the
            // recording was cleared, and are dropped.
            if (!out.empty()) out.back().push_back(w);
        }
    }
    return out;
}

TEST_F(GamaefPlanTest, PlanWordsAndTheirChecksum)
{
    advance(500);
    send(TASK_GAMAEF, SIG_FLIGHT_PLAN_CHANGED);   // the copy of the empty active plan; the pass restarts
    // The signal has to be handled before setPlan(), or the empty active plan would replace the
    // test plan.
    settle();
    setPlan(4);
    g_sent.clear();
    // One record goes out per 150 ms. The header and four legs need five slots, and two are spare.
    advance(150 * 7);
    const auto records = planRecords(kKind2);
    ASSERT_GE(records.size(), 5u);
    ASSERT_EQ(records[0].size(), 2u);
    EXPECT_EQ(records[0][0], kSsmNormal | 4u << 8 | labelBits(0074)) << "header: 4 legs";
    EXPECT_EQ(records[0][1], kSsmNormal | 1u << 10 | 2u << 20 | 1u << 24 | labelBits(0075));
    // Index 3 is leg 2, the one named ABCD, as the header takes index 0. Its to-point lies at
    // latitude 10 + 2 = 12 degrees.
    const std::vector<uint32_t>& abcd = records[3];
    ASSERT_EQ(abcd.size(), 6u) << "303, 304, 305, 306, 307, 113";
    EXPECT_EQ(abcd[0], kSsmNormal | 3u << 16 | 6u << 8 | labelBits(0303)) << "waypoint 3, six words";
    // Characters take seven bits each from bit 9 upwards, the first one lowest, so three fit into
    // a word and the fourth needs word 305.
    EXPECT_EQ(abcd[1], uint32_t('C') << 22 | uint32_t('B') << 15 | uint32_t('A') << 8 | labelBits(0304));
    EXPECT_EQ(abcd[2], uint32_t('D') << 8 | labelBits(0305));
    // 12 / 180 x 1048576 = 69905.07, cut to 69905.
    EXPECT_EQ(field(abcd[3], 9, 29), static_cast<uint32_t>(12.0 / 180.0 * 1048576.0));
    uint32_t sum = 0;
    for (size_t i = 0; i < 5; ++i) sum += abcd[i];
    // The last word carries the negated sum of the whole words before it, labels and status
    // included, kept to 21 bits. Adding that field to the sum gives zero in the low 21 bits.
    EXPECT_EQ(field(abcd[5], 9, 29), (0u - sum) & 0x1FFFFFu);
    EXPECT_EQ(ssmOf(abcd[5]), 3u);
    EXPECT_EQ(records[1].size(), 5u) << "a short identifier: no 305";
    EXPECT_EQ(countOf(kKind1, 0074), 0u) << "kind 1 gets no plan words";
}

// The identifier characters of a waypoint record (7 bits each, first at bit 9) as a text of three.
std::string identChars(uint32_t word)
{
    std::string s;
    // Unused places come out as NUL characters and are kept, so the text is three characters long
    // in each case.
    for (int c = 0; c < 3; ++c) s += static_cast<char>(field(word, 9 + 7 * c, 15 + 7 * c));
    return s;
}

TEST_F(GamaefPlanTest, WaypointRecordsCarryTheIdentifierWithoutItsBlankFill)
{
    const struct {
        const char* ident;
        uint32_t words;       // the count in 303
        // Shorter texts are built with an explicit length, because a plain literal would end at
        // its first NUL and not match identChars().
        std::string first;    // 304
        std::string second;   // 305, empty when not sent
    } cases[] = {
        {"AB", 5, std::string("AB\0", 3), ""},
        {"SEA", 5, "SEA", ""},
        {"ABCD", 6, "ABC", std::string("D\0\0", 3)},
        {"ABCDE", 6, "ABC", std::string("DE\0", 3)},
        {"ABCDEF", 6, "ABC", "DEF"},
        {"A B", 5, "A B", ""},   // a blank inside a user waypoint's name is part of it
    };
    advance(500);
    send(TASK_GAMAEF, SIG_FLIGHT_PLAN_CHANGED);
    settle();
    std::vector<std::string> idents;
    for (const auto& c : cases) idents.push_back(c.ident);
    setPlan(idents);
    g_sent.clear();
    // Six legs and the header need seven slots of 150 ms; the eighth is spare.
    advance(150 * (std::size(cases) + 2));
    const auto records = planRecords(kKind2);
    ASSERT_GE(records.size(), std::size(cases) + 1) << "the header and one record per leg";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::vector<uint32_t>& r = records[1 + i];
        // Without 305 the record is 303, 304, 306, 307 and 113. A text of D and two NULs has
        // length 3, so it does not count as empty.
        const size_t expected = c.second.empty() ? 5u : 6u;
        EXPECT_EQ(r.size(), expected) << c.ident;
        // The length mismatch has already been reported; going on would take other words for the
        // identifier or the checksum.
        if (r.size() != expected) continue;
        EXPECT_EQ(field(r[0], 9, 12), c.words) << c.ident;
        EXPECT_EQ(field(r[0], 17, 23), i + 1) << c.ident;
        EXPECT_EQ(EfisLabelOf(r[1]), 0304u) << c.ident;
        EXPECT_EQ(identChars(r[1]), c.first) << c.ident;
        if (!c.second.empty()) {
            EXPECT_EQ(EfisLabelOf(r[2]), 0305u) << c.ident;
            EXPECT_EQ(identChars(r[2]), c.second) << c.ident;
        }
        uint32_t sum = 0;
        for (size_t k = 0; k + 1 < r.size(); ++k) sum += r[k];
        EXPECT_EQ(field(r.back(), 9, 29), (0u - sum) & 0x1FFFFFu) << c.ident;
    }
}

TEST_F(GamaefTwoPlanDisplays, EachDisplayGetsTheWholePlan)
{
    advance(500);
    // Checked after the first 500 ms, when the transmitters have been opened, so that the test
    // does run with two displays that take plan words.
    ASSERT_EQ(efisState().channel[1].kind, EFIS_GAMA_GFX);
    send(TASK_GAMAEF, SIG_FLIGHT_PLAN_CHANGED);
    settle();
    setPlan(3);
    g_sent.clear();
    // The header and three legs need four slots, with one spare. If the displays shared a single
    // position in the plan, each would miss records, and the numbering 1, 2, 3 below would show
    // gaps.
    advance(150 * 5);
    for (int32_t channel : {kKind2, kKind3}) {
        const auto records = planRecords(channel);
        ASSERT_GE(records.size(), 4u) << "channel " << channel;
        EXPECT_EQ(EfisLabelOf(records[0][0]), 0074u);
        for (int leg = 0; leg < 3; ++leg)
            EXPECT_EQ(field(records[1 + leg][0], 17, 23), static_cast<uint32_t>(leg + 1)) << "channel " << channel;
    }
}

TEST_F(GamaefWithoutDisplays, StopsWhenNoTransmitterOpens)
{
    // 490 ms and then 20 more place the two checks on either side of the 500 ms mark.
    advance(490);
    EXPECT_EQ(gamaefProc.active, 1) << "the transmitters are tried 500 ms after the start";
    advance(20);
    EXPECT_EQ(gamaefProc.active, 0);
    EXPECT_EQ(gamaefProc.state, 0);
    send(TASK_GAMAEF, SIG_MSG_ANNUNCIATOR, {2});
    advance(1000);
    // Holds because no helper has indexed g_sent in this test; the signal and a further second
    // produced no word.
    EXPECT_TRUE(g_sent.empty());
    // Created just before the stop call, so the one F073 counted comes from stopping a process
    // that has already ended by itself.
    ReportRecorder reports;
    gamaefStopInstance();
    EXPECT_EQ(reports.countCode("F073"), 1u) << "no instance to stop";
}

}  // namespace
