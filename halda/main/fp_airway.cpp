// Airways in plans (see fp_airway.h): an airway segment becomes a container leg with one `wpt`
// child per airway point, loaded from the database's airway chain; the plan reload and the
// reversal find the segment again by its ends and name. State: a backup of one flight's
// navigation buffer and change marks for the airway inserts, under the module lock the caller
// holds.
#include "fp_airway.h"

#include <cstring>

#include "AIRSPACE.h"
#include "c_declar.h"
#include "proc_airway.h"

namespace {

constexpr uint32_t kChainStep = 4;

bool valid(uint8_t v) { return v < kPlanLegs; }

// The state an airway insert puts back when it has to give up half way: the plan and its free
// legs (BackupPlan), the current navigation buffer and the change marks.
NavBuffer g_navBackup;
int32_t g_marksBackup[kPlanLegs];

void backupAll(FlightRecord* f)
{
    BackupPlan(f);
    std::memcpy(&g_navBackup, &CurrentNav(f), sizeof(NavBuffer));
    std::memcpy(g_marksBackup, ModChangedMarks, sizeof g_marksBackup);
}

void restoreAll(FlightRecord* f)
{
    RestorePlan(f);
    std::memcpy(&CurrentNav(f), &g_navBackup, sizeof(NavBuffer));
    std::memcpy(ModChangedMarks, g_marksBackup, sizeof g_marksBackup);
}

void ptkReport(FlightRecord* f, const char* text)
{
    if (f->id == FLIGHT_ACT && PtkActive()) G2_REPORT(REPORT_WARNING, "F000", "%s", text);
}

// Frees a container's children (the walk is bounded by the slot count).
void freeChildren(FlightRecord* f, uint8_t container)
{
    PlanBody& p = *f->planRecord;
    uint8_t child = planLegByte(p.legs[container], kLegFirstChild);
    for (int32_t g = 0; valid(child) && p.parent[child] == container && g < kPlanLegs; ++g) {
        const uint8_t next = p.next[child];
        FreeLeg(f, child);
        child = next;
    }
}

// The leg after `s` in plan order (into a container's sub-list, out of it at its end).
uint8_t planNext(const PlanBody& p, uint8_t s)
{
    if (!valid(s)) return kNone;
    if (IsContainerFormat(p.legs[s].format) && p.parent[s] == kNone) return planLegByte(p.legs[s], kLegFirstChild);
    if (valid(p.next[s])) return p.next[s];
    return valid(p.parent[s]) ? p.next[p.parent[s]] : kNone;
}

uint32_t navKey(FlightRecord* f, uint8_t slot) { return NavFix(NavLegOf(f, slot).to).key; }

// Turns the airway container into a discontinuity; the leg `kept` (a copy of one former child)
// becomes a plain leg right after it. The new slot of that leg, or 255 when none was free.
uint8_t airwayToDisco(FlightRecord* f, uint8_t container, const PlanLeg& kept)
{
    PlanBody& p = *f->planRecord;
    const uint8_t leg = PopFreeLeg(f);
    if (leg != kNone) {
        p.legs[leg] = kept;
        p.legs[leg].format = FMT_WPT;
        const uint8_t after = p.next[container];
        p.parent[leg] = kNone;
        p.prev[leg] = container;
        p.next[leg] = after;
        if (valid(after)) p.prev[after] = leg;
        p.next[container] = leg;
        BuildNavLeg(f, leg, GetLegDbKey(f, leg));
    }
    p.legs[container] = PlanLeg{};
    p.legs[container].format = FMT_DISCO;
    BuildNavLeg(f, container, 0);
    return leg;
}

// The common body of InsertAirway and ModifyAirway (the caller holds the module lock and the
// flight, and has taken the backup).
uint8_t insertAirwayBody(FlightRecord* f, uint8_t a)
{
    PlanBody& p = *f->planRecord;
    FlightRecord* scr = &FlightRecordOf(FLIGHT_SCR);
    const PlanBody& sp = *scr->planRecord;
    if (a == SLOT_HOLD) a = p.prev[SLOT_HOLD];
    if (valid(a) && IsContainerFormat(p.legs[a].format)) a = planLegByte(p.legs[a], kLegLastChild);
    if (!valid(a) || sp.legs[0].format != FMT_AIRWY) return kNone;

    uint32_t children = 0;
    uint8_t lastChild = kNone;
    for (uint8_t c = planLegByte(sp.legs[0], kLegFirstChild); valid(c) && children < kFreeLegSlots; c = sp.next[c]) {
        ++children;
        lastChild = c;
    }
    if (children == 0) return kNone;
    const uint32_t n = children + 1;
    const WaypointRef exitFix = NavFix(NavLegOf(scr, lastChild).to);

    // The leg that already ends at the exit, and the legs between (they are deleted).
    uint8_t found = kNone;
    uint32_t m = 0;
    {
        uint32_t between = 0;
        uint8_t s = planNext(p, a);
        for (int32_t g = 0; valid(s) && s != SLOT_DEST && g < 2 * kPlanLegs; ++g) {
            if (p.legs[s].format == FMT_APRCH) break;
            const NavBuffer& b = CurrentNav(f);
            if (b.uiToNav[s] < b.image.header.legCount && LegEndsAtWaypoint(f, s, exitFix, 0)) {
                found = s;
                m = between;
                break;
            }
            if (s >= kFirstFreeLeg) ++between;
            s = planNext(p, s);
        }
    }
    if (f->freeCount + m < n + 2) return kNone;

    const uint8_t leg = AllocLegsAfter(f, a, 1);
    if (!valid(leg)) return kNone;
    if (valid(found)) {
        const uint8_t c = p.parent[found];
        if (valid(c) && valid(p.prev[found])) DeleteLeg(f, p.prev[found]);
        uint8_t s = p.next[leg];
        for (int32_t g = 0; valid(s) && s != SLOT_DEST && g < kPlanLegs; ++g) {
            // The found leg's container may have moved (a fixed container slot taking a later one).
            const uint8_t stop = valid(p.parent[found]) ? p.parent[found] : found;
            if (s == stop || s == found || p.legs[found].format == FMT_EMPTY) break;
            s = DeleteLeg(f, s);
        }
    }
    // The legs the copy and the discontinuity need must be there now.
    if (f->freeCount < children + 1) return kNone;
    CopyContainerLegs(f, leg, scr, 0);
    BuildNavLeg(f, leg, 0);
    InsertDisco(f, leg);
    FinishEdit(f);
    const uint8_t last = planLegByte(p.legs[leg], kLegLastChild);
    return valid(last) ? last : kNone;
}

}  // namespace

