// The guidance's "NAV" debug command set on records of the test's own: the texts it prints, its
// parameters' checks and that no leg outside the plan (nor leg -1) is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../guidance/path_fixture.h"
#include "bsp.h"
#include "navgui_cmd.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

// Runs debug command lines against hand-built navigation records and compares the printed text.
// The fixture builds a three-leg plan, a table of sequence checks and a sequencing record, then
// gives the command set pointers to them, so a test can change a record between two commands and
// see the change in the next output. The output writer appends each piece of text to this string,
// and the helper that runs a command clears it first and returns what was gathered.
std::string g_output;

class NavCommandTest : public ::testing::Test {
protected:
    // Leg 1 carries the detailed values that the expected rows look for. Legs 0 and 2 get only a
    // type, points and a name.
    void SetUp() override
    {
        image = makeImage(3);
        image->header.revision = 7;
        const char* idents[] = {"ALPHA", "BRAVO", "CHARL"};
        const int32_t types[] = {LEG_IF, LEG_TF, LEG_CF};
        for (int i = 0; i < 3; ++i) {
            NavLeg& l = image->legs[i];
            l.type = types[i];
            setPoint(l.to, 47.0 + i, -122.5);
            // Copies the five letters without a terminator. The name must be in place before the
            // next pass copies this point into the following leg's start, because DATA prints leg
            // 1 as ALPHA to BRAVO.
            std::memcpy(l.to + kWptIdent, idents[i], std::strlen(idents[i]));
            if (i > 0) CopyPoint(l.from, image->legs[i - 1].to);
        }
        NavLeg& b = image->legs[1];
        b.pathLength = 60.25f;
        // The same 60.25 in hundredths; ACT prints both fields side by side.
        b.legDistance = 6025;
        // The course is in tenths of a degree, so 1800 is 180.0. Bit 15 is set beside it and must
        // not show up in the printed 1800.
        b.course = 0x8000 | 1800;
        b.flags = kTurnRight;
        b.flags2 = (1u << 8) | (1u << 2);
        b.magVar = -155;
        // Stores a negative altitude in the low 29 bits: -120 becomes 0x1FFFFF88. DATA has to
        // extend the sign from bit 28 to print -120 again.
        b.altitude = static_cast<uint32_t>(-120) & 0x1FFFFFFFu;
        b.exit.kind = TRANSITION_FLYBY;
        b.exit.pieceCount = 2;
        b.exit.bank = 250;
        b.exit.pieces[0].endCourse = 1800;
        b.exit.pieces[0].turnFlags = kTurnRight;
        // TRANS prints connection 10 as RF and the next piece's 11 as TF.
        b.exit.pieces[0].connection = 10;
        b.exit.pieces[0].radius = 1.5f;
        b.exit.pieces[0].anticipation = 75;
        b.exit.pieces[0].length = 2.25f;
        b.exit.pieces[1].connection = 11;
        // The array has no initializer in the class, so without this its unset fields would hold
        // indeterminate values and the expected zeros could fail.
        std::memset(checks, 0, sizeof checks);
        checks[0].kind = 1;
        checks[0].second.line.acute = 1;
        checks[1].second.line.nextCourse = 900;
        checks[1].second.direction = kTurnLeft;
        sequence = LegSequenceMsg{};
        sequence.activeLeg = -1;
        sequence.planRevision = 255;
        // The command set gets addresses, not copies of the records, so these members must stay in
        // place while commands run.
        navguiNavCommandInit(NavguiConsoleRecords{image.get(), &active, checks, &sequence});
        cliSetOutputWriter([](const char* text) { g_output += text; });
    }
    void TearDown() override { cliSetOutputWriter(nullptr); }
    std::string run(const char* command)
    {
        g_output.clear();
        // The dispatcher takes a writable line, which a string literal is not. The extra 1 copies
        // the terminator too.
        std::vector<char> line(command, command + std::strlen(command) + 1);
        navguiNavDispatch(line.data());
        return g_output;
    }
    // Counts matches that do not overlap, stepping past each one found. The part must not be
    // empty, or the search would stay at the same place.
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    std::unique_ptr<NavPlanImage> image;
    NavLeg active{};
    NavguiSequenceCheck checks[kNavguiChecks];
    LegSequenceMsg sequence{};
};

