// The parallel-track page with its process on the test thread (running as its own task, which
// the side menu knows): offset stepping, the side menu of each edit field, and the refusal box
// of an offset the flight-plan manager refuses (no active leg here, so every offset is refused).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctx_ids.h"
#include "fp.h"
#include "key_codes.h"
#include "p_partrk.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

TEST(PartrkOffset, TheInnerKnobStepsAndWrapsWithinOneToNinetyNine)
{
    struct Case {
        uint8_t offset, key, expected;
    } cases[] = {
        {99, KEY_INNER_RIGHT, 1},      {1, KEY_INNER_LEFT, 99},       {50, KEY_INNER_RIGHT, 51},
        {50, KEY_INNER_LEFT, 49},      {1, KEY_INNER_LEFT_FAST, 95},  {97, KEY_INNER_RIGHT_FAST, 3},
        {10, KEY_INNER_RIGHT_FAST, 15}, {0, KEY_INNER_RIGHT, 2},      {200, KEY_INNER_LEFT, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(partrkStepOffset(c.offset, c.key), c.expected) << int(c.offset) << " key " << int(c.key);
    EXPECT_EQ(partrkSignedOffset(7, PTK_RIGHT), 7);
    EXPECT_EQ(partrkSignedOffset(7, PTK_LEFT), -7);
    EXPECT_EQ(partrkSignedOffset(99, PTK_LEFT), -99);
}

class PartrkPage : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        CreateFlightSemaphores();
        // The flight locks are created held; the manager's start releases them.
        for (uint8_t id : {FLIGHT_ACT, FLIGHT_MOD}) ReleaseFlight(&FlightRecordOf(id));
        actAsTask(TASK_PARTRK);
        run({&partrkProc});
        settle();
    }
    void key(uint8_t code) { pageKey(TASK_PARTRK, code); }
    // The refusal box's inner fill (colour 19) shown.
    static bool refusalShown() { return contextHasColour(gfxGetContext(CTX_PTK), 19); }
};

TEST_F(PartrkPage, TheSideMenuFollowsTheEditFieldAndItsLineKeysSetOffsetAndSide)
{
    EXPECT_EQ(partrkView().state, 1);
    key(KEY_PAGE_PTK);
    EXPECT_EQ(partrkView().state, 2);
    EXPECT_EQ(partrkView().visible, 1);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_PTK)));
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"", "Activate", "", "", ""}));
    key(KEY_CRSR);
    EXPECT_EQ(partrkView().field, PTK_FIELD_OFFSET);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"1 nm", "2 nm", "3 nm", "5 nm", "10 nm"}));
    key(KEY_LINE5);   // item 4: 10 nm, then the side
    EXPECT_EQ(partrkView().offset, 10);
    EXPECT_EQ(partrkView().field, PTK_FIELD_SIDE);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"", "Left", "Right", "", ""}));
    key(KEY_LINE2);   // item 1: "Left", back to the offset
    EXPECT_EQ(partrkView().side, PTK_LEFT);
    EXPECT_EQ(partrkView().field, PTK_FIELD_OFFSET);
    key(KEY_INNER_LEFT_FAST);
    EXPECT_EQ(partrkView().offset, 5);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(partrkView().field, PTK_FIELD_SIDE);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(partrkView().side, PTK_RIGHT) << "the inner knob flips the side";
    key(KEY_CLR);
    EXPECT_EQ(partrkView().offset, 1);
    EXPECT_EQ(partrkView().field, PTK_FIELD_OFFSET);
    key(KEY_ENTER);
    EXPECT_EQ(partrkView().field, PTK_FIELD_NONE);
    EXPECT_EQ(partrkView().active, 0) << "editing while off activates nothing";
    // A page key hides the page; DIRECT also hands the focus on.
    key(KEY_DIRECT);
    EXPECT_EQ(partrkView().state, 1);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_PTK)));
    const auto sent = drain(TASK_UI_MAI);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(sent.back().payload.at(0), 12);
}

TEST_F(PartrkPage, ARefusedOffsetShowsTheBoxForFiveSecondsOrUntilTheNextKey)
{
    key(KEY_PAGE_PTK);
    key(KEY_LINE2);   // "Activate"
    EXPECT_EQ(partrkView().active, 0);
    EXPECT_EQ(partrkView().cannotActivate, 1);
    EXPECT_TRUE(refusalShown());
    EXPECT_EQ(menuLabels()[1], "Activate");
    advance(4900);
    EXPECT_TRUE(refusalShown());
    advance(200);
    EXPECT_EQ(partrkView().cannotActivate, 0);
    EXPECT_FALSE(refusalShown());

    key(KEY_LINE2);
    EXPECT_TRUE(refusalShown());
    key(KEY_OUTER_LEFT);   // any key ends it
    EXPECT_FALSE(refusalShown());
}

// While a parallel track is on, a new offset counts only on ENTER; refused there, no parallel
// track is left on and the page reads Standby.
TEST_F(PartrkPage, ANewOffsetRefusedWhileActiveLeavesStandby)
{
    key(KEY_PAGE_PTK);
    send(TASK_PARTRK, SIG_PTK_STATE, {1, 0, 0, 0});
    settle();
    EXPECT_EQ(partrkView().active, 1);
    EXPECT_EQ(menuLabels()[1], "Standby");
    key(KEY_CRSR);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(partrkView().offset, 2);
    EXPECT_EQ(partrkView().active, 1) << "the knob alone changes nothing flown";
    EXPECT_FALSE(refusalShown());
    key(KEY_ENTER);
    EXPECT_EQ(partrkView().active, 0);
    EXPECT_TRUE(refusalShown());
    EXPECT_EQ(menuLabels()[1], "Activate");
}

}  // namespace
