// The identifier search (see db_search.h).
//
// Threads: page process threads. Each search keeps its comparison state in the call; the search
// context and the user index are used under the database lock (DbStateLock).
#include "db_search.h"

#include <cstring>

#include "geo.h"

namespace {

// Finds index entries by binary search, then walks forward over the matching neighbours, since one
// identifier can belong to several records. DbFindIdent picks the region from the record type or a
// leading '#' and halves its index with DbKeyCompare, which decodes the entry's record to get the
// text to compare. DbFindIdentAt and DbSelectDuplicate hand their test to walkRun, which updates
// the search context; DbFindIdentNear does its own walk and leaves the context as it was. These
// three hold the recursive lock when they call DbFindIdent, which takes it again. WptSymbolClass
// stands apart and reads just a record's flags.
constexpr uint8_t kNoRegion = 255;

uint16_t compareLengthFor(uint8_t indexNumber) { return indexNumber == 0 ? 6 : 16; }

// An index is an array of 4-byte little-endian record keys, so entry 3 lies 12 bytes past
// indexStart. An unreadable entry comes back as key 0, because DbReadAt zero-fills its
// destination.
DbKey entryKey(const DbKeyCompareState& s, uint32_t i)
{
    uint8_t b[4];
    DbReadAt(b, s.indexStart + 4 * i, 4);
    return readLe32(b);
}

// 1 when the entry's key text matches the text over the compare length.
bool entryMatches(DbKeyCompareState& s, const char* text, uint32_t i)
{
    const DbKey record = entryKey(s, i);
    char keyText[17];
    uint16_t length = 0;
    WaypointSummary scratch{};
    DbKeyText(&record, s.indexNumber, keyText, &length, &scratch);
    return DbIdentCompare(text, keyText, s.compareLength) == 0;
}

// The search context's region and descriptor of a found slot; nullptr when the region or index
// lies outside the context.
DbIndexDesc* descriptorOf(uint8_t region, uint8_t indexNumber)
{
    if (region >= g_dbSearch.regionCount || region >= kDbMaxRegions) return nullptr;
    DbSearchRegion& r = g_dbSearch.region[region];
    if (indexNumber >= r.indexCount || indexNumber >= kDbMaxIndexes) return nullptr;
    return &r.index[indexNumber];
}

// The walk shared by DbFindIdentAt and DbSelectDuplicate: from the found entry over the run of
// matching entries; `pick` says whether a record is the one wanted (the last one picked wins).
template <typename Pick>
int32_t walkRun(const char* text, uint16_t type, uint8_t indexNumber, Pick pick)
{
    uint8_t region = kNoRegion;
    DbKey slot = 0;
    DbKeyCompareState probe{};
    // DbFindIdent lands on the first entry of the run, so walking forward from there covers the
    // whole run.
    if (!DbFindIdent(type, text, compareLengthFor(indexNumber), indexNumber, &region, &slot)) return 0;
    DbIndexDesc* d = descriptorOf(region, indexNumber);
    if (!d) return 0;
    DbKeyCompareState s{compareLengthFor(indexNumber), indexNumber, d->indexStart, d->indexLength / 4};
    // The compare length the search ended with (a shorter key text shortens it).
    probe = s;
    DbKeyCompare(&probe, text, slot);
    s.compareLength = probe.compareLength;
    g_dbSearch.currentRegion = region;
    int32_t found = 0;
    uint32_t matching = 0;
    for (uint32_t i = (slot - s.indexStart) / 4; i < s.entries; ++i) {
        if (!entryMatches(s, text, i)) break;
        ++matching;
        const DbKey record = entryKey(s, i);
        if (DbRecordType(&record) == type && pick(record)) {
            d->currentSlot = s.indexStart + 4 * i;
            g_dbSearch.currentRegion = region;
            GenUnpk(&record, &g_dbSearch.lastFound);
            found = 1;
        }
    }
    // The count takes in matching entries of other types and those that pick refused, so the flag
    // can be 1 although nothing was found.
    d->moreDuplicates = matching > 1 ? 1 : 0;
    return found;
}

}  // namespace

