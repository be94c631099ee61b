// Fonts and text: the fixed metrics of the committed font data, glyph look-up, measuring and
// placement, colour escapes, the layout flags, texts cut to a width, lines fitted to a room and
// glyph clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "gfx.h"

namespace {

// ---- font data -------------------------------------------------------------------------------
TEST(FontData, EveryFixedMetricMatchesTheCommittedFonts)
{
    // One row per font, in the order of kFonts. Fonts 3 and 4 are the digit fonts, with 13 glyphs
    // in an order of their own; the slot of a text font glyph is its character code less 33.
    const struct {
        uint16_t height, glyphs, digit;
    } fonts[kFontCount] = {{9, 90, 0},  {12, 90, 0}, {19, 90, 0}, {21, 13, 1}, {24, 13, 1},
                           {17, 90, 0}, {25, 22, 0}, {18, 19, 0}, {20, 90, 0}, {17, 18, 0}};
    for (int f = 0; f < kFontCount; ++f) {
        const FontRecord& r = kFonts[f];
        EXPECT_EQ(r.height, fonts[f].height) << "font " << f;
        EXPECT_EQ(r.glyphCount, fonts[f].glyphs) << "font " << f;
        EXPECT_EQ(r.digitFont, fonts[f].digit) << "font " << f;
        // Glyphs lie side by side in one strip, so each offset is the sum of the widths before it:
        // in font 4, with widths 5, 13, 13, the offsets begin 0, 5, 18. After the loop the sum
        // must be the strip's width.
        int sum = 0;
        for (int i = 0; i < kFontSlots; ++i) {
            if (i >= r.glyphCount) {
                EXPECT_EQ(r.width[i], 0) << "font " << f << " slot " << i << " past the glyphs";
                EXPECT_EQ(r.xOffset[i], 0) << "font " << f << " slot " << i << " past the glyphs";
                continue;
            }
            EXPECT_EQ(r.xOffset[i], sum) << "font " << f << " glyph " << i << " starts where the last ended";
            EXPECT_GT(r.width[i], 0) << "font " << f << " glyph " << i;
            sum += r.width[i];
        }
        EXPECT_EQ(r.stripWidth, sum) << "font " << f;
        // Strip values are shades from 0 to 3. This check asserts, so a bad strip stops the test
        // at its first pixel instead of printing a line for each.
        for (int p = 0; p < r.height * r.stripWidth; ++p) ASSERT_LE(r.strip[p], 3) << "font " << f << " pixel " << p;
    }

    // The widths the unit's layouts rely on.
    const struct {
        int font, digits, period, a, w;
    } text[] = {{0, 7, 3, 8, 9}, {1, 9, 4, 11, 14}, {2, 10, 3, 12, 15}, {8, 10, 4, 12, 16}};
    for (const auto& t : text) {
        const FontRecord& r = kFonts[t.font];
        // '!' is slot 0, so '0' is slot 15 and 'A' slot 32.
        for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(r.width[c - 33], t.digits) << "font " << t.font << " digit " << c;
        EXPECT_EQ(r.width['.' - 33], t.period) << "font " << t.font;
        EXPECT_EQ(r.width['A' - 33], t.a) << "font " << t.font;
        EXPECT_EQ(r.width['W' - 33], t.w) << "font " << t.font;
    }
    // Counts the glyphs exactly 10 wide. 45 is half of the 90 glyphs, so more than half must have
    // that width while the rest may be 9 or 11.
    int tens = 0;
    for (int i = 0; i < 90; ++i) {
        EXPECT_GE(kFonts[5].width[i], 9) << "font 5 glyph " << i;
        EXPECT_LE(kFonts[5].width[i], 11) << "font 5 glyph " << i;
        tens += kFonts[5].width[i] == 10;
    }
    EXPECT_GT(tens, 45) << "font 5: most glyphs are 10 wide";
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(kFonts[5].width[c - 33], 10) << "font 5 digit " << c;

    // These fonts have few glyphs, so every width is spelled out by index. Advances expected
    // further down come from these rows: code 141 is glyph 18 of font 7, 27 wide.
    const struct {
        int font;
        std::vector<int> widths;
    } full[] = {
        {3, {4, 11, 11, 11, 11, 12, 11, 11, 11, 11, 11, 9, 9}},
        {4, {5, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 11, 10}},
        {6, {10, 10, 10, 10, 10, 10, 9, 8, 9, 28, 28, 12, 12, 12, 13, 13, 15, 13, 13, 10, 18, 18}},
        {7, {20, 14, 41, 8, 8, 10, 10, 18, 18, 11, 11, 17, 16, 41, 45, 25, 25, 26, 27}},
        {9, {16, 16, 21, 26, 26, 26, 26, 22, 22, 31, 31, 32, 31, 32, 32, 9, 22, 12}},
    };
    for (const auto& f : full) {
        ASSERT_EQ(kFonts[f.font].glyphCount, f.widths.size()) << "font " << f.font;
        for (size_t i = 0; i < f.widths.size(); ++i)
            EXPECT_EQ(kFonts[f.font].width[i], f.widths[i]) << "font " << f.font << " glyph " << i;
    }
}

// Pixels of one glyph of a font as a string (rows joined), for comparing glyph images.
std::string glyphImage(int font, int index)
{
    const FontRecord& r = kFonts[font];
    std::string s;
    // The strip is row-major across all glyphs: one glyph is a window that starts at xOffset in
    // rows of stripWidth.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width[index]; ++x) s += static_cast<char>('0' + r.strip[y * r.stripWidth + r.xOffset[index] + x]);
    return s;
}

TEST(FontData, AmpersandAndAtAreTheDegreeSignInEveryTextFont)
{
    for (int f : {0, 1, 2, 5, 8}) {
        EXPECT_EQ(glyphImage(f, '&' - 33), glyphImage(f, '@' - 33)) << "font " << f;
        EXPECT_NE(glyphImage(f, '@' - 33), glyphImage(f, 'o' - 33)) << "font " << f;
        // A raised mark: nothing in the lower half of the cell.
        const std::string g = glyphImage(f, '@' - 33);
        // The image string has w characters a row, so the search starts at row height * 2 / 3 and
        // the last third must be blank: rows 6 to 8 of font 0.
        const int w = kFonts[f].width['@' - 33];
        EXPECT_EQ(g.find_first_not_of('0', static_cast<size_t>(w * (kFonts[f].height * 2 / 3))), std::string::npos)
            << "font " << f;
    }
}

TEST(FontData, GlyphIndexOfTextAndDigitFonts)
{
    // Text fonts run from '!' at 0 to 'z' at 89, and a code outside gives -1. Digit fonts hold
    // '.', then 0 to 9, then '@' and T in either case, so '9' is 10 and 'A' has no glyph.
    const struct {
        uint8_t c;
        int32_t digitFont, index;
    } cases[] = {{'!', 0, 0},  {'z', 0, 89}, {' ', 0, -1}, {'{', 0, -1}, {'.', 1, 0},  {'0', 1, 1},
                 {'9', 1, 10}, {'@', 1, 11}, {'T', 1, 12}, {'t', 1, 12}, {'A', 1, -1}, {' ', 1, -1}};
    for (const auto& c : cases) EXPECT_EQ(gfxGlyphIndex(c.c, c.digitFont), c.index) << "'" << c.c << "' digit " << c.digitFont;
}

// ---- measuring ------------------------------------------------------------------------------------
TEST(TextWidth, AdvancesEscapesAndMissingGlyphs)
{
    // Slot 1 of a digit font is '0', after the period in slot 0.
    const int zero3 = kFonts[3].width[1];
    const int zero5 = kFonts[5].width['0' - 33];
    // An escape such as ';8' takes no width, so ";8A;0A" is two As of 11, but ';9' is measured as
    // text. Codes 123 to 141 are taken from font 7 and 142 to 159 from font 9: 129 is glyph 6, 10
    // wide.
    const struct {
        const char* name;
        TextStyle style;
        std::string text;
        int32_t width;
    } cases[] = {
        {"digits of font 0", {0, 7, 0, 0, 0}, "1234", 28},
        {"escape takes no width", {2, 7, 0, 0, 0}, ";2ENTER for Yes,", gfxTextWidth("ENTER for Yes,", TextStyle{2, 7, 0, 0, 0})},
        {"escape ;0 and ;8", {1, 7, 0, 0, 0}, ";8A;0A", 22},
        {"';' before a non-digit is text", {1, 7, 0, 0, 0}, ";9", kFonts[1].width[';' - 33] + kFonts[1].width['9' - 33]},
        {"trailing ';' is nothing", {1, 7, 0, 0, 0}, "A;", 11},
        {"space advances 4", {0, 7, 0, 0, 0}, " ", 4},
        {"space in a digit font", {3, 7, 0, 0, 0}, "1 2", 11 + 4 + 11},
        {"space with 0x2000 takes the width of 0", {3, 7, kTextMissingAsZero, 0, 0}, " ", zero3},
        {"space with 0x4000 takes nothing", {3, 7, kTextMissingNoWidth, 0, 0}, "1 ", 11},
        {"font 5 missing glyph takes the width of 0", {5, 7, 0, 0, 0}, " ", zero5},
        {"0x8000 narrows every advance", {0, 7, kTextNarrow, 0, 0}, "12", 12},
        {"0x8000 measures '.' unnarrowed", {0, 7, kTextNarrow, 0, 0}, ".", 2},
        {"code 129 from font 7", {2, 7, 0, 0, 0}, "\x81", 10},
        {"code 141 from font 7", {0, 7, 0, 0, 0}, "\x8d", 27},
        {"code 142 from font 9", {2, 7, 0, 0, 0}, "\x8e", 16},
        {"code 159 from font 9", {6, 7, 0, 0, 0}, "\x9f", 12},
        {"code 160 has nothing", {2, 7, 0, 0, 0}, "\xa0", 0},
        {"font 6 above code 54 is measured 0 wide", {6, 7, 0, 0, 0}, "7z", 0},
        {"digit font: T and t", {4, 7, 0, 0, 0}, "Tt@", 10 + 10 + 11},
    };
    for (const auto& c : cases) EXPECT_EQ(gfxTextWidth(c.text.c_str(), c.style), c.width) << c.name;
}

// A character without a glyph: nothing with 0x4000, the width of "0" with font 5 or 0x2000, else
// 4; with 0x8000 the last two one less (a blank that takes no room never takes less). Drawing
// advances as much as measuring, so centred and right-aligned narrow texts line up.
TEST(TextWidth, MissingGlyphsByFlag)
{
    const int32_t zero0 = kFonts[0].width['0' - 33];
    const int32_t zero3 = kFonts[3].width[1];
    const int32_t zero5 = kFonts[5].width['0' - 33];
    const struct {
        const char* name;
        TextStyle style;
        int32_t width;
    } cases[] = {
        {"font 0 blank", {0, 7, 0, 0, 0}, 4},
        {"font 0 blank, 0x8000", {0, 7, kTextNarrow, 0, 0}, 3},
        {"font 2 blank, 0x8000", {2, 7, kTextNarrow, 0, 0}, 3},
        {"digit font blank, 0x8000", {3, 7, kTextNarrow, 0, 0}, 3},
        {"0x4000", {0, 7, kTextMissingNoWidth, 0, 0}, 0},
        {"0x4000 | 0x8000", {0, 7, kTextMissingNoWidth | kTextNarrow, 0, 0}, 0},
        {"0x4000 wins over 0x2000", {0, 7, kTextMissingNoWidth | kTextMissingAsZero, 0, 0}, 0},
        {"0x2000", {0, 7, kTextMissingAsZero, 0, 0}, zero0},
        {"0x2000 | 0x8000", {0, 7, kTextMissingAsZero | kTextNarrow, 0, 0}, zero0 - 1},
        {"digit font 0x2000 | 0x8000", {3, 7, kTextMissingAsZero | kTextNarrow, 0, 0}, zero3 - 1},
        {"font 5", {5, 7, 0, 0, 0}, zero5},
        {"font 5, 0x8000", {5, 7, kTextNarrow, 0, 0}, zero5 - 1},
    };
    // A context on borrowed memory is enough for drawing: only size and target are set, and the
    // vector frees the pixels, so gfxFreeBitmap has no part here.
    DisplayContext dc{};
    std::vector<uint8_t> buffer(64 * 32, 0);
    dc.width = 64;
    dc.height = 32;
    dc.draw = buffer.data();
    for (const auto& c : cases) {
        EXPECT_EQ(gfxCharWidth(' ', c.style), c.width) << c.name;
        TextStyle s = c.style;
        EXPECT_EQ(gfxDrawGlyph(&dc, 0, 0, ' ', s, 0), c.width) << c.name << ": drawing advances as much";
    }
    EXPECT_EQ(gfxTextWidth("A B", TextStyle{2, 7, kTextNarrow, 0, 0}),
              gfxCharWidth('A', TextStyle{2, 7, kTextNarrow, 0, 0}) + 3 + gfxCharWidth('B', TextStyle{2, 7, kTextNarrow, 0, 0}));
}

TEST(TextWidth, FontHeights)
{
    const int heights[kFontCount] = {9, 12, 19, 21, 24, 17, 25, 18, 20, 17};
    for (uint8_t f = 0; f < kFontCount; ++f) EXPECT_EQ(gfxFontHeight(TextStyle{f, 7, 0, 0, 0}), heights[f]);
}

// ---- drawing -------------------------------------------------------------------------------------
class TextDraw : public DisplayTest {
protected:
    // a takes the drawing under test and b the plain one it must equal; both are 240 x 40, the
    // size that same() compares.
    DisplayContext a{}, b{};
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_TRUE(gfxAllocBitmap(240, 40, &a));
        ASSERT_TRUE(gfxAllocBitmap(240, 40, &b));
    }
    void TearDown() override
    {
        gfxFreeBitmap(&a);
        gfxFreeBitmap(&b);
        DisplayTest::TearDown();
    }
    // Compares every pixel, so ink left in either bitmap counts as a difference. Tests that
    // compare in a loop therefore clear both first.
    bool same() const { return std::memcmp(a.draw, b.draw, 240 * 40) == 0; }
};

