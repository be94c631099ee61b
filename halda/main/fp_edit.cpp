// Plan editing (see fp.h): clearing the active and modified plans, copying between them,
// reversing, setting the origin and destination, inserting, changing and deleting waypoints, and
// the backup around inserts. Each operation takes the locks of the flights it touches itself
// (ACT before MOD) and ends with FinishEdit.
#include <cstring>

#include "c_declar.h"
#include "fp.h"
#include "fp_airway.h"
#include "fp_navif.h"
#include "g2_sig.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

bool valid(uint8_t v) { return v < kPlanLegs; }

void ptkReport(FlightRecord* f, const char* text)
{
    if (f->id == FLIGHT_ACT && PtkActive()) G2_REPORT(REPORT_WARNING, "F000", "%s", text);
}

void emptyPlan(FlightRecord* f, bool keepDirect)
{
    PlanBody& p = *f->planRecord;
    p.word0 = 0;
    p.word4 = 0;
    f->freeCount = 0;
    NavBuffer& cur = CurrentNav(f);
    const bool keepHold =
        keepDirect && p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT;
    // The legs that stay keep their built navigation legs, which may sit at the index of a slot
    // freed below (a direct-to flown from no plan is leg 1, the destination's number): they are
    // taken out first and put back at their own numbers, where no freed slot's leg lands.
    NavLeg keptDirect{}, keptHold{};
    if (keepDirect) keptDirect = NavLegOf(f, SLOT_DIRECT);
    if (keepHold) keptHold = NavLegOf(f, SLOT_HOLD);
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        const uint8_t s = static_cast<uint8_t>(i);
        if (keepDirect && s == SLOT_DIRECT) {
            p.next[s] = kNone;
            p.prev[s] = kNone;
            continue;
        }
        if (keepHold && s == SLOT_HOLD) continue;
        FreeLeg(f, s);
        // The freed slot's navigation leg goes too: an empty origin or destination is never
        // compared against a fix of an earlier plan.
        cur.uiToNav[s] = s;
        std::memset(&cur.image.legs[s], 0, sizeof(NavLeg));
    }
    if (keepDirect) {
        cur.uiToNav[SLOT_DIRECT] = SLOT_DIRECT;
        cur.image.legs[SLOT_DIRECT] = keptDirect;
        // No leg of the cleared plan stays in front of the direct-to: the rebuild starts it as a
        // direct-to taken with no plan, from the present position.
        cur.image.header.legCount = 0;
    }
    if (keepHold) {
        cur.uiToNav[SLOT_HOLD] = SLOT_HOLD;
        cur.image.legs[SLOT_HOLD] = keptHold;
    }
    p.next[SLOT_ORIGIN] = SLOT_DEST;
    p.prev[SLOT_DEST] = SLOT_ORIGIN;
    p.alternate.format = FMT_EMPTY;
}

// The run state of an emptied plan: no active leg (unless a kept direct-to stays active), no
// direct-to in the plan, no approach chosen.
void resetRunState(PlanRunState& run, bool keepActive)
{
    if (!keepActive) {
        run.activeLeg = kNone;
        run.directInPlan = 0;
    }
    run.reserved5556 = 0;
    run.reserved5557 = 0;
    run.storedApproach[0] = 0;
}

}  // namespace

void SendActivePlanChanged(uint16_t value)
{
    ActiveRestoredUnchanged.store(false);
    g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    SendFpChanged(value);
}

void ClearActiveFp()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (!f) return;
    PlanBody& p = *f->planRecord;
    PlanRunState& run = *f->runState;
    const bool directActive =
        run.activeLeg == SLOT_DIRECT ||
        (run.activeLeg == SLOT_HOLD && p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT);
    const bool keep = run.directInPlan == 0 && directActive && p.legs[SLOT_DIRECT].format != FMT_EMPTY;
    CancelPtk(f);
    emptyPlan(f, keep);
    resetRunState(run, keep);
    BuildNavFp(f);
    ReleaseFlight(f);
    SendActivePlanChanged(1);
}

void ClearModFp()
{
    FlightRecord* f = GetFlight(FLIGHT_MOD);
    if (!f) return;
    emptyPlan(f, false);
    resetRunState(*f->runState, false);
    BuildNavFp(f);
    ReleaseFlight(f);
}