TEST_F(NavCommandTest, DispatchAndHelp)
{
    struct Case {
        const char* line;
        const char* expected;
    } const cases[] = {
        {"", "No Command\r\n"},
        {" \t- ", "No Command\r\n"},
        {"FOO 1 2", "\r\nCommand 'FOO' is not recognized - enter 'HELP' for help\r\n"},
        {"ACTION", "\r\nCommand 'ACTION' is not recognized - enter 'HELP' for help\r\n"},
    };
    // ACTION starts with the valid name ACT, so it shows that a matching prefix is not enough.
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.expected) << c.line;

    const std::string help = run("help");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The same idiom is used in the tests below.
    EXPECT_EQ(help.rfind("\r\nCommand   Parameters          Description\r\n-------   ----------          -----------\r\n", 0), 0u)
        << help;
    EXPECT_NE(help.find("Trans     Leg Count           Transition info\r\n\r\n"), std::string::npos) << help;
    // The heading accounts for three of the ten line breaks and the Trans row for two.
    EXPECT_EQ(count(help, "\r\n"), 10);
}

TEST_F(NavCommandTest, StateShowsTheSequencingRecordWithItsNames)
{
    sequence = LegSequenceMsg{1, 7, SEQ_STATE_END, 2, kTurnRight, -250, 900, HOLD_ENTRY_TEARDROP, 1};
    const std::string header = "\r\nActLeg Rev Trans Leg  Turn Bank   OBS   Hold Entry/Valid\r\n" + std::string(78, '-') + "\r\n";
    EXPECT_EQ(run("STATE"), header + "     1   7   END   2 RIGHT -250   900   TEARDROP/1\r\n");
    // Values outside the name tables print as such, never past a table.
    sequence = LegSequenceMsg{-1, 255, 9, 0, -3, 0, 0, 77, 0};
    // The literal is split because two question marks and a slash form a trigraph for a backslash,
    // which would swallow the slash where trigraphs are enabled.
    EXPECT_EQ(run("state"), header + "    -1 255   ???   0   ???    0     0        ???" "/0\r\n");
}

TEST_F(NavCommandTest, ActAndDataListTheLegsFromTheActiveOneOrTheFirst)
{
    // No active leg: from leg 0, never leg -1.
    std::string act = run("ACT");
    EXPECT_EQ(act.rfind("Route Length 3 Rev 7 Active leg -1\r\n", 0), 0u) << act;
    EXPECT_NE(act.find("\r\n" + std::string(44, ' ') + "(FlyOver,MAP)" + std::string(16, ' ') + "(Wpt Type)\r\n" +
                       std::string(83, '-') + "\r\n"),
              std::string::npos)
        << act;
    EXPECT_NE(act.find("  0  IF "), std::string::npos) << act;
    EXPECT_NE(act.find("  1  TF   60.25    6025  1800  OVER 0 FLYBY  2  11   BRAVO    0 0 2 -155   1/  1\r\n"),
              std::string::npos)
        << act;
    EXPECT_EQ(count(act, "END OF PLAN"), 0);

    image->header.activeLeg = 2;
    act = run("ACT");
    EXPECT_EQ(act.find("  1  TF"), std::string::npos) << "from the active leg";
    EXPECT_NE(act.find("  2  CF"), std::string::npos);

    // Past the plan: END OF PLAN for every index asked for.
    act = run("ACT 1 4");
    // The parameters are first leg and count: 1 and 4 ask for legs 1 to 4, of which 3 and 4 lie
    // past the three-leg plan.
    EXPECT_EQ(count(act, "END OF PLAN\r\n"), 2);
    EXPECT_EQ(count(run("ACT 200 3"), "END OF PLAN\r\n"), 3);

    const std::string data = run("DATA 1 1");
    EXPECT_NE(data.find(std::string(87, '-')), std::string::npos);
    EXPECT_NE(data.find("  1  TF   ALPHA  BRAVO  -120 0       0 0    1800 1    0    0         000   2  0  -0155\r\n"),
              std::string::npos)
        << data;
}

TEST_F(NavCommandTest, ParametersAreRangeChecked)
{
    struct Case {
        const char* line;
        const char* expected;
    } const cases[] = {
        {"ACT 256", "Parameter '256' is out of range 0-255\r\n"},
        {"ACT -1", "Parameter '-1' is out of range 0-255\r\n"},
        {"DATA 1 x", "Parameter 'x' is not a number\r\n"},
        {"TRANS 99999999999999999999", "Parameter '999999999999999' is out of range 0-255\r\n"},
        {"SEQ 1.5", "Parameter '1.5' is not a number\r\n"},
        {"SEQ 7", "No sequencing state 7\r\n"},
    };
    // A negative number parses and then fails the range, while a fraction is no number at all. The
    // overlong value is echoed cut short and still refused. State 7 passes the 0-255 check and is
    // turned down only by the state lookup.
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.expected) << c.line;
}

