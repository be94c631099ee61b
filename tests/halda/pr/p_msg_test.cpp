// The message process on the test thread, on the manual clock: posts before and after the
// start-up, tone, banner and pop-up by alert kind, the blinking and steady annunciator, the page
// with its lists and keys, the pop-up's closing, the banner clear, the altimeter box, and a
// number outside the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "altimeter.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "gfx.h"
#include "hosttask.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "msg.h"
#include "msg_lists.h"
#include "msg_process_fixture.h"
#include "navrecords.h"
#include "p_msg.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

class MsgProcess : public MsgProcessTest {
protected:
    void SetUp() override
    {
        MsgProcessTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(registerSharedData());
        hostSetCurrentTask(kTaskTable[TASK_MSG].name);
        menuSetOwner(TASK_MSG);
        run({&msgProc});
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        MsgProcessTest::TearDown();
    }
    void ready()
    {
        send(TASK_MSG, SIG_SYSTEM_READY, {KEY_MAP}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // What went out to `task`, as signal numbers, since the last look.
    std::vector<int32_t> signalsTo(int32_t task)
    {
        std::vector<int32_t> out;
        for (const Sent& s : drain(task)) out.push_back(s.signal);
        return out;
    }
    static bool has(const std::vector<int32_t>& v, int32_t signal) { return std::count(v.begin(), v.end(), signal) > 0; }
    static MessageRecords records()
    {
        MessageRecords r{};
        EXPECT_TRUE(msgRecordsSnapshot(&r));
        return r;
    }
    static bool visible(int32_t ctx) { return gfxContextVisible(gfxGetContext(ctx)) != 0; }
    // The message numbers of a list in the page's order.
    static std::vector<int> list(bool newList)
    {
        const MessageRecords r = records();
        std::vector<int> out;
        for (int32_t n = msgFirst(r, newList); n >= 0 && out.size() < kMessageCount;
             n = msgNext(r, newList, static_cast<uint8_t>(n)))
            out.push_back(n);
        return out;
    }

    ReportRecorder reports_;   // from before the process starts
};

// Before SIG_SYSTEM_READY posts are stored and their tones and banners go out; the pop-up of a
// kind-0 message (the start-up's magnetic variation notice) opens only once the start-up is over.
TEST_F(MsgProcess, BeforeTheStartUpEndsPostsAreStoredAndPopUpsWait)
{
    EXPECT_EQ(msgView().state, MSG_STARTING);
    post(MSG_ARRIVAL, MSG_ALERT_BANNER, MSG_ACTION_RAISE, " in 9 sec");
    post(MSG_MANUAL_MAGVAR, MSG_ALERT_POPUP, MSG_ACTION_RAISE, "0 & W");
    EXPECT_TRUE(has(signalsTo(TASK_KEY), SIG_MSG_BANNER));
    EXPECT_EQ(signalsTo(TASK_AUDIO), std::vector<int32_t>{SIG_TONE_REQUEST}) << "the banner's tone only";
    EXPECT_FALSE(visible(CTX_MSG2));
    EXPECT_EQ(msgView().state, MSG_STARTING);

    ready();
    EXPECT_EQ(msgView().state, MSG_POPUP_OPEN);
    EXPECT_EQ(msgView().popupNumber, MSG_MANUAL_MAGVAR);
    EXPECT_EQ(msgView().popupOrigin, MSG_FROM_HIDDEN);
    EXPECT_TRUE(visible(CTX_MSG2));
    EXPECT_TRUE(has(signalsTo(TASK_AUDIO), SIG_TONE_REQUEST)) << "the pop-up sounds the tone";
    const auto toUi = drain(TASK_UI_MAI);
    ASSERT_EQ(toUi.size(), 1u);
    EXPECT_EQ(toUi[0].signal, SIG_MSG_TO_UIMAI_46);
    EXPECT_EQ(readLeS32(toUi[0].payload.data()), 1);
    const auto toKey = drain(TASK_KEY);
    ASSERT_EQ(toKey.size(), 1u);
    EXPECT_EQ(toKey[0].signal, SIG_MSG_TO_KEY_43);
    EXPECT_EQ(readLeS32(toKey[0].payload.data()), 0);

    key(KEY_ENTER);   // anything but CLR leaves it open
    EXPECT_EQ(msgView().state, MSG_POPUP_OPEN);
    key(KEY_CLR);
    EXPECT_EQ(msgView().state, MSG_HIDDEN);
    EXPECT_FALSE(visible(CTX_MSG2));
    EXPECT_EQ(readLeS32(drain(TASK_KEY).at(0).payload.data()), 1);
    EXPECT_EQ(readLeS32(drain(TASK_UI_MAI).at(0).payload.data()), 0);
    EXPECT_EQ(list(false), std::vector<int>{MSG_MANUAL_MAGVAR}) << "a raised message read in its pop-up is old";
    EXPECT_EQ(list(true), std::vector<int>{MSG_ARRIVAL});
    EXPECT_TRUE(reports_.anyTextContains("Discrete Open Fail: 3"));
}

// What each alert kind does when a message is raised into a free slot, with the message tone on
// and off.
TEST_F(MsgProcess, ToneBannerAndPopUpFollowTheAlertKind)
{
    ready();
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t msgTone;
        bool tone, banner, popup;
    } cases[] = {
        {"pop-up", MSG_ALERT_POPUP, 0, true, false, true},
        {"tone", MSG_ALERT_TONE, 0, true, false, false},
        {"banner", MSG_ALERT_BANNER, 0, true, true, false},
        {"banner, tone off", MSG_ALERT_BANNER, 1, false, true, false},
        {"pop-up, tone off", MSG_ALERT_POPUP, 1, false, false, true},
    };
    uint8_t number = 20;
    for (const Case& c : cases) {
        sysMode_.msg_tone = c.msgTone;
        publish();
        drainAll();
        post(number, c.kind, MSG_ACTION_RAISE);
        EXPECT_EQ(has(signalsTo(TASK_AUDIO), SIG_TONE_REQUEST), c.tone) << c.name;
        EXPECT_EQ(has(signalsTo(TASK_KEY), SIG_MSG_BANNER), c.banner) << c.name;
        EXPECT_EQ(msgView().state == MSG_POPUP_OPEN, c.popup) << c.name;
        EXPECT_EQ(has(signalsTo(TASK_UI_MAI), SIG_MSG_TO_UIMAI_46), c.popup) << c.name;
        if (c.popup) key(KEY_CLR);
        ++number;
    }
}

// The "M": hidden with nothing active, blinking 250 ms on and 250 ms off while a message is
// unread, steady once it is read (here: its banner was drawn), hidden again once cleared. The
// EFIS output hears each change once. The page, not shown, sends itself no token meanwhile.
TEST_F(MsgProcess, TheAnnunciatorBlinksWhileAMessageIsUnreadAndIsSteadyOnceRead)
{
    ready();
    const int32_t tokens = msgProc.syncSequence;
    struct Step {
        const char* name;
        int32_t event;   // 0 none, 1 raise, 2 banner drawn, 3 clear
        bool shown;
    } steps[] = {
        {"nothing active", 0, false},  {"raised", 1, true},      {"blink off", 0, false},  {"blink on", 0, true},
        {"blink off", 0, false},       {"banner read", 2, true}, {"steady", 0, true},      {"steady", 0, true},
        {"cleared", 3, false},         {"hidden", 0, false},
    };
    drainAll();
    std::vector<int> sent;
    for (const Step& s : steps) {
        if (s.event == 1) post(MSG_ARRIVAL, MSG_ALERT_BANNER, MSG_ACTION_RAISE);
        if (s.event == 2) send(TASK_MSG, SIG_KEY_TO_MSG_61, {}, makePid(TASK_KEY, 1));
        if (s.event == 3) post(MSG_ARRIVAL, MSG_ALERT_BANNER, MSG_ACTION_CLEAR);
        advance(250);   // one blink tick
        EXPECT_EQ(msgView().annunciatorShown != 0, s.shown) << s.name;
        EXPECT_EQ(visible(CTX_MSGANNUNC), s.shown) << s.name;
        for (const Sent& out : drain(TASK_GAMAEF))
            if (out.signal == SIG_MSG_ANNUNCIATOR) sent.push_back(out.payload.at(0));
    }
    EXPECT_EQ(sent, (std::vector<int>{ANNUNC_NEW, ANNUNC_OLD, ANNUNC_NONE}));
    EXPECT_EQ(msgProc.state, MSG_HIDDEN);
    EXPECT_EQ(msgProc.syncSequence, tokens) << "no token for the blink ticks and posts of a resting page";
}

TEST_F(MsgProcess, ThePageShowsTheNewListAndTheKnobsStepAndSwitchLists)
{
    ready();
    post(20, MSG_ALERT_TONE, MSG_ACTION_RAISE);
    post(21, MSG_ALERT_TONE, MSG_ACTION_RAISE_ONCE);
    post(22, MSG_ALERT_TONE, MSG_ACTION_RAISE);
    drainAll();
    key(KEY_PAGE_MSG);
    EXPECT_EQ(msgView().state, MSG_WINDOW);
    EXPECT_TRUE(visible(CTX_MSG));
    EXPECT_EQ(msgView().shown, 20);
    const auto keys = drain(TASK_KEY);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].payload.at(1), KEY_MSG_NEW);
    EXPECT_EQ(keys[0].payload.at(2), 1) << "NEW highlighted";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys[0].payload.data() + 3)), "NEW");
    EXPECT_EQ(keys[1].payload.at(1), KEY_MSG_OLD);
    EXPECT_EQ(keys[1].payload.at(2), 0);
    EXPECT_EQ(keys[3].payload.at(2), 3) << "blank";

    struct Step {
        const char* name;
        uint8_t key;
        uint8_t shown;
        std::vector<int> newList, oldList;
    } steps[] = {
        {"previous at the start stays", KEY_INNER_LEFT, 20, {21, 22}, {20}},
        {"next: the raise-once message leaves both lists", KEY_INNER_RIGHT, 21, {22}, {20}},
        {"next from it still works", KEY_INNER_RIGHT_FAST, 22, {}, {20, 22}},
        {"next at the end stays", KEY_INNER_RIGHT, 22, {}, {20, 22}},
        {"previous from 22 in the new list: 21 is gone, 20 was read", KEY_INNER_LEFT, 22, {}, {20, 22}},
        {"the outer knob: the old list", KEY_OUTER_RIGHT, 20, {}, {20, 22}},
        {"NEW: empty", KEY_MSG_NEW, 20, {}, {20, 22}},
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(msgView().shown, s.shown) << s.name;
        EXPECT_EQ(list(true), s.newList) << s.name;
        EXPECT_EQ(list(false), s.oldList) << s.name;
        EXPECT_EQ(msgView().state, MSG_WINDOW) << s.name;
    }
    EXPECT_EQ(msgView().messageShown, 0) << "No New Messages";
    EXPECT_EQ(msgView().newList, 1);
    key(KEY_DIRECT);
    EXPECT_EQ(msgView().state, MSG_HIDDEN);
    EXPECT_FALSE(visible(CTX_MSG));
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(focus.back().payload.at(0), 12);
}

