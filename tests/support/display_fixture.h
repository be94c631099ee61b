// Test support for the display: a fixture that starts the display driver (semaphores, video
// memory, contexts) on a clean executive, helpers to read pixels, and the test pages whose
// composed screens are kept as golden PNGs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "gfx.h"

class DisplayTest : public ExecTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Pixel of a context's draw buffer.
uint8_t drawPixel(const DisplayContext* dc, int32_t x, int32_t y);
// Pixel of the compose buffer.
uint8_t framePixel(int32_t x, int32_t y);
// Fills a context's draw buffer with one value (bypasses the library).
void fillDraw(DisplayContext* dc, uint8_t value);
// Bounding box of the pixels of a draw buffer that differ from `background`: x0, y0, x1, y1
// (inclusive), or all -1 when none differ. Also the number of such pixels.
struct InkBox {
    int32_t x0, y0, x1, y1, count;
};
InkBox inkBox(const DisplayContext* dc, uint8_t background);
// The same for the show buffer (what the compositor copies), over the rows y0 to y1 (inclusive;
// -1: to the last row).
InkBox shownInkBox(const DisplayContext* dc, uint8_t background, int32_t y0 = 0, int32_t y1 = -1);

// Where `text` stands whole in `pixels` (width x height palette indices) as gfxDrawTextAligned
// draws it in `style` (narrowed when its flags say so): every pixel of its opaque glyph cells, its
// top left corner at each spot.
struct TextSpot {
    int32_t x, y;
};
std::vector<TextSpot> findWholeText(const uint8_t* pixels, int32_t width, int32_t height, const char* text,
                                    const TextStyle& style);

// The top rows at which a line stands whole at x in a context's show buffer as gfxDrawFitText
// draws it with `fit` glyph by glyph (in the fit's style and colour): every pixel of its glyphs
// there, none past the buffer's edge. None when a character but a blank would leave no ink.
std::vector<int32_t> rowsWithWholeText(const DisplayContext* dc, int32_t x, const std::string& text,
                                       const TextFit& fit);

// Test pages: each draws into contexts and shows them; the caller composes with displayRefresh.
void drawTextTestPage();
void drawShapesTestPage();
void drawLayersTestPage();

// Decodes a palette PNG written by pngEncodeIndexed (stored deflate blocks only) into indices.
bool readStoredPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels);

// Compares a 320 x 240 screen with the golden PNG `golden`; QOR_UPDATE_GOLDEN=1 rewrites the
// golden instead. A mismatch is a test failure naming `name`, with the actual screen written to
// `actual` for viewing.
void expectGoldenScreen(const std::string& name, const std::vector<uint8_t>& screen, const std::string& golden,
                        const std::string& actual);
