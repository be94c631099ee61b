// The COM page process on the test thread: its start, knob tuning, the exchange, the emergency
// frequency, the weather list, tuning requests from other pages, the volume pop-up, simulator mode
// decided whatever the start order, the supervision of a simulated radio behind the port, the
// side menu beside the page's windows, and every key on every screen answered.
#include "p_com.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "com_page.h"
#include "ctx_ids.h"
#include "e2_ids.h"
#include "gfx.h"
#include "key_codes.h"
#include "file.h"
#include "le_bytes.h"
#include "p_ui_mai.h"
#include "user_channels.h"
#include "msg.h"
#include "sig_ids.h"
#include "sim_radio.h"
#include "sysmode.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

class ComPageTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};
    TempDataDir drive_;

    void SetUp() override
    {
        UiProcessTest::SetUp();
        actAsTask(TASK_COM);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
    }
    void publishGps(int32_t source, int16_t longitude = 122)
    {
        gps.fixValid = 1;
        gps.source = source;
        gps.longitudeDegrees = longitude;
        UpdateCommonData(CDTS_GPS);
    }
    // The page started in simulator mode (the host's way), then focused with COM.
    void startSimulated()
    {
        publishGps(POSITION_SOURCE_SIMULATOR);
        run({&comProc});
        advance(300);
        ASSERT_EQ(comPage().simulatorMode, 1);
    }
    void focus()
    {
        pageKey(TASK_COM, KEY_COM);
        ASSERT_EQ(comProc.state, COM_FOCUSED);
    }
    // The page started with its files, focused, and "Save Channel" open (ENTER, then the side menu's
    // last line).
    void openSaveChannel()
    {
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(startSimulated());
        ASSERT_NO_FATAL_FAILURE(focus());
        pageKey(TASK_COM, KEY_ENTER);
        pageKey(TASK_COM, KEY_LINE5);
        ASSERT_EQ(comPage().saveShown, 1);
    }
    void tune(const char* text, int32_t asActive)
    {
        std::vector<uint8_t> payload(46, 0);
        std::memcpy(payload.data(), text, std::strlen(text));
        writeLeS32(payload.data() + 42, asActive);
        send(TASK_COM, SIG_TUNE_FREQUENCY, payload, makePid(TASK_NRST, 1));
        settle();
    }
    // The pilot messages posted since the last call: (number, action).
    std::vector<std::pair<int, int>> messages()
    {
        std::vector<std::pair<int, int>> out;
        for (const Sent& s : drain(TASK_MSG))
            if (s.signal == SIG_POST_MESSAGE) out.emplace_back(s.payload[0], s.payload[2]);
        return out;
    }
    // Time passing with the shared records ageing as the "Timer" task ages them (every 100 ms).
    void age(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            AgeCommonData();
            advance(100);
        }
    }
    static uint16_t code(int32_t hz) { return ComMsgEncodeChannel(static_cast<uint32_t>(hz)); }
    // The page's user list emptied, then `count` channels "CHAN" on frequencies of their own.
    static void fillUserList(int32_t count)
    {
        comPage().userList = UserChannelList{};
        char freq[16];
        for (int32_t i = 0; i < count; ++i) {
            std::snprintf(freq, sizeof freq, "%d.%03d", 118 + i % 19, i / 19 * 25);
            ASSERT_TRUE(userChannelStore(comPage().userList, USER_CHANNELS_COM, i, i + 1, "CHAN", freq));
        }
    }
};

TEST_F(ComPageTest, FirstStartShows118000And118100)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    EXPECT_EQ(comPage().activeHz, 118000000);
    EXPECT_EQ(comPage().standbyHz, 118100000);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_COM)));
    EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_COM), 7)) << "frequencies drawn in the text colour";
}

TEST_F(ComPageTest, KnobsTuneTheStandbyWithBandWrap)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    struct Case {
        const char* name;
        int32_t standby;
        uint8_t key;
        int32_t expected;
    } cases[] = {
        // The rules' whole table is in com_rules_test; here the keys reach them through the page.
        {"136.975 outer right", 136975000, KEY_OUTER_RIGHT, 118975000},
        {"weather outer right", 162500000, KEY_OUTER_RIGHT, 127500000},
        {"121.975 inner right", 121975000, KEY_INNER_RIGHT, 121000000},
    };
    for (const Case& c : cases) {
        comPage().standbyHz = c.standby;
        pageKey(TASK_COM, c.key);
        EXPECT_EQ(comPage().standbyHz, c.expected) << c.name;
        EXPECT_EQ(comPage().activeHz, 118000000) << c.name;
    }
}

