// The transponder page's pictures (see xpdr_page.h): the status window in the left column, which
// the map shows as its transponder strip, and the digit strip beside the line keys. Runs on the
// transponder process's thread, the only one that draws these contexts.
#include "p_xpdr.h"
#include "xpdr_page.h"

namespace {

constexpr uint8_t kWindowColour = 77;
constexpr uint8_t kText = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kGrey = 47;
constexpr uint8_t kNotValidColour = 31;
constexpr uint8_t kBackground = 3;
constexpr uint8_t kDigitFont = 4;
constexpr uint8_t kSymbolFont = 6;
constexpr int32_t kDigitX[kXpdrCodeDigits] = {18, 30, 42, 54};
constexpr int32_t kDigitY = 3;
// The screen row where the from/to strip and the page title begin, under the digit strip.
constexpr int32_t kStripCoverTop = 196;

// Symbols of font 6.
constexpr uint8_t kSymbolStandby = 34;
constexpr uint8_t kSymbolOn = 41;
constexpr uint8_t kSymbolAlt = 35;
constexpr uint8_t kSymbolReply = 42;
constexpr uint8_t kSymbolIdent = 43;

void drawSymbol(DisplayContext* dc, int32_t x, int32_t y, uint8_t symbol, uint8_t colour)
{
    TextStyle style{kSymbolFont, colour, 0, 0, 0};
    gfxDrawChar(dc, x, y, symbol, style);
}

void drawModeSymbol(DisplayContext* dc, char mode)
{
    switch (mode) {
    case kXpdrModeStandby: drawSymbol(dc, 3, 2, kSymbolStandby, kGrey); break;
    case kXpdrModeOn: drawSymbol(dc, 3, 2, kSymbolOn, kHighlight); break;
    case kXpdrModeAlt: drawSymbol(dc, 3, 2, kSymbolAlt, kHighlight); break;
    default: g2pReportUnexpectedAnswer(xpdrProc.pid, mode); break;
    }
}

void drawDigits(DisplayContext* dc, const XpdrPage& p)
{
    for (uint32_t i = 0; i < kXpdrCodeDigits; ++i) {
        const bool boxed = p.cursor != 0 ? p.cursor == i + 1 : p.focus != 0;
        TextStyle style{kDigitFont, kText, boxed ? kTextFilledBox : 0, 0, 0};
        const char text[2] = {p.digits[i], '\0'};
        gfxDrawText(dc, kDigitX[i], kDigitY, text, style);
    }
}

// The reply and ident symbols stand beside the code at the mode symbol's height: the symbol
// font's 25-pixel cells drawn lower would be cut by the window's bottom edge.
constexpr int32_t kReplyX = 69;
constexpr int32_t kReplyY = 2;

void drawReply(DisplayContext* dc, const XpdrPage& p)
{
    switch (p.shownReply) {
    case kXpdrReplyIdent: drawSymbol(dc, kReplyX, kReplyY, kSymbolIdent, kHighlight); break;
    case kXpdrReplyNone:
        if (p.replyIndicator) drawSymbol(dc, kReplyX, kReplyY, kSymbolReply, kHighlight);
        break;
    default: g2pReportUnexpectedAnswer(xpdrProc.pid, p.shownReply); break;
    }
}

}  // namespace

void xpdrDrawStatus()
{
    const XpdrPage& p = xpdrPage();
    DisplayContext* dc = p.statusDc;
    if (!dc) return;
    gfxDrawFrame(dc, p.focus, kWindowColour);
    if (p.valid) {
        drawModeSymbol(dc, p.shownMode);
        drawDigits(dc, p);
        drawReply(dc, p);
    } else {
        TextStyle style{kDigitFont, kNotValidColour, 0, 0, 0};
        gfxDrawText(dc, 20, kDigitY, "1200", style);
    }
    gfxSwapBuffers(dc);
}

void xpdrDrawDigitStrip()
{
    DisplayContext* dc = xpdrPage().stripDc;
    if (!dc) return;
    // The strip's last rows lie over the screen's bottom lines, the page title and the from/to
    // strip ("No Active Leg"), which its digits never reach: they stay transparent (0) and the
    // side line stops above them, so that those texts show whole beside the digit bar.
    gfxClearContext(dc, 0);
    const int32_t shown = kStripCoverTop - dc->y;
    const PenStyle back{kPenFilled, 0, kBackground, 0};
    gfxDrawRect(dc, 0, 0, dc->width, shown, back);
    static constexpr const char* kTyped[4] = {"7", "6", "5", "4"};
    static constexpr int32_t kRowY[4] = {13, 53, 93, 133};
    TextStyle style{2, kHighlight, 0, 0, 0};
    for (int i = 0; i < 4; ++i) gfxDrawText(dc, 7, kRowY[i], kTyped[i], style);
    const PenStyle line{0, 2, kHighlight, 0};
    gfxDrawLine(dc, 0, 0, 22, 0, line);
    gfxDrawLine(dc, 0, 0, 0, shown - 1, line);
    const PenStyle outline{0, 1, kHighlight, 0};
    for (int i = 0; i < 4; ++i) gfxDrawRect(dc, 3, kRowY[i] - 1, 18, 18, outline);
    gfxSwapBuffers(dc);
}
