// The transponder page with its process on the test thread (acting as its own task, which the
// side menu knows) on the manual clock, in simulator mode as the host runs it unless a case says
// otherwise: the status window at start, the start-order race of the first GPS record, the
// simulated ident, code entry, the emergency and VFR codes, the trigger speed shared with the
// timers page (also when the pilot takes the page before the timers page's first answer) and auto
// mode switching to ALT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "crc32.h"
#include "ctx_ids.h"
#include "e2_ids.h"
#include "gps.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "p_xpdr.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"
#include "xpdr_devices.h"
#include "xpdr_page.h"

namespace {

class XpdrPageTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        actAsTask(TASK_XPDR);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        mode.vfr_squawk = 0x280;
        UpdateCommonData(CDTS_SYSMODE);
    }
    // The GPS record with the position source (2 simulator) and a valid fix at `kt`.
    void publishGps(int32_t source, float kt = 0.0f)
    {
        gps.source = source;
        gps.fixValid = 1;
        gps.groundSpeedKt = kt;
        UpdateCommonData(CDTS_GPS);
    }
    void storeSquawk(uint16_t code)
    {
        uint8_t bytes[2];
        writeLe16(bytes, code);
        ASSERT_EQ(E2PromWrite(bytes, E2_XPDR_SQUAWK), 0);
    }
    bool started_ = false;   // run() has taken the process; later starts create a new instance
    void start()
    {
        if (started_) {
            g2pCreate(xpdrProc, 0);
            settle();
        } else {
            run({&xpdrProc});
        }
        started_ = true;
    }
    // The companion link's process reports that it did not open, the start-up process that the
    // system is ready.
    void ready()
    {
        send(TASK_XPDR, SIG_QORCOM_STATUS, {0, 0, 0, 0}, makePid(TASK_QORCOM, 1));
        send(TASK_XPDR, SIG_SYSTEM_READY, {KEY_COM}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void startReady()
    {
        start();
        ready();
        drainAll();
    }
    void key(uint8_t code) { pageKey(TASK_XPDR, code); }
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) key(c);
    }
    const XpdrPage& page() { return xpdrPage(); }
    // Runs the clock until the first sample on the new side of the trigger speed has been taken.
    void untilFirstSample(int32_t above)
    {
        for (int i = 0; i < 60 && page().autoMode.above != above; ++i) advance(10);
        ASSERT_EQ(page().autoMode.above, above);
        ASSERT_EQ(page().autoMode.count, 1);
    }
    std::string digits() { return std::string(page().digits, 4); }
    static DisplayContext* statusWindow() { return gfxGetContext(CTX_XPDR); }
    // The int32 payloads of the signals `task` was sent with that number.
    std::vector<int32_t> words(int32_t task, int32_t signal)
    {
        std::vector<int32_t> out;
        for (const Sent& s : drain(task))
            if (s.signal == signal && s.payload.size() >= 4) out.push_back(readLeS32(s.payload.data()));
        return out;
    }
};

// In simulator mode the window shows the stored code in colour 7 at once; with no GPS record yet
// it shows the grey "1200" of a silent transponder until the first record tells the mode.
TEST_F(XpdrPageTest, StartShowsTheCodeInColour7InSimulatorMode)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    start();
    EXPECT_EQ(digits(), "1200");
    EXPECT_TRUE(contextHasColour(statusWindow(), 7)) << "the digits";
    EXPECT_FALSE(contextHasColour(statusWindow(), 31)) << "no grey \"1200\"";
    EXPECT_TRUE(gfxContextVisible(statusWindow()));
}

TEST_F(XpdrPageTest, BeforeTheFirstGpsRecordTheWindowIsGreyUntilItComes)
{
    start();
    EXPECT_TRUE(contextHasColour(statusWindow(), 31));
    EXPECT_FALSE(contextHasColour(statusWindow(), 7));
    publishGps(POSITION_SOURCE_SIMULATOR);
    advance(1000);
    EXPECT_TRUE(contextHasColour(statusWindow(), 7));
    EXPECT_FALSE(contextHasColour(statusWindow(), 31));
}

