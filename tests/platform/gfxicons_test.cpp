// Heading symbols and the ship icon: loading from C:\IMAGES, placement, mirroring, colours, the
// symbol on the heading arc, failed loads, and switching the ship icon while it is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "dbutil.h"
#include "gfx.h"
#include "gfxicons.h"
#include "gfxpcx.h"
#include "temp_dir.h"

namespace {

// Fixture with its own data directory and an 8-bit drawing context. The tests save PCX files, load
// them and then look at single pixels and at the count of non-zero ones. Loading takes no context,
// so the loaded symbols are kept outside the fixture and each test loads what it draws.
class Icons : public ::testing::Test {
protected:
    TempDataDir dir;
    DisplayContext dc{};

    void SetUp() override
    {
        dir.makeDirectory("IMAGES");
        // Wider than the map, so that symbols at the ends of the arc are not cut off.
        ASSERT_EQ(gfxAllocBitmap(260, 200, &dc), 1);
    }
    void TearDown() override { gfxFreeBitmap(&dc); }

    // The picture is square, so pixels must hold size * size bytes. A failed assertion returns
    // only from this helper; the test itself goes on.
    void savePicture(const char* name, const std::vector<uint8_t>& pixels, int32_t size)
    {
        char path[64];
        std::snprintf(path, sizeof path, "C:\\IMAGES\\%s", name);
        ASSERT_EQ(gfxSavePcx(path, pixels.data(), size, size), 0) << name;
    }
    // Heading symbol n (1..29): value n at row 0, column 0 and value 1 at row 13, column 13.
    void saveHeadingSymbols()
    {
        for (int32_t n = 1; n <= kHeadingIconCount; ++n) {
            std::vector<uint8_t> px(kHeadingIconSize * kHeadingIconSize, 0);
            px[0] = static_cast<uint8_t>(n);
            px.back() = 1;
            char name[16];
            std::snprintf(name, sizeof name, "%.2d.PCX", static_cast<int>(n));
            savePicture(name, px, kHeadingIconSize);
        }
    }
    std::vector<uint8_t> ink() const { return std::vector<uint8_t>(dc.draw, dc.draw + dc.width * dc.height); }
    uint8_t at(int32_t x, int32_t y) const { return dc.draw[y * dc.width + x]; }
    int32_t inkCount() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < dc.width * dc.height; ++i) n += dc.draw[i] != 0;
        return n;
    }
    void clear() { std::memset(dc.draw, 0, static_cast<size_t>(dc.width) * dc.height); }
};

TEST_F(Icons, HeadingSymbolPlacementAndMirroring)
{
    saveHeadingSymbols();
    gfxLoadHeadingIcons();
    ASSERT_EQ(gfxHeadingIconsLoaded(), 1);
    const int32_t x = 100, y = 100;
    // The step is angle / 2.5 cut toward zero, and its size plus one picks the symbol: 17.4 gives
    // 6.96, so 6, so symbol 7, whose pixel value 7 is drawn as 96 + 7. A negative step mirrors the
    // symbol, moving column 0 from x - 7 to x + 6; -2.4 cuts to 0 and stays unmirrored.
    const struct Case {
        float angle;
        int32_t cornerX, cornerY;   // where the row-0 column-0 pixel lands
        uint8_t colour;
    } cases[] = {
        {15.0f, x - 7, y - 7, 96 + 7},     {17.4f, x - 7, y - 7, 96 + 7},  {-15.0f, x + 6, y - 7, 96 + 7},
        {-17.4f, x + 6, y - 7, 96 + 7},    {0.0f, x - 7, y - 7, 96 + 1},   {2.4f, x - 7, y - 7, 96 + 1},
        {-2.4f, x - 7, y - 7, 96 + 1},     {70.0f, x - 7, y - 7, 96 + 29}, {-72.4f, x + 6, y - 7, 96 + 29},
    };
    for (const Case& c : cases) {
        clear();
        gfxDrawHeadingIcon(&dc, x, y, c.angle);
        EXPECT_EQ(at(c.cornerX, c.cornerY), c.colour) << "angle " << c.angle;
        EXPECT_EQ(inkCount(), 2) << "angle " << c.angle;
    }
    // The other pixel mirrors with it: row 13, column 13 (or column 0 when mirrored).
    clear();
    gfxDrawHeadingIcon(&dc, x, y, -15.0f);
    // Mirrored, column 13 lands at x - 7, and row 13 at y - 7 + 13 = y + 6; value 1 becomes 96 +
    // 1.
    EXPECT_EQ(at(x - 7, y + 6), 97);
    // 72.5 / 2.5 is 29, one past the last step of 28.
    for (float angle : {72.5f, -72.5f, 1000.0f}) {
        clear();
        gfxDrawHeadingIcon(&dc, x, y, angle);
        EXPECT_EQ(inkCount(), 0) << "angle " << angle << " has no symbol";
    }
}

TEST_F(Icons, AMissingHeadingFileLeavesEverySymbolUndrawn)
{
    saveHeadingSymbols();
    std::remove(dir.file("IMAGES/17.PCX").c_str());
    gfxLoadHeadingIcons();
    // Loading is all or nothing: 01.PCX, which angle 0 would use, is still there, yet nothing may
    // be drawn.
    EXPECT_EQ(gfxHeadingIconsLoaded(), 0);
    gfxDrawHeadingIcon(&dc, 100, 100, 0.0f);
    EXPECT_EQ(inkCount(), 0);
    EXPECT_FALSE(dir.exists("IMAGES/17.PCX")) << "the failed read created no file";
}

