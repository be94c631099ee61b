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
#include "numutil.h"

// A field number indexes this table directly, so the rows must stay in the order of MapDataField,
// and saved settings hold the same numbers. The last member marks a label so long that its value
// is drawn on the next slot's row; that slot is then covered, so the drawing and the cursor both
// skip it.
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
// Right edge of the value column, in window pixels; the renderers place the unit here and the
// value to its left.
constexpr int32_t kValueX = 98;
// Slot 1..6: window and row centre.
constexpr int kSlotWindow[kMapDataSlots + 1] = {0, 0, 0, 1, 1, 1, 2};
// Slots count from 1, so entry 0 is a filler. Slots 1 and 2 share the first window, 3 to 5 the
// second, and 6 has the third to itself. navmapFuelValueRow finds a slot by its row, so no two
// slots may have the same number here.
constexpr int32_t kSlotRow[kMapDataSlots + 1] = {0, 13, 41, 12, 37, 62, 14};
// The index is the window number that navmapShowDataFields and navmapHideDataFields take; they
// read 3 as all three windows.
constexpr int32_t kWindowContext[3] = {CTX_COM_INNER, CTX_VOR_INNER, CTX_XPDR_INNER};
// Unit glyphs of font 6.
constexpr uint8_t kGlyphNm = 44;   // 45 sm, 46 km follow
constexpr uint8_t kGlyphKt = 47;
constexpr uint8_t kGlyphKmh = 48;
constexpr uint8_t kGlyphMph = 49;
constexpr uint8_t kGlyphFeet = 50;
constexpr uint8_t kGlyphMetresPerMinute = 53;
constexpr uint8_t kGlyphFeetPerMinute = 54;
// navmapCrossTrackText writes 130 and 131 as plain numbers, and navmapFmtCrossTrack compares them
// with these two constants, so a change must be made in both places.
constexpr uint8_t kGlyphCrossTrackRight = 130;
constexpr uint8_t kGlyphCrossTrackLeft = 131;

TextStyle labelStyle() { return TextStyle{1, 47, 0, 0, 0}; }
TextStyle valueStyle() { return TextStyle{2, 7, kTextRightAlign, 0, 0}; }
TextStyle unitStyle() { return TextStyle{6, 7, kTextRightAlign, 0, 0}; }
TextStyle unitTextStyle() { return TextStyle{1, 7, kTextRightAlign, 0, 0}; }

bool validField(int32_t field) { return field >= 0 && field < kMapDataFieldCount; }
// The range check comes first, so a field number outside the table reads as "not below" and never
// indexes past the end.
bool valueBelow(int32_t field) { return validField(field) && kDataFields[field].valueBelow != 0; }

void reportUnexpected(long value) { G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %ld\r\n", value); }

void drawText(DisplayContext* dc, int32_t x, int32_t y, const char* text, const TextStyle& style)
{
    // The copy keeps the caller's const style unchanged, since one style often serves several
    // draws.
    TextStyle v = style;
    gfxDrawText(dc, x, y, text, v);
}

void drawUnitGlyph(DisplayContext* dc, int32_t x, int32_t y, uint8_t glyph)
{
    // The glyph's own width is taken off x, so units of different widths end at the same right
    // edge.
    TextStyle u = unitStyle();
    gfxDrawChar(dc, x - gfxCharWidth(glyph, u), y, glyph, u);
}

// The value of the distance unit: 0 nm, 1 sm, 2 km (another value reads as nm).
uint8_t distanceUnit() { return navmapPage().sysMode.distance_units <= 2 ? navmapPage().sysMode.distance_units : 0; }

// The fuel unit (0-4); another value is reported and reads as the first.
uint8_t fuelUnit()
{
    const uint8_t unit = navmapPage().sysMode.fuel_units;
    // The result indexes the value, text and width arrays of the fuel renderers, so it has to stay
    // below kFuelUnitCount.
    if (unit < kFuelUnitCount) return unit;
    reportUnexpected(unit);
    return 0;
}

}  // namespace

