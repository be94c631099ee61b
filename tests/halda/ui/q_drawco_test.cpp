// The pop-up box: its geometry for one and seven lines (box, frame and where each line's text
// lies), a missing line pointer, counts above seven, and clearing.
#include <gtest/gtest.h>

#include <cstring>

#include "ctx_ids.h"
#include "display_fixture.h"
#include "exec_fixture.h"
#include "gfx.h"
#include "q_drawco.h"

namespace {

class Popup : public DisplayTest {
protected:
    DisplayContext* dc = nullptr;
    void SetUp() override
    {
        DisplayTest::SetUp();
        dc = gfxGetContext(CTX_CONFIRM);
    }
    uint8_t shown(int32_t x, int32_t y) const { return dc->show[y * dc->width + x]; }
    // Rows in [top, bottom) that hold text pixels (anything but clear, box and frame colours).
    int32_t textPixels(int32_t top, int32_t bottom) const
    {
        int32_t n = 0;
        for (int32_t y = std::max(top, 0); y < std::min(bottom, dc->height); ++y)
            for (int32_t x = 0; x < dc->width; ++x) {
                const uint8_t v = shown(x, y);
                n += v != 0 && v != 3 && v != 11;
            }
        return n;
    }
};

const char* const kEmpty = "";

TEST_F(Popup, GeometryForOneAndSevenLines)
{
    ASSERT_EQ(gfxFontHeight(TextStyle{5, 7, 0, 0, 0}), 17);
    const struct Case {
        int32_t count;
        int32_t top, height;        // box top T and height B
        int32_t firstLine, lastLine;   // tops of line 1 and line n
    } cases[] = {{1, 75, 25, 79, 79}, {7, 15, 145, 19, 139}};
    const char* seven[7] = {"Delete", "selected leg?", "ENTER for Yes,", "CLR for No", "five", "six", "seven"};
    for (const Case& c : cases) {
        const char* l[7];
        for (int32_t i = 0; i < 7; ++i) l[i] = i < c.count ? seven[i] : kEmpty;
        OperatorContext caller{0, 0x00140001};
        DrawPopup(nullptr, &caller, l[0], l[1], l[2], l[3], l[4], l[5], l[6], static_cast<uint8_t>(c.count));
        EXPECT_EQ(gfxContextVisible(dc), 1) << c.count;
        // Box rows T..T+B-1 filled, the frame (pen width 2) around them, nothing above or below.
        EXPECT_EQ(shown(0, c.top), 11) << c.count << ": frame at the top-left corner";
        EXPECT_EQ(shown(199, c.top + c.height + 1), 11) << c.count << ": frame reaches x 199, y T+B+1";
        EXPECT_EQ(shown(5, c.top + 2), 3) << c.count << ": box colour inside";
        EXPECT_EQ(shown(196, c.top + c.height - 1), 3) << c.count << ": last filled row and column";
        EXPECT_EQ(shown(100, c.top - 1), 0) << c.count << ": clear above";
        EXPECT_EQ(shown(100, c.top + c.height + 2), 0) << c.count << ": clear below";
        // Every shown line's text lies within its own band; nothing lies before the first.
        EXPECT_EQ(textPixels(0, c.firstLine), 0) << c.count;
        const int32_t bandStep = 17 + 3;
        for (int32_t i = 0; i < c.count; ++i) {
            const int32_t top = c.firstLine + i * bandStep;
            EXPECT_GT(textPixels(top, top + 17), 0) << c.count << " line " << i + 1;
            EXPECT_EQ(textPixels(top + 17, top + bandStep), 0) << c.count << " gap after line " << i + 1;
        }
        EXPECT_EQ(c.firstLine + (c.count - 1) * bandStep, c.lastLine) << c.count;
    }
}

TEST_F(Popup, TextIsCentredOnTheBox)
{
    DrawPopup(nullptr, nullptr, "CLR for No", kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 1);
    int32_t x0 = dc->width, x1 = -1;
    for (int32_t y = 79; y < 96; ++y)
        for (int32_t x = 0; x < dc->width; ++x) {
            const uint8_t v = shown(x, y);
            if (v != 0 && v != 3 && v != 11) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
    ASSERT_GE(x1, 0);
    EXPECT_NEAR((x0 + x1) / 2.0, 100.0, 2.0);
}

TEST_F(Popup, AMissingLineDrawsNothing)
{
    std::memset(dc->draw, 9, static_cast<size_t>(dc->width) * dc->height);
    DrawPopup(nullptr, nullptr, "Delete", kEmpty, nullptr, kEmpty, kEmpty, kEmpty, kEmpty, 2);
    EXPECT_EQ(gfxContextVisible(dc), 0);
    EXPECT_EQ(dc->draw[0], 9);
    EXPECT_EQ(dc->draw[100 * dc->width + 100], 9);
}

TEST_F(Popup, CountsAboveSevenAreReportedPerLine)
{
    ReportRecorder reports;
    OperatorContext caller{3, 0x00110002};
    DrawPopup(nullptr, &caller, "1", "2", "3", "4", "5", "6", "7", 9);
    const auto all = reports.all();
    ASSERT_EQ(all.size(), 2u) << "lines 8 and 9";
    for (const RecordedReport& r : all) {
        EXPECT_EQ(r.level, REPORT_SDL);
        EXPECT_EQ(r.code, "F01E");
        EXPECT_NE(r.text.find("[0x110002]"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("Unexpected ANSWER."), std::string::npos) << r.text;
    }
    // Sized for nine lines: B = 9 x 20 + 5 = 185 does not fit, the top lies above the context.
    EXPECT_EQ(shown(5, 0), 3);
    EXPECT_EQ(shown(5, 174), 3);
}

TEST_F(Popup, ClearHidesTheBox)
{
    DrawPopup(nullptr, nullptr, "x", kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 1);
    ASSERT_EQ(gfxContextVisible(dc), 1);
    ClearPopup();
    EXPECT_EQ(gfxContextVisible(dc), 0);
}

}  // namespace
