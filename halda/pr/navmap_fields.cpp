// The map page's data fields in the radio boxes and the value renderers shared with the corner
// fields (see navmap_page.h). State: the page record of navmap_page.h, on the map page's thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "E2Prom.h"
#include "c_declar.h"
#include "ctx_ids.h"
#include "key_codes.h"
#include "navmap_page.h"

const DataFieldDef kDataFields[kMapDataFieldCount] = {
    {"ALT", nullptr, 0},       {"BRG", nullptr, 0},          {"Dest", "ETA", 0},       {"Dest", "ETE", 0},
    {"Dest FUEL", "REM", 1},   {"FUEL TO Dest", nullptr, 1}, {"DIST", nullptr, 0},     {"DIST TO Dest", nullptr, 1},
    {"DTK", nullptr, 0},       {"ETA", nullptr, 0},          {"ETE", nullptr, 0},      {"FUEL", "ENDUR", 0},
    {"FUEL FLOW", nullptr, 1}, {"FUEL FLOW R", nullptr, 1},  {"FUEL REM", nullptr, 1}, {"FUEL TO WPT", nullptr, 1},
    {"GPS", "ALT", 0},         {"GPS", "VS", 0},             {"GS", nullptr, 0},       {"HDG", nullptr, 0},
    {"MSA", nullptr, 0},       {"TAS", nullptr, 0},          {"TKE", nullptr, 0},      {"TRK", nullptr, 0},
    {"UTC", nullptr, 0},       {"WND", nullptr, 0},          {"XTE", nullptr, 0},
};

