// Direct-to and course legs of the flight-plan manager (see fp.h): direct-to, course to and from
// a fix, OBS and hold legs at a leg of the active plan or at a waypoint off the plan, leg
// activation, vectors to final, and the queries of the active target. All work on ACT under its
// lock and keep MOD in step (its lock taken after ACT's).
#include <cmath>
#include <cstring>

#include "c_declar.h"
#include "fp.h"
#include "fp_navif.h"
#include "g2_sig.h"
#include "le_bytes.h"
#include "magvar.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr uint16_t kFlags2Faf = 1u << 4;
constexpr uint16_t kFpChangedDirect = 60;

bool valid(uint8_t v) { return v < kPlanLegs; }



// The buffer of ACT the pages displayed: the un-offset one while the parallel track is on.
NavBuffer& pageBuffer(FlightRecord* a) { return PtkActive() ? OtherNav(a) : CurrentNav(a); }


bool planExists(const FlightRecord* f) { return f->planRecord->legs[SLOT_ORIGIN].format != FMT_EMPTY; }

// Slot 5 made a leg of `format` at the fix it holds: its course data cleared, its fix kept.
// ActivateDirect rewrites the fix unless the direct-to already flies to the same target, when the
// fix it holds is that target's.
void resetDirectLeg(PlanLeg& d, uint8_t format)
{
    d.format = format;
    std::memset(d.detail, 0, sizeof d.detail);
}

// The slot a page row stands for, 255 for a container row without use-container.
uint8_t rowSlot(FlightRecord* a, uint8_t slot, int32_t useContainer)
{
    if (!valid(slot)) return kNone;
    const PlanBody& p = *a->planRecord;
    if (useContainer) return valid(p.parent[slot]) ? p.parent[slot] : kNone;
    return IsContainerFormat(p.legs[slot].format) ? kNone : slot;
}

bool targetOk(FlightRecord* a, uint8_t slot, uint8_t revision, bool needKey)
{
    if (!valid(slot)) return false;
    NavBuffer& b = pageBuffer(a);
    if (b.image.header.revision != revision) return false;
    const uint8_t index = b.uiToNav[slot];
    if (index >= kNavPlanLegs) return false;
    const NavLeg& L = b.image.legs[index];
    if (!NavLegEndsAtFix(L.type) || !NavLegPlain(L.type)) return false;
    return !needKey || NavFix(L.to).key != 0;
}

// Whole-degree magnetic course to true at a fix, 0..359.
int16_t trueCourseAt(const WaypointRef& w, int16_t magnetic)
{
    int16_t out = magnetic;
    const uint32_t key = w.key;
    MagToTrue(w.lat, w.lon, key ? &key : nullptr, magnetic, out);
    return out;
}

uint8_t prevInPlanOrder(const PlanBody& p, uint8_t s)
{
    if (!valid(s)) return kNone;
    if (p.prev[s] == kNone) return valid(p.parent[s]) ? p.parent[s] : kNone;
    const uint8_t t = p.prev[s];
    if (valid(t) && IsContainerFormat(p.legs[t].format) && p.parent[t] == kNone) {
        const uint8_t last = planLegByte(p.legs[t], kLegLastChild);
        return valid(last) ? last : t;
    }
    return t;
}

// ACT takes the cleared MOD as ExecMod would, without announcing it or writing the plan file: the
// direct-to flown off it next announces the new active plan once (and the plan page saves it).
// Two announcements in a row would have the map move the simulated aircraft to the plan's start,
// which a direct-to off an empty plan does not have.
bool takeClearedMod()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return false;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return false;
    CopyFlight(a, m, CurrentNav(m));
    ReleaseFlight(m);
    ReleaseFlight(a);
    return true;
}

}  // namespace

uint8_t nextInPlanOrder(const PlanBody& p, uint8_t s)
{
    if (!valid(s)) return kNone;
    if (IsContainerFormat(p.legs[s].format) && p.parent[s] == kNone) return planLegByte(p.legs[s], kLegFirstChild);
    if (p.next[s] != kNone) return p.next[s];
    if (valid(p.parent[s])) return p.next[p.parent[s]];
    return kNone;
}

