// Drawing primitives of the graphics library (see gfx.h): pixels, pen markers, rectangles,
// Bresenham lines (solid, or dashed by distance along the line), Cohen-Sutherland clipping,
// midpoint circles, arcs in fixed-point angles, rotated bitmaps and the map's heading arc.
//
// State: the line-pattern state (pattern counter, current bit, distance threshold), one set for
// every caller on every thread, as the unit has it: a pattern started by one page can be
// restarted by another. Its fields are atomics so that such sharing is merely untidy, never
// undefined. The square-root table of the dashed line is built once (thread-safe).
#include <algorithm>
#include <atomic>
#include <cmath>

#include "dbutil.h"
#include "display.h"
#include "gfx.h"
#include "gfxicons.h"
#include "numutil.h"

namespace {

// Bits are taken from the lowest up, so 0x33 reads 1, 1, 0, 0 twice over and 0x55 alternates 1, 0.
// One bit covers four pixels of distance on a line, or four steps on a circle or arc, which gives
// dashes of eight on and eight off, and dots of four on and four off.
constexpr uint8_t kDashedWord = 0x33;
constexpr uint8_t kDottedWord = 0x55;
// Must stay at least twice kSqrtTableLimit, because gfxPatternBit looks a squared distance up at
// twice its value: the largest, 49999, reads entry 99998.
constexpr int32_t kSqrtEntries = 100000;
constexpr int32_t kSqrtTableLimit = 50000;   // squared distances below this use the table
constexpr float kPatternStepLength = 4.0f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kArcUnitsPerTurn = 16777216.0;   // 2^24
// Stands in for the end of the turn: a full 360 degrees would be masked to position 0 in
// gfxDrawArcSegment and look like the start.
constexpr float kArcLastDegree = 359.999f;
// The heading symbol rides the arc's rim; beyond these angles it would leave the map.
constexpr int32_t kArcSymbolCentreX = 110;
constexpr int32_t kArcSymbolCentreY = 142;
constexpr int32_t kArcSymbolRadius = 124;
constexpr float kArcSymbolMinDeg = -62.0f;
constexpr float kArcSymbolMaxDeg = 59.0f;

// The line-pattern state: one per drawing thread, so pages drawing patterned lines at the same
// moment each continue their own pattern.
thread_local std::atomic<int32_t> g_patternCounter{0};
// The bit last taken from the pattern word by gfxPatternBit, held until the line has run far
// enough for the next one.
thread_local std::atomic<int32_t> g_patternBit{1};
// Distance from the line's start that must be exceeded before the next bit is taken; it grows by
// kPatternStepLength with each bit.
thread_local std::atomic<float> g_patternThreshold{4.0f};

// Entry i holds sqrt(i / 2), so the root of a whole number n is found at index 2n: for 25, entry
// 50 holds 5. The table is built on first use and stays allocated for the life of the process.
const float* sqrtTable()
{
    static const float* table = [] {
        auto* t = new float[kSqrtEntries];
        for (int32_t i = 0; i < kSqrtEntries; ++i) t[i] = std::sqrt(static_cast<float>(i) / 2.0f);
        return t;
    }();
    return table;
}

uint8_t patternWord(const PenStyle& pen) { return pen.pattern == 1 ? kDottedWord : kDashedWord; }

bool hasClip(const DisplayContext* dc) { return (dc->flags & kCtxFlagClip) != 0; }

// The right and bottom limits are exclusive, so a zero or negative width or height leaves nothing
// to fill and returns early.
void fillRect(DisplayContext* dc, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour)
{
    // Always cut to the buffer, whatever the context's flags.
    const int32_t x0 = std::max(x, 0);
    const int32_t y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, dc->width);
    const int32_t y1 = std::min(y + h, dc->height);
    if (x0 >= x1 || y0 >= y1 || !dc->draw) return;
    if (dc->flags & kCtxFlagFastFill) {
        simContextFill(dc, x0, y0, x1 - x0, y1 - y0, colour);
        return;
    }
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t col = x0; col < x1; ++col) dc->draw[row * dc->width + col] = colour;
}