// A post while the window shows redraws it; a pop-up over the window returns to it; a radio page
// over the window keeps the selection when the page comes back.
TEST_F(MsgProcess, ThePopUpAndARadioPageGiveTheWindowBack)
{
    ready();
    post(20, MSG_ALERT_TONE, MSG_ACTION_RAISE);
    key(KEY_PAGE_MSG);
    post(23, MSG_ALERT_POPUP, MSG_ACTION_RAISE_ONCE);
    post(24, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
    EXPECT_EQ(msgView().state, MSG_POPUP_OPEN);
    EXPECT_EQ(msgView().popupNumber, 23);
    EXPECT_EQ(msgView().popupOrigin, MSG_FROM_WINDOW);
    key(KEY_CLR);
    EXPECT_EQ(msgView().popupNumber, 24) << "the second pop-up waited for the first";
    EXPECT_EQ(list(true), std::vector<int>{24}) << "23 is removed, 24 still unread";
    key(KEY_CLR);
    EXPECT_EQ(msgView().state, MSG_WINDOW);
    EXPECT_TRUE(visible(CTX_MSG));
    EXPECT_FALSE(visible(CTX_MSG2));
    EXPECT_EQ(list(false), (std::vector<int>{24, 20})) << "the raise message read in its pop-up is old";

    key(KEY_OUTER_LEFT);
    EXPECT_EQ(msgView().newList, 0);
    key(KEY_COM);
    EXPECT_EQ(msgView().radioPage, 1);
    EXPECT_EQ(msgView().state, MSG_WINDOW) << "the radio page lies over the window";
    drainAll();
    key(KEY_PAGE_MSG);   // the radio page gave the focus back
    EXPECT_EQ(msgView().radioPage, 0);
    EXPECT_EQ(msgView().newList, 0) << "the selection stays";
    EXPECT_EQ(drain(TASK_KEY).size(), 4u) << "the function keys are set again";
    key(KEY_MAP);
    EXPECT_EQ(msgView().state, MSG_HIDDEN);
    EXPECT_FALSE(visible(CTX_MSG));
}

// The pilot clears the banner (KEY_CLR from the UI main process while the page is not shown): a
// banner message stays, any other kind last posted under the banner's number is taken down.
TEST_F(MsgProcess, ClearingTheBannerTakesDownOnlyWhatIsNoBannerMessage)
{
    ready();
    post(30, MSG_ALERT_BANNER, MSG_ACTION_RAISE);
    key(KEY_CLR);
    EXPECT_EQ(list(true), std::vector<int>{30});
    post(30, MSG_ALERT_TONE, MSG_ACTION_RAISE);   // active: only its kind changes
    key(KEY_CLR);
    EXPECT_TRUE(list(true).empty());

    drainAll();
    post(36, MSG_ALERT_BANNER, MSG_ACTION_RAISE);
    post(35, MSG_ALERT_BANNER, MSG_ACTION_RAISE);
    drainAll();
    post(36, MSG_ALERT_BANNER, MSG_ACTION_CLEAR);
    EXPECT_FALSE(has(signalsTo(TASK_KEY), SIG_MSG_BANNER_CLEAR)) << "not the banner shown";
    post(35, MSG_ALERT_BANNER, MSG_ACTION_CLEAR);
    EXPECT_TRUE(has(signalsTo(TASK_KEY), SIG_MSG_BANNER_CLEAR));
}

TEST_F(MsgProcess, ANumberOutsideTheTableIsRefusedAndReported)
{
    ready();
    const MessageRecords before = records();
    drainAll();
    post(59, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
    post(255, MSG_ALERT_BANNER, MSG_ACTION_RAISE);
    EXPECT_TRUE(reports_.anyTextContains("Invalid Msg: 3B"));
    EXPECT_TRUE(reports_.anyTextContains("Invalid Msg: FF"));
    EXPECT_EQ(msgView().state, MSG_HIDDEN);
    EXPECT_TRUE(signalsTo(TASK_AUDIO).empty());
    EXPECT_TRUE(signalsTo(TASK_KEY).empty());
    const MessageRecords after = records();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "no record touched";
}

TEST(MsgAltimeter, TheValueIsHeldToTheUnitsLimits)
{
    struct Case {
        float inHg;
        bool hpa;
        int32_t value;
    } cases[] = {
        {29.92f, false, 2992}, {29.92f, true, 1013}, {26.50f, false, 2700}, {33.50f, false, 3299},
        {26.50f, true, 914},   {33.50f, true, 1117}, {30.019f, false, 3002}, {-1.0f, false, 2700},
    };
    for (const Case& c : cases) EXPECT_EQ(msgAltimeterValue(c.inHg, c.hpa), c.value) << c.inHg << (c.hpa ? " hPa" : " inHg");
    struct Step {
        int32_t from;
        uint8_t key;
        bool hpa;
        int32_t to;
    } steps[] = {
        {3297, KEY_INNER_RIGHT_FAST, false, 3299}, {2703, KEY_INNER_LEFT_FAST, false, 2700},
        {2992, KEY_INNER_RIGHT, false, 2993},      {2992, KEY_INNER_LEFT, false, 2991},
        {1115, KEY_INNER_RIGHT_FAST, true, 1117},  {916, KEY_INNER_LEFT_FAST, true, 914},
        {1013, KEY_INNER_LEFT, true, 1012},
    };
    for (const Step& s : steps) EXPECT_EQ(msgStepAltimeter(s.from, s.key, s.hpa), s.to) << s.from << " key " << int(s.key);
    EXPECT_FLOAT_EQ(msgAltimeterInHg(2992, false), 29.92f);
    EXPECT_NEAR(msgAltimeterInHg(1013, true), 29.914, 0.0005);
    EXPECT_FLOAT_EQ(msgAltimeterInHg(914, true), 27.0f) << "914 hPa, 26.99 inHg, is the lowest setting";
    EXPECT_NEAR(msgAltimeterInHg(1117, true), 32.985, 0.0005);
}

// The baro reminder shown on the page is the altimeter box: CRSR edits the setting, ENTER sends it
// to the system page and takes the message down; in both units.
TEST_F(MsgProcess, TheAltimeterBoxSendsTheAcceptedSetting)
{
    ready();
    struct Case {
        const char* name;
        uint8_t hpa;
        std::vector<uint8_t> keys;
        int32_t before, after;
        float sent;
    } cases[] = {
        {"inHg", 0, {KEY_CRSR, KEY_INNER_RIGHT_FAST, KEY_INNER_RIGHT}, 2992, 2998, 29.98f},
        {"hPa", 1, {KEY_CRSR, KEY_INNER_LEFT}, 1013, 1012, static_cast<float>(1012 / kHpaPerInHg)},
        {"accepted unchanged", 0, {}, 2992, 2992, 29.92f},
    };
    for (const Case& c : cases) {
        sysMode_.pressure_units = c.hpa;
        publish();
        post(MSG_BARO_CORRECTION, MSG_ALERT_TONE, MSG_ACTION_RAISE);
        key(KEY_PAGE_MSG);
        EXPECT_EQ(msgView().state, MSG_BOX) << c.name;
        EXPECT_EQ(msgView().altimeter, c.before) << c.name;
        EXPECT_EQ(list(false), std::vector<int>{MSG_BARO_CORRECTION}) << c.name << ": drawing the box reads it";
        for (uint8_t k : c.keys) key(k);
        EXPECT_EQ(msgView().altimeter, c.after) << c.name;
        drainAll();
        key(KEY_ENTER);
        const auto toSys = drain(TASK_SYS);
        ASSERT_EQ(toSys.size(), 1u) << c.name;
        EXPECT_EQ(toSys[0].signal, SIG_LOCAL_ALTIMETER) << c.name;
        EXPECT_FLOAT_EQ(readLeFloat(toSys[0].payload.data()), c.sent) << c.name;
        EXPECT_EQ(msgView().state, MSG_WINDOW) << c.name;
        EXPECT_EQ(msgView().editing, 0) << c.name;
        EXPECT_TRUE(list(true).empty() && list(false).empty()) << c.name;
        key(KEY_MAP);
    }
}

// Only the box and an empty new list: NEW shows "No New Messages", and there CRSR and ENTER do
// nothing.
TEST_F(MsgProcess, FromTheBoxNewShowsTheEmptyListWhereCrsrAndEnterDoNothing)
{
    ready();
    post(MSG_BARO_CORRECTION, MSG_ALERT_TONE, MSG_ACTION_RAISE);
    key(KEY_PAGE_MSG);
    ASSERT_EQ(msgView().state, MSG_BOX);
    key(KEY_MSG_NEW);
    EXPECT_EQ(msgView().state, MSG_WINDOW);
    EXPECT_EQ(msgView().messageShown, 0);
    drainAll();
    key(KEY_CRSR);
    key(KEY_ENTER);
    EXPECT_TRUE(drain(TASK_SYS).empty());
    EXPECT_EQ(msgView().editing, 0);
    EXPECT_EQ(list(false), std::vector<int>{MSG_BARO_CORRECTION});
    key(KEY_MSG_OLD);
    EXPECT_EQ(msgView().state, MSG_BOX);
}

}  // namespace
