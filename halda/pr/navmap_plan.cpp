// The map's flight-plan copy and its drawing (see navmap_plan.h). State: the map page's image copy
// (its thread), the image the drawings read, the two copies, the working copy and the current
// index (under "MAPFP"), the ready flag and the destination.
#include "navmap_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "c_declar.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_navif.h"
#include "navmap.h"
#include "navmap_lock.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmapsym.h"
#include "numutil.h"
#include "p_pan.h"
#include "sysmode.h"

namespace {

constexpr uint8_t kImageStartRevision = 25;

constexpr PenStyle kActiveLegPen{0, 3, kMapPlanActiveColour, 0};

struct PlanState {
    NavPlanImage own{};         // the map page's copy, brought up to date on its thread
    NavPlanImage drawn{};       // what the drawings read, written under "MAPFP"
    MapPlanCopy copies[2];
    MapPlanCopy working;        // the drawing's snapshot, under "MAPFP"
    int32_t current = -1;
    int32_t next = 0;
    WaypointRef destination{};
};
PlanState g_plan;
std::atomic<int32_t> g_ready{0};

int16_t fixType(const uint8_t* ref) { return readLeS16(ref + kWptType); }

bool pilotNavLeg(int32_t type)
{
    switch (type) {
    case LEG_CD: case LEG_CI: case LEG_CR: case LEG_FA: case LEG_FC: case LEG_FD: case LEG_VD: case LEG_VI:
    case LEG_VR: return true;
    default: return false;
    }
}

bool samePoint(const MapPlanPoint& a, const MapPlanPoint& b)
{
    return a.lat == b.lat && a.lon == b.lon && a.kind == b.kind;
}

bool kindMatches(uint8_t kind, uint16_t type)
{
    return kind == static_cast<uint8_t>(type) || (kind == 0 && type == 30);
}

bool atSpecific(const MapPlanPoint& p, const WaypointRef& w)
{
    return p.lat == w.lat && p.lon == w.lon && kindMatches(p.kind, static_cast<uint16_t>(w.type));
}

// The pan page's plan: the FlightPlan layer bit is read only by the map page's own drawing.
void drawPanPlan(DisplayContext* dc, int32_t mode, double mapRange, float rotation, int32_t skipSpecific,
                 const WaypointRef& specific, const LegDrawPosition& present)
{
    navmapDrawFlightPlan(dc, mode, mapRange, mapRange, rotation, skipSpecific, specific, 1, present);
}

void startRemainder(MapPlanCopy& c, int32_t n)
{
    c.remainderStartIndex = n - 1;
    if (n < 1) return;
    const int32_t q = navmapFirstOccurrence(c, n - 1, n);
    navmapLinkPlanPoints(c.points[n - 1], c.points[q]);
}

}  // namespace

// ---- building --------------------------------------------------------------------------------

void navmapMakePlanPoint(const uint8_t fix[kWaypointRefSize], MapPlanPoint& point)
{
    point = MapPlanPoint{};
    const size_t len = strnlen(reinterpret_cast<const char*>(fix + kWptIdent), kWptIdentSize);
    std::memcpy(point.ident, fix + kWptIdent, len);
    point.ident[len] = '\0';
    MapTrimRight(point.ident);
    point.lat = readLeS32(fix + kWptLatitude);
    point.lon = readLeS32(fix + kWptLongitude);
    point.latDeg = MapLatDegrees(point.lat);
    point.lonDeg = MapLonDegrees(point.lon);
    point.kind = static_cast<uint8_t>(fixType(fix) & 0xFF);
    point.textWidth = gfxTextWidth(point.ident, kMapPlanPointStyle);
}

int32_t navmapFirstOccurrence(MapPlanCopy& copy, int32_t from, int32_t index)
{
    if (index < 0 || index >= kMapPlanPoints) return index;
    for (int32_t j = std::max(from, 0); j < index; ++j) {
        if (samePoint(copy.points[j], copy.points[index])) {
            copy.points[index].duplicate = 1;
            return j;
        }
    }
    return index;
}

