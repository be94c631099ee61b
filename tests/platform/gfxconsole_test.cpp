// The "graphics" console: help and unknown commands, the context list, captures of one context
// (the picture it shows, whole while its page draws the next one) and of the composed screen
// (numbered names, files on drive C:), refused context numbers, and a screen shot while nothing
// refreshes the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bsp.h"
#include "display.h"
#include "display_fixture.h"
#include "gfxconsole.h"
#include "gfxpcx.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "simframe.h"
#include "temp_dir.h"

namespace {

std::mutex g_outputMutex;
std::string g_output;

class Console : public DisplayTest {
protected:
    TempDataDir dir;

    void SetUp() override
    {
        DisplayTest::SetUp();
        g_output.clear();
        cliSetOutputWriter([](const char* text) {
            std::lock_guard<std::mutex> lock(g_outputMutex);
            g_output += text;
        });
    }
    void TearDown() override
    {
        cliSetOutputWriter(nullptr);
        displaySetCaptureWriter(nullptr);
        DisplayTest::TearDown();
    }
    std::string run(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(g_outputMutex);
            g_output.clear();
        }
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        gfxConsoleCommand(buffer.data());
        std::lock_guard<std::mutex> lock(g_outputMutex);
        return g_output;
    }
    // Runs a command on a thread of its own, as the console's task would, and drives the manual
    // clock while it waits; `refresh` runs one refresh cycle once the capture is requested.
    std::string runWaiting(const std::string& line, bool refresh)
    {
        std::string out;
        std::atomic<bool> done{false};
        std::thread console([&] {
            out = run(line);
            done = true;
        });
        bool refreshed = false;
        while (!done) {
            if (refresh && !refreshed && displayCaptureRequested()) {
                displayRefresh();
                refreshed = true;
            }
            if (execBlockedWaits() > 0) clockAdvance(10);
            std::this_thread::yield();
        }
        console.join();
        return out;
    }
    // Capture files present in the drive's root.
    std::vector<std::string> captures() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind("NONAME", 0) == 0) names.push_back(n);
        }
        return names;
    }
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

TEST_F(Console, HelpAndUnknownCommands)
{
    const std::vector<std::string> help = lines(run("HELP"));
    ASSERT_EQ(help.size(), 7u);
    EXPECT_EQ(help[0], "Graphics Commands");
    EXPECT_EQ(help[6], "SaveFLI - Saves an animation of the screen in FLI format (TBD)");
    EXPECT_EQ(lines(run("  ")), help) << "no token: the help";
    EXPECT_EQ(lines(run("help")), help) << "commands in any case";
    for (const char* unknown : {"INFO", "SaveFLI"}) {
        EXPECT_EQ(run(unknown), std::string("\n\rCommand '") + unknown + "' is not recognized - enter 'HELP' for help\n\r")
            << unknown;
    }
}

TEST_F(Console, ContextListNamesEveryContext)
{
    const std::vector<std::string> out = lines(run("CONTEXTINFO"));
    ASSERT_EQ(out.size(), 2u + kContextCount);
    EXPECT_EQ(out[0], "Context List");
    EXPECT_EQ(out[1], "-------------------------------");
    EXPECT_EQ(out[2 + 0], "0.  map   (220x196)");
    EXPECT_EQ(out[2 + 8], "8.  cdi   (100x58)");
    EXPECT_EQ(out[2 + 10], "10.  ???   (98x55)");
    EXPECT_EQ(out[2 + 29], "29.  ???   (0x0)");
    EXPECT_EQ(out[2 + 33], "33.  confirm   (200x175)");
    EXPECT_EQ(out[2 + 40], "40.  debug   (320x240)");
}

