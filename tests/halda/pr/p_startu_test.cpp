#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "display_fixture.h"
#include "E2Prom.h"
#include "exec_fixture.h"
#include "gfx.h"
#include "hostclock.h"
#include "key_codes.h"
#include "p_key.h"
#include "p_startu.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

DbDate date(uint16_t year, uint8_t month, uint8_t day) { return DbDate{year, month, day}; }

// Shared records the start-up process reads, published by the test as their producers would.
DbInfo g_info{};
DbInfo g_infoShared{};
uint8_t g_fuel[272]{};
uint8_t g_fuelShared[272]{};
SysModeData g_sysMode{};
SysModeData g_sysModeShared{};

// The database's region names and mask, put back when a test that sets its own ends.
struct RegionNamesKept {
    std::vector<DbRegionName> names{g_dbRegionNames, g_dbRegionNames + kDbRegionNameCount};
    uint16_t mask = g_dbRegionMask;
    ~RegionNamesKept()
    {
        std::copy(names.begin(), names.end(), g_dbRegionNames);
        g_dbRegionMask = mask;
    }
};

// The start-up process on the test thread, the clock at 12:34 on 1 May 2004 (the date the
// position page takes as today).
class StartupTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        clockUseManual(0, localTime(2004, 5, 1, 12, 34));
        g_info = DbInfo{};
        g_info.headerRead = 1;
        g_info.firstStart = date(2004, 4, 15);
        g_info.firstEnd = date(2004, 5, 13);
        g_info.secondPresent = 1;
        g_info.secondStart = date(2004, 5, 13);
        g_info.secondEnd = date(2004, 6, 10);
        ASSERT_EQ(RegisterCommonData(CDTS_DATABASE, &g_info, &g_infoShared, sizeof g_info, 0), 1);
    }
    void start() { run({&startuProc}); }
    // DbOpen's news: item 7 published, then the status signal.
    void databaseStatus(int32_t valid)
    {
        UpdateCommonData(CDTS_DATABASE);
        std::vector<uint8_t> v(4);
        std::memcpy(v.data(), &valid, 4);
        send(TASK_STARTU, SIG_STARTU_DB_STATUS, v);
        settle();
    }
    void key(uint8_t code)
    {
        send(TASK_STARTU, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // The key code SIG_SYSTEM_READY carried to the UI main process, or -1 when none was sent.
    int systemReadyKey()
    {
        for (const Sent& s : drain(TASK_UI_MAI)) {
            if (s.signal == SIG_SYSTEM_READY) return s.payload[0];
        }
        return -1;
    }
    void enableFuelPage()
    {
        g_fuel[0] = 1;
        ASSERT_EQ(RegisterCommonData(CDTS_SFADC, g_fuel, g_fuelShared, sizeof g_fuel, 0), 1);
        ASSERT_EQ(UpdateCommonData(CDTS_SFADC), 1);
        g_sysMode = SysModeData{};
        g_sysMode.fuel_units = 2;   // litres
        g_sysMode.fuel_full = 50.0f;
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &g_sysMode, &g_sysModeShared, sizeof g_sysMode, 0), 1);
        ASSERT_EQ(UpdateCommonData(CDTS_SYSMODE), 1);
    }
    // Power-up with a valid database, the tests skipped at 21 s: the dates page; 10 s later, the
    // regions page.
    void reachDatesPage()
    {
        start();
        databaseStatus(1);
        advance(21000);
        key(KEY_STARTU_SKIP);
        ASSERT_EQ(startuView().datesShown, 1);
    }
    void reachRegionsPage()
    {
        ASSERT_NO_FATAL_FAILURE(reachDatesPage());
        advance(10000);
        ASSERT_EQ(startuView().regionsShown, 1);
    }
    DisplayContext* page() { return gfxGetContext(CTX_STARTUP); }
    bool rowsHaveColour(int32_t y0, int32_t y1, uint8_t colour) { return contextHasColour(page(), colour, y0, y1); }
};

