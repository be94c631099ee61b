// The system setup page with its process on the test thread: the start before and after the
// database status, the configuration rows as the pilot edits them with the knobs (units,
// altimeter setting, variation and message 27, fuel, squawk, owner's name), what is stored in the
// settings items and kept across a power cycle, and the rules of the rows (fuel factors, squawk
// digits, cursor movement).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "altimeter.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "E2Prom.h"
#include "e2_ids.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "navrecords.h"
#include "p_msg.h"
#include "p_sys.h"
#include "sig_ids.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// The text of the row's value as the page formats it, including unit and trailing blanks, so
// expected strings must contain those too.
std::string valueText(int32_t row)
{
    char text[96];
    sysRowValueText(sysRow(row), text, sizeof text);
    return text;
}

// The factor turns US gallons into the shown unit: 50 gallons of type 1 in unit 3 are 50 * 6.71 =
// 335.5 pounds. The weight units depend on the fuel type, and kilograms are the pounds factor
// times 0.45359237. A type or unit past its list gives 0, so a caller that divides by the factor
// has to exclude that case.
TEST(SysRules, FuelFactorsFollowTheTypeAndTheUnit)
{
    struct Case {
        uint8_t type, unit;
        double factor;
    } cases[] = {
        {0, 0, 1.0},         {1, 0, 1.0},       {0, 1, 0.8326738}, {2, 2, 3.785411784},
        {0, 3, 5.8},         {1, 3, 6.71},      {2, 3, 6.5},       {1, 4, 6.71 * 0.45359237},
        {3, 0, 0.0},         {0, 5, 0.0},       {255, 255, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(sysFuelFactor(c.type, c.unit), c.factor) << "type " << int(c.type) << " unit " << int(c.unit);
}

// The code is a plain number whose octal digits are the squawk, most significant first: 640 = 1 *
// 512 + 2 * 64 is 1200. A negative code gives four zeros.
TEST(SysRules, SquawkDigitsAreTheFourOctalDigits)
{
    struct Case {
        int16_t code;
        int32_t d[4];
    } cases[] = {
        {640, {1, 2, 0, 0}}, {0, {0, 0, 0, 0}}, {07777, {7, 7, 7, 7}}, {04321, {4, 3, 2, 1}}, {-5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int32_t d[4];
        sysSquawkDigits(c.code, d);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], c.d[i]) << c.code << " digit " << i;
    }
}

// Up to row 6 the list stays at the top. From there the first row is row - 6, so row 10 gives 4,
// until it stops at 8 from row 14 on. The table needs an entry for each row up to kSysLastRow, or
// the loop would read past its end.
TEST(SysRules, TheFirstShownRowFollowsTheCursorAndNeverPassesEight)
{
    const int32_t expected[21] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 8, 8};
    for (int32_t row = 0; row <= kSysLastRow; ++row) EXPECT_EQ(sysFirstShownRow(row), expected[row]) << row;
}