void DropHoldAtDirect(FlightRecord* a, const WaypointRef* w)
{
    PlanBody& p = *a->planRecord;
    if (p.legs[SLOT_HOLD].format != FMT_HOLD || p.prev[SLOT_HOLD] != SLOT_DIRECT) return;
    if (!w || LegEndsAtWaypoint(a, SLOT_DIRECT, *w, 1)) {
        FreeLeg(a, SLOT_HOLD);
        if (a->runState && a->runState->activeLeg == SLOT_HOLD) a->runState->activeLeg = SLOT_DIRECT;
    }
}

uint8_t FindWaypointLeg(FlightRecord* f, const WaypointRef& w)
{
    const PlanBody& p = *f->planRecord;
    uint8_t a = f->runState && f->runState->activeLeg != kNone ? f->runState->activeLeg : SLOT_ORIGIN;
    if (a == SLOT_HOLD) a = p.prev[SLOT_HOLD];
    if (a == SLOT_DIRECT) a = p.next[SLOT_DIRECT] == kNone ? SLOT_ORIGIN : p.next[SLOT_DIRECT];
    if (!valid(a) || p.legs[a].format == FMT_EMPTY) return kNone;
    int32_t guard = 0;
    for (uint8_t s = a; valid(s) && ++guard <= 2 * kPlanLegs; s = nextInPlanOrder(p, s)) {
        if (s == SLOT_DIRECT || s == SLOT_HOLD) break;
        if (LegEndsAtWaypoint(f, s, w, 1)) return s;
    }
    if (a == SLOT_ORIGIN) return kNone;
    guard = 0;
    for (uint8_t s = prevInPlanOrder(p, a); valid(s) && ++guard <= 2 * kPlanLegs; s = prevInPlanOrder(p, s)) {
        const NavLeg& L = NavLegOf(f, s);
        if (NavLegPlain(L.type) && LegEndsAtWaypoint(f, s, w, 1)) return s;
    }
    return kNone;
}

uint8_t FindWaypointInActiveFp(const WaypointRef& w)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    const uint8_t s = FindWaypointLeg(a, w);
    ReleaseFlight(a);
    return s;
}

void ReattachDirectTarget(FlightRecord* f)
{
    PlanBody& p = *f->planRecord;
    if (p.legs[SLOT_DIRECT].format == FMT_EMPTY) return;
    const NavLeg& d = NavLegOf(f, SLOT_DIRECT);
    const WaypointRef fix = NavFix(d.type == LEG_FM ? d.from : d.to);
    const uint8_t s = FindWaypointLeg(f, fix);
    if (s == kNone) return;
    p.next[SLOT_DIRECT] = s;
    if (f->runState) f->runState->directInPlan = 1;
    if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT) p.prev[SLOT_HOLD] = s;
}

void CopyDirectToMod(FlightRecord* a, uint8_t target)
{
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (m && planExists(m)) {
        PlanBody& mp = *m->planRecord;
        mp.legs[SLOT_DIRECT] = a->planRecord->legs[SLOT_DIRECT];
        std::memcpy(&NavLegOf(m, SLOT_DIRECT), &NavLegOf(a, SLOT_DIRECT), sizeof(NavLeg));
        PlanRunState& run = *m->runState;
        const bool offPlan = a->runState->directInPlan == 0 || !valid(target) || ModChangedMarks[target] != 0;
        if (offPlan && mp.legs[SLOT_DIRECT].format == FMT_VTF) {
            // Vectors to a final approach fix the modified plan does not have: nothing to fly.
            if (mp.legs[SLOT_HOLD].format == FMT_HOLD && mp.prev[SLOT_HOLD] == SLOT_DIRECT) FreeLeg(m, SLOT_HOLD);
            FreeLeg(m, SLOT_DIRECT);
            if (run.activeLeg == SLOT_DIRECT || run.activeLeg == SLOT_HOLD) run.activeLeg = kNone;
        } else if (offPlan) {
            if (run.activeLeg != SLOT_DIRECT) mp.next[SLOT_DIRECT] = run.activeLeg == kNone ? SLOT_ORIGIN : run.activeLeg;
            if (!valid(mp.next[SLOT_DIRECT]) || mp.legs[mp.next[SLOT_DIRECT]].format == FMT_EMPTY)
                mp.next[SLOT_DIRECT] = SLOT_ORIGIN;
            run.directInPlan = 0;
            run.activeLeg = SLOT_DIRECT;
        } else {
            mp.next[SLOT_DIRECT] = target;
            run.directInPlan = 1;
            run.activeLeg = SLOT_DIRECT;
        }
        BuildNavFp(m);
    }
    ReleaseFlight(m);
}

