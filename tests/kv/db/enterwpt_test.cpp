// The identifier entry widget: spinning through the alphabet (its wraps, the fast spin, the spin
// blocked on the same entry), the nearest of duplicate identifiers with "dup", the region line
// with "ALL", the user-waypoint region's cursor after the "#", the keys, and the default user
// waypoint made at the main airport when there is no database.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "db_user.h"
#include "enterwpt.h"
#include "exec_fixture.h"
#include "file.h"
#include "geo.h"
#include "gps.h"
#include "key_codes.h"
#include "navdb_image.h"
#include "temp_dir.h"

namespace {

// The identifiers matter for their gaps as much as for their letters. The K, L and M groups differ
// in the second character alone, QAAA is the one identifier with Q, nothing begins with E to J or
// with R to V, and DUP exists as airport, VOR and NDB. A record added in one of those gaps changes
// where a spin stops and breaks the tests that count on it.
const char* kSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "KZAA", "name": "ZULU", "lat": 40.0, "lon": -100.0},
               {"ident": "K0AA", "name": "ZERO", "lat": 40.1, "lon": -100.0},
               {"ident": "KAAA", "name": "ALPHA", "lat": 40.2, "lon": -100.0},
               {"ident": "K-AA", "name": "DASH", "lat": 40.3, "lon": -100.0},
               {"ident": "LAAA", "name": "LIMA A", "lat": 40.4, "lon": -100.0},
               {"ident": "LGAA", "name": "LIMA G", "lat": 40.5, "lon": -100.0},
               {"ident": "LHAA", "name": "LIMA H", "lat": 40.6, "lon": -100.0},
               {"ident": "MAAA", "name": "MIKE A", "lat": 40.7, "lon": -100.0},
               {"ident": "MHAA", "name": "MIKE H", "lat": 40.8, "lon": -100.0},
               {"ident": "QAAA", "name": "QUEBEC", "lat": 40.9, "lon": -100.0},
               {"ident": "DUP", "name": "DUP ONE", "lat": 47.0, "lon": -121.0}],
  "vors": [{"ident": "DUP", "name": "DUP TWO", "freq": 113.0, "lat": 47.5, "lon": -121.0}],
  "ndbs": [{"ident": "DUP", "name": "DUP THREE", "freq_khz": 350, "lat": 48.0, "lon": -121.0}],
  "intersections": [{"ident": "WPTAA", "lat": 41.0, "lon": -100.0}]})";