// Splits seconds into the two numbers of a time readout: minutes and seconds below an hour, hours
// and minutes from there on. 3599 gives 59:59 and 3600 gives 01:00.
void navmapSplitTime(int32_t t, int32_t* a, int32_t* b)
{
    // 359940 s is 99 h 59 min, the largest time two digits on each side can show; anything longer
    // stays at 99:59.
    if (t > 359940) {
        *a = 99;
        *b = 59;
    } else if (t < 3600) {
        *a = t / 60;
        *b = t % 60;
    } else {
        // Half a minute is added before the hours are taken, so that rounding up carries into
        // them: 7190 s becomes 7220, which is 2 h and 0 min, where rounding the minutes alone
        // would give 1:60.
        const int32_t h = (t + 30) / 3600;
        *a = h;
        *b = (t + 30 - 3600 * h) / 60;
    }
}

// Gives fewer decimals as the value grows, so the text keeps to about four characters: 5.25, 52.5,
// 525.
void navmapDistanceText(char* out, size_t size, float value, int32_t valid)
{
    if (!valid) {
        std::snprintf(out, size, "--.-");
        return;
    }
    // The limit also keeps the cast to int below within range.
    float v = value > 9999.0f ? 9999.0f : value < -9999.0f ? -9999.0f : value;
    // The limits lie just under 100 and 10 so that rounding can't widen the text: 99.94 goes to
    // the whole-number branch and reads 100, and 9.996 goes to the one-decimal branch and reads
    // 10.0, not 10.00.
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
    // The cap keeps the text to the seven characters of the dashes. NaN and infinity are turned
    // into dashes before std::min sees them.
    if (!valid || !std::isfinite(value)) std::snprintf(out, size, "-----.-");
    else std::snprintf(out, size, "%5.1f", std::min(value, 99999.9f));
}

void navmapFuelFlowText(char* out, size_t size, float value, int32_t valid)
{
    if (!valid || !std::isfinite(value)) std::snprintf(out, size, "----.-");
    else std::snprintf(out, size, "%4.1f", value);
}

void navmapEnduranceSplit(int32_t hours, int32_t minutes, int32_t seconds, int32_t* a, int32_t* b)
{
    // 30 seconds still round down and 31 round up, so 1:59:31 becomes 2:00. The carry sets the
    // minutes to 0, so the caller must pass at most 59 of them.
    if (seconds >= 31) ++minutes;
    if (minutes >= 60) {
        minutes = 0;
        ++hours;
    }
    // Tested after the carry, because 99:59:31 only becomes 100 hours there; it then shows 99:59.
    if (hours > 99) {
        hours = 99;
        minutes = 59;
    }
    *a = hours;
    *b = minutes;
}

// Rounds to the nearest ten, halves away from zero. The 5 takes the sign of the value because the
// integer division drops digits towards zero: 746 becomes 751 and then 750, and -746 becomes -751
// and then -750.
int32_t navmapRoundVerticalSpeed(float value)
{
    const double sign = value < 0.0f ? -1.0 : 1.0;
    return TruncToInt32(value + 5.0 * sign) / 10 * 10;
}

// The result is always 0 to 359, so north reads 0 and never 360.
int32_t navmapRoundDegrees(double degrees)
{
    // The remainder is taken after rounding: 359.6 rounds to 360 and becomes 0. For -1.2 floor
    // gives -1, the remainder keeps the sign, and the next line turns it into 359.
    const int32_t d = TruncToInt32(std::floor(degrees + 0.5)) % 360;
    return d < 0 ? d + 360 : d;
}

// Both settings must be 0 for true north; any other pair means magnetic. The compass band, the
// track readout and the track fields all ask here, which keeps them on the same reference.
bool navmapTrueReference(const SysModeData& s) { return s.manual_magvar == 0 && s.magvar == 0; }

