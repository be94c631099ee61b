// The configuration editor of the system setup page (see p_sys.h): the table of configuration
// rows, the load of the system mode record into them, the save of every edit back into the record
// (settings item 50, shared item 12), the knobs and the drawing of CNFG. Runs on the sys thread.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "bounded_text.h"
#include "cdts.h"
#include "altimeter.h"
#include "E2Prom.h"
#include "e2_ids.h"
#include "fp_navif.h"
#include "gfx.h"
#include "gfxicons.h"
#include "key_codes.h"
#include "msg.h"
#include "numutil.h"
#include "sys_int.h"
#include "ui.h"

namespace {

// Pounds per US gallon by fuel type; US gallons to imperial gallons and litres; pounds to kg.
constexpr double kFuelDensity[] = {5.8, 6.71, 6.5};
constexpr double kImperialPerUsGallon = 0.8326738;
constexpr double kLitresPerUsGallon = 3.785411784;
constexpr double kKilogramsPerPound = 0.45359237;

// A setting is kept in inHg as a float, so a whole hPa set elsewhere (the message page's box) comes
// back up to 1.3e-4 hPa short and the integer display would cut it to the hPa below. Half a
// thousandth of a hPa brings it back and moves no setting in hundredths of an inch across a
// whole hPa: none lies closer than 1.1e-3 hPa below one.
constexpr double kHpaCutAllowance = 5e-4;

// The source number with which the altitude record says that this unit's own setting is in use.
// With any other source the baro row is read-only.
constexpr int32_t kOwnBaroSource = 4;
constexpr int32_t kBrightAuto = 0;
constexpr int32_t kMagvarManual = 0;
constexpr int32_t kPanelFullLevel = 13000;

// Indexed by the ship row's option, so the order must match that row's options in kRows, although
// the texts differ.
constexpr const char* kShipIcons[] = {"SING", "TWIN", "JET", "HELI"};

// A setting in inHg as the baro row's value in hPa.
float hpaOf(double inches) { return static_cast<float>(inches * kHpaPerInHg + kHpaCutAllowance); }

// The fixed part of one row, which sysSetUpRows copies into the live row. An option's position in
// the list is the number saved in the system mode record, so reordering options would change the
// meaning of stored settings. Note that 0 is ON for the message tone but OFF for the airspace
// alerts.
struct RowSpec {
    int32_t index;
    const char* label;
    int32_t kind;
    std::initializer_list<const char*> options;
    const char* units;
    float minimum, maximum, step;
    // 1 shows the value cut to a whole number, 0 shows it with two decimals.
    int16_t integer;
};

// The table of the configuration rows; derived settings (units of rows 0, 3, 8, 9, editability)
// are set by sysRefreshRows.
const RowSpec kRows[] = {
    {SYS_ROW_BARO, "Baro Correct.", SYS_ROW_NUMBER, {}, "in ", kAltimeterLowestInHg, kAltimeterHighestInHg, 0.01f, 0},
    {SYS_ROW_PRESSURE, "Pressure", SYS_ROW_LIST, {"inch", "mB"}, "", 0, 0, 0, 0},
    {SYS_ROW_MAGVAR_MODE, "Mag Var", SYS_ROW_LIST, {"MANUAL", "AUTO"}, "", 0, 0, 0, 0},
    {SYS_ROW_MAGVAR, "Currently", SYS_ROW_NUMBER, {}, "& W", -90, 90, 1, 1},
    {SYS_ROW_DISTANCE, "Distance", SYS_ROW_LIST, {"NM", "SM", "KM"}, "", 0, 0, 0, 0},
    {SYS_ROW_ALTITUDE, "Altitude", SYS_ROW_LIST, {"FEET", "METERS"}, "", 0, 0, 0, 0},
    {SYS_ROW_FUEL_TYPE, "Fuel Type", SYS_ROW_LIST, {"AVGAS", "Jet A", "JP4"}, "", 0, 0, 0, 0},
    {SYS_ROW_FUEL_UNITS, "Fuel Units", SYS_ROW_LIST, {"USG", "IMG", "L", "LBS", "KG"}, "", 0, 0, 0, 0},
    {SYS_ROW_FUEL_FULL, "Fuel Full", SYS_ROW_NUMBER, {}, "USG", 0, 99999, 1, 1},
    {SYS_ROW_FUEL_RESERVE, "Fuel Reserve", SYS_ROW_NUMBER, {}, "USG", 0, 99999, 1, 1},
    {SYS_ROW_FUEL_LOW, "Fuel Low Msg", SYS_ROW_NUMBER, {}, "min", 0, 59, 1, 1},
    {SYS_ROW_BRIGHTNESS, "Brightness", SYS_ROW_LIST, {"AUTO", "MANUAL"}, "", 0, 0, 0, 0},
    {SYS_ROW_MIN_BRIGHT, "Min Bright", SYS_ROW_NUMBER, {}, "FL", 0.2f, 130.0f, 0.1f, 0},
    {SYS_ROW_MSG_TONE, "Msg Tone", SYS_ROW_LIST, {"ON", "OFF"}, "", 0, 0, 0, 0},
    {SYS_ROW_AIRSPACE, "Airspace Alrts", SYS_ROW_LIST, {"OFF", "ON"}, "", 0, 0, 0, 0},
    {SYS_ROW_OWNER, "Owner - Press ENT to edit", SYS_ROW_ACTION, {}, "", 0, 0, 0, 0},
    {SYS_ROW_SHIP, "Ship Icon", SYS_ROW_LIST, {"SINGLE", "TWIN", "JET", "HELI"}, "", 0, 0, 0, 0},
    {SYS_ROW_SQUAWK1, "VFR Squawk", SYS_ROW_NUMBER, {}, "", 0, 7, 1, 1},
    {SYS_ROW_SQUAWK2, "VFR Squawk2", SYS_ROW_NUMBER, {}, "", 0, 7, 1, 1},
    {SYS_ROW_SQUAWK3, "VFR Squawk3", SYS_ROW_NUMBER, {}, "", 0, 7, 1, 1},
    {SYS_ROW_SQUAWK4, "VFR Squawk4", SYS_ROW_NUMBER, {}, "", 0, 7, 1, 1},
};
// Checks the number of rows only. Their order in the table is free, since each is stored by its
// index.
static_assert(std::size(kRows) == kSysLastRow + 1);

SysConfigRow& row(int32_t n) { return g_sys.rows[n]; }

int32_t option(int32_t n) { return row(n).option; }

void setUnits(int32_t n, const char* units) { copyBoundedText(row(n).units, kSysTextSize, units); }

// The factor of the fuel rows' current type and unit; 0 (reported) when either is outside.
double rowFuelFactor(Pid self)
{
    const double f = sysFuelFactor(static_cast<uint8_t>(option(SYS_ROW_FUEL_TYPE)),
                                   static_cast<uint8_t>(option(SYS_ROW_FUEL_UNITS)));
    if (f <= 0.0) g2pReportUnexpectedAnswer(self, option(SYS_ROW_FUEL_UNITS));
    return f;
}

// The panel takes hundredths. The added half rounds, because values stepped in tenths are not
// exact as floats: 0.7 is held as 0.69999999 and would otherwise be cut to 69 instead of 70.
void panelBrightness(float minBright)
{
    uiPanelCommand(PANEL_LEVEL_A, TruncToInt32(static_cast<double>(minBright) * 100.0 + 0.5), 0);
    uiPanelCommand(PANEL_LEVEL_B, kPanelFullLevel, 0);
}

// A number outside the table loads nothing.
void loadShipIcon(uint8_t ship)
{
    if (ship < std::size(kShipIcons)) gfxLoadShipIcon(kShipIcons[ship]);
}

// The list options and values of the rows that are copied straight from the record.
void recordIntoRows(const SysModeData& m)
{
    // The setting is copied in inHg whatever the pressure unit, and the two fuel quantities are
    // not filled at all. sysRefreshRows must follow to convert the one and compute the others.
    row(SYS_ROW_BARO).value = m.baro;
    row(SYS_ROW_PRESSURE).option = m.pressure_units;
    row(SYS_ROW_MAGVAR_MODE).option = m.manual_magvar;
    row(SYS_ROW_MAGVAR).value = m.magvar;
    row(SYS_ROW_DISTANCE).option = m.distance_units;
    row(SYS_ROW_ALTITUDE).option = m.altitude_units;
    row(SYS_ROW_FUEL_TYPE).option = m.fuel_type;
    row(SYS_ROW_FUEL_UNITS).option = m.fuel_units;
    row(SYS_ROW_FUEL_LOW).value = m.fuel_low;
    row(SYS_ROW_BRIGHTNESS).option = m.brightness;
    row(SYS_ROW_MIN_BRIGHT).value = m.min_bright;
    row(SYS_ROW_MSG_TONE).option = m.msg_tone;
    row(SYS_ROW_AIRSPACE).option = m.fd_enable_airspacealerts;
    row(SYS_ROW_SHIP).option = m.ship_icon;
    int32_t digits[4];
    sysSquawkDigits(m.vfr_squawk, digits);
    // The four digit rows must have consecutive indexes, here and in rowsIntoPlainFields.
    for (int32_t i = 0; i < 4; ++i) row(SYS_ROW_SQUAWK1 + i).value = static_cast<float>(digits[i]);
}

// Save and apply, step 4: the plain fields.
void rowsIntoPlainFields(SysModeData& m)
{
    // This overwrites the record's old pressure unit, so a caller that needs to compare the old
    // unit with the new one must do so before the call.
    m.pressure_units = static_cast<uint8_t>(option(SYS_ROW_PRESSURE));
    m.manual_magvar = static_cast<uint8_t>(option(SYS_ROW_MAGVAR_MODE));
    m.distance_units = static_cast<uint8_t>(option(SYS_ROW_DISTANCE));
    m.altitude_units = static_cast<uint8_t>(option(SYS_ROW_ALTITUDE));
    m.fuel_low = TruncToInt16(row(SYS_ROW_FUEL_LOW).value);
    m.msg_tone = static_cast<uint8_t>(option(SYS_ROW_MSG_TONE));
    m.fd_enable_airspacealerts = static_cast<int16_t>(option(SYS_ROW_AIRSPACE));
    int32_t code = 0;
    // Each digit is three bits: 1, 2, 0, 0 becomes 640, which is octal 1200. The mask limits a
    // digit to 0-7, so the largest code is 4095 and fits the 16-bit field. sysSquawkDigits is the
    // inverse.
    for (int32_t i = 0; i < 4; ++i) code = code * 8 + (TruncToInt32(row(SYS_ROW_SQUAWK1 + i).value) & 7);
    m.vfr_squawk = static_cast<int16_t>(code);
}

// Save and apply, step 6: fuel type and unit, then the quantities in US gallons. A quantity row
// that still shows what the record holds leaves the record's value as it is, so switching units
// back and forth never wears the stored gallons down by rounding.
void rowsIntoFuel(Pid self, SysModeData& m)
{
    m.fuel_type = static_cast<uint8_t>(option(SYS_ROW_FUEL_TYPE));
    m.fuel_units = static_cast<uint8_t>(option(SYS_ROW_FUEL_UNITS));
    const double factor = rowFuelFactor(self);
    // Type and unit are already stored at this point, but without a factor the gallons are left
    // alone: there is nothing to divide by.
    if (factor <= 0.0) return;
    // The record is packed: its floats are read and written by value.
    const auto fromRow = [factor](int32_t n, float stored) {
        const float shown = row(n).value;
        // The exact comparison works because sysRefreshRows fills the row with the same product
        // and the same cast. For 50 gallons in litres the row holds about 189.27, and unedited it
        // gives back exactly 50; edited to 190 it is stored as about 50.19. The row must therefore
        // have been refreshed since the unit last changed.
        if (shown == static_cast<float>(static_cast<double>(stored) * factor)) return stored;
        return static_cast<float>(static_cast<double>(shown) / factor);
    };
    m.fuel_full = fromRow(SYS_ROW_FUEL_FULL, m.fuel_full);
    m.fuel_reserve = fromRow(SYS_ROW_FUEL_RESERVE, m.fuel_reserve);
}

// Save and apply, step 7.
void rowsIntoBrightness(SysModeData& m)
{
    // The old mode is compared before it is overwritten, so the panel is commanded only on a real
    // change to AUTO. The minimum sent here is still the old one; an edited minimum follows below.
    if (m.brightness != option(SYS_ROW_BRIGHTNESS)) {
        m.brightness = static_cast<uint8_t>(option(SYS_ROW_BRIGHTNESS));
        if (m.brightness == kBrightAuto) panelBrightness(m.min_bright);
    }
    // The minimum applies to automatic brightness alone, so in MANUAL the row is locked and the
    // cursor passes over it.
    row(SYS_ROW_MIN_BRIGHT).editable = m.brightness == kBrightAuto;
    if (m.min_bright != row(SYS_ROW_MIN_BRIGHT).value) {
        m.min_bright = row(SYS_ROW_MIN_BRIGHT).value;
        if (m.brightness == kBrightAuto)
            uiPanelCommand(PANEL_LEVEL_A, TruncToInt32(static_cast<double>(m.min_bright) * 100.0 + 0.5), 0);
    }
}

void postMagvar(uint8_t action, const char* line1)
{
    postPilotMessage(MSG_MANUAL_MAGVAR, g_sys.magvarAlert, action, line1, "", "");
}

void refreshBaroRow()
{
    SysConfigRow& r = row(SYS_ROW_BARO);
    AltitudeData& alt = g_sys.altitude;
    // Each refresh sets the row's value again from the record or the altitude data. An edit lasts
    // only because sysCnfgKnob saves it straight after changeValue.
    const bool fetched = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_SYS) != 0;
    if (fetched) {
        // The unit's own setting continues from the last external one.
        if (alt.baroSource == kOwnBaroSource && g_sys.previousBaroSource >= 0 &&
            g_sys.previousBaroSource != kOwnBaroSource && g_sys.previousBaroSetting >= kAltimeterLowestInHg &&
            g_sys.previousBaroSetting <= kAltimeterHighestInHg)
            g_sysMode.baro = g_sys.previousBaroSetting;
        // Remembered only after the test above; stored earlier, the previous source would equal
        // the current one and the change would never be seen.
        g_sys.previousBaroSource = alt.baroSource;
        g_sys.previousBaroSetting = alt.altimeterSetting;
    }
    if (sysAltitudeOwnSetting()) {
        r.value = g_sysMode.baro;
        r.editable = 1;
    } else {
        r.value = alt.altimeterSetting;
        r.editable = 0;
    }
    if (option(SYS_ROW_PRESSURE) == 0) {
        setUnits(SYS_ROW_BARO, "in ");
        r.integer = 0;
        r.minimum = kAltimeterLowestInHg;
        r.maximum = kAltimeterHighestInHg;
        r.step = 0.01f;
    } else {
        // Up to here the value is in inHg in both cases. Now it becomes hPa, about 1013.2 for
        // 29.92, and the limits and step change with it, since changeValue works in the unit
        // shown.
        r.value = hpaOf(r.value);
        setUnits(SYS_ROW_BARO, "mB");
        r.integer = 1;
        r.minimum = static_cast<float>(kAltimeterLowestHpa);
        r.maximum = static_cast<float>(kAltimeterHighestHpa);
        r.step = 1.0f;
    }
}

