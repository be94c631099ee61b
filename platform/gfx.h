// The graphics library: the 41 named display contexts with their double buffers in video memory,
// off-screen bitmaps, the drawing primitives (pixels, pen markers, rectangles, lines, circles,
// arcs, rotated bitmaps, the map's heading arc) and the ten bitmap fonts with text layout.
//
// Threads: every page draws into the draw buffer of its own context on its own process thread;
// the "refresh" thread (display.h) reads the show buffers. A context's lock ("BUF<n>") is held
// while its show buffer is copied (the compositor, gfxCopyContextBuffer, the console's capture
// of the context) and while its buffers are swapped (gfxSwapBuffers), so none of them reads half
// a swap; nothing draws into a show buffer (but context 40's, which is its draw buffer). "SHAREDCTX"
// serialises the pages that borrow the shared context. Drawing itself takes no lock: a context
// is drawn by its owner only. The line-pattern state is kept per drawing thread.
//
// Coordinates are pixels relative to the context's top-left corner, x right, y down; colours are
// palette indices. Glyphs, filled rectangles and block copies are always clipped to the target's
// buffer, whatever its clip flag says, so no drawing ever writes outside its own context.
#pragma once

#include <cstdint>

#include "ctx_ids.h"
#include "kernel.h"

// ---- display contexts ------------------------------------------------------------------------
constexpr int32_t kCtxFlagClip = 0x1;       // clip rectangles, lines and glyphs the unit's way
constexpr int32_t kCtxFlagFastFill = 0x2;   // filled rectangles through simContextFill

struct DisplayContext {
    uint8_t* show;            // width x height, copied to the screen by the compositor
    uint8_t* draw;            // width x height, where every drawing operation writes
    KernelSemaphore lock;     // "BUF<n>": held while the show buffer is copied, captured or swapped
    int32_t x;
    int32_t y;
    int32_t visible;          // 1: composited by the refresh cycle (read with gfxContextVisible)
    int32_t width;
    int32_t height;
    int32_t flags;
};

// Video memory (the block of simvideo.h, null before displayInit): 4 MiB of pixel memory followed
// by the controller's register window.
constexpr uint32_t kVideoMemoryBytes = 4196277;
constexpr uint32_t kVideoRegisterWindow = 4194304;
constexpr uint32_t kVideoPageBytes = 76800;
constexpr uint32_t kVideoSymbolPatterns = 153600;      // five 64-byte map-symbol colour patterns
constexpr uint32_t kVideoSmallSymbols = 153920;        // 23 x 200
constexpr uint32_t kVideoMediumSymbols = 158520;       // 27 x 224
constexpr uint32_t kVideoContextBuffers = 164568;
constexpr uint32_t kVideoContextBufferBytes = 1750118;
constexpr uint32_t kVideoArcBitmap = 1914686;
constexpr int32_t kArcBitmapWidth = 220;
constexpr int32_t kArcBitmapHeight = 68;
constexpr int32_t kCornerWidth = 56;
constexpr int32_t kCornerHeight = 34;
constexpr int32_t kCornerBytes = kCornerWidth * kCornerHeight;   // 1,904

// Offset in video memory of a context's show buffer as laid out by gfxInit (-1 for 29).
int32_t gfxContextBufferOffset(int32_t ctx);

void gfxInit();
DisplayContext* gfxGetContext(int32_t ctx);
DisplayContext* gfxGetScreenContext();
DisplayContext* gfxShowContext(DisplayContext* dc);
DisplayContext* gfxHideContext(DisplayContext* dc);
// The visible flag as the compositor reads it (pages set it from their own threads).
int32_t gfxContextVisible(const DisplayContext* dc);
// A rectangle of the screen: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct ScreenArea {
    int32_t x0, y0, x1, y1;
    constexpr bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// The screen area touched by the changes to what the compositor reads since the last call, and
