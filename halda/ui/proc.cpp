// Procedure lists and selections (see proc.h). Module state: the lists of the current airport,
// their shared counts, where the departure and arrival identifier tables lie, and the departure
// identifier and transition position the procedure page drew last. No lock (see proc.h).
//
// Every record is read with DbReadAt, so a damaged directory gives short or empty lists; counts
// from the image are cut to the lists' capacities, identifier indexes are checked against their
// tables, and list positions from callers against the capacities before any entry is read.
#include "proc.h"

#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "c_declar.h"
#include "db_search.h"
#include "db_unpk.h"
#include "db_user.h"
#include "navmapsym.h"

namespace {

constexpr const char* kCode = "PROC";
// Label of the first approach transition entry. It is ordinary list text, so a stored "Vectors"
// selection is found by the same name search as a named fix.
constexpr const char* kVectors = "Vectors";

constexpr uint32_t kDepIdentWidth = 6;     // departure directory: departure and transition names
constexpr uint32_t kArrIdentWidth = 5;     // arrival directory: transition names
// Fixed part of an arrival record: six characters of name, the key of the common leg chain at byte
// 6 and a header word at byte 10. The five-byte entries follow from byte 12.
constexpr uint32_t kArrRecordFixed = 12;
// Fixed part of an approach record: bytes 0 to 2 and 7 form the approach code, bytes 3 to 6 the
// key of its leg chain, and the upper five bits of byte 8 the number of transition entries that
// follow.
constexpr uint32_t kApprRecordFixed = 9;
constexpr uint32_t kEntrySize = 5;         // {byte identifier index, u32 key}
constexpr uint32_t kNameChars = 5;         // transition names
constexpr uint32_t kTypeNameChars = 16;    // approach type names
constexpr uint32_t kApprNameChars = 15;    // the approach name of a ProcData

// Leg record fields as ProcLegUnpk keeps them.
constexpr uint16_t kLegFix = kDbLegHasFix;
// Bit of a leg's x byte that marks another transition start inside a chain. The first leg counts
// as a start without it.
constexpr uint8_t kD1StartsTransition = 0x40;

// Each list depends on the one above it: runways before departures, departures before their
// transitions, arrivals before their runways and transitions, approaches before theirs. Refilling
// an upper list leaves the lower ones describing the old choice until they are refilled too.
struct ProcState {
    DbKey airport = 0;
    // Identifier tables of the departure and arrival directories (key and number of names).
    DbKey depIdents = 0;
    uint8_t depIdentCount = 0;
    DbKey arrIdents = 0;
    uint8_t arrIdentCount = 0;

    ProcListEntry depRunways[kProcMaxRunways]{};
    ProcListEntry arrRunways[kProcMaxRunways]{};
    ProcListEntry departures[kProcMaxProcedures]{};
    ProcListEntry arrivals[kProcMaxProcedures]{};
    ProcListEntry approaches[kProcMaxProcedures]{};
    ProcListEntry depTransitions[kProcMaxTransitions]{};
    ProcListEntry arrTransitions[kProcMaxTransitions]{};
    ProcListEntry apprTransitions[kProcMaxTransitions]{};
    // The three counts are shared between kinds and describe the list filled last. After reading
    // arrivals, procedureCount says nothing about the entries still lying in departures or
    // approaches, so a caller must fill the list of its own kind before asking by position.
    uint8_t runwayCount = 0;
    uint8_t procedureCount = 0;
    uint8_t transitionCount = 0;

    // Written by ProcDrawSIDList and read by ProcGetSIDs in mode 2, which puts the cursor back on
    // the departure the pilot saw last. An empty text means there is nothing to go back to.
    char drawnDeparture[kDepIdentWidth + 1] = {};
    uint8_t drawnTransition = 0;

