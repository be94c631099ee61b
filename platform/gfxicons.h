// Symbol icons of the graphics library, read from PCX pictures in "C:\IMAGES": the 29 aircraft
// heading symbols of the map's heading arc ("01.PCX" .. "29.PCX", 14 x 14, symbol n turned
// clockwise by 2.5 n degrees, drawn in colour value + 96) and the ship icon, the own-aircraft
// symbol of the map by aircraft type ("SING", "TWIN", "JET", "HELI": 32 x 32, drawn in colour
// value + 48 with its reference row on the given point).
//
// Threads: "OGmain" loads the heading symbols once; the system pages switch the ship icon while
// the map and other pages draw. Both icon sets live in fixed module buffers guarded by the icon
// lock (a host mutex, a leaf: files are read before it is taken and drawing happens after it is
// released, each draw working on its own copy), so switching the ship icon while the map draws
// it never frees or tears what the map reads.
#pragma once

#include <cstdint>

struct DisplayContext;

constexpr int32_t kHeadingIconCount = 29;
constexpr int32_t kHeadingIconSize = 14;
constexpr float kHeadingIconStepDeg = 2.5f;
constexpr uint8_t kHeadingIconColourBase = 96;   // values 1..15: the green ramp 97..111
constexpr int32_t kShipIconSize = 32;
constexpr uint8_t kShipIconColourBase = 48;      // values 1..15: the cyan ramp 49..63

// Loads "01.PCX" .. "29.PCX"; when one fails none is drawn until a later load succeeds.
void gfxLoadHeadingIcons();
// Draws the heading symbol for `angle` (degrees, clockwise) centred on x, y: symbol
// angle / 2.5 (truncated toward zero), mirrored left to right for negative angles. Nothing is
// drawn while the symbols are not loaded or when the index lies outside -28..28.
void gfxDrawHeadingIcon(DisplayContext* dc, int32_t x, int32_t y, float angle);
// Loads "<type>.PCX" as the ship icon; when it cannot be read no ship icon is drawn until a
// later load succeeds. The reference row: 8 for "SING" and "TWIN", 1 for "JET", 7 for "HELI",
// unchanged for any other name.
void gfxLoadShipIcon(const char* type);
// The reference row of a ship type's icon, or -1 for a name that has none.
int32_t gfxShipIconRow(const char* type);
// Draws the ship icon centred on x with its reference row on y.
void gfxDrawShipIcon(DisplayContext* dc, int32_t x, int32_t y);

// State as the drawing sees it (tests, the console).
int32_t gfxHeadingIconsLoaded();
int32_t gfxShipIconLoaded();
int32_t gfxShipIconOffset();