void navmapTrackErrorText(char* out, size_t size, float degrees, int32_t valid, char* side)
{
    *side = 0;
    // NaN would fail the comparisons below and reach the cast to int, which is undefined for it.
    if (!valid || std::isnan(degrees)) {
        std::snprintf(out, size, "---@");
    } else if (degrees > -0.5f && degrees < 0.5f) {
        // An error that rounds to zero has no side, so *side stays 0 and the renderer draws no
        // letter.
        std::snprintf(out, size, "0@");
    } else if (degrees >= 179.5f || degrees <= -179.5f) {
        // Straight behind is as far to the left as to the right, so no side is given here either.
        std::snprintf(out, size, "180@");
    } else {
        *side = degrees < 0.0f ? 'L' : 'R';
        // The sign has gone into the letter, so only the size is printed: -12.6 gives 'L' and 13.
        // The two branches above leave 1 to 179 for this one.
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
    // Below 0.005 the text rounds to 0.00, and an arrow beside a zero would mislead. The sign has
    // to be read here, before fabs drops it.
    if (value > 0.005f) *arrow = 130;
    else if (value < -0.005f) *arrow = 131;
    float v = std::fabs(value);
    if (v > 9999.0f) v = 9999.0f;
    if (v > 99.9f) std::snprintf(out, size, "%d", static_cast<int>(v + 0.5f));
    else if (v > 9.99f) std::snprintf(out, size, "%2.1f", v);
    else std::snprintf(out, size, "%1.2f", v);
}

// Makes stored choices fit to draw: afterwards the slots with no spare row below them hold no
// field that needs one, provided the defaults keep that rule, as they are not checked again.
void navmapSanitiseFields(int32_t fields[kMapSetups][kMapDataSlots])
{
    for (int m = 0; m < kMapSetups; ++m) {
        for (int s = 0; s < kMapDataSlots; ++s) {
            int32_t& f = fields[m][s];
            const bool ownRow = s == 1 || s == 4 || s == 5;   // slots 2, 5 and 6 keep their own row
            // Defaults are numbered straight through the setups, six slots at a time: the third
            // slot of the second setup is 1 * 6 + 2 = 8.
            if (!validField(f) || (ownRow && valueBelow(f))) f = E2PromMapFieldDefault(m * kMapDataSlots + s);
        }
    }
}

void navmapInitDataFields()
{
    NavmapPage& p = navmapPage();
    int32_t flat[kMapDataFields] = {};
    MapLoadNavDataSettings(flat);
    // The store knows one flat list, the page a row per setup. The copy takes the size of the flat
    // list, so kMapDataFields must equal kMapSetups times kMapDataSlots.
    std::memcpy(p.fields, flat, sizeof flat);
    // Must run before the first drawing, as the stored numbers are taken over unchecked by the
    // copy above.
    navmapSanitiseFields(p.fields);
    p.slotCursor = 0;
}

// ---- value renderers ---------------------------------------------------------------------------

void navmapFmtDistance(float nm, float sm, float km, DisplayContext* dc, int32_t x, int32_t y,
                       const TextStyle& style, int32_t valid)
{
    const uint8_t unit = distanceUnit();
    char text[kMapValueTextSize];
    navmapDistanceText(text, sizeof text, unit == 1 ? sm : unit == 2 ? km : nm, valid);
    // Relies on the nm, sm and km glyphs being consecutive and on distanceUnit returning at most
    // 2; a 3 would draw the knots glyph.
    drawUnitGlyph(dc, x, y, static_cast<uint8_t>(kGlyphNm + unit));
    drawText(dc, x - 12, y, text, style);
}

void navmapFmtAltitude(float ft, float m, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                       int32_t valid)
{
    // Only 1 selects metres; any other setting reads as feet.
    const bool metres = navmapPage().sysMode.altitude_units == 1;
    char text[kMapValueTextSize];
    if (valid) std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(metres ? m : ft)));
    else std::snprintf(text, sizeof text, "-----");
    if (metres) drawText(dc, x, y, "m", unitTextStyle());
    else drawUnitGlyph(dc, x, y, kGlyphFeet);
    drawText(dc, x - 13, y, text, style);
}

void navmapFmtSpeed(float kt, float mph, float kmh, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                    int32_t valid)
{
    const uint8_t unit = navmapPage().sysMode.distance_units;
    float v = unit == 1 ? mph : unit == 2 ? kmh : kt;
    if (v > 999.0f) v = 999.0f;
    char text[kMapValueTextSize];
    if (valid) std::snprintf(text, sizeof text, "%3.0f", v);
    else std::snprintf(text, sizeof text, "---");
    drawUnitGlyph(dc, x, y, unit == 1 ? kGlyphMph : unit == 2 ? kGlyphKmh : kGlyphKt);
    // The mph unit gets two more pixels of room than the others.
    drawText(dc, x - (unit == 1 ? 15 : 13), y, text, style);
}

void navmapFmtTrack(double trueDeg, double magneticDeg, DisplayContext* dc, int32_t x, int32_t y,
                    const TextStyle& style, int32_t valid)
{
    // navmapFmtBearing looks only at the sign of its reference, so -1 asks for true and 0 for
    // magnetic.
    navmapFmtBearing(trueDeg, magneticDeg, navmapTrueReference(navmapPage().sysMode) ? -1 : 0, dc, x, y, style, valid);
}

