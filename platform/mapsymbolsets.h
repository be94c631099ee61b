// The two waypoint-symbol sets of the map: strips of symbols side by side, read from the files
// "SMALLNAV.DAT" and "MEDNAV.DAT" in "C:\IMAGES" (height x width bytes, row by row, values 0
// transparent and 1 to 3 shades, drawn as colour + value - 3 like the fonts). Symbol i of a set
// is the column range xOffset[i] .. xOffset[i] + width[i] - 1 of its strip.
//
// Symbols by index (the map's symbol class of a database record): 0 VOR, 1 VORTAC, 2 TACAN,
// 3 VOR-DME, 4 DME, 5 NDB, 6 airport, 7 NDB-DME, 8 user waypoint, 9 reporting point,
// 10 other fix, 11 intersection. Constant tables; any thread.
#pragma once

#include <cstdint>

constexpr int32_t kMapSymbolCount = 12;

struct MapSymbolSet {
    const char* file;
    int32_t height;
    int32_t width;
    int32_t xOffset[kMapSymbolCount];
    int32_t symbolWidth[kMapSymbolCount];
};

constexpr MapSymbolSet kMapSymbolSets[2] = {
    {"SMALLNAV.DAT", 23, 200,
     {0, 12, 28, 44, 60, 72, 96, 112, 136, 152, 168, 184},
     {12, 16, 16, 16, 12, 24, 16, 24, 16, 16, 16, 16}},
    {"MEDNAV.DAT", 27, 224,
     {0, 16, 36, 56, 72, 88, 112, 132, 160, 176, 192, 208},
     {16, 20, 20, 16, 16, 24, 20, 28, 16, 16, 16, 16}},
};

constexpr bool symbolSetTiles(const MapSymbolSet& s)
{
    int32_t x = 0;
    for (int32_t i = 0; i < kMapSymbolCount; ++i) {
        if (s.xOffset[i] != x) return false;
        x += s.symbolWidth[i];
    }
    return x == s.width;
}
static_assert(symbolSetTiles(kMapSymbolSets[0]) && symbolSetTiles(kMapSymbolSets[1]),
              "the symbols of a set lie side by side and fill their strip");