// The page on the test thread, started on a memory backing that `stored` may fill first.
class SysPage : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        actAsTask(TASK_SYS);
    }

    // Starts the process and, unless told otherwise, reports a valid database with both status
    // signals in the order the page waits for them. With false the page is left waiting for the
    // first one.
    void start(bool database = true)
    {
        run({&sysProc});
        if (!database) return;
        send(TASK_SYS, SIG_SYS_DB_STATUS, {1, 0, 0, 0});
        send(TASK_SYS, SIG_SYS_DB_STATUS_B, {1, 0, 0, 0});
        settle();
    }
    // Item 50 as stored before the start, from the store's default.
    void storeMode(void (*change)(SysModeData&))
    {
        // Starting from the default means that only the fields changed by the callback differ from
        // a normal start. The callback is a plain function pointer, so a lambda passed here cannot
        // capture anything.
        SysModeData m{};
        ASSERT_TRUE(E2PromStoreDefault(E2_SYSMODE, reinterpret_cast<uint8_t*>(&m)));
        change(m);
        std::vector<uint8_t> bytes(sizeof m);
        std::memcpy(bytes.data(), &m, sizeof m);
        backing.setItem(E2_SYSMODE, bytes);
        // Makes the store start from the changed backing. This has to happen before the page
        // process runs, which loads its settings when it starts.
        powerOnStore(&backing);
    }
    // Throws away what the key caused in TASK_KEY's queue. A test that looks at the soft keys must
    // call pageKey itself.
    void key(uint8_t code)
    {
        pageKey(TASK_SYS, code);
        drain(TASK_KEY);
    }
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) key(c);
    }
    // Expects the page to be hidden: the first key shows it on its last sub-page, the second
    // selects the configuration.
    void openCnfg()
    {
        key(KEY_PAGE_SYS);
        key(KEY_SYS_CNFG);
    }
    // The cursor to `row` with the outer knob, outside editing.
    void cursorTo(int32_t row)
    {
        // Turns in one direction only and relies on the wrap to reach rows above. The limit of 30
        // is more than one full round of the 21 rows, so a row the cursor skips ends in the failed
        // ASSERT instead of an endless loop.
        for (int i = 0; i < 30 && sysView().row != row; ++i) key(KEY_OUTER_RIGHT);
        ASSERT_EQ(sysView().row, row);
    }
    // Edits `row`: cursor there, CRSR, the keys, CRSR.
    void edit(int32_t row, std::initializer_list<uint8_t> codes)
    {
        // Must start outside editing, because CRSR toggles it. The owner line cannot be edited
        // this way, since CRSR does nothing there.
        cursorTo(row);
        key(KEY_CRSR);
        keys(codes);
        key(KEY_CRSR);
    }
    // Power cycle: the deferred items are stored, the store and the page start again (with the
    // database).
    void powerCycle()
    {
        // Comes first because deferred items reach the backing only here; starting the store again
        // without it would lose the edits under test.
        E2PromStore();
        powerOnStore(&backing);
        ASSERT_EQ(InitCommonData(), 1);
        // The process begins again and has to be waiting for the first status before the two
        // signals are sent. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, as the ASSERT
        // above leaves only the helper.
        g2pInit(sysProc);
        settle();
        send(TASK_SYS, SIG_SYS_DB_STATUS, {1, 0, 0, 0});
        send(TASK_SYS, SIG_SYS_DB_STATUS_B, {1, 0, 0, 0});
        settle();
    }
    // Reads the store's item and not the page's own copy in sysView().mode, which shows whether an
    // edit was passed on to the store.
    SysModeData storedMode()
    {
        SysModeData m{};
        E2PromRead(&m, E2_SYSMODE);
        return m;
    }
    // Message 27's posts sent since the last call: {action, line 1}.
    std::vector<std::pair<int, std::string>> magvarPosts(uint8_t* alert = nullptr)
    {
        // The whole queue of TASK_MSG is emptied and other messages are dropped, so a call that
        // ignores the result serves to discard earlier posts. If alert is given it receives the
        // alert kind of the last matching post and stays untouched when there is none.
        std::vector<std::pair<int, std::string>> out;
        for (const Sent& s : drain(TASK_MSG)) {
            if (s.signal != SIG_POST_MESSAGE || s.payload.at(0) != MSG_MANUAL_MAGVAR) continue;
            if (alert) *alert = s.payload.at(1);
            out.emplace_back(s.payload.at(2), std::string(reinterpret_cast<const char*>(s.payload.data() + 3)));
        }
        return out;
    }
};