int32_t ActToMod()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return 0;
    CopyFlight(m, a, PtkActive() ? OtherNav(a) : CurrentNav(a));
    std::memset(ModChangedMarks, 0, sizeof ModChangedMarks);
    ReleaseFlight(m);
    ReleaseFlight(a);
    return 1;
}

void CopyFlight(FlightRecord* to, FlightRecord* from, const NavBuffer& nav)
{
    std::memcpy(&WorkingPlanRecord(to->id), &WorkingPlanRecord(from->id), sizeof(WorkingPlan));
    std::memcpy(&CurrentNav(to), &nav, sizeof(NavBuffer));
    std::memcpy(to->freeLegs, from->freeLegs, sizeof to->freeLegs);
    to->freeCount = from->freeCount;
}

int32_t ExecMod(uint8_t* activeLeg)
{
    if (activeLeg) *activeLeg = kNone;
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kExecModNotDone;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return kExecModNotDone;
    const bool ptk = PtkActive();
    if (ptk) SwapNavBuffers(a);
    CopyFlight(a, m, CurrentNav(m));
    m->planRecord->legs[SLOT_ORIGIN].format = FMT_EMPTY;
    m->planRecord->legs[SLOT_DEST].format = FMT_EMPTY;
    if (ptk) BuildPtkFp(a);
    // Under the active flight's lock (the file write's locks are taken inside). A failed write
    // leaves the plan executed: the file keeps the last plan stored.
    const bool saved = SaveActiveFp() != kFpFileFailed;
    CheckBaroReminder(a);
    if (activeLeg) *activeLeg = a->runState->activeLeg;
    ReleaseFlight(m);
    ReleaseFlight(a);
    SendActivePlanChanged(1);
    return saved ? kExecModDone : kExecModNotSaved;
}

void BackupPlan(FlightRecord* f)
{
    std::memcpy(f->backupPlan, f->planRecord, sizeof(PlanBody));
    std::memcpy(f->backupFreeLegs, f->freeLegs, sizeof f->freeLegs);
    f->backupFreeCount = f->freeCount;
}

void RestorePlan(FlightRecord* f)
{
    std::memcpy(f->planRecord, f->backupPlan, sizeof(PlanBody));
    std::memcpy(f->freeLegs, f->backupFreeLegs, sizeof f->freeLegs);
    f->freeCount = f->backupFreeCount;
}

uint8_t SetOrigin(uint8_t flight, const WaypointRef& w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, "SetOrigin() called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    uint8_t result = 0;
    if (!LegEndsAtWaypoint(f, SLOT_ORIGIN, w, 1)) {
        // The departure and every leg between the origin and it go; a departure split in two by
        // a deleted leg moves its second part into the departure slot and goes too.
        for (int32_t round = 0; round < kPlanLegs && p.legs[SLOT_DEPARTURE].format != FMT_EMPTY; ++round) {
            uint8_t s = p.next[SLOT_ORIGIN];
            for (int32_t g = 0; valid(s) && s != SLOT_DEPARTURE && s != SLOT_DEST && g < kPlanLegs; ++g) s = DeleteLeg(f, s);
            if (s != SLOT_DEPARTURE) break;
            DeleteLeg(f, SLOT_DEPARTURE);
        }
        if (f->freeCount == 0) {
            result = kNone;
        } else {
            SetPlanLegFix(p.legs[SLOT_ORIGIN], FMT_ORIGIN, w);
            BuildNavLeg(f, SLOT_ORIGIN, w.key);
            if (f->runState) f->runState->storedApproach[0] = 0;
            MarkLegChanged(f, SLOT_ORIGIN, 1);
            InsertDisco(f, SLOT_ORIGIN);
            FinishEdit(f);
        }
    }
    ReleaseFlight(f);
    return result;
}

