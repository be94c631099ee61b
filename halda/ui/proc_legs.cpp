// Procedure leg decoding (see proc.h): a leg chain of the database read record by record straight
// into the navigation legs of a NavPlanImage, and the small database helpers it needs (path
// terminators, airport and navaid variations and frequencies, runway ends). No module state; any
// thread. Every read goes through DbReadAt, and a chain is walked no further than the image's
// 160 legs.
#include "proc.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "bounded_text.h"
#include "c_declar.h"
#include "db_unpk.h"
#include "geo.h"
#include "info.h"

namespace {

constexpr const char* kCode = "PROC";

// Description bits of a leg record (D1, D2, D3) and of the course and length words.
constexpr uint8_t kD1TurnLeft = 0x01;
constexpr uint8_t kD1TurnRight = 0x02;
constexpr uint8_t kD1Navaid = 0x08;
constexpr uint8_t kD1FinalFix = 0x80;
constexpr uint8_t kD1AfterFinalFix = 0x10;
constexpr uint8_t kD2RefFix = 0x01;
constexpr uint8_t kD2Word1 = 0x02;
constexpr uint8_t kD2Word2 = 0x10;
constexpr uint8_t kD2Byte = 0x20;
constexpr uint8_t kD2Runway = 0x40;
constexpr uint8_t kD2SecondNavaid = 0x80;
constexpr uint8_t kD3Skip = 0x01;
constexpr uint8_t kD3Byte = 0x02;
constexpr uint8_t kD3Alt2 = 0x04;

// Built flags 2 of a navigation leg.
constexpr uint16_t kBuiltFinalFix = 1u << 4;
constexpr uint16_t kBuiltAfterFinalFix = 1u << 1;
constexpr uint16_t kBuiltAltitude = 1u << 10;
constexpr uint16_t kBuiltTrueCourse = 1u << 14;

// Navigation-leg altitude word: bit 29 the flight-level flag, bits 0-28 the value.
constexpr uint32_t kAltFlightLevel = 1u << 29;
constexpr uint32_t kAltValueMask = kAltFlightLevel - 1;
// Length and course words of a navigation leg: bit 15 the time or true flag, bits 0-14 the value.
constexpr uint16_t kWordFlag = 0x8000;
constexpr uint16_t kWordValueMask = 0x7FFF;

// A variation candidate no navaid has supplied.
constexpr int16_t kNoVariation = 10000;

// Path-terminator code (index) -> navigation leg type and whether its fix is the from-fix.
struct LegTypeRow {
    NavLegType type;
    bool fromFix;
};
constexpr LegTypeRow kLegTypes[24] = {
    {LEG_AF, false},                                                     // 0: not a code
    {LEG_AF, false}, {LEG_CA, false}, {LEG_CD, false}, {LEG_CF, false},  // 1-4
    {LEG_CI, false}, {LEG_CR, false}, {LEG_DF, false}, {LEG_FA, true},   // 5-8
    {LEG_FC, true},  {LEG_FD, true},  {LEG_FM, true},  {LEG_HF, false},  // 9-12
    {LEG_HA, false}, {LEG_HM, false}, {LEG_IF, false}, {LEG_PI, true},   // 13-16
    {LEG_RF, false}, {LEG_TF, false}, {LEG_VA, false}, {LEG_VD, false},  // 17-20
    {LEG_VI, false}, {LEG_VM, false}, {LEG_VR, false},                   // 21-23
};

// Signed tenths of a degree, west positive, of a variation kind (1 west, 2 east, else none).
int16_t signedVariation(uint32_t kind, uint32_t tenths)
{
    if (kind == 1) return static_cast<int16_t>(tenths);
    if (kind == 2) return static_cast<int16_t>(-static_cast<int32_t>(tenths));
    return 0;
}

// The database's altitude coding into the navigation leg's: the flag word keeps its value, the
// other "value - 1000" feet, which is negative below 1000 and is then kept as a 29-bit two's
// complement so that it never reaches the flag.
uint32_t legAltitude(uint16_t word)
{
    const uint32_t value = word >> 1u;
    if (word & 1u) return value | kAltFlightLevel;
    const int32_t feet = static_cast<int32_t>(value) - 1000;
    return static_cast<uint32_t>(feet) & kAltValueMask;
}

// Sequential reader of one leg record; a read outside the image fails the record.
struct LegReader {
    DbKey at;
    bool ok = true;
    uint8_t byte()
    {
        uint8_t b = 0;
        if (ok && DbReadAt(&b, at, 1)) ++at;
        else ok = false;
        return b;
    }
    uint16_t word()
    {
        uint8_t b[2] = {};
        if (ok && DbReadAt(b, at, 2)) at += 2;
        else ok = false;
        return readLe16(b);
    }
    uint32_t key()
    {
        uint8_t b[4] = {};
        if (ok && DbReadAt(b, at, 4)) at += 4;
        else ok = false;
        return readLe32(b);
    }
};

void putWaypoint(uint8_t (&field)[kWaypointRefSize], const WaypointRef& ref)
{
    static_assert(sizeof field == sizeof ref);
    std::memcpy(field, &ref, sizeof ref);
}

// Drops trailing blanks.
void trimRight(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// The airport's record with its runways and their end points; false when the key is no airport.
bool unpackRunways(DbKey airport, AirportInfo& info, AirportDetail& detail)
{
    AptUnpk(&airport, &info);
    if (info.unpackedParts != kAptUnpacked) return false;
    AptUnpkDetail(&info, &detail, kAptPartRunways | kAptPartRunwayEnds);
    return true;
}

uint8_t runwayCount(const AirportDetail& detail)
{
    const uint8_t n = detail.runwayCountSize & 0x0F;
    return n > kDbMaxRunways ? static_cast<uint8_t>(kDbMaxRunways) : n;
}

}  // namespace

NavLegType DbLegToLegType(uint8_t code, uint8_t* fromFix)
{
    const LegTypeRow& row = code < std::size(kLegTypes) ? kLegTypes[code] : kLegTypes[0];
    if (fromFix) *fromFix = row.fromFix ? 1 : 0;
    return row.type;
}

int16_t GetLfacMagVar(DbKey airport)
{
    if (airport == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "GetLfacMagVar key is zero.");
        return 0;
    }
    AirportInfo info{};
    AptUnpk(&airport, &info);
    AirportFacts facts{};
    AptUnpkFacts(&info, &facts);
    const uint32_t amount = facts.variation >> kDbVarTenthsShift;
    G2_REPORT(REPORT_TRACE, kCode, "Magvar for airport %d", static_cast<int>(amount));
    return signedVariation((facts.variation >> kDbVarKindShift) & 3u, amount);
}

