// Damaged images: the test builds an image with the generator, damages it, and checks that the
// start-up walk rejects it or that the readers give empty results, without reading outside the
// image (the suite's sanitizer build and the fuzz target check the "outside" part).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "db.h"
#include "db_unpk.h"
#include "exec_fixture.h"
#include "navdb_image.h"

namespace {

// Holds a private copy of a generated image. A test takes offsets from the intact copy, damages
// bytes, calls resum() when the CRC must not be the reason for a rejection, and then install()
// before it uses any reader. Keys are plain offsets into the image, so a key returned by a reader
// can index img directly.
struct BadImage : ::testing::Test {
    std::vector<uint8_t> img;
    uint32_t crcAt = 0;
    void SetUp() override
    {
        ASSERT_FALSE(navdbSmallImage().empty());
        img = navdbSmallImage();
        crcAt = static_cast<uint32_t>(img.size()) - kDbSectionSize;   // the generator writes it last
        ASSERT_EQ(img[crcAt], DBS_CRC);
    }
    uint32_t crcRecord() const { return crcAt; }
    // The root record at offset 0 has the layout of a section entry, and its key field locates the
    // section table.
    uint32_t tableKey() const { return readLe32(&img[kDbSectionKeyOff]); }
    // Offset of the section table entry of a kind.
    uint32_t entryOf(uint8_t kind) const
    {
        for (uint32_t at = tableKey(); at < img.size(); at += kDbSectionSize)
            if (img[at] == kind) return at;
        // Offset 0 holds the root record, so it cannot be a table entry and can stand for "not
        // found".
        return 0;
    }
    // Makes the damaged image's CRC right again, so that the readers get to read it.
    void resum()
    {
        // The sum covers everything before the CRC record and also its kind byte, hence the + 1.
        // The result goes into that record's key field, which lies outside the sum.
        writeLe32(&img[crcRecord() + kDbSectionKeyOff], Crc32Update(0, img.data(), crcRecord() + 1));
    }
    // Appends bytes beyond the CRC record (outside the sum) and points a section at them.
    void replaceSection(uint8_t kind, const std::vector<uint8_t>& content)
    {
        const uint32_t at = entryOf(kind);
        ASSERT_NE(at, 0u);
        // The key is taken before the insert, while the image size is still the offset where the
        // content will start. The table entry itself lies inside the sum, so resum() has to
        // follow.
        writeLe32(&img[at + kDbSectionKeyOff], static_cast<uint32_t>(img.size()));
        writeLe32(&img[at + kDbSectionLengthOff], static_cast<uint32_t>(content.size()));
        img.insert(img.end(), content.begin(), content.end());
    }
    void install() { navdbInstall(img); }
    // The airport KTST, the one with every sub-record.
    DbKey airport()
    {
        // Works only after install(), since it goes through the search tables. The first index of
        // an airport region is a list of 4-byte keys, so its length divided by 4 is the number of
        // entries.
        for (uint16_t r = 0; r < g_dbSearch.regionCount; ++r)
            if (g_dbSearch.region[r].recordType == DBR_AIRPORT)
                for (uint32_t e = 0; e < g_dbSearch.region[r].index[0].indexLength / 4; ++e) {
                    uint8_t b[4];
                    DbReadAt(b, g_dbSearch.region[r].index[0].indexStart + 4 * e, 4);
                    DbKey k = readLe32(b);
                    char id[7];
                    // Identifiers come back padded with spaces to six characters, plus the
                    // terminator.
                    if (DbRecordIdentOnly(&k, id) == DBR_AIRPORT && std::strcmp(id, "KTST  ") == 0) return k;
                }
        ADD_FAILURE() << "KTST not found";
        return 0;
    }
};

std::vector<uint8_t> regionList(int regions, int indexes)
{
    std::vector<uint8_t> l;
    for (int r = 0; r < regions; ++r) {
        const size_t at = l.size();
        // The resize fills with zeros, which supplies both the spare byte and the padding after
        // the eight name characters.
        l.resize(at + 1 + kDbRegionListNameSize);   // spare byte, name padded with NULs
        std::memcpy(&l[at + 1], "testTEST", 8);
        l.push_back(1);
        l.push_back(DBR_INTERSECTION);
        l.push_back(static_cast<uint8_t>(indexes));
        for (int j = 0; j < indexes; ++j) {
            uint8_t e[8];
            writeLe32(e, 4);
            writeLe32(e + 4, 9);
            l.insert(l.end(), e, e + 8);
        }
    }
    return l;
}

TEST_F(BadImage, StructuralFaultsMakeTheImageInvalid)
{
    struct Case {
        const char* name;
        std::function<void(BadImage&)> damage;
    } cases[] = {
        {"bad CRC", [](BadImage& b) { b.img[b.img.size() / 3] ^= 1; }},
        {"truncated to half", [](BadImage& b) { b.img.resize(b.img.size() / 2); }},
        {"truncated before the CRC record", [](BadImage& b) { b.img.resize(b.img.size() - 5); }},
        {"only a root record", [](BadImage& b) { b.img.resize(5); }},
        {"root of another kind", [](BadImage& b) { b.img[0] = 3; }},
        {"root key 0", [](BadImage& b) { writeLe32(&b.img[1], 0); }},
        {"section table of 65,536 bytes", [](BadImage& b) { writeLe32(&b.img[kDbSectionLengthOff], 65536); }},
        {"section table beyond the image", [](BadImage& b) { writeLe32(&b.img[kDbSectionKeyOff], 0xFFFFFF00u); }},
        {"section beyond the image", [](BadImage& b) {
             // The length is chosen so that key + length wraps in 32 bits: 0x100 + 0xFFFFFFF0 is
             // 0xF0, which would look like an end inside the image. With the CRC made right, only
             // the bounds check can reject it.
             writeLe32(&b.img[b.entryOf(DBS_CELL_INDEX) + kDbSectionLengthOff], 0xFFFFFFF0u);
             b.resum();
         }},
        {"ten regions", [](BadImage& b) {
             b.replaceSection(DBS_REGIONS, regionList(10, 1));
             b.resum();
         }},
        {"six indexes", [](BadImage& b) {
             b.replaceSection(DBS_REGIONS, regionList(1, 6));
             b.resum();
         }},
        {"region list cut inside an entry", [](BadImage& b) {
             std::vector<uint8_t> l = regionList(1, 2);
             // Three bytes less leave the second index entry with five of its eight bytes, while
             // the counts still promise two whole entries.
             l.resize(l.size() - 3);
             b.replaceSection(DBS_REGIONS, l);
             b.resum();
         }},
    };
    for (Case& c : cases) {
        // Called by hand to bring back the intact image, so that damage does not add up from case
        // to case.
        SetUp();
        c.damage(*this);
        install();
        EXPECT_EQ(g_dbValid, 0) << c.name;
        EXPECT_EQ(g_dbUnavailable, 1) << c.name;
        EXPECT_EQ(g_dbRegions.count, 1) << c.name << ": only the user region";
    }
}

TEST_F(BadImage, NineRegionsAreTheMost)
{
    // Nine regions of five indexes sit exactly on both limits; the installed count is 10 because
    // the user region is added.
    replaceSection(DBS_REGIONS, regionList(9, 5));
    resum();
    install();
    EXPECT_EQ(g_dbValid, 1);
    EXPECT_EQ(g_dbRegions.count, 10);
}

TEST_F(BadImage, ModelOfDegreeAboveTwelveIsNotLoaded)
{
    const uint32_t at = entryOf(DBS_MAGVAR_MODEL);
    // The first two bytes of the model are its two degrees. The offset stays right through the
    // loop because SetUp() restores the same image.
    const uint32_t key = readLe32(&img[at + kDbSectionKeyOff]);
    struct { const char* name; uint32_t offset; uint8_t value; } cases[] = {
        {"main degree 13", 0, 13}, {"rate degree 200", 1, 200}, {"255 records", kDbModelCountOff, 255}};
    for (auto c : cases) {
        SetUp();
        img[key + c.offset] = c.value;
        resum();
        install();
        // Here the damage costs one section, not the image: the database stays valid and the model
        // merely reads as length 0.
        EXPECT_EQ(g_dbValid, 1) << c.name;
        EXPECT_EQ(DbSectionOf(DBS_MAGVAR_MODEL).length, 0u) << c.name;
    }
    SetUp();
    install();
    // A model of degree 12 has 12 x 15 / 2 = 90 coefficient records, so the largest accepted
    // degree is loaded in full.
    EXPECT_EQ(DbSectionOf(DBS_MAGVAR_MODEL).length, kDbModelHeaderSize + 90 * kDbModelRecordSize);
}

TEST_F(BadImage, OversizedCountsMakeTheRecordUnreadable)
{
    install();
    const DbKey apt = airport();
    AirportInfo a{};
    AptUnpk(&apt, &a);
    // These keys must be looked up now, because the damaged directory no longer leads to its
    // sub-records.
    const DbKey dir = a.directoryKey, freqs = AptFindSubrecord(&a, DBA_FREQUENCIES), rwys = AptFindSubrecord(&a, DBA_RUNWAYS);
    ASSERT_NE(freqs, 0u);

    img[dir] = 200;   // directory count beyond what an airport holds
    resum();
    install();
    AptUnpk(&apt, &a);
    EXPECT_EQ(a.directoryCount, 0);
    EXPECT_EQ(AptFindSubrecord(&a, DBA_FACTS), 0u);

    // The directory has to be whole again, or the detail reader would never get to the two bad
    // counts.
    SetUp();
    img[freqs] = 61;   // frequency count beyond the 60 an airport holds
    // Two values share this byte, 3 in the low four bits and 2 in the high four, which makes 0x23.
    // The reader is expected to clear the pair, not just one half.
    img[rwys] = static_cast<uint8_t>(3 | (2 << 4));   // runway entries smaller than their base
    resum();
    install();
    AptUnpk(&apt, &a);
    AirportDetail d{};
    AptUnpkDetail(&a, &d, kAptPartsAll);
    EXPECT_EQ(d.frequencyCount, 0);
    EXPECT_EQ(d.runwayCountSize, 0);
    FrequencyInfo f{};
    FreqUnpk(&d, 0, &f);
    // With the count at 0 even index 0 is out of range, and the reader marks that in the text
    // instead of decoding bytes.
    EXPECT_STREQ(f.use, "ERR");
}

TEST_F(BadImage, TailsAndCommunicationCountsThatDoNotFit)
{
    install();
    // Find the VOR TST (it has a tail) and the ARTCC record in the runs.
    DbKey vor = 0, comm = 0;
    // Each cell entry holds the key of a run of records at offset 2. A run is followed by adding
    // each record's length until a DBR_END record. These reads are not bounded, so the search has
    // to be done on the intact image.
    const DbSection cells = DbSectionOf(DBS_CELL_INDEX);
    for (uint32_t at = 0; at < cells.length; at += kDbCellEntrySize)
        for (DbKey k = readLe32(&img[cells.key + at + 2]); img[k + 3] >> 3 != DBR_END; k += readLe16(&img[k + 2]) & kDbHeaderLengthMask) {
            // The header word packs the record type in its top five bits and the length below
            // them. The loop condition gets the same type from the high byte alone, shifted by 3.
            const uint16_t t = readLe16(&img[k + 2]) >> 11;
            if (t == DBR_VOR && std::memcmp(&img[k + 10], "TST", 3) == 0) vor = k;
            if (t == DBR_COMM_B) comm = k;
        }
    ASSERT_NE(vor, 0u);
    ASSERT_NE(comm, 0u);
    // The top four bits of the frequency word give the length of the name, and the tail starts
    // right after the name.
    const uint32_t nameLen = readLe16(&img[vor + kDbVorFreqOff]) >> 12;
    const uint32_t tailAt = vor + kDbVorNameOff + nameLen;

    img[tailAt] = 7;   // count that does not match the tail's length
    // Sets all five top bits of the word, so the count reads 31 whatever it was before.
    writeLe32(&img[comm + kDbCommWordOff], readLe32(&img[comm + kDbCommWordOff]) | (31u << 27));
    resum();
    install();
    VorInfo v{};
    VorUnpk(&vor, &v, 1);
    EXPECT_EQ(v.airwayRefsPresent, 0u);
    EXPECT_STREQ(v.frequency, "116.80") << "the rest of the record still decodes";
    CommFacilityInfo c{};
    CommUnpk(&comm, &c);
    EXPECT_EQ(c.frequencyCount, 0u);

    SetUp();
    // A record length that makes the tail 202 bytes or more.
    writeLe16(&img[vor + 2], static_cast<uint16_t>((DBR_VOR << 11) | (kDbVorNameOff + nameLen + 250)));
    // The length written above leaves exactly 250 bytes after the name, so the count misses by a
    // single byte. That record type had to be written again because it shares the word with the
    // length.
    img[tailAt] = 62;   // 62 x 4 + 1 = 249: matches no tail of that length either way
    resum();
    install();
    VorUnpk(&vor, &v, 1);
    EXPECT_EQ(v.airwayRefsPresent, 0u);
}

TEST_F(BadImage, AirspaceNumberBeyondItsTable)
{
    install();
    const DbSection table = DbSectionOf(DBS_AIRSPACES);
    // The table is a list of 4-byte keys, so the last valid number is length / 4 - 1. One more
    // must give 0 instead of the bytes behind the table.
    EXPECT_NE(DbAirspaceKey(table.length / 4 - 1), 0u);
    EXPECT_EQ(DbAirspaceKey(table.length / 4), 0u);
    EXPECT_EQ(DbAirspaceKey(65535), 0u);
    // A table entry pointing outside the image reads as placeholders.
    writeLe32(&img[table.key], 0xFFFFFFF0u);
    resum();
    install();
    DbKey k = DbAirspaceKey(0);
    AirspaceInfo a{};
    AspUnpk(&k, &a);
    EXPECT_STREQ(a.name, "_____________");
}

TEST_F(BadImage, ChainWithoutEndMarkStops)
{
    install();
    const DbKey apt = airport();
    AirportInfo a{};
    AptUnpk(&apt, &a);
    const DbKey dir = AptFindSubrecord(&a, DBA_APPROACHES);
    // The approach directory has its first approach key at offset 2, and the approach record has
    // the key of its leg chain at offset 3.
    const DbKey approach = readLe32(&img[dir + 2]);
    const DbKey chain = readLe32(&img[approach + 3]);
    ProcLegList whole{};
    ProcLegUnpk(chain, &whole, 1);
    ASSERT_GT(whole.groupLegs[0], 0u);
    // The first group's legs come first in the array, so its count less one is the index of its
    // last leg.
    const ProcLegRecord& last = whole.legs[whole.groupLegs[0] - 1];
    // A leg starts with two presence bytes, then an optional D1 byte, then the byte with the end
    // mark. The position of the mark therefore depends on whether D1 is there.
    const DbKey d2 = last.key + 2 + ((last.presence & kDbLegHasD1) ? 1 : 0);
    ASSERT_EQ(img[d2] & kDbLegLast, kDbLegLast);
    img[d2] &= static_cast<uint8_t>(~kDbLegLast);   // the run now goes on into whatever follows
    resum();
    install();
    ProcLegList l{};
    ProcLegUnpk(chain, &l, 1);
    EXPECT_EQ(l.groupCount, 1);
    // The intact count is the yardstick: a larger one proves that the mark was really removed and
    // that the limits, not the mark, ended the walk.
    EXPECT_GT(l.groupLegs[0], whole.groupLegs[0]) << "the walk went past the damaged leg";
    EXPECT_LE(l.groupLegs[0], kProcLegCapacity) << "the walk stops at the capacity or where the image ends";
    // A chain that starts in the last bytes of the image.
    ProcLegUnpk(static_cast<DbKey>(img.size() - 3), &l, 1);
    // Three bytes hold the two presence bytes and one more, so at most one leg can come out.
    EXPECT_LE(l.groupLegs[0], 1);
}

TEST_F(BadImage, KeysOutsideTheImageReadAsZero)
{
    install();
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four of the eight bytes do exist, but a read is all or nothing. The buffer starts out
    // non-zero, so the zeros show that the failed read cleared it.
    EXPECT_EQ(DbReadAt(b, static_cast<DbKey>(img.size() - 4), 8), 0);
    for (uint8_t x : b) EXPECT_EQ(x, 0);
    EXPECT_EQ(DbReadAt(b, static_cast<DbKey>(img.size() - 8), 8), 1);
    // In 32 bits 0xFFFFFFFC + 8 is 4, which a check on the sum alone would accept.
    EXPECT_EQ(DbReadAt(b, 0xFFFFFFFCu, 8), 0) << "no wrap-around of key + n";
    for (DbKey k : {static_cast<DbKey>(img.size() - 1), 0x7FFFFFFFu, 0xEFFFFFFFu, kDbRamKeyBase + 5}) {
        WaypointSummary s{};
        GenUnpk(&k, &s);
        AirportInfo a{};
        AptUnpk(&k, &a);
        AirportDetail d{};
        // The detail reader gets an AirportInfo that was filled from a bad key, so it must cope
        // with whatever keys that left behind. Apart from the count below, this loop only requires
        // that the readers return.
        AptUnpkDetail(&a, &d, kAptPartsAll);
        VorInfo v{};
        VorUnpk(&k, &v, 1);
        CommFacilityInfo c{};
        CommUnpk(&k, &c);
        EXPECT_EQ(c.frequencyCount, 0u) << k;
    }
}

}  // namespace
