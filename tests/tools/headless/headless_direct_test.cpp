// End to end with keys only, on the sample database: the pilot opens the direct-to page with the
// -D-> key, spells Olympia (KOLM) with the knobs and presses ENTER; the aircraft turns toward it
// (the active leg runs straight up the track-up map from the aircraft) and the CDI centres. The key
// comes at more than one moment: during the start-up and once the unit runs, and from the pan
// page's cursor. Golden screens of the page: the identifier entry, the course-to and hold set-ups
// with their preview maps, and the new-destination question. What the two display outputs send as
// the active waypoint after a direct-to from the nearest list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "headless_drive.h"
#include "navmap_plan.h"

namespace {

namespace fs = std::filesystem;

// From the entry's first record: K (ten steps), then the next letters as the database offers them,
// to Olympia Regional (KOLM).
std::string spellKolm()
{
    return presses("INNER_RIGHT", 10) + "key OUTER_RIGHT\nwait 150\n" + presses("INNER_RIGHT", 12) +
           "key OUTER_RIGHT\nwait 150\n" + presses("INNER_RIGHT", 1);
}

// The start-up ended with COM, then the map.
const char* kToMap = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 2000\n";

// Screens kept in the build folder to look at.
class HeadlessDirect : public HeadlessDriveTest {
protected:
    HeadlessDirect() : HeadlessDriveTest("direct", true) {}
    void SetUp() override
    {
        // The runner checks the order of the unit's locks (the page holds the shared context while
        // it calls the flight-plan manager and draws its map) and aborts on a violation.
        ::setenv("QOR_LOCK_ORDER", "1", 1);
        HeadlessDriveTest::SetUp();
    }
    void TearDown() override
    {
        ::unsetenv("QOR_LOCK_ORDER");
        HeadlessDriveTest::TearDown();
    }
    // The page in the screen `file` against the golden `name`.
    void golden(const std::string& name, const std::string& file) { expectGolden(name, pageShot(file)); }
    using HeadlessDriveTest::golden;
};

uint8_t at(const std::vector<uint8_t>& s, int32_t x, int32_t y) { return s[static_cast<size_t>(y * 320 + x)]; }

// The aircraft symbol's core (colour 63) on the map, and whether the active leg (its colour) runs
// straight up from it: rows just above the symbol holding the active colour on its centre line.
struct MapCheck {
    int32_t left = 320, right = -1, top = 240;
    int32_t aheadRows = 0;
    explicit MapCheck(const std::vector<uint8_t>& s)
    {
        for (int32_t y = 12; y < 208; ++y)
            for (int32_t x = 100; x < 320; ++x)
                if (at(s, x, y) == 63) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
        const int32_t centre = (left + right) / 2;
        for (int32_t y = top - 30; y <= top - 3 && right > left; ++y)
            for (int32_t x = centre - 2; x <= centre + 2; ++x)
                if (at(s, x, y) == kMapPlanActiveColour) {
                    ++aheadRows;
                    break;
                }
    }
};

// The CDI box (context 8 at 0, 161): not flagged (no colour 31 over its bar), and the bar's symbol
// centred: the rows of the centre box and symbol (163-180) mirror about x 50.
bool cdiFlagged(const std::vector<uint8_t>& s)
{
    for (int32_t y = 161; y < 200; ++y)
        for (int32_t x = 0; x < 100; ++x)
            if (at(s, x, y) == 31) return true;
    return false;
}
// The new-destination question's box (200 pixels wide with its border, over the page's area), and
// the from/to strip under the map, which names the leg flown ("PPOS" and the fix while flown direct
// from the present position) and is covered while the direct-to page is open.
const ScreenRegion kQuestionBox{110, 45, 309, 171};
const ScreenRegion kFromToStrip{100, 196, 319, 215};
// The map around the aircraft, above the strip: the leg flown is drawn there in the active colour
// while the aircraft is near it.
const ScreenRegion kMapAround{100, 12, 319, 190};

bool cdiCentred(const std::vector<uint8_t>& s)
{
    for (int32_t y = 163; y <= 180; ++y)
        for (int32_t d = 1; d <= 12; ++d)
            if (at(s, 50 - d, y) != at(s, 50 + d, y)) return false;
    return true;
}

TEST_F(HeadlessDirect, DirectToASpelledAirportTurnsTheAircraftAndCentresTheCdi)
{
    std::string script = kToMap;
    script += "shot before.png\nkey DIRECT\nwait 500\n" + spellKolm() + "shot entry.png\n";
    script += "key ENTER\nwait 1000\nshot activated.png\nwait 15000\nshot turning.png\nwait 150000\nshot flown.png\n";
    // DIRECT again: the entry on the direct-to being flown; its course-to preview shows that leg.
    script += "console NAV DATA\nkey DIRECT\nwait 500\nshot again.png\nkey LINE5\nwait 300\nkey LINE1\nwait 1000\n";
    script += "shot flownCourse.png\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("entry");
    golden("back", "again.png");   // the entry on KOLM, as it opens on it
    golden("flownCourse");
    EXPECT_NE(r.output.find("  1  DF         KOLM"), std::string::npos) << r.output;

    const std::vector<uint8_t> before = shot("before.png"), flown = shot("flown.png"), turning = shot("turning.png");
    EXPECT_TRUE(cdiFlagged(before)) << "no guidance without a plan";
    EXPECT_FALSE(cdiFlagged(flown));
    EXPECT_TRUE(cdiCentred(flown)) << "the aircraft flies the direct-to leg";
    EXPECT_FALSE(cdiCentred(turning)) << "while it turns, off the leg: the check tells";
    const MapCheck map(flown), mapBefore(before);
    ASSERT_GT(map.right, map.left) << "the aircraft symbol";
    EXPECT_EQ(mapBefore.aheadRows, 0) << "no active leg before";
    EXPECT_GE(map.aheadRows, 25) << "the leg to KOLM straight ahead on the track-up map";
}

// The key early in the start-up (the start-up pages keep it), then at once after it ended (the page
// opens, the database being ready by then), and the course and hold set-ups with their previews.
TEST_F(HeadlessDirect, TheKeyDuringTheStartupAndTheCourseAndHoldSetUps)
{
    std::string script = "wait 300\nkey DIRECT\nwait 300\nkey COM\nwait 200\nkey MAP\nwait 50\nkey DIRECT\n";
    script += "wait 3000\nshot early.png\nkey DIRECT\nwait 500\n";
    script += spellKolm() + "key LINE5\nwait 300\nkey LINE1\nwait 1000\nshot course.png\n";
    script += "key DIRECT\nwait 500\nshot back.png\n";   // the entry again, where it was left
    script += "key LINE2\nwait 500\nkey OUTER_LEFT\nwait 150\nkey INNER_RIGHT\nwait 150\nshot hold.png\n";
    script += "key ENTER\nwait 1000\nconsole NAV DATA\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    // The early key gave the focus back to the map: the aircraft symbol, no page over it.
    const MapCheck early(shot("early.png"));
    EXPECT_GT(early.right, early.left) << "the map";
    golden("back");
    golden("course");
    golden("hold");
    // The hold at KOLM, flown direct to it first.
    EXPECT_NE(r.output.find("DF         KOLM"), std::string::npos) << r.output;
}

// From the pan page: the cursor moved off the aircraft; DIRECT takes its item to the direct-to
// page, whose entry shows it; ENTER flies to it.
TEST_F(HeadlessDirect, ThePanPagesCursorItemIsTheTarget)
{
    std::string script = kToMap;
    script += "key CRSR\nwait 500\n" + presses("OUTER_LEFT", 6) + "wait 500\nshot pan.png\n";
    script += "key DIRECT\nwait 500\nshot fromPan.png\nkey ENTER\nwait 1000\nconsole NAV DATA\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    // 15 NM west of Seattle-Tacoma the nearest item is the Port Orchard airport (4WA9).
    EXPECT_NE(r.output.find("  1  DF         4WA9"), std::string::npos) << r.output;
    fs::copy_file(drive_.file("fromPan.png"), fs::path(QOR_BINARY_DIR) / "headless-direct-from-pan.png",
                  fs::copy_options::overwrite_existing);
}

// From the flight-plan page: a plan KSEA - KSFF made with the keys and executed; DIRECT from the
// active plan's view opens the direct-to page on its list (golden); the outer knob picks KSFF and
// ENTER flies direct to it, a leg of the plan.
TEST_F(HeadlessDirect, FromThePlanViewTheListPicksALegOfThePlan)
{
    std::string script = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey SOFT3\nwait 500\nkey LINE5\nwait 500\n";
    script += presses("INNER_RIGHT", 10) + "key OUTER_RIGHT\nwait 150\n" + presses("INNER_RIGHT", 15);   // KSEA
    script += "key ENTER\nwait 300\nkey CRSR\nwait 150\n" + presses("INNER_RIGHT", 1);                 // KSFF
    script += "key ENTER\nwait 500\nkey SOFT2\nwait 300\nkey ENTER\nwait 1500\n";                  // EXEC
    script += "key DIRECT\nwait 500\nshot list.png\nkey OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\n";
    script += "shot listKsff.png\nkey ENTER\nwait 1000\nconsole NAV DATA\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("list");   // the cursor on KSEA, the plan view's row: the origin it was executed with
    EXPECT_NE(shot("list.png"), shot("listKsff.png")) << "the selection moved";
    EXPECT_NE(r.output.find("DF         KSFF"), std::string::npos) << r.output;
}

// The "K" records (the active waypoint's identifier, the record after "I" and its four
// characters) of an output's file, each with its CR.
std::vector<std::string> waypointRecords(const fs::path& file)
{
    std::ifstream f(file, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    for (size_t at = s.find("\rK"); at != std::string::npos; at = s.find("\rK", at + 1)) {
        const size_t end = s.find('\r', at + 1);
        if (at < 5 || s[at - 5] != 'I' || end == std::string::npos) continue;
        out.push_back(s.substr(at + 1, end - at));
    }
    return out;
}

// Direct to Boeing Field (KBFI), the second airport of the nearest list: both display outputs
// name the active waypoint by its identifier alone, without the blanks the plan keeps it with.
TEST_F(HeadlessDirect, TheDisplayOutputsNameTheDirectToFixWithoutItsBlankFill)
{
    std::string script = kToMap;
    script += "key NRST\nwait 1500\nkey OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\n";
    script += "key DIRECT\nwait 500\nkey ENTER\nwait 6000\nconsole NAV DATA\nquit\n";
    const RunResult r = runHeadless(drive_.path(), "--data . --mapzd zd.bin --mapcom mapcom.bin", script);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_NE(r.output.find("DF         KBFI"), std::string::npos) << "flying direct to KBFI\n" << r.output;
    for (const char* file : {"zd.bin", "mapcom.bin"}) {
        const std::vector<std::string> records = waypointRecords(fs::path(drive_.path()) / file);
        ASSERT_GE(records.size(), 2u) << file;
        for (const std::string& k : records) EXPECT_EQ(k, "KKBFI\r") << file;
    }
}

// The plan KSEA - OLM - KPDX made with the keys on the plan page and executed: each letter turned
// in a knob window of its own.
std::string planKseaOlmKpdx()
{
    auto turn = [](int n, const char* key) { return presses(key, n, 400); };
    const char* next = "key OUTER_RIGHT\nwait 300\n";
    std::string s = std::string(kToMap) + "key SOFT3\nwait 500\nkey LINE5\nwait 500\n";
    s += presses("INNER_RIGHT", 10) + "key OUTER_RIGHT\nwait 150\n" + presses("INNER_RIGHT", 15);   // origin KSEA
    s += "key ENTER\nwait 300\n";                                                            // destination, on KSEA
    s += next + turn(2, "INNER_LEFT") + next + turn(1, "INNER_RIGHT") + next + turn(1, "INNER_RIGHT");  // KPDX
    s += "key ENTER\nwait 500\nkey LINE3\nwait 300\n";                                         // |Wpt after KSEA
    s += turn(4, "INNER_RIGHT") + next + turn(1, "INNER_RIGHT") + next + turn(1, "INNER_RIGHT");   // OLM
    s += "key ENTER\nwait 500\nkey OUTER_RIGHT\nwait 300\nkey CLR\nwait 300\n";                // no discontinuity
    s += "key SOFT2\nwait 300\nkey ENTER\nwait 1500\n";                                        // EXEC
    return s;
}

// A row of the console's "FP LIST" answer: its identifier (Fix1) and the last four columns.
struct ListedRow {
    int32_t length = -1, cumulative = -1, ete = -1, total = -1;
    bool active = false;
    bool direct = false;   // the leg is flown direct to
};
// The row of `ident` in the first "FP LIST" answer at or after `from`.
ListedRow listedRow(const std::string& out, const std::string& ident, size_t from = 0)
{
    ListedRow row;
    const size_t begin = out.find("UI Legs:", from);
    if (begin == std::string::npos) return row;
    std::istringstream in(out.substr(begin));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.rfind("Flight ", 0) == 0 || line.rfind("Route Length", 0) == 0) break;
        if (line.empty() || line[0] != '>') continue;
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;) w.push_back(t);
        if (w.size() < 8 || w[2] != ident) continue;
        const size_t n = w.size();
        row.length = std::stoi(w[n - 4]);
        row.cumulative = std::stoi(w[n - 3]);
        row.ete = std::stoi(w[n - 2]);
        row.total = std::stoi(w[n - 1]);
        std::string flags;
        std::getline(in, flags);   // the second line: ... Link Activ Direct
        std::istringstream g(flags);
        std::vector<std::string> v;
        for (std::string t; g >> t;) v.push_back(t);
        row.active = v.size() >= 2 && v[v.size() - 2] == "Y";
        row.direct = !v.empty() && v.back() == "Y";
        return row;
    }
    return row;
}

