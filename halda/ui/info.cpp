// Waypoint information (see info.h). Module state: the page's context, the GPS copy of destination
// 11, the last range and the loaded waypoint's records; the information page's thread only.
#include "info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "ctime.h"
#include "dbutil.h"
#include "geo.h"
#include "geotext.h"
#include "gps.h"
#include "magvar.h"
#include "navmapsym.h"
#include "sysmode.h"

namespace {

constexpr int32_t kTerminalTenths = 300;   // 30.0 NM
// Below this speed bearingPointer draws nothing: the arrow is turned relative to the GPS track,
// and a track means little at a standstill.
constexpr float kPointerMinSpeedKt = 3.0f;
constexpr double kStatuteMilesPerNm = 1.150779356061;
constexpr double kKilometresPerNm = 1.852;
constexpr double kMetresPerFoot = 0.3048;
constexpr char kDegreeSign = '@';
constexpr int32_t kRightEdge = 155;

// Font 6 glyph codes.
constexpr char kGlyphFeet = '2';
// Indexed by the distance units. The codes are 44, 45 and 46, the same marks that the flight-plan
// rows use in font 6.
constexpr char kGlyphUnits[3] = {',', '-', '.'};
constexpr char kGlyphMoreBelow = '~';
constexpr char kGlyphMoreAbove = 0x7F;

// Entry 0 is what the page shows for a month of 0 or above 12.
constexpr const char* kMonths[13] = {"XXX", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::once_flag g_mapLockOnce;
KernelSemaphore g_mapLock{};
// Written inside the call_once, so a thread that has come back from InfoMapCreateLock sees the
// final value.
bool g_mapLockReady = false;

// Holds one loaded waypoint at a time. InfoGetWptInfo refills the record of the requested type and
// what is derived from it, and the drawing functions read it from here. Records of the other types
// keep what an earlier load left, so a page must draw the kind it loaded last.
struct InfoState {
    DisplayContext* dc = nullptr;
    GpsData gps{};
    // The distance is in tenths of the unit that was selected when InfoComputeRange ran, so that
    // function must run again after a change of units.
    InfoRange range{};
    IntInfo intersection{};
    AirportInfo airport{};
    AirportDetail detail{};
    AirportFactsText facts{};
    uint8_t ifr = 0;
    RunwayTexts runways[kInfoMaxRunways]{};
    FrequencyInfo frequencies[kInfoMaxFrequencies]{};
    uint8_t frequencyCount = 0;
    int16_t sunriseHour = 0, sunriseMinute = 0, sunsetHour = 0, sunsetMinute = 0;
    VorInfo vor{};
    NdbInfo ndb{};
    UserWaypointForm user{};
    // Set only when a load succeeds, with the key that was really used; the range and the
    // coordinates on the page come from it.
    WaypointRef loaded{};
};
InfoState g_info;

TextStyle labelStyle(uint8_t colour = 39) { return TextStyle{1, colour, 0, 0, 0}; }
TextStyle valueStyle() { return TextStyle{2, 7, 0, 0, 0}; }
TextStyle highlightStyle() { return TextStyle{8, 11, 0, 0, 0}; }
TextStyle glyphStyle(uint8_t colour = 7) { return TextStyle{6, colour, 0, 0, 0}; }
int32_t labelStep() { TextStyle s = labelStyle(); return gfxFontHeight(s) + 2; }
int32_t valueStep() { TextStyle s = valueStyle(); return gfxFontHeight(s) + 3; }

void drawText(int32_t x, int32_t y, const char* text, TextStyle style, int32_t align = 0)
{
    // Nothing is drawn before InfoSetContext has supplied a context, but the sections still
    // compute and return their y positions.
    if (!g_info.dc) return;
    style.flags |= align;
    gfxDrawText(g_info.dc, x, y, text, style);
}

void drawGlyph(int32_t x, int32_t y, char glyph, TextStyle style, int32_t align = 0)
{
    const char text[2] = {glyph, '\0'};
    drawText(x, y, text, style, align);
}

int32_t separator(int32_t y)
{
    if (g_info.dc) gfxDrawLine(g_info.dc, 2, y, kRightEdge, y, PenStyle{0, 2, 39, 0});
    return y + 5;
}

void bearingPointer(int32_t x, int32_t y)
{
    // The comparison is negated instead of written as less-than, so a speed that is not a number
    // also draws nothing.
    if (!g_info.dc || !(g_info.gps.groundSpeedKt >= kPointerMinSpeedKt)) return;
    // The track is in tenths of a degree, and the result is relative to it: bearing 30 with track
    // 3500 gives 30 - 350 + 360 = 40. The second modulo brings a negative remainder into 0 to 359.
    const int32_t angle = ((g_info.range.bearing - g_info.gps.trueTrack / 10 + 360) % 360 + 360) % 360;
    MapDrawArrow(g_info.dc, x, y, static_cast<float>(angle), PenStyle{0, 1, 7, 0});
}

// The identifier line with the waypoint's symbol; returns the y of the first header row.
int32_t header(const char* ident, int32_t symbol, TextStyle identStyle)
{
    drawText(1, 2, ident, identStyle);
    // A negative symbol leaves the identifier alone. The symbol is placed 20 pixels past the
    // measured width, so it follows identifiers of different lengths.
    if (g_info.dc && symbol >= 0) {
        MapSymbolBox box;
        MapDrawSymbol(g_info.dc, gfxTextWidth(ident, identStyle) + 20, 2 - 4, 7, symbol, 0, kMapSymbolSmall, &box);
    }
    return 2 + gfxFontHeight(identStyle) + 3;
}

int32_t headerRow(int32_t y, const char* text)
{
    drawText(1, y, text, valueStyle());
    return y + valueStep();
}

Semicircle pposLat() { return g_info.gps.latitude; }
Semicircle pposLon() { return g_info.gps.longitude; }

// Gives the distance from the last GPS copy to the record, in the tenths of a nautical mile that
// kTerminalTenths uses, or -1 for a zero key. The bearing is computed along with it and dropped,
// and the position is not refreshed here.
int32_t distanceToKey(DbKey key, const char* what)
{
    if (key == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "InfoIsInTerminal %s key is zero.", what);
        G2_REPORT(3, "INFO", "%s", text);
        return -1;
    }
    const WaypointRef w = GetWaypoint(key);
    int32_t d = 0;
    int16_t b = 0;
    GeoDistBearingInt(pposLat(), pposLon(), w.lat, w.lon, d, b);
    return d;
}

// Adding 24 before the second modulo handles negative hours: -1 gives 23, and 25 gives 1.
int16_t wrapHour(int32_t h) { return static_cast<int16_t>(((h % 24) + 24) % 24); }

void drawTime(int32_t y, const char* label, int16_t hour, int16_t minute)
{
    // The leading zero of the minute is written by hand: hour 6, minute 5 gives "6 : 05". The
    // minute must already be in 0 to 59.
    char text[24];
    if (minute < 10) std::snprintf(text, sizeof text, "%hd : 0%1d", hour, static_cast<int>(minute));
    else std::snprintf(text, sizeof text, "%hd : %hd", hour, minute);
    drawText(61, y + 5, label, labelStyle());
    drawText(kRightEdge, y, text, valueStyle(), kTextRightAlign);
}

uint8_t vorSymbol(DbKey key)
{
    uint8_t word[2] = {};
    // The flags are two bytes, low byte first, read straight from the record. The symbol bit is
    // tested before the DME bit and wins for a station that has both.
    DbReadAt(word, key + kDbVorFlagsOff, 2);
    const uint16_t flags = readLe16(word);
    if (flags & kDbVorSymbolBit) return 1;
    if (flags & kDbVorDme) return 3;
    return 0;
}

int32_t altitudeInMetres() { return SysModeGetAltitudeUnits() == 1; }

}  // namespace

