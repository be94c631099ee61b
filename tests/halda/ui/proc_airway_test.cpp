// The airway and exit lists, the segment search, the soft-key paging, the choice row and the
// texts of plan rows, on the airway test database (tests/halda/main/fp_airway_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../main/fp_airway_fixture.h"
#include "dbutil.h"
#include "display.h"
#include "display_fixture.h"
#include "hosttask.h"
#include "menu.h"
#include "simvideo.h"

namespace {

// Reads back the list that the latest successful LoadAirwayList left behind. The names keep their
// trailing blanks, so expected values are written with five characters, as in "J1   ".
std::vector<std::string> airwayNames()
{
    std::vector<std::string> out;
    for (uint16_t i = 0; i < AirwayListCount(); ++i) out.push_back(AirwayListEntry(i).name);
    return out;
}

// Reads the exits left by the latest LoadAirwayExits, in list order, so a comparison also checks
// the sorting.
std::vector<std::string> exitIdents()
{
    std::vector<std::string> out;
    for (uint16_t i = 0; i < AirwayExitCount(); ++i) {
        std::string s = AirwayExitEntryAt(i).ident;
        // Cuts the identifier at its first blank, so "WPA   " becomes "WPA". With no blank, find
        // returns npos and substr keeps the whole text.
        out.push_back(s.substr(0, s.find(' ')));
    }
    return out;
}

// The index of an airway in the list (255 when it is not listed).
uint16_t listIndex(const char* airway)
{
    // Only meaningful for the list loaded at that moment: V1 is index 4 in the list of WPC (after
    // J1 to J4) but index 2 in that of WPE (after K1 and K2).
    for (uint16_t i = 0; i < AirwayListCount(); ++i)
        if (AirwayListEntry(i).name == AirwayTest::name5(airway)) return i;
    return 255;
}

TEST(AirwayTexts, CourseAndDistanceOfPlanRows)
{
    // Courses are tenths of a degree, accepted from 0 to 3600 inclusive and rounded to whole
    // degrees: 3599 is 359.9 and reads 360, 44 is 4.4 and reads 004. One tenth outside either end
    // gives dashes, whatever the true flag says.
    struct Course {
        int32_t tenths;
        int32_t trueFlag;
        const char* text;
    } courses[] = {{3599, 0, "360@ "}, {3600, 1, "360@T"}, {3601, 0, "---"}, {0, 1, "000@T"}, {44, 0, "004@ "},
                   {-1, 0, "---"}, {-100, 1, "---"}};
    for (const Course& c : courses) {
        char out[8];
        AirwayFormatCourse(c.tenths, c.trueFlag, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.tenths;
    }
    // Distances come in hundredths of a nautical mile and are converted before the decimals are
    // chosen: 9999 is 99.99 NM, about 115.07 statute miles, and so loses its decimal, while 9949
    // stays below 100 and reads 99.5. Unit 7 leaves the nautical value unconverted. The largest
    // int32_t checks that the conversion to kilometres does not overflow.
    struct Distance {
        int32_t hundredths;
        int32_t unit;
        int32_t withUnit;
        const char* text;
    } distances[] = {{9999, 1, 1, "115sm"}, {1234, 0, 1, "12.3nm"}, {1234, 7, 0, "12.3"},
                     {10000, 2, 1, "185km"}, {9949, 0, 1, "99.5nm"}, {2147483647, 2, 1, "39771397km"}};
    for (const Distance& d : distances) {
        char out[16];
        FormatDistUnits(d.hundredths, d.unit, out, sizeof out, d.withUnit);
        EXPECT_STREQ(out, d.text) << d.hundredths << " unit " << d.unit;
    }
    // Filled with x and no terminator, so the one that ends the text must come from the call. Four
    // bytes leave room for three characters of "115sm".
    char small[4] = {'x', 'x', 'x', 'x'};
    FormatDistUnits(9999, 1, small, sizeof small, 1);
    EXPECT_STREQ(small, "115") << "a short buffer is cut and terminated";
}

TEST_F(AirwayTest, AirwayListsKeepOnlyAirwaysUsableFromTheWaypoint)
{
    start();
    EXPECT_EQ(LoadAirwayList(key("WPC")), 7);
    EXPECT_EQ(airwayNames(), (std::vector<std::string>{"J1   ", "J2   ", "J3   ", "J4   ", "V1   ", "V2   ", "V3   "}));
    // WPS starts V8 against its direction and ends V9 behind a one-way segment towards it.
    EXPECT_EQ(LoadAirwayList(key("WPS")), 6);
    EXPECT_EQ(airwayNames(), (std::vector<std::string>{"J1   ", "J2   ", "J3   ", "J4   ", "V10  ", "V11  "}));
    EXPECT_EQ(LoadAirwayList(0), 0);
    EXPECT_EQ(AirwayListCount(), 6) << "key 0 keeps the old list";
    EXPECT_EQ(LoadAirwayList(key("AAAA")), 0) << "an airport carries no airway references";
    EXPECT_EQ(AirwayListCount(), 6);

    // The results must agree with LoadAirwayList: WPS, with six airways listed above, gives 1, and
    // WPU, whose list is empty below, gives 0.
    struct Usable {
        const char* ident;
        int32_t result;
    } usable[] = {{"WPS", 1}, {"WPU", 0}, {"WPC", 1}, {"AAAA", 0}};
    for (const Usable& u : usable) {
        const DbKey k = key(u.ident);
        EXPECT_EQ(HasUsableAirway(&k), u.result) << u.ident;
    }
    EXPECT_EQ(LoadAirwayList(key("WPU")), 0) << "no airway of WPU can be flown from it";
    EXPECT_EQ(HasUsableAirway(nullptr), 0);
}

TEST_F(AirwayTest, ExitsFollowTheDirectionOfTheEntryPoint)
{
    start();
    struct Case {
        const char* entry;
        const char* airway;
        std::vector<std::string> exits;
    } cases[] = {
        {"WPC", "V1", {"WPA", "WPB", "WPD", "WPE"}},         // both ways: every other point, sorted
        {"WPC", "V2", {"WPD", "WPE", "WPF"}},                // one way towards higher positions
        {"WPC", "V3", {"WPD", "WPE", "WPF", "WPG"}},
        {"WPE", "V3", {"WPF", "WPG"}},                       // the one-way part of V3
        {"WPS", "V11", {"WPU"}},                             // one way towards lower positions
        {"WPE", "V1", {"WPA", "WPB", "WPC", "WPD"}},         // from the last point
    };
    for (const Case& c : cases) {
        // The order matters: the airway list belongs to the entry waypoint, the index is looked up
        // in that list, and LoadAirwayExits then takes the index. An index found before the load
        // could point at another airway.
        LoadAirwayList(key(c.entry));
        const uint16_t index = listIndex(c.airway);
        ASSERT_NE(index, 255) << c.entry << " " << c.airway;
        EXPECT_EQ(LoadAirwayExits(index), c.exits.size()) << c.entry << " " << c.airway;
        EXPECT_EQ(exitIdents(), c.exits) << c.entry << " " << c.airway;
        uint32_t entry = 0, exit = 0;
        // Exit 0 is the first by identifier, not the nearest along the airway: from WPC on V1 it
        // is WPA, although WPB and WPD are listed too.
        GetAirwaySelection(index, 0, &entry, &exit);
        EXPECT_EQ(entry, position(c.entry, c.airway));
        EXPECT_EQ(exit, position(c.exits[0].c_str(), c.airway));
        const WaypointRef ref = AirwayExitRef(0);
        EXPECT_EQ(ref.key, key(c.exits[0].c_str()));
        EXPECT_EQ(std::string(ref.ident).substr(0, c.exits[0].size()), c.exits[0]);
    }
    EXPECT_EQ(LoadAirwayExits(200), 0) << "an index beyond the list";
    // Preset to 1, so the zeros expected below show that the call writes both outputs even for
    // indexes beyond the lists.
    uint32_t entry = 1, exit = 1;
    GetAirwaySelection(200, 200, &entry, &exit);
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(exit, 0u);
    EXPECT_EQ(AirwayExitRef(200).key, 0u);
}

TEST_F(AirwayTest, SegmentsAreFoundOnlyInAnAllowedDirection)
{
    start();
    // The same pair of points is tried both ways on V2: WPB to WPE is found, WPE to WPB is not. An
    // entry equal to the exit is found on V1, which is flown both ways, but not on the one-way V2.
    struct Case {
        const char* entry;
        const char* exit;
        const char* airway;
        int32_t found;
    } cases[] = {
        {"WPA", "WPD", "V1", 1}, {"WPD", "WPA", "V1", 1}, {"WPB", "WPE", "V2", 1}, {"WPE", "WPB", "V2", 0},
        {"WPC", "WPE", "V3", 1}, {"WPG", "WPE", "V3", 0}, {"WPC", "WPC", "V2", 0}, {"WPC", "WPC", "V1", 1},
        {"WPA", "WPH", "V1", 0}, {"WPA", "WPD", "V2", 0},
    };
    for (const Case& c : cases) {
        uint32_t entry = 0, exit = 0;
        EXPECT_EQ(AirwayFindSegment(key(c.entry), key(c.exit), name5(c.airway).c_str(), &entry, &exit), c.found)
            << c.entry << " to " << c.exit << " on " << c.airway;
        // The positions are compared only for a segment that was found; for the others the test
        // makes no demand on the two outputs.
        if (c.found) {
            EXPECT_EQ(entry, position(c.entry, c.airway));
            EXPECT_EQ(exit, position(c.exit, c.airway));
        }
    }
    uint32_t entry = 0, exit = 0;
    EXPECT_EQ(AirwayFindSegment(0, key("WPA"), "V1   ", &entry, &exit), 0);
}

// Adds a working display and menu to the airway database fixture, for the tests that set soft keys
// or draw.
class AirwayMenuTest : public AirwayTest {
public:
    void SetUp() override
    {
        AirwayTest::SetUp();
        displayCreateSemaphores();
        displayInit();
        displayClear();
        BuildTrigTables();
        // The menu is handed to the plan task while ui_mai is the current task. The test then
        // carries on as plan, so the soft-key calls that follow come from the menu's owner.
        hostSetCurrentTask("ui_mai");
        menuSetOwner(TASK_PLAN);
        hostSetCurrentTask("plan");
    }
    void TearDown() override
    {
        // Clears the task name given in SetUp, so that a later test does not start out as plan.
        hostSetCurrentTask("");
        AirwayTest::TearDown();
        simFreeVideoMemory();
    }
    // Takes the labels from a saved copy of the menu state. A key without a label gives an empty
    // string, so the expected lists name every key.
    static std::vector<std::string> labels()
    {
        MenuState m{};
        menuSave(&m);
        std::vector<std::string> out;
        for (const auto& l : m.labels) out.push_back(l);
        return out;
    }
};

TEST_F(AirwayMenuTest, SevenAirwaysPageFourAtATime)
{
    start();
    // The page holds the module lock across its sequence (the lists take none themselves).
    ASSERT_TRUE(FpModuleLock());
    ASSERT_EQ(LoadAirwayList(key("WPC")), 7);
    AirwaySoftkeys(1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"J1", "J2", "J3", "J4", "More"})) << "names without their padding";
    // Keys count from 0 and the result is an index into the whole airway list, not into the page:
    // key 0 on the second page gives 4, which is V1. A key that selects nothing gives 255.
    EXPECT_EQ(AirwaySoftkeysPage(2), 2);
    EXPECT_EQ(AirwaySoftkeysPage(4), 255) << "key 5 shows the next page";
    EXPECT_EQ(labels(), (std::vector<std::string>{"V1", "V2", "V3", "", "Main"}));
    EXPECT_EQ(AirwaySoftkeysPage(0), 4);
    EXPECT_EQ(AirwaySoftkeysPage(2), 6);
    EXPECT_EQ(AirwaySoftkeysPage(3), 255) << "an empty label";
    EXPECT_EQ(AirwaySoftkeysPage(7), 255);
    AirwaySoftkeys(0);
    EXPECT_EQ(labels()[0], "J1") << "after Main the first page again";
    EXPECT_EQ(labels()[4], "More");
    FpModuleUnlock();
}

