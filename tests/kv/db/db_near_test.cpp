// The nearest search: ring cells, the number of rings a range searches, the stop one ring after
// the list fills, the switch to the sorted-cell search at 57.65625 degrees, the runway limits,
// cells across the 180-degree meridian and at the poles, the all-types and the airspace searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db.h"
#include "db_near.h"
#include "cdts.h"
#include "db_unpk.h"
#include "exec_fixture.h"
#include "gps.h"
#include "geo.h"
#include "navdb_image.h"
#include "navdb_world.h"

namespace {

Semicircle deg(double d) { return GeoSemicirclesFromDegrees(d); }

// A source with the given airports ({ident, lat, lon}, one hard lighted runway each) and extra
// JSON members.
struct Apt {
    std::string ident;
    double lat, lon;
};
// `extra` is pasted in front of the "airports" member, so a non-empty one must end with its own
// comma.
std::string airportsSource(const std::vector<Apt>& apts, const std::string& extra = "")
{
    std::string s = "{\"database\": {\"enabled_mask\": 1}, " + extra + "\"airports\": [";
    for (size_t i = 0; i < apts.size(); ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s{\"ident\": \"%s\", \"name\": \"FIELD\", \"lat\": %.6f, \"lon\": %.6f, \"runways\": [{\"first\": \"09\", "
                      "\"second\": \"27\", \"length_ft\": 4000, \"surface\": \"hard\", \"lighted\": true}]}",
                      i ? "," : "", apts[i].ident.c_str(), apts[i].lat, apts[i].lon);
        s += line;
    }
    return s + "]}";
}

// Builds the image once for each distinct source text and keeps it in a static map, so tests that
// install the same text again skip the build. The function returns void because ASSERT_FALSE
// leaves it with a plain return.
void install(const std::string& source)
{
    static std::map<std::string, std::vector<uint8_t>> images;
    auto it = images.find(source);
    if (it == images.end()) {
        std::string error;
        it = images.emplace(source, navdbBuildImage(source, &error)).first;
        ASSERT_FALSE(it->second.empty()) << error;
    }
    navdbInstall(it->second);
    // The limits are set apart from the image and would carry over from a test that narrowed them.
    // {2, 0, 0} accepts every surface, lit or not, at any length, and airports without runways
    // too.
    DbNearSetRunwayLimits({2, 0, 0});
}

// Identifiers come back blank-padded, so the text is cut at the first blank. With no blank, find()
// gives npos and substr() keeps the whole identifier.
std::string identOf(DbKey key)
{
    char id[7];
    DbRecordIdentOnly(&key, id);
    std::string s(id);
    return s.substr(0, s.find(' '));
}

// Runs one search and returns the identifiers in list order, so a comparison checks both the
// choice and the sorting. The list has one entry more than the maximum passed, as the arrays in
// the brute-force and airspace tests do.
std::vector<std::string> nearest(uint16_t type, double lat, double lon, uint16_t range, uint16_t maximum)
{
    std::vector<NearestEntry> list(maximum + 1u);
    uint16_t n = 0;
    DbNearest(type, deg(lat), deg(lon), range, maximum, list.data(), &n);
    std::vector<std::string> ids;
    for (uint16_t i = 0; i < n; ++i) ids.push_back(identOf(list[i].key));
    return ids;
}

// Away from the poles ring k has 8k cells and starts at its lowest row and column: ring 1 around
// (10, 5) has 8 and starts at (9, 4). A row is 1.40625 degrees high, so row 64 is the pole (64 x
// 1.40625 = 90), and it is listed first, with longitude 0.
TEST(NearRingCells, RingsListTheirCellsOnce)
{
    struct Case {
        const char* name;
        int ring, lat, lon;
        int count;
        int firstLat, firstLon;
    } cases[] = {
        {"ring 0 is the cell", 0, 10, 5, 1, 10, 5},
        {"ring 1", 1, 10, 5, 8, 9, 4},
        {"ring 14", 14, 0, 0, 112, -14, -14},
        {"ring 15 at most 122", 15, 0, 0, 120, -15, -15},
        {"south pole first", 3, -63, 7, 1 + 2 * 5 + 2 * 5, -64, 0},
        {"north pole listed", 2, 63, 7, 1 + 2 * 4 + 2 * 3, 64, 0},
        {"beyond 15", 16, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int16_t la[kNearMaxRingCells], lo[kNearMaxRingCells];
        uint8_t n = 0;
        DbRingCells(c.ring, static_cast<int16_t>(c.lat), static_cast<int16_t>(c.lon), la, lo, &n);
        ASSERT_EQ(n, c.count) << c.name;
        // An empty ring leaves the two arrays unset, so their first elements must not be read.
        if (n == 0) continue;
        EXPECT_EQ(la[0], c.firstLat) << c.name;
        EXPECT_EQ(lo[0], c.firstLon) << c.name;
        // A cell listed twice would collapse in the set and make it smaller than n.
        std::set<std::pair<int, int>> unique;
        for (int i = 0; i < n; ++i) unique.insert({la[i], lo[i]});
        EXPECT_EQ(unique.size(), n) << c.name;
    }
    // Longitudes wrap into -128..127.
    int16_t la[kNearMaxRingCells], lo[kNearMaxRingCells];
    uint8_t n = 0;
    // Ring 1 around column 127 reaches column 128, which has to come out as -128, once for each of
    // the rows -1, 0 and 1.
    DbRingCells(1, 0, 127, la, lo, &n);
    EXPECT_TRUE(std::count(lo, lo + n, -128) == 3) << "the east column of cell 127 is -128";
    EXPECT_TRUE(std::all_of(lo, lo + n, [](int16_t v) { return v >= -128 && v <= 127; }));
}

// Index 64 stands for 45 degrees, and 4096 x 0.41421 = 1696.6, rounded to 1697. Index 128, one
// past 127, has to give 1.0 and 0, the same as index 0.
TEST(NearTables, StretchFactorsAndRankingDivisors)
{
    struct Row { int index; double value; } rows[] = {{0, 1.0}, {62, 1.0}, {63, 1.414}, {64, 1.43}, {80, 1.83}, {100, 3.07},
                                                      {110, 4.83}, {120, 11.5}, {124, 28.65}, {125, 50.0}, {126, 81.85},
                                                      {127, 128.0}, {128, 1.0}, {70, 1.56}};
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so a factor such as 1.414 kept
    // in single precision would fail here.
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(DbStretchFactor(r.index), r.value) << "row " << r.index;
    EXPECT_EQ(DbRankingDivisor(0), 0);
    EXPECT_EQ(DbRankingDivisor(64), 1697);   // 4096 x (1 / cos 45 degrees - 1)
    EXPECT_EQ(DbRankingDivisor(122), 61439);
    EXPECT_EQ(DbRankingDivisor(127), 61439);
    EXPECT_EQ(DbRankingDivisor(128), 0);
}

// One airport in each ring 0..15 along cell row 0, east of the position's cell.
std::vector<Apt> oneAirportPerRing()
{
    std::vector<Apt> a;
    // 0.7 is close to the middle of a 1.40625-degree cell, so airport k falls well inside column k
    // and small rounding cannot move it into another ring.
    for (int k = 0; k <= 15; ++k) a.push_back({"R" + std::to_string(k), 0.7, k * 1.40625 + 0.7});
    return a;
}

TEST(NearRingSearch, RangeSetsTheNumberOfRings)
{
    install(airportsSource(oneAirportPerRing()));
    // The counts follow whole steps of 84 NM: 168 / 84 = 2 searches rings 0 to 2 and finds 3, and
    // 500 / 84 = 5 finds 6. Ring 1 is searched even for range 0, and ring 14 is the last, so R15
    // stays out at 5000.
    struct Case { uint16_t range; size_t found; } cases[] = {{0, 2}, {84, 2}, {167, 2}, {168, 3}, {500, 6}, {1260, 15}, {5000, 15}};
    for (const Case& c : cases) {
        // A maximum of 50 is more than the 16 airports, so the list never fills and the range
        // alone ends the search.
        const std::vector<std::string> ids = nearest(DBR_AIRPORT, 0.7, 0.7, c.range, 50);
        EXPECT_EQ(ids.size(), c.found) << "range " << c.range;
        if (!ids.empty()) {
            EXPECT_EQ(ids.front(), "R0");
        }
    }
}

// Rings are counted in cells, so their order is not the order of distance. F at -5.64 is just
// inside column -5 (-5.64 / 1.40625 = -4.01), while E at 7.0 is still in column 4 (4.98).
TEST(NearRingSearch, ListFilledInARingIsCompletedWithOneMoreRing)
{
    // From (0.7, 0.01): A, B, C in rings 0-2; D in ring 3 (far corner, 7.4 degrees); E in ring 4
    // (7.0 degrees); F in ring 5 but nearer (5.6 degrees) than both.
    install(airportsSource({{"A", 0.7, 0.5}, {"B", 0.7, 1.6}, {"C", 0.7, 3.0}, {"D", 5.6, 5.6}, {"E", 0.7, 7.0}, {"F", 0.7, -5.64}}));
    EXPECT_EQ(nearest(DBR_AIRPORT, 0.7, 0.01, 1260, 4), (std::vector<std::string>{"A", "B", "C", "E"}))
        << "filled in ring 3: ring 4 is searched (E displaces D), ring 5 is not (F stays out)";
    // Rings 0 to 3 give only four airports and E is the fifth. F then comes from ring 5 at 5.6
    // degrees and pushes out D, the farthest at 7.4.
    EXPECT_EQ(nearest(DBR_AIRPORT, 0.7, 0.01, 1260, 5), (std::vector<std::string>{"A", "B", "C", "F", "E"}))
        << "filled in ring 4: ring 5 is searched too";
}

// The switch lies on a cell boundary, 41 x 1.40625 = 57.65625, so 57.0 is in row 40 and 58.0 in
// row 41.
TEST(NearSearch, SortedCellSearchFromFiftySevenPointSixFiveDegrees)
{
    // Airports 18 NM north of 57 degrees and 30 NM north of 58 degrees: the ring search takes
    // what its rings hold, the sorted-cell search only what lies within range.
    install(airportsSource({{"S57", 57.3, 10.0}, {"S58", 58.5, 10.0}}));
    // Only the first entry is compared, because S58 lies in row 41, one ring away from row 40, and
    // can follow S57 in the list.
    EXPECT_EQ(nearest(DBR_AIRPORT, 57.0, 10.0, 10, 5).front(), "S57");
    EXPECT_TRUE(nearest(DBR_AIRPORT, 58.0, 10.0, 10, 5).empty());
    EXPECT_EQ(nearest(DBR_AIRPORT, 58.0, 10.0, 35, 5), (std::vector<std::string>{"S58"}));
}

// Columns 127 and -128 meet at the 180-degree meridian. Latitude 10 takes the pair through the
// ring search, latitude 70 through the sorted-cell search.
TEST(NearSearch, CellsAcrossTheMeridianOfOneEightyAndThePoles)
{
    install(airportsSource({{"EAST", 10.0, 179.0}, {"WEST", 10.0, -179.95}, {"HE", 70.0, 178.0}, {"HW", 70.0, -179.9},
                            {"NP", 90.0, 0.0}, {"NEAR", 89.0, 100.0}, {"SP", -90.0, 0.0}}));
    EXPECT_EQ(nearest(DBR_AIRPORT, 10.0, 179.95, 200, 2), (std::vector<std::string>{"WEST", "EAST"}));
    EXPECT_EQ(nearest(DBR_AIRPORT, 70.0, 179.9, 200, 2), (std::vector<std::string>{"HW", "HE"}));
    // NEAR is on the opposite meridian (-80 + 180 = 100), so the shortest way runs over the pole:
    // 0.5 + 1.0 degrees, or 90 NM, against 30 NM to NP.
    EXPECT_EQ(nearest(DBR_AIRPORT, 89.5, -80.0, 200, 2), (std::vector<std::string>{"NP", "NEAR"}));
    EXPECT_EQ(nearest(DBR_AIRPORT, -89.9, 120.0, 100, 2), (std::vector<std::string>{"SP"}));
}

// Measures every airport in turn and expects the search to return the same ones in the same order.
// The cases lie beyond 57.65625 degrees north or south.
TEST(NearSearch, HighLatitudeSearchMatchesABruteForceSearch)
{
    install(navdbWorldSource(3000, 7));
    std::vector<std::pair<DbKey, std::pair<Semicircle, Semicircle>>> all;
    for (auto [type, key] : navdbRunRecords())
        if (type == DBR_AIRPORT) {
            Semicircle la = 0, lo = 0;
            DbRecordPosition(&key, &la, &lo);
            all.push_back({key, {la, lo}});
        }
    ASSERT_EQ(all.size(), 3000u);
    struct Case { double lat, lon; uint16_t range; } cases[] = {{60.0, 10.0, 400}, {75.0, -179.5, 600}, {-85.0, 40.0, 500}, {89.9, 0.0, 300}, {-62.0, 179.9, 500}};
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, DbKey>> reference;
        for (auto& [key, pos] : all) {
            float nm = 0, b = 0;
            GeoDistBearing(deg(c.lat), deg(c.lon), pos.first, pos.second, nm, b);
            // The reference uses the units of the list, thousandths of a nautical mile cut to an
            // integer, and counts an airport exactly at the range as inside.
            if (nm * 1000.0f <= c.range * 1000.0f) reference.push_back({static_cast<uint32_t>(nm * 1000.0f), key});
        }
        // Pairs sort by distance first and by key where the distances are equal, so the order of
        // equally distant airports is part of what the search must match.
        std::sort(reference.begin(), reference.end());
        const size_t want = std::min<size_t>(reference.size(), 5);
        // Without this a case with no airport in range would pass while comparing nothing.
        ASSERT_GT(want, 0u) << c.lat << "/" << c.lon;
        NearestEntry list[6];
        uint16_t n = 0;
        DbNearest(DBR_AIRPORT, deg(c.lat), deg(c.lon), c.range, 5, list, &n);
        ASSERT_EQ(n, want) << c.lat << "/" << c.lon;
        for (size_t i = 0; i < want; ++i) {
            EXPECT_EQ(list[i].key, reference[i].second) << c.lat << "/" << c.lon << " entry " << i;
            // One unit is 0.001 NM, which covers a different rounding before the cut to an
            // integer.
            EXPECT_NEAR(list[i].distance, reference[i].first, 1.0);
        }
    }
}

TEST(NearFilter, RunwayLimits)
{
    install(R"({"database": {"enabled_mask": 1}, "airports": [
      {"ident": "HARD", "name": "H", "lat": 1, "lon": 1, "runways": [{"first": "09", "second": "27", "length_ft": 5000, "surface": "hard", "lighted": true}]},
      {"ident": "GRVL", "name": "G", "lat": 1, "lon": 1.1, "runways": [{"first": "09", "second": "27", "length_ft": 3000, "surface": "gravel"}]},
      {"ident": "WATR", "name": "W", "lat": 1, "lon": 1.2, "runways": [{"first": "09", "second": "27", "length_ft": 8000, "surface": "water", "lighted": true}]},
      {"ident": "MIX", "name": "M", "lat": 1, "lon": 1.3, "runways": [{"first": "09", "second": "27", "length_ft": 2000, "surface": "turf", "lighted": true},
                                                                    {"first": "18", "second": "36", "length_ft": 6000, "surface": "dirt"}]},
      {"ident": "NONE", "name": "N", "lat": 1, "lon": 1.4}]})");
    // The limits are, in order, the surface (0 hard only, 1 all but water, 2 any), whether lights
    // are required, and the minimum length in feet. One runway must meet all of them: with {1, 1,
    // 4000} MIX fails, because its lit runway has 2000 ft and its 6000 ft one is unlit. An airport
    // without runways passes only with surface 2 and length 0.
    struct Case {
        const char* name;
        RunwayLimits limits;
        const char* accepted;
    } cases[] = {
        {"any", {2, 0, 0}, "HARD GRVL WATR MIX NONE"},
        {"hard only", {0, 0, 0}, "HARD"},
        {"no water", {1, 0, 0}, "HARD GRVL MIX"},
        {"lighted (a runwayless airport has nothing to light)", {2, 1, 0}, "HARD WATR MIX NONE"},
        {"4000 ft", {2, 0, 4000}, "HARD WATR MIX"},
        {"lighted, no water, 4000 ft on one runway", {1, 1, 4000}, "HARD"},
        {"a runwayless airport fails any minimum length", {2, 0, 500}, "HARD GRVL WATR MIX"},
    };
    for (const Case& c : cases) {
        // Has to come after install(), which sets the limits back to accept everything.
        DbNearSetRunwayLimits(c.limits);
        std::string got;
        for (const char* id : {"HARD", "GRVL", "WATR", "MIX", "NONE"}) {
            const DbKey key = navdbFindRecord(DBR_AIRPORT, id);
            ASSERT_NE(key, 0u) << id;
            if (DbNearTypeFilter(&key, DBR_AIRPORT, 0)) got += (got.empty() ? "" : " ") + std::string(id);
        }
        EXPECT_EQ(got, c.accepted) << c.name;
    }
    // All five airports lie within 24 NM of the position, so it is the limits and not the range of
    // 50 that leave HARD alone.
    DbNearSetRunwayLimits({0, 0, 0});
    EXPECT_EQ(nearest(DBR_AIRPORT, 1.0, 1.0, 50, 10), (std::vector<std::string>{"HARD"})) << "the search applies the limits";
}

