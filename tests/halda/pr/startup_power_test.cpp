// The whole unit powered on with the sample database and no key pressed: the start-up pages run
// their 84 s on the manual clock, and then the map page's function-key bar shows the page keys
// "MSG PROC FPL TMR" in colour 39.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "hostclock.h"
#include "power_fixture.h"
#include "simframe.h"
#include "temp_dir.h"

namespace {

constexpr int32_t kBarTop = 219;
constexpr int32_t kBarLeft = 100;
constexpr uint8_t kPageKeyColour = 39;

// Pixels of the page-key colour in function-key label i (0-3) of the published frame.
int32_t pageKeyInk(const std::vector<uint8_t>& frame, int32_t label)
{
    int32_t n = 0;
    for (int32_t y = kBarTop; y < kFrameHeight; ++y)
        for (int32_t x = kBarLeft + 3 + 55 * label; x < kBarLeft + 51 + 55 * label; ++x)
            n += frame[static_cast<size_t>(y * kFrameWidth + x)] == kPageKeyColour;
    return n;
}

std::vector<uint8_t> readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(StartupPowerOn, WithoutKeysThePageKeysFollowTheStartup)
{
    PoweredUnit unit;
    const std::filesystem::path sample = std::filesystem::path(QOR_BINARY_DIR) / "sim" / "Database";
    for (const char* name : {"PNW.bin", "PNW.dat"})
        ASSERT_FALSE(readFile(sample / name).empty()) << "the build writes the sample database: " << name;
    unit.useSampleData();   // the unit's date inside the database's window, whenever the test runs
    unit.powerOn();   // the clock may have moved on while the sequencer resumed the processes
    const uint32_t poweredOn = clockTicks();

    std::vector<uint8_t> frame(kFrameBytes);
    bool pageKeys = false;
    // The start-up cannot end before 84 s; 150 s is far beyond it.
    while (!pageKeys && clockTicks() - poweredOn < 150000) {
        unit.runFor(200);
        simFrameSnapshot(frame.data());
        pageKeys = pageKeyInk(frame, 0) > 0;
    }
    ASSERT_TRUE(pageKeys) << "the start-up did not end";
    EXPECT_GE(clockTicks(), 84000u) << "the start-up takes 84 s; the manual clock started at 0";
    for (int32_t label = 0; label < 4; ++label) EXPECT_GT(pageKeyInk(frame, label), 0) << "label " << label;
    unit.powerOff();
}

}  // namespace