    // Each chain walk overwrites this list, so a caller must copy the fix or key it needs before
    // it unpacks another chain.
    ProcLegList legs{};   // scratch of the chain walks
};
ProcState g_proc;

// Resets the whole capacity, not just the counted entries. Several readers check a position
// against the capacity alone, and clearing makes them find an empty entry behind the end of the
// list instead of one from an earlier fill.
template <size_t N>
void clearList(ProcListEntry (&list)[N])
{
    for (ProcListEntry& e : list) e = ProcListEntry{};
}

// Cuts in place from the end, so blanks inside a name stay and a text of blanks alone becomes
// empty.
void trimRight(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// The ok flag is sticky: once a read has failed, later calls with the same flag skip the database
// and return 0. A reader can therefore chain several reads and test ok once, before it uses the
// values.
uint8_t readByte(DbKey key, bool& ok)
{
    uint8_t b = 0;
    if (ok && !DbReadAt(&b, key, 1)) ok = false;
    return b;
}

// Image words are little-endian and may lie at odd addresses, so they are read as bytes and then
// assembled.
uint16_t readWord(DbKey key, bool& ok)
{
    uint8_t b[2] = {};
    if (ok && !DbReadAt(b, key, 2)) ok = false;
    return readLe16(b);
}

uint32_t readKey(DbKey key, bool& ok)
{
    uint8_t b[4] = {};
    if (ok && !DbReadAt(b, key, 4)) ok = false;
    return readLe32(b);
}

// Name `index` of an identifier table (width characters each), cut to `chars` and without
// trailing blanks, into out (size bytes). False when the index lies outside the table.
bool tableText(DbKey table, uint8_t count, uint8_t index, uint32_t width, uint32_t chars, char* out, size_t size)
{
    // Empties the output first, so a bad index or a failed read leaves no name from an earlier
    // use.
    copyBoundedText(out, size, nullptr);
    if (table == 0 || index >= count) {
        G2_REPORT(REPORT_WARNING, kCode, "Procedure identifier index %u beyond its table of %u", index, count);
        return false;
    }
    // The zeroed buffer is longer than the widest name of six characters, so the text stays
    // terminated although the table stores its names without a terminator.
    char text[8] = {};
    // The names are packed without gaps: name 3 of a table six characters wide begins 18 bytes
    // behind the table's key.
    if (!DbReadAt(text, table + static_cast<uint32_t>(index) * width, width)) return false;
    copyBoundedText(out, size, text, chars);
    trimRight(out);
    return true;
}

// Identifier of a waypoint record, cut to `chars`, without trailing blanks.
void fixName(DbKey fix, char* out, size_t size, uint32_t chars = kNameChars)
{
    char ident[7] = {};
    DbRecordIdentOnly(&fix, ident);
    // Ends the text at the last byte whatever the record gave, so the bounded copy below works on
    // a terminated string.
    ident[6] = '\0';
    copyBoundedText(out, size, ident, chars);
    trimRight(out);
}

// "RW16L", "RW09" or "ALL" of a runway number and designator code.
void runwayText(uint32_t number, uint32_t code, char (&out)[6])
{
    // Indexed by the three-bit designator code; codes 6 and 7 lie outside the table and mean every
    // runway.
    constexpr char kDesignators[] = {'\0', 'L', 'R', 'C', 'T', 'B'};
    // The masks let callers pass a header shifted by 6 with its upper bits still set. They also
    // keep the number at two digits, so the longest text, such as "RW16L", just fits the six
    // bytes. For header 0x0650 the number is 0x10 = 16 and the code (0x0650 >> 6) & 7 = 1, which
    // gives "RW16L".
    code &= 7u;
    number &= 0x3Fu;
    if (code >= 6) std::snprintf(out, sizeof out, "ALL");
    else if (code == 0) std::snprintf(out, sizeof out, "RW%02u", number);
    else std::snprintf(out, sizeof out, "RW%02u%c", number, kDesignators[code]);
}

// The legs of a chain as ProcLegUnpk reads them (bounded by its capacity); the count.
uint16_t unpackChain(DbKey chain)
{
    // The result lies in the module's scratch list and holds until the next chain is unpacked. A
    // zero chain counts as no legs, so the walks over it end at once.
    ProcLegUnpk(chain, &g_proc.legs, 1);
    return chain ? g_proc.legs.groupLegs[0] : 0;
}

// Walks to the end of the chain because a departure is left at its last fix, and that fix stands
// for the transition. Legs without a fix are passed over; 0 means that no leg has one.
DbKey lastFixOf(DbKey chain)
{
    DbKey fix = 0;
    const uint16_t n = unpackChain(chain);
    for (uint16_t i = 0; i < n; ++i)
        if (g_proc.legs.legs[i].presence & kLegFix) fix = g_proc.legs.legs[i].field8;
    return fix;
}

// The counterpart for arrivals and their transitions, which are entered at their first fix, so the
// walk stops at the first leg that has one.
DbKey firstFixOf(DbKey chain)
{
    const uint16_t n = unpackChain(chain);
    for (uint16_t i = 0; i < n; ++i)
        if (g_proc.legs.legs[i].presence & kLegFix) return g_proc.legs.legs[i].field8;
    return 0;
}

uint8_t legCount(DbKey chain)
{
    const uint16_t n = unpackChain(chain);
    // Saturates instead of wrapping: a chain of 300 legs is reported as 255, where a plain cast
    // would give 44.
    return n > 255 ? 255 : static_cast<uint8_t>(n);
}

// The airport's sub-record of a kind, after the checks every directory reader makes: 0 when the
// key is no airport (*isAirport false) or the airport has no such directory.
DbKey directoryOf(DbKey airport, uint8_t kind, bool* isAirport)
{
    *isAirport = IsWptAirport(airport) != 0;
    if (!*isAirport) return 0;
    // Remembered as soon as the key proves to be an airport, even if the wanted directory is
    // absent. ProcGetProcData later puts this key into the selections it builds, so it names the
    // airport of the last accepted directory request.
    g_proc.airport = airport;
    AirportInfo info{};
    AptUnpk(&airport, &info);
    if (info.unpackedParts != kAptUnpacked) return 0;
    return AptFindSubrecord(&info, kind);
}

// The head of an airport's directory: its record count (cut by the count field's mask), the
// number of names and where they begin (behind the record keys).
struct DirectoryHead {
    DbKey key = 0;   // 0: the airport has no such directory (or it cannot be read)
    uint8_t count = 0;
    uint8_t names = 0;
    DbKey nameTable = 0;
};

// False when the key is no airport (the caller then changes nothing); otherwise the airport is
// the current one and `head` its directory of `kind`.
bool readDirectory(DbKey airport, uint8_t kind, uint8_t countMask, const char* zeroReport, DirectoryHead& head)
{
    // A zero key is only traced here; the airport test in directoryOf is what turns it away.
    if (airport == 0) G2_REPORT(REPORT_TRACE, kCode, "%s", zeroReport);
    bool isAirport = false;
    const DbKey dir = directoryOf(airport, kind, &isAirport);
    if (!isAirport) return false;
    head = DirectoryHead{};
    // Starting from false for a missing directory makes the two reads below return 0 without
    // touching the database.
    bool ok = dir != 0;
    const uint8_t count = readByte(dir, ok) & countMask;
    const uint8_t names = readByte(dir + 1, ok);
    // The directory begins with two count bytes, followed by one four-byte key for each record and
    // then by the names. With three records the names start at dir + 2 + 12 = dir + 14. If either
    // count could not be read the head stays empty, and callers treat that like an airport without
    // this directory.
    if (ok) head = DirectoryHead{dir, count, names, dir + 2 + 4u * count};
    return true;
}

// Lets callers that do not want a position pass a null pointer.
void setPosition(uint8_t* position, uint8_t value)
{
    if (position) *position = value;
}

// A null name matches nothing. Where n reaches past the longest name, the terminator is compared
// too, so "RW09" does not match "RW09L".
bool sameText(const char* a, const char* b, size_t n) { return b && std::strncmp(a, b, n) == 0; }

// ---- approach type names --------------------------------------------------------------------------

struct ApprFamily {
    const char* name;     // nullptr: types 0-2, named by their code byte 3 bits
    uint8_t option;       // the family's own option (0: none)
    bool hasDme;
};
// Indexed directly by the type in the low four bits of the first code byte, so the order of the
// rows matters and types above 9 must be turned away first. Rows 0 to 2 are placeholders that keep
// the index aligned.
constexpr ApprFamily kApprFamilies[10] = {
    {nullptr, 0, false}, {nullptr, 0, false}, {nullptr, 0, false},
    {"NDB", 4, true},    {"VOR", 3, true},    {"SDF", 2, true},
    {"LDA", 2, true},    {"LOC", 2, true},    {"LOC BC", 2, true},
    {"ILS", 1, false},
};

// The type part of an approach's name under an option; false when it has no name there.
bool apprTypePart(uint8_t option, const uint8_t* code, char (&out)[24])
{
    // The code bytes hold the type in bits 0 to 3 and the DME flag in bit 4 of the first byte; the
    // fourth byte carries the bits that choose between the GPS forms of the name.
    out[0] = '\0';
    const uint8_t type = code[0] & 0x0F;
    const bool dme = code[0] & 0x10;
    const uint8_t b3 = code[3];
    const bool gps = b3 & 0x20;
    if (type > 9) return false;
    if (type <= 2) {
        if (option != 0) return false;
        if (type == 0) {
            if (!gps) return false;
            std::snprintf(out, sizeof out, "RNAV(GPS)");
        } else if (type == 1) {
            // The bits are tested in order of rank: 0x80 wins over 0x40, and 0x40 over 0x20. A
            // code with both 0x80 and 0x20 set is thus named "RNAV(GPS)", not "GPS".
            const char* name = (b3 & 0x80) ? "RNAV(GPS)" : (b3 & 0x40) ? "FMS(GPS)" : gps ? "GPS" : "";
            std::snprintf(out, sizeof out, "%s", name);
        } else {
            if (!(b3 & 0x40)) return false;
            std::snprintf(out, sizeof out, "FMS(GPS)");
        }
        return true;
    }
    const ApprFamily& f = kApprFamilies[type];
    // Option 0 lists what the GPS may fly; the family's own option also its forms without GPS.
    if (option == 0 ? !gps : option != f.option) return false;
    // For type 7 with the DME and GPS bits set, option 0 gives "LOC DME(GPS)", and option 2 gives
    // the same text. Without the GPS bit option 0 rejects it and option 2 gives "LOC DME". The ILS
    // row has no DME form, so the bit is ignored there.
    std::snprintf(out, sizeof out, "%s%s%s", f.name, (dme && f.hasDme) ? " DME" : "", gps ? "(GPS)" : "");
    return true;
}

// Builds the name from the type, the runway, an optional suffix letter and an optional " T". With
// runwayOut the runway is left out of the name and returned separately. The code 0x49, 0x10, 0, 0
// under option 1 is type 9, designator 1 and number 16: "ILS 16L", or "ILS" with "16L" apart.
// Returns 0 with emptied outputs when the option does not offer the approach.
uint8_t formatApprType(uint8_t option, const uint8_t* code, char* out, size_t outSize, char* runwayOut)
{
    if (outSize) out[0] = '\0';
    if (runwayOut) runwayOut[0] = '\0';
    // Four zero bytes stand for no approach at all, the same test FindSelectProc makes on a stored
    // selection. Without it they would be taken for type 0.
    if (!code || (code[0] | code[1] | code[2] | code[3]) == 0) return 0;
    char type[24];
    if (!apprTypePart(option, code, type)) return 0;
    char runway[8] = {};
    const unsigned number = code[1] & 0x3F;
    if (number != 0) {
        constexpr char kDesignators[] = {'\0', 'L', 'R', 'C'};
        // The designator is the top two bits of the first byte, so the index cannot exceed 3 and
        // the table needs no range check.
        const char d = kDesignators[code[0] >> 6];
        std::snprintf(runway, sizeof runway, number < 10 ? " 0%u" : " %u", number);
        // Writes over the terminator; the zero-filled buffer supplies the next one, since blank,
        // two digits and designator take four of its eight bytes.
        if (d) runway[std::strlen(runway)] = d;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s%s", type, runwayOut ? "" : runway);
    size_t n = std::strlen(text);
    // The suffix byte is a character. It follows a runway directly, but gets a hyphen when the
    // approach belongs to no runway: type 4 with suffix 'A' and number 0 reads "VOR-A" under
    // option 3.
    if (code[2] != 0) {
        if (number == 0) n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "-%c", code[2]));
        else n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "%c", code[2]));
    }
    if (code[0] & 0x20) std::snprintf(text + n, sizeof text - n, " T");
    copyBoundedText(out, outSize, text, kTypeNameChars);
    // Skips the leading blank that separates the runway from the type in the joined name. Three
    // characters and the terminator fill the four bytes the caller must provide.
    if (runwayOut && number != 0) copyBoundedText(runwayOut, 4, runway + 1, 3);
    return 1;
}