uint8_t GetApprFreq(DbKey key, uint8_t kind, int16_t* variation)
{
    if (key == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "GetApprFreq key is zero.");
        return 0;
    }
    if (kind == 0) {
        if (DbRecordType(&key) != 3) return 0;
        uint8_t b[3] = {};
        if (!DbReadAt(b, key + kDbVorDeclOff, sizeof b)) return 0;
        const uint16_t word = readLe16(b);
        *variation = signedVariation((word >> kDbVarKindShift) & 3u, word >> kDbVarTenthsShift);
        return b[2];
    }
    if (kind == 1) {
        uint8_t rec[kDbRunwayEndSize] = {};
        if (!DbReadAt(rec, key, sizeof rec)) return 0;
        const uint32_t word = readLe32(rec + kDbRwyEndIlsOff);
        *variation = signedVariation((word >> 2) & 3u, (word >> 4) & 0x3FFu);
        return static_cast<uint8_t>(word >> 24);
    }
    return 0;
}

uint8_t GetRunwayPoint(DbKey airport, uint8_t code, WaypointRef* out)
{
    if (airport == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "GetRunwayPoint key is zero.");
        return 0;
    }
    out->key = 0;
    AirportInfo info{};
    AirportDetail detail{};
    const uint8_t index = code & 0x0F;
    if (!unpackRunways(airport, info, detail) || index >= runwayCount(detail)) {
        G2_REPORT(REPORT_TRACE, kCode, "Rwy record not found");
        return 0;
    }
    const RunwayEntry& e = detail.runways[index];
    const unsigned firstNumber = (readLe16(&e.base[1]) >> kDbRwyNumberShift) & 0x3F;
    const bool other = (code & 0x10) && firstNumber <= 18;
    RunwayTexts texts{};
    RwyText(&detail, index, &texts);
    const char* designator = other ? texts.reciprocal : texts.number;
    char ident[16];
    std::snprintf(ident, sizeof ident, "RW%s", designator);
    trimRight(ident);
    copyBoundedText(out->ident, sizeof out->ident, ident);
    if (e.base[3] & kDbRwyEndPoints) {
        Semicircle lat = 0, lon = 0;
        DbPointPosition(e.ends + (other ? kDbPointSize : 0), &lat, &lon);
        out->lat = lat;
        out->lon = lon;
    }
    return 1;
}

