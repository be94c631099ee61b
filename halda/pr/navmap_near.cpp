// Nearby-feature drawing (see navmap_near.h). State: the shared nearby result and its counts, the
// airspace work list, the per-client attribute sets and re-mark flags, the airway-list copy and
// the drawing figures, all under "MAPNEAR" (NearbyLockHold); the published layer word, the
// plan-mark source, the airway-poll request and the label heights are atomics; the label styles
// are constants.
#include "navmap_near.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "AIRSPACE.h"
#include "c_declar.h"
#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "navmap.h"
#include "navmap_lock.h"
#include "navmap_page.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "numutil.h"

namespace {

constexpr float kSearchRadiusNm = 600.0f;
// Applied on top of the caller's test range, so an item just past the edge is still considered: a
// test range of 10 nm accepts points out to 11 nm.
constexpr double kRangeMargin = 1.1;
constexpr double kExtendedReachNm = 14.2;
constexpr double kAirportMinimumNm = 5.0;
constexpr uint8_t kFeatureColour = 255;
constexpr uint8_t kAirspaceOtherColour = 247;
// Bytes of the fixed part that follows the record header, by class. navmapReadItemAttributes sizes
// its buffer with kVorFixed, so that must stay the largest of the three.
constexpr uint32_t kVorFixed = 10, kNdbFixed = 8, kIntersectionFixed = 7;
// Bytes kept per airspace header; it must be no smaller than kDbAirspaceHeaderSize, which
// navmapDrawAirspace reads into each slot.
constexpr uint32_t kAirspaceSlot = 38;

// The nearby result is shared by the clients, while attributes are kept per client.
// attrs[client][cls][i] describes result.list[cls][i], so the two are tied by index alone, and a
// list that changes needs its attributes filled again before they are used.
struct NearState {
    NearbyResult result{};
    uint16_t counts[kNearbyLists] = {};
    NearestEntry airspaces[kNearListCapacity]{};
    uint8_t airspaceHeaders[kNearListCapacity][kAirspaceSlot]{};
    NearbyItemAttr attrs[kNearbyClients][kNearbyMarkClasses][kNearListCapacity]{};
    // Set by navmapRequestRemark and cleared by navmapDrawNearby once that client's plan marks
    // have been redone.
    int32_t remark[kNearbyClients] = {};
    AirwayListImage airways{};
    bool airwaysSubscribed = false;
    NearbyStats stats{};
};

// Large: kept off the stack and allocated once.
NearState& near()
{
    // The static is built on the first call, value-initialised, and stays at one address
    // afterwards; navmapFetchAirwayList hands out a pointer into it.
    static const std::unique_ptr<NearState> state = std::make_unique<NearState>();
    return *state;
}

std::atomic<uint32_t> g_layerState{kMapDefaultDisplayState};
std::atomic<NearbyPlanMarkSource> g_markSource{nullptr};
std::atomic<bool> g_airwayPoll{false};
// The two label styles never change, so every drawing thread reads them without a lock.
constexpr TextStyle kLabelStyle{1, kFeatureColour, 0, 0, 0};
std::atomic<int32_t> g_labelHalfHeight{0};

// What one drawing passes to its layer functions. mapRange selects declutter steps, runway drawing
// and line detail; testRange decides how far out an item is still considered. states is this
// drawing's own copy, so decluttering it does not touch the published layer word.
struct Drawing {
    DisplayContext* dc;
    uint8_t states[8];
    int32_t autoDeclutter;
    int32_t flightPlan;
    double mapRange;
    double testRange;
    uint32_t client;
    int32_t airways;
    int32_t symbolSet;
};

// The marks byte holds two fields: bits 0 and 1 the plan mark, bits 2 and 3 the airway level. Each
// setter leaves the other field alone: marks 0x0D (level 3, mark 1) set to mark 2 becomes 0x0E.
void setMark(NearbyItemAttr& a, uint8_t mark) { a.marks = static_cast<uint8_t>((a.marks & ~3u) | (mark & 3u)); }
void setAirwayLevel(NearbyItemAttr& a, uint32_t level)
{
    a.marks = static_cast<uint8_t>((a.marks & ~0x0Cu) | ((level & 3u) << 2));
}

// The count is cut to the list capacity, so the loops and the airspace copy that rely on it cannot
// run past their arrays.
uint16_t classCount(uint32_t cls)
{
    const NearState& s = near();
    return std::min<uint16_t>(s.counts[cls], kNearListCapacity);
}

// The whole field is cleared first, so a short identifier leaves no characters of the previous one
// behind, and the last byte is always a terminator.
void copyIdent(uint32_t key, NearbyItemAttr& a)
{
    char ident[7] = {};
    MapItemIdent(key, ident);
    std::memset(a.ident, 0, sizeof a.ident);
    std::memcpy(a.ident, ident, std::min(sizeof ident, sizeof a.ident - 1));
    a.ident[sizeof a.ident - 1] = '\0';
}

// For the classes whose symbol does not depend on the database record (airports and user
// waypoints): each item gets the same symbol and its own identifier.
void navmapSetItemSymbols(uint32_t client, uint32_t cls, int32_t symbol)
{
    NearState& s = near();
    const uint16_t n = classCount(cls);
    for (uint16_t i = 0; i < n; ++i) {
        NearbyItemAttr& a = s.attrs[client][cls][i];
        a.symbol = symbol;
        copyIdent(s.result.list[cls][i].key, a);
    }
}

void navmapSetItemAttributes(uint32_t client, uint32_t cls, int32_t airways)
{
    NearState& s = near();
    const uint16_t n = classCount(cls);
    for (uint16_t i = 0; i < n; ++i) {
        NearbyItemAttr& a = s.attrs[client][cls][i];
        if (!airways) {
            const uint8_t keep = a.marks;
            navmapReadItemAttributes(cls, s.result.list[cls][i].key, 0, &a);
            a.marks = keep;   // the airway level stays as it was
        } else {
            navmapReadItemAttributes(cls, s.result.list[cls][i].key, 1, &a);
        }
    }
}

// Exact comparison with no tolerance: a plan point matches a nearby item only when both carry
// identical coordinates.
bool samePoint(const NearestEntry& e, const NearbyPlanPoint& p) { return e.lat == p.lat && e.lon == p.lon; }

// Marks at most one item. A kind outside the marked classes is ignored; with onlyUnmarked, an item
// at the point that already has a mark is passed over and the search goes on to the next one
// there.
void markFirst(uint32_t client, uint8_t kind, const NearbyPlanPoint& p, uint8_t mark, bool onlyUnmarked)
{
    if (kind >= kNearbyMarkClasses) return;
    NearState& s = near();
    const uint16_t n = classCount(kind);
    for (uint16_t i = 0; i < n; ++i) {
        NearbyItemAttr& a = s.attrs[client][kind][i];
        if (!samePoint(s.result.list[kind][i], p)) continue;
        if (onlyUnmarked && NearbyPlanMark(a) != PLAN_MARK_NONE) continue;
        setMark(a, mark);
        return;
    }
}

// The drawing's diagnostics go out only on the map page's first redraw (its count is 0), and only
// for the map page's own client: the count is the map thread's.
bool nearbyTracing(uint32_t client) { return client == 0 && navmapPage().redrawCount == 0; }

// Clears the client's marks, then sets them in order of precedence. Plan points get the remainder
// mark, the active point overwrites it, and the destination takes only an airport still unmarked.
// A destination airport that is also among the plan points therefore keeps its remainder or active
// mark.
void navmapMarkPlanItems(uint32_t client, int32_t markPlan)
{
    NearState& s = near();
    for (uint32_t cls = 0; cls < kNearbyMarkClasses; ++cls)
        for (NearbyItemAttr& a : s.attrs[client][cls]) setMark(a, PLAN_MARK_NONE);
    const NearbyPlanMarkSource source = g_markSource.load();
    // The old marks are already cleared here, so leaving early means no item counts as part of a
    // plan.
    if (!markPlan || source == nullptr) return;
    static NearbyPlanMarks marks;   // under "MAPNEAR"
    marks = NearbyPlanMarks{};
    if (!source(&marks) || !marks.hasLegs) return;
    const uint32_t count = std::min(marks.count, kNearbyPlanPoints);
    if (nearbyTracing(client))
        G2_REPORT(REPORT_TRACE, "MARK", "S:%d L:%d\r\n", 0, static_cast<int>(count) - 1);
    for (uint32_t i = 0; i < count; ++i) {
        const NearbyPlanPoint& p = marks.points[i];
        const uint8_t kind = p.kind == 30 ? 0 : p.kind;   // user waypoints are class 0
        markFirst(client, kind, p, PLAN_MARK_REMAINDER, false);
    }
    if (marks.activeValid) {
        const uint8_t kind = marks.active.kind == 30 ? 0 : marks.active.kind;
        markFirst(client, kind, marks.active, PLAN_MARK_ACTIVE, false);
    }
    if (marks.destinationIsAirport) {
        const NearbyPlanPoint d{2, marks.destinationLat, marks.destinationLon};
        markFirst(client, 2, d, PLAN_MARK_DESTINATION, true);
    }
}

bool inRange(const NearestEntry& e, double radiusNm) { return MapPointInRange(e.lat, e.lon, radiusNm) != 0; }

// Draws the symbol centred on the point and, if wanted, the identifier from the symbol box's right
// edge, raised by half the font height to centre it vertically. If no symbol is drawn, no label
// follows and the item is not counted.
void navmapDrawItem(const Drawing& d, const MapPoint& pt, bool withLabel, const NearbyItemAttr& a)
{
    MapSymbolBox box{};
    const int32_t x = TruncToInt32(pt.x), y = TruncToInt32(pt.y);
    const int32_t drawn = MapDrawSymbol(d.dc, x, y, kFeatureColour, a.symbol,
                                        kMapSymbolCentreX | kMapSymbolCentreY, d.symbolSet, &box);
    if (!drawn) return;
    ++near().stats.itemsDrawn;
    if (!withLabel) return;
    TextStyle style = kLabelStyle;
    const int32_t labelY = y - g_labelHalfHeight.load();
    // A name the map's corner fields or position-source mark would cut is left off (its symbol
    // lies beside or under them).
    if (navmapTextCovered(d.dc, box.right, labelY, a.ident, style)) return;
    gfxDrawText(d.dc, box.right, labelY, a.ident, style);
}

// Stands in for a class whose own layer is off while airways are shown: the fixes on a displayed
// airway still appear, as symbols without labels.
void navmapDrawAirwayFixes(const Drawing& d, uint32_t cls)
{
    NearState& s = near();
    const bool low = d.states[NEAR_LAYER_LOW_AIRWAYS] != 0, high = d.states[NEAR_LAYER_HIGH_AIRWAYS] != 0;
    const uint16_t n = classCount(cls);
    for (uint16_t i = 0; i < n; ++i) {
        const NearestEntry& e = s.result.list[cls][i];
        const NearbyItemAttr& a = s.attrs[d.client][cls][i];
        if (!inRange(e, d.testRange * kRangeMargin) || navmapPlanMarkSkips(NearbyPlanMark(a), d.flightPlan)) continue;
        const uint8_t level = NearbyAirwayLevel(a);
        // Level 1 is low, 2 high and 3 both. Level 3 needs no layer test, because navmapDrawClass
        // calls this only with at least one airway layer on; level 0, on no airway, is left out.
        if (!((level == 1 && low) || (level == 2 && high) || level == 3)) continue;
        MapPoint pt;
        if (!MapProjectSemi(pt, e.lat, e.lon)) continue;
        navmapDrawItem(d, pt, false, a);
    }
}

// Layer state 1 draws symbols with labels and 2 symbols alone. Any other value turns the class
// off, apart from the airway fixes when the caller allows that fallback and the drawing includes
// airways.
void navmapDrawClass(const Drawing& d, uint32_t cls, bool airwayFallback)
{
    const uint8_t state = d.states[cls];
    if (state != 1 && state != 2) {
        if (airwayFallback && d.airways == 1 &&
            (d.states[NEAR_LAYER_LOW_AIRWAYS] != 0 || d.states[NEAR_LAYER_HIGH_AIRWAYS] != 0))
            navmapDrawAirwayFixes(d, cls);
        return;
    }
    NearState& s = near();
    const uint16_t n = classCount(cls);
    if (nearbyTracing(d.client)) G2_REPORT(REPORT_TRACE, "NEAR", "Type:%d Number:%d", static_cast<int>(cls), static_cast<int>(n));
    for (uint16_t i = 0; i < n; ++i) {
        const NearestEntry& e = s.result.list[cls][i];
        const NearbyItemAttr& a = s.attrs[d.client][cls][i];
        // The distance and plan-mark tests come before the projection, so items that are out of
        // reach or left to the plan cost no projection.
        if (!inRange(e, d.testRange * kRangeMargin) || navmapPlanMarkSkips(NearbyPlanMark(a), d.flightPlan)) continue;
        MapPoint pt;
        if (!MapProjectSemi(pt, e.lat, e.lon)) continue;
        navmapDrawItem(d, pt, state == 1, a);
    }
}

// User waypoints: as the other point classes, without the airway-fix fallback.
void navmapDrawUserWaypoints(const Drawing& d) { navmapDrawClass(d, NEARBY_USER, false); }

// Depending on range and plan mark, an airport appears as runways alone, as runways with a label,
// as a symbol, or as runways under a symbol. Runways are tried only up to a map range of 30 nm,
// except for a marked destination while the flight-plan flag is set.
void navmapDrawAirports(const Drawing& d)
{
    const uint8_t state = d.states[NEAR_LAYER_AIRPORTS];
    if (state != 1 && state != 2) return;
    NearState& s = near();
    const uint16_t n = classCount(NEARBY_AIRPORT);
    if (nearbyTracing(d.client)) G2_REPORT(REPORT_TRACE, "NEALR", "%d LFAC waypoints", static_cast<int>(n));
    for (uint16_t i = 0; i < n; ++i) {
        const NearestEntry& e = s.result.list[NEARBY_AIRPORT][i];
        const NearbyItemAttr& a = s.attrs[d.client][NEARBY_AIRPORT][i];
        const uint8_t mark = NearbyPlanMark(a);
        // A plan-marked airport on a map of 30 nm or less is kept from farther away. With a test
        // range of 12.4 nm the limit is (12.4 + 14.2) x 1.1 = 29.26 nm instead of 13.64.
        const bool extended = d.mapRange <= 30.0 && mark != PLAN_MARK_NONE;
        if (!inRange(e, navmapAirportTestRange(d.mapRange, d.testRange, extended))) continue;
        MapPoint pt;
        // A failed projection does not end this airport's turn: its runways are drawn from the
        // reference below, and only the symbol depends on this result.
        const int32_t inside = MapProjectSemi(pt, e.lat, e.lon);
        WaypointRef ref{};
        ref.type = 2;
        ref.key = e.key;
        ref.lat = e.lat;
        ref.lon = e.lon;
        // One byte short of the field, so the zero from the initialiser remains as terminator.
        std::memcpy(ref.ident, a.ident, sizeof ref.ident - 1);
        // With the flight-plan flag, both remainder and active airports take the runways-only
        // path; without it only the active one does. A destination mark never qualifies, so such
        // an airport goes on to the branches below.
        const bool planAirport = d.flightPlan ? (mark == PLAN_MARK_REMAINDER || mark == PLAN_MARK_ACTIVE)
                                              : mark == PLAN_MARK_ACTIVE;
        if (planAirport) {
            if (d.mapRange <= 30.0) MapDrawRunways(d.dc, d.mapRange, ref, extended ? 1 : 0);
            continue;
        }
        // Close in, or for the plan's destination, runways replace the symbol. The symbol is the
        // fallback when no runway was drawn.
        if (d.mapRange <= 10.0 || (d.flightPlan && mark == PLAN_MARK_DESTINATION)) {
            const int32_t runways = MapDrawRunways(d.dc, d.mapRange, ref, extended ? 1 : 0);
            if (runways > 0) {
                if (state == 1) {
                    TextStyle style = kLabelStyle;
                    // With no symbol there is no box to place the label beside, so it starts at
                    // the airport point itself.
                    const int32_t x = TruncToInt32(pt.x), y = TruncToInt32(pt.y) - g_labelHalfHeight.load();
                    if (!navmapTextCovered(d.dc, x, y, a.ident, style)) gfxDrawText(d.dc, x, y, a.ident, style);
                }
            } else if (inside) {
                navmapDrawItem(d, pt, state == 1, a);
            }
            continue;
        }
        // Between 10 and 30 nm the runways and the symbol are both drawn, the symbol second so
        // that it stays on top.
        if (d.mapRange <= 30.0) MapDrawRunways(d.dc, d.mapRange, ref, extended ? 1 : 0);
        if (inside) navmapDrawItem(d, pt, state == 1, a);
    }
}

// Widens a 24-bit little-endian coordinate to 32-bit semicircles. The shift moves its sign bit to
// the top, so southern and western values stay negative: 0x400000 becomes 0x40000000 and 0xC00000
// becomes 0xC0000000.
Semicircle from24(const uint8_t* b) { return static_cast<Semicircle>(readLe24(b) << 8); }

void drawPolygon(const Drawing& d, DbKey shape, uint32_t vertices, const PenStyle& pen)
{
    NearState& s = near();
    // The whole vertex list must lie in the image: a count that runs past it draws nothing.
    if (!DbKeyReadable(shape, vertices * kDbPointSize)) return;
    ++s.stats.polygons;
    s.stats.vertices += vertices;
    uint8_t first[kDbPointSize], previous[kDbPointSize], point[kDbPointSize];
    if (!DbReadAt(first, shape, kDbPointSize)) return;
    std::memcpy(previous, first, sizeof previous);
    // Runs one step past the last vertex, where the first point is reused to close the outline:
    // four vertices give three further reads and four segments. A failed read ends the outline
    // after the segments already drawn.
    for (uint32_t v = 1; v <= vertices; ++v) {
        if (v == vertices) std::memcpy(point, first, sizeof point);
        else if (!DbReadAt(point, shape + v * kDbPointSize, kDbPointSize)) return;
        MapDrawGcSegmentSemi(d.dc, from24(previous), from24(previous + 3), from24(point), from24(point + 3), pen,
                             d.mapRange);
        ++s.stats.segments;
        std::memcpy(previous, point, sizeof previous);
    }
}

void navmapDrawAirspace(const Drawing& d)
{
    const uint8_t state = d.states[NEAR_LAYER_AIRSPACE];
    if (state == 0) return;
    NearState& s = near();
    const uint16_t n = classCount(NEARBY_AIRSPACE);
    // Works from a copy of the list, with each header read into the slot of the same index; a zero
    // key or failed read skips that airspace alone.
    std::memcpy(s.airspaces, s.result.list[NEARBY_AIRSPACE], sizeof(NearestEntry) * n);
    for (uint16_t i = 0; i < n; ++i) {
        const DbKey key = s.airspaces[i].key;
        uint8_t* h = s.airspaceHeaders[i];
        if (key == 0 || !DbReadAt(h, key, kDbAirspaceHeaderSize)) continue;
        const uint32_t w0 = readLe32(h);
        // The first header word packs the vertex count in bits 0 to 11, the type in bits 12 to 15
        // and a length in bits 16 to 19. 0x00054008 gives 8 vertices, type 4 and length 5, so the
        // shape starts 6 bytes after the name offset.
        const uint32_t type = (w0 >> 12) & 0xF, vertices = w0 & 0xFFF;
        if (state != 1 && state != 2) G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %d\r\n", state);
        if (!navmapAirspaceTypeShown(state, type, d.mapRange, d.autoDeclutter)) continue;
        const PenStyle pen{0, 1, navmapAirspaceColour(type), 0};
        const DbKey shape = key + kDbAirspaceNameOff + ((w0 >> 16) & 0xF) + 1;
        // A vertex count of zero marks a circle, whose record takes the place of the vertex list.
        if (vertices == 0) {
            uint8_t b[kDbAirspaceCircleSize];
            if (!DbReadAt(b, shape, sizeof b)) continue;
            const NearbyCircle c = navmapDecodeCircle(b);
            // The radius is added to the reach, because a ring can cross the view while its centre
            // lies outside. A 5 nm circle with a test range of 10 nm is kept up to 16 nm away.
            if (!MapPointInRange(c.lat, c.lon, d.testRange * kRangeMargin + c.tenthsNm / 10.0)) continue;
            MapPoint pt;
            MapProjectSemi(pt, c.lat, c.lon);
            MapDrawRangeRing(d.dc, pt.x, pt.y, c.tenthsNm, pen, d.mapRange);
            ++s.stats.circles;
            continue;
        }
        // The box: minimum latitude, minimum longitude, maximum latitude, maximum longitude.
        const Semicircle minLat = from24(h + kDbAirspaceBoxOff), minLon = from24(h + kDbAirspaceBoxOff + 3);
        const Semicircle maxLat = from24(h + kDbAirspaceBoxOff + 6), maxLon = from24(h + kDbAirspaceBoxOff + 9);
        // The arguments are grouped by axis, latitudes then longitudes, unlike the order in the
        // record. This test saves reading the vertices of an airspace out of view.
        if (!MapBoxVisible(minLat, maxLat, minLon, maxLon)) continue;
        drawPolygon(d, shape, vertices, pen);
    }
}

void navmapDrawAirwayLayers(const Drawing& d)
{
    const uint8_t low = d.states[NEAR_LAYER_LOW_AIRWAYS], high = d.states[NEAR_LAYER_HIGH_AIRWAYS];
    if (low == 0 && high == 0) return;
    const int32_t kind = low && high ? kMapAirwaysBoth : low ? kMapAirwaysLow : kMapAirwaysHigh;
    MapDrawAirways(d.dc, kind, d.mapRange, low, high, d.autoDeclutter, near().airways);
}

}  // namespace

