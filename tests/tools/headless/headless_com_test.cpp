// End to end, the COM page with the headless runner on the virtual clock, driven with keys as a
// pilot does: a frequency tuned from the nearest page's airport row into standby, exchanged into
// active on the COM page (at once or a while later) and still active after a power cycle; the
// recall list and the audio levels page as the pilot sees them, the levels page's keys at two
// timings; "User List Full" over the levels page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "headless_drive.h"
#include "user_channels.h"

namespace {

using Region = ScreenRegion;
constexpr Region kComBox{0, 0, 99, 56};           // context 9, always on screen
constexpr Region kMainArea{100, 0, 319, 239};     // context 35 with the side menu, the page name and the keys

// The start-up ended with COM and the map shown, about 2 s after power-on.
constexpr char kToTheMap[] = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";
// The nearest airports around KSEA, KSEA (TWR 119.900) on the first row; its frequency into
// standby with the third function key.
constexpr char kTuneFromNearest[] = "key NRST\nwait 1500\nkey SOFT3\nwait 300\n";

class HeadlessCom : public HeadlessDriveTest {
protected:
    HeadlessCom() : HeadlessDriveTest("com", true) {}
    void goldenRegion(const std::string& name, const Region& r) { expectGolden(name, only(shot(name + ".png"), r)); }
};

// The airport's frequency goes into standby; the exchange on the COM page makes it active, the
// previous active (118.000 at first start) going to standby; the next power-on shows the same
// pair. The exchange comes at once after COM or two seconds later: the same box either way.
TEST_F(HeadlessCom, AFrequencyFromTheNearestPageIsExchangedIntoActiveAndOutlivesPowerOff)
{
    for (const char* pause : {"wait 50\n", "wait 2000\n"}) {
        SCOPED_TRACE(pause);
        std::filesystem::remove_all(settingsFile().parent_path());
        std::string s = std::string(kToTheMap) + "shot start.png\n" + kTuneFromNearest + "shot tuned.png\n";
        s += "key COM\n";
        s += pause;
        s += "key SOFT4\nwait 500\nshot flipped.png\nquit\n";
        RunResult r = run(s);
        ASSERT_EQ(r.status, 0) << r.errors;
        goldenRegion("start", kComBox);
        goldenRegion("tuned", kComBox);
        goldenRegion("flipped", kComBox);
        // The whole page once (the map under it moves on with the time the keys took).
        if (std::string(pause) == "wait 50\n") expectGolden("page", only(shot("flipped.png"), {kComBox, kMainArea}));

        r = run(std::string(kToTheMap) + "shot cycled.png\nquit\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        goldenRegion("cycled", kComBox);
    }
}

// Never exchanged: the tuned frequency stays in standby, which is not kept; the next power-on
// shows the first start's pair again.
TEST_F(HeadlessCom, AStandbyNeverExchangedIsNotKept)
{
    RunResult r = run(std::string(kToTheMap) + kTuneFromNearest + "key COM\nwait 500\nshot standby.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    goldenRegion("standby", kComBox);
    r = run(std::string(kToTheMap) + "shot cycled.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    expectGolden("start", only(shot("cycled.png"), kComBox));
}

// The recall menu's recent list after the exchange above (119.900 first), stepped twice, and the
// audio levels page opened from the side menu with the COM bar raised by the radio key.
TEST_F(HeadlessCom, RecallListAndAudioLevelsPage)
{
    std::string s = std::string(kToTheMap) + kTuneFromNearest + "key COM\nwait 300\nkey SOFT4\nwait 300\n";
    s += "key SOFT3\nwait 300\nkey OUTER_RIGHT\nwait 200\nkey OUTER_RIGHT\nwait 500\nshot recent.png\n";
    s += "key ENTER\nwait 300\nkey ENTER\nwait 300\nkey LINE4\nwait 300\nkey OUTER_RIGHT\nwait 200\n";
    s += "key INNER_RIGHT\nwait 200\nkey INNER_RIGHT\nwait 500\nshot levels.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectGolden("recent", only(shot("recent.png"), {kComBox, kMainArea}));
    expectGolden("levels", only(shot("levels.png"), {kComBox, kMainArea}));
}

// The audio levels page from the side menu stands beside the menu ("Audio" inverse); the menu's
// line keys keep working over it (an empty line does nothing, "Audio" closes the page, "Signal"
// opens the signal page), CLR leaves the screen as it is, and the function keys answer once the
// radio set is back: "RCL" brings up the recent list. Each key comes early or late after the one
// before; the screens are the same either way.
TEST_F(HeadlessCom, TheLevelsPageKeepsItsMenuAndEveryKeyAnswers)
{
    for (const char* pause : {"wait 50\n", "wait 1500\n"}) {
        SCOPED_TRACE(pause);
        const auto keys = [&](std::initializer_list<const char*> names) { return keysWith(pause, names); };
        std::string s = std::string(kToTheMap) + keys({"COM", "ENTER", "LINE4"}) + "wait 300\nshot levels-menu.png\n";
        // An empty line, CLR and a blank function key: the levels page stays as it was.
        s += keys({"LINE2", "CLR", "SOFT3"}) + "wait 300\nshot levels-kept.png\n";
        // "Audio" again closes it, CLR does nothing, "RCL" opens the recent list.
        s += keys({"LINE4", "CLR", "SOFT3"}) + "wait 300\nshot recall.png\n";
        // Back to the levels page, then "Signal" over it.
        s += keys({"ENTER", "ENTER", "LINE4", "LINE1", "CLR"}) + "wait 300\nshot signal.png\n";
        s += keys({"SOFT3"}) + "wait 300\nshot recall-again.png\nquit\n";
        const RunResult r = run(s);
        ASSERT_EQ(r.status, 0) << r.errors;
        expectGolden("levels-menu", only(shot("levels-menu.png"), {kComBox, kMainArea}));
        expectGolden("levels-menu", only(shot("levels-kept.png"), {kComBox, kMainArea}));
        expectGolden("recall-first-start", only(shot("recall.png"), {kComBox, kMainArea}));
        expectGolden("signal", only(shot("signal.png"), {kComBox, kMainArea}));
        expectGolden("recall-first-start", only(shot("recall-again.png"), {kComBox, kMainArea}));
    }
}

// With the user list full, "Save Chnl" over the levels page shows "User List" "Full" alone: the
// levels page has closed, so the knobs turned a moment or a while later leave the notice as it
// is, and ENTER brings back the main COM display.
TEST_F(HeadlessCom, UserListFullOverTheLevelsPageTakesNoKnob)
{
    ASSERT_EQ(FileSystemInit(), 1);
    UserChannelList list{};
    char freq[16];
    for (int32_t i = 0; i < kUserChannelSlots; ++i) {
        std::snprintf(freq, sizeof freq, "%d.%03d", 118 + i % 19, i / 19 * 25);
        ASSERT_TRUE(userChannelStore(list, USER_CHANNELS_COM, i, i + 1, "CHAN", freq));
    }
    ASSERT_EQ(userChannelListSave(list, USER_CHANNELS_COM), 0);
    for (const char* pause : {"wait 50\n", "wait 1500\n"}) {
        SCOPED_TRACE(pause);
        const auto keys = [&](std::initializer_list<const char*> names) { return keysWith(pause, names); };
        std::string s = std::string(kToTheMap) + keys({"COM", "ENTER", "LINE4", "LINE5"}) + "wait 300\nshot full.png\n";
        s += keys({"INNER_RIGHT", "OUTER_RIGHT", "INNER_RIGHT"}) + "wait 300\nshot full-knobs.png\n";
        s += keys({"ENTER"}) + "wait 300\nshot user-list-full-closed.png\nquit\n";
        const RunResult r = run(s);
        ASSERT_EQ(r.status, 0) << r.errors;
        expectGolden("user-list-full", only(shot("full.png"), {kComBox, kMainArea}));
        expectGolden("user-list-full", only(shot("full-knobs.png"), {kComBox, kMainArea}));
        // The map under the page moves on with the time the keys took: the COM box alone.
        goldenRegion("user-list-full-closed", kComBox);
    }
}

}  // namespace