// Tests start from an installed database, a published position and a bitmap for the entry to draw
// in. They call open(), send keys with EnterWptKey and read the outcome through offered(), row(),
// the search state g_dbSearch or the pixels of dc.
class IdentEntry : public ExecTest {
protected:
    TempDataDir dir;
    DisplayContext dc{};
    // The two buffers registered for the GPS item. setPosition changes working and then publishes
    // it with UpdateCommonData; a change to working alone is not announced.
    GpsData working{}, shared{};

    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        // Built for the first test and reused by the later ones, as a static initialiser runs once
        // per process. The lambda returns a value and so cannot hold a fatal assertion; it uses
        // EXPECT, and the check for an empty image after it ends the set-up when the build has
        // failed.
        static const std::vector<uint8_t> image = [] {
            std::string error;
            std::vector<uint8_t> i = navdbBuildImage(kSource, &error);
            EXPECT_FALSE(i.empty()) << error;
            return i;
        }();
        ASSERT_FALSE(image.empty());
        navdbInstall(image);
        ASSERT_EQ(InitCommonData(), 1);
        // The registration has to come before setPosition, which publishes the item.
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &working, &shared, sizeof(GpsData), 0), 1);
        EnterWptInit();
        setPosition(47.45, -121.0);
        ASSERT_EQ(gfxAllocBitmap(170, 190, &dc), 1);
    }
    void TearDown() override
    {
        gfxFreeBitmap(&dc);
        ExecTest::TearDown();
    }
    void setPosition(double lat, double lon)
    {
        working.fixValid = 1;
        working.latitude = GeoSemicirclesFromDegrees(lat);
        working.longitude = GeoSemicirclesFromDegrees(lon);
        UpdateCommonData(CDTS_GPS);
    }
    // Opens the entry at an airport of the source, with the reference a page would hold.
    void open(const char* ident)
    {
        // A key of 0 means that no such airport was found. The assertions in here end open()
        // alone: the calling test goes on with its next line even after one has failed.
        const DbKey key = navdbFindRecord(DBR_AIRPORT, ident);
        ASSERT_NE(key, 0u) << ident;
        WaypointRef ref{};
        ref.type = DBR_AIRPORT;
        // Identifiers are blank-padded to six cells, "KAAA" becoming "KAAA  ". The check at the
        // end of open() pads with 6 minus the length, so ident must not be longer than six
        // characters.
        std::snprintf(ref.ident, sizeof ref.ident, "%-6s", ident);
        Semicircle lat = 0, lon = 0;
        DbRecordPosition(&key, &lat, &lon);
        ref.lat = lat;
        ref.lon = lon;
        ASSERT_EQ(EnterWptBegin(&dc, ref, 1), 1);
        ASSERT_EQ(offered(), std::string(ident) + std::string(6 - std::strlen(ident), ' ')) << "opened at " << ident;
    }
    static std::string offered() { return EnterWptGetWaypoint().ident; }
    static std::string row(int32_t r) { return EnterWptRowText(r); }
    // Stores the user waypoint #HOME at 47 30.00 N, 122 18.00 W.
    static void storeHome(DbKey& key)
    {
        UserWaypointForm f{};
        ASSERT_EQ(DbUserNewForm(&f), DBU_DONE);
        // '#' and HOME padded to five give the six cells "#HOME ". The latitude text starts with a
        // blank so that its degrees fill three cells like those of the longitude, with '@' between
        // degrees and minutes.
        std::snprintf(f.ident, sizeof f.ident, "#%-5s", "HOME");
        std::snprintf(f.latText, sizeof f.latText, "%s", " 47@30.00N");
        std::snprintf(f.lonText, sizeof f.lonText, "%s", "122@18.00W");
        ASSERT_EQ(DbUserAdd(&f, &key, 0), DBU_DONE);
    }
};

}  // namespace

TEST_F(IdentEntry, SpinningThroughTheAlphabet)
{
    // Letters come first, then digits, '-' and '.', and a spin passes over characters without a
    // record: there is no "K.", so going up from '-' ends at 'A'. The fast spin first tries six
    // letters away and then seven. From LAAA it stops at LGAA; there is no "MG", so from MAAA it
    // reaches MHAA. Down from 'H' it finds no "MB" and takes "MA".
    const struct {
        const char* name;
        const char* from;
        int32_t key;
        const char* to;
    } cases[] = {
        {"up from 'Z' gives '0'", "KZAA", KEY_INNER_RIGHT, "K0AA"},
        {"up from '-' passes '.' and wraps to 'A'", "K-AA", KEY_INNER_RIGHT, "KAAA"},
        {"down from 'A' wraps to '.', then '-'", "KAAA", KEY_INNER_LEFT, "K-AA"},
        {"down from '0' gives 'Z'", "K0AA", KEY_INNER_LEFT, "KZAA"},
        {"fast up from 'A' tries 'G' first", "LAAA", KEY_INNER_RIGHT_FAST, "LGAA"},
        {"fast up from 'A' goes on to 'H'", "MAAA", KEY_INNER_RIGHT_FAST, "MHAA"},
        {"fast down from 'H' tries 'B' first, then 'A'", "MHAA", KEY_INNER_LEFT_FAST, "MAAA"},
    };
    for (const auto& c : cases) {
        open(c.from);
        ASSERT_EQ(EnterWptKey(KEY_OUTER_RIGHT), 1);   // the cursor onto the second character
        ASSERT_EQ(EnterWptKey(c.key), 1);
        EXPECT_EQ(offered(), std::string(c.to) + "  ") << c.name;
        EXPECT_EQ(row(0).substr(0, 4), c.to) << c.name;
    }
}