// ---- styles and the layer word -------------------------------------------------------------------

void navmapInitLabelStyles()
{
    // Until this has run the half height is 0, and labels start level with the symbol's centre
    // instead of being centred on it.
    g_labelHalfHeight.store(gfxFontHeight(kLabelStyle) / 2);
}

void navmapPublishLayerState(uint32_t displayState) { g_layerState.store(displayState); }

// Unpacks the published word from a single load, so the states and both flags belong to the same
// moment. Either flag pointer may be null.
void navmapGetLayerStates(uint8_t states[8], int32_t* autoDeclutter, int32_t* flightPlan)
{
    const uint32_t s = g_layerState.load();
    // The position here becomes the index into states, and navmapDrawClass indexes states by class
    // number, so the point layers must stay in class order.
    constexpr MapLayer kOrder[8] = {MAP_LAYER_USER, MAP_LAYER_INTERSECTIONS, MAP_LAYER_AIRPORTS, MAP_LAYER_VORS,
                                    MAP_LAYER_NDBS, MAP_LAYER_LOW_AIRWAYS,   MAP_LAYER_AIRSPACE, MAP_LAYER_HIGH_AIRWAYS};
    for (int i = 0; i < 8; ++i) states[i] = static_cast<uint8_t>(MapStateLayer(s, kOrder[i]));
    if (autoDeclutter) *autoDeclutter = (s & kMapStateAutoDeclutter) ? 1 : 0;
    if (flightPlan) *flightPlan = (s & kMapStateFlightPlan) ? 1 : 0;
}

