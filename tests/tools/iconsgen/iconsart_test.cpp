// The generated pictures: value ranges, symmetry and orientation of the aircraft, the ship icons'
// noses on their reference rows, and map symbols centred where the map centres them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfxicons.h"
#include "iconsart.h"
#include "mapsymbolsets.h"

namespace {

// Bounding box, both ends inclusive, and count of the non-zero pixels in a window. The box starts
// inside out, so the first inked pixel sets all four edges; a blank window keeps these start
// values, so check count before using the edges.
struct Ink {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

// Scans the w by h window whose left edge is column x of a picture stride pixels wide. The box it
// returns is relative to the window, not the picture. Nothing is clipped: the window must lie
// inside px.
Ink inkOf(const std::vector<uint8_t>& px, int32_t stride, int32_t x, int32_t w, int32_t h)
{
    Ink ink;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            if (!px[static_cast<size_t>(r) * stride + x + c]) continue;
            ink.x0 = std::min(ink.x0, c);
            ink.x1 = std::max(ink.x1, c);
            ink.y0 = std::min(ink.y0, r);
            ink.y1 = std::max(ink.y1, r);
            ++ink.count;
        }
    return ink;
}

// Compares each pixel with its left-right counterpart, shade for shade. With an even size the axis
// falls between two columns: at 14, column 6 pairs with column 7.
bool mirrorsItself(const std::vector<uint8_t>& px, int32_t size)
{
    for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c)
            if (px[r * size + c] != px[r * size + size - 1 - c]) return false;
    return true;
}

TEST(IconsArt, HeadingSymbolsTurnFromNoseUp)
{
    std::vector<uint8_t> previous;
    for (int32_t i = 0; i < kHeadingIconCount; ++i) {
        const std::vector<uint8_t> px = drawHeadingSymbol(i);
        ASSERT_EQ(px.size(), 196u);
        EXPECT_LE(*std::max_element(px.begin(), px.end()), 15) << "symbol " << i;
        EXPECT_EQ(*std::max_element(px.begin(), px.end()), 15) << "symbol " << i << " has a full body";
        // For symbol 0 previous is still empty, so this first comparison holds trivially.
        EXPECT_NE(px, previous) << "symbol " << i << " differs from the one before";
        previous = px;
    }
    const std::vector<uint8_t> up = drawHeadingSymbol(0);
    EXPECT_TRUE(mirrorsItself(up, kHeadingIconSize)) << "nose up: its own mirror image";
    const Ink ink = inkOf(up, kHeadingIconSize, 0, kHeadingIconSize, kHeadingIconSize);
    EXPECT_LE(ink.y0, 1) << "the nose reaches the top";
    EXPECT_GE(ink.y1, 12);
    // Symbol i turned clockwise by 2.5 i degrees: its nose lies 6 pixels from the centre (the
    // corner between pixels 6 and 7) in that direction.
    for (int32_t i = 0; i < kHeadingIconCount; ++i) {
        const double a = i * 2.5 * 3.14159265358979 / 180.0;
        // The cast drops the fraction, giving the pixel that holds the point; both values stay
        // between 1 and 13, so none is negative. At 45 degrees (i = 18) the offsets are 4.24,
        // giving column 11, row 2.
        const int32_t col = static_cast<int32_t>(7.0 + 6.0 * std::sin(a));
        const int32_t row = static_cast<int32_t>(7.0 - 6.0 * std::cos(a));
        EXPECT_NE(drawHeadingSymbol(i)[row * kHeadingIconSize + col], 0) << "symbol " << i << " nose";
    }
}

TEST(IconsArt, ShipIconsHaveTheirNoseOnTheReferenceRow)
{
    for (int32_t t = 0; t < kShipTypeCount; ++t) {
        const std::vector<uint8_t> px = drawShipIcon(t);
        const char* name = shipTypeName(t);
        ASSERT_EQ(px.size(), 1024u) << name;
        EXPECT_EQ(*std::max_element(px.begin(), px.end()), 15) << name;
        const Ink ink = inkOf(px, kShipIconSize, 0, kShipIconSize, kShipIconSize);
        EXPECT_LE(ink.x1 - ink.x0, 31) << name;
        // Type 3's topmost ink is its rotor, not its nose, so the nose row is probed directly at
        // column 16, just right of the middle. The continue also spares it the mirror test.
        if (t == 3) {
            EXPECT_EQ(ink.y0, 0) << "the rotor disc reaches above the helicopter's nose";
            EXPECT_GT(px[gfxShipIconRow(name) * kShipIconSize + 16], 0) << "cabin nose on its row";
            continue;
        }
        EXPECT_EQ(ink.y0, gfxShipIconRow(name)) << name << ": the nose on the reference row";
        EXPECT_TRUE(mirrorsItself(px, kShipIconSize)) << name;
    }
}

TEST(IconsArt, MapSymbolsAreShadedAndCentred)
{
    for (int32_t set = 0; set < 2; ++set) {
        const MapSymbolSet& s = kMapSymbolSets[set];
        const std::vector<uint8_t> strip = drawSymbolStrip(set);
        ASSERT_EQ(strip.size(), static_cast<size_t>(s.height * s.width));
        EXPECT_LE(*std::max_element(strip.begin(), strip.end()), 3) << s.file;
        for (int32_t i = 0; i < kMapSymbolCount; ++i) {
            const int32_t w = s.symbolWidth[i];
            const Ink ink = inkOf(strip, s.width, s.xOffset[i], w, s.height);
            // Fatal, because the centres below mean nothing for a blank symbol.
            ASSERT_GT(ink.count, 0) << s.file << " symbol " << i;
            // The map puts column w / 2, row h / 2 on the waypoint.
            EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, w / 2, 1.0) << s.file << " symbol " << i;
            // The halved height is a whole row while the ink's middle may fall on a half: ink on
            // rows 0 to 15 of a height of 16 has its middle at 7.5 against 8, within the tolerance
            // of 1.
            EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, s.height / 2, 1.0) << s.file << " symbol " << i;
            // Counts the pixels of the brightest shade, 3; each comparison adds 0 or 1. At least
            // nine are needed, so a symbol of fainter shades alone fails.
            int32_t body = 0;
            for (int32_t r = 0; r < s.height; ++r)
                for (int32_t c = 0; c < w; ++c) body += strip[static_cast<size_t>(r) * s.width + s.xOffset[i] + c] == 3;
            EXPECT_GT(body, 8) << s.file << " symbol " << i;
        }
    }
}

}  // namespace
