// End to end with the headless runner on a drive of the test's own, record files the unit cannot
// use as plain files. FIFOs with no writer in place of the user-waypoint copies, the active plan's
// selector, a plan file, the test log and the settings file: the unit starts (the runner is given
// a time limit, so that a unit waiting on a FIFO fails the test instead of hanging it) and tells
// the pilot what it could not save. A folder in place of the user waypoints' selector:
// power-on takes the copy written last, the pilot's store of a new waypoint is told as not saved
// (a pop-up over the page, not the page alone), and the next power-on has what was stored before.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_user.h"
#include "file.h"
#include "file_access.h"
#include "headless_drive.h"
#include "headless_run.h"
#include "test_timeout.h"

namespace {

namespace fs = std::filesystem;

// The start-up ended with COM, then the map.
const std::string kOpen = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 1000\n";
// PAN (the map's second bank, key 1), the cursor one step north and one east, then MRK (function
// key 4): the user-waypoint page on a new waypoint.
const std::string kMark = "key FUNC\nwait 300\nkey SOFT1\nwait 1000\nkey INNER_RIGHT\nwait 300\n"
                          "key OUTER_RIGHT\nwait 300\nkey SOFT4\nwait 1000\n";

// A runner that waits on a FIFO for good is ended after this long (the unit's own work for these
// scripts takes a small part of it, even on a busy machine), before the test runner's own limit
// ends the test without saying what hung (test_timeout.h).
const std::string kTimeLimited = "timeout " + std::to_string(kHangGuardLimit.count()) + " " + kHeadlessProgram;
constexpr int kTimedOut = 124;

class HeadlessRecordFiles : public HeadlessDriveTest {
protected:
    HeadlessRecordFiles() : HeadlessDriveTest("recfiles", true) {}
    RunResult run(const std::string& script)
    {
        return runHeadless(drive_.path(), "--data .", script, kTimeLimited);
    }
    bool isFifo(const std::string& relative) const
    {
        struct stat st {};
        return ::lstat(drive_.file(relative).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }
};

TEST_F(HeadlessRecordFiles, FifosInPlaceOfRecordFilesAndSettingsNeitherHangNorAreRead)
{
    const char* fifos[] = {"USER/WAYPNT0.DAT", "USER/WAYPNT1.DAT", "FP/ACTIVE.DAT", "FP/FP3.DAT", "USER/TESTLOG.DAT",
                           "config/VEMAR/QORSimulator.ini"};
    for (const char* f : {"USER", "FP", "config/VEMAR"}) drive_.makeDirectory(f);
    for (const char* f : fifos) ASSERT_EQ(::mkfifo(drive_.file(f).c_str(), 0644), 0) << f;

    const RunResult r = run("wait 500\nkey COM\nwait 3000\nshot started.png\nquit\n");
    ASSERT_NE(r.status, kTimedOut) << "the headless runner hung on a FIFO";
    // The settings file a FIFO: not used, so the settings the run changed were not saved.
    ASSERT_EQ(r.status, 5) << r.errors;
    EXPECT_NE(r.errors.find("not used (not a regular file)"), std::string::npos) << r.errors;
    // "Library Flight Plan" / "Not Saved" (the last pop-up): the power-on could not write the plan
    // file in the FIFO's place, and the plan files it wrote after that one do not take it back.
    golden("started");
    for (const char* f : fifos) EXPECT_TRUE(isFifo(f)) << f << " is left as it was";
}

TEST_F(HeadlessRecordFiles, AFolderSelectorLeavesTheCopyWrittenLastAndAStoreIsToldNotSaved)
{
    // Two waypoints stored one after the other: U0000 in copy 0, then both in copy 1.
    ASSERT_EQ(run(kOpen + kMark + "key ENTER\nwait 1000\nquit\n").status, 0);
    ASSERT_EQ(run(kOpen + kMark + "key ENTER\nwait 1000\nquit\n").status, 0);
    ASSERT_EQ(drive_.read("USER/WAYPNT.DAT"), std::vector<uint8_t>{1});
    const std::vector<uint8_t> copy0 = drive_.read("USER/WAYPNT0.DAT"), copy1 = drive_.read("USER/WAYPNT1.DAT");
    fs::remove(drive_.file("USER/WAYPNT.DAT"));
    drive_.makeDirectory("USER/WAYPNT.DAT");
    ASSERT_TRUE(setModifiedTime(drive_.file("USER/WAYPNT0.DAT"), 1600000000));
    ASSERT_TRUE(setModifiedTime(drive_.file("USER/WAYPNT1.DAT"), 1700000000));   // written last
    EXPECT_EQ(storedIdents(), (std::vector<std::string>{"U0000", "U0001"}));

    // MRK offers U0002, the slot after the two; ENTER cannot store it and says so.
    const RunResult r = run(kOpen + kMark + "shot offered.png\nkey ENTER\nwait 1000\nshot notsaved.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("offered");
    golden("notsaved");
    EXPECT_EQ(drive_.read("USER/WAYPNT0.DAT"), copy0) << "untouched";
    EXPECT_EQ(drive_.read("USER/WAYPNT1.DAT"), copy1) << "untouched";

    // Power on again: the same two waypoints, the same offer.
    ASSERT_EQ(run(kOpen + kMark + "shot again.png\nquit\n").status, 0);
    EXPECT_EQ(pageShot("again.png"), pageShot("offered.png"));
    EXPECT_EQ(storedIdents(), (std::vector<std::string>{"U0000", "U0001"}));
}

// The library's next free slot (the highest-numbered plan file) cannot be written: immutable, or
// a folder in its place where the flag cannot be set. The pilot stores the active plan on the
// catalogue: it is not saved, and told. Stored again, the plan goes into the next slot, and the
// message stays in the message list: the first store is still not on the drive.
TEST_F(HeadlessRecordFiles, ALibrarySaveNotStoredStaysToldAfterAnotherPlanFileIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(storeActivePlan());
    ASSERT_EQ(run("wait 3000\nquit\n").status, 0);   // a power-on writes the empty slots' files
    const std::string next = drive_.file("FP/FP49.DAT");
    ASSERT_TRUE(fs::is_regular_file(next));
    struct Unlock {
        std::string file;
        ~Unlock() { setImmutable(file, false); }
    } unlock{next};
    if (!setImmutable(next, true)) {
        fs::remove(next);
        drive_.makeDirectory("FP/FP49.DAT");
    }

    const std::string fpl = "key MAP\nwait 500\nkey SOFT3\nwait 500\n";
    std::string s = "wait 500\nkey COM\nwait 1000\n" + fpl;
    s += "key LINE4\nwait 500\nconsole MSG LIST\n";                    // "Save": not stored
    s += "key CLR\nwait 300\n" + fpl + "key LINE4\nwait 300\nkey ENTER\nwait 500\n";   // the duplicate stored
    s += "console FP LIST FLIGHTS\nconsole MSG LIST\nquit\n";
    const RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> answers = lists(r.output);
    ASSERT_EQ(answers.size(), 2u) << r.output;
    for (const std::string& answer : answers)
        EXPECT_NE(answer.find(" 58 seq"), std::string::npos) << answer;
    EXPECT_NE(answers[0].find("Library Flight Plan"), std::string::npos) << answers[0];
    EXPECT_NE(answers[1].find("Library Flight Plan"), std::string::npos) << answers[1];
    EXPECT_NE(r.output.find("KSEA|KTCM 2"), std::string::npos) << "the second store: " << r.output;
}

}  // namespace