// Flying the plan KSEA - OLM - KPDX, the pilot goes direct to Boeing Field (KBFI) from the nearest
// list, half a minute or a minute after the plan became active (while KBFI is the second airport
// of the list: the first is KSEA). The plan resumes at OLM after it,
// but the aircraft does not fly to OLM: its row shows no distance (not the distance to KBFI), and
// KPDX lies the length of the OLM - KPDX leg beyond it. Before the direct-to the OLM row shows the
// guidance's distance to it.
class HeadlessDirectOffPlan : public HeadlessDirect, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessDirectOffPlan, ThePlansRowsDoNotTakeTheDistanceToTheDirectToFix)
{
    std::string script = planKseaOlmKpdx() + GetParam() + "console FP LIST ACT\n";
    script += "key NRST\nwait 1500\nkey OUTER_RIGHT\nwait 300\nkey DIRECT\nwait 500\nkey ENTER\nwait 1000\n";
    // The view keeps its cursor where it was when the plan became active: on KSEA, or on OLM when
    // the origin was already passed then. The knob takes it up to the header, then to KSEA.
    script += "console NAV DATA\nconsole FP LIST ACT\nkey SOFT3\nwait 500\n";
    script += presses("OUTER_LEFT", 3) + presses("OUTER_RIGHT", 1) + "wait 300\nshot offPlan.png\n";
    script += "key DIRECT\nwait 500\nshot offPlanList.png\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const size_t direct = r.output.find("DF         KBFI");
    ASSERT_NE(direct, std::string::npos) << "flying direct to KBFI\n" << r.output;