// Quadrants are numbered counter-clockwise as seen on a screen whose y grows downwards: 0 is upper
// right, 1 upper left, 2 lower left, 3 lower right. Points on an axis belong to one quadrant only:
// (r, 0) and (0, -r) to 0, (-r, 0) to 2 and (0, r) to 3. gfxDrawArcSegment depends on this split
// when it decides whether an arc wraps round.
int32_t quadrantOf(int32_t x, int32_t y)
{
    if (x >= 0 && y <= 0) return 0;
    if (x < 0 && y < 0) return 1;
    if (x < 0 && y >= 0) return 2;
    return 3;
}

bool reached(int32_t v, int32_t end, int32_t step) { return step > 0 ? v >= end : v <= end; }

// Distance from the circle measured on squares, which avoids a root. It needs 64 bits: MapDrawArc
// lets radii up to 1000000 through, whose square does not fit in 32.
int64_t circleError(int64_t x, int64_t y, int64_t r) { return std::llabs(x * x + y * y - r * r); }

// Converts degrees to units of 1/2^24 turn, cutting off the fraction. A quarter turn is 4194304
// units, or 0x400000, the boundary gfxDrawArcSegment tests against.
int32_t arcUnits(float degrees)
{
    return static_cast<int32_t>(DegToRad(degrees) * kArcUnitsPerTurn / kTwoPi);
}

}  // namespace

// The bounds test here covers the markers as well, since gfxDrawMarker writes its pixels through
// this function. A marker that hangs over an edge loses only the pixels outside.
void gfxSetPixel(DisplayContext* dc, int32_t x, int32_t y, uint8_t colour)
{
    if (x < 0 || y < 0 || x >= dc->width || y >= dc->height || !dc->draw) return;
    dc->draw[y * dc->width + x] = colour;
}

// Widths 1, 3 and 5 are centred on the point, as a dot, a plus and a diamond. Even widths have no
// middle pixel and lean right and down: width 2 covers x to x + 1, width 4 covers x - 1 to x + 2.
void gfxDrawMarker(DisplayContext* dc, int32_t x, int32_t y, const PenStyle& pen)
{
    const uint8_t c = pen.colour;
    switch (pen.width) {
    case 1:
        gfxSetPixel(dc, x, y, c);
        break;
    case 2:
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i) gfxSetPixel(dc, x + i, y + j, c);
        break;
    case 3:
        gfxSetPixel(dc, x, y - 1, c);
        gfxSetPixel(dc, x - 1, y, c);
        gfxSetPixel(dc, x, y, c);
        gfxSetPixel(dc, x + 1, y, c);
        gfxSetPixel(dc, x, y + 1, c);
        break;
    case 4:
        for (int32_t j = -1; j <= 2; ++j)
            for (int32_t i = -1; i <= 2; ++i) gfxSetPixel(dc, x + i, y + j, c);
        break;
    case 5:
        for (int32_t j = -2; j <= 2; ++j) {
            const int32_t half = 2 - std::abs(j);
            for (int32_t i = -half; i <= half; ++i) gfxSetPixel(dc, x + i, y + j, c);
        }
        break;
    default: {
        // Here the columns begin at x while the rows straddle y: width 6 covers columns x to x + 5
        // and rows y - 3 to y + 2. Width 0 runs no loop and draws nothing.
        const int32_t n = pen.width;
        for (int32_t j = y - n / 2; j <= y + n / 2 - 1; ++j)
            for (int32_t i = x; i < x + n; ++i) gfxSetPixel(dc, i, j, c);
        break;
    }
    }
}

// A filled rectangle covers w by h pixels, while an outline has its far edges on column x + w and
// row y + h, one pixel further.
void gfxDrawRect(DisplayContext* dc, int32_t x, int32_t y, int32_t w, int32_t h, const PenStyle& pen)
{
    if (hasClip(dc)) {
        const int32_t right = x + w;
        const int32_t bottom = y + h;
        if (right < 0 || bottom < 0 || x > dc->width || y > dc->height) return;
        // Moving the corner to 0 must shorten the size by the same amount, or the far edge would
        // shift: x = -5 with w = 20 becomes x = 0 with w = 15.
        if (x < 0) {
            x = 0;
            w = right;
        }
        if (y < 0) {
            y = 0;
            h = bottom;
        }
        if (y + h > dc->height - 1) h = dc->height - y;
        if (x + w > dc->width - 1) w = dc->width - x;
    }
    if (pen.mode & kPenFilled) {
        fillRect(dc, x, y, w, h, pen.colour);
        return;
    }
    // The four edges run head to tail because a line leaves out its end point. With a solid pen
    // each corner is then drawn by the edge that starts there, so reversing one edge would leave a
    // corner open.
    gfxDrawLine(dc, x, y, x + w, y, pen);
    gfxDrawLine(dc, x + w, y, x + w, y + h, pen);
    gfxDrawLine(dc, x + w, y + h, x, y + h, pen);
    gfxDrawLine(dc, x, y + h, x, y, pen);
}

