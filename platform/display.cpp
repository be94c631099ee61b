// The display driver (see display.h). State: the "BitBLT" and "Rendering" locks, the shown page,
// the palette toggle, the capture request and writer; the video memory is the host layer's block
// (simvideo.h), allocated here at start-up. On the host the block-transfer engine and the
// interrupts do not exist: the registers are plain bytes of the video memory, every transfer
// completes in software (the code that finishes it releases "BitBLT"), no page flip ever happens
// and the composite goes to the host frame buffer.
#include "display.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "bsp.h"
#include "dbutil.h"
#include "gfx.h"
#include "gfxconsole.h"
#include "le_bytes.h"
#include "simframe.h"
#include "simvideo.h"
#include "ui.h"

const int32_t kLayerOrder[kLayerCount] = {0,  1,  2,  3,  4,  5,  6,  38, 7,  9,  10, 11, 12, 13,
                                          14, 8,  17, 18, 19, 20, 21, 24, 22, 23, 25, 26, 28, 30,
                                          31, 32, 34, 35, 16, 36, 33, 27, 39, 15, 37, 40};

namespace {

// Controller registers, offsets from the register window.
constexpr uint32_t kRegSourcePitch = 0;
constexpr uint32_t kRegDestPitch = 2;
constexpr uint32_t kRegTransferZero = 4;
constexpr uint32_t kRegDisplayStart = 12;
constexpr uint32_t kRegCommand = 16;
constexpr uint32_t kRegSource = 24;
constexpr uint32_t kRegDest = 28;
constexpr uint32_t kRegWidth = 32;
constexpr uint32_t kRegHeight = 34;
constexpr uint32_t kRegIrqEnable = 0x600;
constexpr uint32_t kRegIrqStatus = 0x604;
constexpr uint32_t kRegPaletteIndex = 0x790;
constexpr uint32_t kRegPaletteData = 0x791;
constexpr uint32_t kRegCrtIndex = 0x7A8;
constexpr uint32_t kRegCrtData = 0x7A9;
static_assert(kVideoRegisterWindow + kRegCrtData < kVideoMemoryBytes, "registers lie inside video memory");

constexpr uint32_t kCommandCopy = 0x40CC;
constexpr uint32_t kIrqTransferDone = 0x80000000u;
constexpr uint32_t kIrqBlanking = 0x4000u;

struct Rgb {
    uint8_t r, g, b;
};
// The map's two colour sets for entries 234..255: normal (odd calls) and inverted (even calls).
constexpr Rgb kColourSets[2][22] = {
    {{0, 0, 0},       {194, 0, 0},     {255, 0, 0},     {255, 255, 255}, {255, 61, 255},   {255, 0, 255},
     {255, 255, 255}, {255, 191, 191}, {255, 151, 151}, {255, 112, 112}, {255, 74, 74},    {255, 37, 37},
     {255, 0, 0},     {191, 0, 0},     {255, 255, 255}, {61, 255, 61},   {0, 255, 0},      {255, 255, 255},
     {255, 255, 255}, {255, 255, 255}, {61, 61, 61},    {0, 0, 0}},
    {{0, 0, 0},   {0, 194, 194}, {0, 255, 255},   {0, 0, 0},     {0, 194, 0},   {0, 255, 0},
     {0, 0, 0},   {0, 64, 64},   {0, 104, 104},   {0, 143, 143}, {0, 181, 181}, {0, 218, 218},
     {0, 255, 255}, {64, 255, 255}, {0, 0, 0},    {194, 0, 194}, {255, 0, 255}, {0, 0, 0},
     {0, 0, 0},   {0, 0, 0},     {194, 194, 194}, {255, 255, 255}},
};

KernelSemaphore g_bitBlt;
KernelSemaphore g_rendering;
KernelTask g_refreshTask;
std::atomic<int32_t> g_shownPage{0};
std::atomic<int32_t> g_paletteToggle{0};
// Capture request: idle, requested (the console may still withdraw it), being written.
constexpr int32_t kCaptureIdle = 0;
constexpr int32_t kCaptureRequested = 1;
constexpr int32_t kCaptureWriting = 2;
std::atomic<int32_t> g_captureRequest{kCaptureIdle};
std::atomic<DisplayCaptureWriter> g_captureWriter{nullptr};
constexpr ScreenArea kWholeScreen{0, 0, kFrameWidth, kFrameHeight};

uint8_t* reg(uint32_t offset) { return simVideoMemory() + kVideoRegisterWindow + offset; }

void writeReg16(uint32_t offset, uint16_t v)
{
    if (simVideoMemory()) writeLe16(reg(offset), v);
}

void writeReg32(uint32_t offset, uint32_t v)
{
    if (simVideoMemory()) writeLe32(reg(offset), v);
}

void writeReg8(uint32_t offset, uint8_t v)
{
    if (simVideoMemory()) *reg(offset) = v;
}

void writeCrt(uint8_t index, uint8_t value)
{
    writeReg8(kRegCrtIndex, index);
    writeReg8(kRegCrtData, value);
}

// Address as the controller sees it: the offset in video memory.
uint32_t videoAddress(const uint8_t* p)
{
    const uint8_t* video = simVideoMemory();
    return video && p ? static_cast<uint32_t>(p - video) : 0;
}

// Copies one row of a layer over the compose buffer: zero pixels leave the frame pixel. Sixteen
// pixels at a time: the non-zero source bytes select source or frame bytes.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

void copyRowTransparent(uint8_t* dst, const uint8_t* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 s, d;
        std::memcpy(&s, src + i, 16);
        std::memcpy(&d, dst + i, 16);
        const Bytes16 keep = reinterpret_cast<Bytes16>(s == 0);
        d = (s & ~keep) | (d & keep);
        std::memcpy(dst + i, &d, 16);
    }
    for (; i < n; ++i) {
        if (src[i]) dst[i] = src[i];
    }
}

