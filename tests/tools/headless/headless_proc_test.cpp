// End to end with keys only: the procedure page without a plan ("no origin", "no destination"),
// then with a plan KBFI - KSEA made on the flight-plan page (its main page on the modified plan),
// the ILS 16L of KSEA with its SEA transition and the preview map, loaded with ENTER into the
// plan page; and the same approach selection hosted by the plan page from its destination row,
// left with BACK. Golden screens of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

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

}  // namespace
