// The user-waypoint field editor (see userwp_fields.h).
#include "userwp_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bounded_text.h"
#include "db_format.h"
#include "geo.h"
#include "geotext.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "magvar.h"
#include "numutil.h"
#include "userwp_text.h"

// Edits a user waypoint as fixed-width texts and converts those texts to and from the form the
// store takes. A knob key comes in through UserWptSpin, which changes a character and sets
// `changed`, or through UserWptMoveCursor, which runs UserWptCommitField before it moves the
// cursor. The commit limits the field and, with a reference chosen, has UserWptRadDist derive the
// distance and radial from the position or the reverse. Loading goes from a record through the
// form to the texts, and saving goes back the same way, converting metres to feet. The identifier
// entry's search context is shared state and is changed under the database lock.
const uint8_t kUserWptFieldWidth[kUserWptFieldCount] = {6, 10, 10, 6, 6, 3, 6, 7, 5, 6};
// Differs from the width in two fields. The reference is entered as a whole, so its cursor stays
// on column 1, and the frequency stops at column 6 because columns 6 and 7 are spun together as
// one pair.
const uint8_t kUserWptLastColumn[kUserWptFieldCount] = {6, 10, 10, 1, 6, 3, 6, 6, 5, 6};

namespace {

// Used in both directions. The store's form carries runway and elevation in feet, and the texts
// show metres only while altitudeUnits is 1.
constexpr double kMetresPerFoot = 0.3048;
constexpr double kStatuteMilesPerNm = 1.150779356061;   // 1852 m / 1609.344 m
constexpr double kKilometresPerNm = 1.852;
// Direction 0 rounds the shown distance to the nearest tenth of the pilot's unit (statute miles
// and kilometres; nautical miles are truncated as the database's own distances are).
constexpr double kTenthRounding = 0.05;
// Four columns are left of the point in the distance text, so a larger whole part would push the
// tenths out of the field.
constexpr int32_t kDistanceMaxWhole = 9999;
constexpr int32_t kFreqMinKhz = 118000;
constexpr int32_t kFreqMaxKhz = 136975;

// The way a column reacts to the inner knob. SPIN_FREQ_PAIR changes two characters in one step;
// the other kinds change the one under the cursor.
enum SpinKind : uint8_t { SPIN_NONE, SPIN_ALNUM, SPIN_DIGITS, SPIN_HEMISPHERE, SPIN_SIGN, SPIN_FREQ_PAIR };
// `low` and `high` bound the character set for SPIN_DIGITS; the other kinds leave them 0 and the
// spin does not read them.
struct SpinRule {
    SpinKind kind;
    char low, high;
};

bool metres(const UserWptEditor& e) { return e.altitudeUnits == 1; }

// The spin set of a field's column.
SpinRule spinRule(int32_t field, uint8_t column, bool inMetres)
{
    constexpr SpinRule none{SPIN_NONE, 0, 0}, digits{SPIN_DIGITS, '0', '9'}, alnum{SPIN_ALNUM, 0, 0};
    switch (field) {
    case UWF_IDENT:
    case UWF_FREQ_NAME: return alnum;
    case UWF_LAT:
    case UWF_LON:
        if (column == 10) return {SPIN_HEMISPHERE, 0, 0};
        if (column == 5) return {SPIN_DIGITS, '0', '5'};
        if (column == 1) return field == UWF_LON ? SpinRule{SPIN_DIGITS, '0', '1'} : none;
        if (column == 4 || column == 7) return none;
        return digits;
    case UWF_DISTANCE: return column == 5 ? none : digits;
    // The range applies to one digit, so a radial such as 367 can be spun. UserWptCommitField
    // brings the whole number back to its limit.
    case UWF_RADIAL: return column == 1 ? SpinRule{SPIN_DIGITS, '0', '3'} : digits;
    case UWF_FREQ:
        if (column == 2) return {SPIN_DIGITS, '1', '3'};
        if (column == 3 || column == 5) return digits;
        if (column == 6) return {SPIN_FREQ_PAIR, 0, 0};
        return none;
    case UWF_RUNWAY:
        // A metre runway length has at most four digits (4993), so column 1 is unused and column 2
        // stops at 4. In feet the limit 16383 needs column 1, as 0 or 1.
        if (column == 1) return inMetres ? none : SpinRule{SPIN_DIGITS, '0', '1'};
        if (column == 2 && inMetres) return {SPIN_DIGITS, '0', '4'};
        return digits;
    case UWF_ELEVATION:
        if (column == 1) return {SPIN_SIGN, 0, 0};
        if (column == 2) return inMetres ? none : SpinRule{SPIN_DIGITS, '0', '3'};
        return digits;
    default: return none;
    }
}

// Columns the cursor jumps over inside a field: the separators, and the ten-thousands column of an
// elevation in metres. spinRule gives these same columns SPIN_NONE, so the two functions must be
// changed together.
bool skipped(int32_t field, uint8_t column, bool inMetres)
{
    switch (field) {
    case UWF_LAT:
    case UWF_LON: return column == 4 || column == 7;
    case UWF_DISTANCE: return column == 5;
    case UWF_FREQ: return column == 4;
    case UWF_ELEVATION: return inMetres && column == 2;
    default: return false;
    }
}

char* text(UserWptEditor& e, int32_t field) { return e.fields.text[field]; }
// Looks at the text alone. Where a calculation needs the waypoint itself, the callers also test
// that reference.type is not 0.
bool hasReference(const UserWptFields& f) { return f.text[UWF_REFERENCE][0] != '\0'; }

void setText(char* out, const char* value) { copyBoundedText(out, kUserWptTextSize, value); }

// Leaves the distance with its leading zeros blanked and a "0.0" at least ("___0.0").
void normaliseDistance(char* t)
{
    FieldBlankLeadingZeros(t);
    if (std::strlen(t) >= 6) {
        // Index 3 is the units digit and index 5 the tenths, on either side of the point. They get
        // their zero back so that a distance of nothing still reads as a number.
        if (t[3] == '_') t[3] = '0';
        if (t[5] == '_') t[5] = '0';
    }
}

// The elevation's leading zeros blanked after its sign column.
void blankElevation(char* t)
{
    if (t[0] != '\0') FieldBlankLeadingZeros(t + 1);
}

// A value right-aligned in `width` columns after '_' placeholders.
void rightAligned(char* out, int32_t value, int32_t width)
{
    // For 850 in 5 columns, n is 3 and start is 2, giving "__850". A value with more digits than
    // `width` would keep its leading digits and lose the last ones, so callers limit the value
    // first. `width` must stay below 16, the size of `line`.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    const int32_t n = static_cast<int32_t>(std::strlen(digits));
    char line[16];
    std::memset(line, '_', sizeof line);
    const int32_t start = std::max(0, width - n);
    for (int32_t i = 0; i < width && i - start < n; ++i)
        if (i >= start) line[i] = digits[i - start];
    line[width] = '\0';
    setText(out, line);
}

int32_t feetToMetres(int32_t feet, bool roundAway)
{
    // With truncation towards zero, a negative value needs -0.5 to round to nearest: -1000 ft is
    // -304.8 m, which becomes -305.3 and then -305. Adding 0.5 would give -304. Runway lengths are
    // not negative, so their caller passes false.
    const double m = feet * kMetresPerFoot;
    return TruncToInt32(roundAway && m < 0 ? m - 0.5 : m + 0.5);
}

int32_t metresToFeet(int32_t m) { return TruncToInt32(m / kMetresPerFoot + 0.5); }

// The elevation text of a value in the field's unit.
void elevationText(char* out, int32_t value)
{
    // The limits allow five digits at most, so the first of the six columns is free for the sign:
    // -305 becomes "___305" and then "-__305". A positive value keeps '_' there, which the sign
    // spin treats as '+'.
    rightAligned(out, value < 0 ? -value : value, 6);
    if (value < 0) out[0] = '-';
}

// A text of the store's form as a whole number (blanks, '_' and an optional sign first).
int32_t formNumber(const char* t, size_t n)
{
    // The length `n` bounds the read of the record's field, and the copy gives the parser a
    // terminated text.
    char copy[16];
    copyBoundedText(copy, sizeof copy, t, n);
    return ParseUnderscoreInt(copy);
}

// The identifier or frequency name of the form: `width` characters, '_' read as blank.
void formText(char* out, size_t outSize, const char* t, size_t width)
{
    // Pads with blanks up to `width`, so "#AB" and "#AB___" both become "#AB" and three blanks.
    // UserWptHolderOf uses the same conversion, so an identifier is compared in the form in which
    // it is saved.
    char copy[16];
    copyBoundedText(copy, sizeof copy, t, width);
    for (char* c = copy; *c; ++c)
        if (*c == '_') *c = ' ';
    const size_t n = std::strlen(copy);
    for (size_t i = n; i < width && i + 1 < sizeof copy; ++i) copy[i] = ' ';
    copy[std::min(width, sizeof copy - 1)] = '\0';
    copyBoundedText(out, outSize, copy);
}

// The frequency text held within the COM band on its 25 kHz raster.
void formFrequency(char* out, size_t outSize, const char* t)
{
    char copy[16];
    copyBoundedText(copy, sizeof copy, t, 7);
    for (char* c = copy; *c; ++c)
        if (*c == '_') *c = '0';
    const double mhz = std::strtod(copy, nullptr);
    // The 0.5 rounds to the nearest kHz, since a decimal such as 136.975 may sit slightly below
    // its value as a double. A value that is not finite falls back to the bottom of the band
    // before any integer conversion.
    int32_t khz = std::isfinite(mhz) ? TruncToInt32(mhz * 1000.0 + 0.5) : kFreqMinKhz;
    khz = std::clamp(khz, kFreqMinKhz, kFreqMaxKhz);
    // Steps down to the raster, counted from 118000: 118130 is 130 above it, 130 % 25 is 5, and
    // the result is 118125. As the clamp came first and 136975 is itself on the raster, the result
    // stays in the band.
    khz -= (khz - kFreqMinKhz) % 25;
    char text[16];
    std::snprintf(text, sizeof text, "%3d.%03d", khz / 1000, khz % 1000);
    copyBoundedText(out, outSize, text);
}

}  // namespace

