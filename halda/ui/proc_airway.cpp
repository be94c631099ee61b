// Airway and exit lists (see proc_airway.h). State: the airway list, the exit list and the soft-key
// paging, under the flight-plan manager's module lock held by the caller.
#include "proc_airway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AIRSPACE.h"
#include "bounded_text.h"
#include "db_format.h"
#include "dbutil.h"
#include "fp.h"
#include "le_bytes.h"
#include "menu.h"
#include "numutil.h"
#include "userwp_text.h"

namespace {

// Airways are picked in two stages that share these lists: LoadAirwayList fills g_airways from one
// waypoint's tail, and LoadAirwayExits turns an index into that sorted list into g_exits. Indexes
// handed to the other functions are valid until the list behind them is rebuilt. AirwayFindSegment
// works from the database alone and neither reads nor changes the lists.
AirwayPickEntry g_airways[kAirwayPickCapacity];
uint16_t g_airwayCount = 0;
AirwayExitEntry g_exits[kAirwayExitCapacity];
uint16_t g_exitCount = 0;
uint8_t g_softkeyPage = 0;
// Set when the last drawn soft-key page had nothing after it, so the next call of AirwaySoftkeys
// starts again at page 0.
bool g_softkeysEndedMain = false;

constexpr uint32_t kChainStep = 4;   // consecutive points of an airway are 4 bytes apart


// The point record at a chain position.
DbAirwayPoint pointAt(uint32_t position) { return DbAirwayReadPoint(DbAirwayEntryPoint(position)); }

// The references of a waypoint's airway tail, at most 50; false without a usable tail.
struct Tail {
    // Byte 0 holds the reference count and the 32-bit little-endian references follow from byte 1,
    // so reference(2) reads bytes 9 to 12. reference() does no range check; i must stay below
    // count.
    uint8_t bytes[kDbMaxTailLength];
    uint32_t count = 0;
    uint32_t reference(uint32_t i) const { return readLe32(bytes + 1 + 4 * i); }
};
bool readTail(DbKey key, Tail& tail)
{
    Semicircle lat = 0, lon = 0;
    if (key == 0 || !DbAirwayReadTail(key, tail.bytes, &lat, &lon)) return false;
    // The count comes from the record itself; the clamp keeps loops over the tail to
    // kDbMaxAirwayRefs references whatever that byte says.
    tail.count = std::min<uint32_t>(tail.bytes[0], kDbMaxAirwayRefs);
    return true;
}

int comparePick(const void* a, const void* b)
{
    return std::strncmp(static_cast<const AirwayPickEntry*>(a)->name, static_cast<const AirwayPickEntry*>(b)->name,
                        sizeof AirwayPickEntry::name);
}
int compareExit(const void* a, const void* b)
{
    return std::strncmp(static_cast<const AirwayExitEntry*>(a)->ident, static_cast<const AirwayExitEntry*>(b)->ident,
                        sizeof AirwayExitEntry::ident);
}

// The chain position of the first of the waypoint's airways named `name`; 0 when none.
uint32_t findOnAirway(DbKey key, const char name[kDbAwyNameSize])
{
    Tail tail;
    if (!readTail(key, tail)) return 0;
    for (uint32_t i = 0; i < tail.count; ++i) {
        const uint32_t position = tail.reference(i);
        const DbAirwayPoint p = pointAt(position);
        if (p.ok && std::memcmp(p.name, name, kDbAwyNameSize) == 0) return position;
    }
    return 0;
}

TextStyle rowStyle(int32_t flags) { return TextStyle{8, 7, flags, 0, 0}; }

// A name as shown on the screen: the database pads airway names with blanks, which would push a
// right-aligned or centred name off its place.
void copyShown(char* out, size_t size, const char* name)
{
    copyBoundedText(out, size, name);
    for (size_t n = std::strlen(out); n > 0 && out[n - 1] == ' '; --n) out[n - 1] = '\0';
}

}  // namespace

// Tells whether a flight can leave the waypoint along the airway. Direction 1 permits travel
// towards higher positions, 2 towards lower ones. The first point has nothing below it, so 2
// leaves no way out; at the last point the way back is the segment from the preceding point, so
// that point's direction decides.
int32_t AirwayUsable(uint32_t position)
{
    const DbAirwayPoint p = pointAt(position);
    if (p.kind == DBP_FIRST && p.direction == 2) return 0;
    // The position test comes before the subtraction, which would otherwise wrap below zero.
    if (p.kind == DBP_LAST && position >= kChainStep && pointAt(position - kChainStep).direction == 1) return 0;
    return 1;
}