TEST_F(SysPage, TheSysKeyBeforeTheDatabaseStatusReturnsTheFocusToTheMap)
{
    start(false);
    EXPECT_EQ(sysView().state, SYS_WAIT_DB);
    // Removes what the start itself sent, so that the single message expected below can only come
    // from the key.
    drain(TASK_UI_MAI);
    key(KEY_PAGE_SYS);
    auto sent = drain(TASK_UI_MAI);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(sent[0].payload.at(0), 15);
    EXPECT_EQ(sysView().state, SYS_WAIT_DB);

    send(TASK_SYS, SIG_SYS_DB_STATUS, {1, 0, 0, 0});
    settle();
    EXPECT_EQ(sysView().state, SYS_WAIT_DB_SECOND);
    key(KEY_PAGE_SYS);
    EXPECT_TRUE(drain(TASK_UI_MAI).empty()) << "waiting for the second status the key is ignored";
    EXPECT_EQ(sysView().state, SYS_WAIT_DB_SECOND);

    send(TASK_SYS, SIG_SYS_DB_STATUS_B, {1, 0, 0, 0});
    settle();
    EXPECT_EQ(sysView().state, SYS_HIDDEN);
    // Set once both statuses have arrived; message 27 is then posted with a tone.
    EXPECT_EQ(sysView().magvarAlert, 1);
    key(KEY_PAGE_SYS);
    EXPECT_EQ(sysView().state, SYS_SHOWN);
    EXPECT_EQ(sysView().subPage, SYS_PAGE_GPS) << "first on GPS";
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    key(KEY_INFO);
    EXPECT_EQ(sysView().state, SYS_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    sent = drain(TASK_UI_MAI);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().signal, SIG_RETURN_FOCUS);
    // The payload tells the two cases apart: 15 when the page could not open yet, 14 when an open
    // page is closed. Closing may send other messages too, so only the last one is compared.
    EXPECT_EQ(sent.back().payload.at(0), 14);
}

TEST_F(SysPage, TheSoftKeysMarkTheSubPageShownAndOfferTempOnlyInServiceMode)
{
    start();
    // Sent with pageKey because key() would throw the soft key messages away.
    pageKey(TASK_SYS, KEY_PAGE_SYS);
    auto sent = drain(TASK_KEY);
    std::vector<std::pair<int, int>> softkeys;   // code, state
    for (const Sent& s : sent)
        if (s.signal == SIG_SOFTKEY) softkeys.emplace_back(s.payload.at(1), s.payload.at(2));
    // The comparison covers the order and the number of keys, so an extra Temp key outside service
    // mode would fail here as well.
    EXPECT_EQ(softkeys, (std::vector<std::pair<int, int>>{{KEY_SYS_GPS, 1}, {KEY_SYS_VERS, 0}, {KEY_SYS_CNFG, 0}}));
    pageKey(TASK_SYS, KEY_SYS_VERS);
    softkeys.clear();
    for (const Sent& s : drain(TASK_KEY))
        if (s.signal == SIG_SOFTKEY) softkeys.emplace_back(s.payload.at(1), s.payload.at(2));
    EXPECT_EQ(softkeys, (std::vector<std::pair<int, int>>{{KEY_SYS_GPS, 0}, {KEY_SYS_VERS, 1}, {KEY_SYS_CNFG, 0}}));
    // A page key hides the page; it reopens on the sub-page it showed last.
    key(KEY_PAGE_FPL);
    EXPECT_EQ(sysView().state, SYS_HIDDEN);
    key(KEY_PAGE_SYS);
    EXPECT_EQ(sysView().subPage, SYS_PAGE_VERS);
}