    const ListedRow olmBefore = listedRow(r.output, "OLM");
    ASSERT_TRUE(olmBefore.active) << r.output;
    EXPECT_GT(olmBefore.cumulative, 3000) << "the guidance's distance to OLM, over 30 NM away\n" << r.output;
    const ListedRow kpdxBefore = listedRow(r.output, "KPDX");
    EXPECT_EQ(kpdxBefore.cumulative, olmBefore.cumulative + kpdxBefore.length) << r.output;

    const ListedRow olm = listedRow(r.output, "OLM", direct), kpdx = listedRow(r.output, "KPDX", direct);
    EXPECT_TRUE(olm.active) << "the plan resumes at OLM\n" << r.output;
    EXPECT_EQ(olm.cumulative, 0) << r.output;
    EXPECT_EQ(olm.total, 0) << r.output;
    ASSERT_GT(kpdx.length, 8000) << "about 84 NM from OLM\n" << r.output;
    EXPECT_EQ(kpdx.cumulative, kpdx.length) << r.output;
    EXPECT_EQ(kpdx.total, kpdx.ete) << r.output;
    // The active plan's view and the direct-to page's list of it, alike at either moment.
    golden("offPlan");
    golden("offPlanList");
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessDirectOffPlan, ::testing::Values("wait 30000\n", "wait 55000\n"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.index == 0 ? "Soon" : "Later");
                         });

