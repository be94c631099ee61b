// The database image, its walk and the record access helpers, on images made by the generator
// from tests/data/navdb/small.json, and the start-up signals of DbOpen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "db.h"
#include "db_unpk.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "navdb_image.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Checks the opening of a database image, the indexes and sections found in it, and the small
// helpers for text, positions and dates. Tests on this fixture start with the small image newly
// installed, and read what the opening left in globals such as g_dbInfo, g_dbRegions and
// g_dbSearch. Tests that damage or replace the image install their own copy afterwards. The
// OpenTest cases instead run DbOpen on a second thread against simulated time, then drain the task
// queues to see which signals were sent.
struct SmallImage : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(navdbSmallImage().empty()) << "the generator refused the test source";
        navdbInstall(navdbSmallImage());
    }
};

TEST_F(SmallImage, OpensValidWithItsRegionsAndCycle)
{
    EXPECT_EQ(g_dbValid, 1);
    EXPECT_EQ(g_dbUnavailable, 0);
    EXPECT_EQ(g_dbInitialised, 1);
    EXPECT_EQ(g_dbInfo.cycleWord, 2601u);
    EXPECT_EQ(g_dbInfo.cycleHalf, 2026);
    EXPECT_EQ(g_dbInfo.cycleByte, 7);
    EXPECT_EQ(g_dbRegionMask, 3);
    EXPECT_STREQ(g_dbRegionNames[1].name, "SOUTH");
    ASSERT_EQ(g_dbRegions.count, 6) << "five regions of the image and the user region";
    EXPECT_EQ(g_dbSearch.regionCount, 6);
    EXPECT_EQ(g_dbSearch.regionsInUse, 5) << "no user waypoints: the user region is not in use";
    EXPECT_EQ(g_dbSearch.allTypesPresent, 1);
    // Regions count from 0, so 4 is the last region of the image and 5 is the user region.
    EXPECT_EQ(g_dbSearch.currentRegion, 4);
    EXPECT_STREQ(g_dbSearch.region[0].name, "WAYPOINT");
    EXPECT_EQ(g_dbSearch.region[0].recordType, DBR_INTERSECTION) << "the last of its type bytes counts";
    EXPECT_STREQ(g_dbSearch.region[5].name, "USER");
    // Key lengths belong to an index, not to a region: region 1 has 4 characters in its first
    // index and 16 in the other two.
    struct { uint8_t region, index; uint16_t keyLength; } cases[] = {{0, 0, 5}, {1, 0, 4}, {1, 1, 16}, {1, 2, 16}, {2, 0, 4}, {3, 1, 16}, {4, 0, 6}, {5, 0, 6}};
    for (auto c : cases)
        EXPECT_EQ(g_dbSearch.region[c.region].index[c.index].keyLength, c.keyLength) << "region " << int(c.region) << " index " << int(c.index);
}

TEST_F(SmallImage, IdentifierIndexFollowsTheUnitsOrder)
{
    const DbIndexDesc& d = g_dbSearch.region[0].index[0];
    std::vector<std::string> idents;
    // indexLength is in bytes and an entry takes four, so the division gives the number of
    // entries.
    for (uint32_t e = 0; e < d.indexLength / 4; ++e) {
        uint8_t b[4];
        DbReadAt(b, d.indexStart + 4 * e, 4);
        DbKey k = readLe32(b);
        char id[7];
        DbRecordIdentOnly(&k, id);
        idents.push_back(id);
    }
    // A-1 comes before ALPHA because of its hyphen, and 9ZERO comes last although ASCII puts
    // digits ahead of letters.
    const std::vector<std::string> expected = {"A-1   ", "ALPHA ", "BRAVO ", "FINAL ", "9ZERO "};
    EXPECT_EQ(idents, expected) << "punctuation before letters before digits";
}

