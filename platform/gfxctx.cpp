// Display contexts and video memory (see gfx.h): the 41 context records with their place and
// size on the screen, their buffers in video memory, the shared context, off-screen bitmaps and
// block copies, and the stored pictures (the map's arc bitmap and the four corner pictures),
// generated once from their rules.
//
// State: the context table (set up by gfxInit during the display start-up, then changed only by
// each context's owner; the shared context's place and size change under its "BUF" lock, under
// which the compositor reads them), the "SHAREDCTX" lock and the task of the page it is meant for
// (an atomic: the UI main process writes it, waiting pages read it), and the screen area changed
// since the compositor last took it (an atomic: any thread adds to it). The visible flag is
// written by pages and read by the refresh thread, so both go through atomic references.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "display.h"
#include "gfx.h"
#include "hosttask.h"
#include "simframe.h"
#include "simvideo.h"

namespace {

struct ContextGeometry {
    int32_t x, y, width, height, flags;
};

// Place, size and flags of every context (24 is sized when locked, 29 is never set up).
constexpr ContextGeometry kGeometry[kContextCount] = {
    {100, 0, 220, 196, 3},   {100, 0, 56, 34, 2},     {264, 0, 56, 34, 2},    {100, 162, 56, 34, 2},
    {264, 162, 56, 34, 2},   {278, 138, 42, 24, 2},   {120, 20, 180, 175, 2}, {100, 0, 220, 217, 3},
    {0, 161, 100, 58, 2},    {0, 0, 100, 57, 2},      {1, 1, 98, 55, 2},      {0, 56, 100, 77, 2},
    {1, 57, 98, 75, 2},      {0, 132, 100, 30, 2},    {1, 133, 98, 28, 2},    {298, 39, 22, 180, 2},
    {145, 85, 130, 70, 2},   {100, 0, 220, 217, 2},   {100, 0, 220, 217, 3},  {100, 0, 220, 217, 2},
    {100, 0, 220, 217, 3},   {100, 0, 220, 217, 2},   {100, 0, 220, 217, 2},  {100, 0, 160, 217, 3},
    {0, 0, 0, 0, 3},         {110, 20, 137, 175, 2},  {120, 20, 180, 175, 2}, {120, 20, 180, 175, 2},
    {100, 219, 220, 21, 2},  {0, 0, 0, 0, 0},         {209, 0, 110, 200, 2},  {0, 220, 44, 19, 3},
    {44, 220, 40, 19, 3},    {110, 20, 200, 175, 2},  {84, 220, 16, 19, 3},   {100, 0, 220, 217, 2},
    {142, 52, 132, 38, 2},   {100, 0, 220, 219, 2},   {100, 196, 220, 20, 3}, {260, 197, 60, 19, 2},
    {0, 0, 320, 240, 2},
};

// Order of the context buffers in video memory, each show buffer followed by its draw buffer.
constexpr int32_t kBufferOrder[] = {8,  30, 0,  7,  40, 9,  10, 11, 12, 13, 14, 17, 18, 19,
                                    20, 21, 22, 23, 25, 26, 27, 28, 1,  2,  3,  4,  15, 31,
                                    32, 34, 35, 36, 37, 16, 6,  33, 5,  38, 39, 24};
constexpr int32_t kSharedBufferBytes = 76800;

constexpr uint32_t buffersBytes(int32_t ctx)
{
    if (ctx == CTX_DEBUG) return 76800;   // one buffer serves as both
    if (ctx == CTX_SHARED) return 2u * kSharedBufferBytes;
    return 2u * static_cast<uint32_t>(kGeometry[ctx].width * kGeometry[ctx].height);
}

constexpr uint32_t totalBufferBytes()
{
    uint32_t total = 0;
    for (int32_t ctx : kBufferOrder) total += buffersBytes(ctx);
    return total;
}
static_assert(totalBufferBytes() == kVideoContextBufferBytes, "context buffers fill their region exactly");
static_assert(kVideoContextBuffers + kVideoContextBufferBytes == kVideoArcBitmap, "the arc bitmap follows them");
static_assert(kVideoArcBitmap + kArcBitmapWidth * kArcBitmapHeight <= kVideoRegisterWindow, "pixel memory");

DisplayContext g_contexts[kContextCount];
KernelSemaphore g_sharedLock;
// The task of the page the shared context is meant for (gfxSetSharedContextPage), 0 for any.
std::atomic<int32_t> g_sharedPage{0};

// Whether the calling task (`task`, an int32_t) may still wait for the shared context.
bool sharedContextWanted(const void* task)
{
    const int32_t page = g_sharedPage.load();
    return page == 0 || page == *static_cast<const int32_t*>(task);
}

// The screen area that the changes to what the compositor reads touch (a context shown or hidden,
// the rows of a visible one that a swap changes, the shared context placed, the contexts laid out
// anew), gathered until the compositor takes it. Packed as x0, y0, x1, y1 in 16 bits each, so any
// thread adds to it with one compare-and-swap and the compositor takes it with one exchange.
constexpr uint64_t packArea(const ScreenArea& a)
{
    return static_cast<uint64_t>(a.x0) | static_cast<uint64_t>(a.y0) << 16 | static_cast<uint64_t>(a.x1) << 32 |
           static_cast<uint64_t>(a.y1) << 48;
}

constexpr ScreenArea unpackArea(uint64_t v)
{
    return {static_cast<int32_t>(v & 0xFFFF), static_cast<int32_t>(v >> 16 & 0xFFFF),
            static_cast<int32_t>(v >> 32 & 0xFFFF), static_cast<int32_t>(v >> 48 & 0xFFFF)};
}

// No area; the union of it and any area is that area.
constexpr uint64_t kNoArea = packArea({kFrameWidth, kFrameHeight, 0, 0});
std::atomic<uint64_t> g_changedArea{kNoArea};

// Adds the rectangle (cut to the screen) to the changed area.
void noteChangedArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ScreenArea cut{std::max(x, 0), std::max(y, 0), std::min(x + std::max(width, 0), kFrameWidth),
                         std::min(y + std::max(height, 0), kFrameHeight)};
    if (cut.empty()) return;
    uint64_t old = g_changedArea.load(std::memory_order_relaxed);
    for (;;) {
        const ScreenArea a = unpackArea(old);
        const ScreenArea u{std::min(a.x0, cut.x0), std::min(a.y0, cut.y0), std::max(a.x1, cut.x1),
                           std::max(a.y1, cut.y1)};
        if (g_changedArea.compare_exchange_weak(old, packArea(u), std::memory_order_acq_rel)) return;
    }
}

