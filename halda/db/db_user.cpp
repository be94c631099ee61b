// The user-waypoint store (see db_user.h): its slots, key index and record file.
//
// Threads: the start-up sequencer (DbUserLoad) and the page process threads; every operation
// holds the database lock (DbStateLock), which also covers the user region's index length in the
// region table and the search context. The record file is written inside that lock ("WRLOCK" and
// the file-system lock nest inside it).
#include "db_user.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bsp.h"
#include "c_declar.h"
#include "db_near.h"
#include "dbmap.h"
#include "file.h"
#include "geo.h"
#include "geotext.h"

namespace {

static_assert(kDbUserAreaSize == 2 + kDbUserFileSize + kDbUserSlots * 4, "the work area holds count, slots and key index");

// The store's block when discovery has allocated none (tests, tools).
alignas(4) uint8_t g_ownArea[kDbUserAreaSize];

constexpr uint16_t kTypeLengthInUse = static_cast<uint16_t>(DBR_USER << kDbHeaderTypeShift | kDbUserRecordLength);
constexpr uint16_t kTypeLengthFree = static_cast<uint16_t>(DBR_USER_FREE << kDbHeaderTypeShift | kDbUserRecordLength);
constexpr uint16_t kFreqKeptBits = 0xF000;
constexpr uint16_t kRunwayKeptBits = 0x0003;
constexpr int32_t kLat24Limit = 0x400000;   // 90 degrees in semicircles / 256

// The store's block, registered with the readers as their RAM area.
uint8_t* area()
{
    uint8_t* a = DbUserArea();
    if (!a) a = g_ownArea;
    if (DbRamKey(a) == 0 || DbRamKey(a + kDbUserAreaSize - 1) == 0) DbSetRamArea(a, static_cast<uint32_t>(kDbUserAreaSize));
    return a;
}

uint8_t* slotBytes() { return area() + 2; }
uint8_t* indexBytes() { return area() + 2 + kDbUserFileSize; }
UserWaypoint* slot(uint32_t n) { return reinterpret_cast<UserWaypoint*>(slotBytes() + n * kDbUserRecordSize); }
DbKey slotKey(uint32_t n) { return DbRamKey(slotBytes() + n * kDbUserRecordSize); }

uint16_t count() { return readLe16(area()); }
void setCount(uint32_t n) { writeLe16(area(), static_cast<uint16_t>(n)); }
DbKey indexAt(uint32_t i) { return readLe32(indexBytes() + 4 * i); }
void setIndexAt(uint32_t i, DbKey key) { writeLe32(indexBytes() + 4 * i, key); }

bool inUse(const UserWaypoint& w)
{
    return (w.typeLength >> kDbHeaderTypeShift) == DBR_USER && (w.elevationWord & 1u) != 0;
}

// A slot as DbUserClearSlot leaves it, keeping the bits that no write changes.
UserWaypoint freeSlot(uint32_t n, const UserWaypoint& old)
{
    UserWaypoint w{};
    w.regionMask = 0;
    w.typeLength = kTypeLengthFree;
    char ident[8];
    std::snprintf(ident, sizeof ident, "{%04u", static_cast<unsigned>(n % 10000));
    std::memcpy(w.ident, ident, sizeof w.ident);
    w.elevationWord = 0;
    w.frequencyWord = static_cast<uint16_t>((old.frequencyWord & kFreqKeptBits) | kDbCommCodeBase);
    w.runwayWord = static_cast<uint16_t>(old.runwayWord & kRunwayKeptBits);
    std::memset(w.reference, ' ', sizeof w.reference);
    return w;
}

// What DbUserIndexCompare orders an index entry by, worked out once per entry: the group (in use,
// free, unreadable) above the identifier as DbIdentCompare sees it (digits moved after the
// letters, nothing after its first NUL), big-endian, so that two entries compare as two integers.
uint64_t indexSortKey(const uint8_t entry[4])
{
    const uint8_t* p = DbKeyBytes(readLe32(entry), kDbUserRecordSize);
    if (!p) return uint64_t{2} << 40;
    UserWaypoint w;
    std::memcpy(&w, p, sizeof w);
    uint64_t key = inUse(w) ? 0 : 1;
    bool ended = false;
    for (char c : w.ident) {
        ended = ended || c == '\0';
        key = key << 8 | (ended ? 0u : DbIdentOrderCode(c));
    }
    return key;
}
static_assert(sizeof UserWaypoint::ident == 5, "the sort key holds five identifier characters");

// A stable sort by DbUserIndexCompare (the order a bubble sort gives, without its 125,000
// comparisons on every change). Each entry's record is read once, not at every comparison.
void sortIndex()
{
    struct Entry {
        uint64_t key;
        uint8_t bytes[4];
    };
    uint8_t* const index = indexBytes();
    std::array<Entry, kDbUserSlots> entries;
    for (uint32_t i = 0; i < kDbUserSlots; ++i) {
        std::memcpy(entries[i].bytes, index + 4 * i, 4);
        entries[i].key = indexSortKey(entries[i].bytes);
    }
    // After a change (one entry out of place) an insertion sort, stable as well, moves that entry
    // with about one comparison per entry; a store just read from its file may be in any order.
    uint32_t descents = 0;
    for (uint32_t i = 1; i < kDbUserSlots; ++i) descents += entries[i].key < entries[i - 1].key ? 1 : 0;
    if (descents == 0) return;
    if (descents > 2) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    } else {
        for (uint32_t i = 1; i < kDbUserSlots; ++i) {
            const Entry e = entries[i];
            uint32_t j = i;
            for (; j > 0 && e.key < entries[j - 1].key; --j) entries[j] = entries[j - 1];
            entries[j] = e;
        }
    }
    for (uint32_t i = 0; i < kDbUserSlots; ++i) std::memcpy(index + 4 * i, entries[i].bytes, 4);
}

