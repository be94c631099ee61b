// The powered-on unit at rest: the whole start-up runs in a temporary data directory with the
// settings in memory, then the process measures its own CPU time over 5 s in which nobody touches
// the unit. The counter "cpu_percent" is the share of one core used meanwhile.
// - PoweredOnIdleUnit: the unit as the start-up leaves it (the owner page, no database), the
//   simulated aircraft flying (the position process steps five times a second); budget 0.5%.
// - MapShownFlying: the sample region's database, the start-up ended with COM and the map page
//   shown (MAP) while the aircraft flies across it; budget 1%.
// "distance_nm" is how far the aircraft flew in the 5 s, which shows that it did.
//
// The shared machine's load slows every thread, so the benchmark also reports, from the kernel's
// per-thread accounts, each named unit thread's wakes a second ("wakes_<thread>": voluntary
// context switches, one per wake after a block, countable exactly whatever the load) and its share
// of a core ("pct_<thread>"), for every thread that woke or used at least 0.001% of a core. A table
// on standard error gives the same figures with the CPU time per wake, busiest thread first
// (standard output carries the benchmark's own report, which must stay valid JSON or CSV).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "fsshim.h"
#include "geo.h"
#include "gps.h"
#include "key_codes.h"
#include "n_halda.h"
#include "simframe.h"
#include "thread_accounts.h"
#include "unitpower.h"

namespace {

struct ThreadAccount {
    double cpuNs = 0.0;     // time on a CPU (schedstat)
    double switches = 0.0;  // voluntary context switches: one per wake after a block
};

// The threads of this process by name (threads of one name are summed).
std::map<std::string, ThreadAccount> readThreadAccounts()
{
    std::map<std::string, ThreadAccount> accounts;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return accounts;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::ifstream(base + "/comm") >> name;
        if (name.empty()) continue;
        ThreadAccount a;
        std::ifstream(base + "/schedstat") >> a.cpuNs;
        a.switches = readVoluntarySwitches(base);
        accounts[name].cpuNs += a.cpuNs;
        accounts[name].switches += a.switches;
    }
    closedir(dir);
    return accounts;
}

struct ThreadFigures {
    std::string name;
    double wakes;   // a second
    double pct;     // of one core
};

// The measured stretch: 5 s, or QOR_BENCH_SECONDS (1-600) for a longer look under a profiler.
int measureSeconds()
{
    const char* text = std::getenv("QOR_BENCH_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds >= 1 && seconds <= 600 ? static_cast<int>(seconds) : 5;
}

void pressKey(uint16_t code) { simPostKeyCode(&code); }

struct UnitRun {
    const char* what;
    double budgetPercent;
    bool sampleData;                  // the sample region's database and pictures on drive C:
    void (*showPage)();               // keys pressed once the start-up sequence is done, or nullptr
};

// Powers the unit on as `run` says, lets it settle, measures its stretch and powers it off.
void measureUnit(benchmark::State& state, const UnitRun& run)
{
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "qor-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    if (run.sampleData) {
        for (const char* folder : {"Database", "IMAGES"}) {
            std::error_code error;
            fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, fs::path(dir) / folder, fs::copy_options::recursive,
                     error);
            if (error) {
                state.SkipWithError("no sample data in the build's sim/ (build the target qor_sim)");
                fs::remove_all(dir);
                return;
            }
        }
    }
    fsSetDataDirectory(dir.c_str());
    E2PromMemoryBacking settings;
    E2PromSetBacking(&settings);
    for (auto _ : state) {
        powerUnitOn();
        while (!ogMainSequenceDone()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the last process settles
        if (run.showPage) {
            run.showPage();
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));   // the page opens and draws
        }

        GpsData gps{};
        constexpr int32_t kBenchDestination = 47;   // no process of the unit uses it
        SubscribeCommonData(CDTS_GPS, kBenchDestination, &gps);
        GetCommonData(CDTS_GPS, kBenchDestination);
        const Semicircle lat0 = gps.latitude, lon0 = gps.longitude;

        const auto threads0 = readThreadAccounts();
        const std::clock_t cpu0 = std::clock();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(measureSeconds()));
        const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const auto threads1 = readThreadAccounts();
        std::vector<ThreadFigures> figures;
        double totalWakes = 0.0;
        for (const auto& [name, after] : threads1) {
            const auto before = threads0.find(name);
            if (before == threads0.end()) continue;
            ThreadFigures f{name, (after.switches - before->second.switches) / wall,
                            100.0 * (after.cpuNs - before->second.cpuNs) / 1e9 / wall};
            if (f.pct < 0.001 && f.wakes == 0.0) continue;
            totalWakes += f.wakes;
            figures.push_back(f);
        }
        std::sort(figures.begin(), figures.end(), [](const ThreadFigures& a, const ThreadFigures& b) { return a.pct > b.pct; });
        GetCommonData(CDTS_GPS, kBenchDestination);
        float distance = 0.0f, bearing = 0.0f;
        GeoDistBearing(lat0, lon0, gps.latitude, gps.longitude, distance, bearing);
        powerUnitOff();

        const double percent = 100.0 * cpu / wall;
        state.counters["cpu_percent"] = percent;
        state.counters["wakes"] = totalWakes;
        state.counters["distance_nm"] = distance;
        std::fprintf(stderr, "%s: %.3f%% of one core, %.1f wakes a second, the aircraft flew %.2f NM in %.1f s\n",
                     run.what, percent, totalWakes, static_cast<double>(distance), wall);
        std::fprintf(stderr, "  %-10s %9s %9s %9s\n", "thread", "wakes/s", "us/wake", "% core");
        for (const ThreadFigures& f : figures) {
            const double usPerWake = f.wakes > 0.0 ? f.pct * 1e4 / f.wakes : 0.0;
            std::fprintf(stderr, "  %-10s %9.1f %9.1f %9.3f\n", f.name.c_str(), f.wakes, usPerWake, f.pct);
            state.counters["pct_" + f.name] = f.pct;
            state.counters["wakes_" + f.name] = f.wakes;
        }
        if (percent >= run.budgetPercent) {
            // The counters are not shown for a failed run: the figures are in the table on standard error.
            char text[96];
            std::snprintf(text, sizeof text, "%s used %.3f%% of a core, over its budget of %.1f%%", run.what, percent,
                          run.budgetPercent);
            state.SkipWithError(text);
        }
    }
    E2PromSetBacking(nullptr);
    fsSetDataDirectory(nullptr);
    fs::remove_all(dir);
}

void BM_PoweredOnIdleUnit(benchmark::State& state)
{
    measureUnit(state, {"the idle unit", 0.5, false, nullptr});
}
BENCHMARK(BM_PoweredOnIdleUnit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MapShownFlying(benchmark::State& state)
{
    measureUnit(state, {"the unit with the map shown", 1.0, true, [] {
                            pressKey(KEY_COM);   // ends the start-up pages
                            std::this_thread::sleep_for(std::chrono::milliseconds(500));
                            pressKey(KEY_MAP);
                        }});
}
BENCHMARK(BM_MapShownFlying)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
