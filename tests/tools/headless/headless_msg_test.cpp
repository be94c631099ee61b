// End to end, the pilot messages with the headless runner on the virtual clock: a stored plan
// flown to its last waypoint, whose arrival announcement makes the "M" blink until the pilot
// reads it on the message page; and, with the airspace alerts switched on in the settings, the
// aircraft flown out of the Seattle class B airspace and back into it, which raises "Inside of"
// with the airspace's name. The pages are driven with keys as a pilot does, at several moments:
// MSG before any message, a key pressed while a pop-up holds the keys (FUNC at once, later or
// never), MSG during and after the announcement, and never (the "M" blinks on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

// Screen regions: the message window (context 26) and the "M" (context 34) left of the
// function-key bar (context 28).
using Region = ScreenRegion;
constexpr Region kWindow{120, 20, 299, 194};
constexpr Region kAnnunciator{84, 220, 99, 238};
constexpr Region kBar{100, 219, 319, 239};

// Screens kept in the build folder to look at.
class HeadlessMessages : public HeadlessDriveTest {
protected:
    HeadlessMessages() : HeadlessDriveTest("msg", true) {}
};

// The knob's fast steps as a script sends them: the extended prefix and the fast code, each in a
// knob window of its own (ten degrees of track each on the simulator's entry box).
std::string fastSteps(const char* code, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string("key 224 ") + code + "\nwait 150\n";
    return out;
}