// Flying the plan KSEA - OLM - KPDX, the pilot goes direct to KPDX from the direct-to page's list
// of the plan; the unit saves that a minute later. Powered off 15 s or 1 s before that minute has
// passed, or after it, the unit comes back flying direct to KPDX.
class HeadlessDirectPowerOff : public HeadlessDirect, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessDirectPowerOff, ADirectToMadeBeforeThePowerOffComesBack)
{
    std::string script = planKseaOlmKpdx() + "key MAP\nwait 1000\nkey DIRECT\nwait 500\nkey OUTER_RIGHT\nwait 300\n";
    script += "key ENTER\nwait 1000\nconsole FP LIST ACT\n" + std::string(GetParam()) + "quit\n";
    RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(listedRow(r.output, "KPDX").direct) << "flying direct to KPDX\n" << r.output;

    r = run("wait 3000\nconsole FP LIST ACT\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const ListedRow kpdx = listedRow(r.output, "KPDX"), olm = listedRow(r.output, "OLM");
    EXPECT_TRUE(kpdx.direct && kpdx.active) << "still direct to KPDX\n" << r.output;
    EXPECT_FALSE(olm.active) << r.output;
}

// The power-off comes 45 s, 59 s or 62 s after the direct-to.
const char* const kPowerOffTimingNames[] = {"FifteenSecondsBeforeItsSave", "OneSecondBefore", "AfterItsSave"};
INSTANTIATE_TEST_SUITE_P(Timings, HeadlessDirectPowerOff,
                         ::testing::Values("wait 44000\n", "wait 58000\n", "wait 61000\n"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(kPowerOffTimingNames[i.index]);
                         });

}  // namespace