// The sign carries the side: west is positive, east negative, and 0 is shown as W. In manual mode
// the row keeps its own value and only the unit text follows it; in automatic mode the value comes
// from the GPS data.
void refreshMagvarRow()
{
    SysConfigRow& r = row(SYS_ROW_MAGVAR);
    r.noValue = 0;
    if (option(SYS_ROW_MAGVAR_MODE) == kMagvarManual) {
        r.editable = 1;
        setUnits(SYS_ROW_MAGVAR, r.value >= 0.0f ? "& W" : "& E");
        return;
    }
    r.editable = 0;
    const GpsData& gps = g_sys.gps;
    // Without a valid position the old number stays in the row, but noValue makes numberText show
    // dashes in its place.
    if (gps.positionValid == 0) {
        setUnits(SYS_ROW_MAGVAR, "&");
        r.noValue = 1;
        return;
    }
    const float degrees = static_cast<float>(gps.variationMagnitude / 10);
    // The GPS gives a magnitude and a separate side letter, so the row's sign is made here: 120
    // with side E becomes -12.
    if (gps.variationSide == 'E') {
        r.value = -degrees;
        setUnits(SYS_ROW_MAGVAR, "& E");
    } else {
        r.value = degrees;
        setUnits(SYS_ROW_MAGVAR, "& W");
    }
}