TEST(DbIdentCompare, OrdersBlankPunctuationLettersDigits)
{
    const char* ascending[] = {"A ", "A-", "AA", "AZ", "A0", "A9", "B ", "0 ", "9 "};
    // Comparing neighbours in both directions also checks the sign when the arguments are swapped.
    // A9 before B shows that an earlier character outweighs a later one.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(DbIdentCompare(ascending[i], ascending[i + 1], 2), 0) << ascending[i] << " before " << ascending[i + 1];
        EXPECT_GT(DbIdentCompare(ascending[i + 1], ascending[i], 2), 0) << ascending[i + 1] << " after " << ascending[i];
    }
    EXPECT_EQ(DbIdentCompare("ABC", "ABD", 2), 0) << "only n characters count";
    // With n = 4 the X lies within the count, but the comparison has already ended at the NUL in
    // front of it.
    EXPECT_EQ(DbIdentCompare("AB", "AB\0X", 4), 0) << "a NUL ends both texts";
    // A text that ends first sorts before a longer one with the same beginning.
    EXPECT_LT(DbIdentCompare("A", "AB", 4), 0);
}

TEST(DbIntToText, FillsAndSigns)
{
    // The width is a minimum that includes the sign: -5 in width 3 becomes " -5", and width 0 adds
    // no padding. The lowest value is written as -2147483647 - 1 because the literal 2147483648
    // does not fit an int.
    struct { int32_t value; int width; int zero; const char* text; } cases[] = {
        {-5, 3, 0, " -5"}, {1234, 5, 0, " 1234"}, {0, 3, 0, "  0"}, {0, 0, 0, "0"}, {7, 3, 1, "007"},
        {-120, 5, 0, " -120"}, {2147483647, 0, 0, "2147483647"}, {-2147483647 - 1, 11, 0, "2147483648"},
    };
    for (auto c : cases) {
        char out[16];
        DbIntToText(out, c.value, c.width, c.zero);
        EXPECT_STREQ(out, c.text) << c.value << " width " << c.width;
    }
}

TEST_F(SmallImage, CrcCoversTheImageUpToTheCrcKindByte)
{
    std::vector<uint8_t> img = navdbSmallImage();
    // The CRC record is the last of the table, which ends the image.
    const uint32_t crcAt = static_cast<uint32_t>(img.size()) - kDbSectionSize;
    // The cases below take their offsets from crcAt, so they mean nothing unless the last table
    // record is the CRC one.
    ASSERT_EQ(img[crcAt], DBS_CRC);
    // Without a CRC record (its kind byte damaged) the image is not checked: valid, but
    // unavailable to the nearest searches.
    struct { const char* name; size_t at; int valid, unavailable; } cases[] = {
        {"root record", 5, 0, 1}, {"a record", img.size() / 2, 0, 1}, {"the byte before the CRC record", crcAt - 1, 0, 1},
        {"the CRC kind byte", crcAt, 1, 1}, {"the CRC length field", crcAt + kDbSectionLengthOff, 1, 0},
    };
    for (auto c : cases) {
        // Each case damages a new copy, so that exactly one byte differs from the good image.
        std::vector<uint8_t> v = img;
        // Flipping a single bit is enough to change the CRC. In the kind byte it also turns the
        // record into one that is no longer recognised as DBS_CRC. The length field lies behind
        // the covered range, so damage there goes unnoticed.
        v[c.at] ^= 0x40;
        navdbInstall(v);
        EXPECT_EQ(g_dbValid, c.valid) << c.name;
        EXPECT_EQ(g_dbUnavailable, c.unavailable) << c.name;
    }
}

