// End to end, the VOR/ILS page with the headless runner on the virtual clock in simulator mode,
// driven with keys only as a pilot does: SEA's VOR frequency (116.80) tuned into the standby from
// the nearest page's VOR list, made active on the VOR page with the exchange key, the CDI source
// switched to VLOC and back. The keys come with pauses, all at once, and the VOR key once during
// the start-up pages (where it does nothing). No message 18 in simulator mode. A key the page
// does not use hands the map back, at two timings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

using Region = ScreenRegion;
constexpr Region kVorBox{0, 56, 99, 132};   // context 11
constexpr Region kCdiBox{0, 161, 99, 218};  // context 8
constexpr Region kRadioArea{100, 0, 319, 239};
constexpr Region kPageName{260, 197, 319, 215};   // context 39
constexpr Region kKeyBar{100, 219, 319, 239};     // the function keys' labels

constexpr char kToTheMap[] = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";

class HeadlessVor : public HeadlessDriveTest {
protected:
    HeadlessVor() : HeadlessDriveTest("vor", true) {}

    // The VOR box and the CDI box of a screen.
    static std::vector<uint8_t> boxes(const std::vector<uint8_t>& screen) { return only(screen, {kVorBox, kCdiBox}); }
};

TEST_F(HeadlessVor, TuneSeaFromNearestFlipAndSwitchTheCdiSource)
{
    const RunResult r = run(std::string(kToTheMap) +
                            "shot start.png\n"
                            "key NRST\nwait 1500\nkey LINE2\nwait 1000\n"   // the VOR list: SEA first
                            "key SOFT3\nwait 500\nshot standby.png\n"       // its frequency into the standby
                            "key VOR\nwait 500\nshot focused.png\n"
                            "key SOFT4\nwait 500\nshot flipped.png\n"        // the exchange
                            "key CDI\nwait 1000\nshot vloc.png\n"
                            "key CDI\nwait 1000\nshot gps.png\n"
                            "key VOR\nwait 500\nshot left.png\n"
                            "console MSG LIST\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 1u) << r.output;
    EXPECT_EQ(answers[0].find("Nav Radio"), std::string::npos) << "no message 18 in simulator mode: " << answers[0];

    expectGolden("start", boxes(shot("start.png")));
    expectGolden("standby", boxes(shot("standby.png")));
    expectGolden("focused", only(shot("focused.png"), {kVorBox, {100, 219, 319, 239}}));
    const std::vector<uint8_t> flipped = shot("flipped.png");
    expectGolden("flipped", boxes(flipped));
    const std::vector<uint8_t> vloc = shot("vloc.png"), gps = shot("gps.png");
    expectGolden("vloc", boxes(vloc));
    expectGolden("gps", boxes(gps));
    EXPECT_NE(only(vloc, kCdiBox), only(gps, kCdiBox)) << "the CDI box shows the source";
    EXPECT_EQ(only(gps, kVorBox), only(vloc, kVorBox)) << "the VOR box is the same either way";
    // Left with the VOR key: the standby is no longer shown inverse (no filled box in colour 7).
    EXPECT_LT(count(shot("left.png"), {18, 106, 99, 130}, 7), count(flipped, {18, 106, 99, 130}, 7));
}

// The same keys a tenth of a second apart, and the VOR key pressed during the start-up pages too
// early to count: the page ends with the same frequencies. (Keys pressed in the same instant are
// not ordered: the tuning request travels through the nearest page, the VOR key through the UI
// main process.)
TEST_F(HeadlessVor, TheSameKeysQuicklyAndTooEarly)
{
    const RunResult r = run("wait 200\nkey VOR\nwait 300\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                            "key NRST\nwait 1500\nkey LINE2\nwait 1000\n"
                            "key SOFT3\nwait 100\nkey VOR\nwait 100\nkey SOFT4\nwait 700\nshot fast.png\n"
                            "key CDI\nwait 100\nkey CDI\nwait 100\nkey CDI\nwait 1000\nshot vloc_fast.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> fast = shot("fast.png");
    // 116.80 active, 108.00 standby: the frequencies' part of the box as in the paused run.
    std::vector<uint8_t> golden;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readStoredPng(std::string(QOR_SOURCE_DIR) + "/tests/data/vor/flipped.png", &w, &h, &golden));
    const Region active{18, 56, 99, 80}, standby{18, 105, 99, 130};
    EXPECT_EQ(only(fast, {active, standby}), only(golden, {active, standby}));
    expectGolden("vloc_fast", boxes(shot("vloc_fast.png")));
}

// A key the shown screen does not use (CLR on the VOR box and over the menu, CRSR over the levels
// window) leaves the page: the map comes back with its own name and function keys, not the VOR
// page's title and keys that answer nothing. The page answers the VOR key and its "RCL" again
// after it. Each key comes early or late after the one before; the screens are the same either way.
TEST_F(HeadlessVor, AKeyThePageDoesNotUseHandsTheMapBack)
{
    for (const char* pause : {"wait 50\n", "wait 1500\n"}) {
        SCOPED_TRACE(pause);
        const auto keys = [&](std::initializer_list<const char*> names) { return keysWith(pause, names); };
        // The map as the VOR key leaves it, the strip below it drawn.
        std::string s = std::string(kToTheMap) + keys({"VOR", "VOR"}) + "wait 300\nshot map.png\n";
        s += keys({"VOR", "CLR"}) + "wait 300\nshot left-box.png\n";
        s += keys({"VOR", "ENTER", "CLR"}) + "wait 300\nshot left-menu.png\n";
        s += keys({"VOR", "ENTER", "LINE4", "CRSR"}) + "wait 300\nshot left-levels.png\n";
        s += keys({"VOR", "SOFT3"}) + "wait 300\nshot recall.png\nquit\n";
        const RunResult r = run(s);
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<uint8_t> map = only(shot("map.png"), {kPageName, kKeyBar});
        for (const char* left : {"left-box.png", "left-menu.png", "left-levels.png"})
            EXPECT_TRUE(only(shot(left), {kPageName, kKeyBar}) == map) << left << ": the map's name and keys";
        expectGolden("recall", only(shot("recall.png"), kRadioArea));
    }
}

// COM over the map, then COM and VOR in the same instant: the VOR page, with its name, function
// keys and side menu, as when VOR comes 40 ms after COM (the COM page's hand-back, arriving after
// VOR took the focus, gave the map back under the VOR page's box). Cycle after cycle, VOR leaving
// the page each time.
TEST_F(HeadlessVor, ComThenVorAtOnceOpensTheVorPageAsWhenTheyComeApart)
{
    constexpr int kCycles = 5;
    const auto screens = [&](const char* comThenVor) {
        std::string s = kToTheMap;
        for (int i = 0; i < kCycles; ++i) {
            s += "key COM\nwait 500\n" + std::string(comThenVor);
            s += "shot vor" + std::to_string(i) + ".png\nkey VOR\nwait 600\n";
        }
        const RunResult r = run(s + "quit\n");
        EXPECT_EQ(r.status, 0) << r.errors;
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kCycles; ++i) {
            const std::vector<uint8_t> screen = shot("vor" + std::to_string(i) + ".png");
            out.push_back(only(screen, {kVorBox, {100, 0, 319, 239}}));   // all but the moment's guidance
        }
        return out;
    };
    // The same instants of the clock for the shots either way.
    const auto atOnce = screens("key COM\nkey VOR\nwait 640\n");
    const auto apart = screens("key COM\nwait 40\nkey VOR\nwait 600\n");
    for (int i = 0; i < kCycles; ++i) {
        EXPECT_GT(count(apart[i], kPageName, 3), 0) << "cycle " << i << ": the VOR page's name box";
        EXPECT_TRUE(only(atOnce[i], {kPageName, kKeyBar}) == only(apart[i], {kPageName, kKeyBar}))
            << "cycle " << i << ": the VOR page's name and function keys";
        EXPECT_TRUE(atOnce[i] == apart[i]) << "cycle " << i;
    }
}

}  // namespace
