// The map's airway lists: one build (all-types search around Seattle within 60 NM, then the three
// lists) over the sample database, and the grid-altitude lookup. The image is the one the build
// writes beside the program (build/sim/Database/PNW.bin, found from build/bin/qor_bench).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "AIRSPACE.h"
#include "db.h"
#include "geo.h"

namespace {

// The file is read once, on the first call, and the static vector then lives to the end of the
// program, so the pointer given to DbSetImage stays valid. A missing file yields an empty vector,
// which installSample checks for.
const std::vector<uint8_t>& sampleImage()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        std::ifstream in(self.parent_path().parent_path() / "sim" / "Database" / "PNW.bin", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

bool installSample(benchmark::State& state)
{
    // SkipWithError only marks the run as failed and does not leave the function, so callers must
    // return on false before they enter their timing loop.
    if (sampleImage().empty()) {
        state.SkipWithError("no sample image beside the program (build/sim/Database/PNW.bin)");
        return false;
    }
    DbSetImage(sampleImage().data(), sampleImage().size());
    DbInit();
    return true;
}

void BM_AirwayListAroundSeattle(benchmark::State& state)
{
    if (!installSample(state)) return;
    auto nearby = std::make_unique<NearbyResult>();
    auto image = std::make_unique<AirwayListImage>();
    uint16_t counts[kNearbyLists], copy[kNearbyLists];
    const uint16_t limits[kNearbyLists] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    const Semicircle lat = GeoSemicirclesFromDegrees(47.45), lon = GeoSemicirclesFromDegrees(-122.31);
    for (auto _ : state) {
        // Search and list building are timed together, because the counts this call fills in are
        // the input of the build that follows.
        DbNearAllTypes(lat, lon, 60, limits, nearby.get(), copy, counts);
        AirspaceBuildAirwayList(nearby.get(), counts, image.get());
        const uint16_t built = image->count[0];
        benchmark::DoNotOptimize(built);
    }
    // Read after the loop, so this is the sum of the three lists as the last pass built them.
    state.counters["segments"] = image->count[0] + image->count[1] + image->count[2];
}
BENCHMARK(BM_AirwayListAroundSeattle)->Unit(benchmark::kMicrosecond);

void BM_GridAltitudeLookup(benchmark::State& state)
{
    if (!installSample(state)) return;
    const DbSection grid = DbSectionOf(DBS_GRID_ALT);
    uint32_t step = 0;
    for (auto _ : state) {
        uint16_t altitude = 0;
        // Walks east in steps of 0.1 degree and starts over after 90 lookups: step 0 gives -125.0,
        // step 89 gives -116.1, step 90 gives -125.0 again.
        const double lon = -125.0 + (step++ % 90) * 0.1;
        benchmark::DoNotOptimize(DbGridAltAt(GeoSemicirclesFromDegrees(45.5), GeoSemicirclesFromDegrees(lon), &altitude, grid));
    }
}
BENCHMARK(BM_GridAltitudeLookup);

}  // namespace