// The text of a number row.
void numberText(const SysConfigRow& r, char* out, size_t size)
{
    if (r.noValue) {
        std::snprintf(out, size, "-- %s", r.units);
        return;
    }
    if (!r.integer) {
        std::snprintf(out, size, "%.2f %s", static_cast<double>(r.value), r.units);
        return;
    }
    // The sign is dropped because the unit text names the side: -12 with \"& E\" reads \"12 & E\".
    // The 64-bit type lets even the lowest 32-bit number be negated without overflow.
    const int64_t whole = TruncToInt32(r.value);
    const long long magnitude = whole < 0 ? -whole : whole;
    if (r.units[0] != '\0') std::snprintf(out, size, "%lld %s", magnitude, r.units);
    else std::snprintf(out, size, "%lld", magnitude);
}

// The shown lines from the first shown row: labels, values (the squawk digits 10 pixels apart on
// one line) and the scroll arrows.
void drawRows()
{
    DisplayContext* dc = g_sys.dc;
    TextStyle label{1, 7, 0, 0, 0};
    TextStyle arrow{1, 11, 0, 0, 0};
    const char up[2] = {static_cast<char>(132), '\0'};
    const char down[2] = {static_cast<char>(133), '\0'};
    if (g_sys.firstRow > 0) gfxDrawText(dc, 205, 3, up, arrow);
    // Thirteen lines fit, at y 5 to 185 in steps of 15, and the four squawk digits share one of
    // them. From first row 5 on, rows 5 to 20 are all visible, and 5 + 15 is no longer below 20,
    // so the arrow goes.
    if (g_sys.firstRow + 15 < g_sys.lastRow) gfxDrawText(dc, 205, 172, down, arrow);
    const SysConfigRow& current = row(g_sys.row);
    int32_t y = 5;
    int32_t x = 110;
    uint8_t lineColour = 7;
    for (int32_t n = g_sys.firstRow; n <= g_sys.lastRow && y < 197; ++n) {
        const SysConfigRow& r = row(n);
        if (r.rowStart) {
            x = 110;
            // A line is also lit while the cursor is on one of its later digits, which have no
            // label of their own and name the first digit as parent.
            const bool lit = n == g_sys.row || (!current.rowStart && current.parent == n);
            lineColour = lit ? 11 : (r.editable ? 7 : 47);
            label.colour = lineColour;
            gfxDrawText(dc, 2, y, r.label, label);
        } else {
            // A row that starts no line continues the one before it, 10 pixels further right and
            // in the same colour.
            x += 10;
        }
        TextStyle value{1, lineColour, 0, 0, 0};
        // While editing, the filled box marks the one value the inner knob changes, so that a
        // single squawk digit can be told from its neighbours on the line.
        if (g_sys.editing) {
            value.colour = r.editable ? 7 : 47;
            if (n == g_sys.row) {
                value.colour = 7;
                value.flags |= kTextFilledBox;
            }
        }
        char text[2 * kSysTextSize];
        sysRowValueText(r, text, sizeof text);
        if (text[0] != '\0') gfxDrawText(dc, x, y, text, value);
        // y moves on only when the next row starts a new line, which keeps the digits together.
        // The last row is tested first, so no row behind it is looked at.
        if (n == g_sys.lastRow || row(n + 1).rowStart) y += 15;
    }
}

