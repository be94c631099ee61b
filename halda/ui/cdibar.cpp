// The CDI bar (see cdibar.h). The symbols and the centre box are text art below, turned into
// palette indices at compile time.
#include "cdibar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gfx.h"

namespace {

// ---- pictures -----------------------------------------------------------------------------------
// Art characters and their palette indices: '.' not drawn, 'K' black outline, 'W' white body,
// 'w' grey edge, 'G' green body, 'g' dark green edge, and the centre box's blues and cyans.
constexpr uint8_t artIndex(char c)
{
    switch (c) {
    case 'K': return 3;
    case 'w': return 6;
    case 'W': return 7;
    case 'g': return 10;
    case 'G': return 11;
    case 'B': return 19;
    case 'D': return 22;
    case 'C': return 27;
    case 'c': return 42;
    default: return 0;
    }
}

using Art = const char* const[kCdiSymbolHeight];

// TO (and, drawn upside down, FROM): a filled triangle pointing up. The localizer symbols are the
// same picture in green ('W' and 'w' taken as 'G' and 'g').
constexpr Art kTriangleArt = {
    "......K......",
    ".....KWK.....",
    ".....KWK.....",
    "....KwWwK....",
    "....KWWWK....",
    "...KwWWWwK...",
    "...KWWWWWK...",
    "..KwWWWWWwK..",
    "..KWWWWWWWK..",
    ".KwWWWWWWWwK.",
    ".KWWWWWWWWWK.",
    "KwWWWWWWWWWwK",
    "KWWWWWWWWWWWK",
    "KKKKKKKKKKKKK",
    ".............",
    ".............",
    ".............",
    ".............",
};

// Neither TO nor FROM: a cross.
constexpr Art kCrossArt = {
    ".............",
    ".............",
    "KK.........KK",
    "KWK.......KWK",
    ".KWK.....KWK.",
    "..KWK...KWK..",
    "...KWK.KWK...",
    "....KWKWK....",
    ".....KWK.....",
    "....KWKWK....",
    "...KWK.KWK...",
    "..KWK...KWK..",
    ".KWK.....KWK.",
    "KWK.......KWK",
    "KK.........KK",
    ".............",
    ".............",
    ".............",
};

// The bar: filled, 11 pixels wide between two outline columns.
constexpr const char* kBarRow = "KWWWWWWWWWWWK";

struct SymbolArt {
    const Art* art;   // nullptr: every row is kBarRow
    bool green;
};
constexpr SymbolArt kSymbolArt[kCdiSymbolCount] = {
    {&kTriangleArt, false}, {&kTriangleArt, false}, {&kCrossArt, false},
    {&kTriangleArt, true},  {&kTriangleArt, true},  {nullptr, false},
};

constexpr char artChar(const SymbolArt& s, int32_t row, int32_t col)
{
    const char c = s.art ? (*s.art)[row][col] : kBarRow[col];
    if (!s.green) return c;
    return c == 'W' ? 'G' : c == 'w' ? 'g' : c;
}

constexpr const char* kCentreBoxArt[kCdiCentreBoxHeight] = {
    "BBBBBBBBBBBBBBBBBBB",
    "BCCCCCCCCCCCCCCCCCB",
    "BCcccccccccccccccCB",
    "BCcDDDDDDDDDDDDDcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcD...........DcCB",
    "BCcDDDDDDDDDDDDDcCB",
    "BCcccccccccccccccCB",
    "BCCCCCCCCCCCCCCCCCB",
    "BBBBBBBBBBBBBBBBBBB",
};

struct Pictures {
    uint8_t symbols[kCdiSymbolCount][kCdiSymbolHeight * kCdiSymbolWidth];
    uint8_t box[kCdiCentreBoxHeight * kCdiCentreBoxWidth];
};

constexpr Pictures buildPictures()
{
    Pictures p{};
    for (int32_t s = 0; s < kCdiSymbolCount; ++s)
        for (int32_t r = 0; r < kCdiSymbolHeight; ++r)
            for (int32_t c = 0; c < kCdiSymbolWidth; ++c)
                p.symbols[s][r * kCdiSymbolWidth + c] = artIndex(artChar(kSymbolArt[s], r, c));
    for (int32_t r = 0; r < kCdiCentreBoxHeight; ++r)
        for (int32_t c = 0; c < kCdiCentreBoxWidth; ++c)
            p.box[r * kCdiCentreBoxWidth + c] = artIndex(kCentreBoxArt[r][c]);
    return p;
}

constexpr Pictures kPictures = buildPictures();

// ---- scale ----------------------------------------------------------------------------------------
constexpr float kMaxDots = 5.0f;
constexpr int32_t kDotColumns[] = {3, 12, 21, 31, 68, 78, 87, 96};
constexpr int32_t kDotTop = 8;
constexpr int32_t kDotBottom = 17;
constexpr int32_t kCentreBoxX = 41;
constexpr int32_t kCentreBoxY = 3;
constexpr int32_t kSymbolTop = 2;

// ---- cross-track text -----------------------------------------------------------------------------
constexpr uint8_t kXtkFont = 5;
constexpr uint8_t kUnitFont = 6;
constexpr uint8_t kXtkColour = 7;
constexpr double kMilesPerNm = 1.150779;
constexpr double kKmPerNm = 1.852;
constexpr double kXtkCap = 999.0;
constexpr uint8_t kUnitGlyph[3] = {44, 45, 46};   // "nm", "sm", "km" in font 6
constexpr char kArrowLeft[] = "\x83";             // glyph 131: steer left
constexpr char kArrowRight[] = "\x82";            // glyph 130: steer right

}  // namespace

