// End to end with keys only: a stored plan made active while the unit tells a turn. The pilot makes
// the active plan KPAE - SEA - KOLM and stores the plan KPAE - KOLM in the library ("NEW", "SAVE"),
// as a new unit's entries spell them, and flies to SEA. During the turn at SEA, while the banner
// counts down to it or reads "Right to 206° now", the pilot takes the library's plan: the banner
// holds the function-key bar (its keys blank), so CLR takes it down, or FUNC twice brings the bank
// with FPL; then FPL, "Exec" on the stored plan's row (LINE2) and ENTER on "Replace Active with
// KPAE-KOLM? No Active Leg Defined". The new plan's words are its own: the turn at SEA is gone from
// the message lists at once and stays gone for two minutes, past a "now"'s own minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

std::string keys(const std::vector<const char*>& names, int pause = 400)
{
    std::string s;
    for (const char* name : names) s += std::string("key ") + name + "\nwait " + std::to_string(pause) + "\n";
    return s;
}

// The entries of a new unit: the ORIGIN entry opens on AA12, each later one where the last ended.
std::string planScript()
{
    const std::string kpaeFromK = keys({"OUTER_RIGHT"}) + presses("INNER_RIGHT", 13);
    const std::string kpaeFromA = presses("INNER_RIGHT", 10) + kpaeFromK;
    const std::string kolmFromKpae = keys({"OUTER_RIGHT", "INNER_LEFT", "OUTER_RIGHT", "INNER_RIGHT"});
    // The active plan: "Edit", KPAE, KOLM; "Wpt" after KPAE: SEA (the entry opens on KOLM); the
    // discontinuity removed; EXEC, ENTER.
    std::string s = "wait 3500\n" + keys({"COM", "MAP", "SOFT3"}, 1000) + keys({"LINE5"}) + kpaeFromA +
                    keys({"ENTER"}, 600) + kolmFromKpae + keys({"ENTER"}, 600);
    s += keys({"LINE3"}) + presses("INNER_RIGHT", 8) + keys({"ENTER"}, 600) + keys({"OUTER_RIGHT", "CLR"});
    s += keys({"SOFT2"}, 600) + keys({"ENTER"}, 1500);
    // The stored plan: BACK to the catalogue, "NEW": KPAE (the entry opens on SEA), KOLM; the
    // discontinuity removed; "SAVE". The catalogue then has the stored plan's row chosen.
    s += keys({"SOFT1", "SOFT4"}, 600) + presses("INNER_LEFT", 8) + kpaeFromK;
    s += keys({"ENTER"}, 600) + kolmFromKpae + keys({"ENTER"}, 600) + keys({"OUTER_RIGHT", "CLR"});
    return s + keys({"SOFT1"}, 800) + keys({"MAP"}, 1000);
}

// The milliseconds a script lets pass.
int scriptMs(const std::string& script)
{
    int ms = 0;
    for (size_t at = script.find("wait "); at != std::string::npos; at = script.find("wait ", at + 1))
        if (at == 0 || script[at - 1] == '\n') ms += std::stoi(script.substr(at + 5));
    return ms;
}

struct Take {
    const char* name;
    int atMs;             // of the run: the aircraft reaches SEA some 921 s in
    const char* showing;  // the advisory's words in the list just before the keys
    std::vector<const char*> toFpl;   // before FPL: to the function-key bank that has it
};

void PrintTo(const Take& t, std::ostream* os) { *os << t.name; }

class HeadlessNewPlanTurn : public HeadlessDriveTest, public ::testing::WithParamInterface<Take> {};

TEST_P(HeadlessNewPlanTurn, TheStoredPlanMadeActiveDuringTheTurnTakesItsWordsDown)
{
    constexpr int kLookFromMs = 905000, kLooksAfter = 120;
    const Take& take = GetParam();
    std::string s = planScript();
    ASSERT_LT(scriptMs(s), kLookFromMs);
    s += "wait " + std::to_string(kLookFromMs - scriptMs(s)) + "\n";
    while (scriptMs(s) + 1000 <= take.atMs) s += "console MSG LIST\nwait 1000\n";
    s += "console MSG LIST\nwait " + std::to_string(take.atMs - scriptMs(s)) + "\n";
    s += keys(take.toFpl) + keys({"SOFT3", "LINE2", "ENTER"});
    for (int i = 0; i < kLooksAfter; ++i) s += "console MSG LIST\nwait 1000\n";
    const RunResult r = run(s + "console NAV DATA\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::vector<std::string> looks = lists(r.output);
    ASSERT_GT(looks.size(), static_cast<size_t>(kLooksAfter)) << r.output;
    const std::string& before = looks[looks.size() - kLooksAfter - 1];
    ASSERT_NE(before.find("  35 seq"), std::string::npos) << "the turn at SEA told before the keys\n" << before;
    ASSERT_NE(before.find(take.showing), std::string::npos) << before;
    ASSERT_NE(before.find("206&"), std::string::npos) << before;

    // FPL, the library's row and ENTER went through: the guidance has the stored plan.
    const size_t route = r.output.rfind("Route Length");
    ASSERT_NE(route, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(" SEA ", route), std::string::npos) << "KPAE - KOLM active\n" << r.output.substr(route);
    EXPECT_NE(r.output.find("KOLM", route), std::string::npos) << r.output.substr(route);

    std::string stayed;
    for (size_t i = looks.size() - kLooksAfter; i < looks.size(); ++i)
        if (looks[i].find("  35 seq") != std::string::npos)
            stayed += " " + std::to_string(i + kLooksAfter + 1 - looks.size()) + " s";
    EXPECT_EQ(stayed, "") << "the turn at SEA still listed after the new plan";
}

INSTANTIATE_TEST_SUITE_P(
    Takes, HeadlessNewPlanTurn,
    ::testing::Values(Take{"ClrDuringTheCountdown", 915500, " in ", {"CLR"}},
                      Take{"ClrWhileNowShows", 924000, " now", {"CLR"}},
                      Take{"FuncToTheBankWithFplWhileNowShows", 922500, " now", {"FUNC", "FUNC"}}),
    [](const ::testing::TestParamInfo<Take>& i) { return std::string(i.param.name); });

}  // namespace