// ---- rules ---------------------------------------------------------------------------------------

void navmapAutoDeclutter(uint8_t states[8], double range)
{
    const auto off = [&](int layer) { states[layer] = 0; };
    const auto labelsOff = [&](int layer) {
        // Only a labelled layer is reduced, so one the user has switched off is not turned back
        // on.
        if (states[layer] == 1) states[layer] = 2;
    };
    if (range > 150.0) {
        for (int l : {NEAR_LAYER_USER, NEAR_LAYER_INTERSECTIONS, NEAR_LAYER_AIRPORTS, NEAR_LAYER_NDBS,
                      NEAR_LAYER_LOW_AIRWAYS, NEAR_LAYER_HIGH_AIRWAYS})
            off(l);
        labelsOff(NEAR_LAYER_VORS);
    } else if (range > 100.0) {
        for (int l : {NEAR_LAYER_USER, NEAR_LAYER_INTERSECTIONS, NEAR_LAYER_AIRPORTS, NEAR_LAYER_NDBS,
                      NEAR_LAYER_LOW_AIRWAYS, NEAR_LAYER_HIGH_AIRWAYS})
            off(l);
    } else if (range > 50.0) {
        off(NEAR_LAYER_INTERSECTIONS);
        for (int l : {NEAR_LAYER_USER, NEAR_LAYER_AIRPORTS, NEAR_LAYER_NDBS, NEAR_LAYER_LOW_AIRWAYS,
                      NEAR_LAYER_HIGH_AIRWAYS})
            labelsOff(l);
    } else if (range > 20.0) {
        labelsOff(NEAR_LAYER_INTERSECTIONS);
    }
}