int32_t LoadAirwayLegs(FlightRecord* f, uint8_t slot, uint32_t entry, uint32_t exit, uint8_t* indexA,
                       const AirwayLegSelection* selectionA, uint8_t* indexB, const AirwayLegSelection* selectionB)
{
    if (!f || !valid(slot)) return kAirwayUnreadable;
    const uint32_t span = entry < exit ? exit - entry : entry - exit;
    if (span % kChainStep != 0) return kAirwayUnreadable;
    const uint32_t count = span / kChainStep + 1;
    if (count > f->freeCount) {
        G2_REPORT(REPORT_WARNING, "F000", "Airway failed to load due to length, %d",
                  static_cast<int>(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count));
        return kAirwayTooLong;
    }
    // Every point is read before a leg is taken, so a chain that breaks changes nothing.
    DbKey keys[kFreeLegSlots];
    char name[kDbAwyNameSize] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t position = entry < exit ? entry + i * kChainStep : entry - i * kChainStep;
        const DbAirwayPoint point = DbAirwayReadPoint(DbAirwayEntryPoint(position));
        if (!point.ok || point.waypoint == 0) return kAirwayUnreadable;
        keys[i] = point.waypoint;
        std::memcpy(name, point.name, sizeof name);
    }

    PlanBody& p = *f->planRecord;
    const bool matchA = selectionA && selectionA->slot == slot;
    const bool matchB = selectionB && selectionB->slot == slot;
    uint8_t first = kNone;
    uint8_t previous = kNone;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t leg = PopFreeLeg(f);
        if (leg == kNone) break;   // not reached: the count was checked against the free legs
        SetPlanLegFix(p.legs[leg], FMT_WPT, MakeWptItem(keys[i]));
        p.parent[leg] = slot;
        p.prev[leg] = previous;
        p.next[leg] = kNone;
        if (valid(previous)) p.next[previous] = leg;
        else first = leg;
        BuildNavLeg(f, leg, keys[i]);
        if (matchA && indexA && keys[i] == selectionA->key) *indexA = leg;
        if (matchB && indexB && keys[i] == selectionB->key) *indexB = leg;
        previous = leg;
    }
    PlanLeg& c = p.legs[slot];
    c = PlanLeg{};
    c.format = FMT_AIRWY;
    std::memcpy(c.ident, name, sizeof name);
    setPlanLegByte(c, kLegFirstChild, first);
    setPlanLegByte(c, kLegLastChild, previous);
    BuildNavLeg(f, slot, 0);
    return kAirwayLoaded;
}