void noteContextArea(const DisplayContext* dc) { noteChangedArea(dc->x, dc->y, dc->width, dc->height); }

// The rows in which the draw buffer differs from the show buffer, as changed screen area.
void noteSwappedRows(const DisplayContext* dc)
{
    if (!dc->show || !dc->draw) {
        noteContextArea(dc);
        return;
    }
    const size_t width = static_cast<size_t>(std::max(dc->width, 0));
    const int32_t height = std::max(dc->height, 0);
    const auto rowDiffers = [dc, width](int32_t row) {
        return std::memcmp(dc->show + row * width, dc->draw + row * width, width) != 0;
    };
    int32_t first = 0;
    while (first < height && !rowDiffers(first)) ++first;
    if (first == height) return;
    int32_t last = height - 1;
    while (last > first && !rowDiffers(last)) --last;
    noteChangedArea(dc->x, dc->y + first, dc->width, last - first + 1);
}

// ---- stored pictures ---------------------------------------------------------------------
// Arc bitmap: the circle around (110, 131) of outer radius 130 (it spans the map's width at the
// bitmap's bottom row). Outside it the band colour 232, a ring of shades 233..238 brightening
// towards the rim, inside 0 so the map shows through.
constexpr float kArcCentreX = 110.0f;
constexpr float kArcCentreY = 131.0f;
constexpr float kArcOuterRadius = 130.0f;
constexpr float kArcRingWidth = 6.0f;