// ---- texts ---------------------------------------------------------------------------------

void UserWptTerminateFields(UserWptFields& fields)
{
    // A shorter text keeps its own end, and a longer one is cut at the field's width. The bounded
    // length search keeps the scan inside the row even when a text has no NUL.
    for (int32_t i = 0; i < kUserWptFieldCount; ++i) {
        char* t = fields.text[i];
        const size_t n = strnlen(t, kUserWptTextSize - 1);
        t[std::min<size_t>(n, kUserWptFieldWidth[i])] = '\0';
    }
}

int32_t UserWptFormatLatLon(Semicircle lat, Semicircle lon, char* latText, char* lonText)
{
    char la[kGeoTextSize], lo[kGeoTextSize];
    GeoPosToText(lat, lon, la, lo);
    copyBoundedText(latText, kUserWptTextSize, la, 10);
    copyBoundedText(lonText, kUserWptTextSize, lo, 10);
    return 1;
}

void UserWptFormatDistance(int32_t tenths, char* out, size_t outSize)
{
    // Negative input counts as 0. For 123 the whole part is 12 and the tenth 3, so the two-digit
    // format gives "__12.3"; the '_' prefixes keep the point in column 5 for any size of number.
    int32_t whole = std::max(0, tenths) / 10, tenth = std::max(0, tenths) % 10;
    if (whole > kDistanceMaxWhole) {
        whole = kDistanceMaxWhole;
        tenth = 9;
    }
    const char* format = whole > 999 ? "%4d.%1d" : whole > 99 ? "_%3d.%1d" : whole > 9 ? "__%2d.%1d" : "___%1d.%1d";
    std::snprintf(out, outSize, format, whole, tenth);
}