// A line of no length draws nothing and leaves the pattern state alone. Otherwise the pattern
// restarts, so a patterned rectangle begins its pattern afresh on each edge.
void gfxDrawLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenStyle& pen)
{
    if (x1 == x2 && y1 == y2) return;
    gfxResetLinePattern();
    // Patterned lines bypass gfxClipLine and test point by point instead. Clipping would move the
    // start point, and the dashes are measured from it, so they would shift as the line slid
    // across the edge.
    if (pen.mode & kPenPatterned) {
        gfxDrawPatternedLine(dc, x1, y1, x2, y2, pen);
        return;
    }
    if (!hasClip(dc)) {
        gfxDrawSolidLine(dc, x1, y1, x2, y2, pen);
        return;
    }
    float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    // The window lies three pixels inside the buffer. The clipped ends come back as floats and are
    // cut to whole pixels, and a line wholly outside the window is dropped.
    if (gfxClipLine(3.0f, 3.0f, static_cast<float>(dc->width - 3), static_cast<float>(dc->height - 3), &fx1, &fy1,
                    &fx2, &fy2))
        gfxDrawSolidLine(dc, static_cast<int32_t>(fx1), static_cast<int32_t>(fy1), static_cast<int32_t>(fx2),
                         static_cast<int32_t>(fy2), pen);
}

void gfxDrawLineF(DisplayContext* dc, double x1, double y1, double x2, double y2, const PenStyle& pen)
{
    // Converting a double that is out of range or not finite to an integer is undefined behaviour,
    // so the value is limited first; infinities and NaN become 0.
    auto toInt = [](double v) -> int32_t {
        if (!std::isfinite(v)) return 0;
        return static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
    };
    gfxDrawLine(dc, toInt(x1), toInt(y1), toInt(x2), toInt(y2), pen);
}

namespace {

// Bresenham stepping from (x1, y1) towards (x2, y2); the end point itself is never visited.
template <class Plot>
void stepLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot)
{
    const int32_t dx = std::abs(x2 - x1);
    const int32_t dy = std::abs(y2 - y1);
    const int32_t sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int32_t sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    // The longer axis advances by one each pass and the error term decides when the shorter one
    // follows. From (0, 0) to (4, 2) the error starts at 2 * 2 - 4 = 0 and the points are (0, 0),
    // (1, 1), (2, 1) and (3, 2). Equal ends give no pass at all.
    if (dx >= dy) {
        int32_t err = 2 * dy - dx;
        for (int32_t x = x1, y = y1; x != x2; x += sx) {
            plot(x, y);
            if (err >= 0) {
                err -= 2 * dx;
                y += sy;
            }
            err += 2 * dy;
        }
    } else {
        int32_t err = 2 * dx - dy;
        for (int32_t y = y1, x = x1; y != y2; y += sy) {
            plot(x, y);
            if (err >= 0) {
                err -= 2 * dy;
                x += sx;
            }
            err += 2 * dx;
        }
    }
}

}  // namespace

void gfxDrawSolidLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenStyle& pen)
{
    stepLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) { gfxDrawMarker(dc, x, y, pen); });
}

// Restarts the distance threshold but not the bit or the counter. gfxDrawLine resets those
// beforehand; a direct caller has to call gfxResetLinePattern itself to begin at the start of the
// pattern.
void gfxDrawPatternedLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenStyle& pen)
{
    g_patternThreshold.store(kPatternStepLength, std::memory_order_relaxed);
    stepLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        // gfxPatternBit must be evaluated first, since it moves the pattern on. Behind the bounds
        // tests it would not run for points outside the buffer, and the dashes would come out of
        // step once the line entered.
        if (gfxPatternBit(x1, y1, x, y, pen) && x > 0 && x < dc->width - pen.width && y > 0 &&
            y < dc->height - pen.width)
            gfxDrawMarker(dc, x, y, pen);
    });
}