// The start-order race: a GPS record that comes after the system is ready never disables the page
// on its own; a real position source with no transponder port does, once it is known.
TEST_F(XpdrPageTest, OnlyAKnownRealSourceWithoutAPortDisablesThePage)
{
    struct Case {
        const char* name;
        int32_t sourceAtReady;   // -1: no GPS record yet
        int32_t sourceLater;
        bool disabled;
    } const cases[] = {
        {"simulator at ready", POSITION_SOURCE_SIMULATOR, POSITION_SOURCE_SIMULATOR, false},
        {"record late, simulator", -1, POSITION_SOURCE_SIMULATOR, false},
        {"record late, demonstration", -1, POSITION_SOURCE_DEMO, false},
        {"real at ready", POSITION_SOURCE_ENGINE, POSITION_SOURCE_ENGINE, true},
        {"record late, dead reckoning", -1, POSITION_SOURCE_DEAD_RECKONING, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (xpdrProc.active) g2pStop(xpdrProc, nullptr);
        InitCommonData();
        RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000);
        RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0);
        UpdateCommonData(CDTS_SYSMODE);
        if (c.sourceAtReady >= 0) publishGps(c.sourceAtReady);
        start();
        // The companion link's status comes last, so the arbitration (which would take the
        // transponder line in a real installation) does not start before the page decides.
        drainAll();
        send(TASK_XPDR, SIG_SYSTEM_READY, {KEY_COM}, makePid(TASK_UI_MAI, 1));
        settle();
        publishGps(c.sourceLater);
        advance(1100);
        send(TASK_XPDR, SIG_QORCOM_STATUS, {0, 0, 0, 0}, makePid(TASK_QORCOM, 1));
        advance(1100);
        const std::vector<int32_t> strip = words(TASK_NAVMAP, SIG_XPDR_STRIP);
        bool disableSent = false;
        for (const Sent& s : drain(TASK_UI_MAI))
            if (s.signal == SIG_PAGE_DISABLE && s.payload.at(0) == PAGE_XPDR) disableSent = true;
        EXPECT_EQ(disableSent, c.disabled);
        EXPECT_EQ(strip, c.disabled ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_EQ(xpdrProc.state, c.disabled ? XPDR_STOPPED : XPDR_BACKGROUND);
        EXPECT_EQ(gfxContextVisible(statusWindow()), c.disabled ? 0 : 1);
    }
}

// IDNT in standby does nothing; in mode ON the ident symbol shows for 20 s and the IDNT soft key
// is highlighted meanwhile. No frame is commanded in simulator mode.
TEST_F(XpdrPageTest, SimulatedIdentLastsTwentySeconds)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    key(KEY_XPDR);
    EXPECT_EQ(xpdrProc.state, XPDR_FOCUSED);
    auto soft = softkeys();
    ASSERT_EQ(soft.size(), 4u);
    EXPECT_EQ(soft[2].label, "STBY");
    EXPECT_EQ(soft[2].state, SOFTKEY_HIGHLIGHTED);
    key(KEY_XPDR_IDNT);
    EXPECT_EQ(page().shownReply, kXpdrReplyNone) << "no ident in standby";
    key(KEY_XPDR_ON);
    EXPECT_EQ(page().shownMode, kXpdrModeOn) << "at once";
    key(KEY_XPDR_IDNT);
    EXPECT_EQ(page().shownReply, kXpdrReplyIdent);
    soft = softkeys();
    EXPECT_EQ(soft[1].state, SOFTKEY_HIGHLIGHTED);
    EXPECT_EQ(soft[3].state, SOFTKEY_HIGHLIGHTED) << "ON";
    EXPECT_EQ(XpdrOwnerStatus().mode, 0) << "nothing commanded";
    advance(19900);
    EXPECT_EQ(page().shownReply, kXpdrReplyIdent);
    advance(200);
    EXPECT_EQ(page().shownReply, kXpdrReplyNone);
    EXPECT_EQ(softkeys()[1].state, SOFTKEY_NORMAL);
    key(KEY_XPDR_IDNT);
    key(KEY_XPDR_STBY);
    EXPECT_EQ(page().shownMode, kXpdrModeStandby);
    EXPECT_EQ(page().shownReply, kXpdrReplyNone) << "standby ends an ident";
}