// A negative reference prints the true bearing with a T after it, any other the magnetic one
// without. Rounding is left to navmapRoundDegrees, so 359.7 prints as 0.
void navmapFmtBearing(double trueDeg, double magneticDeg, int32_t reference, DisplayContext* dc, int32_t x, int32_t y,
                      const TextStyle& style, int32_t valid)
{
    char text[kMapValueTextSize];
    if (!valid) std::snprintf(text, sizeof text, "---@");
    else if (reference < 0) std::snprintf(text, sizeof text, "%3d@T", static_cast<int>(navmapRoundDegrees(trueDeg)));
    else std::snprintf(text, sizeof text, "%3d@", static_cast<int>(navmapRoundDegrees(magneticDeg)));
    drawText(dc, x, y, text, style);
}

namespace {

// The unit texts of a fuel quantity or flow in the five fuel units, and their widths.
struct FuelUnitTexts {
    // Both arrays are indexed by the fuel unit. The width is how far the value moves left to clear
    // the unit's text, so a changed text needs a new width.
    const char* text[kFuelUnitCount];
    int32_t width[kFuelUnitCount];
};
constexpr FuelUnitTexts kFuelUnits{{"usg", "img", "L", "lbs", "kg"}, {26, 25, 8, 21, 17}};
constexpr FuelUnitTexts kFuelFlowUnits{{"gph", "gph", "lph", "pph", "kph"}, {27, 27, 22, 27, 26}};

// The value in the page's fuel unit, `format`ted, with the unit's text below it at the right.
void drawFuelValue(const float values[kFuelUnitCount], void (*format)(char*, size_t, float, int32_t),
                   const FuelUnitTexts& units, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                   int32_t valid)
{
    const uint8_t unit = fuelUnit();
    char text[kMapValueTextSize];
    // The caller passes the amount in all five units and one is picked; nothing is converted here.
    format(text, sizeof text, values[unit], valid);
    drawText(dc, x, y + 6, units.text[unit], unitTextStyle());
    drawText(dc, x - units.width[unit], y, text, style);
}

}  // namespace

void navmapFmtFuel(const float values[kFuelUnitCount], DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                   int32_t valid)
{
    drawFuelValue(values, navmapFuelText, kFuelUnits, dc, x, y, style, valid);
}

void navmapFmtFuelFlow(const float values[kFuelUnitCount], DisplayContext* dc, int32_t x, int32_t y,
                       const TextStyle& style, int32_t valid)
{
    drawFuelValue(values, navmapFuelFlowText, kFuelFlowUnits, dc, x, y, style, valid);
}

void navmapFmtTime(int32_t a, int32_t b, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                   int32_t valid)
{
    char text[kMapValueTextSize];
    navmapTimeText(text, sizeof text, a, b, valid);
    drawText(dc, x, y, text, style);
}

void navmapFmtTrackError(float degrees, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                         int32_t valid)
{
    char text[kMapValueTextSize];
    char side = 0;
    navmapTrackErrorText(text, sizeof text, degrees, valid, &side);
    if (side == 0) {
        drawText(dc, x, y, text, style);
        return;
    }
    // The letter needs a terminator of its own because the drawing call takes a string.
    const char letter[2] = {side, '\0'};
    drawText(dc, x, y + 6, letter, unitTextStyle());
    drawText(dc, x - 8, y, text, style);
}

void navmapFmtCrossTrack(float nm, float sm, float km, DisplayContext* dc, int32_t x, int32_t y,
                         const TextStyle& style, int32_t valid)
{
    const uint8_t unit = distanceUnit();
    char text[kMapValueTextSize];
    uint8_t arrow = 0;
    navmapCrossTrackText(text, sizeof text, unit == 1 ? sm : unit == 2 ? km : nm, valid, &arrow);
    // The steering arrows are symbol-font glyphs: gfxDrawGlyph finds them there (gfxDrawChar
    // looks only in the style's own font, which has none of them).
    TextStyle u = unitStyle();
    if (arrow == kGlyphCrossTrackRight) {
        // Right of the course: the arrow at the right edge, the value moved left of it.
        gfxDrawGlyph(dc, x - gfxCharWidth(arrow, u), y + 2, arrow, u, 0);
        // Moving x shifts the unit and the value together: with x at 98 the arrow ends at 98, the
        // unit at 80 and the value at 68.
        x -= 18;
    } else if (arrow == kGlyphCrossTrackLeft) {
        // The left arrow has a fixed column and doesn't follow x, so the value and unit keep their
        // usual place. This suits the data-field windows, where x is 98.
        gfxDrawGlyph(dc, 46, y + 2, arrow, u, 0);
    }
    drawUnitGlyph(dc, x, y, static_cast<uint8_t>(kGlyphNm + unit));
    drawText(dc, x - 12, y, text, style);
}

