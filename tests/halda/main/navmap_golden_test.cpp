// The sample region around its main airport (KSEA) drawn through the map library into the map
// context: airports as runways or symbols with their identifiers, navaids and intersections, the
// airways with their labels and a 5 NM range ring, at a range of 10 NM. The composed screen is
// compared with tests/data/navmap/ksea.png (QOR_UPDATE_GOLDEN=1 rewrites it); the runways must lie
// where the airport's runways are and nothing may leave the map context.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db_unpk.h"
#include "display.h"
#include "display_fixture.h"
#include "geo.h"
#include "iconsart.h"
#include "mapsymbolsets.h"
#include "navdb_image.h"
#include "navmap.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "simframe.h"
#include "temp_dir.h"

namespace {

constexpr double kRangeNm = 10.0;

// A file that cannot be opened gives an empty vector, because the stream iterators meet at once.
// The test relies on that to report a missing sample image.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads raw bytes and assembles them as little-endian, so the result does not depend on the host.
// It is widened to 32 bits so that callers can shift and mask it unsigned.
uint32_t u16At(DbKey key)
{
    uint8_t b[2] = {};
    DbReadAt(b, key, 2);
    return readLe16(b);
}
uint32_t u32At(DbKey key)
{
    uint8_t b[4] = {};
    DbReadAt(b, key, 4);
    return readLe32(b);
}

// The airway references in the tail of an intersection, VOR or NDB record.
std::vector<DbKey> tailReferences(uint16_t type, DbKey key)
{
    DbRecordHeader h{};
    DbReadAt(&h, key, kDbHeaderSize);
    const uint32_t length = DbHeaderLength(h);
    uint32_t tail = 0;
    // The tail starts after the fixed part of an intersection. For a VOR or NDB it starts after a
    // variable part whose length sits in the top four bits of a word: a VOR word of 0x5000 puts
    // the tail 5 bytes after kDbVorNameOff. Any other type leaves tail at 0 and yields no
    // references.
    if (type == DBR_INTERSECTION) tail = kDbHeaderSize + kDbIntFixedSize;
    else if (type == DBR_VOR) tail = kDbVorNameOff + ((u16At(key + kDbVorFreqOff) >> 12) & 0xF);
    else if (type == DBR_NDB) tail = kDbNdbNameOff + (u32At(key + kDbNdbWordOff) >> 28);
    std::vector<DbKey> refs;
    if (tail == 0 || length <= tail) return refs;
    uint8_t count = 0;
    DbReadAt(&count, key + tail, 1);
    // The count byte and its four-byte references must fill the rest of the record exactly: 3
    // references need 13 bytes. On a mismatch the list stays empty rather than reading keys from
    // the wrong bytes.
    if (count * 4u + 1 != length - tail) return refs;
    for (uint32_t i = 0; i < count; ++i) refs.push_back(u32At(key + tail + 1 + 4 * i));
    return refs;
}

// The airway lists of the whole sample region, laid out as the airway-list builder lays them out:
// each airway's points in flying order, the last point of a run marked as its end.
std::unique_ptr<AirwayListImage> sampleAirways()
{
    auto list = std::make_unique<AirwayListImage>();
    // Serves as a sorted set: a reference found in several records is kept once, and iteration
    // runs in ascending key order, so neighbouring slots four bytes apart follow each other.
    std::map<DbKey, bool> references;
    for (auto [type, key] : navdbRunRecords())
        if (type == DBR_INTERSECTION || type == DBR_VOR || type == DBR_NDB)
            for (DbKey r : tailReferences(type, key)) references[r] = true;
    for (auto it = references.begin(); it != references.end(); ++it) {
        const DbKey ref = it->first;
        // A reference is the key of a four-byte slot that holds the key of the point record. The
        // slot at ref + 4 belongs to the next point.
        const DbKey point = u32At(ref);
        const uint32_t word0 = u16At(point);
        uint32_t level = u16At(point + 2) & 3;
        // Level 0 is filed as level 1. This also keeps level - 1 within 0 to 2, the index for the
        // counts and capacities below.
        if (level == 0) level = 1;
        const uint32_t kind = (word0 >> 4) & 3;
        // A run ends at a point of kind 3, or where no record refers to the following slot. The
        // second test means that nextPoint is only read from a slot some record refers to.
        const bool lastOfRun = kind == 3 || !references.count(ref + 4);
        Semicircle lat = 0, lon = 0;
        const DbKey waypoint = u32At(point + 4);
        DbRecordPosition(&waypoint, &lat, &lon);
        AirwaySegment s{};
        s.lat = static_cast<float>(lat * kDegreesPerSemicircle);
        s.lon = static_cast<float>(lon * kDegreesPerSemicircle);
        s.reference = ref;
        s.point = point;
        s.nextPoint = lastOfRun ? 0 : u32At(ref + 4);
        s.flags = static_cast<uint8_t>((lastOfRun ? 3 : kind == 1 ? 1 : 2) << kAirwaySegRunShift);
        AirwaySegment* target = level == 1 ? list->low : level == 2 ? list->high : list->both;
        const uint32_t n = level - 1;
        // A segment beyond the capacity of its list is dropped, and the count stays at the
        // capacity.
        if (list->count[n] < kAirwayListCapacity[n]) target[list->count[n]++] = s;
    }
    return list;
}

class MapGolden : public DisplayTest {
protected:
    TempDataDir dir;
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The symbol strips are drawn here and written under the names the map symbol sets use, so
        // the test needs no artwork files of its own.
        for (int32_t set = 0; set < 2; ++set)
            dir.write(std::string("IMAGES/") + kMapSymbolSets[set].file, drawSymbolStrip(set));
    }
};

}  // namespace

