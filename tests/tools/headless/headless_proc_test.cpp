// End to end with keys only: the procedure page without a plan ("no origin", "no destination"),
// then with a plan KBFI - KSEA made on the flight-plan page (its main page on the modified plan),
// the ILS 16L of KSEA with its SEA transition and the preview map, loaded with ENTER into the
// plan page; and the same approach selection hosted by the plan page from its destination row,
// left with BACK. Golden screens of each. Then the pages with nothing to list at an airport
// without procedures (KUAO), an arrival for every runway (KPDX's HHOOD4), and KSEA's departure
// previews. And the approach flown: vectors to final, or direct to the final approach fix, from a
// position the pilot set, through the final approach fix to the runway.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "geo.h"
#include "headless_drive.h"
#include "navmap_plan.h"

namespace {

std::string repeat(const char* line, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

class HeadlessProcPage : public HeadlessDriveTest {
protected:
    HeadlessProcPage() : HeadlessDriveTest("proc") {}
    // The page in the screen `<name>.png`.
    std::vector<uint8_t> page(const std::string& name) { return pageShot(name + ".png"); }
    // Each label of the preview stands whole once on the screen `<name>.png`.
    void expectLabelsWhole(const std::string& name, std::initializer_list<const char*> labels)
    {
        const std::vector<uint8_t> screen = page(name);
        for (const char* label : labels)
            EXPECT_EQ(findWholeText(screen.data(), 320, 240, label, kMapPlanPointStyle).size(), 1u)
                << name << ": " << label << " reads whole once";
    }
};

TEST_F(HeadlessProcPage, ProceduresAreListedPreviewedLoadedAndSelectedFromThePlanPage)
{
    std::string s = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n";
    s += "key SOFT2\nwait 500\nshot noplan.png\nkey LINE2\nwait 300\nshot noplan-line.png\n";   // PROC, no plan
    // FPL, a new plan: KBFI (K, B, the next record), then KSEA (second letter S).
    s += "key MAP\nwait 500\nkey SOFT3\nwait 500\nkey LINE5\nwait 500\n";
    s += repeat("key INNER_RIGHT\nwait 150\n", 10) + "key OUTER_RIGHT\nwait 150\nkey INNER_RIGHT\nwait 150\n" +
         "key CRSR\nwait 150\nkey INNER_RIGHT\nwait 150\n";
    s += "key ENTER\nwait 300\nkey OUTER_RIGHT\nwait 150\n" + repeat("key INNER_RIGHT\nwait 150\n", 14);
    s += "key ENTER\nwait 500\n";
    // PROC on the modified plan; the destination's approaches, ILS, the SEA transition.
    s += "key FUNC\nwait 300\nkey SOFT2\nwait 500\nshot main.png\n";
    s += "key LINE4\nwait 300\nkey LINE2\nwait 300\nkey OUTER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait 300\n";
    s += "shot waiting.png\nwait 1200\nshot approach.png\n";
    s += "key ENTER\nwait 1000\nshot loaded.png\n";
    // The plan page: the approach row, "Modify": the hosted selection on the plan page's context
    // with the plan's approach preselected; BACK returns to the list.
    s += repeat("key OUTER_RIGHT\nwait 150\n", 10) + "shot destrow.png\nkey LINE1\nwait 500\nshot hosted.png\n";
    s += "key OUTER_RIGHT\nwait 300\nkey INNER_LEFT\nwait 1500\nshot hosted-vectors.png\nkey SOFT1\nwait 500\nshot back.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("noplan");
    golden("main");
    golden("approach");
    golden("hosted");
    golden("hosted-vectors");
    golden("loaded");
    // The line keys of an empty page do nothing; the preview waits for its second; the hosted
    // transition stepped back to vectors changes the preview; BACK gives the list again as it was
    // (the strip under it runs with the flight).
    EXPECT_EQ(page("noplan"), page("noplan-line"));
    EXPECT_NE(page("waiting"), page("approach"));
    EXPECT_NE(page("hosted"), page("hosted-vectors"));
    std::vector<uint8_t> before = page("destrow"), after = page("back");
    before.resize(190 * 320);
    after.resize(190 * 320);
    EXPECT_EQ(before, after) << "BACK leaves the plan's list as it was";
}

// Where the page's texts for nothing to list (colour 31) lie on the screen: their box and the
// pixels of that colour, and the left edge of the side menu's label boxes (colour 47) beside the
// page, 320 without labels.
struct NoticeInk {
    int32_t x0 = 320, x1 = -1, pixels = 0, menuLeft = 320;
};
NoticeInk noticeInk(const std::vector<uint8_t>& screen)
{
    NoticeInk ink;
    for (int32_t y = 0; y < 196; ++y)
        for (int32_t x = 100; x < 320; ++x) {
            const uint8_t c = screen[static_cast<size_t>(y * 320 + x)];
            if (c == 47 && x >= 200) ink.menuLeft = std::min(ink.menuLeft, x);
            if (c != 31 || y < 30) continue;
            ink.x0 = std::min(ink.x0, x);
            ink.x1 = std::max(ink.x1, x);
            ++ink.pixels;
        }
    return ink;
}

// Lines read whole: inside the page (from x 100 of the screen), left of the side menu's boxes and
// centred at x 80 of the page (180 of the screen) as drawn.
void expectNoticeFits(const std::vector<uint8_t>& screen, const char* name)
{
    const NoticeInk ink = noticeInk(screen);
    EXPECT_GT(ink.pixels, 0) << name;
    EXPECT_GT(ink.x0, 100) << name << ": a line runs off the page's left edge";
    EXPECT_LT(ink.x1, ink.menuLeft) << name << ": a line runs under the side menu";
    EXPECT_NEAR(ink.x0 + ink.x1, 2 * 180, 6) << name << ": centred at x 80 of the page";
}

const char* const kOpenProc = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 1500\nkey SOFT2\nwait 500\n";
const char* const kBack = "key SOFT1\nwait 300\n";

// KUAO as the destination: its arrival page (no arrivals) and approach page (none of the type).
// The keys of the empty arrival page, pressed at once or a while later, change nothing, and no
// preview comes.
TEST_F(HeadlessProcPage, AnAirportWithoutArrivalsOrApproachesSaysSoInLinesThatFit)
{
    ASSERT_NO_FATAL_FAILURE(storeActiveRoute("KPDX", "KUAO"));
    std::string s = std::string(kOpenProc) + "key LINE3\nwait 300\nshot arrival-none.png\n";
    s += keysWith("wait 50\n", {"OUTER_RIGHT", "INNER_RIGHT", "LINE1", "ENTER"}) + "wait 1500\nshot arrival-none-keys.png\n";
    s += "key INNER_LEFT\nwait 300\nshot arrival-none-late.png\n" + std::string(kBack);
    s += "key LINE4\nwait 300\nshot approach-none.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectNoticeFits(page("arrival-none"), "arrival");
    expectNoticeFits(page("approach-none"), "approach");
    EXPECT_EQ(page("arrival-none"), page("arrival-none-keys"));
    EXPECT_EQ(page("arrival-none"), page("arrival-none-late"));
    golden("arrival-none");
}

// KUAO as the origin: its origin-approach page and departure page say so in lines that fit; the
// destination KPDX's arrival HHOOD4, for every runway, reads "ALL" as its runway. Its preview's
// labels read whole: YKM clear of the north mark, AUGGI clear of BTG a mile away.
TEST_F(HeadlessProcPage, AnOriginWithoutProceduresSaysSoAndAnArrivalForEveryRunwayReadsAll)
{
    ASSERT_NO_FATAL_FAILURE(storeActiveRoute("KUAO", "KPDX"));
    std::string s = std::string(kOpenProc) + "key LINE1\nwait 300\nshot origin-approach-none.png\n" + kBack;
    s += "key LINE2\nwait 300\nshot departure-none.png\n" + std::string(kBack);
    s += "key LINE3\nwait 300\nshot arrival-all.png\nwait 1200\nshot arrival-all-preview.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectNoticeFits(page("origin-approach-none"), "origin approach");
    expectNoticeFits(page("departure-none"), "departure");
    golden("origin-approach-none");
    golden("arrival-all-preview");
    expectLabelsWhole("arrival-all-preview", {"YKM", "BTG", "AUGGI"});
    EXPECT_NE(page("arrival-all"), page("arrival-all-preview")) << "the preview a second after opening";
}

// KSEA's departures: the first one's preview (SEA6 from 16L), then the runway 34R and SUMMA2
// picked before the first preview came and again after it. Each preview starts at the runway and
// is fitted to the departure (tens of miles, its fixes labelled), the same either way.
TEST_F(HeadlessProcPage, ADeparturePreviewStartsAtItsRunway)
{
    ASSERT_NO_FATAL_FAILURE(storeActiveRoute("KSEA", "KPDX"));
    const std::string pick = "key LINE3\nwait 50\nkey INNER_RIGHT\nwait 1200\n";
    std::string s = std::string(kOpenProc) + "key LINE2\nwait 50\n" + pick + "shot departure-early.png\n" + kBack;
    s += "key LINE2\nwait 1500\nshot departure-first.png\n" + pick + "shot departure-late.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("departure-first");
    golden("departure-early");
    expectLabelsWhole("departure-first", {"RW16L", "SEA", "OLM"});
    expectLabelsWhole("departure-early", {"SEA", "TOLTA"});
    EXPECT_EQ(page("departure-early"), page("departure-late"));
}

// KSEA - KPDX with the longest kinds of names loaded with the keys: the departure 16L|SUMMA2.TOLTA
// (its last letter ran under the "Depart" box), the arrival YKM.HHOOD4|ALL, the approach
// RNAV(GPS) 21|Vectors and the origin approach RNAV(GPS) 34RY|SUMMA. Each reads whole left of the
// side menu, on the origin approach page and on the main page.
TEST_F(HeadlessProcPage, TheLongestNamesReadWholeLeftOfTheSideMenu)
{
    ASSERT_NO_FATAL_FAILURE(storeActiveRoute("KSEA", "KPDX"));
    const std::string reopen = "key FUNC\nwait 300\nkey SOFT2\nwait 500\n";   // PROC from the plan page
    // The departure page opens on 16L and SEA6 with the cursor on the runway: SUMMA2, its first
    // transition TOLTA.
    std::string s = std::string(kOpenProc) + "key LINE2\nwait 300\nkey OUTER_RIGHT\nwait 150\n";
    s += "key INNER_RIGHT\nwait 150\nkey ENTER\nwait 1000\n" + reopen;
    s += "key LINE3\nwait 300\nkey ENTER\nwait 1000\n" + reopen;   // HHOOD4, YKM
    // The destination's approaches, GPS: the second (RNAV 21).
    s += "key LINE4\nwait 300\nkey LINE1\nwait 300\nkey INNER_RIGHT\nwait 150\nkey ENTER\nwait 1000\n" + reopen;
    // The origin approach: GPS, the second approach (RNAV 34RY), its transition SUMMA.
    s += "key LINE1\nwait 300\nkey LINE1\nwait 300\nkey LINE1\nwait 300\nkey INNER_RIGHT\nwait 150\n";
    s += "key OUTER_RIGHT\nwait 150\nkey INNER_RIGHT\nwait 150\nkey ENTER\nwait 500\nshot origin-approach.png\n";
    s += std::string(kBack) + "wait 200\nshot names.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("origin-approach");
    golden("names");
}

// ---- the line keys of the departure and arrival pages ----

// A procedure row of a "console FP LIST MOD" answer: the text of the first row of that format
// ("orgn", "dprt", "arvl"), then its last fix when it names one: "KSEA,RW16C", "SEA6.OLM OLM".
std::string procedureRow(const std::string& out, const std::string& format)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '>') continue;
        std::istringstream words(line.substr(1));
        std::string leg, kind, text, fix;
        words >> leg >> kind >> text >> fix;
        if (kind != format) continue;
        const bool named = !fix.empty() && std::isalpha(static_cast<unsigned char>(fix[0]));
        return named ? text + " " + fix : text;
    }
    return "";
}