int32_t navmapFuelValueRow(int32_t row)
{
    // Slots 1, 3 and 4 have a row below them in their window; 2, 5 and 6 keep their own.
    for (int slot : {1, 3, 4}) {
        // In the first window 13 leads to 41; in the second 12 leads to 37 and 37 to 62. A row not
        // matched here comes back unchanged.
        if (row == kSlotRow[slot]) return kSlotRow[slot + 1];
    }
    return row;
}

void navmapApplySingleEngine()
{
    NavmapPage& p = navmapPage();
    const int32_t single = p.airDataRightFlowValid == 0 ? 1 : 0;
    // This runs at each drawing of the full set of fields, so the setting is written only when it
    // changes.
    if (single != p.singleEngine) {
        p.singleEngine = single;
        MapSaveSingleEngine(single);   // a failed write is reported there
    }
    if (single == 1) {
        const uint8_t m = p.mapIndex >= 1 && p.mapIndex <= kMapSetups ? p.mapIndex : 1;
        // With one engine the right-hand flow has no meaning, so the current setup's slots that
        // show it turn to the plain flow. Other setups follow when they are drawn. Nothing turns
        // the field back if a right flow appears later.
        for (int32_t& field : p.fields[m - 1]) {
            if (field == MAP_FIELD_FUEL_FLOW_R) field = MAP_FIELD_FUEL_FLOW;
        }
    }
}

// ---- the data fields ----------------------------------------------------------------------------