// ---- references ---------------------------------------------------------------------------------------

void InfoSetContext(DisplayContext* dc)
{
    g_info.dc = dc;
    // Names g_info.gps as the place for the GPS data, so this has to run before InfoGetPosition
    // asks for the same pair.
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_WPT_INFO, &g_info.gps);
}

int32_t InfoGetPosition()
{
    // Asks for fresh GPS data before looking at the fix. The range, terminal and pointer code read
    // the same copy without asking themselves, so call this first when the current position
    // matters.
    GetCommonData(CDTS_GPS, CDTS_DEST_WPT_INFO);
    return g_info.gps.fixValid != 0 ? 1 : 0;
}

WaypointRef GetWaypoint(DbKey key)
{
    WaypointRef ref{};
    if (key == 0) {
        G2_REPORT(3, "INFO", "GetWaypoint key is zero.");
        return ref;
    }
    // The key is stored before DbRecordIdent gets the address of the local one, so the result
    // carries the key that was asked for.
    ref.key = key;
    char ident[7] = {};
    Semicircle lat = 0, lon = 0;
    ref.type = static_cast<int16_t>(DbRecordIdent(&key, ident, &lat, &lon));
    // The seventh byte is forced to zero, so an identifier that fills six characters is still
    // terminated when it is copied.
    ident[6] = '\0';
    std::memcpy(ref.ident, ident, sizeof ident);
    ref.lat = lat;
    ref.lon = lon;
    return ref;
}

WaypointRef InfoGetWaypoint(DbKey key) { return GetWaypoint(key); }

uint8_t InfoIsInTerminal(DbKey origin, DbKey destination)
{
    // The answer is 1 for the origin's area, 2 for the destination's, and 0 for neither or for a
    // zero key. Within 30.0 NM of both the nearer one wins and a tie goes to the destination: 120
    // and 250 tenths give 1, 200 and 200 give 2.
    const int32_t dO = distanceToKey(origin, "origin");
    if (dO < 0) return 0;
    const int32_t dD = distanceToKey(destination, "destination");
    if (dD < 0) return 0;
    G2_REPORT(3, "INFO", "InfoIsInTerminal %d %d", dO, dD);
    const bool nearO = dO <= kTerminalTenths, nearD = dD <= kTerminalTenths;
    if (nearO && !nearD) return 1;
    if (!nearO && nearD) return 2;
    if (nearO && nearD) return dO < dD ? 1 : 2;
    return 0;
}