// The part of a context that lies in `area` (and on the screen), in screen coordinates.
ScreenArea contextPart(const DisplayContext* dc, const ScreenArea& area)
{
    return {std::max({dc->x, area.x0, 0}), std::max({dc->y, area.y0, 0}),
            std::min({dc->x + dc->width, area.x1, kFrameWidth}), std::min({dc->y + dc->height, area.y1, kFrameHeight})};
}

// Copies the part of the context's show buffer at `part` (screen coordinates, inside the context
// and the screen) into the compose buffer: a context at 0, 0 of exactly 320 x 240 with its zero
// pixels, any other leaving them out.
void copyContextPart(const DisplayContext* dc, const ScreenArea& part)
{
    if (!dc->show || part.empty()) return;
    uint8_t* frame = simFrameBuffer();
    const bool wholeScreen = dc->x == 0 && dc->y == 0 && dc->width == kFrameWidth && dc->height == kFrameHeight;
    const int32_t n = part.x1 - part.x0;
    for (int32_t y = part.y0; y < part.y1; ++y) {
        const uint8_t* src = dc->show + (y - dc->y) * dc->width + (part.x0 - dc->x);
        uint8_t* dst = frame + y * kFrameWidth + part.x0;
        if (wholeScreen) {
            std::memcpy(dst, src, n);
        } else {
            copyRowTransparent(dst, src, n);
        }
    }
}

// One block transfer of the part of the context inside `area`: programmed as the unit does it,
// completed by the copy into the frame buffer.
void blitContextArea(DisplayContext* dc, const ScreenArea& area)
{
    if (kernelObtainSemaphore(&g_bitBlt, OS_SUSPEND) != OS_SUCCESS) return;
    const ScreenArea part = contextPart(dc, area);
    const uint32_t page = static_cast<uint32_t>(1 - g_shownPage.load());
    const int64_t dest = int64_t{page} * kVideoPageBytes + part.x0 + int64_t{part.y0} * kFrameWidth;
    const int64_t skipped = (part.x0 - dc->x) + int64_t{part.y0 - dc->y} * dc->width;
    writeReg16(kRegDestPitch, kFrameWidth);
    writeReg16(kRegSourcePitch, static_cast<uint16_t>(dc->width));
    writeReg32(kRegTransferZero, 0);
    writeReg32(kRegCommand, kCommandCopy);
    writeReg32(kRegSource, dc->show ? static_cast<uint32_t>(videoAddress(dc->show) + skipped) : 0);
    writeReg32(kRegDest, static_cast<uint32_t>(dest));
    writeReg16(kRegWidth, static_cast<uint16_t>(std::max(part.x1 - part.x0, 0)));
    writeReg16(kRegHeight, static_cast<uint16_t>(std::max(part.y1 - part.y0, 0)));
    copyContextPart(dc, part);
    kernelReleaseSemaphore(&g_bitBlt);   // the transfer is complete once copied
}

}  // namespace