// Coming round to the entry it started from does not block the spin at once: the first full turn
// leaves spinBlocked at 0 and the second sets it. Moving the cursor clears it, here by going back
// to the first column, where a spin has other letters to find.
TEST_F(IdentEntry, TheSameEntryTwiceBlocksSpinsUntilTheCursorMoves)
{
    open("QAAA");
    EnterWptKey(KEY_OUTER_RIGHT);
    EnterWptKey(KEY_INNER_RIGHT);   // no other "Q?": the spin comes round to "QA" again
    EXPECT_EQ(offered(), "QAAA  ");
    EXPECT_EQ(g_dbSearch.spinBlocked, 0);
    EnterWptKey(KEY_INNER_RIGHT);
    EXPECT_EQ(g_dbSearch.spinBlocked, 1) << "found the same entry twice in a row";
    EnterWptKey(KEY_OUTER_LEFT);
    EXPECT_EQ(g_dbSearch.spinBlocked, 0);
    EXPECT_EQ(g_dbSearch.cursorColumn, 0);
    EnterWptKey(KEY_INNER_RIGHT);
    EXPECT_EQ(offered(), "WPTAA ") << "spinning works again: from 'Q' up to the next letter that has a record";
}

TEST_F(IdentEntry, TheNearestOfDuplicateIdentifiersIsOfferedWithDup)
{
    // The duplicates and the position share one meridian, so latitude alone decides. From 47.45,
    // DUP TWO at 47.5 is 0.05 degree or 3 NM away, DUP ONE 0.45 degree and DUP THREE 0.55. From
    // 46.0 and 49.0 the nearest are the southernmost and the northernmost, each one degree away.
    const struct {
        double lat;
        const char* name;
    } cases[] = {{47.45, "DUP TWO"}, {46.0, "DUP ONE"}, {49.0, "DUP THREE"}};
    for (const auto& c : cases) {
        // Published before the entry opens, so that the spin below searches from the new position.
        setPosition(c.lat, -121.0);
        open("KZAA");
        EnterWptKey(KEY_INNER_LEFT);   // 'K' down: no "J" to "E", then the three "DUP"s
        ASSERT_EQ(offered(), "DUP   ") << c.lat;
        EXPECT_EQ(std::string(g_dbSearch.lastFound.name).substr(0, std::strlen(c.name)), c.name) << c.lat;
        EXPECT_EQ(row(3).substr(12, 3), "dup") << c.lat;
        EXPECT_EQ(row(1).substr(0, std::strlen(c.name)), c.name) << c.lat;
    }
    open("KAAA");
    EXPECT_EQ(row(3).substr(12, 3), "   ") << "a single identifier has no duplicates";
}

TEST_F(IdentEntry, RegionLineSwitchesRegionsAndShowsAll)
{
    open("KAAA");
    EXPECT_EQ(row(0).substr(9, 3), "ALL");
    EnterWptKey(KEY_OUTER_LEFT);   // from the identifier's first column onto the region line
    ASSERT_EQ(g_dbSearch.cursorRow, -1);
    std::vector<std::string> seen;
    // One turn for each region in use has to end on ALL again. The second loop below checks that
    // ALL did not come up earlier, which would mean a shorter ring than regionsInUse says.
    for (int i = 0; i < g_dbSearch.regionsInUse; ++i) {
        EnterWptKey(KEY_INNER_RIGHT);
        seen.push_back(row(0).substr(9, 7));
    }
    EXPECT_EQ(seen.back().substr(0, 3), "ALL") << "a full turn of the regions comes back to the combined index";
    EXPECT_EQ(g_dbSearch.allTypesPresent, 1);
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i].substr(0, 3), "ALL") << i;
    EXPECT_EQ(EnterWptKey(KEY_INNER_LEFT), 1);
    EXPECT_EQ(g_dbSearch.allTypesPresent, 0) << "down from the combined index wraps to the previous region";
}

