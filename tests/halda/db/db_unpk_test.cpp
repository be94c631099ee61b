// The record decoders, round trip from the generator's source (tests/data/navdb/small.json) to the
// unit's texts, and the decoders' rules on hand-made records.
#include <gtest/gtest.h>

#include <cstring>

#include "db.h"
#include "db_unpk.h"
#include "navdb_image.h"

namespace {

// Checks that the decoders turn image records into the texts and numbers that the unit shows. A
// test finds a record by type and identifier, unpacks it, and compares the result with the values
// in the generator's source. Airports unpack in stages: AptUnpk fills the AirportInfo that the
// facts, detail and sub-record calls then work from. Where no decoder exists for a structure, the
// test follows the keys through the raw bytes. The last test removes the image to see what the
// decoders leave in their outputs.
struct Decoders : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(navdbSmallImage().empty());
        navdbInstall(navdbSmallImage());
    }
};

TEST_F(Decoders, AirportHeaderFactsAndDirectory)
{
    DbKey k = navdbFindRecord(DBR_AIRPORT, "KTST");
    AirportInfo a{};
    AptUnpk(&k, &a);
    EXPECT_EQ(a.unpackedParts, kAptUnpacked);
    EXPECT_STREQ(a.ident, "KTST  ");
    EXPECT_STREQ(a.name, "TESTVILLE INTL  ") << "the city goes where the mark stands";
    EXPECT_STREQ(a.city, "TESTVILLE       ");
    // These kinds are all present for KTST. Kind 9 below is not, and a missing kind gives key 0.
    for (uint8_t kind : {DBA_FACTS, DBA_FREQUENCIES, DBA_RUNWAYS, DBA_DEPARTURES, DBA_ARRIVALS, DBA_APPROACHES})
        EXPECT_NE(AptFindSubrecord(&a, kind), 0u) << "sub-record " << int(kind);
    EXPECT_EQ(AptFindSubrecord(&a, 9), 0u);
    AirportFacts f{};
    // Besides filling the facts, the call completes the AirportInfo: its region code is checked
    // only after this.
    AptUnpkFacts(&a, &f);
    EXPECT_STREQ(a.regionCode, "US-WA ");
    AirportFactsText t{};
    AptFactsText(&t, &f);
    // The number is right-aligned in five places after "elev", so 433 and -12 keep the text at the
    // same length.
    EXPECT_STREQ(t.elevation, "elev  433ft");
    EXPECT_STREQ(t.use, "Public");
    EXPECT_STREQ(t.fuel, "Avgas/Jet");
    EXPECT_STREQ(t.beacon, "Beacon");
    EXPECT_STREQ(t.variation, "15@ E");

    DbKey other = navdbFindRecord(DBR_AIRPORT, "KOTH");
    AirportInfo b{};
    AptUnpk(&other, &b);
    EXPECT_STREQ(b.name, "OTHER FIELD     ") << "a name without the mark stays as it is";
    // f and t still hold KTST's values here, so the checks also show that the second airport
    // overwrites them.
    AptUnpkFacts(&b, &f);
    AptFactsText(&t, &f);
    EXPECT_STREQ(t.elevation, "elev  -12ft");
    EXPECT_STREQ(t.use, "Private");
    EXPECT_STREQ(t.fuel, "No Fuel");
}

