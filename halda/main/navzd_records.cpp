// The display link's text records: the status records of every frame, the destination and NAV
// receiver records of every fifth (see navzd.h). Pure builders over the link's copies; the
// senders append them to the frame as one write each. navzd thread only.
#include "navzd.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "db.h"
#include "db_near.h"
#include "numutil.h"
#include "proc.h"

namespace {

constexpr size_t kStatusBytes = 450;
constexpr size_t kDestBytes = 3 * 28 + 1;
constexpr size_t kNavBytes = 64;   // 23 + 10 bytes, with room for any frequency the radio reports
// Fixed widths of the fields whose value has no natural bound: a wider value would shift every
// field the display reads after it, so it stops at the field's largest number.
constexpr int32_t kMaxCrossTrack = 9999;     // hundredths of a nm
constexpr int32_t kMaxDistance = 99999;      // tenths of a nm
constexpr int32_t kNoDeclination = 1000;
constexpr double kKnotsPerCms = 0.0194384449;

// Appends formatted text at *at; false (and nothing more appended) when it does not fit.
bool put(char* out, size_t size, size_t* at, const char* format, ...)
{
    if (*at >= size) return false;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out + *at, size - *at, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size - *at) {
        out[*at] = '\0';
        *at = size;
        return false;
    }
    *at += static_cast<size_t>(n);
    return true;
}

int32_t clampTo(int32_t value, int32_t limit) { return value > limit ? limit : value; }

bool gpsUsable(const NavZdLink& l) { return l.gpsFresh && l.gps.fixValid != 0 && l.gps.source != 1; }

// The active leg, when the plan copy has one inside its legs.
const NavLeg* activeLeg(const NavZdLink& l)
{
    const int16_t a = l.plan.header.activeLeg;
    if (a < 0 || a >= kNavPlanLegs || a >= l.plan.header.legCount) return nullptr;
    return &l.plan.legs[a];
}

void putPosition(const GpsData& g, char* out, size_t size, size_t* at)
{
    put(out, size, at, "A%c %02d %02d%02d\r", g.latitudeHemisphere, g.latitudeDegrees, g.latitudeMinutes,
        g.latitudeSeconds * 100 / 60);
    put(out, size, at, "B%c %03d %02d%02d\r", g.longitudeHemisphere, g.longitudeDegrees, g.longitudeMinutes,
        g.longitudeSeconds * 100 / 60);
    put(out, size, at, "C%03d\r", (g.magneticTrack + 5) / 10);
    put(out, size, at, "D%03d\r", TruncToInt32(g.groundSpeedCms * kKnotsPerCms + 0.5));
    put(out, size, at, "i%02d/%02d/%02d\r", g.month, g.day, g.year % 2000);
    put(out, size, at, "j%02d:%02d:%02d\r", g.hour, g.minute, g.second);
}

void putGuidance(const NavZdLink& l, const NavLeg* active, char* out, size_t size, size_t* at)
{
    const NavInfoData& n = l.navInfo;
    const bool guided = l.navInfoFresh && active;
    if (guided && n.crossTrackValid) {
        const double xtk = n.crossTrack;
        const int32_t v = clampTo(TruncToInt32((xtk < 0 ? -xtk : xtk) * 100.0 + 0.5), kMaxCrossTrack);
        put(out, size, at, xtk >= 0 ? "GL%04d\r" : "GR%04d\r", v);
    } else {
        put(out, size, at, "G-----\r");
    }
    if (guided && n.distanceValid) {
        put(out, size, at, "E%05d\r", clampTo(TruncToInt32(n.distance * 10.0 + 0.5), kMaxDistance));
    } else {
        put(out, size, at, "E-----\r");
    }
    if (guided && n.desiredTrackValid) {
        put(out, size, at, "I%04d\r", n.desiredTrackMagnetic);
    } else {
        put(out, size, at, "I----\r");
    }
    if (guided) {
        char ident[6];
        copyBoundedText(ident, sizeof ident, reinterpret_cast<const char*>(active->to + kWptIdent));
        if (ident[0]) put(out, size, at, "K%-3s\r", ident);
    }
    if (guided && n.bearingValid) {
        put(out, size, at, "L%04d\r", n.bearingMagnetic);
    } else {
        put(out, size, at, "L----\r");
    }
}