TEST_F(NavCommandTest, TransPrintsBothTransitionsOfALegAndNothingOutsideThePlan)
{
    EXPECT_EQ(run("TRANS"), "No Active Leg\r\n") << "no active leg: leg -1 is never read";
    // Legs run from 0 to 2, so 3 is the first index past the end and 255 the highest the range
    // check lets through.
    EXPECT_EQ(run("TRANS 3"), "END OF PLAN\r\n");
    EXPECT_EQ(run("TRANS 255"), "END OF PLAN\r\n");

    const std::string t = run("TRANS 1");
    EXPECT_EQ(t.rfind("(1)TF Leg: Dist:  60.25\r\n\r\nBegTrans: OVER 0 MainGuid:0 Bank:0 Crs:0 Turn:NONE\r\n", 0), 0u) << t;
    EXPECT_NE(t.find("\r\nEndTrans:FLYBY 2 MainGuid:0 Bank:250 Crs:1800 Turn:RIGHT\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" RF 1800 RIGHT      0      0    1.50        75  2.25\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" TF    0  NONE"), std::string::npos) << t;
    EXPECT_EQ(count(t, "Leg  Crs  Turn"), 2);

    // A count of 0 to 5 is the number of pieces of both (a piece is two lines); more is each
    // transition's own (none at the start, two at the end).
    const int none = count(run("TRANS 1 0"), "\r\n");
    // The output for 0 pieces is the baseline. Asking for 5 adds 2 transitions x 5 pieces x 2
    // lines = 20 breaks, even though the start transition has no pieces; asking for 9 adds only
    // the 4 of the end's two pieces.
    EXPECT_EQ(count(run("TRANS 1 5"), "\r\n"), none + 2 * 5 * 2);
    EXPECT_EQ(count(run("TRANS 1 9"), "\r\n"), none + 2 * 2);
    EXPECT_EQ(count(run("TRANS 1"), "\r\n"), none + 2 * 2);
}

TEST_F(NavCommandTest, SeqPrintsTheChecksOfTheState)
{
    // Without a parameter SEQ takes the state from the sequencing record; with one, as in SEQ 0
    // below, the parameter chooses it.
    sequence.state = SEQ_STATE_MAIN;
    std::string s = run("SEQ");
    EXPECT_EQ(s.rfind("Main Guidance\r\nType Acute        From                        To \r\n", 0), 0u) << s;
    EXPECT_NE(s.find("Perpendicular\r\n   1     1  0 0.0000  0 0.0000    0 0.0000  0 0.0000\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Bisector     \r\n   1     0  "), std::string::npos) << s;

    s = run("SEQ 0");
    for (int i = 0; i < 5; ++i) EXPECT_NE(s.find("(" + std::to_string(i) + ") Begin Guidance\r\n"), std::string::npos) << i;
    // The 900 is the next course that SetUp put into check 1.
    EXPECT_NE(s.find("Perpendicular\r\n   0    900     0        0   0.000   0.000   0.000 0.00000 1\r\n"),
              std::string::npos)
        << s;
    s = run("SEQ 2");
    EXPECT_EQ(count(s, "End Guidance"), 5);
}

// Positions print as signed whole degrees and minutes: those between 0 and -1 degree keep their
// sign, and minutes that would print as 60 carry into the degrees.
TEST_F(NavCommandTest, PositionsKeepTheirSignWithinADegreeOfTheEquatorAndGreenwich)
{
    struct Case {
        const char* name;
        double lat, lon;
        const char* text;
    } const cases[] = {
        {"north-east", 47.5, 122.25, "47 30.0000  122 15.0000"},
        {"south-west", -47.5, -122.25, "-47 30.0000  -122 15.0000"},
        {"within a degree, south-west", -0.5, -0.25, "-0 30.0000  -0 15.0000"},
        {"within a degree, north-east", 0.5, 0.25, "0 30.0000  0 15.0000"},
        {"on both", 0.0, 0.0, "0 0.0000  0 0.0000"},
        {"a hair from whole degrees", -0.99999999, 10.99999999, "-1 0.0000  11 0.0000"},
        {"the date line", 0.0, -179.75, "0 0.0000  -179 45.0000"},
    };
    // In this state SEQ prints the end points of check 0's second line in its Perpendicular row,
    // which is where the loop places each position.
    sequence.state = SEQ_STATE_MAIN;
    // For -0.99999999 the minutes are 59.9999994, which four decimals would round to 60.0000, so
    // the expected text is -1 0.0000. For -0.5 the whole degrees are 0, and an integer zero has no
    // sign of its own to print.
    for (const Case& c : cases) {
        setPoint(checks[0].second.line.from, c.lat, c.lon);
        setPoint(checks[0].second.line.to, 0.0, 0.0);
        const std::string s = run("SEQ");
        // The leading 1 and 1 are the kind and acute flag from SetUp, and the trailing zeros are
        // the fixed second point, so only the middle of the row varies by case.
        EXPECT_NE(s.find(std::string("Perpendicular\r\n   1     1  ") + c.text + "    0 0.0000  0 0.0000\r\n"),
                  std::string::npos)
            << c.name << "\n" << s;
    }
}

}  // namespace
