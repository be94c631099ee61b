// End to end, the transponder page with the headless runner on the virtual clock in simulator
// mode, driven with keys as a pilot does: the code 7000 entered digit by digit, ALT and IDENT,
// shown on the page and in the map's transponder strip (keys paced or pressed back to back); auto
// mode switching STBY to ALT as the simulated aircraft accelerates through the trigger speed; and
// the trigger speed window whatever the moment the page took the focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

using Region = ScreenRegion;
constexpr Region kStrip{0, 132, 99, 161};        // the status window (context 13) in the left column
constexpr Region kKeys{100, 219, 319, 239};      // the function-key bar
constexpr Region kPageName{260, 197, 319, 215};
constexpr Region kDigitStrip{298, 39, 319, 218};

// The start-up ended with COM and the map shown, about 2 s after power-on.
constexpr char kToTheMap[] = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 1500\n";

class HeadlessXpdr : public HeadlessDriveTest {
protected:
    HeadlessXpdr() : HeadlessDriveTest("xpdr", true) {}
};

// XPDR, CRSR, 7 on the line key beside the strip's "7", then 0 0 0 on the digit bar's first key:
// the fourth digit ends the entry and commands 7000; then ALT and IDNT. Paced at 150 ms or typed
// fast (10 ms apart), the page shows the same, and the map's strip shows the code, ALT and the
// ident once the page is left.
TEST_F(HeadlessXpdr, SquawkEnteredWithKeysShowsOnThePageAndTheMapStrip)
{
    for (int gap : {150, 10}) {
        SCOPED_TRACE(gap);
        std::filesystem::remove(settingsFile());   // each run starts from the stored 1200
        const RunResult r = run(std::string(kToTheMap) + "key XPDR\nwait 300\nshot page.png\n" +
                                pressEach({"CRSR", "LINE2", "SOFT1"}, gap) + "wait 300\nshot entry.png\n" +
                                pressEach({"SOFT1", "SOFT1", "SOFT4", "SOFT1"}, gap) + "wait 600\nshot squawk.png\n"
                                "key MAP\nwait 600\nshot map.png\nwait 21000\nshot identended.png\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<uint8_t> entry = shot("entry.png"), squawk = shot("squawk.png"), map = shot("map.png");
        EXPECT_GT(count(entry, kDigitStrip, 11), 100) << "the digit strip beside the line keys";
        expectGolden("page", only(shot("page.png"), {kStrip, kKeys, kPageName}));
        expectGolden("entry", only(entry, {kStrip, kKeys, kDigitStrip}));
        expectGolden("squawk", only(squawk, {kStrip, kKeys, kPageName}));
        expectGolden("mapstrip", only(map, kStrip));
        EXPECT_NE(only(map, kStrip), only(shot("identended.png"), kStrip)) << "the ident ends after 20 s";
    }
}

// XPDR, one turn of each knob (digit 1 of 1200 up: 2200 being entered), and the power switched
// off: at once, 2 s later, or with the entry kept for the INFO page. The next power-on shows 1200,
// the code in use, not the one being typed; an entry ended with ENTER is kept (2200).
TEST_F(HeadlessXpdr, ACodeBeingEnteredIsNotKeptThroughAPowerOff)
{
    const std::string entry = "key XPDR\nwait 300\nkey OUTER_RIGHT\nwait 200\nkey INNER_RIGHT\n";
    const struct {
        const char* name;
        std::string off;   // after the entry's last key, up to the power-off
        bool kept;         // 2200 after the power cycle
    } cases[] = {
        {"off at once", "", false},
        {"off 2 s later", "wait 2000\n", false},
        {"kept for INFO", "wait 600\nkey INFO\nwait 2000\n", false},
        {"ended with ENTER", "wait 200\nkey ENTER\nwait 2000\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsFile());   // each run starts from the stored 1200
        const RunResult first = run(std::string(kToTheMap) + "shot before.png\n" + entry + c.off + "quit\n");
        ASSERT_EQ(first.status, 0) << first.errors;
        const RunResult second = run(std::string(kToTheMap) + "shot after.png\nquit\n");
        ASSERT_EQ(second.status, 0) << second.errors;
        const std::vector<uint8_t> before = shot("before.png"), after = shot("after.png");
        if (c.kept) {
            EXPECT_NE(only(after, kStrip), only(before, kStrip));
            EXPECT_NE(settingsText().find("XPDR_SQUAWK=2200"), std::string::npos);
        } else {
            EXPECT_EQ(only(after, kStrip), only(before, kStrip)) << "1200 in the map's transponder strip";
            EXPECT_EQ(settingsText().find("XPDR_SQUAWK=2200"), std::string::npos);
        }
    }
}

// Knob detents one by one (224 then the extended code), each in a knob window of its own.
std::string detents(const char* code, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string("key 224 ") + code + "\nwait 150\n";
    return out;
}

// The simulated aircraft slowed to 0 kt on the map's SPD box, auto mode switched on from the
// transponder page's side menu, then the aircraft set to 60 kt, through the trigger speed (3 kt):
// still STBY 4 s later, ALT once eleven samples above it have been taken.
TEST_F(HeadlessXpdr, AutoModeSwitchesToAltThroughTheTriggerSpeed)
{
    // FUNC x 3: the map's own keys, SPD on SOFT3 (its box opens on the speed, 20 kt a fast detent).
    const std::string speedBox = "key FUNC FUNC FUNC\nwait 300\nkey SOFT3\nwait 300\n";
    const RunResult r = run(std::string(kToTheMap) + speedBox + detents("79", 6) + "key ENTER\nwait 300\n"
                            "key XPDR\nwait 300\nkey ENTER\nwait 300\nkey LINE5\nwait 300\n"
                            "key MAP\nwait 8000\nshot stopped.png\n" + speedBox + detents("71", 3) +
                            "key ENTER\nwait 4000\nshot early.png\nwait 3000\nshot alt.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> stopped = shot("stopped.png"), early = shot("early.png"), alt = shot("alt.png");
    EXPECT_EQ(only(early, kStrip), only(stopped, kStrip)) << "still STBY 4 s after the speed change";
    EXPECT_NE(only(alt, kStrip), only(stopped, kStrip));
    expectGolden("autostby", only(stopped, kStrip));
    expectGolden("autoalt", only(alt, kStrip));
}

// COM at 0.5 s, XPDR at 0.6 s (before the page runs: the key waits for it), at 1.5 s (the page
// takes it before its first request for the trigger speed went out) or at 12.5 s (the page asked
// the timers page from the background), then ENTER and "TrgrSpd" (10 s after an early XPDR): the
// window shows the stored 6 kt each time, ENTER leaves it as it was, and the timers page shows
// them; the setting stays 60 tenths.
TEST_F(HeadlessXpdr, TheTriggerSpeedWindowShowsTheStoredSpeedWhenXpdrCameFirst)
{
    constexpr Region kWindow{145, 85, 272, 152};          // context 16 "xpdrtspd"
    constexpr Region kTriggerRow{100, 163, 259, 192};    // the timers page's "Trigger Speed" row
    const struct {
        const char* name;
        std::string xpdr;   // after COM, up to the side menu
    } cases[] = {
        {"XPDR at 0.6 s", "wait 100\nkey XPDR\nwait 10000\n"},
        {"XPDR at 1.5 s", "wait 1000\nkey XPDR\nwait 10000\n"},
        {"XPDR at 12.5 s", "wait 12000\nkey XPDR\nwait 300\n"},
    };
    std::vector<std::vector<uint8_t>> windows, rows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsFile());   // each run starts from the stored 60 tenths
        const RunResult r = run("wait 500\nkey COM\n" + c.xpdr + "key ENTER\nwait 300\nkey LINE4\nwait 300\n"
                                "shot window.png\nkey ENTER\nwait 300\nkey FUNC\nwait 300\nkey SOFT4\nwait 500\n"
                                "shot timers.png\nquit\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string settings = settingsText();
        const size_t stored = settings.find("GS_THRESHOLD=");
        EXPECT_TRUE(stored == std::string::npos || settings.compare(stored, 16, "GS_THRESHOLD=60\n") == 0)
            << "the trigger speed stays 60 tenths\n" << settings;
        windows.push_back(only(shot("window.png"), kWindow));
        rows.push_back(only(shot("timers.png"), kTriggerRow));
    }
    for (size_t i = 1; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i], windows[0]) << cases[i].name << " and " << cases[0].name << ": the window";
        EXPECT_EQ(rows[i], rows[0]) << cases[i].name << " and " << cases[0].name << ": the timers page";
    }
}

