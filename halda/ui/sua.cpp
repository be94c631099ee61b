// The airspace proximity test and the alert process's check (see sua.h). The test (lateral tests
// of circles and polygons, the ahead test along the present track, the vertical band) has no
// state: any thread, no lock. The check's kept list, search work areas and slots below belong to
// the sua process's thread.
#include "sua.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bounded_text.h"
#include "db.h"
#include "db_near.h"
#include "db_unpk.h"
#include "geo.h"
#include "msg.h"
#include "numutil.h"

namespace {

constexpr int32_t kFarAway = 9999;            // tenths of a NM: no boundary point found
constexpr int32_t kTenthsPerCircle = 3600;
constexpr int32_t kUnboundedLowFt = -100000;
constexpr int32_t kUnboundedHighFt = 100000;
constexpr int32_t kNearSlackTenths = 1;       // "near" reaches one tenth beyond the alert distance
constexpr int32_t kAltitudeSlackFt = 30;      // the altitude buffer is widened by this much

double tenthsToRadians(int32_t tenths) { return tenths * (kPi / 1800.0); }

// Absolute difference of two angles in tenths of a degree, folded into 0..1800.
int32_t AngleDiff1800(int32_t a, int32_t b)
{
    // Angles on either side of north fold to the short way round: 3590 and 10 differ by 3580,
    // which gives 20.
    int32_t d = std::abs(a - b) % kTenthsPerCircle;
    return d > 1800 ? kTenthsPerCircle - d : d;
}

// Distance in tenths of a NM and bearing in tenths of a degree (0..3599) from one point to another.
void AirspaceRangeBearing(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, int32_t* distance, int32_t* bearing)
{
    float nm = 0, radians = 0;
    GeoDistBearing(lat1, lon1, lat2, lon2, nm, radians);
    // The added 0.05 makes the truncating casts below round to the nearest tenth. A result that is
    // not finite becomes 0, and the bounds keep both casts within int32_t; a bearing that rounds
    // up to 3600 wraps to 0.
    const double d = std::isfinite(nm) ? (nm + 0.05) * 10.0 : 0.0;
    const double b = std::isfinite(radians) ? (radians * kDegreesPerRadian + 0.05) * 10.0 : 0.0;
    *distance = static_cast<int32_t>(std::min(d, 2.0e8));
    *bearing = static_cast<int32_t>(std::clamp(b, 0.0, 3600.0)) % kTenthsPerCircle;
}

// Result of one lateral test. The defaults are also the answer when the shape cannot be read: far
// away and no alert.
struct Lateral {
    int32_t distance = kFarAway;
    int32_t bearing = 0;
    int32_t status = AIRSPACE_STATUS_NONE;
};

// Moves a 24-bit coordinate into the top of the word, so that its bit 23 becomes the sign bit and
// the low 8 bits are zero.
Semicircle from24(uint32_t v) { return static_cast<Semicircle>(v << 8); }

// Works from the range to the centre less the radius, then sets the status in rising priority:
// ahead, then near over it. Inside returns early.
Lateral CheckCircleAirspace(DbKey shape, Semicircle lat, Semicircle lon, int32_t reach, int16_t track, const SuaAlertParams& params)
{
    Lateral r;
    uint8_t b[8];
    if (!DbReadAt(b, shape, sizeof b)) return r;
    const uint32_t w0 = readLe32(b), w1 = readLe32(b + 4);
    // The latitude already sits in the upper 24 bits of its word and is only masked; the longitude
    // sits in the lower 24 bits and needs the shift.
    const Semicircle cLat = static_cast<Semicircle>(w0 & 0xFFFFFF00u), cLon = from24(w1 & 0xFFFFFFu);
    // The 12-bit radius in tenths of a NM is split: low byte in the first word, high four bits in
    // bits 24-27 of the second. A low byte of 44 with high bits of 1 gives 300, or 30.0 NM.
    const int32_t radius = static_cast<int32_t>((w0 & 0xFF) + ((w1 >> 24) & 0xF) * 256);
    int32_t d = 0, bearing = 0;
    AirspaceRangeBearing(lat, lon, cLat, cLon, &d, &bearing);
    // From here on d is the signed distance to the circle's edge, zero or negative when the
    // position is on or within it.
    d -= radius;
    r.bearing = bearing;
    if (d <= 0) {
        r.distance = -d;
        r.status = AIRSPACE_STATUS_INSIDE;
        // From inside, the nearest boundary point lies directly away from the centre: a centre at
        // 900 puts it at 2700.
        r.bearing = (bearing + 1800) % kTenthsPerCircle;
        return r;
    }
    r.distance = d;
    // The reach is in whole NM and d in tenths, hence the factor of ten.
    if (reach * 10 >= d) {
        const int32_t a = AngleDiff1800(track, bearing);
        if (a < 900) {
            const double s = std::sin(tenthsToRadians(a));
            // l + h is about (d + radius) * sin(a), the distance by which the track misses the
            // centre; below the radius, the track cuts the circle. With radius 50, d 30 and a 300,
            // the miss is about 40, so it does. The run to the edge is taken as l + d, about 45,
            // which a reach of 5 NM covers and one of 4 NM does not.
            const int32_t h = static_cast<int32_t>(radius * s), l = static_cast<int32_t>(d * s);
            if (l + h < radius && l + d < reach * 10) r.status = AIRSPACE_STATUS_AHEAD;
        }
    }
    // Tested last so that near replaces ahead. With the alert distance of 20, a d of 21 is still
    // near and 22 is not.
    if (d <= params.alertDistance + kNearSlackTenths) r.status = AIRSPACE_STATUS_NEAR;
    return r;
}

// Walks the boundary edge by edge, holding the previous vertex with its range and bearing. Each
// edge feeds three results: the nearest boundary point, the ahead test and the crossing count that
// decides inside.
Lateral CheckPolygonAirspace(DbKey shape, uint32_t vertices, Semicircle lat, Semicircle lon, int32_t reach, int16_t track,
                             const SuaAlertParams& params)
{
    Lateral r;
    uint32_t crossings = 0;
    Semicircle pLat = 0, pLon = 0, firstLat = 0, firstLon = 0;
    int32_t pDist = 0, pBear = 0;
    for (uint32_t n = 0; n <= vertices; ++n) {
        // Asked again for each vertex, because the database can become unusable during the walk. A
        // stop at the first vertex leaves the far-away defaults.
        if (g_dbUnavailable || !g_dbValid) break;
        Semicircle vLat, vLon;
        // The extra pass reuses the first vertex to close the polygon, so nothing is read beyond
        // the stored points.
        if (n == vertices) {
            vLat = firstLat, vLon = firstLon;
        } else {
            uint8_t b[kDbPointSize];
            if (!DbReadAt(b, shape + n * kDbPointSize, sizeof b)) break;
            vLat = from24(readLe24(b));
            vLon = from24(readLe24(b + 3));
        }
        int32_t vDist = 0, vBear = 0;
        AirspaceRangeBearing(lat, lon, vLat, vLon, &vDist, &vBear);
        // The first vertex has no edge behind it yet; it is only remembered for the closing pass.
        if (n == 0) {
            firstLat = vLat, firstLon = vLon;
        } else {
            int32_t length = 0, e = 0;
            AirspaceRangeBearing(pLat, pLon, vLat, vLon, &length, &e);
            // Angle between the bearing to the edge's end and the perpendicular to the edge,
            // -900..899; -900 means that the end is seen along the edge's own line. Adding two
            // circles keeps the remainder's operand positive. For an edge running north (e 0) with
            // ends at 1350 and 450, a is 450 and b is -450.
            const int32_t a = ((pBear - e + 2 * kTenthsPerCircle) % 1800) - 900;
            const int32_t b = ((vBear - e + 2 * kTenthsPerCircle) % 1800) - 900;
            const int32_t c = AngleDiff1800(pBear, vBear);
            int32_t dist, bear;
            // True when the foot of the perpendicular falls between the ends: they lie on opposite
            // sides of it, or the edge is the longest side of the triangle, which makes the angles
            // at both ends acute. In the example above the bearing becomes 1350 - 450 = 900, due
            // east.
            if ((((a < 0 && b > 0) || (a > 0 && b < 0)) && std::abs(a) < 900 && std::abs(b) < 900 && c > 20) ||
                (pDist < length && vDist < length)) {
                dist = static_cast<int32_t>(pDist * std::cos(tenthsToRadians(a)));
                bear = ((pBear - a) % kTenthsPerCircle + kTenthsPerCircle) % kTenthsPerCircle;
            } else if ((std::abs(a) >= 900 || std::abs(b) >= 900) && c > 900) {
                // The ends are seen in roughly opposite directions along the edge's line, so the
                // position is on the edge itself.
                dist = 0;
                bear = pBear;
            } else if (pDist < vDist) {
                // The foot falls outside the edge, so the nearer end is its closest point.
                dist = pDist, bear = pBear;
            } else {
                dist = vDist, bear = vBear;
            }
            if (dist < r.distance) r.distance = dist, r.bearing = bear;

            // Ahead: the track crosses this edge within the reach.
            if (r.status == AIRSPACE_STATUS_NONE && reach >= dist / 10) {
                // Bearings of both ends relative to the track, shifted so that 0 is directly
                // behind. Opposite signs mean that the ends lie on either side of the track's
                // line: for track 0, ends at 450 and 3150 give -1350 and 1350. An edge behind
                // passes this too; the sign of the range below tells it apart.
                const int32_t u = ((vBear - track + 2 * kTenthsPerCircle) % kTenthsPerCircle) - 1800;
                const int32_t v = ((pBear - track + 2 * kTenthsPerCircle) % kTenthsPerCircle) - 1800;
                if ((u <= 0 && v >= 0) || (u >= 0 && v <= 0)) {
                    const double s = std::sin(tenthsToRadians(track - e));
                    if (std::fabs(s) > 1e-9) {   // a track along the edge never crosses it
                        // Law of sines in the triangle of position, previous vertex and crossing
                        // point. With pDist 50 at bearing 3150, an edge running 900 and track 0,
                        // the range is about 35 tenths, cut to 3 NM, so a reach of 4 NM makes the
                        // airspace ahead.
                        const double range = pDist / s * std::sin(tenthsToRadians(pBear - e));
                        // Limits the value to what the cast to int32_t can hold.
                        if (std::isfinite(range) && std::fabs(range) < 2.0e9) {
                            const int32_t along = static_cast<int32_t>(range) / 10;
                            if (along >= 0 && along <= reach) r.status = AIRSPACE_STATUS_AHEAD;
                        }
                    }
                }
            }

            // Inside: count the edges crossing the aircraft's latitude west of it.
            if (((pLat < lat && lat < vLat) || (vLat < lat && lat < pLat)) && (pLon < lon || vLon < lon)) {
                // Longitude at which the edge meets the aircraft's latitude. The product of two
                // 32-bit spans can exceed 64 bits, hence __int128, and the strict comparisons
                // above rule out a zero divisor. From (0, 0) to latitude 100, longitude 50, the
                // edge meets latitude 40 at 50 - 60 * 50 / 100 = 20.
                const __int128 x = static_cast<__int128>(vLon) -
                                   static_cast<__int128>(static_cast<int64_t>(vLat) - lat) * (static_cast<int64_t>(vLon) - pLon) /
                                       (static_cast<int64_t>(vLat) - pLat);
                if (x < lon) ++crossings;
            }
        }
        pLat = vLat, pLon = vLon, pDist = vDist, pBear = vBear;
    }
    // An odd count of edges to the west means inside, and replaces an ahead found during the walk.
    // The distance remains that to the nearest boundary point.
    if (crossings % 2 == 1) r.status = AIRSPACE_STATUS_INSIDE;
    // Inside is kept however close the boundary is; otherwise near replaces ahead, as for circles.
    if (r.status != AIRSPACE_STATUS_INSIDE && r.distance <= params.alertDistance + kNearSlackTenths) r.status = AIRSPACE_STATUS_NEAR;
    return r;
}

// A limit in feet when its kind bounds anything (MSL or flight level), else `unbounded`.
int32_t limitFeet(uint32_t value, uint32_t kind, int32_t unbounded)
{
    // Limits are stored in hundreds of feet, so 180 is 18000 ft for either kind.
    return kind == DBL_MSL || kind == DBL_FL ? static_cast<int32_t>(value) * 100 : unbounded;
}

// Both limits belong to the airspace. *vertical is written only outside them, negative below and
// positive above, so the caller must preset it. The buffer comes to 530 ft: with a floor of 3000,
// an altitude of 2480 is near and 2460 is below.
int32_t CheckAirspaceAltitude(int32_t altitude, int32_t lower, int32_t upper, int32_t* vertical, const SuaAlertParams& params)
{
    const int64_t buffer = params.altitudeBuffer + kAltitudeSlackFt;
    if (altitude < lower) {
        *vertical = altitude - lower;
        return std::llabs(*vertical) > buffer ? AIRSPACE_STATUS_BELOW : AIRSPACE_STATUS_NEAR;
    }
    if (altitude > upper) {
        *vertical = altitude - upper;
        return *vertical > buffer ? AIRSPACE_STATUS_ABOVE : AIRSPACE_STATUS_NEAR;
    }
    return AIRSPACE_STATUS_INSIDE;
}

}  // namespace

