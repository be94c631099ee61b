// The display link's text records: the status records of every frame, the destination and NAV
// receiver records of every fifth (see navzd.h). Pure builders over the link's copies; the
// senders append them to the frame as one write each. navzd thread only.
#include "navzd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "db.h"
#include "db_near.h"
#include "maprecords.h"
#include "numutil.h"
#include "proc.h"

namespace {

// A set that outgrows this buffer is dropped whole: the builder returns 0 and addWrite adds
// nothing for a count of 0, so the frame goes out without status records rather than with a cut
// one.
constexpr size_t kStatusBytes = 450;
// One "d" record is 28 bytes: "d", the kind letter, 6 for the airport, 3 for the runway, 16 for
// the text and CR.
constexpr size_t kDestBytes = 3 * 28 + 1;
constexpr size_t kNavBytes = 64;   // 23 + 10 bytes, with room for any frequency the radio reports
constexpr int32_t kNoDeclination = 1000;
constexpr size_t kKIdentChars = 5;   // the K record's identifier at most

// Decided once per status build, so the position, variation and accuracy records of one frame
// agree on whether the fix counts.
bool gpsUsable(const NavZdLink& l) { return l.gpsFresh && l.gps.fixValid != 0 && l.gps.source != 1; }

// The active leg, when the plan copy has one inside its legs.
const NavLeg* activeLeg(const NavZdLink& l)
{
    // The index is held against the array size as well as legCount, because the copied count may
    // exceed the legs the image holds. A null result makes putGuidance treat all guidance as not
    // valid.
    const int16_t a = l.plan.header.activeLeg;
    if (a < 0 || a >= kNavPlanLegs || a >= l.plan.header.legCount) return nullptr;
    return &l.plan.legs[a];
}

void putPosition(const GpsData& g, MapRecordBuffer& out)
{
    MapRecPosition(out, g);
    // Adding 5 before the integer division rounds to the nearest whole: 1234 gives C123, 1235
    // gives C124.
    out.text("C%03d\r", (g.magneticTrack + 5) / 10);
    MapRecGroundSpeed(out, g);
    // The remainder gives two digits for the years 2000 to 2099: 2024 is sent as 24.
    out.text("i%02d/%02d/%02d\r", g.month, g.day, g.year % 2000);
    out.text("j%02d:%02d:%02d\r", g.hour, g.minute, g.second);
}

void putGuidance(const NavZdLink& l, const NavLeg* active, MapRecordBuffer& out)
{
    const NavInfoData& n = l.navInfo;
    // Both conditions are needed: values that are fresh but have no active leg are passed on as
    // not valid, and the K record is then left out altogether instead of being dashed.
    const bool guided = l.navInfoFresh && active;
    MapRecCrossTrack(out, guided && n.crossTrackValid, n.crossTrack);
    MapRecWaypointDistance(out, guided && n.distanceValid, n.distance);
    MapRecCourse(out, 'I', guided && n.desiredTrackValid, n.desiredTrackMagnetic);
    if (guided) {
        // The identifier without the blanks the plan keeps it with (at most 5 characters), then
        // blanks only up to three characters.
        const char* ident = reinterpret_cast<const char*>(active->to + kWptIdent);
        // An identifier of blanks only gives 0 and no K record. "AB" goes out as "KAB " with one
        // blank, "ABCDE" in full.
        const size_t n = std::min<size_t>(trimmedLength(ident, kWptIdentSize), kKIdentChars);
        if (n > 0) out.text("K%-3.*s\r", static_cast<int>(n), ident);
    }
    MapRecCourse(out, 'L', guided && n.bearingValid, n.bearingMagnetic);
}

void putAltitude(const NavZdLink& l, MapRecordBuffer& out)
{
    const AltitudeData& a = l.altitude;
    MapRecPressureAltitude(out, l.altitudeFresh && a.altitudeSource != ALT_SOURCE_NONE, a.pressureAltitudeFt);
    if (l.altitudeFresh && a.baroSource < BARO_SOURCE_DISPLAY) {
        // The small addition keeps a product just under a whole number from losing a hundredth:
        // 2991.999 becomes 2992.004 and is sent as 2992. It does not round to the nearest: 2991.99
        // stays 2991.
        out.text("r%04d\r", TruncToInt32(a.altimeterSetting * 100.0 + 0.005));
    } else {
        out.text("r----\r");
    }
}

// The procedure's airport identifier from its key; "" when there is none.
void airportIdent(const uint8_t* selection, char out[7])
{
    // Callers have already ruled out a zero key. The buffer is cleared first and its seventh byte
    // set to zero afterwards, so the result is a terminated string of at most six characters.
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

void putDest(MapRecordBuffer& out, char kind, const char* airport, const char* runway, const char* text)
{
    // Each field has equal width and precision, so short text is padded and long text cut. The
    // record length never varies, which kDestBytes relies on.
    out.text("d%c%-6.6s%-3.3s%-16.16s\r", kind, airport, runway, text);
}

void putDestNotLoaded(MapRecordBuffer& out, char kind)
{
    putDest(out, kind, "------", "---", "----------------");
}

// Departure (first name then transition) or arrival (transition then name).
void putProcedure(const uint8_t* selection, char kind, bool nameFirst, MapRecordBuffer& out)
{
    // A zero airport key means no procedure is loaded; the record is still sent, filled with
    // dashes.
    if (readLe32(selection + kSelectionAirport) == 0) {
        putDestNotLoaded(out, kind);
        return;
    }
    char airport[7], runway[kRunwayWidth + 1], name[kNameWidth + 1], transition[kTransitionWidth + 1], text[16];
    airportIdent(selection, airport);
    selectionText(selection, kSelectionRunway, kRunwayWidth, runway, sizeof runway);
    selectionText(selection, kSelectionIdent, kNameWidth, name, sizeof name);
    selectionText(selection, kSelectionTransition, kTransitionWidth, transition, sizeof transition);
    // The runway text is "RW" and the designator.
    const char* designator = std::strlen(runway) > 2 ? runway + 2 : "";
    // At most 6 + 1 + 5 characters and the terminator, so 13 of the 16 bytes. The point stays when
    // one part is empty: a departure "ABC1" without a transition gives "ABC1.".
    std::snprintf(text, sizeof text, "%s.%s", nameFirst ? name : transition, nameFirst ? transition : name);
    putDest(out, kind, airport, designator, text);
}

void putApproach(const uint8_t* selection, MapRecordBuffer& out)
{
    char name[kProcTypeNameSize] = {};
    char runway[4] = {};
    // The key is tested first, so the name lookup runs only for a loaded approach. A lookup that
    // fails is shown like an approach that is not loaded.
    if (readLe32(selection + kSelectionAirport) == 0 ||
        !GetApprTypeNameLong(selection[kSelectionOption], selection + kSelectionIdent, name, sizeof name, runway)) {
        putDestNotLoaded(out, 'A');
        return;
    }
    char airport[7];
    airportIdent(selection, airport);
    runway[3] = '\0';
    // An approach without a runway shows dashes here, whereas putProcedure leaves the runway field
    // blank.
    putDest(out, 'A', airport, runway[0] ? runway : "---", name);
}

}  // namespace

size_t navzdBuildStatusRecords(const NavZdLink& l, float range, char* out, size_t size)
{
    MapRecordBuffer b(reinterpret_cast<uint8_t*>(out), size);
    const bool usable = gpsUsable(l);
    if (usable) {
        putPosition(l.gps, b);
    } else {
        // The date and time records "i" and "j" have no dashed form: without a usable fix they are
        // missing from the frame.
        b.text("A---------\rB----------\rC---\rD---\rU------\rW----\r");
    }
    putGuidance(l, activeLeg(l), b);
    MapRecVariation(b, usable, l.gps);
    putAltitude(l, b);
    if (usable) {
        const GpsData& g = l.gps;
        b.text("g%+06d\r", TruncToInt32(g.altitudeBFt + 0.5));
        b.text("u%05u\r", static_cast<unsigned>(static_cast<uint16_t>(g.engineField360)));
        // Narrowing to 16 bits limits the value to 65535, so the field stays at five digits.
        b.text("b%05u\r", static_cast<unsigned>(static_cast<uint16_t>(g.hfom)));
        b.text("m%05u\r", static_cast<unsigned>(g.vpl));
        b.text("n%05u\r", static_cast<unsigned>(g.hpl));
    } else {
        b.text("g------\ru----\rb----\rm-----\rn-----\r");
    }
    // Hundredths, zero-filled to five digits: a range of 2.5 is sent as z00250.
    b.text("z%05d\r", TruncToInt32(range * 100.0));
    return b.overflowed() ? 0 : b.size();
}

size_t navzdBuildDestRecords(const FpSummary& s, char* out, size_t size)
{
    MapRecordBuffer b(reinterpret_cast<uint8_t*>(out), size);
    putApproach(s.approach, b);
    putProcedure(s.departure, 'D', true, b);
    putProcedure(s.arrival, 'V', false, b);
    return b.overflowed() ? 0 : b.size();
}

size_t navzdBuildNavRadioRecords(const NavRadioData& r, bool fresh, char* out, size_t size)
{
    MapRecordBuffer b(reinterpret_cast<uint8_t*>(out), size);
    const bool activeVor = NavMsgIsVor(r.activeHz) != 0;
    // The conditional applies to the whole "and": 1 needs both fresh data and the flag bit.
    const int valid = fresh && (r.flags & 0x80) ? 1 : 0;
    const bool identKnown = fresh && r.identValid;
    char ident[6] = "-----";
    if (identKnown) copyBoundedText(ident, sizeof ident, r.ident, 5);
    char decl[8] = "----";
    if (activeVor && valid && r.identValid) {
        char id4[4] = {};
        // The lookup gets just the first four identifier characters, without a terminator, and the
        // frequency in units of 10 kHz: 113000000 Hz becomes 11300.
        std::memcpy(id4, r.ident, sizeof id4);
        // Sign and three digits fill the same four characters as the dashes: 7 gives "+007", -12
        // gives "-012". Anything out of range leaves the dashes.
        const int16_t d = DbTunedVorDecl(r.activeHz / 10000u, id4);
        // Four characters: a declination of three digits at most (the database's fit in two).
        if (d != kNoDeclination && d > -1000 && d < 1000) std::snprintf(decl, sizeof decl, "%+04d", d);
    }
    const unsigned activeKhz = r.activeHz / 1000u;
    const char activeKind = activeVor ? 'V' : 'L';
    const int backCourse = r.flags & 1;
    if (r.radialTextValid) {
        // The remainder keeps the radial to three digits, the width of the dashes in the other
        // branch, so both forms of the record are equally long.
        b.text("e%06u%c%d%d%03u%s%-5s\r", activeKhz, activeKind, valid, backCourse,
            static_cast<unsigned>(r.radialNumber % 1000u), decl, ident);
    } else {
        b.text("e%06u%c%d%d---%s%-5s\r", activeKhz, activeKind, valid, backCourse, decl, ident);
    }
    const bool standbyVor = NavMsgIsVor(r.standbyHz) != 0;
    // A standby frequency that is not a VOR always reports 0, whatever the radio says of its
    // radial.
    const int standbyValid = fresh && r.standbyRadialValid && standbyVor ? 1 : 0;
    b.text("s%06u%c%d\r", r.standbyHz / 1000u, standbyVor ? 'V' : 'L', standbyValid);
    return b.overflowed() ? 0 : b.size();
}

void NavZdSendStatusRecords(float range, NavZdFrame& frame)
{
    char buffer[kStatusBytes];
    // The builder fills the buffer while the arguments are evaluated, and addWrite copies the
    // bytes into the frame, so the local buffer need not outlive the call.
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

void NavZdEncodeLatLon(uint8_t out[7], int32_t latitude, int32_t longitude) { MapComEncodeLatLon(out, latitude, longitude); }