TEST(NearSearch, UnavailableDatabaseFindsNothing)
{
    install(airportsSource({{"A", 1, 1}}));
    // Set after the install. The airport is exactly at the first position, so an empty list there
    // comes from this flag.
    g_dbUnavailable = 1;
    EXPECT_TRUE(nearest(DBR_AIRPORT, 1, 1, 100, 5).empty());
    EXPECT_TRUE(nearest(DBR_AIRPORT, 70, 1, 100, 5).empty());
}

// Airspaces over several cells, type-8 records and stations for the combined searches.
const char* kAirspaceSource = R"({"database": {"enabled_mask": 1},
  "vors": [{"ident": "VOA", "name": "ALPHA", "freq": 113.0, "lat": 47.0, "lon": -122.0},
           {"ident": "VOB", "name": "BRAVO", "freq": 114.0, "lat": 47.5, "lon": -121.0}],
  "intersections": [{"ident": "FIXA", "lat": 47.2, "lon": -122.2}],
  "airway_display": ["vor:VOA", "int:FIXA"],
  "airspaces": [
    {"name": "BIG", "class": 3, "ceiling": {"kind": "msl", "value": 100}, "floor": {"kind": "sfc"},
     "polygon": [[45.0, -125.0], [49.0, -125.0], [49.0, -119.0], [45.0, -119.0]]},
    {"name": "SMALL", "class": 2, "ceiling": {"kind": "msl", "value": 40}, "floor": {"kind": "sfc"},
     "circle": {"lat": 47.1, "lon": -122.1, "radius_nm": 5}}],
  "airports": [{"ident": "KAAA", "name": "A", "lat": 47.1, "lon": -122.1}]})";