uint8_t SetDestination(uint8_t flight, const WaypointRef& w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, "SetDestination() called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    uint8_t result = 1;
    if (!LegEndsAtWaypoint(f, SLOT_DEST, w, 1)) {
        uint8_t from = kNone;
        if (p.legs[SLOT_ARRIVAL].format != FMT_EMPTY) from = SLOT_ARRIVAL;
        else if (p.legs[SLOT_APPROACH].format != FMT_EMPTY) from = SLOT_APPROACH;
        if (from != kNone) {
            uint8_t s = from;
            for (int32_t g = 0; valid(s) && s != SLOT_DEST && g < kPlanLegs; ++g) s = DeleteLeg(f, s);
        }
        if (f->freeCount == 0) {
            result = kNone;
        } else {
            SetPlanLegFix(p.legs[SLOT_DEST], FMT_DEST, w);
            BuildNavLeg(f, SLOT_DEST, w.key);
            MarkLegChanged(f, SLOT_DEST, 1);
            InsertDisco(f, p.prev[SLOT_DEST]);
            FinishEdit(f);
        }
    }
    ReleaseFlight(f);
    return result;
}

void SetAlternate(uint8_t flight, const WaypointRef* w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return;
    if (w) SetPlanLegFix(f->planRecord->alternate, FMT_ALT, *w);
    else f->planRecord->alternate = PlanLeg{};
    ReleaseFlight(f);
}

uint8_t InsertWaypoint(uint8_t flight, uint8_t a, const WaypointRef& w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, "InsertWaypoint called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    uint8_t result = kNone;
    if (a == SLOT_HOLD) a = p.prev[SLOT_HOLD];
    if (valid(a) && IsContainerFormat(p.legs[a].format)) a = planLegByte(p.legs[a], kLegLastChild);
    if (!valid(a)) {
        result = kNone;
    } else if (LegEndsAtWaypoint(f, a, w, 1)) {
        result = a;
    } else if (f->freeCount >= 2) {
        const uint8_t b = AllocLegsAfter(f, a, 1);
        if (b != kNone) {
            SetPlanLegFix(p.legs[b], FMT_WPT, w);
            BuildNavLeg(f, b, w.key);
            MarkLegChanged(f, p.next[b], 0);
            FinishEdit(f);
            result = b;
        }
    }
    ReleaseFlight(f);
    return result;
}

uint8_t ModifyWaypoint(uint8_t flight, uint8_t s, const WaypointRef& w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, "ModifyWaypoint() called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    uint8_t changed = s;
    if (valid(s) && !LegEndsAtWaypoint(f, s, w, 1)) {
        if (s == SLOT_DIRECT) {
            changed = p.next[SLOT_DIRECT];
            SetPlanLegFix(p.legs[SLOT_DIRECT], p.legs[SLOT_DIRECT].format, w);
            BuildNavLeg(f, SLOT_DIRECT, w.key);
        }
        if (valid(changed) && PlanLegSingleFix(p.legs[changed].format)) {
            SetPlanLegFix(p.legs[changed], p.legs[changed].format, w);
            BuildNavLeg(f, changed, w.key);
            MarkLegChanged(f, changed, 1);
            MarkLegChanged(f, p.next[changed], 0);
        }
        FinishEdit(f);
    }
    ReleaseFlight(f);
    return changed;
}

uint8_t DeleteFromFp(uint8_t flight, uint8_t s)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    ptkReport(f, "DeleteFromFp() called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    PlanRunState* run = f->runState;
    uint8_t result = kNone;
    if (!valid(s) || s <= SLOT_DEST) {
        ReleaseFlight(f);
        return valid(s) ? s : kNone;
    }
    const uint8_t format = p.legs[s].format;
    if (format == FMT_DISCO) {
        result = DeleteLeg(f, s);
    } else if (run && run->activeLeg == SLOT_DIRECT && run->directInPlan != 0 && s == p.next[SLOT_DIRECT]) {
        run->activeLeg = s;
        result = s;
    } else if (s == SLOT_HOLD) {
        const uint8_t held = p.prev[SLOT_HOLD];
        FreeLeg(f, SLOT_HOLD);
        if (run && run->activeLeg == SLOT_HOLD) run->activeLeg = held;
        result = valid(held) ? p.next[held] : kNone;
    } else if (s == SLOT_DIRECT) {
        FreeLeg(f, SLOT_DIRECT);
        if (run && run->activeLeg == SLOT_DIRECT) run->activeLeg = kNone;
        result = kNone;
    } else if (IsContainerFormat(format) && p.parent[s] == kNone) {
        const uint8_t before = p.prev[s];
        result = DeleteLeg(f, s);
        InsertDisco(f, before);
    } else if (format == FMT_PRLEG) {
        // A procedure leg goes with the legs after it that end nowhere; approach legs stay.
        const uint8_t count = ProcLegDeleteCount(f, s);
        result = s;
        for (uint8_t i = 0; i < count && valid(result) && result > SLOT_DEST; ++i) {
            if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == result) FreeLeg(f, SLOT_HOLD);
            if (run && run->activeLeg == result) run->activeLeg = kNone;
            result = DeleteLeg(f, result);
        }
    } else {
        if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == s) FreeLeg(f, SLOT_HOLD);
        if (run && run->activeLeg == s) run->activeLeg = kNone;
        result = DeleteLeg(f, s);
    }
    FinishEdit(f);
    for (int32_t g = 0; valid(result) && p.legs[result].format == FMT_EMPTY && result > SLOT_DEST && g < 2; ++g)
        result = p.next[result];
    ReleaseFlight(f);
    return result;
}