SuaAlertParams SuaAlertParamsInit() { return {1, 0, 0, 20, 500, 2, 0xAA8088u}; }

void CheckAirspace(AirspaceEntry* entry, Semicircle latitude, Semicircle longitude, int32_t altitude,
                   int32_t altitudeValid, int32_t groundSpeed, int16_t track)
{
    const SuaAlertParams params = SuaAlertParamsInit();
    // Defaults go in before the record is read, so an early return leaves a defined result. The
    // key and index are left as the caller set them.
    entry->vertical = 0;
    entry->distance = kFarAway;
    entry->bearing = 0;
    entry->status = AIRSPACE_STATUS_NONE;
    uint8_t h[kDbAirspaceHeaderSize];
    if (entry->key == 0 || !DbReadAt(h, entry->key, sizeof h)) return;   // key 0 names no record
    const uint32_t w0 = readLe32(h);
    const uint16_t w1 = readLe16(h + 4);
    // Whole NM covered in the alert time, rounded down: 125 knots for 2 minutes gives 4.
    const int32_t reach = static_cast<int32_t>(static_cast<uint16_t>(groundSpeed)) * params.alertTime / 60;
    // A vertex count of zero marks a circle.
    const uint32_t vertices = w0 & 0xFFF;
    // The shape's position depends on the name before it, whose length field is in bits 16-19 of
    // the first word.
    const DbKey shape = entry->key + kDbAirspaceNameOff + ((w0 >> 16) & 0xF) + 1;
    // Brings the track into 0..3599, negative values included: -100 becomes 3500.
    const int16_t heading = static_cast<int16_t>(((track % kTenthsPerCircle) + kTenthsPerCircle) % kTenthsPerCircle);
    const Lateral lateral = vertices == 0 ? CheckCircleAirspace(shape, latitude, longitude, reach, heading, params)
                                          : CheckPolygonAirspace(shape, vertices, latitude, longitude, reach, heading, params);
    entry->distance = lateral.distance;
    // Rounds to whole degrees without wrapping, so 3596 gives 360 rather than 0.
    entry->bearing = static_cast<int16_t>((lateral.bearing + 5) / 10);
    int32_t status = lateral.status;
    if (altitudeValid) {
        // The ceiling is the u32's value with the kind in bits 10-12, the floor the u16's with bits 13-15.
        const int32_t upper = limitFeet(w0 >> 22, (w1 >> 10) & 7, kUnboundedHighFt);
        const int32_t lower = limitFeet(w1 & 0x3FF, (w1 >> 13) & 7, kUnboundedLowFt);
        int32_t vertical = 0;
        const int32_t band = CheckAirspaceAltitude(altitude, lower, upper, &vertical, params);
        entry->vertical = vertical;
        switch (status) {
        // Ahead needs the altitude within the limits themselves; the buffer does not count here.
        case AIRSPACE_STATUS_AHEAD:
            status = band == AIRSPACE_STATUS_INSIDE ? AIRSPACE_STATUS_AHEAD : AIRSPACE_STATUS_NONE;
            if (status == AIRSPACE_STATUS_AHEAD) entry->vertical = 0;
            break;
        case AIRSPACE_STATUS_NEAR:
            status = band == AIRSPACE_STATUS_INSIDE || band == AIRSPACE_STATUS_NEAR ? AIRSPACE_STATUS_NEAR : AIRSPACE_STATUS_NONE;
            // A zero vertical marks nearness as lateral, and SuaAlertText then words the alert in
            // nm. Only an airspace entered laterally keeps a non-zero vertical with the near
            // status, and is worded in feet.
            if (status == AIRSPACE_STATUS_NEAR) entry->vertical = 0;
            break;
        // Laterally inside, the altitude alone decides: inside, near a limit, or above or below,
        // which do not alert.
        case AIRSPACE_STATUS_INSIDE: status = band; break;
        default: break;
        }
    }
    entry->status = status;
}

