// The pop-up text box (see q_drawco.h). No state: the lines are copied for each drawing.
#include "q_drawco.h"

#include "bounded_text.h"
#include "c_declar.h"
#include "ctx_ids.h"
#include "g2_proc.h"
#include "gfx.h"

namespace {

// Draws a centred question box by copying the caller's lines, sizing the box from the line count
// and font height, then painting fill, frame and text before one buffer swap; the box stays up
// until ClearPopup hides the context.
constexpr uint8_t kPopupFont = 5;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kBoxColour = 3;
constexpr uint8_t kFrameColour = 11;
constexpr uint8_t kFrameWidth = 2;
constexpr int32_t kLineGap = 3;
constexpr int32_t kCentreX = 100;

}  // namespace

void DrawPopup(const void*, const OperatorContext* context, const char* line1, const char* line2,
               const char* line3, const char* line4, const char* line5, const char* line6, const char* line7,
               uint8_t count)
{
    const char* given[kPopupLines] = {line1, line2, line3, line4, line5, line6, line7};
    // Checked before the context is touched, so a null line leaves whatever was shown before
    // unchanged.
    for (const char* line : given) {
        if (!line) return;
    }
    char lines[kPopupLines][kPopupLineBytes];
    for (int32_t i = 0; i < kPopupLines; ++i) copyBoundedText(lines[i], sizeof lines[i], given[i]);

    DisplayContext* dc = gfxGetContext(CTX_CONFIRM);
    gfxShowContext(dc);
    gfxClearContext(dc, 0);
    TextStyle style{kPopupFont, kTextColour, kTextCentreOnX, 0, 0};
    const int32_t h = gfxFontHeight(style);
    const int32_t n = count;
    // One gap above each line and one below the last: 4 lines of height 16 give 4 * 19 + 3 = 79.
    const int32_t inner = n * (h + kLineGap) + kLineGap;
    const int32_t box = inner + kFrameWidth;
    const int32_t top = (dc->height - box) / 2;
    gfxDrawRect(dc, 0, top, kPopupBoxWidth, box, PenStyle{kPenFilled, 0, kBoxColour, 0});
    // Drawn after the fill, which would otherwise cover the frame.
    gfxDrawRect(dc, 0, top, kPopupBoxWidth, box, PenStyle{0, kFrameWidth, kFrameColour, 0});
    for (int32_t i = 1; i <= n; ++i) {
        // Keeps lines[i - 1] inside the array; a count of 9 reports 8 and 9.
        if (i > kPopupLines) {
            const Pid caller = context ? context->pid : 0;
            g2pReportUnexpectedAnswer(caller, i);
            continue;
        }
        const int32_t y = kLineGap * i + (i - 1) * h + (dc->height - inner) / 2;
        gfxDrawText(dc, kCentreX, y, lines[i - 1], style);
    }
    gfxSwapBuffers(dc);
}

void ClearPopup() { gfxHideContext(gfxGetContext(CTX_CONFIRM)); }
