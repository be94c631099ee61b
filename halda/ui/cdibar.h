// The CDI bar of the CDI context (CTX_CDI, 100 x 58): the course deviation scale with its dots
// and centre box, the TO/FROM (or localizer) symbol at the deviation, and the cross-track
// distance with its unit and steering arrow. Also the decimal rounding that the distance and
// altitude texts share.
//
// Threads: the cdi process draws its own context; RoundToDecimals is pure. No state.
#pragma once

#include <cstdint>

struct DisplayContext;

constexpr int32_t kCdiSymbolWidth = 13;
constexpr int32_t kCdiSymbolHeight = 18;
constexpr int32_t kCdiCentreBoxWidth = 19;
constexpr int32_t kCdiCentreBoxHeight = 18;

// The symbols of the bar (palette indices, 0 not drawn).
enum CdiSymbol : uint8_t {
    CDI_SYMBOL_TO = 0,           // filled triangle pointing up
    CDI_SYMBOL_FROM = 1,         // the same picture upside down
    CDI_SYMBOL_OFF = 2,          // crossed shape: neither TO nor FROM
    CDI_SYMBOL_LOC_TO = 3,       // localizer triangle
    CDI_SYMBOL_LOC_FROM = 4,     // that picture upside down
    CDI_SYMBOL_BAR = 5,          // filled bar 11 pixels wide
};
constexpr int32_t kCdiSymbolCount = 6;

// Rows of symbol s (top row first) and of the centre box, as stored.
const uint8_t* cdiSymbolPixels(int32_t symbol);
const uint8_t* cdiCentreBoxPixels();

// Draws the scale and the symbol for a deviation in dots (clamped to -5..+5).
void CdiDrawBar(DisplayContext* dc, float deviation, uint8_t symbol);
// Draws the cross-track distance (thousandths of a nautical mile; negative: steer left) in the
// unit 0 nautical miles, 1 statute miles, 2 kilometres.
void CdiDrawXtk(DisplayContext* dc, int32_t crossTrack, uint8_t unit);
// floor(10^decimals x value + 0.5) / 10^decimals.
double RoundToDecimals(double value, int32_t decimals);