// forgets it (the compositor's call: any thread may change the contexts meanwhile). Changes: a
// context shown or hidden (its place), the buffers of a visible context swapped (the rows where
// the new picture differs from the one shown), the shared context placed (where it was and where
// it is), gfxInit (the whole screen). Drawing does not count: it goes to the draw buffers, except
// on the screen context, whose one buffer serves as both (the compositor looks at it whenever it
// is visible).
ScreenArea gfxTakeChangedArea();
void gfxSwapBuffers(DisplayContext* dc);
void gfxCopyContextBuffer(DisplayContext* dc);
void gfxClearContext(DisplayContext* dc, uint8_t colour);
void gfxDrawFrame(DisplayContext* dc, int32_t highlight, uint8_t colour);
void gfxLoadCornerBitmap0(DisplayContext* dc);
void gfxLoadCornerBitmap1(DisplayContext* dc);
void gfxLoadCornerBitmap2(DisplayContext* dc);
void gfxLoadCornerBitmap3(DisplayContext* dc);
void gfxDrawArcBitmap(DisplayContext* dc, int32_t row);
// The shared context 24 at that place and size, held by the caller until it unlocks it; nullptr
// when a stop ended the wait, or when the context is meant for another page's task
// (gfxSetSharedContextPage) before the caller gets it ("SHAREDCTX" not held). Unlocking nullptr
// does nothing.
DisplayContext* gfxLockSharedContext(int32_t x, int32_t y, int32_t width, int32_t height);
void gfxUnlockSharedContext(DisplayContext* dc);
// The UI main process names the task of every page it shows (0: none named, as after gfxInit).
// Pages lock the shared context on their own threads when they open, and keys that come in one
// instant can tell a page to open and then to leave before its thread runs: that page must not
// wait for the context behind the page shown after it, which keeps it until it is told to leave,
// or it would never read the key that tells it to leave. So only the named page's task waits for
// the context; any other caller gets none (a waiting one stops waiting) and its page stays
// hidden, which is where the keys behind its opening were taking it.
void gfxSetSharedContextPage(int32_t task);
int32_t gfxAllocBitmap(int32_t width, int32_t height, DisplayContext* out);
int32_t gfxFreeBitmap(DisplayContext* bitmap);
void gfxBlit(DisplayContext* dst, DisplayContext* src, int32_t dstX, int32_t dstY, int32_t width,
             int32_t srcEndRow, int32_t srcX, int32_t srcStartRow, int32_t transparent);

// The stored pictures (generated once from their rules): the arc bitmap (220 x 68) and corner
// picture n (56 x 34), rows from the top.
const uint8_t* gfxArcBitmap();
const uint8_t* gfxCornerBitmap(int32_t n);

// ---- drawing primitives ---------------------------------------------------------------------
struct PenStyle {
    uint8_t mode;      // bit 0 patterned line, bit 1 filled rectangle
    uint8_t width;     // marker size 1..5 (others: a square block)
    uint8_t colour;
    uint8_t pattern;   // 1 dotted, anything else dashed
};
static_assert(sizeof(PenStyle) == 4, "PenStyle is a 4-byte record");
constexpr uint8_t kPenPatterned = 0x1;
constexpr uint8_t kPenFilled = 0x2;

void gfxSetPixel(DisplayContext* dc, int32_t x, int32_t y, uint8_t colour);
void gfxDrawMarker(DisplayContext* dc, int32_t x, int32_t y, const PenStyle& pen);
void gfxDrawRect(DisplayContext* dc, int32_t x, int32_t y, int32_t w, int32_t h, const PenStyle& pen);
void gfxDrawLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenStyle& pen);
void gfxDrawLineF(DisplayContext* dc, double x1, double y1, double x2, double y2, const PenStyle& pen);
void gfxDrawSolidLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenStyle& pen);
void gfxDrawPatternedLine(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const PenStyle& pen);
int32_t gfxClipLine(float xMin, float yMin, float xMax, float yMax, float* x1, float* y1, float* x2, float* y2);
int32_t gfxOutcode(float x, float y, float xMin, float xMax, float yMin, float yMax);
void gfxDrawCircle(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen);
void gfxDrawCircleFast(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen);
void gfxDrawCircleClipped(DisplayContext* dc, int32_t cx, int32_t cy, int32_t r, const PenStyle& pen);
// Angles of arcs: 2^24 units per turn, counter-clockwise on the screen from +x.
void gfxPolarToXY(int32_t radius, int32_t angle, int32_t* x, int32_t* y);
void gfxDrawArcSegment(DisplayContext* dc, int32_t cx, int32_t cy, int32_t start, int32_t end, int32_t radius,
                       const PenStyle& pen);
void MapDrawArc(DisplayContext* dc, int32_t cx, int32_t cy, float startDeg, float endDeg, float radius,
                const PenStyle& pen);
void gfxDrawRotatedBitmap(DisplayContext* dc, int32_t x, int32_t y, const uint8_t* pixels, int32_t w, int32_t h,
                          double angleDeg);
// The heading symbol (gfxicons.h) on the heading arc: at radius 124 from (110, 142) in the
// direction `angle` (degrees clockwise from up, above 180 taken as negative), drawn only while
// the angle lies strictly between -62 and 59 degrees.
void gfxDrawArcHeadingSymbol(DisplayContext* dc, float angle);
// `keepClear` (columns x0 to x1 - 1, rows y0 to y1 - 1 of the context, or none): a label that
// would reach into it is left out, so that a readout standing there keeps its place whole.
void MapDrawCompassArc(DisplayContext* dc, int32_t offset, int32_t heading, int32_t withLabels,
                       const ScreenArea* keepClear = nullptr);
void MapDrawCompassLabels(DisplayContext* dc, int32_t offset, float headingDeg, const ScreenArea* keepClear = nullptr);
// A square of `colour` under each label MapDrawCompassArc (same offset and heading) draws, so
// that a page whose map lies under the letters keeps them legible.
void MapMaskCompassLabels(DisplayContext* dc, int32_t offset, int32_t heading, uint8_t colour);