struct StoredPictures {
    uint8_t arc[kArcBitmapWidth * kArcBitmapHeight];
    uint8_t corner[4][kCornerBytes];
};

void buildArc(uint8_t* arc)
{
    for (int32_t row = 0; row < kArcBitmapHeight; ++row) {
        for (int32_t col = 0; col < kArcBitmapWidth; ++col) {
            const float dx = static_cast<float>(col) + 0.5f - kArcCentreX;
            const float dy = static_cast<float>(row) + 0.5f - kArcCentreY;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint8_t v = 0;
            if (r >= kArcOuterRadius) {
                v = 232;
            } else if (r >= kArcOuterRadius - kArcRingWidth) {
                // 233 at the inner edge of the ring up to 238 at the rim.
                v = static_cast<uint8_t>(233 + static_cast<int32_t>(r - (kArcOuterRadius - kArcRingWidth)));
            }
            arc[row * kArcBitmapWidth + col] = v;
        }
    }
}

// Corner picture n: a box of colour 3 with a bevelled frame; the corner that faces the map
// centre (bottom right for 0, bottom left for 1, top right for 2, top left for 3) is cut off
// along a diagonal and left 0.
void buildCorner(int32_t n, uint8_t* pic)
{
    constexpr int32_t kCut = 12;
    const bool cutRight = n == 0 || n == 2;
    const bool cutBottom = n == 0 || n == 1;
    for (int32_t row = 0; row < kCornerHeight; ++row) {
        for (int32_t col = 0; col < kCornerWidth; ++col) {
            // Distance from the cut corner along both axes.
            const int32_t cx = cutRight ? kCornerWidth - 1 - col : col;
            const int32_t cy = cutBottom ? kCornerHeight - 1 - row : row;
            const int32_t diag = cx + cy;
            uint8_t v = 3;
            if (diag < kCut) {
                v = 0;
            } else if (diag == kCut) {
                v = 235;   // the diagonal edge, light
            } else if (diag == kCut + 1) {
                v = 234;   // and its shadow
            } else if (row == 0 || col == 0) {
                v = 66;    // outer light edge
            } else if (row == kCornerHeight - 1 || col == kCornerWidth - 1) {
                v = 64;    // outer dark edge
            } else if (row == 1 || col == 1) {
                v = 26;    // inner light edge
            } else if (row == kCornerHeight - 2 || col == kCornerWidth - 2) {
                v = 65;    // inner dark edge
            } else if (row == 2 || col == 2 || row == kCornerHeight - 3 || col == kCornerWidth - 3) {
                v = 78;    // thin bright rule inside the frame
            }
            pic[row * kCornerWidth + col] = v;
        }
    }
}

const StoredPictures& pictures()
{
    // Built on first use; initialisation of a function-local static is thread-safe.
    static const StoredPictures* p = [] {
        auto* s = new StoredPictures;
        buildArc(s->arc);
        for (int32_t n = 0; n < 4; ++n) buildCorner(n, s->corner[n]);
        return s;
    }();
    return *p;
}

void copyCorner(DisplayContext* dc, int32_t n)
{
    if (!dc || !dc->draw) return;
    const int64_t room = static_cast<int64_t>(dc->width) * dc->height;
    std::memcpy(dc->draw, pictures().corner[n], static_cast<size_t>(std::min<int64_t>(room, kCornerBytes)));
}

}  // namespace

const uint8_t* gfxArcBitmap() { return pictures().arc; }

const uint8_t* gfxCornerBitmap(int32_t n) { return pictures().corner[n & 3]; }

int32_t gfxContextBufferOffset(int32_t ctx)
{
    uint32_t offset = kVideoContextBuffers;
    for (int32_t c : kBufferOrder) {
        if (c == ctx) return static_cast<int32_t>(offset);
        offset += buffersBytes(c);
    }
    return -1;
}