int32_t ReverseFp()
{
    FlightRecord* f = GetFlight(FLIGHT_MOD);
    if (!f) return 0;
    PlanBody& p = *f->planRecord;
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY) {
        ReleaseFlight(f);
        return 0;
    }
    CancelPtk(f);
    f->runState->activeLeg = kNone;
    FreeLeg(f, SLOT_HOLD);
    FreeLeg(f, SLOT_DIRECT);
    // The ends swap their fixes but keep their formats.
    PlanLeg origin = p.legs[SLOT_ORIGIN];
    PlanLeg dest = p.legs[SLOT_DEST];
    origin.format = FMT_DEST;
    dest.format = dest.format == FMT_EMPTY ? FMT_EMPTY : FMT_ORIGIN;
    p.legs[SLOT_ORIGIN] = dest;
    p.legs[SLOT_DEST] = origin;
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY) {
        // No destination: the old origin becomes the destination of a plan without origin.
        p.legs[SLOT_ORIGIN] = PlanLeg{};
    }
    BuildNavLeg(f, SLOT_ORIGIN, GetLegDbKey(f, SLOT_ORIGIN));
    BuildNavLeg(f, SLOT_DEST, GetLegDbKey(f, SLOT_DEST));
    // Reverse the top-level list between the ends.
    uint8_t legs[kPlanLegs];
    int32_t n = 0;
    for (uint8_t s = p.next[SLOT_ORIGIN]; valid(s) && s != SLOT_DEST && n < kPlanLegs; s = p.next[s]) legs[n++] = s;
    uint8_t before = SLOT_ORIGIN;
    for (int32_t i = n - 1; i >= 0; --i) {
        p.next[before] = legs[i];
        p.prev[legs[i]] = before;
        before = legs[i];
    }
    p.next[before] = SLOT_DEST;
    p.prev[SLOT_DEST] = before;
    // Procedures do not fly backwards; an airway is flown the other way when the database allows.
    uint8_t s = p.next[SLOT_ORIGIN];
    for (int32_t g = 0; valid(s) && s != SLOT_DEST && g < 2 * kPlanLegs; ++g) {
        const uint8_t format = p.legs[s].format;
        if (format == FMT_DPART || format == FMT_ARIVL || format == FMT_APRCH) {
            const uint8_t b = p.prev[s];
            DeleteLeg(f, s);
            const uint8_t d = InsertDisco(f, b);
            s = valid(d) ? p.next[d] : p.next[b];
            continue;
        }
        if (format == FMT_AIRWY) {
            s = ReverseAirwayContainer(f, s);
            continue;
        }
        s = p.next[s];
    }
    FinishEdit(f);
    f->runState->storedApproach[0] = 0;
    ReleaseFlight(f);
    return 1;
}

// ---- procedure legs and the alternate ----------------------------------------------------------