void navmapLinkPlanPoints(MapPlanPoint& a, MapPlanPoint& b)
{
    double distance = 0.0, bearing = 0.0;
    if (a.courseCount < kMapPlanCourses) {
        MapGcDistBearing(a.latDeg, a.lonDeg, b.latDeg, b.lonDeg, &distance, &bearing);
        a.courses[a.courseCount++] = bearing;
    }
    if (b.courseCount < kMapPlanCourses) {
        MapGcDistBearing(b.latDeg, b.lonDeg, a.latDeg, a.lonDeg, &distance, &bearing);
        b.courses[b.courseCount++] = bearing;
    }
}

void navmapBuildPlanCopy(const NavPlanImage& image, MapPlanCopy& c)
{
    const int32_t legCount = std::min<int32_t>(image.header.legCount, kNavPlanLegs);
    const int32_t active = image.header.activeLeg;
    c.remainderStartIndex = -1;
    c.activeValid = 0;
    int32_t n = -1;
    bool chain = false;
    if (legCount > 0 && fixType(image.legs[0].from) != kPointNoFix) {
        navmapMakePlanPoint(image.legs[0].from, c.points[0]);
        n = 0;
        c.originPresent = 1;
        chain = true;
    } else {
        c.originPresent = 0;
    }
    for (int32_t i = 0; i < legCount; ++i) {
        const NavLeg& leg = image.legs[i];
        // The next leg only while there is one: the last leg never reads past the plan.
        const NavLeg* next = i + 1 < legCount ? &image.legs[i + 1] : nullptr;
        const bool nextActive = next && i + 1 == active;
        if (fixType(leg.to) == kPointNoFix) {
            if (i == active) {
                c.indexOfActive = n;
                c.activeValid = 0;
                if (chain) c.remainderStartIndex = n;
            } else {
                chain = false;
            }
            continue;
        }
        if (n + 1 >= kMapPlanPoints) break;
        ++n;
        const uint8_t* source = leg.to;
        if (leg.type == LEG_BK) {
            if (!next) {
                --n;
                continue;
            }
            source = next->from;
        } else if (nextActive && fixType(next->from) == kPointNoFix && (next->type == LEG_VA || next->type == LEG_VM)) {
            source = next->from;
        }
        navmapMakePlanPoint(source, c.points[n]);
        if (nextActive && (pilotNavLeg(next->type) || fixType(leg.to) == kPointComputed)) {
            c.points[n].kind = kMapPlanKindHidden;
        }
        if (c.remainderStartIndex != -1 && n >= 1) {
            int32_t p = n - 1;
            if (c.points[p].duplicate) p = navmapFirstOccurrence(c, c.remainderStartIndex, p);
            const int32_t q = navmapFirstOccurrence(c, c.remainderStartIndex, n);
            navmapLinkPlanPoints(c.points[p], c.points[q]);
        }
        if (i == active) {
            c.indexOfActive = n;
            c.activeValid = 1;
            if (chain) startRemainder(c, n);
        } else {
            if (c.remainderStartIndex == -1 && (c.activeValid == 1 || (active >= 0 && i > active && chain))) {
                startRemainder(c, n);
            }
            chain = true;
        }
    }
    c.numInactive = n + 1;
    if (c.indexOfActive >= 0 && c.indexOfActive < c.numInactive) c.active = c.points[c.indexOfActive];
    G2_REPORT(REPORT_TRACE, "from", "RemainderStartIndex:%d IndexOfActive:%d NumInactive:%d Length:%d",
              c.remainderStartIndex, c.indexOfActive, c.numInactive, legCount);
}

// ---- labels ----------------------------------------------------------------------------------