// True for items the nearby layers leave out: any marked item with the flight-plan flag set,
// otherwise just the active one.
bool navmapPlanMarkSkips(uint8_t mark, int32_t flightPlanBit)
{
    return flightPlanBit ? mark != PLAN_MARK_NONE : mark == PLAN_MARK_ACTIVE;
}

double navmapAirportTestRange(double mapRange, double testRange, bool extended)
{
    if (extended) return (testRange + kExtendedReachNm) * kRangeMargin;
    // On small maps the reach has a floor: a test range of 2 nm would give 2.2, so 5 nm is used.
    if (mapRange <= 10.0) return std::max(testRange * kRangeMargin, kAirportMinimumNm);
    return testRange * kRangeMargin;
}

// In state 1, types 9 and 10 and types 12 and 13 are alternatives: the first pair shows up to 50
// nm, the second beyond it. Without auto declutter the map never counts as wide, so the first pair
// stays at any range. State 2 drops types 9 and 10 at every range.
bool navmapAirspaceTypeShown(uint8_t state, uint32_t type, double mapRange, int32_t autoDeclutter)
{
    const bool wide = mapRange > 50.0 && autoDeclutter;
    if (state == 2) return type != 9 && type != 10;
    if (state == 1) {
        if (type == 9 || type == 10) return !wide;
        if (type == 12 || type == 13) return wide;
        return true;
    }
    return true;   // reported by the caller
}