void resetIndex()
{
    for (uint32_t i = 0; i < kDbUserSlots; ++i) setIndexAt(i, slotKey(i));
}

// The user region's identifier index in the region table and the search context: count x 4
// bytes, and the region counted among those in use only while it holds a waypoint.
void updateRegion()
{
    const uint32_t length = 4u * count();
    for (uint16_t i = g_dbRegions.count; i-- > 0;) {
        if (i >= kDbMaxRegions || g_dbRegions.region[i].recordType != DBR_USER) continue;
        g_dbRegions.region[i].indexKey[0] = DbUserIndexKey();
        g_dbRegions.region[i].indexLength[0] = length;
        break;
    }
    DbSearchContext& c = g_dbSearch;
    if (c.regionCount > 0 && c.regionCount <= kDbMaxRegions && c.region[c.regionCount - 1].recordType == DBR_USER) {
        DbIndexDesc& d = c.region[c.regionCount - 1].index[0];
        d.indexStart = DbUserIndexKey();
        d.indexLength = length;
        if (d.currentSlot < d.indexStart || d.currentSlot >= d.indexStart + (length ? length : 4)) d.currentSlot = d.indexStart;
        c.regionsInUse = static_cast<uint8_t>(count() == 0 ? c.regionCount - 1 : c.regionCount);
    }
}

void save()
{
    if (FileRecordWrite(FILE_WAYPNT, 0, slotBytes()) != 0)
        G2_REPORT(REPORT_WARNING, "F0DB", "User waypoints not saved");
}

// After a change: the index re-sorted, the user region updated, the file written.
int32_t storeChanged()
{
    sortIndex();
    updateRegion();
    save();
    return DBU_DONE;
}