void CopyHoldToMod(FlightRecord* a, uint8_t held)
{
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (m && planExists(m) && valid(held) && ModChangedMarks[held] == 0 &&
        (held == SLOT_DIRECT || m->planRecord->legs[held].format != FMT_EMPTY)) {
        m->planRecord->legs[SLOT_HOLD] = a->planRecord->legs[SLOT_HOLD];
        std::memcpy(&NavLegOf(m, SLOT_HOLD), &NavLegOf(a, SLOT_HOLD), sizeof(NavLeg));
        m->planRecord->prev[SLOT_HOLD] = held;
        m->planRecord->next[SLOT_HOLD] = kNone;
        m->planRecord->parent[SLOT_HOLD] = kNone;
        BuildNavFp(m);
    }
    ReleaseFlight(m);
}

void ActivateDirect(FlightRecord* a, uint8_t target)
{
    PlanBody& p = *a->planRecord;
    PlanRunState& run = *a->runState;
    const WaypointRef to = NavFix(NavLegOf(a, target).to);
    if (!(run.activeLeg == SLOT_DIRECT && run.directInPlan == 1 && p.next[SLOT_DIRECT] == target)) {
        const uint8_t format = p.legs[SLOT_DIRECT].format;
        PlanLeg keep = p.legs[SLOT_DIRECT];
        SetPlanLegFix(p.legs[SLOT_DIRECT], format, to);
        std::memcpy(p.legs[SLOT_DIRECT].detail, keep.detail, sizeof keep.detail);
    }
    p.next[SLOT_DIRECT] = target;
    p.prev[SLOT_DIRECT] = kNone;
    p.parent[SLOT_DIRECT] = kNone;
    BuildNavLeg(a, SLOT_DIRECT, to.key);
    NavLeg& d = NavLegOf(a, SLOT_DIRECT);
    const NavLeg& t = NavLegOf(a, target);
    d.vorFrequency = t.vorFrequency;
    d.locFrequency = t.locFrequency;
    d.builtFlags = 0;
    run.activeLeg = SLOT_DIRECT;
    run.directInPlan = 1;
    BuildNavFp(a);
    CopyDirectToMod(a, target);
    CheckBaroReminder(a);
    SendActivePlanChanged(kFpChangedDirect);
}

void ActivateDirectWaypoint(FlightRecord* a, const WaypointRef& w)
{
    PlanBody& p = *a->planRecord;
    PlanRunState& run = *a->runState;
    const uint8_t format = p.legs[SLOT_DIRECT].format;
    PlanLeg keep = p.legs[SLOT_DIRECT];
    SetPlanLegFix(p.legs[SLOT_DIRECT], format, w);
    std::memcpy(p.legs[SLOT_DIRECT].detail, keep.detail, sizeof keep.detail);
    uint8_t active = run.activeLeg;
    if (active == SLOT_HOLD) active = p.prev[SLOT_HOLD];
    if (active == kNone || !valid(active)) {
        p.next[SLOT_DIRECT] = planExists(a) ? SLOT_ORIGIN : kNone;
    } else if (active != SLOT_DIRECT) {
        p.next[SLOT_DIRECT] = active;
    }
    p.prev[SLOT_DIRECT] = kNone;
    p.parent[SLOT_DIRECT] = kNone;
    BuildNavLeg(a, SLOT_DIRECT, w.key);
    run.activeLeg = SLOT_DIRECT;
    run.directInPlan = 0;
    BuildNavFp(a);
    CopyDirectToMod(a, SLOT_DIRECT);
    SendActivePlanChanged(kFpChangedDirect);
}

int32_t IsLegDirectTarget(uint8_t slot, int32_t useContainer, uint8_t revision)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    const uint8_t s = rowSlot(a, slot, useContainer);
    const int32_t ok = targetOk(a, s, revision, true) ? 1 : 0;
    ReleaseFlight(a);
    return ok;
}

