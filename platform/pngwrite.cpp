// PNG writer (see pngwrite.h). No state.
#include "pngwrite.h"

#include <algorithm>

#include "crc32.h"
#include "hostfiles.h"

namespace {

// A stored deflate block gives its length in 16 bits, so longer data must be split. A 320 x 240
// picture has 240 x 321 = 77,040 raw bytes and takes two blocks, 65,535 and 11,505.
constexpr size_t kStoredBlockMax = 65535;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first, as PNG wants its integers and zlib its closing Adler-32.
void putBe32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length counts the data alone, while the CRC covers type and data, so `start` is taken after
// the length is written. Four characters of `type` go out, without its terminator.
void putChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data)
{
    putBe32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBe32(out, pngCrc32(out.data() + start, out.size() - start));
}

}  // namespace

// PNG's CRC is the unit's CRC-32 with the sum inverted on the way in and out.
uint32_t pngCrc32(const uint8_t* data, size_t size, uint32_t crc)
{
    // The inversions of two calls cancel, so passing an earlier result as `crc` continues that sum
    // over the next bytes.
    return ~Crc32Update(~crc, data, size);
}

uint32_t pngAdler32(const uint8_t* data, size_t size, uint32_t adler)
{
    // Both sums stay below 65521 and so fit 16 bits each. From the start value 1, the single byte
    // 97 gives a = 98, b = 98, packed as 0x00620062.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> pngEncodeIndexed(const uint8_t* pixels, int32_t width, int32_t height,
                                      const PaletteEntry* palette, int32_t paletteSize)
{
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    // An empty result means refused input, and pngWriteIndexed relies on that. `palette` must hold
    // `paletteSize` entries.
    if (!pixels || width <= 0 || height <= 0 || paletteSize <= 0 || paletteSize > 256) return {};

    std::vector<uint8_t> ihdr;
    putBe32(ihdr, static_cast<uint32_t>(width));
    putBe32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});   // 8 bits, palette, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", ihdr);

    std::vector<uint8_t> plte;
    for (int32_t i = 0; i < paletteSize; ++i) plte.insert(plte.end(), {palette[i].red, palette[i].green, palette[i].blue});
    putChunk(out, "PLTE", plte);

    // Raw scan lines, each led by filter type 0.
    std::vector<uint8_t> raw;
    // One byte more per row for the filter type.
    raw.reserve(static_cast<size_t>(height) * (width + 1));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width);
    }
    // The zlib header: deflate with a 32K window. The second byte makes 0x7801 a multiple of 31,
    // which readers check.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min(kStoredBlockMax, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // The lowest bit marks the final block and type 0 means stored. Length and complement
        // follow low byte first, unlike putBe32: 11,505 goes out as F1 2C 0E D3.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(pos), raw.begin() + static_cast<ptrdiff_t>(pos + n));
        pos += n;
        if (last) break;
    }
    // Taken over the raw scan lines, without the block headers.
    putBe32(z, pngAdler32(raw.data(), raw.size()));
    putChunk(out, "IDAT", z);
    putChunk(out, "IEND", {});
    return out;
}

bool pngWriteIndexed(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                     const PaletteEntry* palette, int32_t paletteSize, std::string* why)
{
    const std::vector<uint8_t> png = pngEncodeIndexed(pixels, width, height, palette, paletteSize);
    if (png.empty() || !path) {
        if (why) *why = "no picture to write";
        return false;
    }
    return replaceHostFile(path, png.data(), png.size(), why);
}

bool pngWriteScreen(const char* path, const uint8_t* frame, std::string* why)
{
    return pngWriteIndexed(path, frame, kFrameWidth, kFrameHeight, kSimPalette, 256, why);
}