struct ProcedureKeys {
    const char* name;
    std::initializer_list<const char*> keys;   // on the procedure page
    const char* format;                        // the row of the modified plan read after ENTER
    const char* row;
};

class HeadlessProcKeys : public HeadlessProcPage {
protected:
    // Each case on the active plan from `origin` to `destination`, stored once.
    void runCases(const char* origin, const char* destination, std::initializer_list<ProcedureKeys> cases)
    {
        ASSERT_NO_FATAL_FAILURE(storeActiveRoute(origin, destination));
        for (const ProcedureKeys& c : cases) {
            SCOPED_TRACE(c.name);
            const RunResult r = run(std::string(kOpenProc) + keysWith("wait 500\n", c.keys) +
                                    "wait 1000\nconsole FP LIST MOD\nquit\n");
            ASSERT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(procedureRow(r.output, c.format), c.row) << r.output;
        }
    }
};

// What the user guide says the keys of the departure page do, on the unit: the key of the runway
// shown changes nothing, so the cursor stays on the runway, where the inner knob then steps the
// runway; another runway's key takes it and puts the cursor on the departure. The selection is
// loaded with ENTER and read from the modified plan.
TEST_F(HeadlessProcKeys, TheDeparturePagesRunwayKeys)
{
    runCases("KSEA", "KPDX",
             {
                 {"on opening", {"LINE2", "ENTER"}, "dprt", "SEA6.OLM OLM"},
                 {"the shown runway's key", {"LINE2", "LINE1", "INNER_RIGHT", "ENTER"}, "orgn", "KSEA,RW16C"},
                 {"the shown runway's key, departure", {"LINE2", "LINE1", "INNER_RIGHT", "ENTER"}, "dprt", "SEA6.OLM OLM"},
                 {"another runway's key", {"LINE2", "LINE3", "LINE1", "INNER_RIGHT", "ENTER"}, "dprt", "SUMMA2.TOL TOLTA"},
                 {"another runway's key, runway", {"LINE2", "LINE3", "LINE1", "INNER_RIGHT", "ENTER"}, "orgn", "KSEA,RW16L"},
             });
}