void UserWptToFields(const UserWaypointForm& form, UserWptFields& f, uint8_t altitudeUnits)
{
    // Clearing everything first leaves the reference text empty, so a loaded waypoint starts with
    // no reference and the cursor will pass over distance and radial.
    f = UserWptFields{};
    copyBoundedText(f.text[UWF_IDENT], kUserWptTextSize, form.ident, 6);
    copyBoundedText(f.text[UWF_LAT], kUserWptTextSize, form.latText, 10);
    copyBoundedText(f.text[UWF_LON], kUserWptTextSize, form.lonText, 10);
    setText(f.text[UWF_DISTANCE], "____._");
    setText(f.text[UWF_RADIAL], "___");
    // The form's `reference` member feeds the frequency-name field here, and UserWptMakeForm
    // writes it back from there. It has nothing to do with the editor's reference waypoint.
    copyBoundedText(f.text[UWF_FREQ_NAME], kUserWptTextSize, form.reference, 6);
    copyBoundedText(f.text[UWF_FREQ], kUserWptTextSize, form.frequency, 7);
    // The form's numbers come from a record (bounded by its bit fields) but are read as texts:
    // held within the field's range so the text never outgrows its columns.
    const bool inMetres = altitudeUnits == 1;
    int32_t runway = std::clamp(formNumber(form.runway, sizeof form.runway), 0, kUserWptRunwayMaxFt);
    // The cap is needed after conversion too: 16383 ft is 4993.54 m and rounds to 4994, which
    // would convert back to 16385 ft, more than the record holds. The elevation has the same case
    // at 31767 ft, which rounds to 9683 m and is held at 9682.
    if (inMetres) runway = std::min(feetToMetres(runway, false), kUserWptRunwayMaxM);
    rightAligned(f.text[UWF_RUNWAY], runway, 5);
    int32_t elevation = std::clamp(formNumber(form.elevation, sizeof form.elevation), kUserWptElevationMinFt,
                                   kUserWptElevationMaxFt);
    if (inMetres) elevation = std::clamp(feetToMetres(elevation, true), kUserWptElevationMinM, kUserWptElevationMaxM);
    elevationText(f.text[UWF_ELEVATION], elevation);
    UserWptTerminateFields(f);
}