TEST_F(StartupTest, WithoutKeysTheStartupTakes84Seconds)
{
    start();
    databaseStatus(1);
    // Runs to `ms` after power-up, reading the instruments' queue on the way as the CDI process
    // would (its queue holds 200 signals; the self-test sends ten a second).
    uint32_t now = 0;
    auto runTo = [&](uint32_t ms) {
        for (; now + 1000 <= ms; now += 1000) {
            advance(1000);
            drain(TASK_CDI);
        }
        advance(ms - now);
        now = ms;
    };
    runTo(9990);
    EXPECT_EQ(startuView().state, 1);
    EXPECT_EQ(startuView().ownerPhase, 1) << "the owner page, 10 s";
    runTo(10000);
    EXPECT_EQ(startuView().state, 2) << "the position page";
    runTo(20000);
    EXPECT_EQ(startuView().state, 1) << "the fuel page skipped without fuel data";
    EXPECT_EQ(startuView().step, 1) << "the self-test";
    runTo(73990);
    EXPECT_EQ(startuView().step, 33);
    EXPECT_EQ(startuView().datesShown, 0);
    runTo(74000);
    EXPECT_EQ(startuView().datesShown, 1) << "the dates page after 54 s of tests";
    EXPECT_EQ(startuView().attention, 0);
    EXPECT_EQ(systemReadyKey(), -1);
    runTo(83990);
    EXPECT_EQ(systemReadyKey(), -1);
    drainAll();
    runTo(84000);
    EXPECT_EQ(startuView().state, 4);
    EXPECT_EQ(startuView().regionsShown, 0) << "a current database shows no regions page";
    EXPECT_EQ(systemReadyKey(), 0) << "no key: the map first";
    for (int32_t task : {TASK_NAVMAP, TASK_COM, TASK_VOR, TASK_XPDR, TASK_KEY, TASK_CDI, TASK_QORCOM}) {
        bool told = false;
        for (const Sent& s : drain(task)) told = told || s.signal == SIG_SYSTEM_READY;
        EXPECT_TRUE(told) << kTaskTable[task].name;
    }
    EXPECT_FALSE(gfxContextVisible(page()));
}

TEST_F(StartupTest, ComEndsTheStartupOnEveryPage)
{
    const struct {
        const char* name;
        uint32_t afterMs;
        int32_t state;
        bool fuel;
    } cases[] = {
        {"owner page", 100, 1, false},
        {"position page", 12000, 2, false},
        {"fuel page", 21000, 3, true},
        {"self-test", 30000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.fuel) enableFuelPage();
        start();
        databaseStatus(1);
        advance(c.afterMs);
        ASSERT_EQ(startuView().state, c.state);
        drainAll();
        key(KEY_COM);
        EXPECT_EQ(startuView().state, 4);
        EXPECT_EQ(systemReadyKey(), KEY_COM);
    }
}