TEST_F(Decoders, RunwaysWithEndsAndIls)
{
    DbKey k = navdbFindRecord(DBR_AIRPORT, "KTST");
    AirportInfo a{};
    AptUnpk(&k, &a);
    AirportDetail d{};
    AptUnpkDetail(&a, &d, kAptPartsAll);
    // Only the low four bits are the number of runways, hence the mask.
    ASSERT_EQ(d.runwayCountSize & 0x0F, 3);
    // The reciprocal is 18 away and swaps left and right: 16L gives 34R, and 01 gives 19. Index 3
    // is one past the last runway and leaves the placeholders in place.
    struct { uint8_t index; const char* number; const char* reciprocal; const char* length; const char* surface; const char* lighting; const char* ils; } cases[] = {
        {0, "16L", "34R", "11900ft", "Hard", "Lighted", "CAT3 110.30"},
        {1, "18 ", "36 ", " 3000ft", "Grvl", "   ", "__________"},
        {2, "01 ", "19 ", " 2500ft", "Turf", "   ", "__________"},
        {3, "__rwy__", "rwy", "_____ft", "____", "___", "__________"},
    };
    for (auto c : cases) {
        RunwayTexts t{};
        RwyText(&d, c.index, &t);
        EXPECT_STREQ(t.number, c.number) << int(c.index);
        EXPECT_STREQ(t.reciprocal, c.reciprocal) << int(c.index);
        EXPECT_STREQ(t.length, c.length) << int(c.index);
        EXPECT_STREQ(t.surface, c.surface) << int(c.index);
        EXPECT_STREQ(t.lighting, c.lighting) << int(c.index);
        EXPECT_STREQ(t.ils[0], c.ils) << int(c.index);
    }
    Semicircle lat, lon;
    DbPointPosition(d.runways[0].ends, &lat, &lon);
    EXPECT_NEAR(lat / 11930464.711, 47.52, 1e-4);
    EXPECT_EQ(d.runways[0].base[3] & kDbRwyEndPoints, kDbRwyEndPoints);
    // The word starts at byte 1 of the base, at an odd offset, so it is read bytewise. 15 stands
    // for 150 ft.
    EXPECT_EQ(readLe16(&d.runways[0].base[1]) & kDbRwyWidthMask, 15) << "width in tens of feet";
    EXPECT_EQ(d.runways[1].base[3] & kDbRwyEndPoints, 0);
    // A runway number of 37 or more leaves the placeholders.
    writeLe16(&d.runways[1].base[1], static_cast<uint16_t>(37 << kDbRwyNumberShift));
    // New texts, so that the placeholders found below come from this call and not from an earlier
    // one.
    RunwayTexts t{};
    RwyText(&d, 1, &t);
    EXPECT_STREQ(t.number, "__rwy__");
    EXPECT_STREQ(t.reciprocal, "rwy");
}

TEST_F(Decoders, FrequenciesAndRemarkLines)
{
    DbKey k = navdbFindRecord(DBR_AIRPORT, "KTST");
    AirportInfo a{};
    AptUnpk(&k, &a);
    AirportDetail d{};
    AptUnpkDetail(&a, &d, kAptPartsAll);
    ASSERT_EQ(d.frequencyCount, 4);
    // Remarks are wrapped at blanks into four lines of 19 characters. "NINETEEN CHARS LONG" just
    // fits, while "TWENTY CHARS REMARKS" has 20 and moves its last word to the next line. Index 4
    // is one past the last frequency and gives the error texts.
    struct { uint8_t index; const char* use; const char* freq; const char* lines[4]; } cases[] = {
        {0, "ATIS", "118.000", {"", "", "", ""}},
        {1, "Twr", "119.900", {"NINETEEN CHARS LONG", "", "", ""}},
        {2, "Grnd", "121.700", {"TWENTY CHARS", "REMARKS", "", ""}},
        {3, "Appr", "110.30", {"RWY 16L/34R,", "1,500FT-2,500FT", "ONLY WHEN TOWER", "CLOSED AND LATE"}},
        {4, "ERR", "ERROR", {"", "", "", ""}},
    };
    for (auto c : cases) {
        FrequencyInfo f{};
        FreqUnpk(&d, c.index, &f);
        EXPECT_STREQ(f.use, c.use) << int(c.index);
        EXPECT_STREQ(f.frequency, c.freq) << int(c.index);
        if (c.index >= 4) continue;
        for (int l = 0; l < 4; ++l) {
            std::string expected = c.lines[l];
            // The decoder fills each line with blanks to 19 characters, an unused line included.
            expected.resize(19, ' ');
            EXPECT_EQ(std::string(f.lines[l]), expected) << int(c.index) << " line " << l;
        }
    }
    FrequencyInfo f{};
    FreqUnpk(&d, 1, &f);
    EXPECT_EQ(f.sector1, 3);
    EXPECT_EQ(f.sector2, 511);
    EXPECT_EQ(f.remark, 1);
}