uint8_t InfoGetWptInfo(WaypointRef ref)
{
    DbKey key = ref.key;
    if (key == 0) {
        G2_REPORT(3, "INFO", "InfoGetWptInfo key is zero.");
        char ident[7];
        copyBoundedText(ident, sizeof ident, ref.ident);
        // Without a key the record is searched by identifier, type and position. A failed search
        // returns before any stored record is touched, so the previous waypoint stays loaded.
        if (!DbFindIdentNear(ident, static_cast<uint16_t>(ref.type), ref.lat, ref.lon, &key) || key == 0) {
            G2_REPORT(3, "INFO", "InfoGetWptInfo No key found.");
            return 0;
        }
    }
    switch (ref.type) {
    case DBR_INTERSECTION:
        // Each case clears its record before unpacking, so a field that the unpacker leaves alone
        // does not show the previous waypoint's data.
        g_info.intersection = IntInfo{};
        IntUnpk(&key, &g_info.intersection, 0);
        break;
    case DBR_AIRPORT: {
        g_info.airport = AirportInfo{};
        g_info.detail = AirportDetail{};
        // The order matters: AptUnpk fills the airport record that the next calls take as input,
        // and the facts texts, the runways and the frequencies are then built from the detail
        // record.
        AptUnpk(&key, &g_info.airport);
        g_info.ifr = AptFindSubrecord(&g_info.airport, DBA_APPROACHES) != 0 ? 1 : 0;
        AptUnpkDetail(&g_info.airport, &g_info.detail, kAptPartsAll);
        // The facts also give the airport its region code for the page's header.
        AptUnpkFacts(&g_info.airport, &g_info.detail.facts);
        g_info.facts = AirportFactsText{};
        AptFactsText(&g_info.facts, &g_info.detail.facts);
        // The whole arrays are cleared, not just the entries in use, so a smaller airport leaves
        // no texts of a larger one behind.
        for (auto& r : g_info.runways) r = RunwayTexts{};
        for (auto& f : g_info.frequencies) f = FrequencyInfo{};
        const uint8_t runways = InfoGetRunwayCount();
        for (uint8_t r = 0; r < runways; ++r) RwyText(&g_info.detail, r, &g_info.runways[r]);
        // The stored count, never more than the records hold.
        g_info.frequencyCount = static_cast<uint8_t>(std::min<uint32_t>(g_info.detail.frequencyCount, kInfoMaxFrequencies));
        for (uint8_t f = 0; f < g_info.frequencyCount; ++f) FreqUnpk(&g_info.detail, f, &g_info.frequencies[f]);
        int16_t riseMinute = 0, riseHour = 0, setMinute = 0, setHour = 0;
        if (SunRiseSet(g_info.airport.lat, g_info.airport.lon, g_info.gps.month, g_info.gps.day, &riseMinute, &riseHour,
                       &setMinute, &setHour)) {
            // Local-time offset 0: hours into 0..23, a minute below 0 borrows from the hour.
            riseHour = wrapHour(riseHour);
            setHour = wrapHour(setHour);
            if (riseMinute < 0 || riseMinute > 59) {
                // Minute -10 of hour 6 becomes ((-10 % 60) + 60) % 60 = 50, and adding 23 hours
                // modulo 24 takes one hour off, which gives 5:50 without passing through a
                // negative hour.
                riseMinute = static_cast<int16_t>(((riseMinute % 60) + 60) % 60);
                riseHour = wrapHour(riseHour + 23);
            }
            if (setMinute < 0 || setMinute > 59) {
                setMinute = static_cast<int16_t>(((setMinute % 60) + 60) % 60);
                setHour = wrapHour(setHour + 23);
            }
            g_info.sunriseHour = riseHour;
            g_info.sunriseMinute = riseMinute;
            g_info.sunsetHour = setHour;
            g_info.sunsetMinute = setMinute;
        }
        break;
    }
    case DBR_VOR:
        g_info.vor = VorInfo{};
        VorUnpk(&key, &g_info.vor, 0);
        break;
    case DBR_NDB:
        g_info.ndb = NdbInfo{};
        NdbUnpk(&key, &g_info.ndb, 0);
        break;
    case DBR_USER:
        g_info.user = UserWaypointForm{};
        UserUnpk(&key, &g_info.user, 0);
        // Must follow UserUnpk. The blanks it puts in also let std::atoi skip leading padding when
        // the runway and elevation texts are turned into metres.
        InfoCleanUserRecord(&g_info.user);
        break;
    default:
        consolePrint("Unkown waypoint data type\r\n");
        return 0;
    }
    // Done last, so the loaded waypoint changes only after a record was unpacked. The key is
    // written separately because the caller's may have been 0 and found by the search.
    g_info.loaded = ref;
    g_info.loaded.key = key;
    return 1;
}

