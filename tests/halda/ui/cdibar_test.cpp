// The CDI bar: the symbol's position for clamped and small deviations, flipped symbols, edge
// clipping, the scale and centre box; the cross-track texts with their units and arrows; and
// the decimal rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cdibar.h"
#include "ctx_ids.h"
#include "display_fixture.h"
#include "gfx.h"

namespace {

TEST(RoundToDecimals, HalfUpByFloor)
{
    const struct Case {
        double value;
        int32_t decimals;
        double expected;
    } cases[] = {{2.5, 0, 3.0}, {-2.5, 0, -2.0}, {1.234, 2, 1.23}, {1.235, 2, 1.24}, {9.995, 1, 10.0},
                 {1.852, 2, 1.85}, {0.004, 2, 0.0}, {0.005, 2, 0.01}, {-1.26, 1, -1.3}, {123.0, 0, 123.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
    }
}

class CdiBar : public DisplayTest {
protected:
    DisplayContext* dc = nullptr;
    void SetUp() override
    {
        DisplayTest::SetUp();
        dc = gfxGetContext(CTX_CDI);
        fillDraw(dc, 0);
    }
    uint8_t px(int32_t x, int32_t y) const { return drawPixel(dc, x, y); }
    // Leftmost column of row 2 (above the scale and the box) that the symbol wrote.
    int32_t symbolLeft() const
    {
        for (int32_t x = 0; x < dc->width; ++x)
            if (px(x, 2)) return x;
        return -1;
    }
};

TEST_F(CdiBar, SymbolPosition)
{
    const struct Case {
        float deviation;
        int32_t left;   // p: the symbol's column 0, rounded away from zero by the deviation's sign
    } cases[] = {{0.0f, 44}, {7.3f, 90}, {5.0f, 90}, {1.0f, 53}, {-1.0f, 34}, {-0.05f, 43}, {0.05f, 44}};
    for (const Case& c : cases) {
        fillDraw(dc, 0);
        CdiDrawBar(dc, c.deviation, CDI_SYMBOL_BAR);
        EXPECT_EQ(symbolLeft(), c.left) << "deviation " << c.deviation;
        EXPECT_EQ(px(c.left + 1, 2), 7) << "deviation " << c.deviation << ": the bar's body";
    }
}

TEST_F(CdiBar, SymbolIsCutAtTheEdges)
{
    // -5 dots: p = 44 - 46, rounded away from zero to -2; columns up to 0 are not written.
    CdiDrawBar(dc, -5.0f, CDI_SYMBOL_BAR);
    EXPECT_EQ(px(0, 2), 0);
    EXPECT_EQ(px(1, 2), 7);
    EXPECT_EQ(px(10, 2), 3) << "the bar's right outline at p + 12";
    EXPECT_EQ(px(11, 2), 0);
}

TEST_F(CdiBar, FromSymbolsAreDrawnUpsideDown)
{
    const struct Case {
        uint8_t symbol;
        int32_t tipRow;   // the triangle's tip (its picture's row 0) on the screen
    } cases[] = {{CDI_SYMBOL_TO, 2}, {CDI_SYMBOL_FROM, 19}, {CDI_SYMBOL_LOC_TO, 2}, {CDI_SYMBOL_LOC_FROM, 19}};
    for (const Case& c : cases) {
        fillDraw(dc, 0);
        CdiDrawBar(dc, 5.0f, c.symbol);   // at p = 90, clear of the box
        EXPECT_EQ(px(90 + 6, c.tipRow), cdiSymbolPixels(c.symbol)[6]) << int(c.symbol);
        EXPECT_NE(px(90 + 6, c.tipRow), 0) << int(c.symbol);
        const int32_t baseRow = c.tipRow == 2 ? 2 + 13 : 19 - 13;
        EXPECT_NE(px(90, baseRow), 0) << int(c.symbol) << ": the base spans the whole width";
    }
    fillDraw(dc, 0);
    CdiDrawBar(dc, 5.0f, 6);
    EXPECT_EQ(px(96, 2), 0) << "no symbol 6";
}

TEST_F(CdiBar, ScaleAndCentreBox)
{
    fillDraw(dc, 99);
    CdiDrawBar(dc, 5.0f, CDI_SYMBOL_TO);   // the symbol covers the last dot (96)
    for (int32_t x : {3, 12, 21, 31, 68, 78, 87}) {
        EXPECT_EQ(px(x, 8), 43) << "dot at " << x;
        EXPECT_EQ(px(x, 16), 43) << "dot at " << x;
        EXPECT_EQ(px(x - 1, 12), 42) << "dot outline at " << x;
    }
    // The box goes in whole, its zeros too.
    const uint8_t* box = cdiCentreBoxPixels();
    for (int32_t r = 0; r < kCdiCentreBoxHeight; ++r)
        for (int32_t c = 0; c < kCdiCentreBoxWidth; ++c)
            ASSERT_EQ(px(41 + c, 3 + r), box[r * kCdiCentreBoxWidth + c]) << "box row " << r << " column " << c;
    EXPECT_EQ(px(50, 10), 0) << "the box's inside is copied as 0";
    EXPECT_EQ(px(40, 10), 99) << "left of the box untouched";
}

// Draws the expected cross-track picture with the text calls the bar must make.
void drawExpected(DisplayContext* dc, const char* text, int32_t x, int32_t unitGlyph, int32_t arrow)
{
    TextStyle style{5, 7, kTextNarrow, 0, 0};
    gfxDrawText(dc, x, 23, text, style);
    if (unitGlyph) {
        TextStyle unitStyle{6, 7, kTextNarrow, 0, 0};
        gfxDrawCharBoxed(dc, 63, 21, static_cast<uint8_t>(unitGlyph), unitStyle);
    }
    if (arrow < 0) gfxDrawText(dc, 2, 23, "\x83", style);
    if (arrow > 0) gfxDrawText(dc, 78, 23, "\x82", style);
}

TEST_F(CdiBar, CrossTrackTextsUnitsAndArrows)
{
    const struct Case {
        int32_t crossTrack;
        uint8_t unit;
        const char* text;
        int32_t x;
        int32_t unitGlyph;
        int32_t arrow;   // -1 left, 0 none, 1 right
    } cases[] = {
        {9995, 0, "10.0", 30, 44, 1},     {99950, 0, "100", 33, 44, 1},    {1234, 0, "1.23", 30, 44, 1},
        {0, 0, "0.00", 30, 44, 0},        {-1234, 0, "1.23", 30, 44, -1},  {1000, 2, "1.85", 30, 46, 1},
        {10000, 1, "11.5", 30, 45, 1},    {4, 0, "0.00", 30, 44, 0},       {-5, 0, "0.01", 30, 44, -1},
        {5000000, 0, "999", 33, 44, 1},   {1234, 7, "1.23", 30, 0, 1},
    };
    DisplayContext expected{};
    ASSERT_EQ(gfxAllocBitmap(dc->width, dc->height, &expected), 1);
    for (const Case& c : cases) {
        fillDraw(dc, 0);
        std::memset(expected.draw, 0, static_cast<size_t>(dc->width) * dc->height);
        CdiDrawXtk(dc, c.crossTrack, c.unit);
        drawExpected(&expected, c.text, c.x, c.unitGlyph, c.arrow);
        EXPECT_EQ(std::memcmp(dc->draw, expected.draw, static_cast<size_t>(dc->width) * dc->height), 0)
            << c.crossTrack << " unit " << int(c.unit) << ": expected \"" << c.text << "\"";
    }
    gfxFreeBitmap(&expected);
}

}  // namespace