int32_t PreviewAirway(NavPlanImage* out, uint32_t entry, uint32_t exit)
{
    FlightRecord* scr = GetFlight(FLIGHT_SCR);
    if (!scr) return kAirwayNotLoaded;
    PlanBody& p = *scr->planRecord;
    // An empty SCR: every slot free, the identity map, slot 0 alone as the container.
    scr->freeCount = 0;
    for (int32_t i = 0; i < kPlanLegs; ++i) FreeLeg(scr, static_cast<uint8_t>(i));
    NavBuffer& cur = CurrentNav(scr);
    for (int32_t i = 0; i < kPlanLegs; ++i) cur.uiToNav[i] = static_cast<uint8_t>(i);
    p.next[SLOT_ORIGIN] = kNone;
    const int32_t result = LoadAirwayLegs(scr, SLOT_ORIGIN, entry, exit, nullptr, nullptr, nullptr, nullptr);
    if (result == kAirwayLoaded) {
        BuildNavFp(scr);
        if (out) std::memcpy(out, &CurrentNav(scr).image, sizeof(NavPlanImage));
    }
    ReleaseFlight(scr);
    return result;
}

namespace {

// An airway edit of a flight under its lock, when `applies` accepts the flight: on failure (kNone)
// every leg and list of the flight is put back as it was before the edit; a flight the edit does
// not apply to is left untouched, its plan backup included.
template <typename Applies, typename Edit>
uint8_t editAirway(uint8_t flight, const char* ptkWarning, Applies applies, Edit edit)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, ptkWarning);
    uint8_t result = kNone;
    if (applies(f)) {
        backupAll(f);
        result = edit(f);
        if (result == kNone) restoreAll(f);
    }
    ReleaseFlight(f);
    return result;
}

}  // namespace

uint8_t InsertAirway(uint8_t flight, uint8_t afterSlot)
{
    return editAirway(
        flight, "InsertAirway() called for active in PTK mode.", [](FlightRecord*) { return true; },
        [afterSlot](FlightRecord* f) { return insertAirwayBody(f, afterSlot); });
}

uint8_t ModifyAirway(uint8_t flight, uint8_t slot)
{
    return editAirway(
        flight, "ModifyAirway() called for active in PTK mode.",
        [slot](FlightRecord* f) {
            const PlanBody& p = *f->planRecord;
            return valid(slot) && p.legs[slot].format == FMT_AIRWY && p.parent[slot] == kNone && valid(p.next[slot]);
        },
        [slot](FlightRecord* f) {
            PlanBody& p = *f->planRecord;
            const uint8_t following = p.next[slot];
            DeleteLeg(f, slot);
            return insertAirwayBody(f, p.prev[following]);
        });
}

