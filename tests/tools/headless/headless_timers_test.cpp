// End to end, the timers page with the headless runner on the virtual clock, driven with keys as a
// pilot does: a one-minute countdown shown on the map ("Disp" at once, later, or never), its
// timer field on the map and message 24 when it runs out; and the trip flown at the simulator's
// 120 kt kept through a power cycle (two runs on the same settings).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

using Region = ScreenRegion;
constexpr Region kPage{100, 0, 319, 216};        // the shared context with the side menu over it
constexpr Region kMapTimer{278, 138, 319, 161};  // the map's timer field (context 5)
constexpr Region kTripRows{100, 57, 259, 104};   // "Trip Time" and "Trip Dist."
constexpr Region kFlightRows{100, 111, 259, 158};

// From the map (whose first function-key bank is MSG PROC FPL TMR) to the timers page.
constexpr char kOpenTimers[] = "key SOFT4\nwait 500\n";
// The start-up ended with COM and the map shown, about 2 s after power-on.
constexpr char kToTheMap[] = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";
constexpr char kExpired[] = "24 seq 0 tone, raise once: Countdown / Timer 1 / Expired\n";

// Screens kept in the build folder to look at. The map's timer field draws its text in 7 on 3.
class HeadlessTimers : public HeadlessDriveTest {
protected:
    HeadlessTimers() : HeadlessDriveTest("timers", true) {}
};

// "Disp" and "1 Min" on Timer 1 at once: the page marks the timer, the map shows it counting
// down, and 61 s after the key message 24 is raised (not yet at 59 s); the page then shows the
// timer stopped at 0:00:00 and no longer on the map.
TEST_F(HeadlessTimers, ACountdownShownOnTheMapRunsOutWithMessage24)
{
    const RunResult r = run(std::string(kToTheMap) + kOpenTimers + "shot page.png\n"
                            "key LINE1 LINE4\nwait 1000\nshot running.png\n"
                            "key MAP\nwait 1000\nshot map.png\n"
                            "wait 57000\nconsole MSG LIST\n"   // 59 s after the key
                            "wait 2500\nconsole MSG LIST\n"    // 61.5 s
                            "shot flash.png\nwait 10000\nshot after.png\n" +
                            kOpenTimers + "shot stopped.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 2u) << r.output;
    EXPECT_EQ(answers[0].find("Countdown"), std::string::npos) << "not before it runs out: " << answers[0];
    EXPECT_NE(answers[1].find(kExpired), std::string::npos) << answers[1];

    const std::vector<uint8_t> page = shot("page.png"), running = shot("running.png"), map = shot("map.png");
    EXPECT_GT(count(map, kMapTimer, 7), 30) << "the timer field on the map";
    EXPECT_EQ(count(shot("after.png"), kMapTimer, 7), 0) << "gone once it ran out and its flashes ended";
    const std::vector<uint8_t> stopped = shot("stopped.png");
    EXPECT_EQ(only(stopped, {100, 0, 259, 29}), only(page, {100, 0, 259, 29})) << "Timer 1 at 0:00:00 again";
    EXPECT_EQ(count(stopped, {100, 190, 259, 216}, 47), 0) << "no longer \"Displayed on Map\"";
    expectGolden("page", only(page, kPage));
    expectGolden("running", only(running, kPage));
    expectGolden("maptimer", only(map, kMapTimer));
}

// "1 Min" without "Disp": no timer field on the map, and message 24 all the same. "Disp" pressed
// later, on a return to the page, puts the running countdown on the map.
TEST_F(HeadlessTimers, DispLateOrNever)
{
    const RunResult r = run(std::string(kToTheMap) + kOpenTimers + "key LINE4\nwait 500\n"
                            "key MAP\nwait 2000\nshot never.png\n"
                            "wait 20000\n" + kOpenTimers + "key LINE1\nwait 500\n"
                            "key MAP\nwait 2000\nshot late.png\n"
                            "wait 40000\nconsole MSG LIST\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 1u) << r.output;
    EXPECT_NE(answers[0].find(kExpired), std::string::npos) << answers[0];
    EXPECT_EQ(count(shot("never.png"), kMapTimer, 7), 0) << "not chosen for the map";
    EXPECT_GT(count(shot("late.png"), kMapTimer, 7), 30) << "chosen later";
}

// Ninety seconds at 120 kt count a trip (the flight starts 10 s after the first second above the
// trigger speed); after a power cycle the page shows the same trip, and the flight from zero.
TEST_F(HeadlessTimers, TheTripSurvivesAPowerCycle)
{
    const RunResult first = run(std::string(kToTheMap) + "wait 90000\n" + kOpenTimers + "shot flown.png\nquit\n");
    ASSERT_EQ(first.status, 0) << first.errors;
    const RunResult second = run(std::string(kToTheMap) + kOpenTimers + "shot again.png\n");
    ASSERT_EQ(second.status, 0) << second.errors;

    const std::vector<uint8_t> flown = shot("flown.png"), again = shot("again.png");
    EXPECT_EQ(only(again, kTripRows), only(flown, kTripRows)) << "the trip as it was at power-off";
    EXPECT_NE(only(again, kFlightRows), only(flown, kFlightRows)) << "the flight starts from zero";
    expectGolden("trip", only(flown, kPage));
}

// Kilometres in the settings: distances in km and the trigger speed in km/h (the stored 60 shows
// as 11). Timer 2's minutes are edited with the edited part boxed, and the trigger speed edited up
// to 13 km/h is stored as 70 tenths of a knot when ENTER ends the edit.
TEST_F(HeadlessTimers, EditingInKilometres)
{
    writeSettings("SysModeTypedistance_units=2\n");
    const RunResult r = run(std::string(kToTheMap) + kOpenTimers + presses("OUTER_RIGHT", 1) + "key CRSR\nwait 150\n" +
                            presses("OUTER_LEFT", 1) + presses("INNER_RIGHT", 2) + "wait 500\nshot edit.png\n" +
                            "key ENTER\nwait 150\n" + presses("OUTER_LEFT", 2) + "key CRSR\nwait 150\n" +
                            presses("INNER_RIGHT", 2) + "wait 500\nshot speed.png\nkey ENTER\nwait 500\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(settingsText().find("GS_THRESHOLD=70"), std::string::npos) << settingsText();
    expectGolden("edit", only(shot("edit.png"), kPage));
    expectGolden("speed", only(shot("speed.png"), kPage));
}

}  // namespace