TEST_F(Decoders, NavaidsAndIntersections)
{
    DbKey k = navdbFindRecord(DBR_VOR, "TST");
    VorInfo v{};
    VorUnpk(&k, &v, 1);
    EXPECT_STREQ(v.name, "TESTVILLE       ");
    EXPECT_STREQ(v.frequency, "116.80");
    EXPECT_STREQ(v.vorClass, "High");
    EXPECT_STREQ(v.dme, "DME");
    EXPECT_STREQ(v.voice, "Voice");
    EXPECT_STREQ(v.tweb, "    ");
    EXPECT_STREQ(v.colocation, "  ");
    EXPECT_STREQ(v.declination, "20.0");
    EXPECT_STREQ(v.declinationKind, "E");
    EXPECT_EQ(v.airwayRefsPresent, 1u);
    k = navdbFindRecord(DBR_VOR, "TWO");
    // v is reused, so the TWO checks also catch a field that keeps TST's value, such as the airway
    // flag.
    VorUnpk(&k, &v, 1);
    EXPECT_STREQ(v.frequency, "108.00");
    EXPECT_STREQ(v.vorClass, "Term");
    EXPECT_STREQ(v.colocation, "Not Colocate");
    EXPECT_STREQ(v.declinationKind, "T");
    EXPECT_EQ(v.airwayRefsPresent, 0u) << "no airways";

    // The decimal appears only when there is one: 150 stays "150", while 150.5 keeps its half.
    struct { const char* ident; const char* freq; const char* cls; const char* tweb; } ndbs[] = {
        {"NB", "150", "Mid", "    "}, {"NC", "150.5", "Low", "TWEB"}};
    for (auto c : ndbs) {
        k = navdbFindRecord(DBR_NDB, c.ident);
        NdbInfo n{};
        NdbUnpk(&k, &n, 1);
        EXPECT_STREQ(n.frequency, c.freq) << c.ident;
        EXPECT_STREQ(n.ndbClass, c.cls) << c.ident;
        EXPECT_STREQ(n.tweb, c.tweb) << c.ident;
    }

    k = navdbFindRecord(DBR_INTERSECTION, "ALPHA");
    IntersectionInfo i{};
    IntUnpk(&k, &i, 1);
    EXPECT_STREQ(i.ident, "ALPHA ");
    EXPECT_STREQ(i.regionCode, "US-WA ");
    EXPECT_EQ(i.flagBit9, 1u);
    EXPECT_EQ(i.airwayRefsPresent, 1u);
    // The tail of ALPHA names its two airways: V1 (second point) and J2 (last point).
    DbRecordHeader h{};
    DbReadAt(&h, k, kDbHeaderSize);
    uint8_t tail[9];
    // The nine bytes of the tail are a count and two keys of four bytes each. The assertion
    // protects the fixed-size read that follows.
    ASSERT_EQ(DbHeaderLength(h), kDbHeaderSize + kDbIntFixedSize + 9u);
    DbReadAt(tail, k + kDbHeaderSize + kDbIntFixedSize, 9);
    EXPECT_EQ(tail[0], 2);
    for (int r = 0; r < 2; ++r) {
        // Two steps lead from the tail to the airway: the key in the tail names a four-byte entry,
        // and that entry holds the key of the point record. The point record in turn names its
        // waypoint, which closes the circle at ALPHA.
        uint8_t entry[4], point[kDbAwyPointSize];
        DbReadAt(entry, readLe32(tail + 1 + 4 * r), 4);
        DbReadAt(point, readLe32(entry), kDbAwyPointSize);
        EXPECT_EQ(readLe32(point + kDbAwyWaypointOff), k) << "the point record names ALPHA";
        // Bits 4 and 5 of the point's first word tell where it stands in its airway.
        const unsigned kind = (readLe16(point) >> 4) & 3;
        EXPECT_EQ(kind, r == 0 ? DBP_INNER : DBP_LAST);
        char text[8];
        uint16_t alt = readLe16(point + kDbAwyAltWordOther);
        DbAltitudeText(text, sizeof text, &alt);
        EXPECT_STREQ(text, r == 0 ? "06000" : "00000") << "the last point carries no altitude";
    }
}

