// End to end, the console command sets that docs/headless.md names, with the headless runner:
// each command answers and the script runs on to its end, on the virtual clock and, for the
// commands whose answer does not wait for the start-up, on the real clock. A command that waits
// for the unit (a screen capture waits for the refresh thread's next cycle) gets its answer
// because the unit's clock runs while it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "headless_drive.h"

namespace {

struct ConsoleCase {
    const char* line;     // the script line
    const char* answer;   // a part of its answer; "" for a command that answers nothing
};

// Every command of docs/headless.md's console sets, in the order the script gives them (with the
// stored plan KSEA - SUMMA - NISQU - KTCM active): the graphics set, the flight-plan manager's,
// the guidance's, the message page's and the nearest page's. The commands that damage the stored
// plan come last.
constexpr ConsoleCase kCommands[] = {
    {"console graphics HELP", "Graphics Commands\nHelp - Displays this screen.\n"},
    {"console graphics CONTEXTINFO", "Context List\n"},
    {"console graphics SCREENSHOT", "Save Complete, filename: C:\\NONAME0.PCX\n"},
    {"console graphics SAVECONTEXT 0", "Save Complete\n"},
    {"console FP HELP", "ActToMod                           Copies the active plan to the modified\n"},
    {"console FP LIST ACT", "Flight 0 UI Legs:\n"},
    {"console FP LIST MOD", "Flight 1 UI Legs:\n"},
    {"console FP LIST REM", "Flight 2 UI Legs:\n"},
    {"console FP LIST SCR", "Flight 3 UI Legs:\n"},
    {"console FP LIST LIB0", "Flight 4 UI Legs:\n"},
    {"console FP LIST FLIGHTS", "Active"},
    {"console FP NAV ACT", "Flight 0 navigation:\n"},
    {"console FP NAV MOD", "Flight 1 navigation:\n"},
    {"console FP NAV REM", "Flight 2 navigation:\n"},
    {"console FP NAV SCR", "Flight 3 navigation:\n"},
    {"console FP NAV LIB", "Flight 4 navigation:\n"},
    {"console FP FREELIST", ""},
    {"console FP ACTTOMOD", ""},
    {"console FP EXECMOD", ""},
    {"console FP PTK 2", "PTK mode"},
    {"console FP PTK 0", "PTK mode deactivated, offset = 0nm.\n"},
    {"console FP ROLL AR 5", "AverageRatio = 5.000000\n"},
    {"console NAV HELP", "Trans     Leg Count           Transition info\n"},
    {"console NAV STATE", "ActLeg Rev Trans Leg  Turn Bank   OBS   Hold Entry/Valid\n"},
    {"console NAV ACT", ""},
    {"console NAV DATA", "Route Length "},
    {"console NAV TRANS", ""},
    {"console NAV SEQ 0", "Perpendicular\n"},
    {"console MSG HELP", "MSG commands:\n"},
    {"console MSG LIST", "ANNUNCIATOR "},
    {"console NRST HELP", "NRST commands:\n"},
    {"console NRST LIST", "No list drawn yet.\n"},
    {"console FP CORRUPTFPLINK", "Reboot now\n"},
    {"console FP CORRUPTFPARRIVAL", "Reboot now\n"},
    {"console FP CORRUPTDIRECTPROC", ""},
};

// The answers that do not wait for the start-up: on the real clock, right after the power-on.
constexpr ConsoleCase kRealClockCommands[] = {
    {"console graphics HELP", "Graphics Commands\n"},
    {"console graphics CONTEXTINFO", "40.  debug   (320x240)\n"},
    {"console graphics SCREENSHOT", "Save Complete, filename: C:\\NONAME0.PCX\n"},
    {"console FP HELP", "Roll        <parameter> <value>    Adjust a roll steering parameter\n"},
    {"console MSG HELP", "MSG commands:\n"},
    {"console NRST HELP", "NRST commands:\n"},
};

class HeadlessConsole : public HeadlessDriveTest {
protected:
    // Runs the commands after `start`, each followed by a marker line of its own ("console NRST
    // WHICH <n>": the nearest set refuses the command and names it), and checks that each answers
    // with its part before the next marker, and that the run ends after the last.
    template <size_t N>
    void expectAnswers(const char* clock, const std::string& start, const ConsoleCase (&cases)[N], HeadlessClock on)
    {
        std::string script = start;
        for (size_t i = 0; i < N; ++i) script += std::string(cases[i].line) + "\n" + marker(i) + "\n";
        script += "quit\n";
        const RunResult r = runHeadless(drive_.path(), "--data .", script, kHeadlessProgram, on);
        ASSERT_EQ(r.status, 0) << clock << ": " << r.errors << "\n" << r.output;
        size_t from = 0;
        for (size_t i = 0; i < N; ++i) {
            const std::string refusal = "Command '" + markerToken(i) + "' is not recognized";
            const size_t end = r.output.find(refusal, from);
            ASSERT_NE(end, std::string::npos) << clock << ", " << cases[i].line << ": the script went no further";
            const std::string answer = r.output.substr(from, end - from);
            EXPECT_NE(answer.find(cases[i].answer), std::string::npos)
                << clock << ", " << cases[i].line << " answered:\n" << answer;
            from = std::min(r.output.find('\n', end), r.output.size() - 1) + 1;
        }
    }
    static std::string markerToken(size_t i) { return "WHICH" + std::to_string(i); }
    static std::string marker(size_t i) { return "console NRST " + markerToken(i); }
};

// On the virtual clock: the screen capture waits for the refresh thread, which runs only while
// the unit's clock moves; it used to wait for ever.
TEST_F(HeadlessConsole, EveryCommandAnswersOnTheVirtualClock)
{
    ASSERT_NO_FATAL_FAILURE(storeActivePlan());
    expectAnswers("virtual clock", "wait 3500\n", kCommands, HeadlessClock::Virtual);
    EXPECT_TRUE(drive_.exists("NONAME0.PCX")) << "the screen capture";
    EXPECT_TRUE(drive_.exists("NONAME1.PCX")) << "the context capture";
}

TEST_F(HeadlessConsole, TheCommandsThatNeedNoStartUpAnswerOnTheRealClock)
{
    expectAnswers("real clock", "", kRealClockCommands, HeadlessClock::Real);
    EXPECT_TRUE(drive_.exists("NONAME0.PCX")) << "the screen capture";
}

}  // namespace