// Index position (0..count-1) of the waypoint in use that holds the form's identifier; -1 when
// none does.
int32_t findInUse(const char* displayedIdent)
{
    int32_t lo = 0, hi = static_cast<int32_t>(count()) - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int r = DbUserIdentCompare(displayedIdent, indexAt(static_cast<uint32_t>(mid)));
        if (r == 0) return mid;
        if (r < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

// Reads a decimal number as atoi does, over at most `n` characters; saturates instead of
// overflowing.
int32_t boundedDecimal(const char* text, size_t n)
{
    size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 100000000) v = v * 10 + (text[i] - '0');
    return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace

DbKey DbUserIndexKey() { return DbRamKey(indexBytes()); }

int32_t DbUserSlotOf(DbKey key)
{
    const DbKey base = slotKey(0);
    if (base == 0 || key < base) return -1;
    const uint32_t offset = key - base;
    if (offset % kDbUserRecordSize != 0 || offset / kDbUserRecordSize >= kDbUserSlots) return -1;
    return static_cast<int32_t>(offset / kDbUserRecordSize);
}

uint16_t DbUserCount()
{
    DbLockGuard lock(DbStateLock());
    return count();
}

void DbUserClearSlot(uint32_t n)
{
    if (n >= kDbUserSlots) return;
    DbLockGuard lock(DbStateLock());
    *slot(n) = freeSlot(n, *slot(n));
}

void DbUserReinit()
{
    DbLockGuard lock(DbStateLock());
    resetIndex();
    for (uint32_t i = 0; i < kDbUserSlots; ++i) DbUserClearSlot(i);
    setCount(0);
    save();
    consolePrint("User db is reinitialized \r\n");
}

void DbUserLoad()
{
    DbLockGuard lock(DbStateLock());
    setCount(0);
    if (FileRecordRead(FILE_WAYPNT, 0, slotBytes()) != 0) {
        DbUserReinit();
    } else {
        // The file passed its CRC check, but its records decide what the index and the searches
        // trust: a slot that is not a well-formed waypoint in use is made free, and the repaired
        // store is written back.
        bool repaired = false;
        uint32_t n = 0;
        for (uint32_t i = 0; i < kDbUserSlots; ++i) {
            UserWaypoint& w = *slot(i);
            const int32_t lat24 = readLeS24(w.lat);
            if (inUse(w) && lat24 >= -kLat24Limit && lat24 <= kLat24Limit) {
                if (w.regionMask != 0xFFFF || w.typeLength != kTypeLengthInUse) {
                    w.regionMask = 0xFFFF;
                    w.typeLength = kTypeLengthInUse;
                    repaired = true;
                }
                ++n;
                continue;
            }
            const UserWaypoint f = freeSlot(i, w);
            if (std::memcmp(&f, &w, sizeof w) != 0) {
                w = f;
                repaired = true;
            }
        }
        setCount(n);
        resetIndex();
        sortIndex();
        if (repaired) {
            G2_REPORT(REPORT_WARNING, "F0DB", "User waypoint file repaired");
            save();
        }
    }
    updateRegion();
    g_dbUserLoaded = 1;
}

int DbUserIndexCompare(const void* a, const void* b)
{
    const uint8_t* pa = DbKeyBytes(readLe32(static_cast<const uint8_t*>(a)), kDbUserRecordSize);
    const uint8_t* pb = DbKeyBytes(readLe32(static_cast<const uint8_t*>(b)), kDbUserRecordSize);
    if (!pa || !pb) return pa ? -1 : pb ? 1 : 0;
    UserWaypoint wa, wb;
    std::memcpy(&wa, pa, sizeof wa);
    std::memcpy(&wb, pb, sizeof wb);
    const bool ua = inUse(wa), ub = inUse(wb);
    if (ua == ub) return DbIdentCompare(wa.ident, wb.ident, sizeof wa.ident);
    return ua ? -1 : 1;
}

int DbUserIdentCompare(const char* displayedIdent, DbKey key)
{
    char ident[6] = {};
    DbReadAt(ident, key + offsetof(UserWaypoint, ident), 5);
    char typed[6];
    std::memcpy(typed, displayedIdent + 1, 5);
    typed[5] = '\0';
    DbPadText(typed, 5);
    return DbIdentCompare(typed, ident, 5);
}

void DbUserPack(const UserWaypointForm* form, UserWaypoint* r)
{
    r->regionMask = 0xFFFF;
    r->typeLength = kTypeLengthInUse;
    Semicircle lat = 0, lon = 0;
    GeoTextToPos(form->latText, form->lonText, lat, lon);
    writeLe24(r->lat, static_cast<uint32_t>(lat) >> 8);
    writeLe24(r->lon, static_cast<uint32_t>(lon) >> 8);
    char ident[6];
    std::memcpy(ident, form->ident + 1, 5);
    ident[5] = '\0';
    DbPadText(ident, 5);
    std::memcpy(r->ident, ident, sizeof r->ident);
    char reference[7];
    std::memcpy(reference, form->reference, 6);
    reference[6] = '\0';
    DbPadText(reference, 6);
    std::memcpy(r->reference, reference, sizeof r->reference);

    char text[sizeof form->frequency + 1];
    std::memcpy(text, form->frequency, sizeof form->frequency);
    text[sizeof form->frequency] = '\0';
    const double mhz = std::strtod(text, nullptr);
    const double code = std::isfinite(mhz) ? (mhz * 1000.0 - 118000.0) / 5.0 + 200.5 : 0.0;
    const int64_t whole = code > -1e15 && code < 1e15 ? static_cast<int64_t>(code) : 0;
    r->frequencyWord = static_cast<uint16_t>((r->frequencyWord & kFreqKeptBits) | (static_cast<uint64_t>(whole) & 0x0FFF));
    const int32_t runway = boundedDecimal(form->runway, sizeof form->runway);
    r->runwayWord = static_cast<uint16_t>((r->runwayWord & kRunwayKeptBits) | ((static_cast<uint32_t>(runway) << 2) & 0xFFFC));
    const int32_t elevation = boundedDecimal(form->elevation, sizeof form->elevation);
    r->elevationWord = static_cast<uint16_t>(((static_cast<uint32_t>(elevation + 1000) << 1) | 1u) & 0xFFFF);
}

void UserUnpk(const DbKey* key, UserWaypointForm* form, int32_t force)
{
    UserWaypoint r{};
    DbReadAt(&r, *key, sizeof r);
    form->ident[0] = '#';
    if ((inUse(r)) || force) {
        DbRecordHeader h{};
        std::memcpy(&h, &r, sizeof h);
        DbHeaderPosition(&h, &form->lat, &form->lon);
        GeoPosToText(form->lat, form->lon, form->latText, form->lonText);
        std::memcpy(form->ident + 1, r.ident, 5);
        form->ident[6] = '\0';
        form->ident[strnlen(form->ident, 6)] = '\0';
        std::memcpy(form->reference, r.reference, 6);
        form->reference[6] = '\0';
        std::snprintf(form->frequency, sizeof form->frequency, "%6.3f", ((r.frequencyWord & 0x0FFF) * 5 + 117000) / 1000.0);
        std::snprintf(form->runway, sizeof form->runway, "%-d", static_cast<int>(r.runwayWord >> 2));
        std::snprintf(form->elevation, sizeof form->elevation, "%-d", static_cast<int>(r.elevationWord >> 1) - 1000);
    } else {
        form->lat = 0;
        form->lon = 0;
        GeoPosToText(0, 0, form->latText, form->lonText);
        std::memcpy(form->ident + 1, "_____", 6);
        std::memcpy(form->reference, "______", 7);
        std::snprintf(form->frequency, sizeof form->frequency, "%6.3f", 118.0);
        std::snprintf(form->runway, sizeof form->runway, "%-d", 0);
        std::snprintf(form->elevation, sizeof form->elevation, "%-d", 0);
    }
    DbPadText(form->ident, 6);
}

int32_t DbUserNewForm(UserWaypointForm* form)
{
    DbLockGuard lock(DbStateLock());
    if (count() >= kDbUserSlots) return DBU_FULL;
    const DbKey key = indexAt(count());
    UserUnpk(&key, form, 1);
    form->ident[1] = 'U';
    return DBU_DONE;
}

int32_t DbUserDelete(const DbKey* key)
{
    DbLockGuard lock(DbStateLock());
    const int32_t n = DbUserSlotOf(*key);
    if (n < 0 || !inUse(*slot(static_cast<uint32_t>(n)))) {
        const DbKey base = slotKey(0);
        const uint32_t offset = *key - base;
        char line[64];
        std::snprintf(line, sizeof line, "Invalid User DB key I%d  M%d\r\n", static_cast<int>(offset / kDbUserRecordSize),
                      static_cast<int>(offset % kDbUserRecordSize));
        consolePrint(line);
        return DBU_BAD_KEY;
    }
    DbUserClearSlot(static_cast<uint32_t>(n));
    setCount(count() > 0 ? count() - 1u : 0u);
    return storeChanged();
}

int32_t DbUserAdd(const UserWaypointForm* form, DbKey* key, int32_t replace)
{
    DbLockGuard lock(DbStateLock());
    int32_t at = findInUse(form->ident);
    if (at >= 0 && replace) {
        const DbKey holder = indexAt(static_cast<uint32_t>(at));
        DbUserDelete(&holder);
        at = -1;
    }
    if (at >= 0) {
        *key = indexAt(static_cast<uint32_t>(at));
        return DBU_EXISTS;
    }
    if (count() >= kDbUserSlots) return DBU_FULL;
    const DbKey target = indexAt(count());
    const int32_t n = DbUserSlotOf(target);
    if (n < 0) return DBU_FULL;   // the index names no slot: cannot happen after a load
    DbUserPack(form, slot(static_cast<uint32_t>(n)));
    *key = target;
    setCount(count() + 1u);
    return storeChanged();
}

int32_t DbUserModify(const UserWaypointForm* form, DbKey* key, int32_t replace)
{
    DbLockGuard lock(DbStateLock());
    // Only a waypoint in use is rewritten: packing into a free slot would put a waypoint beyond
    // the counted part of the index, where no search finds it.
    const int32_t n = DbUserSlotOf(*key);
    if (n < 0 || !inUse(*slot(static_cast<uint32_t>(n)))) return DBU_BAD_KEY;
    const int32_t at = findInUse(form->ident);
    if (at >= 0 && indexAt(static_cast<uint32_t>(at)) != *key) {
        if (!replace) return DBU_EXISTS;
        const DbKey holder = indexAt(static_cast<uint32_t>(at));
        DbUserDelete(&holder);
    }
    DbUserPack(form, slot(static_cast<uint32_t>(n)));
    return storeChanged();
}

int32_t DbUserIsEmpty()
{
    DbLockGuard lock(DbStateLock());
    return (!g_dbUserLoaded || count() == 0) ? 1 : 0;
}

uint32_t DbUserFreeSlots()
{
    DbLockGuard lock(DbStateLock());
    return kDbUserSlots - (count() > kDbUserSlots ? kDbUserSlots : count());
}

int32_t DbUserInsertNearest(NearestEntry* list, uint16_t n, uint16_t maximum, const DbKey* key, Semicircle recordLat,
                            Semicircle recordLon, Semicircle lat, Semicircle lon, int16_t range)
{
    uint32_t d = 0;
    DbNearDistance(recordLat, recordLon, lat, lon, &d, 1);
    if (static_cast<int64_t>(d) > static_cast<int64_t>(range) * 1000) return 0;
    return DbNearInsertEntry(list, n, maximum, NearestEntry{*key, d, recordLat, recordLon});
}

void DbUserNearest(Semicircle lat, Semicircle lon, int16_t range, uint16_t maximum, NearestEntry* list, uint16_t* out)
{
    *out = 0;
    DbLockGuard lock(DbStateLock());
    if (!g_dbUserLoaded) return;
    const int32_t a = lat >> kDbCellShift, o = lon >> kDbCellShift;
    int32_t low = 0, high = 0;
    const int32_t rings = DbNearRows(static_cast<uint16_t>(range < 0 ? 0 : range), a, &low, &high);
    const int32_t row = a < 0 ? -a : a;
    bool allLongitudes = row >= 64;
    int32_t width = 0;
    if (!allLongitudes) {
        width = static_cast<int32_t>(rings * DbStretchFactor(2 * row));
        allLongitudes = width >= 127;
    }
    uint32_t accepted = 0;
    for (uint32_t i = 0; i < count(); ++i) {
        const DbKey key = indexAt(i);
        Semicircle rLat = 0, rLon = 0;
        DbRecordPosition(&key, &rLat, &rLon);
        const int32_t ra = rLat >> kDbCellShift, ro = rLon >> kDbCellShift;
        if (ra < low || ra > high) continue;
        // Strictly between o - W and o + W on the wrapped 8-bit circle of longitude cells.
        if (!allLongitudes && static_cast<uint8_t>(ro - (o - width)) - 1u >= static_cast<uint32_t>(2 * width - 1)) continue;
        if (!DbNearTypeFilter(&key, DBR_USER, 0)) continue;
        const uint16_t n = static_cast<uint16_t>(accepted < maximum ? accepted : maximum);
        if (DbUserInsertNearest(list, n, maximum, &key, rLat, rLon, lat, lon, range)) ++accepted;
    }
    *out = static_cast<uint16_t>(accepted < maximum ? accepted : maximum);
}
