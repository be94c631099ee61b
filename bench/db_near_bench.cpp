// Nearest-search benchmarks: the 20 nearest airports around points of the sample region (the
// image the build makes from data/navdb) and of a world-size image of 50,000 airports spread over
// the globe, the poles and the 180-degree meridian included, built in the set-up by the
// generator's own code (tools/navdb). The budget is 1 ms per search on one core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db.h"
#include "db_near.h"
#include "geo.h"
#include "navdb_build.h"
#include "navdb_world.h"

namespace {

constexpr uint16_t kWanted = 20;
constexpr uint16_t kRangeNm = 300;

// Each text must be a complete JSON document: parse throws on malformed input, and also on the
// empty string that readFile returns for a file it cannot open.
std::vector<uint8_t> buildImage(const std::vector<std::string>& sourceTexts)
{
    NavdbBuildOptions options;
    for (const std::string& text : sourceTexts) options.sources.push_back(nlohmann::json::parse(text));
    options.wmmPath = std::string(QOR_SOURCE_DIR) + "/data/wmm/WMM2025.COF";
    return navdbBuild(options).bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& sampleImage()
{
    // Built on the first call only. The library may call a benchmark function several times to
    // settle its iteration count, and those calls reuse this image.
    static const std::vector<uint8_t> image = [] {
        std::vector<std::string> texts;
        for (const char* name : {"pnw_airports.json", "pnw_authored.json", "pnw_search.json"})
            texts.push_back(readFile(std::string(QOR_SOURCE_DIR) + "/data/navdb/" + name));
        return buildImage(texts);
    }();
    return image;
}

const std::vector<uint8_t>& worldImage()
{
    static const std::vector<uint8_t> image = buildImage({navdbWorldSource(50000, 1)});
    return image;
}

struct Point {
    const char* name;
    double lat, lon;
};

// Installs the image, times the search alone and removes the image again, so nothing stays
// installed for the next benchmark. The degrees are converted before the loop and are not part of
// the measured time.
void runNearest(benchmark::State& state, const std::vector<uint8_t>& image, const Point& p)
{
    DbSetImage(image.data(), image.size());
    DbInit();
    DbNearSetRunwayLimits({2, 0, 0});
    const Semicircle lat = GeoSemicirclesFromDegrees(p.lat), lon = GeoSemicirclesFromDegrees(p.lon);
    // Sized from kWanted, so the two change together: 20 wanted gives 21 entries.
    NearestEntry list[kWanted + 1];
    uint16_t n = 0;
    for (auto _ : state) {
        DbNearest(DBR_AIRPORT, lat, lon, kRangeNm, kWanted, list, &n);
        benchmark::DoNotOptimize(list);
    }
    // Each pass overwrites n, so the counter shows the result of the last search, not a total.
    state.counters["found"] = n;
    state.SetLabel(p.name);
    DbSetImage(nullptr, 0);
}

constexpr Point kSamplePoints[] = {
    {"Seattle", 47.45, -122.31},
    {"region centre", 45.5, -120.5},
    {"Juneau, above 57 degrees", 58.35, -134.58},
};

// The benchmark argument is an index into this table, so reordering the entries changes which
// point a given argument measures.
constexpr Point kWorldPoints[] = {
    {"equator, Greenwich", 0.0, 0.0},
    {"Seattle", 47.45, -122.31},
    {"Sydney", -33.9, 151.2},
    {"57 degrees", 57.0, 10.0},
    {"60 degrees", 60.0, 10.0},
    {"75 degrees on the 180 meridian", 75.0, 179.95},
    {"equator on the 180 meridian", 0.0, -179.99},
    {"near the north pole", 89.9, 0.0},
    {"near the south pole", -89.9, 45.0},
};

void BM_NearestAirportsSample(benchmark::State& state) { runNearest(state, sampleImage(), kSamplePoints[state.range(0)]); }
// DenseRange includes both ends, hence the minus one: three points give the arguments 0, 1 and 2,
// and a point added to the table is picked up without a change here.
BENCHMARK(BM_NearestAirportsSample)->DenseRange(0, std::size(kSamplePoints) - 1)->Unit(benchmark::kMicrosecond);

// The world image is built while the arguments of the first call are evaluated, before the timing
// loop starts.
void BM_NearestAirportsWorld(benchmark::State& state) { runNearest(state, worldImage(), kWorldPoints[state.range(0)]); }
BENCHMARK(BM_NearestAirportsWorld)->DenseRange(0, std::size(kWorldPoints) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
