// The database generator: JSON sources in, image bytes out (layout: docs/navdb-format.md).
//
// The build runs in passes: collect every text and build the pair table; create the waypoint,
// facility and airspace records; lay out the cell runs (below 16 MiB, each run ending in a type-0
// record), then the airport sub-records with their procedures, the airways, the airspaces, the
// tables and the sections; resolve every key; write the section table with the CRC record last.
// Identifier indexes are sorted with the unit's own comparison (DbIdentCompare).
#include "navdb_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "db.h"
#include "db_format.h"
#include "geo.h"
#include "hostfiles.h"
#include "le_bytes.h"
#include "magvar.h"
#include "magvar_section.h"
#include "navdb_checks.h"

using nlohmann::json;

namespace {

// Every refusal of a source goes through here. The builder works in memory and the caller writes
// files only after it returns, so throwing at any depth leaves the output folder as it was. The
// noreturn mark lets callers go on after a failed check without a dummy return.
[[noreturn]] void fail(const std::string& what) { throw NavdbError(what); }

// ---- small helpers -------------------------------------------------------------------------------

int32_t to24(double degrees, const std::string& item, bool latitude)
{
    // The finiteness test has to be there beside the ranges: NaN compares false with every limit
    // and would pass both range tests. Exactly 90 and 180 degrees are accepted, with either sign.
    if (!std::isfinite(degrees) || (latitude && std::fabs(degrees) > 90.0) || (!latitude && std::fabs(degrees) > 180.0))
        fail(item + ": " + (latitude ? "latitude " : "longitude ") + std::to_string(degrees) + " is outside the earth");
    // 180 degrees are 2^23 units, so the result fits a signed 24-bit field. For example 45 degrees
    // give 45 * 8388608 / 180 = 2097152, and -45 degrees give -2097152.
    double v = std::round(degrees * 8388608.0 / 180.0);   // semicircles / 256
    // 2^23 itself is one more than a signed 24-bit field holds. Only longitudes get here, 180
    // itself or a value so close below it that it rounds up; 90 degrees of latitude are just
    // 4194304.
    if (v >= 8388608.0) v -= 16777216.0;                   // 180 degrees east is 180 west
    return static_cast<int32_t>(v);
}

// The right shift of a negative value rounds down, not towards zero, so a position just south or
// west of zero falls into cell -1 and does not share cell 0 with its neighbour on the other side.
int cellOf(int32_t v24) { return v24 >> (kDbCellShift - 8); }

// Appends the low 8, 16, 24 or 32 bits of a value, little-endian.
void put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Makes room for n bytes at the end and returns where they start. The pointer holds only until the
// vector grows again, so the put functions use it at once and never keep it.
uint8_t* grow(std::vector<uint8_t>& b, size_t n)
{
    b.resize(b.size() + n);
    return b.data() + b.size() - n;
}
void put16(std::vector<uint8_t>& b, uint32_t v) { writeLe16(grow(b, 2), static_cast<uint16_t>(v)); }
void put24(std::vector<uint8_t>& b, uint32_t v) { writeLe24(grow(b, 3), v); }
void put32(std::vector<uint8_t>& b, uint32_t v) { writeLe32(grow(b, 4), v); }
// Writes exactly `width` bytes: a shorter text is filled up ("SEA" in 5 gives "SEA" and two
// blanks), a longer one is cut without a message. Callers whose texts could be too long check the
// length first.
void putText(std::vector<uint8_t>& b, const std::string& s, size_t width, char fill = ' ')
{
    for (size_t i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : fill));
}

// An optional text that is missing comes back empty, so callers cannot tell it from an empty one.
// A value that is present but no text is refused even when the key is optional.
std::string str(const json& j, const char* key, const std::string& item, bool required = true)
{
    if (!j.contains(key)) {
        if (required) fail(item + ": missing \"" + key + "\"");
        return "";
    }
    if (!j[key].is_string()) fail(item + ": \"" + key + "\" must be a text");
    return j[key].get<std::string>();
}

// Strict reading: a missing value and one of another JSON type get the same message, so a number
// written in quotes is refused here.
double num(const json& j, const char* key, const std::string& item)
{
    if (!j.contains(key) || !j[key].is_number()) fail(item + ": missing number \"" + key + "\"");
    return j[key].get<double>();
}

// Lenient counterpart of num: a missing value and one that is no number both give the fallback,
// without a message. Use num for values the build cannot do without.
double numOr(const json& j, const char* key, double fallback)
{
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : fallback;
}

// True only for a JSON true; a missing key, a number or a text counts as false.
bool flag(const json& j, const char* key) { return j.contains(key) && j[key].is_boolean() && j[key].get<bool>(); }

// The one gate for values that go into bit fields: callers shift and combine the result without
// masking, so `max` must be the largest value the field holds, or the value would spill into its
// neighbour.
uint32_t checkedInt(double v, uint32_t max, const std::string& item, const char* what)
{
    // The upper limit is tested on the rounded value and the lower one on the value itself. With a
    // maximum of 255, 255.4 is stored as 255 and 255.5 is refused because it rounds to 256; -0.4
    // is refused although it would round to 0.
    if (!std::isfinite(v) || v < 0 || std::round(v) > max)
        fail(item + ": " + what + " " + std::to_string(v) + " does not fit its field (0.." + std::to_string(max) + ")");
    return static_cast<uint32_t>(std::lround(v));
}

// Texts are stored in the characters 32..90 (blank, digits, punctuation, capitals).
void checkText(const std::string& s, const std::string& item, const char* what)
{
    // The limits are what keeps compressed texts readable: PairTable::encode uses the bytes 1..31
    // and 91..254 for pairs, so a literal outside 32..90 would be read back as two other
    // characters. An empty text passes.
    for (unsigned char c : s)
        if (c < 32 || c > 90) fail(item + ": " + what + " \"" + s + "\" holds a character the database cannot store (use capitals, digits and punctuation)");
}

// Stricter than checkText, since identifiers also take part in references and in sorted indexes. A
// colon cannot occur in one, which keeps "type:IDENT" references unambiguous.
void checkIdent(const std::string& s, size_t max, const std::string& item)
{
    if (s.empty() || s.size() > max) fail(item + ": identifier \"" + s + "\" must have 1 to " + std::to_string(max) + " characters");
    for (unsigned char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) fail(item + ": identifier \"" + s + "\" may hold only capitals, digits and '-'");
}

uint32_t navCode(double mhz, const std::string& item)
{
    // Steps of 50 kHz above 108.00 MHz: 110.30 MHz gives (11030 - 10800) / 5 = 46, and the last
    // channel, 117.95, gives 199, so a code fits 8 bits.
    const double c = (mhz * 100.0 - 10800.0) / 5.0;
    // A hundredth of a step is allowed because decimal fractions such as 110.3 are not exact in
    // binary. The range test is written as a negation so that NaN, for which both comparisons are
    // false, is refused too.
    if (!(c > -0.01 && c < 199.01) || std::fabs(c - std::round(c)) > 0.01)
        fail(item + ": navigation frequency " + std::to_string(mhz) + " MHz is not on the 108.00-117.95 MHz 50 kHz raster");
    return static_cast<uint32_t>(std::lround(c));
}

uint32_t commCode(double mhz, const std::string& item)
{
    // Frequencies of the navigation band keep their 50 kHz code, so one field can hold both kinds;
    // codes from kDbCommCodeBase up are the 5 kHz steps from 118.000 MHz.
    if (mhz < 117.999) return navCode(mhz, item);
    // 121.500 MHz is (121500 - 118000) / 5 = 700 steps above the base. The limit of 4095 below is
    // the 12-bit field that the frequency entries and the facility records give the code.
    const double c = (mhz * 1000.0 - 118000.0) / 5.0 + kDbCommCodeBase;
    if (c > 4095.01 || std::fabs(c - std::round(c)) > 0.01)
        fail(item + ": frequency " + std::to_string(mhz) + " MHz is outside 118.000-137.475 MHz or off the 5 kHz raster");
    return static_cast<uint32_t>(std::lround(c));
}