uint8_t InfoGetRunwayCount()
{
    // The count sits in the low four bits of the field. The limit keeps it within the runway
    // arrays, which the loading and drawing loops index up to it.
    return static_cast<uint8_t>(std::min<uint32_t>(g_info.detail.runwayCountSize & 0x0Fu, kInfoMaxRunways));
}

uint8_t InfoGetFreqCount() { return g_info.frequencyCount; }

void InfoComputeRange(uint8_t kind)
{
    const WaypointRef& w = g_info.loaded;
    int32_t d = g_info.range.distance;
    int16_t b = g_info.range.bearing;
    switch (kind) {
    case INFO_AIRPORT:
    case INFO_NDB:
    case INFO_INTERSECTION:
    case INFO_USER:
        // This is the bearing from the present position to the waypoint, brought into 0 to 359:
        // -90 becomes 270.
        GeoDistBearingInt(pposLat(), pposLon(), w.lat, w.lon, d, b);
        b = static_cast<int16_t>((b + 360) % 360);
        break;
    case INFO_VOR:
        // For a VOR the bearing is taken at the station and then reversed: 270 from the station
        // becomes 90 towards it. This fits InfoDrawFacility, which hands the station's own key to
        // the variation lookup for this kind.
        GeoDistBearingInt(w.lat, w.lon, pposLat(), pposLon(), d, b);
        b = static_cast<int16_t>((b + 180) % 360);
        break;
    default: break;
    }
    // The distance is in tenths and is cut, not rounded: 100 tenths of a nautical mile become 115
    // tenths of a statute mile or 185 tenths of a kilometre.
    switch (SysModeGetDistanceUnits()) {
    case 1: d = static_cast<int32_t>(d * kStatuteMilesPerNm); break;
    case 2: d = static_cast<int32_t>(d * kKilometresPerNm); break;
    default: break;
    }
    g_info.range = InfoRange{d, b};
}

InfoRange InfoGetRange() { return g_info.range; }

// ---- texts --------------------------------------------------------------------------------------------

int32_t InfoFormatDistance(int32_t tenths, char* buffer, size_t size)
{
    // Tenths are shown below 100 only: 57 gives "  5.7" and 1234 gives "123". From 1000 whole
    // units on the function returns 0, and InfoDrawFromPpos then leaves out the bearing pointer.
    const int32_t d = tenths / 10, t = tenths % 10;
    if (d > 999) {
        std::snprintf(buffer, size, "%d", d);
        return 0;
    }
    if (d > 99) std::snprintf(buffer, size, "%3d", d);
    else std::snprintf(buffer, size, "%3d.%1d", d, t);
    return 1;
}

void InfoFormatVariation(int16_t variation, int32_t status, char* buffer, size_t size)
{
    // The status is tested before the number, so a variation without a source is not printed as a
    // value. Negative is east: -5 gives "5@ E" and 5 gives "5@ W".
    if (status == MAGVAR_NONE) copyBoundedText(buffer, size, "----");
    else if (status & MAGVAR_TRUE_NORTH) copyBoundedText(buffer, size, "TRUE");
    else if (variation < 0) std::snprintf(buffer, size, "%d%c E", -static_cast<int32_t>(variation), kDegreeSign);
    else std::snprintf(buffer, size, "%d%c W", static_cast<int32_t>(variation), kDegreeSign);
}

int32_t InfoFormatBearing(int16_t bearing, int16_t variation, int32_t status, char* buffer, size_t size)
{
    // A return of 1 tells the caller that the text is a true bearing without a degree mark, and
    // that the caller has to add the 'T'.
    if (status & MAGVAR_TRUE_NORTH) {
        std::snprintf(buffer, size, "%3d", static_cast<int32_t>(bearing));
        return 1;
    }
    const int32_t v = status == MAGVAR_NONE ? 0 : variation;
    // West variation is positive and is added: true bearing 350 with 15 west gives 365, shown as
    // 5. With MAGVAR_NONE the bearing goes out uncorrected but in the same form.
    std::snprintf(buffer, size, "%3d%c", ((bearing + v + 360) % 360 + 360) % 360, kDegreeSign);
    return 0;
}

void InfoFixNarrative(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p == '&') *p = '^';
}

void InfoCleanUserRecord(UserWaypointForm* form)
{
    for (char* text : {form->ident, form->reference, form->frequency, form->elevation, form->runway})
        for (char* p = text; *p; ++p)
            if (*p == '_') *p = ' ';
}

void InfoMapCreateLock()
{
    // The first caller creates the semaphore, with a count of 1 so that one holder is let in at a
    // time, while others wait here. A failure is reported once and not tried again; g_mapLockReady
    // then stays false.
    std::call_once(g_mapLockOnce, [] {
        const int32_t status = kernelCreateSemaphore(&g_mapLock, "INFOMAP", 1, OS_PRIORITY);
        if (status != 0) G2_REPORT(REPORT_ERROR, "F000", "Cannot create INFOMAP semaphore:  %X\r\n", status);
        g_mapLockReady = status == 0;
    });
}