void navmapDrawDataField(DisplayContext* dc, int32_t field, int32_t slot, int32_t selected)
{
    // Slots are 1 to 6 here, while the arrays of chosen fields count from 0.
    if (dc == nullptr || slot < 1 || slot > kMapDataSlots || !validField(field)) return;
    const NavmapPage& p = navmapPage();
    const DataFieldDef& def = kDataFields[field];
    TextStyle label = labelStyle();
    label.flags = selected ? kTextFilledBox : 0;
    const int32_t labelHalf = gfxFontHeight(label) / 2;
    const TextStyle value = valueStyle();
    const int32_t valueHalf = gfxFontHeight(value) / 2;
    const int32_t row = kSlotRow[slot];
    char text[kMapValueTextSize];
    if (def.line2 == nullptr) {
        // The plain flow field stands for the left engine when there are two, so its label becomes
        // "FUEL FLOW L".
        const bool leftEngine = field == MAP_FIELD_FUEL_FLOW && p.singleEngine == 0;
        std::snprintf(text, sizeof text, "%s%s", def.line1, leftEngine ? " L" : "");
        gfxDrawText(dc, 2, row - labelHalf, text, label);
    } else {
        gfxDrawText(dc, 2, row - 2 * labelHalf, def.line1, label);
        gfxDrawText(dc, 2, row, def.line2, label);
    }
    // A long label pushes the value down: in slot 3 the label stays at row 12 and the value goes
    // to row 37, which is slot 4's. navmapDrawDataFields leaves that slot out.
    const int32_t valueRow = def.valueBelow ? navmapFuelValueRow(row) : row;
    const int32_t y = valueRow - valueHalf;
    const int32_t x = kValueX;
    const bool fix = p.gps.fixValid != 0;
    // Times and fuel forecasts divide by speed in effect, so they show dashes until the aircraft
    // has a fix and moves faster than kMapMovingKt.
    const bool moving = fix && p.gps.groundSpeedKt > kMapMovingKt;
    const NavInfoData& n = p.navInfo;
    const bool fresh = p.navInfoFresh != 0;
    const FuelData& fuel = p.fuel;
    const bool fuelFresh = p.fuelFresh != 0;
    float fuelValues[kFuelUnitCount] = {};
    int32_t a = 0, b = 0;
    switch (static_cast<MapDataField>(field)) {
    case MAP_FIELD_ALT:
        navmapFmtAltitude(p.altitude.baroAltitudeFt, p.altitude.baroAltitudeM, dc, x, y, value,
                          p.altitude.altitudeSource != ALT_SOURCE_NONE);
        break;
    case MAP_FIELD_GPS_ALT: navmapFmtAltitude(p.gps.altitudeBFt, p.gps.altitudeBM, dc, x, y, value, fix); break;
    case MAP_FIELD_MSA:
        navmapFmtAltitude(p.gridAltitudeFt, p.gridAltitudeM, dc, x, y, value, p.gridFresh && p.gridAltitudeValid);
        break;
    case MAP_FIELD_BRG:
        // The navigation record holds angles in tenths of a degree: 1234 is 123.4.
        navmapFmtBearing(n.bearingTrue / 10.0, n.bearingMagnetic / 10.0, n.variationSource, dc, x, y, value,
                         fresh && n.bearingValid);
        break;
    case MAP_FIELD_DTK:
        navmapFmtTrack(n.desiredTrackTrue / 10.0, n.desiredTrackMagnetic / 10.0, dc, x, y, value,
                       fresh && n.desiredTrackValid);
        break;
    case MAP_FIELD_TRK: navmapFmtTrack(p.trackTrue, p.trackMagnetic, dc, x, y, value, fix); break;
    case MAP_FIELD_DEST_ETA:
        navmapFmtTime(n.destinationArrivalHour, n.destinationArrivalMinute, dc, x, y, value,
                      moving && fresh && n.destinationDistanceValid);
        break;
    case MAP_FIELD_DEST_ETE:
        navmapSplitTime(n.destinationTimeToGo, &a, &b);
        navmapFmtTime(a, b, dc, x, y, value, moving && fresh && n.destinationDistanceValid);
        break;
    case MAP_FIELD_ETA: navmapFmtTime(n.arrivalHour, n.arrivalMinute, dc, x, y, value, moving && n.distanceValid); break;
    case MAP_FIELD_ETE:
        navmapSplitTime(n.timeToGo, &a, &b);
        navmapFmtTime(a, b, dc, x, y, value, moving && n.distanceValid);
        break;
    case MAP_FIELD_DIST:
    case MAP_FIELD_DIST_TO_DEST: {
        const bool toDest = field == MAP_FIELD_DIST_TO_DEST;
        // The record has the distance in nautical miles alone, so the other two units are worked
        // out here; speeds arrive in all three.
        const double nm = toDest ? n.destinationDistance : n.distance;
        navmapFmtDistance(static_cast<float>(nm), static_cast<float>(nm * kMapSmPerNm), static_cast<float>(nm * kMapKmPerNm),
                          dc, x, y, value, fresh && (toDest ? n.destinationDistanceValid : n.distanceValid));
        break;
    }
    case MAP_FIELD_GPS_VS: {
        // The vertical speed follows the altitude unit, not the distance unit.
        const bool metres = p.sysMode.altitude_units == 1;
        const float vs = metres ? p.gps.verticalSpeedMpm : p.gps.verticalSpeedFpm;
        drawUnitGlyph(dc, x, y, metres ? kGlyphMetresPerMinute : kGlyphFeetPerMinute);
        if (fix) std::snprintf(text, sizeof text, "%d", static_cast<int>(navmapRoundVerticalSpeed(vs)));
        else std::snprintf(text, sizeof text, "----");
        drawText(dc, x - 18, y, text, value);
        break;
    }
    case MAP_FIELD_GS:
        navmapFmtSpeed(p.gps.groundSpeedKt, p.gps.groundSpeedMph, p.gps.groundSpeedKmh, dc, x, y, value, moving);
        break;
    case MAP_FIELD_TAS:
        navmapFmtSpeed(p.navData.trueAirspeedKt, p.navData.trueAirspeedMph, p.navData.trueAirspeedKmh, dc, x, y, value,
                       p.navData.trueAirspeedValid != 0);
        break;
    case MAP_FIELD_WND:
        navmapFmtSpeed(p.navData.windSpeedKt, p.navData.windSpeedMph, p.navData.windSpeedKmh, dc, x, y, value,
                       p.navData.windSpeedValid != 0);
        break;
    case MAP_FIELD_HDG: {
        const NavData& d = p.navData;
        if (fix) {
            navmapFmtTrack(d.trueHeading, d.magneticHeading, dc, x, y, value,
                           d.magneticHeadingValid && d.trueHeadingValid);
            break;
        }
        // Without a fix the magnetic heading alone, as "%d@".
        if (!d.magneticHeadingValid) std::snprintf(text, sizeof text, "---@");
        else std::snprintf(text, sizeof text, "%d@", static_cast<int>(navmapRoundDegrees(d.magneticHeading)));
        drawText(dc, x, y, text, value);
        break;
    }
    case MAP_FIELD_TKE: {
        const double track = (p.trackLatch || p.navData.trueHeadingValid) ? p.trackTrue : 0.0;
        double error = track - n.desiredTrackTrue / 10.0;
        // Brings the difference to the shorter way round: track 350 and desired 10 give 340, which
        // becomes -20 and shows 20 with L. One step of 360 is enough as long as both angles lie
        // within 0 to 360.
        if (error > 180.0) error -= 360.0;
        else if (error < -180.0) error += 360.0;
        navmapFmtTrackError(static_cast<float>(error), dc, x, y, value, fix && fresh && n.desiredTrackValid);
        break;
    }
    case MAP_FIELD_UTC:
        if (fix) std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.gps.hour, p.gps.minute, p.gps.second);
        else std::snprintf(text, sizeof text, "--:--:--");
        drawText(dc, x, y, text, value);
        break;
    case MAP_FIELD_XTE: {
        const double nm = n.crossTrack;
        navmapFmtCrossTrack(static_cast<float>(nm), static_cast<float>(nm * kMapSmPerNm), static_cast<float>(nm * kMapKmPerNm),
                            dc, x, y, value, fresh && n.crossTrackValid);
        break;
    }
    case MAP_FIELD_DEST_FUEL_REM:
        // Copies kFuelUnitCount floats starting at this member, so the fuel record must keep the
        // five units next to each other and in the order of the fuel unit setting. The same holds
        // for the three cases below.
        std::memcpy(fuelValues, static_cast<const void*>(&fuel.atDestination), sizeof fuelValues);
        navmapFmtFuel(fuelValues, dc, x, y, value, fuel.atDestinationValid != 0 && fuelFresh && moving);
        break;
    case MAP_FIELD_FUEL_TO_DEST:
        std::memcpy(fuelValues, static_cast<const void*>(&fuel.toDestination), sizeof fuelValues);
        navmapFmtFuel(fuelValues, dc, x, y, value, fuel.toDestinationValid != 0 && fuelFresh && moving);
        break;
    case MAP_FIELD_FUEL_REM:
        std::memcpy(fuelValues, static_cast<const void*>(&fuel.remaining), sizeof fuelValues);
        navmapFmtFuel(fuelValues, dc, x, y, value, fuel.remainingValid != 0 && fuelFresh);
        break;
    case MAP_FIELD_FUEL_TO_WPT:
        std::memcpy(fuelValues, static_cast<const void*>(&fuel.toNext), sizeof fuelValues);
        navmapFmtFuel(fuelValues, dc, x, y, value,
                      fuel.toNextValid != 0 && fuelFresh && p.gps.groundSpeedKt > kMapMovingKt);
        break;
    case MAP_FIELD_FUEL_ENDUR:
        // The seconds are passed as 0, so the minutes are never rounded up here.
        navmapEnduranceSplit(fuel.enduranceHours, fuel.enduranceMinutes, 0, &a, &b);
        navmapFmtTime(a, b, dc, x, y, value, fuel.enduranceValid != 0 && fuelFresh);
        break;
    case MAP_FIELD_FUEL_FLOW:
    case MAP_FIELD_FUEL_FLOW_R:
        // The flows come from the air-data record, which nothing publishes on this unit.
        navmapFmtFuelFlow(fuelValues, dc, x, y, value, 0);
        break;
    }
}