// Brings a text to exactly `width` characters by cutting or by adding blanks; letters are not
// changed. Index keys are made with it, so two names that agree in their first `width` characters
// get equal keys.
std::string upperPad(const std::string& s, size_t width)
{
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

// ---- compressed texts ------------------------------------------------------------------------------

constexpr size_t kPairCount = 195;

// Two-character compression. build must have seen the texts before encode is called, because
// encode looks pairs up in `code`; `pairs` is what the image carries for the reader, and a pair's
// position in it is its code.
struct PairTable {
    std::vector<std::string> pairs;
    std::map<std::string, int> code;

    void build(const std::vector<std::string>& texts)
    {
        // An ordered map, so that the pairs come out in alphabetical order. Together with the
        // stable sort below, pairs of equal count always rank the same way and the same sources
        // give the same image.
        std::map<std::string, long> count;
        for (const std::string& t : texts)
            for (size_t i = 0; i + 1 < t.size(); ++i) {
                // Pairs that touch the city mark are left out, so the mark is always stored as a
                // byte of its own and a reader can find it and put the city in its place.
                if (static_cast<unsigned char>(t[i]) == kDbCityMark || static_cast<unsigned char>(t[i + 1]) == kDbCityMark) continue;
                ++count[t.substr(i, 2)];
            }
        std::vector<std::pair<std::string, long>> v(count.begin(), count.end());
        // Only the count is compared; equal counts keep the map's alphabetical order, which a
        // plain sort would not promise.
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (size_t i = 0; i < v.size() && pairs.size() < kPairCount; ++i) pairs.push_back(v[i].first);
        while (pairs.size() < kPairCount) pairs.push_back("  ");   // unused codes expand to blanks
        // emplace keeps the first code of a text that occurs twice. All the blank fillers
        // therefore share one code, and `code` can have fewer entries than `pairs`.
        for (size_t i = 0; i < pairs.size(); ++i) code.emplace(pairs[i], static_cast<int>(i));
    }

    // Shortest encoding: each position either a literal byte or the code of the pair there.
    std::vector<uint8_t> encode(const std::string& t) const
    {
        const size_t n = t.size();
        std::vector<size_t> best(n + 1, 0);
        std::vector<int> pick(n + 1, -1);
        // Works from the end: best[i] is the fewest bytes for the text from i on. With the pairs
        // AB and BC, "ABC" gets best[2] = 1, best[1] = 1 (BC) and best[0] = 2: A as a literal,
        // then BC. A pair that saves nothing over the literal is not taken.
        for (size_t i = n; i-- > 0;) {
            best[i] = best[i + 1] + 1;
            pick[i] = -1;
            // The last character has no partner, and best[i + 2] exists only when i + 1 is still
            // inside the text.
            if (i + 1 < n) {
                auto it = code.find(t.substr(i, 2));
                if (it != code.end() && best[i + 2] + 1 < best[i]) {
                    best[i] = best[i + 2] + 1;
                    pick[i] = it->second;
                }
            }
        }
        std::vector<uint8_t> out;
        // Follows the choices made above from the front. A pair moves on by two characters, so the
        // choice stored for the character it swallows is never looked at.
        for (size_t i = 0; i < n;) {
            if (pick[i] < 0) {
                out.push_back(static_cast<uint8_t>(t[i]));
                ++i;
            } else {
                const int c = pick[i];
                // Pair codes go round the literals 32..90: codes 0..30 become the bytes 1..31, and
                // 31..194 become 91..254. Byte 0 is never produced, which is what lets the text
                // tables end each text with a zero.
                out.push_back(static_cast<uint8_t>(c <= 30 ? c + 1 : c + 60));
                i += 2;
            }
        }
        return out;
    }
};

// ---- records ---------------------------------------------------------------------------------------

struct Fixup {
    // While the block is being built this counts from the block's start; place() copies the fixup
    // with the block's key added, and from then on it counts from the start of the image.
    size_t at;                 // offset inside the owning block
    // A pointer to the key, not its value: most keys are still 0 when the reference is written.
    // The block or waypoint it points into must not move before the last pass.
    const uint32_t* target;    // key resolved at the end
    bool shifted = false;      // stored in bits 1-31 with `lowBit` in bit 0
    uint32_t lowBit = 0;
};

// A piece of the image with its open references. It can be built in any order, since it needs no
// address until place() gives it one.
struct Block {
    std::vector<uint8_t> bytes;
    std::vector<Fixup> fixups;
    // 0 means not placed yet. No block can get 0 as its real key, because the root record lies at
    // the start of the image; the layout relies on this to skip blocks that the cell runs have
    // already placed.
    uint32_t key = 0;
    void fix(const uint32_t* target)
    {
        // The offset has to be taken before the four zero bytes are appended, or the patch would
        // land behind them.
        fixups.push_back({bytes.size(), target});
        put32(bytes, 0);
    }
};

struct Waypoint;

struct Runway {
    int number = 0;                // first end
    int designator = 0;            // designator kind of the first end (0 none, 1 L, 2 R, 3 C, 4 T)
    std::string firstName, secondName;
    // The ILS records of each end, owned by Context::blocks. encodeLeg takes the first of them
    // when a leg refers to the localiser of that runway end.
    std::vector<Block*> firstEnds, secondEnds;
};

// One entry per database waypoint, alive until the image is complete. Legs, airways and display
// records hold the address of record.key, so a Waypoint must stay where it was created.
struct Waypoint {
    uint16_t type = 0;
    std::string ident;
    std::string item;              // how messages name it
    int32_t lat24 = 0, lon24 = 0;
    double latDeg = 0, lonDeg = 0;
    uint16_t mask = 0xFFFF;
    uint16_t regionCode = 0;
    // Points into the sources, or for airports into the merged copies held by navdbBuild. Both
    // outlive the Context's use; the JSON must not be restructured while waypoints exist.
    const json* src = nullptr;
    std::vector<const uint32_t*> airwayRefs;   // keys of airway array entries through it
    std::vector<Runway> runways;   // airports
    Block record;
};

// Everything the passes share. Waypoints and blocks are kept in deques because adding at the end
// of a deque does not move its elements; in a vector the stored key pointers and the references
// held by the builders would dangle.
struct Context {
    PairTable pairs;
    std::map<std::string, uint16_t> regionCodes;
    std::vector<std::string> regionCodeList;
    // Each text's number in its table, counted from 1, so that 0 in a frequency entry can mean "no
    // remark".
    std::map<std::string, uint32_t> remarks, commNames, commPlaces;
    std::vector<std::string> remarkList, commNameList, commPlaceList;
    std::deque<Waypoint> waypoints;
    std::map<std::string, Waypoint*> byRef;    // "vor:SEA"
    std::deque<Block> blocks;                  // everything written after the cell runs
    std::vector<Block*> runRecords;            // type 7, 8, 9, 10 records (waypoints are apart)
    // The position decides which cell run a record goes into. Waypoints carry their own position;
    // this list supplies it for the other records of the runs.
    std::vector<std::pair<Block*, std::pair<int32_t, int32_t>>> runPositions;
    std::vector<std::string> warnings;         // written all the same; the build reports them
};

// The prefixes of references such as "vor:SEA". typeName searches the table the other way round,
// so each record type may stand here only once.
const std::map<std::string, uint16_t> kTypeNames = {
    {"int", DBR_INTERSECTION}, {"tint", DBR_TERMINAL_INTERSECTION}, {"apt", DBR_AIRPORT},
    {"vor", DBR_VOR},          {"ndb", DBR_NDB},                    {"station", DBR_STATION},
};

// How messages name a record type.
std::string itemName(uint16_t t)
{
    switch (t) {
    case DBR_INTERSECTION: return "intersection";
    case DBR_TERMINAL_INTERSECTION: return "terminal intersection";
    case DBR_AIRPORT: return "airport";
    case DBR_VOR: return "VOR";
    case DBR_NDB: return "NDB";
    case DBR_STATION: return "station";
    default: return "record";
    }
}

std::string typeName(uint16_t t)
{
    for (const auto& [k, v] : kTypeNames)
        if (v == t) return k;
    return "?";
}

Waypoint& resolve(Context& c, const std::string& ref, const std::string& item)
{
    // Finds only waypoints that exist already, so all of them must be created before the first
    // airway or leg is encoded. The record's key may still be 0 at that time; only its address is
    // used.
    auto it = c.byRef.find(ref);
    if (it == c.byRef.end()) fail(item + ": reference \"" + ref + "\" names no waypoint (write type:IDENT, e.g. vor:SEA)");
    return *it->second;
}

uint16_t regionCodeOf(Context& c, const json& j, const std::string& item)
{
    std::string code = str(j, "region", item, false);
    if (code.empty()) return 0;
    auto it = c.regionCodes.find(code);
    // The region codes were gathered from the same entries before any waypoint was created, so a
    // code given in the source is found here unless a new list of entries is left out of that
    // pass.
    if (it == c.regionCodes.end()) fail(item + ": region code \"" + code + "\" unknown");
    return it->second;
}

std::vector<uint8_t> compressed(Context& c, const std::string& text, size_t maxStored, const std::string& item, const char* what)
{
    // The limit applies to the stored bytes, not to the characters: a name of 20 characters fits
    // 15 bytes when enough of it is covered by pairs. As the pair table comes from all texts of
    // the image, adding a source can change whether a long name fits.
    std::vector<uint8_t> e = c.pairs.encode(text);
    if (e.size() > maxStored)
        fail(item + ": " + what + " \"" + text + "\" is too long for its field (" + std::to_string(e.size()) + " bytes stored, at most " +
             std::to_string(maxStored) + ")");
    return e;
}

// Region mask, a word for type and length, latitude and longitude: 2 + 2 + 3 + 3 = 10 bytes. The
// second word stays 0 until finishHeader knows the length.
void header(std::vector<uint8_t>& b, const Waypoint& w) { put16(b, w.mask); put16(b, 0); put24(b, static_cast<uint32_t>(w.lat24)); put24(b, static_cast<uint32_t>(w.lon24)); }

void finishHeader(std::vector<uint8_t>& b, uint16_t type, const std::string& item)
{
    // The length is combined with the type without a mask, so a longer record would change its own
    // type bits. The check must come before the word is written.
    if (b.size() > kDbMaxRecordLength) fail(item + ": record of " + std::to_string(b.size()) + " bytes is longer than 2047");
    // To be called when the record is complete. Bytes added afterwards would not be counted, and a
    // reader stepping from record to record would land in the middle of this one.
    writeLe16(b.data() + kDbHeaderTypeLenOff, static_cast<uint16_t>((type << kDbHeaderTypeShift) | b.size()));
}

void tail(Block& r, const Waypoint& w)
{
    // A waypoint on no airway gets no tail at all, not even a count of 0. The airways must be
    // built before this runs, since they fill airwayRefs.
    if (w.airwayRefs.empty()) return;
    if (w.airwayRefs.size() > kDbMaxAirwayRefs) fail(w.item + ": more than 50 airway references");
    put8(r.bytes, static_cast<uint32_t>(w.airwayRefs.size()));
    for (const uint32_t* k : w.airwayRefs) r.fix(k);
}

int designatorKind(char d)
{
    switch (d) {
    case 'L': return 1;
    case 'R': return 2;
    case 'C': return 3;
    case 'T': return 4;
    default: return 0;
    }
}

// "16L" -> number 16, designator letter.
std::pair<int, char> splitRunway(const std::string& name, const std::string& item)
{
    size_t i = 0;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    // At most two digits are let through, so the number conversion below can neither fail nor
    // overflow.
    if (i == 0 || i > 2) fail(item + ": runway \"" + name + "\" does not start with its number");
    int n = std::stoi(name.substr(0, i));
    char d = i < name.size() ? name[i] : ' ';
    // After the digits only one more character may follow: "16L" has 2 + 1 = 3 characters and
    // passes, "16LR" has 4 and does not. A name without a letter yields a blank as designator.
    if (n > 36 || i + (d == ' ' ? 0 : 1) != name.size()) fail(item + ": runway \"" + name + "\" cannot be stored");
    return {n, d};
}

// ---- altitude and leg coding -------------------------------------------------------------------------

uint16_t altitudeWord(const json& a, const std::string& item)
{
    // Bit 0 tells a flight level from feet: FL 350 is stored as 350 * 2 + 1 = 701.
    if (a.contains("fl")) return static_cast<uint16_t>((checkedInt(num(a, "fl", item), 0x7FFF, item, "flight level") << 1) | 1);
    // The offset of 1000 ft lets altitudes below sea level fit an unsigned field: -1000 ft is
    // stored as 0 and 5000 ft as 6000 * 2 = 12000. The highest altitude that fits is 31767 ft.
    return static_cast<uint16_t>(checkedInt(num(a, "ft", item) + 1000.0, 0x7FFF, item, "altitude + 1000 ft") << 1);
}

uint16_t airwayAltitudeWord(const json& a, const std::string& item)
{
    const std::string kind = str(a, "kind", item);
    // The value takes the ten bits from bit 6 up and the low bits tell the kind: 18000 ft is 180 *
    // 64 = 11520, and flight level 240 in the next line is 240 * 64 + 2 = 15362.
    if (kind == "msl") return static_cast<uint16_t>(checkedInt(num(a, "value", item), 1023, item, "airway altitude (hundreds of feet)") << 6);
    if (kind == "fl") return static_cast<uint16_t>((checkedInt(num(a, "value", item), 1023, item, "airway flight level") << 6) | 2);
    if (kind == "nestb") return 1;
    if (kind == "unltd") return 3;
    // A kind not listed above is stored as the same word that an airway without an "altitude" gets
    // in navdbBuild.
    return 4;
}

// The position in this list is the code stored in the leg, so the order is part of the format.
// Entry 0 is a placeholder; the search in encodeLeg starts at 1, which makes an empty terminator
// an error.
constexpr const char* kPathTerminators[] = {"", "AF", "CA", "CD", "CF", "CI", "CR", "DF", "FA", "FC", "FD", "FM",
                                            "HF", "HA", "HM", "IF", "PI", "RF", "TF", "VA", "VD", "VI", "VM", "VR"};

// What encoding a leg needs besides the leg itself. The airport's runways must already be filled
// in, because legs refer to them by their place in that list.
struct LegContext {
    Context* c;
    Waypoint* airport;
};

// Appends one leg of variable length. The first word tells which optional parts follow, so the
// flags are all gathered before anything is written, and the parts must then come in exactly the
// order of the writes below.
void encodeLeg(LegContext& lc, const json& leg, bool last, Block& out, const std::string& item)
{
    const std::string pt = str(leg, "pt", item);
    int code = -1;
    for (int i = 1; i < 24; ++i)
        if (pt == kPathTerminators[i]) code = i;
    if (code < 0) fail(item + ": path terminator \"" + pt + "\" unknown");
    // The unit takes a course-to-fix leg without a length (or of a length that rounds to 0.0 NM)
    // for 30 NM: its course would start far out and the plan would count those miles.
    const bool lengthGiven = leg.contains("time_min") || (leg.contains("length_nm") && num(leg, "length_nm", item) >= 0.05);
    if (pt == "CF" && !lengthGiven) lc.c->warnings.push_back(item + ": CF leg without a length (the unit takes 30 NM)");
    // A leg that ends at a DME distance carries that distance in its length word too: the unit
    // shows a leg's length as its distance (the leg strip's "SEA03.0", the plan's DIST) and takes
    // the DME word as a distance only for arcs.
    const bool toDme = pt == "CD" || pt == "VD" || pt == "FD";
    // Both the length word and the DME word of such a leg are filled from dme_nm; without it there
    // would be nothing to write into either.
    if (toDme && !leg.contains("dme_nm")) fail(item + ": a leg to a DME distance (" + pt + ") needs dme_nm");
    // Refused rather than ignored, since a separate length would contradict the distance that is
    // stored in its place.
    if (toDme && (leg.contains("length_nm") || leg.contains("time_min")))
        fail(item + ": a leg to a DME distance (" + pt + ") has that for its length: no length_nm or time_min");
    // A chain stores no count of its legs; the last-leg bit, set here, is what marks its end.
    uint8_t d1 = 0, d2 = kDbLegLast & (last ? 0xFF : 0), d3 = 0;
    std::vector<uint8_t>& b = out.bytes;
    const std::string turn = str(leg, "turn", item, false);
    if (turn == "L") d1 |= 0x01;
    if (turn == "R") d1 |= 0x02;
    if (leg.contains("navaid")) d1 |= 0x08;
    if (flag(leg, "map")) d1 |= 0x20;
    if (flag(leg, "iaf")) d1 |= 0x40;
    if (flag(leg, "faf")) d1 |= 0x80;
    if (leg.contains("ref_fix")) d2 |= 0x01;
    if (leg.contains("runway")) d2 |= 0x40;
    if (leg.contains("loc")) d2 |= 0x80;
    if (leg.contains("alt2")) d3 |= 0x04;
    uint16_t p = static_cast<uint16_t>(code);
    // The first and third flag bytes are written only when a bit in them is set, so their presence
    // bits can be decided only after all the flags above have been collected.
    if (d1) p |= kDbLegHasD1;
    p |= kDbLegHasD2;   // every leg carries D2 so that the last leg is marked
    if (d3) p |= kDbLegHasD3;
    if (leg.contains("fix")) p |= kDbLegHasFix;
    if (leg.contains("alt1")) p |= kDbLegHasAlt1;
    if (toDme || leg.contains("length_nm") || leg.contains("time_min")) p |= kDbLegHasLength;
    if (leg.contains("course")) p |= kDbLegHasCourse;
    if (leg.contains("dme_nm")) p |= kDbLegHasDmeDist;
    if (leg.contains("radial")) p |= kDbLegHasRadial;
    put16(b, p);
    if (p & kDbLegHasD1) put8(b, d1);
    put8(b, d2);
    if (p & kDbLegHasD3) put8(b, d3);
    // The reference is four zero bytes for now. The fix's record gets its key in the layout, and
    // the last pass fills it in.
    if (p & kDbLegHasFix) out.fix(&resolve(*lc.c, str(leg, "fix", item), item).record.key);
    if (p & kDbLegHasAlt1) put16(b, altitudeWord(leg["alt1"], item));
    if (p & kDbLegHasLength) {
        // Bit 0 of the length word tells time from distance, the rest is in tenths: 3.0 NM is 30 *
        // 2 = 60, while 1.5 minutes are 15 * 2 + 1 = 31.
        if (toDme) put16(b, checkedInt(num(leg, "dme_nm", item) * 10, 0x7FFF, item, "DME distance") << 1);
        else if (leg.contains("time_min")) put16(b, (checkedInt(num(leg, "time_min", item) * 10, 0x7FFF, item, "leg time") << 1) | 1);
        else put16(b, checkedInt(num(leg, "length_nm", item) * 10, 0x7FFF, item, "leg length") << 1);
    }
    if (p & kDbLegHasCourse) {
        // A true course is kept in whole degrees with bit 0 set, a magnetic one in tenths with bit
        // 0 clear: 163 true gives 327, 163.5 magnetic gives 1635 * 2 = 3270.
        if (flag(leg, "course_true")) put16(b, (checkedInt(num(leg, "course", item), 360, item, "true course") << 1) | 1);
        else put16(b, checkedInt(num(leg, "course", item) * 10, 3600, item, "magnetic course") << 1);
    }
    if (p & kDbLegHasDmeDist) put16(b, checkedInt(num(leg, "dme_nm", item) * 10, 0xFFFF, item, "DME distance"));
    if (p & kDbLegHasRadial) put16(b, checkedInt(num(leg, "radial", item) * 10, 3600, item, "radial"));
    if (d1 & 0x08) out.fix(&resolve(*lc.c, str(leg, "navaid", item), item).record.key);
    if (d2 & 0x01) out.fix(&resolve(*lc.c, str(leg, "ref_fix", item), item).record.key);
    if (d2 & 0x40) {
        const std::string rw = str(leg, "runway", item);
        int codeByte = -1;
        // The low four bits are the runway's place in the airport's list and 0x10 marks its second
        // end. With the runways 16L/34R and 16R/34L, "34L" becomes 0x11. An airport has at most 15
        // runways, so the place fits.
        for (size_t r = 0; r < lc.airport->runways.size(); ++r) {
            if (lc.airport->runways[r].firstName == rw) codeByte = static_cast<int>(r);
            if (lc.airport->runways[r].secondName == rw) codeByte = static_cast<int>(r) | 0x10;
        }
        if (codeByte < 0 || (codeByte & 0x0F) > 15) fail(item + ": runway \"" + rw + "\" not found at " + lc.airport->ident);
        put8(b, static_cast<uint32_t>(codeByte));
    }
    if (d2 & 0x80) {
        const std::string rw = str(leg, "loc", item);
        // The reference goes to the first ILS record of the named end, so the runway must have
        // been built with its ILS data before any procedure is encoded.
        const Block* end = nullptr;
        for (const Runway& r : lc.airport->runways) {
            if (r.firstName == rw && !r.firstEnds.empty()) end = r.firstEnds[0];
            if (r.secondName == rw && !r.secondEnds.empty()) end = r.secondEnds[0];
        }
        if (!end) fail(item + ": runway \"" + rw + "\" of " + lc.airport->ident + " has no ILS for the localiser reference");
        out.fix(&end->key);
    }
    if (d3 & 0x04) put16(b, altitudeWord(leg["alt2"], item));
}

Block& chain(LegContext& lc, const json& legs, const std::string& item)
{
    // The reference stays good while more blocks are added, because deque elements do not move.
    // Callers rely on the same thing when they hold a record open and build chains in between.
    Block& b = lc.c->blocks.emplace_back();
    if (!legs.is_array() || legs.empty()) fail(item + ": a leg chain needs at least one leg");
    // Only the final leg is marked as last. The number in the message counts from 1, as a reader
    // of the source would count.
    for (size_t i = 0; i < legs.size(); ++i) encodeLeg(lc, legs[i], i + 1 == legs.size(), b, item + " leg " + std::to_string(i + 1));
    return b;
}

// Runway text of a procedure directory: number and designator code, or code 6 for "ALL". The
// unit shows what is stored ("RW%02d", "RW%02d%c"), so the text must name an end of one of the
// airport's runways: a procedure without one would read "RW00", a runway no airport has.
uint32_t runwayField(const Waypoint& airport, const std::string& rw, const std::string& item)
{
    // Code 6 lies above the designator codes 0 to 5 used for real runways, so "ALL" with its
    // number 0 cannot be mistaken for one.
    if (rw == "ALL") return 6u << 6;
    const bool found = std::any_of(airport.runways.begin(), airport.runways.end(),
                                   [&](const Runway& r) { return r.firstName == rw || r.secondName == rw; });
    if (!found) fail(item + ": runway \"" + rw + "\" not found at " + airport.ident + " (a runway end or \"ALL\")");
    auto [n, d] = splitRunway(rw, item);
    constexpr const char kCodes[] = " LRCTB";
    // The place in the list is the code: blank 0, L 1, R 2, C 3, T 4, B 5. The number fills bits
    // 0-5 and the code bits 6-8, so "16L" gives 16 + 64 = 80.
    const char* at = std::strchr(kCodes, d);
    return static_cast<uint32_t>(n) | (static_cast<uint32_t>(at ? at - kCodes : 0) << 6);
}

// Returns the identifier's place in the directory's name table and adds it when it is new, so
// procedures that share a transition name share one entry. The table is written only after all
// procedures are built.
int identIndex(std::vector<std::string>& table, const std::string& id, size_t width, const std::string& item)
{
    checkIdent(id, width, item);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == id) return static_cast<int>(i);
    // Places in the table and its size are each stored in one byte.
    if (table.size() >= 255) fail(item + ": more than 255 procedure identifiers at one airport");
    table.push_back(id);
    return static_cast<int>(table.size() - 1);
}