// Decodes the whole record through GenUnpk and takes one field of the summary. An index number
// above 2 gives an empty text with length 0.
void DbKeyText(const DbKey* key, uint8_t indexNumber, char* text, uint16_t* length, WaypointSummary* scratch)
{
    GenUnpk(key, scratch);
    const char* from = indexNumber == 0 ? scratch->ident : indexNumber == 1 ? scratch->name : indexNumber == 2 ? scratch->city : "";
    const size_t width = indexNumber == 0 ? 6 : 16;
    std::memcpy(text, from, strnlen(from, width));
    text[strnlen(from, width)] = '\0';
    *length = static_cast<uint16_t>(strnlen(text, width));
}

int DbKeyCompare(DbKeyCompareState* s, const char* text, DbKey entry)
{
    char keyText[17];
    uint16_t length = 0;
    WaypointSummary scratch{};
    DbKey record = 0;
    uint8_t b[4];
    DbReadAt(b, entry, 4);
    record = readLe32(b);
    DbKeyText(&record, s->indexNumber, keyText, &length, &scratch);
    // The shorter length stays in the state for the rest of the search: a 4-character key text
    // turns a compare length of 6 into 4, and later entries are then compared over 4 characters.
    if (length < s->compareLength) s->compareLength = length;
    const int r = DbIdentCompare(text, keyText, s->compareLength);
    // The first entry of the index has no predecessor, so equality there is final; reading 4 bytes
    // before it would leave the index.
    if (r != 0 || entry <= s->indexStart) return r;
    DbReadAt(b, entry - 4, 4);
    record = readLe32(b);
    DbKeyText(&record, s->indexNumber, keyText, &length, &scratch);
    return DbIdentCompare(text, keyText, s->compareLength) == 0 ? -1 : 0;
}

