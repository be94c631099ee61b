// The identifier search: the binary search landing on the first of equal identifiers, typed
// prefixes, the walk over duplicates (DbFindIdentAt, DbSelectDuplicate), the search near a
// position, and the map symbol classes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "db.h"
#include "db_search.h"
#include "geo.h"
#include "navdb_image.h"

namespace {

// Checks the searches by identifier on one small image in which four records of different types
// share the identifier ABC. The fixture builds the image from this source and installs it before
// each test body. Results come back partly through output arguments and partly through g_dbSearch,
// where a search leaves its current region and the slot of the match. A slot is the key of an
// index entry, so the helpers go from slot to record key and from there to the identifier.
const char* kSource = R"({"database": {"enabled_mask": 1},
  "intersections": [{"ident": "ABC", "lat": 10.0, "lon": 10.0, "flag": true},
                    {"ident": "PLAIN", "lat": 10.0, "lon": 10.5},
                    {"ident": "TERM", "lat": 10.0, "lon": 10.6, "terminal": true}],
  "airports": [{"ident": "ABC", "name": "ABC FIELD", "lat": 10.1, "lon": 10.0},
               {"ident": "ABAB", "name": "ABAB FIELD", "lat": 11.0, "lon": 10.0}],
  "vors": [{"ident": "ABC", "name": "ABC VOR", "freq": 113.0, "lat": 10.2, "lon": 10.0, "dme": true},
           {"ident": "COL", "name": "COLOCATED", "freq": 114.0, "lat": 10.3, "lon": 10.5, "dme": true, "colocated": true},
           {"ident": "SYM", "name": "SYMBOL", "freq": 115.0, "lat": 10.3, "lon": 10.6, "symbol_bit": true}],
  "ndbs": [{"ident": "ABC", "name": "ABC NDB", "freq_khz": 350, "lat": 10.3, "lon": 10.0}],
  "stations": [{"ident": "S255", "freq": 110.3, "lat": 10.4, "lon": 10.0, "symbol": 5},
               {"ident": "S2", "freq": 110.5, "lat": 10.4, "lon": 10.1, "symbol": 2},
               {"ident": "S4", "freq": 110.7, "lat": 10.4, "lon": 10.2, "symbol": 0}]})";

class IdentSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs on the first call only, and later tests install the same
        // bytes again. If the build fails, the generator's text is reported and the assertion
        // below stops before an empty image is installed.
        static const std::vector<uint8_t> image = [] {
            std::string error;
            std::vector<uint8_t> i = navdbBuildImage(kSource, &error);
            EXPECT_FALSE(i.empty()) << error;
            return i;
        }();
        ASSERT_FALSE(image.empty());
        navdbInstall(image);
    }
    static DbKey recordAt(DbKey slot)
    {
        // An index entry is four bytes holding the little-endian key of a record, so neighbouring
        // entries are 4 apart.
        uint8_t b[4];
        DbReadAt(b, slot, 4);
        return readLe32(b);
    }
    static std::string identOf(DbKey key)
    {
        // Six characters padded with blanks, then a NUL: ABC comes back as "ABC   ".
        char id[7];
        DbRecordIdentOnly(&key, id);
        return id;
    }
};

TEST_F(IdentSearch, LandsOnTheFirstOfEqualIdentifiers)
{
    uint8_t region = 0;
    DbKey slot = 0;
    ASSERT_EQ(DbFindIdent(DBR_NDB, "ABC   ", 6, 0, &region, &slot), 1);
    EXPECT_EQ(g_dbSearch.region[region].recordType, DBR_ALL_TYPES) << "the combined index serves every image type";
    const DbIndexDesc& d = g_dbSearch.region[region].index[0];
    EXPECT_EQ(identOf(recordAt(slot)), "ABC   ");
    // Makes sure that slot - 4 is still inside the index. ABAB sorts ahead of ABC, so there is at
    // least one earlier entry.
    ASSERT_GT(slot, d.indexStart);
    EXPECT_NE(identOf(recordAt(slot - 4)), "ABC   ") << "the entry before the found one holds another identifier";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(identOf(recordAt(slot + 4 * i)), "ABC   ") << "four records share it";

    // A typed prefix matches the first identifier that begins with it.
    ASSERT_EQ(DbFindIdent(DBR_AIRPORT, "AB", 2, 0, &region, &slot), 1);
    // ABAB and ABC both begin with AB, and ABAB comes first because A sorts before C at the third
    // character.
    EXPECT_EQ(identOf(recordAt(slot)), "ABAB  ");
    EXPECT_EQ(DbFindIdent(DBR_AIRPORT, "ZZZ   ", 6, 0, &region, &slot), 0);
    EXPECT_EQ(DbFindIdent(DBR_AIRPORT, "ABC   ", 6, 4, &region, &slot), 0) << "an index beyond the region's";
    EXPECT_EQ(DbFindIdent(DBR_USER, "#WPT  ", 6, 0, &region, &slot), 0);
    EXPECT_EQ(region, 255) << "no user waypoint: the user region is not in use";
}