// One bit per side: 1 beyond yMax, 2 before yMin, 4 beyond xMax, 8 before xMin. A point exactly on
// an edge counts as inside, which lets an end moved onto an edge by gfxClipLine pass.
int32_t gfxOutcode(float x, float y, float xMin, float xMax, float yMin, float yMax)
{
    int32_t code = 0;
    if (y > yMax) code |= 1;
    else if (y < yMin) code |= 2;
    if (x > xMax) code |= 4;
    else if (x < xMin) code |= 8;
    return code;
}

// Moves the ends in place and returns 1 when a visible part remains. With a window of 3 to 97 both
// ways, (0, 50) to (100, 50) has codes 8 and 4; the first pass moves the start to (3, 50), the
// second the end to (97, 50). The ends may already have been altered when 0 is returned.
int32_t gfxClipLine(float xMin, float yMin, float xMax, float yMax, float* x1, float* y1, float* x2, float* y2)
{
    int32_t c1 = gfxOutcode(*x1, *y1, xMin, xMax, yMin, yMax);
    int32_t c2 = gfxOutcode(*x2, *y2, xMin, xMax, yMin, yMax);
    for (int32_t guard = 0; guard < 8; ++guard) {
        if ((c1 | c2) == 0) return 1;
        // A shared bit means both ends lie beyond the same side. Past this test the ends differ on
        // the axis being cut, so the divisions below cannot have a zero divisor.
        if (c1 & c2) return 0;
        const int32_t c = c1 ? c1 : c2;
        float x = 0.0f, y = 0.0f;
        if (c & 1) {
            x = *x1 + (*x2 - *x1) * (yMax - *y1) / (*y2 - *y1);
            y = yMax;
        } else if (c & 2) {
            x = *x1 + (*x2 - *x1) * (yMin - *y1) / (*y2 - *y1);
            y = yMin;
        } else if (c & 4) {
            y = *y1 + (*y2 - *y1) * (xMax - *x1) / (*x2 - *x1);
            x = xMax;
        } else {
            y = *y1 + (*y2 - *y1) * (xMin - *x1) / (*x2 - *x1);
            x = xMin;
        }
        if (c == c1) {
            *x1 = x;
            *y1 = y;
            c1 = gfxOutcode(x, y, xMin, xMax, yMin, yMax);
        } else {
            *x2 = x;
            *y2 = y;
            c2 = gfxOutcode(x, y, xMin, xMax, yMin, yMax);
        }
    }
    return 0;   // rounding kept a point on an edge: nothing certain to draw
}

// Circles do not restart the line pattern, so a patterned circle carries on from the current
// counter unless the caller resets it.
void gfxDrawCircle(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen)
{
    if (!hasClip(dc)) {
        gfxDrawCircleFast(dc, cx, cy, r, pen);
        return;
    }
    if (cx - r > dc->width || cx + r < 0 || cy + r < 0 || cy - r > dc->height) return;
    const int32_t pw = pen.width;
    // Only a circle that comes within a pen's width of an edge pays for the test on each point. In
    // a buffer 320 wide with a pen of 2, the fast route is taken on the right side while cx + r is
    // at most 317.
    if (cx + r > dc->width - 1 - pw || cx - r < pw || cy + r > dc->height - 1 - pw || cy - r < pw)
        gfxDrawCircleClipped(dc, cx, cy, r, pen);
    else
        gfxDrawCircleFast(dc, cx, cy, r, pen);
}

namespace {

template <class Plot>
void midpointCircle(int32_t r, const PenStyle& pen, Plot plot)
{
    // Walks one eighth of the circle, from x = 0 until x passes y, and mirrors each point into the
    // other seven. For r = 5, d starts at -7 and the points are (0, 5), (1, 5), (2, 5) and (3, 4).
    // A negative radius ends the loop at once.
    int32_t y = r;
    int32_t d = 3 - 2 * r;
    for (int32_t x = 0; x <= y; ++x) {
        // One pattern step serves all eight mirrored points, so dashes lie symmetrically instead
        // of running on round the circle.
        if (gfxPatternStep(1, pen)) {
            plot(x, y);
            plot(-x, y);
            plot(x, -y);
            plot(-x, -y);
            plot(y, x);
            plot(-y, x);
            plot(y, -x);
            plot(-y, -x);
        }
        if (d >= 0) {
            // This correction uses y before it is lowered; swapping the two statements would spoil
            // the decision value for all later points.
            d += 4 - 4 * y;
            --y;
        }
        d += 6 + 4 * x;
    }
}

}  // namespace

