// The PNG writer: its checksums against their published check values, and a round trip of an
// image larger than one stored block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "pngwrite.h"

namespace {

TEST(PngWrite, ChecksumsMatchTheirCheckValues)
{
    const char* digits = "123456789";
    EXPECT_EQ(pngCrc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
    const char* word = "Wikipedia";
    EXPECT_EQ(pngAdler32(reinterpret_cast<const uint8_t*>(word), 9), 0x11E60398u);
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(pngCrc32(iend, 4), 0xAE426082u) << "the CRC every PNG ends with";
}

TEST(PngWrite, ScreenRoundTripsThroughSeveralStoredBlocks)
{
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    const std::string path = std::string(QOR_BINARY_DIR) + "/pngwrite_roundtrip.png";
    ASSERT_TRUE(pngWriteScreen(path.c_str(), frame.data()));
    int32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(readStoredPng(path, &w, &h, &back));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(back, frame);
    const std::vector<uint8_t> png = pngEncodeIndexed(frame.data(), 320, 240, kSimPalette, 256);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(png[8 + 4 + 4 + 8], 8) << "bit depth";
    EXPECT_EQ(png[8 + 4 + 4 + 9], 3) << "palette colour type";
    EXPECT_TRUE(pngEncodeIndexed(nullptr, 1, 1, kSimPalette, 256).empty());
    EXPECT_FALSE(pngWriteScreen("/nonexistent-dir/x.png", frame.data()));
}

}  // namespace