void displayCreateSemaphores()
{
    kernelCreateSemaphore(&g_bitBlt, "BitBLT", 1, OS_FIFO);
    kernelCreateSemaphore(&g_rendering, "Rendering", 1, OS_FIFO);
}

void displayInit()
{
    // The controller set-up goes to I/O ports, which do nothing on the host.
    gfxInitController();
    if (!simVideoMemory()) simAllocVideoMemory(kVideoMemoryBytes);
    writeReg32(kRegIrqEnable, kIrqTransferDone | kIrqBlanking);
    writeReg32(kRegDisplayStart, 0);
    g_shownPage = 0;
    uiDisplayInitHook(0);
}

void displayInstallInterrupts()
{
    // The handlers would be attached here; the host has no display interrupt, so the probe's
    // answer is not used.
    const int32_t previous = kernelControlInterrupts(0);
    displayFindController();
    kernelControlInterrupts(previous);
}

void displayClear()
{
    const bool gotBlt = kernelObtainSemaphore(&g_bitBlt, OS_NO_SUSPEND) == OS_SUCCESS;
    if (uint8_t* video = simVideoMemory()) {
        writeReg16(kRegDestPitch, 1024);
        writeReg32(kRegCommand, 0);
        writeReg32(kRegDest, videoAddress(video) & 0x1FFFFF);
        writeReg16(kRegWidth, 1024);
        writeReg16(kRegHeight, 2048);
        std::memset(video, 0, kVideoMemoryBytes);
    }
    if (gotBlt) kernelReleaseSemaphore(&g_bitBlt);
    gfxInit();
}

void displayCreateRefreshTask()
{
    kernelCreateTask(&g_refreshTask, "refresh", displayRefresh, 0, nullptr, nullptr, 10000, 75, 0, kPreemptOn,
                     kStartAtOnce);
}

void displayRefresh()
{
    if (kernelObtainSemaphore(&g_rendering, OS_SUSPEND) != OS_SUCCESS) return;   // stopping
    int32_t requested = kCaptureRequested;
    if (g_captureRequest.compare_exchange_strong(requested, kCaptureWriting)) {
        // The host composes into the frame buffer, so a capture writes the last composed screen.
        if (DisplayCaptureWriter w = g_captureWriter.load()) w(simFrameBuffer(), kFrameWidth, kFrameHeight);
        g_captureRequest = kCaptureIdle;
    }
    // Outside the area that was shown, hidden, swapped or placed since the last frame the cycle
    // would compose the very same pixels again: it composes that area only, and with none it
    // leaves the frame (and the window) alone. The screen context is drawn in place, so while it
    // is visible every cycle composes the whole screen. The area is taken before anything is
    // copied: a change made while the cycle runs is composed again by the next one. The display's
    // start lays the contexts out anew (gfxInit), which makes its first cycle compose everything.
    ScreenArea area = gfxTakeChangedArea();
    if (gfxContextVisible(gfxGetScreenContext())) area = kWholeScreen;
    if (area.empty()) {
        kernelReleaseSemaphore(&g_rendering);
        return;
    }
    uint8_t* frame = simFrameBuffer();
    for (int32_t y = area.y0; y < area.y1; ++y) std::memset(frame + y * kFrameWidth + area.x0, 0, area.x1 - area.x0);
    for (int32_t ctx : kLayerOrder) {
        DisplayContext* dc = gfxGetContext(ctx);
        if (!gfxContextVisible(dc)) continue;
        if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) break;
        // The place and size only under the lock: the shared context is moved under it.
        if (!contextPart(dc, area).empty()) blitContextArea(dc, area);
        kernelReleaseSemaphore(&dc->lock);
    }
    simFrameInvalidate();
    kernelReleaseSemaphore(&g_rendering);
}

void displayBlitContext(DisplayContext* dc) { blitContextArea(dc, kWholeScreen); }

void displayBlinkPalette()
{
    const int32_t set = g_paletteToggle.load();
    for (int32_t i = 0; i < 22; ++i) {
        const Rgb& c = kColourSets[set][i];
        displaySetPaletteEntry(static_cast<uint8_t>(234 + i), c.r, c.g, c.b);
    }
    g_paletteToggle = 1 - set;
}

void displaySetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    writeReg8(kRegPaletteIndex, index);
    writeReg8(kRegPaletteData, red);
    writeReg8(kRegPaletteData, green);
    writeReg8(kRegPaletteData, blue);
}

void displayFlipPage()
{
    const int32_t page = 1 - g_shownPage.load();
    g_shownPage = page;
    writeCrt(0x0D, 0);
    writeCrt(0x0C, page ? 75 : 0);
    writeCrt(0x40, 0x80);
}

void displayBlankingHandler()
{
    if (kernelObtainSemaphore(&g_rendering, OS_NO_SUSPEND) != OS_SUCCESS) return;
    displayFlipPage();
    kernelReleaseSemaphore(&g_rendering);
}

void displayBitBltDone() { kernelReleaseSemaphore(&g_bitBlt); }

void displayInterrupt()
{
    if (!simVideoMemory()) return;
    const uint32_t status = readLe32(reg(kRegIrqStatus));
    const uint32_t handled = status & (kIrqTransferDone | kIrqBlanking);
    if (status & kIrqTransferDone) displayBitBltDone();
    if (status & kIrqBlanking) displayBlankingHandler();
    writeReg32(kRegIrqStatus, handled);
    bspOutByte(0xA0, 0x20);
    bspOutByte(0x20, 0x20);
}

int32_t displayFindController()
{
    for (uint32_t address = 0x80000000u; address < 0x80010000u; address += 0x800) {
        bspOutDword(0xCF8, address);
        if (bspInDword(0xCFC) != 0x71108086u) continue;
        bspOutDword(0xCF8, address | 0x60);
        const uint32_t line = bspInDword(0xCFC) & 0xFF;
        if (line >= 8 && line < 16) {
            bspOutByte(0x4D1, static_cast<uint8_t>(1u << (line - 8)));
            return static_cast<int32_t>(line + 112);
        }
        if (line < 8) {
            bspOutByte(0x4D0, static_cast<uint8_t>(1u << line));
            return static_cast<int32_t>(line + 72);
        }
        return -1;
    }
    return -1;
}

void displaySetCaptureWriter(DisplayCaptureWriter writer) { g_captureWriter = writer; }

void displayRequestCapture()
{
    int32_t idle = kCaptureIdle;
    g_captureRequest.compare_exchange_strong(idle, kCaptureRequested);
}

int32_t displayCaptureRequested() { return g_captureRequest.load() != kCaptureIdle ? 1 : 0; }

int32_t displayWithdrawCapture()
{
    int32_t pending = kCaptureRequested;
    return g_captureRequest.compare_exchange_strong(pending, kCaptureIdle) ? 1 : 0;
}

int32_t displayShownPage() { return g_shownPage.load(); }

int32_t displayPaletteToggle() { return g_paletteToggle.load(); }

// ---- host frame-buffer routines --------------------------------------------------------------
void simFrameCopyContext(const DisplayContext* dc) { copyContextPart(dc, contextPart(dc, kWholeScreen)); }

void simContextFill(DisplayContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value)
{
    if (!dc->draw) return;
    if (x == 0 && y == 0 && width == dc->width && height == dc->height) {
        std::memset(dc->draw, value, static_cast<size_t>(width) * static_cast<size_t>(height));
        return;
    }
    const int32_t x0 = std::max(x, 0);
    const int32_t x1 = std::min(x + width, dc->width);
    const int32_t y0 = std::max(y, 0);
    const int32_t y1 = std::min(y + height, dc->height);
    if (x0 >= x1) return;
    for (int32_t row = y0; row < y1; ++row) std::memset(dc->draw + row * dc->width + x0, value, x1 - x0);
}

void simContextBlitTransparent(DisplayContext* dc, const uint8_t* block, int32_t firstRow, int32_t rowCount,
                               int32_t rowWidth)
{
    if (!dc->draw || !block || rowWidth <= 0) return;
    const int32_t n = std::min(rowWidth, dc->width);
    for (int32_t r = 0; r < rowCount; ++r) {
        const int32_t row = firstRow + r;
        if (row < 0) continue;
        if (row >= dc->height) break;
        copyRowTransparent(dc->draw + row * dc->width, block + r * rowWidth, n);
    }
}