// The outer knob to the left starts at digit 4; a line key types its digit there and ends the
// entry, which commands the new code. CRSR starts at digit 1, the inner knob steps the digit, CLR
// goes back to digit 1 with the transponder's code, and the outer knob left of digit 1 ends it.
TEST_F(XpdrPageTest, CodeEntryByKnobsAndKeys)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    key(KEY_XPDR);
    drainAll();
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(page().cursor, 4);
    EXPECT_EQ(words(TASK_KEY, SIG_XPDR_TO_KEY_33), std::vector<int32_t>{1}) << "the digit bar";
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_XPDR2)));
    key(KEY_LINE2);   // types 7 at digit 4
    EXPECT_EQ(page().cursor, 0);
    EXPECT_EQ(digits(), "1207");
    EXPECT_EQ(words(TASK_KEY, SIG_XPDR_TO_KEY_33), std::vector<int32_t>{0});
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_XPDR2)));
    EXPECT_EQ(XpdrOwnerStatus().code, 1207) << "commanded";

    keys({KEY_CRSR, KEY_INNER_LEFT, KEY_INNER_LEFT, KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT});
    EXPECT_EQ(digits(), "7407") << "1 down twice wraps through 0 to 7";
    EXPECT_EQ(page().cursor, 2);
    key(KEY_CLR);
    EXPECT_EQ(page().cursor, 1);
    EXPECT_EQ(digits(), "1207") << "the code the transponder has";
    key(KEY_SOFT_NUM3);
    EXPECT_EQ(digits(), "3207");
    EXPECT_EQ(page().cursor, 2);
    keys({KEY_OUTER_LEFT, KEY_OUTER_LEFT});
    EXPECT_EQ(page().cursor, 0) << "left of digit 1 ends the entry";
    EXPECT_EQ(XpdrOwnerStatus().code, 3207);
    key(KEY_CRSR);
    key(KEY_SOFT_NUM1);
    key(KEY_CRSR);
    EXPECT_EQ(page().cursor, 0);
    EXPECT_EQ(digits(), "3207") << "CRSR cancels: the digits come back";
}

// The code kept for the next power-on (settings item 40, written every 500 ms) is the code in use:
// digits still being entered, or kept while the INFO page is shown, are not stored until the entry
// ends with them.
TEST_F(XpdrPageTest, OnlyTheCodeInUseIsStored)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    key(KEY_XPDR);
    const struct {
        const char* name;
        std::vector<uint8_t> keys;
        const char* digits;   // shown
        uint16_t stored;
    } steps[] = {
        {"one turn of each knob", {KEY_OUTER_RIGHT, KEY_INNER_RIGHT}, "2200", 1200},
        {"the entry kept for INFO", {KEY_INFO}, "2200", 1200},
        {"back, and ENTER ends the entry", {KEY_XPDR, KEY_ENTER}, "2200", 2200},
        {"another entry", {KEY_CRSR, KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_INNER_LEFT}, "3100", 2200},
        {"CRSR cancels it", {KEY_CRSR}, "2200", 2200},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        for (uint8_t k : s.keys) key(k);
        advance(1000);
        EXPECT_EQ(digits(), s.digits);
        uint8_t bytes[2] = {};
        ASSERT_EQ(E2PromRead(bytes, E2_XPDR_SQUAWK), 0);
        EXPECT_EQ(readLe16(bytes), s.stored);
    }
}