TEST_F(SysPage, InchesToMillibarShows1013AndTheMillibarRange)
{
    start();
    openCnfg();
    EXPECT_EQ(valueText(SYS_ROW_BARO), "29.92 in ");
    EXPECT_EQ(sysView().row, SYS_ROW_PRESSURE) << "the cursor starts on Pressure";
    edit(SYS_ROW_PRESSURE, {KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_PRESSURE), "mB");
    // 29.92 inHg is about 1013.2 hPa, and the row shows the whole part.
    EXPECT_EQ(valueText(SYS_ROW_BARO), "1013 mB");
    EXPECT_FLOAT_EQ(sysRow(SYS_ROW_BARO).minimum, 914.0f);
    EXPECT_FLOAT_EQ(sysRow(SYS_ROW_BARO).maximum, 1117.0f);
    EXPECT_FLOAT_EQ(sysView().mode.baro, 29.92f) << "the unit switch leaves the setting";
    EXPECT_EQ(storedMode().pressure_units, 1);
    // In millibar the inner knob steps whole millibar, clamped to the range.
    edit(SYS_ROW_BARO, {KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_BARO), "1024 mB");
    EXPECT_NEAR(sysView().mode.baro, 1024.2 / kHpaPerInHg, 1e-3);
    // Eleven fast turns would add 110 and end at 1134.2, so the value stops at the maximum of
    // 1117.
    edit(SYS_ROW_BARO, {KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST,
                        KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST,
                        KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST});
    EXPECT_EQ(valueText(SYS_ROW_BARO), "1117 mB");
    EXPECT_NEAR(sysView().mode.baro, 1117.0 / kHpaPerInHg, 1e-4);
}

// A whole hPa accepted in the message page's altimeter box reaches this page in inHg, kept as a
// float; here it shows as the same whole hPa, as received and when the page is opened again and
// shows the row from the stored setting.
TEST_F(SysPage, AWholeHectopascalFromTheAltimeterBoxShowsAsSet)
{
    start();
    openCnfg();
    edit(SYS_ROW_PRESSURE, {KEY_INNER_RIGHT});   // mB
    // The page is hidden when each setting arrives, so the first comparison tests the update of a
    // hidden page and the second the rebuild on opening. The key at the end of the loop restores
    // this state for the next value.
    key(KEY_PAGE_FPL);
    // Every whole value is tried because the way through a float in inHg can end just below the
    // whole number, and cutting off the fraction would then show one hPa too few. Whether that
    // happens differs from value to value.
    for (int32_t hpa = kAltimeterLowestHpa; hpa <= kAltimeterHighestHpa; ++hpa) {
        std::vector<uint8_t> setting(4);
        writeLeFloat(setting.data(), msgAltimeterInHg(hpa, true));
        send(TASK_SYS, SIG_LOCAL_ALTIMETER, setting);
        settle();
        const std::string shown = std::to_string(hpa) + " mB";
        EXPECT_EQ(valueText(SYS_ROW_BARO), shown) << "as received";
        key(KEY_PAGE_SYS);
        ASSERT_EQ(sysView().subPage, SYS_PAGE_CNFG);
        EXPECT_EQ(valueText(SYS_ROW_BARO), shown) << "opened again";
        key(KEY_PAGE_FPL);
    }
}

// The knob stops at 914 mB, which is just below 27.00 inHg: the setting is the lowest one, kept
// across a power cycle (a setting outside 27.00-32.99 would come back as standard pressure).
TEST_F(SysPage, TheLowestMillibarSettingSurvivesAPowerCycle)
{
    start();
    openCnfg();
    edit(SYS_ROW_PRESSURE, {KEY_INNER_RIGHT});   // mB
    cursorTo(SYS_ROW_BARO);
    key(KEY_CRSR);
    // Eleven fast turns ask for 110 less than 1013.2, which is below the range, so the value stops
    // at 914.
    for (int i = 0; i < 11; ++i) key(KEY_INNER_LEFT_FAST);
    key(KEY_CRSR);
    EXPECT_EQ(valueText(SYS_ROW_BARO), "914 mB");
    // 914 hPa is about 26.99 inHg, so the setting is raised to 27.00. That is about 914.3 hPa and
    // still shows as 914.
    EXPECT_FLOAT_EQ(sysView().mode.baro, 27.0f);

    key(KEY_PAGE_FPL);
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    EXPECT_FLOAT_EQ(sysView().mode.baro, 27.0f);
    EXPECT_EQ(valueText(SYS_ROW_BARO), "914 mB");
}