// Keeps the usable airways of the waypoint and sorts them by name. Each entry carries its chain
// position through the sort, which is how LoadAirwayExits finds the airway again from a list
// index.
uint16_t LoadAirwayList(DbKey key)
{
    Tail tail;
    if (!readTail(key, tail)) return 0;
    uint16_t n = 0;
    for (uint32_t i = 0; i < tail.count && n < kAirwayPickCapacity; ++i) {
        const uint32_t position = tail.reference(i);
        const DbAirwayPoint p = pointAt(position);
        if (!AirwayUsable(position)) continue;
        AirwayPickEntry& e = g_airways[n++];
        e.position = position;
        copyBoundedText(e.name, sizeof e.name, p.name, kDbAwyNameSize);
    }
    g_airwayCount = n;
    BubbleSort(g_airways, n, sizeof(AirwayPickEntry), comparePick);
    return n;
}

// Applies the same test as LoadAirwayList but stops at the first hit and leaves the shared list
// alone, so it can be asked about a waypoint while another one's list is in use.
int32_t HasUsableAirway(const DbKey* key)
{
    Tail tail;
    if (!key || !readTail(*key, tail)) return 0;
    for (uint32_t i = 0; i < tail.count; ++i)
        if (AirwayUsable(tail.reference(i))) return 1;
    return 0;
}

// Collects the points reachable from the chosen entry by rewinding to the start of the chain and
// then walking forward once. For an entry at 108 on a chain from 100 to 116, direction 0 gives
// 100, 104, 112 and 116, direction 1 gives 112 and 116, and direction 2 gives 100 and 104. The
// entry itself is never an exit.
uint16_t LoadAirwayExits(uint16_t index)
{
    g_exitCount = 0;
    if (index >= g_airwayCount) return 0;
    const uint32_t e = g_airways[index].position;
    const DbAirwayPoint entry = pointAt(e);
    if (!entry.ok) return 0;
    const uint8_t d = entry.direction;

    // Back to the airway's first point (or as far as the image and the chain bound allow).
    uint32_t start = e;
    // The step limit ends the walk even if no first-point mark turns up; an unreadable predecessor
    // makes the current point the start.
    for (uint32_t steps = 0; steps < kAirwayMaxChain && start >= kChainStep; ++steps) {
        const DbAirwayPoint p = pointAt(start);
        if (!p.ok || p.kind == DBP_FIRST) break;
        if (!pointAt(start - kChainStep).ok) break;
        start -= kChainStep;
    }
    // Forward to its last point inclusive.
    uint32_t position = start;
    for (uint32_t steps = 0; steps < kAirwayMaxChain && g_exitCount < kAirwayExitCapacity; ++steps) {
        const DbAirwayPoint p = pointAt(position);
        if (!p.ok) break;
        const bool allowed = position != e && (d == 0 || (d == 1 && position > e) || (d == 2 && position < e));
        if (allowed) {
            AirwayExitEntry& x = g_exits[g_exitCount++];
            x.position = position;
            x.waypoint = p.waypoint;
            DbKey k = p.waypoint;
            char ident[7] = {};
            if (k != 0) DbRecordIdentOnly(&k, ident);
            copyBoundedText(x.ident, sizeof x.ident, ident, 6);
        }
        // The second test stops before the addition could wrap round to the beginning of the
        // address range.
        if (p.kind == DBP_LAST || position > UINT32_MAX - kChainStep) break;
        position += kChainStep;
    }
    // Sorting by identifier loses the order along the airway; the stored position still tells
    // where each exit lies.
    BubbleSort(g_exits, g_exitCount, sizeof(AirwayExitEntry), compareExit);
    return g_exitCount;
}

void GetAirwaySelection(uint16_t airway, uint16_t exit, uint32_t* entryPosition, uint32_t* exitPosition)
{
    if (entryPosition) *entryPosition = airway < g_airwayCount ? g_airways[airway].position : 0;
    if (exitPosition) *exitPosition = exit < g_exitCount ? g_exits[exit].position : 0;
}

