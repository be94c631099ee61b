// The "FP" console command: its answers to bad and good command lines, the leg list, catalogue and
// navigation dumps, the roll-steering parameters and the damaged active-plan files.
#include "fp_fixture.h"

#include <cmath>
#include <filesystem>

#include "bsp.h"
#include "fp_cmd.h"
#include "fp_lib.h"
#include "le_bytes.h"
#include "rollsteer.h"

namespace {

// Collects what a command prints. It is global because the writer set in SetUp is a lambda without
// captures, which has no other place to put the text.
std::string g_output;

class FpCmd : public FpTest {
protected:
    // The writer goes in last, after start(), so start-up output is not collected. The
    // roll-steering reset runs here and again in TearDown, because a test that sets a parameter,
    // as "roll BF 2.5" does, would otherwise pass it on to the next one.
    void SetUp() override
    {
        FpTest::SetUp();
        start();
        RollSteeringReset();
        cliSetOutputWriter([](const char* text) { g_output += text; });
    }
    void TearDown() override
    {
        cliSetOutputWriter(nullptr);
        RollSteeringReset();
        FpTest::TearDown();
    }
    // Runs one command line and returns only its own output, as the collected text is cleared
    // first. The line is copied into a NUL-terminated buffer because the command takes a writable
    // char pointer. The result is a copy, so an earlier answer stays valid after the next run.
    std::string run(const std::string& line)
    {
        g_output.clear();
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        FpConsoleCommand(buffer.data());
        return g_output;
    }
    // With true as the last argument the plan keeps a discontinuity before its destination: AAAA,
    // WPA, BBBB reads "AAAA WPA - BBBB" once executed. The drain removes the signals of the edits,
    // so that a later take() sees only what the test itself causes.
    void plan(uint8_t flight, std::initializer_list<const char*> idents)
    {
        buildPlan(flight, idents, true);
        drain();
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FpCmd, AnswersToBadCommandLines)
{
    // The cases sit at the edges of each range: LIB50 is refused while LIB49 is listed further
    // down, 256 is one past the last leg number, and 128 is one past the largest offset. A number
    // too large for any integer type is echoed as typed, not as a wrapped value. 1e999 exceeds the
    // range of a double and is refused like nan.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"", "No Command\r\n"},
        {"  \t", "No Command\r\n"},
        {"BOGUS 1 2", "\r\nCommand 'BOGUS' is not recognized - enter 'HELP' for help\r\n"},
        {"LIST", "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n"},
        {"LIST XYZ", "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n"},
        {"LIST LIB50", "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n"},
        {"LIST LIB-1", "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n"},
        {"LIST LIB3X", "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n"},
        {"LIST ACT 256", "Bad leg number 256 (0-255).\r\n"},
        {"LIST ACT -1", "Bad leg number -1 (0-255).\r\n"},
        {"LIST ACT 99999999999999999999", "Bad leg number 99999999999999999999 (0-255).\r\n"},
        {"NAV FLIGHTS", "Bad flight plan. Select from ACT, MOD, REM, and LIBxx.\r\n"},
        {"NAV", "Bad flight plan. Select from ACT, MOD, REM, and LIBxx.\r\n"},
        {"PTK", "Bad offset, give a number of nm from -128 to 127.\r\n"},
        {"PTK 128", "Bad offset, give a number of nm from -128 to 127.\r\n"},
        {"PTK 1x", "Bad offset, give a number of nm from -128 to 127.\r\n"},
        {"ROLL", "Bad roll steering parameter, \r\n"},
        {"ROLL ZZ 1.0", "Bad roll steering parameter, ZZ\r\n"},
        {"ROLL AR", "Bad roll steering value, \r\n"},
        {"ROLL AR 1.0q", "Bad roll steering value, 1.0q\r\n"},
        {"ROLL AR nan", "Bad roll steering value, nan\r\n"},
        {"ROLL AR 1e999", "Bad roll steering value, 1e999\r\n"},
    };
    const uint8_t revision = RollSteeringRevision();
    const RollSteeringParams before = RollSteeringGet();
    for (const Case& k : cases) EXPECT_EQ(run(k.line), k.answer) << "'" << k.line << "'";
    EXPECT_EQ(RollSteeringRevision(), revision) << "no bad line changed a parameter";
    EXPECT_EQ(RollSteeringGet().AverageRatio, before.AverageRatio) << "ROLL AR with a bad value";
    // A long unknown command is cut, never printed past its bound.
    const std::string answer = run(std::string(300, 'X'));
    // The fixed words of this answer take 56 characters, so a total below 120 leaves room for at
    // most 63 of the 300 X's.
    EXPECT_LT(answer.size(), 120u);
}

TEST_F(FpCmd, RollSetsAGuidanceParameterAndCountsTheChange)
{
    const uint8_t revision = RollSteeringRevision();
    // The lower-case name shows that commands are matched without regard to case.
    EXPECT_EQ(run("roll BF 2.5"), "BankFactor = 2.500000\r\n");
    EXPECT_EQ(RollSteeringGet().BankFactor, 2.5);
    // The sum is an int, so it is cast back to eight bits: after revision 255 the expected value
    // is 0, not 256.
    EXPECT_EQ(RollSteeringRevision(), static_cast<uint8_t>(revision + 1));
}

TEST_F(FpCmd, HelpListsTheCommands)
{
    const std::string help = run("HELP");
    // A search from the end that starts at position 0 can match only there, so this checks how the
    // text begins.
    EXPECT_EQ(help.rfind("\r\nCommand     Parameters", 0), 0u);
    for (const char* line : {"List        <flight>", "Nav         <flight>", "ExecMod", "Roll        <parameter> <value>"})
        EXPECT_TRUE(contains(help, line)) << line;
    // The damaging commands work but are left out of the help.
    EXPECT_FALSE(contains(help, "CORRUPT"));
    EXPECT_TRUE(contains(help, "Display FP leg list\r\nNav ")) << "each text ends its line";
    EXPECT_EQ(help.substr(help.size() - 2), "\r\n");
}

TEST_F(FpCmd, LegListCatalogueAndLinkTable)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    std::string out = run("LIST MOD 255 N");
    EXPECT_TRUE(contains(out, "Flight 1 UI Legs:\r\n")) << out;
    EXPECT_TRUE(contains(out, ">255 head AAAA       BBBB")) << out;
    EXPECT_TRUE(contains(out, "orgn AAAA")) << out;
    EXPECT_TRUE(contains(out, "disc")) << out;