TEST_F(TextDraw, PlacementFlagsAndEscapesDrawLikeThePlainText)
{
    const struct {
        const char* name;
        TextStyle style;
        int32_t x;
        const char* text;
        TextStyle plainStyle;
        int32_t plainX;   // -1: x - the width of the plain text
        const char* plain;
    } cases[] = {
        {"right-aligned ends at x", {2, 7, kTextRightAlign, 0, 0}, 200, "KDEN", {2, 7, 0, 0, 0}, -1, "KDEN"},
        {"escape ;2 draws the rest in colour 7", {2, 11, 0, 0, 0}, 4, ";2ENTER for Yes,", {2, 7, 0, 0, 0}, 4, "ENTER for Yes,"},
        {"escape ;1 selects colour 0", {1, 11, 0, 0, 0}, 4, ";1AB", {1, 0, 0, 0, 0}, 4, "AB"},
        {"';' before a letter is drawn", {1, 7, 0, 0, 0}, 4, ";A", {1, 7, 0, 0, 0}, 4, ";A"},
    };
    for (const auto& c : cases) {
        fillDraw(&a, 0);
        fillDraw(&b, 0);
        // gfxDrawText writes colour escapes back into the style it is given, so each drawing gets
        // its own copy.
        TextStyle s = c.style;
        gfxDrawText(&a, c.x, 2, c.text, s);
        TextStyle p = c.plainStyle;
        // Right alignment puts the end of the text at x: the plain text is drawn from 200 less its
        // width.
        const int32_t px = c.plainX >= 0 ? c.plainX : c.x - gfxTextWidth(c.plain, p);
        gfxDrawText(&b, px, 2, c.plain, p);
        EXPECT_TRUE(same()) << c.name;
    }
}