// A key of 0 skips the database and gives a reference with type 0, an empty identifier and zero
// coordinates.
WaypointRef MakeWptItem(DbKey key)
{
    WaypointRef ref{};
    ref.key = key;
    char ident[7] = {};
    Semicircle lat = 0, lon = 0;
    if (key != 0) ref.type = static_cast<int16_t>(DbRecordIdent(&key, ident, &lat, &lon));
    copyBoundedText(ref.ident, sizeof ref.ident, ident, 6);
    ref.lat = lat;
    ref.lon = lon;
    return ref;
}

WaypointRef AirwayExitRef(uint16_t exit)
{
    DbKey key = 0;
    {
            if (exit < g_exitCount) key = g_exits[exit].waypoint;
    }
    return key != 0 ? MakeWptItem(key) : WaypointRef{};
}

// Checks that a named airway can be flown from entry to exit and returns both chain positions. The
// outputs are written only on success, and either may be null.
int32_t AirwayFindSegment(DbKey entry, DbKey exit, const char name[5], uint32_t* entryPosition, uint32_t* exitPosition)
{
    if (entry == 0 || exit == 0 || !name) return 0;
    const uint32_t from = findOnAirway(entry, name);
    const uint32_t to = findOnAirway(exit, name);
    // An exit that is not on the airway ends the search (a walk towards position 0 would not).
    if (from == 0 || to == 0) return 0;
    const uint32_t span = from < to ? to - from : from - to;
    // Both positions must lie on the same 4-byte grid and within the chain limit, or stepping from
    // one would miss the other or run too long.
    if (span % kChainStep != 0 || span / kChainStep >= kAirwayMaxChain) return 0;
    // Flying towards higher positions rules out points of direction 2, flying towards lower ones
    // points of direction 1.
    const uint8_t forbidden = from < to ? 2 : 1;
    // Both ends are included: from 100 to 112 the span is 12, and the points at 100, 104, 108 and
    // 112 are read.
    for (uint32_t i = 0; i <= span / kChainStep; ++i) {
        const uint32_t position = from < to ? from + i * kChainStep : from - i * kChainStep;
        const DbAirwayPoint p = pointAt(position);
        if (!p.ok || p.direction == forbidden) return 0;
    }
    if (entryPosition) *entryPosition = from;
    if (exitPosition) *exitPosition = to;
    return 1;
}

// Mode 1 boxes the airway, mode 2 the whole exit and mode 3 just the exit's first character, as a
// text cursor. An index past its list leaves that field blank.
void DrawAirwayRow(uint16_t airway, uint16_t exit, int32_t mode, DisplayContext* dc)
{
    if (!dc) return;
    char name[sizeof AirwayPickEntry::name] = {};
    char ident[sizeof AirwayExitEntry::ident] = {};
    if (airway < g_airwayCount) copyShown(name, sizeof name, g_airways[airway].name);
    if (exit < g_exitCount) copyShown(ident, sizeof ident, g_exits[exit].ident);
    constexpr int32_t y = 25;
    TextStyle plain = rowStyle(0);
    const int32_t lineHeight = gfxFontHeight(plain) + 3;

    TextStyle airwayStyle = rowStyle(kTextRightAlign | (mode == 1 ? kTextFilledBox : 0));
    gfxDrawText(dc, 60, y, name, airwayStyle);
    TextStyle brace = rowStyle(kTextCentreOnX);
    gfxDrawText(dc, 80, y, "{", brace);
    if (mode == 3) {
        char before[sizeof ident], at[2], rest[sizeof ident];
        SplitAtCursor(ident, 0, before, sizeof before, at, rest, sizeof rest);
        TextStyle cursor = rowStyle(kTextFilledBox);
        gfxDrawText(dc, 100, y, at, cursor);
        // The rest starts where the boxed character ends, since character widths are asked of the
        // font rather than assumed.
        gfxDrawText(dc, 100 + gfxTextWidth(at, cursor), y, rest, plain);
    } else {
        TextStyle exitStyle = rowStyle(mode == 2 ? kTextFilledBox : 0);
        gfxDrawText(dc, 100, y, ident, exitStyle);
    }
    const PenStyle pen{0, 2, 39, 0};
    gfxDrawLine(dc, 2, y + lineHeight, 160, y + lineHeight, pen);
}

