#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "display_fixture.h"
#include "hosttask.h"
#include "menu.h"
#include "simframe.h"
#include "task_ids.h"

namespace {

// Ink of the menu context as the compositor sees it (anything but the transparent 0).
InkBox shownInk(const DisplayContext* dc, int32_t y0 = 0, int32_t y1 = -1) { return shownInkBox(dc, 0, y0, y1); }

class MenuTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        menu = gfxGetContext(CTX_RMENU);
        gfxHideContext(menu);
        hostSetCurrentTask("ui_mai");
        menuSetOwner(TASK_PLAN);
        hostSetCurrentTask("plan");
    }
    void TearDown() override
    {
        hostSetCurrentTask("ui_mai");
        menuSetOwner(TASK_UI_MAI);   // the next test starts with another owner
        hostSetCurrentTask("");
        DisplayTest::TearDown();
    }
    DisplayContext* menu = nullptr;
};

TEST_F(MenuTest, OnlyTheOwnerChangesTheMenu)
{
    char owner[kMenuOwnerNameSize];
    menuOwnerName(owner);
    EXPECT_STREQ(owner, "plan");

    hostSetCurrentTask("nrst");
    menuSetLabels(11, "NRST", "", "", "", "");
    menuShow();
    EXPECT_EQ(shownInk(menu).count, 0) << "a page that does not own the menu draws nothing";
    EXPECT_FALSE(gfxContextVisible(menu));

    hostSetCurrentTask("plan");
    menuSetLabels(11, "NRST", "", "", "", "");
    EXPECT_GT(shownInk(menu).count, 0) << "the owner's labels are drawn";
    EXPECT_FALSE(gfxContextVisible(menu)) << "drawn, not shown";
    menuShow();
    EXPECT_TRUE(gfxContextVisible(menu));

    hostSetCurrentTask("nrst");
    menuHide();
    EXPECT_TRUE(gfxContextVisible(menu)) << "another page cannot hide it";
    hostSetCurrentTask("ui_mai");
    menuHide();
    EXPECT_FALSE(gfxContextVisible(menu)) << "the UI main process hides any owner's menu";

    hostSetCurrentTask("plan");
    menuShow();
    hostSetCurrentTask("ui_mai");
    menuSetOwner(TASK_PLAN);
    EXPECT_TRUE(gfxContextVisible(menu)) << "the same owner again leaves it shown";
    menuSetOwner(TASK_COM);
    EXPECT_FALSE(gfxContextVisible(menu)) << "a new owner hides it";
    hostSetCurrentTask("plan");
    menuShow();
    EXPECT_FALSE(gfxContextVisible(menu)) << "the old owner lost it";
}

TEST_F(MenuTest, BoxesLineUpOnTheWidestLabel)
{
    const TextStyle font2{2, 0, 0, 0, 0};
    const int32_t widest = gfxTextWidth("AIRPORT", font2);
    menuSetLabels(11, "NRST", "AIRPORT", "", "VOR", "");
    // Each box is drawn from 2 pixels left of and above its text box: x 106 - widest, y 10 + 40 i.
    const InkBox first = shownInk(menu, 0, 39);
    const InkBox second = shownInk(menu, 40, 79);
    EXPECT_EQ(first.x0, 106 - widest - 2);
    EXPECT_EQ(second.x0, 106 - widest - 2) << "both boxes as wide as the widest label";
    EXPECT_EQ(first.x1, second.x1);
    EXPECT_EQ(first.y0, 8);
    EXPECT_EQ(second.y0, 48);
    EXPECT_EQ(shownInk(menu, 80, 119).count, 0) << "an empty label leaves its slot empty";
    EXPECT_GT(shownInk(menu, 120, 159).count, 0) << "the labels below keep their places";

    menuSetLabel(3, "ABCDEFGHIJKLMNOPQ");
    MenuState saved{};
    menuSave(&saved);
    EXPECT_STREQ(saved.labels[3], "ABCDEFGHIJKLMN") << "labels hold 14 characters";
}