// The same for the arrival page: it opens on the first arrival with the cursor there; the key of
// the arrival shown changes nothing (the inner knob then steps the arrival), another arrival's key
// puts the cursor on its transition; the outer knob goes on from the arrival to the runway and the
// transition.
TEST_F(HeadlessProcKeys, TheArrivalPagesKeys)
{
    runCases("KPAE", "KSEA",
             {
                 {"on opening", {"LINE3", "ENTER"}, "arvl", "BLI.HAWKZ7 HETHR"},
                 {"the shown arrival's key", {"LINE3", "LINE1", "INNER_RIGHT", "ENTER"}, "arvl", "OLM.OLM5 SUMMA"},
                 {"another arrival's key", {"LINE3", "LINE2", "LINE1", "INNER_RIGHT", "ENTER"}, "arvl", "ELN.HAWKZ7 HETHR"},
                 {"runway and transition stepped",
                  {"LINE3", "OUTER_RIGHT", "INNER_RIGHT", "OUTER_RIGHT", "INNER_RIGHT", "ENTER"},
                  "arvl",
                  "ELN.HAWKZ7 JEDAE"},
             });
}

// ---- the approach flown ----

// A fix as the console's "FP NAV ACT" gives it: "RW10R 45'35585N 122'37125W" (degrees, then
// thousandths of a minute).
struct ListedFix {
    bool found = false;
    Semicircle lat = 0, lon = 0;
};
ListedFix listedFix(const std::string& output, const std::string& ident)
{
    ListedFix fix;
    const size_t at = output.find(ident + " ");
    if (at == std::string::npos) return fix;
    std::istringstream in(output.substr(at + ident.size()));
    std::string lat, lon;
    in >> lat >> lon;
    auto degrees = [](const std::string& t, char negative) {
        const size_t tick = t.find('\'');
        if (tick == std::string::npos || t.size() < tick + 3) return 0.0;
        const double d = std::atoi(t.substr(0, tick).c_str()) + std::atoi(t.substr(tick + 1).c_str()) / 60000.0;
        return t.back() == negative ? -d : d;
    };
    fix.found = true;
    fix.lat = GeoSemicirclesFromDegrees(degrees(lat, 'S'));
    fix.lon = GeoSemicirclesFromDegrees(degrees(lon, 'W'));
    return fix;
}