namespace {

constexpr uint8_t kWindowColour = 77;
constexpr int32_t kValueX = 98;
constexpr double kSmPerNm = 1.150779356061;
constexpr double kKmPerNm = 1.852;
// Slot 1..6: window and row centre.
constexpr int kSlotWindow[kMapDataSlots + 1] = {0, 0, 0, 1, 1, 1, 2};
constexpr int32_t kSlotRow[kMapDataSlots + 1] = {0, 13, 41, 12, 37, 62, 14};
constexpr int32_t kWindowContext[3] = {CTX_COM_INNER, CTX_VOR_INNER, CTX_XPDR_INNER};

TextStyle labelStyle() { return TextStyle{1, 47, 0, 0, 0}; }
TextStyle valueStyle() { return TextStyle{2, 7, kTextRightAlign, 0, 0}; }
TextStyle unitStyle() { return TextStyle{6, 7, kTextRightAlign, 0, 0}; }

bool validField(int32_t field) { return field >= 0 && field < kMapDataFieldCount; }
bool valueBelow(int32_t field) { return validField(field) && kDataFields[field].valueBelow != 0; }

void reportUnexpected(long value) { G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %ld\r\n", value); }

double toUserDistance(double nm, uint8_t units)
{
    return units == 1 ? nm * kSmPerNm : units == 2 ? nm * kKmPerNm : nm;
}

int32_t roundDegrees(double degrees)
{
    int32_t d = static_cast<int32_t>(degrees + 0.5) % 360;
    return d < 0 ? d + 360 : d;
}

bool trueReference(const SysModeData& s) { return s.manual_magvar == 0 && s.magvar == 0; }

void drawValue(DisplayContext* dc, int32_t x, int32_t y, const char* text)
{
    TextStyle v = valueStyle();
    gfxDrawText(dc, x, y, text, v);
}

void drawUnitGlyph(DisplayContext* dc, int32_t x, int32_t y, uint8_t glyph)
{
    TextStyle u = unitStyle();
    gfxDrawChar(dc, x - gfxCharWidth(glyph, u), y, glyph, u);
}

}  // namespace

void navmapSplitTime(int32_t t, int32_t* a, int32_t* b)
{
    if (t > 359940) {
        *a = 99;
        *b = 59;
    } else if (t < 3600) {
        *a = t / 60;
        *b = t % 60;
    } else {
        const int32_t h = (t + 30) / 3600;
        *a = h;
        *b = (t + 30 - 3600 * h) / 60;
    }
}

void navmapDistanceText(char* out, size_t size, float value, int32_t valid)
{
    if (!valid) {
        std::snprintf(out, size, "--.-");
        return;
    }
    float v = value > 9999.0f ? 9999.0f : value < -9999.0f ? -9999.0f : value;
    if (v > 99.9f || v < -99.9f) std::snprintf(out, size, "%d", static_cast<int>(v + 0.5f));
    else if (v > 9.99f || v < -9.99f) std::snprintf(out, size, "%2.1f", v);
    else std::snprintf(out, size, "%1.2f", v);
}

void navmapTimeText(char* out, size_t size, int32_t a, int32_t b, int32_t valid)
{
    if (!valid) std::snprintf(out, size, "--:--");
    else std::snprintf(out, size, "%02d:%02d", static_cast<int>(a), static_cast<int>(b));
}

void navmapFuelText(char* out, size_t size, float value, int32_t valid)
{
    if (!valid || !std::isfinite(value)) std::snprintf(out, size, "-----.-");
    else std::snprintf(out, size, "%5.1f", std::min(value, 99999.9f));
}

void navmapEnduranceSplit(int32_t hours, int32_t minutes, int32_t seconds, int32_t* a, int32_t* b)
{
    if (seconds >= 31) ++minutes;
    if (minutes >= 60) {
        minutes = 0;
        ++hours;
    }
    if (hours > 99) {
        hours = 99;
        minutes = 59;
    }
    *a = hours;
    *b = minutes;
}

int32_t navmapRoundVerticalSpeed(float value)
{
    const float sign = value < 0.0f ? -1.0f : 1.0f;
    return static_cast<int32_t>(value + 5.0f * sign) / 10 * 10;
}

void navmapTrackErrorText(char* out, size_t size, float degrees, int32_t valid, char* side)
{
    *side = 0;
    if (!valid) {
        std::snprintf(out, size, "---@");
    } else if (degrees > -0.5f && degrees < 0.5f) {
        std::snprintf(out, size, "0@");
    } else if (degrees >= 179.5f || degrees <= -179.5f) {
        std::snprintf(out, size, "180@");
    } else {
        *side = degrees < 0.0f ? 'L' : 'R';
        std::snprintf(out, size, "%3d@", static_cast<int>(std::fabs(degrees) + 0.5f));
    }
}

void navmapCrossTrackText(char* out, size_t size, float value, int32_t valid, uint8_t* arrow)
{
    *arrow = 0;
    if (!valid) {
        std::snprintf(out, size, "--.-");
        return;
    }
    if (value > 0.005f) *arrow = 130;
    else if (value < -0.005f) *arrow = 131;
    float v = std::fabs(value);
    if (v > 9999.0f) v = 9999.0f;
    if (v > 99.9f) std::snprintf(out, size, "%d", static_cast<int>(v + 0.5f));
    else if (v > 9.99f) std::snprintf(out, size, "%2.1f", v);
    else std::snprintf(out, size, "%1.2f", v);
}

void navmapSanitiseFields(int32_t fields[kMapSetups][kMapDataSlots])
{
    for (int m = 0; m < kMapSetups; ++m) {
        for (int s = 0; s < kMapDataSlots; ++s) {
            int32_t& f = fields[m][s];
            const bool ownRow = s == 1 || s == 4 || s == 5;   // slots 2, 5 and 6 keep their own row
            if (!validField(f) || (ownRow && valueBelow(f))) f = E2PromMapFieldDefault(m * kMapDataSlots + s);
        }
    }
}

void navmapInitDataFields()
{
    NavmapPage& p = navmapPage();
    int32_t flat[kMapDataFields] = {};
    MapLoadNavDataSettings(flat);
    std::memcpy(p.fields, flat, sizeof flat);
    navmapSanitiseFields(p.fields);
    p.slotCursor = 0;
}

void navmapDrawDataField(DisplayContext* dc, int32_t field, int32_t slot, int32_t selected)
{
    if (dc == nullptr || slot < 1 || slot > kMapDataSlots || !validField(field)) return;
    const NavmapPage& p = navmapPage();
    const DataFieldDef& def = kDataFields[field];
    TextStyle label = labelStyle();
    label.flags = selected ? kTextFilledBox : 0;
    const int32_t labelHalf = gfxFontHeight(label) / 2;
    TextStyle value = valueStyle();
    const int32_t valueHalf = gfxFontHeight(value) / 2;
    const int32_t row = kSlotRow[slot];
    char text[48];
    if (def.line2 == nullptr) {
        std::snprintf(text, sizeof text, "%s%s", def.line1, field == 12 && p.singleEngine == 0 ? " L" : "");
        gfxDrawText(dc, 2, row - labelHalf, text, label);
    } else {
        gfxDrawText(dc, 2, row - 2 * labelHalf, def.line1, label);
        gfxDrawText(dc, 2, row, def.line2, label);
    }
    int32_t valueRow = row;
    if (def.valueBelow && (slot == 1 || slot == 3 || slot == 4)) valueRow = kSlotRow[slot + 1];
    const int32_t y = valueRow - valueHalf;
    const uint8_t units = p.sysMode.distance_units;
    const bool fix = p.gps.fixValid != 0;
    const bool moving = fix && p.gps.groundSpeedKt > 5.4f;
    const NavInfoData& n = p.navInfo;
    const bool fresh = p.navInfoFresh != 0;
    int32_t a = 0, b = 0;
    switch (field) {
    case 0: {
        const bool ok = p.altitude.altitudeSource != ALT_SOURCE_NONE;
        const float alt = p.sysMode.altitude_units == 1 ? p.altitude.baroAltitudeM : p.altitude.baroAltitudeFt;
        if (ok) std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(alt)));
        else std::snprintf(text, sizeof text, "-----");
        drawUnitGlyph(dc, kValueX, y, 50);
        drawValue(dc, kValueX - 13, y, text);
        break;
    }
    case 16: {
        const float alt = p.sysMode.altitude_units == 1 ? p.gps.altitudeBM : p.gps.altitudeBFt;
        if (fix) std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(alt)));
        else std::snprintf(text, sizeof text, "-----");
        drawUnitGlyph(dc, kValueX, y, 50);
        drawValue(dc, kValueX - 13, y, text);
        break;
    }
    case 1:
    case 8:
    case 23: {
        bool ok = false;
        double tt = 0, tm = 0;
        bool trueRef = trueReference(p.sysMode);
        if (field == 1) {
            ok = fresh && n.bearingValid;
            tt = n.bearingTrue / 10.0;
            tm = n.bearingMagnetic / 10.0;
            trueRef = n.variationSource < 0;
        } else if (field == 8) {
            ok = fresh && n.desiredTrackValid;
            tt = n.desiredTrackTrue / 10.0;
            tm = n.desiredTrackMagnetic / 10.0;
        } else {
            ok = fix;
            tt = p.trackTrue;
            tm = p.trackMagnetic;
        }
        if (!ok) std::snprintf(text, sizeof text, "---@");
        else if (trueRef) std::snprintf(text, sizeof text, "%3d@T", static_cast<int>(roundDegrees(tt)));
        else std::snprintf(text, sizeof text, "%3d@", static_cast<int>(roundDegrees(tm)));
        drawValue(dc, kValueX, y, text);
        break;
    }
    case 2:
    case 3:
    case 9:
    case 10: {
        const bool dest = field == 2 || field == 3;
        const bool ok = moving && (dest ? fresh && n.destinationDistanceValid : n.distanceValid);
        if (field == 2) {
            a = n.destinationArrivalHour;
            b = n.destinationArrivalMinute;
        } else if (field == 9) {
            a = n.arrivalHour;
            b = n.arrivalMinute;
        } else {
            navmapSplitTime(dest ? n.destinationTimeToGo : n.timeToGo, &a, &b);
        }
        navmapTimeText(text, sizeof text, a, b, ok);
        drawValue(dc, kValueX, y, text);
        break;
    }
    case 6:
    case 7: {
        const bool ok = fresh && (field == 6 ? n.distanceValid : n.destinationDistanceValid);
        const double nm = field == 6 ? n.distance : n.destinationDistance;
        navmapDistanceText(text, sizeof text, static_cast<float>(toUserDistance(nm, units)), ok);
        drawUnitGlyph(dc, kValueX, y, static_cast<uint8_t>(44 + (units <= 2 ? units : 0)));
        drawValue(dc, kValueX - 12, y, text);
        break;
    }
    case 17: {
        const float vs = p.sysMode.altitude_units == 1 ? p.gps.verticalSpeedMpm : p.gps.verticalSpeedFpm;
        drawUnitGlyph(dc, kValueX, y, p.sysMode.altitude_units == 1 ? 53 : 54);
        if (fix) std::snprintf(text, sizeof text, "%d", static_cast<int>(navmapRoundVerticalSpeed(vs)));
        else std::snprintf(text, sizeof text, "----");
        drawValue(dc, kValueX - 18, y, text);
        break;
    }
    case 18:
    case 21: {
        const bool gs = field == 18;
        const bool ok = gs ? moving : p.navData.trueAirspeedValid != 0;
        float v = 0;
        if (gs) v = units == 1 ? p.gps.groundSpeedMph : units == 2 ? p.gps.groundSpeedKmh : p.gps.groundSpeedKt;
        else v = units == 1 ? p.navData.trueAirspeedMph : units == 2 ? p.navData.trueAirspeedKmh : p.navData.trueAirspeedKt;
        if (v > 999.0f) v = 999.0f;
        if (ok) std::snprintf(text, sizeof text, "%3.0f", v);
        else std::snprintf(text, sizeof text, "---");
        drawUnitGlyph(dc, kValueX, y, units == 1 ? 49 : units == 2 ? 48 : 47);
        drawValue(dc, kValueX - (units == 1 ? 15 : 13), y, text);
        break;
    }
    case 19: {
        const NavData& d = p.navData;
        const bool ok = d.magneticHeadingValid && d.trueHeadingValid;
        if (!fix) {
            if (!d.magneticHeadingValid) std::snprintf(text, sizeof text, "---@");
            else std::snprintf(text, sizeof text, "%d@", static_cast<int>(roundDegrees(d.magneticHeading)));
        } else if (!ok) {
            std::snprintf(text, sizeof text, "---@");
        } else if (trueReference(p.sysMode)) {
            std::snprintf(text, sizeof text, "%3d@T", static_cast<int>(roundDegrees(d.trueHeading)));
        } else {
            std::snprintf(text, sizeof text, "%3d@", static_cast<int>(roundDegrees(d.magneticHeading)));
        }
        drawValue(dc, kValueX, y, text);
        break;
    }
    case 22: {
        const bool ok = fix && fresh && n.desiredTrackValid;
        const double track = (p.trackLatch || p.navData.trueHeadingValid) ? p.trackTrue : 0.0;
        double error = track - n.desiredTrackTrue / 10.0;
        if (error > 180.0) error -= 360.0;
        else if (error < -180.0) error += 360.0;
        char side = 0;
        navmapTrackErrorText(text, sizeof text, static_cast<float>(error), ok, &side);
        if (side != 0) {
            const char s[2] = {side, '\0'};
            TextStyle u{1, 7, kTextRightAlign, 0, 0};
            gfxDrawText(dc, kValueX, y + 6, s, u);
            drawValue(dc, kValueX - 8, y, text);
        } else {
            drawValue(dc, kValueX, y, text);
        }
        break;
    }
    case 24:
        if (fix) std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.gps.hour, p.gps.minute, p.gps.second);
        else std::snprintf(text, sizeof text, "--:--:--");
        drawValue(dc, kValueX, y, text);
        break;
    case 25: {
        const NavData& d = p.navData;
        const float w = units == 1 ? d.windSpeedMph : units == 2 ? d.windSpeedKmh : d.windSpeedKt;
        if (d.windSpeedValid) std::snprintf(text, sizeof text, "%3.0f", w > 999.0f ? 999.0f : w);
        else std::snprintf(text, sizeof text, "---");
        drawUnitGlyph(dc, kValueX, y, units == 1 ? 49 : units == 2 ? 48 : 47);
        drawValue(dc, kValueX - 13, y, text);
        break;
    }
    case 26: {
        uint8_t arrow = 0;
        navmapCrossTrackText(text, sizeof text, static_cast<float>(toUserDistance(n.crossTrack, units)),
                             fresh && n.crossTrackValid, &arrow);
        int32_t x = kValueX;
        TextStyle u = unitStyle();
        if (arrow == 130) {
            gfxDrawChar(dc, x - gfxCharWidth(130, u), y + 2, 130, u);
            x -= 18;
        } else if (arrow == 131) {
            gfxDrawChar(dc, 46, y + 2, 131, u);
        }
        drawUnitGlyph(dc, x, y, static_cast<uint8_t>(44 + (units <= 2 ? units : 0)));
        drawValue(dc, x - 12, y, text);
        break;
    }
    case 4:
    case 5:
    case 14:
    case 15: {
        const FuelData& fuel = p.fuel;
        // The record is packed: the chosen row is copied out rather than pointed into.
        float values[kFuelUnitCount];
        std::memcpy(values,
                    field == 4 ? static_cast<const void*>(&fuel.atDestination) : field == 5 ? static_cast<const void*>(&fuel.toDestination)
                                 : field == 14 ? static_cast<const void*>(&fuel.remaining) : static_cast<const void*>(&fuel.toNext),
                    sizeof values);
        const int32_t valid = field == 4 ? fuel.atDestinationValid : field == 5 ? fuel.toDestinationValid
                                                                   : field == 14 ? fuel.remainingValid : fuel.toNextValid;
        bool ok = valid != 0 && p.fuelFresh != 0;
        if (field == 4 || field == 5) ok = ok && moving;
        else if (field == 15) ok = ok && p.gps.groundSpeedKt > 5.4f;
        const uint8_t unit = p.sysMode.fuel_units < kFuelUnitCount ? p.sysMode.fuel_units : 0;
        if (p.sysMode.fuel_units >= kFuelUnitCount) reportUnexpected(p.sysMode.fuel_units);
        navmapFuelText(text, sizeof text, values[unit], ok);
        static constexpr const char* kUnits[kFuelUnitCount] = {"usg", "img", "L", "lbs", "kg"};
        static constexpr int32_t kUnitWidths[kFuelUnitCount] = {26, 25, 8, 21, 17};
        TextStyle u{1, 7, kTextRightAlign, 0, 0};
        gfxDrawText(dc, kValueX, y + 6, kUnits[unit], u);
        drawValue(dc, kValueX - kUnitWidths[unit], y, text);
        break;
    }
    case 11: {
        const FuelData& fuel = p.fuel;
        navmapEnduranceSplit(fuel.enduranceHours, fuel.enduranceMinutes, 0, &a, &b);
        navmapTimeText(text, sizeof text, a, b, fuel.enduranceValid != 0 && p.fuelFresh != 0);
        drawValue(dc, kValueX, y, text);
        break;
    }
    case 20: {
        const bool metres = p.sysMode.altitude_units == 1;
        const float alt = metres ? p.gridAltitudeM : p.gridAltitudeFt;
        if (p.gridFresh && p.gridAltitudeValid) std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(alt)));
        else std::snprintf(text, sizeof text, "-----");
        if (metres) {
            TextStyle u{1, 7, kTextRightAlign, 0, 0};
            gfxDrawText(dc, kValueX, y, "m", u);
        } else {
            drawUnitGlyph(dc, kValueX, y, 50);
        }
        drawValue(dc, kValueX - 13, y, text);
        break;
    }
    default:
        // Fuel flow: no air-data record with fuel flows is published on this unit.
        std::snprintf(text, sizeof text, "----.-");
        drawValue(dc, kValueX, y, text);
        break;
    }
}