TEST_F(AirwayMenuTest, FiveAirwaysFitOnePage)
{
    start();
    ASSERT_EQ(LoadAirwayList(key("WPE")), 5);
    // Five names fill the five keys exactly, so no key is given up for "More" and key index 4
    // selects an airway instead of turning the page.
    AirwaySoftkeys(1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"K1", "K2", "V1", "V2", "V3"}));
    EXPECT_EQ(AirwaySoftkeysPage(4), 4) << "key 5 selects the fifth airway";
    AirwaySoftkeys(0);
    EXPECT_EQ(labels()[0], "K1");
}

TEST_F(AirwayMenuTest, ChoiceRowDrawsTheCursorOnTheExit)
{
    start();
    ASSERT_EQ(LoadAirwayList(key("WPC")), 7);
    ASSERT_EQ(LoadAirwayExits(listIndex("V1")), 4);
    DisplayContext* dc = gfxGetContext(CTX_FP);
    // Pixel counts indexed by mode. Mode 0 has no highlight and is the baseline for the others;
    // clearing the context before each drawing keeps the counts separate.
    std::vector<int32_t> ink;
    for (int32_t mode : {0, 1, 2, 3}) {
        gfxClearContext(dc, 0);
        DrawAirwayRow(listIndex("V1"), 0, mode, dc);
        const InkBox box = inkBox(dc, 0);
        EXPECT_LE(box.x0, 3) << "the separator starts at x 2 (a pen 2 pixels wide)";
        EXPECT_GE(box.x1, 159);
        ink.push_back(box.count);
    }
    EXPECT_GT(ink[1], ink[0]) << "mode 1 highlights the airway";
    EXPECT_GT(ink[2], ink[0]) << "mode 2 highlights the exit";
    EXPECT_GT(ink[3], ink[0]);
    EXPECT_LT(ink[3], ink[2]) << "mode 3 highlights only the first character";
    gfxClearContext(dc, 0);
    DrawAirwayRow(listIndex("V1"), 0, 0, dc);
    // The two counts bracket the right edge of the airway name in rows 20 to 39: something is
    // drawn in x 50 to 60 and nothing in x 61 to 69.
    int32_t nearEnd = 0, beyond = 0;
    for (int32_t y = 20; y < 40; ++y) {
        for (int32_t x = 50; x <= 60; ++x) nearEnd += drawPixel(dc, x, y) != 0;
        for (int32_t x = 61; x < 70; ++x) beyond += drawPixel(dc, x, y) != 0;
    }
    EXPECT_GT(nearEnd, 0) << "the airway name ends at x 60";
    EXPECT_EQ(beyond, 0);
    gfxClearContext(dc, 0);
    // No expectation follows; the test passes if the call returns.
    DrawAirwayRow(300, 300, 2, dc);   // indexes beyond the lists draw empty texts
}

}  // namespace