bool ReloadAirwayContainer(FlightRecord* f, uint8_t container)
{
    PlanBody& p = *f->planRecord;
    PlanRunState* run = f->runState;
    const uint8_t first = planLegByte(p.legs[container], kLegFirstChild);
    const uint8_t last = planLegByte(p.legs[container], kLegLastChild);
    if (!valid(first) || !valid(last)) return true;
    auto isChild = [&](uint8_t s) { return valid(s) && p.parent[s] == container; };

    // Positions that hang on a child are remembered by the child's waypoint and found again among
    // the new children; one that is not found never keeps pointing at a freed slot.
    struct Position {
        bool used = false;
        uint32_t key = 0;
        uint8_t oldSlot = kNone;
        uint8_t newSlot = kNone;
    };
    enum { kActive = 0, kDirect = 1, kHeld = 2 };
    Position pos[3];
    auto remember = [&](Position& r, uint8_t s) {
        r.used = true;
        r.key = GetLegDbKey(f, s);
        r.oldSlot = s;
    };
    if (run && isChild(run->activeLeg)) remember(pos[kActive], run->activeLeg);
    if (p.legs[SLOT_DIRECT].format != FMT_EMPTY && isChild(p.next[SLOT_DIRECT])) remember(pos[kDirect], p.next[SLOT_DIRECT]);
    if (p.legs[SLOT_HOLD].format == FMT_HOLD && isChild(p.prev[SLOT_HOLD])) remember(pos[kHeld], p.prev[SLOT_HOLD]);

    char name[kDbAwyNameSize];
    std::memcpy(name, p.legs[container].ident, sizeof name);
    uint32_t entry = 0, exit = 0;
    const bool found = AirwayFindSegment(GetLegDbKey(f, first), GetLegDbKey(f, last), name, &entry, &exit) != 0;
    const PlanLeg lastLeg = p.legs[last];
    freeChildren(f, container);
    const bool loaded =
        found && LoadAirwayLegs(f, container, entry, exit, nullptr, nullptr, nullptr, nullptr) == kAirwayLoaded;
    if (loaded) {
        uint8_t child = planLegByte(p.legs[container], kLegFirstChild);
        for (int32_t g = 0; valid(child) && g < kPlanLegs; ++g, child = p.next[child]) {
            const uint32_t key = navKey(f, child);
            for (Position& r : pos)
                if (r.used && r.key != 0 && r.newSlot == kNone && r.key == key) r.newSlot = child;
        }
    } else {
        // Not found, or no longer fits: the former last child stays as a plain leg after a
        // discontinuity.
        const uint8_t kept = airwayToDisco(f, container, lastLeg);
        for (Position& r : pos)
            if (r.used && r.oldSlot == last) r.newSlot = kept;
    }

    if (pos[kActive].used) run->activeLeg = pos[kActive].newSlot;
    if (pos[kDirect].used) p.next[SLOT_DIRECT] = pos[kDirect].newSlot;
    if (pos[kHeld].used) {
        if (valid(pos[kHeld].newSlot)) {
            p.prev[SLOT_HOLD] = pos[kHeld].newSlot;
        } else {
            FreeLeg(f, SLOT_HOLD);
            if (run && run->activeLeg == SLOT_HOLD) run->activeLeg = kNone;
        }
    }
    return !loaded;
}

uint8_t ReverseAirwayContainer(FlightRecord* f, uint8_t container)
{
    PlanBody& p = *f->planRecord;
    const uint8_t first = planLegByte(p.legs[container], kLegFirstChild);
    const uint8_t last = planLegByte(p.legs[container], kLegLastChild);
    if (!valid(first) || !valid(last)) return p.next[container];
    char name[kDbAwyNameSize];
    std::memcpy(name, p.legs[container].ident, sizeof name);
    const uint32_t firstKey = GetLegDbKey(f, first);
    const uint32_t lastKey = GetLegDbKey(f, last);
    uint32_t entry = 0, exit = 0;
    const bool found = AirwayFindSegment(lastKey, firstKey, name, &entry, &exit) != 0;
    const PlanLeg firstLeg = p.legs[first];
    const PlanLeg lastLeg = p.legs[last];
    freeChildren(f, container);
    if (found && LoadAirwayLegs(f, container, entry, exit, nullptr, nullptr, nullptr, nullptr) == kAirwayLoaded) {
        // The plain waypoint that entered the airway (now behind it) moves in front of it and
        // becomes the entry of the reversed airway.
        const uint8_t after = p.next[container];
        const uint8_t before = p.prev[container];
        if (valid(after) && after > SLOT_DEST && p.legs[after].format == FMT_WPT && p.parent[after] == kNone &&
            valid(before) && std::memcmp(p.legs[after].ident, firstLeg.ident, sizeof firstLeg.ident) == 0 &&
            p.legs[after].lat == firstLeg.lat && p.legs[after].lon == firstLeg.lon) {
            const uint8_t beyond = p.next[after];
            p.next[container] = beyond;
            if (valid(beyond)) p.prev[beyond] = container;
            p.next[before] = after;
            p.prev[after] = before;
            p.next[after] = container;
            p.prev[container] = after;
            PlanLeg moved = lastLeg;
            moved.format = FMT_WPT;
            p.legs[after] = moved;
            BuildNavLeg(f, after, lastKey);
        }
        return p.next[container];
    }
    const uint8_t kept = airwayToDisco(f, container, firstLeg);
    return valid(kept) ? p.next[kept] : p.next[container];
}
