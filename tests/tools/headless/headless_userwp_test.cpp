// End to end, user waypoints with the headless runner on the virtual clock, driven with keys as a
// pilot does: MRK on the pan page opens the user-waypoint page on a new waypoint at the cursor,
// ENTER stores it, and after a power cycle the page shows it again (and its record file holds
// it). A waypoint marked but never stored (the pilot leaves the page a minute later) is not kept.
// A waypoint placed by radial and distance from a reference picked with the identifier entry. DIRECT
// on the user-waypoint page flies direct to the stored waypoint.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db_user.h"
#include "display_fixture.h"
#include "file.h"
#include "headless_drive.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

// The start-up ended with COM, then the map.
const std::string kOpen = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 1000\n";
// USER: the second function-key bank of the map, key 3.
const std::string kUser = "key FUNC\nwait 300\nkey SOFT3\nwait 1000\n";
// PAN (second bank, key 1), the cursor one step north and one east, then MRK (function key 4).
const std::string kMark = "key FUNC\nwait 300\nkey SOFT1\nwait 1000\nkey INNER_RIGHT\nwait 300\n"
                          "key OUTER_RIGHT\nwait 300\nkey SOFT4\nwait 1000\n";

// The page's POSITION lines (latitude, longitude) and its line of distance and radial, on the
// screen (the page's context at x 100), left of the side menu.
constexpr ScreenRegion kPositionRows{100, 36, 240, 73};
constexpr ScreenRegion kReferenceRows{100, 108, 240, 126};

class HeadlessUserWaypoints : public HeadlessDriveTest {
protected:
    RunResult run(const std::string& script) { return runHeadless(drive_.path(), "--data .", script); }
    // A stored screen with the left column (the CDI box follows the aircraft) blanked; kept in the
    // build folder to look at.
    std::vector<uint8_t> page(const char* file)
    {
        std::vector<uint8_t> screen = shot(file);
        fs::copy_file(drive_.file(file), fs::path(QOR_BINARY_DIR) / (std::string("headless-userwp-") + file),
                      fs::copy_options::overwrite_existing);
        for (size_t y = 0; y < 240 && screen.size() == 320u * 240u; ++y)
            for (size_t x = 0; x < 100; ++x) screen[y * 320 + x] = 0;
        return screen;
    }
    static void expectGolden(const char* name, const std::vector<uint8_t>& screen)
    {
        expectGoldenScreen(name, screen, std::string(QOR_SOURCE_DIR) + "/tests/data/userwp/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/userwp-" + name + "-actual.png");
    }
};