TEST_F(SmallImage, RecordIdentsAndPositions)
{
    DbKey apt = navdbFindRecord(DBR_AIRPORT, "KTST");
    ASSERT_NE(apt, 0u);
    char id[7];
    Semicircle lat, lon;
    EXPECT_EQ(DbRecordIdent(&apt, id, &lat, &lon), DBR_AIRPORT);
    EXPECT_STREQ(id, "KTST  ");
    // 11930464.711 is 2^31 / 180, the semicircle units in one degree. The tolerance of 1e-4
    // degrees leaves room for the 24-bit storage, whose step of 256 units is about 2e-5 degrees.
    EXPECT_NEAR(lat / 11930464.711, 47.5, 1e-4);
    EXPECT_NEAR(lon / 11930464.711, -122.3, 1e-4);
    EXPECT_EQ(lat & 0xFF, 0) << "24-bit positions have their low 8 bits zero";
    for (auto [t, k] : navdbRunRecords())
        if (t == DBR_COMM_B) {
            EXPECT_EQ(DbRecordIdentOnly(&k, id), DBR_COMM_B);
            EXPECT_STREQ(id, "      ") << "records without identifier give six blanks";
        }
    // A user waypoint in the RAM area: "#" and its five characters.
    uint8_t user[27] = {};
    writeLe16(user, 0xFFFF);
    // The record type sits above the low 11 bits of the second word. The five characters start at
    // byte 10, and the decoder puts the "#" in front to fill the six places.
    writeLe16(user + 2, (DBR_USER << 11) | 17);
    std::memcpy(user + 10, "ABCDE", 5);
    // The RAM area has to be registered before the record is read through its key. RAM keys start
    // at kDbRamKeyBase, which lets the same functions serve image records and user waypoints.
    DbSetRamArea(user, sizeof user);
    DbKey uk = DbRamKey(user);
    EXPECT_GE(uk, kDbRamKeyBase);
    EXPECT_EQ(DbRecordIdentOnly(&uk, id), DBR_USER);
    EXPECT_STREQ(id, "#ABCDE");
}

TEST(DbPosition, SouthPoleFromTheTopBit)
{
    // Each coordinate is three little-endian bytes that become the top 24 bits of the result. 00
    // 00 C0 gives 0xC0000000, which is -2^30 or 90 degrees south; 00 00 40 gives 2^30 or 90
    // degrees east.
    const uint8_t point[6] = {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40};
    Semicircle lat, lon;
    DbPointPosition(point, &lat, &lon);
    EXPECT_EQ(lat, -(1 << 30));
    EXPECT_EQ(lon, 1 << 30);
}

TEST_F(SmallImage, SummariesOfEveryWaypointType)
{
    // Fields that a type lacks come out as blanks of full width, as with the city of a VOR. The
    // station's region code is the exception: it is an empty text.
    struct { uint16_t type; const char* ident; const char* name; const char* city; const char* region; uint32_t extra; } cases[] = {
        {DBR_AIRPORT, "KTST", "TESTVILLE INTL  ", "TESTVILLE       ", "US-WA ", 0},
        {DBR_AIRPORT, "KOTH", "OTHER FIELD     ", "ELSEWHERE       ", "US-OR ", 0},
        {DBR_VOR, "TST", "TESTVILLE       ", "                ", "US-WA ", 0},
        {DBR_NDB, "NB", "BEACON          ", "                ", "US-WA ", 0},
        {DBR_INTERSECTION, "ALPHA", "                ", "                ", "US-WA ", 1},
        {DBR_INTERSECTION, "BRAVO", "                ", "                ", "US-WA ", 0},
        {DBR_TERMINAL_INTERSECTION, "FINAL", "                ", "                ", "US-WA ", 0},
        {DBR_STATION, "ITST", "                ", "                ", "", 0},
    };
    for (auto c : cases) {
        DbKey k = navdbFindRecord(c.type, c.ident);
        ASSERT_NE(k, 0u) << c.ident;
        WaypointSummary s{};
        GenUnpk(&k, &s);
        EXPECT_EQ(s.type, c.type) << c.ident;
        // Only the leading characters are compared, since the identifier is padded; the next check
        // confirms the padded length of 6.
        EXPECT_EQ(std::string(s.ident).substr(0, std::strlen(c.ident)), c.ident);
        EXPECT_EQ(std::strlen(s.ident), 6u) << c.ident;
        EXPECT_STREQ(s.name, c.name) << c.ident;
        EXPECT_STREQ(s.city, c.city) << c.ident;
        EXPECT_STREQ(s.regionCode, c.region) << c.ident;
        EXPECT_EQ(s.extra, c.extra) << c.ident;
        char text[17];
        // Selector 1 picks the name. Selector 7 gives an empty text, which also shows that the
        // buffer is rewritten and does not keep the name.
        DbSummaryText(1, text, sizeof text, &s);
        EXPECT_STREQ(text, c.name);
        DbSummaryText(7, text, sizeof text, &s);
        EXPECT_STREQ(text, "");
    }
}