TEST_F(Console, SaveContextWritesTheShownPictureUnderTheNextName)
{
    const std::vector<std::string> missing = lines(run("SAVECONTEXT"));
    ASSERT_EQ(missing.size(), 3u + kContextCount);
    EXPECT_EQ(missing[0], "Not enough parameters. Please choose a context # to display.");
    EXPECT_EQ(missing[1], "Context List");

    for (const char* bad : {"SAVECONTEXT 41", "SAVECONTEXT -1", "SAVECONTEXT x", "SAVECONTEXT 4x"}) {
        EXPECT_NE(run(bad).find("does not exist"), std::string::npos) << bad;
    }
    EXPECT_NE(run("SAVECONTEXT 29").find("has no picture"), std::string::npos);
    EXPECT_TRUE(captures().empty()) << "refused numbers write nothing";

    // The page has presented a picture and is half way through drawing its next one: the capture
    // is the picture presented, not the half-drawn one.
    DisplayContext* cdi = gfxGetContext(CTX_CDI);
    const size_t pixels = static_cast<size_t>(cdi->width) * cdi->height;
    for (size_t i = 0; i < pixels; ++i) cdi->draw[i] = static_cast<uint8_t>(i % 251);
    const std::vector<uint8_t> presented(cdi->draw, cdi->draw + pixels);
    gfxSwapBuffers(cdi);
    gfxClearContext(cdi, 7);
    gfxDrawRect(cdi, 0, 0, cdi->width, cdi->height / 2, PenStyle{kPenFilled, 0, 9, 0});
    EXPECT_EQ(run("SAVECONTEXT 8"), "Save Complete\r\n");
    const std::vector<std::string> files = captures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(dir.read(files[0]), gfxPcxEncode(presented.data(), cdi->width, cdi->height));

    // The next capture, by either command, takes the next number.
    const int first = std::stoi(files[0].substr(6));
    const std::string shot = runWaiting("SCREENSHOT", true);
    EXPECT_EQ(shot, "Save Complete, filename: C:\\NONAME" + std::to_string(first + 1) + ".PCX\r\n");
    EXPECT_TRUE(dir.exists("NONAME" + std::to_string(first + 1) + ".PCX"));
}

// A page thread draws frame after frame into the map context, each of one colour row by row, and
// presents each whole; the console captures the map again and again meanwhile, each time after
// the page has presented another frame. Every capture is one whole frame, never a mix of two.
TEST_F(Console, ContextCapturesWhileThePageDrawsAreWholeFrames)
{
    constexpr int kCaptures = 20;
    constexpr uint8_t kColours = 16;   // frame n in colour 1 + n % kColours
    DisplayContext* map = gfxGetContext(CTX_MAP);
    std::vector<std::vector<uint8_t>> wholeFrames;
    for (uint8_t c = 1; c <= kColours; ++c) {
        const std::vector<uint8_t> frame(static_cast<size_t>(map->width) * map->height, c);
        wholeFrames.push_back(gfxPcxEncode(frame.data(), map->width, map->height));
    }
    gfxClearContext(map, 1);
    gfxSwapBuffers(map);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> presented{0};
    std::thread page([&] {
        for (uint32_t n = 1; !stop.load(); ++n) {
            const PenStyle pen{kPenFilled, 0, static_cast<uint8_t>(1 + n % kColours), 0};
            for (int32_t y = 0; y < map->height; ++y) gfxDrawRect(map, 0, y, map->width, 1, pen);
            gfxSwapBuffers(map);
            presented.store(n);
        }
    });
    for (int i = 0; i < kCaptures; ++i) {
        const uint32_t before = presented.load();
        while (presented.load() == before) hostYield();   // the page has moved on to another frame
        const std::string out = run("SAVECONTEXT 0");
        EXPECT_EQ(out, "Save Complete\r\n") << "capture " << i;
    }
    stop.store(true);
    page.join();

    const std::vector<std::string> files = captures();
    ASSERT_EQ(files.size(), static_cast<size_t>(kCaptures));
    for (const std::string& f : files) {
        const std::vector<uint8_t> bytes = dir.read(f);
        EXPECT_NE(std::find(wholeFrames.begin(), wholeFrames.end(), bytes), wholeFrames.end())
            << f << " is not one whole frame";
    }
}

TEST_F(Console, ScreenshotIsTheComposedScreen)
{
    DisplayContext* map = gfxGetContext(CTX_MAP);
    std::memset(map->draw, 5, static_cast<size_t>(map->width) * map->height);
    gfxSwapBuffers(map);
    gfxShowContext(map);
    displayRefresh();
    std::vector<uint8_t> composed(simFrameBuffer(), simFrameBuffer() + kFrameBytes);
    ASSERT_EQ(composed[50 * kFrameWidth + 150], 5);

    const std::string out = runWaiting("screenshot", true);
    const size_t at = out.find("C:\\");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string name = out.substr(at + 3, out.find(".PCX") + 4 - (at + 3));
    EXPECT_EQ(dir.read(name), gfxPcxEncode(composed.data(), kFrameWidth, kFrameHeight));
}

TEST_F(Console, ScreenshotWithoutRefreshGivesUp)
{
    const std::string out = runWaiting("SCREENSHOT", false);
    EXPECT_EQ(out, "Save failed: the screen is not being refreshed.\r\n");
    EXPECT_EQ(displayCaptureRequested(), 0) << "the request is withdrawn";
    displayRefresh();
    EXPECT_TRUE(captures().empty()) << "a later refresh writes nothing";
}

}  // namespace
