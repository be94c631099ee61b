/*
 * Checks how the navigation database image is found, mapped read-only and reached by key, and what
 * callers see when there is none. Each test writes files into a temporary data folder, runs the
 * discovery, and then looks at the global flags, the mapping, the work area and the header dates.
 * The files must be in place before the discovery runs. The mapping, the work area and the message
 * hook are process-wide state, so the fixture installs a recording hook before each test and
 * releases all three afterwards.
 */
#include "dbmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "db.h"
#include "le_bytes.h"
#include "temp_dir.h"

namespace {

// The hook is a plain function pointer and cannot carry a capture, so the recorded texts live in a
// global that SetUp empties for each test.
std::vector<std::string> g_boxes;
void recordBox(const char* text) { g_boxes.emplace_back(text); }

// The permissions of the mapping that holds `address`, from /proc/self/maps ("r--p", ...).
std::string mappingPermissions(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    auto a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        // The end address of a mapping is exclusive, so an address equal to it belongs to the next
        // line. An address in no mapping gives an empty string.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && a >= start && a < end) return perms;
    }
    return "";
}

// Builds a 32-byte header with dates at offsets 4, 8, 20 and 24, each a little-endian year, a
// month and a day. The other bytes are 0xEE, so a date read from a wrong offset shows up as a
// wrong value.
std::vector<uint8_t> header(uint16_t firstYear, uint16_t secondYear)
{
    std::vector<uint8_t> h(32, 0xEE);
    auto date = [&](size_t at, uint16_t year, uint8_t month, uint8_t day) {
        writeLe16(h.data() + at, year);
        h[at + 2] = month;
        h[at + 3] = day;
    };
    date(4, firstYear, 1, 23);
    date(8, firstYear, 2, 20);
    date(20, secondYear, 2, 20);
    date(24, secondYear, 3, 20);
    return h;
}

class DbMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        DbSetMessageBox(recordBox);
    }
    // The recorder is removed last, so a message shown while the database closes still lands in
    // the list.
    void TearDown() override
    {
        DbClose();
        DbFreeUserArea();
        DbSetMessageBox(nullptr);
    }
    TempDataDir dir;
};

// "ab.bIn" wins because the entries sorting before it are a folder, a text file and an empty file.
// It precedes "b.BIN" by name although it is written later, and its mixed-case extension still
// matches.
TEST_F(DbMapTest, DiscoveryMapsTheFirstMatchingImageReadOnly)
{
    dir.makeDirectory("Database/0.bin");               // a folder, not an image
    dir.write("Database/a.txt", {9});
    dir.write("Database/b.BIN", std::vector<uint8_t>(64, 'B'));
    dir.write("Database/c.bix", std::vector<uint8_t>(64, 'C'));
    dir.write("Database/aa.Bi", {});                    // empty: counts as absent
    dir.write("Database/ab.bIn", std::vector<uint8_t>(100, 'A'));
    DbDiscover();

    EXPECT_STREQ(DbMappedName(), "ab.bIn");
    ASSERT_NE(DbMappedBase(), nullptr);
    EXPECT_EQ(DbMappedSize(), 100u);
    // Reading the last byte shows that the mapping covers the whole file.
    EXPECT_EQ(DbMappedBase()[99], 'A');
    EXPECT_EQ(mappingPermissions(DbMappedBase()).substr(0, 2), "r-") << "mapped read-only";
    EXPECT_EQ(g_dbValid, 1);
    EXPECT_EQ(g_dbUnavailable, 0);
    EXPECT_EQ(g_dbInitialised, 1);
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_NE(DbUserArea(), nullptr);

    DbClose();
    EXPECT_EQ(DbMappedBase(), nullptr);
    EXPECT_EQ(DbOffsetToPointer(0), nullptr);
    EXPECT_EQ(DbKeyReadable(0, 1), 0) << "the readers no longer see the image";
}