TEST_F(TextDraw, Codes123To159ComeFromFonts7And9WhateverTheStyle)
{
    TextStyle text{0, 7, 0, 0, 0};
    // 0x82 is 130, glyph 7 of font 7, 18 wide; 0x90 is 144, glyph 2 of font 9, and starts 18
    // further on.
    gfxDrawText(&a, 4, 2, "\x82\x90", text);
    TextStyle f7{7, 7, 0, 0, 0}, f9{9, 7, 0, 0, 0};
    EXPECT_EQ(gfxDrawGlyph(&b, 4, 2, 0x82, f7, 0), 18);
    gfxDrawGlyph(&b, 4 + 18, 2, 0x90, f9, 0);
    EXPECT_TRUE(same());
    EXPECT_EQ(text.font, 0);
}

TEST_F(TextDraw, CentredTextStartsHalfItsWidthLeftOfX)
{
    TextStyle centred{1, 7, kTextCentreOnX, 0, 0};
    TextStyle plain{1, 7, 0, 0, 0};
    for (const char* text : {"N", "12", "ABC", "W  W"}) {
        fillDraw(&a, 0);
        fillDraw(&b, 0);
        gfxDrawText(&a, 120, 2, text, centred);
        // "12" is 18 wide in font 1 and starts at 111; "W  W" is 14 + 4 + 4 + 14 = 36 and starts
        // at 102. An odd width has its half rounded down.
        gfxDrawText(&b, 120 - gfxTextWidth(text, plain) / 2, 2, text, plain);
        EXPECT_TRUE(same()) << text;
    }
}