int32_t InfoMapLock()
{
    InfoMapCreateLock();
    // If the semaphore could not be created, this returns OS_INVALID_POINTER at once. The lock is
    // not held then, and InfoMapUnlock must not be called for it.
    return g_mapLockReady ? kernelObtainSemaphore(&g_mapLock, OS_SUSPEND) : OS_INVALID_POINTER;
}
void InfoMapUnlock() { kernelReleaseSemaphore(&g_mapLock); }

// ---- sections -----------------------------------------------------------------------------------------

int32_t InfoDrawFromPpos(int32_t y, int16_t variation, int32_t status)
{
    const TextStyle label = labelStyle(47);
    // This refreshes the GPS copy as well as testing it, while the distance and bearing drawn
    // below are those of the last InfoComputeRange.
    if (!InfoGetPosition()) {
        drawText(96, y + 5, "No Ppos", valueStyle(), kTextCentreOnX);
    } else {
        char text[24];
        const int32_t pointer = InfoFormatDistance(g_info.range.distance, text, sizeof text);
        drawText(96, y + 5, text, valueStyle(), kTextRightAlign);
        const uint8_t unit = SysModeGetDistanceUnits();
        drawGlyph(96, y + 5, kGlyphUnits[unit <= 2 ? unit : 0], glyphStyle());
        if (pointer) bearingPointer(51, y + 13);
        if (InfoFormatBearing(g_info.range.bearing, variation, status, text, sizeof text)) {
            // The 'T' stands beside the digits rather than over the last one.
            drawText(141, y + 5, text, valueStyle(), kTextRightAlign);
            drawGlyph(147, y + 5, 'T', TextStyle{3, 7, 0, 0, 0}, kTextCentreOnX);
        } else {
            drawText(kRightEdge, y + 5, text, valueStyle(), kTextRightAlign);
        }
    }
    drawText(1, y, "FROM", label);
    drawText(1, y + labelStep(), "PPOS", label);
    return y + 2 * labelStep();
}

int32_t InfoDrawCoordinates(int32_t y, int16_t variation, int32_t status, Semicircle lat, Semicircle lon, uint8_t kind)
{
    const TextStyle label = labelStyle(47);
    // The top bit is dropped before the comparison, so a status that carries it along with
    // MAGVAR_VOR still gets the station labels.
    const bool station = (status & 0x7FFFFFFF) == MAGVAR_VOR;
    drawText(1, y, station ? "STN" : "MAG", label);
    drawText(1, y + labelStep(), station ? "DECL" : "VAR", label);
    char text[24];
    // An airport shows the variation text from its own facts; the variation argument serves the
    // other kinds.
    if (kind == INFO_AIRPORT) copyBoundedText(text, sizeof text, g_info.facts.variation);
    else InfoFormatVariation(variation, status, text, sizeof text);
    drawText(1, y + 2 * labelStep(), text, valueStyle());
    drawText(kRightEdge, y, "COORDINATES", label, kTextRightAlign);
    char latText[kGeoTextSize], lonText[kGeoTextSize];
    GeoPosToText(lat, lon, latText, lonText);
    int32_t row = y + labelStep();
    drawText(kRightEdge, row, latText, valueStyle(), kTextRightAlign);
    row += valueStep();
    drawText(kRightEdge, row, lonText, valueStyle(), kTextRightAlign);
    return row + valueStep();
}

