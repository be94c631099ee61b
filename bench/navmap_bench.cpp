// The moving map in the powered-on unit on the sample database: the start-up is ended with COM,
// MAP shows the map page at its default 50 nm range around the start airport (the sample
// region's densest area), and the process measures its own CPU time over 5 s while the map
// redraws five times a second. Counters: "cpu_percent" (share of one core; budget under 2),
// "frame_ms" (mean time of one map-window redraw on the map page's thread; budget under 2) and
// "frames" (redraws in the 5 s). The second benchmark measures the same with a flight plan
// (KSEA - SUMMA - NISQU - KTCM) activated and in view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <thread>

#include "E2Prom.h"
#include "db_format.h"
#include "db_search.h"
#include "fp.h"
#include "fsshim.h"
#include "geo.h"
#include "info.h"
#include "key_codes.h"
#include "n_halda.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "plan_route.h"
#include "simframe.h"
#include "unitpower.h"

namespace {

void pressKey(uint16_t code)
{
    simPostKeyCode(&code);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

WaypointRef findWaypoint(uint16_t type, const char* ident)
{
    DbKey key = 0;
    DbFindIdentNear(ident, type, GeoSemicirclesFromDegrees(47.4), GeoSemicirclesFromDegrees(-122.3), &key);
    return GetWaypoint(key);
}

// The pilot's plan, built in the modified plan and activated; false when it cannot be built.
bool activatePlan()
{
    return activateRoute(findWaypoint(DBR_AIRPORT, "KSEA"),
                         {findWaypoint(DBR_INTERSECTION, "SUMMA"), findWaypoint(DBR_INTERSECTION, "NISQU")},
                         findWaypoint(DBR_AIRPORT, "KTCM"));
}

void showMap(benchmark::State& state, bool withPlan)
{
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "qor-mapbench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (const char* folder : {"Database", "IMAGES"}) {
        fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, fs::path(dir) / folder, fs::copy_options::recursive);
    }
    fsSetDataDirectory(dir.c_str());
    E2PromMemoryBacking settings;
    E2PromSetBacking(&settings);
    for (auto _ : state) {
        powerUnitOn();
        while (!ogMainSequenceDone()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pressKey(KEY_COM);
        pressKey(KEY_MAP);
        if (withPlan && !activatePlan()) state.SkipWithError("the plan could not be built");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (withPlan && navmapPlanImage().header.legCount == 0) state.SkipWithError("the map has no plan");
        const uint64_t micros0 = navmapPage().redrawMicros;
        const uint32_t frames0 = navmapPage().redraws;
        const std::clock_t cpu0 = std::clock();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const uint64_t micros = navmapPage().redrawMicros - micros0;
        const uint32_t frames = navmapPage().redraws - frames0;
        powerUnitOff();
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["frames"] = frames;
        state.counters["frame_ms"] = frames ? static_cast<double>(micros) / 1000.0 / frames : 0.0;
    }
    E2PromSetBacking(nullptr);
    fsSetDataDirectory(nullptr);
    fs::remove_all(dir);
}
void BM_PoweredOnUnitShowingTheMap(benchmark::State& state) { showMap(state, false); }
void BM_PoweredOnUnitShowingTheMapWithAPlan(benchmark::State& state) { showMap(state, true); }
BENCHMARK(BM_PoweredOnUnitShowingTheMap)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PoweredOnUnitShowingTheMapWithAPlan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