TEST_F(TextDraw, ColourEscapesPersistAndRestore)
{
    TextStyle s{2, 31, 0, 0, 0};
    // The result counts characters of the text, not glyphs: 11 are drawn and the two escapes add
    // 4.
    EXPECT_EQ(gfxDrawText(&a, 2, 2, "Comment(;4C;0)?", s), 15) << "the length counts the escapes";
    EXPECT_EQ(s.colour, 31) << ";0 restores the colour the call began with";
    // "C" in colour 11: its body pixels are 11, the others' bodies 31.
    const int32_t cStart = 2 + gfxTextWidth("Comment(", s);
    const int32_t cEnd = cStart + gfxTextWidth("C", s);
    // Only the full shade, strip value 3, is drawn in the colour itself, so counting exact matches
    // leaves out the two other shades.
    int body11 = 0, body31Inside = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            const uint8_t v = drawPixel(&a, x, y);
            if (x >= cStart && x < cEnd) {
                body11 += v == 11;
                body31Inside += v == 31;
            }
        }
    EXPECT_GT(body11, 10);
    EXPECT_EQ(body31Inside, 0);
    TextStyle t{1, 7, 0, 0, 0};
    gfxDrawText(&a, 2, 20, "X;5", t);
    EXPECT_EQ(t.colour, 19) << "a colour escape without ;0 stays in the caller's style";
}