// The side menu's codes: "Emrgncy" asks first and squawks 7700 on ENTER (CLR only closes the
// pop-up); "VFR" squawks the system's VFR code, 0x280 giving 1 2 0 0. Page keys leave the page.
TEST_F(XpdrPageTest, EmergencyAndVfrCodes)
{
    storeSquawk(4567);
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    EXPECT_EQ(digits(), "4567");
    key(KEY_XPDR);
    keys({KEY_ENTER, KEY_LINE1});
    EXPECT_EQ(page().emergencyPrompt, 1);
    keys({KEY_XPDR_ALT, KEY_CRSR});
    EXPECT_EQ(page().cursor, 0) << "held by the pop-up";
    key(KEY_CLR);
    EXPECT_EQ(page().emergencyPrompt, 0);
    EXPECT_EQ(digits(), "4567");
    keys({KEY_ENTER, KEY_LINE1, KEY_ENTER});
    EXPECT_EQ(digits(), "7700");
    EXPECT_EQ(XpdrOwnerStatus().code, 7700);
    keys({KEY_ENTER, KEY_LINE3});
    EXPECT_EQ(digits(), "1200");
    EXPECT_EQ(page().menuShown, 0);
    EXPECT_EQ(XpdrOwnerStatus().code, 1200);

    mode.vfr_squawk = 0x1000;   // not four octal digits: a damaged record
    UpdateCommonData(CDTS_SYSMODE);
    advance(200);
    keys({KEY_ENTER, KEY_LINE3});
    EXPECT_EQ(digits(), "1200") << "kept";

    key(KEY_XPDR);
    EXPECT_EQ(xpdrProc.state, XPDR_BACKGROUND);
    bool returned = false;
    for (const Sent& s : drain(TASK_UI_MAI))
        if (s.signal == SIG_RETURN_FOCUS && s.payload.at(0) == PAGE_RETURN_UNDER_RADIO) returned = true;
    EXPECT_TRUE(returned) << "XPDR again goes back to the page under the radio page";
}

// The trigger speed: asked of the timers page every 200 ms while the page has no focus; a report
// of 420 tenths shows 042 kt in the window, whose value goes back to the timers page on ENTER.
// In km/h the window stops at 185.
TEST_F(XpdrPageTest, TriggerSpeedWithTheTimersPage)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    advance(200);
    bool asked = false;
    for (const Sent& s : drain(TASK_TIMERS))
        if (s.signal == SIG_TRIGGER_SPEED && readLeS32(s.payload.data() + 4) != 0) asked = true;
    EXPECT_TRUE(asked);
    uint8_t report[8] = {};
    writeLeS32(report, 420);
    send(TASK_XPDR, SIG_TRIGGER_SPEED, std::vector<uint8_t>(report, report + 8), makePid(TASK_TIMERS, 1));
    settle();
    EXPECT_EQ(page().autoMode.display, 42);
    key(KEY_XPDR);
    drainAll();
    advance(400);
    EXPECT_TRUE(drain(TASK_TIMERS).empty()) << "no requests while the page has the focus";
    keys({KEY_ENTER, KEY_LINE4});
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_XPDRTSPD)));
    keys({KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_CRSR});
    EXPECT_EQ(page().cursor, 0) << "CRSR does nothing while the window is open";
    EXPECT_EQ(page().autoMode.display, 53);
    key(KEY_ENTER);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_XPDRTSPD)));
    EXPECT_FLOAT_EQ(page().autoMode.threshold, 53.0f) << "the accepted value at once";
    const std::vector<Sent> sent = drain(TASK_TIMERS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readLeS32(sent[0].payload.data()), 53);
    EXPECT_EQ(readLeS32(sent[0].payload.data() + 4), 0);

    mode.distance_units = 2;
    UpdateCommonData(CDTS_SYSMODE);
    advance(200);
    keys({KEY_ENTER, KEY_LINE4});
    for (int i = 0; i < 20; ++i) key(KEY_OUTER_RIGHT_FAST);
    EXPECT_EQ(page().autoMode.display, 185);
    key(KEY_MAP);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_XPDRTSPD))) << "leaving closes it";
    EXPECT_TRUE(drain(TASK_TIMERS).empty()) << "without sending";
}

