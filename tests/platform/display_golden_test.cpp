// Whole-screen checks: the test pages are drawn, composed by one refresh cycle and compared
// pixel for pixel with the golden PNGs in tests/data/display. QOR_UPDATE_GOLDEN=1 rewrites the
// goldens; a mismatch leaves the actual screen beside the build for viewing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display.h"
#include "display_fixture.h"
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
    for (const auto& page : pages) {
        for (int32_t ctx = 0; ctx < kContextCount; ++ctx) gfxHideContext(gfxGetContext(ctx));
        page.draw();
        displayRefresh();
        std::vector<uint8_t> shot(kFrameBytes);
        simFrameSnapshot(shot.data());
        expectGoldenScreen(page.name, shot, std::string(QOR_SOURCE_DIR) + "/tests/data/display/" + page.name + ".png",
                           std::string(QOR_BINARY_DIR) + "/" + page.name + "-actual.png");
    }
}

}  // namespace
