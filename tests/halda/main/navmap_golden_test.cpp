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
#include <memory>
#include <string>
#include <vector>

#include "AIRSPACE.h"
#include "db_near.h"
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

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MapGolden : public DisplayTest {
protected:
    TempDataDir dir;
    void SetUp() override
    {
        DisplayTest::SetUp();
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

    for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
    DisplayContext* map = gfxGetContext(CTX_MAP);
    gfxClearContext(map, 3);
    MapSetWindow(110, 98, 100, static_cast<uint16_t>(map->width), static_cast<uint16_t>(map->height));
    MapSetScaleSemi(lat, kRangeNm, 0.0f);
    MapSetCentreSemi(lat, lon);

    MapDrawRangeRing(map, 110.0f, 98.0f, 50, PenStyle{0, 1, 7, 0}, kRangeNm);
    // The airway lists as the "AIRSPACE" service builds them from the nearby search.
    auto nearby = std::make_unique<NearbyResult>();
    uint16_t limits[kNearbyLists], counts[kNearbyLists] = {}, countsCopy[kNearbyLists] = {};
    std::fill(std::begin(limits), std::end(limits), uint16_t{1000});
    DbNearAllTypes(lat, lon, 40, limits, nearby.get(), countsCopy, counts);
    auto airways = std::make_unique<AirwayListImage>();
    AirspaceBuildAirwayList(nearby.get(), counts, airways.get());
    ASSERT_GT(airways->count[0] + airways->count[1] + airways->count[2], 0);
    MapDrawAirways(map, kMapAirwaysBoth, kRangeNm, 1, 1, 0, *airways);
    uint16_t c1, c2, c3, drawn1, drawn2, drawn3;
    MapGetAirwayCounts(&c1, &c2, &c3, &drawn1, &drawn2, &drawn3, *airways);
    EXPECT_GT(drawn1 + drawn2 + drawn3, 0) << "airways pass the main airport";

    // Navaids and intersections first, then the airports over them.
    std::vector<std::pair<uint16_t, DbKey>> records = navdbRunRecords();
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
            std::memcpy(r.ident, ident, sizeof ident);
            r.key = key;
            r.lat = la;
            r.lon = lo;
            return r;
        }();
        MapPoint p;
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
        DbPointPosition(detail->runways[r].ends, &la1, &lo1);
        DbPointPosition(detail->runways[r].ends + kDbPointSize, &la2, &lo2);
        MapPoint mid;
        MapProjectSemi(mid, la1 / 2 + la2 / 2, lo1 / 2 + lo2 / 2);
        int32_t outlined = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                outlined += drawPixel(map, static_cast<int32_t>(mid.x) + dx, static_cast<int32_t>(mid.y) + dy) == 19;
        EXPECT_GT(outlined, 0) << "runway " << r << " at its middle";
    }

    gfxSwapBuffers(map);
    gfxShowContext(map);
    displayRefresh();
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    // Nothing outside the map context.
    int32_t outside = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const bool inMap = x >= map->x && x < map->x + map->width && y >= map->y && y < map->y + map->height;
            if (!inMap && shot[y * kFrameWidth + x] != 0) ++outside;
        }
    EXPECT_EQ(outside, 0) << "pixels drawn outside the map window";
    expectGoldenScreen("ksea", shot, std::string(QOR_SOURCE_DIR) + "/tests/data/navmap/ksea.png",
                       std::string(QOR_BINARY_DIR) + "/ksea-actual.png");
}