TEST_F(Decoders, CommunicationFacilitiesAndPointers)
{
    struct { uint16_t type; const char* name; const char* place; std::vector<std::string> freqs; } cases[] = {
        {DBR_COMM_B, "TEST CENTER", "TESTVILLE", {"119.650", "135.475"}},
        {DBR_COMM_FSS, "TEST RADIO", "OTHERTOWN", {"122.200", "116.80"}},
    };
    for (auto& c : cases) {
        DbKey k = navdbFindRecord(c.type);
        ASSERT_NE(k, 0u);
        CommFacilityInfo info{};
        CommUnpk(&k, &info);
        std::string name = c.name, place = c.place;
        // Names and places are padded with blanks to 30 characters.
        name.resize(30, ' ');
        place.resize(30, ' ');
        EXPECT_EQ(std::string(info.name), name);
        EXPECT_EQ(std::string(info.place), place);
        // The count is asserted first because the loop below uses it to index the decoded
        // frequencies.
        ASSERT_EQ(info.frequencyCount, c.freqs.size());
        for (size_t f = 0; f < c.freqs.size(); ++f) EXPECT_EQ(std::string(info.frequencies[f]), c.freqs[f]);
    }
    DbKey p = navdbFindRecord(DBR_AIRWAY_DISPLAY);
    // The first four bytes after the header are the key of the waypoint that the display record
    // points to.
    uint8_t w[4];
    DbReadAt(w, p + kDbHeaderSize, 4);
    EXPECT_EQ(readLe32(w), navdbFindRecord(DBR_INTERSECTION, "BRAVO"));
}

TEST_F(Decoders, AirspacesThroughTheirTable)
{
    struct { uint32_t number; const char* cls; const char* ceiling; const char* floor; const char* name; } cases[] = {
        {0, "Class B", "100", "SFC", "TEST CLASS B    "},
        {1, "MOA", "FL180", "  0'agl", "TEST MOA        "},
    };
    for (auto c : cases) {
        // Airspaces are reached by number through their table, not by identifier; a number past
        // its end gives key 0.
        DbKey k = DbAirspaceKey(c.number);
        ASSERT_NE(k, 0u);
        AirspaceInfo a{};
        AspUnpk(&k, &a);
        EXPECT_STREQ(a.airspaceClass, c.cls);
        EXPECT_STREQ(a.ceiling, c.ceiling);
        EXPECT_STREQ(a.floor, c.floor);
        EXPECT_STREQ(a.name, c.name);
    }
    EXPECT_EQ(DbAirspaceKey(2), 0u) << "beyond the table";
    // The polygon's bounding box and the circle's shape.
    DbKey poly = DbAirspaceKey(0);
    uint8_t h[kDbAirspaceHeaderSize];
    DbReadAt(h, poly, sizeof h);
    EXPECT_EQ(readLe32(h) & 0xFFF, 4u) << "vertex count";
    // The box is stored as south, west, north and east, in signed 24-bit values. 46603.38 is 2^23
    // / 180, the units in one degree.
    EXPECT_NEAR(readLeS24(h + 6) / 46603.38, 47.3, 1e-4);
    EXPECT_NEAR(readLeS24(h + 9) / 46603.38, -122.5, 1e-4);
    EXPECT_NEAR(readLeS24(h + 12) / 46603.38, 47.7, 1e-4);
    EXPECT_NEAR(readLeS24(h + 15) / 46603.38, -122.1, 1e-4);
    DbKey circle = DbAirspaceKey(1);
    DbReadAt(h, circle, sizeof h);
    // Four bits hold the name's length less one, so they cover 1 to 16 characters. The shape data
    // begins right behind the name, so its place depends on this length.
    const uint32_t nameLen = ((readLe32(h) >> 16) & 0xF) + 1;
    uint8_t s[8];
    DbReadAt(s, circle + kDbAirspaceNameOff + nameLen, 8);
    const uint32_t w0 = readLe32(s), w1 = readLe32(s + 4);
    // The radius has 12 bits in two places: the low eight in w0 and the upper four in bits 24 to
    // 27 of w1. 305 is 49 + 1 * 256, or 30.5 NM.
    EXPECT_EQ((w0 & 0xFF) + ((w1 >> 24) & 0xF) * 256, 305u) << "radius in tenths of NM";
    // The rest of w0 is the centre's latitude. The radius byte has to be masked off first, and the
    // cast restores the sign.
    EXPECT_NEAR(static_cast<int32_t>(w0 & 0xFFFFFF00u) / 11930464.711, 46.0, 1e-4);
}

