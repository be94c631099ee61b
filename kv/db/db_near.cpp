// The nearest search (see db_near.h).
//
// Threads: any process thread. The cell lists and the all-types search's taken airspaces live in
// the call; the GPS copy and the tuned-station caches are used under the database lock
// (DbStateLock), inside which the searches take no further lock.
//
// Tables. Stretch factors (index i = twice the magnitude of a cell row, 0..128): 1.0 below 63;
// rows 63 1.414, 64 1.43, 80 1.83, 100 3.07, 110 4.83, 120 11.5, 124 28.65, 125 50.0, 126 81.85,
// 127 128.0 and 128 1.0 as the unit has them; every other row 1 / cos((i + 1) x 0.703125 degrees)
// rounded up to two decimals. Ranking divisors (index i = magnitude of the top byte of the sum of
// two latitudes): 4096 x (1 / cos(i x 0.703125 degrees) - 1) rounded, 61439 from index 122 on,
// 0 for index 128.
#include "db_near.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "db_unpk.h"
#include "db_user.h"
#include "geo.h"
#include "gps.h"

namespace {

constexpr double kCellHalfStepDegrees = 0.703125;   // half a cell of latitude
constexpr int kHighLatCell = 41;                    // 57.65625 degrees: the sorted-cell search
constexpr int kAllTypesExactCell = 56;              // 78.75 degrees: the all-types search measures
// A cell's distance is measured to its first record only, so a nearer record can sit in a cell
// that itself measures farther. highLatWalk stops by this slack; DbCellsInRange holds the same 80
// NM as a literal of its own, so the two have to change together.
constexpr uint32_t kCellSlackMilliNm = 80000;       // cells are kept to range + 80 NM
constexpr uint16_t kTunedSearchRange = 200;
constexpr uint16_t kTunedSearchMax = 20;

// The starting values let every airport through, even one without runways: surface 2 and lighting
// 0 mean any, and no runway is shorter than 0.
std::atomic<int32_t> g_surface{2}, g_lighting{0}, g_minLength{0};

// Module copies under the database lock: the GPS record (destination 26) and the tuned-station
// caches of the two NAV radios and the tuned VOR.
uint8_t g_gps[sizeof(GpsData)];
// What DbTunedStationRange remembers for one radio. code -1 marks the entry as empty, and a
// position of 0, 0 counts as empty too.
struct TunedStation {
    char ident[4];
    int32_t code = -1;
    Semicircle lat = 0, lon = 0;
};
TunedStation g_tuned[2];
// 1000 stands for "no declination known". It can't be mistaken for a real value, because a 16-bit
// word divided by 640 gives at most 102.
int16_t g_vorDeclination = 1000;

// Whether the record's 4-character identifier is the given one. The NAV receiver's record pads a
// short identifier with NULs, the database with blanks: from its first NUL on the given text counts
// as blanks.
bool identIs(DbKey key, uint32_t identOffset, const char given[4])
{
    char id[4];
    if (!DbReadAt(id, key + identOffset, sizeof id)) return false;
    // Once set, this stays set, so whatever follows the first NUL is ignored: "AB", NUL, "X"
    // compares as "AB" and two blanks.
    bool ended = false;
    for (size_t i = 0; i < sizeof id; ++i) {
        ended = ended || given[i] == '\0';
        if (id[i] != (ended ? ' ' : given[i])) return false;
    }
    return true;
}

const std::array<double, 129>& stretchTable()
{
    // Built on the first call and constant afterwards; the language makes the initialisation of a
    // local static safe between threads.
    static const std::array<double, 129> table = [] {
        std::array<double, 129> t{};
        for (int i = 0; i <= 128; ++i) {
            if (i < 63) {
                t[i] = 1.0;
                continue;
            }
            // For a northern row r, index 2r plus one half step is the middle of the row. Index 70
            // (row 35) gives 49.92 degrees, 1 / cos = 1.553, rounded up to 1.56. Rounding up keeps
            // the search from being too narrow.
            const double c = std::cos((i + 1) * kCellHalfStepDegrees * kRadiansPerDegree);
            // The small subtraction keeps a quotient that is already a whole hundredth from being
            // pushed up by floating-point noise. At index 127 the angle is 90 degrees and at 128
            // the cosine is negative, so both take the 128.0 branch instead of a useless quotient.
            t[i] = c > 1e-9 ? std::ceil(100.0 / c - 1e-9) / 100.0 : 128.0;
        }
        const std::pair<int, double> telling[] = {{63, 1.414}, {64, 1.43},  {80, 1.83},   {100, 3.07}, {110, 4.83}, {120, 11.5},
                                                  {124, 28.65}, {125, 50.0}, {126, 81.85}, {127, 128.0}, {128, 1.0}};
        // This has to follow the loop, since these values replace computed ones that differ: index
        // 64 computes to 1.44 but must be 1.43.
        for (auto [i, v] : telling) t[i] = v;
        return t;
    }();
    return table;
}

const std::array<uint16_t, 129>& divisorTable()
{
    static const std::array<uint16_t, 129> table = [] {
        std::array<uint16_t, 129> t{};
        for (int i = 0; i < 128; ++i) {
            // DbNearDistance adds 4096 to this value, so the sum is 4096 / cos of the mean
            // latitude. Index 64 is 45 degrees: 4096 x 0.41421 rounds to 1697, and 4096 + 1697 =
            // 5793. The cap of 61439 brings the sum to 65535.
            const double v = 4096.0 * (1.0 / std::cos(i * kCellHalfStepDegrees * kRadiansPerDegree) - 1.0);
            t[i] = i >= 122 || v >= 61439.0 ? 61439 : static_cast<uint16_t>(std::lround(v));
        }
        t[128] = 0;
        return t;
    }();
    return table;
}

// The shift rounds down, not towards zero: cell 0 starts at the equator going north and cell -1
// lies directly south of it. The same latitude north and south can therefore differ by one in
// magnitude.
int cellOf(Semicircle v) { return v >> kDbCellShift; }
int magnitude(int v) { return v < 0 ? -v : v; }
// Folds a column into -128..127, the range the cell index stores: 130 becomes -126 and -129
// becomes 127.
int16_t wrapLon(int v) { return static_cast<int16_t>(static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF))); }