// ---- the list entries as callers see them ------------------------------------------------------

ProcListEntry* procedureList(uint8_t kind)
{
    switch (kind) {
    case PROC_APPROACH: return g_proc.approaches;
    case PROC_DEPARTURE: return g_proc.departures;
    case PROC_ARRIVAL: return g_proc.arrivals;
    default: return nullptr;
    }
}

// Approaches have no runway list, because their runway is part of the approach code; their kind
// gives a null list here.
ProcListEntry* runwayList(uint8_t kind)
{
    if (kind == PROC_DEPARTURE) return g_proc.depRunways;
    if (kind == PROC_ARRIVAL) return g_proc.arrRunways;
    return nullptr;
}

ProcListEntry* transitionList(uint8_t kind)
{
    switch (kind) {
    case PROC_APPROACH: return g_proc.apprTransitions;
    case PROC_DEPARTURE: return g_proc.depTransitions;
    case PROC_ARRIVAL: return g_proc.arrTransitions;
    default: return nullptr;
    }
}

// Entry `position` of a list of `capacity`; an empty entry for a position beyond it.
const ProcListEntry& entryAt(const ProcListEntry* list, uint8_t capacity, uint8_t position)
{
    // Static, because a reference to it is returned. The drawing functions can use the result
    // without a null check, and a position out of range draws as blank text. The test is against
    // the capacity, not the current count.
    static const ProcListEntry kEmpty{};
    return list && position < capacity ? list[position] : kEmpty;
}

// ---- departures ------------------------------------------------------------------------------------

struct DeparturePair {
    // One departure as seen from one runway group: the leg chain flown from that runway and the
    // departure record itself.
    DbKey runwayChain = 0;
    DbKey record = 0;
    uint16_t header = 0;   // of the departure record
};

// Pair `d` of the runway group at list position `r`; false when either lies outside its count.
bool departurePair(uint8_t r, uint8_t d, DeparturePair& out)
{
    // Checked before the list is indexed, since both positions come from callers.
    if (r >= kProcMaxRunways || d >= kProcMaxProcedures) return false;
    const DbKey group = g_proc.depRunways[r].recordKey;
    bool ok = group != 0;
    const uint16_t header = readWord(group, ok);
    // The group header holds the runway number in bits 0 to 5, its designator in bits 6 to 8 and
    // the number of pairs above that. Header 0x0650 gives 0x0650 >> 9 = 3 pairs, so positions 0 to
    // 2 are accepted.
    if (!ok || d >= ((header >> 9) & 0x7F)) return false;
    // Behind the two-byte header each pair takes two four-byte keys, so pair 2 lies at group + 2 +
    // 16 = group + 18.
    const DbKey pair = group + 2 + 8u * d;
    out.runwayChain = readKey(pair, ok);
    out.record = readKey(pair + 4, ok);
    out.header = readWord(out.record, ok);
    return ok;
}

// Reads entry k behind a record's fixed part. For a departure, with two fixed bytes, entry 2
// begins at record + 12: the name index is there and the chain's key at record + 13. The key may
// be used only after testing ok; index may be null if the name is not wanted.
DbKey entryKey(DbKey record, uint32_t fixed, uint32_t k, uint8_t* index, bool& ok)
{
    const DbKey at = record + fixed + kEntrySize * k;
    const uint8_t i = readByte(at, ok);
    if (index) *index = i;
    return readKey(at + 1, ok);
}

// ---- approach transitions -------------------------------------------------------------------------

// Adds the named fixes where approach transitions start in a chain; `keepStart` gives each entry
// the key of its starting leg.
void addApproachStarts(uint8_t approach, DbKey chain, bool keepStart)
{
    // Appends behind the entries already listed, so the caller must set transitionCount first. One
    // approach may pass several chains through here.
    const uint16_t n = unpackChain(chain);
    for (uint16_t i = 0; i < n && g_proc.transitionCount < kProcMaxTransitions; ++i) {
        const ProcLegRecord& leg = g_proc.legs.legs[i];
        // One chain can hold several starts: its first leg and each later leg with the start bit.
        // A start without a fix is dropped, as it has no name to show.
        const bool starts = i == 0 || (leg.x & kD1StartsTransition);
        if (!starts || !(leg.presence & kLegFix)) continue;
        char name[kNameChars + 1];
        fixName(leg.field8, name, sizeof name);
        // Chains may share a start. The first entry of a name is kept and later ones are skipped,
        // so a name search has one answer and the pilot sees no doubles.
        bool known = false;
        for (uint8_t k = 0; k < g_proc.transitionCount; ++k)
            known = known || std::strcmp(g_proc.apprTransitions[k].transitionName, name) == 0;
        if (known) continue;
        ProcListEntry& e = g_proc.apprTransitions[g_proc.transitionCount];
        copyBoundedText(e.transitionName, sizeof e.transitionName, name);
        e.fixKey = leg.field8;
        e.transitionKey = keepStart ? leg.key : 0;
        G2_REPORT(REPORT_TRACE, kCode, "Appr %d trans id %d %s", approach, g_proc.transitionCount, name);
        ++g_proc.transitionCount;
    }
}

// ---- drawing ----------------------------------------------------------------------------------------

TextStyle listStyle() { return TextStyle{8, 7, 0, 0, 0}; }
constexpr int32_t kHighlight = 0x4;

void drawField(DisplayContext* dc, int32_t x, int32_t y, const char* text, bool highlighted, int32_t flags = 0)
{
    TextStyle s = listStyle();
    // Highlighting is one more flag beside the alignment flags the caller passes, so a field can
    // be right-aligned and highlighted together.
    s.flags = flags | (highlighted ? kHighlight : 0);
    gfxDrawText(dc, x, y, text, s);
}

void drawSeparator(DisplayContext* dc, int32_t y)
{
    const PenStyle pen{0, 2, 39, 0};
    gfxDrawLine(dc, 2, y, 160, y, pen);
}

}  // namespace

// ---- directory readers ------------------------------------------------------------------------------

uint8_t IsWptAirport(DbKey key)
{
    if (key == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "IsWptAirport key is zero.");
        return 0;
    }
    // Record type 2 is an airport; ProcDrawAlternate branches on the same type numbers.
    return DbRecordType(&key) == 2 ? 1 : 0;
}

// Fills the departure runways and notes where the departure names lie, which ProcGetSIDs and
// ProcGetSIDTrans rely on; it must therefore run before them. With match set, position receives
// the first runway equal to name, or kProcNoMatch. A key that is no airport returns 0 and leaves
// the lists as they were.
uint8_t ProcGetSIDRwy(DbKey airport, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    DirectoryHead dir;
    if (!readDirectory(airport, DBA_DEPARTURES, 0x1F, "ProcGetSIDRwy key is zero.", dir)) return 0;
    g_proc.depIdents = dir.nameTable;
    g_proc.depIdentCount = dir.names;
    if (dir.key == 0) return g_proc.runwayCount = 0;
    clearList(g_proc.depRunways);
    const uint8_t groups = dir.count;
    for (uint8_t i = 0; i < groups; ++i) {
        ProcListEntry& e = g_proc.depRunways[i];
        bool read = true;
        e.recordKey = readKey(dir.key + 2 + 4u * i, read);
        const uint16_t header = readWord(e.recordKey, read);
        // A group that cannot be read keeps an empty runway text but still takes its place, so
        // list positions stay equal to the group's place in the directory.
        if (read) runwayText(header & 0x3F, header >> 6, e.runway);
        if (match && position && *position == kProcNoMatch && sameText(e.runway, name, sizeof e.runway))
            *position = i;
    }
    return g_proc.runwayCount = groups;
}