uint8_t GetRunwayLatLon(DbKey airport, const char* runway, Semicircle* lat, Semicircle* lon,
                        int16_t* course)
{
    if (airport == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "GetRunwayLatLon key is zero.");
        return 0;
    }
    // "RW16L": the designator after the letters, compared on 2 characters when shorter than 3.
    char wanted[4] = {};
    const size_t textLength = runway ? strnlen(runway, kProcTextSize) : 0;
    if (textLength > 2) copyBoundedText(wanted, sizeof wanted, runway + 2);
    const size_t compare = std::strlen(wanted) < 3 ? 2 : 3;
    AirportInfo info{};
    AirportDetail detail{};
    if (unpackRunways(airport, info, detail)) {
        for (uint8_t r = 0; r < runwayCount(detail); ++r) {
            RunwayTexts texts{};
            RwyText(&detail, r, &texts);
            G2_REPORT(REPORT_TRACE, kCode, "Rwy %s %s %s", wanted, texts.number, texts.reciprocal);
            const RunwayEntry& e = detail.runways[r];
            if (!(e.base[3] & kDbRwyEndPoints)) continue;
            const bool first = std::strncmp(wanted, texts.number, compare) == 0;
            const bool second = !first && std::strncmp(wanted, texts.reciprocal, compare) == 0;
            if (!first && !second) continue;
            Semicircle aLat = 0, aLon = 0, bLat = 0, bLon = 0;
            DbPointPosition(e.ends, &aLat, &aLon);
            DbPointPosition(e.ends + kDbPointSize, &bLat, &bLon);
            if (second) {
                std::swap(aLat, bLat);
                std::swap(aLon, bLon);
            }
            int32_t distance = 0;
            int16_t bearing = 0;
            GeoDistBearingInt(aLat, aLon, bLat, bLon, distance, bearing);
            *lat = aLat;
            *lon = aLon;
            *course = bearing;
            return 1;
        }
    }
    G2_REPORT(REPORT_TRACE, kCode, "Rwy ident not found");
    return 0;
}