void InfoDrawFacility(DbKey key, uint8_t kind, uint8_t section, char* freqText, size_t size)
{
    // Emptied first because airports and intersections supply no frequency, and the caller should
    // not find an old text. A size of 0 must not be written to at all.
    if (size) freqText[0] = '\0';
    const WaypointRef& w = g_info.loaded;
    // Only a VOR hands its key to MagVarGet; the other kinds pass 0 together with their position.
    const DbKey varKey = kind == INFO_VOR ? key : 0;
    int16_t variation = 0;
    const int32_t status = MagVarGet(w.lat, w.lon, &varKey, 1, variation);
    TextStyle ident = valueStyle();
    int32_t y = 2;
    switch (kind) {
    case INFO_AIRPORT: {
        y = header(g_info.airport.ident, kMapSymbolAirport, ident);
        drawText(110, 2, g_info.ifr ? "IFR" : "VFR", valueStyle());
        y = headerRow(y, g_info.airport.city);
        y = headerRow(y, g_info.airport.regionCode);
        y = separator(y);
        // Section 1 describes the field itself; any other value draws the range, the date with the
        // sun times, and the coordinates.
        if (section == 1) {
            drawText(1, y, "FACILITY", labelStyle());
            drawText(1, y + labelStep(), g_info.airport.name, valueStyle());
            y += labelStep() + valueStep();
            drawText(1, y, "ELEVATION", labelStyle());
            char text[24];
            const int32_t feet = g_info.detail.facts.elevation;
            if (altitudeInMetres()) {
                // Cut to whole metres: 1000 ft is 304.8 and shows "304m". The metre sign is a
                // letter in the text, while feet use a glyph of another font, set after the
                // measured number.
                std::snprintf(text, sizeof text, "%dm", static_cast<int32_t>(feet * kMetresPerFoot));
                drawText(1, y + labelStep(), text, valueStyle());
            } else {
                std::snprintf(text, sizeof text, "%d", feet);
                drawText(1, y + labelStep(), text, valueStyle());
                TextStyle v = valueStyle();
                drawGlyph(1 + gfxTextWidth(text, v), y + labelStep(), kGlyphFeet, glyphStyle());
            }
            y += labelStep() + valueStep();
            drawText(1, y, "TYPE", labelStyle());
            drawText(1, y + labelStep(), g_info.facts.use, valueStyle());
            y += labelStep() + valueStep();
            drawText(1, y, "FUEL", labelStyle());
            drawText(1, y + labelStep(), g_info.facts.fuel, valueStyle());
        } else {
            y = InfoDrawFromPpos(y, variation, status);
            DateTimeRecord now{};
            ctimeGetDateTime(&now);
            char text[24];
            std::snprintf(text, sizeof text, "%2d %s", now.day, kMonths[now.month <= 12 ? now.month : 0]);
            drawText(1, y + labelStep() / 2, text, valueStyle());
            drawTime(y, "RISE", g_info.sunriseHour, g_info.sunriseMinute);
            y += labelStep();
            drawTime(y, "SET", g_info.sunsetHour, g_info.sunsetMinute);
            y += 2 * labelStep();
            InfoDrawCoordinates(y, variation, status, w.lat, w.lon, kind);
        }
        break;
    }
    case INFO_VOR:
    case INFO_NDB: {
        const bool vor = kind == INFO_VOR;
        y = header(vor ? g_info.vor.ident : g_info.ndb.ident, vor ? vorSymbol(key) : 5, ident);
        y = headerRow(y, vor ? g_info.vor.name : g_info.ndb.name);
        y = headerRow(y, vor ? g_info.vor.regionCode : g_info.ndb.regionCode);
        y = separator(y);
        y = InfoDrawFromPpos(y, variation, status);
        const char* frequency = vor ? g_info.vor.frequency : g_info.ndb.frequency;
        drawText(1, y, "FREQUENCY", labelStyle());
        drawText(kRightEdge, y + labelStep(), frequency, valueStyle(), kTextRightAlign);
        copyBoundedText(freqText, size, frequency);
        y += labelStep() + valueStep();
        InfoDrawCoordinates(y, variation, status, w.lat, w.lon, kind);
        break;
    }
    case INFO_INTERSECTION: {
        // Class 10 keeps its symbol, and any other class is drawn as 11.
        const uint8_t symbol = MapSymbolClassOf(DBR_INTERSECTION, key) == 10 ? 10 : 11;
        y = header(g_info.intersection.ident, symbol, ident);
        y = headerRow(y, g_info.intersection.regionCode);
        y = separator(y);
        y = InfoDrawFromPpos(y, variation, status);
        InfoDrawCoordinates(y, variation, status, w.lat, w.lon, kind);
        break;
    }
    case INFO_USER: {
        y = header(g_info.user.ident, 8, ident);
        y += 2 * labelStep();
        y = separator(y);
        y = InfoDrawFromPpos(y, variation, status);
        y = InfoDrawCoordinates(y, variation, status, w.lat, w.lon, kind);
        drawText(1, y, "FREQUENCY", labelStyle());
        y += labelStep();
        drawText(1, y, g_info.user.reference, valueStyle());
        char frequency[8];
        copyBoundedText(frequency, sizeof frequency, g_info.user.frequency);
        drawText(kRightEdge, y, frequency, valueStyle(), kTextRightAlign);
        copyBoundedText(freqText, size, frequency);
        y += valueStep();
        drawText(1, y, "RUNWAY", labelStyle());
        drawText(kRightEdge, y, "ELEVATION", labelStyle(), kTextRightAlign);
        y += labelStep();
        if (altitudeInMetres()) {
            char text[24];
            // std::atoi gives 0 for a blank text, so an empty field shows "0m" here, while the
            // feet branch draws the text as it is stored.
            std::snprintf(text, sizeof text, "%dm", static_cast<int32_t>(std::atoi(g_info.user.runway) * kMetresPerFoot));
            drawText(1, y, text, valueStyle());
            std::snprintf(text, sizeof text, "%dm", static_cast<int32_t>(std::atoi(g_info.user.elevation) * kMetresPerFoot));
            drawText(kRightEdge, y, text, valueStyle(), kTextRightAlign);
        } else {
            TextStyle v = valueStyle();
            drawText(1, y, g_info.user.runway, v);
            drawGlyph(1 + gfxTextWidth(g_info.user.runway, v), y, kGlyphFeet, glyphStyle());
            drawText(140, y, g_info.user.elevation, v, kTextRightAlign);
            drawGlyph(141, y, kGlyphFeet, glyphStyle());
        }
        break;
    }
    default: break;
    }
}