uint8_t navmapAirspaceColour(uint32_t type)
{
    switch (type) {
    case 0: case 1: case 2: case 4: case 5: case 9: case 10: case 12: case 13: return kFeatureColour;
    default: return kAirspaceOtherColour;
    }
}

NearbyCircle navmapDecodeCircle(const uint8_t b[8])
{
    NearbyCircle c;
    c.lat = from24(b + 1);
    c.lon = from24(b + 4);
    // A 12-bit radius in tenths of a mile: byte 0 is the low part, the low four bits of byte 7 the
    // high part. 0x2C and 0x01 give 256 + 44 = 300, or 30.0 nm.
    c.tenthsNm = static_cast<int32_t>((b[7] & 0x0F) * 256 + b[0]);
    return c;
}

// Fills symbol and identifier from the database record and, when asked, the airway level. Returns
// false with the attributes untouched for another class, a zero key or a failed read. The plan
// mark is preserved in either case.
bool navmapReadItemAttributes(uint32_t cls, uint32_t key, int32_t withAirways, NearbyItemAttr* attr)
{
    uint8_t rec[kDbHeaderSize + kVorFixed] = {};
    uint32_t fixed = 0;
    switch (cls) {
    case NEARBY_VOR: fixed = kVorFixed; break;
    case NEARBY_NDB: fixed = kNdbFixed; break;
    case NEARBY_INTERSECTION: fixed = kIntersectionFixed; break;
    default: G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %u\r\n", static_cast<unsigned>(cls)); return false;
    }
    if (key == 0 || !DbReadAt(rec, key, kDbHeaderSize + fixed)) return false;
    const uint8_t* f = rec + kDbHeaderSize;
    uint32_t tailOffset = fixed;
    switch (cls) {
    case NEARBY_VOR: {
        const uint16_t flags = readLe16(f + 4);
        // Bit 14 decides first, giving symbol 1 whatever the other bits are; symbol 3 needs bits
        // 13 and 15 together, and the rest get 0.
        attr->symbol = (flags & 0x4000) ? 1 : ((flags & 0xA000) == 0xA000) ? 3 : 0;
        // The top four bits give the length of a variable part between the fixed fields and the
        // airway tail: 0x5000 moves the tail from offset 10 to 15.
        tailOffset += readLe16(f + 8) >> 12;
        break;
    }
    case NEARBY_NDB:
        attr->symbol = 5;
        tailOffset += readLe16(f + 6) >> 12;
        break;
    default: attr->symbol = (readLe16(f + 5) & 0x0200) ? 10 : 11; break;
    }
    copyIdent(key, *attr);
    if (!withAirways) return true;
    const uint32_t length = readLe16(rec + 2) & kDbHeaderLengthMask;
    uint32_t level = 0;
    // Checked before subtracting, since the unsigned difference would wrap for a record with no
    // tail.
    if (length > kDbHeaderSize + tailOffset) {
        const uint32_t remaining = length - kDbHeaderSize - tailOffset;
        uint8_t tail[kDbMaxTailLength];
        // The tail is a count byte and that many references, within the record and its limit.
        if (remaining <= kDbMaxTailLength && DbReadAt(tail, key + kDbHeaderSize + tailOffset, remaining) &&
            tail[0] * 4u + 1u == remaining)
            level = static_cast<uint32_t>(MapAirwayLevel(tail, remaining));
    }
    // Also written when the level is 0, so a level left by the list's previous item at this index
    // is cleared.
    setAirwayLevel(*attr, level);
    return true;
}

