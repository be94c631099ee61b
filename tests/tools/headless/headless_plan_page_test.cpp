// End to end with keys only: on the flight-plan page the pilot makes a plan (origin KSEA and
// destination KSFF picked with the knobs, a waypoint inserted after the origin, the
// discontinuity deleted), executes it, stores it in the catalogue; after a power cycle the stored
// plan is found in the catalogue and activated, and the map draws it while the aircraft flies.
// On the sample database the pilot also picks an airway with its exit from a plan's SEA row
// ("|Arwy"), watches the preview map come half a second after the last change, inserts the
// airway (ENTER before the preview is drawn), leaves the airway's "Modify" pick once with BACK
// and then changes the airway and its exit. A second copy of a stored plan whose duplicate box is
// left with a page key is listed and stored nowhere, before or after a power cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

// n detents of the inner knob, each alone in its knob window (five in one window are a fast turn).
std::string spin(int n, const char* direction = "INNER_RIGHT")
{
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("key ") + direction + "\nwait 150\n";
    return s;
}

// Whether anything but the background lies in the airway preview's part of the screen (below the
// title band, left of the range column, above the function keys).
bool mapDrawn(const std::vector<uint8_t>& screen)
{
    for (size_t y = 60; y < 210 && screen.size() == 320u * 240u; ++y)
        for (size_t x = 105; x < 255; ++x)
            if (screen[y * 320 + x] != 3) return true;
    return false;
}

class HeadlessPlanPage : public HeadlessDriveTest {
protected:
    HeadlessPlanPage() : HeadlessDriveTest("plan") {}
    // The page's screen compared with its golden. With `live` the distance and time columns of
    // the list rows are left out too: on the active plan they run from the aircraft's position at
    // the moment of the shot.
    void golden(const char* name, bool live = false)
    {
        std::vector<uint8_t> screen = pageShot(std::string(name) + ".png");
        for (size_t y = 40; y < 180 && live; ++y)
            for (size_t x = 190; x < 320; ++x) screen[y * 320 + x] = 0;
        expectGolden(name, screen);
    }
};

TEST_F(HeadlessPlanPage, APlanMadeWithTheKeysIsStoredFoundAgainAfterAPowerCycleAndFlown)
{
    // The start-up ends (COM), the map, then FPL (function key 3 of the first bank).
    const std::string open = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey SOFT3\nwait 500\n";
    std::string make = open;
    make += "key LINE5\nwait 500\n";                                          // Edit: the new plan's origin
    make += spin(10) + "key OUTER_RIGHT\nwait 150\n" + spin(15);              // K, S: KSEA
    make += "key ENTER\nwait 300\nkey CRSR\nwait 150\n" + spin(1);            // destination: the next record, KSFF
    make += "key ENTER\nwait 500\n";                                          // the edit list, cursor on the origin
    make += "key LINE3\nwait 300\nkey CRSR\nwait 150\n" + spin(1);            // |Wpt: the record after KSFF
    make += "key ENTER\nwait 500\nkey OUTER_RIGHT\nwait 300\nshot edit.png\n";
    make += "key CLR\nwait 300\n";                                            // the discontinuity goes at once
    make += "key SOFT2\nwait 300\nshot exec.png\nkey ENTER\nwait 1500\nshot view.png\n";   // EXEC
    make += "key SOFT1\nwait 300\nkey LINE4\nwait 300\nshot stored.png\nwait 2000\nquit\n";  // BACK, Save
    RunResult r = run(make);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("edit");
    // The cursor on KSEA, the origin the plan was executed with, although the guidance passes the
    // initial fix in the same tick.
    golden("view");
    golden("stored");

    // Power on again: the stored plan is in the catalogue; Exec activates it and the map shows it
    // while the aircraft flies. Then the active plan is edited from the view (FPL reopens on it):
    // a waypoint after KSHN, EXEC, and the map's strip names it as the next waypoint.
    std::string fly = open + "shot catalogue.png\nkey OUTER_RIGHT\nwait 300\nkey LINE2\nwait 300\n"
                             "shot activate.png\nkey ENTER\nwait 1000\n"
                             "key MAP\nwait 5000\nshot map1.png\nwait 20000\nshot map2.png\n"
                             "key SOFT3\nwait 500\nkey SOFT2\nwait 500\n";
    for (int i = 0; i < 3; ++i) fly += "key OUTER_LEFT\nwait 300\n";
    fly += "key OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\n";                  // the KSHN row
    fly += "key LINE3\nwait 300\nkey CRSR\nwait 150\n" + spin(1) + "key ENTER\nwait 500\n";  // |Wpt
    fly += "key SOFT2\nwait 300\nkey ENTER\nwait 1000\nshot edited.png\n";              // EXEC
    fly += "key MAP\nwait 3000\nshot map3.png\nquit\n";
    r = run(fly);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("catalogue");
    golden("activate");
    golden("edited", true);
    // The map after activation moves on: the aircraft flies the plan; after the edit it follows it.
    const std::vector<uint8_t> map1 = shot("map1.png"), map2 = shot("map2.png"), map3 = shot("map3.png");
    EXPECT_NE(map1, map2);
    EXPECT_NE(map2, map3);
}

