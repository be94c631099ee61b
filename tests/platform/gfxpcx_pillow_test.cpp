// Our PCX files open with an independent reader (Pillow, from Debian's python3-pil) with the same
// pixels and palette: odd and even widths, runs across the 63 limit, values that always travel as
// runs, a full screen, and every picture the generator puts in C:\IMAGES.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gfxicons.h"
#include "gfxpcx.h"
#include "iconsart.h"
#include "simframe.h"
#include "temp_dir.h"

namespace {

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes each picture twice for the checker: name.pcx from the encoder and name.raw with the
// pixels it must decode to. The raw file opens with width and height, low byte first: 320 is 0x40,
// 0x01.
void addPicture(const TempDataDir& dir, const std::string& name, const std::vector<uint8_t>& pixels, int32_t width,
                int32_t height)
{
    ASSERT_EQ(gfxPcxWriteHostFile(dir.file(name + ".pcx").c_str(), pixels.data(), width, height), 0) << name;
    std::vector<uint8_t> raw = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    raw.insert(raw.end(), pixels.begin(), pixels.end());
    writeBytes(dir.file(name + ".raw"), raw);
}

TEST(PcxPillow, AnIndependentReaderSeesTheSamePixels)
{
    TempDataDir dir;
    writeBytes(dir.file("palette.bin"),
               std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(kSimPalette),
                                    reinterpret_cast<const uint8_t*>(kSimPalette) + 768));
    addPicture(dir, "one", {200}, 1, 1);
    // 64 equal bytes need a run of 63 and one more byte on each row.
    addPicture(dir, "runs", std::vector<uint8_t>(64 * 3, 5), 64, 3);
    addPicture(dir, "high", std::vector<uint8_t>(13 * 7, 0xC0), 13, 7);
    std::mt19937 rng(3);
    std::vector<uint8_t> screen(kFrameBytes);
    // Blocks of 50 pixels: one block in three is all 9 and gives runs, the others are random. The
    // fixed seed keeps the picture the same from run to run.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = (i / 50) % 3 ? static_cast<uint8_t>(rng()) : 9;
    addPicture(dir, "screen", screen, kFrameWidth, kFrameHeight);
    for (int32_t i = 0; i < kHeadingIconCount; ++i)
        addPicture(dir, "heading" + std::to_string(i), drawHeadingSymbol(i), kHeadingIconSize, kHeadingIconSize);
    for (int32_t t = 0; t < kShipTypeCount; ++t)
        addPicture(dir, shipTypeName(t), drawShipIcon(t), kShipIconSize, kShipIconSize);

    const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/platform/pcx_pillow_check.py " + dir.path();
    // stderr is merged in so that a Python traceback shows in the failure message.
    std::FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Exit status 0 alone would not show that every picture was found. The 37 are four made here,
    // 29 heading symbols and four ship icons, so adding a picture means changing the number.
    EXPECT_NE(output.find("37 pictures checked, 0 problems"), std::string::npos) << output;
}

}  // namespace
