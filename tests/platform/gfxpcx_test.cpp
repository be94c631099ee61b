// PCX pictures: the writer's byte layout (header, row runs, palette trailer), reading back what was
// written through the drive, captures replacing longer files, and short or damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfxpcx.h"
#include "le_bytes.h"
#include "simframe.h"
#include "temp_dir.h"

namespace {

// The encoded rows alone: the header is cut from the front, the marker byte and the 768 palette
// bytes from the end. The file must be at least that long, or the iterators cross.
std::vector<uint8_t> imageBytes(const std::vector<uint8_t>& file)
{
    return std::vector<uint8_t>(file.begin() + kPcxHeaderBytes, file.end() - (kPcxPaletteBytes + 1));
}

std::vector<uint8_t> repeat(const std::vector<uint8_t>& part, int32_t times)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(PcxWriter, ByteLayouts)
{
    std::vector<uint8_t> rowsOfOneColour(kFrameBytes);
    for (int32_t y = 0; y < kFrameHeight; ++y) std::memset(&rowsOfOneColour[y * kFrameWidth], y % 256, kFrameWidth);
    std::vector<uint8_t> rowsEncoded;
    // A row of 320 equal pixels is five runs of 63 (315) and one of 5. A count byte is 192 plus
    // the length, hence 255 and 197.
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        const uint8_t v = static_cast<uint8_t>(y % 256);
        for (int32_t i = 0; i < 5; ++i) rowsEncoded.insert(rowsEncoded.end(), {255, v});
        rowsEncoded.insert(rowsEncoded.end(), {197, v});
    }
    // A run is a count byte, 192 plus 1 to 63, and a value. A single pixel below 192 goes out
    // bare, but 200 would be read as a count, so it becomes 193, 200. That is why the 64th pixel
    // costs one byte for colour 5 and two for colour 200.
    const struct Case {
        const char* name;
        int32_t width, height;
        std::vector<uint8_t> pixels, encoded;
    } cases[] = {
        {"one pixel of colour 200", 1, 1, {200}, {193, 200}},
        {"one pixel below 192 is the bare byte", 1, 1, {191}, {191}},
        {"63 equal bytes", 63, 1, std::vector<uint8_t>(63, 5), {255, 5}},
        {"64 equal bytes", 64, 1, std::vector<uint8_t>(64, 5), {255, 5, 5}},
        {"64 equal bytes of 200", 64, 1, std::vector<uint8_t>(64, 200), {255, 200, 193, 200}},
        {"runs end with their row", 2, 2, {7, 7, 7, 7}, {194, 7, 194, 7}},
        {"mixed row", 5, 1, {1, 2, 2, 0xC0, 3}, {1, 194, 2, 193, 0xC0, 3}},
        {"320 x 240 rows of one colour: five runs of 63 and one of 5", kFrameWidth, kFrameHeight, rowsOfOneColour,
         rowsEncoded},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = gfxPcxEncode(c.pixels.data(), c.width, c.height);
        ASSERT_EQ(file.size(), c.encoded.size() + kPcxHeaderBytes + 1 + kPcxPaletteBytes) << c.name;
        EXPECT_EQ(imageBytes(file), c.encoded) << c.name;
        const uint8_t* h = file.data();
        EXPECT_EQ(std::vector<uint8_t>(h, h + 4), (std::vector<uint8_t>{10, 5, 1, 8})) << c.name;
        EXPECT_EQ(readLe16(h + 4), 0) << c.name;
        EXPECT_EQ(readLe16(h + 6), 0) << c.name;
        // Offsets 8 and 10 hold the last column and row, so 320 x 240 gives 319 and 239.
        EXPECT_EQ(readLe16(h + 8), c.width - 1) << c.name;
        EXPECT_EQ(readLe16(h + 10), c.height - 1) << c.name;
        EXPECT_EQ(readLe16(h + 12), c.width) << c.name;
        EXPECT_EQ(readLe16(h + 14), c.height) << c.name;
        EXPECT_EQ(h[65], 1) << c.name;
        // Bytes per row equals the width even when that is odd, as in the 5-pixel row: no pad byte
        // is added.
        EXPECT_EQ(readLe16(h + 66), c.width) << c.name;
        EXPECT_EQ(readLe16(h + 68), 2) << c.name;
        const uint8_t* trailer = file.data() + file.size() - (kPcxPaletteBytes + 1);
        EXPECT_EQ(trailer[0], kPcxPaletteMarker) << c.name;
        EXPECT_EQ(std::memcmp(trailer + 1, kSimPalette, kPcxPaletteBytes), 0) << c.name << ": the host palette";
    }
    const uint8_t colour200 = 200;
    // 128 header bytes, 2 for the run, 1 marker and 768 of palette.
    EXPECT_EQ(gfxPcxEncode(&colour200, 1, 1).size(), 899u) << "a 1 x 1 picture is 899 bytes";
}

