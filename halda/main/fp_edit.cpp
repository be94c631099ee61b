// Plan editing (see fp.h): clearing the active and modified plans, copying between them,
// reversing, setting the origin and destination, inserting, changing and deleting waypoints, and
// the backup around inserts. Each operation takes the locks of the flights it touches itself
// (ACT before MOD) and ends with FinishEdit.
#include <cstring>

#include "c_declar.h"
#include "fp.h"
#include "fp_navif.h"
#include "g2_sig.h"
#include "le_bytes.h"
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
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        const uint8_t s = static_cast<uint8_t>(i);
        if (keepDirect && s == SLOT_DIRECT) {
            p.next[s] = kNone;
            p.prev[s] = kNone;
            continue;
        }
        if (keepDirect && s == SLOT_HOLD && p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT)
            continue;
        FreeLeg(f, s);
        // The freed slot's navigation leg goes too: an empty origin or destination is never
        // compared against a fix of an earlier plan.
        cur.uiToNav[s] = s;
        std::memset(&cur.image.legs[s], 0, sizeof(NavLeg));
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
    g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    uint8_t* record = g2s_alloc(12);
    if (!record) return;
    writeLe16(record + 10, value);
    g2s_output(SIG_FP_CHANGED, 0, makePid(TASK_PLAN, 0), record);
}

void ClearActiveFp()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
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
    emptyPlan(f, false);
    resetRunState(*f->runState, false);
    BuildNavFp(f);
    ReleaseFlight(f);
}

int32_t ActToMod()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    std::memcpy(&WorkingPlanRecord(FLIGHT_MOD), &WorkingPlanRecord(FLIGHT_ACT), sizeof(WorkingPlan));
    const NavBuffer& source = PtkActive() ? OtherNav(a) : CurrentNav(a);
    std::memcpy(&CurrentNav(m), &source, sizeof(NavBuffer));
    std::memcpy(m->freeLegs, a->freeLegs, sizeof m->freeLegs);
    m->freeCount = a->freeCount;
    std::memset(ModChangedMarks, 0, sizeof ModChangedMarks);
    ReleaseFlight(m);
    ReleaseFlight(a);
    return 1;
}

int32_t ExecMod()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const bool ptk = PtkActive();
    if (ptk) SwapNavBuffers(a);
    std::memcpy(&WorkingPlanRecord(FLIGHT_ACT), &WorkingPlanRecord(FLIGHT_MOD), sizeof(WorkingPlan));
    std::memcpy(&CurrentNav(a), &CurrentNav(m), sizeof(NavBuffer));
    std::memcpy(a->freeLegs, m->freeLegs, sizeof a->freeLegs);
    a->freeCount = m->freeCount;
    m->planRecord->legs[SLOT_ORIGIN].format = FMT_EMPTY;
    m->planRecord->legs[SLOT_DEST].format = FMT_EMPTY;
    if (ptk) BuildPtkFp(a);
    SaveActiveFp();   // under the active flight's lock (the file write's locks are taken inside)
    CheckBaroReminder(a);
    ReleaseFlight(m);
    ReleaseFlight(a);
    SendActivePlanChanged(1);
    return 0;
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
        if (p.legs[SLOT_DEPARTURE].format != FMT_EMPTY) {
            // The departure and every leg between the origin and it go.
            uint8_t s = p.next[SLOT_ORIGIN];
            for (int32_t g = 0; valid(s) && s != SLOT_DEPARTURE && s != SLOT_DEST && g < kPlanLegs; ++g) s = DeleteLeg(f, s);
            if (s == SLOT_DEPARTURE) DeleteLeg(f, SLOT_DEPARTURE);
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
    // Procedures do not fly backwards; an airway without its segment keeps its former first fix.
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
            const uint8_t first = planLegByte(p.legs[s], kLegFirstChild);
            uint8_t c = valid(first) ? p.next[first] : kNone;
            for (int32_t h = 0; valid(c) && h < kPlanLegs; ++h) {
                const uint8_t nx = p.next[c];
                FreeLeg(f, c);
                c = nx;
            }
            if (valid(first)) {
                const uint8_t after = p.next[s];
                p.next[first] = after;
                p.prev[first] = s;
                p.parent[first] = kNone;
                if (valid(after)) p.prev[after] = first;
                p.next[s] = first;
                p.legs[first].format = FMT_WPT;
                BuildNavLeg(f, first, GetLegDbKey(f, first));
            }
            p.legs[s] = PlanLeg{};
            p.legs[s].format = FMT_DISCO;
            BuildNavLeg(f, s, 0);
            s = valid(first) ? p.next[first] : p.next[s];
            continue;
        }
        s = p.next[s];
    }
    FinishEdit(f);
    f->runState->storedApproach[0] = 0;
    ReleaseFlight(f);
    return 1;
}