void drawOwnerBox()
{
    DisplayContext* dc = g_sys.dc;
    gfxDrawRect(dc, 2, 93, 214, 70, PenStyle{kPenFilled, 1, 19, 0});
    gfxDrawRect(dc, 3, 93, 212, 70, PenStyle{0, 2, 31, 0});
    TextStyle title{2, 31, kTextCentreOnX, 0, 0};
    gfxDrawText(dc, 110, 98, "Edit Owner", title);
    // The drawing call gets a copy of exactly kOwnerNameSize characters. There is no terminator in
    // it, so it must not be used as a C string.
    char name[kOwnerNameSize];
    std::memcpy(name, g_sys.owner, kOwnerNameSize);
    SysModeDrawOwner(dc, 9, 120, name, g_sys.ownerCursor);
}

// The outer knob moves the cursor and stops at both ends of the name; the inner knob turns the
// character under it. Only g_sys.owner changes here. The name is written to storage by the next
// sysSave.
void ownerKnob(uint8_t key)
{
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (g_sys.ownerCursor > 0) --g_sys.ownerCursor;
        break;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        if (g_sys.ownerCursor < static_cast<int32_t>(kOwnerNameSize) - 1) ++g_sys.ownerCursor;
        break;
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: SysModeSpinChar(g_sys.owner, 1, g_sys.ownerCursor); break;
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST: SysModeSpinChar(g_sys.owner, 0, g_sys.ownerCursor); break;
    default: break;
    }
}