TEST_F(Decoders, ProcedureLegChains)
{
    DbKey k = navdbFindRecord(DBR_AIRPORT, "KTST");
    AirportInfo a{};
    AptUnpk(&k, &a);
    const DbKey dir = AptFindSubrecord(&a, DBA_APPROACHES);
    uint8_t b[16];
    DbReadAt(b, dir, 6);
    // The low seven bits of the directory's first byte count its entries; the key of the first one
    // starts at byte 2.
    ASSERT_EQ(b[0] & 0x7F, 1);
    // Must be taken out before the next read, which reuses the buffer.
    const DbKey approach = readLe32(b + 2);
    DbReadAt(b, approach, 14);
    EXPECT_EQ(b[0] & 0x0F, 9) << "ILS";
    EXPECT_EQ(b[1], 16);
    EXPECT_EQ(b[0] >> 6, 1) << "designator L";
    EXPECT_EQ(b[7] & 0x20, 0x20) << "GPS";
    // The approach record holds two leg chains by key: the final segment at byte 3 and the first
    // transition at byte 10.
    const DbKey finalChain = readLe32(b + 3);
    const DbKey transition = readLe32(b + 10);
    ProcLegList l{};
    // The call with 1 begins the list, and the calls with 0 each append a group. The legs of all
    // groups share one array, so the three final legs are legs[0] to legs[2].
    ProcLegUnpk(finalChain, &l, 1);
    ProcLegUnpk(0, &l, 0);
    ProcLegUnpk(transition, &l, 0);
    ASSERT_EQ(l.groupCount, 3);
    EXPECT_EQ(l.groupLegs[0], 3);
    EXPECT_EQ(l.groupLegs[1], 0) << "key 0 adds an empty group";
    EXPECT_EQ(l.groupLegs[2], 2);
    const ProcLegRecord& first = l.legs[0];
    EXPECT_EQ(first.key, finalChain);
    EXPECT_EQ(first.presence & 0x1F, 15) << "IF";
    EXPECT_EQ(first.x & 0x40, 0x40) << "initial approach fix";
    EXPECT_EQ(first.field8, navdbFindRecord(DBR_TERMINAL_INTERSECTION, "FINAL"));
    // Altitudes are stored with 1000 ft added and shifted left by one: 3000 ft becomes 8000.
    EXPECT_EQ(first.field9, (3000 + 1000) << 1);
    const ProcLegRecord& faf = l.legs[1];
    EXPECT_EQ(faf.presence & 0x1F, 4) << "CF";
    EXPECT_EQ(faf.x & 0xA8, 0xA8) << "final approach fix, missed-approach point, navaid";
    // In distances and courses the lowest bit selects the unit. Clear, it means tenths of a mile
    // or tenths of a magnetic degree, so 5.0 NM is 100 and 163.5 degrees is 3270. Set, it means
    // tenths of a minute or whole true degrees, as in the holding leg below, where 1.5 minutes is
    // 31.
    EXPECT_EQ(faf.field11, 50 << 1) << "5.0 NM";
    EXPECT_EQ(faf.field12, 1635 << 1) << "163.5 magnetic";
    EXPECT_EQ(faf.field13, 56);
    EXPECT_EQ(faf.field14, 3430);
    EXPECT_EQ(faf.fieldX3, navdbFindRecord(DBR_VOR, "TST"));
    EXPECT_EQ(faf.fieldA0, navdbFindRecord(DBR_INTERSECTION, "ALPHA"));
    EXPECT_EQ(faf.fieldA6, 0) << "runway 0, first end";
    EXPECT_NE(faf.fieldA7, 0u) << "the localiser's runway-end record";
    EXPECT_EQ(faf.fieldB2, (2000 + 1000) << 1);
    uint8_t end[kDbRunwayEndSize];
    DbReadAt(end, faf.fieldA7, sizeof end);
    // 110.30 lies 2.30 MHz above 108.00, which is 46 steps of 50 kHz.
    EXPECT_EQ(readLe32(end + kDbRwyEndIlsOff) >> 24, 46u) << "110.30 MHz";
    EXPECT_EQ(readLe32(end), navdbFindRecord(DBR_STATION, "ITST"));
    const ProcLegRecord& hold = l.legs[2];
    EXPECT_EQ(hold.field12, (160 << 1) | 1) << "true course in degrees";
    EXPECT_EQ(hold.field11, (15 << 1) | 1) << "1.5 minutes";
    EXPECT_EQ(hold.x & 0x03, 0x02) << "right turn";
    EXPECT_EQ(hold.a & kDbLegLast, kDbLegLast);

    // The list has room for three groups. A further call must change neither the count nor the
    // legs already stored.
    ProcLegUnpk(finalChain, &l, 0);
    EXPECT_EQ(l.groupCount, 3) << "a fourth group is not added";
    EXPECT_EQ(l.groupLegs[2], 2);
}