TEST_F(Icons, ArcHeadingSymbolRidesTheRim)
{
    saveHeadingSymbols();
    gfxLoadHeadingIcons();
    // The limits differ by side: 58.9 is drawn and 59.0 is not, while on the negative side they
    // are -61.9 and -62.0.
    const struct Case {
        float angle;
        bool drawn;
    } cases[] = {{0.0f, true}, {58.9f, true}, {59.0f, false}, {-61.9f, true}, {-62.0f, false},
                 {358.0f, true}, {300.0f, true}, {290.0f, false}, {180.0f, false}};
    for (const Case& c : cases) {
        clear();
        gfxDrawArcHeadingSymbol(&dc, c.angle);
        if (!c.drawn) {
            EXPECT_EQ(inkCount(), 0) << "angle " << c.angle;
            continue;
        }
        const float a = c.angle > 180.0f ? c.angle - 360.0f : c.angle;
        const TabPoint p = ProjectPointTab(110, 142, 124, static_cast<int32_t>(a * 10.0f));
        const int32_t px = static_cast<int32_t>(p.x), py = static_cast<int32_t>(p.y);
        // 358 wraps to -2, and -2 / 2.5 cuts to 0, so it is not mirrored though it is negative.
        const bool mirrored = static_cast<int32_t>(a / 2.5f) < 0;
        EXPECT_NE(at(mirrored ? px + 6 : px - 7, py - 7), 0) << "angle " << c.angle;
    }
    clear();
    gfxDrawArcHeadingSymbol(&dc, 0.0f);
    EXPECT_EQ(at(110 - 7, 142 - 124 - 7), 97) << "straight up: symbol 1 at the top of the rim";
}

TEST_F(Icons, ShipIconRowsByTypeAndFailedLoads)
{
    std::vector<uint8_t> px(kShipIconSize * kShipIconSize, 0);
    px[3 * kShipIconSize + 5] = 9;   // row 3, column 5
    for (const char* name : {"SING.PCX", "JET.PCX", "GLIDER.PCX"}) savePicture(name, px, kShipIconSize);
    // HELI has no file and follows GLIDER, so its failure must also drop the icon loaded before;
    // the second SING shows that loading works again afterwards.
    const struct Case {
        const char* type;
        int32_t loaded, offset;
    } cases[] = {{"SING", 1, 8}, {"JET", 1, 1}, {"GLIDER", 1, 1}, {"HELI", 0, 1}, {"SING", 1, 8}};
    for (const Case& c : cases) {
        gfxLoadShipIcon(c.type);
        EXPECT_EQ(gfxShipIconLoaded(), c.loaded) << c.type;
        clear();
        gfxDrawShipIcon(&dc, 100, 100);
        if (!c.loaded) {
            EXPECT_EQ(inkCount(), 0) << c.type << ": no file, no icon";
            continue;
        }
        EXPECT_EQ(gfxShipIconOffset(), c.offset) << c.type;
        // Column 5 is drawn from 16 left of x, and row 3 is raised by the offset: SING lands at
        // (89, 95), JET at (89, 102).
        EXPECT_EQ(at(100 + 5 - 16, 100 + 3 - c.offset), 48 + 9) << c.type;
        EXPECT_EQ(inkCount(), 1) << c.type;
    }
}

TEST_F(Icons, SwitchingTheShipIconWhileItIsDrawnNeverTearsIt)
{
    // Two icons that share no pixel: every drawing must be wholly one of them.
    std::vector<uint8_t> a(kShipIconSize * kShipIconSize, 0), b(a);
    // The width is 32, so a gets the odd columns and b the even ones, 512 pixels each.
    for (int32_t i = 0; i < kShipIconSize * kShipIconSize; ++i) (i % 2 ? a : b)[i] = 3;
    savePicture("SING.PCX", a, kShipIconSize);
    savePicture("TWIN.PCX", b, kShipIconSize);
    gfxLoadShipIcon("SING");
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int32_t i = 0; i < 200; ++i) gfxLoadShipIcon(i % 2 ? "SING" : "TWIN");
        done = true;
    });
    int32_t torn = 0;
    while (!done) {
        clear();
        gfxDrawShipIcon(&dc, 100, 100);
        const int32_t n = inkCount();
        // 0 is accepted as a drawing with no icon. Tears are counted, not asserted, because an
        // early return would destroy the thread object unjoined, which ends the program.
        if (n != 0 && n != 512) ++torn;
        if (n == 512) {
            // A count of 512 is not proof enough, as 16 rows from each icon also add up to it.
            // Pixel 1 of the first row belongs only to a, so it tells which pattern all the others
            // must follow.
            const bool likeA = at(100 - 16 + 1, 100 - 8) != 0;
            for (int32_t i = 0; i < kShipIconSize * kShipIconSize; ++i) {
                const bool set = at(100 - 16 + i % kShipIconSize, 100 - 8 + i / kShipIconSize) != 0;
                if (set != ((i % 2 == 1) == likeA)) {
                    ++torn;
                    break;
                }
            }
        }
    }
    switcher.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