// ---- airports ------------------------------------------------------------------------------------------

void buildDepartures(LegContext& lc, const json& deps, Block& dir, const std::string& item)
{
    std::vector<std::string> ids;
    // All departures of one runway: the runway field, then for each departure its runway legs
    // (null when it has none) and its record.
    struct Group { uint32_t field; std::vector<std::pair<Block*, Block*>> pairs; };
    std::vector<Group> groups;
    for (const json& d : deps) {
        const std::string id = str(d, "ident", item);
        const std::string di = item + " departure " + id;
        Block& rec = lc.c->blocks.emplace_back();
        const int idx = identIndex(ids, id, 6, di);
        std::vector<std::pair<int, Block*>> entries;
        const bool common = d.contains("common");
        // The common route comes first in the entries, and a flag in the record's first word says
        // it is there. Its name index is 0, which does not name a transition in this case.
        if (common) entries.push_back({0, &chain(lc, d["common"], di + " common route")});
        if (d.contains("transitions"))
            for (const json& t : d["transitions"]) {
                const std::string tn = str(t, "name", di);
                entries.push_back({identIndex(ids, tn, 5, di), &chain(lc, t["legs"], di + " transition " + tn)});
            }
        if (entries.size() > 31) fail(di + ": more than 31 entries");
        // Bits 0-7 hold the departure's name index, bit 8 the common-route flag and bits 11-15 the
        // number of entries; hence the limit of 31. Index 2 with a common route and 3 entries in
        // all gives 2 + 256 + 6144 = 6402.
        put16(rec.bytes, static_cast<uint32_t>(idx) | (common ? 0x100u : 0u) | (static_cast<uint32_t>(entries.size()) << 11));
        for (auto& [i, blk] : entries) {
            put8(rec.bytes, static_cast<uint32_t>(i));
            rec.fix(&blk->key);
        }
        if (!d.contains("runways") || d["runways"].empty()) fail(di + ": needs at least one runway");
        for (const json& r : d["runways"]) {
            const std::string rw = str(r, "runway", di);
            const uint32_t field = runwayField(*lc.airport, rw, di);
            // A runway may be listed without legs: the departure then still appears under that
            // runway, with a key of 0 in place of the chain.
            Block* legs = r.contains("legs") && !r["legs"].empty() ? &chain(lc, r["legs"], di + " runway " + rw) : nullptr;
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.field == field; });
            // Adding to the vector invalidates the iterator that the search returned, so it is set
            // again to the new last group. Groups stay in the order in which their runways first
            // occur.
            if (g == groups.end()) groups.push_back({field, {}}), g = groups.end() - 1;
            g->pairs.push_back({legs, &rec});
        }
    }
    if (groups.size() > 31) fail(item + ": more than 31 departure runway groups");
    put8(dir.bytes, static_cast<uint32_t>(groups.size()));
    put8(dir.bytes, static_cast<uint32_t>(ids.size()));
    for (Group& g : groups) {
        Block& gb = lc.c->blocks.emplace_back();
        // The count has the seven bits above the 9-bit runway field, which is where 127 comes
        // from.
        if (g.pairs.size() > 127) fail(item + ": more than 127 departures on one runway");
        put16(gb.bytes, g.field | (static_cast<uint32_t>(g.pairs.size()) << 9));
        for (auto& [legs, rec] : g.pairs) {
            if (legs) gb.fix(&legs->key);
            else put32(gb.bytes, 0);
            gb.fix(&rec->key);
        }
        dir.fix(&gb.key);
    }
    // One table serves departure and transition names alike. It is complete only here, after the
    // loop, and so is its size written further up.
    for (const std::string& id : ids) putText(dir.bytes, id, 6);
}

void buildArrivals(LegContext& lc, const json& arrs, Block& dir, const std::string& item)
{
    // Holds transition names only; an arrival carries its own identifier inside its record, unlike
    // a departure.
    std::vector<std::string> names;
    std::vector<Block*> records;
    for (const json& a : arrs) {
        const std::string id = str(a, "ident", item);
        checkIdent(id, 6, item);
        const std::string ai = item + " arrival " + id;
        Block& rec = lc.c->blocks.emplace_back();
        putText(rec.bytes, id, 6);
        // The common route has a place of its own in every arrival record, so its absence has to
        // be written as a key of 0 and cannot just be left out.
        if (a.contains("common")) rec.fix(&chain(lc, a["common"], ai + " common route").key);
        else put32(rec.bytes, 0);
        std::vector<std::pair<int, Block*>> entries;
        const bool table = a.contains("runways");
        Block* tableBlock = nullptr;
        if (table) {
            tableBlock = &lc.c->blocks.emplace_back();
            const json& rws = a["runways"];
            if (rws.size() > 31) fail(ai + ": more than 31 runway transitions");
            put8(tableBlock->bytes, static_cast<uint32_t>(rws.size()) << 2);
            for (const json& r : rws) {
                const std::string rw = str(r, "runway", ai);
                const uint32_t field = runwayField(*lc.airport, rw, ai);
                // Only two bits are left above the runway number, so the designator code is split.
                // For "16T" (code 4) the byte is 16 and the third bit 1; for "ALL" (code 6) the
                // byte is 128 and the third bit 1.
                put8(tableBlock->bytes, (field & 0x3F) | (((field >> 6) & 3) << 6));
                // The chain key shares its word with the designator's third bit: key << 1 | bit.
                Block& legs = chain(lc, r["legs"], ai + " runway " + rw);
                // Written by hand because fix() makes plain references only. As there, the offset
                // is taken before the four bytes are added.
                tableBlock->fixups.push_back({tableBlock->bytes.size(), &legs.key, true, (field >> 8) & 1});
                put32(tableBlock->bytes, 0);
            }
            // The runway table is the first entry, and bit 10 of the record's word tells a reader
            // that it is there.
            entries.push_back({0, tableBlock});
        }
        if (a.contains("transitions"))
            for (const json& t : a["transitions"]) {
                const std::string tn = str(t, "name", ai);
                entries.push_back({identIndex(names, tn, 5, ai), &chain(lc, t["legs"], ai + " transition " + tn)});
            }
        if (entries.size() > 31) fail(ai + ": more than 31 entries");
        // Without a runway-transition table the record names its runway ("ALL" for every one).
        const uint32_t rwField = table ? 0 : runwayField(*lc.airport, str(a, "runway", ai), ai);
        // The runway field takes bits 0-8, the table flag bit 10 and the entry count bits 11-15.
        // With a table the runway field is 0, as the table names the runways.
        put16(rec.bytes, rwField | (table ? 0x400u : 0u) | (static_cast<uint32_t>(entries.size()) << 11));
        for (auto& [i, blk] : entries) {
            put8(rec.bytes, static_cast<uint32_t>(i));
            rec.fix(&blk->key);
        }
        records.push_back(&rec);
    }
    if (records.size() > 127) fail(item + ": more than 127 arrivals");
    put8(dir.bytes, static_cast<uint32_t>(records.size()));
    put8(dir.bytes, static_cast<uint32_t>(names.size()));
    for (Block* r : records) dir.fix(&r->key);
    for (const std::string& n : names) putText(dir.bytes, n, 5);
}

