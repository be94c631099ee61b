// Heading symbols and the ship icon (see gfxicons.h). State: the 29 heading bitmaps and their
// loaded flag, the ship bitmap with its loaded flag and reference row, all under g_iconLock.
#include "gfxicons.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gfx.h"
#include "gfxpcx.h"

namespace {

constexpr int32_t kHeadingIconBytes = kHeadingIconSize * kHeadingIconSize;   // 196
constexpr int32_t kShipIconBytes = kShipIconSize * kShipIconSize;            // 1,024
constexpr int32_t kHeadingIconHalf = kHeadingIconSize / 2;
constexpr int32_t kShipIconHalf = kShipIconSize / 2;

// Pairs a ship type with the bitmap row that gfxDrawShipIcon puts on the caller's y.
struct ShipRow {
    const char* type;
    int32_t offset;
};
constexpr ShipRow kShipRows[] = {{"SING", 8}, {"TWIN", 8}, {"JET", 1}, {"HELI", 7}};

std::mutex g_iconLock;
uint8_t g_heading[kHeadingIconCount][kHeadingIconBytes];
int32_t g_headingLoaded = 0;
uint8_t g_ship[kShipIconBytes];
int32_t g_shipLoaded = 0;
int32_t g_shipOffset = 0;

// The first `count` decoded bytes of a picture in "C:\IMAGES"; false when it cannot be read.
bool loadPicture(const char* name, uint8_t* out, int32_t count)
{
    // The pixel buffer always holds 76,800 bytes, so both icon sizes fit in it. A file that ends
    // early gives zeros, which the drawing leaves out.
    PcxImage image;
    if (gfxLoadPcx(name, &image) != 0) return false;
    std::memcpy(out, image.pixels, static_cast<size_t>(count));
    gfxFreePcx(&image);
    return true;
}

}  // namespace

void gfxLoadHeadingIcons()
{
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        // Cleared before any reading, so a load that stops at a bad picture leaves the symbols
        // switched off, not the earlier set showing.
        g_headingLoaded = 0;
    }
    // The pictures gather here without the icon lock, because loadPicture can wait for the
    // file-system lock. The shared set changes in one step, once all 29 are in.
    uint8_t loaded[kHeadingIconCount][kHeadingIconBytes];
    for (int32_t n = 1; n <= kHeadingIconCount; ++n) {
        char name[16];
        // The precision pads to two digits: n = 1 reads "01.PCX" into slot 0, n = 29 reads
        // "29.PCX" into slot 28.
        std::snprintf(name, sizeof name, "%.2d.PCX", static_cast<int>(n));
        if (!loadPicture(name, loaded[n - 1], kHeadingIconBytes)) return;
    }
    std::lock_guard<std::mutex> lock(g_iconLock);
    std::memcpy(g_heading, loaded, sizeof g_heading);
    g_headingLoaded = 1;
}

void gfxDrawHeadingIcon(DisplayContext* dc, int32_t x, int32_t y, float angle)
{
    const float step = angle / kHeadingIconStepDeg;
    // Only the map's arc calls this (-62 .. 59 degrees); anything else draws nothing.
    if (!std::isfinite(step) || step >= kHeadingIconCount || step <= -kHeadingIconCount) return;
    // The cast drops the fraction: -6 degrees gives step -2.4 and index -2, so slot 2 is drawn
    // mirrored. Angles between -2.5 and 2.5 all give index 0, unmirrored.
    const int32_t index = static_cast<int32_t>(step);
    const bool mirrored = index < 0;
    uint8_t symbol[kHeadingIconBytes];
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        if (!g_headingLoaded) return;
        std::memcpy(symbol, g_heading[mirrored ? -index : index], sizeof symbol);
    }
    for (int32_t row = 0; row < kHeadingIconSize; ++row) {
        for (int32_t col = 0; col < kHeadingIconSize; ++col) {
            const int32_t src = mirrored ? kHeadingIconSize - 1 - col : col;
            const uint8_t v = symbol[row * kHeadingIconSize + src];
            // Value 0 is transparent and leaves the map's pixel as it was.
            if (v) {
                // The 14 columns run from x - 7 to x + 6, and the rows likewise around y.
                gfxSetPixel(dc, x + col - kHeadingIconHalf, y + row - kHeadingIconHalf,
                            static_cast<uint8_t>(v + kHeadingIconColourBase));
            }
        }
    }
}

void gfxLoadShipIcon(const char* type)
{
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        g_shipLoaded = 0;
    }
    if (!type) return;
    char name[40];
    std::snprintf(name, sizeof name, "%s.PCX", type);
    uint8_t icon[kShipIconBytes];
    if (!loadPicture(name, icon, kShipIconBytes)) return;
    std::lock_guard<std::mutex> lock(g_iconLock);
    std::memcpy(g_ship, icon, sizeof g_ship);
    // An unlisted type keeps the previous reference row. Row and bitmap change under one lock, so
    // a draw never pairs the new picture with the row from before.
    if (const int32_t row = gfxShipIconRow(type); row >= 0) g_shipOffset = row;
    g_shipLoaded = 1;
}

int32_t gfxShipIconRow(const char* type)
{
    for (const ShipRow& r : kShipRows) {
        // The match is exact and case-sensitive. A null type falls through to -1.
        if (type && std::strcmp(type, r.type) == 0) return r.offset;
    }
    return -1;
}

void gfxDrawShipIcon(DisplayContext* dc, int32_t x, int32_t y)
{
    uint8_t icon[kShipIconBytes];
    int32_t offset;
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        if (!g_shipLoaded) return;
        std::memcpy(icon, g_ship, sizeof icon);
        offset = g_shipOffset;
    }
    for (int32_t row = 0; row < kShipIconSize; ++row) {
        for (int32_t col = 0; col < kShipIconSize; ++col) {
            const uint8_t v = icon[row * kShipIconSize + col];
            // With offset 8, bitmap row 8 lands on y and the icon covers y - 8 to y + 23. Columns
            // run from x - 16 to x + 15.
            if (v) gfxSetPixel(dc, x + col - kShipIconHalf, y + row - offset, static_cast<uint8_t>(v + kShipIconColourBase));
        }
    }
}

int32_t gfxHeadingIconsLoaded()
{
    std::lock_guard<std::mutex> lock(g_iconLock);
    return g_headingLoaded;
}

int32_t gfxShipIconLoaded()
{
    std::lock_guard<std::mutex> lock(g_iconLock);
    return g_shipLoaded;
}

int32_t gfxShipIconOffset()
{
    std::lock_guard<std::mutex> lock(g_iconLock);
    return g_shipOffset;
}
