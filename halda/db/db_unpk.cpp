// Record decoders of the navigation database (layouts in docs/navdb-format.md).
//
// Every decoder reads through DbRead/DbReadAt and bounds each count it finds against the record's
// length, its own capacity and the image, so a damaged record gives placeholders or an empty
// list. Called by page and service threads; the text tables are registered once by DbOpen.
#include "db_unpk.h"

#include <cstdio>
#include <cstring>

#include "bounded_text.h"

namespace {

// Turns packed little-endian records into structures and display texts. The decoders start from a
// record key, split bit fields out of words and expand compressed names; several write underscore
// placeholders before they test g_dbValid, so a page has something to show without a database.
// Airports take more than one step: AptUnpkDirectory, alone or through AptUnpk, loads the
// sub-record directory, in which AptUnpkFacts and AptUnpkDetail then find their parts, and RwyText
// and FreqUnpk format the loaded detail. The text tables are shared state and must be registered
// before DbTableText can answer.
struct TextTable {
    uint16_t count;
    DbKey key;
};
// A count of 0 marks a table that has not been registered; DbTableText then refuses any number.
TextTable g_remarks{};
TextTable g_commNames{};
TextTable g_commPlaces{};

// Indexed by a 5-bit field, hence 32 entries: codes without a use of their own need a text as
// well, or FreqUnpk would read past the end.
constexpr const char* kFreqUse[32] = {
    "Unkn", "ATIS", "ClrD", "ClrT", "Appr", "Dep",  "Twr",  "Grnd", "Unic", "CTAF", "MF",
    "AWOS", "FSS",  "RFS",  "Cntr", "ATF",  "ClsB", "ClsC", "ClsD", "Unkn", "Unkn", "Unkn",
    "Unkn", "Unkn", "Unkn", "Unkn", "Unkn", "Unkn", "Unkn", "Unkn", "Unkn", "Unkn"};
constexpr const char* kSurface[8] = {"Hard", "Grvl", "Dirt", "Watr", "Wood", "Soft", "Turf", "Unkn"};
constexpr const char* kIlsCategory[4] = {"LOC ", "CAT1", "CAT2", "CAT3"};
constexpr const char* kFuel[4] = {"No Fuel", "Avgas", "Jet", "Avgas/Jet"};
constexpr const char* kVorClass[4] = {"    ", "Low", "High", "Term"};
constexpr const char* kNdbClass[4] = {"    ", "Low", "Mid", "High"};
constexpr const char* kDeclKind[4] = {"N", "W", "E", "T"};
constexpr const char* kAirspaceClass[15] = {"Alert",   "Caution", "Danger",  "MOA",     "Prohibit",
                                            "Restrict", "Training", "Warning", "Unknown", "Class B",
                                            "Class C", "TRSA",    "B Outer", "C Outer", "CTR Zone"};

template <size_t N> void setText(char (&out)[N], const char* text) { copyBoundedText(out, N, text); }

template <size_t N> void appendText(char (&out)[N], const char* a, const char* b)
{
    copyBoundedText(out, N, a);
    const size_t n = std::strlen(out);
    copyBoundedText(out + n, N - n, b);
}

// A key that cannot be read gives a header of zeros, so type, length and both raw coordinates come
// out as 0 and the callers need no separate failure path.
DbRecordHeader readHeader(DbKey key)
{
    DbRecordHeader h{};
    DbReadAt(&h, key, kDbHeaderSize);
    return h;
}

// Reads a compressed text of `stored` bytes at the key and expands it (at most 2 x stored).
void expandStored(DbKey key, uint32_t stored, char* out, size_t outSize)
{
    uint8_t raw[32] = {};
    // Keeps one byte for the NUL that ends the compressed text, so lengths above 31 are cut. The
    // wide buffer has room for two characters per stored byte plus the NUL.
    if (stored > sizeof raw - 1) stored = sizeof raw - 1;
    DbReadAt(raw, key, stored);
    raw[stored] = 0;
    char wide[2 * sizeof raw + 1];
    ExpandSymbolText(raw, wide, sizeof wide);
    copyBoundedText(out, outSize, wide);
}

// Reads a NUL-terminated compressed text at the key: at most `maxStored` bytes, stopping at the
// end of the image.
void expandTerminated(DbKey key, uint32_t maxStored, char* out, size_t outSize)
{
    uint8_t raw[72] = {};
    if (maxStored > sizeof raw - 1) maxStored = sizeof raw - 1;
    // Bytes are read one at a time because DbReadAt refuses a block that crosses the end of the
    // image; a short text close to that end would otherwise be lost.
    uint32_t n = 0;
    while (n < maxStored && DbReadAt(&raw[n], key + n, 1) && raw[n] != 0) ++n;
    raw[n] = 0;
    char wide[2 * sizeof raw + 1];
    ExpandSymbolText(raw, wide, sizeof wide);
    copyBoundedText(out, outSize, wide);
}

const TextTable* tableOf(uint8_t kind)
{
    switch (kind) {
    case DBS_FREQ_REMARKS: return &g_remarks;
    case DBS_COMM_NAMES: return &g_commNames;
    case DBS_COMM_PLACES: return &g_commPlaces;
    default: return nullptr;
    }
}

// Airway reference tail of `length` bytes at the key: 1 when its count matches its length.
uint32_t tailPresent(DbKey key, int32_t length)
{
    // The signed test comes first: callers subtract the fixed part and the name from the record
    // length, which is negative for a short record and would become huge when cast.
    if (length <= 0 || length >= static_cast<int32_t>(kDbMaxTailLength) + 1) return 0;
    uint8_t count = 0;
    if (!DbReadAt(&count, key, 1) || !DbKeyReadable(key, static_cast<uint32_t>(length))) return 0;
    // The tail is a count byte followed by 4 bytes per reference: 3 references need 13 bytes.
    return static_cast<uint32_t>(count) * 4 + 1 == static_cast<uint32_t>(length) ? 1 : 0;
}

// Steps of 0.05 MHz from 108.00: code 0 gives 108.00 and code 46 gives 110.30.
double navMhz(uint32_t code) { return (10800.0 + 5.0 * code) / 100.0; }
// Steps of 0.005 MHz counted from kDbCommCodeBase: that code gives 118.000 and the one 100 above
// it 118.500.
double commMhz(uint32_t code) { return (118000.0 + 5.0 * (static_cast<double>(code) - kDbCommCodeBase)) / 1000.0; }

template <size_t N> void frequencyText(char (&out)[N], uint32_t code)
{
    // One code space serves both bands and kDbCommCodeBase divides them; a code below it would
    // come out of commMhz as less than 118 MHz.
    if (code < kDbCommCodeBase) std::snprintf(out, N, "%5.2f", navMhz(code));
    else std::snprintf(out, N, "%6.3f", commMhz(code));
}

// The start every navaid record shares: header, position and the 4-character identifier, then
// `fixedSize` bytes of its fixed part (after the identifier) into `fixed`. Returns the record
// length.
template <typename Navaid> uint32_t navaidStart(DbKey key, Navaid* info, uint8_t* fixed, uint32_t fixedSize)
{
    const DbRecordHeader h = readHeader(key);
    Semicircle lat, lon;
    DbHeaderPosition(&h, &lat, &lon);
    info->lat = lat;
    info->lon = lon;
    uint8_t id[4] = {};
    DbReadAt(id, key + kDbHeaderSize, 4);
    std::memcpy(info->ident, id, 4);
    info->ident[4] = '\0';
    DbPadText(info->ident, 6);
    // The copy starts right after the identifier, so offsets in the callers' buffers are 4 less
    // than offsets in the fixed part.
    DbReadAt(fixed, key + kDbHeaderSize + 4, fixedSize);
    return DbHeaderLength(h);
}

// The texts a VOR and an NDB show before their record is read.
template <typename Navaid, size_t N> void navaidPlaceholders(Navaid* info, char (&classText)[N], const char* frequency)
{
    setText(info->name, "______name______");
    setText(info->frequency, frequency);
    setText(info->regionCode, "______");
    setText(classText, "____");
    setText(info->voice, "_____");
    setText(info->tweb, "____");
}

// The texts of the flag bits both navaid records share (db_format.h: region code, voice, class,
// TWEB).
template <typename Navaid, size_t N>
void navaidFlagTexts(Navaid* info, char (&classText)[N], const char* const (&classes)[4], uint32_t flags)
{
    // Region code and flag bits share one word: the cast drops the upper half of an NDB's 32-bit
    // word, and DbRegionCodeText masks away the flags that remain.
    DbRegionCodeText(static_cast<uint16_t>(flags), info->regionCode);
    setText(classText, classes[(flags >> kDbNavaidClassShift) & 3]);
    setText(info->voice, (flags & kDbNavaidVoice) ? "Voice" : "     ");
    setText(info->tweb, (flags & kDbNavaidTweb) ? "TWEB" : "    ");
}

// The name (when the record reaches past its fixed part) and the airway tail after it.
template <typename Navaid>
void navaidNameAndTail(DbKey key, Navaid* info, uint32_t length, uint32_t nameOff, uint32_t nameLen, int32_t wantAirwayRefs)
{
    if (length > nameOff) {
        expandStored(key + nameOff, nameLen, info->name, sizeof info->name);
        DbPadText(info->name, 16);
    }
    info->airwayRefsPresent = 0;
    if (wantAirwayRefs) {
        // What remains after the name is the airway tail. With nameOff 20, a name of 6 bytes and a
        // record of 39 bytes, 13 bytes are left, which fits 3 references. The result is signed
        // because a short record gives a negative value, which tailPresent turns down.
        const int32_t tail = static_cast<int32_t>(length) - static_cast<int32_t>(nameOff + nameLen);
        info->airwayRefsPresent = tailPresent(key + nameOff + nameLen, tail);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Wraps a remark into at most four lines of at most 19 characters.
void wrapRemark(const char* text, char lines[4][20])
{
    // No NUL is written here: the caller must have filled the four lines with 19 blanks and a NUL,
    // as FreqUnpk does. Text beyond the fourth line is dropped.
    const size_t len = std::strlen(text);
    size_t pos = 0;
    for (int line = 0; line < 4; ++line) {
        while (pos < len && text[pos] == ' ') ++pos;
        const size_t remaining = len - pos;
        if (remaining < 20) {
            std::memcpy(lines[line], text + pos, remaining);
            return;
        }
        // Without a break character the line is cut hard at 19 characters and the next line goes
        // on with the following one.
        size_t take = 19, next = pos + 19;
        // Searches backwards for the last break. It starts at the 20th character, since a break
        // there still leaves a full line of 19, and that character exists because at least 20
        // remain. It stops at pos + 2, so a line takes at least two characters.
        for (size_t i = pos + 19; i >= pos + 2; --i) {
            const char c = text[i];
            const bool digitBefore = isDigit(text[i - 1]);
            const bool digitAfter = i + 1 < len && isDigit(text[i + 1]);
            if (c == ' ') {
                take = i - pos;
                next = i + 1;
                break;
            }
            // A comma between digits, as in 1,200, belongs to the number. Any other comma is a
            // break and is dropped, like a space.
            if (c == ',' && !(digitBefore && digitAfter)) {
                take = i - pos;
                next = i + 1;
                break;
            }
            // A dash next to a digit, as in 3-5, does not break. Where it does, the dash itself
            // starts the next line, so next is i and not i + 1.
            if (c == '-' && !digitBefore && !digitAfter) {
                take = i - pos;
                next = i;
                break;
            }
        }
        std::memcpy(lines[line], text + pos, take);
        pos = next;
    }
}

}  // namespace

void DbSetFreqRemarkTable(uint16_t count, DbKey table) { g_remarks = {count, table}; }
void DbSetCommNameTable(uint16_t count, DbKey table) { g_commNames = {count, table}; }
void DbSetCommPlaceTable(uint16_t count, DbKey table) { g_commPlaces = {count, table}; }

int32_t DbTableText(uint8_t kind, uint32_t k, char* out, size_t max)
{
    // Emptied first, so a return of 0 leaves an empty string. The buffer must hold max + 1 bytes.
    out[0] = '\0';
    const TextTable* t = tableOf(kind);
    // Numbers start at 1 and 0 means no text: k = 3 reads the entry 8 bytes into the table. That
    // entry is the key of the text, not the text itself.
    if (!t || k == 0 || k > t->count) return 0;
    uint8_t b[4];
    if (!DbReadAt(b, t->key + (k - 1) * 4, 4)) return 0;
    char text[160];
    expandTerminated(readLe32(b), 64, text, sizeof text);
    copyBoundedText(out, max + 1, text);
    return 1;
}

void DbRegionCodeText(uint16_t code, char out[7])
{
    const DbSection s = DbSectionOf(DBS_REGION_CODES);
    code &= kDbRegionCodeMask;
    std::memcpy(out, "      ", 7);
    // Tests the end of the entry, not its start: code 4 needs five entries in the section. An
    // absent section has length 0, so out keeps its six blanks.
    if ((static_cast<uint32_t>(code) + 1) * kDbRegionCodeSize > s.length) return;
    char raw[kDbRegionCodeSize];
    if (DbReadAt(raw, s.key + code * kDbRegionCodeSize, kDbRegionCodeSize)) std::memcpy(out, raw, kDbRegionCodeSize);
    out[6] = '\0';
}

// ---- intersections ----------------------------------------------------------------------------------

void IntUnpk(const DbKey* key, IntersectionInfo* info, int32_t wantAirwayRefs)
{
    setText(info->regionCode, "______");
    if (!g_dbValid) return;
    const DbRecordHeader h = readHeader(*key);
    Semicircle lat, lon;
    DbHeaderPosition(&h, &lat, &lon);
    info->lat = lat;
    info->lon = lon;
    uint8_t body[kDbIntFixedSize] = {};
    DbReadAt(body, *key + kDbIntIdentOff, kDbIntFixedSize);
    std::memcpy(info->ident, body, kDbIntIdentSize);
    info->ident[kDbIntIdentSize] = '\0';
    DbPadText(info->ident, 6);
    const uint16_t flags = readLe16(body + kDbIntIdentSize);
    DbRegionCodeText(flags, info->regionCode);
    info->flagBit9 = (flags & kDbIntFlagBit9) ? 1 : 0;
    info->airwayRefsPresent = 0;
    if (wantAirwayRefs) {
        const int32_t tail = static_cast<int32_t>(DbHeaderLength(h)) - static_cast<int32_t>(kDbHeaderSize + kDbIntFixedSize);
        info->airwayRefsPresent = tailPresent(*key + kDbHeaderSize + kDbIntFixedSize, tail);
    }
}

// ---- airports -----------------------------------------------------------------------------------------

void AptUnpkDirectory(const DbKey* key, AirportInfo* info)
{
    if (!g_dbValid) return;
    DbReadAt(info->rawHeader, *key, kDbHeaderSize);
    DbRecordHeader h{};
    std::memcpy(&h, info->rawHeader, kDbHeaderSize);
    Semicircle lat, lon;
    DbHeaderPosition(&h, &lat, &lon);
    info->lat = lat;
    info->lon = lon;
    uint8_t fixed[9];
    // The 9 bytes are the identifier (0-3), the directory key (4-7) and the packed lengths of name
    // and city (8).
    DbReadAt(fixed, *key + kDbAptIdentOff, sizeof fixed);
    std::memcpy(info->rawIdent, fixed, 4);
    info->directoryKey = readLe32(fixed + 4);
    info->nameLengths = fixed[8];
    std::memcpy(info->ident, info->rawIdent, 4);
    info->ident[4] = '\0';
    DbPadText(info->ident, 6);

    // A directory longer than the record can hold leaves the airport without sub-records.
    uint8_t count = 0;
    info->directoryCount = 0;
    if (info->directoryKey != 0 && DbReadAt(&count, info->directoryKey, 1) && count <= kDbMaxDirEntries &&
        DbReadAt(info->directory, info->directoryKey + 1, count * kDbDirEntrySize))
        info->directoryCount = count;
    // AptUnpkDetail refuses a record without this mark. It is set even when the directory was
    // absent or unreadable, because a count of 0 then makes the lookups find nothing.
    info->unpackedParts = kAptUnpacked;
}

void AptUnpk(const DbKey* key, AirportInfo* info)
{
    if (!g_dbValid) return;
    AptUnpkDirectory(key, info);
    // Two lengths in one byte: 0x7A means 10 stored bytes of name, followed by 7 of city.
    const uint32_t nameLen = info->nameLengths & 0x0F;
    const uint32_t cityLen = info->nameLengths >> 4;
    char name[64], city[64];
    expandStored(*key + kDbAptNameOff, nameLen, name, sizeof name);
    expandStored(*key + kDbAptNameOff + nameLen, cityLen, city, sizeof city);
    // The mark in a name stands for the city text: with the city SALEM, a name made of the mark
    // and " MUNI" becomes "SALEM MUNI". A second mark in the same name is not replaced.
    char* mark = std::strchr(name, static_cast<char>(kDbCityMark));
    if (mark) {
        char joined[192];
        *mark = '\0';
        const size_t a = std::strlen(name), b = std::strlen(city);
        std::memcpy(joined, name, a);
        std::memcpy(joined + a, city, b);
        copyBoundedText(joined + a + b, sizeof joined - a - b, mark + 1);
        copyBoundedText(info->name, sizeof info->name, joined);
    } else {
        copyBoundedText(info->name, sizeof info->name, name);
    }
    copyBoundedText(info->city, sizeof info->city, city);
    DbPadText(info->city, 16);
    DbPadText(info->name, 16);
}

// Returns the key of the first entry of that kind, or 0, which callers take as absent. An entry is
// the kind byte followed by a 4-byte key. The count is clamped here because the structure comes
// from the caller.
uint32_t AptFindSubrecord(const AirportInfo* info, uint8_t kind)
{
    const uint8_t n = info->directoryCount > kDbMaxDirEntries ? kDbMaxDirEntries : info->directoryCount;
    for (uint8_t i = 0; i < n; ++i)
        if (info->directory[i][0] == kind) return readLe32(&info->directory[i][1]);
    return 0;
}

void AptUnpkFacts(AirportInfo* info, AirportFacts* facts)
{
    const uint32_t key = AptFindSubrecord(info, DBA_FACTS);
    *facts = AirportFacts{};
    // Without a readable facts record the facts stay zero and the region code in info keeps
    // whatever it held.
    if (key == 0 || !DbReadAt(facts, key, kDbFactsSize)) return;
    char code[7];
    DbRegionCodeText(facts->flags, code);
    copyBoundedText(info->regionCode, sizeof info->regionCode, code);
}

void AptUnpkDetail(const AirportInfo* info, AirportDetail* d, uint32_t parts)
{
    if (info->unpackedParts != kAptUnpacked) return;
    if (parts & kAptPartFacts) {
        const uint32_t key = AptFindSubrecord(info, DBA_FACTS);
        if (key == 0 || !DbReadAt(&d->facts, key, kDbFactsSize)) d->facts = AirportFacts{};
    }
    // Runway ends are reached through keys stored in the runway entries, so asking for the ends
    // alone loads the runways as well.
    if (parts & (kAptPartRunways | kAptPartRunwayEnds)) {
        d->runwayCountSize = 0;
        std::memset(d->runways, 0, sizeof d->runways);
        const uint32_t key = AptFindSubrecord(info, DBA_RUNWAYS);
        uint8_t cs = 0;
        if (key != 0 && DbReadAt(&cs, key, 1)) {
            // One byte holds the count and the stored size of a base: 0x83 is 3 runways of 8
            // bytes. A size larger than kDbRunwayBaseSize is accepted, and pos skips the extra
            // bytes.
            const uint32_t count = cs & 0x0F, size = cs >> 4;
            bool ok = count == 0 || size >= kDbRunwayBaseSize;
            uint32_t pos = key + 1;
            for (uint32_t r = 0; ok && r < count; ++r) {
                RunwayEntry& e = d->runways[r];
                ok = DbReadAt(e.base, pos, kDbRunwayBaseSize) != 0;
                pos += size;
                // The end-point block is optional and sits between the base and the keys, so pos
                // moves past it just when the flag is set.
                if (ok && (e.base[3] & kDbRwyEndPoints)) {
                    ok = DbReadAt(e.ends, pos, kDbRunwayEndPointsSize) != 0;
                    pos += kDbRunwayEndPointsSize;
                }
                // Two 2-bit counts, so up to 3 keys per runway end; the first end's keys are
                // stored ahead of the second's.
                const uint32_t first = (e.base[3] >> 3) & 3, second = (e.base[3] >> 5) & 3;
                uint8_t keys[4 * 2 * kDbMaxRunwayEnds];
                ok = ok && DbReadAt(keys, pos, 4 * (first + second));
                for (uint32_t j = 0; ok && j < first; ++j) e.firstKeys[j] = readLe32(keys + 4 * j);
                for (uint32_t j = 0; ok && j < second; ++j) e.secondKeys[j] = readLe32(keys + 4 * (first + j));
                pos += 4 * (first + second);
            }
            // All or nothing: entries vary in length, so the walk stops at a failed read.
            // runwayCountSize then stays 0 and the entries read so far are wiped.
            if (ok) d->runwayCountSize = cs;
            else std::memset(d->runways, 0, sizeof d->runways);
        }
    }
    if (parts & kAptPartRunwayEnds) {
        std::memset(d->firstEnd, 0, sizeof d->firstEnd);
        std::memset(d->secondEnd, 0, sizeof d->secondEnd);
        // The count is 0 after a failed runway read, so no keys are followed then. An end that
        // cannot be read is zero-filled by DbReadAt.
        for (uint32_t r = 0; r < (d->runwayCountSize & 0x0Fu); ++r) {
            const RunwayEntry& e = d->runways[r];
            const uint32_t first = (e.base[3] >> 3) & 3, second = (e.base[3] >> 5) & 3;
            for (uint32_t j = 0; j < first; ++j) DbReadAt(d->firstEnd[r][j], e.firstKeys[j], kDbRunwayEndSize);
            for (uint32_t j = 0; j < second; ++j) DbReadAt(d->secondEnd[r][j], e.secondKeys[j], kDbRunwayEndSize);
        }
    }
    if (parts & kAptPartFrequencies) {
        d->frequencyCount = 0;
        d->frequencySize = 0;
        const uint32_t key = AptFindSubrecord(info, DBA_FREQUENCIES);
        uint8_t head[2];
        if (key != 0 && DbReadAt(head, key, 2)) {
            const uint32_t count = head[0], size = head[1];
            bool ok = count <= kDbMaxFrequencies && (count == 0 || size >= kDbFreqEntrySize);
            // The stored size is the stride and kDbFreqEntrySize the part copied: with a size of
            // 9, entry 2 starts at key + 20. The count is set after the last read, so a failure
            // leaves 0 frequencies.
            for (uint32_t i = 0; ok && i < count; ++i) ok = DbReadAt(d->frequencies[i], key + 2 + i * size, kDbFreqEntrySize) != 0;
            if (ok) {
                d->frequencyCount = head[0];
                d->frequencySize = head[1];
            }
        }
    }
}

void AptFactsText(AirportFactsText* out, const AirportFacts* facts)
{
    char number[16];
    DbIntToText(number, facts->elevation, 5, 0);
    appendText(out->elevation, "elev", number);
    appendText(out->elevation, out->elevation, "ft");
    const uint16_t flags = facts->flags;
    // When both bits are set, Public wins; neither bit gives Private.
    setText(out->use, (flags & kDbFactsPublic) ? "Public" : (flags & kDbFactsMilitary) ? "Military" : "Private");
    setText(out->fuel, kFuel[(flags >> kDbFactsFuelShift) & 3]);
    setText(out->beacon, (flags & kDbFactsBeacon) ? "Beacon" : "No Beacon");
    const uint16_t v = facts->variation;
    const unsigned kind = (v >> kDbVarKindShift) & 3;
    const double degrees = (v >> kDbVarTenthsShift) / 10.0;
    // Kind 0 writes nothing, so the variation text keeps its former content. For west and east the
    // stored tenths are rounded to whole degrees: 127 is shown as 13.
    if (kind == 1) std::snprintf(out->variation, sizeof out->variation, "%2.0f%c W", degrees, 0x40);
    else if (kind == 2) std::snprintf(out->variation, sizeof out->variation, "%2.0f%c E", degrees, 0x40);
    else if (kind == 3) setText(out->variation, "TRUE");
}

void RwyText(const AirportDetail* d, uint8_t index, RunwayTexts* out)
{
    setText(out->number, "__rwy__");
    setText(out->reciprocal, "rwy");
    setText(out->lighting, "___");
    setText(out->length, "_____ft");
    setText(out->surface, "____");
    for (auto& t : out->ils) setText(t, "__________");
    // The placeholders are already in place, so an index past the loaded count shows those.
    if (index >= (d->runwayCountSize & 0x0Fu)) return;
    const RunwayEntry& e = d->runways[index];
    setText(out->surface, kSurface[e.base[3] & 7]);
    // The length is stored in hundreds of feet: 85 gives " 8500ft", and 255, the largest value,
    // still fits five digits.
    std::snprintf(out->length, sizeof out->length, "%5dft", e.base[0] * 100);
    const uint16_t word = readLe16(&e.base[1]);
    const unsigned number = (word >> kDbRwyNumberShift) & 0x3F;
    const unsigned kind = word >> kDbRwyDesignatorShift;
    // Numbers above 36 are no runway direction and keep the placeholders.
    if (number < 37) {
        char own = ' ', other = ' ';
        // Left seen from one end is right from the other, so the reciprocal swaps L and R, while C
        // and T stay.
        switch (kind) {
        case 1: own = 'L'; other = 'R'; break;
        case 2: own = 'R'; other = 'L'; break;
        case 3: own = other = 'C'; break;
        case 4: own = other = 'T'; break;
        default: break;
        }
        std::snprintf(out->number, sizeof out->number, "%02u%c", number, own);
        // Opposite directions differ by 18: runway 27 gives 09 and 09 gives 27. Subtraction starts
        // above 18, so 18 itself gives 36.
        std::snprintf(out->reciprocal, sizeof out->reciprocal, "%02u%c", number > 18 ? number - 18 : number + 18, other);
    }
    setText(out->lighting, (e.base[4] & (kDbRwyLightA | kDbRwyLightB)) ? "Lighted" : "   ");
    const uint32_t first = (e.base[3] >> 3) & 3, second = (e.base[3] >> 5) & 3;
    for (uint32_t j = 0; j < first; ++j) {
        // The top byte is the navigation frequency code and the low two bits the category: a top
        // byte of 46 with category 1 gives "CAT1 110.30".
        const uint32_t w = readLe32(&d->firstEnd[index][j][kDbRwyEndIlsOff]);
        std::snprintf(out->ils[j], sizeof out->ils[j], "%s %5.2f", kIlsCategory[w & 3], navMhz(w >> 24));
    }
    for (uint32_t j = 0; j < second; ++j) {
        const uint32_t w = readLe32(&d->secondEnd[index][j][kDbRwyEndIlsOff]);
        // The second end's rows start at kDbMaxRunwayEnds however many the first end has, so the
        // position of a row tells which end it belongs to.
        std::snprintf(out->ils[kDbMaxRunwayEnds + j], sizeof out->ils[0], "%s %5.2f", kIlsCategory[w & 3], navMhz(w >> 24));
    }
}

void FreqUnpk(const AirportDetail* d, uint8_t index, FrequencyInfo* out)
{
    // Just the use and frequency texts are written here; the other fields of out keep their former
    // content.
    if (index >= d->frequencyCount || index >= kDbMaxFrequencies) {
        setText(out->use, "ERR");
        setText(out->frequency, "ERROR");
        return;
    }
    const uint8_t* e = d->frequencies[index];
    // Bits 2-13 of the word are the frequency code, bits 14-22 the first sector value and bits
    // 23-31 the second, so a sector value runs from 0 to 511.
    const uint32_t word = readLe32(e + 3);
    frequencyText(out->frequency, (word >> 2) & 0xFFF);
    setText(out->use, kFreqUse[e[0] & 0x1F]);
    out->sector1 = static_cast<uint16_t>((word >> 14) & 0x1FF);
    out->sector2 = static_cast<uint16_t>((word >> 23) & 0x1FF);
    out->remark = readLe16(e + 1) & kDbFreqRemarkMask;
    for (auto& line : out->lines) {
        std::memset(line, ' ', 19);
        line[19] = '\0';
    }
    // Remark 0 stands for none, and a number beyond the table is treated alike: the lines stay
    // blank.
    if (out->remark >= 1 && out->remark <= g_remarks.count) {
        char text[64];
        DbTableText(DBS_FREQ_REMARKS, out->remark, text, 63);
        wrapRemark(text, out->lines);
    }
}

// ---- navaids ------------------------------------------------------------------------------------------

void VorUnpk(const DbKey* key, VorInfo* info, int32_t wantAirwayRefs)
{
    navaidPlaceholders(info, info->vorClass, "___.__");
    setText(info->dme, "___");
    setText(info->spare, "___");
    setText(info->colocation, "___________");
    setText(info->declination, "___");
    setText(info->declinationKind, "_");
    if (!g_dbValid) return;
    uint8_t f[kDbVorFixedSize - 4] = {};
    const uint32_t length = navaidStart(*key, info, f, sizeof f);
    const uint16_t flags = readLe16(f), decl = readLe16(f + 2), freq = readLe16(f + 4);
    // 14 bytes are the header (10) and the identifier (4). A record that ends there has no flag
    // word, so the flag texts keep their placeholders.
    if (length > 14) {
        navaidFlagTexts(info, info->vorClass, kVorClass, flags);
        setText(info->dme, (flags & kDbVorDme) ? "DME" : "   ");
        setText(info->colocation, (flags & kDbVorColocated) ? "  " : "Not Colocate");
    }
    std::snprintf(info->frequency, sizeof info->frequency, "%5.2f", navMhz(freq & 0xFF));
    std::snprintf(info->declination, sizeof info->declination, "%4.1f", (decl >> kDbVarTenthsShift) / 10.0);
    setText(info->declinationKind, kDeclKind[(decl >> kDbVarKindShift) & 3]);
    // The frequency word also carries the stored name length in its top four bits, 0 to 15 bytes,
    // with the frequency code in its low eight.
    navaidNameAndTail(*key, info, length, kDbVorNameOff, freq >> 12u, wantAirwayRefs);
}

void NdbUnpk(const DbKey* key, NdbInfo* info, int32_t wantAirwayRefs)
{
    navaidPlaceholders(info, info->ndbClass, "_____");
    if (!g_dbValid) return;
    uint8_t f[kDbNdbFixedSize - 4] = {};
    const uint32_t length = navaidStart(*key, info, f, sizeof f);
    const uint32_t word = readLe32(f);
    navaidFlagTexts(info, info->ndbClass, kNdbClass, word);
    // The 14-bit field counts tenths above kDbNdbFreqBase. A sum of 3500 is shown as 350 and 3505
    // as 350.5.
    const uint32_t tenths = ((word >> 14) & 0x3FFF) + kDbNdbFreqBase;
    if (tenths % 10 == 0) std::snprintf(info->frequency, sizeof info->frequency, "%u", tenths / 10);
    else std::snprintf(info->frequency, sizeof info->frequency, "%4.1f", tenths / 10.0);
    navaidNameAndTail(*key, info, length, kDbNdbNameOff, word >> 28, wantAirwayRefs);
}

void CommUnpk(const DbKey* key, CommFacilityInfo* info)
{
    if (!g_dbValid) return;
    const DbRecordHeader h = readHeader(*key);
    const uint32_t length = DbHeaderLength(h);
    Semicircle lat, lon;
    DbHeaderPosition(&h, &lat, &lon);
    info->lat = lat;
    info->lon = lon;
    uint8_t body[4 + 2 * kDbMaxCommFreqs] = {};
    DbReadAt(body, *key + kDbCommWordOff, 4);
    const uint32_t word = readLe32(body);
    // The same word holds the name number in its low bits, the place number from bit 14 and the
    // count in its top five bits, so the count is at most 31.
    uint32_t count = word >> 27;
    // A count the record cannot hold makes its frequency list unreadable.
    if (kDbCommFreqOff + 2 * count > length || !DbReadAt(body + 4, *key + kDbCommFreqOff, 2 * count)) count = 0;
    if (!DbTableText(DBS_COMM_NAMES, word & kDbMaxCommNameIndex, info->name, 30)) info->name[0] = '\0';
    if (!DbTableText(DBS_COMM_PLACES, (word >> 14) & kDbMaxCommPlaceIndex, info->place, 30)) info->place[0] = '\0';
    DbPadText(info->name, 30);
    DbPadText(info->place, 30);
    info->frequencyCount = count;
    // The frequency code is the upper 12 bits of a 16-bit entry; the low four are shifted out.
    for (uint32_t i = 0; i < count; ++i) frequencyText(info->frequencies[i], readLe16(body + 4 + 2 * i) >> 4);
}

void AspUnpk(const DbKey* key, AirspaceInfo* info)
{
    setText(info->airspaceClass, "________");
    setText(info->ceiling, "________");
    setText(info->floor, "________");
    setText(info->name, "_____________");
    if (!g_dbValid) return;
    uint8_t h[kDbAirspaceHeaderSize];
    if (!DbReadAt(h, *key, kDbAirspaceHeaderSize)) return;
    const uint32_t w0 = readLe32(h);
    const uint16_t w1 = readLe16(h + 4);
    const unsigned cls = (w0 >> 12) & 0xF;
    // The field has four bits but the table 15 names, so value 15 must not index it and keeps the
    // placeholder.
    if (cls < 15) setText(info->airspaceClass, kAirspaceClass[cls]);
    // Stored as length minus one: 0 means 1 byte and 15 means 16, so an empty name cannot be
    // expressed.
    const uint32_t nameLen = ((w0 >> 16) & 0xF) + 1;
    expandStored(*key + kDbAirspaceNameOff, nameLen, info->name, sizeof info->name);
    DbPadText(info->name, 16);

    // Both limits have ten bits: the ceiling at the top of the first word, the floor at the bottom
    // of the second, whose upper six bits are the two 3-bit kinds.
    const uint32_t ceiling = w0 >> 22, floor = w1 & 0x3FF;
    const unsigned ceilingKind = (w1 >> 10) & 7, floorKind = (w1 >> 13) & 7;
    if (ceiling == 0) setText(info->ceiling, "000");
    else DbIntToText(info->ceiling, static_cast<int32_t>(ceiling), 3, 0);
    DbIntToText(info->floor, static_cast<int32_t>(floor), 3, 0);
    // The number is written first and the kinds that need a different text overwrite it. For other
    // kinds the ceiling stays a bare number, without the 'agl or 'msl that the floor gets.
    switch (ceilingKind) {
    case DBL_UNL: setText(info->ceiling, "UNL"); break;
    case DBL_SFC: setText(info->ceiling, "SFC"); break;
    case DBL_FL: std::snprintf(info->ceiling, sizeof info->ceiling, "FL%03u", ceiling); break;
    case DBL_UNK: setText(info->ceiling, "UNK"); break;
    case DBL_NTM: setText(info->ceiling, "NTM"); break;
    default: break;
    }
    // The digits are copied aside because the AGL and MSL cases rewrite info->floor from them.
    char number[10];
    copyBoundedText(number, sizeof number, info->floor);
    switch (floorKind) {
    case DBL_AGL: appendText(info->floor, number, "'agl"); break;
    case DBL_MSL: appendText(info->floor, number, "'msl"); break;
    case DBL_UNL: setText(info->floor, "UNL"); break;
    case DBL_SFC: setText(info->floor, "SFC"); break;
    case DBL_FL: std::snprintf(info->floor, sizeof info->floor, "FL%03u", floor); break;
    case DBL_UNK: setText(info->floor, "UNK"); break;
    case DBL_NTM: setText(info->floor, "NTM"); break;
    default: break;
    }
}

// ---- procedure legs and airway altitudes ----------------------------------------------------------------

void ProcLegUnpk(DbKey first, ProcLegList* list, int32_t startNewList)
{
    // A call adds one group, up to three in a list; a further call without startNewList returns
    // with the list unchanged.
    if (startNewList) {
        list->groupCount = 0;
        for (auto& n : list->groupLegs) n = 0;
    } else if (list->groupCount >= 3) {
        return;
    }
    const uint16_t group = list->groupCount;
    uint32_t used = 0;
    // Groups lie one after another in legs, so the sum of the earlier counts is where this one
    // starts: groups of 4 and 6 legs put the third at index 10.
    for (uint16_t g = 0; g < group; ++g) used += list->groupLegs[g];
    if (first != 0) {
        DbKey key = first;
        bool last = false;
        // The walk ends at the last-leg mark, at the list's capacity or where the image ends.
        while (!last && used < kProcLegCapacity) {
            ProcLegRecord r{};
            r.key = key;
            uint8_t b[4];
            // Moves the key on just after a successful read, and leaves the bytes in b. That
            // buffer has 4 bytes, so n must not exceed 4.
            auto take = [&](uint32_t n) -> bool {
                if (!DbReadAt(b, key, n)) return false;
                key += n;
                return true;
            };
            if (!take(2)) break;
            r.presence = readLe16(b);
            const uint16_t p = r.presence;
            // From here ok carries the first failure, and later reads are skipped. The tests
            // follow the stored order of the optional fields and must not be rearranged, since
            // nothing but the flags tells where a field lies.
            bool ok = true;
            if (ok && (p & kDbLegHasD1)) { ok = take(1); r.x = b[0]; }
            if (ok && (p & kDbLegHasD2)) { ok = take(1); r.a = b[0]; }
            if (ok && (p & kDbLegHasD3)) { ok = take(1); r.b = b[0]; }
            if (ok && (p & kDbLegHasFix)) { ok = take(4); r.field8 = readLe32(b); }
            uint16_t words[6] = {};
            for (int i = 0; i < 6; ++i) {
                // Six neighbouring presence bits from kDbLegHasAlt1 up, one per 2-byte word. A
                // clear bit takes no bytes and leaves its word 0.
                if (ok && (p & (kDbLegHasAlt1 << i))) {
                    ok = take(2);
                    words[i] = readLe16(b);
                }
            }
            r.field9 = words[0];
            r.field10 = words[1];
            r.field11 = words[2];
            r.field12 = words[3];
            r.field13 = words[4];
            r.field14 = words[5];
            // r.x is 0 when its byte was absent, so this needs no presence test of its own.
            if (ok && (r.x & 0x08)) { ok = take(4); r.fieldX3 = readLe32(b); }
            if (p & kDbLegHasD2) {
                if (ok && (r.a & 0x01)) { ok = take(4); r.fieldA0 = readLe32(b); }
                if (ok && (r.a & 0x02)) { ok = take(2); r.fieldA1 = readLe16(b); }
                if (ok && (r.a & 0x10)) { ok = take(2); r.fieldA4 = readLe16(b); }
                if (ok && (r.a & 0x20)) { ok = take(1); r.fieldA5 = b[0]; }
                if (ok && (r.a & 0x40)) { ok = take(1); r.fieldA6 = b[0]; }
                if (ok && (r.a & 0x80)) { ok = take(4); r.fieldA7 = readLe32(b); }
            }
            if (p & kDbLegHasD3) {
                if (ok && (r.b & 0x01)) { ok = take(1); r.fieldB0 = b[0]; }
                if (ok && (r.b & 0x02)) { ok = take(1); r.fieldB1 = b[0]; }
                if (ok && (r.b & 0x04)) { ok = take(2); r.fieldB2 = readLe16(b); }
            }
            // A leg cut short by a failed read is dropped whole; the legs before it stay in the
            // list.
            if (!ok) break;
            list->legs[used++] = r;
            ++list->groupLegs[group];
            // The last-leg mark is a bit of the byte that kDbLegHasD2 announces, so a leg without
            // that byte cannot end the walk.
            last = (p & kDbLegHasD2) && (r.a & kDbLegLast);
        }
    }
    // The group counts even when it has no legs, because first was 0 or its first leg was
    // unreadable, so group numbers keep step with the calls.
    list->groupCount = static_cast<uint16_t>(group + 1);
}

void DbAltitudeText(char* out, size_t outSize, const uint16_t* word)
{
    if (outSize == 0) return;
    const uint16_t w = *word;
    // The top ten bits are the value and the low three choose the form of the text.
    const unsigned value = w >> 6;
    switch (w & 7) {
    // The value counts hundreds, less one unit when bit 3 is set: 180 gives 18000, or 17999 with
    // the bit.
    case 0: std::snprintf(out, outSize, "%05d", static_cast<int>(value * 100) - ((w & 8) ? 1 : 0)); break;
    case 1: std::snprintf(out, outSize, "NESTB"); break;
    case 2: std::snprintf(out, outSize, "FL%03u", value); break;
    case 3: std::snprintf(out, outSize, "UNLTD"); break;
    default: std::snprintf(out, outSize, "UNKNN"); break;
    }
}