const uint8_t* cdiSymbolPixels(int32_t symbol)
{
    return symbol >= 0 && symbol < kCdiSymbolCount ? kPictures.symbols[symbol] : nullptr;
}

const uint8_t* cdiCentreBoxPixels() { return kPictures.box; }

void CdiDrawBar(DisplayContext* dc, float deviation, uint8_t symbol)
{
    const int32_t w = dc->width;
    if (deviation > kMaxDots) deviation = kMaxDots;
    if (deviation < -kMaxDots) deviation = -kMaxDots;

    for (int32_t x : kDotColumns) gfxDrawLine(dc, x, kDotTop, x, kDotBottom, PenStyle{0, 3, 42, 0});
    for (int32_t x : kDotColumns) gfxDrawLine(dc, x, kDotTop, x, kDotBottom, PenStyle{0, 1, 43, 0});

    // The centre box goes in whole, zeros too.
    for (int32_t r = 0; r < kCdiCentreBoxHeight; ++r)
        for (int32_t c = 0; c < kCdiCentreBoxWidth; ++c)
            if (kCentreBoxX + c < w && kCentreBoxY + r < dc->height && dc->draw)
                dc->draw[(kCentreBoxY + r) * w + kCentreBoxX + c] = kPictures.box[r * kCdiCentreBoxWidth + c];

    const uint8_t* pixels = cdiSymbolPixels(symbol);
    if (!pixels || std::isnan(deviation)) return;
    // Rounded half away from zero by the sign of the deviation, as the unit does: a small left
    // deviation already moves the symbol one pixel left.
    const float exact = static_cast<float>(w / 2 - 6) + deviation * (static_cast<float>(w - 8) / 2.0f / 5.0f);
    const int32_t p = static_cast<int32_t>(deviation < 0.0f ? exact - 0.5f : exact + 0.5f);
    const bool upsideDown = symbol == CDI_SYMBOL_FROM || symbol == CDI_SYMBOL_LOC_FROM;
    for (int32_t r = 0; r < kCdiSymbolHeight; ++r) {
        const int32_t srcRow = upsideDown ? kCdiSymbolHeight - 1 - r : r;
        for (int32_t c = 0; c < kCdiSymbolWidth; ++c) {
            const uint8_t v = pixels[srcRow * kCdiSymbolWidth + c];
            if (v && p + c > 0 && p + c < w) gfxSetPixel(dc, p + c, r + kSymbolTop, v);
        }
    }
}

void CdiDrawXtk(DisplayContext* dc, int32_t crossTrack, uint8_t unit)
{
    TextStyle style{kXtkFont, kXtkColour, kTextNarrow, 0, 0};
    double v = std::fabs(crossTrack / 1000.0);
    if (unit == 1) v *= kMilesPerNm;
    if (unit == 2) v *= kKmPerNm;
    if (v > kXtkCap) v = kXtkCap;

    char text[16];
    if (v + 0.05 >= 100.0) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v + 0.5));
        gfxDrawText(dc, 33, 23, text, style);
    } else if (v + 0.005 >= 10.0) {
        std::snprintf(text, sizeof text, "%0.1f", RoundToDecimals(v, 1));
        gfxDrawText(dc, 30, 23, text, style);
    } else {
        std::snprintf(text, sizeof text, "%0.2f", RoundToDecimals(v, 2));
        gfxDrawText(dc, 30, 23, text, style);
    }
    if (unit < 3) {
        TextStyle unitStyle = style;
        unitStyle.font = kUnitFont;
        gfxDrawCharBoxed(dc, 63, 21, kUnitGlyph[unit], unitStyle);
    }
    if (static_cast<int32_t>(RoundToDecimals(v, 2) * 100.0) >= 1) {
        if (crossTrack < 0) {
            gfxDrawText(dc, 2, 23, kArrowLeft, style);
        } else {
            gfxDrawText(dc, 78, 23, kArrowRight, style);
        }
    }
}

double RoundToDecimals(double value, int32_t decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::floor(scale * value + 0.5) / scale;
}
