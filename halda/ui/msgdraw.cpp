// Drawing of a pilot message (see msgdraw.h). No state.
#include "msgdraw.h"

#include "msg.h"

namespace {

bool isColourEscape(const char* text) { return text[0] == ';' && text[1] >= '0' && text[1] <= '8'; }

// The advance a narrowed line measures for a character: a blank keeps its width, so that the
// words stay apart; every other character is one pixel narrower.
int32_t narrowedAdvance(uint8_t c, const TextStyle& style, const TextStyle& narrow)
{
    return gfxCharWidth(c, c == ' ' ? style : narrow);
}

// A line too wide for the window: narrowed and, if still too wide, cut before the character that
// would reach the width limit; aligned as the caller's style asks, then drawn glyph by glyph.
void drawNarrowed(DisplayContext* dc, int32_t x, int32_t y, const char* text, const TextStyle& style)
{
    TextStyle narrow = style;
    narrow.flags |= kTextNarrow;
    size_t end = 0;
    int32_t width = 0;
    for (size_t i = 0; text[i]; ++i) {
        if (isColourEscape(text + i)) {
            end = ++i + 1;
            continue;
        }
        if (text[i] == ';' && text[i + 1] == '\0') break;   // a lone ";" at the end is no character
        const int32_t advance = narrowedAdvance(static_cast<uint8_t>(text[i]), style, narrow);
        if (width + advance >= kMsgTextWidthLimit) break;
        width += advance;
        end = i + 1;
    }
    if (style.flags & kTextCentreOnX) x -= width / 2;
    else if (style.flags & kTextRightAlign) x -= width;
    for (size_t i = 0; i < end; ++i) {
        if (isColourEscape(text + i)) {
            // ";0" goes back to the line's own colour; the others are the text's colour escapes.
            const char escape[3] = {';', text[++i], '\0'};
            if (escape[1] == '0') narrow.colour = style.colour;
            else gfxDrawText(dc, x, y, escape, narrow);
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(text[i]);
        x += c == ' ' ? narrowedAdvance(c, style, narrow) : gfxDrawGlyph(dc, x, y, c, narrow, 0);
    }
}

}  // namespace

void MsgDrawLine(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style)
{
    if (!text || text[0] == '\0') return;
    if (gfxTextWidth(text, style) < kMsgTextWidthLimit) {
        gfxDrawText(dc, x, y, text, style);
        return;
    }
    drawNarrowed(dc, x, y, text, style);
}

void MsgDraw(DisplayContext* dc, TextStyle& style, uint8_t number, const char* a, const char* b, const char* c)
{
    char text[kMessageTextSize];
    if (number >= kMessageCount) {
        MsgInvalidText(number, text, sizeof text);
        MsgDrawLine(dc, kMsgTextCentreX, kMsgFirstLineY, text, style);
        return;
    }
    int32_t y = kMsgFirstLineY;
    for (const MessageLine& line : kMessageTable[number].line) {
        MsgFormatLine(line.selector, text, sizeof text, line.format, a, b, c);
        MsgDrawLine(dc, kMsgTextCentreX, y, text, style);
        y += kMsgLinePitch;
    }
}