TEST_F(ComPageTest, FlipExchangesAndLeadsTheRecentList)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    comPage().standbyHz = 124000000;
    comPage().monitor = 1;
    pageKey(TASK_COM, KEY_FLIP);
    EXPECT_EQ(comPage().activeHz, 124000000);
    EXPECT_EQ(comPage().standbyHz, 118000000);
    EXPECT_EQ(comPage().monitor, 0);
    EXPECT_EQ(comPage().recent[0], code(124000000));
    EXPECT_EQ(comPage().recent[1], code(118000000));
    E2PromStore();
    const std::vector<uint8_t> stored = backing.item(E2_COM_RECENT);
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(readLe16(stored.data()), code(124000000)) << "kept for the next power-on";

    // Weather channels not allowed: no exchange into a weather channel.
    comPage().wxAllowed = 0;
    comPage().standbyHz = 162450000;
    pageKey(TASK_COM, KEY_FLIP);
    EXPECT_EQ(comPage().activeHz, 124000000);
}

TEST_F(ComPageTest, EmergencyGoesIntoStandbyOnly)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    pageKey(TASK_COM, KEY_COM_RCL);
    EXPECT_EQ(comPage().recallMenu, 1);
    EXPECT_EQ(comPage().recentShown, 1);
    EXPECT_EQ(menuLabels()[4], "Emrgncy");
    pageKey(TASK_COM, KEY_LINE5);
    EXPECT_EQ(comPage().standbyHz, 121500000);
    EXPECT_EQ(comPage().activeHz, 118000000);
    EXPECT_EQ(comPage().menuShown, 0);
    EXPECT_EQ(comPage().subPageShown, 0) << "the standby is the knobs' target again";
    EXPECT_EQ(comProc.state, COM_FOCUSED);
}

TEST_F(ComPageTest, RecentListSelectionGoesToStandby)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    pageKey(TASK_COM, KEY_COM_RCL);
    for (int i = 0; i < 3; ++i) pageKey(TASK_COM, KEY_OUTER_RIGHT);
    EXPECT_EQ(comPage().recentIndex, 4);
    pageKey(TASK_COM, KEY_COM_LOAD_STANDBY);
    EXPECT_EQ(comPage().standbyHz, 118300000) << "the fourth recent channel";
    EXPECT_EQ(comPage().recallMenu, 0);
}

TEST_F(ComPageTest, WeatherListSelectsByIndexAndStaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().wxAllowed = 1;
    ASSERT_NO_FATAL_FAILURE(focus());
    pageKey(TASK_COM, KEY_ENTER);
    EXPECT_EQ(menuLabels()[2], "Weather");
    pageKey(TASK_COM, KEY_LINE3);
    EXPECT_EQ(comPage().weatherShown, 1);
    pageKey(TASK_COM, KEY_OUTER_RIGHT);
    pageKey(TASK_COM, KEY_OUTER_RIGHT);
    EXPECT_EQ(comPage().weatherIndex, 3);
    const int32_t before = comPage().standbyHz;
    pageKey(TASK_COM, KEY_INNER_RIGHT);
    EXPECT_EQ(comPage().standbyHz, before) << "the inner knob does nothing over the weather list";
    pageKey(TASK_COM, KEY_COM_LOAD_ACTIVE);
    EXPECT_EQ(comPage().activeHz, 162450000);
    EXPECT_EQ(comPage().standbyHz, 118000000);
    EXPECT_EQ(comPage().weatherShown, 1);
    for (int i = 0; i < 6; ++i) pageKey(TASK_COM, KEY_OUTER_RIGHT);
    EXPECT_EQ(comPage().weatherIndex, 7);

    // Not allowed: the line is empty and does nothing.
    pageKey(TASK_COM, KEY_ENTER);   // the close routine
    comPage().wxAllowed = 0;
    pageKey(TASK_COM, KEY_ENTER);
    EXPECT_EQ(menuLabels()[2], "");
    pageKey(TASK_COM, KEY_LINE3);
    EXPECT_EQ(comPage().weatherShown, 0);
}

TEST_F(ComPageTest, TuningRequestsFromOtherPages)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().activeHz = 124000000;
    comPage().monitor = 1;
    tune("119.900", 1);
    EXPECT_EQ(comPage().activeHz, 119900000);
    EXPECT_EQ(comPage().standbyHz, 124000000);
    EXPECT_EQ(comPage().monitor, 0);
    EXPECT_EQ(comPage().recent[0], code(119900000));

    tune("123.450", 0);
    EXPECT_EQ(comPage().standbyHz, 123450000);
    EXPECT_EQ(comPage().activeHz, 119900000);

    comPage().wxAllowed = 0;
    tune("162.450", 1);
    EXPECT_EQ(comPage().activeHz, 162450000) << "a request is not refused for a weather channel";

    for (const char* bad : {"", "108.10", "12x.450", "118.013", "999.999"}) {
        tune(bad, 0);
        EXPECT_EQ(comPage().standbyHz, 119900000) << "'" << bad << "' tunes nothing";
    }
}