// Line-pattern helpers (the calling thread's pattern state, see the file comment).
void gfxInitSqrtTable();
void gfxResetLinePattern();
int32_t gfxPatternBit(int32_t x0, int32_t y0, int32_t x, int32_t y, const PenStyle& pen);
int32_t gfxPatternStep(int32_t advance, const PenStyle& pen);
void gfxPatternAdvance();

// ---- fonts and text -------------------------------------------------------------------------
struct TextStyle {
    uint8_t font;        // 0..9
    uint8_t colour;      // palette index of the glyph body
    int32_t flags;       // kText* below
    int32_t boxWidth;    // with kTextCentreInBoxX
    int32_t boxHeight;   // with kTextCentreInBoxY
};

constexpr int32_t kTextOutline = 0x1;
constexpr int32_t kTextFilledBox = 0x4;
constexpr int32_t kTextFrame = 0x8;
constexpr int32_t kTextCentreInBoxX = 0x40;
constexpr int32_t kTextCentreInBoxY = 0x80;
constexpr int32_t kTextCentreOnX = 0x100;
constexpr int32_t kTextRightAlign = 0x200;
constexpr int32_t kTextOuterFrame = 0x400;
constexpr int32_t kTextSideBars = 0x800;
constexpr int32_t kTextThinBox = 0x1000;
constexpr int32_t kTextMissingAsZero = 0x2000;
constexpr int32_t kTextMissingNoWidth = 0x4000;
constexpr int32_t kTextNarrow = 0x8000;

constexpr int32_t kFontCount = 10;
constexpr int32_t kFontSlots = 90;

// Built-in font record: glyphs side by side in one strip of 2-bit values (0 transparent,
// 1 edge, 2 half, 3 body); a value v is drawn in colour + v - 3.
struct FontRecord {
    uint16_t height;
    uint16_t stripWidth;
    uint16_t glyphCount;
    uint16_t digitFont;
    uint16_t xOffset[kFontSlots];
    uint8_t width[kFontSlots];
    const uint8_t* strip;   // height x stripWidth
};
extern const FontRecord kFonts[kFontCount];

int32_t gfxDrawText(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style);
int32_t gfxDrawGlyph(DisplayContext* dc, int32_t x, int32_t y, uint8_t c, TextStyle& style, int32_t inverted);
int32_t gfxDrawCharBoxed(DisplayContext* dc, int32_t x, int32_t y, uint8_t c, TextStyle& style);
int32_t gfxDrawChar(DisplayContext* dc, int32_t x, int32_t y, uint8_t c, TextStyle& style);
int32_t gfxDrawTextAligned(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style);
void gfxDrawNumber(DisplayContext* dc, int32_t x, int32_t y, int32_t value, TextStyle& style);
void gfxDrawTextClipped(DisplayContext* dc, int32_t x, int32_t y, int32_t limit, const char* text, TextStyle& style);
void gfxDrawRotatedText(DisplayContext* dc, int32_t cx, int32_t cy, double angleDeg, const char* text,
                        TextStyle& style);
int32_t gfxCharWidth(uint8_t c, const TextStyle& style);
int32_t gfxTextWidth(const char* text, const TextStyle& style);
int32_t gfxFontHeight(const TextStyle& style);
int32_t gfxGlyphIndex(uint8_t c, int32_t digitFont);

// ---- a line fitted to its room -----------------------------------------------------------------
// A line too wide for the room it has is drawn in another way: narrowed, or in a smaller font, as
// the caller's list of tries says, before it is cut. Narrowed means every character but a period,
// of which narrowing leaves nothing, and a blank, which keeps the words apart.
struct TextFitTry {
    uint8_t font;
    bool narrowed;
};
struct TextFit {
    TextStyle style;   // the caller's style in the font of the try taken, before narrowing
    bool narrowed;
    int32_t width;     // the sum of the advances; over the room only when no try fits
    bool asGiven;      // the first try is taken and it is the style itself (its font, not narrowed)
};
// The first of `count` tries in which `text` is at most `room` pixels wide, else the last one.
// Escapes are measured as the characters they are (never narrower than gfxDrawText draws them).
TextFit gfxFitText(const char* text, const TextStyle& style, const TextFitTry* tries, int32_t count, int32_t room);
// The style a character of a fitted line is drawn in.
TextStyle gfxFitCharStyle(const TextFit& fit, char c);
// Draws a fitted line at (x, y), x placed by the style's kTextCentreOnX or kTextRightAlign. A line
// fitting as given is drawn by gfxDrawText with every flag of its style. Otherwise it is drawn
// glyph by glyph without boxes or escapes, its top moved down by three quarters of the difference
// of the font heights (a smaller font stands on the same line), and cut before the first glyph
// that would pass the room (aligned as a line of the room's width when none fits).
void gfxDrawFitText(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style, const TextFit& fit,
                    int32_t room);