int32_t DbFindIdent(uint16_t type, const char* text, uint16_t compareLength, uint8_t indexNumber, uint8_t* region, DbKey* slot)
{
    DbLockGuard lock(DbStateLock());
    const DbSearchContext& c = g_dbSearch;
    const uint8_t regions = c.regionCount > kDbMaxRegions ? static_cast<uint8_t>(kDbMaxRegions) : c.regionCount;
    // A '#' in front sends the text to the user region whatever the type, even when an all-types
    // region exists.
    const bool user = text[0] == '#';
    uint8_t r = kNoRegion;
    if (c.allTypesPresent && !user) {
        const int last = c.regionsInUse < regions ? c.regionsInUse : regions - 1;
        for (int i = last; i >= 0; --i)
            if (c.region[i].recordType == DBR_ALL_TYPES) {
                r = static_cast<uint8_t>(i);
                break;
            }
    } else {
        const uint16_t wanted = user ? static_cast<uint16_t>(DBR_USER) : type;
        for (uint8_t i = 0; i < c.regionsInUse && i < regions; ++i)
            if (c.region[i].recordType == wanted) {
                r = i;
                break;
            }
    }
    *region = r;
    if (r == kNoRegion || indexNumber >= c.region[r].indexCount || indexNumber >= kDbMaxIndexes) return 0;
    const DbIndexDesc& d = c.region[r].index[indexNumber];
    DbKeyCompareState s{compareLength, indexNumber, d.indexStart, d.indexLength / 4};
    // Signed 64-bit bounds let an empty index start with hi at -1, which skips the loop, and let
    // hi drop below 0 when the text sorts before entry 0.
    int64_t lo = 0, hi = static_cast<int64_t>(s.entries) - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const DbKey entry = s.indexStart + static_cast<uint32_t>(4 * mid);
        const int cmp = DbKeyCompare(&s, text, entry);
        if (cmp == 0) {
            *slot = entry;
            return 1;
        }
        // cmp is also negative when the entry matches but its predecessor does too. With entries 4
        // to 6 equal in an index of 8, the search probes 3, then 5 (negative), then 4, and stops
        // there.
        if (cmp < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

// Positions must agree exactly in both coordinates; when several records do, the last one in the
// run is kept.
int32_t DbFindIdentAt(const char* text, uint16_t type, uint8_t indexNumber, Semicircle lat, Semicircle lon)
{
    DbLockGuard lock(DbStateLock());
    if (!g_dbInitialised) return 0;
    return walkRun(text, type, indexNumber, [&](DbKey record) {
        Semicircle rLat = 0, rLon = 0;
        DbRecordPosition(&record, &rLat, &rLon);
        return rLat == lat && rLon == lon;
    });
}

int32_t DbSelectDuplicate(uint8_t indexNumber, DbKey key, const WaypointSummary* summary)
{
    DbLockGuard lock(DbStateLock());
    if (!g_dbInitialised || indexNumber > 2) return 0;
    char text[17];
    DbSummaryText(indexNumber, text, sizeof text, summary);
    if (text[0] == ' ' || text[0] == '\0') return 0;
    return walkRun(text, summary->type, indexNumber, [&](DbKey record) { return record == key; });
}

// Takes the first record of the run that has the type and lies closer than kDbIdentNearNm, not the
// nearest one. *key stays unwritten on failure.
int32_t DbFindIdentNear(const char* text, uint16_t type, Semicircle lat, Semicircle lon, DbKey* key)
{
    DbLockGuard lock(DbStateLock());
    if (!g_dbInitialised) return 0;
    uint8_t region = kNoRegion;
    DbKey slot = 0;
    if (!DbFindIdent(type, text, 6, 0, &region, &slot)) return 0;
    const DbIndexDesc* d = descriptorOf(region, 0);
    if (!d) return 0;
    DbKeyCompareState s{6, 0, d->indexStart, d->indexLength / 4};
    for (uint32_t i = (slot - s.indexStart) / 4; i < s.entries; ++i) {
        if (!entryMatches(s, text, i)) break;
        const DbKey record = entryKey(s, i);
        if (DbRecordType(&record) != type) continue;
        Semicircle rLat = 0, rLon = 0;
        DbRecordPosition(&record, &rLat, &rLon);
        float nm = 0, bearing = 0;
        GeoDistBearingFlat(lat, lon, rLat, rLon, nm, bearing);
        if (nm < kDbIdentNearNm) {
            *key = record;
            return 1;
        }
    }
    return 0;
}

// A failed read of the flags leaves zeros, which gives class 11 for an intersection, 0 for a VOR
// and 4 for a station.
void WptSymbolClass(int32_t, int32_t, int16_t type, const DbKey* key, uint8_t* symbolClass)
{
    uint8_t b[4] = {};
    switch (type) {
    case 0:
    case DBR_USER: *symbolClass = 8; return;
    case DBR_INTERSECTION:
        DbReadAt(b, *key + kDbIntFlagsOff, 2);
        *symbolClass = (readLe16(b) & kDbIntFlagBit9) ? 10 : 11;
        return;
    case DBR_AIRPORT: *symbolClass = 6; return;
    case DBR_VOR: {
        DbReadAt(b, *key + kDbVorFlagsOff, 2);
        const uint16_t flags = readLe16(b);
        if (flags & kDbVorSymbolBit) *symbolClass = 1;
        else if ((flags & kDbVorDme) && (flags & kDbVorColocated)) *symbolClass = 3;
        else *symbolClass = 0;
        return;
    }
    case DBR_NDB: *symbolClass = 5; return;
    case DBR_STATION: {
        DbReadAt(b, *key + kDbStationFlagsOff, 4);
        const uint32_t flags = readLe32(b);
        if ((flags & 0x8u) && (flags & 0x2u)) *symbolClass = 255;
        else if (flags & 0x4u) *symbolClass = 2;
        else *symbolClass = 4;
        return;
    }
    default: *symbolClass = 10; return;
    }
}