// Lists wrap around, numbers stop at their limits. From the last of three options a step right
// gives the first, while Fuel Low at 55 with a fast step right reaches 65 and is held at 59.
void changeValue(uint8_t key)
{
    SysConfigRow& r = row(g_sys.row);
    const bool left = key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST;
    const bool fast = key == KEY_INNER_LEFT_FAST || key == KEY_INNER_RIGHT_FAST;
    if (r.kind == SYS_ROW_LIST) {
        if (r.optionCount <= 0) return;
        r.option = left ? (r.option <= 0 ? r.optionCount - 1 : r.option - 1)
                        : (r.option >= r.optionCount - 1 ? 0 : r.option + 1);
        // An option can change other rows, such as units, limits and which rows may be edited.
        // Refreshing before the save also puts the baro and fuel values into the new unit, which
        // sysSave expects.
        sysRefreshRows();
    } else if (r.kind == SYS_ROW_NUMBER) {
        const double step = static_cast<double>(r.step) * (fast ? 10.0 : 1.0);
        double v = static_cast<double>(r.value) + (left ? -step : step);
        v = FloatMax(FloatMin(v, r.maximum), r.minimum);
        // No refresh follows here: it would put the record's value back into a baro or fuel row
        // before sysSave has taken the new one.
        r.value = static_cast<float>(v);
    }
}

}  // namespace

// ---- rules ----------------------------------------------------------------------------------------

