/*
 * Gives display tests a fresh display, ways to look at what was drawn, and three fixed pages to
 * draw. Drawing goes into a context's draw buffer; the helpers read that buffer, the context's
 * shown buffer or the simulated frame, and report single pixels, the extent of the ink or the
 * places where a text stands. A finished screen is compared pixel by pixel with a stored PNG,
 * which is also how a new reference is written. The pages use fixed positions and colours, so any
 * change in rendering shows up as differing pixels.
 */
#include "display_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dbutil.h"
#include "display.h"
#include "pngwrite.h"
#include "simframe.h"
#include "simvideo.h"

void DisplayTest::SetUp()
{
    ExecTest::SetUp();
    displayCreateSemaphores();
    displayInit();
    displayClear();
    BuildTrigTables();
    simFrameClear(0);
}

void DisplayTest::TearDown()
{
    ExecTest::TearDown();
    simFreeVideoMemory();
}

// Buffers are row by row: in a context 100 wide, x 3 and y 2 is byte 203. The position is not
// range-checked, so it must lie inside the context.
uint8_t drawPixel(const DisplayContext* dc, int32_t x, int32_t y) { return dc->draw[y * dc->width + x]; }

uint8_t framePixel(int32_t x, int32_t y) { return simFrameBuffer()[y * kFrameWidth + x]; }

void fillDraw(DisplayContext* dc, uint8_t value)
{
    std::memset(dc->draw, value, static_cast<size_t>(dc->width) * static_cast<size_t>(dc->height));
}