void navmapLabelOctantOrder(const MapPlanPoint& point, float rotation, int32_t magvar, int32_t (&order)[8])
{
    struct Sector {
        int32_t from, to;
    };
    static constexpr Sector kSectors[8] = {{300, 60}, {275, 340}, {20, 85}, {230, 310},
                                           {50, 130}, {200, 265}, {95, 160}, {120, 240}};
    bool used[8] = {};
    const double reference = magvar + static_cast<double>(rotation);
    const int32_t count = std::min<int32_t>(point.courseCount, kMapPlanCourses);
    for (int32_t k = 0; k < count; ++k) {
        const double diff = point.courses[k] - reference;
        if (!std::isfinite(diff)) continue;
        int32_t r = static_cast<int32_t>(std::fmod(std::trunc(diff), 360.0));
        if (r < 0) r += 360;
        for (int32_t o = 0; o < 8; ++o) {
            const Sector& s = kSectors[o];
            const bool inside = s.from <= s.to ? (r >= s.from && r <= s.to) : (r >= s.from || r <= s.to);
            if (inside) used[o] = true;
        }
    }
    int32_t n = 0;
    for (const bool holdsCourse : {false, true})
        for (int32_t o = 0; o < 8; ++o)
            if (used[o] == holdsCourse) order[n++] = o + 1;
}

int32_t navmapPickLabelOctant(const MapPlanPoint& point, float rotation, int32_t magvar)
{
    int32_t order[8];
    navmapLabelOctantOrder(point, rotation, magvar, order);
    return order[0];
}

void navmapPlanLabelAnchor(const MapPlanPoint& point, int32_t octant, int32_t h, int32_t* x, int32_t* y,
                           uint32_t* flags)
{
    const int32_t left = point.box[0], top = point.box[1], right = point.box[2], bottom = point.box[3];
    const int32_t hw = (point.x - left) / 2, hh = (point.y - top) / 2;
    uint32_t align = 0;
    switch (octant) {
    case 2: *x = left + hw; *y = top + hh - h; align = kTextRightAlign; break;
    case 3: *x = right - hw; *y = top + hh - h; break;
    case 4: *x = left; *y = point.y - h / 2; align = kTextRightAlign; break;
    case 5: *x = right; *y = point.y - h / 2; break;
    case 6: *x = left + hw; *y = bottom - hh; align = kTextRightAlign; break;
    case 7: *x = right - hw; *y = bottom - hh; break;
    case 8: *x = point.x; *y = bottom; align = kTextCentreOnX; break;
    default: *x = point.x; *y = top - h; align = kTextCentreOnX; break;
    }
    *flags = align + kTextFrame;
}

void navmapDrawPlanLabel(DisplayContext* dc, const MapPlanPoint& point, float rotation, const TextStyle& style)
{
    uint8_t mode = 0;
    int16_t magvar = 0;
    SysModeGetMagVar(&mode, &magvar);
    navmapDrawPlanLabel(dc, point, rotation, magvar, style);
}

ScreenArea navmapPlanLabelArea(const MapPlanPoint& point, int32_t octant, const TextStyle& style)
{
    const int32_t h = gfxFontHeight(style);
    int32_t x = 0, y = 0;
    uint32_t flags = 0;
    navmapPlanLabelAnchor(point, octant, h, &x, &y, &flags);
    const int32_t w = gfxTextWidth(point.ident, style);
    if (flags & kTextCentreOnX) x -= w / 2;
    else if (flags & kTextRightAlign) x -= w;
    return {x, y, x + w, y + h};
}

void navmapDrawPlanLabel(DisplayContext* dc, const MapPlanPoint& point, float rotation, int32_t magvar,
                         const TextStyle& style)
{
    const int32_t octant = navmapPickLabelOctant(point, rotation, magvar);
    if (navmapAreaCovered(dc, navmapPlanLabelArea(point, octant, style))) return;
    navmapDrawPlanLabelAt(dc, point, octant, style);
}

void navmapDrawPlanLabelAt(DisplayContext* dc, const MapPlanPoint& point, int32_t octant, const TextStyle& style)
{
    TextStyle s = style;
    int32_t x = 0, y = 0;
    uint32_t flags = 0;
    navmapPlanLabelAnchor(point, octant, gfxFontHeight(s), &x, &y, &flags);
    s.flags = static_cast<int32_t>(flags);
    gfxDrawTextAligned(dc, x, y, point.ident, s);
}

