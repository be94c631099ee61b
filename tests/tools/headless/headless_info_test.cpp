// End to end with keys only, on the sample region: INFO on the map without a plan shows "No info
// available"; from the pan cursor over Seattle-Tacoma INFO shows the airport's facts, its
// frequencies (the knob selects one), its map (drawn by the map page; the inner knob changes its
// range) and its runways; INFO again returns to the pan page. Golden screens of the information
// page, and the same pages reached with the keys pressed at once or after a long wait. DIRECT on the
// information page flies direct to the airport it shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

class HeadlessInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qor-info-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "data");
        for (const char* folder : {"Database", "IMAGES"})
            fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, dir_ / "data" / folder, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<uint8_t> shot(const std::string& file)
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> screen;
        EXPECT_TRUE(readStoredPng((dir_ / file).string(), &w, &h, &screen)) << file;
        EXPECT_EQ(w * h, 320 * 240);
        // Left of the page (x below 100) the CDI box follows the aircraft: no part of the page. So
        // does the bearing pointer beside the identifier on the lists, drawn from the aircraft's
        // position at the moment of the drawing (over the airport, it turns with every step).
        for (size_t y = 0; y < 240 && screen.size() == 320u * 240u; ++y) {
            for (size_t x = 0; x < 100; ++x) screen[y * 320 + x] = 0;
            if (y < 24)
                for (size_t x = 190; x < 230; ++x) screen[y * 320 + x] = 0;
        }
        return screen;
    }
    void golden(const std::string& name)
    {
        expectGoldenScreen(name, shot(name + ".png"), std::string(QOR_SOURCE_DIR) + "/tests/data/info/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/info-" + name + "-actual.png");
    }
    // Whether the screen holds the colour anywhere in the rectangle.
    static bool has(const std::vector<uint8_t>& s, uint8_t colour, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (s[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] == colour) return true;
        return false;
    }
    fs::path dir_;
};

// The start-up ends (COM), then the map.
const std::string kStart = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";

TEST_F(HeadlessInfo, SeattleTacomaFromThePanCursorWithFrequenciesMapAndRunways)
{
    std::string script = kStart;
    script += "key INFO\nwait 500\nshot none.png\nkey INFO\nwait 500\n";   // no plan: nothing to show; back
    script += "key CRSR\nwait 500\nshot pan.png\n";                          // the cursor on the aircraft, over KSEA
    script += "key INFO\nwait 700\nshot main.png\n";
    script += "key LINE3\nwait 500\nkey OUTER_RIGHT\nwait 200\nkey OUTER_RIGHT\nwait 300\nshot freqs.png\n";
    script += "key LINE4\nwait 1000\nshot map.png\nkey INNER_LEFT\nwait 1000\nshot map2.png\n";
    script += "key LINE5\nwait 500\nshot rwys.png\n";
    script += "key INFO\nwait 500\nshot back.png\nquit\n";
    const RunResult r = runHeadless(dir_, "--data data -", script);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("none");
    golden("main");
    golden("freqs");
    golden("map");
    golden("rwys");
    // The map page drew the map into the page's map context (its background, 232, fills most of
    // it) and changed its range on the inner knob; INFO again gave the pan page back.
    const std::vector<uint8_t> map = shot("map.png"), map2 = shot("map2.png");
    EXPECT_TRUE(has(map, 232, 110, 100, 200, 200));
    EXPECT_NE(map, map2);
    // The pan page's function keys ("MRK") are back; its map moved on with the aircraft.
    const std::vector<uint8_t> back = shot("back.png"), pan = shot("pan.png"), rwys = shot("rwys.png");
    const std::vector<uint8_t> backKeys(back.begin() + 220 * 320, back.end()), panKeys(pan.begin() + 220 * 320, pan.end());
    EXPECT_EQ(backKeys, panKeys);
    EXPECT_NE(backKeys, std::vector<uint8_t>(rwys.begin() + 220 * 320, rwys.end()));
}

// n detents of the inner knob, each alone in its knob window (five in one window are a fast turn).
std::string spin(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "key INNER_RIGHT\nwait 150\n";
    return s;
}

