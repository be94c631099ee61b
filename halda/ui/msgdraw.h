// Drawing of a whole pilot message: the five lines of its table entry formatted with the
// sender's argument lines, centred in the message page's window or pop-up (both 180 x 175). A
// line too wide for the window is drawn one pixel narrower per character, its blanks kept at their
// width so that the words stay apart, and, if still too wide, cut where it would reach past the
// window's frame. Runs on the thread that draws the context (the message page's); no state.
#pragma once

#include <cstdint>

#include "gfx.h"

// Centre of the lines and their rows (lines 1 to 5).
constexpr int32_t kMsgTextCentreX = 90;
constexpr int32_t kMsgFirstLineY = 15;
constexpr int32_t kMsgLinePitch = 20;
// The visible cut: a line is drawn up to the last character that keeps it below 171 pixels, so
// a centred line stays at least 3 pixels clear of the frame (2 pixels wide, at 0-177) on both
// sides. In the page's font (2) that is about 20 characters, narrowed about 23.
constexpr int32_t kMsgTextWidthLimit = 171;

// Draws message `number` into the context's draw buffer with the caller's style (the page passes
// its medium font centred on x); it neither clears nor swaps the context. A number outside the table draws
// "Invalid Msg: %02X" on the first line and nothing else.
void MsgDraw(DisplayContext* dc, TextStyle& style, uint8_t number, const char* a, const char* b, const char* c);
// One line of text as MsgDraw draws it: at (x, y) with the caller's style, narrowed and cut to the
// width limit when it is too wide (then only the style's font, colour and alignment count).
void MsgDrawLine(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style);