TEST(PcxWriter, NeverWritesAnEmptyCountByte)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> pixels(kFrameBytes);
    // About a third of the pixels are 0xC0 and the rest 190 to 193, on both sides of the limit at
    // which a single pixel needs a count byte.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (rng() % 3 == 0) ? 0xC0 : static_cast<uint8_t>(rng() % 4 + 190);
    const std::vector<uint8_t> image = imageBytes(gfxPcxEncode(pixels.data(), kFrameWidth, kFrameHeight));
    for (size_t i = 0; i < image.size(); ++i) {
        ASSERT_NE(image[i], 0xC0) << "byte " << i << " is a count byte of no repetitions";
        // A single pixel of colour 0xC0 is stored as 193, 0xC0; without the skip its value would
        // be taken for a count byte.
        if (image[i] > 0xC0) ++i;   // skip the value of a run
    }
}

class PcxDrive : public ::testing::Test {
protected:
    TempDataDir dir;
    void SetUp() override { dir.makeDirectory("IMAGES"); }
    // Loads IMAGES/<name>; the pixels stay owned by the image.
    PcxImage load(const char* name, int32_t expectedResult = 0)
    {
        PcxImage image;
        EXPECT_EQ(gfxLoadPcx(name, &image), expectedResult) << name;
        return image;
    }
};

TEST_F(PcxDrive, ReadsBackWhatWasWritten)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> pixels(kFrameBytes);
    // Long runs, single bytes and values above 191, which always travel as runs.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 97) % 2 ? static_cast<uint8_t>(rng()) : 200;
    ASSERT_EQ(gfxSavePcx("C:\\IMAGES\\SHOT.PCX", pixels.data(), kFrameWidth, kFrameHeight), 0);
    // gfxSavePcx takes a full drive path, but loading takes the bare name and finds it in IMAGES.
    PcxImage image = load("SHOT.PCX");
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(std::memcmp(image.pixels, pixels.data(), kFrameBytes), 0);
    EXPECT_EQ(std::memcmp(image.palette, kSimPalette, kPcxPaletteBytes), 0);
    EXPECT_EQ(readLe16(image.header + 8), kFrameWidth - 1);
    gfxFreePcx(&image);
    // Freeing clears the pointer; the same PcxImage is then used for the next picture.
    EXPECT_EQ(image.pixels, nullptr);

    // A small picture is a full-width stream: its rows one after another, then whatever the rest
    // of the file decodes to.
    const uint8_t icon[3 * 2] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(gfxSavePcx("C:\\IMAGES\\ICON.PCX", icon, 3, 2), 0);
    image = load("ICON.PCX");
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 6), std::vector<uint8_t>(icon, icon + 6));
    gfxFreePcx(&image);
}

TEST_F(PcxDrive, ACaptureOverALongerFileLeavesNoStaleTail)
{
    std::vector<uint8_t> noisy(kFrameBytes);
    // Adjacent pixels differ, so no run saves space and the file takes more than 76800 bytes. The
    // flat one needs 12 bytes a row, 3777 in all, so a rewrite without truncation would leave a
    // long tail.
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(gfxSavePcx("C:\\NONAME0.PCX", noisy.data(), kFrameWidth, kFrameHeight), 0);
    const std::vector<uint8_t> flat(kFrameBytes, 4);
    ASSERT_EQ(gfxSavePcx("C:\\NONAME0.PCX", flat.data(), kFrameWidth, kFrameHeight), 0);
    EXPECT_EQ(dir.read("NONAME0.PCX"), gfxPcxEncode(flat.data(), kFrameWidth, kFrameHeight));
}