// The pilot takes the page before its first request went out: the XPDR key comes with the system
// ready, ahead of the 200 ms timer's first turn. The aircraft moves at 60 kt with auto mode on.
class XpdrFocusFirstTest : public XpdrPageTest {
protected:
    void SetUp() override
    {
        XpdrPageTest::SetUp();
        const uint8_t on = 1;
        ASSERT_EQ(E2PromWrite(&on, E2_XPDR_AUTO), 0);
        publishGps(POSITION_SOURCE_SIMULATOR, 60.0f);
        start();
        send(TASK_XPDR, SIG_QORCOM_STATUS, {0, 0, 0, 0}, makePid(TASK_QORCOM, 1));
        send(TASK_XPDR, SIG_SYSTEM_READY, {KEY_COM}, makePid(TASK_UI_MAI, 1));
        send(TASK_XPDR, SIG_KEY, {KEY_XPDR}, makePid(TASK_UI_MAI, 1));
        settle();
        ASSERT_EQ(page().focus, 1);
        drainAll();
    }
    // The trigger speed requests (query word not 0) the timers page was sent; the rest stays in
    // `others`.
    int requests(std::vector<Sent>* others = nullptr)
    {
        int n = 0;
        for (const Sent& s : drain(TASK_TIMERS)) {
            if (s.signal == SIG_TRIGGER_SPEED && readLeS32(s.payload.data() + 4) != 0) ++n;
            else if (others) others->push_back(s);
        }
        return n;
    }
    void answer(int32_t tenths)
    {
        uint8_t report[8] = {};
        writeLeS32(report, tenths);
        send(TASK_XPDR, SIG_TRIGGER_SPEED, std::vector<uint8_t>(report, report + 8), makePid(TASK_TIMERS, 1));
        settle();
    }
    static std::vector<uint8_t> window()
    {
        const DisplayContext* dc = gfxGetContext(CTX_XPDRTSPD);
        return std::vector<uint8_t>(dc->show, dc->show + dc->width * dc->height);
    }
};

// With the focus the page still asks every 200 ms until the timers page first answers, and only
// then stops asking; meanwhile auto mode compares the ground speed with nothing (60 kt for 10 s
// stays STBY), and from the answer (6 kt) on ALT comes after eleven samples.
TEST_F(XpdrFocusFirstTest, AsksUntilTheFirstAnswerAndSamplesOnlyAfterIt)
{
    advance(1000);
    EXPECT_GE(requests(), 4) << "asked with the focus while no answer has come";
    advance(10000);
    EXPECT_EQ(page().shownMode, kXpdrModeStandby) << "no threshold of 0 kt before the answer";
    requests();
    answer(60);
    EXPECT_EQ(page().autoMode.display, 6);
    EXPECT_FLOAT_EQ(page().autoMode.threshold, 6.0f);
    advance(1000);
    EXPECT_EQ(requests(), 0) << "no more requests while the page has the focus";
    advance(5000);
    EXPECT_EQ(page().shownMode, kXpdrModeAlt) << "60 kt above the reported 6 kt";
}

// The window opened before the first answer has no value: the knob steps nothing and ENTER stores
// nothing. Opened again, the answer fills it in while it is open, and ENTER then gives the timers
// page back the value it reported.
TEST_F(XpdrFocusFirstTest, TheWindowStoresOnlyAReportedSpeed)
{
    keys({KEY_ENTER, KEY_LINE4});
    ASSERT_TRUE(gfxContextVisible(gfxGetContext(CTX_XPDRTSPD)));
    keys({KEY_INNER_RIGHT, KEY_OUTER_RIGHT});
    EXPECT_EQ(page().autoMode.display, 0) << "no value to step from";
    key(KEY_ENTER);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_XPDRTSPD)));
    std::vector<Sent> sent;
    requests(&sent);
    EXPECT_TRUE(sent.empty()) << "ENTER before the answer stores nothing";

    keys({KEY_ENTER, KEY_LINE4});
    const std::vector<uint8_t> blank = window();
    answer(60);
    EXPECT_TRUE(window() != blank) << "the answer shows in the open window";
    key(KEY_ENTER);
    sent.clear();
    requests(&sent);
    EXPECT_TRUE(sent.empty()) << "the reported 6 kt left as it was is not sent back";

    keys({KEY_ENTER, KEY_LINE4, KEY_INNER_RIGHT, KEY_ENTER});
    requests(&sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, SIG_TRIGGER_SPEED);
    EXPECT_EQ(readLeS32(sent[0].payload.data()), 7) << "one step up from the reported 6 kt";
    EXPECT_EQ(readLeS32(sent[0].payload.data() + 4), 0);
}