TEST_F(ComPageTest, VolumeKeysHoldTheLevelAndThePopupCloses)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    DisplayContext* popup = gfxGetContext(CTX_RADIO_ENTRY);
    comPage().comVolume = 250;
    pageKey(TASK_COM, KEY_RADIO_STAR);
    EXPECT_EQ(comPage().comVolume, 255);
    EXPECT_TRUE(gfxContextVisible(popup));
    comPage().comVolume = 5;
    pageKey(TASK_COM, KEY_RADIO_SLASH);
    EXPECT_EQ(comPage().comVolume, 0);
    advance(1400);
    EXPECT_TRUE(gfxContextVisible(popup)) << "1500 ms after the last key";
    advance(200);
    EXPECT_FALSE(gfxContextVisible(popup));
    advance(300);
    E2PromStore();
    EXPECT_EQ(backing.item(E2_AUDIO_LEVELS).at(1), 0) << "the level sync stores the volume";
}

TEST_F(ComPageTest, AudioPageDrivenByTheVorPage)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    drain(TASK_VOR);
    send(TASK_COM, SIG_COM_AUDIO_CONTROL, {1, 100});
    settle();
    EXPECT_EQ(comPage().audioShown, 1);
    EXPECT_EQ(comPage().openedByVor, 1);
    for (int i = 0; i < 3; ++i) send(TASK_COM, SIG_COM_AUDIO_CONTROL, {3, KEY_OUTER_RIGHT});
    send(TASK_COM, SIG_COM_AUDIO_CONTROL, {3, KEY_INNER_RIGHT});
    settle();
    EXPECT_EQ(comPage().selectedBar, 4);
    std::vector<int> levels;
    for (const Sent& s : drain(TASK_VOR))
        if (s.signal == SIG_VOR_AUDIO_LEVEL) levels.push_back(readLe16(s.payload.data()));
    EXPECT_EQ(levels, std::vector<int>{108});
    send(TASK_COM, SIG_COM_AUDIO_CONTROL, {2, 108});
    settle();
    EXPECT_EQ(comPage().audioShown, 0);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_COMMISC)));

    // A new level from the VOR page while its own window holds the shared area leaves it shown.
    gfxShowContext(gfxGetContext(CTX_COMMISC));
    send(TASK_COM, SIG_COM_AUDIO_CONTROL, {2, 110});
    settle();
    EXPECT_EQ(comPage().vorLevel, 110);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_COMMISC))) << "the VOR page's window stays";
}

// The GPS record comes only after the start-up has ended (or is stale when the page first looks):
// the page keeps asking and then runs in simulator mode, and never reports the radio lost.
TEST_F(ComPageTest, SimulatorModeIsFoundWhateverTheStartOrder)
{
    run({&comProc});
    advance(500);
    send(TASK_COM, SIG_SYSTEM_READY, {KEY_COM});
    settle();
    advance(3000);
    EXPECT_EQ(comPage().simulatorMode, 0);
    publishGps(POSITION_SOURCE_SIMULATOR);
    advance(300);
    EXPECT_EQ(comPage().simulatorMode, 1);
    advance(3000);
    for (const auto& m : messages()) EXPECT_NE(m.first, MSG_COM_RADIO_LOST) << "action " << m.second;
}

// With the engine as the source a radio behind the port is supervised: its frequencies are taken
// over, and when it falls silent message 16 is raised once, cleared when it answers again.
TEST_F(ComPageTest, ASilentRadioRaisesCommunicationsLost)
{
    SimRadio radio;
    ASSERT_TRUE(radio.install());
    NavCommInit();
    radio.editCom([](SimRadio::Com& c) {
        c.activeHz = 121300000;
        c.standbyHz = 119900000;
    });
    radio.sendReports();
    radio.pump();
    publishGps(POSITION_SOURCE_ENGINE);
    run({&comProc});
    send(TASK_COM, SIG_SYSTEM_READY, {KEY_COM});
    settle();
    for (int i = 0; i < 8; ++i) {
        radio.sendReports();
        radio.pump();
        publishGps(POSITION_SOURCE_ENGINE);
        age(200);
    }
    EXPECT_EQ(comPage().simulatorMode, 0);
    EXPECT_EQ(comPage().radioOnline, 1);
    EXPECT_EQ(comPage().activeHz, 121300000);
    EXPECT_EQ(comPage().standbyHz, 119900000);
    messages();

    radio.setSilent(true);
    age(2500);
    EXPECT_EQ(comPage().radioOnline, 0);
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_COM_RADIO_LOST, MSG_ACTION_RAISE}}));
    age(1000);
    EXPECT_TRUE(messages().empty()) << "raised once";

    radio.setSilent(false);
    radio.sendReports();
    radio.pump();
    age(300);
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_COM_RADIO_LOST, MSG_ACTION_CLEAR}}));
    NavCommPowerOff();
}

