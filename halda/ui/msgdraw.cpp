// Drawing of a pilot message (see msgdraw.h). No state.
#include "msgdraw.h"

#include "msg.h"

void MsgDrawLine(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle& style)
{
    if (!text || text[0] == '\0') return;
    if (gfxTextWidth(text, style) < kMsgTextWidthLimit) {
        gfxDrawText(dc, x, y, text, style);
        return;
    }
    TextStyle narrow = style;
    narrow.flags |= kTextNarrow;
    gfxDrawTextClipped(dc, x, y, kMsgTextWidthLimit, text, narrow);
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