TEST_F(SmallImage, ExpandsPairsAndKeepsTheCityMark)
{
    const DbSection pairs = DbSectionOf(DBS_TEXT_PAIRS);
    // The table has 195 pairs of two characters. Code 1 stands for pair 0, 91 for pair 31 (byte
    // 62) and 254 for pair 194 (byte 388), so from 91 on the pair is the code less 60. Codes such
    // as blank, digits and capitals up to Z (90) stand for themselves.
    ASSERT_EQ(pairs.length, 195u * 2);
    char p0[3] = {}, p31[3] = {}, p194[3] = {};
    DbReadAt(p0, pairs.key, 2);
    DbReadAt(p31, pairs.key + 62, 2);
    DbReadAt(p194, pairs.key + 388, 2);
    // The last case surrounds the byte 0xFF with pair codes: it must pass through unchanged,
    // because it marks where the city name goes.
    struct { std::vector<uint8_t> in; std::string out; } cases[] = {
        {{'A', 'B', ' ', '9', 'Z'}, "AB 9Z"},
        {{1}, p0},
        {{91}, p31},
        {{254}, p194},
        {{'X', 1, 0xFF, 91, 'Y'}, std::string("X") + p0 + "\xFF" + p31 + "Y"},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> in = c.in;
        // The input has no length argument; the zero byte ends it.
        in.push_back(0);
        char out[32];
        ExpandSymbolText(in.data(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.out);
    }
    // The output's capacity bounds the expansion: a long text of pair codes stops at the end of
    // the buffer, a pair cut in its middle included.
    std::vector<uint8_t> longText(40, 1);
    longText.push_back(0);
    char small[6];
    std::memset(small, '#', sizeof small);
    // A capacity of 5 leaves room for four characters and the NUL, so two of the forty pairs fit.
    // The buffer is one byte longer than the stated capacity, and that byte shows an overrun.
    ExpandSymbolText(longText.data(), small, 5);
    EXPECT_EQ(std::string(small), (std::string(p0) + p0).substr(0, 4));
    EXPECT_EQ(small[5], '#') << "nothing beyond the given capacity";
}

TEST(DbStepIndex, WrapsAtBothEnds)
{
    // A descriptor made by hand is enough, as stepping works on its slot numbers: ten entries of
    // four bytes from 100 to 139.
    DbIndexDesc d{};
    d.indexStart = 100;
    d.indexLength = 10 * 4;
    // Stepping past the end lands on entry 0 and does not carry the remainder over: from 7 forward
    // by 6 gives 0, not 3. One step back from entry 0 gives entry 9, and a step of 0 stays in
    // place.
    struct { uint32_t from; int forward; uint32_t n; uint32_t to; } cases[] = {
        {9, 1, 1, 0}, {0, 0, 1, 9}, {7, 1, 6, 0}, {3, 1, 2, 5}, {3, 0, 2, 1}, {0, 1, 0, 0},
    };
    for (auto c : cases) {
        d.currentSlot = d.indexStart + 4 * c.from;
        EXPECT_EQ(DbStepIndex(&d, nullptr, c.forward, c.n), 1);
        EXPECT_EQ((d.currentSlot - d.indexStart) / 4, c.to) << "from " << c.from << (c.forward ? " forward " : " backward ") << c.n;
    }
    // 102 is two bytes into the first entry. The call must refuse it and leave the slot alone.
    d.currentSlot = d.indexStart + 2;
    EXPECT_EQ(DbStepIndex(&d, nullptr, 1, 1), 0) << "a slot between entries is not stepped";
    EXPECT_EQ(d.currentSlot, d.indexStart + 2);
}

TEST(DbDayNumber, OrdersDates)
{
    // The three pairs cross a year end, a month end and a single day, where a wrong weight for
    // year, month or day would break the order.
    EXPECT_LT(DbDayNumber(2026, 12, 31), DbDayNumber(2027, 1, 1)) << "a year holds 12 months of 31 days";
    EXPECT_LT(DbDayNumber(2026, 1, 31), DbDayNumber(2026, 2, 1));
    EXPECT_LT(DbDayNumber(2026, 2, 1), DbDayNumber(2026, 2, 2));
}

TEST_F(SmallImage, DatHeaderWindowIncludesToday)
{
    std::vector<uint8_t> dat;
    // The third argument receives the header file's bytes, made together with the image; no error
    // text is asked for.
    ASSERT_FALSE(navdbBuildImage(navdbSmallSource(), nullptr, &dat).empty());
    ASSERT_EQ(dat.size(), kDbDatBytes);
    // A date is a little-endian 16-bit year, then one byte each for month and day.
    auto day = [&](size_t at) { return DbDayNumber(readLe16(&dat[at]), dat[at + 2], dat[at + 3]); };
    std::tm t{};
    // Takes the date from the host clock module. The values of tm count years from 1900 and months
    // from 0, hence the additions in the next line.
    clockLocalTime(&t);
    const int32_t today = DbDayNumber(static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday));
    EXPECT_LE(day(kDbDatFirstStartOff), today);
    EXPECT_GE(day(kDbDatFirstEndOff), today);
    EXPECT_EQ(readLe16(&dat[kDbDatSecondStartOff]), kDbDatNoSecondCycle);
}