uint32_t exactMilliNm(Semicircle aLat, Semicircle aLon, Semicircle bLat, Semicircle bLon)
{
    float nm = 0, bearing = 0;
    GeoDistBearing(aLat, aLon, bLat, bLon, nm, bearing);
    // Written as a negated comparison so that NaN is caught along with negative values. The result
    // UINT32_MAX sorts last and fails the range tests.
    if (!(nm >= 0.0f)) return UINT32_MAX;
    const double m = static_cast<double>(nm) * 1000.0;
    return m >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(m);
}

// Walks the record run of a cell from its first record: f(key, header, lat, lon) for each record;
// the run ends at a record of type 0, at a record in another cell, at a record shorter than its
// header or outside the image, or at key 0xFFFFFF.
template <typename F>
void walkRun(DbKey key, int latCell, int lonCell, F f)
{
    while (key < kDbRunKeyLimit) {
        DbRecordHeader h{};
        if (!DbReadAt(&h, key, kDbHeaderSize)) return;
        const uint16_t type = DbHeaderType(h);
        const uint16_t length = DbHeaderLength(h);
        // The length test also guarantees progress: a length of 0 would keep the loop on the same
        // record for good. Callbacks may rely on it when they subtract the header size from the
        // length.
        if (type == DBR_END || length < kDbHeaderSize) return;
        Semicircle lat = 0, lon = 0;
        DbHeaderPosition(&h, &lat, &lon);
        // The walk relies on the records of one cell lying one after another in the image; the
        // first record of another cell is the end of the run.
        if (cellOf(lat) != latCell || cellOf(lon) != lonCell) return;
        if (!f(key, h, lat, lon)) return;
        key += length;
    }
}

bool regionEnabled(const DbRecordHeader& h) { return (h.regionMask & g_dbRegionMask) != 0; }

uint16_t smaller(uint32_t count, uint16_t maximum) { return static_cast<uint16_t>(count < maximum ? count : maximum); }

uint16_t ringsFor(uint16_t range)
{
    // A cell is 1.40625 degrees high, about 84 NM, so this is the number of cells the range spans
    // plus one: 200 NM gives 2 + 1 = 3. The upper bound of 15 matches the largest ring DbRingCells
    // accepts.
    const uint32_t r = range / 84u + 1u;
    return static_cast<uint16_t>(r < 2 ? 2 : r > 15 ? 15 : r);
}

// The sorted-cell walk shared by DbNearestHighLat: every candidate goes to the list; those within
// range are counted.
void highLatWalk(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list,
                 uint16_t* count, uint32_t filter)
{
    DbNearCell cells[kNearCellCapacity];
    uint16_t cellCount = 0;
    DbCellsInRange(range, lat, lon, cells, &cellCount);
    const bool exact = magnitude(cellOf(lat)) >= kHighLatCell;
    const uint64_t limit = static_cast<uint64_t>(range) * 1000u;
    // Counts every record within range, including those the full list turned away, so it can pass
    // maximum. The stop test below depends on that; list positions and the reported count use the
    // value clamped by smaller().
    uint32_t n = 0;
    bool reached = false;
    uint32_t reachedDistance = 0;
    for (uint16_t c = 0; c < cellCount; ++c) {
        DbKey first = 0;
        if (!DbCellFind(cells[c].latCell, cells[c].lonCell, &first)) continue;
        walkRun(first, cells[c].latCell, cells[c].lonCell, [&](DbKey key, const DbRecordHeader& h, Semicircle rLat, Semicircle rLon) {
            // The cheap header tests come first because the type filter may have to unpack a whole
            // airport.
            if (DbHeaderType(h) != type || !regionEnabled(h) || !DbNearTypeFilter(&key, type, filter)) return true;
            const uint32_t d = exactMilliNm(lat, lon, rLat, rLon);
            uint32_t rank = d;
            // Below row 41 the list is ranked by the scaled squares, while the range test still
            // uses the exact distance d. The distances left in the list are then squares, not
            // thousandths of an NM.
            if (!exact) DbNearDistance(rLat, rLon, lat, lon, &rank, 0);
            // n rises only for a record within range. One beyond it may still be stored, but it
            // isn't counted, so a later insertion overwrites it or moves it along.
            DbNearInsertEntry(list, smaller(n, maximum), maximum, NearestEntry{key, rank, rLat, rLon});
            if (d <= limit) {
                ++n;
                if (n == maximum && !reached) {
                    reached = true;
                    // Fixed once, at the cell in which the count first reached maximum; later
                    // cells are compared with this distance.
                    reachedDistance = cells[c].distance;
                }
            }
            return true;
        });
        // The cells come sorted by distance, so once one lies beyond the slack all later ones do
        // too. Without that order the break would lose nearer records.
        if (reached && n > maximum && cells[c].distance > reachedDistance + static_cast<uint64_t>(kCellSlackMilliNm)) break;
    }
    *count = smaller(n, maximum);
}

}  // namespace