void buildApproaches(LegContext& lc, const json& apprs, Block& dir, const std::string& item)
{
    // The numbers are stored in the low four bits of the approach's first byte, so they are part
    // of the format.
    static const std::map<std::string, int> kTypes = {{"rnav", 0}, {"gps", 1}, {"fms", 2}, {"ndb", 3}, {"vor", 4},
                                                      {"sdf", 5},  {"lda", 6}, {"loc", 7}, {"locbc", 8}, {"ils", 9}};
    std::vector<std::string> names;
    std::vector<Block*> records;
    for (const json& a : apprs) {
        const std::string type = str(a, "type", item);
        auto t = kTypes.find(type);
        if (t == kTypes.end()) fail(item + ": approach type \"" + type + "\" unknown");
        const std::string rw = str(a, "runway", item, false);
        const std::string ai = item + " approach " + type + " " + rw;
        uint32_t number = 0, desig = 0;
        // An approach need not name a runway; number and designator then stay 0.
        if (!rw.empty()) {
            auto [n, d] = splitRunway(rw, ai);
            number = static_cast<uint32_t>(n);
            desig = d == 'L' ? 1 : d == 'R' ? 2 : d == 'C' ? 3 : 0;
        }
        Block& rec = lc.c->blocks.emplace_back();
        // Type in bits 0-3, DME in bit 4, the mark in bit 5 and the designator in bits 6-7: an ILS
        // approach with DME to 16L is 9 + 16 + 64 = 0x59. Two bits hold only L, R and C, so this
        // is not the three-bit code of runwayField.
        put8(rec.bytes, static_cast<uint32_t>(t->second) | (flag(a, "dme") ? 0x10u : 0u) | (flag(a, "t_mark") ? 0x20u : 0u) | (desig << 6));
        put8(rec.bytes, number);
        const std::string letter = str(a, "letter", ai, false);
        // One byte: only the first character of "letter" is stored, and 0 stands for none.
        put8(rec.bytes, letter.empty() ? 0u : static_cast<uint8_t>(letter[0]));
        rec.fix(&chain(lc, a["final"], ai + " final").key);
        put8(rec.bytes, (flag(a, "gps") ? 0x20u : 0u) | (flag(a, "fms") ? 0x40u : 0u) | (flag(a, "rnav") ? 0x80u : 0u));
        const json trans = a.contains("transitions") ? a["transitions"] : json::array();
        // The count sits in the upper five bits of its byte.
        if (trans.size() > 31) fail(ai + ": more than 31 transitions");
        put8(rec.bytes, static_cast<uint32_t>(trans.size()) << 3);
        for (const json& tr : trans) {
            const std::string tn = str(tr, "name", ai);
            put8(rec.bytes, static_cast<uint32_t>(identIndex(names, tn, 6, ai)));
            rec.fix(&chain(lc, tr["legs"], ai + " transition " + tn).key);
        }
        records.push_back(&rec);
    }
    if (records.size() > 127) fail(item + ": more than 127 approaches");
    put8(dir.bytes, static_cast<uint32_t>(records.size()));
    put8(dir.bytes, static_cast<uint32_t>(names.size()));
    for (Block* r : records) dir.fix(&r->key);
    for (const std::string& n : names) putText(dir.bytes, n, 6);
}

uint32_t variationWord(const json& j, const std::string& item)
{
    // A missing variation gives a whole word of 0. An airport's "model" never reaches this
    // function, because deriveAirport has replaced it by kind and tenths before any record is
    // built.
    if (!j.contains("variation")) return 0;
    const json& v = j["variation"];
    const std::string kind = str(v, "kind", item);
    const uint32_t k = kind == "W" ? 1 : kind == "E" ? 2 : kind == "T" ? 3 : 0;
    return (k << kDbVarKindShift) | (checkedInt(num(v, "tenths", item), 1023, item, "variation tenths") << kDbVarTenthsShift);
}

void buildRunwayEnd(Context& c, Waypoint& apt, const json& ils, Block& b, const std::string& item)
{
    // With an identifier the station must exist in the sources as a "station" entry, or resolve
    // refuses the build. Without one the key is 0 and the identifier field is blank.
    const std::string ident = str(ils, "ident", item, false);
    if (!ident.empty()) b.fix(&resolve(c, "station:" + ident, item).record.key);
    else put32(b.bytes, 0);
    const uint32_t cat = checkedInt(numOr(ils, "category", 1), 3, item, "ILS category");
    const uint32_t var = variationWord(apt.src ? *apt.src : json::object(), item);
    // The variation word is taken apart because this record keeps the same two values in other
    // places: the kind from bit 2 and the tenths from bit 4, between the category and the
    // frequency code in the top byte.
    const uint32_t varKind = (var >> kDbVarKindShift) & 3, varTenths = var >> kDbVarTenthsShift;
    put32(b.bytes, cat | (varKind << 2) | (varTenths << 4) | (navCode(num(ils, "freq", item), item) << 24));
    putText(b.bytes, ident, 5);
    put16(b.bytes, checkedInt(numOr(ils, "course", 0) * 10, 3600, item, "localiser course"));
    // The position stored with the ILS record is the airport's own, not that of the runway end.
    put24(b.bytes, static_cast<uint32_t>(apt.lat24));
    put24(b.bytes, static_cast<uint32_t>(apt.lon24));
    put16(b.bytes, static_cast<uint16_t>(static_cast<int16_t>(numOr(*apt.src, "elev", 0))));
    // Hundredths of a degree: the default of 3.0 is stored as 300.
    put16(b.bytes, checkedInt(numOr(ils, "glideslope", 3.0) * 100, 0xFFFF, item, "glide slope"));
    // Fills the rest with zeros, so that every such record has the same size whatever was written
    // above.
    b.bytes.resize(kDbRunwayEndSize, 0);
}

void buildAirport(Context& c, Waypoint& w)
{
    // The airport's variable parts become blocks of their own, found through a directory; the
    // record itself holds just the position, identifier, directory key and names. References
    // between the parts are keys, so the parts can be placed in any order later.
    const json& a = *w.src;
    const std::string& item = w.item;
    // Runways first: procedures refer to them.
    Block& runways = c.blocks.emplace_back();
    const json rws = a.contains("runways") ? a["runways"] : json::array();
    if (rws.size() > kDbMaxRunways) fail(item + ": more than 15 runways");
    // The count shares its byte with the size of a runway's fixed part, four bits each.
    put8(runways.bytes, static_cast<uint32_t>(rws.size()) | (kDbRunwayBaseSize << 4));
    for (const json& r : rws) {
        Runway rw;
        rw.firstName = str(r, "first", item);
        rw.secondName = str(r, "second", item);
        const std::string ri = item + " runway " + rw.firstName + "/" + rw.secondName;
        auto [n, d] = splitRunway(rw.firstName, ri);
        rw.number = n;
        rw.designator = designatorKind(d);
        // Lengths are kept in hundreds of feet and rounded: 9426 ft becomes 94, and 25500 ft is
        // the most the byte holds.
        const uint32_t lengthHundreds = checkedInt(num(r, "length_ft", ri) / 100.0, 255, ri, "length (hundreds of feet)");
        const uint32_t width = checkedInt(numOr(r, "width_ft", 0) / 10.0, kDbRwyWidthMask, ri, "width (tens of feet)");
        static const std::map<std::string, uint32_t> kSurfaces = {{"hard", 0}, {"gravel", 1}, {"dirt", 2}, {"water", 3},
                                                                  {"wood", 4}, {"soft", 5},   {"turf", 6}, {"unknown", 7}};
        auto s = kSurfaces.find(str(r, "surface", ri));
        if (s == kSurfaces.end()) fail(ri + ": surface \"" + str(r, "surface", ri) + "\" unknown");
        const json ils1 = r.contains("ils_first") ? r["ils_first"] : json::array();
        const json ils2 = r.contains("ils_second") ? r["ils_second"] : json::array();
        if (ils1.size() > kDbMaxRunwayEnds || ils2.size() > kDbMaxRunwayEnds) fail(ri + ": more than 3 ILS records at one end");
        const bool ends = r.contains("ends");
        put8(runways.bytes, lengthHundreds);
        put16(runways.bytes, width | (static_cast<uint32_t>(n) << kDbRwyNumberShift) | (static_cast<uint32_t>(rw.designator) << kDbRwyDesignatorShift));
        // Surface in bits 0-2 and the number of ILS records of each end in two bits each, so three
        // per end is the limit. These counts and the end-point flag are what tells a reader how
        // long this runway's entry is.
        put8(runways.bytes, s->second | (static_cast<uint32_t>(ils1.size()) << 3) | (static_cast<uint32_t>(ils2.size()) << 5) | (ends ? kDbRwyEndPoints : 0u));
        put8(runways.bytes, (flag(r, "lighted") ? kDbRwyLightA : 0u) | kDbRwySecondNumbered);
        if (ends) {
            for (int e = 0; e < 2; ++e) {
                const json& p = r["ends"][e];
                // Latitude before longitude, first end before second. deriveAirport writes derived
                // end points in the same order.
                put24(runways.bytes, static_cast<uint32_t>(to24(p[0].get<double>(), ri, true)));
                put24(runways.bytes, static_cast<uint32_t>(to24(p[1].get<double>(), ri, false)));
            }
        }
        // The first end's keys come before the second end's, matching the two counts written
        // above. The same blocks are remembered in `rw` for localiser references.
        for (const json* list : {&ils1, &ils2})
            for (const json& ils : *list) {
                Block& end = c.blocks.emplace_back();
                buildRunwayEnd(c, w, ils, end, ri);
                runways.fix(&end.key);
                (list == &ils1 ? rw.firstEnds : rw.secondEnds).push_back(&end);
            }
        // The runway is copied into the airport only now, with its ILS lists filled; adding it
        // earlier would leave legs without a localiser to refer to.
        w.runways.push_back(rw);
    }

    Block& facts = c.blocks.emplace_back();
    const uint32_t fuel = checkedInt(numOr(a, "fuel", 0), 3, item, "fuel code");
    put16(facts.bytes, w.regionCode | (flag(a, "public") ? kDbFactsPublic : 0u) | (flag(a, "military") ? kDbFactsMilitary : 0u) |
                           (flag(a, "beacon") ? kDbFactsBeacon : 0u) | (fuel << kDbFactsFuelShift));
    const double elev = numOr(a, "elev", 0);
    // The range must hold before the conversion to 16 bits below, which would otherwise wrap to a
    // false height.
    if (elev < -32768 || elev > 32767) fail(item + ": elevation out of range");
    put16(facts.bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lround(elev))));
    put16(facts.bytes, variationWord(a, item));

    // Kind and block of each part the airport has. The facts are always there; the others are
    // added only when the source holds something for them.
    std::vector<std::pair<uint8_t, Block*>> dir = {{DBA_FACTS, &facts}};
    if (a.contains("frequencies") && !a["frequencies"].empty()) {
        static const std::map<std::string, uint32_t> kUses = {
            {"ATIS", 1}, {"ClrD", 2}, {"ClrT", 3}, {"Appr", 4}, {"Dep", 5},   {"Twr", 6},   {"Grnd", 7},  {"Unic", 8},  {"CTAF", 9},
            {"MF", 10},  {"AWOS", 11}, {"FSS", 12}, {"RFS", 13}, {"Cntr", 14}, {"ATF", 15}, {"ClsB", 16}, {"ClsC", 17}, {"ClsD", 18}};
        Block& freqs = c.blocks.emplace_back();
        const json& fl = a["frequencies"];
        if (fl.size() > kDbMaxFrequencies) fail(item + ": more than 60 frequencies");
        put8(freqs.bytes, static_cast<uint32_t>(fl.size()));
        put8(freqs.bytes, kDbFreqEntrySize);
        for (const json& f : fl) {
            const std::string use = str(f, "use", item);
            auto u = kUses.find(use);
            // A use that is not in the list is stored as 0 and does not stop the build.
            put8(freqs.bytes, u == kUses.end() ? 0u : u->second);
            const std::string remark = str(f, "remark", item, false);
            // The text pass of navdbBuild has numbered every frequency remark before, so the
            // lookup finds it.
            put16(freqs.bytes, remark.empty() ? 0u : c.remarks.at(remark));
            const uint32_t code = commCode(num(f, "freq", item), item + " frequency " + use);
            const uint32_t s1 = checkedInt(numOr(f, "sector1", 0), 0x1FF, item, "sector"), s2 = checkedInt(numOr(f, "sector2", 0), 0x1FF, item, "sector");
            // The word is full: the 12-bit frequency code starts at bit 2, the first sector at bit
            // 14 and the second at bit 23, nine bits each.
            put32(freqs.bytes, (code << 2) | (s1 << 14) | (s2 << 23));
        }
        dir.push_back({DBA_FREQUENCIES, &freqs});
    }
    if (!rws.empty()) dir.push_back({DBA_RUNWAYS, &runways});
    // Created after the runway loop, since every procedure below looks up the airport's runways.
    LegContext lc{&c, &w};
    if (a.contains("departures") && !a["departures"].empty()) {
        Block& d = c.blocks.emplace_back();
        buildDepartures(lc, a["departures"], d, item);
        dir.push_back({DBA_DEPARTURES, &d});
    }
    if (a.contains("arrivals") && !a["arrivals"].empty()) {
        Block& d = c.blocks.emplace_back();
        buildArrivals(lc, a["arrivals"], d, item);
        dir.push_back({DBA_ARRIVALS, &d});
    }
    if (a.contains("approaches") && !a["approaches"].empty()) {
        Block& d = c.blocks.emplace_back();
        buildApproaches(lc, a["approaches"], d, item);
        dir.push_back({DBA_APPROACHES, &d});
    }
    Block& directory = c.blocks.emplace_back();
    put8(directory.bytes, static_cast<uint32_t>(dir.size()));
    for (auto& [kind, blk] : dir) {
        put8(directory.bytes, kind);
        directory.fix(&blk->key);
    }

    // The airport record itself.
    std::string name = str(a, "name", item);
    const std::string city = str(a, "city", item, false);
    std::string nameText = name;
    // A name that contains the city is stored with a single mark byte in its place, as the city
    // follows in the same record. The text pass makes the same replacement, so the pairs are
    // counted on what is really stored.
    const size_t mark = nameText.find("{CITY}");
    if (mark != std::string::npos) nameText.replace(mark, 6, std::string(1, static_cast<char>(kDbCityMark)));
    const std::vector<uint8_t> n = compressed(c, nameText, kDbAptMaxStoredText, item, "name");
    const std::vector<uint8_t> ct = compressed(c, city, kDbAptMaxStoredText, item, "city");
    Block& r = w.record;
    header(r.bytes, w);
    putText(r.bytes, w.ident, 4);
    r.fix(&directory.key);
    // Both lengths share one byte, four bits each, counted in stored bytes and not in characters.
    put8(r.bytes, static_cast<uint32_t>(n.size()) | (static_cast<uint32_t>(ct.size()) << 4));
    r.bytes.insert(r.bytes.end(), n.begin(), n.end());
    r.bytes.insert(r.bytes.end(), ct.begin(), ct.end());
    // Last, when all bytes are in. Airport records get no airway tail, since airways accept only
    // intersections, VORs and NDBs.
    finishHeader(r.bytes, DBR_AIRPORT, item);
}