void gfxInit()
{
    for (int32_t n = 0; n < kContextCount; ++n) {
        DisplayContext& dc = g_contexts[n];
        std::atomic_ref<int32_t>(dc.visible).store(0);
        char name[16];   // "BUF" and the number; the semaphore keeps its first 8 characters
        std::snprintf(name, sizeof name, "BUF%d", static_cast<int>(n));
        kernelCreateSemaphore(&dc.lock, name, 1, OS_FIFO);
    }
    kernelCreateSemaphore(&g_sharedLock, "SHAREDCTX", 1, OS_FIFO);
    g_sharedPage.store(0);

    uint8_t* vm = simVideoMemory();
    for (int32_t n = 0; n < kContextCount; ++n) {
        DisplayContext& dc = g_contexts[n];
        const ContextGeometry& g = kGeometry[n];
        if (n == CTX_SLOT29 || !vm) {
            dc.show = dc.draw = nullptr;
            dc.x = dc.y = dc.width = dc.height = dc.flags = 0;
            continue;
        }
        uint8_t* first = vm + gfxContextBufferOffset(n);
        if (n == CTX_SHARED) {
            dc.show = first;
            dc.draw = first + kSharedBufferBytes;
            dc.x = dc.y = dc.width = dc.height = 0;
            dc.flags = g.flags;
            continue;
        }
        dc.show = first;
        dc.draw = n == CTX_DEBUG ? first : first + g.width * g.height;
        dc.x = g.x;
        dc.y = g.y;
        dc.width = g.width;
        dc.height = g.height;
        dc.flags = g.flags;
    }
    if (vm) std::memcpy(vm + kVideoArcBitmap, pictures().arc, sizeof pictures().arc);
    noteChangedArea(0, 0, kFrameWidth, kFrameHeight);
}

DisplayContext* gfxGetContext(int32_t ctx) { return &g_contexts[ctx]; }

DisplayContext* gfxGetScreenContext() { return &g_contexts[CTX_DEBUG]; }

DisplayContext* gfxShowContext(DisplayContext* dc)
{
    if (std::atomic_ref<int32_t>(dc->visible).exchange(1) != 1) noteContextArea(dc);
    return dc;
}

DisplayContext* gfxHideContext(DisplayContext* dc)
{
    if (std::atomic_ref<int32_t>(dc->visible).exchange(0) != 0) noteContextArea(dc);
    return dc;
}

ScreenArea gfxTakeChangedArea() { return unpackArea(g_changedArea.exchange(kNoArea, std::memory_order_acq_rel)); }

int32_t gfxContextVisible(const DisplayContext* dc)
{
    return std::atomic_ref<int32_t>(const_cast<DisplayContext*>(dc)->visible).load();
}

void gfxSwapBuffers(DisplayContext* dc)
{
    if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) return;   // stopping
    // A page that redraws what it shows already (most periodic redraws) changes nothing the
    // compositor reads, and one that redraws a line of text changes those rows only; a hidden
    // context counts once it is shown.
    if (gfxContextVisible(dc) && dc->show != dc->draw) noteSwappedRows(dc);
    std::swap(dc->show, dc->draw);
    kernelReleaseSemaphore(&dc->lock);
}

void gfxCopyContextBuffer(DisplayContext* dc)
{
    if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) return;   // stopping
    if (dc->show && dc->draw && dc->show != dc->draw)
        std::memcpy(dc->draw, dc->show, static_cast<size_t>(dc->width) * static_cast<size_t>(dc->height));
    kernelReleaseSemaphore(&dc->lock);
}

void gfxClearContext(DisplayContext* dc, uint8_t colour)
{
    const PenStyle fill{kPenFilled, 0, colour, 0};
    gfxDrawRect(dc, 0, 0, dc->width, dc->height, fill);
}

