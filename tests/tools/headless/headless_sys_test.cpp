// End to end, the system setup page with the headless runner on the virtual clock, driven with
// keys only: SYS (function key 4 of the second bank) opens it on the GPS status, CNFG shows the
// configuration rows; the distance unit set to "KM" there is stored and, after a power cycle,
// the map's range label and the plan list show kilometres. SYS pressed early, before the database
// status, leaves the map page in place. Goldens of the sub-pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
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
constexpr Region kBar{100, 219, 319, 239};         // the function-key bar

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
};

TEST_F(HeadlessSys, KilometresSetOnSysReachTheMapAndThePlanListAfterAPowerCycle)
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
             "shot owner.png\nkey ENTER\nwait 300\nkey MAP\nwait 500\nquit\n";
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

    // Power on again: the map and the plan list in kilometres.
    r = run(start + "shot map-km.png\nkey SOFT3\nwait 500\nkey LINE1\nwait 500\nshot plan-km.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> mapNm = shot("map-nm.png"), mapKm = shot("map-km.png");
    const std::vector<uint8_t> planNm = shot("plan-nm.png"), planKm = shot("plan-km.png");
    EXPECT_NE(only(mapNm, kRangeLabel), only(mapKm, kRangeLabel));
    EXPECT_NE(only(planNm, kPlanRows), only(planKm, kPlanRows));
    expectGolden("map-range-km", only(mapKm, kRangeLabel));
    expectGolden("plan-km", only(planKm, kPlanRows));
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