// ---- the alert process's check ------------------------------------------------------------------

namespace {

// Also the value that forces a new search, since SuaCheck re-tests only while the count is below
// it.
constexpr int16_t kRetestLimit = 5;
constexpr int64_t kCloseSemicircles = 0x200000;   // about 0.18 degree
// Bits of the class mask by airspace class (-1: the class never alerts).
constexpr int8_t kClassBits[16] = {15, 17, 19, 9, 23, 21, 11, 25, 13, 3, 7, -1, 2, 6, -1, -1};

struct SuaState {
    AirspaceEntry list[kSuaKeptEntries + 1];   // the search writes one entry beyond the maximum
    uint16_t count;
    Semicircle lastLat, lastLon;
    int16_t retests;
    // Progress of the stepwise search, handed to DbNearestAirspace at each step.
    int16_t searchState, foundCount, cellPosition;
    uint16_t cellCount;
    NearestEntry cells[kNearAirspaceCells + 1];
    AirspaceAlertSlot slots[kSuaAlertSlots];
};
// Static storage starts as zeros, which is not the reset state: a free slot has index -1.
// SuaResetAlerts has to run before the first check.
SuaState g_sua;

bool alerting(int32_t status)
{
    return status == AIRSPACE_STATUS_AHEAD || status == AIRSPACE_STATUS_NEAR || status == AIRSPACE_STATUS_INSIDE;
}

// Whether two semicircle values lie within the re-test distance, the difference taken modulo 2^32
// (either side of the 180-degree meridian is close; exactly half a circle is not).
bool withinRetestDistance(Semicircle a, Semicircle b)
{
    // Across the 180-degree meridian, 0x7FFFFFF0 less 0x80000010 wraps to -32, which is close.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d != INT32_MIN && std::abs(static_cast<int64_t>(d)) <= kCloseSemicircles;
}

int32_t roundedFeetOrKnots(float value) { return TruncToInt32(static_cast<double>(value) + 0.5); }

// The text of a fixed-width database field without its trailing blanks and NULs.
void trimmedField(char* out, size_t outSize, const char* field, size_t width)
{
    // The field may fill its whole width without a NUL, so the width bounds the scan.
    size_t n = strnlen(field, width);
    while (n > 0 && field[n - 1] == ' ') --n;
    copyBoundedText(out, outSize, field, n);
}

void freeSlot(AirspaceAlertSlot& slot) { slot = {-1, 0, 0, -1}; }

}  // namespace