double sysFuelFactor(uint8_t type, uint8_t unit)
{
    // The factor from US gallons to the shown unit. The fuel type matters only for the weights: 50
    // gallons of Jet A are 50 x 6.71 = 335.5 pounds, or about 152.2 kg. A type outside the table
    // gives 0 even for a volume unit, and 0 means there is no factor, so it must not be divided
    // by.
    if (type >= std::size(kFuelDensity)) return 0.0;
    switch (unit) {
    case 0: return 1.0;
    case 1: return kImperialPerUsGallon;
    case 2: return kLitresPerUsGallon;
    case 3: return kFuelDensity[type];
    case 4: return kFuelDensity[type] * kKilogramsPerPound;
    default: return 0.0;
    }
}

void sysSquawkDigits(int16_t code, int32_t digits[4])
{
    // A negative code counts as 0000, and bits above the four octal digits are dropped. 640 gives
    // 640 / 512 = 1, then 128 / 64 = 2, then 0 and 0.
    const int32_t v = code < 0 ? 0 : code & 07777;
    digits[0] = v / 512;
    digits[1] = v % 512 / 64;
    digits[2] = v % 64 / 8;
    digits[3] = v % 8;
}

int32_t sysNextRow(const SysConfigRow* rows, int32_t lastRow, int32_t current, int32_t direction, int32_t editing)
{
    int32_t n = current;
    // One try per row, wrapping at both ends, so the search ends even when no row qualifies and
    // then leaves the cursor where it was.
    for (int32_t tries = 0; tries <= lastRow; ++tries) {
        n += direction < 0 ? -1 : 1;
        if (n < 0) n = lastRow;
        if (n > lastRow) n = 0;
        // Outside editing the squawk line is a single stop; while editing, each digit is a stop of
        // its own. Read-only rows are passed over: with the variation on AUTO, a step right from
        // row 2 lands on row 4.
        if (rows[n].editable && (rows[n].rowStart || editing)) return n;
    }
    return current;
}

int32_t sysFirstShownRow(int32_t current)
{
    // Keeps the cursor up to six rows below the top: row 10 gives first row 4, row 5 gives 0. Near
    // the end the view stops at row 8: for row 16, 10 + 12 lies past the last row 20, so 8 is
    // used.
    int32_t first = current - 6;
    if (first < 0) first = 0;
    if (first + 12 > kSysLastRow) first = 8;
    return first;
}

// The result is terminated whenever there is room for a byte. Action rows, and a list row whose
// option lies outside its list, give an empty text, which drawRows does not draw.
void sysRowValueText(const SysConfigRow& r, char* out, size_t size)
{
    if (size == 0) return;
    out[0] = '\0';
    switch (r.kind) {
    case SYS_ROW_LIST:
        if (r.option >= 0 && r.option < r.optionCount && r.option < kSysMaxOptions && r.options[r.option])
            copyBoundedText(out, size, r.options[r.option]);
        break;
    case SYS_ROW_NUMBER: numberText(r, out, size); break;
    default: break;
    }
}

// ---- the rows -------------------------------------------------------------------------------------

void sysSetUpRows()
{
    // The option indexes and values the rows hold stay: only the table's settings are set.
    for (int32_t n = kSysLastRow + 1; n < kSysRowRoom; ++n) g_sys.rows[n] = SysConfigRow{};
    for (const RowSpec& s : kRows) {
        SysConfigRow& r = row(s.index);
        // The row is reset as a whole, so the two things that belong to the user and not to the
        // table are carried across.
        const int32_t keptOption = r.option;
        const float keptValue = r.value;
        r = SysConfigRow{};
        r.option = keptOption;
        r.value = keptValue;
        // Only the second to fourth squawk digits start no line; their parent is the first digit.
        // drawRows and sysNextRow depend on this to treat the four as one line.
        r.rowStart = s.index <= SYS_ROW_SQUAWK1 ? 1 : 0;
        r.parent = static_cast<int16_t>(r.rowStart ? s.index : SYS_ROW_SQUAWK1);
        copyBoundedText(r.label, kSysTextSize, s.label);
        r.kind = s.kind;
        // Each row starts out editable. sysRefreshRows then locks the baro, variation and minimum
        // brightness rows where needed, so it has to run after this.
        r.editable = 1;
        int32_t i = 0;
        // Only the pointers are stored, which is enough for the string literals of kRows. Nothing
        // limits the count here, so a row added to the table must not have more options than the
        // row's array holds.
        for (const char* o : s.options) r.options[i++] = o;
        r.optionCount = i;
        copyBoundedText(r.units, kSysTextSize, s.units);
        r.minimum = s.minimum;
        r.maximum = s.maximum;
        r.step = s.step;
        r.integer = s.integer;
    }
    g_sys.lastRow = kSysLastRow;
}

bool sysAltitudeOwnSetting()
{
    // Before the altitude record was ever fetched the unit's own setting is the one in use.
    return g_sys.previousBaroSource < 0 || g_sys.altitude.baroSource == kOwnBaroSource;
}