TEST_F(TextDraw, GlyphPixelsUseTheThreeShadesAndInversion)
{
    TextStyle s{2, 7, 0, 0, 0};
    gfxDrawGlyph(&a, 0, 0, 'H', s, 0);
    TextStyle inv{2, 7, 0, 0, 0};
    // The last argument inverts the shades: values 1, 2, 3 give 5, 6, 7 for colour 7, and 7, 6, 5
    // when inverted. Value 0 is left unpainted, which here means the 0 of a fresh bitmap.
    gfxDrawGlyph(&b, 0, 0, 'H', inv, 1);
    const FontRecord& f = kFonts[2];
    const int g = 'H' - 33;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width[g]; ++x) {
            const uint8_t v = f.strip[y * f.stripWidth + f.xOffset[g] + x];
            EXPECT_EQ(drawPixel(&a, x, y), v ? 7 + v - 3 : 0) << x << "," << y;
            EXPECT_EQ(drawPixel(&b, x, y), v ? 7 + 1 - v : 0) << x << "," << y;
        }
}

TEST_F(TextDraw, GlyphAdvancesAndTheNarrowPeriod)
{
    // The advance is what the call returns, whether or not it draws. ',' is code 44, glyph 11 of
    // font 6, 12 wide; '7' is 55, one past that font's last code; 123 is glyph 0 of font 7, 20
    // wide.
    const struct {
        const char* name;
        TextStyle style;
        uint8_t c;
        int32_t advance;
    } cases[] = {
        {"digit", {0, 7, 0, 0, 0}, '5', 7},
        {"narrow digit", {0, 7, kTextNarrow, 0, 0}, '5', 6},
        {"narrow period: width - 6", {5, 7, kTextNarrow, 0, 0}, '.', 9 - 6},
        {"space", {1, 7, 0, 0, 0}, ' ', 4},
        {"space with 0x2000", {1, 7, kTextMissingAsZero, 0, 0}, ' ', 9},
        {"space with 0x4000", {1, 7, kTextMissingNoWidth, 0, 0}, ' ', 0},
        {"font 6 above code 54 draws nothing", {6, 7, 0, 0, 0}, '7', 0},
        {"font 6 unit mark", {6, 7, 0, 0, 0}, ',', 12},
        {"control code", {1, 7, 0, 0, 0}, 10, 0},
        {"code 123 from font 7", {1, 7, 0, 0, 0}, 123, 20},
    };
    for (const auto& c : cases) {
        TextStyle s = c.style;
        EXPECT_EQ(gfxDrawGlyph(&a, 10, 2, c.c, s, 0), c.advance) << c.name;
        EXPECT_EQ(s.font, c.style.font) << c.name << ": the style's font is kept";
    }
}