TEST_F(MapGolden, SampleRegionAroundItsMainAirport)
{
    const auto image = readFile(std::filesystem::path(QOR_BINARY_DIR) / "sim" / "Database" / "PNW.bin");
    ASSERT_FALSE(image.empty()) << "the build writes the sample image";
    navdbInstall(image);
    const DbKey ksea = navdbFindRecord(DBR_AIRPORT, "KSEA");
    ASSERT_NE(ksea, 0u);
    Semicircle lat = 0, lon = 0;
    DbRecordPosition(&ksea, &lat, &lon);

    // Every context is hidden first, so that only the map, shown again at the end, contributes to
    // the snapshot and all pixels outside it can be expected to be 0.
    for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
    DisplayContext* map = gfxGetContext(CTX_MAP);
    gfxClearContext(map, 3);
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(map->width), static_cast<uint16_t>(map->height));
    // The scale must come before the centre, because scale and rotation take effect in the
    // projection only when the next centre is set.
    MapSetScaleSemi(lat, kRangeNm, 0.0f);
    MapSetCentreSemi(lat, lon);

    // The window shows 10 NM in 100 pixels, so 50 pixels make 5 NM.
    MapDrawRangeRing(map, 110.0f, 98.0f, 50, PenStyle{0, 1, 7, 0}, kRangeNm);
    const auto airways = sampleAirways();
    ASSERT_GT(airways->count[0] + airways->count[1] + airways->count[2], 0);
    MapDrawAirways(map, kMapAirwaysBoth, kRangeNm, 1, 1, 0, *airways);
    uint16_t c1, c2, c3, drawn1, drawn2, drawn3;
    MapGetAirwayCounts(&c1, &c2, &c3, &drawn1, &drawn2, &drawn3, *airways);
    EXPECT_GT(drawn1 + drawn2 + drawn3, 0) << "airways pass the main airport";

    // Navaids and intersections first, then the airports over them.
    std::vector<std::pair<uint16_t, DbKey>> records = navdbRunRecords();
    // False sorts before true, which moves the airports to the end. The stable sort keeps the
    // database order otherwise, so overlapping symbols are painted in the same order on each run.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return (a.first == DBR_AIRPORT) < (b.first == DBR_AIRPORT);
    });
    int32_t waypoints = 0;
    for (auto [type, key] : records) {
        if (type < DBR_INTERSECTION || type > DBR_NDB) continue;
        const WaypointRef ref = [&] {
            WaypointRef r{};
            char ident[7] = {};
            Semicircle la = 0, lo = 0;
            r.type = static_cast<int16_t>(DbRecordIdent(&key, ident, &la, &lo));
            // Copies the whole zero-filled buffer, so the bytes after a short identifier are zero
            // as well.
            std::memcpy(r.ident, ident, sizeof ident);
            r.key = key;
            r.lat = la;
            r.lon = lo;
            return r;
        }();
        MapPoint p;
        // Points outside the window are skipped and do not count towards the waypoints expected
        // below.
        if (!MapProjectSemi(p, ref.lat, ref.lon)) continue;
        const uint8_t colour = type == DBR_AIRPORT ? 11 : type == DBR_INTERSECTION ? 39 : 7;
        if (MapDrawWaypoint(map, 0, kRangeNm, ref, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), colour))
            ++waypoints;
    }
    EXPECT_GT(waypoints, 3);

    // Every runway of the main airport is outlined where its ends lie.
    AirportInfo info{};
    AptUnpk(&ksea, &info);
    auto detail = std::make_unique<AirportDetail>();
    AptUnpkDetail(&info, detail.get(), kAptPartRunways);
    const uint32_t runways = detail->runwayCountSize & 0x0F;
    EXPECT_EQ(runways, 3u);
    for (uint32_t r = 0; r < runways; ++r) {
        Semicircle la1, lo1, la2, lo2;
        // The two ends of a runway are stored back to back, kDbPointSize bytes apart.
        DbPointPosition(detail->runways[r].ends, &la1, &lo1);
        DbPointPosition(detail->runways[r].ends + kDbPointSize, &la2, &lo2);
        MapPoint mid;
        // Each value is halved before adding. Near 122 degrees west a longitude is about -1.46e9
        // semicircles, so the sum of two would not fit in 32 bits.
        MapProjectSemi(mid, la1 / 2 + la2 / 2, lo1 / 2 + lo2 / 2);
        int32_t outlined = 0;
        // One pixel of colour 19 in the 3 by 3 block around the middle is enough, which allows for
        // rounding in the projection and in the line drawing.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                outlined += drawPixel(map, static_cast<int32_t>(mid.x) + dx, static_cast<int32_t>(mid.y) + dy) == 19;
        EXPECT_GT(outlined, 0) << "runway " << r << " at its middle";
    }

    // The map was hidden at the start, so it has to be swapped, shown and refreshed before the
    // snapshot can contain it.
    gfxSwapBuffers(map);
    gfxShowContext(map);
    displayRefresh();
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    // Nothing outside the map context.
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const bool inMap = x >= map->x && x < map->x + map->width && y >= map->y && y < map->y + map->height;
            // ASSERT ends the test at the first stray pixel instead of reporting thousands of
            // them.
            if (!inMap) ASSERT_EQ(shot[y * kFrameWidth + x], 0) << x << ", " << y;
        }
    expectGoldenScreen("ksea", shot, std::string(QOR_SOURCE_DIR) + "/tests/data/navmap/ksea.png",
                       std::string(QOR_BINARY_DIR) + "/ksea-actual.png");
}
