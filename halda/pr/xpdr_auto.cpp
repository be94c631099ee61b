// The transponder page's auto mode and trigger speed window (see xpdr_auto.h). State: the
// XpdrAuto record the page owns, on the page's thread.
#include "xpdr_auto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "key_codes.h"
#include "p_timers.h"
#include "xpdr.h"

namespace {

// The window's largest values by unit (knots, mph, km/h): the timers page's limits.
constexpr int16_t kTriggerMax[3] = {100, 115, 185};
// Unit marks of font 6: knots, mph, km/h.
constexpr uint8_t kUnitMark[3] = {47, 49, 48};

constexpr uint8_t kBackground = 3;
constexpr uint8_t kText = 7;
constexpr uint8_t kOutline = 11;
constexpr uint8_t kTitleFont = 2;

int16_t toInt16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// A sample above the threshold after one above: the tenth in a row and later ones confirm a rise.
void sampleAbove(XpdrAuto& a)
{
    if (!a.above) {
        a.count = 1;
        a.above = 1;
        return;
    }
    if (a.count > kXpdrAutoCountLimit) {
        if (a.autoState == 0) a.pending = 1;
        a.autoState = 1;
    } else {
        ++a.count;
    }
}

void sampleAtOrBelow(XpdrAuto& a)
{
    if (a.above) {
        a.count = 1;
        a.above = 0;
        return;
    }
    if (a.count > kXpdrAutoCountLimit) {
        if (a.autoState == 1) a.pending = 1;
        a.autoState = 0;
    } else {
        ++a.count;
    }
}

}  // namespace

void xpdrLoadAutoState(XpdrAuto& a)
{
    uint8_t flag = 0;
    a.autoFlag = XpdrLoadAuto(&flag) == 0 && flag == 1 ? 1 : 0;
    a.count = 0;
    a.above = 0;
    a.pending = 0;
    a.autoState = 0;
}

bool xpdrTriggerSpeedReport(XpdrAuto& a, int32_t tenths, uint8_t units)
{
    a.triggerSpeed = tenths;
    a.threshold = static_cast<float>(tenths) / 10.0f;
    a.reported = 1;
    // Not held to the knobs' limits: a speed stored beyond them (the settings file may hold one)
    // shows as the one the auto check compares with; only a knob turn holds it.
    int16_t shown = 0;
    if (!timersSpeedInUnit(toInt16(tenths), units, &shown)) return false;
    a.display = shown;
    return true;
}

XpdrAutoSelection xpdrAutoCheck(XpdrAuto& a, const GpsData& gps, bool fresh)
{
    const float speed = gps.groundSpeedKt;
    // A stale record, a speed that is not a number or a trigger speed not reported yet is no
    // sample: the counters stay.
    if (a.reported && fresh && gps.fixValid != 0 && std::isfinite(speed)) {
        if (speed > a.threshold) sampleAbove(a);
        else sampleAtOrBelow(a);
    }
    return xpdrAutoApply(a);
}

XpdrAutoSelection xpdrAutoApply(XpdrAuto& a)
{
    if (a.autoFlag != 1 || !a.pending) return XPDR_AUTO_NONE;
    a.pending = 0;
    return a.autoState == 1 ? XPDR_AUTO_ALT : XPDR_AUTO_STBY;
}

void xpdrToggleAuto(XpdrAuto& a)
{
    a.autoFlag = a.autoFlag == 1 ? 0 : 1;
    XpdrSaveAuto(a.autoFlag);
}

bool xpdrTriggerSpeedKnob(XpdrAuto& a, uint8_t key, uint8_t units)
{
    if (units > 2) return false;
    int32_t step = 0;
    switch (key) {
    case KEY_INNER_LEFT: step = -1; break;
    case KEY_INNER_RIGHT: step = 1; break;
    case KEY_INNER_LEFT_FAST:
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST: step = -10; break;
    case KEY_INNER_RIGHT_FAST:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: step = 10; break;
    default: return false;
    }
    a.display = static_cast<int16_t>(std::clamp<int32_t>(a.display + step, 0, kTriggerMax[units]));
    return true;
}

bool xpdrAcceptTriggerSpeed(XpdrAuto& a, uint8_t units)
{
    int16_t tenths = 0;
    if (!timersStoredSpeed(a.display, units, &tenths)) return false;
    a.triggerSpeed = tenths;
    a.threshold = static_cast<float>(tenths) / 10.0f;
    return true;
}

bool xpdrTriggerSpeedChanged(const XpdrAuto& a, uint8_t units)
{
    if (!a.reported) return false;
    int16_t shown = 0;
    return !timersSpeedInUnit(toInt16(a.triggerSpeed), units, &shown) || shown != a.display;
}

XpdrTriggerStyles xpdrInitTriggerStyles()
{
    XpdrTriggerStyles s{};
    s.title = TextStyle{8, kText, kTextCentreOnX | kTextFilledBox, 0, 0};
    s.unit = TextStyle{6, kText, kTextCentreOnX, 0, 0};
    s.pen = PenStyle{0, 2, kOutline, 0};
    s.h = gfxFontHeight(s.title);
    return s;
}

void xpdrDrawTriggerSpeed(DisplayContext* dc, const XpdrTriggerStyles& styles, const XpdrAuto& a, uint8_t units)
{
    if (!dc) return;
    const int32_t h = styles.h;
    gfxClearContext(dc, kBackground);
    gfxDrawRect(dc, 0, 0, 128, 68, styles.pen);
    // The two title lines in the narrowed font 2: font 8's "For Auto Mode" is wider than the window.
    TextStyle title{kTitleFont, kText, kTextCentreOnX | kTextNarrow, 0, 0};
    gfxDrawText(dc, 65, 4, "Trigger Speed", title);
    gfxDrawText(dc, 65, h + 5, "For Auto Mode", title);
    char value[8] = "---";   // no value until the timers page has told it
    if (a.reported) std::snprintf(value, sizeof value, "%03d", a.display);
    TextStyle boxed = styles.title;
    gfxDrawText(dc, 60, 2 * h + 6, value, boxed);
    if (units <= 2) {
        TextStyle unit = styles.unit;
        gfxDrawChar(dc, 77, 2 * h + 6, kUnitMark[units], unit);
    }
    gfxSwapBuffers(dc);
}