void gfxDrawFrame(DisplayContext* dc, int32_t highlight, uint8_t colour)
{
    const PenStyle fill{kPenFilled, 0, colour, 0};
    gfxDrawRect(dc, 0, 0, dc->width - 1, dc->height - 1, fill);
    const PenStyle line{0, 1, static_cast<uint8_t>(highlight ? 69 : 68), 0};
    gfxDrawLine(dc, 0, 0, dc->width - 1, 0, line);
    gfxDrawLine(dc, dc->width - 1, 0, dc->width - 1, dc->height - 1, line);
    gfxDrawLine(dc, 0, 0, 0, dc->height - 1, line);
}

void gfxLoadCornerBitmap0(DisplayContext* dc) { copyCorner(dc, 0); }
void gfxLoadCornerBitmap1(DisplayContext* dc) { copyCorner(dc, 1); }
void gfxLoadCornerBitmap2(DisplayContext* dc) { copyCorner(dc, 2); }
void gfxLoadCornerBitmap3(DisplayContext* dc) { copyCorner(dc, 3); }

void gfxDrawArcBitmap(DisplayContext* dc, int32_t row)
{
    const uint8_t* vm = simVideoMemory();
    const uint8_t* arc = vm ? vm + kVideoArcBitmap : pictures().arc;
    simContextBlitTransparent(dc, arc, row, kArcBitmapHeight, kArcBitmapWidth);
}

DisplayContext* gfxLockSharedContext(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t caller = hostCurrentTaskNumber();
    // Stopping, or the context went to the page shown after the caller's.
    if (kernelObtainSemaphoreWhile(&g_sharedLock, sharedContextWanted, &caller) != OS_SUCCESS) return nullptr;
    DisplayContext* dc = &g_contexts[CTX_SHARED];
    width = std::clamp<int32_t>(width, 0, 320);
    height = std::clamp<int32_t>(height, 0, 240);
    // Each shared buffer holds 76,800 pixels.
    if (width > 0 && width * height > kSharedBufferBytes) height = kSharedBufferBytes / width;
    if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) {
        kernelReleaseSemaphore(&g_sharedLock);
        return nullptr;
    }
    noteContextArea(dc);   // where it was
    dc->x = x;
    dc->y = y;
    dc->width = width;
    dc->height = height;
    noteContextArea(dc);
    kernelReleaseSemaphore(&dc->lock);
    return dc;
}

void gfxSetSharedContextPage(int32_t task)
{
    g_sharedPage.store(task);
    kernelWakeSemaphoreWaiters(&g_sharedLock);
}

void gfxUnlockSharedContext(DisplayContext* dc)
{
    // No context: the lock ended in a stop and was never held, so there is nothing to give back.
    if (!dc) return;
    gfxHideContext(dc);
    kernelReleaseSemaphore(&g_sharedLock);
}

int32_t gfxAllocBitmap(int32_t width, int32_t height, DisplayContext* out)
{
    out->show = out->draw = nullptr;
    out->x = out->y = 0;
    out->visible = 0;
    out->flags = 0;
    out->width = width;
    out->height = height;
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return 0;
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
    if (!block) return 0;
    out->show = out->draw = block;
    return 1;
}

int32_t gfxFreeBitmap(DisplayContext* bitmap)
{
    delete[] bitmap->draw;
    bitmap->show = bitmap->draw = nullptr;
    return 1;
}

void gfxBlit(DisplayContext* dst, DisplayContext* src, int32_t dstX, int32_t dstY, int32_t width,
             int32_t srcEndRow, int32_t srcX, int32_t srcStartRow, int32_t transparent)
{
    if (!dst->draw || !src->draw) return;
    for (int32_t row = std::max(srcStartRow, 0); row < srcEndRow && row < src->height; ++row) {
        const int32_t dy = dstY + row - srcStartRow;
        if (dy < 0 || dy >= dst->height) continue;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t sx = srcX + i;
            const int32_t dx = dstX + i;
            if (sx < 0 || sx >= src->width || dx < 0 || dx >= dst->width) continue;
            const uint8_t v = src->draw[row * src->width + sx];
            if (transparent && v == 0) continue;
            dst->draw[dy * dst->width + dx] = v;
        }
    }
}
