// The COM page's audio levels (see com_page.h): the four levels of settings item 35 with their
// sync to the COM radio (sentence 02), the VOR/ILS page and the NAV radio; the audio levels page
// (context 35), which the VOR/ILS page may also open, drive and close; the "Com" and "Brt"
// pop-ups (context 36); and the manual display brightness that the radio keys step while the
// page is in the background. The com process thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "com_page.h"
#include "key_codes.h"
#include "nav_msg.h"
#include "radio_area.h"
#include "sig_ids.h"
#include "ui.h"

namespace {

constexpr uint32_t kPopupMs = 1500;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kBarFill = 3;
constexpr uint8_t kSelectedFont = 8;
constexpr uint8_t kLabelFont = 2;
constexpr int32_t kLevelMax = 255;
constexpr uint8_t kBrightnessTop = 69;    // the keys' top; the display controller's entry may give 70
constexpr uint8_t kPanelBrightnessA = 0x89;
constexpr uint8_t kPanelBrightnessB = 0x8A;
constexpr size_t kDiagLuminanceOffset = 22;   // uint16 desired luminance in the unit diagnostics
constexpr uint8_t kBrightnessManual = 1;

enum Bar : uint8_t { BAR_AMA = 1, BAR_COM = 2, BAR_SIDETONE = 3, BAR_VOR = 4 };

int16_t& levelOf(uint8_t bar)
{
    ComPage& p = comPage();
    switch (bar) {
    case BAR_AMA: return p.ama;
    case BAR_SIDETONE: return p.sidetone;
    case BAR_VOR: return p.vorLevel;
    default: return p.comVolume;
    }
}

int16_t stepLevel(int16_t level, int32_t step) { return static_cast<int16_t>(std::clamp(level + step, 0, kLevelMax)); }

void drawAudioPage()
{
    const ComPage& p = comPage();
    DisplayContext* dc = p.area;
    if (!dc || !dc->draw) return;
    // Opened from the page's own side menu, the menu stays beside the page ("Audio" inverse). The
    // VOR/ILS page hides its menu while it borrows the page, so the area stays covered then.
    const bool besideMenu = p.menuShown && !p.openedByVor;
    radioClearWindowArea(dc, besideMenu);
    radioDrawWindowBox(dc, 4, 45, 132, 90);
    struct Row {
        const char* label;
        uint8_t bar;
        int32_t y;
    };
    constexpr Row kRows[] = {{"AMA", BAR_AMA, 49}, {"Com", BAR_COM, 69}, {"Sidton", BAR_SIDETONE, 89}, {"VOR", BAR_VOR, 109}};
    for (const Row& r : kRows) {
        const bool selected = r.bar == p.selectedBar;
        const uint8_t colour = selected ? kHighlight : kTextColour;
        TextStyle style{selected ? kSelectedFont : kLabelFont, colour, 0, 0, 0};
        gfxDrawText(dc, 9, r.y, r.label, style);
        gfxDrawRect(dc, 68, r.y, 61, 16, PenStyle{0, 2, colour, 0});
        gfxDrawRect(dc, 69, r.y + 1, 59, 14, PenStyle{0, 1, kBarFill, 0});
        const int32_t width = comAudioBarWidth(levelOf(r.bar));
        if (width > 0) gfxDrawRect(dc, 70, r.y + 2, width, 14, PenStyle{kPenFilled, 1, kTextColour, 0});
    }
    // The box's right edge reaches a few pixels under the labels' column ("Weather", "Audio"):
    // the labels stand in front of it there, the bars end left of them.
    if (besideMenu) radioClearMenuBoxes(dc);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void showPopup(G2Process& self, const char* label, int32_t width)
{
    g2pArmTimer(self, TMR_COM_LEVEL_POPUP, kPopupMs);
    radioDrawLevelPopup(comPage().entry, label, width);
}

void sendBrightness(uint8_t first, uint8_t second)
{
    const ComPage& p = comPage();
    uiPanelCommand(first, p.brightness[p.brightnessIndex], 0);
    uiPanelCommand(second, p.brightness[p.brightnessIndex], 0);
}

}  // namespace

// ---- pure rules ---------------------------------------------------------------------------------------------

void comBuildBrightnessTable(uint16_t (&table)[kComBrightnessSteps])
{
    // Each step multiplies in double precision, truncates the entry, then keeps the value in
    // single precision for the next step: the table of the display controller's steps.
    float value = 0.2f;
    for (int32_t i = 0; i < kComBrightnessSteps; ++i) {
        const double next = static_cast<double>(value) * 1.096944;
        table[i] = static_cast<uint16_t>(next * 100.0);
        value = static_cast<float>(next);
    }
}

uint8_t comBrightnessIndexFor(const uint16_t (&table)[kComBrightnessSteps], uint16_t luminance)
{
    for (uint8_t i = 0; i < kComBrightnessSteps; ++i)
        if (table[i] >= luminance) return i;
    return kComBrightnessSteps - 1;
}

int32_t comLevelStepOf(uint8_t key)
{
    switch (key) {
    case KEY_INNER_RIGHT:
    case KEY_RADIO_PLUS: return 8;
    case KEY_INNER_RIGHT_FAST:
    case KEY_RADIO_STAR: return 12;
    case KEY_INNER_LEFT:
    case KEY_RADIO_MINUS: return -8;
    case KEY_INNER_LEFT_FAST:
    case KEY_RADIO_SLASH: return -12;
    default: return 0;
    }
}

uint8_t comBrightnessStep(uint8_t index, uint8_t key)
{
    int32_t next = index;
    switch (key) {
    case KEY_RADIO_MINUS: next = index - 1; break;
    case KEY_RADIO_SLASH: next = index - 5; break;
    case KEY_RADIO_PLUS: next = index + 1; break;
    case KEY_RADIO_STAR: next = index + 5; break;
    default: break;
    }
    return static_cast<uint8_t>(std::clamp<int32_t>(next, 0, kBrightnessTop));
}

bool comIsRadioKey(uint8_t key)
{
    return key == KEY_RADIO_MINUS || key == KEY_RADIO_SLASH || key == KEY_RADIO_PLUS || key == KEY_RADIO_STAR;
}

// ---- levels -----------------------------------------------------------------------------------------------------

void comLoadLevels(const G2Process& self)
{
    ComPage& p = comPage();
    AudioLevels levels{};
    ComMsgLoadAudioLevels(&levels);   // four zero bytes when the item fails to load
    p.ama = p.sentAma = levels.ama;
    p.comVolume = p.sentCom = levels.comVolume;
    p.sidetone = p.sentSidetone = levels.sidetone;
    p.vorLevel = p.sentVor = levels.vorLevel;
    sendVorAudioLevel(self.pid, static_cast<uint16_t>(p.vorLevel));
}

// Every way the levels page closes comes here: while it is open the level sync sends a sidetone
// of 0 as 1, so the radio gets the levels as they stand only now.
void comCloseAudio(const G2Process&)
{
    ComPage& p = comPage();
    if (!p.audioShown) return;
    p.audioShown = 0;
    p.selectedBar = 0;
    p.subPageShown = 0;
    ComMsgSendLevel(0, static_cast<uint8_t>(p.comVolume));
    ComMsgSendLevel(4, static_cast<uint8_t>(p.sidetone));
}

void comToggleAudioPage(G2Process& self)
{
    ComPage& p = comPage();
    if (p.audioShown) {
        comCloseAudio(self);
        comCloseSubPage(self);
        return;
    }
    comClose(self);
    p.menuShown = 1;
    p.audioShown = 1;
    p.selectedBar = 1;
    p.subPageShown = 1;
    comSetMainLabels();
    comFitMenu();
    drawAudioPage();
    comBlankKeys(self);
}

bool comAudioPageKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    if (key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST) {
        p.selectedBar = static_cast<uint8_t>(std::max(1, p.selectedBar - 1));
        drawAudioPage();
        return true;
    }
    if (key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST) {
        p.selectedBar = static_cast<uint8_t>(std::min(4, p.selectedBar + 1));
        drawAudioPage();
        return true;
    }
    const int32_t step = comLevelStepOf(key);
    if (step != 0) {
        if (p.selectedBar < BAR_AMA || p.selectedBar > BAR_VOR) return true;
        int16_t& level = levelOf(p.selectedBar);
        level = stepLevel(level, step);
        if (p.selectedBar == BAR_VOR) sendVorAudioLevel(self.pid, static_cast<uint16_t>(level));
        drawAudioPage();
        return true;
    }
    if (p.openedByVor || key == KEY_CLR || key == KEY_CRSR) return true;
    if (key == KEY_ENTER) comClose(self);
    return key == KEY_ENTER;
}