int32_t DbNearRows(uint16_t range, int32_t latCell, int32_t* low, int32_t* high)
{
    // The rows run from latCell - rings to latCell + rings, cut off at the poles. The return value
    // is the column half-width before stretching, and it grows by two for each row cut off, to
    // reach cells on the far side of the pole. Row 62 with 3 rings would end at 65: high becomes
    // 64 and the result 5.
    int32_t rings = ringsFor(range);
    *low = latCell - rings;
    *high = latCell + rings;
    if (*low < -64) {
        rings += 2 * (-64 - *low);
        *low = -64;
    }
    if (*high > 64) {
        rings += 2 * (*high - 64);
        *high = 64;
    }
    return rings;
}

// Keeps list[0..n-1] in ascending order. The caller owns the count and has to raise it itself. The
// list needs room for maximum + 1 entries, because an insertion into a full list moves the last
// entry to list[maximum].
int32_t DbNearInsertEntry(NearestEntry* list, uint16_t n, uint16_t maximum, const NearestEntry& e)
{
    if (maximum == 0) return 0;
    if (n > maximum) n = maximum;
    // The common case, an entry farther than all others, is appended without a search. The order
    // of the tests matters: n == 0 has to be checked before list[n - 1] is read.
    if (n < maximum && (n == 0 || e.distance > list[n - 1].distance)) {
        list[n] = e;
        return 1;
    }
    // A full list refuses only an entry that is strictly farther than its last; an equal one is
    // still put in.
    if (n >= maximum && list[maximum - 1].distance < e.distance) return 0;
    // A new entry goes in front of those with an equal distance. With 10, 20, 30 in a full list of
    // three, another 20 goes to index 1 and the 30 ends up at index 3, outside the count.
    uint16_t lo = 0, hi = n;   // first entry whose distance is not smaller
    while (lo < hi) {
        const uint16_t mid = static_cast<uint16_t>((lo + hi) / 2);
        if (list[mid].distance < e.distance) lo = static_cast<uint16_t>(mid + 1);
        else hi = mid;
    }
    std::memmove(&list[lo + 1], &list[lo], (n - lo) * sizeof(NearestEntry));
    list[lo] = e;
    return 1;
}

void DbNearSetRunwayLimits(const RunwayLimits& limits)
{
    g_surface = limits.surface;
    g_lighting = limits.lighting;
    g_minLength = limits.minLength;
}

RunwayLimits DbNearRunwayLimits() { return RunwayLimits{g_surface.load(), g_lighting.load(), g_minLength.load()}; }

double DbStretchFactor(int32_t index) { return stretchTable()[index < 0 ? 0 : index > 128 ? 128 : index]; }

uint16_t DbRankingDivisor(int32_t index) { return divisorTable()[index < 0 ? 0 : index > 128 ? 128 : index]; }

void DbNearInit()
{
    DbLockGuard lock(DbStateLock());
    // DbTunedVorDecl and DbTunedStationRange read the fix from g_gps after GetCommonData with this
    // same destination, so this has to run before either of them.
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NRST_SEARCH, g_gps);
    for (TunedStation& t : g_tuned) t = TunedStation{};
    g_vorDeclination = 1000;
}