namespace {

// The leg before s in plan order: its previous leg, or for a first child the leg before its
// container (a container standing for its last child); 255 none.
uint8_t legBefore(const PlanBody& p, uint8_t s)
{
    if (!valid(s)) return kNone;
    uint8_t b = p.prev[s];
    if (b == kNone && valid(p.parent[s])) b = p.prev[p.parent[s]];
    if (valid(b) && IsContainerFormat(p.legs[b].format)) {
        const uint8_t last = planLegByte(p.legs[b], kLegLastChild);
        if (valid(last)) b = last;
    }
    return valid(b) ? b : kNone;
}

}  // namespace

uint8_t ProcLegDeleteCount(FlightRecord* f, uint8_t s)
{
    if (!valid(s) || s < kFirstFreeLeg) return 0;
    const PlanBody& p = *f->planRecord;
    if (p.legs[s].format != FMT_PRLEG) return 0;
    if (!PhaseBeforeApproach(NavLegOf(f, s).phase)) return 0;
    uint8_t before = legBefore(p, s);
    if (valid(before) && NavLegOf(f, before).type == LEG_IF) before = legBefore(p, before);
    if (valid(before) && NavLegSpecialJoin(NavLegOf(f, before).type)) return 0;
    // The legs that end nowhere after s (within its container) go with it.
    uint8_t count = 1;
    uint8_t n = p.next[s];
    for (int32_t g = 0; valid(n) && g < kPlanLegs && NavLegNoFixEnd(NavLegOf(f, n).type); ++g) {
        ++count;
        n = p.next[n];
    }
    return count;
}

uint8_t CheckProcLegDelete(uint8_t flight, uint8_t s)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return 0;
    const uint8_t count = ProcLegDeleteCount(f, s);
    ReleaseFlight(f);
    return count;
}

uint8_t GetLegDeleteKind(uint8_t flight, uint8_t s)
{
    if (s == kNone) return 1;
    FlightRecord* f = GetFlight(flight);
    if (!f) return 0;   // nothing may be deleted
    const PlanBody& p = *f->planRecord;
    const PlanRunState* run = f->runState;
    uint8_t kind = kNone;
    if (valid(s)) {
        if (run && run->activeLeg == SLOT_DIRECT && run->directInPlan != 0 && s == p.next[SLOT_DIRECT]) s = SLOT_DIRECT;
        const uint8_t format = p.legs[s].format;
        if (format == FMT_ORIGIN || format == FMT_DEST) {
            kind = 0;
        } else if (format == FMT_PRLEG) {
            kind = ProcLegDeleteCount(f, s);
            if (kind == 1) kind = kNone;
        } else if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == s) {
            kind = 2;
        }
    }
    ReleaseFlight(f);
    return kind;
}

uint8_t LoadAlternate(uint8_t flight, const WaypointRef& w)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    if (!f->runState) {
        ReleaseFlight(f);
        return kNone;
    }
    ptkReport(f, "LoadAlternate() called for active in PTK mode.");
    PlanBody& p = *f->planRecord;
    // The active leg (a hold stands for its held leg, a direct-to for its target).
    uint8_t a = f->runState->activeLeg;
    if (a == SLOT_HOLD) a = p.legs[SLOT_HOLD].format == FMT_HOLD ? p.prev[SLOT_HOLD] : kNone;
    if (a == SLOT_DIRECT) a = p.next[SLOT_DIRECT];
    if (valid(a) && p.legs[a].format == FMT_EMPTY) a = kNone;
    uint8_t e = kNone;
    if (!valid(a)) {
        // No active leg: everything after the origin, or after a departure that follows it.
        const uint8_t first = p.next[SLOT_ORIGIN];
        e = valid(first) && p.legs[first].format == FMT_DPART ? p.next[first] : first;
    } else {
        e = p.next[a];
        if (e == kNone && valid(p.parent[a])) e = p.next[p.parent[a]];
        if (valid(e) && valid(p.parent[e]) && p.legs[p.parent[e]].format != FMT_AIRWY) e = p.next[p.parent[e]];
    }
    // The rest of an airway the leg is in goes with everything up to the destination.
    for (int32_t g = 0; valid(e) && e != SLOT_DEST && g < 2 * kPlanLegs; ++g) e = DeleteLeg(f, e);
    FinishEdit(f);
    ReleaseFlight(f);
    return SetDestination(flight, w);
}