void comAudioControl(G2Process& self, uint8_t kind, uint8_t value)
{
    ComPage& p = comPage();
    switch (kind) {
    case COM_AUDIO_OPEN:
        p.openedByVor = 1;
        p.audioShown = 1;
        p.selectedBar = 1;
        p.vorLevel = value;
        drawAudioPage();
        break;
    case COM_AUDIO_CLOSE: {
        // The VOR page also sends this with a new level while its own windows hold the shared
        // main area: only a levels page that is open gives the area up.
        const bool wasShown = p.audioShown != 0;
        comCloseAudio(self);
        p.openedByVor = 0;
        p.vorLevel = value;
        if (p.remotePending) p.remotePending = 0;
        else if (wasShown) comHideArea();
        break;
    }
    case COM_AUDIO_KEY:
        // A key from the VOR/ILS page, which holds the focus: it never makes this page leave.
        comAudioPageKey(self, value);
        break;
    default: break;
    }
}

void comLevelSync()
{
    ComPage& p = comPage();
    if (p.audioShown) {
        if (p.comVolume != p.sentCom) {
            ComMsgSendLevel(0, static_cast<uint8_t>(p.comVolume));
            p.sentCom = static_cast<uint8_t>(p.comVolume);
            p.levelsChanged = 1;
        }
        if (p.sidetone != p.sentSidetone) {
            // 0 while the page is open means "as quiet as it goes", sent as 1; closing sends 0.
            ComMsgSendLevel(4, static_cast<uint8_t>(p.sidetone == 0 ? 1 : p.sidetone));
            p.sentSidetone = static_cast<uint8_t>(p.sidetone);
            p.levelsChanged = 1;
        }
        if (p.ama != p.sentAma) {
            p.sentAma = static_cast<uint8_t>(p.ama);
            p.levelsChanged = 1;
        }
        if (p.vorLevel != p.sentVor) {
            p.sentVor = static_cast<uint8_t>(p.vorLevel);
            p.levelsChanged = 1;
        }
        if (!p.openedByVor) NavMsgSendVolume(static_cast<uint8_t>(p.vorLevel));
    } else {
        if (p.comVolume != p.sentCom) {
            ComMsgSendLevel(0, static_cast<uint8_t>(p.comVolume));
            p.sentCom = static_cast<uint8_t>(p.comVolume);
            p.levelsChanged = 1;
        }
        if (p.vorLevel != p.sentVor) {
            p.sentVor = static_cast<uint8_t>(p.vorLevel);
            p.levelsChanged = 1;
        }
    }
    if (!p.levelsChanged) return;
    const uint32_t packed = static_cast<uint32_t>(p.ama & 0xFF) | static_cast<uint32_t>(p.comVolume & 0xFF) << 8 |
                            static_cast<uint32_t>(p.sidetone & 0xFF) << 16 | static_cast<uint32_t>(p.vorLevel & 0xFF) << 24;
    ComMsgSaveAudioLevels(static_cast<int32_t>(packed));
    p.levelsChanged = 0;
}

