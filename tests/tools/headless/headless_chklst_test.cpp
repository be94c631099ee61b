// End to end, the checklist page with the headless runner on the virtual clock, driven with keys
// and knobs only: a checklist made on the page (a title typed with the knobs, items from the
// phrase tables and a typed response, the page left in the middle of editing and opened again) is
// run to ">CHECKLIST COMPLETE<" and is there, complete, after a power cycle; a checklist made and
// run with the page still shown at power-off is there too, whenever the power goes; a power-on
// that never opens the page leaves the file as it was; NEW pressed nine times in one burst makes
// eight lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chklst_model.h"
#include "file.h"
#include "headless_drive.h"

namespace {

using Region = ScreenRegion;
constexpr Region kPage{100, 0, 319, 216};   // the shared context the page draws in
constexpr Region kBar{100, 219, 319, 239};  // the function keys

// Screens kept in the build folder to look at.
class HeadlessChecklist : public HeadlessDriveTest {
protected:
    HeadlessChecklist() : HeadlessDriveTest("chklst", true) {}
    // The page and its function keys in the screen `file` against the golden `name`.
    void expectGolden(const char* name, const char* file)
    {
        HeadlessDriveTest::expectGolden(name, only(shot(file), {kPage, kBar}));
    }
};

// A key pressed `n` times, each detent in a knob window of its own (five in one window would be
// one fast step).
std::string press(const char* key, int n = 1, int waitMs = 200)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string("key ") + key + "\nwait " + std::to_string(waitMs) + "\n";
    return out;
}

// COM at 0.5 s ends the start-up at once; the map's page-key bank then holds CHK under SOFT2.
const std::string kOpen = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey FUNC\nwait 300\nkey SOFT2\nwait 500\n";
const std::string kReopen = "key MAP\nwait 500\nkey FUNC\nwait 300\nkey SOFT2\nwait 500\n";

TEST_F(HeadlessChecklist, AChecklistMadeOnThePageRunsToCompleteAndOutlivesAPowerCycle)
{
    std::string made = kOpen + "shot empty.png\n" + press("SOFT2", 1, 300);   // NEW
    // "NEW LIST" becomes "TAX LIST": N up to T, E down to A, W up to X.
    made += press("CRSR") + press("INNER_RIGHT", 6) + press("OUTER_RIGHT") + press("INNER_LEFT", 4) +
            press("OUTER_RIGHT") + press("INNER_RIGHT") + "shot title.png\n" + press("ENTER");
    // EDIT: item 1 "Air Cond, Press" / "AUTO", item 2 "Windshield Heat" / "UP".
    made += press("SOFT1", 1, 300) + press("INNER_RIGHT") + press("OUTER_RIGHT") + press("INNER_RIGHT", 3) +
            press("OUTER_RIGHT") + press("INNER_LEFT") + press("OUTER_RIGHT") + press("INNER_LEFT");
    // Away to the map in the middle of editing, and back: the page opens in the edit view.
    made += kReopen + "shot back.png\n";
    // Item 3 "Voltmeters" with the response "OK" typed: blank down to Z and on to O, then K.
    made += press("OUTER_RIGHT") + press("INNER_LEFT", 2) + press("OUTER_RIGHT") + press("CRSR") +
            press("INNER_LEFT", 12) + press("OUTER_RIGHT") + press("INNER_LEFT", 16) + "shot edit.png\n" +
            press("ENTER");
    // LIST, ENTER: the run view; CHCK three times: complete.
    made += press("SOFT1", 1, 300) + press("ENTER", 1, 300) + "shot run0.png\n" + press("SOFT4", 1, 300) +
            "shot run1.png\n" + press("SOFT4", 2, 300) + "shot complete.png\nkey MAP\nwait 500\nquit\n";
    const RunResult first = run(made);
    ASSERT_EQ(first.status, 0) << first.errors;

    // Powered on again: the list is there, still complete; CHCK on the completion line ends the
    // run and the next one starts at item 1.
    const RunResult second = run(kOpen + "shot after.png\n" + press("ENTER", 1, 300) + "shot afterrun.png\n" +
                                 press("SOFT4", 1, 300) + press("ENTER", 1, 300) + "shot again.png\nquit\n");
    ASSERT_EQ(second.status, 0) << second.errors;

    expectGolden("empty", "empty.png");
    expectGolden("title", "title.png");
    expectGolden("back", "back.png");
    expectGolden("edit", "edit.png");
    expectGolden("run0", "run0.png");
    expectGolden("run1", "run1.png");
    expectGolden("complete", "complete.png");
    expectGolden("after", "after.png");
    EXPECT_EQ(only(shot("afterrun.png"), {kPage}), only(shot("complete.png"), {kPage}))
        << "the run position outlived the power cycle";
    EXPECT_EQ(only(shot("again.png"), {kPage}), only(shot("run0.png"), {kPage})) << "a new run from item 1";
    // The completion line (y 162 and below) in the text colour before the end, highlighted at it.
    constexpr Region kCompleteLine{100, 160, 319, 180};
    EXPECT_EQ(count(shot("run0.png"), kCompleteLine, 11), 0);
    EXPECT_GT(count(shot("run0.png"), kCompleteLine, 7), 100);
}