void UserWptLoadFields(const WaypointRef& waypoint, UserWptFields& fields, uint8_t altitudeUnits)
{
    UserWaypointForm form{};
    const DbKey key = waypoint.key;
    UserUnpk(&key, &form, 0);
    UserWptToFields(form, fields, altitudeUnits);
}

// The reference, distance and radial texts are not carried into the form; the position they led to
// is, through the latitude and longitude. Fields should be committed before this is called, since
// the limits applied here do not go back into the texts.
void UserWptMakeForm(const UserWptFields& f, uint8_t altitudeUnits, UserWaypointForm& form)
{
    form = UserWaypointForm{};
    formText(form.ident, sizeof form.ident, f.text[UWF_IDENT], 6);
    // The marker is forced whatever the first column holds, so the identifier in the form starts
    // with '#'.
    form.ident[0] = '#';
    copyBoundedText(form.latText, sizeof form.latText, f.text[UWF_LAT], 10);
    copyBoundedText(form.lonText, sizeof form.lonText, f.text[UWF_LON], 10);
    GeoTextToPos(form.latText, form.lonText, form.lat, form.lon);
    formText(form.reference, sizeof form.reference, f.text[UWF_FREQ_NAME], 6);
    formFrequency(form.frequency, sizeof form.frequency, f.text[UWF_FREQ]);
    const bool inMetres = altitudeUnits == 1;
    int32_t elevation = 0;
    // An elevation without any entry stays 0 and is neither parsed nor converted.
    if (std::strncmp(f.text[UWF_ELEVATION], "______", 6) != 0) {
        elevation = ParseUnderscoreInt(f.text[UWF_ELEVATION]);
        if (inMetres) elevation = metresToFeet(elevation);
    }
    // Clamped after the conversion, because the record's limits are in feet. The runway below
    // follows the same order.
    elevation = std::clamp(elevation, kUserWptElevationMinFt, kUserWptElevationMaxFt);
    std::snprintf(form.elevation, sizeof form.elevation, "%d", elevation);
    int32_t runway = ParseUnderscoreInt(f.text[UWF_RUNWAY]);
    if (inMetres) runway = metresToFeet(runway);
    runway = std::clamp(runway, 0, kUserWptRunwayMaxFt);
    std::snprintf(form.runway, sizeof form.runway, "%d", runway);
}

// ---- the store -----------------------------------------------------------------------------

int32_t UserWptAdd(const UserWptFields& fields, int32_t overwrite, uint8_t altitudeUnits, DbKey* key)
{
    UserWaypointForm form{};
    UserWptMakeForm(fields, altitudeUnits, form);
    // Starts at 0 so that the caller's key is 0 unless DbUserAdd writes one.
    DbKey added = 0;
    const int32_t r = DbUserAdd(&form, &added, overwrite);
    if (key) *key = added;
    return r;
}

int32_t UserWptModify(const WaypointRef& waypoint, const UserWptFields& fields, int32_t overwrite,
                      uint8_t altitudeUnits)
{
    UserWaypointForm form{};
    UserWptMakeForm(fields, altitudeUnits, form);
    // A local copy is passed because the call takes a modifiable key; the caller's waypoint
    // reference is left as it was.
    DbKey key = waypoint.key;
    return DbUserModify(&form, &key, overwrite);
}

int32_t UserWptDelete(const WaypointRef& waypoint)
{
    const DbKey key = waypoint.key;
    DbUserDelete(&key);
    // The empty test and the region change happen under one hold of the lock, so no other user of
    // the lock can see the entry between the two steps.
    DbLockGuard lock(DbStateLock());
    const int32_t empty = DbUserIsEmpty();
    if (empty) g_dbSearch.currentRegion = 0;
    return empty;
}

// Walks the user index, an array of 4-byte little-endian keys, and compares the identifier of each
// entry it reads. Pass the key of the waypoint being edited as `except`, or its own unchanged
// identifier would count as taken. A failed read ends the search, and the result is then 0 as for
// no match.
DbKey UserWptHolderOf(const char* identText, DbKey except)
{
    char ident[8];
    formText(ident, sizeof ident, identText, 6);
    ident[0] = '#';
    DbLockGuard lock(DbStateLock());
    const DbKey index = DbUserIndexKey();
    const uint16_t count = DbUserCount();
    // The count is read from the database, so the loop is also bounded by the number of slots.
    for (uint32_t i = 0; i < count && i < kDbUserSlots; ++i) {
        uint8_t b[4] = {};
        if (!DbReadAt(b, index + 4 * i, 4)) break;
        const DbKey key = readLe32(b);
        if (key != except && DbUserIdentCompare(ident, key) == 0) return key;
    }
    return 0;
}

// ---- position from a reference -------------------------------------------------------------