void putAltitude(const NavZdLink& l, char* out, size_t size, size_t* at)
{
    const AltitudeData& a = l.altitude;
    if (l.altitudeFresh && a.altitudeSource != ALT_SOURCE_NONE) {
        put(out, size, at, "p%+05d\r", TruncToInt32(a.pressureAltitudeFt / 10.0));
    } else {
        put(out, size, at, "p-----\r");
    }
    if (l.altitudeFresh && a.baroSource < BARO_SOURCE_DISPLAY) {
        put(out, size, at, "r%04d\r", TruncToInt32(a.altimeterSetting * 100.0 + 0.005));
    } else {
        put(out, size, at, "r----\r");
    }
}

// The procedure's airport identifier from its key; "" when there is none.
void airportIdent(const uint8_t* selection, char out[7])
{
    DbKey key = readLe32(selection + kSelectionAirport);
    std::memset(out, 0, 7);
    DbRecordIdentOnly(&key, out);
    out[6] = '\0';
}

// A selection's text field (width characters, maybe unterminated) as a C string.
void selectionText(const uint8_t* selection, size_t offset, size_t width, char* out, size_t size)
{
    copyBoundedText(out, size, reinterpret_cast<const char*>(selection + offset), width);
}

constexpr size_t kNameWidth = 6;
constexpr size_t kRunwayWidth = 5;
constexpr size_t kTransitionWidth = 5;

void putDest(char* out, size_t size, size_t* at, char kind, const char* airport, const char* runway, const char* text)
{
    put(out, size, at, "d%c%-6.6s%-3.3s%-16.16s\r", kind, airport, runway, text);
}

void putDestNotLoaded(char* out, size_t size, size_t* at, char kind)
{
    putDest(out, size, at, kind, "------", "---", "----------------");
}

// Departure (first name then transition) or arrival (transition then name).
void putProcedure(const uint8_t* selection, char kind, bool nameFirst, char* out, size_t size, size_t* at)
{
    if (readLe32(selection + kSelectionAirport) == 0) {
        putDestNotLoaded(out, size, at, kind);
        return;
    }
    char airport[7], runway[kRunwayWidth + 1], name[kNameWidth + 1], transition[kTransitionWidth + 1], text[16];
    airportIdent(selection, airport);
    selectionText(selection, kSelectionRunway, kRunwayWidth, runway, sizeof runway);
    selectionText(selection, kSelectionIdent, kNameWidth, name, sizeof name);
    selectionText(selection, kSelectionTransition, kTransitionWidth, transition, sizeof transition);
    // The runway text is "RW" and the designator.
    const char* designator = std::strlen(runway) > 2 ? runway + 2 : "";
    std::snprintf(text, sizeof text, "%s.%s", nameFirst ? name : transition, nameFirst ? transition : name);
    putDest(out, size, at, kind, airport, designator, text);
}

void putApproach(const uint8_t* selection, char* out, size_t size, size_t* at)
{
    char name[kProcTypeNameSize] = {};
    char runway[4] = {};
    if (readLe32(selection + kSelectionAirport) == 0 ||
        !GetApprTypeNameLong(selection[kSelectionOption], selection + kSelectionIdent, name, sizeof name, runway)) {
        putDestNotLoaded(out, size, at, 'A');
        return;
    }
    char airport[7];
    airportIdent(selection, airport);
    runway[3] = '\0';
    putDest(out, size, at, 'A', airport, runway[0] ? runway : "---", name);
}

}  // namespace

size_t navzdBuildStatusRecords(const NavZdLink& l, float range, char* out, size_t size)
{
    size_t at = 0;
    if (size) out[0] = '\0';
    const bool usable = gpsUsable(l);
    if (usable) {
        putPosition(l.gps, out, size, &at);
    } else {
        put(out, size, &at, "A---------\rB----------\rC---\rD---\rU------\rW----\r");
    }
    putGuidance(l, activeLeg(l), out, size, &at);
    if (usable) {
        put(out, size, &at, "Q%c%03d\rT---------\r", l.gps.variationSide, l.gps.variationMagnitude);
    } else {
        put(out, size, &at, "Q----\rT---A-----\r");
    }
    putAltitude(l, out, size, &at);
    if (usable) {
        const GpsData& g = l.gps;
        put(out, size, &at, "g%+06d\r", TruncToInt32(g.altitudeBFt + 0.5));
        put(out, size, &at, "u%05u\r", static_cast<unsigned>(static_cast<uint16_t>(g.engineField360)));
        put(out, size, &at, "b%05u\r", static_cast<unsigned>(static_cast<uint16_t>(g.hfom)));
        put(out, size, &at, "m%05u\r", static_cast<unsigned>(g.vpl));
        put(out, size, &at, "n%05u\r", static_cast<unsigned>(g.hpl));
    } else {
        put(out, size, &at, "g------\ru----\rb----\rm-----\rn-----\r");
    }
    const bool fits = put(out, size, &at, "z%05d\r", TruncToInt32(range * 100.0));
    return fits ? at : 0;
}