// Auto mode on ("Auto" shown inverse) and the aircraft accelerating through the trigger speed of
// 42 kt: ALT on the eleventh 500 ms sample above it, not on the tenth; back to STBY likewise.
TEST_F(XpdrPageTest, AutoModeSwitchesStandbyToAlt)
{
    publishGps(POSITION_SOURCE_SIMULATOR, 0.0f);
    startReady();
    uint8_t report[8] = {};
    writeLeS32(report, 420);
    send(TASK_XPDR, SIG_TRIGGER_SPEED, std::vector<uint8_t>(report, report + 8), makePid(TASK_TIMERS, 1));
    key(KEY_XPDR);
    keys({KEY_ENTER, KEY_LINE5});
    EXPECT_EQ(page().autoMode.autoFlag, 1);
    EXPECT_EQ(menuLabels().at(4), "Auto");
    uint8_t stored = 0;
    ASSERT_EQ(E2PromRead(&stored, E2_XPDR_AUTO), 0);
    EXPECT_EQ(stored, 1);
    key(KEY_MAP);
    advance(6000);
    EXPECT_EQ(page().shownMode, kXpdrModeStandby);
    publishGps(POSITION_SOURCE_SIMULATOR, 60.0f);
    untilFirstSample(1);
    advance(500 * 9 + 400);
    EXPECT_EQ(page().shownMode, kXpdrModeStandby) << "ten samples";
    advance(200);
    EXPECT_EQ(page().shownMode, kXpdrModeAlt) << "the eleventh";
    publishGps(POSITION_SOURCE_SIMULATOR, 42.0f);
    untilFirstSample(0);
    advance(500 * 9 + 400);
    EXPECT_EQ(page().shownMode, kXpdrModeAlt);
    advance(200);
    EXPECT_EQ(page().shownMode, kXpdrModeStandby) << "at the trigger speed is not above it";
}

// A page whose transponder port opened sends, while it waits for the system, the link's
// no-altitude report straight to the transponder: the first 1 s after its start and the serial's
// delay, the next 15 s after the first turn and the next delay, each with the transponder line
// taken for it and given back (the line's settle times pass on the clock).
TEST_F(XpdrPageTest, TheNoAltitudeReportGoesOutEveryFifteenSecondsAfterTheSerialsDelay)
{
    XpdrFakeDevices::install();
    const char serial[10] = {'0', '0', '0', '0', '0', '1', '2', '3', '4', '5'};
    ASSERT_EQ(E2PromWrite(serial, E2_SERIAL_NUMBER), 0);
    publishGps(POSITION_SOURCE_ENGINE);
    start();
    ASSERT_EQ(page().linkOpened, 1);
    const uint32_t first = Crc32Update(12345, serial, sizeof serial);
    const uint32_t delays[2] = {first % 1000 * 15, Crc32Update(first, serial, sizeof serial) % 1000 * 15};
    const std::string report = hashFrame('#', "AL -09981T+00");
    const uint32_t start = osGetTicks();
    const auto runTo = [&](uint32_t tick) { runOnClock([&] { advance(start + tick - osGetTicks()); }); };
    const uint32_t turns[2] = {1000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        runTo(turns[i] + delays[i] - 10);
        EXPECT_EQ(XpdrFakeDevices::written(XpdrFakeDevices::XPDR).size(), static_cast<size_t>(i)) << "not before the delay";
        runTo(turns[i] + delays[i]);
        const auto written = XpdrFakeDevices::written(XpdrFakeDevices::XPDR);
        ASSERT_EQ(written.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(written.back(), report);
        const auto line = XpdrFakeDevices::written(XpdrFakeDevices::DISCRETE);
        ASSERT_EQ(line.size(), static_cast<size_t>(2 * (i + 1)));
        EXPECT_EQ(line[2 * i], std::string("\x12\x00\x01\x00", 4)) << "line 18 taken";
        EXPECT_EQ(line[2 * i + 1], std::string("\x12\x00\x00\x00", 4)) << "and given back";
    }
}

}  // namespace