TEST_F(Decoders, GridRowsAndModelSection)
{
    const DbSection grid = DbSectionOf(DBS_GRID_ALT);
    // The section is a list of row keys of four bytes each, so 8 bytes mean two rows.
    ASSERT_EQ(grid.length, 8u) << "two rows";
    uint8_t keys[8];
    DbReadAt(keys, grid.key, 8);
    const DbKey first = readLe32(keys), last = readLe32(keys + 4);
    EXPECT_EQ(last - first, kDbGridRowHeader + 1) << "rows lie one after another; the first holds one degree";
    uint8_t row[kDbGridLastRowSize];
    ASSERT_EQ(DbReadAt(row, first, 4), 1);
    EXPECT_EQ(static_cast<int8_t>(row[0]), 46);
    // The low four bits hold the longitude band, 30 degrees wide. 0x0B is -5 in four signed bits,
    // and -5 * 30 is -150.
    EXPECT_EQ(row[1] & 0x0F, 0x0B) << "band -5 (150 W to 120 W) as a signed 4-bit number";
    // The upper five bits hold the row's first degree within the band: -121 less -150 is 29.
    EXPECT_EQ(row[2] >> 3, 29) << "121 W is degree 29 of its band";
    EXPECT_EQ(row[3], 114);
    // 33 bytes are three of header and one for each of the band's 30 degrees, however few of them
    // have an altitude.
    ASSERT_EQ(DbReadAt(row, last, kDbGridLastRowSize), 1) << "the last row is 33 bytes";
    EXPECT_EQ(static_cast<int8_t>(row[0]), 47);
    EXPECT_EQ(row[1] & kDbGridLastRow, kDbGridLastRow);
    EXPECT_EQ(row[2] >> 3, 27);
    // The altitudes run eastward from the first degree: 27 is 123 W with 50, and the next byte is
    // 122 W with 61.
    EXPECT_EQ(row[3], 50);
    EXPECT_EQ(row[4], 61);
    EXPECT_EQ(row[5], 0) << "padded with no grid altitude";

    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    // Degree n has the orders 0 to n, which makes n + 1 records. Summed over degrees 1 to 12 this
    // gives 78 + 12 = 90.
    ASSERT_EQ(model.length, kDbModelHeaderSize + 90 * kDbModelRecordSize);
    uint8_t m[kDbModelHeaderSize + kDbModelRecordSize];
    DbReadAt(m, model.key, sizeof m);
    EXPECT_EQ(m[0], 12);
    EXPECT_EQ(m[1], 12);
    EXPECT_EQ(readLeDouble(m + 2), 2025.0);
    EXPECT_EQ(m[kDbModelCountOff], 90);
    // The first record starts at byte 27, right after the header, with the order stored ahead of
    // the degree.
    EXPECT_EQ(m[27], 0) << "m of the first record";
    EXPECT_EQ(m[28], 1) << "n of the first record";
    EXPECT_DOUBLE_EQ(readLeDouble(m + 29), -29351.8) << "g(1,0) of WMM2025";
}