int32_t GetProcLegs(DbKey airport, DbKey chain, uint8_t append, NavPlanImage* image)
{
    if (chain == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "GetProcLegs key is zero.");
        return 0;
    }
    const uint8_t start = append ? image->header.legCount : 0;
    const int16_t airportVariation = GetLfacMagVar(airport);
    LegReader in{chain};
    bool afterFinalFix = false;
    bool last = false;
    uint32_t n = start;
    // The walk ends at the last-leg mark; a chain that runs past the image's legs or off the
    // image is refused whole.
    while (!last && n < static_cast<uint32_t>(kNavPlanLegs)) {
        NavLeg& leg = image->legs[n];
        std::memset(&leg, 0, sizeof leg);
        const uint16_t p = in.word();
        const uint8_t d1 = (p & kDbLegHasD1) ? in.byte() : 0;
        const uint8_t d2 = (p & kDbLegHasD2) ? in.byte() : 0;
        const uint8_t d3 = (p & kDbLegHasD3) ? in.byte() : 0;
        uint8_t fromFix = 0;
        leg.type = DbLegToLegType(p & 0x1F, &fromFix);
        auto fixField = [&]() -> uint8_t (&)[kWaypointRefSize] { return fromFix ? leg.from : leg.to; };
        if (p & kDbLegHasFix) {
            const DbKey fix = in.key();
            if (in.ok) putWaypoint(fixField(), GetWaypoint(fix));
        }
        uint16_t flags2 = 0;
        if (p & kDbLegHasAlt1) {
            flags2 |= kBuiltAltitude;
            leg.altitude = legAltitude(in.word());
        }
        if (p & kDbLegHasSkip) in.word();
        if (p & kDbLegHasLength) {
            const uint16_t l = in.word();
            const uint32_t value = l >> 1u;
            if (l & 1u) {
                leg.legLength = static_cast<uint16_t>(kWordFlag | value);
            } else {
                // Tenths of a NM into hundredths; the 15-bit field saturates, the distance does not.
                const uint32_t hundredths = value * 10u;
                leg.legLength = static_cast<uint16_t>(hundredths > kWordValueMask ? kWordValueMask : hundredths);
                leg.legDistance = static_cast<int32_t>(hundredths);
            }
        }
        if (p & kDbLegHasCourse) {
            const uint16_t k = in.word();
            const int32_t value = static_cast<int16_t>(k) >> 1;
            const bool isTrue = k & 1u;
            const int32_t tenths = isTrue ? value * 10 : value;
            leg.course = static_cast<uint16_t>((isTrue ? kWordFlag : 0) | (static_cast<uint32_t>(tenths) & kWordValueMask));
            if (isTrue) flags2 |= kBuiltTrueCourse;
        }
        if (p & kDbLegHasDmeDist) leg.dmeDistance = static_cast<int16_t>(in.word());
        if (p & kDbLegHasRadial) leg.radial = in.word();
        int16_t variation = kNoVariation;
        if (d1 & kD1Navaid) {
            const DbKey navaid = in.key();
            if (in.ok) {
                putWaypoint(leg.navaid, GetWaypoint(navaid));
                leg.vorFrequency = GetApprFreq(navaid, 0, &variation);
            }
        }
        if (p & kDbLegHasD2) {
            if (d2 & kD2RefFix) {
                const DbKey ref = in.key();
                if (in.ok) putWaypoint(leg.arcCentre, GetWaypoint(ref));
            }
            if (d2 & kD2Word1) leg.procWord1 = in.word();
            if (d2 & kD2Word2) leg.procWord2 = in.word();
            if (d2 & kD2Byte) leg.procByte1 = in.byte();
            if (d2 & kD2Runway) {
                const uint8_t code = in.byte();
                WaypointRef end{};
                if (in.ok && GetRunwayPoint(airport, code, &end)) putWaypoint(fixField(), end);
            }
            if (d2 & kD2SecondNavaid) {
                const DbKey loc = in.key();
                if (in.ok) leg.locFrequency = GetApprFreq(loc, 1, &variation);
            }
        }
        if (p & kDbLegHasD3) {
            if (d3 & kD3Skip) in.byte();
            if (d3 & kD3Byte) leg.procByte2 = in.byte();
            if (d3 & kD3Alt2) leg.altitude2 = legAltitude(in.word());
        }
        if (!in.ok) {
            G2_REPORT(REPORT_WARNING, kCode, "GetProcLegs leg record at %u beyond the image", static_cast<unsigned>(in.at));
            std::memset(&leg, 0, sizeof leg);
            break;
        }
        if (p & kDbLegHasD1) {
            leg.builtFlags = (d1 & kD1TurnLeft) ? 1u : (d1 & kD1TurnRight) ? 2u : 0u;
            // Navaid 0, after the final approach fix 1, missed-approach point 2, initial approach
            // fix 3, final approach fix 4; D1 bit 2 goes to bit 15.
            if (d1 & 0x08) flags2 |= 1u << 0;
            if ((d1 & kD1AfterFinalFix) && afterFinalFix) flags2 |= kBuiltAfterFinalFix;
            if (d1 & 0x20) flags2 |= 1u << 2;
            if (d1 & 0x40) flags2 |= 1u << 3;
            if (d1 & kD1FinalFix) flags2 |= kBuiltFinalFix;
            if (d1 & 0x04) flags2 |= 1u << 15;
        }
        if (p & kDbLegHasD2) {
            // D2 bits 0-4 -> bits 5-9; bit 5 -> bit 12.
            flags2 |= static_cast<uint16_t>((d2 & 0x1Fu) << 5);
            if (d2 & 0x20) flags2 |= 1u << 12;
        }
        if (p & kDbLegHasD3) {
            if (d3 & kD3Alt2) flags2 |= 1u << 11;
            if (d3 & kD3Byte) flags2 |= 1u << 13;
        }
        leg.builtFlags2 = flags2;
        if (flags2 & kBuiltFinalFix) afterFinalFix = true;
        if (flags2 & kBuiltTrueCourse) leg.magVar = 0;
        else leg.magVar = variation != kNoVariation ? variation : airportVariation;
        ++n;
        last = (p & kDbLegHasD2) && (d2 & kDbLegLast);
    }
    if (!last) {
        // Nothing of a refused chain stays behind the entry count.
        if (in.ok)
            G2_REPORT(REPORT_WARNING, kCode, "Procedure failed to load due to length, %d", static_cast<int>(n - start + 1));
        for (uint32_t i = start; i < n; ++i) std::memset(&image->legs[i], 0, sizeof image->legs[i]);
        image->header.legCount = start;
        return kProcLegsRefused;
    }
    image->header.legCount = static_cast<uint8_t>(n);
    return static_cast<int32_t>(n - start);
}
