// The start-up pages as the pilot sees them: the key and start-up processes run on the manual
// clock, one refresh cycle composes the screen, and the screen is compared pixel for pixel with
// the golden PNGs in tests/data/startup. QOR_UPDATE_GOLDEN=1 rewrites the goldens; a mismatch
// leaves the actual screen beside the build for viewing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "display.h"
#include "E2Prom.h"
#include "exec_fixture.h"
#include "hostclock.h"
#include "key_codes.h"
#include "p_key.h"
#include "p_startu.h"
#include "sig_ids.h"
#include "simframe.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

DbInfo g_info{};
DbInfo g_infoShared{};

class StartupGolden : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        clockUseManual(0, localTime(2004, 5, 1, 14, 5));
        for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
        char owner[40];
        std::memset(owner, ' ', sizeof owner);
        std::memcpy(owner, "JANE Q. PILOT", 13);
        std::memcpy(owner + 20, "N172QP  SEATTLE", 15);
        E2PromWrite(owner, E2_OWNERS_NAME);
        g_info = DbInfo{};
        g_info.headerRead = 1;
        g_info.firstStart = DbDate{2004, 4, 15};
        g_info.firstEnd = DbDate{2004, 5, 13};
        ASSERT_EQ(RegisterCommonData(CDTS_DATABASE, &g_info, &g_infoShared, sizeof g_info, 0), 1);
        run({&keyProc, &startuProc});
        pressKey(KEY_PANEL_HELLO);
        settle();
        UpdateCommonData(CDTS_DATABASE);
        send(TASK_STARTU, SIG_STARTU_DB_STATUS, {1, 0, 0, 0});
        settle();
    }
    void runTo(uint32_t ms)
    {
        for (; now_ + 1000 <= ms; now_ += 1000) {
            advance(1000);
            drainAll();
        }
        advance(ms - now_);
        now_ = ms;
    }
    void expectScreen(const char* name)
    {
        displayRefresh();
        std::vector<uint8_t> shot(kFrameBytes);
        simFrameSnapshot(shot.data());
        expectGoldenScreen(name, shot, std::string(QOR_SOURCE_DIR) + "/tests/data/startup/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/startup-" + name + "-actual.png");
    }

private:
    uint32_t now_ = 0;
};

TEST_F(StartupGolden, OwnerPage) { expectScreen("owner"); }

TEST_F(StartupGolden, SelfTestPage)
{
    runTo(39000);   // step 12: CDI and CDI Select tested, To/From showing FROM
    expectScreen("selftest");
}

TEST_F(StartupGolden, DatesPage)
{
    runTo(21000);
    send(TASK_STARTU, SIG_KEY, {KEY_STARTU_SKIP}, makePid(TASK_UI_MAI, 1));
    settle();
    expectScreen("dates");
}

TEST_F(StartupGolden, DatesPageOfADatabaseNotCurrent)
{
    // Its cycle ended before today, and its revision follows the title that reaches past x 108.
    g_info.revisionA = 12;
    g_info.firstStart = DbDate{2004, 3, 18};
    g_info.firstEnd = DbDate{2004, 4, 15};
    UpdateCommonData(CDTS_DATABASE);
    send(TASK_STARTU, SIG_STARTU_DB_STATUS, {1, 0, 0, 0});
    settle();
    runTo(21000);
    send(TASK_STARTU, SIG_KEY, {KEY_STARTU_SKIP}, makePid(TASK_UI_MAI, 1));
    settle();
    ASSERT_EQ(startuView().attention, 1);
    expectScreen("dates-not-current");
}

}  // namespace