namespace {

// The leg variants: test, write slot 5, activate.
uint8_t legVariant(uint8_t slot, int32_t useContainer, uint8_t revision, uint8_t format, int16_t course, float length)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    const uint8_t s = rowSlot(a, slot, useContainer);
    if (!targetOk(a, s, revision, true)) {
        ReleaseFlight(a);
        return kNone;
    }
    if (PtkActive()) CancelPtk(a);
    DropHoldAtDirect(a, nullptr);
    PlanLeg& d = a->planRecord->legs[SLOT_DIRECT];
    resetDirectLeg(d, format);
    if (format == FMT_CRSTO || format == FMT_CRSFR) {
        setPlanLegS16(d, kLegCourse, trueCourseAt(NavFix(NavLegOf(a, s).to), course));
        setPlanLegS32(d, kLegCourseLength, static_cast<int32_t>(std::fmax(-2.0e9, std::fmin(2.0e9, length * 100.0))));
    }
    ActivateDirect(a, s);
    ReleaseFlight(a);
    return SLOT_DIRECT;
}

uint8_t waypointVariant(const WaypointRef& w, uint8_t format, int16_t course, float length, bool dropWithWaypoint)
{
    const uint8_t inPlan = FindWaypointInActiveFp(w);
    if (inPlan != kNone) {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        if (!a) return kNone;
        const uint8_t revision = pageBuffer(a).image.header.revision;
        ReleaseFlight(a);
        const uint8_t r = legVariant(inPlan, 0, revision, format, course, length);
        if (r != kNone) return r;
    }
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    if (PtkActive()) CancelPtk(a);
    DropHoldAtDirect(a, dropWithWaypoint ? &w : nullptr);
    PlanLeg& d = a->planRecord->legs[SLOT_DIRECT];
    d = PlanLeg{};
    d.format = format;
    if (format == FMT_CRSTO || format == FMT_CRSFR) {
        setPlanLegS16(d, kLegCourse, trueCourseAt(w, course));
        setPlanLegS32(d, kLegCourseLength, static_cast<int32_t>(std::fmax(-2.0e9, std::fmin(2.0e9, length * 100.0))));
    }
    ActivateDirectWaypoint(a, w);
    ReleaseFlight(a);
    return SLOT_DIRECT;
}

void writeHold(FlightRecord* a, const WaypointRef& fix, int16_t course, float length, int32_t timed, int32_t left)
{
    PlanLeg& h = a->planRecord->legs[SLOT_HOLD];
    h = PlanLeg{};
    h.format = FMT_HOLD;
    setPlanLegS32(h, kLegHoldTurn, left);
    setPlanLegS32(h, kLegHoldTimed, timed);
    setPlanLegS16(h, kLegHoldCourse, trueCourseAt(fix, course));
    setPlanLegByte(h, kLegHoldLength, ClampToByte(static_cast<double>(length) * 10.0));
    a->planRecord->next[SLOT_HOLD] = kNone;
    a->planRecord->parent[SLOT_HOLD] = kNone;
}

}  // namespace

uint8_t DirectToLeg(uint8_t slot, int32_t useContainer, uint8_t revision)
{
    return legVariant(slot, useContainer, revision, FMT_DIRCT, 0, 0);
}
uint8_t CourseToLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length)
{
    return legVariant(slot, useContainer, revision, FMT_CRSTO, course, length);
}
uint8_t CourseFromLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length)
{
    return legVariant(slot, useContainer, revision, FMT_CRSFR, course, length);
}
uint8_t ObsAtLeg(uint8_t slot, int32_t useContainer, uint8_t revision)
{
    return legVariant(slot, useContainer, revision, FMT_OBS, 0, 0);
}

uint8_t HoldAtLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length, int32_t timed,
                  int32_t left)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    const uint8_t s = rowSlot(a, slot, useContainer);
    if (!targetOk(a, s, revision, false)) {
        ReleaseFlight(a);
        return kNone;
    }
    if (PtkActive()) CancelPtk(a);
    a->planRecord->prev[SLOT_HOLD] = s;
    writeHold(a, NavFix(NavLegOf(a, s).to), course, length, timed, left);
    BuildNavLeg(a, SLOT_HOLD, 0);
    BuildNavFp(a);
    CopyHoldToMod(a, s);
    ReleaseFlight(a);
    SendActivePlanChanged(kFpChangedDirect);
    return SLOT_DIRECT;
}