namespace {

// A real installation's transponder, its reports decoded by the link as its receive task does:
// the page (started in simulator mode so that the start takes no transponder line, then switched
// to a real position source with its port) follows the reports, checks its commands every 500 ms,
// raises message 31 after the fifth failed check and shows the transponder's code again, and
// raises message 30 once while the status is stale.
class XpdrRealTest : public XpdrPageTest {
protected:
    void report(const char* body)
    {
        uint8_t frame[kXpdrFrameMax];
        const size_t n = xpdrFrameBuild('#', body, std::strlen(body), frame, sizeof frame);
        ASSERT_GT(n, 0u);
        ASSERT_EQ(XpdrDecodeFrame(frame, static_cast<uint32_t>(n)), 1) << body;
    }
    // {message number, action} of each message posted since the last call.
    std::vector<std::pair<int, int>> messages()
    {
        std::vector<std::pair<int, int>> out;
        for (const Sent& s : drain(TASK_MSG))
            if (s.signal == SIG_POST_MESSAGE) out.emplace_back(s.payload.at(0), s.payload.at(2));
        return out;
    }
};

TEST_F(XpdrRealTest, CommandsAreCheckedAgainstTheReports)
{
    publishGps(POSITION_SOURCE_SIMULATOR);
    startReady();
    key(KEY_XPDR);
    XpdrPage& p = xpdrPage();
    p.source = XPDR_SOURCE_REAL;
    p.linkOpened = 1;
    publishGps(POSITION_SOURCE_ENGINE);
    report("MD O,-,123401");   // standby, code 1234, heartbeat bit set (another unit's line is no concern)
    advance(1000);   // the first cycle comes 1 s after the start
    EXPECT_EQ(digits(), "1234") << "nothing commanded: the page follows the transponder";
    drainAll();

    key(KEY_XPDR_ALT);
    EXPECT_EQ(XpdrOwnerStatus().mode, kXpdrModeAlt) << "commanded";
    report("MD C,-,123401");
    advance(500);
    EXPECT_EQ(page().checkPending, 0) << "accepted";
    advance(500);
    EXPECT_EQ(page().shownMode, kXpdrModeAlt) << "then shown as the transponder reports it";
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_XPDR_NO_COMMAND, MSG_ACTION_CLEAR}}));

    keys({KEY_ENTER, KEY_LINE1, KEY_ENTER});   // 7700, which the transponder never takes
    EXPECT_EQ(digits(), "7700");
    advance(500 * 4);
    EXPECT_TRUE(messages().empty()) << "four failed checks";
    EXPECT_EQ(digits(), "7700");
    advance(500);
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_XPDR_NO_COMMAND, MSG_ACTION_RAISE}}));
    EXPECT_EQ(digits(), "1234") << "the transponder's code again";

    for (int i = 0; i < 101; ++i) AgeCommonData();   // no report for more than 10 s
    advance(1000);
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_XPDR_FAILURE, MSG_ACTION_RAISE}})) << "once";
    EXPECT_TRUE(contextHasColour(statusWindow(), 31));
    keys({KEY_CRSR, KEY_ENTER});
    EXPECT_EQ(page().cursor, 0) << "no code entry without a transponder";
    EXPECT_EQ(page().menuShown, 0) << "nor the side menu";
    const auto soft = softkeys();
    ASSERT_EQ(soft.size(), 4u) << "sent again when the status went stale";
    for (const auto& [slot, k] : soft) EXPECT_EQ(k.state, SOFTKEY_NORMAL) << slot;
    report("MD C,-,123401");
    advance(500);
    EXPECT_EQ(messages(), (std::vector<std::pair<int, int>>{{MSG_XPDR_FAILURE, MSG_ACTION_CLEAR}}));
    EXPECT_FALSE(contextHasColour(statusWindow(), 31));
}

}  // namespace