TEST_F(StartupTest, SkipMarksTheTestsNotDone)
{
    const struct {
        const char* name;
        uint32_t atMs;   // from power-up
        std::vector<std::string> lines;
    } cases[] = {
        {"during step 5",
         29000,
         {"CDI:  Skipped", "CDI Select:  Skipped", "To/From Flag:  Skipped", "Nav Valid:  Skipped", "VDI:  Skipped",
          "VDI Valid:  Skipped", "Flash All Lamps:  Skipped"}},
        {"during step 12",
         39000,
         {"CDI:  Tested", "CDI Select:  Tested", "To/From Flag:  Skipped", "Nav Valid:  Skipped", "VDI:  Skipped",
          "VDI Valid:  Skipped", "Flash All Lamps:  Skipped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start();
        advance(c.atMs);
        key(KEY_STARTU_SKIP);
        const StartuView v = startuView();
        EXPECT_EQ(v.linesDone, 7);
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(std::string(v.lineText[i]), c.lines[i]) << i;
        EXPECT_STREQ(v.lineValue[7], "Loading...") << "no database status yet";
        advance(1000);
        EXPECT_EQ(startuView().step, 34) << "the database stage waits (step 35 runs again)";
        EXPECT_EQ(startuView().state, 1);
        databaseStatus(1);
        advance(250);
        EXPECT_EQ(startuView().datesShown, 1);
        advance(10000);
        EXPECT_EQ(startuView().regionsShown, 1) << "after a skip the regions page follows the dates page";
        advance(10000);
        EXPECT_EQ(startuView().state, 4);
    }
}

TEST_F(StartupTest, DatesPageColoursAndTheNotCurrentLine)
{
    const struct {
        const char* name;
        DbDate start, end;
        bool attention;
    } cases[] = {
        {"current", date(2004, 4, 15), date(2004, 5, 13), false},
        {"expired", date(2004, 3, 18), date(2004, 4, 15), true},
        {"not yet effective", date(2004, 5, 13), date(2004, 6, 10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ReportRecorder reports;
        g_info.firstStart = c.start;
        g_info.firstEnd = c.end;
        ASSERT_NO_FATAL_FAILURE(reachDatesPage());
        EXPECT_EQ(startuView().attention, c.attention ? 1 : 0);
        EXPECT_EQ(reports.anyTextContains("DB Not Valid"), c.attention);
        const int32_t lh = startuView().lineHeight;
        EXPECT_EQ(rowsHaveColour(3 * lh, 5 * lh - 1, 31), c.attention) << "database A's dates";
        EXPECT_EQ(rowsHaveColour(9 * lh, 10 * lh - 1, 31), c.attention) << "\"DB Not Current - Press CLR\"";
        EXPECT_EQ(rowsHaveColour(3 * lh, 5 * lh - 1, 11), !c.attention);
        if (!c.attention) continue;
        advance(60000);
        EXPECT_EQ(startuView().state, 1) << "kept until CLR";
        key(KEY_CLR);
        EXPECT_EQ(startuView().regionsShown, 1) << "CLR shows the regions page";
        advance(10000);
        EXPECT_EQ(startuView().state, 4);
        EXPECT_EQ(systemReadyKey(), KEY_CLR) << "the last key, no page key: the map comes first";
    }
}

// The judgement of the dates page with windows and days on both sides of a new year: a window
// holds today from its first to its last day, whatever the years. The report names the two
// flags of database A (or B's, when B is the one loaded).
TEST_F(StartupTest, DatesJudgementHoldsAcrossTheNewYear)
{
    struct Day {
        int year, month, day;
    };
    const struct {
        const char* name;
        bool aLoaded;
        DbDate start, end;
        Day today;
        const char* report;   // nullptr: current, no report
    } cases[] = {
        // A window from 12/20/2026 to 1/02/2027.
        {"the day before the start", true, date(2026, 12, 20), date(2027, 1, 2), {2026, 12, 19}, "DB Not Valid: Eff = 1 Exp = 0"},
        {"the first day", true, date(2026, 12, 20), date(2027, 1, 2), {2026, 12, 20}, nullptr},
        {"the last day of the year", true, date(2026, 12, 20), date(2027, 1, 2), {2026, 12, 31}, nullptr},
        {"the last day", true, date(2026, 12, 20), date(2027, 1, 2), {2027, 1, 2}, nullptr},
        {"the day after the end", true, date(2026, 12, 20), date(2027, 1, 2), {2027, 1, 3}, "DB Not Valid: Eff = 0 Exp = 1"},
        // A window built on 18 December, 14 days back and 28 on.
        {"built on 18 December", true, date(2026, 12, 4), date(2027, 1, 1), {2026, 12, 18}, nullptr},
        // Windows that end as the year ends, or begin as the next begins.
        {"ended on 31 December", true, date(2026, 12, 3), date(2026, 12, 31), {2027, 1, 1}, "DB Not Valid: Eff = 0 Exp = 1"},
        {"starts on 1 January", true, date(2027, 1, 1), date(2027, 1, 29), {2026, 12, 31}, "DB Not Valid: Eff = 1 Exp = 0"},
        // Database B loaded: only its end counts.
        {"B, the last day of the year", false, date(2026, 12, 20), date(2027, 1, 2), {2026, 12, 31}, nullptr},
        {"B, the last day", false, date(2026, 12, 20), date(2027, 1, 2), {2027, 1, 2}, nullptr},
        {"B, the day after the end", false, date(2026, 12, 20), date(2027, 1, 2), {2027, 1, 3}, "DB B Not Valid: Exp = 1"},
        {"B, ended on 31 December", false, date(2026, 12, 3), date(2026, 12, 31), {2027, 1, 1}, "DB B Not Valid: Exp = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        clockUseManual(0, localTime(c.today.year, c.today.month, c.today.day, 12, 34));
        ReportRecorder reports;
        g_info.headerRead = c.aLoaded ? 1 : 0;
        (c.aLoaded ? g_info.firstStart : g_info.secondStart) = c.start;
        (c.aLoaded ? g_info.firstEnd : g_info.secondEnd) = c.end;
        ASSERT_NO_FATAL_FAILURE(reachDatesPage());
        const bool attention = c.report != nullptr;
        EXPECT_EQ(startuView().attention, attention ? 1 : 0);
        EXPECT_EQ(reports.anyTextContains("Not Valid"), attention);
        if (attention) {
            EXPECT_TRUE(reports.anyTextContains(c.report));
        }
        advance(10000);
        EXPECT_EQ(startuView().regionsShown, attention ? 0 : 1) << (attention ? "kept until CLR" : "the regions page follows");
    }
}

TEST_F(StartupTest, MissingDatabaseWaitsForClear)
{
    start();
    databaseStatus(0);
    advance(21000);
    key(KEY_STARTU_SKIP);
    EXPECT_STREQ(startuView().lineValue[7], "Missing or Corrupt");
    EXPECT_STREQ(startuView().messageLine, "DB Invalid - Press CLR");
    advance(30000);
    EXPECT_EQ(startuView().state, 1);
    key(KEY_CLR);
    EXPECT_EQ(startuView().regionsShown, 0) << "no database page after the acknowledgement";
    advance(10);
    EXPECT_EQ(startuView().state, 4);
}

TEST_F(StartupTest, RegionsPageListsTheRegionsOfTheMaskAndPassesPageKeys)
{
    const RegionNamesKept kept;
    std::memset(g_dbRegionNames, 0, sizeof g_dbRegionNames);
    const char* names[3] = {"Americas", "Europe", "Pacific"};
    for (uint16_t i = 0; i < 3; ++i) {
        g_dbRegionNames[i].regionBit = static_cast<uint16_t>(1u << i);
        std::memcpy(g_dbRegionNames[i].name, names[i], std::strlen(names[i]));
    }
    std::memset(g_dbRegionNames[3].name, 'X', kDbRegionNameTextSize + 1);   // no terminator: cut to 24
    g_dbRegionNames[3].regionBit = 1u << 3;
    g_dbRegionMask = 0b1101;   // Europe is not in the mask

    const struct {
        const char* name;
        uint8_t key;
        int expected;
    } cases[] = {{"page key", KEY_NRST, KEY_NRST}, {"other key", KEY_ENTER, KEY_MAP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(reachRegionsPage());
        const int32_t lh = startuView().lineHeight;
        EXPECT_TRUE(rowsHaveColour(lh, 2 * lh - 1, 7)) << "Americas";
        EXPECT_TRUE(rowsHaveColour(2 * lh, 3 * lh - 1, 7)) << "Pacific";
        EXPECT_TRUE(rowsHaveColour(3 * lh, 4 * lh - 1, 7)) << "the unterminated name";
        EXPECT_FALSE(rowsHaveColour(4 * lh, 5 * lh - 1, 7)) << "three regions listed";
        key(c.key);
        EXPECT_EQ(startuView().state, 4);
        EXPECT_EQ(systemReadyKey(), c.expected);
    }
}

TEST_F(StartupTest, PositionEntryEditing)
{
    EXPECT_EQ(startuEntryMas(45, 30, 'S'), -163800000);
    EXPECT_EQ(startuEntryMas(122, 18, 'E'), 440280000);

    clockUseManual(0, localTime(2004, 1, 31, 12, 34));
    start();
    advance(10000);
    ASSERT_EQ(startuView().state, 2);
    key(KEY_STARTU_CHG);
    ASSERT_EQ(startuView().entryOpen, 1);
    EXPECT_EQ(startuView().entry.day, 31);
    EXPECT_EQ(startuView().entry.year, 2004);
    for (int i = 0; i < 7; ++i) key(KEY_OUTER_RIGHT);
    ASSERT_EQ(startuView().cursor, 7) << "the month";
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(startuView().entry.month, 2);
    EXPECT_EQ(startuView().entry.day, 31) << "left alone while the cursor stays";
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(startuView().entry.day, 29) << "moving the cursor clamps the day (2004 is a leap year)";
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(startuView().entry.day, 1) << "the day wraps within 29";
    key(KEY_INNER_LEFT);
    EXPECT_EQ(startuView().entry.day, 29);
    for (int i = 0; i < 6; ++i) key(KEY_OUTER_LEFT);
    EXPECT_EQ(startuView().cursor, 0) << "the latitude degrees";
    key(KEY_INNER_LEFT_FAST);
    EXPECT_EQ(startuView().entry.latitudeDegrees, 85);
    advance(30000);
    EXPECT_EQ(startuView().state, 2) << "the open entry waits for ENTER";
    key(KEY_ENTER);
    EXPECT_EQ(startuView().state, 1) << "on to the (skipped) fuel page and the self-test";
    EXPECT_EQ(startuView().entryOpen, 0) << "the position went to the GPS engine";
    EXPECT_EQ(startuView().entry.latitudeMas, 85 * 3600000);
}

TEST_F(StartupTest, FuelPageSendsUsGallons)
{
    enableFuelPage();
    start();
    advance(20000);
    ASSERT_EQ(startuView().state, 3);
    for (int i = 0; i < 10; ++i) key(KEY_INNER_RIGHT_FAST);
    EXPECT_FLOAT_EQ(startuView().fuelQuantity, 100.0f) << "litres";
    drain(TASK_FUEL);
    key(KEY_ENTER);
    auto sent = drain(TASK_FUEL);
    ASSERT_EQ(sent.size(), 1u);
    float gallons = 0;
    std::memcpy(&gallons, sent[0].payload.data(), 4);
    EXPECT_NEAR(gallons, 100.0 / 3.785411784, 1e-4);
    EXPECT_EQ(startuView().state, 1);
}

TEST_F(StartupTest, FullNeedsTwoEnters)
{
    enableFuelPage();
    start();
    advance(20000);
    key(KEY_OUTER_RIGHT);
    ASSERT_EQ(startuView().fuelFullChosen, 1);
    key(KEY_INNER_RIGHT);
    EXPECT_FLOAT_EQ(startuView().fuelQuantity, 0.0f) << "the quantity is not stepped while FULL is chosen";
    key(KEY_ENTER);
    EXPECT_TRUE(drain(TASK_FUEL).empty()) << "the first ENTER fills in the full capacity";
    EXPECT_NEAR(startuView().fuelQuantity, 50.0 * 3.785411784, 1e-3);
    key(KEY_ENTER);
    auto sent = drain(TASK_FUEL);
    ASSERT_EQ(sent.size(), 1u);
    float gallons = 0;
    std::memcpy(&gallons, sent[0].payload.data(), 4);
    EXPECT_NEAR(gallons, 50.0, 1e-3);
}

// ---- every line whole on its page ----------------------------------------------------------------

// Where a line of the start-up pages stands: from x rightwards, centred on x in the page, or
// centred on x inside the frame of a box (the warning and power-down boxes).
enum LinePlace { AT_X, CENTRED, IN_BOX };

struct PageLine {
    std::string text;
    uint8_t font;
    int32_t x;
    LinePlace place;
    int32_t flags = 0;   // kTextMissingAsZero: a blank as wide as "0" (the position and fuel pages)
    bool inked = true;   // false: a highlighted field is drawn over part of it; measured only
};
constexpr int32_t kZeroBlanks = kTextMissingAsZero;

constexpr int32_t kPageWidth = 220;
constexpr int32_t kBoxInsideLeft = 22;    // the boxes are 180 wide at x 20, their frame 2 wide
constexpr int32_t kBoxInsideRight = 200;  // (exclusive)

// x of what a page draws after `prefix` drawn at x in font 2.
int32_t after(int32_t x, const char* prefix, int32_t flags = 0)
{
    return x + gfxTextWidth(prefix, TextStyle{2, 0, flags, 0, 0});
}

class StartupLines : public StartupTest {
protected:
    // Each line fits where it stands by the font metrics (every column it may draw, a narrowed
    // glyph's extra one included, on the page, or inside the box's frame) and stands whole on
    // the page: every pixel of its glyphs, as the fitting draws them, in one of the page's text
    // colours.
    void expectWhole(const std::vector<PageLine>& lines, const std::string& screen)
    {
        for (const PageLine& l : lines) {
            const std::string what = screen + ": \"" + l.text + "\"";
            const TextStyle style{l.font, 0, l.flags | (l.place == AT_X ? 0 : kTextCentreOnX), 0, 0};
            // The room the page gives: to a margin of 2 at the page's edges, or the box's inside.
            const int32_t room = l.place == AT_X      ? kPageWidth - 2 - l.x
                                 : l.place == CENTRED ? kPageWidth - 4
                                                      : 2 * std::min(l.x - kBoxInsideLeft, kBoxInsideRight - l.x);
            const TextFit fit = startuFitLine(l.text.c_str(), style, room);
            const int32_t left = l.place == AT_X ? l.x : l.x - fit.width / 2;
            const int32_t right = left + fit.width + (fit.narrowed ? 1 : 0);
            EXPECT_LE(fit.width, room) << what << ": too wide in every font";
            EXPECT_GE(left, l.place == IN_BOX ? kBoxInsideLeft : 0) << what;
            EXPECT_LE(right, l.place == IN_BOX ? kBoxInsideRight : kPageWidth) << what;
            if (!l.inked) continue;
            bool whole = false;
            for (uint8_t colour : {7, 11, 31}) {
                TextFit coloured = fit;
                coloured.style.colour = colour;
                whole = whole || !rowsWithWholeText(page(), left, l.text, coloured).empty();
            }
            EXPECT_TRUE(whole) << what << ": not whole on the page";
        }
    }
    // The self-test page's lines as the process holds them: text at x 2, the value two blanks
    // after it, the message line at the bottom.
    void expectSelfTestWhole(const std::string& screen)
    {
        const StartuView v = startuView();
        std::vector<PageLine> lines;
        for (int32_t i = 0; i <= v.linesDone && i < kSelfTestLines; ++i) {
            lines.push_back({v.lineText[i], 2, 2, AT_X});
            const std::string label = std::string(v.lineText[i]) + "  ";
            if (v.lineValue[i][0]) lines.push_back({v.lineValue[i], 2, after(2, label.c_str()), AT_X});
        }
        if (v.messageLine[0]) lines.push_back({v.messageLine, 2, 2, AT_X});
        expectWhole(lines, screen);
    }
    void runCdiDrained(uint32_t ms)
    {
        for (; ms >= 1000; ms -= 1000) {
            advance(1000);
            drain(TASK_CDI);
        }
        advance(ms);
    }

public:
    // The screens, each reached from power-up with the longest values their fields can take.
    void reachOwner()
    {
        const std::string name = kWidestOwnerLine + kOwnerLineWithPeriod;
        char owner[40];
        std::memcpy(owner, name.data(), sizeof owner);
        ASSERT_EQ(E2PromWrite(owner, E2_OWNERS_NAME), 0);
        start();
    }
    void reachFuel()
    {
        ASSERT_NO_FATAL_FAILURE(enableFuelPage());
        g_sysMode.fuel_units = 0;   // US gallons, the widest unit
        g_sysMode.fuel_full = 150000.0f;
        ASSERT_EQ(UpdateCommonData(CDTS_SYSMODE), 1);
        float remaining = 120000.0f;   // more than five digits: shown as 99999
        ASSERT_EQ(E2PromWrite(&remaining, E2_FUEL_REMAIN), 0);
        start();
        advance(20000);
        ASSERT_EQ(startuView().state, 3);
    }
    void reachFuelFull()
    {
        ASSERT_NO_FATAL_FAILURE(reachFuel());
        key(KEY_OUTER_RIGHT);
        ASSERT_EQ(startuView().fuelFullChosen, 1);
    }
    void reachEditor()
    {
        start();
        advance(10000);
        key(KEY_STARTU_CHG);
        key(KEY_OUTER_LEFT);    // the cursor to the reset choice
        key(KEY_INNER_RIGHT);   // "Yes"
        ASSERT_EQ(startuView().cursor, 11);
    }
    void reachWarning()
    {
        ASSERT_NO_FATAL_FAILURE(reachEditor());
        key(KEY_ENTER);
    }
    void reachPowerDown()
    {
        start();
        send(TASK_STARTU, SIG_KEY_TO_STARTU_44, {255});
        settle();
    }
    void notice(const char* l1, const char* l2, const char* l3)
    {
        start();
        std::vector<uint8_t> lines(3 * kKeyLabelSize, 0);
        const char* texts[3] = {l1, l2, l3};
        for (size_t i = 0; i < 3; ++i) std::memcpy(lines.data() + i * kKeyLabelSize, texts[i], std::strlen(texts[i]));
        send(TASK_STARTU, SIG_KEY_TO_STARTU_52, lines);
        settle();
    }
    void reachMaintenanceNotice() { notice("Entering", "Ground Maintenance Mode", ""); }
    void reachSimulatorNotice() { notice("Entering Simulator Mode", "ENTER to continue", "CLR to cancel"); }

    // Twenty characters: font 5's widest letter, and with a period, which narrowing leaves whole.
    const std::string kWidestOwnerLine = std::string(20, 'M');
    const std::string kOwnerLineWithPeriod = std::string(19, 'W') + ".";
};

TEST_F(StartupLines, EveryLineOfTheOwnerFuelAndPositionPagesAndTheirBoxesStandsWhole)
{
    const struct {
        const char* name;
        void (StartupLines::*reach)();
        std::vector<PageLine> lines;
    } screens[] = {
        {"owner page, the widest name",
         &StartupLines::reachOwner,
         {{"Property of:", 2, 2, AT_X}, {kWidestOwnerLine, 5, 2, AT_X}, {kOwnerLineWithPeriod, 5, 2, AT_X}}},
        {"fuel page, the quantity chosen",
         &StartupLines::reachFuel,
         {{"Total Fuel on Board:", 2, 2, AT_X},
          {"FULL or 99999 USG", 2, 2, AT_X, kZeroBlanks, false},
          {"FULL or", 2, 2, AT_X, kZeroBlanks},
          {"USG", 2, after(2, "FULL or 99999 ", kZeroBlanks), AT_X, kZeroBlanks},
          {"Press ENTER to Accept", 2, 2, AT_X, kZeroBlanks}}},
        {"fuel page, FULL chosen",
         &StartupLines::reachFuelFull,
         {{"FULL or 99999 USG", 2, 2, AT_X, kZeroBlanks, false},
          {"or 99999 USG", 2, after(2, "FULL ", kZeroBlanks), AT_X, kZeroBlanks},
          {"Press ENTER for FULL", 2, 2, AT_X, kZeroBlanks}}},
        {"position editor",
         &StartupLines::reachEditor,
         {{"Last Position:", 2, 2, AT_X},
          {"00@ 00' N", 2, 2, AT_X, kZeroBlanks},
          {", 000@ 00' E", 2, after(2, "00@ 00' N", kZeroBlanks), AT_X, kZeroBlanks},
          {" 1 MAY", 2, 2, AT_X, kZeroBlanks},
          {"2004 12:34", 2, after(2, "00 MAY ", kZeroBlanks), AT_X, kZeroBlanks},
          {"Master GPS Reset: Yes", 2, 2, AT_X, kZeroBlanks, false},
          {"Master GPS Reset:", 2, 2, AT_X, kZeroBlanks},
          {"Press ENTER to Accept", 2, 2, AT_X, kZeroBlanks}}},
        {"master reset warning",
         &StartupLines::reachWarning,
         {{"STOP!", 2, 110, IN_BOX},
          {"Master GPS Reset will", 2, 110, IN_BOX},
          {"take up to 20 minutes", 2, 110, IN_BOX},
          {"to get position fix.", 2, 110, IN_BOX},
          {"Continue with Reset?", 2, 110, IN_BOX},
          {"Press ENTER for Yes", 2, 110, IN_BOX},
          {"CLR for No", 2, 110, IN_BOX}}},
        {"power-down box",
         &StartupLines::reachPowerDown,
         {{"Power-Down in", 8, 110, IN_BOX},
          {"255 Seconds", 8, 110, IN_BOX},
          {"Push in Power Switch", 8, 110, IN_BOX},
          {"to stop power-down", 8, 110, IN_BOX}}},
        {"ground maintenance notice",
         &StartupLines::reachMaintenanceNotice,
         {{"Entering", 8, 110, CENTRED}, {"Ground Maintenance Mode", 8, 110, CENTRED}}},
        {"simulator notice",
         &StartupLines::reachSimulatorNotice,
         {{"Entering Simulator Mode", 8, 110, CENTRED},
          {"ENTER to continue", 8, 110, CENTRED},
          {"CLR to cancel", 8, 110, CENTRED}}},
    };
    for (const auto& sc : screens) {
        SCOPED_TRACE(sc.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE((this->*sc.reach)());
        expectWhole(sc.lines, sc.name);
    }
}

TEST_F(StartupLines, EveryLineOfTheSelfTestAndDatabasePagesStandsWhole)
{
    // Every step of the self-test as it runs, then the database stage before its status comes
    // ("Loading...") and with the database missing.
    start();
    advance(20000);
    for (int32_t i = 0; i < 40 && !startuView().lineValue[7][0]; ++i) {
        expectSelfTestWhole("self-test step " + std::to_string(startuView().step));
        runCdiDrained(2000);
    }
    ASSERT_STREQ(startuView().lineValue[7], "Loading...");
    expectSelfTestWhole("database loading");
    databaseStatus(0);
    advance(250);
    ASSERT_STREQ(startuView().messageLine, "DB Invalid - Press CLR");
    expectSelfTestWhole("database missing");

    // Every test skipped.
    TearDown();
    SetUp();
    start();
    advance(29000);
    key(KEY_STARTU_SKIP);
    ASSERT_EQ(startuView().linesDone, 7);
    expectSelfTestWhole("tests skipped");

    // The dates page of a database not yet effective: revisions and dates as wide as their
    // fields allow (a byte for a revision, a month or a day, 16 bits for a year), with database
    // B's cycle or without one. A cycle's title reaches past x 108, where its revision would
    // stand: the revision follows it after a blank.
    const DbDate widest = date(65535, 255, 255);
    const std::string dates = "255/255/65535";
    for (bool second : {true, false}) {
        SCOPED_TRACE(second ? "two cycles" : "one cycle");
        TearDown();
        SetUp();
        g_info.revisionA = g_info.revisionB = 255;
        g_info.firstStart = g_info.firstEnd = g_info.secondStart = g_info.secondEnd = widest;
        g_info.secondPresent = second ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(reachDatesPage());
        ASSERT_EQ(startuView().attention, 1);
        std::vector<PageLine> lines = {{"DB Effective Dates", 2, 22, AT_X},
                                       {"Database A:", 2, 12, AT_X},
                                       {"Rev 255", 2, after(12, "Database A: "), AT_X},
                                       {"Database B:", 2, 12, AT_X},
                                       {"Rev 255", 2, after(12, "Database B: "), AT_X},
                                       {"Starts: " + dates, 2, 17, AT_X},
                                       {"Ends:   " + dates, 2, 17, AT_X},
                                       {"DB Not Current - Press CLR", 2, 2, AT_X},
                                       {"* - Database Loaded", 2, 2, AT_X}};
        if (!second) lines.push_back({"Not Available", 2, 17, AT_X});
        expectWhole(lines, "dates page");
    }
}

TEST_F(StartupLines, EveryRegionNameStandsWholeOnAFullRegionsPage)
{
    const RegionNamesKept kept;
    // Sixteen names of 24 characters: the widest letter of the page's font, and the last one with
    // the letters that reach lowest.
    std::vector<PageLine> lines = {{"DB Regions", 1, 2, AT_X}};
    for (uint16_t i = 0; i < kDbRegionNameCount; ++i) {
        const std::string name = i + 1u < kDbRegionNameCount ? std::string(kDbRegionNameTextSize, 'W')
                                                              : std::string("Wgjpqy") + std::string(18, 'g');
        g_dbRegionNames[i].regionBit = static_cast<uint16_t>(1u << i);
        std::memcpy(g_dbRegionNames[i].name, name.data(), kDbRegionNameTextSize);
        g_dbRegionNames[i].name[kDbRegionNameTextSize] = '\0';
        lines.push_back({name, 1, 2, AT_X});
    }
    g_dbRegionMask = 0xFFFF;
    ASSERT_NO_FATAL_FAILURE(reachRegionsPage());
    expectWhole(lines, "regions page");
}

}  // namespace
