// iconsgen: draws the unit's symbol pictures and writes them where the unit reads them
// ("C:\IMAGES": build/sim/IMAGES), with the unit's own PCX writer:
//   01.PCX .. 29.PCX            heading symbols (14 x 14)
//   SING/TWIN/JET/HELI.PCX      ship icons (32 x 32)
//   SMALLNAV.DAT, MEDNAV.DAT    map-symbol strips (raw rows)
//
//   iconsgen OUTDIR [--preview DIR]
// --preview also writes enlarged PNG pictures of every set in the unit's colours, for looking at.
// The folders are made when missing. Statuses: 0 done, 1 a folder or picture that cannot be
// made or written (told with the reason), 2 a bad argument (one starting with "-" that is no
// option).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gfxicons.h"
#include "gfxpcx.h"
#include "hostfiles.h"
#include "hoststdio.h"
#include "iconsart.h"
#include "mapsymbolsets.h"
#include "pngwrite.h"
#include "simframe.h"

namespace {

// Tells the first failure with its reason; false when `ok` is not.
bool told(bool ok, const std::string& what, const std::string& why)
{
    if (!ok) std::fprintf(stderr, "iconsgen: cannot %s: %s\n", what.c_str(), why.c_str());
    return ok;
}

bool makeFolder(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return told(!ec, "make the folder " + dir, ec.message());
}

bool writePcx(const std::string& path, const std::vector<uint8_t>& pixels, int32_t size)
{
    std::string why;
    return told(gfxPcxWriteHostFile(path.c_str(), pixels.data(), size, size, &why) == 0, "write " + path, why);
}

bool writeRaw(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string why;
    return told(replaceHostFile(path.c_str(), bytes.data(), bytes.size(), &why), "write " + path, why);
}

// Preview sheet: pictures side by side on a grey background, each pixel 6 x 6, values turned
// into palette indices.
struct Sheet {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    static constexpr int32_t kScale = 6;
    static constexpr uint8_t kBackground = 65;   // grey

    Sheet(int32_t w, int32_t h) : width(w * kScale), height(h * kScale), pixels(static_cast<size_t>(width) * height, kBackground) {}

    void put(int32_t x0, int32_t y0, const std::vector<uint8_t>& values, int32_t w, int32_t h, int32_t base)
    {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                const uint8_t v = values[static_cast<size_t>(r) * w + c];
                const uint8_t colour = v ? static_cast<uint8_t>(base + v) : 0;
                for (int32_t dy = 0; dy < kScale; ++dy)
                    for (int32_t dx = 0; dx < kScale; ++dx)
                        pixels[static_cast<size_t>((y0 + r) * kScale + dy) * width + (x0 + c) * kScale + dx] = colour;
            }
    }
    bool write(const std::string& path) const
    {
        std::string why;
        return told(pngWriteIndexed(path.c_str(), pixels.data(), width, height, kSimPalette, 256, &why), "write " + path, why);
    }
};

bool writePreviews(const std::string& dir)
{
    if (!makeFolder(dir)) return false;
    Sheet heading(16 * 10, 16 * 3);
    for (int32_t i = 0; i < kHeadingIconCount; ++i)
        heading.put((i % 10) * 16 + 1, (i / 10) * 16 + 1, drawHeadingSymbol(i), kHeadingIconSize, kHeadingIconSize,
                    kHeadingIconColourBase);
    Sheet ships(34 * kShipTypeCount, 34);
    for (int32_t t = 0; t < kShipTypeCount; ++t)
        ships.put(t * 34 + 1, 1, drawShipIcon(t), kShipIconSize, kShipIconSize, kShipIconColourBase);
    bool ok = heading.write(dir + "/heading.png") && ships.write(dir + "/ships.png");
    // Strips in green (colour 11: values 1..3 are 9..11) and in magenta (colour 251).
    for (int32_t set = 0; set < 2 && ok; ++set) {
        const MapSymbolSet& s = kMapSymbolSets[set];
        Sheet strip(s.width + 2, 2 * s.height + 3);
        const std::vector<uint8_t> values = drawSymbolStrip(set);
        strip.put(1, 1, values, s.width, s.height, 11 - 3);
        strip.put(1, s.height + 2, values, s.width, s.height, 251 - 3);
        ok = strip.write(dir + "/" + (set ? "mednav.png" : "smallnav.png"));
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing it opens may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) return 1;
    const bool preview = argc == 4 && std::strcmp(argv[2], "--preview") == 0;
    if ((argc != 2 && !preview) || argv[1][0] == '-' || argv[1][0] == '\0' ||
        (preview && (argv[3][0] == '-' || argv[3][0] == '\0'))) {
        std::fprintf(stderr, "usage: iconsgen OUTDIR [--preview DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    if (!makeFolder(out)) return 1;
    bool ok = true;
    for (int32_t i = 0; i < kHeadingIconCount && ok; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%.2d.PCX", static_cast<int>(i + 1));
        ok = writePcx(out + name, drawHeadingSymbol(i), kHeadingIconSize);
    }
    for (int32_t t = 0; t < kShipTypeCount && ok; ++t)
        ok = writePcx(out + "/" + shipTypeName(t) + ".PCX", drawShipIcon(t), kShipIconSize);
    for (int32_t set = 0; set < 2 && ok; ++set) ok = writeRaw(out + "/" + kMapSymbolSets[set].file, drawSymbolStrip(set));
    if (ok && preview) ok = writePreviews(argv[3]);
    return ok ? 0 : 1;
}
