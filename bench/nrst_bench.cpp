// The nearest page's list refresh, what it does every second while the list follows the present
// position: fetch the position, recompute the distance, bearing and variation of every row (the
// magnetic model at each, the worst case) and draw the window with its title into the nearest
// context and present it. The list is the 20 airports around KSEA of the sample region, and the
// 20 frequency rows of the ARTCC list. The budget is 1 ms per refresh on one core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdts.h"
#include "ctx_ids.h"
#include "db.h"
#include "db_near.h"
#include "display.h"
#include "exec_reset.h"
#include "geo.h"
#include "gfx.h"
#include "gps.h"
#include "magvar.h"
#include "navdb_build.h"
#include "navrecords.h"
#include "nrst.h"
#include "simvideo.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& sampleImage()
{
    static const std::vector<uint8_t> image = [] {
        NavdbBuildOptions options;
        for (const char* name : {"pnw_airports.json", "pnw_authored.json", "pnw_search.json"})
            options.sources.push_back(nlohmann::json::parse(readFile(std::string(QOR_SOURCE_DIR) + "/data/navdb/" + name)));
        options.wmmPath = std::string(QOR_SOURCE_DIR) + "/data/wmm/WMM2025.COF";
        return navdbBuild(options).bytes;
    }();
    return image;
}

GpsData g_gps{}, g_gpsShared{};
AltitudeData g_altitude{}, g_altitudeShared{};

void automaticVariation(uint8_t* mode, int16_t* variation)
{
    *mode = 1;
    *variation = 0;
}

// The unit as the page finds it: display, shared data, the database with its magnetic model, the
// aircraft over KSEA at 120 kt, the list searched once.
DisplayContext* startUnit(uint8_t category)
{
    resetExecutive();
    displayCreateSemaphores();
    displayInit();
    displayClear();
    InitCommonData();
    RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof g_gps, 0);
    RegisterCommonData(CDTS_ALTITUDE, &g_altitude, &g_altitudeShared, sizeof g_altitude, 0);
    g_gps.fixValid = 1;
    g_gps.latitude = GeoSemicirclesFromDegrees(47.449);
    g_gps.longitude = GeoSemicirclesFromDegrees(-122.309);
    g_gps.groundSpeedKt = 120.0f;
    UpdateCommonData(CDTS_GPS);
    UpdateCommonData(CDTS_ALTITUDE);
    DbSetImage(sampleImage().data(), sampleImage().size());
    DbInit();
    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    MagVarLoadModelNow(g_dbValid && model.length ? DbKeyBytes(model.key, model.length) : nullptr, model.length);
    MagVarSetModeSource(automaticVariation);
    DisplayContext* dc = gfxGetContext(CTX_NRST);
    NrstSetContext(dc);
    DbNearSetRunwayLimits({2, 0, 0});
    NrstGetPosition();
    NrstSetReference(WaypointRef{}, 0);
    NrstUpdateList(category);
    return dc;
}

void stopUnit()
{
    MagVarSetModeSource(nullptr);
    MagVarUnloadModel();
    DbSetImage(nullptr, 0);
    simFreeVideoMemory();
}

void refreshList(benchmark::State& state, uint8_t category)
{
    DisplayContext* dc = startUnit(category);
    char freq[kNrstFreqBufferSize];
    TextStyle title{8, 47, kTextCentreOnX, 0, 0};
    for (auto _ : state) {
        NrstGetPosition();
        NrstSetReference(WaypointRef{}, 0);
        NrstComputeList(category);
        gfxClearContext(dc, 3);
        gfxDrawText(dc, 85, 2, "Near to PPos", title);
        benchmark::DoNotOptimize(NrstDrawRow(category, 0, 0, freq));
        gfxSwapBuffers(dc);
    }
    state.counters["rows"] = NrstGetListCount(category);
    stopUnit();
}

void BM_NearestAirportListRefresh(benchmark::State& state) { refreshList(state, NRST_AIRPORT); }
BENCHMARK(BM_NearestAirportListRefresh)->Unit(benchmark::kMicrosecond);

void BM_NearestArtccListRefresh(benchmark::State& state) { refreshList(state, NRST_ARTCC); }
BENCHMARK(BM_NearestArtccListRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
