// End to end with keys only, on the sample database: on the flight-plan page the pilot makes a
// plan KSEA - SEA - KSFF, picks an airway from the SEA row ("|Arwy") with its exit, watches the
// preview map come half a second after the last change, inserts the airway (ENTER before the
// preview is drawn), leaves the airway's "Modify" pick once with BACK and then changes the
// airway and its exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

// n detents of a knob half, each alone in its knob window (five in one window are a fast turn).
std::string spin(int n, const char* direction = "INNER_RIGHT")
{
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("key ") + direction + "\nwait 150\n";
    return s;
}

class HeadlessPlanAirway : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qor-plan-airway-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "data");
        for (const char* folder : {"Database", "IMAGES"})
            fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, dir_ / "data" / folder, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<uint8_t> shot(const char* name)
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> screen;
        EXPECT_TRUE(readStoredPng((dir_ / (std::string(name) + ".png")).string(), &w, &h, &screen)) << name;
        EXPECT_EQ(w * h, 320 * 240);
        return screen;
    }
    // The page's screen compared with its golden; left of the page (x below 100) the CDI box is no
    // part of it.
    void golden(const char* name)
    {
        std::vector<uint8_t> screen = shot(name);
        for (size_t y = 0; y < 240 && screen.size() == 320u * 240u; ++y)
            for (size_t x = 0; x < 100; ++x) screen[y * 320 + x] = 0;
        expectGoldenScreen(name, screen, std::string(QOR_SOURCE_DIR) + "/tests/data/plan/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/plan-" + name + "-actual.png");
    }
    // Whether anything but the background lies in the preview's part of the page (below the
    // title band, left of the range column, above the function keys).
    static bool mapDrawn(const std::vector<uint8_t>& screen)
    {
        for (size_t y = 60; y < 210 && screen.size() == 320u * 240u; ++y)
            for (size_t x = 105; x < 255; ++x)
                if (screen[y * 320 + x] != 3) return true;
        return false;
    }
    fs::path dir_;
};

TEST_F(HeadlessPlanAirway, AnAirwayWithItsExitIsPickedOnThePreviewAndInsertedThenChanged)
{
    std::string s = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey SOFT3\nwait 500\n";   // FPL
    s += "key LINE5\nwait 500\n" + spin(10) + "key OUTER_RIGHT\nwait 150\n" + spin(15);     // origin KSEA
    s += "key ENTER\nwait 300\nkey CRSR\nwait 150\n" + spin(1) + "key ENTER\nwait 500\n";  // destination KSFF
    s += "key LINE3\nwait 300\n" + spin(8) + "key OUTER_RIGHT\nwait 150\n";                 // |Wpt: S, E: SEA
    s += "key ENTER\nwait 500\n";                                  // SEA inserted, the cursor on it
    s += "key LINE4\nwait 100\nshot pick-first.png\n";            // |Arwy: the first airway, no map yet
    s += "wait 700\nkey LINE4\nwait 700\nshot airway-pick.png\n";  // V23 by its line key; its preview
    s += spin(1) + "wait 100\nshot airway-early.png\n";           // the next exit: the map comes later
    s += spin(1, "INNER_LEFT") + "key ENTER\nwait 500\n";          // back to ALDER, ENTER before the preview
    s += spin(3, "OUTER_RIGHT") + "wait 300\nshot airway-inserted.png\n";   // the V23 row
    s += "key LINE1\nwait 700\nshot modify-back-pick.png\nkey SOFT1\nwait 300\nshot modify-back.png\n";  // never picked
    s += "key LINE1\nwait 700\nkey LINE3\nwait 700\nshot airway-modify.png\n";   // V165 and its first exit
    s += "key ENTER\nwait 500\nshot airway-modified.png\nquit\n";
    const RunResult r = runHeadless(dir_, "--data data -", s);
    ASSERT_EQ(r.status, 0) << r.errors;

    EXPECT_FALSE(mapDrawn(shot("pick-first"))) << "the preview comes 500 ms after the pick opens";
    EXPECT_FALSE(mapDrawn(shot("airway-early")));
    EXPECT_TRUE(mapDrawn(shot("airway-pick")));
    EXPECT_EQ(shot("modify-back"), shot("airway-inserted")) << "BACK leaves the plan and the list as they were";
    golden("airway-pick");
    golden("airway-early");
    golden("airway-inserted");
    golden("airway-modify");
    golden("airway-modified");
}

}  // namespace