// "Save Channel": a name and a frequency entered with the knobs go into the user list (and its
// file); the list then tunes the channel.
TEST_F(ComPageTest, SaveChannelThenTuneItFromTheUserList)
{
    ASSERT_NO_FATAL_FAILURE(openSaveChannel());
    EXPECT_STREQ(comPage().saveName, "NEW   ");
    EXPECT_STREQ(comPage().saveFreq, "118.000");
    pageKey(TASK_COM, KEY_CLR);
    pageKey(TASK_COM, KEY_INNER_RIGHT);       // " " -> "A"
    pageKey(TASK_COM, KEY_OUTER_LEFT);        // to the last frequency field
    EXPECT_EQ(comPage().cursor, 12);
    pageKey(TASK_COM, KEY_INNER_RIGHT);       // 118.000 -> 118.025
    pageKey(TASK_COM, KEY_OUTER_LEFT);
    EXPECT_EQ(comPage().cursor, 11) << "10 is the dot's place, skipped only going on";
    pageKey(TASK_COM, KEY_ENTER);
    EXPECT_EQ(comPage().saveShown, 0);
    ASSERT_EQ(comPage().userList.count, 1);
    char name[kUserChannelNameChars + 1];
    char freq[kUserChannelFreqBytes];
    ASSERT_TRUE(ComUserListGet(comPage().userList, 0, name, freq));
    EXPECT_STREQ(name, "A     ");
    EXPECT_STREQ(freq, "118.025");
    UserChannelList stored{};
    EXPECT_EQ(userChannelListLoad(stored, USER_CHANNELS_COM), USER_CHANNELS_FROM_FILE) << "the list is written";
    EXPECT_EQ(stored.count, 1);

    pageKey(TASK_COM, KEY_COM_RCL);
    pageKey(TASK_COM, KEY_LINE4);
    EXPECT_EQ(comPage().userListShown, 1);
    pageKey(TASK_COM, KEY_COM_LOAD_ACTIVE);
    EXPECT_EQ(comPage().activeHz, 118025000);
    EXPECT_EQ(comPage().userListShown, 0);
}

// "Save Channel" shows where the knobs edit: the character under the cursor, and only that one, is
// drawn in a filled box (of the text colour) at every cursor position; at the last frequency field
// the last character is boxed too.
TEST_F(ComPageTest, SaveChannelBoxesTheCharacterUnderTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(openSaveChannel());
    const DisplayContext* area = gfxGetContext(CTX_COMMISC);
    TextStyle style{5, 7, kTextMissingAsZero, 0, 0};   // the entry's font; a blank as wide as a "0"
    struct Cell {
        int32_t cursor, x;
        char c;   // of "NEW   " and "118.000"
    };
    const Cell cells[] = {
        {1, 6, 'N'},   {2, 16, 'E'},  {3, 26, 'W'},  {4, 36, ' '},  {5, 46, ' '}, {6, 56, ' '},
        {8, 80, '1'},  {9, 90, '8'},  {11, 110, '0'}, {12, 120, '0'}, {12, 130, '0'},
    };
    // Most of a boxed cell is the box colour; a plain one holds it only in the glyph's strokes.
    auto boxed = [&](const Cell& cell) {
        const int32_t w = gfxCharWidth(static_cast<uint8_t>(cell.c), style);
        const int32_t h = gfxFontHeight(style);
        return 2 * contextColourCount(area, 7, cell.x, 101, cell.x + w - 1, 101 + h - 1) > w * h;
    };
    for (int32_t cursor : {1, 2, 3, 4, 5, 6, 8, 9, 11, 12}) {
        ASSERT_EQ(comPage().cursor, cursor);
        for (const Cell& cell : cells)
            EXPECT_EQ(boxed(cell), cell.cursor == cursor) << "cursor " << cursor << ", cell at x " << cell.x;
        pageKey(TASK_COM, KEY_OUTER_RIGHT);
    }
    EXPECT_EQ(comPage().cursor, 1) << "after the last field comes the first";
}

// The signal page, "Save Channel" and the user list reach across the side menu's labels: the menu
// stays hidden while one of them is open and comes back with the window closed or with the recent
// list. The levels page keeps the menu beside it.
TEST_F(ComPageTest, WideWindowsHideTheSideMenu)
{
    ASSERT_EQ(FileSystemInit(), 1);
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    struct Step {
        uint8_t key;
        bool visible;
        const char* what;
    };
    const Step steps[] = {
        {KEY_ENTER, true, "the menu"},        {KEY_LINE1, false, "signal page"}, {KEY_LINE1, true, "signal page closed"},
        {KEY_LINE4, true, "levels page"},     {KEY_ENTER, false, "closed"},      {KEY_ENTER, true, "the menu again"},
        {KEY_LINE5, false, "save window"},    {KEY_ENTER, false, "saved"},       {KEY_COM_RCL, true, "recent list"},
        {KEY_LINE4, false, "user list"},      {KEY_LINE3, true, "recent list again"},
    };
    for (const Step& s : steps) {
        pageKey(TASK_COM, s.key);
        EXPECT_EQ(gfxContextVisible(gfxGetContext(CTX_RMENU)), s.visible) << s.what;
    }
}