// With an active plan from Seattle-Tacoma, INFO on the map (no waypoint handed over) shows the
// plan's origin, the aircraft being within 30 NM of it and far from the destination.
TEST_F(HeadlessInfo, InfoOnTheMapShowsTheActivePlansOriginNearby)
{
    std::string script = kStart + "key SOFT3\nwait 500\nkey LINE5\nwait 500\n";    // FPL, Edit: a new plan
    script += spin(10) + "key OUTER_RIGHT\nwait 150\n" + spin(15);                    // K, S: KSEA
    script += "key ENTER\nwait 300\nkey CRSR\nwait 150\n" + spin(1);                // destination: KSFF
    script += "key ENTER\nwait 500\nkey SOFT2\nwait 300\nkey ENTER\nwait 1500\n";  // EXEC
    script += "key MAP\nwait 1000\nkey INFO\nwait 700\nshot plan.png\nquit\n";
    const RunResult r = runHeadless(dir_, "--data data -", script);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectGoldenScreen("plan", shot("plan.png"), std::string(QOR_SOURCE_DIR) + "/tests/data/info/main.png",
                       std::string(QOR_BINARY_DIR) + "/info-plan-actual.png");
}

// The same pages whether the keys come at once (each within the same millisecond as the last) or
// after the refresh ran many times: the page answers every key when it comes.
TEST_F(HeadlessInfo, KeysAtOnceOrLateGiveTheSamePages)
{
    std::string fast = kStart + "key CRSR\nwait 500\nkey INFO\nkey LINE3\nkey OUTER_RIGHT\nwait 150\nkey OUTER_RIGHT\n"
                                "wait 500\nshot freqs.png\nkey LINE5\nwait 500\nshot rwys.png\nquit\n";
    RunResult r = runHeadless(dir_, "--data data -", fast);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> freqsFast = shot("freqs.png"), rwysFast = shot("rwys.png");
    std::string slow = kStart + "key CRSR\nwait 500\nkey INFO\nwait 5000\nkey LINE3\nwait 5000\nkey OUTER_RIGHT\n"
                                "wait 150\nkey OUTER_RIGHT\nwait 5000\nshot freqs.png\nkey LINE5\nwait 5000\nshot rwys.png\nquit\n";
    r = runHeadless(dir_, "--data data -", slow);
    ASSERT_EQ(r.status, 0) << r.errors;
    // The aircraft flew on meanwhile, which moves only the bearing pointer (left out by shot()).
    EXPECT_EQ(freqsFast, shot("freqs.png"));
    EXPECT_EQ(rwysFast, shot("rwys.png"));
}

// DIRECT on the information page of Seattle-Tacoma opens the direct-to page on that airport, and
// ENTER flies direct to it: the guidance's active leg goes to KSEA. The key comes in the same
// moment as INFO, soon after, and after the page showed its facts for a while (each on a unit of
// its own: the active plan outlives a power cycle).
class HeadlessInfoDirect : public HeadlessInfo, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessInfoDirect, DirectFromTheInformationPageFliesToItsAirport)
{
    std::string script = kStart + "console NAV DATA\nkey CRSR\nwait 500\nkey INFO\n" + GetParam();
    script += "key DIRECT\nwait 500\nshot entry.png\nkey ENTER\nwait 1000\nconsole NAV DATA\nquit\n";
    const RunResult r = runHeadless(dir_, "--data data -", script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const size_t leg = r.output.find("  1  DF         KSEA");
    EXPECT_NE(leg, std::string::npos) << r.output;
    // No leg before the key: the first direct-to leg in the answers is the one to the waypoint.
    EXPECT_EQ(r.output.find("  1  DF"), leg) << r.output;
    fs::copy_file(dir_ / "entry.png", fs::path(QOR_BINARY_DIR) / "headless-info-direct-entry.png",
                  fs::copy_options::overwrite_existing);
}

// From the nearest list: the second airport (KRNT) on the information page with its runways, then
// DIRECT from there flies to it.
TEST_F(HeadlessInfo, NearestAirportOnTheInformationPageThenDirectToIt)
{
    std::string script = kStart + "key NRST\nwait 1500\nkey OUTER_RIGHT\nwait 300\nkey INFO\nwait 1000\n";
    script += "key LINE5\nwait 1000\nshot nrst-rwys.png\nkey DIRECT\nwait 500\nkey ENTER\nwait 1000\n";
    script += "console NAV DATA\nquit\n";
    const RunResult r = runHeadless(dir_, "--data data -", script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("  1  DF         KRNT"), std::string::npos) << r.output;
    fs::copy_file(dir_ / "nrst-rwys.png", fs::path(QOR_BINARY_DIR) / "headless-info-nrst-rwys.png",
                  fs::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessInfoDirect, ::testing::Values("", "wait 700\n", "wait 10000\n"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.index == 0 ? "AtOnce" : i.index == 1 ? "Soon" : "Late");
                         });

}  // namespace