int32_t SuaClassEnabled(const uint8_t* header)
{
    const SuaAlertParams params = SuaAlertParamsInit();
    // The sign test must come before the shift, as -1 is no valid shift count. With the present
    // mask, class 4 maps to bit 23, which is set, and class 3 to bit 9, which is clear.
    const int8_t bit = kClassBits[(readLe32(header) >> 12) & 0xF];
    return bit >= 0 && (params.classMask >> bit) & 1u ? 1 : 0;
}

void SuaResetAlerts()
{
    for (AirspaceAlertSlot& slot : g_sua.slots) freeSlot(slot);
    g_sua.count = 0;
    g_sua.lastLat = 0;
    g_sua.lastLon = 0;
    // The count forces the search, not the zeroed position: 0, 0 is a real place and could pass as
    // close to the aircraft.
    g_sua.retests = kRetestLimit;
    g_sua.searchState = 0;
}

void SuaDisableAlerts() { SuaResetAlerts(); }

void SuaCheck(int32_t phaseFlag, float altitude, int32_t altitudeValid, Semicircle latitude, Semicircle longitude,
              float groundSpeed, int16_t track, int32_t fixValid)
{
    if (!g_dbValid || !fixValid) return;
    const int32_t feet = roundedFeetOrKnots(altitude);
    const int32_t knots = roundedFeetOrKnots(groundSpeed);
    // The distance is measured from the last check, not the last search, so steady slow movement
    // passes each time; the re-test limit is what bounds the age of the list.
    if (g_sua.retests < kRetestLimit && withinRetestDistance(latitude, g_sua.lastLat) && withinRetestDistance(longitude, g_sua.lastLon)) {
        ++g_sua.retests;
        // Without a usable database the entries keep their last results, and the slots are still
        // evaluated from them.
        if (!g_dbUnavailable) {
            for (uint16_t i = 0; i < g_sua.count; ++i)
                CheckAirspace(&g_sua.list[i], latitude, longitude, feet, altitudeValid, knots, track);
        }
        // The re-test changes distances, and SuaEvaluate looks only at the front of the list, so
        // the order must be restored first.
        std::stable_sort(g_sua.list, g_sua.list + g_sua.count,
                         [](const AirspaceEntry& a, const AirspaceEntry& b) { return a.distance < b.distance; });
    } else {
        // One step per cell; a search the database cannot serve (unusable, or a cell that sends
        // the search back to its start) ends with what it has listed, never spins.
        g_sua.searchState = 0;
        uint16_t count = 0;
        for (uint32_t step = 0; step < kNearAirspaceCells + 2; ++step) {
            DbNearestAirspace(latitude, longitude, feet, altitudeValid, knots, track, &g_sua.searchState, &g_sua.foundCount,
                              &g_sua.cellCount, &g_sua.cellPosition, g_sua.cells, g_sua.list, kSuaKeptEntries, &count);
            // State 1 asks for another step; any other value ends the search.
            if (g_sua.searchState != 1) break;
        }
        g_sua.count = std::min<uint16_t>(count, kSuaKeptEntries);
        // A search the unusable database answered with nothing is not re-tested: the next check
        // searches again.
        g_sua.retests = g_dbUnavailable ? kRetestLimit : 0;
        g_sua.searchState = 0;
    }
    g_sua.lastLat = latitude;
    g_sua.lastLon = longitude;
    SuaEvaluate(phaseFlag);
}

