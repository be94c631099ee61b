// Drawing as the plan loader's fuzz target sees it: no display. The procedure module's page
// drawing and the waypoint pages' symbols link against these instead of the display layer; the
// target never draws.
#include "gfx.h"
#include "navmapsym.h"

void gfxDrawLine(DisplayContext*, int32_t, int32_t, int32_t, int32_t, const PenStyle&) {}
int32_t gfxDrawText(DisplayContext*, int32_t, int32_t, const char*, TextStyle&) { return 0; }
int32_t gfxTextWidth(const char*, const TextStyle&) { return 0; }
int32_t gfxFontHeight(const TextStyle&) { return 0; }
void MapDrawArrow(DisplayContext*, int32_t, int32_t, float, const PenStyle&) {}
uint8_t MapSymbolClassOf(int16_t, DbKey) { return 0; }
int32_t MapDrawSymbol(DisplayContext*, int32_t, int32_t, uint8_t, int32_t, int32_t, int32_t, MapSymbolBox*) { return 0; }