void gfxDrawCircleFast(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen)
{
    midpointCircle(r, pen, [&](int32_t dx, int32_t dy) { gfxDrawMarker(dc, cx + dx, cy + dy, pen); });
}

void gfxDrawCircleClipped(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen)
{
    midpointCircle(r, pen, [&](int32_t dx, int32_t dy) {
        const int32_t px = cx + dx, py = cy + dy;
        if (px > 0 && px < dc->width && py > 0 && py < dc->height - 1) gfxDrawMarker(dc, px, py, pen);
    });
}

// Angle 0 points right and angles grow counter-clockwise on the screen, hence the minus sign for
// y: radius 100 at 0x400000 gives (0, -100).
void gfxPolarToXY(int32_t radius, int32_t angle, int32_t* x, int32_t* y)
{
    const double a = static_cast<double>(angle) * kTwoPi / kArcUnitsPerTurn;
    *x = static_cast<int32_t>(std::lround(radius * std::cos(a)));
    *y = static_cast<int32_t>(std::lround(-radius * std::sin(a)));
}

// Walks pixel by pixel counter-clockwise from start to end, in coordinates relative to the centre.
// At each step it compares the three neighbours in the current direction and takes the one closest
// to the circle. The directions change only where the walk meets an axis.
void gfxDrawArcSegment(DisplayContext* dc, int32_t cx, int32_t cy, int32_t start, int32_t end, int32_t radius,
                       const PenStyle& pen)
{
    int32_t x, y, ex, ey;
    gfxPolarToXY(radius, start, &x, &y);
    gfxPolarToXY(radius, end, &ex, &ey);
    const int32_t x0 = x, y0 = y;
    const int32_t startQuadrant = quadrantOf(x, y);
    int32_t endQuadrant = quadrantOf(ex, ey);
    // The mask reduces both angles to one turn so that they can be compared, including negative
    // ones.
    const int32_t startPos = start & 0xFFFFFF;
    const int32_t endPos = end & 0xFFFFFF;
    // An end that lies behind the start is moved on by four quadrants, which makes the walk go
    // round. The last condition catches an end just short of a full turn that rounds into quadrant
    // 0: from 0 to 359.999 degrees at radius 100, both ends become (100, 0), and without it the
    // arc would shrink to a single point.
    if (endQuadrant < startQuadrant ||
        (endQuadrant == startQuadrant && (endPos < startPos || (startPos < 0x400000 && endPos > 0xBFFFFF))))
        endQuadrant += 4;
    int32_t q = startQuadrant;
    // Step directions for quadrants 0 to 3 are (-1, -1), (-1, 1), (1, 1) and (1, -1).
    int32_t xs = (q & 2) ? 1 : -1;
    int32_t ys = ((q + 1) & 2) ? 1 : -1;
    const int32_t pw = pen.width;
    auto plot = [&](int32_t px, int32_t py) {
        const int32_t sx = cx + px, sy = cy + py;
        // The pattern step comes first so that points outside the margin still use up their share
        // of the pattern.
        if (gfxPatternStep(1, pen) && sx > pw + 1 && sx < dc->width - pw - 1 && sy > pw + 1 &&
            sy < dc->height - pw - 1)
            gfxDrawMarker(dc, sx, sy, pen);
    };
    // A point moves at most 2 r + 1 steps per quadrant; the bound only guards odd radii.
    const int64_t maxSteps = 8 * (static_cast<int64_t>(std::abs(radius)) + 2) * 2;
    for (int64_t n = 0; n < maxSteps; ++n) {
        // Even quadrants are left at x = 0 and odd ones at y = 0. Only the direction that has to
        // turn round is reversed. Adding four to endQuadrant keeps its parity, so this also holds
        // on a second visit to a quadrant.
        const bool onAxis = (q % 2 == 0) ? x == 0 : y == 0;
        if (onAxis) {
            if (q == endQuadrant) break;
            if (q % 2 == 0) ys = -ys;
            else xs = -xs;
            ++q;
        }
        // Both coordinates must have reached or passed the end, and only in the last quadrant; an
        // earlier quadrant can hold points that satisfy the comparison too soon.
        if (q == endQuadrant && reached(x, ex, xs) && reached(y, ey, ys)) break;
        plot(x, y);
        const int32_t nx = x + xs, ny = y + ys;
        const int64_t eX = circleError(nx, y, radius);
        const int64_t eXY = circleError(nx, ny, radius);
        const int64_t eY = circleError(x, ny, radius);
        // The two flags pick among sideways, diagonal and vertical, and at least one is always
        // set. With radius 5 at (5, -2), the errors are 5 sideways, 0 diagonally and 9 vertically,
        // so both are set and the next point is (4, -3).
        const bool moveX = !(eY < std::min(eX, eXY));
        const bool moveY = std::min(eXY, eY) < eX;
        if (moveX) x = nx;
        if (moveY) y = ny;
    }
    // The loop stops before drawing its last point, so it is drawn here. It is left out when the
    // walk has come round to its starting pixel, which has been drawn already and would take an
    // extra pattern step.
    if (!(x == x0 && y == y0 && endQuadrant != startQuadrant)) plot(x, y);
}

