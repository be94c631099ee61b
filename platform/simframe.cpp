// The host frame buffer and its hooks (see simframe.h). State: the compose buffer (refresh
// thread), the shown frame and its serial (under g_frameMutex), the two hooks (atomics).
#include "simframe.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Splits 0xRRGGBB: 0x0040e2 gives red 0x00, green 0x40, blue 0xe2.
constexpr PaletteEntry rgb(uint32_t v)
{
    return PaletteEntry{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Entries 80-95 and 112-231 are white; the others are listed row by row, eight per row.
constexpr uint32_t kListed[][8] = {
    {0x000000, 0xc2c2c2, 0xffffff, 0x000000, 0x000000, 0x000000, 0xc2c2c2, 0xffffff},   // 0-7
    {0x000000, 0x000000, 0x00c200, 0x00ff00, 0x000000, 0x000000, 0xc200c2, 0xff00ff},   // 8-15
    {0x000000, 0x000000, 0x0000c2, 0x0000ff, 0x000000, 0x000000, 0x0040e2, 0x0080ff},   // 16-23
    {0x000000, 0x000000, 0x00c2c2, 0x00ffff, 0x000000, 0x000000, 0xc2c200, 0xffff00},   // 24-31
    {0x000000, 0x000000, 0x005353, 0x006c6c, 0x000000, 0x000000, 0x00c2c2, 0x00ffff},   // 32-39
    {0x000000, 0x000000, 0x00dada, 0x00ffff, 0x000000, 0x000000, 0x00dada, 0x00ffff},   // 40-47
    {0x000000, 0x000000, 0x003939, 0x004242, 0x004a4a, 0x005252, 0x005e5e, 0x008383},   // 48-55
    {0x00a7a7, 0x00c6c6, 0x00cece, 0x00dada, 0x00e7e7, 0x00efef, 0x00fcfc, 0x00ffff},   // 56-63
    {0x39332f, 0x808080, 0xc0c0c0, 0xffffff, 0xffffff, 0x000000, 0xffffff, 0xffffff},   // 64-71
    {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0x0000ff, 0xa9f2f2, 0xffffff},   // 72-79
};
constexpr uint32_t kListedHigh[][8] = {
    {0x000000, 0x003100, 0x003900, 0x004200, 0x004a00, 0x005200, 0x005e00, 0x008300},   // 96-103
    {0x00a700, 0x00c600, 0x00ce00, 0x00da00, 0x00e700, 0x00ef00, 0x00fc00, 0x00ff00},   // 104-111
};
constexpr uint32_t kListedTop[][8] = {
    {0x000000, 0x004040, 0x006868, 0x008f8f, 0x00b5b5, 0x00dada, 0x00ffff, 0x40ffff},   // 232-239
    {0x000000, 0x000000, 0x008080, 0x00ffff, 0x000000, 0x000000, 0x00c200, 0x00ff00},   // 240-247
    {0x000000, 0x000000, 0xc200c2, 0xff00ff, 0x000000, 0x000000, 0xc2c2c2, 0xffffff},   // 248-255
};

// Wraps the array because a function cannot return a bare one.
struct PaletteTable {
    PaletteEntry e[256];
};

// Paints all entries white, then lays the three listed groups over them at 0, 96 and 232, so the
// gaps stay white. The last entry of kListedHigh, row 1 column 7, lands at 96 + 8 + 7 = 111.
constexpr PaletteTable buildPalette()
{
    PaletteTable t{};
    for (int i = 0; i < 256; ++i) t.e[i] = rgb(0xffffff);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c) t.e[r * 8 + c] = rgb(kListed[r][c]);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) t.e[96 + r * 8 + c] = rgb(kListedHigh[r][c]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c) t.e[232 + r * 8 + c] = rgb(kListedTop[r][c]);
    return t;
}

constexpr PaletteTable kPalette = buildPalette();

// Has no lock of its own: readers get only the copy in g_shown, so a second thread must not write
// here.
uint8_t g_compose[kFrameBytes];
std::mutex g_frameMutex;
uint8_t g_shown[kFrameBytes];
uint64_t g_serial = 0;
std::atomic<SimInvalidateHandler> g_invalidate{nullptr};
std::atomic<SimKeyCodeHandler> g_keyHandler{nullptr};

}  // namespace

const PaletteEntry (&kSimPalette)[256] = kPalette.e;

uint8_t* simFrameBuffer() { return g_compose; }

void simFrameClear(uint8_t index) { std::memset(g_compose, index, kFrameBytes); }

void simFrameInvalidate()
{
    {
        // The copy and the count change under one lock. It is released before the hook runs,
        // because a handler that calls simFrameSnapshot would otherwise lock the same mutex twice.
        std::lock_guard<std::mutex> lk(g_frameMutex);
        std::memcpy(g_shown, g_compose, kFrameBytes);
        ++g_serial;
    }
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the handler between them.
    if (SimInvalidateHandler h = g_invalidate.load()) h();
}

void simFrameSnapshot(uint8_t* out)
{
    // `out` must have room for kFrameBytes. Before the first publication it receives zeros, which
    // is black.
    std::lock_guard<std::mutex> lk(g_frameMutex);
    std::memcpy(out, g_shown, kFrameBytes);
}

// Serial and snapshot are separate calls, and a frame may be published between them. A reader that
// takes the serial first may copy a frame twice but does not miss the newest one.
uint64_t simFrameSerial()
{
    std::lock_guard<std::mutex> lk(g_frameMutex);
    return g_serial;
}

void simSetInvalidateHandler(SimInvalidateHandler handler) { g_invalidate.store(handler); }

void simSetKeyCodeHandler(SimKeyCodeHandler handler) { g_keyHandler.store(handler); }

// The receiver runs on the caller's thread and gets the caller's pointer itself.
void simPostKeyCode(const uint16_t* code)
{
    if (!code) return;
    if (SimKeyCodeHandler h = g_keyHandler.load()) h(code);
}
