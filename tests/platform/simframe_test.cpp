/*
 * Checks that chosen palette entries hold their exact colours, and that a snapshot returns the
 * last published frame rather than the one being composed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "simframe.h"

namespace {

TEST(SimFrame, PaletteRowsAndWhiteRanges)
{
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0, 0, 0},          {1, 0xc2, 0xc2, 0xc2}, {11, 0, 0xff, 0}, {23, 0, 0x80, 0xff}, {64, 0x39, 0x33, 0x2f},
        {77, 0, 0, 0xff},      {78, 0xa9, 0xf2, 0xf2}, {80, 0xff, 0xff, 0xff}, {95, 0xff, 0xff, 0xff},
        {97, 0, 0x31, 0},      {111, 0, 0xff, 0},     {112, 0xff, 0xff, 0xff}, {231, 0xff, 0xff, 0xff},
        {239, 0x40, 0xff, 0xff}, {242, 0, 0x80, 0x80}, {255, 0xff, 0xff, 0xff},
    };
    for (const Case& c : cases) {
        const PaletteEntry& e = kSimPalette[c.index];
        EXPECT_EQ(e.red, c.r) << c.index;
        EXPECT_EQ(e.green, c.g) << c.index;
        EXPECT_EQ(e.blue, c.b) << c.index;
    }
}

TEST(SimFrame, ReadersSeeOnlyPublishedFrames)
{
    // Static because the handler lambda captures nothing. The clear to 9 comes after the only
    // invalidate, so the snapshot must still hold 7 at both ends and the count must stay 1.
    static int repaints = 0;
    simSetInvalidateHandler([] { ++repaints; });
    simFrameClear(7);
    simFrameInvalidate();
    simFrameClear(9);   // composing the next frame
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    EXPECT_EQ(shot.front(), 7);
    EXPECT_EQ(shot.back(), 7);
    EXPECT_EQ(repaints, 1);
    simSetInvalidateHandler(nullptr);
}

}  // namespace