TEST(DbAltitudeText, Kinds)
{
    // The value sits above the low six bits in hundreds of feet, so 180 << 6 reads 18000. Bit 3
    // takes one foot off, giving 17999. The lowest three bits choose the kind of text: 1 NESTB, 2
    // flight level, 3 UNLTD, while 5 and 7 are unknown.
    struct { uint16_t word; const char* text; } cases[] = {
        {180 << 6, "18000"}, {(180 << 6) | 8, "17999"}, {1, "NESTB"}, {(180 << 6) | 2, "FL180"}, {3, "UNLTD"}, {5, "UNKNN"}, {7, "UNKNN"},
    };
    for (auto c : cases) {
        char out[8];
        DbAltitudeText(out, sizeof out, &c.word);
        EXPECT_STREQ(out, c.text) << c.word;
    }
}

TEST(DecodersWithoutDatabase, LeavePlaceholdersOrOutputUntouched)
{
    DbSetImage(nullptr, 0);
    // DbInit runs after the image is removed, so that the decoders meet an initialised database
    // with nothing behind it.
    DbInit();
    // The key is not zero, so the results come from the absent image and not from an empty key.
    DbKey k = 10;
    VorInfo v{};
    VorUnpk(&k, &v, 1);
    EXPECT_STREQ(v.name, "______name______");
    EXPECT_STREQ(v.frequency, "___.__");
    NdbInfo n{};
    NdbUnpk(&k, &n, 1);
    EXPECT_STREQ(n.frequency, "_____");
    IntersectionInfo i{};
    IntUnpk(&k, &i, 1);
    EXPECT_STREQ(i.regionCode, "______");
    AirspaceInfo a{};
    AspUnpk(&k, &a);
    EXPECT_STREQ(a.name, "_____________");
    AirportInfo apt{};
    // This preset value, like the 9 for the communication facility below, shows that these two
    // decoders return without writing. The navaid, intersection and airspace decoders above write
    // placeholders instead.
    apt.unpackedParts = 123;
    AptUnpk(&k, &apt);
    EXPECT_EQ(apt.unpackedParts, 123u) << "untouched";
    CommFacilityInfo c{};
    c.frequencyCount = 9;
    CommUnpk(&k, &c);
    EXPECT_EQ(c.frequencyCount, 9u);
    WaypointSummary s{};
    // Unlike the two preset values above, this one must be overwritten.
    s.type = 77;
    GenUnpk(&k, &s);
    EXPECT_EQ(s.type, 0) << "initialised but without an image: a zero header";
}

}  // namespace
