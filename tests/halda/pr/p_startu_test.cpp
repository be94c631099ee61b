#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "exec_fixture.h"
#include "hostclock.h"
#include "key_codes.h"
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
        start();
        databaseStatus(1);
        advance(21000);
        key(KEY_STARTU_SKIP);
        ASSERT_EQ(startuView().datesShown, 1);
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
    const auto saveNames = std::vector<DbRegionName>(g_dbRegionNames, g_dbRegionNames + kDbRegionNameCount);
    const uint16_t saveMask = g_dbRegionMask;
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
        start();
        databaseStatus(1);
        advance(21000);
        key(KEY_STARTU_SKIP);
        advance(10000);
        ASSERT_EQ(startuView().regionsShown, 1);
        const int32_t lh = startuView().lineHeight;
        EXPECT_TRUE(rowsHaveColour(lh, 2 * lh - 1, 7)) << "Americas";
        EXPECT_TRUE(rowsHaveColour(2 * lh, 3 * lh - 1, 7)) << "Pacific";
        EXPECT_TRUE(rowsHaveColour(3 * lh, 4 * lh - 1, 7)) << "the unterminated name";
        EXPECT_FALSE(rowsHaveColour(4 * lh, 5 * lh - 1, 7)) << "three regions listed";
        key(c.key);
        EXPECT_EQ(startuView().state, 4);
        EXPECT_EQ(systemReadyKey(), c.expected);
    }
    std::memcpy(g_dbRegionNames, saveNames.data(), sizeof g_dbRegionNames);
    g_dbRegionMask = saveMask;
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

}  // namespace