void comVolumeStep(uint8_t key, G2Process& self)
{
    ComPage& p = comPage();
    const int32_t step = comLevelStepOf(key);
    if (step == 0 || !comIsRadioKey(key)) {
        g2pReportUnexpectedAnswer(self.pid, key);
        return;
    }
    p.comVolume = stepLevel(p.comVolume, step);
    if (!p.audioShown) showPopup(self, "Com", radioPopupBarWidth(p.comVolume));
}

// ---- brightness ---------------------------------------------------------------------------------------------------

void comBrightnessStepKey(uint8_t key, G2Process& self)
{
    ComPage& p = comPage();
    p.brightnessIndex = comBrightnessStep(p.brightnessIndex, key);
    showPopup(self, "Brt", p.brightnessIndex);
}

void comBrightnessModeCheck()
{
    ComPage& p = comPage();
    if (p.manualBrightness) {
        if (p.sysMode.brightness == 0) p.manualBrightness = 0;
        return;
    }
    if (p.sysMode.brightness != kBrightnessManual) return;
    GetCommonData(CDTS_UNIT_DIAG, CDTS_DEST_COM);
    p.desiredLuminance = readLe16(p.unitDiag + kDiagLuminanceOffset);
    if (p.desiredLuminance == 0) {
        // Asked again at the next check; the radio keys keep changing the volume meanwhile.
        G2_REPORT(REPORT_SDL, "", "Waiting for display controller");
        return;
    }
    p.brightnessIndex = comBrightnessIndexFor(p.brightness, p.desiredLuminance);
    p.manualBrightness = 1;
    sendBrightness(kPanelBrightnessA, kPanelBrightnessB);
}

void comApplyBrightness()
{
    ComPage& p = comPage();
    if (!p.manualBrightness || p.brightnessIndex == p.lastAppliedIndex) return;
    sendBrightness(kPanelBrightnessB, kPanelBrightnessA);
    p.lastAppliedIndex = p.brightnessIndex;
    char text[16];
    std::snprintf(text, sizeof text, "%d\r\n", static_cast<int>(p.brightness[p.brightnessIndex]));
    consolePrint(text);
}

void comHidePopup()
{
    ComPage& p = comPage();
    if (p.entry) gfxHideContext(p.entry);
}