uint8_t InfoDrawRunways(uint8_t first, uint8_t selected, char* locText, size_t size)
{
    // 0xFF means that no selected line had an ILS record. Otherwise the result is the index of the
    // runway, and locText holds the frequency of the selected end.
    uint8_t result = 0xFF;
    if (size) locText[0] = '\0';
    int32_t y = header(g_info.airport.ident, kMapSymbolAirport, valueStyle());
    bearingPointer(110, 2 + 8);
    y = separator(y);
    const uint8_t count = InfoGetRunwayCount();
    if (count == 0) return result;
    const uint8_t last = static_cast<uint8_t>(std::min<int32_t>(first + 2, count));
    if (last < count) drawGlyph(160, 198, kGlyphMoreBelow, glyphStyle(39), kTextRightAlign);
    if (first != 0) drawGlyph(160, 28, kGlyphMoreAbove, glyphStyle(39), kTextRightAlign);
    int32_t line = 0;
    for (uint8_t r = first; r < last; ++r) {
        const RunwayTexts& t = g_info.runways[r];
        const RunwayEntry& e = g_info.detail.runways[r];
        // The record counts of the two ends are two-bit fields, bits 3 and 4 for the first end and
        // bits 5 and 6 for the second: 0x28 gives 1 and 1. A count of 0 keeps the code below from
        // decoding an end that has no record.
        const uint32_t endRecords[2] = {(e.base[3] >> 3) & 3u, (e.base[3] >> 5) & 3u};
        for (int end = 0; end < 2; ++end, ++line) {
            const bool sel = line == selected;
            const TextStyle style = sel ? highlightStyle() : valueStyle();
            drawText(1, y, end == 0 ? t.number : t.reciprocal, style);
            // An end without ILS records holds the unpacker's '_' placeholders: nothing is shown.
            const char* ils = t.ils[end == 0 ? 0 : kDbMaxRunwayEnds];
            if (ils[0] != '_') drawText(46, y, ils, style);
            if (sel && endRecords[end] > 0) {
                const uint8_t* rec = end == 0 ? g_info.detail.firstEnd[r][0] : g_info.detail.secondEnd[r][0];
                // The code is the top byte of the little-endian word and counts steps of 0.05 MHz
                // above 108.00: 30 gives (150 + 10800) / 100 = 109.50.
                const uint32_t code = readLe32(rec + kDbRwyEndIlsOff) >> 24;
                std::snprintf(locText, size, "%5.2f", (code * 5 + 10800) / 100.0);
                result = r;
            }
            y += valueStep();
        }
        char text[24];
        if (altitudeInMetres()) {
            // The length is stored in hundreds of feet: 85 stands for 8500 ft, which is 2590.8 m
            // and shows as "2590m".
            std::snprintf(text, sizeof text, "%dm", static_cast<int32_t>(e.base[0] * 100 * kMetresPerFoot));
            drawText(46, y, text, valueStyle());
        } else {
            std::snprintf(text, sizeof text, "%d", e.base[0] * 100);
            drawText(46, y, text, valueStyle());
            TextStyle v = valueStyle();
            drawGlyph(46 + gfxTextWidth(text, v), y, kGlyphFeet, glyphStyle());
        }
        y += valueStep();
        // A '_' anywhere in the surface text makes it unknown, and an 'L' in the lighting text
        // means lighted. The lighting text is added only in that case, after the surface or after
        // "Unkn".
        const bool surfaceUnknown = std::strchr(t.surface, '_') != nullptr;
        const bool lighted = std::strchr(t.lighting, 'L') != nullptr;
        char surface[32];
        if (surfaceUnknown && lighted) std::snprintf(surface, sizeof surface, "Unkn, %s", t.lighting);
        else if (surfaceUnknown) copyBoundedText(surface, sizeof surface, "Unkn");
        else if (!lighted) copyBoundedText(surface, sizeof surface, t.surface);
        else std::snprintf(surface, sizeof surface, "%s, %s", t.surface, t.lighting);
        drawText(86, y, surface, valueStyle(), kTextCentreOnX);
        y += valueStep();
        // The line goes between the two runways of the page, so it is drawn after the first one
        // only.
        if (r == first) y = separator(y);
    }
    return result;
}