namespace {

// V27 of the sample database: both ways from TOU to AST, one way (towards OTH) from AST on.
TEST_F(AirwayTest, TheSampleDatabaseCarriesOneWaySegments)
{
    start();
    // Static storage keeps the image bytes alive after the test body ends, while the fixture's
    // TearDown runs.
    static std::vector<uint8_t> sample;
    {
        // Opened as binary so that no byte is translated. A file that cannot be opened leaves the
        // vector empty, which the assertion below reports.
        std::ifstream in(std::filesystem::path(QOR_BINARY_DIR) / "sim" / "Database" / "PNW.bin", std::ios::binary);
        sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(sample.empty()) << "the build writes the sample image";
    navdbInstall(sample);
    auto vor = [](const char* id) { return navdbFindRecord(DBR_VOR, id); };
    auto fix = [](const char* id) { return navdbFindRecord(DBR_INTERSECTION, id); };
    // NASEL lies on the two-way part and gets exits on both sides. AST is where the one-way part
    // begins, so points behind it, such as HQM and NASEL, are not offered.
    struct Case {
        const char* entry;
        DbKey key;
        std::vector<std::string> exits;
    } cases[] = {
        {"NASEL", fix("NASEL"), {"AST", "FLORN", "HQM", "LINCN", "ONP", "OTH", "QUILL", "RAYMO", "TAHOL", "TILLA", "TOU"}},
        {"AST", vor("AST"), {"FLORN", "LINCN", "ONP", "OTH", "TILLA"}},
    };
    for (const Case& c : cases) {
        // A record that is not found has key 0, and LoadAirwayList(0) keeps the old list, so
        // without this check the case could run on the airways of the case before.
        ASSERT_NE(c.key, 0u) << c.entry;
        LoadAirwayList(c.key);
        const uint16_t index = listIndex("V27");
        ASSERT_NE(index, 255) << c.entry;
        LoadAirwayExits(index);
        EXPECT_EQ(exitIdents(), c.exits) << c.entry;
    }
    uint32_t entry = 0, exit = 0;
    // HQM to OTH crosses from the two-way part into the one-way part in its allowed direction.
    // NASEL to TOU, below, runs the other way but stays within the two-way part, so it is found as
    // well.
    EXPECT_EQ(AirwayFindSegment(vor("HQM"), vor("OTH"), "V27  ", &entry, &exit), 1);
    EXPECT_EQ(AirwayFindSegment(vor("OTH"), vor("AST"), "V27  ", &entry, &exit), 0) << "against the one-way part";
    EXPECT_EQ(AirwayFindSegment(fix("NASEL"), vor("TOU"), "V27  ", &entry, &exit), 1);
}

}  // namespace