namespace {

// Finds the smallest box around the pixels that differ from the background, in rows y0 to y1
// inclusive. A negative y1, or one past the bottom, means the last row; y0 must not be negative.
// With no ink the corners stay -1 and the count 0.
InkBox inkOf(const DisplayContext* dc, const uint8_t* pixels, uint8_t background, int32_t y0, int32_t y1)
{
    InkBox b{-1, -1, -1, -1, 0};
    if (y1 < 0 || y1 >= dc->height) y1 = dc->height - 1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = 0; x < dc->width; ++x) {
            if (pixels[y * dc->width + x] == background) continue;
            // The first ink pixel sets all four sides; otherwise the minimums would stay at -1.
            if (b.count == 0) {
                b.x0 = b.x1 = x;
                b.y0 = b.y1 = y;
            }
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

}  // namespace

InkBox inkBox(const DisplayContext* dc, uint8_t background) { return inkOf(dc, dc->draw, background, 0, -1); }

InkBox shownInkBox(const DisplayContext* dc, uint8_t background, int32_t y0, int32_t y1)
{
    return inkOf(dc, dc->show, background, y0, y1);
}

// Draws the text into a bitmap of its own and slides that over the pixels. Every pixel of the cell
// is compared, background included, so colour and background must both agree. A text without
// width, or a failed allocation, gives an empty list.
std::vector<TextSpot> findWholeText(const uint8_t* pixels, int32_t width, int32_t height, const char* text,
                                    const TextStyle& style)
{
    std::vector<TextSpot> spots;
    const int32_t w = gfxTextWidth(text, style), h = gfxFontHeight(style);
    DisplayContext cells{};
    // One column and row more: glyphs stop before a context's last column and row.
    if (w <= 0 || !gfxAllocBitmap(w + 1, h + 1, &cells)) return spots;
    TextStyle s = style;
    s.flags = style.flags & kTextNarrow;   // drawn at the cells' corner, narrowed as given
    gfxDrawTextAligned(&cells, 0, 0, text, s);
    for (int32_t y = 0; y + h <= height; ++y)
        for (int32_t x = 0; x + w <= width; ++x) {
            bool same = true;
            // The bitmap's rows are w + 1 bytes apart, but only the first w are compared; the
            // spare column is not part of the text.
            for (int32_t r = 0; r < h && same; ++r)
                same = std::memcmp(pixels + (y + r) * width + x, cells.draw + r * (w + 1), static_cast<size_t>(w)) == 0;
            if (same) spots.push_back({x, y});
        }
    gfxFreeBitmap(&cells);
    return spots;
}

// Looks for the text in the shown buffer at a fixed x, fitting each character's style as it goes.
// Only inked pixels are compared, so the background may be anything and extra ink around the text
// does no harm. A text of spaces alone has nothing to compare and matches every row.
std::vector<int32_t> rowsWithWholeText(const DisplayContext* dc, int32_t x, const std::string& text,
                                       const TextFit& fit)
{
    std::vector<int32_t> rows;
    constexpr int32_t kRows = 26;   // the tallest glyph a text may hold: font 6's, 25 rows
    const int32_t width = std::max(fit.width, 0) + 2;   // a narrowed glyph draws a column past its advance
    DisplayContext cells{};
    if (!gfxAllocBitmap(width, kRows, &cells)) return rows;
    const int32_t size = width * kRows;
    std::memset(cells.draw, 0, static_cast<size_t>(size));
    auto ink = [&cells, size] { return size - std::count(cells.draw, cells.draw + size, 0); };
    int32_t cx = 0;
    bool inkless = false;
    for (char c : text) {
        TextStyle s = gfxFitCharStyle(fit, c);
        const auto before = ink();
        gfxDrawGlyph(&cells, cx, 0, static_cast<uint8_t>(c), s, 0);
        // A visible character that adds no ink, for instance one past the bitmap's right edge,
        // rules out every row; otherwise the text would be reported as whole without it.
        inkless = inkless || (c != ' ' && ink() == before);
        cx += gfxCharWidth(static_cast<uint8_t>(c), s);
    }
    for (int32_t y = 0; !inkless && y < dc->height; ++y) {
        bool whole = true;
        for (int32_t r = 0; r < kRows && whole; ++r)
            for (int32_t c = 0; c < width && whole; ++c) {
                const uint8_t v = cells.draw[r * width + c];
                if (!v) continue;
                const int32_t px = x + c, py = y + r;
                // The bounds are tested only for inked pixels, so a short glyph is still found
                // near the bottom although the 26 rows reach past it.
                whole = px >= 0 && px < dc->width && py < dc->height && dc->show[py * dc->width + px] == v;
            }
        if (whole) rows.push_back(y);
    }
    gfxFreeBitmap(&cells);
    return rows;
}

void expectGoldenScreen(const std::string& name, const std::vector<uint8_t>& screen, const std::string& golden,
                        const std::string& actual)
{
    // Having the variable set at all is enough: the screen becomes the new reference and nothing
    // is compared.
    if (std::getenv("QOR_UPDATE_GOLDEN")) {
        EXPECT_TRUE(pngWriteScreen(golden.c_str(), screen.data())) << golden;
        return;
    }
    int32_t w = 0, h = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readStoredPng(golden, &w, &h, &expected)) << "cannot read " << golden;
    // These sizes must hold before the loop below, which indexes both images up to kFrameBytes.
    // The actual screen is written only when pixels differ.
    ASSERT_EQ(w, kFrameWidth);
    ASSERT_EQ(h, kFrameHeight);
    ASSERT_EQ(screen.size(), kFrameBytes);
    size_t differing = 0;
    for (size_t i = 0; i < kFrameBytes; ++i) differing += expected[i] != screen[i];
    if (differing) {
        pngWriteScreen(actual.c_str(), screen.data());
        ADD_FAILURE() << name << ": " << differing << " pixels differ; actual screen in " << actual;
    }
}

