// The powered-on idle unit: the whole start-up runs in a temporary data directory with the
// settings in memory, then the process measures its own CPU time over 5 s in which nobody touches
// the unit. The counter "cpu_percent" is the share of one core used meanwhile (budget: under 1).
// The simulated aircraft flies meanwhile (the position process steps five times a second);
// "distance_nm" is how far it flew in the 5 s, which shows that it did.
// The shared machine's load slows every thread, so the benchmark also reports, from the kernel's
// per-thread accounts, each named unit thread's share of a core ("pct_<thread>") and how often it
// woke a second ("wakes_<thread>"), for the threads that used at least 0.01% of a core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <ctime>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <thread>

#include "E2Prom.h"
#include "cdts.h"
#include "geo.h"
#include "gps.h"
#include "fsshim.h"
#include "n_halda.h"
#include "unitpower.h"

namespace {

constexpr double kIdleBudgetPercent = 1.0;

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
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) a.switches = std::stod(line.substr(24));
        }
        accounts[name].cpuNs += a.cpuNs;
        accounts[name].switches += a.switches;
    }
    closedir(dir);
    return accounts;
}

void BM_PoweredOnIdleUnit(benchmark::State& state)
{
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "qor-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    fsSetDataDirectory(dir.c_str());
    E2PromMemoryBacking settings;
    E2PromSetBacking(&settings);
    for (auto _ : state) {
        powerUnitOn();
        while (!ogMainSequenceDone()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the last process settles

        GpsData gps{};
        constexpr int32_t kBenchDestination = 47;   // no process of the unit uses it
        SubscribeCommonData(CDTS_GPS, kBenchDestination, &gps);
        GetCommonData(CDTS_GPS, kBenchDestination);
        const Semicircle lat0 = gps.latitude, lon0 = gps.longitude;

        const auto threads0 = readThreadAccounts();
        const std::clock_t cpu0 = std::clock();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const auto threads1 = readThreadAccounts();
        for (const auto& [name, after] : threads1) {
            const auto before = threads0.find(name);
            if (before == threads0.end()) continue;
            const double pct = 100.0 * (after.cpuNs - before->second.cpuNs) / 1e9 / wall;
            if (pct < 0.01) continue;
            state.counters["pct_" + name] = pct;
            state.counters["wakes_" + name] = (after.switches - before->second.switches) / wall;
        }
        GetCommonData(CDTS_GPS, kBenchDestination);
        float distance = 0.0f, bearing = 0.0f;
        GeoDistBearing(lat0, lon0, gps.latitude, gps.longitude, distance, bearing);
        state.counters["distance_nm"] = distance;
        powerUnitOff();

        const double percent = 100.0 * cpu / wall;
        state.counters["cpu_percent"] = percent;
        if (percent >= kIdleBudgetPercent) {
            // The counters are not shown for a failed run: the figures go into the message.
            std::string text = "the idle unit used 1% of a core or more:";
            char item[64];
            std::snprintf(item, sizeof item, " cpu_percent=%.3f", percent);
            text += item;
            for (const auto& [name, value] : state.counters) {
                if (name.rfind("pct_", 0) != 0 && name.rfind("wakes_", 0) != 0) continue;
                std::snprintf(item, sizeof item, " %.40s=%.3f", name.c_str(), static_cast<double>(value));
                text += item;
            }
            state.SkipWithError(text.c_str());
        }
    }
    E2PromSetBacking(nullptr);
    fsSetDataDirectory(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_PoweredOnIdleUnit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
