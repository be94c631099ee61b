// Flight-plan rows on the pages: the column texts, the empty list, the window that follows the
// selected row and the scroll and cut marks, the columns of one row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "display_fixture.h"
#include "fplistdraw.h"
#include "proc_airway.h"

namespace {

TEST(FpListText, ColumnTexts)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    auto time = [](uint32_t s) {
        char t[42];
        FpListFormatTime(s, t, sizeof t);
        return std::string(t);
    };
    auto dist = [](int32_t d, int32_t units) {
        char t[42];
        FpListFormatDistance(d, units, t, sizeof t);
        return std::string(t);
    };
    auto course = [](int32_t c, int32_t trueFlag) {
        char t[42];
        AirwayFormatCourse(c, trueFlag, t, sizeof t);
        return std::string(t);
    };
    auto altitude = [](int32_t feet, int32_t units) {
        char t[42];
        FpListFormatAltitude(feet, units, t, sizeof t);
        return std::string(t);
    };
    const Case cases[] = {
        {"no time", time(0), "--:--"},
        {"under a minute", time(59), "00:00"},
        {"an hour and two minutes", time(3720), "01:02"},
        {"just under 100 hours", time(359999), "99:59"},
        {"100 hours", time(360000), "99:59"},
        {"the largest time", time(UINT32_MAX), "99:59"},
        {"no length", dist(0, 0), "---"},
        {"tenths below 100", dist(1234, 0), "12.3"},
        {"whole from 100", dist(12345, 0), "123"},
        {"statute miles", dist(10000, 1), "115"},
        {"kilometres", dist(1000, 2), "18.5"},
        {"no course", course(-1, 0), "---"},
        {"past the circle", course(3601, 0), "---"},
        {"magnetic course", course(0, 0), "000@ "},
        {"true course rounded", course(3595, 1), "360@T"},
        {"true course", course(1230, 1), "123@T"},
        {"feet", altitude(5000, 0), "5000ft"},
        {"metres", altitude(5000, 1), "1524m"},
        {"signed 16-bit feet", altitude(0xFFFF, 0), "-1ft"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

class FpListDrawTest : public DisplayTest {
protected:
    static constexpr uint8_t kBackground = 3;
    DisplayContext* dc = nullptr;
    void SetUp() override
    {
        DisplayTest::SetUp();
        dc = gfxGetContext(CTX_FP);
        fillDraw(dc, kBackground);
    }
    int32_t inkIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        int32_t n = 0;
        for (int32_t y = y0; y <= y1 && y < dc->height; ++y)
            for (int32_t x = x0; x <= x1 && x < dc->width; ++x) n += drawPixel(dc, x, y) != kBackground ? 1 : 0;
        return n;
    }
    // Rows of one kind: two-line TF rows or one-line IF rows.
    static std::vector<DisplayLeg> rows(int32_t n, int32_t kind)
    {
        std::vector<DisplayLeg> out(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            DisplayLeg& r = out[static_cast<size_t>(i)];
            std::memset(&r, 0, sizeof r);
            r.kind = kind;
            std::snprintf(r.fix1, sizeof r.fix1, "WP%d", static_cast<int>(i));
            r.length = 1000 * (i + 1);
            r.cumulative = 1000 * (i + 1);
            r.angle1 = 900;
        }
        return out;
    }
    void draw(const std::vector<DisplayLeg>& r, uint8_t selected, int32_t timeFlag = 1)
    {
        fillDraw(dc, kBackground);
        const int32_t process[2] = {0, 0};
        FpListDraw(nullptr, process, r.data(), static_cast<uint8_t>(r.size()), selected, 1, dc, timeFlag);
    }
    bool scrollMark() const { return inkIn(148, 198, 157, dc->height - 1) > 0; }
    bool cutMark() const { return inkIn(158, 198, 175, dc->height - 1) > 0; }
};

TEST_F(FpListDrawTest, EmptyListSaysSoAndNothingElse)
{
    FpListDraw(nullptr, nullptr, nullptr, 0, 0, 1, dc, 1);
    const InkBox box = inkBox(dc, kBackground);
    ASSERT_GT(box.count, 0);
    EXPECT_GE(box.x0, 5);
    EXPECT_GE(box.y0, 30);
    EXPECT_LT(box.y1, 30 + 20) << "one line of text";
}

TEST_F(FpListDrawTest, WindowFollowsTheSelectedRowWithScrollAndCutMarks)
{
    const std::vector<DisplayLeg> ten = rows(10, LEG_TF);
    struct Case {
        const char* name;
        std::vector<DisplayLeg> rows;
        uint8_t selected;
        bool scrolled;
        bool cut;
    } cases[] = {
        {"ten rows, row 2 selected: from the top", ten, 2, false, true},
        {"ten rows, row 3 selected: scrolled by one", ten, 3, true, true},
        {"five one-line rows never scroll", rows(5, LEG_IF), 4, false, false},
        {"five two-line rows never scroll", rows(5, LEG_TF), 4, false, false},
    };
    for (const Case& c : cases) {
        draw(c.rows, c.selected);
        EXPECT_EQ(scrollMark(), c.scrolled) << c.name;
        EXPECT_EQ(cutMark(), c.cut) << c.name;
        EXPECT_EQ(inkIn(0, 200, 147, dc->height - 1), 0) << c.name << ": no row below y 200";
    }
    // A selected row beyond the count moves the window past every row: only the marks remain.
    draw(ten, 200);
    EXPECT_EQ(inkIn(0, 30, dc->width - 1, 197), 0);
    EXPECT_TRUE(scrollMark());
}

// Without the time column the pages show their side menu beside the list, its boxes from x 155
// on: the distances with their unit marks and the remarks ("pilot nav", "invalid") end before
// it. With the time column (no menu) they keep their places, which reach past it.
TEST_F(FpListDrawTest, WithoutTheTimeColumnTheRowsEndBeforeTheSideMenu)
{
    struct Case {
        const char* name;
        int32_t kind;
    } cases[] = {{"waypoints with distances", LEG_TF}, {"legs the pilot flies", LEG_FA}, {"invalid rows", DLK_MISSING}};
    for (const Case& c : cases) {
        const std::vector<DisplayLeg> r = rows(3, c.kind);
        for (const uint8_t selected : {0, 1}) {
            draw(r, selected, 0);
            EXPECT_EQ(inkIn(155, 30, dc->width - 1, 199), 0) << c.name << ", selected " << int(selected);
            EXPECT_GT(inkIn(100, 30, 154, 199), 0) << c.name << ": the columns are there";
        }
        draw(r, 0, 1);
        EXPECT_GT(inkIn(155, 30, dc->width - 1, 199), 0) << c.name << " with the time column";
    }
}

// The columns of one row on its own: the leg's on a course line, the cumulative ones with the
// unit mark on an identifier line; the time column only with the time flag, the unit mark in the
// selection's colour only on the selected row.
TEST_F(FpListDrawTest, ColumnsOfOneRow)
{
    std::vector<DisplayLeg> r = rows(2, LEG_TF);
    r[1].ete = 600;
    r[1].total = 900;
    const TextStyle course{1, 7, 0, 0, 0}, unit{6, 7, 0, 0, 0}, ident{2, 7, 0, 0, 0};
    struct Case {
        const char* name;
        bool cumulative;
        int32_t timeFlag;
        int32_t selected;
        bool selectedColour;   // the unit mark drawn in colour 11
    } cases[] = {
        {"leg columns with the time", false, 1, 1, false},
        {"leg columns beside the menu", false, 0, 1, false},
        {"cumulative columns of the selected row", true, 1, 1, true},
        {"cumulative columns of another row", true, 1, 0, false},
        {"cumulative columns beside the menu", true, 0, 1, true},
    };
    for (const Case& c : cases) {
        fillDraw(dc, kBackground);
        if (c.cumulative) FpListDrawCumDistEte(r.data(), unit, ident, 1, c.selected, 0, 50, dc, c.timeFlag);
        else FpListDrawLegDistEte(r.data(), course, 1, 0, 50, dc, c.timeFlag);
        EXPECT_GT(inkIn(100, 50, 140, 70), 0) << c.name << ": the distance";
        EXPECT_EQ(inkIn(166, 40, dc->width - 1, 80) > 0, c.timeFlag != 0) << c.name << ": the time";
        if (!c.timeFlag) {
            EXPECT_EQ(inkIn(155, 40, dc->width - 1, 80), 0) << c.name << ": clear of the menu";
        }
        int32_t highlighted = 0;
        for (int32_t y = 40; y < 80; ++y)
            for (int32_t x = 100; x < dc->width; ++x) highlighted += drawPixel(dc, x, y) == 11 ? 1 : 0;
        EXPECT_EQ(highlighted > 0, c.selectedColour) << c.name;
    }
}

TEST_F(FpListDrawTest, SelectedRowIsHighlightedInItsOwnColour)
{
    draw(rows(3, LEG_TF), 1);
    int32_t highlighted = 0;
    for (int32_t y = 30; y < 200; ++y)
        for (int32_t x = 0; x < dc->width; ++x) highlighted += drawPixel(dc, x, y) == 11 ? 1 : 0;
    EXPECT_GT(highlighted, 0);
    draw(rows(3, LEG_TF), 3);
    int32_t none = 0;
    for (int32_t y = 30; y < 198; ++y)
        for (int32_t x = 0; x < dc->width; ++x) none += drawPixel(dc, x, y) == 11 ? 1 : 0;
    EXPECT_EQ(none, 0) << "a selection outside the rows highlights none";
}

}  // namespace