namespace {

// The ways to go direct to KPDX, the plan's destination, from the direct-to page: the plan list's
// KPDX row (the outer knob takes the cursor to the last row) and ENTER; the same row taken into the
// database entry ("DB") and ENTER; or its "Direct" line.
std::string directFromList()
{
    return "key DIRECT\nwait 500\n" + presses("OUTER_RIGHT", 5) + "key ENTER\nwait 1000\n";
}
std::string directFromDatabase(const char* confirm)
{
    return "key DIRECT\nwait 500\n" + presses("OUTER_RIGHT", 5) + "key SOFT3\nwait 300\nkey " + confirm +
           "\nwait 1000\n";
}

struct RepeatedDirect {
    const char* name;
    std::string first, second;
    const char* gap;   // between the two
};

void PrintTo(const RepeatedDirect& c, std::ostream* out) { *out << c.name; }

class HeadlessDirectRepeated : public HeadlessDirect, public ::testing::WithParamInterface<RepeatedDirect> {};

// Flying the plan KSEA - OLM - KPDX, the pilot goes direct to KPDX, and again while that direct-to
// is flown. The plan stays as it was: the KPDX row keeps its name, the unit flies direct to KPDX, and
// the plan file written a minute later loads at the next power-on as the same plan, still flown
// direct to KPDX.
TEST_P(HeadlessDirectRepeated, ADirectToRepeatedToItsTargetKeepsThePlanAcrossAPowerCycle)
{
    const RepeatedDirect& c = GetParam();
    std::string script = planKseaOlmKpdx() + "wait 5000\n" + c.first + c.gap + c.second;
    script += "console FP LIST ACT\nconsole NAV DATA\nwait 3000\nshot repeated.png\nwait 61000\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("DF         KPDX"), std::string::npos) << r.output;
    for (const char* ident : {"KSEA", "OLM", "KPDX"})
        EXPECT_GE(listedRow(r.output, ident).length, 0) << ident << " listed\n" << r.output;
    // The page closed after the second direct-to as after the first, and the map's strip names the
    // leg flown: from the present position to KPDX.
    expectGolden("stripToKpdx", only(shot("repeated.png"), kFromToStrip));

    const RunResult again = run(std::string(kToMap) + "console FP LIST ACT\nconsole NAV DATA\nquit\n");
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.output.find("DF         KPDX"), std::string::npos) << "after the power cycle\n" << again.output;
    for (const char* ident : {"KSEA", "OLM", "KPDX"})
        EXPECT_GE(listedRow(again.output, ident).length, 0) << ident << " listed after the power cycle\n" << again.output;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, HeadlessDirectRepeated,
    ::testing::Values(RepeatedDirect{"ListSoon", directFromList(), directFromList(), "wait 300\n"},
                      RepeatedDirect{"ListLater", directFromList(), directFromList(), "wait 20000\n"},
                      RepeatedDirect{"DatabaseSoon", directFromDatabase("ENTER"), directFromDatabase("LINE1"), "wait 300\n"},
                      RepeatedDirect{"DatabaseLater", directFromDatabase("ENTER"), directFromDatabase("LINE1"),
                                     "wait 20000\n"}),
    [](const ::testing::TestParamInfo<RepeatedDirect>& i) { return std::string(i.param.name); });

