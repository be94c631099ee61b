// The "AIRSPACE" service: airway lists built from nearby results over generated images, the grid
// altitude lookups and publication, and the map clients' cache rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AIRSPACE.h"
#include "cdts.h"
#include "db_unpk.h"
#include "exec_fixture.h"
#include "geo.h"
#include "gps.h"
#include "kernel.h"
#include "navdb_image.h"
#include "os.h"

namespace {

// Left open on purpose: the caller appends further members and the closing brace.
constexpr char kHead[] = R"({"database": {"enabled_mask": 1},)";

// std::to_string writes six decimals, so 45.5 becomes 45.500000. The identifier goes into the JSON
// unescaped and must not contain quotes or backslashes.
std::string vor(const char* id, double lat, double lon)
{
    return std::string(R"({"ident": ")") + id + R"(", "name": "X", "freq": 113.0, "lat": )" + std::to_string(lat) +
           ", \"lon\": " + std::to_string(lon) + "}";
}

std::string fix(const std::string& id, double lat, double lon)
{
    return R"({"ident": ")" + id + R"(", "lat": )" + std::to_string(lat) + ", \"lon\": " + std::to_string(lon) + "}";
}

// Points are given as "vor:AAA" or "int:WEST1", in the order in which the airway runs. The class
// decides which list the airway's segments go to.
std::string airway(const char* name, int cls, const std::vector<std::string>& points, int altitude = 60)
{
    std::string s = std::string(R"({"name": ")") + name + R"(", "class": )" + std::to_string(cls) +
                    R"(, "altitude": {"kind": "msl", "value": )" + std::to_string(altitude) + R"(}, "points": [)";
    for (size_t i = 0; i < points.size(); ++i) s += (i ? ", \"" : "\"") + points[i] + "\"";
    return s + "]}";
}

std::string join(const std::vector<std::string>& items)
{
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
    return s;
}

// extra is pasted in after the closing bracket of the airways, so a non-empty value has to begin
// with a comma.
std::string source(const std::vector<std::string>& vors, const std::vector<std::string>& fixes, const std::vector<std::string>& airways,
                   const std::string& extra = "")
{
    return std::string(kHead) + R"("vors": [)" + join(vors) + R"(], "intersections": [)" + join(fixes) + R"(], "airways": [)" +
           join(airways) + "]" + extra + "}";
}

// Takes the place of a nearby search: the tests choose exactly which records count as near. Keys
// are looked up in the installed image, so install() has to come first, and counts must go to the
// builder together with result, as it holds the fill of each list.
struct Nearby {
    std::unique_ptr<NearbyResult> result = std::make_unique<NearbyResult>();
    uint16_t counts[kNearbyLists] = {};
    void add(uint32_t list, uint16_t type, const char* ident)
    {
        const DbKey key = navdbFindRecord(type, ident);
        ASSERT_NE(key, 0u) << ident;
        Semicircle lat, lon;
        DbRecordPosition(&key, &lat, &lon);
        result->list[list][counts[list]++] = {key, 0, lat, lon};
    }
};

// A point's key is an offset into the image. The key of the waypoint it refers to is stored as
// four little-endian bytes at a fixed distance from it.
DbKey waypointOfPoint(DbKey point)
{
    uint8_t b[4] = {};
    DbReadAt(b, point + kDbAwyWaypointOff, 4);
    return readLe32(b);
}

std::string identOfPoint(DbKey point)
{
    // Key 0 stands for no point, which is what the last point of an airway has as its next one. It
    // prints as "-", as in "BBB>- 3".
    if (point == 0) return "-";
    DbKey w = waypointOfPoint(point);
    char id[7];
    DbRecordIdentOnly(&w, id);
    std::string s(id);
    return s.substr(0, s.find(' '));
}

// "IDENT>NEXT run links[m]" for every segment of a list, in list order.
std::vector<std::string> describe(const AirwayListImage& image, uint32_t list)
{
    std::vector<std::string> out;
    // Lists are numbered from 1 but their counts are indexed from 0, hence list - 1 below. In the
    // text a run of 1 is a start, 2 a continuation and 3 an end, so "AAA>BBB 1 links1" starts a
    // run at AAA and has one other airway linked to it.
    const AirwaySegment* l = AirwayList(&image, list);
    for (uint16_t i = 0; i < image.count[list - 1]; ++i) {
        std::string s = identOfPoint(l[i].point) + ">" + identOfPoint(l[i].nextPoint) + " " + std::to_string(AirwayRunOf(l[i]));
        if (AirwayLinkCount(l[i])) s += " links" + std::to_string(AirwayLinkCount(l[i]));
        if (l[i].flags & kAwySegMerged) s += " m";
        out.push_back(s);
    }
    return out;
}

// Installs a generated image and keeps its bytes, from which a test can make a damaged copy with
// the same layout. The output image starts zeroed, as make_unique value-initialises it.
struct AirwayLists : ::testing::Test {
    std::unique_ptr<AirwayListImage> image = std::make_unique<AirwayListImage>();
    std::vector<uint8_t> bytes;
    void install(const std::string& src)
    {
        std::string error;
        bytes = navdbBuildImage(src, &error, nullptr, false);
        ASSERT_FALSE(bytes.empty()) << error;
        navdbInstall(bytes);
    }
};

// Only the two VORs are near, yet WEST1 and EAST1 appear, because the neighbours of a near point
// are added with it. V1 comes first and keeps the leg with a link. V2's segment over the same leg
// is marked merged but stays in the list, so that its run still leads from one end to the other.
TEST_F(AirwayLists, ASharedVorToVorLegIsDrawnOnceWithOneLink)
{
    struct Case {
        const char* name;
        std::vector<std::string> second;   // the other airway over the leg AAA-BBB
        std::vector<std::string> expected;
    } cases[] = {
        {"same direction", {"int:WEST1", "vor:AAA", "vor:BBB", "int:EAST1"},
         {"AAA>BBB 1 links1", "BBB>- 3", "WEST1>AAA 1", "AAA>BBB 2 m", "BBB>EAST1 2", "EAST1>- 3"}},
        {"opposite direction", {"int:EAST1", "vor:BBB", "vor:AAA", "int:WEST1"},
         {"AAA>BBB 1 links1", "BBB>- 3", "EAST1>BBB 1", "BBB>AAA 2 m", "AAA>WEST1 2", "WEST1>- 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(source({vor("AAA", 45.0, -120.0), vor("BBB", 45.5, -120.0)}, {fix("WEST1", 45.0, -120.5), fix("EAST1", 45.5, -119.5)},
                       {airway("V1", 1, {"vor:AAA", "vor:BBB"}), airway("V2", 1, c.second)}));
        Nearby n;
        n.add(NEARBY_VOR, DBR_VOR, "AAA");
        n.add(NEARBY_VOR, DBR_VOR, "BBB");
        AirspaceBuildAirwayList(n.result.get(), n.counts, image.get());
        EXPECT_EQ(describe(*image, 1), c.expected);
        EXPECT_EQ(image->count[1] + image->count[2], 0);
        const AirwaySegment& drawn = image->list1[0];
        // The first letter of the case name selects the expectation, so the names must keep their
        // 's' and 'o'. When V2 runs the other way, its segment for this leg starts at BBB.
        EXPECT_EQ(identOfPoint(drawn.links[0]), c.name[0] == 's' ? "AAA" : "BBB") << "the link is the other airway's point";
        EXPECT_NEAR(drawn.latitude, 45.0, 1e-4);
        EXPECT_NEAR(drawn.longitude, -120.0, 1e-4);
    }
}

TEST_F(AirwayLists, PointsBetweenTwoNearbyFixesAreAddedUpToTwelve)
{
    // CCC to DDD has three points between its VORs, at longitudes -120.75, -120.5 and -120.25. EEE
    // to FFF has thirteen, one more than is filled in; the last lies at -121 + 13 * 0.07 =
    // -120.09, still west of FFF. V9 is of class 1 and V8 of class 2, so that each ends up in a
    // list of its own.
    std::vector<std::string> fixes, shortWay = {"vor:CCC"}, longWay = {"vor:EEE"};
    for (int i = 1; i <= 3; ++i) {
        fixes.push_back(fix("G" + std::to_string(i), 44.0, -121.0 + 0.25 * i));
        shortWay.push_back("int:G" + std::to_string(i));
    }
    for (int i = 1; i <= 13; ++i) {
        fixes.push_back(fix("L" + std::to_string(i), 43.0, -121.0 + 0.07 * i));
        longWay.push_back("int:L" + std::to_string(i));
    }
    shortWay.push_back("vor:DDD");
    longWay.push_back("vor:FFF");
    install(source({vor("CCC", 44.0, -121.0), vor("DDD", 44.0, -120.0), vor("EEE", 43.0, -121.0), vor("FFF", 43.0, -120.0)}, fixes,
                   {airway("V9", 1, shortWay), airway("V8", 2, longWay, 80)}));
    Nearby n;
    for (const char* id : {"CCC", "DDD", "EEE", "FFF"}) n.add(NEARBY_VOR, DBR_VOR, id);
    AirspaceBuildAirwayList(n.result.get(), n.counts, image.get());
    EXPECT_EQ(describe(*image, 1), (std::vector<std::string>{"CCC>G1 1", "G1>G2 2", "G2>G3 2", "G3>DDD 2", "DDD>- 3"}))
        << "three points between: all added as continuations";
    // L1 ends its run but still names L2 as its next point. The points L2 to L12 are left out, and
    // a new run starts at L13.
    EXPECT_EQ(describe(*image, 2), (std::vector<std::string>{"EEE>L1 1", "L1>L2 3", "L13>FFF 1", "FFF>- 3"}))
        << "thirteen between: only the next point, as a run end (and the previous one as a start)";
    // Labels: the first segment after a run start shows the minimum altitude once.
    EXPECT_FALSE(image->list1[0].flags & kAwySegLabel) << "a run start takes no label";
    EXPECT_TRUE(image->list1[1].flags & kAwySegLabel);
    EXPECT_FALSE(image->list1[2].flags & kAwySegLabel) << "the same altitude is not labelled twice";
}

// The class of each airway is also the number of its list. Q3 has no near point of its own: it
// gets into list 3 only through the display record that names WEST1, and BBB follows as the
// neighbour of that point.
TEST_F(AirwayLists, ClassesGoToTheirListsAndDisplayRecordsAddTheirWaypoints)
{
    install(source({vor("AAA", 45.0, -120.0), vor("BBB", 45.5, -120.0)}, {fix("WEST1", 45.0, -120.5), fix("EAST1", 45.5, -119.5)},
                   {airway("V1", 1, {"vor:AAA", "vor:BBB"}), airway("J2", 2, {"vor:AAA", "int:EAST1"}),
                    airway("Q3", 3, {"int:WEST1", "vor:BBB"})},
                   R"(, "airway_display": ["int:WEST1", "int:WEST1", "vor:AAA"])"));
    Nearby n;
    n.add(NEARBY_VOR, DBR_VOR, "AAA");
    for (int i = 0; i < 3; ++i) {
        // Display records are found by index instead of identifier, so Nearby::add cannot be used
        // for them. Their positions are left at 0.
        const DbKey key = navdbFindRecord(DBR_AIRWAY_DISPLAY, nullptr, i);
        ASSERT_NE(key, 0u);
        n.result->list[NEARBY_AIRWAY_DISPLAY][n.counts[NEARBY_AIRWAY_DISPLAY]++] = {key, 0, 0, 0};
    }
    AirspaceBuildAirwayList(n.result.get(), n.counts, image.get());
    EXPECT_EQ(describe(*image, 1), (std::vector<std::string>{"AAA>BBB 1", "BBB>- 3"}));
    EXPECT_EQ(describe(*image, 2), (std::vector<std::string>{"AAA>EAST1 1", "EAST1>- 3"}));
    EXPECT_EQ(describe(*image, 3), (std::vector<std::string>{"WEST1>BBB 1", "BBB>- 3"}))
        << "WEST1 once although named twice; AAA is already in the VOR list";
}

TEST_F(AirwayLists, FullListsEndTheRunAndDamagedTailsAddNothing)
{
    install(source({vor("AAA", 45.0, -120.0), vor("BBB", 45.5, -120.0)}, {fix("WEST1", 45.0, -120.5)},
                   {airway("V1", 1, {"int:WEST1", "vor:AAA", "vor:BBB"})}));
    const DbKey aaa = navdbFindRecord(DBR_VOR, "AAA");
    Nearby n;
    n.add(NEARBY_VOR, DBR_VOR, "AAA");
    // Only the count is raised; the entries before the last one stay empty. AAA takes the last
    // place, and its neighbours WEST1 and BBB find none.
    image->count[0] = kAirwayListCapacity[0] - 1;   // room for one more segment
    AirspaceAddTypeSegments(n.result.get(), n.counts, NEARBY_VOR, image.get());
    ASSERT_EQ(image->count[0], kAirwayListCapacity[0]);
    const uint32_t last = kAirwayListCapacity[0] - 1;
    EXPECT_EQ(DbAirwayMarkSegment(1, last, kAirwayListCapacity[0], image.get()), last);
    EXPECT_EQ(AirwayRunOf(image->list1[last]), AWY_RUN_END) << "neither neighbour fits: the segment ends its run";
    EXPECT_EQ(DbAirwayAddFromRef(image->list1[last].reference, 1, AWY_RUN_END, image.get()), 0) << "full";

    // A tail whose count does not match its length, or references outside the image, adds nothing.
    std::vector<uint8_t> damaged = bytes;
    DbRecordHeader h{};
    DbReadAt(&h, aaa, sizeof h);
    // The record ends with its airway tail, here a count byte and one reference of four bytes,
    // which makes five. With the count changed to 2 the tail would need 1 + 2 * 4 = 9 bytes, so it
    // no longer agrees with the record's length.
    const uint32_t tailAt = aaa + DbHeaderLength(h) - 5;
    damaged[tailAt] = 2;
    DbSetImage(damaged.data(), damaged.size());   // the same layout, a damaged tail
    // Emptied first, so that a count of 0 afterwards shows that nothing was added.
    image->count[0] = 0;
    AirspaceAddTypeSegments(n.result.get(), n.counts, NEARBY_VOR, image.get());
    EXPECT_EQ(image->count[0], 0);
    // The count is right again, so the reference itself, far beyond the end of the image, is now
    // what has to be refused.
    damaged[tailAt] = 1;
    writeLe32(&damaged[tailAt + 1], 0xFFFFFFF0u);
    DbSetImage(damaged.data(), damaged.size());
    AirspaceBuildAirwayList(n.result.get(), n.counts, image.get());
    EXPECT_EQ(image->count[0], 0);
}

TEST_F(AirwayLists, TheSampleDatabaseDrawsTheSharedOlympiaSeattleLegOnce)
{
    std::ifstream in(std::string(QOR_BINARY_DIR) + "/sim/Database/PNW.bin", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << "the build writes the sample image";
    navdbInstall(bytes);
    const DbKey sea = navdbFindRecord(DBR_VOR, "SEA");
    VorInfo info{};
    DbKey k = sea;
    VorUnpk(&k, &info, 1);
    ASSERT_EQ(info.airwayRefsPresent, 1u);
    uint8_t freq[2] = {};
    DbReadAt(freq, sea + kDbVorFreqOff, 2);
    uint8_t count = 0;
    // The top four bits of the frequency word hold the length of the name, and the count of
    // airways is the byte right after the name: a length of 7 puts it at kDbVorNameOff + 7.
    DbReadAt(&count, sea + kDbVorNameOff + (readLe16(freq) >> 12), 1);
    EXPECT_EQ(count, 7) << "SEA lies on seven airways";

    Nearby n;
    n.add(NEARBY_VOR, DBR_VOR, "SEA");
    n.add(NEARBY_VOR, DBR_VOR, "OLM");
    AirspaceBuildAirwayList(n.result.get(), n.counts, image.get());
    int drawn = 0;
    for (const std::string& s : describe(*image, 1)) {
        // Either direction counts as the leg. Merged segments are skipped, so of the three airways
        // that share it exactly one may remain, carrying links to the other two.
        if (s.rfind("OLM>SEA", 0) != 0 && s.rfind("SEA>OLM", 0) != 0) continue;
        if (s.find(" m") != std::string::npos) continue;
        ++drawn;
        EXPECT_NE(s.find("links2"), std::string::npos) << s << ": V4 with V165 (same way) and V287 (the other way)";
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_GT(image->count[1], 0) << "high airways";
    EXPECT_GT(image->count[2], 0) << "airways of both classes";
}

// ---- grid altitude ------------------------------------------------------------------------------

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

// Values are given in feet and looked up in hundreds, so 2500 reads as 25. A position is floored
// to its whole degree, also below zero: -17.5 belongs to -18, the third value of the row from -20,
// and gives 40, while -33.5 belongs to the row at -34. A degree outside the values of an existing
// row gives 10; where there is no row, or the value is 0, the result is 255.
TEST(GridAltitude, RowsOfEveryShape)
{
    const std::string src = std::string(kHead) + R"("grid": [
        {"lat": 47, "lon_from": -123, "values": [2500, 6100]},
        {"lat": 47, "lon_from": -20, "values": [3000, 0, 4000]},
        {"lat": 48, "lon_from": -110, "values": []},
        {"lat": -34, "lon_from": 10, "values": [1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100]},
        {"lat": 60, "lon_from": 150, "values": [5000]}]})";
    std::string error;
    const std::vector<uint8_t> image = navdbBuildImage(src, &error, nullptr, false);
    ASSERT_FALSE(image.empty()) << error;
    navdbInstall(image);
    const DbSection grid = DbSectionOf(DBS_GRID_ALT);
    // Each row takes four bytes here, even the one that has no values.
    ASSERT_EQ(grid.length, 5u * 4);
    struct Case {
        const char* name;
        double lat, lon;
        uint16_t expected;
    } cases[] = {
        {"first value", 47.5, -122.5, 25},
        {"second value", 47.01, -121.99, 61},
        {"beyond the row's values", 47.5, -121.0, 10},
        {"before the row's first degree", 47.5, -124.5, 10},
        {"no row for the latitude", 46.5, -122.5, 255},
        {"no row for the band", 47.5, -100.0, 255},
        {"a value of 0 is none", 47.5, -18.5, 255},
        {"west of 0: degree -18 in band -1", 47.2, -17.5, 40},
        {"a row without values", 48.5, -109.5, 10},
        {"southern latitude", -33.5, 19.5, 21},
        {"southern latitude beyond", -33.5, 20.5, 10},
        {"last row, padded", 60.5, 150.5, 50},
        {"last row, padding", 60.5, 151.5, 255},
    };
    for (const Case& c : cases) {
        uint16_t out = 0;
        // The lookup gives its answer twice, as the return value and through out, and both have to
        // agree.
        EXPECT_EQ(DbGridAltAt(sc(c.lat), sc(c.lon), &out, grid), c.expected) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    uint16_t out = 0;
    EXPECT_EQ(DbGridAltAt(sc(47.5), sc(-122.5), &out, DbSection{}), 255) << "no section";

    int16_t maximum = 0;
    // The track crosses degrees -123 and -122 of the row at 47, with 25 and 61, and ends in -121,
    // which lies beyond the values and counts as 10. The highest is 61. It keeps to the middle of
    // the row, 30 NM from the latitudes on either side.
    DbGridAltAlongTrack(sc(47.5), sc(-122.9), sc(47.5), sc(-121.5), &maximum, grid);
    EXPECT_EQ(maximum, 61) << "the highest value within 5 NM of a track along a parallel";
    maximum = 0;
    // Going south the track leaves the row at 47 for latitude 46, which has no row. The 255 of
    // that stretch is higher than the 25 before it and so becomes the result.
    DbGridAltAlongTrack(sc(47.5), sc(-122.9), sc(46.2), sc(-122.9), &maximum, grid);
    EXPECT_EQ(maximum, 255) << "a stretch without grid altitude, along a meridian";
}

TEST(GridAltitude, TheGeneratorRefusesRowsItCannotStore)
{
    // In turn: a second row at 47 from -121, a degree for which the first row already answers; a
    // latitude that is not a whole degree; a second value that would lie at 180; and 25600 feet,
    // which is 256 hundreds and too much for a byte. Each must give an empty image and an error
    // that names the grid row.
    for (const char* grid : {R"([{"lat": 47, "lon_from": -123, "values": [100]}, {"lat": 47, "lon_from": -121, "values": [200]}])",
                             R"([{"lat": 47.5, "lon_from": -123, "values": [100]}])", R"([{"lat": 47, "lon_from": 179, "values": [100, 200]}])",
                             R"([{"lat": 47, "lon_from": -123, "values": [25600]}])"}) {
        std::string error;
        EXPECT_TRUE(navdbBuildImage(std::string(kHead) + R"("grid": )" + grid + "}", &error, nullptr, false).empty()) << grid;
        EXPECT_NE(error.find("grid row"), std::string::npos) << error;
    }
}

// Runs the service without its thread: tests call AirspaceTask or AirspaceGridAltUpdate
// themselves, which fixes when work is done. The GPS item is registered before AirspaceInit.
struct AirspaceService : ExecTest {
    GpsData gps{};
    GpsData gpsShared{};
    std::vector<uint8_t> image;
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        AirspaceInit();   // its thread waits for a clock that never moves here
    }
    void install(const std::string& src)
    {
        std::string error;
        image = navdbBuildImage(src, &error, nullptr, false);
        ASSERT_FALSE(image.empty()) << error;
        navdbInstall(image);
    }
    // Empties the queue without waiting and counts the build requests in it. Each call therefore
    // also resets the count for the next check, and words of other kinds are dropped.
    int queued()
    {
        int n = 0;
        QueueWord w = 0;
        while (osQueueReceive(QUEUE_AIRSPACE, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) n += w == kAirspaceBuildRequest;
        return n;
    }
};

TEST_F(AirspaceService, GridAltitudeIsPublishedInFeetAndMetres)
{
    install(std::string(kHead) + R"("grid": [{"lat": 47, "lon_from": -123, "values": [2500]}, {"lat": 50, "lon_from": 0, "values": [100]}]})");
    AirspaceTask();   // first run: subscriptions and the item
    GridAltitude seen{};
    // Possible only after the task's first run, which registers the item.
    ASSERT_EQ(SubscribeCommonData(CDTS_GRID_ALTITUDE, CDTS_DEST_NAVMAP, &seen), 1);
    struct Case {
        const char* name;
        int32_t fix;
        double lat, lon;
        uint32_t valid;
        float feet;
    } cases[] = {
        {"25 hundreds", 1, 47.5, -122.5, 1, 2500.0f},
        {"beyond the row", 1, 47.5, -121.5, 1, 1000.0f},
        {"no row", 1, 10.0, 10.0, 0, 25500.0f},
        {"no fix", 0, 47.5, -122.5, 0, 0.0f},
    };
    // With no row the lookup gives 255, published as 25500 feet but marked as not valid. The
    // altitudes are compared for valid cases only, so the feet given for the last two rows are not
    // checked.
    for (const Case& c : cases) {
        gps.fixValid = c.fix;
        gps.latitude = sc(c.lat);
        gps.longitude = sc(c.lon);
        UpdateCommonData(CDTS_GPS);
        AirspaceGridAltUpdate();
        ASSERT_EQ(GetCommonData(CDTS_GRID_ALTITUDE, CDTS_DEST_NAVMAP), 1) << c.name;
        EXPECT_EQ(seen.valid, c.valid) << c.name;
        if (c.valid) {
            EXPECT_FLOAT_EQ(seen.feet, c.feet) << c.name;
            EXPECT_NEAR(seen.metres, c.feet * 0.3048f, 0.01f) << c.name;
        }
    }
    // Follows the case without a fix, so it also shows that the altitude comes back: 2500 * 0.3048
    // = 762.
    gps.fixValid = 1;
    gps.latitude = sc(47.5);
    gps.longitude = sc(-122.5);
    UpdateCommonData(CDTS_GPS);
    AirspaceGridAltUpdate();
    GetCommonData(CDTS_GRID_ALTITUDE, CDTS_DEST_NAVMAP);
    EXPECT_FLOAT_EQ(seen.metres, 762.0f);
}

TEST_F(AirspaceService, CachesServeNearbyPositionsUntilTheTaskRuns)
{
    install(source({vor("AAA", 45.0, -120.0), vor("BBB", 45.5, -120.0)}, {}, {airway("V1", 1, {"vor:AAA", "vor:BBB"})}));
    auto result = std::make_unique<NearbyResult>();
    uint16_t counts[kNearbyLists];
    int32_t redone = 0, changed = 0;
    // Whether a call searched: with the database unavailable a search finds nothing.
    auto call = [&](uint32_t client, double lat, double lon) {
        // Filled with a value no search gives, so that a count which the call left untouched
        // cannot pass for a result.
        std::fill(counts, counts + kNearbyLists, 0xFFFF);
        AirspaceNearbyCached(sc(lat), sc(lon), client, result.get(), counts, 60.0f, &redone, &changed);
        return counts[NEARBY_VOR];
    };
    EXPECT_EQ(call(0, 45.1, -120.0), 2);
    EXPECT_EQ(redone, 1);
    EXPECT_EQ(changed, 1) << "client 0 follows no client";
    EXPECT_EQ(queued(), 1) << "a new search asks for a build";
    // From here on the count tells where a result came from: 2 can only be the cache, while a new
    // search would give 0. The next position is 0.7 degree north and 0.5 degree west, about 47 NM
    // from the cached one.
    g_dbUnavailable = 1;
    EXPECT_EQ(call(0, 45.8, -120.5), 2) << "within 100 NM: the cache";
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(call(0, 47.0, -120.0), 0) << "115 NM away: searched";
    g_dbUnavailable = 0;
    // The search before this one left an empty result in the cache. It has to be filled again
    // while the database is available, or the 0 after the task's run would prove nothing.
    call(0, 45.1, -120.0);
    AirspaceTask();
    g_dbUnavailable = 1;
    EXPECT_EQ(call(0, 45.1, -120.0), 0) << "the task's run made the cache stale";
    g_dbUnavailable = 0;
    call(0, 45.1, -120.0);
    AirspaceInvalidate();
    g_dbUnavailable = 1;
    EXPECT_EQ(call(0, 45.1, -120.0), 0) << "invalidated";

    // Client 2: only the very same position.
    g_dbUnavailable = 0;
    call(2, 45.1, -120.0);
    g_dbUnavailable = 1;
    EXPECT_EQ(call(2, 45.1, -120.0), 2);
    // A semicircle is 180 / 2^31 or about 8.4e-8 degree, so adding 1e-7 degree moves the latitude
    // by at least one unit. That is enough for client 2 to search again.
    EXPECT_EQ(call(2, 45.1000001, -120.0), 0);

    // Clients 1 and 3 share one result: neither is served the other's.
    g_dbUnavailable = 0;
    EXPECT_EQ(call(1, 45.1, -120.0), 2);
    g_dbUnavailable = 1;
    EXPECT_EQ(call(3, 30.0, -100.0), 0);
    EXPECT_EQ(changed, 1);
    // Available again, so client 1 can find both VORs. A 0 here would mean that it was served the
    // empty result of client 3.
    g_dbUnavailable = 0;
    EXPECT_EQ(call(1, 45.1, -120.0), 2) << "client 3 replaced the shared result: client 1 searches again";
    // Discards the requests of the calls so far, so that the count below is that of the next call
    // alone.
    queued();
    // The database is available, so a new search would find the VORs. The 0 shows that the empty
    // result from the search after AirspaceInvalidate is still in use, 42 NM from where it was
    // made.
    EXPECT_EQ(call(0, 45.8, -120.0), 0) << "client 0's own cache, from the invalidated search";
    EXPECT_EQ(changed, 1) << "back from client 3";
    EXPECT_EQ(queued(), 1) << "a client change asks for the other image also from the cache";
}

TEST_F(AirspaceService, TheTaskBuildsAndPublishesTheSelectedImage)
{
    install(source({vor("AAA", 45.0, -120.0), vor("BBB", 45.5, -120.0)}, {}, {airway("V1", 1, {"vor:AAA", "vor:BBB"})}));
    // The first run publishes the airway list item, which the subscription below needs.
    AirspaceTask();
    auto seen = std::make_unique<AirwayListImage>();
    ASSERT_EQ(SubscribeCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP, seen.get()), 1);
    auto result = std::make_unique<NearbyResult>();
    uint16_t counts[kNearbyLists];
    int32_t redone = 0, changed = 0;
    AirspaceNearbyCached(sc(45.1), sc(-120.0), 0, result.get(), counts, 60.0f, &redone, &changed);
    // Far from both VORs, so its result is empty and the two images can be told apart by their
    // segment count: 0 for client 3 and 2 for client 0.
    AirspaceNearbyCached(sc(20.0), sc(-100.0), 3, result.get(), counts, 60.0f, &redone, &changed);
    AirspaceTask();   // the pan page asked last: its (empty) image
    ASSERT_EQ(GetCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP), 1);
    EXPECT_EQ(seen->count[0], 0);
    // No build for client 3 comes in between; the change of client alone must make the next run
    // publish the map's image.
    AirspaceNearbyCached(sc(45.1), sc(-120.0), 0, result.get(), counts, 60.0f, &redone, &changed);
    EXPECT_EQ(changed, 1);
    AirspaceTask();   // back on the map: its image, built before
    ASSERT_EQ(GetCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP), 1);
    EXPECT_EQ(seen->count[0], 2);
    EXPECT_EQ(describe(*seen, 1), (std::vector<std::string>{"AAA>BBB 1", "BBB>- 3"}));
}

}  // namespace
