// Whole-screen checks: the test pages are drawn, composed by one refresh cycle and compared
// pixel for pixel with the golden PNGs in tests/data/display. QOR_UPDATE_GOLDEN=1 rewrites the
// goldens; a mismatch leaves the actual screen beside the build for viewing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display.h"
#include "display_fixture.h"
#include "pngwrite.h"
#include "simframe.h"

namespace {

class DisplayGolden : public DisplayTest {};

TEST_F(DisplayGolden, TestPagesMatchTheirGoldenScreens)
{
    const struct {
        const char* name;
        void (*draw)();
    } pages[] = {
        {"text", drawTextTestPage},
        {"shapes", drawShapesTestPage},
        {"layers", drawLayersTestPage},
    };
    const bool update = std::getenv("QOR_UPDATE_GOLDEN") != nullptr;
    for (const auto& page : pages) {
        for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
        page.draw();
        displayRefresh();
        std::vector<uint8_t> shot(kFrameBytes);
        simFrameSnapshot(shot.data());
        const std::string golden = std::string(QOR_SOURCE_DIR) + "/tests/data/display/" + page.name + ".png";
        if (update) {
            ASSERT_TRUE(pngWriteScreen(golden.c_str(), shot.data())) << golden;
            continue;
        }
        int32_t w = 0, h = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(readStoredPng(golden, &w, &h, &expected)) << "cannot read " << golden;
        ASSERT_EQ(w, kFrameWidth);
        ASSERT_EQ(h, kFrameHeight);
        size_t differing = 0;
        for (size_t i = 0; i < kFrameBytes; ++i) differing += expected[i] != shot[i];
        if (differing) {
            const std::string actual = std::string(QOR_BINARY_DIR) + "/" + page.name + "-actual.png";
            pngWriteScreen(actual.c_str(), shot.data());
            ADD_FAILURE() << page.name << ": " << differing << " pixels differ; actual screen in " << actual;
        }
    }
}

}  // namespace