// ---- plan marks, airway list, figures ------------------------------------------------------------

void navmapSetPlanMarkSource(NearbyPlanMarkSource source) { g_markSource.store(source); }

// Only raises the flags; the marks themselves are redone in each client's next navmapDrawNearby,
// under the same lock.
void navmapRequestRemark()
{
    NearbyLockHold lock;
    if (lock.stopped()) return;
    for (uint32_t c = 0; c < 4; ++c) near().remark[c] = 1;
}

int32_t navmapNearbyRemarkPending(uint32_t client)
{
    if (client >= kNearbyClients) return 0;
    NearbyLockHold lock;
    if (lock.stopped()) return 0;
    return near().remark[client] ? 1 : 0;
}

// The exchange reads and clears in one step, so a request raised by a drawing is taken once, even
// with several threads involved.
bool navmapTakeAirwayPoll() { return g_airwayPoll.exchange(false); }

int32_t navmapFetchAirwayList()
{
    NearbyLockHold lock;
    if (lock.stopped()) return 0;
    NearState& s = near();
    // Subscribes on the first call and tries again on later ones until it succeeds. The lock is
    // held because the subscribed copy is the one navmapDrawAirwayLayers reads.
    if (!s.airwaysSubscribed)
        s.airwaysSubscribed = SubscribeCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP, &s.airways) == 1;
    return s.airwaysSubscribed ? GetCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP) : 0;
}