int32_t navmapDrawPlanPoint(DisplayContext* dc, MapPlanPoint& point, uint8_t colour, int32_t symbolSize)
{
    MapPoint at;
    point.drawn = 0;
    if (!MapProject(at, point.latDeg, point.lonDeg) || point.duplicate || point.kind == kMapPlanKindHidden) return 0;
    point.x = TruncToInt32(at.x);
    point.y = TruncToInt32(at.y);
    MapSymbolBox box{};
    const int32_t symbol = point.kind == kMapPlanKindComputed ? 9 : 7;
    point.drawn = MapDrawSymbol(dc, point.x, point.y, colour, symbol, kMapSymbolCentreX | kMapSymbolCentreY,
                                symbolSize, &box);
    point.box[0] = box.left;
    point.box[1] = box.top;
    point.box[2] = box.right;
    point.box[3] = box.bottom;
    return point.drawn;
}

// ---- the plan state --------------------------------------------------------------------------

void navmapInitPlanPens()
{
    navmapSetPlanMarkSource(navmapPlanMarks);
    navmapSetPlanDrawHook(drawPanPlan);
    g_plan.own.header.revision = kImageStartRevision;
    PlanLockHold lock;
    if (lock.stopped()) return;
    g_plan.drawn.header.revision = kImageStartRevision;
    g_plan.current = -1;
    g_plan.next = 0;
}

void navmapClearPlan()
{
    PlanLockHold lock;
    if (lock.stopped()) return;   // the next power-on clears it
    std::memset(static_cast<void*>(&g_plan.own), 0, sizeof g_plan.own);
    std::memset(static_cast<void*>(&g_plan.drawn), 0, sizeof g_plan.drawn);
    g_plan.copies[0] = MapPlanCopy{};
    g_plan.copies[1] = MapPlanCopy{};
    g_plan.working = MapPlanCopy{};
    g_plan.current = -1;
    g_plan.next = 0;
    g_plan.destination = WaypointRef{};
    g_ready = 0;
}

int32_t navmapPlanChanged()
{
    g_ready = 0;
    // The flight lock comes before "MAPFP": the own copy is synchronised outside it.
    const int32_t result = SyncNavPlanImage(&g_plan.own);
    FpSummary summary{};
    GetFpSummary(0, &summary);
    {
        PlanLockHold lock;
        // Stopping: the copies stay as they were and the plan reads as not ready.
        if (lock.stopped()) return result;
        std::memcpy(static_cast<void*>(&g_plan.drawn.header), &g_plan.own.header, sizeof(NavPlanHeader));
        const int32_t n = std::min<int32_t>(g_plan.own.header.legCount, kNavPlanLegs);
        std::memcpy(static_cast<void*>(g_plan.drawn.legs), g_plan.own.legs, sizeof(NavLeg) * static_cast<size_t>(n));
        g_plan.destination = summary.destination;
        navmapBuildPlanCopy(g_plan.own, g_plan.copies[g_plan.next]);
        g_plan.current = g_plan.next;
        g_plan.next = (g_plan.next + 1) % 2;
    }
    g_ready = 1;
    // "MAPNEAR" comes before "MAPFP": the nearby clients are told once the plan lock is released.
    navmapRequestRemark();
    return result;
}

PlanStartUse navmapPlanStartUse(int32_t syncResult, const NavPlanImage& image)
{
    const int32_t legs = std::min<int32_t>(image.header.legCount, kNavPlanLegs);
    // Only a new plan copy places the aircraft. An image brought up to date (a leg sequenced, legs
    // recomputed) keeps its start: the aircraft was put there when the plan came, or on purpose
    // not (a course or direct leg second), and the pilot may have moved it since ("PPOS"); a move
    // now would throw it back to the origin in flight.
    if (legs < 2 || syncResult != 2) return PlanStartUse::None;
    const int32_t second = image.legs[1].type;
    return second != LEG_CF && second != LEG_DF && second != LEG_FM ? PlanStartUse::Move : PlanStartUse::CountAsSet;
}