// ---- the magnetic model ---------------------------------------------------------------------------------

// The variation module's encoder writes the section its loader reads.
std::vector<uint8_t> modelSection(const std::string& path)
{
    std::string text;
    const HostFileVerdict verdict = readHostFile(path.c_str(), kMagCofMaxBytes, &text);
    // A different exception from fail(): the command turns it into status 2, an input that cannot
    // be read, while a model that is read but refused below ends with status 1.
    if (verdict != HostFileVerdict::Usable) throw NavdbInputError("cannot read " + path + ": " + hostFileRefusal(verdict, kMagCofMaxBytes));
    MagModelCoefficients model;
    std::string error;
    if (!MagParseCof(text, model, &error)) fail("magnetic model \"" + path + "\": " + error);
    std::vector<uint8_t> b = MagEncodeSection(model);
    if (b.empty()) fail("magnetic model \"" + path + "\": not a complete set of degree 1 to 12");
    return b;
}

// ---- values the build derives -----------------------------------------------------------------------
// A source may leave an airport's variation ("variation": "model") and its runways' end points
// ("ends": "derived") to the build, which works them out with the unit's own models: the
// variation from the image's magnetic model (magvar.h) for the database's "variation_year" (the
// model's epoch when not given), the end points with the unit's geodesy (geo.h). The extracted
// sample airports use both.

constexpr double kMetresPerFoot = 0.3048;

// Declination (degrees, east positive) of the loaded model at a position.
double modelDeclination(double lat, double lon)
{
    MagVarField field;
    // The field must be computed for the position before the declination can be taken from it. The
    // height is given as 0.
    MagVarSynth(lat, lon, 0.0, MagVarModelDegree(), field);
    MagVarDeclination(field);
    // Where the model gives no declination the result is 0, so an airport there gets a variation
    // of 0 rather than the marker value.
    return field.declination == kMagVarUndetermined ? 0.0 : field.declination * kDegreesPerRadian;
}

// The position `feet` from (lat, lon) along a true bearing in degrees.
std::pair<double, double> stepFeet(double lat, double lon, double bearing, double feet)
{
    // A negative distance becomes a positive one in the opposite direction; deriveAirport uses
    // this to put an L runway left of the reference point.
    if (feet < 0.0) {
        feet = -feet;
        bearing += 180.0;
    }
    bearing = std::fmod(bearing, 360.0);
    // fmod keeps the sign of its argument, so a bearing of -15 comes out as -15 and needs a full
    // circle to become 345.
    if (bearing < 0.0) bearing += 360.0;
    double back = 0.0, lat2 = lat, lon2 = lon;
    GeoDirect(lat, lon, GeoArcFromNm(feet * kMetresPerFoot / kMetresPerNm), bearing * kRadiansPerDegree, back, lat2, lon2);
    return {lat2, lon2};
}

// Fills in the derived variation and runway end points of an airport source (see above).
void deriveAirport(json& a, bool modelLoaded)
{
    // Rewrites the airport's JSON in place. The later passes and the procedure checks then see
    // ordinary values and need not know which of them were derived.
    const std::string item = "airport " + str(a, "ident", "airport");
    const double lat = num(a, "lat", item), lon = num(a, "lon", item);
    double variation = 0.0;   // degrees east, for the runway headings
    if (a.contains("variation") && a["variation"] == "model") {
        if (!modelLoaded) fail(item + ": a variation from the model needs the magnetic model (--wmm)");
        variation = modelDeclination(lat, lon);
        // Stored the way a source would write it: a declination of -15.34 degrees becomes kind "W"
        // with 153 tenths. The unrounded value goes on to the runway headings.
        a["variation"] = {{"kind", variation >= 0.0 ? "E" : "W"}, {"tenths", std::lround(std::fabs(variation) * 10.0)}};
    } else if (a.contains("variation")) {
        const json& v = a["variation"];
        str(v, "kind", item);   // a variation names its kind
        variation = navdbDegreesEast(v);
    }
    // Only after the variation, which an airport without runways may need as well.
    if (!a.contains("runways")) return;
    json& runways = a["runways"];
    for (json& r : runways) {
        // End points given as coordinates are left as they are; only the word "derived" asks for
        // them to be computed.
        if (!(r.contains("ends") && r["ends"] == "derived")) continue;
        const std::string ri = item + " runway " + str(r, "first", item);
        const auto [number, designator] = splitRunway(str(r, "first", item), ri);
        // Parallel runways (the same number) lie 750 ft left (L) and right (R) of the reference
        // point, or 1,500 ft when a C runway lies on it.
        bool parallel = false, centre = false;
        for (const json& other : runways) {
            // Compared by address, not by name, so the runway does not count as its own parallel.
            if (&other == &r) continue;
            const auto [n, d] = splitRunway(str(other, "first", item), ri);
            parallel = parallel || n == number;
            centre = centre || (n == number && d == 'C');
        }
        const int side = designator == 'L' ? -1 : designator == 'R' ? 1 : 0;
        // For 16L with only 16R beside it this is -750 ft; with a 16C as well it is -1500 ft. A
        // runway without a parallel stays on the reference point even when its name has a letter.
        const double across = parallel ? side * (centre ? 1500.0 : 750.0) : 0.0;
        // Runway numbers are magnetic tens of degrees, so the variation (east positive) turns them
        // into true: runway 16 with 15.5 degrees east points to 175.5.
        const double heading = number * 10.0 + variation;   // true, from the first end
        const auto [cLat, cLon] = stepFeet(lat, lon, heading + 90.0, across);
        const double half = num(r, "length_ft", ri) / 2.0;
        // The first end lies behind the centre as seen along its heading, the second end ahead of
        // it, each half the length away.
        const auto [lat1, lon1] = stepFeet(cLat, cLon, heading + 180.0, half);
        const auto [lat2, lon2] = stepFeet(cLat, cLon, heading, half);
        r["ends"] = {{lat1, lon1}, {lat2, lon2}};
    }
}

// Gathers one kind of entry from all sources, in the order of the sources. The pointers go into
// the options, which must therefore stay unchanged during the build.
std::vector<const json*> all(const NavdbBuildOptions& o, const char* key)
{
    std::vector<const json*> v;
    for (const json& s : o.sources)
        if (s.contains(key))
            for (const json& e : s[key]) v.push_back(&e);
    return v;
}

}  // namespace

// ---- the build ------------------------------------------------------------------------------------------