// Without an active plan the pilot spells KOLM, takes "Dest" and confirms with ENTER, soon after the
// start-up or later, at once or after a while: the question promised "PPOS -D> KOLM". The unit flies
// direct to KOLM from the present position (no discontinuity, no leg to an origin): the CDI guides.
class HeadlessDirectNewDestination : public HeadlessDirect,
                                     public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HeadlessDirectNewDestination, DestWithoutAPlanFliesDirectFromThePresentPosition)
{
    std::string script = std::string(kToMap) + GetParam().first + "key DIRECT\nwait 500\n" + spellKolm();
    script += "key LINE3\nwait 500\nshot question.png\n" + std::string(GetParam().second) + "key ENTER\nwait 1000\n";
    script += "console FP LIST ACT\nconsole NAV DATA\nwait 15000\nshot flying.png\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("DF         KOLM"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("DISCONTINUITY"), std::string::npos) << r.output;
    expectGolden("question", only(pageShot("question.png"), kQuestionBox));   // "PPOS -D> KOLM"
    const std::vector<uint8_t> flying = shot("flying.png");
    EXPECT_FALSE(cdiFlagged(flying)) << "guidance to KOLM";
    EXPECT_GE(count(flying, kMapAround, kMapPlanActiveColour), 50) << "the leg to KOLM begins where the aircraft is";
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessDirectNewDestination,
                         ::testing::Values(std::make_pair("", "wait 200\n"), std::make_pair("wait 30000\n", "wait 5000\n")),
                         [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& i) {
                             return std::string(i.index == 0 ? "AtOnce" : "Later");
                         });

}  // namespace