// One look at the flight: the aircraft's position (the nearest list's reference) and the fix the
// active leg goes to (the first row of the guidance's "NAV ACT"; empty without an active leg).
struct FlightSample {
    Semicircle lat = 0, lon = 0;
    std::string activeTo;
};
std::vector<FlightSample> flightSamples(const std::string& output)
{
    std::vector<FlightSample> samples;
    std::istringstream in(output);
    std::string line;
    bool legRowNext = false;
    while (std::getline(in, line)) {
        if (line.rfind("REFERENCE PPOS ", 0) == 0) {
            FlightSample sample;
            std::istringstream(line.substr(15)) >> sample.lat >> sample.lon;
            samples.push_back(sample);
        } else if (line.rfind("Leg Type LegDist", 0) == 0) {
            legRowNext = true;
        } else if (legRowNext && line.rfind("------", 0) == 0 && !samples.empty()) {
            legRowNext = false;
            std::string row;
            if (!std::getline(in, row)) break;
            std::istringstream f(row);
            std::vector<std::string> w;
            for (std::string t; f >> t;) w.push_back(t);
            if (w.size() > 10) samples.back().activeTo = w[10];
        }
    }
    return samples;
}

int32_t tenthsNmBetween(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    int32_t tenths = 0;
    int16_t bearing = 0;
    GeoDistBearingInt(lat1, lon1, lat2, lon2, tenths, bearing);
    return tenths;
}