TEST_F(SysPage, AnAltimeterSettingSentIsStoredInTheShownUnit)
{
    start();
    // The payload is a little-endian float in inHg. The page has not been opened, so a setting
    // must reach the page's copy, the store and the row while hidden.
    send(TASK_SYS, SIG_SET_BARO, [] {
        std::vector<uint8_t> p(4);
        writeLeFloat(p.data(), 30.12f);
        return p;
    }());
    settle();
    EXPECT_FLOAT_EQ(sysView().mode.baro, 30.12f);
    EXPECT_FLOAT_EQ(storedMode().baro, 30.12f);
    EXPECT_EQ(valueText(SYS_ROW_BARO), "30.12 in ");
}

// An external altimeter setting (sources 1 to 3) is followed every second and greys the line;
// when the unit's own setting (source 4) is in use again it continues from the last external one.
TEST_F(SysPage, AnExternalAltimeterSettingIsFollowedAndTheOwnSettingContinuesFromIt)
{
    // Static, because its address is registered and must not dangle when the test body ends. The
    // initializer runs only once, hence the separate reset on the next line.
    static AltitudeData alt{};
    alt = AltitudeData{};
    alt.baroSource = 2;
    alt.altimeterSetting = 30.05f;
    ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &alt, &alt, sizeof alt, 0), 1);
    UpdateCommonData(CDTS_ALTITUDE);
    start();
    openCnfg();
    // The page looks at the altitude block once a second, so a change shows only after this much
    // time.
    advance(1000);
    EXPECT_FLOAT_EQ(sysView().mode.baro, 30.05f);
    EXPECT_EQ(valueText(SYS_ROW_BARO), "30.05 in ");
    EXPECT_EQ(sysRow(SYS_ROW_BARO).editable, 0);
    // One step left of Pressure is the altimeter row. As it cannot be edited, the cursor wraps on
    // to the squawk line.
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(sysView().row, SYS_ROW_SQUAWK1) << "the grey line cannot take the cursor";
    alt.altimeterSetting = 29.80f;
    UpdateCommonData(CDTS_ALTITUDE);
    advance(1000);
    EXPECT_EQ(valueText(SYS_ROW_BARO), "29.80 in ");
    alt.baroSource = 4;
    alt.altimeterSetting = 29.92f;   // the altitude process's own figure, not yet the page's
    UpdateCommonData(CDTS_ALTITUDE);
    advance(1000);
    EXPECT_EQ(sysRow(SYS_ROW_BARO).editable, 1);
    // Still the last external value: the 29.92 published together with source 4 is not taken over.
    EXPECT_FLOAT_EQ(sysView().mode.baro, 29.80f);
    // One slow step in inches is 0.01, so 29.80 becomes 29.81.
    edit(SYS_ROW_BARO, {KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_BARO), "29.81 in ");
}

TEST_F(SysPage, TheDefaultSquawkShowsOneTwoZeroZeroOnOneLine)
{
    start();
    openCnfg();
    EXPECT_EQ(sysView().mode.vfr_squawk, 640);
    // Each digit is a row of its own; the blanks between them are added here.
    EXPECT_EQ(valueText(SYS_ROW_SQUAWK1) + " " + valueText(SYS_ROW_SQUAWK2) + " " + valueText(SYS_ROW_SQUAWK3) + " " +
                  valueText(SYS_ROW_SQUAWK4),
              "1 2 0 0");
    // Editing visits each digit; the code is stored as octal digits.
    cursorTo(SYS_ROW_SQUAWK1);
    // CRSR starts editing on digit 1, and two outer steps lead to digit 3, which goes from 0 to 1.
    // One more leads to digit 4, where turning left at 0 changes nothing. Octal 1210 is 648 as a
    // plain number.
    keys({KEY_CRSR, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_INNER_LEFT});
    EXPECT_EQ(sysView().row, SYS_ROW_SQUAWK4);
    key(KEY_CRSR);
    EXPECT_EQ(sysView().mode.vfr_squawk, 01210) << "1 2 1 0, digit 4 clamped at 0";
    EXPECT_EQ(storedMode().vfr_squawk, 01210);
}