// Three passes in a fixed order: slots in use are updated or freed, unfollowed airspaces take free
// slots, then announcements are posted. Freeing first lets a slot be reused in the same
// evaluation, with its clear posted before the new alert.
void SuaEvaluate(int32_t phaseFlag)
{
    const int16_t n = static_cast<int16_t>(std::min<uint16_t>(g_sua.count, kSuaAlertSlots));
    auto entryOf = [n](int16_t index) -> int16_t {
        for (int16_t i = 0; i < n; ++i)
            if (g_sua.list[i].index == index) return i;
        return -1;
    };
    // An unreadable header counts as a class without alerts.
    auto classGivesAlerts = [](const AirspaceEntry& e) {
        uint8_t header[kDbAirspaceHeaderSize];
        return DbReadAt(header, e.key, sizeof header) && SuaClassEnabled(header);
    };

    for (AirspaceAlertSlot& slot : g_sua.slots) {
        slot.announce = 0;
        if (slot.index == -1) continue;
        const int16_t at = entryOf(slot.index);
        if (at < 0) {
            // Its airspace is no longer among the ten nearest: an alert it shows is cleared, so
            // that no alert stays up for an airspace nothing follows any more.
            if (alerting(slot.lastStatus))
                postPilotMessage(static_cast<uint8_t>(MSG_GENERIC_0 + (&slot - g_sua.slots)), MSG_ALERT_TONE, MSG_ACTION_CLEAR);
            freeSlot(slot);
            continue;
        }
        // Positions in the list shift with each sort or search, so the link is renewed by airspace
        // index at each evaluation.
        slot.listIndex = at;
        const int32_t status = g_sua.list[at].status;
        const int32_t last = slot.lastStatus;
        // The phase flag holds back only alerting statuses, so leaving an airspace still clears
        // its message. The status is recorded below all the same: an alert that began under the
        // flag is not announced merely because the flag drops.
        if (!(phaseFlag && alerting(status)) && classGivesAlerts(g_sua.list[at])) {
            // A move from ahead to near, or from inside back to near, is none of these three
            // changes and leaves the shown message as it is.
            const bool leftAlerting = alerting(last) && !alerting(status);
            const bool wentInside = (last == AIRSPACE_STATUS_AHEAD || last == AIRSPACE_STATUS_NEAR) &&
                                    status == AIRSPACE_STATUS_INSIDE;
            const bool beganAlerting = !alerting(last) && alerting(status);
            if (leftAlerting || wentInside || beganAlerting) slot.announce = 1;
        }
        slot.lastStatus = static_cast<int16_t>(status);
    }

    // An airspace keeps its slot, and so its message number, while it stays among the first ten,
    // whatever its rank there.
    for (int16_t i = 0; i < n; ++i) {
        const AirspaceEntry& e = g_sua.list[i];
        bool held = false;
        for (const AirspaceAlertSlot& slot : g_sua.slots) held = held || slot.index == e.index;
        if (held) continue;
        AirspaceAlertSlot* free = nullptr;
        for (AirspaceAlertSlot& slot : g_sua.slots) {
            if (slot.index == -1) {
                free = &slot;
                break;
            }
        }
        if (!free) continue;
        *free = {e.index, 0, static_cast<int16_t>(e.status), i};
        // There is no earlier status to compare with, so any alerting status is announced. The
        // phase flag is not consulted here.
        if (alerting(e.status) && classGivesAlerts(e)) free->announce = 1;
    }

    // Runs after both passes because SuaAlertText reads the lastStatus and listIndex they set.
    for (int32_t slot = 0; slot < kSuaAlertSlots; ++slot) {
        if (!g_sua.slots[slot].announce) continue;
        SuaAlertText(slot);
        g_sua.slots[slot].announce = 0;
    }
}