// The search works in steps: state starts at 0, and the same state, counters and arrays are passed
// again until it reaches 2. BIG spans several cells and must still give one result.
TEST(NearAirspace, EachAirspaceIsListedOnceAcrossItsCells)
{
    install(kAirspaceSource);
    std::vector<NearestEntry> cells(kNearAirspaceCells + 1);
    AirspaceEntry results[31]{};
    int16_t state = 0, found = 0, position = 0;
    uint16_t cellCount = 0, count = 0;
    int steps = 0;
    do {
        // The limit of 100 steps turns a search that never finishes into a failed assertion
        // instead of an endless loop.
        DbNearestAirspace(deg(47.1), deg(-122.1), 3000, 1, 120, 900, &state, &found, &cellCount, &position, cells.data(), results, 30, &count);
    } while (state != 2 && ++steps < 100);
    ASSERT_EQ(state, 2);
    EXPECT_GT(cellCount, 4) << "the big airspace spans many cells";
    ASSERT_EQ(count, 2);
    std::set<int16_t> numbers{results[0].index, results[1].index};
    EXPECT_EQ(numbers, (std::set<int16_t>{0, 1}));
    // The index in a result is the airspace number from which DbAirspaceKey forms the same key.
    for (uint16_t i = 0; i < count; ++i) EXPECT_EQ(results[i].key, DbAirspaceKey(static_cast<uint32_t>(results[i].index)));

    g_dbUnavailable = 1;
    // State and count still hold 2 from the finished search, so the zeros checked below must be
    // written by this call.
    DbNearestAirspace(deg(47.1), deg(-122.1), 3000, 1, 120, 900, &state, &found, &cellCount, &position, cells.data(), results, 30, &count);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(count, 0);
}