TEST_F(TextDraw, BoxesAroundText)
{
    // Thin filled box (0x4 | 0x1000): the box covers the text cell, the glyphs are inverted.
    TextStyle thin{1, 7, kTextFilledBox | kTextThinBox, 0, 0};
    fillDraw(&a, 0);
    gfxDrawText(&a, 10, 10, "AB", thin);
    const int32_t w = gfxTextWidth("AB", thin);
    const InkBox box = inkBox(&a, 0);
    EXPECT_EQ(box.x0, 10);
    EXPECT_EQ(box.y0, 10);
    EXPECT_EQ(box.x1, 10 + w - 1);
    // The box height H is the font height plus 2, 14 here, so H - 2 leaves 12 rows and the last is
    // 21.
    EXPECT_EQ(box.y1, 10 + 12 - 1) << "filled box (tx, ty, W, H - 2)";
    EXPECT_EQ(drawPixel(&a, 10, 10), 7) << "box in the text colour";
    // Outline box (0x1): pen width 2 around (tx - 3, ty - 3, W + 5, H).
    TextStyle outline{1, 31, kTextOutline, 0, 0};
    fillDraw(&a, 0);
    gfxDrawText(&a, 20, 10, "AB", outline);
    const InkBox ob = inkBox(&a, 0);
    EXPECT_EQ(ob.x0, 17);
    EXPECT_EQ(ob.y0, 7);
    EXPECT_EQ(ob.x1, 20 - 3 + w + 5 + 1) << "a 2-pixel pen reaches one column past the outline";
    EXPECT_EQ(ob.y1, 7 + 14 + 1);
}

TEST_F(TextDraw, NumberIsDrawnAsItsDecimalText)
{
    TextStyle s{2, 7, 0, 0, 0};
    gfxDrawNumber(&a, 3, 3, -1205, s);
    gfxDrawText(&b, 3, 3, "-1205", s);
    EXPECT_TRUE(same());
}

