// The PNG writer: its checksums against their published check values, and a round trip of an
// image larger than one stored block; the picture writers (PNG and the host's PCX) on a full disk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "file_access.h"
#include "gfxpcx.h"
#include "pngwrite.h"
#include "temp_dir.h"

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

// A shot onto a full disk fails, says why, and leaves the picture already under its name whole: the
// new picture is written beside it and takes its name only once written whole. Nothing else is left.
TEST(PngWrite, AShotOntoAFullDiskLeavesTheOldPictureWhole)
{
    TempDataDir dir;
    SmallTmpfs disk(dir.file("disk"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    struct Case {
        const char* name;
        std::function<bool(const char* path, std::string* why)> write;
    } const cases[] = {
        {"shot.png", [&](const char* path, std::string* why) { return pngWriteScreen(path, frame.data(), why); }},
        {"shot.pcx",
         [&](const char* path, std::string* why) {
             return gfxPcxWriteHostFile(path, frame.data(), kFrameWidth, kFrameHeight, why) == 0;
         }},
    };
    const std::vector<uint8_t> old(1000, 0x42);
    for (const Case& c : cases) dir.write(std::string("disk/") + c.name, old);
    ASSERT_TRUE(disk.fill("filler"));
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(c.write(dir.file(std::string("disk/") + c.name).c_str(), &why)) << c.name;
        EXPECT_EQ(why, std::strerror(ENOSPC)) << c.name;
        EXPECT_TRUE(dir.read(std::string("disk/") + c.name) == old) << c.name << ": the old picture is not whole";
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("disk"))) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "shot.pcx", "shot.png"}));
}

}  // namespace