TEST_F(SysPage, FiftyGallonsOfJetAShow335PoundsAndSurviveAPowerCycle)
{
    start();
    openCnfg();
    edit(SYS_ROW_FUEL_TYPE, {KEY_INNER_RIGHT});   // Jet A
    // Five fast turns of ten gallons each.
    edit(SYS_ROW_FUEL_FULL, {KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST,
                             KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST});
    EXPECT_EQ(valueText(SYS_ROW_FUEL_FULL), "50 USG");
    edit(SYS_ROW_FUEL_UNITS, {KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT});   // LBS
    EXPECT_EQ(valueText(SYS_ROW_FUEL_UNITS), "LBS");
    // 50 * 6.71 = 335.5, shown without its fraction.
    EXPECT_EQ(valueText(SYS_ROW_FUEL_FULL), "335 LBS");
    EXPECT_EQ(valueText(SYS_ROW_FUEL_RESERVE), "0 LBS");
    EXPECT_EQ(sysView().mode.fuel_full, 50.0f) << "a unit switch changes only the shown value";
    // Round the units and back: the stored gallons do not wear down.
    edit(SYS_ROW_FUEL_UNITS, {KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT});
    EXPECT_EQ(sysView().mode.fuel_full, 50.0f);
    // A fraction of a gallon is kept: 336 pounds is 50.07... gallons.
    edit(SYS_ROW_FUEL_FULL, {KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_FUEL_FULL), "336 LBS");
    const float gallons = sysView().mode.fuel_full;
    // The step is added to the unrounded 335.5 and not to the shown 335, so 336.5 pounds are
    // stored, about 50.15 gallons.
    EXPECT_NEAR(gallons, 336.5 / 6.71, 1e-4);

    key(KEY_PAGE_FPL);
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    // Compared exactly, because the float has to come back from the store unchanged.
    EXPECT_EQ(sysView().mode.fuel_full, gallons);
    EXPECT_EQ(sysView().mode.fuel_type, 1);
    EXPECT_EQ(sysView().mode.fuel_units, 3);
    EXPECT_EQ(valueText(SYS_ROW_FUEL_FULL), "336 LBS");
}

TEST_F(SysPage, AManualVariationOfFiveWestRaisesMessage27WithEachStep)
{
    start();
    openCnfg();
    EXPECT_EQ(sysView().mode.manual_magvar, 1) << "the store's default is AUTO";
    EXPECT_EQ(valueText(SYS_ROW_MAGVAR), "-- &") << "AUTO without GPS data";
    EXPECT_EQ(sysRow(SYS_ROW_MAGVAR).editable, 0);
    magvarPosts();
    edit(SYS_ROW_MAGVAR_MODE, {KEY_INNER_LEFT});   // MANUAL
    EXPECT_EQ(valueText(SYS_ROW_MAGVAR_MODE), "MANUAL");
    // Drops the posts caused by the switch to MANUAL, so that those read below belong to the
    // variation itself.
    magvarPosts();
    // A start value that shows whether magvarPosts found a post and filled in the alert kind.
    uint8_t alert = 255;
    edit(SYS_ROW_MAGVAR, {KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_MAGVAR), "5 & W");
    // West is positive, so turning right goes west.
    EXPECT_EQ(sysView().mode.magvar, 5);
    auto posts = magvarPosts(&alert);
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), (std::pair<int, std::string>{MSG_ACTION_RAISE, "5 & W"}));
    EXPECT_EQ(alert, MSG_ALERT_TONE) << "after the second database status";

    cursorTo(SYS_ROW_MAGVAR);
    key(KEY_CRSR);
    std::vector<std::string> shown;
    for (int i = 0; i < 6; ++i) {
        key(KEY_INNER_LEFT);
        shown.push_back(valueText(SYS_ROW_MAGVAR));
        posts = magvarPosts();
        ASSERT_EQ(posts.size(), 1u) << "each step raises message 27 again";
        EXPECT_EQ(posts[0].second, shown.back());
    }
    // Zero is shown with W, and E appears only for negative values; 1 degree east is stored as -1.
    EXPECT_EQ(shown, (std::vector<std::string>{"4 & W", "3 & W", "2 & W", "1 & W", "0 & W", "1 & E"}));
    EXPECT_EQ(sysView().mode.magvar, -1);
    key(KEY_CRSR);
    edit(SYS_ROW_MAGVAR_MODE, {KEY_INNER_RIGHT});   // AUTO clears it
    posts = magvarPosts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().first, MSG_ACTION_CLEAR);
}