// Lists the departures of one runway group. Mode 1 searches for name; mode 2 looks for the
// departure drawn last and also restores its transition, falling back to 0 for both; other modes
// leave the two positions alone.
uint8_t ProcGetSIDs(uint8_t runway, const char* name, uint8_t* position, uint8_t* transPosition, uint8_t mode)
{
    if (mode == 2) {
        setPosition(position, 0);
        setPosition(transPosition, 0);
    } else if (mode == 1) {
        setPosition(position, kProcNoMatch);
    }
    clearList(g_proc.departures);
    g_proc.procedureCount = 0;
    if (runway >= kProcMaxRunways) {
        G2_REPORT(REPORT_WARNING, kCode, "ProcGetSIDs runway position %u beyond the list", runway);
        return 0;
    }
    const DbKey group = g_proc.depRunways[runway].recordKey;
    bool ok = group != 0;
    const uint16_t header = readWord(group, ok);
    if (!ok) return 0;
    const uint8_t pairs = (header >> 9) & 0x7F;
    uint8_t count = 0;
    for (uint8_t i = 0; i < pairs && i < kProcMaxProcedures; ++i) {
        DeparturePair pair;
        // Stops at the first pair that cannot be read and keeps the entries before it. The list
        // has no holes, so an entry's position is also its pair number, which ProcGetSIDTrans uses
        // to read the pair again.
        if (!departurePair(runway, i, pair)) break;
        ProcListEntry& e = g_proc.departures[i];
        e.recordKey = pair.record;
        e.keyA = pair.runwayChain;
        // The low byte of the record header is the name's index. The result is not tested: a
        // departure with a bad index stays in the list with an empty name, because dropping it
        // would shift the positions behind it.
        tableText(g_proc.depIdents, g_proc.depIdentCount, pair.header & 0xFF, kDepIdentWidth, kDepIdentWidth,
                  e.identifier, sizeof e.identifier);
        bool read = true;
        const uint8_t entries = pair.header >> 11;
        // Bit 8 says that entry 0 is the common part of the departure rather than a transition.
        // Its chain goes to keyB, beside the runway's own chain in keyA.
        if ((pair.header & 0x100) && entries > 0) e.keyB = entryKey(pair.record, 2, 0, nullptr, read);
        count = static_cast<uint8_t>(i + 1);
        if (mode == 1 && position && *position == kProcNoMatch && sameText(e.identifier, name, kDepIdentWidth))
            *position = i;
        // Unlike the search by name, this one does not stop at the first hit, so of two departures
        // with the same name the later one is chosen.
        if (mode == 2 && g_proc.drawnDeparture[0] &&
            std::strncmp(e.identifier, g_proc.drawnDeparture, kDepIdentWidth) == 0) {
            setPosition(position, i);
            setPosition(transPosition, g_proc.drawnTransition);
        }
    }
    return g_proc.procedureCount = count;
}

// Lists where a departure can end. Named transitions come from the record's entries; without them,
// one entry is made from the last fix of the common chain or, failing that chain, of the runway's
// chain. Header 0x1902 means name 2, a common part and 0x1902 >> 11 = 3 entries, so entries 1 and
// 2 are listed as transitions.
uint8_t ProcGetSIDTrans(uint8_t runway, uint8_t departure, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    clearList(g_proc.depTransitions);
    g_proc.transitionCount = 0;
    DeparturePair pair;
    if (!departurePair(runway, departure, pair)) return 0;
    const uint8_t entries = pair.header >> 11;
    const bool common = pair.header & 0x100;
    uint8_t count = 0;
    // Makes the one substitute entry. Its transitionKey stays 0 because the fix already belongs to
    // the runway or common chain, and a key would have those legs counted a second time as a
    // transition.
    auto single = [&](DbKey chain) {
        const DbKey fix = lastFixOf(chain);
        if (fix == 0) {
            G2_REPORT(REPORT_TRACE, kCode, "ProcGetSIDTrans No RWY Trans.");
            return;
        }
        ProcListEntry& e = g_proc.depTransitions[0];
        fixName(fix, e.transitionName, sizeof e.transitionName);
        e.fixKey = fix;
        count = 1;
    };
    if (entries == 0) {
        single(pair.runwayChain);
    } else if (entries == 1 && common) {
        bool ok = true;
        single(entryKey(pair.record, 2, 0, nullptr, ok));
    } else {
        // Entry 0 is passed over when it is the common part. The list is filled by count and not
        // by k, because an entry whose name cannot be read is skipped and must leave no gap.
        for (uint8_t k = common ? 1 : 0; k < entries && count < kProcMaxTransitions; ++k) {
            bool ok = true;
            uint8_t index = 0;
            const DbKey chain = entryKey(pair.record, 2, k, &index, ok);
            if (!ok) break;
            ProcListEntry& e = g_proc.depTransitions[count];
            if (!tableText(g_proc.depIdents, g_proc.depIdentCount, index, kDepIdentWidth, kNameChars,
                           e.transitionName, sizeof e.transitionName))
                continue;
            e.transitionKey = chain;
            e.fixKey = lastFixOf(chain);
            if (e.fixKey == 0) G2_REPORT(REPORT_TRACE, kCode, "ProcGetSIDTrans No RWY Trans.");
            ++count;
        }
    }
    // The compared length includes the terminator, so a shorter name does not match a longer one
    // that begins with it.
    for (uint8_t i = 0; match && position && i < count; ++i)
        if (*position == kProcNoMatch && sameText(g_proc.depTransitions[i].transitionName, name, kNameChars + 1))
            *position = i;
    return g_proc.transitionCount = count;
}

// Fills the arrivals and notes the table of arrival transition names, which ProcGetSTARtrans
// needs. The arrival's own name is stored in its record, unlike a departure's, which is an index
// into the directory's names.
uint8_t ProcGetSTARs(DbKey airport, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    DirectoryHead dir;
    if (!readDirectory(airport, DBA_ARRIVALS, 0x7F, "ProcGetSTARs key is zero.", dir)) return 0;
    g_proc.arrIdents = dir.nameTable;
    g_proc.arrIdentCount = dir.names;
    if (dir.key == 0) return g_proc.procedureCount = 0;
    clearList(g_proc.arrivals);
    uint8_t count = 0;
    for (uint8_t i = 0; i < dir.count && i < kProcMaxProcedures; ++i) {
        ProcListEntry& e = g_proc.arrivals[i];
        bool read = true;
        e.recordKey = readKey(dir.key + 2 + 4u * i, read);
        uint8_t fixed[kArrRecordFixed] = {};
        // An unreadable record ends the list here, and the entries read before it stay usable.
        if (!read || !DbReadAt(fixed, e.recordKey, sizeof fixed)) break;
        // The name fills its six bytes without a terminator, so the copy has to be limited by
        // length.
        copyBoundedText(e.identifier, sizeof e.identifier, reinterpret_cast<const char*>(fixed), kDepIdentWidth);
        trimRight(e.identifier);
        e.keyB = readLe32(fixed + 6);
        count = static_cast<uint8_t>(i + 1);
        if (match && position && *position == kProcNoMatch && sameText(e.identifier, name, kDepIdentWidth))
            *position = i;
    }
    return g_proc.procedureCount = count;
}

