// The message page, its pop-up, the altimeter box and the banner as the pilot sees them: the key
// and message processes run on the manual clock, one refresh cycle composes the screen, and the
// screen is compared pixel for pixel with the golden PNGs in tests/data/msg. QOR_UPDATE_GOLDEN=1
// rewrites the goldens; a mismatch leaves the actual screen beside the build for viewing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "display.h"
#include "hosttask.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "msg.h"
#include "msg_process_fixture.h"
#include "navrecords.h"
#include "p_key.h"
#include "p_msg.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "simframe.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

class MsgGolden : public MsgProcessTest {
protected:
    void SetUp() override
    {
        MsgProcessTest::SetUp();
        for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
        ASSERT_NO_FATAL_FAILURE(registerSharedData());
        hostSetCurrentTask(kTaskTable[TASK_MSG].name);
        menuSetOwner(TASK_MSG);
        run({&keyProc, &msgProc});
        pressKey(KEY_PANEL_HELLO);
        settle();
        for (int32_t task : {TASK_KEY, TASK_MSG}) send(task, SIG_SYSTEM_READY, {KEY_MAP}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        MsgProcessTest::TearDown();
    }
    void showPage(uint8_t page, int32_t owner)
    {
        std::vector<uint8_t> payload{page, 0, 0, 0, 0};
        writeLeS32(payload.data() + 1, owner);
        send(TASK_KEY, SIG_PAGE_CHANGED, payload, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // Lets the blink run until the "M" is shown (it is, steady or in every other tick).
    void annunciatorOn()
    {
        for (int i = 0; i < 4 && !msgView().annunciatorShown; ++i) advance(250);
    }
    void expectScreen(const char* name)
    {
        displayRefresh();
        std::vector<uint8_t> shot(kFrameBytes);
        simFrameSnapshot(shot.data());
        expectGoldenScreen(name, shot, std::string(QOR_SOURCE_DIR) + "/tests/data/msg/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/msg-" + name + "-actual.png");
    }
};

// An airspace alert in the window: its three lines centred, the next mark (another message
// follows), NEW highlighted beside OLD, the "M" lower left of the function keys.
TEST_F(MsgGolden, MessagePage)
{
    showPage(PAGE_MSG, TASK_MSG);
    post(3, MSG_ALERT_TONE, MSG_ACTION_RAISE, "Inside of", "SEATTLE CLASS B", "Class B");
    post(MSG_ARRIVAL, MSG_ALERT_TONE, MSG_ACTION_RAISE, " in 9 sec");
    key(KEY_PAGE_MSG);
    annunciatorOn();
    expectScreen("page");
}

// Wide arguments are cut at the window's frame.
TEST_F(MsgGolden, LongLinesAreCutInsideTheFrame)
{
    showPage(PAGE_MSG, TASK_MSG);
    post(MSG_LEG_TEXT, MSG_ALERT_TONE, MSG_ACTION_RAISE, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
         "Right to 315 in 9 sec, then left to 270", "KSEA");
    key(KEY_PAGE_MSG);
    annunciatorOn();
    expectScreen("cut");
}

// A kind-0 message over the page: the pop-up window with "CLR to exit".
TEST_F(MsgGolden, PopUp)
{
    showPage(PAGE_MAP, TASK_NAVMAP);
    post(MSG_MANUAL_TRACK_MODE, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
    annunciatorOn();
    expectScreen("popup");
}

// The baro reminder shown on the page, being edited.
TEST_F(MsgGolden, AltimeterBox)
{
    showPage(PAGE_MSG, TASK_MSG);
    post(MSG_BARO_CORRECTION, MSG_ALERT_TONE, MSG_ACTION_RAISE);
    key(KEY_PAGE_MSG);
    expectScreen("box");
    key(KEY_CRSR);
    key(KEY_INNER_RIGHT);
    annunciatorOn();
    expectScreen("boxedit");
}

// A banner message on the map page: its first line in the function-key bar; drawn, it counts as
// read, so the "M" is steady.
TEST_F(MsgGolden, Banner)
{
    showPage(PAGE_MAP, TASK_NAVMAP);
    post(MSG_ARRIVAL, MSG_ALERT_BANNER, MSG_ACTION_RAISE, " in 9 sec");
    advance(250);
    EXPECT_EQ(msgView().lastSentAnnunciator, 1) << "read once the bar drew it";
    annunciatorOn();
    expectScreen("banner");
}

}  // namespace