uint8_t InfoDrawFrequencies(uint8_t first, uint8_t selected, uint8_t* detail, char* freqText, size_t size)
{
    if (size) freqText[0] = '\0';
    // The result and *detail are indices into the whole list, while selected counts from first:
    // first 8 with selected 2 gives 10. Both stay 0xFF when no line on the page is selected.
    uint8_t result = 0xFF;
    int32_t y = header(g_info.airport.ident, kMapSymbolAirport, valueStyle());
    bearingPointer(110, 2 + 8);
    y = separator(y);
    *detail = 0xFF;
    const uint8_t count = g_info.frequencyCount;
    const uint8_t last = static_cast<uint8_t>(std::min<int32_t>(first + 8, count));
    if (last < count) drawGlyph(165, 198, kGlyphMoreBelow, glyphStyle(39), kTextRightAlign);
    if (first != 0 && first < count) drawGlyph(165, 19, kGlyphMoreAbove, glyphStyle(39), kTextRightAlign);
    for (uint8_t f = first; f < last; ++f) {
        const FrequencyInfo& info = g_info.frequencies[f];
        // An entry with a sector limit or a remark gets three stars after its use, and only for
        // such an entry is *detail set when it is selected.
        const bool more = info.sector1 || info.sector2 || info.remark;
        const bool sel = f - first == selected;
        const TextStyle style = sel ? highlightStyle() : valueStyle();
        char use[16];
        std::snprintf(use, sizeof use, more ? "%s***" : "%s", info.use);
        drawText(1, y, use, style);
        drawText(150, y, info.frequency, style, kTextRightAlign);
        if (sel) {
            copyBoundedText(freqText, size, info.frequency);
            if (more) *detail = f;
            result = f;
        }
        y += valueStep();
    }
    return result;
}

void InfoDrawFreqDetail(uint8_t index)
{
    int32_t y = header(g_info.airport.ident, kMapSymbolAirport, TextStyle{8, 7, 0, 0, 0});
    bearingPointer(110, 2 + 8);
    y = separator(y);
    // Checked after the heading is drawn, so an index past the list, such as the 0xFF from
    // InfoDrawFrequencies, leaves a page with the airport's heading only.
    if (index >= g_info.frequencyCount) return;
    const FrequencyInfo& f = g_info.frequencies[index];
    drawText(1, y, "FREQUENCY", labelStyle());
    y += labelStep();
    drawText(1, y, f.use, valueStyle());
    drawText(150, y, f.frequency, valueStyle(), kTextRightAlign);
    y += valueStep();
    drawText(1, y, "BRG", labelStyle());
    y += labelStep();
    char text[32] = " ";
    // One non-zero limit is enough, since a sector can begin at 0: 0 and 90 give "000@ - 090@".
    // With both at 0 the text stays a single blank.
    if (f.sector1 || f.sector2) {
        char a[12];
        std::snprintf(a, sizeof a, "%03d%c", f.sector1 % 1000, kDegreeSign);
        std::snprintf(text, sizeof text, "%s - %03d%c", a, f.sector2 % 1000, kDegreeSign);
    }
    drawText(1, y, text, valueStyle());
    y += valueStep();
    drawText(1, y, "NARRATIVE", labelStyle());
    y += labelStep();
    for (const auto& line : f.lines) {
        // One byte longer than the stored line, so a line that fills its field still has room for
        // a terminator. Working on a copy also keeps InfoFixNarrative from changing the loaded
        // record.
        char copy[sizeof line + 1];
        copyBoundedText(copy, sizeof copy, line);
        InfoFixNarrative(copy);
        drawText(1, y, copy, valueStyle());
        y += valueStep();
    }
}

void InfoDumpWaypoint(WaypointRef ref, int32_t flag)
{
    char ident[8];
    copyBoundedText(ident, sizeof ident, ref.ident);
    // A non-zero flag sends the identifier and type to the report log and needs no context; zero
    // draws them on the page with the position.
    if (flag) {
        G2_REPORT(3, "INFO", "ID: %s, D: %d\r\n", ident, ref.type);
        return;
    }
    const auto degMin = [](Semicircle s, int32_t* deg, int32_t* min) {
        // Turns semicircles into thousandths of an arc second: 2^31 semicircles are 180 degrees or
        // 648000000. A value of 536870912 gives 162000000, which is 45 degrees and 0 minutes.
        const double mas = static_cast<double>(static_cast<uint32_t>(s)) * 0.30174851417541504;
        const int64_t m = static_cast<int64_t>(mas);
        *deg = static_cast<int32_t>(m / 3600000);
        *min = static_cast<int32_t>((m % 3600000) / 60000);
    };
    TextStyle style{2, 11, 0, 0, 0};
    const int32_t step = gfxFontHeight(style) + 3;
    char text[48];
    int32_t d, m;
    std::snprintf(text, sizeof text, "D type %d", ref.type);
    drawText(20, 10, text, style);
    std::snprintf(text, sizeof text, "ID %s", ident);
    drawText(20, 10 + step, text, style);
    degMin(ref.lat, &d, &m);
    std::snprintf(text, sizeof text, "WPT.lat %d %d", d, m);
    drawText(20, 10 + 2 * step, text, style);
    degMin(ref.lon, &d, &m);
    std::snprintf(text, sizeof text, "WPT.lon %d %d \r\n", d, m);
    drawText(20, 10 + 3 * step, text, style);
}
