// The VOR/ILS page's pictures (see vor_page.h): the VOR box in the left column (active and
// standby frequency, distance to the tuned station, identifier or radial) and the NAV level bar in
// the radio entry box. Runs on the vor process's thread.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "cdts.h"
#include "db_near.h"
#include "g2_proc.h"
#include "numutil.h"
#include "radio_area.h"
#include "vor_page.h"

namespace {

constexpr uint8_t kBoxFrameColour = 77;
constexpr uint8_t kFaultColour = 31;
constexpr int32_t kStandbyY = 50;
constexpr int32_t kActiveY = 3;

// One half of a frequency: the MHz part with its point in font 4 (large), the kHz digits in font 3.
void vorDrawFreqText(DisplayContext* dc, int32_t x, int32_t y, const char* text, int32_t large, uint8_t colour,
                     int32_t flags)
{
    TextStyle s{static_cast<uint8_t>(large ? 4 : 3), colour, flags, 0, 0};
    gfxDrawText(dc, x, y, text, s);
}

void drawFreqHalves(DisplayContext* dc, int32_t y, uint32_t hz, uint8_t colour, int32_t flags)
{
    char mhz[8], khz[4];
    NavMsgSplitFreq(hz, mhz, sizeof mhz, khz, sizeof khz);
    vorDrawFreqText(dc, 18, y, mhz, 1, colour, flags);
    vorDrawFreqText(dc, 62, y, khz, 0, colour, flags);
}

void drawSymbol(DisplayContext* dc, int32_t x, int32_t y, char symbol, uint8_t colour)
{
    const char text[2] = {symbol, '\0'};
    TextStyle s{6, colour, 0, 0, 0};
    gfxDrawText(dc, x, y, text, s);
}

// The receiver's report adopted at a refresh: frequencies when current, monitor and audio mode
// from the last report held.
void adoptReport()
{
    VorPage& p = vorPage();
    p.receiverFresh = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR);
    if (p.receiverFresh) {
        p.activeHz = p.radio.activeHz;
        p.standbyHz = p.radio.standbyHz;
    }
    p.activeIsVor = NavMsgIsVor(p.activeHz);
    p.standbyIsVor = NavMsgIsVor(p.standbyHz);
    p.monitor = p.radio.monitor != 0 ? 1 : 0;
    switch (p.radio.audioMode) {
    case 1: p.audioMode = 1; break;
    case 2:
    case 3: p.audioMode = 2; break;
    default:
        if (!p.monitor) {
            p.audioMode = 2;
            NavMsgSendMode(2);
        }
        break;
    }
}

// The monitored standby's radial, in place of the identifier or the active radial.
void vorDrawStandbyRadial(DisplayContext* dc)
{
    const VorPage& p = vorPage();
    char text[8] = "---";
    if (p.radio.standbyRadialValid) NavMsgFormatRadial(p.radio.standbyRadial, text, sizeof text);
    TextStyle s{2, 39, 0, 0, 0};
    gfxDrawText(dc, 67, 30, text, s);
    drawSymbol(dc, 54, 31, '4', 39);
}

// The distance to the tuned station and its unit symbol; false for a distance unit the page does
// not know (reported, nothing more drawn).
bool drawDistance(DisplayContext* dc)
{
    VorPage& p = vorPage();
    char ident[4] = {};
    std::memcpy(ident, p.radio.ident, 4);
    const int32_t tenths = DbTunedStationRange(p.activeHz / 10000u, ident, p.radio.identValid, 0);
    int32_t shown = 0;
    char unit[2] = {};
    if (!vorDistanceInUnits(tenths, p.sysMode.distance_units, &shown, unit)) {
        g2pReportUnexpectedAnswer(vorProc.pid, p.sysMode.distance_units);
        return false;
    }
    TextStyle s{2, 7, 0, 0, 0};
    char text[16];
    int32_t width = 0;
    if (tenths < 0 || (!p.receiverFresh && !p.simulated)) {
        gfxDrawText(dc, 3, 28, "--.-", s);
        width = gfxTextWidth("--.-", s);
    } else {
        NavMsgFormatTenths(shown, text, sizeof text);
        gfxDrawText(dc, 3, 30, text, s);
        width = gfxTextWidth(text, s);
    }
    drawSymbol(dc, 3 + width, 29, unit[0], 7);
    return true;
}