TEST_F(DbMapTest, KeysOutsideTheImageGiveNoPointer)
{
    std::vector<uint8_t> image(100);
    // Each byte holds its own offset, so a value read back tells where it came from.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    dir.write("Database/nav.bin", image);
    DbDiscover();
    const uint8_t* base = DbMappedBase();
    ASSERT_NE(base, nullptr);

    // Keys fall in two ranges: file offsets from 0, and the work area from kDbRamKeyBase. The
    // whole length must fit: 90+10 ends exactly at 100 and passes, 90+11 does not. 0xFFFFFFFF+2
    // would wrap to 1 in 32 bits and must still be refused.
    struct Case {
        uint32_t offset;
        uint32_t length;
        bool inside;
    } cases[] = {
        {0, 1, true},           {99, 1, true},         {100, 1, false},     {90, 10, true},
        {90, 11, false},        {0, 100, true},        {0, 101, false},     {0xFFFFFFFFu, 2, false},
        {kDbRamKeyBase, static_cast<uint32_t>(kDbUserAreaSize), true},
        {kDbRamKeyBase + 1, static_cast<uint32_t>(kDbUserAreaSize), false},
        {kDbRamKeyBase - 1, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DbKeyBytes(c.offset, c.length) != nullptr, c.inside) << c.offset << "+" << c.length;
    }
    EXPECT_EQ(DbOffsetToPointer(0), base);
    EXPECT_EQ(*DbOffsetToConstPointer(42), 42);
    EXPECT_EQ(DbOffsetToPointer(100), nullptr);
    // An address 83 bytes into the work area must survive the trip to a key and back.
    uint8_t* slot = DbUserArea() + 2 + 27 * 3;
    EXPECT_EQ(DbOffsetToPointer(DbRamKey(slot)), slot);
    // A pointer outside the work area, here into the image, has the key 0.
    EXPECT_EQ(DbRamKey(base), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(DbReadAt(&byte, 42, 1), 1) << "the readers got the mapping";
    EXPECT_EQ(byte, 42);
    DbFreeUserArea();
    EXPECT_EQ(DbKeyBytes(kDbRamKeyBase, 1), nullptr) << "the readers no longer key the freed work area";
}

TEST_F(DbMapTest, HeaderDatesAndTheSecondCycle)
{
    struct Case {
        uint16_t secondYear;
        bool secondCycle;
    } cases[] = {{1960, false}, {2026, true}};
    for (const Case& c : cases) {
        dir.write("Database/nav.bin", std::vector<uint8_t>(16, 1));
        dir.write("Database/NAV.DAT", header(2026, c.secondYear));
        DbDiscover();
        DbHeaderDates h = DbHeader();
        ASSERT_TRUE(h.read) << c.secondYear;
        EXPECT_EQ(h.firstStart.year, 2026);
        EXPECT_EQ(h.firstStart.month, 1);
        EXPECT_EQ(h.firstStart.day, 23);
        EXPECT_EQ(h.firstEnd.month, 2);
        EXPECT_EQ(h.secondEnd.day, 20);
        EXPECT_EQ(h.secondCycle, c.secondCycle) << c.secondYear;

        DbInfo record{};
        DbCopyHeaderToInfo(&record);
        // The fields are read as bytes because they sit at unaligned offsets such as 17 and 25.
        // The four dates start at 25, 29, 37 and 41, with the second cycle's flag at 33 between
        // the two pairs.
        const auto* info = reinterpret_cast<const uint8_t*>(&record);
        EXPECT_EQ(readLe32(info + 17), 1u);
        EXPECT_EQ(readLe32(info + 21), 1u);
        EXPECT_EQ(readLe16(info + 25), 2026);
        EXPECT_EQ(info[28], 23);
        EXPECT_EQ(info[32], 20);
        EXPECT_EQ(readLe32(info + 33), c.secondCycle ? 1u : 0u) << c.secondYear;
        EXPECT_EQ(readLe16(info + 37), c.secondYear);
        EXPECT_EQ(info[44], 20);
        DbClose();
    }
}

TEST_F(DbMapTest, NoUsableImageLeavesTheDatabaseUnavailable)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    } cases[] = {
        {"no Database folder", {}},
        {"empty image", {{"Database/nav.bin", {}}, {"Database/nav.dat", header(2026, 1960)}}},
        {"only a header", {{"Database/nav.dat", header(2026, 1960)}}},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps the files of one case from being found by the next.
        TempDataDir own;
        for (const auto& [name, bytes] : c.files) own.write(name, bytes);
        DbDiscover();
        EXPECT_EQ(g_dbValid, 0) << c.what;
        EXPECT_EQ(g_dbUnavailable, 1) << c.what;
        EXPECT_EQ(g_dbInitialised, 1) << c.what;
        EXPECT_EQ(DbMappedBase(), nullptr) << c.what;
        // Even a key of length zero gives no pointer when nothing is mapped.
        EXPECT_EQ(DbKeyBytes(0, 0), nullptr) << c.what;
        EXPECT_FALSE(DbHeader().read) << c.what;
        DbInfo record{};
        DbCopyHeaderToInfo(&record);
        const auto* info = reinterpret_cast<const uint8_t*>(&record);
        EXPECT_EQ(std::vector<uint8_t>(info, info + sizeof record), std::vector<uint8_t>(sizeof record, 0)) << c.what;
        EXPECT_TRUE(g_boxes.empty()) << c.what;
    }
}

TEST_F(DbMapTest, ShortHeaderDoesNotCount)
{
    dir.write("Database/nav.bin", std::vector<uint8_t>(16, 1));
    std::vector<uint8_t> h = header(2026, 2026);
    // Twenty bytes still hold both dates of the first cycle (offsets 4 to 11) but none of the
    // second, and the header then counts as unread as a whole. The image stays valid without it.
    h.resize(20);
    dir.write("Database/nav.dat", h);
    DbDiscover();
    EXPECT_EQ(g_dbValid, 1);
    EXPECT_FALSE(DbHeader().read);
}

TEST_F(DbMapTest, MappingFailuresShowTheirMessages)
{
    // Both outputs start at 7, so the -1 and 0 checked below must have been written by the failing
    // call.
    int fd = 7;
    size_t size = 7;
    EXPECT_EQ(DbMapFile(dir.file("missing.bin").c_str(), &fd, &size), nullptr);
    dir.write("empty.bin", {});
    // An empty file opens but cannot be mapped, since mmap refuses a length of zero; that is why
    // its message differs from the missing file's.
    EXPECT_EQ(DbMapFile(dir.file("empty.bin").c_str(), &fd, &size), nullptr);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Problem with CreateFile", "Problem with CreateFileMapping"}));
    EXPECT_EQ(DbUnmapFile(nullptr, -1, 0), 0);
    DbClose();   // nothing mapped: nothing happens
    EXPECT_EQ(g_boxes.size(), 2u);
}

}  // namespace