uint8_t ProcGetSTARRwy(uint8_t arrival, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    clearList(g_proc.arrRunways);
    g_proc.runwayCount = 0;
    if (arrival >= kProcMaxProcedures) return 0;
    const DbKey record = g_proc.arrivals[arrival].recordKey;
    bool ok = record != 0;
    // The header word of an arrival: runway number and designator in the low nine bits, bit 10 for
    // a separate runway table, and the number of entries in the top five. A zero record is not
    // read, since ok is already false.
    const uint16_t header = readWord(record + 10, ok);
    if (!ok) return 0;
    uint8_t count = 0;
    // Without a runway table the header itself names the arrival's one runway, or "ALL". No runway
    // chain belongs to it, so keyA stays 0.
    if (!(header & 0x400)) {
        runwayText(header & 0x3F, header >> 6, g_proc.arrRunways[0].runway);
        count = 1;
    } else {
        const uint8_t entries = header >> 11;
        // Entry 0 then points to the runway table instead of a transition, which is why
        // ProcGetSTARtrans starts at entry 1 in this case.
        const DbKey table = entries > 0 ? entryKey(record, kArrRecordFixed, 0, nullptr, ok) : 0;
        // The table's first byte holds the number of runways in its upper six bits; five-byte rows
        // follow.
        const uint8_t k = ok && table ? readByte(table, ok) >> 2 : 0;
        for (uint8_t j = 0; ok && j < k && j < kProcMaxRunways; ++j) {
            const DbKey at = table + 1 + kEntrySize * j;
            const uint8_t rw = readByte(at, ok);
            const uint32_t word = readKey(at + 1, ok);
            if (!ok) break;
            ProcListEntry& e = g_proc.arrRunways[j];
            // The designator's third bit is kept in the lowest bit of the word, and the rest of
            // the word is the key of the runway's chain. Row byte 0x90 with word 0x2000 gives
            // number 16, code 2 and key 0x1000: "RW16R". With word 0x2001 the code becomes 2 | 4 =
            // 6, which reads "ALL".
            runwayText(rw & 0x3F, ((rw >> 6) & 3u) | ((word & 1u) << 2), e.runway);
            e.keyA = word >> 1;
            count = static_cast<uint8_t>(j + 1);
        }
        // An arrival for every runway: the list shows "ALL" with no entries.
        if (count == 0) copyBoundedText(g_proc.arrRunways[0].runway, sizeof g_proc.arrRunways[0].runway, "ALL");
    }
    if (match && position) {
        // With no runways counted, row 0 still shows "ALL" and must be searchable, so that a
        // stored "ALL" is found at position 0 although the function returns 0.
        const uint8_t searched = count == 0 ? 1 : count;
        for (uint8_t i = 0; i < searched; ++i)
            if (*position == kProcNoMatch && sameText(g_proc.arrRunways[i].runway, name, sizeof g_proc.arrRunways[i].runway))
                *position = i;
    }
    return g_proc.runwayCount = count;
}

uint8_t ProcGetSTARtrans(uint8_t arrival, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    clearList(g_proc.arrTransitions);
    g_proc.transitionCount = 0;
    if (arrival >= kProcMaxProcedures) return 0;
    const ProcListEntry& arr = g_proc.arrivals[arrival];
    bool ok = arr.recordKey != 0;
    const uint16_t header = readWord(arr.recordKey + 10, ok);
    if (!ok) return 0;
    const uint8_t entries = header >> 11;
    const bool table = header & 0x400;
    uint8_t count = 0;
    // No named transitions exist when there are no entries, or when the only entry is the runway
    // table. The arrival then begins at the first fix of its common chain, and that fix becomes
    // the single choice, without a transition key of its own.
    if ((entries < 2 && table) || (entries == 0 && !table)) {
        const DbKey fix = firstFixOf(arr.keyB);
        if (fix == 0) {
            G2_REPORT(REPORT_TRACE, kCode, "ProcGetSTARtrans No Common Trans.");
        } else {
            ProcListEntry& e = g_proc.arrTransitions[0];
            fixName(fix, e.transitionName, sizeof e.transitionName);
            e.fixKey = fix;
            count = 1;
        }
    } else {
        // With a runway table and three entries, entries 1 and 2 are transitions. Bad names are
        // skipped and the list closes up, while a failed read ends it.
        for (uint8_t k = table ? 1 : 0; k < entries && count < kProcMaxTransitions; ++k) {
            uint8_t index = 0;
            const DbKey chain = entryKey(arr.recordKey, kArrRecordFixed, k, &index, ok);
            if (!ok) break;
            ProcListEntry& e = g_proc.arrTransitions[count];
            if (!tableText(g_proc.arrIdents, g_proc.arrIdentCount, index, kArrIdentWidth, kNameChars,
                           e.transitionName, sizeof e.transitionName))
                continue;
            e.transitionKey = chain;
            e.fixKey = firstFixOf(chain);
            if (e.fixKey == 0) G2_REPORT(REPORT_TRACE, kCode, "ProcGetSTARtrans No Common Trans.");
            ++count;
        }
    }
    for (uint8_t i = 0; match && position && i < count; ++i)
        if (*position == kProcNoMatch && sameText(g_proc.arrTransitions[i].transitionName, name, kNameChars + 1))
            *position = i;
    return g_proc.transitionCount = count;
}

// Lists the approaches that have a name under the given option. Positions depend on that option,
// so a position found under one option must not be used with a list read under another; a
// selection keeps its option for this reason.
uint8_t ProcGetApprs(DbKey airport, uint8_t option, uint8_t match, const uint8_t* code, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    DirectoryHead dir;
    if (!readDirectory(airport, DBA_APPROACHES, 0x7F, "ProcGetApprs key is zero.", dir)) return 0;
    // Option 5 only asks whether there is an approach: it empties the list and keeps the count.
    if (option == 5) {
        if (dir.key != 0) clearList(g_proc.approaches);
        return dir.count > 0 ? 1 : 0;
    }
    if (dir.key == 0) return g_proc.procedureCount = 0;
    clearList(g_proc.approaches);
    uint8_t count = 0;
    for (uint8_t i = 0; i < dir.count && i < kProcMaxProcedures; ++i) {
        bool read = true;
        const DbKey key = readKey(dir.key + 2 + 4u * i, read);
        uint8_t fixed[kApprRecordFixed] = {};
        if (!read || !DbReadAt(fixed, key, sizeof fixed)) break;
        // The fourth code byte is byte 7 of the record, because the chain's key lies in between at
        // bytes 3 to 6.
        const uint8_t apprCode[kApproachCodeSize] = {fixed[0], fixed[1], fixed[2], fixed[7]};
        char name[kProcTypeNameSize];
        // Approaches the option does not offer take no place in the list, so entries are filled by
        // count and not by directory index.
        if (!GetApprTypeName(option, apprCode, name, sizeof name)) continue;
        ProcListEntry& e = g_proc.approaches[count];
        copyBoundedText(e.approachName, sizeof e.approachName, name);
        // For approaches identifier holds the four raw code bytes, not text. They may contain
        // zeros, so they are copied and compared with memcpy and memcmp.
        std::memcpy(e.identifier, apprCode, sizeof apprCode);
        e.keyA = readLe32(fixed + 3);
        e.recordKey = key;
        if (match && position && code && *position == kProcNoMatch && std::memcmp(apprCode, code, sizeof apprCode) == 0)
            *position = count;
        ++count;
    }
    return g_proc.procedureCount = count;
}