// The levels page opens with the main menu beside it, "Audio" inverse, and the main menu's line keys
// keep working over it and over "Save Channel": the same line closes the window, another line opens
// its own window; nothing leaves the page.
TEST_F(ComPageTest, TheMainMenusLineKeysWorkOverItsWindows)
{
    ASSERT_EQ(FileSystemInit(), 1);
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().wxAllowed = 1;
    ASSERT_NO_FATAL_FAILURE(focus());
    pageKey(TASK_COM, KEY_ENTER);
    pageKey(TASK_COM, KEY_LINE4);
    ASSERT_EQ(comPage().audioShown, 1);
    MenuState menu{};
    menuSave(&menu);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_RMENU))) << "the menu beside the levels page";
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Signal", "", "Weather", "Audio", "Save Chnl"}));
    EXPECT_EQ(menu.attributes[3], MENU_INVERSE) << "Audio";
    EXPECT_EQ(radioAreaCoverFaults(), 0) << "the labels stand in front of the window's edge";

    struct Case {
        const char* name;
        uint8_t open, line;   // the window's line, the line key pressed over it
        int32_t ComPage::*shown;   // the window the line key leaves open (nullptr: none)
        uint8_t slot3;             // function key 3 afterwards
    };
    const Case cases[] = {
        {"levels, Audio closes it", KEY_LINE4, KEY_LINE4, nullptr, KEY_COM_RCL},
        {"levels, Signal", KEY_LINE4, KEY_LINE1, &ComPage::signalShown, KEY_COM_RCL},
        {"levels, empty line", KEY_LINE4, KEY_LINE2, &ComPage::audioShown, KEY_NONE},
        {"levels, Weather", KEY_LINE4, KEY_LINE3, &ComPage::weatherShown, KEY_COM_LOAD_STANDBY},
        {"levels, Save Chnl", KEY_LINE4, KEY_LINE5, &ComPage::saveShown, KEY_NONE},
        {"save, Save Chnl closes it", KEY_LINE5, KEY_LINE5, nullptr, KEY_COM_RCL},
        {"save, Audio", KEY_LINE5, KEY_LINE4, &ComPage::audioShown, KEY_NONE},
    };
    for (const Case& c : cases) {
        pageKey(TASK_COM, KEY_ENTER);   // the close routine: the main display
        pageKey(TASK_COM, KEY_ENTER);   // the main menu
        pageKey(TASK_COM, c.open);
        softkeys();
        pageKey(TASK_COM, c.line);
        EXPECT_EQ(comProc.state, COM_FOCUSED) << c.name;
        EXPECT_EQ(comPage().menuShown, 1) << c.name;
        for (int32_t ComPage::*w : {&ComPage::audioShown, &ComPage::signalShown, &ComPage::weatherShown,
                                    &ComPage::saveShown})
            EXPECT_EQ(comPage().*w, w == c.shown ? 1 : 0) << c.name;
        const auto keys = softkeys();
        if (c.slot3 != KEY_NONE) {
            EXPECT_EQ(keys.count(3) ? keys.at(3).code : 0, c.slot3) << c.name;
        }
    }
}