// One call fills all the lists, and slot t of limits, copy and counts belongs to list t. List 2
// holds the airports and list 3 the VORs.
TEST(NearAllTypes, FillsEveryListWithinItsLimit)
{
    install(kAirspaceSource);
    auto lists = std::make_unique<NearbyResult>();
    const uint16_t limits[8] = {5, 5, 5, 1, 5, 5, 5, 5};
    uint16_t copy[8]{}, counts[8]{};
    DbNearAllTypes(deg(47.1), deg(-122.1), 100, limits, lists.get(), copy, counts);
    EXPECT_EQ(counts[0], 0) << "no user waypoints";
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
    // VOB is about 51 NM away and so within the range of 100. Only the limit keeps it out.
    EXPECT_EQ(counts[3], 1) << "the VOR list is limited to one";
    EXPECT_EQ(counts[6], 2) << "each airspace once";
    EXPECT_EQ(counts[7], 2);
    for (int t = 1; t < 8; ++t) EXPECT_EQ(copy[t], counts[t]);
    const DbKey vor = navdbFindRecord(DBR_VOR, "VOA"), fix = navdbFindRecord(DBR_INTERSECTION, "FIXA");
    // Despite its name this looks in list 7, the records named under "airway_display". VOA and
    // FIXA are there and VOB is not.
    EXPECT_EQ(DbNearFindAirspace(lists.get(), counts[7], vor), 1);
    EXPECT_EQ(DbNearFindAirspace(lists.get(), counts[7], fix), 1);
    EXPECT_EQ(DbNearFindAirspace(lists.get(), counts[7], navdbFindRecord(DBR_VOR, "VOB")), 0);
    EXPECT_EQ(DbNearListHas(lists.get(), counts, 2, navdbFindRecord(DBR_AIRPORT, "KAAA")), 1);
    EXPECT_EQ(DbNearListHas(lists.get(), counts, 1, navdbFindRecord(DBR_AIRPORT, "KAAA")), 0);
    // There are eight lists, so number 9 must give 0 without an entry being read for it.
    EXPECT_EQ(DbNearListHas(lists.get(), counts, 9, 0), 0);
}

