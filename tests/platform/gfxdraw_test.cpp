// Drawing primitives: pixel bounds, markers, rectangles (filled and outlined, clipped at every
// edge), Bresenham lines without their end point, dashed and dotted patterns, clipped lines,
// circles and arcs across 360 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "display_fixture.h"
#include "gfx.h"

namespace {

// A context of its own memory with guard bytes on both sides.
struct Canvas {
    // Wide enough that a stray write some rows off lands in a guard rather than outside the
    // vector: on a 50-pixel-wide canvas 2048 bytes are 40 rows and a bit.
    static constexpr int32_t kGuard = 2048;
    std::vector<uint8_t> memory;
    DisplayContext dc{};
    // The whole buffer starts as 0xEE and only the middle w * h bytes are zeroed, which leaves
    // both guards marked. dc points into memory, so a copied Canvas would still draw into the
    // original's buffer; use each one where it is built.
    Canvas(int32_t w, int32_t h, int32_t flags) : memory(kGuard + w * h + kGuard, 0xEE)
    {
        // Both pointers name one buffer, so whatever is drawn can be examined without swapping
        // buffers first.
        dc.show = dc.draw = memory.data() + kGuard;
        std::memset(dc.draw, 0, static_cast<size_t>(w) * h);
        dc.width = w;
        dc.height = h;
        dc.flags = flags;
    }
    // A stray write shows only if its value differs from 0xEE, so tests must not draw in that
    // colour. The second guard begins right after the width * height pixels, so dc's size must
    // stay as constructed.
    bool guardsIntact() const
    {
        const size_t inner = static_cast<size_t>(dc.width) * dc.height;
        for (int32_t i = 0; i < kGuard; ++i)
            if (memory[i] != 0xEE || memory[kGuard + inner + i] != 0xEE) return false;
        return true;
    }
    // A pixel counts as drawn when it is not 0, so a pen of colour 0 would be invisible here. The
    // set is ordered by x, then y, and the pattern test relies on that order.
    std::set<std::pair<int32_t, int32_t>> points() const
    {
        std::set<std::pair<int32_t, int32_t>> p;
        for (int32_t y = 0; y < dc.height; ++y)
            for (int32_t x = 0; x < dc.width; ++x)
                if (dc.draw[y * dc.width + x]) p.insert({x, y});
        return p;
    }
};

// Solid pen, one pixel wide, in colour 7; the last field matters only to patterned pens.
const PenStyle kPen1{0, 1, 7, 0};

TEST(Pixel, WritesOnlyInsideTheContext)
{
    Canvas c(10, 8, 0);
    // The guards alone would miss two of these. Unchecked, (10, 0) is offset 10, which is pixel
    // (0, 1), and (-1, 3) is offset 29, which is pixel (9, 2). (0, 8) and (3, -1) would reach the
    // guards at offsets 80 and -7.
    const struct {
        int32_t x, y;
        bool written;
    } cases[] = {{0, 0, true}, {9, 7, true}, {10, 0, false}, {0, 8, false}, {-1, 3, false}, {3, -1, false}};
    for (const auto& k : cases) {
        // 80 is the canvas's 10 * 8 bytes; clearing them lets each case count its own pixel only.
        std::memset(c.dc.draw, 0, 80);
        gfxSetPixel(&c.dc, k.x, k.y, 5);
        EXPECT_EQ(c.points().size(), k.written ? 1u : 0u) << k.x << "," << k.y;
    }
    EXPECT_TRUE(c.guardsIntact());
}

TEST(Marker, ShapesOfEveryPenWidth)
{
    // Even widths fill their box (2 x 2, 4 x 4, 6 x 6), while widths 3 and 5 set 5 of 9 and 13 of
    // 25 pixels. Width 6 is not centred: it starts at x = 10 and reaches from 7 to 12 in y. Width
    // 0 draws nothing, which the ink box reports as -1 in each bound.
    const struct {
        uint8_t width;
        size_t points;
        int32_t x0, y0, x1, y1;   // bounding box around the marker at (10, 10)
    } cases[] = {{1, 1, 10, 10, 10, 10},  {2, 4, 10, 10, 11, 11}, {3, 5, 9, 9, 11, 11},  {4, 16, 9, 9, 12, 12},
                 {5, 13, 8, 8, 12, 12},   {6, 36, 10, 7, 15, 12}, {0, 0, -1, -1, -1, -1}};
    for (const auto& k : cases) {
        Canvas c(24, 24, 0);
        gfxDrawMarker(&c.dc, 10, 10, PenStyle{0, k.width, 7, 0});
        const auto p = c.points();
        EXPECT_EQ(p.size(), k.points) << "width " << int(k.width);
        const InkBox b = inkBox(&c.dc, 0);
        EXPECT_EQ(b.x0, k.x0) << "width " << int(k.width);
        EXPECT_EQ(b.y0, k.y0) << "width " << int(k.width);
        EXPECT_EQ(b.x1, k.x1) << "width " << int(k.width);
        EXPECT_EQ(b.y1, k.y1) << "width " << int(k.width);
    }
}

TEST(Rect, FilledCoversWByHAndTheOutlineOneMore)
{
    // The fill must come out the same with and without the fast-fill and clip flags. The outline
    // below is drawn without the clip flag, so its third pass uses the same flags as its second.
    for (int32_t flags : {0, kCtxFlagFastFill, kCtxFlagClip | kCtxFlagFastFill}) {
        Canvas c(60, 40, flags);
        gfxDrawRect(&c.dc, 10, 8, 20, 12, PenStyle{kPenFilled, 0, 9, 0});
        InkBox b = inkBox(&c.dc, 0);
        EXPECT_EQ(b.count, 20 * 12) << "flags " << flags;
        EXPECT_EQ(b.x0, 10);
        EXPECT_EQ(b.x1, 29);
        EXPECT_EQ(b.y0, 8);
        EXPECT_EQ(b.y1, 19);
        Canvas o(60, 40, flags & ~kCtxFlagClip);
        gfxDrawRect(&o.dc, 10, 8, 20, 12, kPen1);
        b = inkBox(&o.dc, 0);
        // The outline includes column x + w and row y + h: 10 to 30 is 21 pixels, 8 to 20 is 13.
        EXPECT_EQ(b.x1 - b.x0 + 1, 21) << "flags " << flags;
        EXPECT_EQ(b.y1 - b.y0 + 1, 13) << "flags " << flags;
        // Two full rows of 21 plus two sides of the 11 rows between them make 64. A corner drawn
        // twice would not show in this count, but a missing one would.
        EXPECT_EQ(b.count, 2 * 21 + 2 * 11) << "the perimeter, each corner once";
    }
}

TEST(Rect, FilledRectanglesAreCutAtEveryEdge)
{
    constexpr int32_t W = 50, H = 30;
    const struct {
        // Each expected box is the rectangle intersected with the canvas. For "left", x = -5 and w
        // = 20 span -5 to 14, leaving 0 to 14; for "bottom", y = 26 and h = 10 span 26 to 35,
        // leaving 26 to 29.
        const char* edge;
        int32_t x, y, w, h;
        int32_t x0, y0, x1, y1;   // covered area, inclusive (-1: nothing)
    } cases[] = {
        {"left", -5, 4, 20, 6, 0, 4, 14, 9},
        {"right", W - 5, 4, 20, 6, W - 5, 4, W - 1, 9},
        {"top", 4, -3, 6, 10, 4, 0, 9, 6},
        {"bottom", 4, H - 4, 6, 10, 4, H - 4, 9, H - 1},
        {"all round", -10, -10, 100, 100, 0, 0, W - 1, H - 1},
        {"wholly outside", W + 2, 0, 5, 5, -1, -1, -1, -1},
        {"above", 0, -20, 5, 5, -1, -1, -1, -1},
    };
    // The cut is required even without the clip flag. A row running past the right edge would
    // otherwise continue at the left of the next row, inside the buffer, where only the box
    // comparison notices it.
    for (int32_t flags : {kCtxFlagClip | kCtxFlagFastFill, kCtxFlagFastFill, 0}) {
        for (const auto& k : cases) {
            Canvas c(W, H, flags);
            gfxDrawRect(&c.dc, k.x, k.y, k.w, k.h, PenStyle{kPenFilled, 0, 9, 0});
            const InkBox b = inkBox(&c.dc, 0);
            EXPECT_TRUE(c.guardsIntact()) << k.edge << " flags " << flags;
            EXPECT_EQ(b.x0, k.x0) << k.edge << " flags " << flags;
            EXPECT_EQ(b.y0, k.y0) << k.edge << " flags " << flags;
            EXPECT_EQ(b.x1, k.x1) << k.edge << " flags " << flags;
            EXPECT_EQ(b.y1, k.y1) << k.edge << " flags " << flags;
            // A count equal to the box area proves there are no holes. The empty result is left
            // out because bounds of -1 would give an area of 1, not 0.
            if (b.count) { EXPECT_EQ(b.count, (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1)) << k.edge; }
        }
    }
}

TEST(Line, BresenhamNeverPlotsTheEndPoint)
{
    // The expected count is the larger of |dx| and |dy|: (1, 1) to (13, 5) gives 12, (2, 10) to
    // (6, 0) gives 10, and a line of no length gives 0. Reversed pairs check that the omitted
    // pixel follows the direction of drawing.
    const struct {
        int32_t x1, y1, x2, y2;
        size_t points;
    } cases[] = {{2, 2, 12, 2, 10}, {12, 2, 2, 2, 10}, {5, 1, 5, 9, 8},   {5, 9, 5, 1, 8},
                 {1, 1, 9, 9, 8},   {9, 9, 1, 1, 8},   {1, 1, 13, 5, 12}, {2, 10, 6, 0, 10}, {4, 4, 4, 4, 0}};
    for (const auto& k : cases) {
        Canvas c(20, 20, 0);
        gfxDrawLine(&c.dc, k.x1, k.y1, k.x2, k.y2, kPen1);
        const auto p = c.points();
        EXPECT_EQ(p.size(), k.points) << k.x1 << "," << k.y1 << " -> " << k.x2 << "," << k.y2;
        EXPECT_EQ(p.count({k.x2, k.y2}), 0u) << "end point of " << k.x1 << "," << k.y1 << " -> " << k.x2 << "," << k.y2;
        if (k.points) { EXPECT_EQ(p.count({k.x1, k.y1}), 1u) << "start point"; }
    }
}

TEST(Line, SolidLinesOnAClippingContextStayInsideTheInset)
{
    constexpr int32_t W = 40, H = 30;
    // Every line starts and ends outside the canvas yet crosses it, so both ends have to be cut.
    const struct {
        int32_t x1, y1, x2, y2;
    } cases[] = {{-20, 15, 80, 15}, {20, -20, 20, 60}, {-10, -10, 60, 50}, {50, 0, -5, 29}};
    for (const auto& k : cases) {
        Canvas c(W, H, kCtxFlagClip);
        gfxDrawLine(&c.dc, k.x1, k.y1, k.x2, k.y2, kPen1);
        const auto p = c.points();
        // Without this, a line clipped away entirely would pass the loop below unchecked.
        EXPECT_FALSE(p.empty());
        for (const auto& [x, y] : p) {
            EXPECT_GE(x, 3);
            EXPECT_LE(x, W - 3);
            EXPECT_GE(y, 3);
            EXPECT_LE(y, H - 3);
        }
    }
}

// The dashed pattern: a 4-pixel gap after the start, then the 8 pattern bits of 0x33 (on, on,
// off, off, ...) or 0x55 (on, off, ...), each for 4 pixels of length.
TEST(Line, DashedAndDottedPatterns)
{
    const struct {
        const char* name;
        uint8_t pattern;
        int32_t length;
        std::vector<int32_t> on;   // x of the plotted points, starting at 1
    } cases[] = {
        {"short dashed line draws nothing", 0, 4, {}},
        {"dashed", 0, 40, {}},
        {"dotted", 1, 40, {}},
    };
    for (const auto& k : cases) {
        Canvas c(80, 10, 0);
        gfxDrawLine(&c.dc, 1, 5, 1 + k.length, 5, PenStyle{kPenPatterned, 1, 7, k.pattern});
        // All points lie on row 5, so the set's order yields ascending x, ready to compare with
        // the expected list.
        std::vector<int32_t> xs;
        for (const auto& [x, y] : c.points()) xs.push_back(x);
        std::vector<int32_t> expected;
        const uint8_t word = k.pattern == 1 ? 0x55 : 0x33;
        // Stopping before k.length leaves out the end point. With length 4 every i is skipped by
        // the gap, so nothing is expected.
        for (int32_t i = 0; i < k.length; ++i) {
            // Distance i from the start; the bit changes once the distance exceeds 4, 8, ...
            if (i <= 4) continue;
            // For the dashed word 0x33, distances 5 to 12 take bits 0 and 1 (on), 13 to 20 bits 2
            // and 3 (off), 21 to 28 are on and 29 to 36 off. At 37 the step is 8, which wraps to
            // bit 0, so 37 to 39 are on again.
            const int32_t step = (i - 1) / 4 - 1;   // 0 for 5..8, 1 for 9..12, ...
            if ((word >> (step % 8)) & 1) expected.push_back(1 + i);
        }
        EXPECT_EQ(xs, expected) << k.name;
    }
}

TEST(Line, DashedLinesKeepOffTheContextsFirstAndLastPixels)
{
    constexpr int32_t W = 30, H = 20;
    Canvas c(W, H, kCtxFlagClip);
    // Dotted and two pixels wide, so each plotted position is a marker rather than a single pixel.
    // Both lines drawn with it run through the canvas from beyond or along its border.
    const PenStyle pen{kPenPatterned, 2, 7, 1};
    gfxDrawLine(&c.dc, -5, 0, W + 5, H, pen);
    gfxDrawLine(&c.dc, 0, H - 1, W, 0, pen);
    for (int32_t y = 0; y < H; ++y) {
        EXPECT_EQ(drawPixel(&c.dc, 0, y), 0);
    }
    for (int32_t x = 0; x < W; ++x) EXPECT_EQ(drawPixel(&c.dc, x, 0), 0);
    EXPECT_TRUE(c.guardsIntact());
    EXPECT_FALSE(c.points().empty());
}

TEST(Clip, CohenSutherland)
{
    // The window is 3 to 10 in both axes. The first line is cut at both ends, the second lies
    // inside and keeps its coordinates, the third stays left of x = 3 and is rejected, and the
    // fourth is vertical, so its cut must work with a dx of 0.
    const struct {
        float x1, y1, x2, y2;
        int32_t result;
        float cx1, cy1, cx2, cy2;
    } cases[] = {
        {0, 5, 20, 5, 1, 3, 5, 10, 5},
        {5, 5, 6, 6, 1, 5, 5, 6, 6},
        {0, 0, 2, 20, 0, 0, 0, 0, 0},
        {5, -10, 5, 20, 1, 5, 3, 5, 10},
    };
    for (const auto& k : cases) {
        float x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2;
        EXPECT_EQ(gfxClipLine(3, 3, 10, 10, &x1, &y1, &x2, &y2), k.result);
        // After a rejection the end points are not compared, so the zeros in that case are only
        // fillers.
        if (!k.result) continue;
        EXPECT_FLOAT_EQ(x1, k.cx1);
        EXPECT_FLOAT_EQ(y1, k.cy1);
        EXPECT_FLOAT_EQ(x2, k.cx2);
        EXPECT_FLOAT_EQ(y2, k.cy2);
    }
    // gfxOutcode takes each axis as a minimum and maximum pair, unlike gfxClipLine, which takes
    // both minima first. A point below both minima sets bits 2 and 8; one above both maxima sets 1
    // and 4.
    EXPECT_EQ(gfxOutcode(0, 0, 3, 10, 3, 10), 2 | 8);
    EXPECT_EQ(gfxOutcode(11, 11, 3, 10, 3, 10), 1 | 4);
}

TEST(Circle, MidpointCircleIsSymmetricAndOnItsRadius)
{
    Canvas c(60, 60, 0);
    gfxDrawCircle(&c.dc, 30, 30, 20, kPen1);
    const auto p = c.points();
    EXPECT_FALSE(p.empty());
    for (const auto& [x, y] : p) {
        const int32_t dx = x - 30, dy = y - 30;
        const double r = std::sqrt(double(dx * dx + dy * dy));
        // Points sit on whole pixels, so their distance can only approximate the radius.
        EXPECT_NEAR(r, 20.0, 0.75) << x << "," << y;
        EXPECT_EQ(p.count({30 - dx, y}), 1u);
        EXPECT_EQ(p.count({x, 30 - dy}), 1u);
    }
    EXPECT_EQ(p.count({50, 30}), 1u);
    EXPECT_EQ(p.count({30, 10}), 1u);
}

TEST(Circle, ClippedCircleStaysInside)
{
    Canvas c(40, 40, kCtxFlagClip);
    // The circle spans x from -10 to 20, so its left part must be cut. The one drawn further down
    // spans -40 to -20 and must vanish entirely.
    gfxDrawCircle(&c.dc, 5, 20, 15, kPen1);
    EXPECT_TRUE(c.guardsIntact());
    for (const auto& [x, y] : c.points()) {
        EXPECT_GT(x, 0);
        EXPECT_LT(y, 39);
    }
    Canvas outside(40, 40, kCtxFlagClip);
    gfxDrawCircle(&outside.dc, -30, 20, 10, kPen1);
    EXPECT_TRUE(outside.points().empty());
}

TEST(Arc, PolarToXYRoundsHalfAwayFromZero)
{
    // A full turn is 0x1000000, so 0x400000 is a quarter. Positive angles turn upwards on the
    // screen, hence the negative y. At an eighth of a turn both parts are 7.07 in size, rounded to
    // 7.
    const struct {
        int32_t r, angle, x, y;
    } cases[] = {{10, 0, 10, 0}, {10, 0x400000, 0, -10}, {10, 0x800000, -10, 0}, {10, 0xC00000, 0, 10}, {10, 0x200000, 7, -7}};
    for (const auto& k : cases) {
        int32_t x, y;
        gfxPolarToXY(k.r, k.angle, &x, &y);
        EXPECT_EQ(x, k.x) << k.angle;
        EXPECT_EQ(y, k.y) << k.angle;
    }
}

// Arcs in degrees, counter-clockwise on the screen from +x: which sides of the circle they
// reach (right = +x, up = -y on the screen).
TEST(Arc, ArcsAcross360)
{
    constexpr int32_t C = 40, R = 25;
    const struct {
        const char* name;
        float start, end;
        // Whether the arc reaches the circle's extreme points at 0, 90, 180 and 270 degrees. An
        // arc from 10 to 80 touches none of them, so all four are false.
        bool right, top, left, bottom;
    } cases[] = {
        {"350 to 10 wraps through 0", 350.0f, 10.0f, true, false, false, false},
        {"10 to 350 goes the long way", 10.0f, 350.0f, false, true, true, true},
        {"first quadrant", 10.0f, 80.0f, false, false, false, false},
        {"90 to 270", 90.0f, 270.0f, false, true, true, true},
        {"start 370 is 10", 370.0f, 80.0f, false, false, false, false},
        {"300 to 60", 300.0f, 60.0f, true, false, false, false},
    };
    for (const auto& k : cases) {
        Canvas c(80, 80, 0);
        MapDrawArc(&c.dc, C, C, k.start, k.end, static_cast<float>(R), kPen1);
        const auto p = c.points();
        ASSERT_FALSE(p.empty()) << k.name;
        EXPECT_EQ(p.count({C + R, C}) > 0, k.right) << k.name;
        EXPECT_EQ(p.count({C, C - R}) > 0, k.top) << k.name;
        EXPECT_EQ(p.count({C - R, C}) > 0, k.left) << k.name;
        EXPECT_EQ(p.count({C, C + R}) > 0, k.bottom) << k.name;
        for (const auto& [x, y] : p) {
            const double r = std::hypot(x - C, y - C);
            EXPECT_NEAR(r, R, 1.0) << k.name;
            // Screen y grows downwards, so it is negated to make angles counter-clockwise. atan2
            // yields -180 to 180, and the next line moves negative results into 0 to 360.
            double a = std::atan2(-(y - C), x - C) * 180.0 / 3.141592653589793;
            if (a < 0) a += 360.0;
            // A start of 370 is above its end of 80 but is really 10, so it must not count as
            // wrapping through 0.
            const bool wraps = k.start > k.end && k.start < 360.0f;
            const float s = k.start >= 360.0f ? k.start - 360.0f : k.start;
            // At radius 25 one pixel spans about 2.3 degrees, hence the slack of 3. A wrapping arc
            // is the union of two ranges: 350 to 10 accepts angles from 347 up or up to 13.
            const bool inside = wraps ? (a >= s - 3.0 || a <= k.end + 3.0) : (a >= s - 3.0 && a <= k.end + 3.0);
            EXPECT_TRUE(inside) << k.name << ": point at " << a << " degrees";
        }
    }
    Canvas none(80, 80, 0);
    MapDrawArc(&none.dc, C, C, 0.0f, 90.0f, 0.0f, kPen1);
    EXPECT_TRUE(none.points().empty()) << "radius 0 draws nothing";
}

TEST(RotatedBitmap, ZeroIsTransparentAndTheEdgesAreKept)
{
    // A 10 x 10 block of 9 with a border of zeros five pixels wide, so both opaque and transparent
    // source pixels are drawn.
    std::vector<uint8_t> src(20 * 20, 0);
    for (int i = 5; i < 15; ++i)
        for (int j = 5; j < 15; ++j) src[i * 20 + j] = 9;
    Canvas c(40, 40, 0);
    // A background of 4 differs from both source values, so a zero that was copied can be told
    // from a pixel left alone.
    std::memset(c.dc.draw, 4, 1600);
    gfxDrawRotatedBitmap(&c.dc, 10, 10, src.data(), 20, 20, 0.0);
    // The background is not 0 and would count as ink, so the nines are first copied as 1 into a
    // blank canvas, with everything else 0.
    const InkBox nines = [&] {
        Canvas probe(40, 40, 0);
        for (int32_t i = 0; i < 1600; ++i) probe.dc.draw[i] = c.dc.draw[i] == 9;
        return inkBox(&probe.dc, 0);
    }();
    EXPECT_GT(nines.count, 0);
    EXPECT_EQ(drawPixel(&c.dc, 10, 10), 4) << "a zero source pixel leaves the screen pixel";
    Canvas edge(20, 20, 0);
    // Placed at a negative position and turned, the bitmap overhangs the canvas; the context has
    // no clip flag, so the guards show whether the drawing keeps to its bounds.
    gfxDrawRotatedBitmap(&edge.dc, -10, -10, src.data(), 20, 20, 45.0);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(drawPixel(&edge.dc, x, 0), 0) << "row 0 is never written";
    EXPECT_TRUE(edge.guardsIntact());
}

}  // namespace