struct ApproachEntry {
    const char* name;
    const char* keys;   // from the map page, with the aircraft placed: onto the final approach course
};

// The user guide's approach: the plan KPAE - KPDX made with the keys, the ILS(GPS) 10R with its
// "Vectors" transition loaded from the destination's row before the plan is first executed (the
// plan starts with the vectors leg, so the unit neither starts a leg nor moves the simulated
// aircraft to KPAE); EXEC and ENTER on "No Active Leg Defined". The pilot sets the aircraft 22 nm
// west of KPDX with "PPOS" (45 deg 40.97' N, 123 deg 05.60' W) and goes onto the approach: VTF on
// the procedure page, or direct to DUUZE, the final approach fix, from the direct-to page's list.
// The aircraft follows the guidance at 120 kt; every 10 s of some twelve minutes the nearest page
// gives its position and the guidance its active leg. It flies on from where the pilot put it:
// never back at the plan's origin KPAE, 138 nm away (as when the final approach fix sequenced
// moved it to the plan's start and began the approach again), past DUUZE to the leg to the
// runway, whose end it reaches.
const ApproachEntry kApproachEntries[] = {
    {"VectorsToFinal", "key FUNC\nwait 300\nkey SOFT2\nwait 1000\nkey SOFT4\nwait 500\nkey ENTER\nwait 1000\n"},
    {"DirectToTheFinalApproachFix",
     "key DIRECT\nwait 800\nkey OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\nkey ENTER\nwait 1500\n"},
};

void PrintTo(const ApproachEntry& e, std::ostream* os) { *os << e.name; }

class HeadlessApproachFlight : public HeadlessProcPage, public ::testing::WithParamInterface<ApproachEntry> {};

// The user guide's plan and approach made with the keys, the aircraft set where the pilot puts it
// (45 deg 40.97' N, 123 deg 05.60' W); the map is shown.
std::string approachPlanScript()
{
    const char* const pause = "wait 150\n";
    std::string s = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 2000\nkey SOFT3\nwait 500\nkey LINE5\nwait 500\n";
    // ORIGIN KPAE: K, the next letter, P (the database's next records).
    s += repeat("key INNER_RIGHT\nwait 150\n", 10) + "key OUTER_RIGHT\n" + pause +
         repeat("key INNER_RIGHT\nwait 150\n", 13) + "key ENTER\nwait 300\n";
    // DESTINATION from KPAE: KPDT, then KPDX; the discontinuity removed.
    s += "key OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait 400\n";
    s += "key OUTER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait 400\nkey ENTER\nwait 500\n";
    s += "key OUTER_RIGHT\nwait 300\nkey CLR\nwait 300\n";
    // "Appr" on the destination's row: the ILS(GPS) 10R, "Vectors"; EXEC, ENTER.
    s += "key LINE4\nwait 1500\nkey ENTER\nwait 1000\nkey SOFT2\nwait 300\nkey ENTER\nwait 1500\n";
    // The map's third function-key bar, "PPOS": the box opens on 47 deg 27.35' N, 122 deg 18.60' W
    // (the simulator's start, flown on for the minute the keys took).
    s += "key MAP\nwait 500\nkey FUNC\nwait 300\nkey FUNC\nwait 300\nkey FUNC\nwait 300\nkey SOFT2\nwait 300\n";
    s += repeat("key INNER_LEFT\nwait 150\n", 2) + "key OUTER_RIGHT\n" + pause;   // 45
    s += repeat("key INNER_RIGHT\nwait 150\n", 13) + "key OUTER_RIGHT\n" + pause;  // 40
    s += repeat("key INNER_LEFT\nwait 150\n", 38) + "key OUTER_RIGHT\n" + pause;   // .97
    s += "key OUTER_RIGHT\n" + std::string(pause) + "key INNER_RIGHT\n" + pause + "key OUTER_RIGHT\n" + pause;  // N, 123
    s += repeat("key INNER_LEFT\nwait 150\n", 13) + "key ENTER\nwait 1000\n";      // 05
    return s;
}