void navmapDrawDataFields()
{
    NavmapPage& p = navmapPage();
    const uint8_t m = p.mapIndex >= 1 && p.mapIndex <= kMapSetups ? p.mapIndex : 1;
    const int32_t* f = p.fields[m - 1];
    auto window = [&](int w, std::initializer_list<int> slots) {
        DisplayContext* dc = gfxGetContext(kWindowContext[w]);
        gfxClearContext(dc, kWindowColour);
        for (int s : slots) navmapDrawDataField(dc, f[s - 1], s, p.slotCursor == s);
        gfxSwapBuffers(dc);
    };
    if (MapStateNavData(navmapState()) == 1) {
        p.singleEngine = 1;   // no air-data record with a right-engine flow is published here
        if (valueBelow(f[0])) window(0, {1});
        else window(0, {1, 2});
        if (valueBelow(f[2])) window(1, {3, 5});
        else if (valueBelow(f[3])) window(1, {3, 4});
        else window(1, {3, 4, 5});
        window(2, {6});
    } else if (!p.xpdrStrip) {
        window(2, {6});
    }
}

void navmapShowDataFields(int32_t window)
{
    const bool map1 = navmapPage().mapIndex == 1;
    for (int w = 0; w < 3; ++w) {
        if (window != 3 && window != w) continue;
        if (map1 && w < 2) continue;
        gfxShowContext(gfxGetContext(kWindowContext[w]));
    }
}