void sysRefreshRows()
{
    // The GPS data is fetched first because refreshMagvarRow reads it. The rows get their units,
    // limits and locks here, so this must run after any change of option and before the rows are
    // drawn.
    GetCommonData(CDTS_GPS, CDTS_DEST_SYS);
    refreshBaroRow();
    refreshMagvarRow();
    const double factor = sysFuelFactor(static_cast<uint8_t>(option(SYS_ROW_FUEL_TYPE)),
                                        static_cast<uint8_t>(option(SYS_ROW_FUEL_UNITS)));
    const int32_t unit = option(SYS_ROW_FUEL_UNITS);
    const SysConfigRow& units = row(SYS_ROW_FUEL_UNITS);
    const char* unitText = unit >= 0 && unit < units.optionCount ? units.options[unit] : "";
    // The shown quantities are computed from the stored gallons each time. An unknown type or unit
    // makes them 0 on the screen, but rowsIntoFuel stops on that same factor, so the zeros do not
    // reach the record.
    row(SYS_ROW_FUEL_FULL).value = static_cast<float>(static_cast<double>(g_sysMode.fuel_full) * factor);
    row(SYS_ROW_FUEL_RESERVE).value = static_cast<float>(static_cast<double>(g_sysMode.fuel_reserve) * factor);
    setUnits(SYS_ROW_FUEL_FULL, unitText);
    setUnits(SYS_ROW_FUEL_RESERVE, unitText);
    row(SYS_ROW_MIN_BRIGHT).editable = option(SYS_ROW_BRIGHTNESS) == kBrightAuto;
}

void sysLoad(Pid)
{
    // The name is blank before the read, so characters the read does not supply show as spaces.
    // The terminator sits one place behind the name's kOwnerNameSize characters.
    std::memset(g_sys.owner, ' ', kOwnerNameSize);
    g_sys.owner[kOwnerNameSize] = '\0';
    SysModeReadOwner(g_sys.owner);
    // The name's characters are drawn from the font's printable set: anything else is a blank.
    for (size_t i = 0; i < kOwnerNameSize; ++i) {
        const auto c = static_cast<unsigned char>(g_sys.owner[i]);
        if (c < 0x20 || c > 0x7E) g_sys.owner[i] = ' ';
    }
    SysModeInit(&g_sysMode);
    // The rows take the options first; sysRefreshRows at the end needs them to choose units and
    // compute the fuel quantities.
    recordIntoRows(g_sysMode);
    loadShipIcon(g_sysMode.ship_icon);
    if (g_sysMode.brightness == kBrightAuto) {
        uiPanelCommand(PANEL_LEVEL_A, TruncToInt32(static_cast<double>(g_sysMode.min_bright) * 100.0), 0);
        uiPanelCommand(PANEL_LEVEL_B, kPanelFullLevel, 0);
    }
    sysRefreshRows();
}

// Takes the rows into the record and publishes it. Unlike sysSave it does not write the record or
// the owner name to storage, posts no variation message, and leaves the record's altimeter setting
// and variation as they were.
void sysApply()
{
    SysModeData& m = g_sysMode;
    if (m.ship_icon != option(SYS_ROW_SHIP)) loadShipIcon(static_cast<uint8_t>(option(SYS_ROW_SHIP)));
    if (m.pressure_units != option(SYS_ROW_PRESSURE)) {
        SysConfigRow& r = row(SYS_ROW_BARO);
        // The row still holds the setting in the record's old unit. It is converted now, because
        // rowsIntoPlainFields is about to overwrite the old unit, and the comparison would then
        // find no difference.
        r.value = option(SYS_ROW_PRESSURE) == 0 ? static_cast<float>(altimeterInHgOfHpa(r.value)) : hpaOf(r.value);
    }
    rowsIntoPlainFields(m);
    rowsIntoFuel(0, m);
    m.ship_icon = static_cast<uint8_t>(option(SYS_ROW_SHIP));
    m.brightness = static_cast<uint8_t>(option(SYS_ROW_BRIGHTNESS));
    row(SYS_ROW_MIN_BRIGHT).editable = m.brightness == kBrightAuto;
    m.min_bright = row(SYS_ROW_MIN_BRIGHT).value;
    if (m.brightness == kBrightAuto) panelBrightness(m.min_bright);
    SysModePublish();
}