// The reported identifier while it is valid and current, else "vor" or "loc".
void drawIdent(DisplayContext* dc)
{
    const VorPage& p = vorPage();
    TextStyle id{5, 7, kTextRightAlign, 0, 0};
    if (p.radio.identValid && p.receiverFresh) {
        char shownIdent[8];
        copyBoundedText(shownIdent, sizeof shownIdent, p.radio.ident, sizeof p.radio.ident);
        gfxDrawText(dc, 97, 30, shownIdent, id);
    } else {
        gfxDrawText(dc, 95, 29, p.activeIsVor ? "vor" : "loc", id);
    }
}

// A VOR active: the distance, then the monitored standby's radial, the radial to or from the
// station, or the identifier.
void vorDrawVorInfo(DisplayContext* dc)
{
    const VorPage& p = vorPage();
    if (!drawDistance(dc)) return;
    if (p.monitor) {
        vorDrawStandbyRadial(dc);
        return;
    }
    if (p.radialDisplay == 0) {
        drawIdent(dc);
        return;
    }
    drawSymbol(dc, 54, 31, p.radialDisplay == 1 ? '3' : '4', 7);
    char radial[8] = "---";
    if (p.radio.activeRadialValid && p.receiverFresh) {
        const uint16_t r = p.radialDisplay == 1 ? vorReciprocalRadial(p.radio.activeRadial) : p.radio.activeRadial;
        NavMsgFormatRadial(r, radial, sizeof radial);
    }
    TextStyle s{2, 7, 0, 0, 0};
    gfxDrawText(dc, 67, 29, radial, s);
}

// A localizer active: the distance, then the monitored standby's radial or the identifier.
void vorDrawLocInfo(DisplayContext* dc)
{
    if (!drawDistance(dc)) return;
    if (vorPage().monitor) vorDrawStandbyRadial(dc);
    else drawIdent(dc);
}

}  // namespace

uint16_t vorReciprocalRadial(uint16_t tenths)
{
    return static_cast<uint16_t>(tenths <= 1800 ? tenths + 1800 : tenths - 1800);
}

bool vorDistanceInUnits(int32_t tenthsNm, uint8_t units, int32_t* out, char* symbol)
{
    switch (units) {
    case 0:
        *out = tenthsNm;
        *symbol = ',';
        return true;
    case 1:
        *out = TruncToInt32(tenthsNm * 1.150779356061);
        *symbol = '-';
        return true;
    case 2:
        *out = TruncToInt32(tenthsNm * 1.852);
        *symbol = '.';
        return true;
    default: return false;
    }
}

void vorDrawMain(int32_t refresh)
{
    VorPage& p = vorPage();
    DisplayContext* dc = p.box;
    if (!dc || !dc->draw) return;   // no video memory (before the display starts)
    gfxDrawFrame(dc, p.focus, kBoxFrameColour);
    if (refresh && !p.simulated) adoptReport();
    p.activeIsVor = NavMsgIsVor(p.activeHz);
    p.standbyIsVor = NavMsgIsVor(p.standbyHz);

    const PenStyle pen{0, 1, 3, 0};
    if (p.monitor) {
        gfxDrawLine(dc, 2, 48, 50, 48, pen);
        gfxDrawLine(dc, 50, 28, 96, 28, pen);
        gfxDrawLine(dc, 50, 48, 50, 28, pen);
        drawSymbol(dc, 3, 50, '\x25', 11);
    } else {
        gfxDrawLine(dc, 2, 48, 96, 48, pen);
        drawSymbol(dc, 3, 50, '\x22', 47);
    }
    drawSymbol(dc, 3, 3, '\x21', 47);

    const bool usable = p.receiverFresh || p.simulated;
    uint8_t standbyColour = kFaultColour;
    int32_t standbyFlags = 0;
    if (usable) {
        const bool inverse = p.focus && !p.windowShown;
        standbyColour = inverse ? 7 : 39;
        standbyFlags = inverse ? kTextFilledBox : 0;
    }
    drawFreqHalves(dc, kStandbyY, p.standbyHz, standbyColour, standbyFlags);
    drawFreqHalves(dc, kActiveY, p.activeHz, usable ? 7 : kFaultColour, 0);
    if (p.activeIsVor) vorDrawVorInfo(dc);
    else vorDrawLocInfo(dc);
    gfxSwapBuffers(dc);
}

void vorDrawLevelBar() { radioDrawLevelPopup(vorPage().entry, "VOR", radioPopupBarWidth(vorPage().navLevel)); }

void vorDrawWindowBox(int32_t x, int32_t y, int32_t width, int32_t height)
{
    DisplayContext* dc = vorPage().main;
    if (!dc || !dc->draw) return;
    radioDrawWindowBox(dc, x, y, width, height);
}