namespace {

// The slot formats of each link table ("FP LIST ACT 255 Y Y Y") in the output, in order: what the
// active plan held each time, listed or not.
std::vector<std::map<int32_t, std::string>> planSlots(const std::string& out)
{
    std::vector<std::map<int32_t, std::string>> tables;
    std::istringstream in(out);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Leg <   >   ^   Lnk Type", 0) == 0) {
            tables.emplace_back();
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("---", 0) == 0) continue;
        if (line.find('|') == std::string::npos) {
            inTable = false;
            continue;
        }
        std::istringstream entries(line);
        for (std::string entry; std::getline(entries, entry, '|');) {
            std::istringstream f(entry);
            int32_t leg = -1, prev = 0, next = 0, parent = 0, link = 0;
            std::string type;
            if (f >> leg >> prev >> next >> parent >> link >> type) tables.back()[leg] = type;
        }
    }
    return tables;
}

// Whether the table holds a leg other than the direct-to and its hold: a plan's origin,
// destination, waypoint or discontinuity.
bool holdsAPlanLeg(const std::map<int32_t, std::string>& slots)
{
    for (const auto& [leg, type] : slots)
        if (leg != 5 && leg != 6 && type != "empty") return true;
    return false;
}

// The active plan KSEA - OLM without destination, made by the flight-plan manager on the sample
// database and stored on the drive as the unit stores it.
class HeadlessDirectNoOrigin : public HeadlessDirect,
                               public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    void SetUp() override
    {
        HeadlessDirect::SetUp();
        ASSERT_NO_FATAL_FAILURE(startPlanManager());
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, waypoint(DBR_AIRPORT, "KSEA")), 0);
        ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, waypoint(DBR_VOR, "OLM")), kNone);
        ASSERT_EQ(ExecMod(), kExecModDone);
        ASSERT_TRUE(drive_.exists("FP/ACTIVE.DAT"));
    }
};

// The pilot reverses the origin-only plan on the plan page ("Rvrse") and executes it: a plan with
// no origin, OLM, and KSEA as its destination, which the plan page lists as empty. Then, at once or
// half a minute later, the pilot spells KOLM on the direct-to page and takes "Dest"; the question
// "Replace Active with / PPOS -D> KOLM / New destination?" is answered with ENTER at once or after
// a while. The active plan is replaced: nothing is left of OLM and KSEA, the unit flies direct to
// KOLM from the present position (the CDI guides), and so it is again after a power cycle.
TEST_P(HeadlessDirectNoOrigin, DestReplacesAReversedPlanWithoutOrigin)
{
    const std::string kSlots = "console FP LIST ACT 255 Y Y Y\n";
    std::string script = std::string(kToMap) + kSlots;
    script += "key SOFT3\nwait 500\nkey LINE3\nwait 500\nkey SOFT2\nwait 300\nkey ENTER\nwait 1500\n";   // Rvrse, EXEC
    script += kSlots + std::string(GetParam().first) + "key DIRECT\nwait 500\n" + spellKolm();
    script += "key LINE3\nwait 500\nshot question.png\n" + std::string(GetParam().second) + "key ENTER\nwait 1000\n";
    script += kSlots + "console NAV DATA\nwait 15000\nshot flying.png\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto tables = planSlots(r.output);
    ASSERT_EQ(tables.size(), 3u) << r.output;
    const std::map<int32_t, std::string>& stored = tables[0];
    const std::map<int32_t, std::string>& before = tables[1];
    const std::map<int32_t, std::string>& after = tables[2];
    ASSERT_EQ(stored.at(0), "orgn") << "KSEA - OLM as stored\n" << r.output;
    ASSERT_EQ(stored.at(1), "empty") << r.output;
    ASSERT_EQ(before.at(0), "empty") << "reversed: no origin\n" << r.output;
    ASSERT_EQ(before.at(1), "dest") << "reversed: KSEA the destination\n" << r.output;
    expectGolden("question", only(pageShot("question.png"), kQuestionBox));

    EXPECT_FALSE(holdsAPlanLeg(after)) << "OLM and KSEA gone\n" << r.output;
    EXPECT_EQ(after.at(5), "dirct") << r.output;
    EXPECT_NE(r.output.find("DF         KOLM"), std::string::npos) << r.output;
    const std::vector<uint8_t> flying = shot("flying.png");
    EXPECT_FALSE(cdiFlagged(flying)) << "guidance to KOLM";
    EXPECT_GE(count(flying, kMapAround, kMapPlanActiveColour), 50) << "the leg to KOLM begins where the aircraft is";

    const RunResult again = run(std::string(kToMap) + kSlots + "console NAV DATA\nquit\n");
    ASSERT_EQ(again.status, 0) << again.errors;
    const auto restoredTables = planSlots(again.output);
    ASSERT_EQ(restoredTables.size(), 1u) << again.output;
    const std::map<int32_t, std::string>& restored = restoredTables[0];
    EXPECT_FALSE(holdsAPlanLeg(restored)) << "after the power cycle\n" << again.output;
    EXPECT_NE(again.output.find("DF         KOLM"), std::string::npos) << "after the power cycle\n" << again.output;
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessDirectNoOrigin,
                         ::testing::Values(std::make_pair("", "wait 200\n"), std::make_pair("wait 30000\n", "wait 5000\n")),
                         [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& i) {
                             return std::string(i.index == 0 ? "AtOnce" : "Later");
                         });