void navmapHideDataFields(int32_t window)
{
    for (int w = 0; w < 3; ++w) {
        if (window == 3 || window == w) gfxHideContext(gfxGetContext(kWindowContext[w]));
    }
}

void navmapDataFieldsOnSwitch(uint8_t oldMap, uint8_t newMap)
{
    NavmapPage& p = navmapPage();
    if (oldMap < 1 || oldMap > kMapSetups || newMap < 1 || newMap > kMapSetups) return;
    const uint32_t oldNav = MapStateNavData(p.displayState[oldMap - 1]);
    const uint32_t newNav = MapStateNavData(p.displayState[newMap - 1]);
    if (oldNav == newNav) {
        if (newNav == 1 || !p.xpdrStrip) navmapDrawDataFields();
    } else if (newNav == 1) {
        navmapShowDataFields(newMap == 1 ? 2 : 3);
        navmapDrawDataFields();
    } else {
        navmapEndFieldSelect();
        if (!p.xpdrStrip) {
            navmapHideDataFields(0);
            navmapHideDataFields(1);
        } else {
            navmapHideDataFields(3);
        }
    }
}

void navmapFieldSelectKey()
{
    NavmapPage& p = navmapPage();
    const uint8_t m = p.mapIndex >= 1 && p.mapIndex <= kMapSetups ? p.mapIndex : 1;
    int32_t* f = p.fields[m - 1];
    const bool cycleSlots = m != 1 && (MapStateNavData(navmapState()) == 1 || p.xpdrStrip);
    uint8_t& c = p.slotCursor;
    if (c < 1 || c > kMapDataSlots) return;
    auto ownRow = [](int slot) { return slot == 2 || slot == 5 || slot == 6; };
    switch (p.lastKey) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (cycleSlots) {
            if (c > 2 && valueBelow(f[c - 3])) c = static_cast<uint8_t>(c - 1);
            c = c == 1 ? 6 : static_cast<uint8_t>(c - 1);
        }
        break;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        if (cycleSlots) {
            if (valueBelow(f[c - 1])) c = static_cast<uint8_t>(c + 1);
            c = c >= 6 ? 1 : static_cast<uint8_t>(c + 1);
        }
        break;
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: {
        int32_t& v = f[c - 1];
        do v = (v + kMapDataFieldCount - 1) % kMapDataFieldCount;
        while (ownRow(c) && valueBelow(v));
        break;
    }
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST: {
        int32_t& v = f[c - 1];
        if (ownRow(c)) {
            do v = (v + 1) % kMapDataFieldCount;
            while (valueBelow(v));
        } else {
            if (v == 12 && p.singleEngine) v = 13;
            v = (v + 1) % kMapDataFieldCount;
        }
        break;
    }
    default: reportUnexpected(p.lastKey); return;
    }
    navmapDrawDataFields();
}

void navmapEndFieldSelect()
{
    NavmapPage& p = navmapPage();
    p.slotCursor = 0;
    uint32_t& s = navmapState();
    s &= ~(3u << kMapStateSelDataShift);
    int32_t flat[kMapDataFields];
    std::memcpy(flat, p.fields, sizeof flat);
    MapSaveNavDataSettings(flat);
}