// NEW, a title typed with the knobs ("TAX LIST"), EDIT, two items from the phrase tables
// ("Air Cond, Press" / "AUTO", "Windshield Heat" / "UP"), keys `gap` ms apart.
std::string makeList(int gap)
{
    return press("SOFT2", 1, gap) + press("CRSR", 1, gap) + press("INNER_RIGHT", 6, gap) + press("OUTER_RIGHT", 1, gap) +
           press("INNER_LEFT", 4, gap) + press("OUTER_RIGHT", 1, gap) + press("INNER_RIGHT", 1, gap) +
           press("ENTER", 1, gap) + press("SOFT1", 1, gap) + press("INNER_RIGHT", 1, gap) +
           press("OUTER_RIGHT", 1, gap) + press("INNER_RIGHT", 3, gap) + press("OUTER_RIGHT", 1, gap) +
           press("INNER_LEFT", 1, gap) + press("OUTER_RIGHT", 1, gap) + press("INNER_LEFT", 1, gap);
}

// The list made, run (LIST, ENTER, CHCK on the first item) or left in the edit view, and the power
// switched off with the page still shown: late (2 s after the last key), just after it, or with
// the last key still on its way. Powered on again, the file holds the title and both items, and
// the run goes on at item 2 (or, for a CHCK the power-off overtook, at item 1 or 2).
TEST_F(HeadlessChecklist, AListMadeAndRunWithThePageShownOutlivesAPowerOff)
{
    const struct {
        const char* name;
        int gap;              // between keys, ms (a knob detent a window of its own: over 100)
        bool run;             // LIST, ENTER, CHCK before the power-off
        const char* off;      // what comes between the last key and the power-off
        bool lastKeyMayBeLost;
    } cases[] = {
        {"paced, off late", 300, true, "wait 2000\n", false},
        {"quick, off just after", 120, true, "wait 150\n", false},
        {"off with CHCK on its way", 120, true, "", true},
        {"never run, off in the edit view", 120, false, "wait 150\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"USER/CHKLST.DAT", "USER/CHKLST0.DAT", "USER/CHKLST1.DAT"}) {
            std::filesystem::remove(drive_.file(f));   // each case from the empty store
        }
        std::string made = kOpen + makeList(c.gap);
        if (c.run) {
            made += press("SOFT1", 1, c.gap) + press("ENTER", 1, c.gap) + "wait 300\nshot run0.png\n" + press("SOFT4", 1, 300) +
                    "shot run1.png\nkey SOFT2\nwait 300\nkey ENTER\n";   // RST, then CHCK again for the power-off
        }
        const RunResult first = run(made + c.off + "quit\n");
        ASSERT_EQ(first.status, 0) << first.errors;

        ASSERT_EQ(FileSystemInit(), 1);
        auto stored = std::make_unique<ChecklistImage>();
        ASSERT_EQ(FileRecordRead(FILE_CHKLST, 0, stored.get()), 0u) << "a good record";
        const Checklist& list = stored->list[0];
        EXPECT_EQ(stored->listCount, 1);
        EXPECT_STREQ(list.title, "TAX LIST");
        EXPECT_EQ(list.itemCount, 2);
        EXPECT_STREQ(list.challenge[0], "Air Cond, Press");
        EXPECT_STREQ(list.response[0], "AUTO");
        EXPECT_STREQ(list.challenge[1], "Windshield Heat");
        EXPECT_STREQ(list.response[1], "UP");
        if (c.lastKeyMayBeLost) {
            EXPECT_LE(list.runPosition, 1);
        } else {
            EXPECT_EQ(list.runPosition, c.run ? 1 : 0);
        }
        if (!c.run || c.lastKeyMayBeLost) continue;

        // On the screen: the run view after the power cycle is the one before it.
        const RunResult second = run(kOpen + press("ENTER", 1, 300) + "shot afterrun.png\nquit\n");
        ASSERT_EQ(second.status, 0) << second.errors;
        EXPECT_EQ(only(shot("afterrun.png"), {kPage}), only(shot("run1.png"), {kPage}));
        EXPECT_NE(only(shot("run1.png"), {kPage}), only(shot("run0.png"), {kPage}));
    }
}

// A power-on that never opens the page reads the file and writes nothing; nine NEW in one burst
// make eight lists, the ninth doing nothing.
TEST_F(HeadlessChecklist, APageNeverOpenedKeepsTheFileAndTheNinthNewDoesNothing)
{
    ASSERT_EQ(run("wait 500\nkey COM\nwait 1000\nkey MAP\nwait 5000\nquit\n").status, 0);
    const std::vector<uint8_t> copy1 = drive_.read("USER/CHKLST1.DAT");
    EXPECT_EQ(copy1, std::vector<uint8_t>(47680, 0)) << "the empty store of the first start";
    EXPECT_EQ(drive_.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x01});
    ASSERT_EQ(run("wait 500\nkey COM\nwait 1000\nkey MAP\nwait 5000\nquit\n").status, 0);
    EXPECT_EQ(drive_.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x01}) << "nothing written";
    EXPECT_EQ(drive_.read("USER/CHKLST1.DAT"), copy1);

    std::string burst = kOpen;
    for (int i = 0; i < 9; ++i) burst += "key SOFT2\n";
    burst += "wait 1000\nshot eight.png\nkey MAP\nwait 500\nquit\n";
    const RunResult r = run(burst);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectGolden("eight", "eight.png");
}

}  // namespace