NearbyStats navmapNearbyStats()
{
    NearbyLockHold lock;
    if (lock.stopped()) return NearbyStats{};
    return near().stats;
}

void navmapResetNearby()
{
    // The map page's instance creation, before its locks exist and before any page draws.
    NearState& s = near();
    std::memset(s.attrs, 0, sizeof s.attrs);
    std::memset(s.remark, 0, sizeof s.remark);
    std::memset(s.airspaceHeaders, 0, sizeof s.airspaceHeaders);
    s.stats = NearbyStats{};
}

// ---- the drawing -----------------------------------------------------------------------------------

void navmapDrawNearby(DisplayContext* dc, int32_t planMode, double mapRange, double testRange, Semicircle lat,
                      Semicircle lon, uint32_t client, int32_t airways, int32_t markPlan)
{
    if (dc == nullptr || client >= kNearbyClients) {
        G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %u\r\n", static_cast<unsigned>(client));
        return;
    }
    NearbyLockHold lock;
    if (lock.stopped()) return;   // the unit is going off: nothing is drawn
    NearState& s = near();
    int32_t fresh = 0, rebuild = 0;
    // Refreshes the shared result and counts for this client's position. fresh tells that the
    // attributes must be filled again, rebuild that the airway list should be polled, which is
    // passed on through navmapTakeAirwayPoll.
    AirspaceNearbyCached(lat, lon, client, &s.result, s.counts, kSearchRadiusNm, &fresh, &rebuild);
    if (rebuild) g_airwayPoll.store(true);
    if (nearbyTracing(client))
        G2_REPORT(REPORT_TRACE, "FAST", "UpdateType:%d List:%d Airway:%d", static_cast<int>(fresh), static_cast<int>(client),
                  static_cast<int>(rebuild));
    if (fresh) {
        // These three classes take their symbol from the record; airports and user waypoints get
        // fixed ones below.
        for (uint32_t cls : {1u, 3u, 4u}) navmapSetItemAttributes(client, cls, airways);
        navmapSetItemSymbols(client, NEARBY_AIRPORT, kMapSymbolAirport);
        navmapSetItemSymbols(client, NEARBY_USER, 8);
    }
    if (nearbyTracing(client))
        G2_REPORT(REPORT_TRACE, "NEAR", "List:%d UpdateType:%d FPUpdate:%d FPDone:%d", static_cast<int>(client),
                  static_cast<int>(fresh), static_cast<int>(s.remark[client]), g_markSource.load() != nullptr ? 1 : 0);
    // Marks follow the attributes because a fresh list can put another item at the same index.
    // Without a fresh list, a pending request waits until a mark source is set.
    if (fresh || (s.remark[client] && g_markSource.load() != nullptr)) {
        navmapMarkPlanItems(client, markPlan);
        s.remark[client] = 0;
    }
    Drawing d{dc, {}, 0, 0, mapRange, testRange, client, airways, kMapSymbolSmall};
    navmapGetLayerStates(d.states, &d.autoDeclutter, &d.flightPlan);
    if (planMode != 0) d.flightPlan = 1;
    if (d.autoDeclutter) navmapAutoDeclutter(d.states, mapRange);
    MapSymbolSize(mapRange, &d.symbolSet);
    // Restarted for each drawing, so navmapNearbyStats reports the latest one and not a running
    // total.
    s.stats = NearbyStats{};
    // Later layers paint over earlier ones: airspace outlines lie beneath the point symbols, and
    // airports come after the other points.
    navmapDrawAirspace(d);
    navmapDrawClass(d, NEARBY_NDB, true);
    navmapDrawClass(d, NEARBY_INTERSECTION, true);
    navmapDrawClass(d, NEARBY_VOR, true);
    navmapDrawUserWaypoints(d);
    navmapDrawAirports(d);
    if (airways == 1) navmapDrawAirwayLayers(d);
}