bool navmapPlanStartOf(const NavPlanImage& image, Semicircle* latitude, Semicircle* longitude)
{
    if (image.header.legCount == 0) return false;
    // A fix of the plan has an identifier; the origin slot of a plan without one holds none.
    if (image.header.origin[kWptIdent] == 0) return false;
    *latitude = readLeS32(image.header.origin + kWptLatitude);
    *longitude = readLeS32(image.header.origin + kWptLongitude);
    return true;
}

const NavPlanImage& navmapPlanImage() { return g_plan.own; }
int32_t navmapPlanCopyReady() { return g_ready; }

WaypointRef navmapPlanDestination()
{
    PlanLockHold lock;
    if (lock.stopped()) return WaypointRef{};
    return g_plan.destination;
}

bool navmapPlanMarks(NearbyPlanMarks* out)
{
    if (!out) return false;
    *out = NearbyPlanMarks{};
    if (!g_ready) return false;
    PlanLockHold lock;
    if (lock.stopped()) return false;
    const MapPlanCopy* c = navmapCurrentPlanLocked();
    if (c == nullptr) return false;
    out->hasLegs = g_plan.drawn.header.legCount > 0;
    // The kinds go out as the plan holds them: the copy is shared with the drawing, which compares
    // them with its active point; the nearby marking maps user waypoints to their class itself.
    const int32_t end = std::min(c->numInactive, kMapPlanPoints);
    for (int32_t i = std::max(c->remainderStartIndex, 0); c->remainderStartIndex >= 0 && i < end; ++i) {
        const MapPlanPoint& p = c->points[i];
        if (out->count < kNearbyPlanPoints) out->points[out->count++] = {p.kind, p.lat, p.lon};
    }
    out->activeValid = c->activeValid != 0;
    out->active = {c->active.kind, c->active.lat, c->active.lon};
    const WaypointRef& d = g_plan.destination;
    out->destinationIsAirport = d.type == 2;
    out->destinationLat = d.lat;
    out->destinationLon = d.lon;
    return true;
}

MapPlanCopy* navmapCurrentPlanLocked() { return g_plan.current < 0 ? nullptr : &g_plan.copies[g_plan.current]; }

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// One drawing of the plan: the legs from the map's image, the points from the working snapshot.
struct PlanDrawing {
    DisplayContext* dc;
    const NavPlanImage& image;
    MapPlanCopy& points;
    int32_t count;             // legs of the image
    int32_t active;            // the active leg, -1 none
    bool separateActive;       // the active leg is drawn on its own (not in the direct-to preview)
    double mapRange;
    float rotation;
    bool skipSpecific;         // the caller draws the specific waypoint itself
    const WaypointRef& specific;
    const LegDrawPosition& present;
};

// Outline pass: from the active leg (from the one after it without a separate active leg) to the
// last; the index compared unsigned, so no active leg draws nothing here unless it is every leg.
void navmapDrawOutlines(const PlanDrawing& d)
{
    const uint32_t first = static_cast<uint32_t>(d.active + (d.separateActive ? 0 : 1));
    for (uint32_t i = first; i < static_cast<uint32_t>(d.count); ++i) {
        navmapDrawLeg(d.dc, d.image.legs[i], kMapPlanOutlinePen, d.mapRange, static_cast<int32_t>(i) == d.active ? 1 : 0,
                      d.rotation, d.present);
    }
}

// Plan pass: every leg after the active one (every leg without an active leg).
void navmapDrawPlanLegs(const PlanDrawing& d)
{
    for (int32_t i = std::max(d.active + 1, 0); i < d.count; ++i) {
        navmapDrawLeg(d.dc, d.image.legs[i], kMapPlanPen, d.mapRange, 0, d.rotation, d.present);
    }
}

// The points of the remaining plan, but the active point and the caller's specific waypoint.
void navmapDrawPlanPoints(const PlanDrawing& d)
{
    MapPlanCopy& w = d.points;
    const int32_t start = w.remainderStartIndex;
    const int32_t end = std::min(w.numInactive, kMapPlanPoints);
    for (int32_t i = start; start >= 0 && i < end; ++i) {
        MapPlanPoint& p = w.points[i];
        if ((w.activeValid && samePoint(p, w.active)) || (d.skipSpecific && atSpecific(p, d.specific))) {
            p.drawn = 0;
            continue;
        }
        navmapDrawPlanPoint(d.dc, p, kMapPlanColour, kMapSymbolSmall);
    }
}