// Tuned stations: two DME stations share 110.30 MHz, one on 110.50 gives no distance without an
// identifier; two VORs on 113.00 MHz with east and west declinations.
class TunedStations : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(InitCommonData(), 1);
        install(R"({"database": {"enabled_mask": 1},
          "vors": [{"ident": "TVA", "name": "A", "freq": 113.0, "lat": 47.1, "lon": -122.0, "declination": {"kind": "E", "tenths": 150}},
                   {"ident": "TVB", "name": "B", "freq": 113.0, "lat": 47.2, "lon": -122.0, "declination": {"kind": "W", "tenths": 75}}],
          "stations": [{"ident": "TSA", "freq": 110.3, "lat": 47.5, "lon": -122.0},
                       {"ident": "TSB", "freq": 110.3, "lat": 46.0, "lon": -122.0},
                       {"ident": "TSC", "freq": 110.5, "lat": 47.25, "lon": -122.0, "needs_ident": true}]})");
        // Static records outlive a test: no fix of an earlier test may be found shared.
        std::memset(&working_, 0, sizeof working_);
        std::memset(&shared_, 0, sizeof shared_);
        // Common data has to be initialised before the GPS record is registered in it.
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &working_, &shared_, sizeof(GpsData), 0), 1);
        DbNearInit();
    }
    // Moves the aircraft: the fields go into the working record and UpdateCommonData makes them
    // available to the searches. Until the first call the lookups report that they have no
    // position.
    void fix(double lat, double lon)
    {
        working_.fixValid = 1;
        working_.latitude = deg(lat);
        working_.longitude = deg(lon);
        ASSERT_EQ(UpdateCommonData(CDTS_GPS), 1);
    }
    // Static storage keeps the registered addresses valid after a fixture object is gone, and it
    // is also why SetUp has to clear both records.
    static inline GpsData working_, shared_;
};