TEST(SampleImage, TheBuildsRuntimeImageIsValidWithEnoughWaypointsAroundTheCentre)
{
    const std::filesystem::path p = std::filesystem::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin";
    std::ifstream in(p, std::ios::binary);
    ASSERT_TRUE(in) << p << " is written by the build";
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    navdbInstall(img);
    ASSERT_EQ(g_dbValid, 1);
    ASSERT_GT(DbSectionOf(DBS_MAGVAR_MODEL).length, 0u);
    // Within 250 NM of the region's centre (45.9 N, 120.5 W).
    const double cLat = 45.9 * M_PI / 180, cLon = -120.5 * M_PI / 180;
    std::map<uint16_t, int> near;
    for (auto [t, k] : navdbRunRecords()) {
        Semicircle lat, lon;
        DbRecordPosition(&k, &lat, &lon);
        const double la = lat / 11930464.711 * M_PI / 180, lo = lon / 11930464.711 * M_PI / 180;
        // The great-circle angle by the spherical law of cosines, turned into degrees and then
        // minutes, each being one nautical mile. std::min keeps a rounding error from pushing the
        // cosine above 1, where acos returns NaN.
        const double d = std::acos(std::min(1.0, std::sin(la) * std::sin(cLat) + std::cos(la) * std::cos(cLat) * std::cos(lo - cLon))) * 180 / M_PI * 60;
        if (d < 250) ++near[t];
    }
    // The map's operator[] gives 0 for a type that was not met, so a missing type fails the check.
    for (uint16_t t : {DBR_INTERSECTION, DBR_AIRPORT, DBR_VOR, DBR_NDB, DBR_TERMINAL_INTERSECTION, DBR_STATION})
        EXPECT_GE(near[t], t == DBR_TERMINAL_INTERSECTION ? 10 : 20) << "records of type " << t;
    for (uint16_t t : {DBR_AIRSPACE_CELL, DBR_AIRWAY_DISPLAY, DBR_COMM_B, DBR_COMM_FSS}) EXPECT_GT(near[t], 0) << "records of type " << t;
}