// Needs the approaches read before. Entry 0 is "Vectors" whatever the record gives, so the count
// is at least 1 even for a position out of range or an unreadable record.
uint8_t ProcGetApprTrans(uint8_t approach, uint8_t match, const char* name, uint8_t* position)
{
    if (match) setPosition(position, kProcNoMatch);
    clearList(g_proc.apprTransitions);
    copyBoundedText(g_proc.apprTransitions[0].transitionName, sizeof g_proc.apprTransitions[0].transitionName, kVectors);
    g_proc.transitionCount = 1;
    if (approach < kProcMaxProcedures) {
        const ProcListEntry& a = g_proc.approaches[approach];
        uint8_t fixed[kApprRecordFixed] = {};
        if (a.recordKey != 0 && DbReadAt(fixed, a.recordKey, sizeof fixed)) {
            const uint8_t transitions = fixed[8] >> 3;
            // Without transition entries the starts are looked for in the approach's own chain.
            // They get no key, because these legs already belong to recordA.
            if (transitions == 0) addApproachStarts(approach, readLe32(fixed + 3), false);
            for (uint8_t t = 0; t < transitions; ++t) {
                bool ok = true;
                const DbKey chain = entryKey(a.recordKey, kApprRecordFixed, t, nullptr, ok);
                if (!ok) break;
                // Each transition chain adds its starts to the same list, with the key of the
                // starting leg, so joining in the middle of a chain begins there.
                addApproachStarts(approach, chain, true);
            }
        }
    }
    for (uint8_t i = 0; match && position && i < g_proc.transitionCount; ++i)
        if (*position == kProcNoMatch && sameText(g_proc.apprTransitions[i].transitionName, name, kProcTextSize))
            *position = i;
    return g_proc.transitionCount;
}

// Both limits matter: the count hides entries that were not filled, and the capacity guards the
// array. The pointer leads into the module's list, whose contents change with the next fill, so
// copy what must last.
const ProcListEntry* ProcListProcedure(uint8_t kind, uint8_t position)
{
    const ProcListEntry* list = procedureList(kind);
    return list && position < g_proc.procedureCount && position < kProcMaxProcedures ? &list[position] : nullptr;
}

const ProcListEntry* ProcListRunway(uint8_t kind, uint8_t position)
{
    const ProcListEntry* list = runwayList(kind);
    return list && position < g_proc.runwayCount && position < kProcMaxRunways ? &list[position] : nullptr;
}

const ProcListEntry* ProcListTransition(uint8_t kind, uint8_t position)
{
    const ProcListEntry* list = transitionList(kind);
    return list && position < g_proc.transitionCount && position < kProcMaxTransitions ? &list[position] : nullptr;
}

uint8_t ProcRunwayCount() { return g_proc.runwayCount; }
uint8_t ProcProcedureCount() { return g_proc.procedureCount; }
uint8_t ProcTransitionCount() { return g_proc.transitionCount; }

// ---- selections -------------------------------------------------------------------------------------

ProcData ProcGetProcData(uint8_t kind, uint8_t procedure, uint8_t runway, uint8_t transition, uint8_t option)
{
    // A position past a list's capacity is reported and taken as 0.
    auto checked = [](uint8_t value, uint8_t capacity, const char* what) -> uint8_t {
        if (value < capacity) return value;
        G2_REPORT(REPORT_WARNING, kCode, "ProcGetProcData %s is invalid %d", what, value);
        return 0;
    };
    const uint8_t p = checked(procedure, kProcMaxProcedures, "procidx");
    const uint8_t r = checked(runway, kProcMaxRunways, "rwyidx");
    const uint8_t t = checked(transition, kProcMaxTransitions, "transidx");
    ProcData d{};
    d.kind = kind;
    d.airportKey = g_proc.airport;
    if (kind == PROC_DEPARTURE) {
        const ProcListEntry& dep = g_proc.departures[p];
        copyBoundedText(d.identifier, sizeof d.identifier, dep.identifier, kDepIdentWidth);
        // recordA is the chain flown from the chosen runway and recordB the part common to all
        // runways; either may be 0.
        d.recordA = dep.keyA;
        d.recordB = dep.keyB;
        copyBoundedText(d.runway, sizeof d.runway, g_proc.depRunways[r].runway, kNameChars);
        copyBoundedText(d.transition, sizeof d.transition, g_proc.depTransitions[t].transitionName, kNameChars);
        d.transitionRecord = g_proc.depTransitions[t].transitionKey;
    } else if (kind == PROC_ARRIVAL) {
        const ProcListEntry& arr = g_proc.arrivals[p];
        copyBoundedText(d.identifier, sizeof d.identifier, arr.identifier, kDepIdentWidth);
        d.recordB = arr.keyB;
        copyBoundedText(d.runway, sizeof d.runway, g_proc.arrRunways[r].runway, kNameChars);
        // For an arrival the runway part comes from the runway entry, so changing the runway
        // changes recordA while recordB stays the same.
        d.recordA = g_proc.arrRunways[r].keyA;
        copyBoundedText(d.transition, sizeof d.transition, g_proc.arrTransitions[t].transitionName, kNameChars);
        d.transitionRecord = g_proc.arrTransitions[t].transitionKey;
    } else if (kind == PROC_APPROACH) {
        const ProcListEntry& a = g_proc.approaches[p];
        d.approachOption = option;
        std::memcpy(d.identifier, a.identifier, kApproachCodeSize);
        copyBoundedText(d.approachName, sizeof d.approachName, a.approachName, kApprNameChars);
        d.recordA = a.keyA;
        if (t > 0) {
            copyBoundedText(d.transition, sizeof d.transition, g_proc.apprTransitions[t].transitionName, kNameChars);
            d.transitionRecord = g_proc.apprTransitions[t].transitionKey;
        } else {
            copyBoundedText(d.transition, sizeof d.transition, kVectors);
            // With "Vectors" chosen, the record of the first real transition is still supplied if
            // there is one. Its key may be 0, when the starts came from the approach's own chain.
            d.transitionRecord = g_proc.transitionCount > 1 ? g_proc.apprTransitions[1].transitionKey : 0;
        }
    }
    // Counts are taken last, and for nonzero chains only, since each count unpacks the whole chain
    // into the shared scratch list.
    if (d.recordA) d.legsA = legCount(d.recordA);
    if (d.recordB) d.legsB = legCount(d.recordB);
    if (d.transitionRecord) d.legsTransition = legCount(d.transitionRecord);
    return d;
}

