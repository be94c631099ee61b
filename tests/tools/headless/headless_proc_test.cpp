// End to end with keys only: the procedure page without a plan ("no origin", "no destination"),
// then with a plan KBFI - KSEA made on the flight-plan page (its main page on the modified plan),
// the ILS 16L of KSEA with its SEA transition and the preview map, loaded with ENTER into the
// plan page; and the same approach selection hosted by the plan page from its destination row,
// left with BACK. Golden screens of each. Then the pages with nothing to list at an airport
// without procedures (KUAO), an arrival for every runway (KPDX's HHOOD4), and KSEA's departure
// previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

}  // namespace