int32_t DbCellFind(int16_t latCell, int16_t lonCell, DbKey* key)
{
    // Binary search over entries of a signed latitude byte, a signed longitude byte and a 4-byte
    // key, sorted by latitude and then longitude. The longitude cell must already be folded into
    // -128..127 or it matches nothing. If no entry is found, *key stays as it was.
    const DbSection index = DbSectionOf(DBS_CELL_INDEX);
    // Signed 64-bit bounds let an empty index give hi = -1, so the loop doesn't run; unsigned
    // bounds would wrap.
    int64_t lo = 0, hi = static_cast<int64_t>(index.length / kDbCellEntrySize) - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        uint8_t e[kDbCellEntrySize];
        if (!DbReadAt(e, index.key + static_cast<uint32_t>(mid) * kDbCellEntrySize, kDbCellEntrySize)) return 0;
        const int la = static_cast<int8_t>(e[0]), lo2 = static_cast<int8_t>(e[1]);
        const int cmp = la != latCell ? (latCell < la ? -1 : 1) : lo2 != lonCell ? (lonCell < lo2 ? -1 : 1) : 0;
        if (cmp == 0) {
            *key = readLe32(e + 2);
            return 1;
        }
        if (cmp < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

void DbRingCells(int32_t ring, int16_t latCell, int16_t lonCell, int16_t* latCells, int16_t* lonCells, uint8_t* count)
{
    // Gives the outline of a square of cells around the centre, so rings 0, 1, 2 and so on
    // together cover a filled square. Away from the poles ring 1 has 8 cells and ring r has 8r:
    // two side columns of 2r + 1 and two edge rows of 2r - 1.
    uint8_t n = 0;
    auto add = [&](int la, int lo) {
        if (n >= kNearMaxRingCells) return;
        latCells[n] = static_cast<int16_t>(la);
        lonCells[n] = wrapLon(lo);
        ++n;
    };
    if (ring < 0 || ring > 15) {
        *count = 0;
        return;
    }
    if (ring == 0) {
        add(latCell, lonCell);
        *count = n;
        return;
    }
    int low = latCell - ring, high = latCell + ring;
    // A row past the pole is replaced by the polar row, of which column 0 is added. DbNearest
    // sends rows from 41 on elsewhere, and 40 + 15 = 55, so its ring searches don't come this far.
    if (low < -64) {
        low = -64;
        add(-64, 0);
    }
    if (high > 64) {
        high = 64;
        add(64, 0);
    }
    const int west = lonCell - ring, east = lonCell + ring;
    for (int r = low; r <= high; ++r) {
        add(r, west);
        add(r, east);
    }
    // Starts one column in from each side because the loop above has already added the corners.
    for (int c = west + 1; c < east; ++c) {
        add(low, c);
        add(high, c);
    }
    *count = n;
}

void DbNearDistance(Semicircle recordLat, Semicircle recordLon, Semicircle lat, Semicircle lon, uint32_t* distance, int32_t exact)
{
    // The two modes give different units: thousandths of an NM when exact, otherwise a scaled
    // square that is good only for ranking. Values of one kind must not be compared with the
    // other.
    if (exact) {
        *distance = exactMilliNm(lat, lon, recordLat, recordLon);
        return;
    }
    // Summed in 64 bits because two latitudes near the pole overflow 32. The top byte of the sum
    // stands for the mean latitude: two positions at 45 degrees lie in row 32 each and give index
    // 64.
    const int64_t sum = static_cast<int64_t>(recordLat) + lat;
    const int i = magnitude(static_cast<int>(sum >> kDbCellShift));
    const int64_t dy = (static_cast<int64_t>(lat) - recordLat) >> 12;
    // Unsigned subtraction wraps across the 180 degree meridian: from 179 west to 179 east the
    // difference is 2 degrees, not 358.
    const int32_t dLon = static_cast<int32_t>(static_cast<uint32_t>(lon) - static_cast<uint32_t>(recordLon));
    // Dividing by 4096 / cos(latitude) shrinks the longitude difference to the scale of dy, which
    // is shifted by 12 bits, that is divided by 4096.
    const int64_t dx = dLon / (4096 + static_cast<int64_t>(DbRankingDivisor(i)));
    // The sum of squares can pass 32 bits for far records: it saturates instead of wrapping.
    const uint64_t v = static_cast<uint64_t>(dy * dy) + static_cast<uint64_t>(dx * dx);
    *distance = v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

void DbNearInsert(NearestEntry* list, uint16_t n, uint16_t maximum, const DbKey* key, Semicircle recordLat, Semicircle recordLon,
                  Semicircle lat, Semicircle lon)
{
    uint32_t d = 0;
    // The unit depends on the searched position alone, not on the record, so all entries one
    // search puts into a list can be compared.
    DbNearDistance(recordLat, recordLon, lat, lon, &d, magnitude(cellOf(lat)) >= kHighLatCell);
    DbNearInsertEntry(list, n, maximum, NearestEntry{*key, d, recordLat, recordLon});
}

int32_t DbNearTypeFilter(const DbKey* key, uint16_t type, uint32_t filter)
{
    switch (type) {
    case DBR_AIRPORT: {
        // Read once, so that all runways of the airport are judged by the same limits. The filter
        // argument plays no part for airports.
        const RunwayLimits limits = DbNearRunwayLimits();
        AirportInfo apt{};
        AptUnpkDirectory(key, &apt);   // the runways are all the filter reads
        AirportDetail detail{};
        AptUnpkDetail(&apt, &detail, kAptPartRunways);
        const uint32_t runways = detail.runwayCountSize & 0x0F;
        // Without runways an airport passes only if neither length nor surface is restricted; the
        // lighting limit is not looked at.
        if (runways == 0) return limits.minLength == 0 && limits.surface == 2;
        for (uint32_t r = 0; r < runways && r < kDbMaxRunways; ++r) {
            const uint8_t* base = detail.runways[r].base;
            // The length is stored in hundreds: a byte of 35 is 3500.
            const int32_t length = base[0] * 100;
            const uint8_t surface = base[3] & 0x07;
            // Limit 2 accepts any surface, 1 accepts everything except code 3, and any other limit
            // accepts code 0 alone.
            const bool surfaceOk = limits.surface == 2 || (limits.surface == 1 ? surface != 3 : surface == 0);
            const bool lightingOk = limits.lighting == 0 || (base[4] & (kDbRwyLightA | kDbRwyLightB)) != 0;
            // One runway has to meet all three limits by itself; a long runway and a lit one don't
            // add up to a match.
            if (length >= limits.minLength && surfaceOk && lightingOk) return 1;
        }
        return 0;
    }
    case DBR_VOR: {
        if (filter == 0) return 1;
        uint8_t code = 0;
        DbReadAt(&code, *key + kDbVorFreqOff, 1);
        return code == filter ? 1 : 0;
    }
    case DBR_STATION: {
        uint8_t b[4];
        DbReadAt(b, *key + kDbStationFlagsOff, 4);
        // The code lies in bits 20 to 27. Unlike for a VOR, a filter of 0 is no wildcard here and
        // matches code 0 alone.
        return ((readLe32(b) >> 20) & 0xFF) == filter ? 1 : 0;
    }
    default: return 1;
    }
}

int DbNearCompare(const void* a, const void* b)
{
    const uint32_t da = static_cast<const NearestEntry*>(a)->distance, db = static_cast<const NearestEntry*>(b)->distance;
    // Compared rather than subtracted, since the difference of two unsigned distances doesn't fit
    // the int that qsort expects.
    return da < db ? -1 : da > db ? 1 : 0;
}

int DbCellCompare(const void* a, const void* b)
{
    const uint32_t da = static_cast<const DbNearCell*>(a)->distance, db = static_cast<const DbNearCell*>(b)->distance;
    return da < db ? -1 : da > db ? 1 : 0;
}

void DbNearRingSearch(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list,
                      uint16_t* count, uint32_t filter)
{
    *count = 0;
    if (g_dbUnavailable) return;
    // Range only sets the number of rings; no record is measured against it here, so the list may
    // hold records somewhat beyond range. The list needs maximum + 1 entries, as DbNearInsertEntry
    // demands.
    int32_t rings = ringsFor(range);
    const int16_t a = static_cast<int16_t>(cellOf(lat)), o = static_cast<int16_t>(cellOf(lon));
    uint32_t n = 0;
    int16_t latCells[kNearMaxRingCells], lonCells[kNearMaxRingCells];
    for (int32_t ring = 0; ring < rings; ++ring) {
        uint8_t cells = 0;
        DbRingCells(ring, a, o, latCells, lonCells, &cells);
        for (uint8_t c = 0; c < cells; ++c) {
            DbKey first = 0;
            if (!DbCellFind(latCells[c], lonCells[c], &first)) continue;
            walkRun(first, latCells[c], lonCells[c], [&](DbKey key, const DbRecordHeader& h, Semicircle rLat, Semicircle rLon) {
                if (DbHeaderType(h) != type || !regionEnabled(h) || !DbNearTypeFilter(&key, type, filter)) return true;
                DbNearInsert(list, smaller(n, maximum), maximum, &key, rLat, rLon, lat, lon);
                // One more ring is needed because a record just across the edge of this ring can
                // be nearer than one in its corner. The test holds once, as n keeps rising past
                // maximum. Reached in the last planned ring, it extends the search: with 3 rings,
                // ring 2 sets rings to 4.
                if (++n == maximum) rings = ring + 2;   // finish this ring and one more
                return true;
            });
        }
    }
    *count = smaller(n, maximum);
}

void DbCellsInRange(uint16_t range, Semicircle lat, Semicircle lon, DbNearCell* cells, uint16_t* count)
{
    *count = 0;
    const uint64_t limit = (static_cast<uint64_t>(range) + 80u) * 1000u;
    const int o = cellOf(lon);
    int32_t low = 0, high = 0;
    const int32_t rings = DbNearRows(range, cellOf(lat), &low, &high);
    uint16_t n = 0;
    auto consider = [&](int r, int c) {
        DbKey first = 0;
        if (n >= kNearCellCapacity || !DbCellFind(static_cast<int16_t>(r), static_cast<int16_t>(c), &first)) return;
        Semicircle rLat = 0, rLon = 0;
        // The cell's first record stands in for the whole cell, which is why the limit above is 80
        // NM wider than the range.
        DbRecordPosition(&first, &rLat, &rLon);
        const uint32_t d = exactMilliNm(lat, lon, rLat, rLon);
        if (d < limit) cells[n++] = DbNearCell{static_cast<int16_t>(r), static_cast<int16_t>(c), d};
    };
    for (int r = low; r <= high && n < kNearCellCapacity; ++r) {
        // Columns get narrower towards the poles, so more of them are needed for the same
        // distance. Row 50 uses index 100, factor 3.07; with 3 rings that makes 9 columns on each
        // side.
        const int width = static_cast<int>(rings * DbStretchFactor(2 * magnitude(r)));
        // From 128 on, both sides together would cover 257 or more columns and visit some of the
        // 256 twice, so the row is walked once from end to end.
        if (width >= 128) {
            for (int c = -128; c < 128; ++c) consider(r, c);
        } else if (magnitude(r) == 64) {
            // The polar row is looked up at column 0 alone. Its stretch factor of 1.0 keeps the
            // width below 128, so the branch above doesn't take it.
            consider(r, 0);
        } else {
            // Both sides of the position's column alike: o - W up to o + W.
            for (int c = o - width; c <= o + width; ++c) consider(r, wrapLon(c));
        }
    }
    // highLatWalk's early stop needs this order, and DbNearAllTypes depends on it to fill its
    // limited lists from the nearest cells first.
    std::qsort(cells, n, sizeof(DbNearCell), DbCellCompare);
    *count = n;
}

void DbNearestHighLat(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list,
                      uint16_t* count, uint32_t filter)
{
    *count = 0;
    if (g_dbUnavailable) return;
    highLatWalk(type, lat, lon, range, maximum, list, count, filter);
}

void DbNearest(uint16_t type, Semicircle lat, Semicircle lon, uint16_t range, uint16_t maximum, NearestEntry* list, uint16_t* count)
{
    if (type == DBR_USER) {
        // The user search takes a signed 16-bit range, so a larger one is capped instead of
        // turning negative.
        DbUserNearest(lat, lon, static_cast<int16_t>(range > 32767 ? 32767 : range), maximum, list, count);
        return;
    }
    if (magnitude(cellOf(lat)) >= kHighLatCell) {
        DbNearestHighLat(type, lat, lon, range, maximum, list, count, 0);
        return;
    }
    DbNearRingSearch(type, lat, lon, range, maximum, list, count, 0);
    // The ring search leaves scaled squares. They are replaced by thousandths of an NM, as on the
    // high-latitude path, and sorted again because the exact order can differ from the ranking.
    for (uint16_t i = 0; i < *count; ++i) list[i].distance = exactMilliNm(lat, lon, list[i].lat, list[i].lon);
    std::qsort(list, *count, sizeof(NearestEntry), DbNearCompare);
}

void DbNearAllTypes(Semicircle lat, Semicircle lon, uint16_t range, const uint16_t limitsIn[8], NearbyResult* lists,
                    uint16_t countsCopy[8], uint16_t counts[8])
{
    uint16_t limits[8];
    for (int t = 0; t < 8; ++t) {
        counts[t] = 0;
        // One slot of each list stays free, because DbNearest may write one entry past its maximum
        // when it fills the user list.
        limits[t] = limitsIn[t] < kNearListCapacity - 1 ? limitsIn[t] : static_cast<uint16_t>(kNearListCapacity - 1);
    }
    if (g_dbUnavailable) return;
    // The lists hold exact distances only from row 56 on; below it they hold scaled squares.
    const bool exact = magnitude(cellOf(lat)) >= kAllTypesExactCell;
    DbNearCell cells[kNearCellCapacity];
    uint16_t cellCount = 0;
    DbCellsInRange(range, lat, lon, cells, &cellCount);
    // Runs parallel to list 6: taken[k] is the number of the airspace in entry k. An airspace
    // named by several cells is thereby listed once.
    uint16_t taken[kNearListCapacity];
    const uint32_t airspaces = DbSectionOf(DBS_AIRSPACES).length / 4;
    // Entries are appended, not inserted, so a list follows the order of cells and records rather
    // than strict distance, and a full list takes no nearer latecomer.
    auto append = [&](int t, DbKey key, Semicircle rLat, Semicircle rLon) {
        uint32_t d = 0;
        DbNearDistance(rLat, rLon, lat, lon, &d, exact);
        lists->list[t][counts[t]++] = NearestEntry{key, d, rLat, rLon};
    };
    for (uint16_t c = 0; c < cellCount; ++c) {
        DbKey first = 0;
        if (!DbCellFind(cells[c].latCell, cells[c].lonCell, &first)) continue;
        walkRun(first, cells[c].latCell, cells[c].lonCell, [&](DbKey key, const DbRecordHeader& h, Semicircle rLat, Semicircle rLon) {
            if (!regionEnabled(h)) return true;
            const uint16_t type = DbHeaderType(h);
            // For these types the record type is also the list number. List 0 holds user
            // waypoints, 6 airspaces and 7 airway display records.
            if (type >= DBR_INTERSECTION && type <= DBR_STATION) {
                if (counts[type] < limits[type] && DbNearTypeFilter(&key, type, 0)) append(type, key, rLat, rLon);
            } else if (type == DBR_AIRWAY_DISPLAY) {
                if (counts[7] < limits[7]) append(7, key, rLat, rLon);
            } else if (type == DBR_AIRSPACE_CELL) {
                const uint32_t numbers = (DbHeaderLength(h) - kDbHeaderSize) / 2;
                for (uint32_t i = 0; i < numbers && counts[6] < limits[6]; ++i) {
                    uint8_t b[2];
                    if (!DbReadAt(b, key + kDbHeaderSize + 2 * i, 2)) break;
                    const uint16_t number = readLe16(b);
                    if (number >= airspaces) continue;   // names no airspace of the table
                    bool known = false;
                    for (uint16_t k = 0; k < counts[6] && !known; ++k) known = taken[k] == number;
                    if (known) continue;
                    taken[counts[6]] = number;
                    NearestEntry& e = lists->list[6][counts[6]++];
                    // The distance and position of an airspace are not worked out here and stay 0,
                    // so list 6 can't be ranked by them.
                    e = NearestEntry{DbAirspaceKey(number), 0, 0, 0};
                }
            }
            return true;
        });
    }
    // Copied before the user search and from entry 1 on, so countsCopy[0] is not written here.
    for (int t = 1; t < 8; ++t) countsCopy[t] = counts[t];
    DbNearest(DBR_USER, lat, lon, range, limits[0], lists->list[0], &counts[0]);
}

int32_t DbNearListHas(const NearbyResult* lists, const uint16_t counts[8], uint8_t listNumber, DbKey key)
{
    if (listNumber >= 8) return 0;
    const uint16_t n = counts[listNumber] < kNearListCapacity ? counts[listNumber] : kNearListCapacity;
    for (uint16_t i = 0; i < n; ++i)
        if (lists->list[listNumber][i].key == key) return 1;
    return 0;
}

int32_t DbNearFindAirspace(const NearbyResult* lists, uint16_t n, DbKey key)
{
    if (n > kNearListCapacity) n = kNearListCapacity;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t b[4];
        // Goes through list 7, the airway display records, and compares the 4-byte key that
        // directly follows each record's header.
        if (DbReadAt(b, lists->list[7][i].key + kDbHeaderSize, 4) && readLe32(b) == key) return 1;
    }
    return 0;
}

void DbNearestAirspace(Semicircle lat, Semicircle lon, int32_t altitude, int32_t altitudeValid, int32_t groundSpeed, int16_t track,
                       int16_t* state, int16_t* foundCount, uint16_t* cellCount, int16_t* cellPosition, NearestEntry* cellList,
                       AirspaceEntry* results, uint16_t maximum, uint16_t* count)
{
    if (g_dbUnavailable) {
        *state = 0;
        *count = 0;
        return;
    }
    // Each call handles one cell, so the caller must keep state, position, cell list and results
    // between calls and repeat until state is 2. State 0 starts a search, 1 goes on with it, and 2
    // returns at once with everything left as it is.
    if (*state == 2) return;
    if (*state == 0) {
        *cellPosition = 0;
        *foundCount = 0;
        // cellList needs one entry more than kNearAirspaceCells, as DbNearest may write past its
        // maximum by one.
        DbNearest(DBR_AIRSPACE_CELL, lat, lon, kNearAirspaceRangeNm, kNearAirspaceCells, cellList, cellCount);
        *state = 1;
    } else {
        ++*cellPosition;
    }
    // The count comes from the caller's memory and is used as an index below, so a value out of
    // bounds starts over at 0.
    if (*foundCount < 0 || *foundCount > maximum) *foundCount = 0;
    // Also ends a search that found no cell at all: position 0 is not below a count of 0.
    if (*cellPosition < 0 || *cellPosition >= *cellCount || *cellCount > kNearAirspaceCells) {
        *state = 2;
    } else {
        const DbKey cell = cellList[*cellPosition].key;
        DbRecordHeader h{};
        DbReadAt(&h, cell, kDbHeaderSize);
        // The key was stored in an earlier call and may no longer lead to an airspace cell. State
        // 0 makes the next call search for the cells afresh.
        if (DbHeaderType(h) != DBR_AIRSPACE_CELL || !regionEnabled(h)) {
            *state = 0;
        } else {
            const uint32_t airspaces = DbSectionOf(DBS_AIRSPACES).length / 4;
            // No walkRun has checked this record's length, so a length shorter than the header
            // must be caught before the unsigned subtraction wraps.
            const uint32_t numbers = (DbHeaderLength(h) >= kDbHeaderSize ? DbHeaderLength(h) - kDbHeaderSize : 0) / 2;
            for (uint32_t i = 0; i < numbers; ++i) {
                if (g_dbUnavailable) {
                    *state = 0;
                    break;
                }
                uint8_t b[2];
                if (!DbReadAt(b, cell + kDbHeaderSize + 2 * i, 2)) break;
                const uint16_t number = readLe16(b);
                if (number >= airspaces || number > INT16_MAX) continue;   // names no airspace of the table
                bool known = false;
                // Only airspaces still in the results are known; one that was pushed off the end
                // is checked again when another cell names it.
                for (int16_t k = 0; k < *foundCount && !known; ++k) known = results[k].index == static_cast<int16_t>(number);
                if (known) continue;
                AirspaceEntry e{};
                e.key = DbAirspaceKey(number);
                e.index = static_cast<int16_t>(number);
                CheckAirspace(&e, lat, lon, altitude, altitudeValid, groundSpeed, track);
                // The distance counts tenths of an NM, hence the division before it is compared
                // with the range.
                if (e.distance / 10 >= kNearAirspaceRangeNm) continue;
                int16_t at = 0;
                while (at < *foundCount && results[at].distance <= e.distance) ++at;
                // With maximum results present this moves the last one to results[maximum], so the
                // array needs maximum + 1 entries. The count then stays, which drops that entry.
                std::memmove(&results[at + 1], &results[at], static_cast<size_t>(*foundCount - at) * sizeof(AirspaceEntry));
                results[at] = e;
                if (*foundCount < maximum) ++*foundCount;
            }
        }
    }
    *count = static_cast<uint16_t>(*foundCount);
}

int16_t DbTunedVorDecl(uint32_t frequency, const char ident[4])
{
    DbLockGuard lock(DbStateLock());
    // Without a valid database the last result is given again, while a missing fix resets it to
    // 1000.
    if (!g_dbValid) return g_vorDeclination;
    // The code is the number of steps of 5 above 10800: 11390 gives 118. The type filter compares
    // it with the code in the record.
    const uint32_t code = (frequency - 10800u) / 5u;
    const GpsData* gps = reinterpret_cast<const GpsData*>(g_gps);
    if (!GetCommonData(CDTS_GPS, CDTS_DEST_NRST_SEARCH) || !gps->fixValid) return g_vorDeclination = 1000;
    NearestEntry list[kTunedSearchMax + 1];
    uint16_t n = 0;
    if (magnitude(cellOf(gps->latitude)) >= kHighLatCell)
        DbNearestHighLat(DBR_VOR, gps->latitude, gps->longitude, kTunedSearchRange, kTunedSearchMax, list, &n, code);
    else
        DbNearRingSearch(DBR_VOR, gps->latitude, gps->longitude, kTunedSearchRange, kTunedSearchMax, list, &n, code);
    int16_t result = 1000;
    for (uint16_t i = 0; i < n; ++i) {
        // The loop runs through to the end, so with several matching identifiers the last one in
        // the list, the farthest, gives the result.
        if (!identIs(list[i].key, kDbVorIdentOff, ident)) continue;
        uint8_t b[2];
        DbReadAt(b, list[i].key + kDbVorDeclOff, 2);
        const uint16_t word = readLe16(b);
        const int16_t degrees = static_cast<int16_t>(word / 640);
        const int kind = (word >> kDbVarKindShift) & 3;
        // The kind supplies the sign: 13 degrees with kind 1 gives 13, with kind 2 gives -13, and
        // with any other kind 0.
        result = kind == 1 ? degrees : kind == 2 ? static_cast<int16_t>(-degrees) : 0;
    }
    return g_vorDeclination = result;
}

int32_t DbTunedStationRange(uint32_t frequency, const char ident[4], int32_t identKnown, uint8_t radio)
{
    DbLockGuard lock(DbStateLock());
    if (radio > 1) return -1;
    TunedStation& t = g_tuned[radio];
    // Dividing as unsigned keeps the code at 0 or above, so it never equals the -1 of an empty
    // entry.
    const int32_t code = static_cast<int32_t>((frequency - 10800u) / 5u);
    if (identKnown && std::memcmp(ident, t.ident, 4) != 0) {
        std::memcpy(t.ident, ident, 4);
        // A new identifier on the same frequency can mean another station, so the remembered
        // position must not be used again.
        t.code = -1;
    }
    const GpsData* gps = reinterpret_cast<const GpsData*>(g_gps);
    const bool fix = GetCommonData(CDTS_GPS, CDTS_DEST_NRST_SEARCH) && gps->fixValid;
    auto rangeTo = [&](Semicircle sLat, Semicircle sLon) {
        int32_t distance = 0;
        int16_t bearing = 0;
        GeoDistBearingInt(gps->latitude, gps->longitude, sLat, sLon, distance, bearing);
        return distance;
    };
    // A remembered station needs only a fix, not a valid database, and the range is worked out
    // anew from the present position.
    if (t.code == code && (t.lat != 0 || t.lon != 0)) return fix ? rangeTo(t.lat, t.lon) : -1;
    if (!g_dbValid || !fix) return -1;
    NearestEntry list[kTunedSearchMax + 1];
    uint16_t n = 0;
    if (magnitude(cellOf(gps->latitude)) >= kHighLatCell)
        DbNearestHighLat(DBR_STATION, gps->latitude, gps->longitude, kTunedSearchRange, kTunedSearchMax, list, &n, static_cast<uint32_t>(code));
    else
        DbNearRingSearch(DBR_STATION, gps->latitude, gps->longitude, kTunedSearchRange, kTunedSearchMax, list, &n, static_cast<uint32_t>(code));
    if (n == 0) {
        t.code = -1;
        return -1;
    }
    int32_t taken = -1;
    if (n == 1) {
        // A single station on the frequency is taken without comparing its identifier. With
        // several, a known identifier has to decide; otherwise the result is -1.
        taken = 0;
    } else if (identKnown) {
        for (uint16_t i = 0; i < n; ++i)
            if (identIs(list[i].key, kDbStationIdentOff, ident)) taken = i;
    }
    if (taken < 0) return -1;
    const NearestEntry& s = list[taken];
    t.lat = s.lat;
    t.lon = s.lon;
    int32_t result = rangeTo(s.lat, s.lon);
    uint8_t b[4];
    DbReadAt(b, s.key + kDbStationFlagsOff, 4);
    // While the identifier is unknown, a station with bit 0 of its flags set is not reported, and
    // the entry is emptied because its position has already been overwritten.
    if (!identKnown && (readLe32(b) & 1u)) {
        t.code = -1;
        return -1;
    }
    // Set last, since the code is what makes the stored position count on the next call.
    t.code = code;
    return result;
}