void UserWptRadDist(const WaypointRef& reference, UserWptFields& f, int32_t direction, uint8_t distanceUnits)
{
    uint32_t key = reference.key;
    const Semicircle refLat = reference.lat, refLon = reference.lon;
    if (direction == 0) {
        Semicircle lat = 0, lon = 0;
        GeoTextToPos(f.text[UWF_LAT], f.text[UWF_LON], lat, lon);
        float distance = 0.0f, bearing = 0.0f;
        GeoDistBearing(refLat, refLon, lat, lon, distance, bearing);
        // Adding 360 before the remainder lifts a negative bearing into range and also folds the
        // rounded top: 359.7 becomes 360 and then 0, so a radial of 360 is not produced here.
        const int32_t trueDegrees = (TruncToInt32(bearing * kDegreesPerRadian + 0.5) + 360) % 360;
        int16_t radial = 0;
        TrueToMag(refLat, refLon, &key, static_cast<int16_t>(trueDegrees), radial);
        radial = static_cast<int16_t>(std::clamp<int32_t>(radial, 0, 359));
        char t[16];
        // Padded with '_' to three columns, so 45 shows as "_45" and 5 as "__5".
        std::snprintf(t, sizeof t, radial > 99 ? "%3d" : radial > 9 ? "_%2d" : "__%1d", radial);
        setText(f.text[UWF_RADIAL], t);
        char ident[8];
        copyBoundedText(ident, sizeof ident, reference.ident, 6);
        setText(f.text[UWF_REFERENCE], ident);
        double shown = distance;
        if (distanceUnits == 1) shown = distance * kStatuteMilesPerNm + kTenthRounding;
        else if (distanceUnits == 2) shown = distance * kKilometresPerNm + kTenthRounding;
        // The value is cut to whole tenths after any rounding term was added. For 12.27 NM the
        // text is "__12.2"; in kilometres it is 22.72 + 0.05 = 22.77, shown as "__22.7".
        UserWptFormatDistance(TruncToInt32(shown * 10.0), t, sizeof t);
        setText(f.text[UWF_DISTANCE], t);
    } else {
        // The text holds a magnetic radial, while the direct calculation below needs a true
        // course, so it is converted at the reference's position.
        const int32_t radial = std::clamp(ParseUnderscoreInt(f.text[UWF_RADIAL]), 0, 359);
        int16_t trueCourse = 0;
        MagToTrue(refLat, refLon, &key, static_cast<int16_t>(radial), trueCourse);
        char copy[16];
        copyBoundedText(copy, sizeof copy, f.text[UWF_DISTANCE], 6);
        for (char* c = copy; *c; ++c)
            if (*c == '_') *c = '0';
        double typed = std::strtod(copy, nullptr);
        if (!std::isfinite(typed) || typed < 0.0) typed = 0.0;
        // The tenth-rounding term belongs to the pilot's unit, so it goes in before the
        // conversion to nautical miles.
        double nm = typed;
        if (distanceUnits == 1) nm = (typed + kTenthRounding) / kStatuteMilesPerNm;
        else if (distanceUnits == 2) nm = (typed + kTenthRounding) / kKilometresPerNm;
        // A semicircle value of 2^31 stands for 180 degrees.
        const double toDegrees = 180.0 / 2147483648.0;
        double back = 0.0, lat2 = 0.0, lon2 = 0.0;
        GeoDirect(refLat * toDegrees, refLon * toDegrees, GeoArcFromNm(nm), trueCourse * kRadiansPerDegree, back, lat2,
                  lon2);
        UserWptFormatLatLon(GeoSemicirclesFromDegrees(lat2), GeoSemicirclesFromDegrees(lon2), f.text[UWF_LAT],
                            f.text[UWF_LON]);
    }
    UserWptTerminateFields(f);
}

// ---- editing -------------------------------------------------------------------------------

namespace {

// With a reference chosen the two ways of giving the position agree after every step of the inner
// knob, not only once the cursor leaves the field: a step in the latitude or the longitude gives
// the radial and the distance at once, a step in the distance or the radial the position. They are
// worked out from the field as leaving it will make it (zero-filled, within its limits); the field
// itself keeps what the pilot is spinning, and is committed as usual when the cursor leaves it.
void followStep(UserWptEditor& e)
{
    // Steps in the identifier, frequency, runway and elevation fields have nothing to derive and
    // end at the test below.
    const bool position = e.field == UWF_LAT || e.field == UWF_LON;
    const bool polar = e.field == UWF_DISTANCE || e.field == UWF_RADIAL;
    if ((!position && !polar) || !hasReference(e.fields) || e.reference.type == 0) return;
    // The commit runs on a copy of the editor because it zero-fills and clamps the field under the
    // cursor, which the pilot is still spinning; the copy is a few hundred bytes, once a detent.
    // From it come the fields the step derives and, from the position, the reference's text too:
    // the commit writes that from the chosen reference (its identifier, cut to the field), so the
    // page shows after the step what it shows once the cursor leaves, whatever wrote the text
    // before. The step's own field stays as spun.
    UserWptEditor left = e;
    UserWptCommitField(left);
    static constexpr int32_t kFromPosition[] = {UWF_REFERENCE, UWF_DISTANCE, UWF_RADIAL};
    static constexpr int32_t kFromPolar[] = {UWF_LAT, UWF_LON};
    if (position)
        for (int32_t f : kFromPosition) setText(text(e, f), left.fields.text[f]);
    else
        for (int32_t f : kFromPolar) setText(text(e, f), left.fields.text[f]);
    UserWptTerminateFields(e.fields);
}

}  // namespace