void navmapDrawDataFields()
{
    NavmapPage& p = navmapPage();
    const uint8_t m = p.mapIndex >= 1 && p.mapIndex <= kMapSetups ? p.mapIndex : 1;
    const int32_t* f = p.fields[m - 1];
    // Clears, draws and then swaps, so a window appears complete with its new contents. The
    // cursor's slot gets the filled label.
    auto window = [&](int w, std::initializer_list<int> slots) {
        DisplayContext* dc = gfxGetContext(kWindowContext[w]);
        gfxClearContext(dc, kWindowColour);
        for (int s : slots) navmapDrawDataField(dc, f[s - 1], s, p.slotCursor == s);
        gfxSwapBuffers(dc);
    };
    if (MapStateNavData(navmapState()) == 1) {
        // Comes before the layout is chosen; f points into the page record, so the replaced fields
        // are seen below.
        navmapApplySingleEngine();
        if (valueBelow(f[0])) window(0, {1});
        else window(0, {1, 2});
        // Slot 3 with its value below takes slot 4's row, leaving 3 and 5; otherwise slot 4 may
        // take the row of 5 in the same way.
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
        // Map 1 has no fields in the first two windows, so a request for them is passed over.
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

// Show and draw go by the page's mapIndex, not by newMap, so the caller must have set it already;
// otherwise a switch away from map 1 would leave the first two windows hidden.
void navmapDataFieldsOnSwitch(uint8_t oldMap, uint8_t newMap)
{
    NavmapPage& p = navmapPage();
    if (oldMap < 1 || oldMap > kMapSetups || newMap < 1 || newMap > kMapSetups) return;
    const uint32_t oldNav = MapStateNavData(p.displayState[oldMap - 1]);
    const uint32_t newNav = MapStateNavData(p.displayState[newMap - 1]);
    if (oldNav == newNav) {
        // The windows stay as they are, but the new setup may have other fields in them, so they
        // are drawn again.
        if (newNav == 1 || !p.xpdrStrip) navmapDrawDataFields();
    } else if (newNav == 1) {
        navmapShowDataFields(newMap == 1 ? 2 : 3);
        navmapDrawDataFields();
    } else {
        navmapEndFieldSelect();
        // Without the transponder strip the third window keeps showing slot 6 even with the data
        // fields off, so only the other two are hidden.
        if (!p.xpdrStrip) {
            navmapHideDataFields(0);
            navmapHideDataFields(1);
        } else {
            navmapHideDataFields(3);
        }
    }
}

// The outer knob moves the cursor between slots and the inner knob changes the field in the slot.
// Changes live in the page record until navmapEndFieldSelect saves them.
void navmapFieldSelectKey()
{
    NavmapPage& p = navmapPage();
    const uint8_t m = p.mapIndex >= 1 && p.mapIndex <= kMapSetups ? p.mapIndex : 1;
    int32_t* f = p.fields[m - 1];
    const bool cycleSlots = m != 1 && (MapStateNavData(navmapState()) == 1 || p.xpdrStrip);
    uint8_t& c = p.slotCursor;
    // Cursor 0 means no selection is running, and f[c - 1] would lie before the array.
    if (c < 1 || c > kMapDataSlots) return;
    auto ownRow = [](int slot) { return slot == 2 || slot == 5 || slot == 6; };
    switch (p.lastKey) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (cycleSlots) {
            // If the slot two back has its value below, the slot in between is covered and is
            // stepped over: from 5, with a long label in slot 3, c goes to 4 and then to 3.
            if (c > 2 && valueBelow(f[c - 3])) c = static_cast<uint8_t>(c - 1);
            c = c == 1 ? 6 : static_cast<uint8_t>(c - 1);
        }
        break;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        if (cycleSlots) {
            // The same step to the right: from 3 with its value below, c goes to 4 and then to 5.
            // Slot 6 can't hold such a field, so c doesn't pass 6 here.
            if (valueBelow(f[c - 1])) c = static_cast<uint8_t>(c + 1);
            c = c >= 6 ? 1 : static_cast<uint8_t>(c + 1);
        }
        break;
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: {
        int32_t& v = f[c - 1];
        // Adding the count less one steps back without going negative: 0 becomes 26. Slots that
        // keep their own row go on past fields with the value below, so 16 steps to 11.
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
            // Without this jump the knob would stick: 12 would step to 13, the next full drawing
            // would turn 13 back into 12, and 14 could not be reached.
            if (v == MAP_FIELD_FUEL_FLOW && p.singleEngine) v = MAP_FIELD_FUEL_FLOW_R;   // 13 is skipped
            v = (v + 1) % kMapDataFieldCount;
        }
        break;
    }
    default: reportUnexpected(p.lastKey); return;
    }
    navmapDrawDataFields();
}

// Ends the selection and stores the fields of all setups, whether or not one was changed. It
// doesn't draw, so the highlight goes when the slot is next drawn.
void navmapEndFieldSelect()
{
    NavmapPage& p = navmapPage();
    p.slotCursor = 0;
    uint32_t& s = navmapState();
    // Clears the two selection bits and leaves the rest of the map state alone.
    s &= ~(3u << kMapStateSelDataShift);
    int32_t flat[kMapDataFields];
    std::memcpy(flat, p.fields, sizeof flat);
    MapSaveNavDataSettings(flat);
}