// Frequencies are in hundredths of a MHz and results in whole degrees, so 150 tenths east gives
// -15 and 75 tenths west gives 7, with the half dropped. 1000 means that no declination was found.
TEST_F(TunedStations, VorDeclinationOfTheTunedIdentifier)
{
    EXPECT_EQ(DbTunedVorDecl(11300, "TVA "), 1000) << "no GPS position yet";
    fix(47.0, -122.0);
    EXPECT_EQ(DbTunedVorDecl(11300, "TVA "), -15) << "east is negative";
    EXPECT_EQ(DbTunedVorDecl(11300, "TVB "), 7);
    EXPECT_EQ(DbTunedVorDecl(11300, "XXX "), 1000);
    EXPECT_EQ(DbTunedVorDecl(11350, "TVA "), 1000) << "another frequency";
}

// The NAV receiver's record keeps an identifier shorter than its field NUL-padded ("SEA" and
// NULs), the database blank-padded: both name the same station.
TEST_F(TunedStations, AnIdentifierEndingInNulsMatchesItsBlankPaddedRecord)
{
    fix(47.0, -122.0);
    const char tva[4] = {'T', 'V', 'A', '\0'}, tvb[4] = {'T', 'V', 'B', '\0'}, tsb[4] = {'T', 'S', 'B', '\0'};
    const char tv[4] = {'T', 'V', '\0', 'A'};   // what follows the first NUL is padding too
    EXPECT_EQ(DbTunedVorDecl(11300, tva), -15);
    EXPECT_EQ(DbTunedVorDecl(11300, tvb), 7);
    // Cut at its first NUL this is "TV", which must not match TVA or TVB as a prefix.
    EXPECT_EQ(DbTunedVorDecl(11300, tv), 1000);
    EXPECT_NEAR(DbTunedStationRange(11030, tsb, 1, 0), 600, 2) << "of two stations on the channel, TSB";
}