namespace {

// Swaps the layer's buffers before showing it; the whole-screen pages show theirs without a swap.
void present(int32_t ctx)
{
    DisplayContext* dc = gfxGetContext(ctx);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

}  // namespace

void drawTextTestPage()
{
    DisplayContext* dc = gfxGetScreenContext();
    gfxClearContext(dc, 3);
    const struct {
        uint8_t font;
        uint8_t colour;
        int32_t y;
        const char* text;
    } lines[] = {
        {0, 7, 2, "Font 0: The quick brown fox jumps over the lazy dog 0123456789 45@"},
        {1, 11, 13, "Font 1: Quick brown fox, 0123456789 -./: 270@ ABCWXYZ"},
        {2, 31, 27, "Font 2: KDEN 123.45 270@T"},
        {5, 47, 48, "Font 5: N39@51.67' W104@40.13'"},
        {8, 15, 67, "Font 8: ENTER for Yes,"},
    };
    for (const auto& l : lines) {
        TextStyle s{l.font, l.colour, 0, 0, 0};
        gfxDrawText(dc, 4, l.y, l.text, s);
    }
    TextStyle d3{3, 7, 0, 0, 0};
    gfxDrawText(dc, 4, 90, "0123456789.@T", d3);
    TextStyle d4{4, 11, 0, 0, 0};
    gfxDrawText(dc, 150, 88, "123.4@T", d4);
    TextStyle esc{2, 7, 0, 0, 0};
    gfxDrawText(dc, 4, 114, "Comment(;4green;0)? ;6yellow ;7magenta", esc);
    TextStyle sym6{6, 7, 0, 0, 0};
    gfxDrawText(dc, 4, 134, "!\"#$%&'()*+,-./0123456", sym6);
    TextStyle sym7{1, 11, 0, 0, 0};
    // Nineteen codes, 123 to 141, and a terminator. The casts are needed because a constant above
    // 127 does not fit a signed char inside braces.
    const char font7[] = {'{', '|', '}', '~', 127, static_cast<char>(128), static_cast<char>(129), static_cast<char>(130),
                          static_cast<char>(131), static_cast<char>(132), static_cast<char>(133), static_cast<char>(134),
                          static_cast<char>(135), static_cast<char>(136), static_cast<char>(137), static_cast<char>(138),
                          static_cast<char>(139), static_cast<char>(140), static_cast<char>(141), 0};
    gfxDrawText(dc, 4, 162, font7, sym7);
    TextStyle sym9{2, 31, 0, 0, 0};
    char font9[19];
    // Codes 142 to 159; the nineteenth element is the terminator.
    for (int i = 0; i < 18; ++i) font9[i] = static_cast<char>(142 + i);
    font9[18] = 0;
    gfxDrawText(dc, 4, 184, font9, sym9);
    TextStyle boxed{1, 7, kTextFilledBox | kTextThinBox, 0, 0};
    gfxDrawText(dc, 8, 222, "INVERSE", boxed);
    TextStyle outlined{1, 31, kTextOutline, 0, 0};
    gfxDrawText(dc, 90, 222, "OUTLINE", outlined);
    TextStyle framed{2, 7, kTextFrame | kTextRightAlign, 0, 0};
    gfxDrawText(dc, 314, 218, "FRAMED 42", framed);
    gfxShowContext(dc);
}

void drawShapesTestPage()
{
    DisplayContext* dc = gfxGetScreenContext();
    gfxClearContext(dc, 3);
    // Each width has its own line, 12 rows below the last: width 1 runs from y 22 to 32, width 5
    // from 70 to 80.
    for (uint8_t w = 1; w <= 5; ++w) {
        const PenStyle pen{0, w, static_cast<uint8_t>(7), 0};
        gfxDrawLine(dc, 10, 10 + w * 12, 150, 20 + w * 12, pen);
    }
    const PenStyle dashed{kPenPatterned, 1, 11, 0};
    const PenStyle dotted{kPenPatterned, 2, 31, 1};
    gfxDrawLine(dc, 10, 90, 150, 90, dashed);
    gfxDrawLine(dc, 10, 100, 150, 130, dotted);
    const PenStyle fill{kPenFilled, 0, 19, 0};
    const PenStyle outline{0, 1, 47, 0};
    gfxDrawRect(dc, 170, 10, 60, 30, fill);
    // Same rectangle as the fill, drawn second so that the fill does not cover it.
    gfxDrawRect(dc, 170, 10, 60, 30, outline);
    gfxDrawRect(dc, 240, 10, 70, 30, PenStyle{0, 2, 15, 0});
    gfxDrawCircle(dc, 200, 90, 35, PenStyle{0, 1, 7, 0});
    gfxDrawCircle(dc, 200, 90, 25, PenStyle{kPenPatterned, 2, 11, 0});
    MapDrawArc(dc, 270, 90, 300.0f, 60.0f, 30.0f, PenStyle{0, 2, 31, 0});
    MapDrawArc(dc, 270, 90, 90.0f, 180.0f, 20.0f, PenStyle{0, 1, 47, 0});
    TextStyle label{1, 7, 0, 0, 0};
    gfxDrawRotatedText(dc, 60, 190, 30.0, "ROTATED", label);
    gfxDrawRotatedText(dc, 150, 190, -45.0, "N 330", label);
    // Sixteen touching swatches, colours 232 to 247, with left edges from x 180 to 300.
    for (int32_t i = 0; i < 16; ++i) gfxDrawRect(dc, 180 + i * 8, 150, 8, 8, PenStyle{kPenFilled, 0, static_cast<uint8_t>(232 + i), 0});
    gfxShowContext(dc);
}

void drawLayersTestPage()
{
    DisplayContext* map = gfxGetContext(CTX_MAP);
    gfxClearContext(map, 3);
    const PenStyle track{0, 2, 11, 0};
    gfxDrawLine(map, 110, 190, 110, 40, track);
    MapDrawCompassArc(map, 0, 3000, 1);
    present(CTX_MAP);
    const char* corners[4][2] = {{"DIS", "12.3"}, {"GS", "118"}, {"DTK", "270@"}, {"ETE", "4:05"}};
    for (int32_t i = 0; i < 4; ++i) {
        // Relies on the four corner contexts having consecutive numbers from CTX_NWCORNER.
        DisplayContext* c = gfxGetContext(CTX_NWCORNER + i);
        switch (i) {
        case 0: gfxLoadCornerBitmap0(c); break;
        case 1: gfxLoadCornerBitmap1(c); break;
        case 2: gfxLoadCornerBitmap2(c); break;
        default: gfxLoadCornerBitmap3(c); break;
        }
        TextStyle label{1, 47, 0, 0, 0};
        TextStyle value{2, 7, kTextRightAlign, 0, 0};
        // The text is shifted to suit each corner's bitmap: for i = 3 the label stands at (14, 4)
        // and the value ends at x 52 in row 16.
        const int32_t top = i < 2 ? 1 : 4;
        const int32_t left = (i == 1 || i == 3) ? 14 : 4;
        gfxDrawText(c, left, top, corners[i][0], label);
        gfxDrawText(c, left + 38, top + 12, corners[i][1], value);
        present(CTX_NWCORNER + i);
    }
    const struct {
        int32_t ctx;
        const char* title;
        const char* value;
    } boxes[] = {{CTX_COM, "COM", "118.30"}, {CTX_VOR, "VOR", "113.90"}, {CTX_XPDR, "XPDR", "1200"}, {CTX_CDI, "CDI", "0.25"}};
    for (const auto& b : boxes) {
        DisplayContext* c = gfxGetContext(b.ctx);
        gfxDrawFrame(c, b.ctx == CTX_COM, 3);
        TextStyle t{1, 47, 0, 0, 0};
        TextStyle v{2, 31, 0, 0, 0};
        gfxDrawText(c, 4, 3, b.title, t);
        // This value goes beside its title; the other boxes have theirs underneath.
        if (b.ctx == CTX_XPDR) gfxDrawText(c, 48, 4, b.value, v);
        else gfxDrawText(c, 4, 18, b.value, v);
        present(b.ctx);
    }
    DisplayContext* func = gfxGetContext(CTX_FUNC);
    gfxClearContext(func, 3);
    TextStyle key{1, 7, kTextCentreOnX, 0, 0};
    const char* labels[4] = {"EDIT", "VTF", "XPND", "NEW"};
    // The labels are centred on x 27, 82, 137 and 192.
    for (int32_t i = 0; i < 4; ++i) gfxDrawText(func, 27 + 55 * i, 4, labels[i], key);
    present(CTX_FUNC);
    DisplayContext* ftn = gfxGetContext(CTX_FROMTONEXT);
    gfxClearContext(ftn, 3);
    TextStyle strip{5, 15, kTextNarrow | kTextCentreOnX, 0, 0};
    const char sep[] = {static_cast<char>(144), 0};
    gfxDrawText(ftn, 25, 3, "KDEN", strip);
    gfxDrawText(ftn, 55, 3, sep, strip);
    gfxDrawText(ftn, 85, 3, "BRK", strip);
    // Changes the colour for the second separator and the last identifier only; what is already
    // drawn keeps colour 15.
    strip.colour = 7;
    gfxDrawText(ftn, 115, 3, sep, strip);
    gfxDrawText(ftn, 140, 3, "KCOS", strip);
    present(CTX_FROMTONEXT);
    DisplayContext* name = gfxGetContext(CTX_PAGENAME);
    gfxClearContext(name, 0);
    // Fills 40 columns from x 19 with colour 3; the part to the left stays at the clear colour 0.
    gfxDrawRect(name, 59 - 40, 0, 40, 19, PenStyle{kPenFilled, 2, 3, 0});
    TextStyle pn{2, 7, kTextRightAlign, 0, 0};
    gfxDrawText(name, 60, 0, "MAP", pn);
    present(CTX_PAGENAME);
    DisplayContext* msg = gfxGetContext(CTX_MSGANNUNC);
    gfxClearContext(msg, 31);
    TextStyle m{1, 5, 0, 0, 0};
    gfxDrawText(msg, 2, 3, "M", m);
    present(CTX_MSGANNUNC);
}

// Reads a PNG of one byte per pixel whose zlib data is made of stored, uncompressed blocks and
// whose rows use no filter; there is no inflating here. A cut-off chunk or block, or a wrong total
// size, returns false. The pixels are replaced only on success, but width and height may already
// be set.
bool readStoredPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be32 = [&](size_t p) {
        return (uint32_t{f[p]} << 24) | (uint32_t{f[p + 1]} << 16) | (uint32_t{f[p + 2]} << 8) | f[p + 3];
    };
    if (f.size() < 8) return false;
    std::vector<uint8_t> z;
    // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length, type
    // and CRC. An IHDR of 13 bytes at 8 therefore puts the next chunk at 33. The data of several
    // IDAT chunks is one stream, so it is joined before being read.
    for (size_t p = 8; p + 12 <= f.size();) {
        const uint32_t len = be32(p);
        if (p + 12 + len > f.size()) return false;
        const std::string type(reinterpret_cast<const char*>(&f[p + 4]), 4);
        if (type == "IHDR") {
            *width = static_cast<int32_t>(be32(p + 8));
            *height = static_cast<int32_t>(be32(p + 12));
        } else if (type == "IDAT") {
            z.insert(z.end(), f.begin() + static_cast<ptrdiff_t>(p + 8), f.begin() + static_cast<ptrdiff_t>(p + 8 + len));
        }
        p += 12 + len;
    }
    std::vector<uint8_t> raw;
    // Starts past the two-byte zlib header. A stored block has five bytes before its data: a flag
    // byte whose lowest bit marks the last block, the length with its low byte first, and the
    // length's complement. With n = 5 the first block takes p from 2 to 12. The checksum after the
    // last block is not read.
    for (size_t p = 2; p + 5 <= z.size();) {
        const bool last = z[p] & 1;
        const size_t n = z[p + 1] | (z[p + 2] << 8);
        if (p + 5 + n > z.size()) return false;
        raw.insert(raw.end(), z.begin() + static_cast<ptrdiff_t>(p + 5), z.begin() + static_cast<ptrdiff_t>(p + 5 + n));
        p += 5 + n;
        if (last) break;
    }
    // Each row is preceded by its filter byte, which the copy below leaves out. A 4 by 2 image has
    // a stride of 5 and 10 raw bytes, and its second row's pixels are bytes 6 to 9.
    const size_t stride = static_cast<size_t>(*width) + 1;
    if (raw.size() != stride * static_cast<size_t>(*height)) return false;
    pixels->clear();
    for (int32_t y = 0; y < *height; ++y)
        pixels->insert(pixels->end(), raw.begin() + static_cast<ptrdiff_t>(y * stride + 1),
                       raw.begin() + static_cast<ptrdiff_t>((y + 1) * stride));
    return true;
}