uint8_t DirectToWaypoint(const WaypointRef& w) { return waypointVariant(w, FMT_DIRCT, 0, 0, true); }
uint8_t CourseToWaypoint(const WaypointRef& w, int16_t course, float length)
{
    return waypointVariant(w, FMT_CRSTO, course, length, true);
}
uint8_t CourseFromWaypoint(const WaypointRef& w, int16_t course, float length)
{
    return waypointVariant(w, FMT_CRSFR, course, length, false);
}
uint8_t ObsAtWaypoint(const WaypointRef& w) { return waypointVariant(w, FMT_OBS, 0, 0, true); }

uint8_t HoldAtWaypoint(const WaypointRef& w, int16_t course, float length, int32_t timed, int32_t left)
{
    const uint8_t inPlan = FindWaypointInActiveFp(w);
    if (inPlan != kNone) {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        if (!a) return kNone;
        const uint8_t revision = pageBuffer(a).image.header.revision;
        ReleaseFlight(a);
        const uint8_t r = HoldAtLeg(inPlan, 0, revision, course, length, timed, left);
        if (r != kNone) return r;
    }
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    if (PtkActive()) CancelPtk(a);
    DropHoldAtDirect(a, nullptr);
    a->planRecord->legs[SLOT_DIRECT] = PlanLeg{};
    a->planRecord->legs[SLOT_DIRECT].format = FMT_DIRCT;
    a->planRecord->prev[SLOT_HOLD] = SLOT_DIRECT;
    writeHold(a, w, course, length, timed, left);
    BuildNavLeg(a, SLOT_HOLD, 0);
    ActivateDirectWaypoint(a, w);
    CopyHoldToMod(a, SLOT_DIRECT);
    ReleaseFlight(a);
    return SLOT_DIRECT;
}

namespace {

// Plan leg s (of ACT, locked) becomes the active leg of ACT and of MOD; a direct-to in flight is
// left. False when MOD's lock was not had (ACT's is released then).
bool activatePlanLeg(FlightRecord* a, uint8_t s)
{
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return false;
    if (PtkActive()) CancelPtk(a);
    if (a->runState->activeLeg == SLOT_DIRECT) LeaveDirectState(a, m);
    a->runState->activeLeg = s;
    if (planExists(m)) {
        m->runState->activeLeg = ModChangedMarks[s] != 0 ? kNone : s;
        BuildNavFp(m);
    }
    ReleaseFlight(m);
    BuildNavFp(a);
    CheckBaroReminder(a);
    return true;
}

}  // namespace

uint8_t ActivateVtf()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    PlanBody& p = *a->planRecord;
    uint8_t container = p.prev[SLOT_DEST];
    uint8_t faf = kNone;
    for (int32_t g = 0; valid(container) && p.legs[container].format == FMT_APRCH && faf == kNone && g < kPlanLegs; ++g) {
        uint8_t child = planLegByte(p.legs[container], kLegFirstChild);
        for (int32_t h = 0; valid(child) && h < kPlanLegs; ++h) {
            if (NavLegOf(a, child).builtFlags2 & kFlags2Faf) {
                faf = child;
                break;
            }
            child = p.next[child];
        }
        if (g == 0 && faf == kNone) {
            // Go on in a following approach container, if any.
            container = p.next[container];
            continue;
        }
        break;
    }
    if (faf == kNone) {
        ReleaseFlight(a);
        return kNone;
    }
    if (PtkActive()) CancelPtk(a);
    DropHoldAtDirect(a, nullptr);
    if (NavLegOf(a, faf).phase == PHASE_VTF) {
        // An approach loaded for vectors starts with its vectors leg to the final approach fix:
        // that leg is flown, not a second one in front of it.
        if (!activatePlanLeg(a, faf)) return kNone;
        ReleaseFlight(a);
        SendActivePlanChanged(kFpChangedDirect);
        return SLOT_DIRECT;
    }
    resetDirectLeg(p.legs[SLOT_DIRECT], FMT_VTF);
    ActivateDirect(a, faf);
    ReleaseFlight(a);
    return SLOT_DIRECT;
}

void LeaveDirectState(FlightRecord* a, FlightRecord* m)
{
    a->runState->activeLeg = a->planRecord->next[SLOT_DIRECT];
    BuildNavFp(a);
    if (m && planExists(m)) {
        m->runState->activeLeg = m->planRecord->next[SLOT_DIRECT];
        BuildNavFp(m);
    }
}