// The sidetone set to 0 on the levels page reaches the radio as 1 while the page is open and as 0
// once it closes, whichever way it closes: its own line again, ENTER, a line that opens another
// window, "Save Chnl" on a full list, the external switch's user list, a leaving key, or the VOR
// page closing the page it opened.
TEST_F(ComPageTest, EveryWayTheLevelsPageClosesSendsTheSidetoneAsSet)
{
    SimRadio radio;
    ASSERT_TRUE(radio.install());
    NavCommInit();
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    send(TASK_COM, SIG_SYSTEM_READY, {KEY_COM});
    settle();
    const auto tick = [&](uint32_t ms) {
        advance(ms);
        radio.pump();   // the radio's answers off the port's queue
    };
    struct Case {
        const char* name;
        bool byVor;                    // opened and closed by the VOR page (the COM page in the background)
        int32_t channels;              // user channels stored first
        std::vector<uint8_t> close;    // keys that close the page (none: the VOR page's close)
        int32_t remote;                // an external switch value that closes it, or -1
    };
    const Case cases[] = {
        {"Audio again", false, 0, {KEY_LINE4}, -1},
        {"ENTER", false, 0, {KEY_ENTER}, -1},
        {"Signal", false, 0, {KEY_LINE1}, -1},
        {"Save Chnl", false, 0, {KEY_LINE5}, -1},
        {"Save Chnl, list full", false, kUserChannelSlots, {KEY_LINE5}, -1},
        {"external switch 2", false, 2, {}, 2},
        {"COM leaves", false, 0, {KEY_COM}, -1},
        {"the VOR page's close", true, 0, {}, -1},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(fillUserList(c.channels));
        const auto levelKey = [&](uint8_t key) {
            if (c.byVor) send(TASK_COM, SIG_COM_AUDIO_CONTROL, {3, key});
            else pageKey(TASK_COM, key);
            settle();
        };
        if (c.byVor) {
            send(TASK_COM, SIG_COM_AUDIO_CONTROL, {1, 100});
            settle();
        } else {
            ASSERT_NO_FATAL_FAILURE(focus());
            pageKey(TASK_COM, KEY_ENTER);
            pageKey(TASK_COM, KEY_LINE4);
        }
        ASSERT_EQ(comPage().audioShown, 1) << c.name;
        levelKey(KEY_OUTER_RIGHT);
        levelKey(KEY_OUTER_RIGHT);   // the sidetone's bar
        levelKey(KEY_INNER_RIGHT);
        tick(300);
        EXPECT_EQ(radio.com().sidetone, comPage().sidetone) << c.name;
        for (int i = 0; i < 22 && comPage().sidetone > 0; ++i) levelKey(KEY_INNER_LEFT_FAST);   // 255 / 12 steps at most
        tick(300);
        EXPECT_EQ(radio.com().sidetone, 1) << c.name << ": 0 goes out as 1 while the page is open";

        if (c.byVor) send(TASK_COM, SIG_COM_AUDIO_CONTROL, {2, 100});
        if (c.remote >= 0) send(TASK_COM, SIG_REMOTE_COM_INPUT, {static_cast<uint8_t>(c.remote)});
        settle();
        for (uint8_t key : c.close) pageKey(TASK_COM, key);
        EXPECT_EQ(comPage().audioShown, 0) << c.name;
        EXPECT_EQ(comPage().selectedBar, 0) << c.name;
        EXPECT_EQ(radio.com().sidetone, 0) << c.name << ": the closed page sends the sidetone as set";
        tick(300);
        EXPECT_EQ(radio.com().sidetone, 0) << c.name;

        if (comProc.state == COM_FOCUSED) pageKey(TASK_COM, KEY_COM);
        ASSERT_EQ(comProc.state, COM_BACKGROUND) << c.name;
        drainAll();
    }
    NavCommPowerOff();
}

// Nothing opens over the levels page or the weather list while it stays open below: "Save Chnl"
// (the entry or "User List Full") and the external switch's user list close it first, so the knobs
// no longer step the hidden page and draw it over the window, and the window's function keys stand.
TEST_F(ComPageTest, TheLevelsPageAndTheWeatherListCloseUnderAWindowOverThem)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().wxAllowed = 1;
    struct Case {
        const char* name;
        uint8_t line;                  // the main menu's line of the window below
        int32_t channels;              // user channels stored first
        int32_t remote;                // the external switch value that opens the window, or -1: "Save Chnl"
        int32_t ComPage::*window;      // the window that opens over it
        uint8_t slot3;                 // function key 3 with that window
        bool knobIgnored;              // the window takes the inner knob without a change
    };
    const Case cases[] = {
        {"levels page, User List Full", KEY_LINE4, kUserChannelSlots, -1, &ComPage::saveShown, KEY_NONE, true},
        {"weather list, User List Full", KEY_LINE3, kUserChannelSlots, -1, &ComPage::saveShown, KEY_NONE, true},
        {"weather list, Save Channel", KEY_LINE3, 0, -1, &ComPage::saveShown, KEY_NONE, false},
        {"levels page, user list", KEY_LINE4, 2, 2, &ComPage::userListShown, KEY_COM_LOAD_STANDBY, true},
        {"weather list, user list", KEY_LINE3, 2, 3, &ComPage::userListShown, KEY_COM_LOAD_STANDBY, true},
    };
    const DisplayContext* area = gfxGetContext(CTX_COMMISC);
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(fillUserList(c.channels));
        if (comProc.state == COM_FOCUSED) pageKey(TASK_COM, KEY_COM);
        ASSERT_NO_FATAL_FAILURE(focus());
        pageKey(TASK_COM, KEY_ENTER);
        pageKey(TASK_COM, c.line);
        softkeys();
        if (c.remote < 0) {
            pageKey(TASK_COM, KEY_LINE5);
        } else {
            send(TASK_COM, SIG_REMOTE_COM_INPUT, {static_cast<uint8_t>(c.remote)});
            settle();
        }
        EXPECT_EQ(comPage().*c.window, 1) << c.name;
        EXPECT_EQ(comPage().audioShown, 0) << c.name;
        EXPECT_EQ(comPage().weatherShown, 0) << c.name;
        EXPECT_EQ(comPage().selectedBar, 0) << c.name;
        const auto keys = softkeys();
        EXPECT_EQ(keys.count(3) ? keys.at(3).code : 0, c.slot3) << c.name;

        // The inner knob: no hidden level steps; the notice and the user list stay as drawn.
        ASSERT_TRUE(gfxContextVisible(area)) << c.name;
        const std::vector<uint8_t> shown(area->show, area->show + area->width * area->height);
        const int16_t levels[] = {comPage().ama, comPage().comVolume, comPage().sidetone, comPage().vorLevel};
        pageKey(TASK_COM, KEY_INNER_RIGHT);
        pageKey(TASK_COM, KEY_INNER_RIGHT_FAST);
        const int16_t after[] = {comPage().ama, comPage().comVolume, comPage().sidetone, comPage().vorLevel};
        EXPECT_TRUE(std::equal(std::begin(levels), std::end(levels), std::begin(after))) << c.name;
        if (c.knobIgnored) {
            EXPECT_TRUE(std::equal(shown.begin(), shown.end(), area->show)) << c.name << ": the window stays as drawn";
        }
        EXPECT_EQ(comProc.state, COM_FOCUSED) << c.name;
    }
}