TEST_P(HeadlessApproachFlight, TheAircraftFliesFromWhereThePilotSetItPastTheFinalApproachFixToTheRunway)
{
    std::string s = approachPlanScript() + GetParam().keys;
    s += "console FP NAV ACT\nkey NRST\nwait 1500\n";
    for (int i = 0; i < 72; ++i) s += "wait 10000\nconsole NRST LIST\nconsole NAV ACT\n";
    s += "quit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const ListedFix origin = listedFix(r.output, "KPAE"), runway = listedFix(r.output, "RW10R");
    ASSERT_TRUE(origin.found && runway.found) << r.output;
    const std::vector<FlightSample> samples = flightSamples(r.output);
    ASSERT_EQ(samples.size(), 72u) << r.output;

    int32_t closest = 1 << 30;
    bool stayed = true;
    std::vector<std::string> legs;
    for (size_t i = 0; i < samples.size(); ++i) {
        const FlightSample& at = samples[i];
        const int32_t fromRunway = tenthsNmBetween(at.lat, at.lon, runway.lat, runway.lon);
        if (stayed && fromRunway >= 300) {
            stayed = false;
            ADD_FAILURE() << "after " << (i + 1) * 10 << " s the aircraft is " << fromRunway / 10.0
                          << " nm from the runway, " << tenthsNmBetween(at.lat, at.lon, origin.lat, origin.lon) / 10.0
                          << " nm from the origin KPAE";
        }
        closest = std::min(closest, fromRunway);
        if (legs.empty() || legs.back() != at.activeTo) legs.push_back(at.activeTo);
    }
    std::string flown;
    for (const std::string& leg : legs) flown += " " + (leg.empty() ? std::string("(none)") : leg);
    EXPECT_EQ(legs, (std::vector<std::string>{"DUUZE", "RW10R"})) << "the active legs went to" << flown;
    EXPECT_LE(closest, 5) << "the aircraft came no nearer than " << closest / 10.0 << " nm to RW10R";
}

INSTANTIATE_TEST_SUITE_P(Entries, HeadlessApproachFlight, ::testing::ValuesIn(kApproachEntries),
                         [](const ::testing::TestParamInfo<ApproachEntry>& i) { return std::string(i.param.name); });

// ---- the approach's end ----

// The milliseconds a script lets pass.
uint32_t scriptMs(const std::string& script)
{
    std::istringstream in(script);
    uint32_t ms = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("wait ", 0) == 0) ms += static_cast<uint32_t>(std::atoi(line.c_str() + 5));
    return ms;
}

// One look at the end of the approach: whether the message lists hold the arrival, and the
// guidance's active leg.
struct EndSample {
    bool arrival = false, suspended = false;
    int32_t activeLeg = -1;
};
std::vector<EndSample> endSamples(const std::string& output)
{
    std::vector<EndSample> samples;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("NEW ", 0) == 0) samples.emplace_back();
        if (samples.empty()) continue;
        if (line.rfind("  36 seq", 0) == 0) {
            samples.back().arrival = true;
            samples.back().suspended = line.find("Arrival, Suspended") != std::string::npos;
        } else if (line.rfind("ActLeg ", 0) == 0 && std::getline(in, line) && std::getline(in, line)) {
            samples.back().activeLeg = std::atoi(line.c_str());
        }
    }
    return samples;
}

