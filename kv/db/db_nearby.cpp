// Stand-in of the all-types nearby search (see db_nearby.h): the cells of a square around the
// position, every record measured exactly. Runs under the "AIRWAYS" lock of its only caller.
#include "db_nearby.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geo.h"

namespace {

// Answers an all-types query with one pass over the cell index. The run of records of every cell
// inside a square around the position is walked, and records that pass the region mask are
// measured and appended to their list. The counts serve as write positions, so they are zeroed
// before the pass. Lists fill in index order, not by distance: once a limit is reached, later
// records are dropped even when nearer. The two lookup functions scan such filled lists linearly.
constexpr double kCellNm = 84.0;   // a cell is 1.40625 degrees of latitude, about 84 NM

bool inSquare(int cellLat, int cellLon, int lat0, int lon0, int rings)
{
    if (cellLat < lat0 - rings || cellLat > lat0 + rings) return false;
    // Columns wrap at 256 cells (360 degrees). With lon0 = 127 and cellLon = -128 the difference
    // of -255 becomes 1, so cells on both sides of the 180-degree meridian are neighbours.
    const int d = ((cellLon - lon0) % 256 + 256) % 256;
    return d <= rings || 256 - d <= rings || std::abs(cellLat) >= 56;
}

void walkRun(DbKey key, int cellLat, int cellLon, Semicircle lat, Semicircle lon, uint16_t range,
             const uint16_t limits[8], NearbyResult* lists, uint16_t counts[8])
{
    while (key < kDbRunKeyLimit) {
        DbRecordHeader h{};
        if (!DbReadAt(&h, key, sizeof h)) return;
        const uint16_t type = DbHeaderType(h), length = DbHeaderLength(h);
        // A length below the header size would stall the walk or leave it out of step, so it ends
        // the run like the end record does.
        if (type == DBR_END || length < kDbHeaderSize) return;
        Semicircle rLat = 0, rLon = 0;
        DbHeaderPosition(&h, &rLat, &rLon);
        // The first record of another cell ends the run; the index entry gives no length.
        if ((rLat >> kDbCellShift) != cellLat || (rLon >> kDbCellShift) != cellLon) return;
        if (h.regionMask & g_dbRegionMask) {
            float nm = 0, bearing = 0;
            GeoDistBearing(lat, lon, rLat, rLon, nm, bearing);
            // Below 4.0e6 NM the product stays under 2^32; anything else gets the largest
            // distance.
            const uint32_t milli = std::isfinite(nm) && nm < 4.0e6f ? static_cast<uint32_t>(nm * 1000.0f) : 0xFFFFFFFFu;
            auto append = [&](uint32_t t, DbKey k) {
                if (counts[t] >= limits[t] || counts[t] >= kNearListCapacity) return;
                lists->list[t][counts[t]++] = {k, milli, rLat, rLon};
            };
            if (type >= DBR_INTERSECTION && type <= DBR_STATION) {
                if (nm <= range) append(type, key);
            } else if (type == DBR_AIRWAY_DISPLAY) {
                if (nm <= range) append(7, key);
            } else if (type == DBR_AIRSPACE_CELL) {
                // Airspaces get no range test of their own, and their entries carry the distance
                // and position of the cell record.
                for (uint32_t at = kDbHeaderSize; at + 2 <= length; at += 2) {
                    uint8_t b[2];
                    if (!DbReadAt(b, key + at, 2)) break;
                    const DbKey airspace = DbAirspaceKey(readLe16(b));   // 0 beyond the airspace table
                    // Several cells can name the same airspace; the first entry stays.
                    if (airspace == 0 || DbNearListHas(lists, counts, 6, airspace)) continue;
                    append(6, airspace);
                }
            }
        }
        key += length;
    }
}

}  // namespace

void DbNearAllTypes(Semicircle lat, Semicircle lon, uint16_t range, const uint16_t limits[8], NearbyResult* lists,
                    uint16_t countsCopy[8], uint16_t counts[8])
{
    std::fill(counts, counts + 8, 0);
    std::fill(countsCopy, countsCopy + 8, 0);
    if (g_dbUnavailable || !g_dbValid) return;
    const DbSection index = DbSectionOf(DBS_CELL_INDEX);
    // One ring is added for the partial cell: 200 NM gives 2 + 1 = 3 rings.
    const int rings = static_cast<int>(range / kCellNm) + 1;
    const int lat0 = lat >> kDbCellShift, lon0 = lon >> kDbCellShift;
    for (uint32_t at = 0; at + kDbCellEntrySize <= index.length; at += kDbCellEntrySize) {
        uint8_t e[kDbCellEntrySize];
        if (!DbReadAt(e, index.key + at, sizeof e)) break;
        const int cellLat = static_cast<int8_t>(e[0]), cellLon = static_cast<int8_t>(e[1]);
        if (inSquare(cellLat, cellLon, lat0, lon0, rings)) walkRun(readLe32(e + 2), cellLat, cellLon, lat, lon, range, limits, lists, counts);
    }
    for (uint32_t t = 1; t < 8; ++t) countsCopy[t] = counts[t];
}

int32_t DbNearListHas(const NearbyResult* lists, const uint16_t counts[8], uint8_t t, DbKey key)
{
    if (t >= 8) return 0;
    const uint32_t n = std::min<uint32_t>(counts[t], kNearListCapacity);
    for (uint32_t i = 0; i < n; ++i)
        if (lists->list[t][i].key == key) return 1;
    return 0;
}

int32_t DbNearFindAirspace(const NearbyResult* lists, uint16_t n, DbKey key)
{
    n = std::min<uint16_t>(n, kNearListCapacity);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t b[4];
        if (DbReadAt(b, lists->list[7][i].key + kDbHeaderSize, 4) && readLe32(b) == key) return 1;
    }
    return 0;
}