// The boxes start at 106 - widest and reach 2 pixels past their text on either side, so a label
// fits inside the 110-pixel menu with its frame while it measures at most 104 pixels in font 2.
TEST_F(MenuTest, TheLongestLabelsOfThePagesFitWithTheirFrames)
{
    const TextStyle font2{2, 0, 0, 0, 0};
    for (const char* label : {"FLIGHTPLAN", "Flight Plan", "Intersects", "User Wpts", "Lo Airway", "Hi Airway",
                              "Declutter", "Nav Data", "Sel Data", "Activate", "Standby", "Airports"}) {
        EXPECT_LE(gfxTextWidth(label, font2), 104) << label;
        menuSetLabels(11, label, "", "", "", "");
        const InkBox box = shownInk(menu, 0, 39);
        EXPECT_GE(box.x0, 0) << label << ": the frame starts inside the menu";
        EXPECT_LT(box.x1, menu->width) << label;
    }
}

// The menu's own example: "NRST" and "FLIGHTPLAN" in two boxes of the width of "FLIGHTPLAN", both
// labels whole, on the whole screen (a normal, an inverse and a marked label).
TEST_F(MenuTest, NearestAndFlightPlanLabelsShowWhole)
{
    for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
    menuSetLabels(47, "NRST", "FLIGHTPLAN", "", "FLIGHTPLAN", "NRST");
    menuSetAttribute(3, MENU_INVERSE);
    menuSetAttribute(4, MENU_MARKED);
    menuShow();
    displayRefresh();
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    expectGoldenScreen("menu", shot, std::string(QOR_SOURCE_DIR) + "/tests/data/display/menu.png",
                       std::string(QOR_BINARY_DIR) + "/menu-actual.png");
    const InkBox box = shownInk(menu, 40, 79);
    EXPECT_EQ(box.x0, 106 - gfxTextWidth("FLIGHTPLAN", TextStyle{2, 0, 0, 0, 0}) - 2);
    EXPECT_GE(box.x0, 0);
}

TEST_F(MenuTest, RestoringAHiddenMenuLeavesItHiddenAndUndrawn)
{
    menuSetLabels(11, "A", "B", "", "", "");
    MenuState hidden{};
    menuSave(&hidden);
    EXPECT_EQ(hidden.visible, 0);
    menuSetLabels(11, "", "", "", "", "");
    EXPECT_EQ(shownInk(menu).count, 0);
    menuRestore(hidden);
    EXPECT_FALSE(gfxContextVisible(menu));
    EXPECT_EQ(shownInk(menu).count, 0) << "not drawn";

    menuSetLabels(11, "A", "B", "", "", "");
    menuShow();
    MenuState shown{};
    menuSave(&shown);
    hostSetCurrentTask("ui_mai");
    menuHide();
    hostSetCurrentTask("plan");
    menuSetLabels(11, "", "", "", "", "");
    menuRestore(shown);
    EXPECT_TRUE(gfxContextVisible(menu));
    EXPECT_GT(shownInk(menu).count, 0) << "a visible menu comes back drawn";
}

}  // namespace
namespace {
// A layer above the menu keeps the label boxes clear: each box is exactly the rectangle its
// label draws, whatever the attribute, without a pixel inside it left transparent (through which
// the layer below would show); empty labels have none.
TEST_F(MenuTest, LabelBoxesAreWhereTheLabelsAreDrawn)
{
    for (const uint8_t attribute : {MENU_NORMAL, MENU_INVERSE, MENU_MARKED}) {
        menuSetLabels(47, "Recent", "", "Emrgncy", "", "W");
        for (int i = 0; i < kMenuLabelCount; ++i) menuSetAttribute(i, attribute);
        MenuState m{};
        menuSave(&m);
        for (int i = 0; i < kMenuLabelCount; ++i) {
            const InkBox ink = shownInk(menu, 40 * i, 40 * i + 39);
            MenuBox box{};
            const bool drawn = menuLabelBox(m, i, &box);
            EXPECT_EQ(drawn, ink.count > 0) << "label " << i;
            if (!drawn) continue;
            const std::string at = "label " + std::to_string(i) + ", attribute " + std::to_string(attribute);
            EXPECT_EQ(box.x, menu->x + ink.x0) << at;
            EXPECT_EQ(box.y, menu->y + ink.y0) << at;
            EXPECT_EQ(box.x + box.width - 1, menu->x + ink.x1) << at;
            EXPECT_EQ(box.y + box.height - 1, menu->y + ink.y1) << at;
            EXPECT_EQ(ink.count, box.width * box.height) << at << ": no transparent pixel inside";
        }
    }
    MenuBox box{};
    MenuState m{};
    menuSave(&m);
    EXPECT_FALSE(menuLabelBox(m, kMenuLabelCount, &box));
}
}  // namespace