uint8_t ActivateLeg(uint8_t slot, int32_t useContainer, uint8_t revision)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    PlanBody& p = *a->planRecord;
    if (!valid(slot) || (IsContainerFormat(p.legs[slot].format) && !useContainer) ||
        pageBuffer(a).image.header.revision != revision) {
        ReleaseFlight(a);
        return kNone;
    }
    uint8_t s = slot;
    if (useContainer) s = p.parent[slot];
    if (!valid(s)) {
        ReleaseFlight(a);
        return kNone;
    }
    const NavLeg& L = NavLegOf(a, s);
    const bool firstOfDeparture = p.parent[s] == SLOT_DEPARTURE && p.prev[s] == kNone;
    if (!NavLegActivatable(L.type) && !firstOfDeparture) {
        ReleaseFlight(a);
        return kNone;
    }
    if (!activatePlanLeg(a, s)) return kNone;
    ReleaseFlight(a);
    SendActivePlanChanged(kFpChangedDirect);
    return s;
}

uint8_t DirectToNewDestination(const WaypointRef& w)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    if (PtkActive()) CancelPtk(a);
    const bool hasOrigin = a->planRecord->legs[SLOT_ORIGIN].format == FMT_ORIGIN;
    const WaypointRef origin = hasOrigin ? NavFix(NavLegOf(a, SLOT_ORIGIN).to) : WaypointRef{};
    // The origin itself as the new destination would leave a plan from it to it, with nothing to
    // fly: refused, the plan untouched.
    const bool toOrigin = hasOrigin && LegEndsAtWaypoint(a, SLOT_ORIGIN, w, 1);
    ReleaseFlight(a);
    if (toOrigin) return kNone;
    ClearModFp();
    // No origin to take: nothing to fly from but the present position. A plan needs an origin (one
    // at the destination itself would put the destination behind a discontinuity), and a
    // destination alone is no plan, so the active plan is replaced by the empty one (a plan without
    // origin, such as a reversed plan that had no destination, goes with its legs and destination)
    // and the destination is flown direct from the present position, off the empty plan.
    if (!hasOrigin) {
        if (!takeClearedMod()) return kNone;
        return DirectToWaypoint(w);
    }
    if (SetOrigin(FLIGHT_MOD, origin) == kNone || SetDestination(FLIGHT_MOD, w) == kNone) return kNone;
    if (ExecMod() == kExecModNotDone) return kNone;
    a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    const uint8_t revision = pageBuffer(a).image.header.revision;
    ReleaseFlight(a);
    return DirectToLeg(SLOT_DEST, 0, revision);
}

void RefreshFlightNav()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return;
    for (FlightRecord* f : {a, m}) {
        if (planExists(f) && CurrentNav(f).image.header.legCount > 1) {
            f->runState->activeLeg = SLOT_ORIGIN;
            BuildNavFp(f);
        }
    }
    SendActivePlanChanged(kFpChangedDirect);
    ReleaseFlight(m);
    ReleaseFlight(a);
}

void RestartActiveDirect()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return;
    bool restarted = false;
    for (FlightRecord* f : {a, m}) {
        if (!planExists(f) || f->runState->activeLeg != SLOT_DIRECT ||
            f->planRecord->legs[SLOT_DIRECT].format != FMT_DIRCT)
            continue;
        CancelPtk(f);
        // A leg marked built gets its turn from the present position when the path is laid again.
        NavLegOf(f, SLOT_DIRECT).built = 1;
        BuildNavFp(f);
        restarted = restarted || f == a;
    }
    ReleaseFlight(m);
    ReleaseFlight(a);
    // Only the legs' geometry changed: the plan (and its file) is the same, still the restored one
    // when it was.
    if (restarted) g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
}

int32_t GetActiveTarget(uint8_t* slot, WaypointRef* w)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) {
        *slot = kNone;
        *w = WaypointRef{};
        return -1;
    }
    const PlanBody& p = *a->planRecord;
    const PlanRunState& run = *a->runState;
    int32_t result = 1;
    *slot = run.activeLeg;
    *w = WaypointRef{};
    if (run.activeLeg == SLOT_DIRECT && run.directInPlan == 0) {
        *slot = kNone;
        *w = NavFix(NavLegOf(a, SLOT_DIRECT).to);
        result = 0;
    } else if (run.activeLeg == SLOT_DIRECT) {
        *slot = p.next[SLOT_DIRECT];
    }
    if (valid(*slot)) *w = NavFix(NavLegOf(a, *slot).to);
    ReleaseFlight(a);
    return result;
}