// Keys other than the inner knob's, a cursor outside the text and columns without a spin set
// return false and leave the editor untouched.
bool UserWptSpin(UserWptEditor& e, uint8_t key)
{
    const bool up = key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST;
    const bool down = key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST;
    if ((!up && !down) || e.field < 0 || e.field >= kUserWptFieldCount) return false;
    char* t = text(e, e.field);
    const size_t length = std::strlen(t);
    if (e.column < 1 || e.column > length) return false;
    char& c = t[e.column - 1];
    const SpinRule rule = spinRule(e.field, e.column, metres(e));
    switch (rule.kind) {
    case SPIN_NONE: return false;
    case SPIN_ALNUM: c = up ? SpinCharUp(c, 1, 1, '0', '9') : SpinCharDown(c, 1, 1, '0', '9'); break;
    case SPIN_DIGITS: c = up ? SpinCharUp(c, 0, 1, rule.low, rule.high) : SpinCharDown(c, 0, 1, rule.low, rule.high); break;
    case SPIN_HEMISPHERE:
        // With two states, both knob directions do the same thing; the sign column works that way
        // too.
        if (e.field == UWF_LAT) c = c == 'N' ? 'S' : 'N';
        else c = c == 'E' ? 'W' : 'E';
        break;
    // An empty sign column counts as plus, so the first step makes it '-' and the next '+'.
    case SPIN_SIGN: c = (c == '+' || c == '_') ? '-' : '+'; break;
    case SPIN_FREQ_PAIR: {
        if (length < 7) return false;
        static constexpr struct {
            char from;
            // Keyed by the pair's first digit, which is enough to tell 00, 25, 50 and 75 apart. A
            // step up from '7' wraps to "00" and a step down from '0' wraps to "75"; the MHz and
            // the first decimal do not change. Any other digit gives "00".
            const char* up;
            const char* down;
        } kPairs[] = {{'0', "25", "75"}, {'2', "50", "00"}, {'5', "75", "25"}, {'7', "00", "50"}};
        const char* pair = "00";
        for (const auto& p : kPairs)
            if (p.from == c) pair = up ? p.up : p.down;
        // Written after the table search because `c` refers to t[5] itself.
        t[5] = pair[0];
        t[6] = pair[1];
        break;
    }
    }
    // Must be set before followStep: the commit it runs on a copy derives the other fields only
    // when `changed` is set.
    e.changed = 1;
    followStep(e);
    return true;
}