    // Library slots are handed out from the top: the first save lands in LIB49, which is flight
    // 53, so LIBxx is flight xx + 4. The next free slot is then 48.
    ASSERT_NE(SaveModToLibrary(), kNone);
    out = run("LIST LIB49");
    EXPECT_TRUE(contains(out, "Flight 53 UI Legs:")) << out;
    out = run("LIST FLIGHTS");
    EXPECT_EQ(out.rfind("0 0  Active \r\n1 1  Modified \r\n53 3  AAAA|BBBB \r\n", 0), 0u) << out;
    EXPECT_TRUE(contains(out, " 48 \r\n")) << "the free library slots end with the next one handed out";

    out = run("LIST MOD 255 Y Y Y");
    EXPECT_EQ(out.rfind("Leg <   >   ^   Lnk Type", 0), 0u) << out;
    EXPECT_TRUE(contains(out, "0   255 ")) << out;
    EXPECT_TRUE(contains(out, " orgn|")) << out;

    out = run("FREELIST");
    EXPECT_GT(out.size(), 100u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

TEST_F(FpCmd, NavigationDumpPrintsPositionsInDegreesAndMinutes)
{
    // A waypoint the database does not know keeps the position it was given.
    WaypointRef far{};
    // The zeroed record also ends the identifier, since the copy below writes five letters without
    // a terminator.
    far.type = 1;
    std::memcpy(far.ident, "NORTH", 5);
    // A semicircle is 180 degrees divided by 2^31, so 47.5 degrees becomes 566697074 after
    // rounding. West and south are negative.
    far.lat = static_cast<Semicircle>(std::llround(47.5 / 180.0 * 2147483648.0));
    far.lon = static_cast<Semicircle>(std::llround(-122.25 / 180.0 * 2147483648.0));
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, far), 0);
    const std::string out = run("NAV MOD");
    EXPECT_TRUE(contains(out, "Flight 1 navigation:\r\n")) << out;
    // Minutes are printed with three decimals but no point: 47.5 degrees is 47 degrees 30.000
    // minutes, hence 47'30000N, and -122.25 gives 122'15000W.
    EXPECT_TRUE(contains(out, "NORTH 47'30000N 122'15000W ")) << out;
}

// Each phase by its name in both phase columns of the dump; a value beyond the table as "???".
TEST_F(FpCmd, NavigationDumpNamesThePhases)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    struct Case {
        int32_t phase;
        const char* name;   // as printed, padded to 3
    } cases[] = {
        {PHASE_NPD, "NpD"}, {PHASE_DP, "DP "},  {PHASE_ENR, "Enr"}, {PHASE_ARV, "Arv"},
        {PHASE_IMA, "ImA"}, {PHASE_INA, "InA"}, {PHASE_MSA, "MsA"}, {PHASE_APR, "Apr"},
        {PHASE_VTF, "VTF"}, {PHASE_FNL, "Fnl"}, {10, "???"},       {-1, "???"},
    };
    for (const Case& k : cases) {
        FlightRecord* m = GetFlight(FLIGHT_MOD);
        ASSERT_NE(m, nullptr);
        // The phases are written straight into the navigation image that the dump prints, so
        // values no real plan would hold can be tried too. The record is released before the
        // command runs.
        NavLeg& L = CurrentNav(m).image.legs[1];
        L.phase = k.phase;
        L.secondPhase = k.phase;
        char row[32];
        // The expected row takes the flags from the leg itself, cut to the four hex digits
        // printed, so the test depends only on the two phase names around them. It is built while
        // the record is still held.
        std::snprintf(row, sizeof row, " %s %04X %s\r\n", k.name, static_cast<unsigned>(L.flags & 0xFFFFu), k.name);
        ReleaseFlight(m);
        const std::string out = run("NAV MOD");
        EXPECT_TRUE(contains(out, row)) << k.name << "\n" << out;
    }
}

