// Drawing code for the unit's symbol pictures, shared by the generator (iconsgen) and its tests:
// the 29 heading symbols, the four ship icons and the two map-symbol strips. Every picture is
// drawn from geometric shapes (polygons, strokes, circles) sampled 8 x 8 times per pixel, so the
// edges are shaded; the coverage becomes the value range each picture uses.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

// Heading symbol `index` (0..28): the aircraft seen from above, nose up for 0, turned clockwise
// by 2.5 degrees per index; 14 x 14 values 0 (transparent) to 15, rows from the top. Its centre
// lies on the corner between pixels 6 and 7, so symbol 0 is its own mirror image.
std::vector<uint8_t> drawHeadingSymbol(int32_t index);

// The ship icons: "SING", "TWIN", "JET", "HELI" (type 0..3); 32 x 32 values 0 to 15, the nose on
// the type's reference row and the aircraft's axis between columns 15 and 16.
constexpr int32_t kShipTypeCount = 4;
const char* shipTypeName(int32_t type);
std::vector<uint8_t> drawShipIcon(int32_t type);

// Map-symbol strip of set 0 (small) or 1 (medium): height x width values 0 to 3 as laid out in
// kMapSymbolSets; each symbol centred on the pixel its drawing is centred on.
std::vector<uint8_t> drawSymbolStrip(int32_t set);