// The digit bar's strip stands beside the line keys from under the map's top corner to the
// function keys; the page title ("XPDR") and the from/to strip ("No Active Leg") below its digits
// show whole while it is up. Code entry opened with CRSR or the outer knob, at once after XPDR or
// later: the screen's bottom lines read as before it.
TEST_F(HeadlessXpdr, TheDigitStripLeavesThePageTitleAndTheLegStripWhole)
{
    constexpr Region kBottomLines{100, 196, 319, 218};   // the from/to strip and the page title
    const struct {
        const char* name;
        std::string open;
    } cases[] = {
        {"CRSR at once", "key CRSR\n"},
        {"CRSR later", "wait 600\nkey CRSR\n"},
        {"outer knob", "wait 200\nkey OUTER_LEFT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(std::string(kToTheMap) + "key XPDR\nwait 300\nshot page.png\n" + c.open +
                                "wait 300\nshot entry.png\nkey CRSR\nwait 300\nshot ended.png\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<uint8_t> page = shot("page.png"), entry = shot("entry.png");
        ASSERT_GT(count(entry, kDigitStrip, 11), 100) << "the digit strip is up";
        EXPECT_GT(count(page, kPageName, 39) + count(page, kPageName, 11), 0) << "the page title";
        EXPECT_EQ(only(entry, kBottomLines), only(page, kBottomLines));
        EXPECT_EQ(only(shot("ended.png"), kBottomLines), only(page, kBottomLines));
    }
}

}  // namespace