TEST_F(TextDraw, ClippedTextStopsBeforeTheLimitAndNeverOverrunsItsBuffer)
{
    TextStyle s{0, 7, 0, 0, 0};
    // "1234567" is 49 wide in font 0: limit 49 keeps six digits, 50 keeps all seven.
    const struct {
        int32_t limit;
        const char* text;
        const char* expected;
    } cases[] = {{50, "1234567", "1234567"}, {49, "1234567", "123456"}, {15, ";41234", ";412"}, {1, "12", ""}};
    // A text is kept while its width stays below the limit. At 49 the seventh digit would reach
    // 49, so six remain; ";41234" at 15 keeps the escape and two digits, 14 wide, since a third
    // makes 21.
    for (const auto& c : cases) {
        fillDraw(&a, 0);
        fillDraw(&b, 0);
        TextStyle sa = s, sb = s;
        gfxDrawTextClipped(&a, 2, 2, c.limit, c.text, sa);
        gfxDrawText(&b, 2, 2, c.expected, sb);
        EXPECT_TRUE(same()) << c.text << " limit " << c.limit;
    }
    // 300 characters of no width before one that reaches the limit: the copy stops at 127.
    const std::string longText = std::string(300, 'A') + "1";
    // Font 3 has no 'A' and 0x4000 gives a missing glyph no width, so the As never reach the limit
    // of 5 and only the size of the copy can end it.
    TextStyle none{3, 7, kTextMissingNoWidth, 0, 0};
    fillDraw(&a, 0);
    gfxDrawTextClipped(&a, 0, 0, 5, longText.c_str(), none);
    EXPECT_EQ(inkBox(&a, 0).count, 0) << "the digit lies past the 127 characters kept";
    std::string escapes;
    // 300 characters that are all escapes, so the width stays 0 here too. s itself is passed, so
    // colour 0 afterwards shows that the kept ';1' escapes were obeyed.
    for (int i = 0; i < 150; ++i) escapes += ";1";
    gfxDrawTextClipped(&a, 0, 0, 5, (escapes + "1").c_str(), s);
    EXPECT_EQ(s.colour, 0);
}

TEST_F(TextDraw, AFittedLineTakesTheFirstTryThatFitsAndStaysInItsRoom)
{
    const TextFitTry tries[] = {{2, false}, {2, true}, {0, false}};
    const TextStyle style{2, 7, kTextCentreOnX, 0, 0};
    const char* text = "A.B C";
    const int32_t wide = gfxTextWidth(text, TextStyle{2, 7, 0, 0, 0});
    const int32_t small = gfxTextWidth(text, TextStyle{0, 7, 0, 0, 0});
    // Clears both bitmaps and draws the fitted line into a. The caller then draws what it expects
    // into b, so same() means something only after that.
    auto draw = [&](int32_t room) {
        fillDraw(&a, 0);
        fillDraw(&b, 0);
        TextStyle s = style;
        const TextFit fit = gfxFitText(text, style, tries, 3, room);
        gfxDrawFitText(&a, 120, 2, text, s, fit, room);
        return fit;
    };

    TextFit fit = draw(wide);
    EXPECT_TRUE(fit.asGiven) << "fits as given";
    TextStyle given = style;
    gfxDrawText(&b, 120, 2, text, given);
    EXPECT_TRUE(same()) << "drawn as gfxDrawText draws it";

    fit = draw(wide - 1);
    EXPECT_TRUE(fit.narrowed);
    EXPECT_EQ(fit.width, wide - 3) << "one pixel less for each character but the period and the blank";
    int32_t x = 120 - fit.width / 2;
    for (const char* c = text; *c; ++c) {
        // The flag is left off for the period and the blank so that b holds them at full width, as
        // the fitted line does.
        TextStyle g{2, 7, *c == '.' || *c == ' ' ? 0 : kTextNarrow, 0, 0};
        x += gfxDrawGlyph(&b, x, 2, static_cast<uint8_t>(*c), g, 0);
    }
    EXPECT_TRUE(same()) << "narrowed, the period whole";

    // One less than the narrowed width of wide - 3, so the second try fails and the third is
    // taken.
    fit = draw(wide - 4);
    EXPECT_EQ(fit.style.font, 0);
    EXPECT_FALSE(fit.narrowed);
    TextStyle smaller{0, 7, 0, 0, 0};
    // Font 2 is 19 high and font 0 is 9; (19 - 9) * 3 / 4 is 7 in whole numbers, so the small text
    // starts at row 9 rather than 2.
    gfxDrawText(&b, 120 - small / 2, 2 + (19 - 9) * 3 / 4, text, smaller);
    EXPECT_TRUE(same()) << "the smaller font stands on the line of the larger";

    // Two pixels less than the last try needs: it is used all the same and cut. The room is
    // centred on x, so its left edge is 120 less half the room, and the ink may not pass either
    // end.
    fit = draw(small - 2);
    EXPECT_GT(fit.width, small - 2) << "no try fits: the last";
    const InkBox ink = inkBox(&a, 0);
    EXPECT_GE(ink.x0, 120 - (small - 2) / 2);
    EXPECT_LT(ink.x1, 120 - (small - 2) / 2 + small - 2) << "cut at the room's end";
}