// Limits are applied before UserWptRadDist runs, so the derived fields match the corrected text.
// `changed` keeps a cursor move without a spin from recomputing, which would replace the derived
// texts with rounded ones.
void UserWptCommitField(UserWptEditor& e)
{
    if (e.field < 0 || e.field >= kUserWptFieldCount) return;
    char* t = text(e, e.field);
    const size_t length = std::strlen(t);
    // Taken before the text is altered. A cursor on an empty column yields '_', which leaves an
    // untouched distance, radial or runway as placeholders instead of filling it with zeros.
    const char cursorChar = e.column >= 1 && e.column <= length ? t[e.column - 1] : '_';
    const bool withReference = hasReference(e.fields) && e.reference.type != 0;
    const bool inMetres = metres(e);
    switch (e.field) {
    case UWF_LAT:
        if (length >= 10 && t[1] >= '9') {
            t[1] = '9';
            for (int i : {2, 4, 5, 7, 8}) t[i] = '0';
        }
        if (withReference && e.changed) UserWptRadDist(e.reference, e.fields, 0, e.distanceUnits);
        break;
    case UWF_LON:
        if (length >= 10 && t[0] >= '1' && t[1] >= '8') {
            t[0] = '1';
            t[1] = '8';
            for (int i : {2, 4, 5, 7, 8}) t[i] = '0';
        }
        if (withReference && e.changed) UserWptRadDist(e.reference, e.fields, 0, e.distanceUnits);
        break;
    case UWF_DISTANCE:
        if (cursorChar != '_') FieldZeroFill(t, e.column);
        if (withReference && e.changed) UserWptRadDist(e.reference, e.fields, 1, e.distanceUnits);
        break;
    case UWF_RADIAL:
        if (cursorChar != '_') FieldZeroFill(t, e.column);
        // The digit ranges allow 360 to 399, and all of these become 359.
        if (length >= 3 && t[0] == '3' && t[1] > '5') setText(t, "359");
        if (withReference && e.changed) UserWptRadDist(e.reference, e.fields, 1, e.distanceUnits);
        break;
    case UWF_FREQ:
        // Only the tens digits 1 and 3 can leave the band, since 120 to 129 lies inside it.
        // "115.500" becomes "118.000", and "138.250" becomes "136.975".
        if (length >= 7 && t[1] == '1' && t[2] < '8') setText(t, "118.000");
        if (length >= 7 && t[1] == '3' && t[2] > '6') {
            t[2] = '6';
            t[4] = '9';
            t[5] = '7';
            t[6] = '5';
        }
        break;
    case UWF_RUNWAY: {
        if (cursorChar != '_') FieldZeroFill(t, e.column);
        const int32_t v = ParseUnderscoreInt(t);
        if (!inMetres && v > kUserWptRunwayMaxFt) rightAligned(t, kUserWptRunwayMaxFt, 5);
        if (inMetres && v > kUserWptRunwayMaxM) rightAligned(t, kUserWptRunwayMaxM, 5);
        break;
    }
    case UWF_ELEVATION: {
        // On column 1 the cursor stands on the sign, so there is no digit position to fill from.
        if (e.column != 1) FieldZeroFill(t, e.column);
        const int32_t v = ParseUnderscoreInt(t);
        const int32_t low = inMetres ? kUserWptElevationMinM : kUserWptElevationMinFt;
        const int32_t high = inMetres ? kUserWptElevationMaxM : kUserWptElevationMaxFt;
        // The text is rewritten only when out of limits: in feet "-01500" is read as -1500, held
        // at -1000 and written as "-_1000".
        if (v < low || v > high) elevationText(t, std::clamp(v, low, high));
        break;
    }
    default: break;
    }
    // Cleared for the fields without limits as well, so that a spin in one field cannot trigger a
    // recalculation in the next.
    e.changed = 0;
}

namespace {

void enterField(UserWptEditor& e, int32_t field, uint8_t column)
{
    e.field = field;
    e.column = column;
}

// Expects the field to be committed already. The commit may have filled leading columns with
// zeros, and leaving a numeric field blanks them again. Entry goes to the first column that can be
// edited: 2 for the identifier, latitude and frequency, whose first column is fixed.
void nextField(UserWptEditor& e)
{
    const uint8_t runwayFirst = metres(e) ? 2 : 1;
    switch (e.field) {
    case UWF_IDENT: enterField(e, UWF_LAT, 2); break;
    case UWF_LAT: enterField(e, UWF_LON, 1); break;
    case UWF_LON: enterField(e, UWF_REFERENCE, 1); break;
    // Distance and radial mean nothing without a reference, so they are passed over; previousField
    // does the same on the way back.
    case UWF_REFERENCE: enterField(e, hasReference(e.fields) ? UWF_DISTANCE : UWF_FREQ_NAME, 1); break;
    case UWF_DISTANCE:
        normaliseDistance(text(e, UWF_DISTANCE));
        enterField(e, UWF_RADIAL, 1);
        break;
    case UWF_RADIAL:
        FieldBlankLeadingZeros(text(e, UWF_RADIAL));
        enterField(e, UWF_FREQ_NAME, 1);
        break;
    case UWF_FREQ_NAME: enterField(e, UWF_FREQ, 2); break;
    case UWF_FREQ: enterField(e, UWF_RUNWAY, runwayFirst); break;
    case UWF_RUNWAY:
        FieldBlankLeadingZeros(text(e, UWF_RUNWAY));
        enterField(e, UWF_ELEVATION, 1);
        break;
    default:
        blankElevation(text(e, UWF_ELEVATION));
        enterField(e, UWF_IDENT, 2);
        break;
    }
}

// The mirror of nextField: the same blanking on leaving, but the new field is entered at its last
// column.
void previousField(UserWptEditor& e)
{
    int32_t to = UWF_ELEVATION;
    switch (e.field) {
    case UWF_IDENT: to = UWF_ELEVATION; break;
    case UWF_LAT: to = UWF_IDENT; break;
    case UWF_LON: to = UWF_LAT; break;
    case UWF_REFERENCE: to = UWF_LON; break;
    case UWF_DISTANCE:
        normaliseDistance(text(e, UWF_DISTANCE));
        to = UWF_REFERENCE;
        break;
    case UWF_RADIAL:
        FieldBlankLeadingZeros(text(e, UWF_RADIAL));
        to = UWF_DISTANCE;
        break;
    case UWF_FREQ_NAME: to = hasReference(e.fields) ? UWF_RADIAL : UWF_REFERENCE; break;
    case UWF_FREQ: to = UWF_FREQ_NAME; break;
    case UWF_RUNWAY:
        FieldBlankLeadingZeros(text(e, UWF_RUNWAY));
        to = UWF_FREQ;
        break;
    default:
        blankElevation(text(e, UWF_ELEVATION));
        to = UWF_RUNWAY;
        break;
    }
    enterField(e, to, kUserWptLastColumn[to]);
}

}  // namespace