TEST_F(HeadlessUserWaypoints, AWaypointMarkedOnThePanPageIsStoredAndShownAfterAPowerCycle)
{
    RunResult r = run(kOpen + kMark + "shot new.png\nkey ENTER\nwait 1000\nshot stored.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> made = page("new.png"), stored = page("stored.png");
    expectGolden("new", made);
    expectGolden("stored", stored);
    EXPECT_NE(made, stored);
    EXPECT_EQ(storedIdents(), std::vector<std::string>{"U0000"});

    // Power on again: the page opens on the stored waypoint, as it showed it before.
    r = run(kOpen + kUser + "shot again.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(page("again.png"), stored);
}

// MRK, then the pilot looks at the page for a minute and goes back to the map without ENTER: the
// page forgets the new waypoint (USER then shows the empty store), and nothing is stored.
TEST_F(HeadlessUserWaypoints, AWaypointNeverStoredIsNotKept)
{
    RunResult r = run(kOpen + kMark + "wait 60000\nkey MAP\nwait 1000\n" + kUser + "shot empty.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> empty = page("empty.png");
    expectGolden("empty", empty);
    EXPECT_TRUE(storedIdents().empty());
    r = run(kOpen + kUser + "shot again.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(page("again.png"), empty);
}

// The cursor walks to the reference field (CHG?), ENTER opens the identifier entry, ENTER takes
// the waypoint it shows: radial and distance appear; 100 NM more typed into the distance moves the
// position along the radial when the cursor leaves the column; ENTER stores it.
TEST_F(HeadlessUserWaypoints, AWaypointPlacedByRadialAndDistanceFromAReference)
{
    std::string script = kOpen + kMark;
    for (int i = 0; i < 20; ++i) script += "key OUTER_RIGHT\nwait 150\n";
    script += "shot change.png\nkey ENTER\nwait 500\nkey INNER_RIGHT\nwait 300\nshot entry.png\n"
              "key ENTER\nwait 500\nshot reference.png\n"
              "key OUTER_RIGHT\nwait 200\nkey INNER_RIGHT\nwait 200\nkey INNER_RIGHT\nwait 200\n"
              "key OUTER_RIGHT\nwait 300\nshot radial.png\nkey ENTER\nwait 500\nquit\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    expectGolden("change", page("change.png"));
    expectGolden("entry", page("entry.png"));
    expectGolden("reference", page("reference.png"));
    expectGolden("radial", page("radial.png"));
    EXPECT_EQ(storedIdents(), std::vector<std::string>{"U0000"});
}

// A new waypoint placed from SEA (the VOR, the reference picked with the identifier entry: its type
// turned to VOR, then S), a distance of ten and some tenths typed and the radial set last with the
// inner knob, as a pilot sets it (from the present position's 339: 099, then 090 and 091); then the
// longitude's and the latitude's minutes stepped. After the last step of each field the page, its
// POSITION lines, radial and distance, stands as it does once the cursor has left and come back, at
// once: the other way of giving the position follows every step.
TEST_F(HeadlessUserWaypoints, ThePositionFollowsEveryStepOfEveryField)
{
    const auto press = [](const char* key, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string("key ") + key + "\nwait 200\n";
        return s;
    };
    std::string script = kOpen + kUser + "key LINE1\nwait 500\n" + press("OUTER_RIGHT", 20) + "key ENTER\nwait 500\n";
    script += press("OUTER_LEFT", 1) + press("INNER_RIGHT", 3) + press("OUTER_RIGHT", 1) + press("INNER_RIGHT", 13);
    script += "key ENTER\nwait 500\nshot reference-sea.png\n";   // the cursor on the distance's first column
    const struct {
        const char* name;
        std::string keys;   // to the field's column and its steps
    } steps[] = {
        {"distance-tens", press("OUTER_RIGHT", 2) + press("INNER_RIGHT", 2)},
        {"distance-tenths", press("OUTER_RIGHT", 2) + press("INNER_RIGHT", 2)},
        {"radial-099", press("OUTER_RIGHT", 1) + press("INNER_LEFT", 3) + press("OUTER_RIGHT", 1) + press("INNER_LEFT", 4)},
        {"radial-090", press("OUTER_RIGHT", 1) + press("INNER_RIGHT", 1)},
        {"radial-091", press("INNER_RIGHT", 1)},
        {"longitude-minutes", press("OUTER_LEFT", 12) + press("INNER_RIGHT", 2)},
        {"latitude-minutes", press("OUTER_LEFT", 8) + press("INNER_LEFT", 2)},
    };
    // After the steps, 3 s; then the cursor one column left and back.
    for (const auto& step : steps)
        script += step.keys + "wait 3000\nshot " + step.name + ".png\n" + press("OUTER_LEFT", 1) +
                  press("OUTER_RIGHT", 1) + "wait 500\nshot " + step.name + "-back.png\n";
    const RunResult r = run(script + "quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<uint8_t> before = page("reference-sea.png");
    for (const auto& step : steps) {
        const std::vector<uint8_t> after = page((std::string(step.name) + ".png").c_str());
        EXPECT_EQ(after, page((std::string(step.name) + "-back.png").c_str())) << step.name << ": one step behind";
        // The position lines (or the radial and distance) moved with the step.
        EXPECT_NE(only(after, kPositionRows), only(before, kPositionRows)) << step.name;
        EXPECT_NE(only(after, kReferenceRows), only(before, kReferenceRows)) << step.name;
        before = after;
    }
}

// Every click of the inner knob steps the column under the cursor once, however far apart the
// clicks come: around the knob window (100 ms), where a click finds the window just closed or
// still open, and beyond it. Each row turns five clicks on the identifier's first letter (U to Z),
// moves one column and turns five more (0 to 5), the page redrawing, and asking for its function
// key, after every click. The screen is composed every 200 ms, so the picture is taken 300 ms
// after the last click: every row then shows the same page, and ENTER stores what it shows.
TEST_F(HeadlessUserWaypoints, EveryKnobClickStepsTheIdentifierOnceAtAnySpacing)
{
    std::vector<uint8_t> first;
    for (const int gap : {100, 120, 150, 180, 200, 250}) {
        SCOPED_TRACE(gap);
        for (const char* folder : {"USER", "FP", "config"}) fs::remove_all(fs::path(drive_.path()) / folder);
        const std::string click = "wait " + std::to_string(gap) + "\n";
        std::string script = kOpen + kUser + "key LINE1\nwait 500\n";
        for (int i = 0; i < 5; ++i) script += "key INNER_RIGHT\n" + click;
        script += "key OUTER_RIGHT\n" + click;
        for (int i = 0; i < 5; ++i) script += "key INNER_RIGHT\n" + click;
        const std::string shotName = "clicks-" + std::to_string(gap) + ".png";
        script += "wait 300\nshot " + shotName + "\nkey ENTER\nwait 1000\nquit\n";
        const RunResult r = run(script);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(storedIdents(), std::vector<std::string>{"Z5000"});
        const std::vector<uint8_t> screen = page(shotName.c_str());
        if (first.empty()) first = screen;
        else EXPECT_TRUE(screen == first) << "the page differs from the one at 100 ms";
    }
}

// The waypoint marked and stored, DIRECT on the user-waypoint page opens the direct-to page on it
// and ENTER flies direct to it: the guidance's active leg goes to U0000 (a user waypoint, marked
// #). DIRECT comes in the same moment as the ENTER that stores it, soon after, and after the page
// showed it for a while.
class HeadlessUserWaypointDirect : public HeadlessUserWaypoints, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessUserWaypointDirect, DirectFromTheUserPageFliesToTheStoredWaypoint)
{
    const RunResult r = run(kOpen + "console NAV DATA\n" + kMark + "key ENTER\n" + GetParam() +
                            "key DIRECT\nwait 500\nshot entry.png\nkey ENTER\nwait 1000\nconsole NAV DATA\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    page("entry.png");   // kept in the build folder to look at
    const size_t leg = r.output.find("  1  DF         #U0000");
    EXPECT_NE(leg, std::string::npos) << r.output;
    // No leg before the key: the first direct-to leg in the answers is the one to the waypoint.
    EXPECT_EQ(r.output.find("  1  DF"), leg) << r.output;
    EXPECT_EQ(storedIdents(), std::vector<std::string>{"U0000"});
}

// A waypoint flown to direct stays as it is while the direct-to flies to it, also after a power
// cycle: CLR shows "Cannot Delete" and the ENTER that would confirm a deletion does nothing; Edit
// shows "Cannot Modify" and the knob and ENTER that would rename it do nothing. Without the
// direct-to the same keys delete it.
TEST_F(HeadlessUserWaypoints, AWaypointFlownToDirectCannotBeDeletedOrChanged)
{
    const std::string flyDirect = "key ENTER\nwait 1000\nkey DIRECT\nwait 500\nkey ENTER\nwait 1000\nkey MAP\nwait 1000\n";
    const std::string deleteKeys = "key CLR\nwait 500\nshot asked.png\nkey ENTER\nwait 1000\n";
    const std::string renameKeys = "key LINE3\nwait 500\nshot asked.png\nkey INNER_RIGHT\nwait 300\nkey ENTER\nwait 1000\n";
    struct Case {
        const char* name;   // also the name of the screen kept in the build folder
        std::string made;       // after the waypoint is marked
        bool powerCycle;        // the keys come after a power-on
        std::string keys;       // on the user-waypoint page
        std::vector<std::string> left;
    } cases[] = {
        {"delete-flown", flyDirect, false, deleteKeys, {"U0000"}},
        {"rename-flown", flyDirect, false, renameKeys, {"U0000"}},
        {"delete-flown-power-cycle", flyDirect, true, deleteKeys, {"U0000"}},
        {"rename-flown-power-cycle", flyDirect, true, renameKeys, {"U0000"}},
        {"delete-not-flown", "key ENTER\nwait 1000\nkey MAP\nwait 1000\n", false, deleteKeys, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit: no user waypoints, plans or settings from the row before.
        for (const char* folder : {"USER", "FP", "config"}) fs::remove_all(fs::path(drive_.path()) / folder);
        RunResult r = run(kOpen + kMark + c.made + (c.powerCycle ? "quit\n" : kUser + c.keys + "quit\n"));
        ASSERT_EQ(r.status, 0) << r.errors;
        if (c.powerCycle) {
            r = run(kOpen + "console NAV DATA\n" + kUser + c.keys + "quit\n");
            ASSERT_EQ(r.status, 0) << r.errors;
            EXPECT_NE(r.output.find("  1  DF         #U0000"), std::string::npos) << r.output;
        }
        fs::copy_file(drive_.file("asked.png"), fs::path(QOR_BINARY_DIR) / (std::string("headless-userwp-") + c.name + ".png"),
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(storedIdents(), c.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Timings, HeadlessUserWaypointDirect, ::testing::Values("", "wait 1000\n", "wait 30000\n"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.index == 0 ? "AtOnce" : i.index == 1 ? "Soon" : "Late");
                         });

}  // namespace