TEST_F(TextDraw, AlignedLabelsPaintTheirWholeCell)
{
    TextStyle label{1, 7, kTextRightAlign, 0, 0};
    fillDraw(&a, 0);
    EXPECT_EQ(gfxDrawTextAligned(&a, 100, 5, "AB", label), 2);
    const int32_t w = kFonts[1].width['A' - 33] + kFonts[1].width['B' - 33];
    const InkBox box = inkBox(&a, 0);
    EXPECT_EQ(box.x0, 100 - w);
    EXPECT_EQ(box.x1, 99);
    // gfxDrawTextAligned also paints strip value 0, unlike gfxDrawGlyph above. With colour 7 the
    // shades are 4 to 7, none of them 0, so every pixel of the cell counts as ink and the total is
    // w * 12.
    EXPECT_EQ(box.count, w * 12) << "strip value 0 paints colour - 3, which is 4 here";
    EXPECT_EQ(gfxDrawChar(&a, 0, 20, ' ', label), 4);
}

// Glyphs are cut at every edge: on a clipping context they end before its last column and row,
// on any other at its edges; nothing ever lands outside the buffer.
TEST(TextClip, GlyphsStayInsideTheirContextAtEveryEdge)
{
    // The 1200 pixels sit between two guards of 4096 bytes filled with 0xEE, so a write just
    // before or after the buffer is seen without leaving the vector.
    constexpr int32_t W = 40, H = 30, kGuard = 4096;
    for (int32_t flags : {0, kCtxFlagClip}) {
        // Font 2 is 19 high and its W is 15 wide: the left text loses 6 columns, the top one 8
        // rows, and the bottom one keeps 8 rows, or 7 on a clipping context.
        const struct {
            const char* edge;
            int32_t x, y;
        } cases[] = {{"left", -6, 5}, {"right", W - 6, 5}, {"top", 10, -8}, {"bottom", 10, H - 8}, {"far", 500, 500}};
        for (const auto& c : cases) {
            std::vector<uint8_t> memory(kGuard + W * H + kGuard, 0xEE);
            DisplayContext dc{};
            dc.show = dc.draw = memory.data() + kGuard;
            std::memset(dc.draw, 0, W * H);
            dc.width = W;
            dc.height = H;
            dc.flags = flags;
            TextStyle s{2, 7, 0, 0, 0};
            gfxDrawText(&dc, c.x, c.y, "WMW", s);
            for (int32_t i = 0; i < kGuard; ++i) {
                ASSERT_EQ(memory[i], 0xEE) << c.edge << " flags " << flags;
                ASSERT_EQ(memory[kGuard + W * H + i], 0xEE) << c.edge << " flags " << flags;
            }
            if (flags & kCtxFlagClip) {
                for (int32_t y = 0; y < H; ++y) EXPECT_EQ(dc.draw[y * W + W - 1], 0) << c.edge << ": last column";
                for (int32_t x = 0; x < W; ++x) EXPECT_EQ(dc.draw[(H - 1) * W + x], 0) << c.edge << ": last row";
            }
            const InkBox box = inkBox(&dc, 0);
            // The far text lies wholly outside; the others must leave some ink, so that the test
            // cannot pass by drawing nothing.
            if (std::string(c.edge) != "far") { EXPECT_GT(box.count, 0) << c.edge << " flags " << flags; }
        }
    }
}

TEST(TextClip, RotatedTextNeedsABitmap)
{
    DisplayContext dc{};
    std::vector<uint8_t> px(100 * 100, 0);
    dc.show = dc.draw = px.data();
    dc.width = dc.height = 100;
    TextStyle s{1, 7, 0, 0, 0};
    gfxDrawRotatedText(&dc, 50, 50, 0.0, "", s);   // an empty text has no bitmap: nothing drawn
    for (uint8_t v : px) ASSERT_EQ(v, 0);
    gfxDrawRotatedText(&dc, 50, 50, 90.0, "N", s);
    // Only asks for ink: the position and shape of the turned text are not checked.
    EXPECT_GT(inkBox(&dc, 0).count, 0);
}

}  // namespace
