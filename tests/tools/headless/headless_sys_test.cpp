// End to end, the system setup page with the headless runner on the virtual clock, driven with
// keys only: SYS (function key 4 of the second bank) opens it on the GPS status, CNFG shows the
// configuration rows; the distance unit set to "KM" there is published at once, so the map's range
// label, the plan list and the nearest page show kilometres straight away, and it is stored, so
// they still do after a power cycle. SYS pressed early, before the database status, leaves the map
// page in place. Goldens of the sub-pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "geo.h"
#include "headless_drive.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

struct Region {
    int32_t x0, y0, x1, y1;   // inclusive
};
constexpr Region kPage{100, 0, 319, 216};         // the shared page context
constexpr Region kGpsTime{150, 150, 240, 166};     // TIME on the GPS status: the host's clock
constexpr Region kRangeLabel{176, 0, 264, 12};     // the map's range label
constexpr Region kPlanRows{100, 25, 268, 160};     // the plan list's rows
// The plan list's leg lines (course and leg length), which do not change as the aircraft flies;
// the waypoint lines carry the distance from the aircraft.
constexpr Region kLegLines[] = {{100, 66, 268, 80}, {100, 98, 268, 110}, {100, 129, 268, 141}};
constexpr Region kBar{100, 219, 319, 239};         // the function-key bar

// The nearest page's "NRST LIST" answer: "REFERENCE PPOS lat lon", "LIST Airport n", then rows
// " 1. KSEA   | TWR  119.900 |   0.0 | 221T" with the distance in the unit shown.
struct NearestRow {
    std::string ident;
    double distance;
};
struct NearestListing {
    bool found = false;
    Semicircle lat = 0, lon = 0;
    std::vector<NearestRow> rows;
};

NearestListing parseNearest(const std::string& output)
{
    auto trim = [](const std::string& t) {
        const size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    };
    NearestListing l;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("REFERENCE PPOS ", 0) == 0) {
            l = NearestListing{};
            l.found = true;
            std::istringstream(line.substr(15)) >> l.lat >> l.lon;
            continue;
        }
        const size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1), bar3 = line.find('|', bar2 + 1);
        if (!l.found || bar1 == std::string::npos || bar2 == std::string::npos || bar3 == std::string::npos) continue;
        const std::string name = trim(line.substr(0, bar1));
        l.rows.push_back({trim(name.substr(name.find('.') + 1)), std::stod(trim(line.substr(bar2 + 1, bar3 - bar2 - 1)))});
    }
    return l;
}

class HeadlessSys : public HeadlessDriveTest {
protected:
    RunResult run(const std::string& script) { return runHeadless(drive_.path(), "--data .", script); }

    std::vector<uint8_t> shot(const char* file)
    {
        std::vector<uint8_t> screen = HeadlessDriveTest::shot(file);
        fs::copy_file(drive_.file(file), fs::path(QOR_BINARY_DIR) / (std::string("headless-sys-") + file),
                      fs::copy_options::overwrite_existing);
        return screen;
    }
    static std::vector<uint8_t> only(const std::vector<uint8_t>& screen, const Region& r,
                                     std::initializer_list<Region> blanked = {})
    {
        std::vector<uint8_t> out(screen.size(), 0);
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) out[static_cast<size_t>(y * 320 + x)] = screen[static_cast<size_t>(y * 320 + x)];
        for (const Region& b : blanked)
            for (int32_t y = b.y0; y <= b.y1; ++y)
                for (int32_t x = b.x0; x <= b.x1; ++x) out[static_cast<size_t>(y * 320 + x)] = 0;
        return out;
    }
    static int32_t count(const std::vector<uint8_t>& screen, const Region& r, uint8_t colour)
    {
        int32_t n = 0;
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) n += screen[static_cast<size_t>(y * 320 + x)] == colour;
        return n;
    }
    static void expectGolden(const char* name, const std::vector<uint8_t>& screen)
    {
        expectGoldenScreen(name, screen, std::string(QOR_SOURCE_DIR) + "/tests/data/sys/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/sys-" + name + "-actual.png");
    }
    // The label of configuration line `line` (0 = the first shown) in the page.
    static Region labelOf(int32_t line) { return {102, 5 + 15 * line, 200, 5 + 15 * line + 11}; }
    // The nearest airports listed in `output`, each at its distance from the list's reference in
    // kilometres (tenths of a NM x 1.852, shown to a tenth below 100), not in nautical miles.
    // Needs the database installed (storeActivePlan).
    void expectNearestInKilometres(const std::string& output)
    {
        const NearestListing l = parseNearest(output);
        ASSERT_TRUE(l.found) << output;
        ASSERT_EQ(l.rows.size(), 20u) << output;
        int32_t farther = 0;
        for (const NearestRow& row : l.rows) {
            const WaypointRef w = waypoint(DBR_AIRPORT, row.ident.c_str());
            int32_t tenths = 0;
            int16_t bearing = 0;
            GeoDistBearingInt(l.lat, l.lon, w.lat, w.lon, tenths, bearing);
            EXPECT_NEAR(row.distance, tenths * 1.852 / 10.0, row.distance >= 100 ? 1.0 : 0.15)
                << row.ident << " at " << tenths / 10.0 << " NM";
            farther += tenths >= 50;
        }
        EXPECT_GT(farther, 10) << "rows far enough for the units to differ";
    }
};