// Finds a stored selection again by its names, because list positions and keys can differ after
// the database changes. It refills the module's lists from the top down, each search using the
// position found before it. Returns 1 only if every name the selection gives was found; an empty
// transition is accepted as position 0.
uint8_t FindSelectProc(const ProcData& selection, ProcData* out)
{
    const DbKey airport = selection.airportKey;
    if (airport == 0 || !IsWptAirport(airport)) {
        G2_REPORT(REPORT_WARNING, kCode, "FindSelectProc key is either zero or not an airport.");
        return 0;
    }
    // The stored names, bounded whatever the record held.
    char ident[kProcTextSize], runway[kProcTextSize], transition[kProcTextSize];
    copyBoundedText(ident, sizeof ident, selection.identifier);
    copyBoundedText(runway, sizeof runway, selection.runway);
    copyBoundedText(transition, sizeof transition, selection.transition);
    uint8_t found = 1;
    uint8_t p = 0, r = 0, t = 0;
    // Passes a found position through; otherwise it reports the given text and marks the whole
    // search as failed. The marker value is returned, so the caller can tell whether to go on to
    // the next list.
    auto search = [&found](uint8_t position, const char* missing) -> uint8_t {
        if (position != kProcNoMatch) return position;
        G2_REPORT(REPORT_WARNING, kCode, "%s", missing);
        found = 0;
        return kProcNoMatch;
    };
    // Keeps the marker value out of the reported positions, where it would be used as an index.
    auto orZero = [](uint8_t position) -> uint8_t { return position == kProcNoMatch ? 0 : position; };
    switch (selection.kind) {
    case PROC_APPROACH: {
        const auto* code = reinterpret_cast<const uint8_t*>(selection.identifier);
        uint8_t at = kProcNoMatch;
        if (code[0] | code[1] | code[2] | code[3]) {
            ProcGetApprs(airport, selection.approachOption, 1, code, &at);
            at = search(at, "FindSelectProc APPR ID NOT FOUND.");
        }
        if (at == kProcNoMatch) {
            G2_REPORT(REPORT_WARNING, kCode, "FindSelectProc NO APPR ID FOUND.");
            found = 0;
        } else {
            p = at;
            // An empty transition leaves t at 0, which is the "Vectors" entry.
            if (transition[0]) {
                ProcGetApprTrans(p, 1, transition, &at);
                t = orZero(search(at, "FindSelectProc APPR TRANS ID NOT FOUND."));
            }
        }
        G2_REPORT(REPORT_TRACE, kCode, "Indexes are %d %d FIND %d", p, t, found);
        break;
    }
    case PROC_DEPARTURE: {
        uint8_t at = kProcNoMatch;
        // The runway must come first, since departures are listed for a runway group. A departure
        // selection without a runway can therefore not be found, while an arrival may lack one.
        if (runway[0]) {
            ProcGetSIDRwy(airport, 1, runway, &at);
            at = search(at, "FindSelectProc SID RWY ID NOT FOUND.");
        }
        if (at == kProcNoMatch) {
            found = 0;
            G2_REPORT(REPORT_WARNING, kCode, "FindSelectProc SID NO ID FOUND.");
        } else {
            r = at;
            at = kProcNoMatch;
            if (ident[0]) {
                uint8_t unused = 0;
                ProcGetSIDs(r, ident, &at, &unused, 1);
                at = search(at, "FindSelectProc SID ID NOT FOUND.");
            }
            if (at != kProcNoMatch) {
                p = at;
                if (transition[0]) {
                    // With match set the function resets the position itself, so at can be reused
                    // although it still holds the departure.
                    ProcGetSIDTrans(r, p, 1, transition, &at);
                    t = orZero(search(at, "FindSelectProc SID TRANS ID NOT FOUND."));
                }
            }
        }
        G2_REPORT(REPORT_TRACE, kCode, "Indexes are %d %d %d", p, r, t);
        break;
    }
    case PROC_ARRIVAL: {
        uint8_t at = kProcNoMatch;
        if (ident[0]) {
            ProcGetSTARs(airport, 1, ident, &at);
            at = search(at, "FindSelectProc STAR ID NOT FOUND.");
        }
        if (at == kProcNoMatch) {
            found = 0;
            G2_REPORT(REPORT_WARNING, kCode, "FindSelectProc NO STAR ID FOUND.");
        } else {
            p = at;
            if (transition[0]) {
                // Transitions and runways both depend on the arrival alone, so either may fail
                // without keeping the other from being searched.
                ProcGetSTARtrans(p, 1, transition, &at);
                t = orZero(search(at, "FindSelectProc STAR TRANS ID NOT FOUND."));
            }
            if (runway[0]) {
                ProcGetSTARRwy(p, 1, runway, &at);
                r = orZero(search(at, "FindSelectProc STAR RWY ID NOT FOUND."));
            }
        }
        G2_REPORT(REPORT_TRACE, kCode, "Indexes are %d %d %d", p, r, t);
        break;
    }
    default:
        // An unknown kind leaves out untouched, as does a key that is no airport.
        return 0;
    }
    if (found) {
        // Rebuild the lists below the found positions (a search may have run before another list).
        if (selection.kind == PROC_DEPARTURE) {
            uint8_t unused = 0;
            // Mode 0 writes neither position, so one variable can serve for both.
            ProcGetSIDs(r, nullptr, &unused, &unused, 0);
            ProcGetSIDTrans(r, p, 0, nullptr, nullptr);
        } else if (selection.kind == PROC_ARRIVAL) {
            ProcGetSTARRwy(p, 0, nullptr, nullptr);
            ProcGetSTARtrans(p, 0, nullptr, nullptr);
        } else {
            ProcGetApprTrans(p, 0, nullptr, nullptr);
        }
        *out = ProcGetProcData(selection.kind, p, r, t, selection.approachOption);
        // Puts the leading part of the selection back exactly as the caller stored it, so the
        // rebuilt texts do not replace it. Keys and counts beyond that part come from the database
        // as it is now. The copy must follow the assignment above, which would overwrite it.
        std::memcpy(out, &selection, kProcSelectionSize);
    }
    // The positions are written after a failed search too, and cover the levels found so far;
    // levels not found read 0. The return value tells whether they describe the whole selection.
    out->procIndex = p;
    out->runwayIndex = r;
    out->transIndex = t;
    return found;
}

// ---- names ------------------------------------------------------------------------------------------

uint8_t GetApprTypeName(uint8_t option, const uint8_t* code, char* out, size_t outSize)
{
    return formatApprType(option, code, out, outSize, nullptr);
}

uint8_t GetApprTypeNameLong(uint8_t option, const uint8_t* code, char* out, size_t outSize, char runway[4])
{
    return formatApprType(option, code, out, outSize, runway);
}

// Approaches read "ILS 16L|" and the transition, departures "16L|", name, dot and transition,
// arrivals the transition, dot, name and "|16L". An unknown kind or an approach without a name
// leaves out unchanged, so the caller should preset it.
void GetProcName(const ProcData& selection, char* out, size_t outSize)
{
    char ident[kProcTextSize], runway[kProcTextSize], transition[kProcTextSize];
    copyBoundedText(ident, sizeof ident, selection.identifier);
    copyBoundedText(runway, sizeof runway, selection.runway);
    copyBoundedText(transition, sizeof transition, selection.transition);
    // Drops the "RW" of a runway but leaves "ALL" whole.
    const char* shortRunway = std::strncmp(runway, "RW", 2) == 0 ? runway + 2 : runway;
    switch (selection.kind) {
    case PROC_APPROACH: {
        char name[kProcTypeNameSize];
        if (!GetApprTypeName(selection.approachOption, reinterpret_cast<const uint8_t*>(selection.identifier), name,
                             sizeof name)) {
            G2_REPORT(REPORT_WARNING, kCode, "GetProcName can not get appr name");
            return;
        }
        std::snprintf(out, outSize, "%s%s%s", name, "|", transition);
        break;
    }
    case PROC_DEPARTURE:
        std::snprintf(out, outSize, "%s%s%s.%s", shortRunway, "|", ident, transition);
        break;
    case PROC_ARRIVAL:
        std::snprintf(out, outSize, "%s.%s%s%s", transition, ident, "|", runway[0] ? shortRunway : "ALL");
        break;
    default:
        break;
    }
}

// Gives four labels and tells where the page lies: 3 for an empty list, 1 when more entries
// follow, 2 for a last page behind others, 0 for a single page or a start past the end. With ten
// entries, start 0 and 4 return 1, and start 8 returns 2 with two labels empty. Kind is 1 for
// departure runways and 2 for arrivals.
uint8_t ProcGetListPage(uint8_t start, char labels[4][kProcLabelSize], uint8_t kind)
{
    const ProcListEntry* list = nullptr;
    uint8_t count = 0;
    if (kind == 1) {
        list = g_proc.depRunways;
        count = g_proc.runwayCount > kProcMaxRunways ? kProcMaxRunways : g_proc.runwayCount;
    } else if (kind == 2) {
        list = g_proc.arrivals;
        count = g_proc.procedureCount;
    }
    auto clearAll = [&] { for (int i = 0; i < 4; ++i) copyBoundedText(labels[i], kProcLabelSize, nullptr); };
    if (count == 0) {
        clearAll();
        return 3;
    }
    if (start >= count) {
        clearAll();
        return 0;
    }
    // A start between pages is refused by returning its remainder, 1 to 3, with the labels
    // unchanged. These values overlap the page answers, so callers should pass multiples of four.
    if (start % 4 != 0) return start % 4;
    for (int i = 0; i < 4; ++i) {
        const int at = start + i;
        const char* text = at < count ? (kind == 1 ? list[at].runway : list[at].identifier) : nullptr;
        copyBoundedText(labels[i], kProcLabelSize, text);
    }
    if (count - start > 4) return 1;
    return start > 3 ? 2 : 0;
}