// DbOpen on the sequencer's thread: the status signals in order, message 27 without a valid image.
struct OpenTest : ExecTest {
    // The tasks whose queues are read back later, the message task included so that its silence
    // can be checked too.
    std::vector<int32_t> queues = {TASK_STARTU, TASK_PLAN, TASK_NAVMAP, TASK_SYS, TASK_PAN, TASK_DIRECT, TASK_USERWP, TASK_PROC, TASK_MSG};
    void SetUp() override
    {
        ExecTest::SetUp();
        // The queues must exist before DbOpen sends to them; their ids use the same offset as in
        // take.
        for (int32_t t : queues)
            ASSERT_EQ(osQueueCreate(kTaskTable[t].name, t + kTaskQueueOffset, 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    }
    // DbOpen waits on simulated time, which stands still unless someone advances it. It therefore
    // runs on its own thread while this one moves the clock by 10 whenever a wait is blocked, and
    // yields otherwise. The flag is atomic because both threads use it, and the join ensures that
    // DbOpen has returned before the queues are read.
    void open()
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            DbOpen();
            done = true;
        });
        while (!done) {
            if (execBlockedWaits() > 0) clockAdvance(10);
            else hostYield();
        }
        t.join();
    }
    // Signal numbers and payloads queued for a task.
    std::vector<std::pair<int32_t, int32_t>> take(int32_t task)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        QueueWord w;
        // Receiving without suspending makes an empty queue end the loop instead of blocking the
        // test.
        while (osQueueReceive(task + kTaskQueueOffset, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) {
            uint8_t* r = reinterpret_cast<uint8_t*>(w);
            const int32_t n = signalNumber(r);
            // The payload starts at byte 10. SIG_POST_MESSAGE carries one byte there, the two
            // ready signals are recorded as -1 because they carry none, and the others carry a
            // signed 32-bit value.
            out.push_back({n, n == SIG_POST_MESSAGE ? r[10] : (n == SIG_USERWP_DB_READY || n == SIG_PROC_DB_READY) ? -1 : readLeS32(r + 10)});
            // The queue word is a pointer to the signal, and the receiver has to free it, after
            // the payload has been read.
            g2s_free(r);
        }
        return out;
    }
};

TEST_F(OpenTest, ValidImageTellsEveryPage)
{
    std::vector<uint8_t> img = navdbBuildImage(navdbSmallSource());
    ASSERT_FALSE(img.empty());
    DbSetImage(img.data(), img.size());
    open();
    using V = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(take(TASK_STARTU), (V{{SIG_STARTU_DB_STATUS, 1}}));
    EXPECT_EQ(take(TASK_PLAN), (V{{SIG_PLAN_DB_STATUS, 1}}));
    EXPECT_EQ(take(TASK_NAVMAP), (V{{SIG_NAVMAP_DB_STATUS, 1}}));
    // The order matters here: TASK_SYS gets two signals, and the comparison expects
    // SIG_SYS_DB_STATUS first.
    EXPECT_EQ(take(TASK_SYS), (V{{SIG_SYS_DB_STATUS, 1}, {SIG_SYS_DB_STATUS_B, 1}}));
    EXPECT_EQ(take(TASK_PAN), (V{{SIG_PAN_DB_STATUS, 1}}));
    EXPECT_EQ(take(TASK_DIRECT), (V{{SIG_DIRECT_DB_STATUS, 1}}));
    EXPECT_EQ(take(TASK_USERWP), (V{{SIG_USERWP_DB_READY, -1}}));
    EXPECT_EQ(take(TASK_PROC), (V{{SIG_PROC_DB_READY, -1}}));
    EXPECT_TRUE(take(TASK_MSG).empty());
}

TEST_F(OpenTest, NoImageSendsZeroAndPostsTheManualVariationMessage)
{
    DbSetImage(nullptr, 0);
    open();
    using V = std::vector<std::pair<int32_t, int32_t>>;
    // The status signal is sent without an image as well, with 0 as its payload, so the start-up
    // task still gets an answer.
    EXPECT_EQ(take(TASK_STARTU), (V{{SIG_STARTU_DB_STATUS, 0}}));
    EXPECT_EQ(take(TASK_MSG), (V{{SIG_POST_MESSAGE, 27}}));
    EXPECT_EQ(g_dbRegions.count, 1) << "only the user region";
}

}  // namespace