// Every key a focused page can get, on each screen of the page: the page either answers it and
// keeps the focus, or leaves and hands the focus back to the page under it; it never gives up the
// focus without telling the UI main process (which would leave the pilot on the page's title with
// keys that answer nothing).
TEST_F(ComPageTest, NoKeyLeavesThePilotOnAScreenThatDoesNotAnswer)
{
    ASSERT_EQ(FileSystemInit(), 1);
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().wxAllowed = 1;
    struct Screen {
        const char* name;
        std::vector<uint8_t> open;   // from the main display
        int32_t channels;            // user channels stored first
    };
    const Screen screens[] = {
        {"main display", {}, 0},
        {"main menu", {KEY_ENTER}, 0},
        {"signal page", {KEY_ENTER, KEY_LINE1}, 0},
        {"weather list", {KEY_ENTER, KEY_LINE3}, 0},
        {"levels page", {KEY_ENTER, KEY_LINE4}, 0},
        {"save channel", {KEY_ENTER, KEY_LINE5}, 0},
        {"user list full", {KEY_ENTER, KEY_LINE5}, kUserChannelSlots},
        {"recent list", {KEY_COM_RCL}, 0},
        {"user list", {KEY_COM_RCL, KEY_LINE4}, 1},
        {"delete confirmation", {KEY_COM_RCL, KEY_LINE4, KEY_CLR}, 1},
    };
    std::vector<uint8_t> keys(std::begin(kRadioPageKeys), std::end(kRadioPageKeys));
    for (uint8_t k : {KEY_COM_SQ, KEY_COM_MON, KEY_COM_RCL, KEY_FLIP, KEY_COM_LOAD_ACTIVE, KEY_COM_LOAD_STANDBY}) keys.push_back(k);
    for (const Screen& sc : screens) {
        for (uint8_t key : keys) {
            ASSERT_NO_FATAL_FAILURE(fillUserList(sc.channels));
            if (comProc.state == COM_FOCUSED) pageKey(TASK_COM, KEY_COM);   // leaves
            ASSERT_NO_FATAL_FAILURE(focus());
            for (uint8_t k : sc.open) pageKey(TASK_COM, k);
            drainAll();
            pageKey(TASK_COM, key);
            expectFocusKeptOrHandedBack(comProc.state == COM_FOCUSED,
                                        std::string(sc.name) + ", key " + std::to_string(key));
            drainAll();
        }
    }
}

// Each window of the page covers the page below it all over the main area (the map must not show
// beside a list): the area is transparent only where the side menu's label boxes stand while the
// menu is shown beside the window (the menu lies below the area).
TEST_F(ComPageTest, WindowsCoverThePageBelowSaveForTheMenusBoxes)
{
    ASSERT_EQ(FileSystemInit(), 1);
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    comPage().wxAllowed = 1;
    ASSERT_NO_FATAL_FAILURE(focus());
    const DisplayContext* area = gfxGetContext(CTX_COMMISC);
    struct Step {
        uint8_t key;
        const char* what;
    };
    const Step steps[] = {
        {KEY_ENTER, "the menu"},   {KEY_LINE3, "weather list"}, {KEY_LINE3, "closed"},
        {KEY_LINE1, "signal page"}, {KEY_LINE1, "closed"},      {KEY_LINE4, "levels page"},
        {KEY_ENTER, "closed"},     {KEY_ENTER, "the menu"},    {KEY_LINE5, "save window"}, {KEY_ENTER, "saved"},
        {KEY_COM_RCL, "recent list"},  {KEY_LINE4, "user list"},   {KEY_LINE3, "recent list again"},
    };
    int windows = 0;
    for (const Step& s : steps) {
        pageKey(TASK_COM, s.key);
        if (!gfxContextVisible(area)) continue;
        ++windows;
        EXPECT_EQ(radioAreaCoverFaults(), 0) << s.what;
    }
    EXPECT_EQ(windows, 7) << "weather, signal, levels, save, recent, user list, recent";
}