// The labels of the points drawn, but the active point's.
void navmapDrawPlanLabels(const PlanDrawing& d)
{
    const MapPlanCopy& w = d.points;
    const int32_t start = w.remainderStartIndex;
    const int32_t end = std::min(w.numInactive, kMapPlanPoints);
    const TextStyle label = kMapPlanPointStyle;
    for (int32_t i = start; start >= 0 && i < end; ++i) {
        if (w.activeValid && i == w.indexOfActive) continue;
        if (w.points[i].drawn) navmapDrawPlanLabel(d.dc, w.points[i], d.rotation, label);
    }
}

// The active leg (with the plan shown) and the active point with its label (always), in the
// active colour on top of the rest.
void navmapDrawActive(const PlanDrawing& d, bool showPlan)
{
    if (d.separateActive && d.active >= 0 && d.active < d.count && showPlan) {
        navmapDrawLeg(d.dc, d.image.legs[d.active], kActiveLegPen, d.mapRange, 1, d.rotation, d.present);
    }
    MapPlanCopy& w = d.points;
    if (d.skipSpecific && atSpecific(w.active, d.specific)) return;
    w.active.duplicate = 0;
    if (w.activeValid && navmapDrawPlanPoint(d.dc, w.active, kMapPlanActiveColour, kMapSymbolSmall)) {
        TextStyle activeLabel{1, kMapPlanActiveColour, 0, 0, 0};
        navmapDrawPlanLabel(d.dc, w.active, d.rotation, activeLabel);
    }
}

}  // namespace

void navmapDrawFlightPlan(DisplayContext* dc, int32_t mode, double mapRange, double, float rotation,
                          int32_t skipSpecific, const WaypointRef& specific, int32_t flightPlanLayer,
                          const LegDrawPosition& present)
{
    PlanLockHold lock;
    if (lock.stopped()) return;   // the unit is going off: nothing is drawn
    const NavPlanImage& image = g_plan.drawn;
    const int32_t count = std::min<int32_t>(image.header.legCount, kNavPlanLegs);
    if (g_plan.current < 0 || count == 0) return;
    g_plan.working = g_plan.copies[g_plan.current];
    const PlanDrawing d{dc,       image,    g_plan.working,   count,    image.header.activeLeg, mode != kPlanDrawDirect,
                        mapRange, rotation, skipSpecific != 0, specific, present};
    const bool showPlan = flightPlanLayer || mode != kPlanDrawMap;
    if (showPlan) {
        navmapDrawOutlines(d);
        navmapDrawPlanLegs(d);
        navmapDrawPlanPoints(d);
        navmapDrawPlanLabels(d);
    }
    navmapDrawActive(d, showPlan);
}

void navmapIsInPlan(Semicircle latitude, Semicircle longitude, uint16_t type, int32_t wholePlan, int32_t* inPlan)
{
    if (!inPlan) return;
    *inPlan = 0;
    struct Entry {
        Semicircle lat, lon;
        uint8_t kind;
    };
    Entry snapshot[kMapPlanPoints + 1];
    int32_t n = 0;
    {
        PlanLockHold lock;
        if (lock.stopped()) return;   // not in the plan: no plan can be read
        if (const MapPlanCopy* c = navmapCurrentPlanLocked()) {
            if (c->activeValid) snapshot[n++] = {c->active.lat, c->active.lon, c->active.kind};
            int32_t from = wholePlan || c->remainderStartIndex < 0 ? 0 : c->remainderStartIndex;
            const int32_t end = std::min(c->numInactive, kMapPlanPoints);
            for (int32_t i = from; i < end; ++i) snapshot[n++] = {c->points[i].lat, c->points[i].lon, c->points[i].kind};
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const Entry& e = snapshot[i];
        if (e.lat == latitude && e.lon == longitude && (e.kind == static_cast<uint8_t>(type) || (type == 0 && e.kind == 30))) {
            *inPlan = 1;
            return;
        }
    }
}