TEST_F(SysPage, WithoutADatabaseTheVariationIsForcedToZeroAndNothingIsPosted)
{
    // A manual variation of 7 would normally raise message 27 at the start, which makes the
    // silence below meaningful.
    storeMode([](SysModeData& m) {
        m.manual_magvar = 0;
        m.magvar = 7;
    });
    // start() cannot be used here, since it reports a valid database.
    run({&sysProc});
    send(TASK_SYS, SIG_SYS_DB_STATUS, {0, 0, 0, 0});
    send(TASK_SYS, SIG_SYS_DB_STATUS_B, {0, 0, 0, 0});
    settle();
    EXPECT_EQ(sysView().mode.magvar, 0);
    EXPECT_TRUE(magvarPosts().empty());
}

TEST_F(SysPage, TheCursorWrapsAndSkipsReadOnlyRowsAndSquawkDigitsOutsideEditing)
{
    start();
    openCnfg();
    // AUTO variation: row 3 is read-only; AUTO brightness: Min Bright editable.
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(sysView().row, SYS_ROW_BARO);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(sysView().row, SYS_ROW_SQUAWK1) << "from row 0 to the squawk line, past its digits 2 to 4";
    // The first squawk digit is row 17. Row - 6 would be 11, and the limit makes it 8.
    EXPECT_EQ(sysView().firstRow, 8);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(sysView().row, SYS_ROW_BARO) << "from the squawk line to row 0";
    EXPECT_EQ(sysView().firstRow, 0);
    keys({KEY_OUTER_RIGHT, KEY_OUTER_RIGHT});
    EXPECT_EQ(sysView().row, SYS_ROW_MAGVAR_MODE);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(sysView().row, SYS_ROW_DISTANCE) << "Currently is read-only with AUTO";
    // MANUAL brightness greys Min Bright and the cursor passes it.
    edit(SYS_ROW_BRIGHTNESS, {KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_BRIGHTNESS), "MANUAL");
    EXPECT_EQ(sysRow(SYS_ROW_MIN_BRIGHT).editable, 0);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(sysView().row, SYS_ROW_MSG_TONE);
    // While editing the outer knob visits every digit and wraps from row 20 to row 0.
    cursorTo(SYS_ROW_SQUAWK1);
    // In editing a fast turn of the outer knob moves one row like a slow one, so these three turns
    // go from digit 1 to digit 4.
    keys({KEY_CRSR, KEY_OUTER_RIGHT_FAST, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT});
    EXPECT_EQ(sysView().row, SYS_ROW_SQUAWK4);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(sysView().row, SYS_ROW_BARO);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(sysView().row, SYS_ROW_SQUAWK4);
    // Still in editing, 40 steps go round the 21 rows at least once, so the two rules are checked
    // on each row the cursor can reach.
    for (int i = 0; i < 40; ++i) {
        key(KEY_OUTER_RIGHT);
        EXPECT_LE(sysView().firstRow, 8);
        EXPECT_TRUE(sysRow(sysView().row).editable) << sysView().row;
    }
}