TEST_F(PcxDrive, RefusesWhatItCannotWrite)
{
    const uint8_t px = 1;
    EXPECT_EQ(gfxSavePcx("C:\\NOSUCHDIR\\A.PCX", &px, 1, 1), -1) << "no such directory";
    EXPECT_EQ(gfxSavePcx("C:\\A.PCX", nullptr, 1, 1), -1) << "no pixels";
    EXPECT_EQ(gfxSavePcx("C:\\A.PCX", &px, 0, 1), -1) << "no width";
    EXPECT_FALSE(dir.exists("A.PCX"));
}

TEST_F(PcxDrive, AMissingPictureIsNotCreated)
{
    PcxImage image = load("MISSING.PCX", -1);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(dir.exists("IMAGES/MISSING.PCX"));
}

TEST_F(PcxDrive, ShortAndDamagedFilesDecodeAsFarAsTheyGo)
{
    std::vector<uint8_t> header(kPcxHeaderBytes, 0);
    header[0] = 10;
    // The body is taken by value, so the insert changes a copy and the header goes in front.
    auto withHeader = [&](std::vector<uint8_t> body) {
        body.insert(body.begin(), header.begin(), header.end());
        return body;
    };
    // Each of these loads with result 0 and a pixel buffer. 0xC5 at the end has no value to
    // repeat, so only the 3 is decoded. Count 0 gives 256 nines and then the 1, 257 in all. 2000
    // runs of 63 are 126000 bytes, which must stop at kPcxPixelBytes.
    const struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> start;   // expected first decoded bytes
        int32_t nonZero;              // expected count of non-zero decoded bytes
    } cases[] = {
        {"empty file", {}, {0}, 0},
        {"half a header", std::vector<uint8_t>(60, 9), {0}, 0},
        {"ends on a count byte", withHeader({3, 0xC5}), {3, 0}, 1},
        {"count 0 repeats 256 times", withHeader({0xC0, 9, 1}), {9, 9}, 257},
        {"more runs than a screen holds", withHeader(repeat({0xFF, 8}, 2000)), {8, 8}, kPcxPixelBytes},
    };
    for (const Case& c : cases) {
        dir.write("IMAGES/BAD.PCX", c.file);
        PcxImage image = load("BAD.PCX");
        ASSERT_NE(image.pixels, nullptr) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + c.start.size()), c.start) << c.name;
        int32_t nonZero = 0;
        for (int32_t i = 0; i < kPcxPixelBytes; ++i) nonZero += image.pixels[i] != 0;
        EXPECT_EQ(nonZero, c.nonZero) << c.name;
        // The palette is the file's last 768 bytes; a shorter file gives all of its bytes.
        const size_t got = std::min(c.file.size(), static_cast<size_t>(kPcxPaletteBytes));
        if (got) {
            EXPECT_EQ(std::memcmp(image.palette, c.file.data() + c.file.size() - got, got), 0) << c.name;
        }
        // Bytes the file could not fill are zero: a 130-byte file gives 130 palette bytes and
        // leaves 638.
        for (size_t i = got; i < static_cast<size_t>(kPcxPaletteBytes); ++i) ASSERT_EQ(image.palette[i], 0) << c.name;
        gfxFreePcx(&image);
    }
}

TEST(PcxDriveReady, OnlyPathsOnAPresentDrive)
{
    // The answer depends on the drive letter and colon: either case is accepted and no path need
    // follow, while a name with no drive, a lone colon and null give 0.
    EXPECT_EQ(gfxDriveReady("C:\\IMAGES"), 2);
    EXPECT_EQ(gfxDriveReady("c:"), 2);
    EXPECT_EQ(gfxDriveReady("IMAGES"), 0);
    EXPECT_EQ(gfxDriveReady(":"), 0);
    EXPECT_EQ(gfxDriveReady(nullptr), 0);
}

}  // namespace