// The region text has the 7 cells from column 9 to the box's right edge (x 164), beside which the
// pages may have their side menus. Every region name stays inside the box, with the cursor on it
// or not; "WAYPOINT", one letter too long for its cells, is drawn whole in the narrowed label
// font, not cut to "WAYPOIN".
TEST_F(IdentEntry, EveryRegionNameIsShownWholeInsideTheBox)
{
    open("KAAA");
    // Counts the pixels from column x0 to the right edge of the bitmap that differ from the
    // background colour 3, in rows 27 to 43 around the region line. A result of 0 means that
    // nothing was drawn there.
    const auto inkRight = [&](int32_t x0) {
        int32_t n = 0;
        for (int32_t y = 27; y < 44; ++y)
            for (int32_t x = x0; x < dc.width; ++x) n += dc.draw[y * dc.width + x] != 3;
        return n;
    };
    EnterWptKey(KEY_OUTER_LEFT);
    ASSERT_EQ(g_dbSearch.cursorRow, -1);
    bool sawLongName = false;
    for (int i = 0; i < g_dbSearch.regionsInUse; ++i) {
        EnterWptKey(KEY_INNER_RIGHT);
        const std::string name = g_dbSearch.allTypesPresent ? "ALL" : g_dbSearch.region[g_dbSearch.currentRegion].name;
        EXPECT_EQ(inkRight(164), 0) << name << " with the cursor on it";
        if (name != "WAYPOINT") continue;
        sawLongName = true;
        // The pixel comparison needs the name without the cursor on it. The cursor goes back to
        // the region line afterwards, as the loop's next KEY_INNER_RIGHT would otherwise spin a
        // letter instead of turning the region.
        EnterWptKey(KEY_OUTER_RIGHT);   // the cursor onto the identifier: the name alone
        EXPECT_EQ(inkRight(164), 0) << name;
        DisplayContext expected{};
        // The same size as dc, so that one index addresses the same pixel in both bitmaps.
        ASSERT_EQ(gfxAllocBitmap(dc.width, dc.height, &expected), 1);
        gfxClearContext(&expected, 3);
        TextStyle condensed{1, 7, kTextNarrow, 0, 0};
        gfxDrawText(&expected, 95, 30, "WAYPOINT", condensed);
        for (int32_t y = 27; y < 44; ++y)
            for (int32_t x = 94; x < 164; ++x)
                ASSERT_EQ(dc.draw[y * dc.width + x], expected.draw[y * dc.width + x]) << "at " << x << ", " << y;
        gfxFreeBitmap(&expected);
        EnterWptKey(KEY_OUTER_LEFT);
    }
    // Without this the test would pass, its pixel comparison never made, if the ring did not
    // contain WAYPOINT.
    EXPECT_TRUE(sawLongName);
}

// The region line's ring, turned right from ALL: the user waypoints' region is in it only while a
// user waypoint is stored (a new unit has none; the last one deleted takes it out again), so that
// without one four steps from ALL give NDB.
TEST_F(IdentEntry, TheUserRegionIsInTheRingOnlyWhileAUserWaypointIsStored)
{
    // Opens the entry anew, so that each ring starts from ALL, and collects the regions by record
    // type until ALL returns. The limit of eight turns ends the loop if ALL never comes back, and
    // a type that is not in the table shows up as "?".
    const auto ring = [this] {
        open("KAAA");
        EnterWptKey(KEY_OUTER_LEFT);
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i) {
            EnterWptKey(KEY_INNER_RIGHT);
            if (g_dbSearch.allTypesPresent) {
                names.push_back("ALL");
                break;
            }
            static constexpr struct {
                int type;
                const char* name;
            } kTypes[] = {{DBR_USER, "USER"}, {DBR_INTERSECTION, "WAYPOINT"}, {DBR_AIRPORT, "AIRPORT"},
                          {DBR_VOR, "VOR"},   {DBR_NDB, "NDB"}};
            std::string name = "?";
            for (const auto& t : kTypes)
                if (t.type == g_dbSearch.region[g_dbSearch.currentRegion].recordType) name = t.name;
            names.push_back(name);
        }
        return names;
    };
    const std::vector<std::string> without{"WAYPOINT", "AIRPORT", "VOR", "NDB", "ALL"};
    EXPECT_EQ(ring(), without) << "no user waypoint";
    DbKey key = 0;
    // The assertions in storeHome end only that function; the wrapper makes a failure in it end
    // this test as well.
    ASSERT_NO_FATAL_FAILURE(storeHome(key));
    EXPECT_EQ(ring(), (std::vector<std::string>{"USER", "WAYPOINT", "AIRPORT", "VOR", "NDB", "ALL"})) << "#HOME stored";
    DbUserDelete(&key);
    EXPECT_EQ(ring(), without) << "#HOME deleted";
}

