/*
 * Drives the key process on the test thread with a recorded panel controller and a manual clock,
 * and checks what it makes of raw key codes. Codes go in through the panel's key queue or as
 * signals; the results are read from the messages waiting for other tasks, from the process's view
 * of its bank and slots, and from the bytes written to the panel. The base fixture leaves the
 * process waiting for the panel, the derived one first completes the hello. Draining a task's
 * messages consumes them, so each check covers only what arrived since the previous drain. Work
 * queued without settling stays unprocessed until the next settle or clock step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "cio.h"
#include "gfx.h"
#include "key_codes.h"
#include "p_key.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui.h"
#include "ui_process_fixture.h"

namespace {

// The driver callbacks are plain functions without a fixture pointer, so the record sits at
// namespace scope and outlives a test; SetUp has to clear it.
std::vector<std::vector<uint8_t>> g_panel;   // what the key process wrote to the panel controller

int32_t panelOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}
// Each write becomes one entry, so the expectations check how the bytes are grouped into writes as
// well as their values: {0x83, 0x08} must arrive as one write of two bytes.
void panelWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_panel.emplace_back(b, b + length);
    *error = 0;
}

// Gives the value's four bytes in host order, the form in which these signals carry an integer;
// memcpy avoids any alignment demand on the buffer.
std::vector<uint8_t> bytesOf(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The key process on the test thread with the panel controller's writes recorded.
class KeyProcessTest : public UiProcessTest {
protected:
    // The order matters: the recording driver must be installed before the keyboard is opened, and
    // the subscription must exist before the process starts, so that no write or mode change
    // escapes the test.
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_panel.clear();
        ASSERT_EQ(cioInstall("KEYBOARD", 0, panelOpen, nullptr, nullptr, nullptr, panelWrite, nullptr), 0);
        ASSERT_NE(uiKeyboardOpen(), -1);
        // Subscribes in the start-up task's place, with the fixture's own variable as the
        // destination that fetchedKeyMode() reads after a fetch.
        ASSERT_EQ(SubscribeCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU, &keyMode), 1);
        run({&keyProc});
    }
    // The keys the key process handed to the UI main process since the last call.
    std::vector<int> forwarded() { return keys(drain(TASK_UI_MAI)); }
    // Queues all the codes first and settles once, so they are handled back to back with no clock
    // step between them. The knob and sequence tests depend on that.
    void press(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) pressKey(c);
        settle();
    }
    // Only queues the signal. A following press() or pageChanged() settles it in order; a test
    // that looks at the view straight away must settle itself. The key byte selects the first
    // page, and with 0 the view ends up on page 15.
    void systemReady(uint8_t key = 0) { send(TASK_KEY, SIG_SYSTEM_READY, {key}, makePid(TASK_STARTU, 1)); }
    // The payload is five packed bytes, the page followed directly by the owner's task id. The
    // owner decides whose softkey messages are accepted afterwards.
    void pageChanged(uint8_t page, int32_t owner)
    {
        std::vector<uint8_t> p{page};
        auto o = bytesOf(owner);
        p.insert(p.end(), o.begin(), o.end());
        send(TASK_KEY, SIG_PAGE_CHANGED, p, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // The sender's process id is part of the test: the same message is ignored or taken depending
    // on whether that task owns the page.
    void softkey(int32_t senderTask, uint8_t slot, uint8_t code, uint8_t state, const char* label)
    {
        sendSoftkey(makePid(senderTask, 1), slot, code, state, label);
        settle();
    }
    int32_t fetchedKeyMode()
    {
        GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU);
        return keyMode;
    }
    int32_t keyMode = -1;
};

// Past the panel hand-shake (code 42, as the start-up sequencer posts it).
class KeyTest : public KeyProcessTest {
protected:
    // The writes of the hand-shake stay in g_panel on purpose; the first test checks them, the
    // others clear or ignore them.
    void SetUp() override
    {
        KeyProcessTest::SetUp();
        pressKey(KEY_PANEL_HELLO);
        settle();
        ASSERT_EQ(keyView().state, 2);
    }
};

TEST_F(KeyTest, PanelHandShakeAndPolls)
{
    EXPECT_EQ(g_panel, (std::vector<std::vector<uint8_t>>{{0x80}, {0x88}, {0x83, 0x08}}))
        << "the first poll at once, then the answer to the panel's hello";
    g_panel.clear();
    advance(1000);
    EXPECT_EQ(g_panel, (std::vector<std::vector<uint8_t>>{{0x80}, {0x88}})) << "report requested until a version";
    // A version report: 29, the hexadecimal digits 0 7 0 1 0 2 (command 7, version 1.02), 42.
    press({KEY_PANEL_REPORT_START, 82, 71, 82, 79, 82, 80, KEY_PANEL_HELLO});
    EXPECT_EQ(keyView().state, 2) << "back to normal once the own token returned";
    g_panel.clear();
    advance(1000);
    EXPECT_EQ(g_panel, (std::vector<std::vector<uint8_t>>{{0x80}})) << "no more report requests";
    // Nothing was drained earlier in this test, so the check below also covers the hello from
    // SetUp and the digits of the version report.
    press({KEY_PANEL_HELLO, KEY_PANEL_ACK, KEY_PANEL_RESEND});
    EXPECT_TRUE(forwarded().empty()) << "panel codes are never forwarded";
}

TEST_F(KeyTest, PanelReportsDropCodesBeyondTheBuffer)
{
    // Command 1 with byte A = 5 (digits 0 1 0 5 0 0), then far more codes than the 11 kept.
    press({KEY_PANEL_REPORT_START, 82, 79, 82, 76, 82, 82});
    // 73 is itself a valid report digit (9), so these codes can only be refused for lack of room.
    // Byte A still reading 5 shows that the first codes are kept and the surplus is dropped, not
    // written over them.
    for (int i = 0; i < 40; ++i) pressKey(73);
    press({KEY_PANEL_HELLO});
    const auto toStartu = drain(TASK_STARTU);
    ASSERT_EQ(toStartu.size(), 1u);
    EXPECT_EQ(toStartu[0].signal, SIG_KEY_TO_STARTU_44);
    EXPECT_EQ(toStartu[0].payload[0], 5);
    advance(2000);
    const auto later = drain(TASK_STARTU);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].signal, SIG_KEY_TO_STARTU_45) << "2 s after command 1";
    ASSERT_EQ(drain(TASK_TIMERS).size(), 1u);
}

// The first detent goes out at once and opens a 100 ms window; later ones are counted. Here
// detents 2 to 6 make the five for one fast code, and detent 7 stays over: 7 - 1 - 5 = 1, sent as
// a single code when the window timer runs out.
TEST_F(KeyTest, KnobWindowTurnsFiveDetentsIntoOneFastCode)
{
    std::vector<int> seen;
    for (int detent = 1; detent <= 7; ++detent) {
        press({KEY_EXTENDED_PREFIX, 77});
        const auto f = forwarded();
        if (detent == 1) EXPECT_EQ(f, std::vector<int>{KEY_OUTER_RIGHT}) << "the first detent at once";
        else if (detent == 6) EXPECT_EQ(f, std::vector<int>{KEY_OUTER_RIGHT_FAST}) << "five detents in the window";
        else EXPECT_TRUE(f.empty()) << "detent " << detent;
    }
    advance(90);
    EXPECT_TRUE(forwarded().empty());
    advance(10);
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_OUTER_RIGHT}) << "the remainder at the window timer";
    // Sending the remainder keeps the window open for one more period; only a period without
    // detents closes it, after which a detent is immediate again.
    advance(100);
    EXPECT_TRUE(forwarded().empty()) << "the window closes";
    press({KEY_EXTENDED_PREFIX, 77});
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_OUTER_RIGHT}) << "a detent after a pause goes out at once";

    advance(500);
    forwarded();
    press({KEY_EXTENDED_PREFIX, 80});   // inner left opens the window
    // One immediate detent plus exactly five counted ones leaves a remainder of 0, so the timer
    // has nothing to send.
    for (int i = 0; i < 5; ++i) press({KEY_EXTENDED_PREFIX, 80});
    EXPECT_EQ(forwarded(), (std::vector<int>{KEY_INNER_LEFT, KEY_INNER_LEFT_FAST}));
    advance(300);
    EXPECT_TRUE(forwarded().empty()) << "nothing left over";

    press({KEY_EXTENDED_PREFIX, 53, KEY_EXTENDED_PREFIX, 99});
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_RADIO_SLASH}) << "the radio key is no knob; an unknown code is swallowed";
}

// A knob spun faster than the key process takes its 200-entry queue: the queue fills and what does
// not fit is dropped in whole detents. One key ahead of the burst leaves an odd number of places,
// where a prefix could be queued without its code: the key after the burst would then be taken as
// a knob code (CLR as the outer knob). Every place holds a whole detent instead.
TEST_F(KeyTest, AFullKeyQueueDropsWholeDetents)
{
    // No settle before the burst is complete: the process must not take anything out while the
    // queue fills. ENTER uses one of the 200 places, which leaves 199 for detents.
    pressKey(KEY_ENTER);
    for (int i = 0; i < 300; ++i) {   // inner knob left: more detents than the queue holds
        pressKey(KEY_EXTENDED_PREFIX);
        pressKey(80);
    }
    settle();
    advance(200);   // the knob window empties and closes
    const std::vector<int> burst = forwarded();
    ASSERT_FALSE(burst.empty());
    EXPECT_EQ(burst.front(), KEY_ENTER);
    int detents = 0;
    for (size_t i = 1; i < burst.size(); ++i) {
        EXPECT_TRUE(burst[i] == KEY_INNER_LEFT || burst[i] == KEY_INNER_LEFT_FAST) << "key " << i << ": " << burst[i];
        // Weighing a fast code as five makes the sum independent of how the window grouped the
        // detents.
        detents += burst[i] == KEY_INNER_LEFT_FAST ? 5 : 1;
    }
    EXPECT_EQ(detents, 199) << "the places after ENTER, each a whole detent";
    // CLR is code 75, which behind a prefix would mean knob code 145. A prefix left alone at the
    // end of the queue would therefore show up here.
    press({KEY_CLR});
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_CLR}) << "the key after the burst is itself";
}

TEST_F(KeyTest, FuncCyclesTheBanks)
{
    press({KEY_FUNC});
    EXPECT_EQ(keyView().bank, 1) << "no bank stepping before the start-up ends";
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_FUNC});
    systemReady();
    settle();
    EXPECT_EQ(keyView().page, 15);
    EXPECT_EQ(keyView().bank, 2) << "the map starts on the page-key bank";

    // Simulator mode is switched on by the last row and not switched off again, so rows for normal
    // operation must stand before it.
    const struct {
        const char* name;
        uint8_t page;
        bool simulator;
        std::vector<int> banks;   // the bank first, then after each FUNC
    } cases[] = {
        {"page with function keys", 2, false, {1, 2, 3, 4, 1}},
        {"page without function keys", 4, false, {2, 3, 4, 2}},
        {"the map", 15, false, {2, 3, 4, 2}},
        {"the map in simulator mode", 15, true, {2, 3, 4, 1, 2}},
    };
    for (const auto& c : cases) {
        if (c.simulator) {
            send(TASK_KEY, SIG_SIMULATOR_MODE);
            settle();
        }
        // Goes to a different page first, page 15 for the row with page 2 and page 2 for the
        // others, so that the next line is a real change and the bank left by the previous row
        // does not carry over.
        pageChanged(static_cast<uint8_t>(c.page == 2 ? 15 : 2), TASK_NAVMAP);   // a page change re-selects the bank
        pageChanged(c.page, TASK_PLAN);
        std::vector<int> banks{keyView().bank};
        for (size_t i = 1; i < c.banks.size(); ++i) {
            press({KEY_FUNC});
            banks.push_back(keyView().bank);
        }
        EXPECT_EQ(banks, c.banks) << c.name;
        EXPECT_TRUE(forwarded().empty()) << c.name << ": FUNC steps the bank and is not forwarded";
    }
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_SIMULATOR);
}

TEST_F(KeyTest, FunctionKeysByBank)
{
    systemReady();
    // Page 4 has no function keys of its own, so it opens on bank 2 and the three presses below
    // walk through banks 2, 3 and 4.
    pageChanged(4, TASK_TIMERS);   // bank 2
    press({KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4});
    EXPECT_EQ(forwarded(), (std::vector<int>{160, 161, 163, 165}));
    press({KEY_FUNC, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4});
    EXPECT_EQ(forwarded(), (std::vector<int>{164, 169, 166, 167}));
    press({KEY_FUNC, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4});
    EXPECT_EQ(forwarded(), std::vector<int>{168}) << "bank 4 has one key";

    // The signal is only queued; the settle inside press() handles it before the function key, so
    // the key already meets the numbered bank.
    send(TASK_KEY, SIG_XPDR_TO_KEY_33, bytesOf(1));
    press({KEY_SOFT3});
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_SOFT_NUM2}) << "numbered bank: function key 3 gives 197";
    press({KEY_FUNC});
    EXPECT_EQ(forwarded(), std::vector<int>{KEY_FUNC}) << "FUNC hides the numbered bank and is forwarded";
    EXPECT_EQ(keyView().numberedBank, 0);
    EXPECT_EQ(keyView().bank, 1);
}

TEST_F(KeyTest, SoftkeysBelongToThePageOwner)
{
    systemReady();
    pageChanged(2, TASK_PLAN);
    softkey(TASK_NRST, 1, 186, SOFTKEY_NORMAL, "FLIP");
    EXPECT_EQ(keyView().slotCode[1], KEY_NONE) << "a task that does not own the page changes nothing";
    softkey(TASK_PLAN, 1, 186, SOFTKEY_HIGHLIGHTED, "FLIP");
    EXPECT_EQ(keyView().slotCode[1], 186);
    EXPECT_STREQ(keyView().slotLabel[1], "FLIP");
    press({KEY_SOFT1, KEY_SOFT2});
    EXPECT_EQ(forwarded(), std::vector<int>{186}) << "an empty slot forwards nothing";

    pageChanged(2, TASK_PLAN);
    EXPECT_EQ(keyView().slotCode[1], 186) << "the same page again keeps the slots";
    pageChanged(13, TASK_NRST);
    EXPECT_EQ(keyView().slotCode[1], KEY_NONE) << "a new page resets them";
    EXPECT_EQ(keyView().slotState[1], SOFTKEY_BLANK);
    EXPECT_STREQ(keyView().slotLabel[1], "");

    std::string longLabel(60, 'X');
    softkey(TASK_NRST, 2, 200, SOFTKEY_NORMAL, longLabel.c_str());
    EXPECT_EQ(std::strlen(keyView().slotLabel[2]), 41u) << "labels are cut to 41 characters";
}

TEST_F(KeyTest, DisabledKeysLeaveOnlyRadioKeysAndClear)
{
    systemReady();
    send(TASK_KEY, SIG_MSG_TO_KEY_43, bytesOf(0));
    // NRST and ENTER are swallowed. The rest pass in the order pressed: 55, 74 and 78 for the
    // radio keys, 75 for CLR, and 144 for the prefixed code 53.
    press({KEY_NRST, KEY_ENTER, KEY_RADIO_STAR, KEY_RADIO_MINUS, KEY_RADIO_PLUS, KEY_CLR, KEY_EXTENDED_PREFIX, 53});
    EXPECT_EQ(forwarded(), (std::vector<int>{55, 74, 78, 75, 144}));
}

// A message pop-up over the map with its own keys shown (bank 1, ATK in slot 1): each class of
// key pressed while the pop-up holds the keys, and whether it reaches the UI main process. Held
// keys leave the bank and the bar as they were; once the pop-up has closed FUNC steps the bank again.
TEST_F(KeyTest, APopupHoldsEveryKeyButTheRadioKeysAndClear)
{
    systemReady();
    send(TASK_KEY, SIG_SIMULATOR_MODE);
    pageChanged(15, TASK_NAVMAP);   // the map, with function keys of its own in simulator mode
    // In simulator mode the map still opens on bank 2, so three steps, 3, 4, 1, reach its own
    // keys.
    press({KEY_FUNC, KEY_FUNC, KEY_FUNC});
    softkey(TASK_NAVMAP, 1, 186, SOFTKEY_NORMAL, "ATK");
    ASSERT_EQ(keyView().bank, 1) << "the map's own keys";
    forwarded();
    send(TASK_KEY, SIG_MSG_TO_KEY_43, bytesOf(0));
    settle();

    // If the keys were not held, six detents would give one single code at once and one fast code.
    std::vector<uint8_t> spun;   // the inner knob, six detents within one window
    for (int i = 0; i < 6; ++i) spun.insert(spun.end(), {KEY_EXTENDED_PREFIX, 80});
    const struct {
        const char* name;
        std::vector<uint8_t> codes;   // pressed as SIG_KEY
        std::vector<uint8_t> pair;    // or sent as SIG_KEY_PAIR
        std::vector<int> passed;
    } cases[] = {
        {"FUNC", {KEY_FUNC}, {}, {}},
        {"function keys", {KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4}, {}, {}},
        {"page keys", {KEY_MAP, KEY_NRST, KEY_COM, KEY_VOR, KEY_XPDR}, {}, {}},
        {"DIRECT and INFO", {KEY_DIRECT, KEY_INFO}, {}, {}},
        {"line keys", {KEY_LINE1, KEY_LINE2, KEY_LINE3, KEY_LINE4, KEY_LINE5}, {}, {}},
        {"ENTER and CRSR", {KEY_ENTER, KEY_CRSR}, {}, {}},
        {"CDI and OBS", {KEY_CDI, KEY_OBS}, {}, {}},
        {"a knob detent", {KEY_EXTENDED_PREFIX, 77}, {}, {}},
        {"a knob spun fast", spun, {}, {}},
        {"a knob detent as a key pair", {}, {KEY_EXTENDED_PREFIX, 72}, {}},
        {"FUNC as a key pair", {}, {KEY_FUNC, 0}, {}},
        {"radio keys", {KEY_RADIO_STAR, KEY_RADIO_MINUS, KEY_RADIO_PLUS, KEY_EXTENDED_PREFIX, 53}, {}, {55, 74, 78, 144}},
        {"the radio key as a key pair", {}, {KEY_EXTENDED_PREFIX, 53}, {144}},
        {"CLR", {KEY_CLR}, {}, {KEY_CLR}},
    };
    DisplayContext* bar = gfxGetContext(CTX_FUNC);
    ASSERT_NE(bar, nullptr);
    // Makes sure the bar has something drawn; comparing two blank bars would prove nothing.
    ASSERT_TRUE(contextHasColour(bar, 11)) << "the map's keys drawn";
    const std::vector<uint8_t> shown(bar->show, bar->show + bar->width * bar->height);
    for (const auto& c : cases) {
        if (!c.pair.empty()) send(TASK_KEY, SIG_KEY_PAIR, c.pair);
        for (uint8_t code : c.codes) pressKey(code);
        settle();
        // A held detent that had been counted all the same would come out at the window timer, so
        // the wait lets it fall into its own row and not the next.
        advance(300);   // the knob window empties and closes
        EXPECT_EQ(forwarded(), c.passed) << c.name;
        EXPECT_EQ(keyView().bank, 1) << c.name;
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), bar->show)) << c.name << ": the bar changed";
    }

    send(TASK_KEY, SIG_MSG_TO_KEY_43, bytesOf(1));
    press({KEY_SOFT1});
    EXPECT_EQ(forwarded(), std::vector<int>{186}) << "the pop-up closed: ATK again";
    press({KEY_FUNC});
    EXPECT_EQ(keyView().bank, 2) << "and FUNC steps the bank";
}

TEST_F(KeyTest, ClearOnTheBannerBankClearsTheBanner)
{
    systemReady(KEY_COM);   // the COM page is a banner page
    settle();
    // The banner message is 46 bytes: the text in the first 42, ended by the zero fill, then the
    // message number in the last four.
    std::vector<uint8_t> banner(46, 0);
    std::memcpy(banner.data(), "Database not Current", 20);
    auto number = bytesOf(52);
    std::memcpy(banner.data() + 42, number.data(), 4);
    send(TASK_KEY, SIG_MSG_BANNER, banner, makePid(TASK_MSG, 1));
    settle();
    EXPECT_EQ(keyView().bank, 0);
    EXPECT_STREQ(keyView().slotLabel[0], "Database not Current");
    const auto toMsg = drain(TASK_MSG);
    ASSERT_EQ(toMsg.size(), 1u);
    EXPECT_EQ(toMsg[0].signal, SIG_KEY_TO_MSG_61) << "the first drawing of a new banner is reported";
    press({KEY_CLR});
    // Drained directly because the signal itself matters: a single message shows that CLR was not
    // forwarded as a key as well.
    const auto toUiMain = drain(TASK_UI_MAI);
    ASSERT_EQ(toUiMain.size(), 1u);
    EXPECT_EQ(toUiMain[0].signal, SIG_MSG_BANNER_CLEAR) << "CLR clears the banner instead of going to a page";
    EXPECT_EQ(keyView().bank, 1);
}

TEST_F(KeyTest, StartupKeySequences)
{
    // The simulator prompt: CDI, OBS, LINE5; ENTER confirms.
    press({KEY_CDI, KEY_OBS, KEY_LINE5});
    auto toStartu = drain(TASK_STARTU);
    ASSERT_EQ(toStartu.size(), 1u);
    EXPECT_EQ(toStartu[0].signal, SIG_KEY_TO_STARTU_52);
    EXPECT_STREQ(reinterpret_cast<const char*>(toStartu[0].payload.data()), "Entering Simulator Mode");
    // Discards whatever the three sequence keys sent to the UI main process, so the next check
    // sees NRST alone.
    forwarded();
    press({KEY_NRST});
    EXPECT_TRUE(forwarded().empty()) << "the prompt takes only ENTER and CLR";
    press({KEY_ENTER});
    EXPECT_TRUE(forwarded().empty());
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_SIMULATOR);
    toStartu = drain(TASK_STARTU);
    ASSERT_EQ(toStartu.size(), 1u);
    EXPECT_EQ(toStartu[0].signal, SIG_KEY_TO_STARTU_45) << "the notice goes away";
}

TEST_F(KeyTest, StartupKeySequencesEndWithTheStartup)
{
    systemReady();
    // The same three keys select the service mode during start-up, as the next test shows; here
    // the ready signal, queued ahead of them, has already ended that.
    press({KEY_CDI, KEY_OBS, KEY_LINE3});
    EXPECT_TRUE(drain(TASK_VOR).empty());
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_NORMAL);
}

TEST_F(KeyTest, StartupKeySequencesTakeFiveSeconds)
{
    press({KEY_CDI});
    // The time counts from CDI, the first key. 4990 ms is just inside the limit, and the following
    // test shows that 5000 ms is already outside.
    advance(4990);
    press({KEY_OBS, KEY_LINE3});
    EXPECT_EQ(drain(TASK_VOR).size(), 1u) << "the service mode, within the window";
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_SERVICE);
}

TEST_F(KeyTest, StartupKeySequencesAreNotTakenAfterTheWindow)
{
    press({KEY_CDI});
    advance(5000);
    press({KEY_OBS, KEY_LINE3});
    EXPECT_TRUE(drain(TASK_VOR).empty());
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_NORMAL);
}

TEST_F(KeyTest, GroundMaintenanceSequenceWritesTheBootMode)
{
    press({KEY_CDI, KEY_OBS, KEY_LINE1});
    uint8_t boot = 0xFF;
    E2PromRead(&boot, E2_BOOT_MODE);
    EXPECT_EQ(boot, BOOT_MODE_GROUND_MAINTENANCE);
    const auto toStartu = drain(TASK_STARTU);
    ASSERT_EQ(toStartu.size(), 1u);
    // The notice carries a second text 42 bytes in; the simulator notice above is read from the
    // first.
    EXPECT_STREQ(reinterpret_cast<const char*>(toStartu[0].payload.data() + 42), "Ground Maintenance Mode");
}

// Uses the base fixture because the signal has to arrive before the panel's hello. It is kept and
// takes effect once the hello brings the process into normal operation.
TEST_F(KeyProcessTest, SimulatorModeSignalWaitsForNormalOperation)
{
    send(TASK_KEY, SIG_SIMULATOR_MODE);   // before the panel answered
    settle();
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_NORMAL) << "saved while waiting for the panel";
    pressKey(KEY_PANEL_HELLO);
    settle();
    EXPECT_EQ(fetchedKeyMode(), KEY_MODE_SIMULATOR);
    EXPECT_EQ(keyView().simulatorMode, 1);
}

TEST(KeyCodes, ExtendedCodesAndReportDigits)
{
    const uint8_t raw[] = {53, 71, 72, 75, 77, 79, 80, 81, 83, 99};
    const uint8_t code[] = {144, 152, 150, 145, 146, 151, 149, 148, 147, 0};
    for (size_t i = 0; i < std::size(raw); ++i) EXPECT_EQ(keyExtendedCode(raw[i]), code[i]) << int(raw[i]);
    // The position in the table is the digit's value, so 82 stands for 0 and 33 for 15.
    const uint8_t digits[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 30, 48, 46, 32, 18, 33};
    for (uint8_t v = 0; v < 16; ++v) EXPECT_EQ(CodeToValue(digits[v]), v);
    // The recorder must exist before the bad code is converted. 28 is no digit and yields 0, the
    // same as a real zero, so the report is the only way to tell them apart.
    ReportRecorder reports;
    EXPECT_EQ(CodeToValue(28), 0);
    EXPECT_TRUE(reports.anyTextContains("CODE:28"));
}

}  // namespace