// A damaged copy that cannot be written (the plan folder is a file) is said so, never "Reboot now";
// so is an executed plan whose file write failed.
TEST_F(FpCmd, AFailedWriteIsReportedInsteadOfRebootNow)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    ExecMod();
    drain();
    std::filesystem::remove_all(dir_.file("FP"));
    // A plain file named like the folder makes each write below it fail until the folder is put
    // back further down.
    dir_.write("FP", {0});
    for (const char* line : {"CORRUPTFPLINK", "CORRUPTFPARRIVAL"})
        EXPECT_EQ(run(line), "The active plan file could not be written.\r\n") << line;
    EXPECT_EQ(run("ACTTOMOD"), "");
    EXPECT_EQ(run("EXECMOD"), "The active plan file could not be written.\r\n");
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA - BBBB") << "the plan is executed all the same";

    std::filesystem::remove(dir_.file("FP"));
    dir_.makeDirectory("FP");
    // The same commands now succeed silently, which ties the earlier message to the write alone.
    EXPECT_EQ(run("ACTTOMOD"), "");
    EXPECT_EQ(run("EXECMOD"), "");
    EXPECT_EQ(run("CORRUPTFPLINK"), "Reboot now\r\n\r\n");
}

TEST_F(FpCmd, DamagedLinkFileLeavesAnEmptyActivePlanAfterARestart)
{
    plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    ExecMod();
    drain();
    EXPECT_EQ(run("CORRUPTFPLINK"), "Reboot now\r\n\r\n");
    // The damage goes into the file only; the plan in memory is untouched until the restart reads
    // the file back.
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA - BBBB") << "the plan flown stays whole";
    expectConsistent(FLIGHT_ACT);

    CreateFlightSemaphores();
    LoadLibraryFiles();
    FpInit(1);
    drain();
    EXPECT_EQ(planText(FLIGHT_ACT), ". .");
    expectConsistent(FLIGHT_ACT);

    // Without a direct-to there is nothing to damage; with saving off nothing is written.
    EXPECT_EQ(run("CORRUPTDIRECTPROC"), "Nothing to damage in the active plan.\r\n");
    FpSaveEnabled.store(0);
    EXPECT_EQ(run("CORRUPTFPARRIVAL"), "Plan files are not being written.\r\n");
}

// With a direct-to's save still waiting (the plan page writes it a minute after the change), the
// damaged file is what the power-off leaves: its save writes nothing over the damage, and the next
// start refuses the file.
TEST_F(FpCmd, TheDamagedFileOutlastsTheSaveStillWaitingAtPowerOff)
{
    // Each case pairs a command with a check that recognises its damage in the stored record, so
    // the test can tell a kept file from one written over with the good plan.
    struct Case {
        const char* command;
        bool (*damaged)(const WorkingPlan& stored);
    } const cases[] = {
        {"CORRUPTFPLINK", [](const WorkingPlan& w) { return w.body.next[SLOT_ORIGIN] == 200; }},
        {"CORRUPTDIRECTPROC",
         [](const WorkingPlan& w) {
             const uint8_t target = w.body.next[SLOT_DIRECT];
             // The link is checked against the leg count before it is used as an index. The value
             // is then read byte by byte from the raw leg, independent of alignment and of the
             // machine's byte order.
             return target < kPlanLegs && readLe16(reinterpret_cast<const uint8_t*>(&w.body.legs[target]) + 2) == 100;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        plan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
        ASSERT_EQ(ExecMod(), kExecModDone);
        drain();
        // BBBB is in the plan, so the direct-to links to a plan leg. CORRUPTDIRECTPROC needs that
        // link, as without a direct-to it finds nothing to damage.
        ASSERT_EQ(DirectToWaypoint(wp("BBBB")), SLOT_DIRECT);
        // The signal with its 60 seconds is taken off the queue and not acted on, so the save is
        // still outstanding when the file is damaged.
        ASSERT_EQ(take(TASK_PLAN), (std::vector<std::pair<int32_t, int32_t>>{{SIG_FP_CHANGED, 60}}));
        EXPECT_EQ(run(c.command), "Reboot now\r\n\r\n");

        EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileOff) << "the power-off's save";
        WorkingPlan stored{};
        // Reads the file itself, as the plan in memory would not show whether the damage is still
        // there.
        ASSERT_EQ(FileRecordRead(FILE_ACTIVE, 0, &stored), 0);
        EXPECT_TRUE(c.damaged(stored)) << "the file keeps the damage";

        CreateFlightSemaphores();
        start();
        EXPECT_EQ(planText(FLIGHT_ACT), ". .") << "the damaged file refused";
        expectConsistent(FLIGHT_ACT);
        // Clears the modified plan so that the next case builds its own from an empty one.
        ClearModFp();
    }
}

}  // namespace