// The stored plan KSEA - SUMMA - NISQU - KTCM flown to its end while the pilot looks at the
// parallel-track page (no banner there): the arrival announcement stays unread and the "M" blinks
// until MSG shows it; then it is read and the "M" is steady; a second MSG finds no new message;
// the map then draws the banner. MSG pressed before any message shows the empty new list.
TEST_F(HeadlessMessages, TheArrivalBlinksUntilThePilotReadsItOnTheMessagePage)
{
    ASSERT_NO_FATAL_FAILURE(storeActivePlan());
    // COM at 0.5 s ends the start-up at once (and lets the stored plan fly in this build).
    const RunResult r = run("wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                            "key SOFT1\nwait 500\nshot early.png\nkey MAP\nwait 500\n"
                            "key FUNC FUNC\nwait 300\nkey SOFT1\nwait 500\n"
                            "wait 720000\nconsole MSG LIST\n"            // 12 min: on the way
                            "wait 480000\nconsole MSG LIST\n"            // 20 min: arrived
                            "shot blink1.png\nwait 250\nshot blink2.png\nwait 250\nshot blink3.png\n"
                            "key SOFT1\nwait 500\nshot arrival.png\nconsole MSG LIST\n"
                            "wait 250\nshot steady1.png\nwait 250\nshot steady2.png\n"
                            "key FUNC\nwait 300\nkey SOFT1\nwait 500\nshot again.png\n"
                            "key MAP\nwait 500\nshot banner.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 3u) << r.output;
    const std::string& before = answers[0];
    const std::string& up = answers[1];
    const std::string& read = answers[2];
    EXPECT_EQ(before.find("Arrival"), std::string::npos) << "no arrival on the way: " << before;
    // In the new list (before "OLD") while unread, in the old list once shown.
    EXPECT_LT(up.find(" 36 seq"), up.find("OLD")) << up;
    EXPECT_NE(up.find("banner, raise: Arrival\n"), std::string::npos) << up;
    EXPECT_NE(up.find("ANNUNCIATOR blinking"), std::string::npos) << up;
    EXPECT_GT(read.find(" 36 seq"), read.find("OLD")) << read;
    EXPECT_NE(read.find(" 36 seq"), std::string::npos) << read;
    EXPECT_NE(read.find("ANNUNCIATOR steady"), std::string::npos) << read;

    // Blinking: the "M" (colour 7 in its box) in every other shot 250 ms apart; steady once read.
    const int32_t m1 = count(shot("blink1.png"), kAnnunciator, 7), m2 = count(shot("blink2.png"), kAnnunciator, 7),
                  m3 = count(shot("blink3.png"), kAnnunciator, 7);
    EXPECT_TRUE((m1 > 50 && m2 < 10 && m3 > 50) || (m1 < 10 && m2 > 50 && m3 < 10)) << m1 << " " << m2 << " " << m3;
    EXPECT_GT(count(shot("steady1.png"), kAnnunciator, 7), 50);
    EXPECT_GT(count(shot("steady2.png"), kAnnunciator, 7), 50);

    // The window: "No New Messages" early, the arrival's text after MSG, nothing new after it.
    const std::vector<uint8_t> early = shot("early.png"), arrival = shot("arrival.png"), again = shot("again.png");
    EXPECT_EQ(only(early, {kWindow}), only(again, {kWindow})) << "both show the empty new list";
    expectGolden("empty", only(early, {kWindow}));
    expectGolden("arrival", only(arrival, {kWindow, kAnnunciator, kBar}));
    expectGolden("mapbanner", only(shot("banner.png"), {kAnnunciator, kBar}));
}

// With the airspace alerts on, the aircraft starts inside the Seattle class B airspace, leaves it
// southbound and flies back in: "Inside of" with the airspace's name and class is raised, taken
// down, and raised again. Switching the auto track off first opens the manual track notice as a
// pop-up, which holds every key but CLR.
TEST_F(HeadlessMessages, FlyingIntoAnAirspaceRaisesInsideOfWithItsName)
{
    writeSettings("SysModeTypefd_enable_airspacealerts=1\n");
    // FUNC x 3: the map's own keys, ATK (SOFT1) and SPD (SOFT3); the track in steps of 10 degrees.
    const RunResult r = run("wait 500\nkey COM\nwait 1000\nkey MAP\nwait 30000\nconsole MSG LIST\n"
                            "key FUNC FUNC FUNC\nwait 300\nkey SOFT1\nwait 500\nshot popup.png\n"
                            "key SOFT3\nwait 300\nshot held.png\nkey CLR\nwait 300\nshot closed.png\n"
                            "key SOFT3\nwait 300\n" + fastSteps("71", 18) + "key ENTER\n"
                            "wait 600000\nconsole MSG LIST\n"
                            "key SOFT3\nwait 300\n" + fastSteps("79", 18) + "key ENTER\n"
                            "wait 300000\nconsole MSG LIST\n"
                            "key FUNC\nwait 300\nkey SOFT1\nwait 500\nshot inside.png\n"
                            "key MAP\nwait 500\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 3u) << r.output;
    const std::string& start = answers[0];
    const std::string& away = answers[1];
    const std::string& back = answers[2];
    const char* inside = "tone, raise: Inside of / SEATTLE CLASS B / Class B\n";
    EXPECT_NE(start.find(inside), std::string::npos) << start;
    EXPECT_EQ(away.find("Inside of"), std::string::npos) << "taken down once outside: " << away;
    EXPECT_NE(back.find(inside), std::string::npos) << back;
    EXPECT_NE(back.find("ANNUNCIATOR blinking"), std::string::npos) << back;

    // The pop-up (filled with colour 19) holds SPD back until CLR closes it.
    const std::vector<uint8_t> popup = shot("popup.png"), held = shot("held.png"), closed = shot("closed.png");
    EXPECT_GT(count(popup, kWindow, 19), 20000);
    EXPECT_EQ(only(popup, {kWindow}), only(held, {kWindow})) << "SOFT3 did nothing while the pop-up was open";
    EXPECT_EQ(count(closed, kWindow, 19), 0);
    expectGolden("manualtrack", only(popup, {kWindow}));
    expectGolden("inside", only(shot("inside.png"), {kWindow}));
}

// The manual track notice opened over the map with the map's own keys on the bar (FUNC x 3, then
// ATK): FUNC pressed while the pop-up is open, never, at once or later, leaves the bar on the map's
// keys (colour 11; the page-key banks draw in 39); once CLR has closed the pop-up, FUNC steps to the
// page keys again.
TEST_F(HeadlessMessages, APopupHoldsFuncUntilClearClosesIt)
{
    const struct {
        const char* name;
        const char* keys;   // after ATK, while the pop-up is open
    } timings[] = {
        {"never", "wait 300\n"},
        {"once", "wait 10\nkey FUNC\nwait 300\n"},
        {"later", "wait 3000\nkey FUNC\nwait 1000\nkey FUNC FUNC\nwait 300\n"},
    };
    std::vector<uint8_t> reference;   // the bar that no FUNC reached
    for (const auto& t : timings) {
        const std::string n = t.name;
        const RunResult r = run("wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                                "key FUNC FUNC FUNC\nwait 300\nkey SOFT1\n" + std::string(t.keys) +
                                "shot " + n + "-held.png\nkey CLR\nwait 300\nshot " + n + "-closed.png\n"
                                "key FUNC\nwait 300\nshot " + n + "-stepped.png\nquit\n");
        ASSERT_EQ(r.status, 0) << n << ": " << r.errors;
        const std::vector<uint8_t> held = shot(n + "-held.png"), closed = shot(n + "-closed.png"),
                                   stepped = shot(n + "-stepped.png");
        EXPECT_GT(count(held, kWindow, 19), 20000) << n << ": the pop-up is open";
        EXPECT_GT(count(held, kBar, 11), 100) << n << ": the map's keys";
        EXPECT_EQ(count(held, kBar, 39), 0) << n << ": no page keys while the pop-up is open";
        EXPECT_EQ(count(closed, kWindow, 19), 0) << n << ": CLR closed the pop-up";
        EXPECT_EQ(only(closed, kBar), only(held, kBar)) << n << ": the bar as it was";
        EXPECT_GT(count(stepped, kBar, 39), 100) << n << ": FUNC steps the bank again";
        if (reference.empty()) reference = only(held, kBar);
        EXPECT_EQ(only(held, kBar), reference) << n;
    }
}

}  // namespace