// Returns the fix that stands for a transition, or 0. Only the capacity is checked, so a position
// behind the count yields 0 from a cleared entry. The identifier is read just for the trace.
DbKey GetTransAddr(uint8_t kind, uint8_t transition)
{
    const ProcListEntry* list = transitionList(kind);
    if (!list || transition >= kProcMaxTransitions) return 0;
    const DbKey fix = list[transition].fixKey;
    char ident[7] = {};
    if (fix != 0) fixName(fix, ident, sizeof ident, 6);
    G2_REPORT(REPORT_TRACE, kCode, "GetTransAddr %s", ident);
    return fix;
}

void ProcFormatText(const char* value, char* out, size_t outSize)
{
    if (outSize == 0) return;
    // The value goes through "%s" so that a percent sign in it is printed and not taken as a
    // format.
    std::snprintf(out, outSize, "%s", value ? value : "");
}

void ProcNoop() { G2_REPORT(REPORT_TRACE, kCode, "ProcNoop"); }

// ---- drawing ----------------------------------------------------------------------------------------

void ProcDrawSIDList(DisplayContext* dc, uint8_t runway, uint8_t departure, uint8_t transition, uint8_t field)
{
    // Field selects the highlighted part: 0 the runway, 1 the departure, 2 the transition. Other
    // values highlight nothing.
    const TextStyle s = listStyle();
    const int32_t step = gfxFontHeight(s) + 1;
    const int32_t y1 = 5, y2 = y1 + step;
    const ProcListEntry& dep = entryAt(g_proc.departures, kProcMaxProcedures, departure);
    drawField(dc, 85, y1, entryAt(g_proc.depRunways, kProcMaxRunways, runway).runway, field == 0);
    drawField(dc, 10, y2, dep.identifier, field == 1);
    // The count is shared between the kinds, so the departure transitions must be the ones read
    // last before drawing.
    if (g_proc.transitionCount != 0) {
        drawField(dc, 85, y2, ".", false);
        drawField(dc, 95, y2, entryAt(g_proc.depTransitions, kProcMaxTransitions, transition).transitionName, field == 2);
    }
    drawSeparator(dc, y2 + step);
    // Remembers what is on the screen for ProcGetSIDs in mode 2. A position out of range stores an
    // empty name, which that mode takes as nothing to restore.
    copyBoundedText(g_proc.drawnDeparture, sizeof g_proc.drawnDeparture, dep.identifier);
    g_proc.drawnTransition = transition;
}

void ProcDrawSTARList(DisplayContext* dc, uint8_t runway, uint8_t arrival, uint8_t transition, uint8_t field)
{
    const TextStyle s = listStyle();
    const int32_t step = gfxFontHeight(s) + 1;
    const int32_t y1 = 5, y2 = y1 + step;
    const char* rw = entryAt(g_proc.arrRunways, kProcMaxRunways, runway).runway;
    // Field numbers differ from the departure page: 0 is the arrival, 1 the runway and 2 the
    // transition. Real runways, with at least four characters such as "RW09", are right-aligned at
    // 135, so one with a designator grows to the left; "ALL" starts at 85.
    if (g_proc.runwayCount == 0 || rw[0] == '\0') drawField(dc, 85, y1, "ALL", field == 1);
    else if (std::strlen(rw) >= 4) drawField(dc, 135, y1, rw, field == 1, kTextRightAlign);
    else drawField(dc, 85, y1, rw, field == 1);
    const char* ident = entryAt(g_proc.arrivals, kProcMaxProcedures, arrival).identifier;
    if (g_proc.transitionCount == 0) {
        drawField(dc, 70, y2, ident, field == 0);
    } else {
        const char* name = entryAt(g_proc.arrTransitions, kProcMaxTransitions, transition).transitionName;
        // The dot and the arrival's name follow the measured width of the transition: at width 30
        // the dot stands at 44 and the name at 52.
        const int32_t w = gfxTextWidth(name, s);
        drawField(dc, 10, y2, name, field == 2);
        drawField(dc, w + 14, y2, ".", false);
        drawField(dc, w + 22, y2, ident, field == 0);
    }
    drawSeparator(dc, y2 + step);
}

void ProcDrawApprList(DisplayContext* dc, uint8_t approach, uint8_t transition, uint8_t field)
{
    const TextStyle s = listStyle();
    const int32_t step = gfxFontHeight(s) + 1;
    const int32_t y1 = 5, y2 = y1 + step;
    // Field 1 is the transition and field 0 the approach. The approach name already contains its
    // runway, so no runway field is drawn.
    if (g_proc.transitionCount != 0)
        drawField(dc, 85, y1, entryAt(g_proc.apprTransitions, kProcMaxTransitions, transition).transitionName,
                  field == 1);
    drawField(dc, 10, y2, entryAt(g_proc.approaches, kProcMaxProcedures, approach).approachName, field == 0);
    drawSeparator(dc, y2 + step);
}

void ProcDrawAlternate(DisplayContext* dc, const WaypointRef& alternate)
{
    TextStyle s{2, 7, 0, 0, 0};
    const int32_t step = gfxFontHeight(s) + 3;
    DbKey key = alternate.key;
    // Without a key the record is looked up by identifier, type and position, so that of several
    // records with the same identifier one near the stored place is taken. If none is found,
    // nothing is drawn.
    if (key == 0) {
        G2_REPORT(REPORT_TRACE, kCode, "ProcDrawAlternate key is zero.");
        char ident[7];
        copyBoundedText(ident, sizeof ident, alternate.ident);
        if (!DbFindIdentNear(ident, static_cast<uint16_t>(alternate.type), alternate.lat, alternate.lon, &key) ||
            key == 0) {
            G2_REPORT(REPORT_TRACE, kCode, "ProcDrawAlternate No key found.");
            return;
        }
    }
    // Entries left null end the text loop below, so each case must fill the lines from the first
    // on without a gap.
    const char* lines[4] = {};
    int32_t symbol = -1, symbolSet = kMapSymbolSmall, symbolOffset = 20;
    // Declared outside the switch because lines keeps pointers into them until the text is drawn.
    IntInfo intersection{};
    AirportInfo airport{};
    VorInfo vor{};
    NdbInfo ndb{};
    UserWaypointForm user{};
    char ident[7];
    copyBoundedText(ident, sizeof ident, alternate.ident);
    switch (DbRecordType(&key)) {
    case 1:
        IntUnpk(&key, &intersection, 0);
        lines[0] = intersection.ident;
        lines[1] = intersection.regionCode;
        symbol = 10;
        break;
    case 2: {
        AptUnpk(&key, &airport);
        AirportFacts facts{};
        AptUnpkFacts(&airport, &facts);
        // An airport shows the identifier from the reference itself, while the other kinds take it
        // from their unpacked record.
        lines[0] = ident;
        lines[1] = airport.name;
        lines[2] = airport.city;
        lines[3] = airport.regionCode;
        symbol = kMapSymbolAirport;
        symbolSet = kMapSymbolMedium;
        symbolOffset = 30;
        break;
    }
    case 3:
        VorUnpk(&key, &vor, 0);
        lines[0] = vor.ident;
        lines[1] = vor.name;
        lines[2] = vor.regionCode;
        symbol = 0;
        symbolSet = kMapSymbolMedium;
        break;
    case 4:
        NdbUnpk(&key, &ndb, 0);
        lines[0] = ndb.ident;
        lines[1] = ndb.name;
        lines[2] = ndb.regionCode;
        symbol = 5;
        break;
    case 30:
        UserUnpk(&key, &user, 0);
        // A user waypoint shows its identifier alone.
        lines[0] = user.ident;
        symbol = 8;
        break;
    default:
        return;
    }
    const int32_t y0 = 45;
    int32_t y = y0;
    for (const char* line : lines) {
        if (!line) break;
        gfxDrawText(dc, 10, y, line, s);
        y += step;
    }
    // Places the symbol to the right of the first line, which each case that gets here has set.
    // For a text 40 wide that is x = 70 for an airport, with its offset of 30, and 60 for the
    // other kinds.
    const int32_t x = gfxTextWidth(lines[0], s) + symbolOffset;
    MapDrawSymbol(dc, x, y0 - 4, 39, symbol, kMapSymbolCentreX, symbolSet, nullptr);
}
