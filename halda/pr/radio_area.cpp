// The radio pages' shared drawing and signals (see radio_area.h).
#include "radio_area.h"

#include <algorithm>

#include "menu.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {
constexpr uint8_t kPopupHighlight = 11;
constexpr uint8_t kPopupFont = 8;
constexpr int32_t kPopupBarMax = 69;
}  // namespace

void radioDrawWindowBox(DisplayContext* dc, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The fill must come before the frame, which it would otherwise paint over.
    gfxDrawRect(dc, x, y, width, height, PenStyle{kPenFilled, 1, kRadioWindowFill, 0});
    gfxDrawRect(dc, x, y, width, height, PenStyle{0, 2, kRadioWindowFrame, 0});
}

void radioClearWindowArea(DisplayContext* dc, bool besideMenu)
{
    gfxClearContext(dc, kRadioWindowFill);
    if (besideMenu) radioClearMenuBoxes(dc);
}

void radioClearMenuBoxes(DisplayContext* dc)
{
    // Label boxes come in screen coordinates, so the context's origin is subtracted: in the main
    // area at (100, 0), a box at x 250 is cleared at x 150. A label for which menuLabelBox reports
    // no box is passed over.
    MenuState menu{};
    menuSave(&menu);
    const PenStyle clear{kPenFilled, 1, 0, 0};
    for (int32_t i = 0; i < kMenuLabelCount; ++i) {
        MenuBox box{};
        if (menuLabelBox(menu, i, &box)) gfxDrawRect(dc, box.x - dc->x, box.y - dc->y, box.width, box.height, clear);
    }
}

void radioDrawLevelPopup(DisplayContext* dc, const char* label, int32_t barWidth)
{
    if (!dc || !dc->draw) return;   // no video memory (before the display starts)
    gfxClearContext(dc, kRadioWindowFill);
    gfxDrawRect(dc, 4, 4, 123, 29, PenStyle{0, 2, kRadioWindowFrame, 0});
    gfxDrawRect(dc, 49, 10, 72, 18, PenStyle{0, 1, kPopupHighlight, 0});
    // Level 255 gives 255 x 70 / 256 = 69. From x 51 such a bar ends at 119, just inside the bar
    // frame, whose last column is 120; the limit keeps wider values within it.
    const int32_t width = std::min(barWidth, kPopupBarMax);
    if (width > 0) gfxDrawRect(dc, 51, 12, width, 15, PenStyle{kPenFilled, 1, kRadioWindowFrame, 0});
    TextStyle style{kPopupFont, kPopupHighlight, 0, 0, 0};
    gfxDrawText(dc, 10, 10, label, style);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void sendVorAudioLevel(Pid sender, uint16_t level)
{
    uint8_t* r = g2s_alloc(sizeof(VorAudioLevelMsg));
    if (!r) return;
    // The level is written low byte first, one byte at a time, so its layout in the record does
    // not depend on the processor's byte order.
    r[offsetof(VorAudioLevelMsg, level)] = static_cast<uint8_t>(level & 0xFF);
    r[offsetof(VorAudioLevelMsg, level) + 1] = static_cast<uint8_t>(level >> 8);
    g2s_output(SIG_VOR_AUDIO_LEVEL, sender, makePid(TASK_VOR, 0), r);
}

void sendComAudioControl(Pid sender, uint8_t kind, uint8_t value)
{
    uint8_t* r = g2s_alloc(sizeof(ComAudioControlMsg));
    if (!r) return;
    r[offsetof(ComAudioControlMsg, kind)] = kind;
    r[offsetof(ComAudioControlMsg, value)] = value;
    g2s_output(SIG_COM_AUDIO_CONTROL, sender, makePid(TASK_COM, 0), r);
}