struct ApproachEnd {
    const char* name;
    int32_t obsAt;         // s of the run; 0: never
    bool afterTheMinute;   // more than a minute after "Arrival, Suspended" came
};

const ApproachEnd kApproachEnds[] = {
    {"ObsNever", 0, false},
    {"ObsWithinTheMinute", 720, false},
    {"ObsAfterTheMinute", 785, true},
};

void PrintTo(const ApproachEnd& e, std::ostream* os) { *os << e.name; }

class HeadlessApproachEnd : public HeadlessProcPage, public ::testing::WithParamInterface<ApproachEnd> {};

// The user guide's approach by vectors to final flown past the runway, where the unit suspends at
// the missed approach point: "Arrival, Suspended". The pilot presses OBS within a minute of it,
// later, or never; the message lists and the guidance's active leg are read every 5 s. OBS goes on
// to the missed approach and takes the arrival out of the lists whenever it comes; without it the
// arrival stays.
TEST_P(HeadlessApproachEnd, ObsGoesOnToTheMissedApproachAndTakesTheArrivalDown)
{
    constexpr int32_t kFirstLook = 670, kLastLook = 840, kLookEvery = 5;
    const ApproachEnd& e = GetParam();
    std::string s = approachPlanScript() + kApproachEntries[0].keys;   // vectors to final
    s += "wait " + std::to_string(kFirstLook * 1000 - static_cast<int32_t>(scriptMs(s))) + "\n";
    for (int32_t t = kFirstLook; t <= kLastLook; t += kLookEvery) {
        if (t == e.obsAt) s += "key OBS\n";
        s += "console MSG LIST\nconsole NAV STATE\nwait " + std::to_string(kLookEvery * 1000) + "\n";
    }
    s += "quit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<EndSample> samples = endSamples(r.output);
    ASSERT_EQ(samples.size(), static_cast<size_t>((kLastLook - kFirstLook) / kLookEvery + 1)) << r.output;
    const auto timeOf = [&](size_t i) { return kFirstLook + static_cast<int32_t>(i) * kLookEvery; };

    size_t since = 0;
    while (since < samples.size() && !samples[since].suspended) ++since;
    ASSERT_LT(since, samples.size()) << "no \"Arrival, Suspended\"\n" << r.output;
    const int32_t suspendedAt = timeOf(since), mapLeg = samples[since].activeLeg;
    if (e.obsAt > 0) {
        ASSERT_LT(suspendedAt, e.obsAt);
        if (e.afterTheMinute) {
            ASSERT_GT(e.obsAt - suspendedAt, 65) << "OBS after the minute";
        } else {
            ASSERT_LT(e.obsAt - suspendedAt, 55) << "OBS within the minute";
        }
    }
    // The times (s) that break the rule: listed after OBS, or not listed before it.
    std::string listedAfterObs, missingBeforeObs, legs;
    for (size_t i = since; i < samples.size(); ++i) {
        const int32_t t = timeOf(i);
        if (e.obsAt > 0 && t > e.obsAt) {
            if (samples[i].arrival) listedAfterObs += " " + std::to_string(t);
            if (samples[i].activeLeg <= mapLeg) legs += " " + std::to_string(t);
        } else if (e.obsAt == 0 || t < e.obsAt) {
            if (!samples[i].suspended) missingBeforeObs += " " + std::to_string(t);
            if (samples[i].activeLeg != mapLeg) legs += " " + std::to_string(t);
        }
    }
    EXPECT_EQ(listedAfterObs, "") << "the arrival still listed after OBS at " << e.obsAt << " s";
    EXPECT_EQ(missingBeforeObs, "") << "\"Arrival, Suspended\" not listed from " << suspendedAt << " s";
    EXPECT_EQ(legs, "") << "the active leg: the missed approach point's (" << mapLeg
                        << ") until OBS, one of the missed approach after it";
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessApproachEnd, ::testing::ValuesIn(kApproachEnds),
                         [](const ::testing::TestParamInfo<ApproachEnd>& i) { return std::string(i.param.name); });

}  // namespace