TEST_F(HeadlessSys, KilometresSetOnSysReachMapPlanAndNearestAtOnceAndAfterAPowerCycle)
{
    ASSERT_NO_FATAL_FAILURE(storeActivePlan());
    // SYS early, right after the start-up ended, before the database status: the page gives the
    // focus back and the map stays with its first bank of function keys.
    const std::string start = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";
    std::string first = "wait 500\nkey COM\nwait 100\nkey MAP\nwait 100\nkey FUNC\nwait 50\nkey SOFT4\nwait 300\n"
                        "shot early.png\nwait 900\nkey MAP\nwait 500\n";
    first += "shot map-nm.png\nkey SOFT3\nwait 500\nkey LINE1\nwait 500\nshot plan-nm.png\nkey MAP\nwait 500\n";
    first += "key FUNC\nwait 300\nkey SOFT4\nwait 500\nshot gps.png\n";              // SYS: the GPS status
    first += "key SOFT3\nwait 500\nshot vers.png\n";                                   // VERS
    first += "key SOFT4\nwait 500\nshot cnfg.png\n";                                   // CNFG, on "Pressure"
    first += "key OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\n";                // "Distance" ("Currently" is read-only)
    first += "key CRSR\nwait 150\nkey INNER_RIGHT\nwait 150\nkey INNER_RIGHT\nwait 300\nshot cnfg-edit.png\n";
    first += "key CRSR\nwait 300\nshot cnfg-km.png\n";
    first += "key OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\n"
             "key OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\n"
             "key OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\n";   // the owner line
    first += "key ENTER\nwait 300\nkey INNER_RIGHT\nwait 150\nkey OUTER_RIGHT\nwait 150\nkey INNER_LEFT\nwait 300\n"
             "shot owner.png\nkey ENTER\nwait 300\nkey MAP\nwait 500\n";
    // Without a power cycle: the map, the plan list and the nearest page follow the new unit.
    first += "shot map-live.png\nkey SOFT3\nwait 500\nkey LINE1\nwait 500\nshot plan-live.png\nkey MAP\nwait 500\n"
             "key NRST\nwait 1500\nshot nrst-live.png\nconsole NRST LIST\nquit\n";
    RunResult r = run(first);
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::vector<uint8_t> early = shot("early.png");
    EXPECT_EQ(only(early, kBar), only(shot("map-nm.png"), kBar)) << "the map's bank, not the page's keys";
    const std::vector<uint8_t> cnfg = shot("cnfg.png"), edit = shot("cnfg-edit.png"), km = shot("cnfg-km.png");
    // The current line's label in the highlight colour, "Currently" (read-only with AUTO) grey.
    EXPECT_GT(count(cnfg, labelOf(1), 11), 20) << "Pressure";
    EXPECT_GT(count(cnfg, labelOf(3), 47), 20) << "Currently";
    EXPECT_EQ(count(cnfg, labelOf(3), 11), 0);
    EXPECT_GT(count(km, labelOf(4), 11), 20) << "Distance";
    expectGolden("gps", only(shot("gps.png"), kPage, {kGpsTime}));
    expectGolden("vers", only(shot("vers.png"), kPage));
    expectGolden("cnfg", only(cnfg, kPage));
    expectGolden("cnfg-edit", only(edit, kPage));
    expectGolden("cnfg-km", only(km, kPage));
    expectGolden("owner", only(shot("owner.png"), kPage));
    const std::string live = r.output;

    // Power on again: the map, the plan list and the nearest airports in kilometres.
    r = run(start + "shot map-km.png\nkey SOFT3\nwait 500\nkey LINE1\nwait 500\nshot plan-km.png\nkey MAP\nwait 500\n"
                    "key NRST\nwait 1500\nshot nrst-km.png\nconsole NRST LIST\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> mapNm = shot("map-nm.png"), mapKm = shot("map-km.png");
    const std::vector<uint8_t> planNm = shot("plan-nm.png"), planKm = shot("plan-km.png");
    EXPECT_NE(only(mapNm, kRangeLabel), only(mapKm, kRangeLabel));
    EXPECT_NE(only(planNm, kPlanRows), only(planKm, kPlanRows));
    expectGolden("map-range-km", only(mapKm, kRangeLabel));
    expectGolden("plan-km", only(planKm, kPlanRows));
    expectGolden("nrst-km", only(shot("nrst-km.png"), kPage));
    expectNearestInKilometres(r.output);

    // The change reached the pages at once, before any power cycle.
    const std::vector<uint8_t> mapLive = shot("map-live.png");
    EXPECT_NE(only(mapNm, kRangeLabel), only(mapLive, kRangeLabel));
    EXPECT_EQ(only(mapKm, kRangeLabel), only(mapLive, kRangeLabel));
    const std::vector<uint8_t> planLive = shot("plan-live.png");
    EXPECT_NE(only(planNm, kPlanRows), only(planLive, kPlanRows));
    for (const Region& leg : kLegLines) {
        EXPECT_NE(only(planNm, leg), only(planLive, leg)) << "leg line at " << leg.y0;
        EXPECT_EQ(only(planKm, leg), only(planLive, leg)) << "leg line at " << leg.y0;
    }
    expectGolden("nrst-live", only(shot("nrst-live.png"), kPage));
    expectNearestInKilometres(live);
}

// In the service key mode (CDI, OBS, LINE3 at power-on) SYS offers TEMP on its first function key:
// the temperatures and drive levels, zeros without a producer of the diagnostics record.
TEST_F(HeadlessSys, TheServiceModeOffersTheTemperaturePage)
{
    const RunResult r = run("wait 300\nkey CDI\nwait 100\nkey OBS\nwait 100\nkey LINE3\nwait 300\nkey COM\nwait 1000\n"
                            "key MAP\nwait 500\nkey FUNC\nwait 300\nkey SOFT4\nwait 500\nkey SOFT1\nwait 600\n"
                            "shot temp.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> temp = shot("temp.png");
    expectGolden("temp", only(temp, kPage));
    expectGolden("temp-keys", only(temp, kBar));
}

}  // namespace
