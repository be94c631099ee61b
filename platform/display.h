// The display driver: allocates the video memory (simvideo.h, freed at power-off by
// simFreeVideoMemory), builds the screen from the visible display contexts (gfx.h) in their fixed
// layer order every 200 ms on the "refresh" thread, and hands it to the host frame buffer
// (simframe.h); a cycle composes only the screen area where contexts were shown, hidden, swapped
// for a different picture or placed since the last one (gfxTakeChangedArea), and with no such
// area keeps the frame it has. Also the host routines that copy a context into
// the frame buffer, fill a rectangle of a context and stamp a block into one, and the map's two
// colour sets for palette entries 234..255.
//
// Locks, outermost first: "Rendering" (one refresh cycle), a context's "BUF<n>" (its show buffer
// while it is copied), "BitBLT" (one block transfer), then the frame buffer's own lock inside
// simFrameInvalidate. The cycle composes into the frame buffer's compose buffer and publishes
// it whole, so the window always paints a finished screen.
//
// Start-up calls, in this order and once: displayCreateSemaphores, displayInit,
// displayInstallInterrupts, displayClear, BuildTrigTables (dbutil.h), displayCreateRefreshTask.
#pragma once

#include <cstdint>

struct DisplayContext;

// Composite order of the refresh cycle (context 29 never appears).
constexpr int32_t kLayerCount = 40;
extern const int32_t kLayerOrder[kLayerCount];

void displayCreateSemaphores();
void displayInit();
void displayInstallInterrupts();
void displayClear();
void displayCreateRefreshTask();
void displayRefresh();
void displayBlitContext(DisplayContext* dc);
void displayBlinkPalette();
void displaySetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void displayFlipPage();
void displayBlankingHandler();
void displayBitBltDone();
void displayInterrupt();
int32_t displayFindController();

// Screen capture: the console sets the request; the next cycle hands the last composed screen
// (320 x 240 palette indices) to the installed writer and clears the request. Without a writer
// the request is simply cleared.
using DisplayCaptureWriter = void (*)(const uint8_t* pixels, int32_t width, int32_t height);
void displaySetCaptureWriter(DisplayCaptureWriter writer);
void displayRequestCapture();
int32_t displayCaptureRequested();
// Takes back a request the refresh has not taken yet: 1 when it was still pending, 0 when the
// refresh cycle has taken (or is taking) it.
int32_t displayWithdrawCapture();

// The shown video page (0 or 1) and the palette toggle (tests and the console).
int32_t displayShownPage();
int32_t displayPaletteToggle();

// ---- host frame-buffer routines that take a context ------------------------------------------
// Copies the show buffer into the compose buffer at the context's place: a context at 0, 0 of
// exactly 320 x 240 whole, any other row by row with its zero pixels left out. Parts outside the
// screen are cut off.
void simFrameCopyContext(const DisplayContext* dc);
// Fills a rectangle of the draw buffer (cut to the context).
void simContextFill(DisplayContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value);
// Copies rowCount rows of rowWidth pixels into the draw buffer from column 0 of firstRow,
// leaving out zero pixels (cut to the context).
void simContextBlitTransparent(DisplayContext* dc, const uint8_t* block, int32_t firstRow, int32_t rowCount,
                               int32_t rowWidth);