TEST_F(IdentEntry, TheUserRegionStartsAfterTheHash)
{
    DbKey key = 0;
    ASSERT_NO_FATAL_FAILURE(storeHome(key));

    open("KAAA");
    EnterWptKey(KEY_OUTER_LEFT);
    // Turns until the user region is current, but no more than one full ring. The assertion after
    // it catches a ring without that region.
    for (int i = 0; i < g_dbSearch.regionsInUse && g_dbSearch.region[g_dbSearch.currentRegion].recordType != DBR_USER; ++i)
        EnterWptKey(KEY_INNER_RIGHT);
    ASSERT_EQ(g_dbSearch.region[g_dbSearch.currentRegion].recordType, DBR_USER);
    EnterWptKey(KEY_OUTER_RIGHT);
    EXPECT_EQ(g_dbSearch.cursorRow, 0);
    EXPECT_EQ(g_dbSearch.cursorColumn, 1) << "after the '#'";
    EXPECT_EQ(offered(), "#HOME ");
    EXPECT_EQ(row(1).substr(11, 5), "Rwlen");
    EnterWptKey(KEY_OUTER_LEFT);
    EXPECT_EQ(g_dbSearch.cursorRow, -1) << "left of the first column after the '#' is the region line";
}

TEST_F(IdentEntry, KeysAndListMode)
{
    // Created before the keys are sent, so that it is there to record the report of the unknown
    // key at the end.
    ReportRecorder reports;
    open("KAAA");
    EXPECT_EQ(EnterWptKey(KEY_CRSR), 1);
    EXPECT_EQ(g_dbSearch.listMode, 1);
    EnterWptKey(KEY_INNER_RIGHT);
    EXPECT_EQ(offered(), "KZAA  ") << "the next entry of the combined index (digits sort after letters)";
    EXPECT_EQ(EnterWptKey(KEY_CRSR), 1);
    EXPECT_EQ(g_dbSearch.listMode, 0);
    // A key the entry does not handle returns 0 and is reported with its code as two digits.
    EXPECT_EQ(EnterWptKey(3), 0);
    EXPECT_TRUE(reports.anyTextContains("Unexpected Keypress: 03"));
}

// Has no set-up of its own, because IdentEntry's would install the database that this test must do
// without.
class IdentEntryDefault : public ExecTest {};

TEST_F(IdentEntryDefault, WithoutDatabaseTheDefaultUserWaypointLiesAtTheMainAirport)
{
    TempDataDir dir;
    ASSERT_EQ(FileSystemInit(), 1);
    // Clears the image before DbInit, since a test run earlier in the same process may have
    // installed one. No region in use then confirms that there is nothing to search.
    DbSetImage(nullptr, 0);
    DbInit();
    ASSERT_EQ(g_dbSearch.regionsInUse, 0);
    EnterWptLoad("", 0, 0, 0);
    const WaypointRef ref = EnterWptGetWaypoint();
    EXPECT_EQ(ref.type, DBR_USER);
    EXPECT_STREQ(ref.ident, "#VEMAR");
    EXPECT_NEAR(ref.lat * kDegreesPerSemicircle, 47.4479, 1e-3);
    EXPECT_NEAR(ref.lon * kDegreesPerSemicircle, -122.3103, 1e-3);
}