// The external switch: 0 in the background exchanges; 2 brings the page up with the user list and
// a following 0 makes the selected channel active and hands the focus back.
TEST_F(ComPageTest, ExternalSwitchInput)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_TRUE(userChannelStore(comPage().userList, USER_CHANNELS_COM, 0, 1, "ABLE", "121.500"));
    send(TASK_COM, SIG_REMOTE_COM_INPUT, {0});
    settle();
    EXPECT_EQ(comPage().activeHz, 118000000) << "ignored before the start-up has ended";
    send(TASK_COM, SIG_SYSTEM_READY, {KEY_COM});
    send(TASK_COM, SIG_REMOTE_COM_INPUT, {0});
    settle();
    EXPECT_EQ(comPage().activeHz, 118100000);
    EXPECT_EQ(comPage().standbyHz, 118000000);

    drain(TASK_UI_MAI);
    send(TASK_COM, SIG_REMOTE_COM_INPUT, {2});
    settle();
    std::vector<int> pages;
    for (const Sent& s : drain(TASK_UI_MAI))
        if (s.signal == SIG_RETURN_FOCUS) pages.push_back(s.payload[0]);
    EXPECT_EQ(pages, std::vector<int>{PAGE_COM});
    pageKey(TASK_COM, KEY_COM);
    EXPECT_EQ(comPage().userListShown, 1);
    send(TASK_COM, SIG_REMOTE_COM_INPUT, {0});
    settle();
    EXPECT_EQ(comPage().activeHz, 121500000);
    EXPECT_EQ(comProc.state, COM_BACKGROUND);
    pages.clear();
    for (const Sent& s : drain(TASK_UI_MAI))
        if (s.signal == SIG_RETURN_FOCUS) pages.push_back(s.payload[0]);
    EXPECT_EQ(pages, std::vector<int>{PAGE_RETURN_UNDER_RADIO});
}

// INFO from the recent list hides the main area; COM brings it back with the recall menu as it was.
TEST_F(ComPageTest, HostingTheInformationPage)
{
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    ASSERT_NO_FATAL_FAILURE(focus());
    pageKey(TASK_COM, KEY_COM_RCL);
    DisplayContext* area = gfxGetContext(CTX_COMMISC);
    EXPECT_TRUE(gfxContextVisible(area));
    pageKey(TASK_COM, KEY_INFO);
    EXPECT_EQ(comProc.state, COM_HOSTING);
    EXPECT_FALSE(gfxContextVisible(area));
    pageKey(TASK_COM, KEY_INFO);
    EXPECT_EQ(comProc.state, COM_HOSTING) << "INFO again is ignored";
    pageKey(TASK_COM, KEY_COM);
    EXPECT_EQ(comProc.state, COM_FOCUSED);
    EXPECT_TRUE(gfxContextVisible(area));
    EXPECT_EQ(comPage().recentShown, 1);
    EXPECT_EQ(menuLabels()[2], "Recent");
}

// Manual brightness: found from the display controller's desired luminance, stepped by the radio
// keys in the background, left when the mode goes back to automatic.
TEST_F(ComPageTest, ManualBrightnessFromTheDisplayController)
{
    uint8_t diag[kComUnitDiagSize] = {}, diagShared[kComUnitDiagSize] = {};
    ASSERT_EQ(RegisterCommonData(CDTS_UNIT_DIAG, diag, diagShared, sizeof diag, 0), 1);
    UpdateCommonData(CDTS_UNIT_DIAG);
    mode.brightness = 1;
    UpdateCommonData(CDTS_SYSMODE);
    ASSERT_NO_FATAL_FAILURE(startSimulated());
    advance(1100);
    EXPECT_EQ(comPage().manualBrightness, 0) << "no luminance yet: waiting for the display controller";
    writeLe16(diag + 22, 5000);
    UpdateCommonData(CDTS_UNIT_DIAG);
    advance(1100);
    EXPECT_EQ(comPage().manualBrightness, 1);
    EXPECT_EQ(comPage().brightnessIndex, 59);
    const int16_t volume = comPage().comVolume;
    pageKey(TASK_COM, KEY_RADIO_PLUS);
    EXPECT_EQ(comPage().brightnessIndex, 60);
    EXPECT_EQ(comPage().comVolume, volume) << "the radio keys step the brightness instead";
    mode.brightness = 0;
    UpdateCommonData(CDTS_SYSMODE);
    advance(1100);
    EXPECT_EQ(comPage().manualBrightness, 0);
}

}  // namespace