TEST_F(SysPage, TheOwnersNameIsEditedInItsBoxAndStoredOnEnter)
{
    start();
    openCnfg();
    cursorTo(SYS_ROW_OWNER);
    key(KEY_CRSR);
    EXPECT_EQ(sysView().editing, 0) << "CRSR on the owner line does nothing";
    key(KEY_ENTER);
    EXPECT_EQ(sysView().ownerEditing, 1);
    // The box is recognised by its colour in the drawn context, and the same check after ENT shows
    // that it is gone.
    EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_SHARED), 19)) << "the owner box";
    // From a blank, one step right gives A and one step left gives 9, so the characters form a
    // ring. The keys set A, move on, step back once to 9, move on and step back twice to 8.
    keys({KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_INNER_LEFT, KEY_OUTER_RIGHT, KEY_INNER_LEFT, KEY_INNER_LEFT});
    EXPECT_EQ(std::string(sysView().owner, 3), "A98");
    std::vector<uint8_t> stored(kOwnerNameSize);
    E2PromRead(stored.data(), E2_OWNERS_NAME);
    EXPECT_NE(std::string(stored.begin(), stored.begin() + 3), "A98") << "nothing stored before ENT";
    // The name has 40 characters. 45 steps would run past the end, so the cursor stops at index 39
    // and does not wrap.
    for (int i = 0; i < 45; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(sysView().ownerCursor, 39);
    key(KEY_INNER_RIGHT);
    key(KEY_ENTER);
    EXPECT_EQ(sysView().ownerEditing, 0);
    EXPECT_FALSE(contextHasColour(gfxGetContext(CTX_SHARED), 19));
    E2PromRead(stored.data(), E2_OWNERS_NAME);
    // Three characters, 36 blanks and the final A fill all 40 places: the name is stored at full
    // length, padded with blanks.
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "A98" + std::string(36, ' ') + "A");
    key(KEY_ENTER);
    key(KEY_CLR);
    // CLR blanks the whole name, not just the character under the cursor.
    EXPECT_EQ(std::string(sysView().owner), std::string(40, ' '));
    EXPECT_EQ(sysView().ownerCursor, 0);
}

TEST_F(SysPage, StoredOptionsOutsideTheirListsLoadAsTheDefaults)
{
    // Every field gets a value outside its list or range. The squawk 8000 is above octal 7777,
    // which is 4095, so the default 1200 returns and its first digit is 1.
    storeMode([](SysModeData& m) {
        m.msg_tone = 7;
        m.fd_enable_airspacealerts = 5;
        m.distance_units = 9;
        m.altitude_units = 2;
        m.fuel_units = 200;
        m.brightness = 3;
        m.ship_icon = 4;
        m.manual_magvar = 2;
        m.vfr_squawk = 8000;
        m.min_bright = -1.0f;
    });
    start();
    openCnfg();
    struct Case {
        int32_t row;
        const char* text;
    } cases[] = {
        {SYS_ROW_MSG_TONE, "ON"},   {SYS_ROW_AIRSPACE, "OFF"},  {SYS_ROW_DISTANCE, "NM"},
        {SYS_ROW_ALTITUDE, "FEET"}, {SYS_ROW_FUEL_UNITS, "USG"}, {SYS_ROW_BRIGHTNESS, "AUTO"},
        {SYS_ROW_SHIP, "SINGLE"},   {SYS_ROW_MAGVAR_MODE, "AUTO"}, {SYS_ROW_SQUAWK1, "1"},
        {SYS_ROW_MIN_BRIGHT, "1.00 FL"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueText(c.row), c.text) << sysRow(c.row).label;
    // The loaded setting itself is corrected and not only its text, so other users of the value do
    // not see the 5.
    EXPECT_EQ(sysView().mode.fd_enable_airspacealerts, 0);
}

TEST_F(SysPage, MinimumBrightnessKeepsItsFraction)
{
    start();
    openCnfg();
    // One step is 0.1 FL, so three steps from the default of 1.0 give 1.3. The stored value is
    // compared with a tolerance because 0.1 has no exact float.
    edit(SYS_ROW_MIN_BRIGHT, {KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT});
    EXPECT_EQ(valueText(SYS_ROW_MIN_BRIGHT), "1.30 FL");
    EXPECT_NEAR(storedMode().min_bright, 1.3f, 1e-5);
}

}  // namespace