NavdbImage navdbBuild(const NavdbBuildOptions& o)
{
    Context c;
    json db = json::object();
    // Later sources override earlier ones key by key, so the order of the sources matters for the
    // database settings.
    for (const json& s : o.sources)
        if (s.contains("database")) db.update(s["database"]);

    // Airports, with the hand-authored extras (procedures, ILS records, fixes of any field) merged
    // into the airport of the same identifier.
    std::deque<json> airportData;
    // Copies, because the extras and the derived values are written into them while the caller's
    // sources are const.
    for (const json* a : all(o, "airports")) airportData.push_back(*a);
    for (const json* x : all(o, "airport_extras")) {
        const std::string id = str(*x, "ident", "airport extras");
        auto it = std::find_if(airportData.begin(), airportData.end(), [&](const json& a) { return a.value("ident", "") == id; });
        if (it == airportData.end()) fail("airport extras " + id + ": no such airport");
        for (auto& [k, v] : x->items()) {
            if (k == "ident") continue;
            // Any field other than the ILS records replaces the airport's field as a whole; lists
            // are not joined.
            if (k != "ils") {
                (*it)[k] = v;
                continue;
            }
            // "ils" maps the name of a runway end to its records. They are hung on the runway that
            // has this end as its first or second, which is where buildAirport looks for them.
            for (auto& [end, records] : v.items()) {
                bool found = false;
                for (json& r : (*it)["runways"]) {
                    if (r.value("first", "") == end) r["ils_first"] = records, found = true;
                    if (r.value("second", "") == end) r["ils_second"] = records, found = true;
                }
                if (!found) fail("airport extras " + id + ": runway end " + end + " not found");
            }
        }
    }
    // The magnetic model: written into the image, and the source of derived variations.
    const std::vector<uint8_t> model = o.wmmPath.empty() ? std::vector<uint8_t>{} : modelSection(o.wmmPath);
    // Must come before the airports are derived, since that pass asks the loaded model for
    // declinations. The epoch is read from the encoded section itself.
    if (!model.empty())
        MagVarLoadModel(model.data(), model.size(), numOr(db, "variation_year", readLeDouble(&model[kMagSecEpoch])));
    for (json& a : airportData) deriveAirport(a, MagVarModelLoaded() != 0);

    std::vector<const json*> airportList;
    // From here on airportData must neither grow nor shrink nor be rewritten: the waypoints' `src`
    // pointers and the procedure checks go through these addresses.
    for (const json& a : airportData) airportList.push_back(&a);
    const std::vector<const json*> airports = airportList;
    const std::vector<const json*> vors = all(o, "vors"), ndbs = all(o, "ndbs"), ints = all(o, "intersections"),
               stations = all(o, "stations"), comms = all(o, "comms"), airways = all(o, "airways"), airspaces = all(o, "airspaces"),
               displays = all(o, "airway_display"), grid = all(o, "grid");

    // Region codes and texts first: the pair table is built from every text of the image.
    std::vector<std::string> texts;
    auto addRegion = [&](const json& j) {
        if (!j.contains("region")) return;
        const std::string code = j["region"].get<std::string>();
        checkText(code, "region code", "text");
        if (code.size() > kDbRegionCodeSize) fail("region code \"" + code + "\" is longer than 6 characters");
        if (!c.regionCodes.count(code)) {
            // Tested before a code is added, so the highest index handed out is the mask itself.
            if (c.regionCodeList.size() > kDbRegionCodeMask) fail("more than 512 region codes");
            c.regionCodes[code] = static_cast<uint16_t>(c.regionCodeList.size());
            c.regionCodeList.push_back(code);
        }
    };
    auto addText = [&](std::map<std::string, uint32_t>& table, std::vector<std::string>& list, const std::string& t, const std::string& item) {
        checkText(t, item, "text");
        // The table keeps each text once, while the list for the pair counts takes every
        // occurrence.
        if (!table.count(t)) {
            list.push_back(t);
            // Taken after the text was added, so numbering starts at 1.
            table[t] = static_cast<uint32_t>(list.size());
        }
        texts.push_back(t);
    };
    for (const std::vector<const json*>* list : {&airports, &vors, &ndbs, &ints, &stations})
        for (const json* j : *list) addRegion(*j);
    for (const json* a : airports) {
        const std::string item = "airport " + str(*a, "ident", "airport");
        std::string name = str(*a, "name", item);
        const size_t mark = name.find("{CITY}");
        if (mark != std::string::npos) name.replace(mark, 6, std::string(1, static_cast<char>(kDbCityMark)));
        // checkText cannot be used here, because the city mark is a permitted byte of the name but
        // no permitted text character. The message shows the name as the source has it.
        for (unsigned char ch : name)
            if (ch != kDbCityMark && (ch < 32 || ch > 90)) fail(item + ": name \"" + str(*a, "name", item) + "\" holds a character the database cannot store");
        texts.push_back(name);
        const std::string city = str(*a, "city", item, false);
        checkText(city, item, "city");
        texts.push_back(city);
        if (a->contains("frequencies"))
            for (const json& f : (*a)["frequencies"]) {
                const std::string r = str(f, "remark", item, false);
                if (!r.empty()) addText(c.remarks, c.remarkList, r, item + " frequency remark");
            }
    }
    for (const std::vector<const json*>* list : {&vors, &ndbs})
        for (const json* j : *list) {
            const std::string item = (list == &vors ? "VOR " : "NDB ") + str(*j, "ident", "navaid");
            const std::string n = str(*j, "name", item);
            checkText(n, item, "name");
            texts.push_back(n);
        }
    for (const json* j : airspaces) {
        const std::string n = str(*j, "name", "airspace");
        checkText(n, "airspace " + n, "name");
        texts.push_back(n);
    }
    for (const json* j : comms) {
        const std::string item = "communication facility " + str(*j, "name", "communication facility");
        addText(c.commNames, c.commNameList, str(*j, "name", item), item);
        addText(c.commPlaces, c.commPlaceList, str(*j, "place", item), item);
    }
    // All texts must be in by now. A text added later could still be encoded, but its pairs would
    // have had no say in the choice of codes.
    c.pairs.build(texts);
    if (c.remarkList.size() > kDbFreqRemarkMask) fail("more than 16383 frequency remarks");
    if (c.commNameList.size() > kDbMaxCommNameIndex || c.commPlaceList.size() > kDbMaxCommPlaceIndex) fail("too many communication facility names");

    // Waypoints and facilities.
    auto addWaypoint = [&](const json& j, uint16_t type, size_t identLen) -> Waypoint& {
        // Created in place in the deque, so its address is final and can be stored in byRef at
        // once.
        Waypoint& w = c.waypoints.emplace_back();
        w.type = type;
        w.src = &j;
        w.ident = str(j, "ident", itemName(type));
        w.item = itemName(type) + " " + w.ident;
        checkIdent(w.ident, identLen, w.item);
        w.latDeg = num(j, "lat", w.item);
        w.lonDeg = num(j, "lon", w.item);
        w.lat24 = to24(w.latDeg, w.item, true);
        w.lon24 = to24(w.lonDeg, w.item, false);
        // The entry's own "mask" comes first, then the database's "enabled_mask", then 1.
        w.mask = static_cast<uint16_t>(checkedInt(numOr(j, "mask", numOr(db, "enabled_mask", 1)), 0xFFFF, w.item, "region mask"));
        w.regionCode = regionCodeOf(c, j, w.item);
        const std::string ref = typeName(type) + ":" + w.ident;
        // References name a waypoint by type and identifier only, so a second one would be
        // impossible to address. The same identifier under another type is fine: "vor:SEA" and
        // "ndb:SEA" are two names.
        if (c.byRef.count(ref)) fail(w.item + ": identifier given twice for this type");
        c.byRef[ref] = &w;
        return w;
    };
    // All waypoints are created before anything refers to one; airways, legs and ILS records can
    // then use them in any order.
    for (const json* j : ints) addWaypoint(*j, flag(*j, "terminal") ? DBR_TERMINAL_INTERSECTION : DBR_INTERSECTION, 5);
    for (const json* j : airports) addWaypoint(*j, DBR_AIRPORT, 4);
    for (const json* j : vors) addWaypoint(*j, DBR_VOR, 4);
    for (const json* j : ndbs) addWaypoint(*j, DBR_NDB, 4);
    for (const json* j : stations) addWaypoint(*j, DBR_STATION, 4);

    // Airways: arrays of entries, one point record per entry; waypoints learn their references.
    std::vector<std::pair<Block*, std::vector<Block*>>> airwayArrays;
    for (const json* j : airways) {
        const std::string name = str(*j, "name", "airway");
        const std::string item = "airway " + name;
        if (name.size() > kDbAwyNameSize) fail(item + ": name longer than 5 characters");
        checkText(name, item, "name");
        const json& pts = (*j)["points"];
        if (!pts.is_array() || pts.size() < 2) fail(item + ": needs at least two points");
        Block& array = c.blocks.emplace_back();
        std::vector<Block*> points;
        const uint32_t cls = checkedInt(numOr(*j, "class", 1), 3, item, "class");
        const uint32_t direction = checkedInt(numOr(*j, "direction", 0), 2, item, "direction");
        // "directions": one per point, for airways with both-way and one-way segments.
        const json* directions = j->contains("directions") ? &(*j)["directions"] : nullptr;
        if (directions && (!directions->is_array() || directions->size() != pts.size()))
            fail(item + ": directions needs one value per point");
        const uint16_t alt = j->contains("altitude") ? airwayAltitudeWord((*j)["altitude"], item) : 4;
        for (size_t i = 0; i < pts.size(); ++i) {
            Waypoint& w = resolve(c, pts[i].get<std::string>(), item);
            if (w.type != DBR_INTERSECTION && w.type != DBR_VOR && w.type != DBR_NDB)
                fail(item + ": point " + w.item + " is not an intersection, VOR or NDB");
            Block& p = c.blocks.emplace_back();
            // The place in the airway decides which fields of the point carry a course and an
            // altitude, see the words written below.
            const uint32_t kind = i == 0 ? DBP_FIRST : i + 1 == pts.size() ? DBP_LAST : DBP_INNER;
            // Leg length and initial true course to the next point, as the unit's geodesy has them.
            double legNm = 0, course = 0;
            // The last point has no leg after it, so its length and course stay 0.
            if (i + 1 < pts.size()) {
                const Waypoint& nx = resolve(c, pts[i + 1].get<std::string>(), item);
                GeoInverse(w.latDeg, w.lonDeg, nx.latDeg, nx.lonDeg, legNm, course);
                course *= kDegreesPerRadian;
            }
            // Tenths of a degree with bit 0 set: 92.4 degrees give 924 * 2 + 1 = 1849. The
            // remainder turns a course that rounds to 360.0 into 0.
            const uint16_t courseWord = static_cast<uint16_t>((static_cast<uint32_t>(std::lround(course * 10)) % 3600) << 1 | 1);   // true
            const json& d = directions ? (*directions)[i] : json();
            if (directions && !d.is_number()) fail(item + ": directions holds numbers");
            const uint32_t pointDirection = directions ? checkedInt(d.get<double>(), 2, item, "point direction") : direction;
            put16(p.bytes, 3u | (kind << 4) | (pointDirection << 7));
            // The class takes two bits and the length the 14 above, in whole miles: class 1 with
            // 42 NM is 1 + 168 = 169. The length is capped, so it cannot spill over.
            put16(p.bytes, cls | (std::min<uint32_t>(static_cast<uint32_t>(std::lround(legNm)), 0x3FFF) << 2));
            p.fix(&w.record.key);
            putText(p.bytes, name, kDbAwyNameSize);
            // The course of the leg that starts here has two possible places: this word for the
            // first point, the last word of the record for an inner one. The last point has 0 in
            // both, and no altitude either.
            put16(p.bytes, kind == DBP_FIRST ? courseWord : 0);
            put8(p.bytes, 0);
            put16(p.bytes, kind == DBP_LAST ? 0 : alt);
            put16(p.bytes, 0);
            put16(p.bytes, kind == DBP_INNER ? courseWord : 0);
            points.push_back(&p);
            array.fix(&p.key);
        }
        airwayArrays.push_back({&array, points});
        // Entry keys are the array's key plus 4 i: kept as blocks of their own for the tails.
        for (size_t i = 0; i < pts.size(); ++i) {
            // A waypoint's tail must hold the address of entry i inside the array, which is no
            // block and has no key. This empty block lends it one: it takes no room in the image
            // and gets its key once the array is placed.
            Block& entry = c.blocks.emplace_back();   // an empty block standing for entry i
            entry.bytes.clear();
            resolve(c, pts[i].get<std::string>(), item).airwayRefs.push_back(&entry.key);
            // Here the first value is not a place to patch but the distance from the array's key.
            // Such blocks are never placed, so the last pass does not see this fixup.
            entry.fixups.push_back({i * 4, &array.key});   // marks it as an alias (resolved below)
        }
    }

    // Records of the cell runs.
    for (Waypoint& w : c.waypoints) {
        // The other types are complete after this loop. Their airway tails are written here, which
        // is why the airways had to be built first.
        if (w.type == DBR_AIRPORT) continue;   // built with its sub-records below
        Block& r = w.record;
        const json& j = *w.src;
        header(r.bytes, w);
        switch (w.type) {
        case DBR_INTERSECTION:
        case DBR_TERMINAL_INTERSECTION:
            putText(r.bytes, w.ident, 5);
            put16(r.bytes, w.regionCode | (flag(j, "flag") ? kDbIntFlagBit9 : 0u));
            tail(r, w);
            break;
        case DBR_VOR: {
            static const std::map<std::string, uint32_t> kClasses = {{"", 0}, {"low", 1}, {"high", 2}, {"term", 3}};
            auto cls = kClasses.find(str(j, "class", w.item, false));
            if (cls == kClasses.end()) fail(w.item + ": class unknown (low, high, term)");
            // Fifteen stored bytes at most, because the length gets the top four bits of a word
            // that it shares with the frequency.
            const std::vector<uint8_t> nm = compressed(c, str(j, "name", w.item), 15, w.item, "name");
            putText(r.bytes, w.ident, 4);
            put16(r.bytes, w.regionCode | (flag(j, "voice") ? kDbNavaidVoice : 0u) | (cls->second << kDbNavaidClassShift) | (flag(j, "tweb") ? kDbNavaidTweb : 0u) |
                               (flag(j, "dme") ? kDbVorDme : 0u) | (flag(j, "symbol_bit") ? kDbVorSymbolBit : 0u) | (flag(j, "colocated") ? kDbVorColocated : 0u));
            // The declination is wrapped under the name "variation" so that variationWord can
            // check and encode it like an airport's.
            put16(r.bytes, j.contains("declination") ? variationWord(json{{"variation", j["declination"]}}, w.item) : 0u);
            // The frequency code is below 200 and leaves the upper bits free: 116.80 MHz with a
            // name of 5 stored bytes is 176 + 5 * 4096 = 20656.
            put16(r.bytes, navCode(num(j, "freq", w.item), w.item) | (static_cast<uint32_t>(nm.size()) << 12));
            r.bytes.insert(r.bytes.end(), nm.begin(), nm.end());
            tail(r, w);
            break;
        }
        case DBR_NDB: {
            // Not the numbering of the VOR classes above: "high" is 3 here and 2 there, so the two
            // tables cannot be merged.
            static const std::map<std::string, uint32_t> kClasses = {{"", 0}, {"low", 1}, {"mid", 2}, {"high", 3}};
            auto cls = kClasses.find(str(j, "class", w.item, false));
            if (cls == kClasses.end()) fail(w.item + ": class unknown (low, mid, high)");
            const std::vector<uint8_t> nm = compressed(c, str(j, "name", w.item), 15, w.item, "name");
            const double khz = num(j, "freq_khz", w.item);
            // 362 kHz is stored as 3620 - 1500 = 2120. A frequency below the base gives a negative
            // value, which checkedInt refuses.
            const uint32_t f = checkedInt(khz * 10 - kDbNdbFreqBase, 0x3FFF, w.item, "frequency (tenths of kHz above 150 kHz)");
            putText(r.bytes, w.ident, 4);
            put32(r.bytes, w.regionCode | (flag(j, "voice") ? kDbNavaidVoice : 0u) | (cls->second << kDbNavaidClassShift) | (flag(j, "tweb") ? kDbNavaidTweb : 0u) | (f << 14) |
                               (static_cast<uint32_t>(nm.size()) << 28));
            r.bytes.insert(r.bytes.end(), nm.begin(), nm.end());
            tail(r, w);
            break;
        }
        case DBR_STATION: {
            const uint32_t symbol = checkedInt(numOr(j, "symbol", 0), 7, w.item, "symbol class");
            putText(r.bytes, w.ident, 4);
            put32(r.bytes, (flag(j, "needs_ident") ? 1u : 0u) | (symbol << 1) | (navCode(num(j, "freq", w.item), w.item) << 20));
            break;
        }
        default: break;
        }
        // After the tail, since the length in the header covers it.
        finishHeader(r.bytes, w.type, w.item);
    }
    for (Waypoint& w : c.waypoints)
        if (w.type == DBR_AIRPORT) buildAirport(c, w);

    // Every procedure drawn as its codes say (navdb_checks.h), measured on the positions as stored.
    // A source of the readers' tests may say "check_procedures": false in its database: its legs
    // exercise the decoding of codes, not a chart.
    const bool checkProcedures = !(db.contains("check_procedures") && db["check_procedures"].is_boolean() && !db["check_procedures"].get<bool>());
    if (checkProcedures) {
        // Gives the checks the same view of a reference that the legs get, but answers with
        // nothing for an unknown one instead of ending the build.
        const NavdbFixLookup lookup = [&c](const std::string& ref) -> std::optional<NavdbCheckFix> {
            auto it = c.byRef.find(ref);
            if (it == c.byRef.end()) return std::nullopt;
            const Waypoint& w = *it->second;
            NavdbCheckFix f;
            // Converted back from the stored 24-bit units, so the check sees the same rounding as
            // a reader of the image.
            f.lat = static_cast<double>(w.lat24) * 256.0 * kDegreesPerSemicircle;
            f.lon = static_cast<double>(w.lon24) * 256.0 * kDegreesPerSemicircle;
            if (w.type == DBR_VOR) f.declinationEast = w.src->contains("declination") ? navdbDegreesEast((*w.src)["declination"]) : 0.0;
            return f;
        };
        // Misses of all airports are gathered before the build fails, so one run shows every
        // procedure to be corrected.
        std::vector<std::string> misses;
        for (const json* a : airports) {
            const std::vector<std::string> m = navdbCheckAirport(*a, lookup);
            misses.insert(misses.end(), m.begin(), m.end());
        }
        if (!misses.empty()) {
            std::string all = "a procedure is not drawn as its codes say:";
            for (const std::string& m : misses) all += "\n  " + m;
            fail(all);
        }
    }

    // Communication facilities (types 9 and 10), airway display pointers (type 8).
    for (const json* j : comms) {
        const std::string item = "communication facility " + str(*j, "name", "");
        const std::string kind = str(*j, "kind", item);
        if (kind != "artcc" && kind != "fss") fail(item + ": kind must be artcc or fss");
        Block& r = c.blocks.emplace_back();
        // A stand-alone waypoint used only to write the common header; it is not added to the
        // waypoints and cannot be referenced.
        Waypoint pos;
        pos.lat24 = to24(num(*j, "lat", item), item, true);
        pos.lon24 = to24(num(*j, "lon", item), item, false);
        pos.mask = static_cast<uint16_t>(numOr(*j, "mask", numOr(db, "enabled_mask", 1)));
        header(r.bytes, pos);
        const json& fl = (*j)["freqs"];
        if (fl.size() > kDbMaxCommFreqs) fail(item + ": more than 31 frequencies");
        // Name number from bit 0, place number from bit 14 and the frequency count in the top five
        // bits, hence at most 31 frequencies.
        put32(r.bytes, c.commNames.at(str(*j, "name", item)) | (c.commPlaces.at(str(*j, "place", item)) << 14) | (static_cast<uint32_t>(fl.size()) << 27));
        for (const json& f : fl) put16(r.bytes, commCode(f.get<double>(), item) << 4);
        finishHeader(r.bytes, kind == "artcc" ? DBR_COMM_B : DBR_COMM_FSS, item);
        c.runRecords.push_back(&r);
        c.runPositions.push_back({&r, {pos.lat24, pos.lon24}});
    }
    for (const json* j : displays) {
        Waypoint& w = resolve(c, j->get<std::string>(), "airway display record");
        if (w.type != DBR_INTERSECTION && w.type != DBR_VOR && w.type != DBR_NDB) fail("airway display record " + w.item + ": not an intersection, VOR or NDB");
        Block& r = c.blocks.emplace_back();
        header(r.bytes, w);
        // The display record repeats the waypoint's header, so it falls into the same cell, and
        // leads to the full record by its key.
        r.fix(&w.record.key);
        finishHeader(r.bytes, DBR_AIRWAY_DISPLAY, "airway display record " + w.item);
        c.runRecords.push_back(&r);
        c.runPositions.push_back({&r, {w.lat24, w.lon24}});
    }

    // Airspaces and their cell records (type 7).
    std::vector<Block*> airspaceRecords;
    // For each cell, the numbers of the airspaces whose bounding box touches it. As airspaces are
    // handled in order, each list is ascending.
    std::map<std::pair<int, int>, std::vector<uint16_t>> airspaceCells;
    for (const json* j : airspaces) {
        const std::string name = str(*j, "name", "airspace");
        const std::string item = "airspace " + name;
        const uint32_t cls = checkedInt(num(*j, "class", item), 14, item, "class");
        auto limit = [&](const char* key, uint32_t& value, uint32_t& kind) {
            const json& l = (*j)[key];
            static const std::map<std::string, uint32_t> kKinds = {{"agl", DBL_AGL}, {"msl", DBL_MSL}, {"unl", DBL_UNL}, {"sfc", DBL_SFC},
                                                                   {"fl", DBL_FL},   {"unk", DBL_UNK}, {"ntm", DBL_NTM}};
            auto k = kKinds.find(str(l, "kind", item));
            if (k == kKinds.end()) fail(item + ": limit kind unknown");
            kind = k->second;
            value = checkedInt(numOr(l, "value", 0), kDbAirspaceMaxLimit, item, "limit (hundreds of feet)");
        };
        uint32_t ceiling, ceilingKind, floor, floorKind;
        limit("ceiling", ceiling, ceilingKind);
        limit("floor", floor, floorKind);
        const std::vector<uint8_t> nm = compressed(c, name, kDbAirspaceMaxName, item, "name");
        // The record stores the name's length less one, so a length of 0 would wrap and fill the
        // bits above it.
        if (nm.empty()) fail(item + ": empty name");
        std::vector<std::pair<double, double>> pts;
        std::vector<uint8_t> shape;
        uint32_t vertices = 0;
        double minLat, maxLat, minLon, maxLon;
        if (j->contains("circle")) {
            const json& ci = (*j)["circle"];
            const double lat = num(ci, "lat", item), lon = num(ci, "lon", item), rnm = num(ci, "radius_nm", item);
            const uint32_t radius = checkedInt(rnm * 10, kDbAirspaceMaxRadius, item, "radius (tenths of NM)");
            // The 12-bit radius is split over the spare bytes of the two coordinates: 50.0 NM is
            // 500 = 0x1F4, with 0xF4 beside the latitude and 1 beside the longitude. A vertex
            // count of 0 tells a circle from a polygon.
            put32(shape, (radius & 0xFF) | (static_cast<uint32_t>(to24(lat, item, true)) << 8));
            put32(shape, (static_cast<uint32_t>(to24(lon, item, false)) & 0xFFFFFF) | (((radius >> 8) & 0xF) << 24));
            // A minute of latitude is taken as one nautical mile; degrees of longitude shrink with
            // the cosine, so the box gets wider towards the poles. The floor of 0.01 keeps the
            // division finite there.
            const double dLat = rnm / 60.0, dLon = rnm / 60.0 / std::max(0.01, std::cos(lat * M_PI / 180));
            minLat = lat - dLat, maxLat = lat + dLat, minLon = lon - dLon, maxLon = lon + dLon;
        } else {
            const json& poly = (*j)["polygon"];
            if (!poly.is_array() || poly.size() < 3) fail(item + ": needs a circle or a polygon of at least 3 points");
            if (poly.size() > kDbAirspaceMaxVertices) fail(item + ": more than 4095 vertices");
            vertices = static_cast<uint32_t>(poly.size());
            minLat = maxLat = poly[0][0].get<double>();
            minLon = maxLon = poly[0][1].get<double>();
            for (const json& p : poly) {
                const double lat = p[0].get<double>(), lon = p[1].get<double>();
                put24(shape, static_cast<uint32_t>(to24(lat, item, true)));
                put24(shape, static_cast<uint32_t>(to24(lon, item, false)));
                minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat), minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
            }
        }
        Block& r = c.blocks.emplace_back();
        // The word is full: vertices in 12 bits, class in 4, name length less one in 6 and the
        // ceiling in the top 10. The limits checked above are those widths.
        put32(r.bytes, vertices | (cls << 12) | ((static_cast<uint32_t>(nm.size()) - 1) << 16) | (ceiling << 22));
        put16(r.bytes, floor | (ceilingKind << 10) | (floorKind << 13));
        // A circle near a pole can reach past 90 degrees, which to24 would refuse; the box is cut
        // at the pole, here and in the cell loop.
        put24(r.bytes, static_cast<uint32_t>(to24(std::max(-90.0, minLat), item, true)));
        put24(r.bytes, static_cast<uint32_t>(to24(minLon, item, false)));
        put24(r.bytes, static_cast<uint32_t>(to24(std::min(90.0, maxLat), item, true)));
        put24(r.bytes, static_cast<uint32_t>(to24(maxLon, item, false)));
        r.bytes.insert(r.bytes.end(), nm.begin(), nm.end());
        r.bytes.insert(r.bytes.end(), shape.begin(), shape.end());
        // The number is the airspace's place in airspaceRecords. The airspace section is written
        // in the same order, so a number in a cell record leads to the right key.
        const uint16_t number = static_cast<uint16_t>(airspaceRecords.size());
        if (airspaceRecords.size() >= 0xFFFF) fail("more than 65535 airspaces");
        airspaceRecords.push_back(&r);
        // Cells are chosen by the box, not by the exact shape, so a cell may list an airspace that
        // only comes near it.
        for (int la = cellOf(to24(std::max(-90.0, minLat), item, true)); la <= cellOf(to24(std::min(90.0, maxLat), item, true)); ++la)
            for (int lo = cellOf(to24(minLon, item, false)); lo <= cellOf(to24(maxLon, item, false)); ++lo) airspaceCells[{la, lo}].push_back(number);
    }
    for (auto& [cell, numbers] : airspaceCells) {
        Block& r = c.blocks.emplace_back();
        Waypoint pos;
        // The middle of the cell, which falls back into the same cell when the layout sorts by
        // position. Latitude cell 34 gives 34 * 65536 + 32768 = 2260992 units, about 48.5 degrees
        // north.
        pos.lat24 = (cell.first << 16) + 0x8000;
        pos.lon24 = (cell.second << 16) + 0x8000;
        pos.mask = static_cast<uint16_t>(numOr(db, "enabled_mask", 1));
        header(r.bytes, pos);
        for (uint16_t n : numbers) put16(r.bytes, n);
        // Also limits a cell: with a 10-byte header and 2047 bytes in all, 1018 airspace numbers
        // fit.
        finishHeader(r.bytes, DBR_AIRSPACE_CELL, "airspace cell record");
        c.runRecords.push_back(&r);
        c.runPositions.push_back({&r, {pos.lat24, pos.lon24}});
    }

    // ---- layout ------------------------------------------------------------------------------------------
    std::vector<uint8_t> img(kDbSectionSize, 0);   // the root, written last
    std::vector<Fixup> fixups;
    // A block's key is its offset in the image, final from this moment. Its references are only
    // collected here, because their targets may be placed later.
    auto place = [&](Block& b) {
        b.key = static_cast<uint32_t>(img.size());
        for (const Fixup& f : b.fixups) fixups.push_back({b.key + f.at, f.target, f.shifted, f.lowBit});
        img.insert(img.end(), b.bytes.begin(), b.bytes.end());
    };

    struct RunItem { int latCell, lonCell; uint16_t type; std::string ident; Block* block; };
    std::vector<RunItem> run;
    for (Waypoint& w : c.waypoints) run.push_back({cellOf(w.lat24), cellOf(w.lon24), w.type, w.ident, &w.record});
    // These records keep no type of their own; it is read back from the header that finishHeader
    // wrote.
    for (auto& [b, p] : c.runPositions) run.push_back({cellOf(p.first), cellOf(p.second), static_cast<uint16_t>(readLe16(b->bytes.data() + kDbHeaderTypeLenOff) >> kDbHeaderTypeShift), "", b});
    // Brings all records of a cell together and orders them by type, then identifier, inside it.
    // The loop below detects the start and end of a run only by comparing neighbours, so it
    // depends on this order.
    std::stable_sort(run.begin(), run.end(), [](const RunItem& a, const RunItem& b) {
        if (a.latCell != b.latCell) return a.latCell < b.latCell;
        if (a.lonCell != b.lonCell) return a.lonCell < b.lonCell;
        if (a.type != b.type) return a.type < b.type;
        return a.ident < b.ident;
    });
    std::vector<uint8_t> cellIndex;
    for (size_t i = 0; i < run.size(); ++i) {
        const bool first = i == 0 || run[i].latCell != run[i - 1].latCell || run[i].lonCell != run[i - 1].lonCell;
        if (first) {
            // One byte each: the low eight bits of the cell number, so cell -1 is stored as 255.
            // The entries themselves follow the signed order of the sort.
            put8(cellIndex, static_cast<uint32_t>(run[i].latCell));
            put8(cellIndex, static_cast<uint32_t>(run[i].lonCell));
            put32(cellIndex, static_cast<uint32_t>(img.size()));
        }
        place(*run[i].block);
        const bool last = i + 1 == run.size() || run[i + 1].latCell != run[i].latCell || run[i + 1].lonCell != run[i].lonCell;
        if (last) {
            // A bare header with type 0 and its own length. A reader that steps by record length
            // meets it after the last record of the cell and stops there instead of running into
            // the next cell.
            std::vector<uint8_t> end(kDbHeaderSize, 0);
            writeLe16(end.data() + kDbHeaderTypeLenOff, static_cast<uint16_t>(kDbHeaderSize));   // type 0
            img.insert(img.end(), end.begin(), end.end());
        }
        // Tested after each record, so the message can name the one that crossed the limit.
        if (img.size() >= kDbRunKeyLimit)
            fail((run[i].ident.empty() ? std::string("a record") : itemName(run[i].type) + " " + run[i].ident) +
                 ": lies beyond the 16 MiB of keys that the nearest search walks");
    }

    // Airway entries stand for array key + 4 i: resolve them once the arrays are placed.
    for (Block& b : c.blocks) {
        // Places what the cell runs have not. Blocks with a key are the run records that live in
        // the same deque, and empty ones are the airway aliases, which take no space.
        if (b.key != 0 || b.bytes.empty()) continue;
        place(b);
    }
    // A loop of its own after all blocks are placed, since an alias needs the final key of its
    // array: entry 2 of an array at 5000 gets 5008.
    for (Block& b : c.blocks)
        if (b.bytes.empty() && b.fixups.size() == 1) b.key = *b.fixups[0].target + static_cast<uint32_t>(b.fixups[0].at);

    // Appends the content and notes kind, key and length. The entries are kept aside and written
    // together at the end of the image.
    auto section = [&](std::vector<std::array<uint32_t, 3>>& table, uint8_t kind, const std::vector<uint8_t>& content) {
        table.push_back({kind, static_cast<uint32_t>(img.size()), static_cast<uint32_t>(content.size())});
        img.insert(img.end(), content.begin(), content.end());
    };
    std::vector<std::array<uint32_t, 3>> table;

    // The texts go into the image first, each ended by a zero, and the section holds only their
    // keys. Text number n of the sources' numbering is entry n - 1 of that list.
    auto textTable = [&](uint8_t kind, const std::vector<std::string>& list) {
        std::vector<uint32_t> keys;
        for (const std::string& t : list) {
            keys.push_back(static_cast<uint32_t>(img.size()));
            std::vector<uint8_t> e = c.pairs.encode(t);
            img.insert(img.end(), e.begin(), e.end());
            img.push_back(0);
        }
        std::vector<uint8_t> content;
        for (uint32_t k : keys) put32(content, k);
        section(table, kind, content);
    };
    textTable(DBS_FREQ_REMARKS, c.remarkList);
    textTable(DBS_COMM_NAMES, c.commNameList);
    textTable(DBS_COMM_PLACES, c.commPlaceList);

    std::vector<uint8_t> pairs;
    // All 195 pairs are written, fillers included, because a reader finds a pair by its position.
    for (const std::string& p : c.pairs.pairs) putText(pairs, p, 2);
    section(table, DBS_TEXT_PAIRS, pairs);
    std::vector<uint8_t> codes;
    for (const std::string& code : c.regionCodeList) putText(codes, code, kDbRegionCodeSize);
    section(table, DBS_REGION_CODES, codes);

    std::vector<uint8_t> mask;
    put16(mask, static_cast<uint32_t>(numOr(db, "enabled_mask", 1)));
    section(table, DBS_REGION_MASK, mask);
    std::vector<uint8_t> names(kDbRegionNamesSize, 0);
    if (db.contains("region_names")) {
        const json& rn = db["region_names"];
        if (rn.size() > kDbRegionNameCount) fail("more than 16 region names");
        for (size_t i = 0; i < rn.size(); ++i) {
            const std::string n = str(rn[i], "name", "region name");
            if (n.size() > kDbRegionNameTextSize) fail("region name \"" + n + "\" is longer than 24 characters");
            writeLe16(&names[i * kDbRegionNameSize], static_cast<uint16_t>(num(rn[i], "bit", "region name " + n)));
            // The block was filled with zeros, so a shorter name is followed by zeros. The length
            // check above keeps a name from running into the next entry.
            std::memcpy(&names[i * kDbRegionNameSize + 2], n.data(), n.size());
        }
    }
    section(table, DBS_REGION_NAMES, names);
    section(table, DBS_FORMAT_VERSION, {1, 0, 0});
    std::vector<uint8_t> cycle;
    const json cy = db.contains("cycle") ? db["cycle"] : json::object();
    put32(cycle, static_cast<uint32_t>(numOr(cy, "number", 0)));
    put16(cycle, static_cast<uint32_t>(numOr(cy, "year", 0)));
    put8(cycle, static_cast<uint32_t>(numOr(cy, "revision", 0)));
    section(table, DBS_CYCLE, cycle);
    std::vector<uint8_t> counts;
    // Counts the records of the cell runs; the type-0 records that end the runs are not among
    // them.
    put32(counts, static_cast<uint32_t>(run.size()));
    section(table, DBS_RECORD_COUNT, counts);

    if (!model.empty()) section(table, DBS_MAGVAR_MODEL, model);

    // Grid altitude rows, contiguous and sorted; the last row holds 30 values.
    struct Row { int lat, band, first; std::vector<uint8_t> values; };
    std::vector<Row> rows;
    for (const json* g : grid) {
        const double latValue = num(*g, "lat", "grid row"), lonValue = num(*g, "lon_from", "grid row");
        const int lat = static_cast<int>(std::floor(latValue));
        int lon = static_cast<int>(std::floor(lonValue));
        const std::string item = "grid row " + std::to_string(lat) + "/" + std::to_string(lon);
        // The comparison with the original number finds any fraction that floor has cut off.
        if (lat != latValue || lon != lonValue) fail(item + ": latitude and longitude must be whole degrees");
        if (lat < -90 || lat > 89 || lon < -180 || lon > 179) fail(item + ": outside the earth");
        const json& values = (*g)["values"];
        if (!values.is_array()) fail(item + ": values must be a list");
        // Floor of a real division, since integer division would put -1 into band 0. Longitude
        // -122 lies in band -5 at place -122 + 150 = 28 of 30.
        const int firstBand = static_cast<int>(std::floor(lon / 30.0));
        if (values.empty()) rows.push_back({lat, firstBand, lon - firstBand * 30, {}});   // a row without values
        bool entryStart = true;   // each entry starts rows of its own (a second one in a band is refused below)
        for (const json& v : values) {
            if (lon > 179) fail(item + ": runs past 180 degrees east");
            const int band = static_cast<int>(std::floor(lon / 30.0));
            // The first part must be tested first: for the first value of all, `rows` is empty and
            // has no back(). After that a new row starts whenever the longitude enters the next
            // band, so a list from -122 on puts two values into band -5 and goes on in band -4.
            if (std::exchange(entryStart, false) || rows.back().lat != lat || rows.back().band != band)
                rows.push_back({lat, band, lon - band * 30, {}});
            rows.back().values.push_back(static_cast<uint8_t>(checkedInt(v.get<double>() / 100.0, 255, item, "grid altitude (hundreds of feet)")));
            ++lon;
        }
    }
    // Also makes the test below work, which compares only neighbours to find two rows for one
    // degree and band.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.lat != b.lat ? a.lat < b.lat : a.band < b.band; });
    // A reader finds one row per latitude degree and band: a second one could never be read.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].lat == rows[i - 1].lat && rows[i].band == rows[i - 1].band)
            fail("grid row " + std::to_string(rows[i].lat) + "/" + std::to_string(rows[i].band * 30) +
                 ": a second row for the same latitude degree and 30-degree band");
    std::vector<uint8_t> rowKeys;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& r = rows[i];
        const bool last = i + 1 == rows.size();
        if (last) r.values.resize(kDbGridLastRowSize - kDbGridRowHeader, 0);
        put32(rowKeys, static_cast<uint32_t>(img.size()));
        img.push_back(static_cast<uint8_t>(static_cast<int8_t>(r.lat)));
        // The band is kept in four bits, so negative ones appear as their two's complement: -5
        // becomes 11.
        img.push_back(static_cast<uint8_t>((r.band & 0x0F) | (last ? kDbGridLastRow : 0)));
        // The place of the first value within its band, 0 to 29, stored from bit 3 up: 28 becomes
        // 224.
        img.push_back(static_cast<uint8_t>(r.first << 3));
        img.insert(img.end(), r.values.begin(), r.values.end());
    }
    section(table, DBS_GRID_ALT, rowKeys);
    section(table, DBS_CELL_INDEX, cellIndex);

    // Identifier indexes, sorted with the unit's own comparison.
    struct Entry { std::string key; uint32_t record; };
    auto index = [&](std::vector<Entry> e, size_t width) {
        std::stable_sort(e.begin(), e.end(), [&](const Entry& a, const Entry& b) {
            // A reader that searches with this comparison finds an entry only if the list was
            // sorted with the same one; a plain string comparison could order some keys
            // differently.
            const int r = DbIdentCompare(a.key.c_str(), b.key.c_str(), width);
            // Equal identifiers or names are ordered by key, so the result is the same on every
            // run.
            return r != 0 ? r < 0 : a.record < b.record;
        });
        // Start and length in bytes, taken before the entries are written. An index is no section
        // of its own; the region list further down points to it.
        std::pair<uint32_t, uint32_t> at{static_cast<uint32_t>(img.size()), static_cast<uint32_t>(4 * e.size())};
        for (const Entry& x : e) put32(img, x.record);
        return at;
    };
    auto nameOf = [&](const Waypoint& w) {
        std::string n = str(*w.src, "name", w.item, false);
        const size_t m = n.find("{CITY}");
        // Here the city is spelled out, unlike in the stored record, so the airport is sorted
        // under the name a user sees.
        if (m != std::string::npos) n.replace(m, 6, str(*w.src, "city", w.item, false));
        return upperPad(n, 16);
    };
    // Field 0 takes the identifier, 1 the name and 2 the city. The record keys are copied as
    // values, so this may run only after the layout has given them out.
    auto collect = [&](std::initializer_list<uint16_t> types, int field) {
        std::vector<Entry> e;
        for (const Waypoint& w : c.waypoints)
            if (std::find(types.begin(), types.end(), w.type) != types.end())
                e.push_back({field == 0 ? upperPad(w.ident, 6) : field == 1 ? nameOf(w) : upperPad(str(*w.src, "city", w.item, false), 16), w.record.key});
        return e;
    };
    struct RegionOut { std::string name; std::vector<uint8_t> types; std::vector<std::pair<uint32_t, uint32_t>> idx; };
    std::vector<RegionOut> regions;
    regions.push_back({"intsWAYPOINT", {DBR_TERMINAL_INTERSECTION, DBR_INTERSECTION}, {index(collect({DBR_INTERSECTION, DBR_TERMINAL_INTERSECTION}, 0), 6)}});
    regions.push_back({"aprtAIRPORT", {DBR_AIRPORT},
                       {index(collect({DBR_AIRPORT}, 0), 6), index(collect({DBR_AIRPORT}, 1), 16), index(collect({DBR_AIRPORT}, 2), 16)}});
    regions.push_back({"vorsVOR", {DBR_VOR}, {index(collect({DBR_VOR}, 0), 6), index(collect({DBR_VOR}, 1), 16)}});
    regions.push_back({"ndbsNDB", {DBR_NDB}, {index(collect({DBR_NDB}, 0), 6), index(collect({DBR_NDB}, 1), 16)}});
    // Holds the five types listed here, by identifier only; stations are in no index and are
    // reached through the references to them.
    regions.push_back({"alltALL", {DBR_ALL_TYPES},
                       {index(collect({DBR_INTERSECTION, DBR_TERMINAL_INTERSECTION, DBR_AIRPORT, DBR_VOR, DBR_NDB}, 0), 6)}});
    std::vector<uint8_t> list;
    for (const RegionOut& r : regions) {
        put8(list, 0);
        putText(list, r.name, kDbRegionListNameSize, '\0');
        put8(list, static_cast<uint32_t>(r.types.size()));
        list.insert(list.end(), r.types.begin(), r.types.end());
        put8(list, static_cast<uint32_t>(r.idx.size()));
        for (auto& [key, length] : r.idx) {
            // The length comes before the key here, the other way round than in the section table.
            put32(list, length);
            put32(list, key);
        }
    }
    section(table, DBS_REGIONS, list);

    std::vector<uint8_t> airspaceTable;
    for (Block* b : airspaceRecords) put32(airspaceTable, b->key);
    section(table, DBS_AIRSPACES, airspaceTable);

    // Resolve every key.
    for (const Fixup& f : fixups) {
        // The shifted form loses the top bit of the key, so such a target must lie in the lower
        // half of the key space.
        if (f.shifted && *f.target > 0x7FFFFFFFu) fail("a runway-transition chain lies beyond 2^31 bytes");
        // Every block and alias has its key by now. The stored word is replaced as a whole, which
        // is why the low bit was carried along in the fixup.
        writeLe32(&img[f.at], f.shifted ? (*f.target << 1) | f.lowBit : *f.target);
    }

    // The section table, the CRC record last: the sum covers the image up to its kind byte.
    const uint32_t tableKey = static_cast<uint32_t>(img.size());
    // Nine bytes per section: kind, key and length. The root written below has the same shape and
    // points to this table.
    for (const auto& t : table) {
        put8(img, t[0]);
        put32(img, t[1]);
        put32(img, t[2]);
    }
    // Remembered because the sum has to be written into this record after everything before it is
    // final.
    const uint32_t crcAt = static_cast<uint32_t>(img.size());
    put8(img, DBS_CRC);
    put32(img, 0);
    put32(img, 0);
    const uint32_t tableLength = static_cast<uint32_t>(img.size()) - tableKey;
    if (tableLength >= kDbSectionTableLimit) fail("section table of 65,536 bytes or more");
    if (img.size() >= kDbMaxImageSize) fail("image larger than the key space");
    // The root has to be filled in before the sum is taken, since the sum starts at byte 0.
    img[0] = DBS_ROOT;
    writeLe32(&img[kDbSectionKeyOff], tableKey);
    writeLe32(&img[kDbSectionLengthOff], tableLength);
    // The sum covers crcAt + 1 bytes, the kind byte being the last of them, and is stored where
    // other entries keep their key. It thus lies outside its own range. Any change to the image
    // after this line would make it wrong.
    writeLe32(&img[crcAt + kDbSectionKeyOff], Crc32Update(0, img.data(), crcAt + 1));

    NavdbImage out;
    out.bytes = std::move(img);
    out.warnings = std::move(c.warnings);
    std::map<uint16_t, int> perType;
    // Counted from the sorted run, so the notes cover the records in the cells and not the blocks
    // behind them.
    for (const RunItem& r : run) ++perType[r.type];
    if (!checkProcedures) out.notes.push_back("procedure geometry not checked (the source says \"check_procedures\": false)");
    for (auto& [t, n] : perType) out.notes.push_back("type " + std::to_string(t) + ": " + std::to_string(n) + " records");
    out.notes.push_back("airspaces: " + std::to_string(airspaceRecords.size()) + ", airways: " + std::to_string(airwayArrays.size()) +
                        ", pair codes used: " + std::to_string(c.pairs.code.size()));
    return out;
}

std::vector<uint8_t> navdbDatHeader(const NavdbDate& start, const NavdbDate& end)
{
    std::vector<uint8_t> b(kDbDatBytes, 0);
    auto date = [&](size_t at, const NavdbDate& d) {
        // Each date takes four bytes: the year in two, the low byte first, then month and day.
        writeLe16(&b[at], static_cast<uint16_t>(d.year));
        b[at + 2] = static_cast<uint8_t>(d.month);
        b[at + 3] = static_cast<uint8_t>(d.day);
    };
    date(kDbDatFirstStartOff, start);
    date(kDbDatFirstEndOff, end);
    // The second cycle is not left at zero: its year holds the marker for "no second cycle", and
    // month and day are 1.
    date(kDbDatSecondStartOff, {kDbDatNoSecondCycle, 1, 1});
    date(kDbDatSecondEndOff, {kDbDatNoSecondCycle, 1, 1});
    return b;
}