// Runs after each edit, so its side effects are tied to real changes: the icon is loaded and the
// baro reminder reset only when the value differs from the record. Storing and publishing come
// last, once the record is complete.
void sysSave(Pid self)
{
    SysModeData& m = g_sysMode;
    char name[kOwnerNameSize];
    std::memcpy(name, g_sys.owner, kOwnerNameSize);
    SysModeWriteOwner(name);
    if (m.ship_icon != option(SYS_ROW_SHIP)) {
        m.ship_icon = static_cast<uint8_t>(option(SYS_ROW_SHIP));
        loadShipIcon(m.ship_icon);
    }
    const SysConfigRow& baro = row(SYS_ROW_BARO);
    const double inches = option(SYS_ROW_PRESSURE) == 0 ? baro.value : altimeterInHgOfHpa(baro.value);
    // The tolerance absorbs the trip through hPa and back, which shifts a setting by roughly
    // 0.00002 inHg. Changing the pressure unit therefore does not count as a new setting, while
    // one step of 0.01 does.
    if (std::fabs(static_cast<double>(m.baro) - inches) >= 0.001) {
        m.baro = static_cast<float>(inches);
        ResetBaroReminder();
    }
    rowsIntoPlainFields(m);
    if (g_sys.dbPresent) {
        if (option(SYS_ROW_MAGVAR_MODE) == kMagvarManual) {
            m.magvar = TruncToInt16(row(SYS_ROW_MAGVAR).value);
            // The side follows the value just set, not the one the row was last drawn with.
            refreshMagvarRow();
            char line[2 * kSysTextSize];   // the message line keeps its first 41 characters
            // The magnitude goes without its sign because the unit text, just refreshed, names the
            // side: -12 reads \"12 & E\".
            std::snprintf(line, sizeof line, "%d %s", std::abs(static_cast<int>(m.magvar)), row(SYS_ROW_MAGVAR).units);
            postMagvar(MSG_ACTION_RAISE, line);
        } else {
            // In automatic mode the message is withdrawn, and the last manual variation stays in
            // the record.
            postMagvar(MSG_ACTION_CLEAR, "");
        }
    } else {
        row(SYS_ROW_MAGVAR).value = 0.0f;
        m.magvar = 0;
    }
    rowsIntoFuel(self, m);
    rowsIntoBrightness(m);
    E2PromWrite(&m, E2_SYSMODE);
    SysModePublish();
}

// While an external source sets the altimeter, the unit's own record follows it and is published,
// but not written to storage. With the unit's own source, or when the fetch fails, nothing
// changes.
void sysTrackAltimeter()
{
    if (GetCommonData(CDTS_ALTITUDE, CDTS_DEST_SYS) == 0) return;
    const AltitudeData& alt = g_sys.altitude;
    if (alt.baroSource == kOwnBaroSource) return;
    // Written as a negated range so that a value that is not a number is rejected as well; each
    // comparison with it is false.
    if (!(alt.altimeterSetting >= kAltimeterLowestInHg && alt.altimeterSetting <= kAltimeterHighestInHg)) return;
    g_sysMode.baro = alt.altimeterSetting;
    SysModePublish();
    SysConfigRow& r = row(SYS_ROW_BARO);
    r.value = option(SYS_ROW_PRESSURE) == 0 ? alt.altimeterSetting : hpaOf(alt.altimeterSetting);
}

// Changes the row alone, in the unit it shows. The record gets the value from sysSave, which has
// to run before the next sysRefreshRows, since that sets the row from the stored data again.
void sysTakeAltimeter(float inches)
{
    if (!(inches >= kAltimeterLowestInHg && inches <= kAltimeterHighestInHg)) return;
    row(SYS_ROW_BARO).value = option(SYS_ROW_PRESSURE) == 0 ? inches : hpaOf(inches);
}

void sysCnfgKnob(Pid self, uint8_t key)
{
    // While the owner name is edited, the knobs belong to it entirely: the row cursor stays and
    // nothing is saved per turn.
    if (g_sys.ownerEditing) {
        ownerKnob(key);
        return;
    }
    // The range test needs the four outer knob codes to be consecutive, with KEY_OUTER_LEFT lowest
    // and KEY_OUTER_RIGHT_FAST highest.
    const bool outer = key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST;
    if (outer) {
        const int32_t direction = key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST ? -1 : 1;
        g_sys.row = sysNextRow(g_sys.rows, g_sys.lastRow, g_sys.row, direction, g_sys.editing);
        // The view is derived from the cursor after each move, so the two cannot drift apart.
        g_sys.firstRow = sysFirstShownRow(g_sys.row);
        if (g_sys.editing) sysSave(self);
        return;
    }
    // Outside editing the inner knob does nothing, so a setting cannot be changed by a stray turn.
    if (!g_sys.editing) return;
    changeValue(key);
    sysSave(self);
}

void sysDrawCnfg()
{
    // Refreshing on each draw keeps the external altimeter setting and the GPS variation current
    // on the screen. The owner box comes last because it covers the rows.
    sysRefreshRows();
    drawRows();
    if (g_sys.ownerEditing) drawOwnerBox();
}