// Angles are in degrees, and only one turn is taken off, so values of 720 or more are not brought
// into range. An end of exactly 360 becomes 0: from 90 to 360 is drawn as 90 to 359.999 and then
// the single point at 0.
void MapDrawArc(DisplayContext* dc, int32_t cx, int32_t cy, float startDeg, float endDeg, float radius,
                const PenStyle& pen)
{
    if (radius == 0.0f || !std::isfinite(radius) || !std::isfinite(startDeg) || !std::isfinite(endDeg)) return;
    if (startDeg >= 360.0f) startDeg -= 360.0f;
    if (endDeg >= 360.0f) endDeg -= 360.0f;
    const int32_t r = static_cast<int32_t>(std::clamp(radius, -1.0e6f, 1.0e6f));
    if (startDeg <= endDeg) {
        gfxDrawArcSegment(dc, cx, cy, arcUnits(startDeg), arcUnits(endDeg), r, pen);
        return;
    }
    // An arc across 0 is drawn in two parts: 350 to 10 becomes 350 to 359.999 and 0 to 10. The
    // pattern counter is not reset between them, so dashes continue over the join.
    if (startDeg <= kArcLastDegree) gfxDrawArcSegment(dc, cx, cy, arcUnits(startDeg), arcUnits(kArcLastDegree), r, pen);
    gfxDrawArcSegment(dc, cx, cy, 0, arcUnits(endDeg), r, pen);
}

// Works backwards: for each pixel of the w by h target it computes the source position (u, v),
// which leaves no holes at any angle. Source value 0 is transparent.
void gfxDrawRotatedBitmap(DisplayContext* dc, int32_t x, int32_t y, const uint8_t* pixels, int32_t w, int32_t h,
                          double angleDeg)
{
    if (!pixels || w <= 0 || h <= 0 || !dc->draw) return;
    const double rad = DegToRad(angleDeg);
    // Stepping through the source at 0.9 pixels per target pixel enlarges the picture by 1 / 0.9.
    // The target cell does not grow, so parts that turn or stretch beyond it are cut off.
    const double c = 0.9 * std::cos(rad);
    const double s = 0.9 * std::sin(rad);
    const double hw = w / 2.0, hh = h / 2.0;
    // Chosen so that the middle of the target falls on the middle of the source. For a 20 by 20
    // bitmap at angle 0, rowU is 10 - 9 = 1, and ten columns later u is 1 + 9 = 10.
    double rowU = hw - (hh * (-s) + hw * c);
    double rowV = hh - (hh * c + hw * s);
    for (int32_t row = y; row < y + h; ++row, rowU += -s, rowV += c) {
        double u = rowU, v = rowV;
        for (int32_t col = x; col < x + w; ++col, u += c, v += s) {
            // Strict limits keep the truncated index within the bitmap; a position just below 0
            // would otherwise be cut to 0 and smear the first row or column.
            if (!(u > 0.0 && u < w && v > 0.0 && v < h)) continue;
            if (!(col > 0 && col < dc->width - 1 && row > 0 && row < dc->height - 1)) continue;
            const uint8_t p = pixels[static_cast<int32_t>(v) * w + static_cast<int32_t>(u)];
            if (p) dc->draw[row * dc->width + col] = p;
        }
    }
}

