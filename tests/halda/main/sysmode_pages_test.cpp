// The GPS status page helpers drawn into a page context.
#include <gtest/gtest.h>

#include <cstring>

#include "display_fixture.h"
#include "gfx.h"
#include "gps.h"
#include "le_bytes.h"
#include "sysmode.h"

namespace {

// Draws the owner's name, the signal bars and the GPS status into one page context, then reads
// pixels back as colour indices. Drawn pixels stay until the next fillDraw, so a test clears the
// context before it repeats a draw in the same place. Text is checked only by its colour within a
// rectangle: a hit proves that something was drawn there, not which characters.
constexpr int32_t kPageContext = 7;   // 220 x 217

// Both ends of each range are inclusive, and one matching pixel is enough. EXPECT_FALSE on it
// therefore proves the whole rectangle free of the colour.
bool rowsHold(const DisplayContext* dc, uint8_t colour, int32_t y0, int32_t y1, int32_t x0 = 0, int32_t x1 = -1)
{
    // A negative x1 means up to the last column, 219 on this page.
    if (x1 < 0) x1 = dc->width - 1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (drawPixel(dc, x, y) == colour) return true;
    return false;
}

void setSatellite(GpsData& gps, size_t i, uint8_t id, uint8_t signal, uint8_t mode, uint16_t elevation,
                  uint16_t azimuth)
{
    // Bytes 3 to 6 of the record are not written and keep the zeros of the caller's GpsData.
    uint8_t* e = gps.satellites[i];
    e[0] = id;
    e[1] = signal;
    e[2] = mode;
    writeLe16(e + 7, elevation);
    writeLe16(e + 9, azimuth);
    writeLeS32(e + 11, 1);
}

// The owner's name in two rows of 20 characters; a NUL becomes a blank in the name itself, the
// character at the cursor is drawn on a box.
TEST_F(DisplayTest, TheOwnersNameIsDrawnInTwoRowsWithTheCursorBoxed)
{
    DisplayContext* dc = gfxGetContext(kPageContext);
    char name[kOwnerNameSize];
    std::memset(name, ' ', sizeof name);
    name[0] = 'A';
    name[5] = '\0';
    name[20] = 'B';
    fillDraw(dc, 0);
    // Cursor 39 is the last cell of row 2, away from the characters checked here.
    SysModeDrawOwner(dc, 9, 120, name, 39);
    EXPECT_EQ(name[5], ' ');
    EXPECT_TRUE(rowsHold(dc, 7, 120, 136)) << "row 1";
    EXPECT_TRUE(rowsHold(dc, 7, 138, 154, 0, 40)) << "row 2 starts with B";
    EXPECT_FALSE(rowsHold(dc, 7, 160, 216));
    fillDraw(dc, 0);
    SysModeDrawOwner(dc, 9, 120, name, 0);
    const int32_t boxed = [&] {
        int32_t n = 0;
        // Counts only the left end of row 1, where cursor 0 puts its box.
        for (int32_t y = 118; y < 140; ++y)
            for (int32_t x = 0; x < 30; ++x) n += drawPixel(dc, x, y) == 7;
        return n;
    }();
    fillDraw(dc, 0);
    SysModeDrawOwner(dc, 9, 120, name, 39);
    int32_t plain = 0;
    for (int32_t y = 118; y < 140; ++y)
        for (int32_t x = 0; x < 30; ++x) plain += drawPixel(dc, x, y) == 7;
    EXPECT_GT(boxed, plain) << "the box behind the character at the cursor";
}

TEST_F(DisplayTest, SignalBarsScaleTo40PixelsAndVanishBelowOne)
{
    DisplayContext* dc = gfxGetContext(kPageContext);
    fillDraw(dc, 0);
    SysModeDrawSignalBar(dc, 10, 10, 255);
    EXPECT_EQ(drawPixel(dc, 10, 10), 7);
    EXPECT_EQ(drawPixel(dc, 49, 16), 7) << "40 pixels wide, 7 high";
    EXPECT_NE(drawPixel(dc, 50, 10), 7);
    EXPECT_NE(drawPixel(dc, 10, 17), 7);
    // 6 x 40 / 255 is about 0.94, which gives no bar at all.
    SysModeDrawSignalBar(dc, 10, 30, 6);
    EXPECT_FALSE(rowsHold(dc, 7, 30, 36)) << "6 / 255 x 40 is below one pixel";
}

TEST_F(DisplayTest, GpsStatusShowsNoFixForTheSimulatorAndTheFiguresForTheEngine)
{
    DisplayContext* dc = gfxGetContext(kPageContext);
    GpsData gps{};
    gps.fixValid = 1;
    gps.source = POSITION_SOURCE_SIMULATOR;
    gps.latitude = 1 << 29;
    gps.epu = 25;
    gps.epuValid = 1;
    gps.hpl = 100;
    gps.hplValid = 1;
    setSatellite(gps, 0, 5, 255, 12, 45, 90);
    // Slots 1 and 2 stay zero and take up no row, so this bar comes second, at 5 + 12 = 17.
    setSatellite(gps, 3, 17, 128, 4, 0, 0);   // not in the sky (elevation 0), but a bar
    fillDraw(dc, 0);
    SysModeDrawGpsStatus(dc, gps);
    EXPECT_TRUE(rowsHold(dc, 31, 176, 216)) << "NO POSITION FIX";
    EXPECT_FALSE(rowsHold(dc, 39, 166, 181)) << "no EPU label";
    EXPECT_EQ(drawPixel(dc, 170, 5), 7) << "the first bar";
    EXPECT_EQ(drawPixel(dc, 209, 5), 7);
    EXPECT_EQ(drawPixel(dc, 172, 17), 7) << "the second bar, 12 pixels lower";
    EXPECT_TRUE(rowsHold(dc, 11, 50, 80, 95, 130)) << "satellite 5 east of the centre, mode 12 colour";

    // Only the source changes; the fix was already flagged valid, so the source alone decides
    // between the two displays.
    gps.source = POSITION_SOURCE_ENGINE;
    fillDraw(dc, 0);
    SysModeDrawGpsStatus(dc, gps);
    EXPECT_FALSE(rowsHold(dc, 31, 176, 196)) << "a fix from the engine";
    EXPECT_TRUE(rowsHold(dc, 39, 166, 181, 0, 30)) << "EPU label";
    EXPECT_TRUE(rowsHold(dc, 7, 200, 216)) << "the position texts";
}

}  // namespace