// Draws the next page, or the first on restart or after the last page. With 7 airways the pages
// show 0 to 3 with "More", then 4 to 6 with "Main". Loading a new list does not reset the page, so
// the first call after it needs restart set.
void AirwaySoftkeys(int32_t restart)
{
    char labels[kMenuLabelCount][sizeof AirwayPickEntry::name] = {};
    g_softkeyPage = (restart || g_softkeysEndedMain) ? 0 : static_cast<uint8_t>(g_softkeyPage + 1);
    const uint32_t page = g_softkeyPage;
    // Exactly five airways fit on the five keys, so paging and its fifth label begin at six.
    if (g_airwayCount > 5) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t index = 4 * page + i;
            if (index < g_airwayCount) copyShown(labels[i], sizeof labels[i], g_airways[index].name);
        }
        const bool more = 4 * page + 4 < g_airwayCount;
        copyBoundedText(labels[4], sizeof labels[4], more ? "More" : "Main");
        g_softkeysEndedMain = !more;
    } else {
        for (uint32_t i = 0; i < kMenuLabelCount && i < g_airwayCount; ++i)
            copyShown(labels[i], sizeof labels[i], g_airways[i].name);
        g_softkeysEndedMain = true;
    }
    menuSetLabels(kAirwaySoftkeyColour, labels[0], labels[1], labels[2], labels[3], labels[4]);
    menuShow();
}

// Turns a key into an airway index, or kNone when the key chose nothing. Key 2 on page 1 gives
// index 6.
uint8_t AirwaySoftkeysPage(int32_t key)
{
    if (key < 0 || key >= kMenuLabelCount) return kNone;
    // The fifth key is an airway only when there are exactly five; with more it turns the page,
    // with fewer it does nothing.
    if (key == 4 && g_airwayCount != 5) {
        if (g_airwayCount > 4) AirwaySoftkeys(0);
        return kNone;
    }
    const uint32_t index = static_cast<uint32_t>(key) + 4 * g_softkeyPage;
    return index < g_airwayCount ? static_cast<uint8_t>(index) : kNone;
}

void AirwayFormatCourse(int32_t course, int32_t trueFlag, char* out, size_t outSize)
{
    if (!out || outSize == 0) return;
    // A row without a course carries -1 (0xFFFF in its 16-bit field): no course, as above 3600.
    if (course < 0 || course > 3600) {
        std::snprintf(out, outSize, "---");
        return;
    }
    // Course is in tenths of a degree and rounds to the nearest whole one: 1234 prints 123 and
    // 1235 prints 124. The blank in place of T keeps the text the same length.
    std::snprintf(out, outSize, "%03d@%c", static_cast<int>((course + 5) / 10), trueFlag ? 'T' : ' ');
}

// Distance is in hundredths of a nautical mile. With unit 2, 1000 becomes 18.52 and prints
// "18.5km", while 10000 becomes 185.2 and prints "185km", the decimal being dropped from 100
// upwards. Units other than 1 and 2 print nautical miles.
void FormatDistUnits(int32_t distance, int32_t unit, char* out, size_t outSize, int32_t withUnit)
{
    if (!out || outSize == 0) return;
    struct Unit {
        double factor;
        const char* text;
    };
    // Statute miles and kilometres per nautical mile.
    constexpr Unit kStatute{1.150779356061, "sm"};
    constexpr Unit kKilometres{1.852, "km"};
    constexpr Unit kNautical{1.0, "nm"};
    const Unit& u = unit == 1 ? kStatute : unit == 2 ? kKilometres : kNautical;
    const char* suffix = withUnit ? u.text : "";
    const double value = distance * u.factor / 100.0;
    if (value >= 100.0) std::snprintf(out, outSize, "%d%s", static_cast<int>(TruncToInt32(std::round(value))), suffix);
    else std::snprintf(out, outSize, "%3.1f%s", value, suffix);
}

uint16_t AirwayListCount()
{
    return g_airwayCount;
}

// Returns a copy, so it stays valid after the list is rebuilt; an index past the end gives an
// empty entry.
AirwayPickEntry AirwayListEntry(uint16_t index)
{
    return index < g_airwayCount ? g_airways[index] : AirwayPickEntry{};
}

uint16_t AirwayExitCount()
{
    return g_exitCount;
}

AirwayExitEntry AirwayExitEntryAt(uint16_t index)
{
    return index < g_exitCount ? g_exits[index] : AirwayExitEntry{};
}