void gfxDrawArcHeadingSymbol(DisplayContext* dc, float angle)
{
    if (!std::isfinite(angle)) return;
    // Brings headings left of the top below zero to suit the limits: 350 becomes -10.
    // ProjectPointTab is then given tenths of a degree, here -100.
    if (angle > 180.0f) angle -= 360.0f;
    if (!(angle > kArcSymbolMinDeg && angle < kArcSymbolMaxDeg)) return;
    const TabPoint p = ProjectPointTab(kArcSymbolCentreX, kArcSymbolCentreY, kArcSymbolRadius,
                                       static_cast<int32_t>(angle * 10.0f));
    gfxDrawHeadingIcon(dc, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), angle);
}

// The heading is in tenths of a degree. Later steps draw over earlier ones: band, arc bitmap,
// labels, ticks. Without labels the ticks are left out too.
void MapDrawCompassArc(DisplayContext* dc, int32_t offset, int32_t heading, int32_t withLabels,
                       const ScreenArea* keepClear)
{
    const PenStyle band{kPenFilled, 0, 232, 0};
    const PenStyle tick{0, 2, 243, 0};
    if (offset > 0) gfxDrawRect(dc, 0, 0, dc->width - 1, offset, band);
    gfxDrawArcBitmap(dc, offset);
    if (!withLabels) return;
    MapDrawCompassLabels(dc, offset, static_cast<float>(heading / 10), keepClear);
    const int32_t phase = heading % 100;
    // Ticks stand at bearings that are multiples of ten degrees. For heading 1234 the phase is 34,
    // so t runs 2866, 2966 and so on; the one at 3666 wraps to 66, right of the top, and marks
    // bearing 1300. Those beyond about 59 degrees either side are skipped.
    for (int32_t t = 2900 - phase; t < 4500 - phase; t += 100) {
        const int32_t a = ((t % 3600) + 3600) % 3600;
        if (!(a < 590 || a > 3010)) continue;
        const TabPoint outer = ProjectPointTab(110, offset + 131, 129, a);
        const TabPoint inner = ProjectPointTab(110, offset + 131, 122, a);
        gfxDrawLine(dc, static_cast<int32_t>(outer.x), static_cast<int32_t>(outer.y), static_cast<int32_t>(inner.x),
                    static_cast<int32_t>(inner.y), tick);
    }
}