TEST_F(TunedStations, StationRangeByFrequencyAndIdentifier)
{
    EXPECT_EQ(DbTunedStationRange(11030, "TSA ", 1, 0), -1) << "no GPS position yet";
    fix(47.0, -122.0);
    // The third argument tells whether an identifier is given. With 0 the frequency alone would
    // have to pick the station, and 110.30 has two.
    EXPECT_EQ(DbTunedStationRange(11030, "    ", 0, 0), -1) << "two stations and no identifier";
    // From 47.0 to 47.5 is half a degree of latitude, 30 NM. The tolerance of 2 is 0.2 NM.
    EXPECT_NEAR(DbTunedStationRange(11030, "TSA ", 1, 0), 300, 2) << "30 NM in tenths";
    EXPECT_NEAR(DbTunedStationRange(11030, "TSB ", 1, 1), 600, 2);
    fix(47.25, -122.0);
    // TSA is now a quarter of a degree away, 15 NM, so a range kept from the earlier call would
    // still read 300 and fail.
    EXPECT_NEAR(DbTunedStationRange(11030, "TSA ", 1, 0), 150, 2) << "the cached station, measured from the new position";
    EXPECT_EQ(DbTunedStationRange(11050, "    ", 0, 0), -1) << "this station gives no distance without an identifier";
    // The position is that of TSC itself, so 0 is a true range here and -1 has to stand for no
    // range.
    EXPECT_NEAR(DbTunedStationRange(11050, "TSC ", 1, 0), 0, 2);
    EXPECT_EQ(DbTunedStationRange(11070, "TSC ", 1, 0), -1) << "nothing on this frequency";
    // Apart from the radio number this is the request that succeeded above, so the number alone
    // makes it fail.
    EXPECT_EQ(DbTunedStationRange(11030, "TSA ", 1, 2), -1) << "radios 0 and 1 only";
}

}  // namespace