size_t navzdBuildDestRecords(const FpSummary& s, char* out, size_t size)
{
    size_t at = 0;
    if (size) out[0] = '\0';
    putApproach(s.approach, out, size, &at);
    putProcedure(s.departure, 'D', true, out, size, &at);
    putProcedure(s.arrival, 'V', false, out, size, &at);
    return at < size ? at : 0;
}

size_t navzdBuildNavRadioRecords(const NavRadioData& r, bool fresh, char* out, size_t size)
{
    size_t at = 0;
    if (size) out[0] = '\0';
    const bool activeVor = NavMsgIsVor(r.activeHz) != 0;
    const int valid = fresh && (r.flags & 0x80) ? 1 : 0;
    const bool identKnown = fresh && r.identValid;
    char ident[6] = "-----";
    if (identKnown) copyBoundedText(ident, sizeof ident, r.ident, 5);
    char decl[8] = "----";
    if (activeVor && valid && r.identValid) {
        char id4[4] = {};
        std::memcpy(id4, r.ident, sizeof id4);
        const int16_t d = DbTunedVorDecl(r.activeHz / 10000u, id4);
        // Four characters: a declination of three digits at most (the database's fit in two).
        if (d != kNoDeclination && d > -1000 && d < 1000) std::snprintf(decl, sizeof decl, "%+04d", d);
    }
    const unsigned activeKhz = r.activeHz / 1000u;
    const char activeKind = activeVor ? 'V' : 'L';
    const int backCourse = r.flags & 1;
    if (r.radialTextValid) {
        put(out, size, &at, "e%06u%c%d%d%03u%s%-5s\r", activeKhz, activeKind, valid, backCourse,
            static_cast<unsigned>(r.radialNumber % 1000u), decl, ident);
    } else {
        put(out, size, &at, "e%06u%c%d%d---%s%-5s\r", activeKhz, activeKind, valid, backCourse, decl, ident);
    }
    const bool standbyVor = NavMsgIsVor(r.standbyHz) != 0;
    const int standbyValid = fresh && r.standbyRadialValid && standbyVor ? 1 : 0;
    const bool fits = put(out, size, &at, "s%06u%c%d\r", r.standbyHz / 1000u, standbyVor ? 'V' : 'L', standbyValid);
    return fits ? at : 0;
}

void NavZdSendStatusRecords(float range, NavZdFrame& frame)
{
    char buffer[kStatusBytes];
    frame.addWrite(buffer, navzdBuildStatusRecords(navzdLink(), range, buffer, sizeof buffer));
}

void NavZdSendDestRecords(NavZdFrame& frame)
{
    char buffer[kDestBytes];
    frame.addWrite(buffer, navzdBuildDestRecords(navzdLink().summary, buffer, sizeof buffer));
}

void NavZdSendNavRadioRecords(NavZdFrame& frame)
{
    char buffer[kNavBytes];
    const NavZdLink& l = navzdLink();
    frame.addWrite(buffer, navzdBuildNavRadioRecords(l.radio, l.radioFresh, buffer, sizeof buffer));
}

void NavZdEncodeLatLon(uint8_t out[7], int32_t latitude, int32_t longitude)
{
    // Degrees, minutes and hundredths of a minute, each truncated; the sign in bit 7 (latitude)
    // or in a byte of its own (longitude).
    constexpr double kSemicirclesPerDegree = 11930464.711111112;
    auto split = [](int32_t semicircles, uint8_t* degrees, uint8_t* minutes, uint8_t* hundredths) {
        double d = semicircles / kSemicirclesPerDegree;
        if (d < 0) d = -d;
        const int32_t whole = TruncToInt32(d);
        const double m = (d - whole) * 60.0;
        const int32_t wholeMinutes = TruncToInt32(m);
        *degrees = static_cast<uint8_t>(whole);
        *minutes = static_cast<uint8_t>(wholeMinutes);
        *hundredths = static_cast<uint8_t>(TruncToInt32((m - wholeMinutes) * 100.0));
    };
    split(latitude, &out[0], &out[1], &out[2]);
    if (latitude < 0) out[0] |= 0x80;
    out[3] = longitude < 0 ? 0x80 : 0x00;
    split(longitude, &out[4], &out[5], &out[6]);
}