// The library rows of each "console FP LIST FLIGHTS" in the runner's output, one text per
// listing: a row "<flight> 3  <title> <comment>" gives "<title> <comment>" and a line end. A
// listing starts with the active plan's row and ends with the line of free slots (digits only).
std::vector<std::string> libraryListings(const std::string& out)
{
    std::vector<std::string> listings;
    std::string rows;
    bool open = false;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.rfind("0 0  Active", 0) == 0) {
            open = true;
            rows.clear();
        } else if (open && line.find_first_not_of("0123456789 ") == std::string::npos) {
            listings.push_back(rows);
            open = false;
        } else if (open && line.find(" 3  ") != std::string::npos) {
            rows += line.substr(line.find(" 3  ") + 4) + "\n";
        }
    }
    return listings;
}

// "Save" twice on the active plan: the second asks "Duplicate FPL name, Save with Comment(2)?".
// The box left with MAP at once, and again with NRST after a minute, drops the copy: neither the
// catalogue nor the console lists it, before or after a power cycle.
TEST_F(HeadlessPlanPage, ADuplicateLeftWithAPageKeyIsNeitherListedNorStored)
{
    ASSERT_NO_FATAL_FAILURE(storeActivePlan());
    const std::string fpl = "key MAP\nwait 500\nkey SOFT3\nwait 500\n";
    std::string s = "wait 500\nkey COM\nwait 1000\n" + fpl;
    s += "key LINE4\nwait 300\nshot stored.png\n";                              // stored, no duplicate
    s += "key LINE4\nwait 300\nshot duplicate-box.png\nkey MAP\nwait 500\n";   // the box, left at once
    s += "console FP LIST FLIGHTS\n" + fpl + "shot back.png\n";
    s += "key LINE4\nwait 65000\nshot box-late.png\nkey NRST\nwait 500\n";     // left a minute later
    s += "console FP LIST FLIGHTS\n" + fpl + "shot back-late.png\nquit\n";
    RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(libraryListings(r.output), (std::vector<std::string>{"KSEA|KTCM \n", "KSEA|KTCM \n"})) << r.output;
    golden("duplicate-box");
    EXPECT_TRUE(pageShot("box-late.png") == pageShot("duplicate-box.png")) << "the same box a minute later";
    EXPECT_TRUE(pageShot("back.png") == pageShot("stored.png")) << "the catalogue as before the box";
    EXPECT_TRUE(pageShot("back-late.png") == pageShot("stored.png")) << "the catalogue as before the box";

    // After a power cycle: the same.
    r = run("wait 3000\nconsole FP LIST FLIGHTS\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(libraryListings(r.output), (std::vector<std::string>{"KSEA|KTCM \n"})) << r.output;
}

TEST_F(HeadlessPlanPage, AnAirwayWithItsExitIsPickedOnThePreviewAndInsertedThenChanged)
{
    std::string s = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey SOFT3\nwait 500\n";   // FPL
    s += "key LINE5\nwait 500\n" + spin(10) + "key OUTER_RIGHT\nwait 150\n" + spin(15);     // origin KSEA
    s += "key ENTER\nwait 300\nkey CRSR\nwait 150\n" + spin(1) + "key ENTER\nwait 500\n";  // destination KSFF
    s += "key LINE3\nwait 300\n" + spin(8) + "key OUTER_RIGHT\nwait 150\n";                 // |Wpt: S, E: SEA
    s += "key ENTER\nwait 500\n";                                  // SEA inserted, the cursor on it
    s += "key LINE4\nwait 100\nshot pick-first.png\n";            // |Arwy: the first airway, no map yet
    s += "wait 700\nkey LINE4\nwait 700\nshot airway-pick.png\n";  // V23 by its line key; its preview
    s += spin(1) + "wait 100\nshot airway-early.png\n";           // the next exit: the map comes later
    s += spin(1, "INNER_LEFT") + "key ENTER\nwait 500\n";          // back to ALDER, ENTER before the preview
    s += "wait 300\nshot airway-inserted.png\n";                  // the cursor on the new V23 row
    s += "key LINE1\nwait 700\nshot modify-back-pick.png\nkey SOFT1\nwait 300\nshot modify-back.png\n";  // never picked
    s += "key LINE1\nwait 700\nkey LINE3\nwait 700\nshot airway-modify.png\n";   // V165 and its first exit
    s += "key ENTER\nwait 500\nshot airway-modified.png\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;

    EXPECT_FALSE(mapDrawn(shot("pick-first.png"))) << "the preview comes 500 ms after the pick opens";
    EXPECT_FALSE(mapDrawn(shot("airway-early.png")));
    EXPECT_TRUE(mapDrawn(shot("airway-pick.png")));
    EXPECT_TRUE(mapDrawn(shot("modify-back-pick.png"))) << "the airway's Modify pick with its preview";
    EXPECT_EQ(shot("modify-back.png"), shot("airway-inserted.png")) << "BACK leaves the plan and the list as they were";
    golden("airway-pick");
    golden("airway-early");
    golden("airway-inserted");
    golden("airway-modify");
    golden("airway-modified");
}

}  // namespace