bool UserWptMoveCursor(UserWptEditor& e, uint8_t key)
{
    const bool right = key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST;
    const bool left = key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST;
    if (!right && !left) return false;
    // A field index out of range restarts at the first identifier character after '#', before the
    // index is used for the tables below.
    if (e.field < 0 || e.field >= kUserWptFieldCount) enterField(e, UWF_IDENT, 2);
    // Runs on every cursor step, also inside a field, so a number is limited as soon as the cursor
    // moves off the digit just spun.
    UserWptCommitField(e);
    const bool inMetres = metres(e);
    const uint8_t last = kUserWptLastColumn[e.field];
    if (right) {
        // Held in a signed 32-bit value so that a step left of column 1 reaches 0 or less instead
        // of wrapping. Moving right from latitude column 3, the '@' in column 4 is skipped and the
        // cursor lands on 5.
        int32_t column = e.column + 1;
        while (column <= last && skipped(e.field, static_cast<uint8_t>(column), inMetres)) ++column;
        if (column > last || (e.field == UWF_FREQ && column >= 7)) nextField(e);
        else e.column = static_cast<uint8_t>(column);
    } else {
        int32_t column = e.column - 1;
        while (column >= 1 && skipped(e.field, static_cast<uint8_t>(column), inMetres)) --column;
        // In the fields named here column 1 exists but cannot be edited, so reaching it counts as
        // leaving the field.
        const bool leaves = column <= 0 ||
                            (column == 1 && (e.field == UWF_IDENT || e.field == UWF_LAT || e.field == UWF_FREQ ||
                                             (e.field == UWF_RUNWAY && inMetres)));
        if (leaves) previousField(e);
        else e.column = static_cast<uint8_t>(column);
    }
    return true;
}

int32_t UserWptCursorLength(const UserWptEditor& e) { return e.field == UWF_FREQ && e.column == 6 ? 2 : 1; }

// ---- the identifier entry on the user waypoints -----------------------------------------------

void UserWptEntrySelectUser()
{
    const bool holdsWaypoints = DbUserIsEmpty() == 0;
    DbLockGuard lock(DbStateLock());
    DbSearchContext& c = g_dbSearch;
    c.cursorRow = 0;
    // The user region is looked for in the last place of the region list; the count is checked
    // first so that the index stays inside the array.
    const bool hasUserRegion = c.regionCount > 0 && c.regionCount <= kDbMaxRegions &&
                               c.region[c.regionCount - 1].recordType == DBR_USER;
    // When the store holds waypoints but the list has no user region, neither branch runs and the
    // entry keeps its region; only the cursor row was reset.
    if (holdsWaypoints && hasUserRegion) {
        // This cursor counts from 0, so 1 is the character after '#', matching column 2 in the
        // field editor.
        c.cursorColumn = 1;
        c.listMode = 0;
        c.allTypesPresent = 0;
        c.currentRegion = static_cast<uint8_t>(c.regionCount - 1);
        DbIndexDesc& d = c.region[c.currentRegion].index[0];
        d.currentSlot = d.indexStart;
        uint8_t b[4] = {};
        // The first index slot holds the key of the first waypoint. If it cannot be read the key
        // is 0, not a leftover from the previous search.
        c.currentKey = DbReadAt(b, d.indexStart, 4) ? readLe32(b) : 0;
        GenUnpk(&c.currentKey, &c.lastFound);
    } else if (!holdsWaypoints && c.currentRegion < kDbMaxRegions && c.region[c.currentRegion].recordType == DBR_USER) {
        c.currentRegion = 0;
        c.cursorColumn = 0;
    }
}

void EnterWptSetCursor(uint8_t column)
{
    DbLockGuard lock(DbStateLock());
    // Column 0 is held at 0, because subtracting 1 would wrap to 255 in the 8-bit cursor.
    g_dbSearch.cursorColumn = static_cast<uint8_t>(column > 0 ? column - 1 : 0);
}

DbSearchContext* EnterWptEnd()
{
    DbLockGuard lock(DbStateLock());
    g_dbSearch.entryShown = 0;
    g_dbSearch.spinBlocked = 0;
    g_dbSearch.lastSpinSlot = 0;
    // The lock is released on return, so a caller that reads or changes the context through this
    // pointer must take it again.
    return &g_dbSearch;
}