namespace {

const TextStyle kCompassLabelStyle{1, 243, 0, 0, 0};

// Calls `at` (text, centre x, y, rotation in degrees) for each compass label the arc shows.
template <class At>
void forEachCompassLabel(int32_t offset, float headingDeg, At at)
{
    static constexpr const char* kLabels[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    for (int32_t i = 0; i < 12; ++i) {
        // Tenths of a degree clockwise from the heading, with labels 30 degrees apart. At heading
        // 90, label 3 (E) gets 2700 + 900 = 3600, a full turn and so the top of the arc, and its
        // rotation is 90 - 90 = 0, upright.
        const float dir = (360.0f - headingDeg) * 10.0f + 300.0f * static_cast<float>(i);
        const TabPoint p = ProjectPointTab(110, offset + 131, 111, static_cast<int32_t>(dir));
        if (!(p.y < static_cast<float>(111 - offset))) continue;
        at(kLabels[i], static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<double>(headingDeg) - 30.0 * i);
    }
}

}  // namespace

// A label that would touch keepClear is dropped whole rather than cut. A null or empty area leaves
// all the visible labels.
void MapDrawCompassLabels(DisplayContext* dc, int32_t offset, float headingDeg, const ScreenArea* keepClear)
{
    TextStyle style = kCompassLabelStyle;
    forEachCompassLabel(offset, headingDeg, [&](const char* label, int32_t x, int32_t y, double angle) {
        if (keepClear && !keepClear->empty()) {
            // The turned label's extent: its cell turned by the angle and drawn 1 / 0.9 as large
            // (gfxDrawRotatedBitmap), within the square gfxDrawRotatedText turns it in.
            const double w = gfxTextWidth(label, style), h = gfxFontHeight(style);
            const double c = std::fabs(std::cos(DegToRad(angle))), sn = std::fabs(std::sin(DegToRad(angle)));
            const double side = TruncToInt32(w * 1.5) / 2.0;
            // Half extents: the divisor 1.8 is 2 times 0.9. A label 6 wide and 10 high turned by
            // 90 degrees would reach 10 / 1.8 = 5.6 sideways, but its square has a half side of 9
            // / 2 = 4.5, which wins.
            const double hw = std::min((w * c + h * sn) / 1.8, side), hh = std::min((w * sn + h * c) / 1.8, side);
            const bool apart = x + hw < keepClear->x0 || x - hw >= keepClear->x1 || y + hh < keepClear->y0 ||
                               y - hh >= keepClear->y1;
            if (!apart) return;
        }
        gfxDrawRotatedText(dc, x, y, angle, label, style);
    });
}

void MapMaskCompassLabels(DisplayContext* dc, int32_t offset, int32_t heading, uint8_t colour)
{
    const PenStyle patch{kPenFilled, 0, colour, 0};
    // As MapDrawCompassArc turns the labels: by whole degrees.
    forEachCompassLabel(offset, static_cast<float>(heading / 10), [&](const char* label, int32_t x, int32_t y, double) {
        // Half the diagonal of the label's cell: the square covers the label at any rotation (the
        // arc and its ticks, drawn afterwards, lie over any corner that reaches the ring).
        const double w = gfxTextWidth(label, kCompassLabelStyle), h = gfxFontHeight(kCompassLabelStyle);
        // Rounded up so that the patch never falls short of the half diagonal: a 6 by 8 cell gives
        // 5, and an 11 by 11 square centred on the label.
        const int32_t half = TruncToInt32(std::ceil(std::sqrt(w * w + h * h) / 2.0));
        gfxDrawRect(dc, x - half, y - half, 2 * half + 1, 2 * half + 1, patch);
    });
}

// ---- line pattern ---------------------------------------------------------------------------
void gfxInitSqrtTable() { (void)sqrtTable(); }

// The bit starts at 0, so a patterned line opens with a gap until its distance first exceeds the
// threshold. The threshold itself is set by gfxDrawPatternedLine.
void gfxResetLinePattern()
{
    gfxInitSqrtTable();
    g_patternBit.store(0, std::memory_order_relaxed);
    g_patternCounter.store(0, std::memory_order_relaxed);
}

// Has a side effect: passing the threshold takes the next bit, so points must be given in order
// along the line. On a fresh horizontal dashed line, distances 0 to 4 are blank, 5 to 12 drawn and
// 13 to 20 blank. At most one bit is taken per call, which suffices because neighbouring points
// are less than two pixels apart.
int32_t gfxPatternBit(int32_t x0, int32_t y0, int32_t x, int32_t y, const PenStyle& pen)
{
    const int64_t dx = x - x0, dy = y - y0;
    const int64_t sq = dx * dx + dy * dy;
    const float d = sq < kSqrtTableLimit ? sqrtTable()[2 * sq] : static_cast<float>(std::sqrt(static_cast<double>(sq)));
    const float threshold = g_patternThreshold.load(std::memory_order_relaxed);
    if (d > threshold) {
        g_patternThreshold.store(threshold + kPatternStepLength, std::memory_order_relaxed);
        int32_t counter = g_patternCounter.load(std::memory_order_relaxed);
        g_patternBit.store((patternWord(pen) >> (counter & 7)) & 1, std::memory_order_relaxed);
        counter = counter >= 7 ? 0 : counter + 1;
        g_patternCounter.store(counter, std::memory_order_relaxed);
    }
    return g_patternBit.load(std::memory_order_relaxed);
}

// Counts steps instead of distance, for circles and arcs. The counter is the one gfxPatternBit
// uses, but here it runs from 0 to 31 and is divided by four, so a bit lasts four steps. Solid
// pens get 1 and leave it untouched; an advance of 0 reads the bit without moving on.
int32_t gfxPatternStep(int32_t advance, const PenStyle& pen)
{
    if (!(pen.mode & kPenPatterned)) return 1;
    const int32_t counter = g_patternCounter.load(std::memory_order_relaxed);
    const int32_t bit = (patternWord(pen) >> ((counter / 4) & 7)) & 1;
    if (advance) gfxPatternAdvance();
    return bit;
}

void gfxPatternAdvance()
{
    const int32_t counter = g_patternCounter.load(std::memory_order_relaxed);
    // Wraps after 32 steps, eight bits of four steps each, where the pattern word starts again.
    g_patternCounter.store(counter >= 31 ? 0 : counter + 1, std::memory_order_relaxed);
}