// The leg the guidance flies in the last "console NAV DATA" answer of a run: type, from and to
// ("TF KSEA OLM"; "DF KPDX" for a direct-to, which has no from).
std::string lastActiveLeg(const std::string& out)
{
    const size_t answer = out.rfind("Route Length");
    if (answer == std::string::npos) return "";
    std::istringstream in(out.substr(answer));
    std::string line;
    while (std::getline(in, line) && line.rfind("---", 0) != 0) {
    }
    if (!std::getline(in, line)) return "";
    std::istringstream words(line);
    std::string leg, type, from, to;
    words >> leg >> type >> from >> to;
    return type == "DF" ? type + " " + from : type + " " + from + " " + to;
}

// The direct-to page has no key that cancels a direct-to (CLR there does nothing but take an error
// box down): "FlyLeg" on a row of the plan's list leaves it for the plan's leg to that row's
// waypoint. Flying the plan KSEA - OLM - KPDX, direct to KPDX from the page's list: the page opens
// on KPDX's row, CLR changes nothing, "FlyLeg" flies OLM - KPDX. Direct to Boeing Field (KBFI, off
// the plan) from the nearest list: the page opens on "DB" with KBFI, "WPTS" brings the list on OLM,
// where the plan resumes, and "FlyLeg" flies KSEA - OLM.
TEST_F(HeadlessDirect, FlyLegLeavesADirectToForThePlansLeg)
{
    const struct {
        const char* name;
        std::string direct;   // the direct-to, flown for a while
        const char* flown;
        std::string leave;    // on the direct-to page
        const char* after;
    } cases[] = {
        {"to the plan's KPDX", "wait 5000\n" + directFromList(), "DF KPDX", "key LINE4\nwait 1000\n", "TF OLM KPDX"},
        // Half a minute after EXEC KBFI is the second airport of the nearest list.
        {"to KBFI, off the plan",
         "wait 30000\nkey NRST\nwait 1500\nkey OUTER_RIGHT\nwait 300\nkey DIRECT\nwait 500\nkey ENTER\nwait 1000\n",
         "DF KBFI", "key SOFT2\nwait 500\nkey LINE4\nwait 1000\n", "TF KSEA OLM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(drive_.path()) / "FP");
        const std::string direct = planKseaOlmKpdx() + c.direct + "wait 20000\n";
        const RunResult r = run(direct + "key DIRECT\nwait 500\nkey CLR\nwait 1000\nconsole NAV DATA\n" + c.leave +
                                "console NAV DATA\nquit\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const size_t last = r.output.rfind("Route Length");
        ASSERT_NE(last, std::string::npos) << r.output;
        EXPECT_EQ(lastActiveLeg(r.output.substr(0, last)), c.flown) << "CLR changes nothing\n" << r.output;
        EXPECT_EQ(lastActiveLeg(r.output), c.after) << r.output;
    }
}

}  // namespace