void SuaAlertText(int32_t slot)
{
    if (slot < 0 || slot >= kSuaAlertSlots) return;
    AirspaceAlertSlot& s = g_sua.slots[slot];
    const auto number = static_cast<uint8_t>(MSG_GENERIC_0 + slot);
    // Also guards the list access below against a slot with no valid entry in the kept list.
    if (!alerting(s.lastStatus) || s.listIndex < 0 || s.listIndex >= static_cast<int16_t>(g_sua.count)) {
        s.announce = 0;
        postPilotMessage(number, MSG_ALERT_TONE, MSG_ACTION_CLEAR);
        return;
    }
    const AirspaceEntry& e = g_sua.list[s.listIndex];
    const SuaAlertParams params = SuaAlertParamsInit();
    // Zeroed first, so a text that AspUnpk leaves unwritten reads as empty.
    AirspaceText info{};
    const DbKey key = e.key;   // the packed entry's key, copied to an aligned local
    AspUnpk(&key, &info);
    char line1[kMessageLineSize], line2[kMessageLineSize], line3[kMessageLineSize];
    trimmedField(line2, sizeof line2, info.name, sizeof info.name);
    trimmedField(line3, sizeof line3, info.airspaceClass, sizeof info.airspaceClass);
    switch (s.lastStatus) {
    case AIRSPACE_STATUS_AHEAD: std::snprintf(line1, sizeof line1, "Within %d min of", params.alertTime); break;
    case AIRSPACE_STATUS_NEAR:
        if (e.vertical == 0)
            std::snprintf(line1, sizeof line1, "Within %d nm of", params.alertDistance / 10);
        else
            std::snprintf(line1, sizeof line1, "Within %d' of", params.altitudeBuffer);
        break;
    // Only inside reaches this case, as the test at the top has returned for every status that
    // does not alert.
    default: std::snprintf(line1, sizeof line1, "Inside of"); break;
    }
    // The old text is withdrawn first, as when a slot goes from near to inside.
    postPilotMessage(number, MSG_ALERT_TONE, MSG_ACTION_CLEAR);
    postPilotMessage(number, MSG_ALERT_TONE, MSG_ACTION_RAISE, line1, line2, line3);
}

const AirspaceAlertSlot* SuaSlots() { return g_sua.slots; }

// Returns the live list, which the next check rewrites; only the first *count entries are current.
// The count pointer may be null.
const AirspaceEntry* SuaKeptList(uint16_t* count)
{
    if (count) *count = g_sua.count;
    return g_sua.list;
}