TEST_F(IdentSearch, FindIdentAtSelectsTheRecordOfTypeAndPosition)
{
    // The last two rows must fail: 10.2 is where the VOR lies, not the NDB, and no station is
    // called ABC.
    struct Case { uint16_t type; double lat; int32_t found; } cases[] = {
        {DBR_NDB, 10.3, 1}, {DBR_VOR, 10.2, 1}, {DBR_INTERSECTION, 10.0, 1}, {DBR_NDB, 10.2, 0}, {DBR_STATION, 10.3, 0}};
    for (const Case& c : cases) {
        const DbKey want = navdbFindRecord(c.type, "ABC");
        Semicircle lat = 0, lon = 0;
        if (want) DbRecordPosition(&want, &lat, &lon);
        // Stored positions have 24 bits, so clearing the low byte gives a value of the form a
        // record can hold.
        if (!c.found) lat = GeoSemicirclesFromDegrees(c.lat) & ~0xFF, lon = GeoSemicirclesFromDegrees(10.0) & ~0xFF;
        EXPECT_EQ(DbFindIdentAt("ABC   ", c.type, 0, lat, lon), c.found) << "type " << c.type;
        if (!c.found) continue;
        const uint8_t r = g_dbSearch.currentRegion;
        const DbIndexDesc& d = g_dbSearch.region[r].index[0];
        EXPECT_EQ(recordAt(d.currentSlot), want) << "type " << c.type;
        EXPECT_EQ(d.moreDuplicates, 1u);
        EXPECT_EQ(g_dbSearch.lastFound.type, c.type);
    }
    // Identifier and type fit COL, but the position 0, 0 does not, so even a lone record is
    // refused.
    ASSERT_EQ(DbFindIdentAt("COL   ", DBR_VOR, 0, 0, 0), 0);
    const DbKey col = navdbFindRecord(DBR_VOR, "COL");
    Semicircle lat = 0, lon = 0;
    DbRecordPosition(&col, &lat, &lon);
    ASSERT_EQ(DbFindIdentAt("COL   ", DBR_VOR, 0, lat, lon), 1);
    EXPECT_EQ(g_dbSearch.region[g_dbSearch.currentRegion].index[0].moreDuplicates, 0u) << "a single COL";
}

TEST_F(IdentSearch, SelectDuplicateMovesTheSlotToTheGivenRecord)
{
    const DbKey vor = navdbFindRecord(DBR_VOR, "ABC");
    WaypointSummary s{};
    GenUnpk(&vor, &s);
    ASSERT_EQ(DbSelectDuplicate(0, vor, &s), 1);
    const DbIndexDesc& d = g_dbSearch.region[g_dbSearch.currentRegion].index[0];
    EXPECT_EQ(recordAt(d.currentSlot), vor);
    EXPECT_EQ(d.moreDuplicates, 1u);
    // The key and the summary have to agree: this key is an NDB's, while the summary was unpacked
    // from the VOR.
    EXPECT_EQ(DbSelectDuplicate(0, navdbFindRecord(DBR_NDB, "ABC"), &s), 0) << "the summary's type is VOR";
    WaypointSummary blank = s;
    blank.ident[0] = ' ';
    EXPECT_EQ(DbSelectDuplicate(0, vor, &blank), 0);
}

TEST_F(IdentSearch, FindIdentNearTakesRecordsWithinAboutAHundredAndFiftyMetres)
{
    const DbKey ndb = navdbFindRecord(DBR_NDB, "ABC");
    Semicircle lat = 0, lon = 0;
    DbRecordPosition(&ndb, &lat, &lon);
    struct Case { double nm; int32_t found; } cases[] = {{0.0, 1}, {0.08, 1}, {0.09, 0}};
    for (const Case& c : cases) {
        // A minute of latitude is one nautical mile, so nm / 60 is in degrees. 0.08 NM is about
        // 148 m and is accepted, 0.09 NM is about 167 m and is refused.
        const Semicircle north = lat + static_cast<Semicircle>(c.nm / 60.0 * kSemicirclesPerDegree);
        DbKey key = 0;
        EXPECT_EQ(DbFindIdentNear("ABC   ", DBR_NDB, north, lon, &key), c.found) << c.nm << " NM";
        if (c.found) {
            EXPECT_EQ(key, ndb);
        }
    }
    DbKey key = 0;
    // The position is exact here; the search fails on the type alone.
    EXPECT_EQ(DbFindIdentNear("ABC   ", DBR_STATION, lat, lon, &key), 0);
}

TEST_F(IdentSearch, SymbolClasses)
{
    // A station's class depends on its symbol number: 2 stays 2, but 5 gives 255 and 0 gives 4.
    struct Case { uint16_t type; const char* ident; uint8_t symbolClass; } cases[] = {
        {DBR_INTERSECTION, "ABC", 10}, {DBR_INTERSECTION, "PLAIN", 11}, {DBR_TERMINAL_INTERSECTION, "TERM", 10},
        {DBR_AIRPORT, "ABC", 6},       {DBR_VOR, "ABC", 0},             {DBR_VOR, "COL", 3},
        {DBR_VOR, "SYM", 1},           {DBR_NDB, "ABC", 5},             {DBR_STATION, "S255", 255},
        {DBR_STATION, "S2", 2},        {DBR_STATION, "S4", 4},
    };
    for (const Case& c : cases) {
        const DbKey key = navdbFindRecord(c.type, c.ident);
        ASSERT_NE(key, 0u) << c.ident;
        // 99 is not an expected class, so a call that leaves the output unwritten fails the
        // comparison.
        uint8_t cls = 99;
        WptSymbolClass(0, 0, static_cast<int16_t>(c.type), &key, &cls);
        EXPECT_EQ(cls, c.symbolClass) << c.ident << " type " << c.type;
    }
    uint8_t cls = 0;
    // Key 0 names no record; the class then comes from the type argument alone.
    const DbKey none = 0;
    WptSymbolClass(0, 0, DBR_USER, &none, &cls);
    EXPECT_EQ(cls, 8);
    WptSymbolClass(0, 0, 0, &none, &cls);
    EXPECT_EQ(cls, 8);
}

}  // namespace
