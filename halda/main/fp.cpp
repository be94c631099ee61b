// The flight-plan manager's store (see fp.h): the working flights, the library, the plan files,
// the checking load of a plan record and the module start. State: the five flight records, the
// three working plan records, the scratch record, the library, its free stack and the library
// buffer's cached slot (all three under the LIB lock, see fp.h), the locks, and the mark of an
// active-plan change not yet written to its file, the mark of a start's read of the plan files a
// stop cut short and the active plan's watcher (all atomic).
#include "fp.h"
#include "fp_airway.h"
#include "fp_cmd.h"
#include "fp_lib.h"
#include "fp_navif.h"
#include "fp_proc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "c_declar.h"
#include "cdts.h"
#include "cdts_ids.h"
#include "db_search.h"
#include "db.h"
#include "file.h"
#include "g2_sig.h"
#include "gps.h"
#include "hostwait.h"
#include "le_bytes.h"
#include "navrecords.h"
#include "msg.h"
#include "sig_ids.h"
#include "task_ids.h"

std::atomic<int32_t> FpSaveEnabled{0};
std::atomic<bool> ActiveRestoredUnchanged{false};
std::atomic<uint8_t> NavRevisionCounter{1};
uint8_t LibraryReadResult[kLibrarySlots];

namespace {

FlightRecord g_flights[kWorkingFlights];
WorkingPlan g_working[3];
PlanBody g_scratch;
StoredPlan g_library[kLibrarySlots];
uint8_t g_libFree[kLibrarySlots];
uint8_t g_libFreeCount = 0;
uint8_t g_libCachedSlot = kNone;
KernelSemaphore g_moduleLock;
std::atomic<std::thread::id> g_moduleOwner{};
int32_t g_moduleDepth = 0;   // written only by the holder
bool g_started = false;   // FpInit has run since the locks were made (it releases them once)
std::atomic<bool> g_startedFlag{false};   // the same, for other threads (the console command)
// The active plan changed since its file was last written: set with each SIG_FP_CHANGED, cleared
// by each write of the file. Whoever changes the plan sets it, so a change whose signal is still
// queued or whose save timer still runs at power-off is written then (SaveUnsavedActiveFp).
std::atomic<bool> g_activeUnsaved{false};
std::atomic<FpActivePlanWatch> g_activePlanWatch{nullptr};   // FpSetActivePlanWatch
// A stop (power-off) came while the start read the plan files: LoadLibraryFiles' waits for the
// file-system lock, or FpInit's for the active plan file's lock or for the module lock, may have
// ended without the lock, leaving stored plans unread. The plans in memory are then not the ones
// the pilot stored, and every plan file keeps what it holds until the next power-on.
std::atomic<bool> g_restoreCut{false};

constexpr int32_t kCdtsDestination = 40;

// Waits for a lock. False when a stop ended the wait (power-off): the lock is not held then, and
// releasing it would add a unit it never lost.
bool obtain(KernelSemaphore* sem, const char* failure, int id)
{
    const int32_t status = kernelObtainSemaphore(sem, OS_SUSPEND);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", failure, id);
    return status == OS_SUCCESS;
}

bool libSlotFree(uint8_t slot)
{
    for (uint8_t i = 0; i < g_libFreeCount; ++i)
        if (g_libFree[i] == slot) return true;
    return false;
}

// Pushes a library slot once: a slot already on the stack is not pushed again.
void pushLibSlot(uint8_t slot)
{
    if (slot >= kLibrarySlots || libSlotFree(slot) || g_libFreeCount >= kLibrarySlots) return;
    g_libFree[g_libFreeCount++] = slot;
}

void clearBody(PlanBody& body)
{
    body.word0 = 0;
    body.word4 = 0;
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        body.legs[i].format = FMT_EMPTY;
        body.next[i] = kNone;
        body.prev[i] = kNone;
        body.parent[i] = kNone;
    }
    body.next[SLOT_ORIGIN] = SLOT_DEST;
    body.prev[SLOT_DEST] = SLOT_ORIGIN;
    body.alternate.format = FMT_EMPTY;
}

void clearLibrarySlot(uint8_t slot)
{
    clearBody(g_library[slot].body);
    g_library[slot].comment[0] = 0;
}

void pointLibAt(uint8_t slot)
{
    FlightRecord& lib = g_flights[FLIGHT_LIB];
    lib.planRecord = &g_library[slot].body;
    lib.runState = nullptr;
    lib.curNav = 0;
}

bool validIndex(uint8_t v) { return v < kPlanLegs; }
bool indexOrNone(uint8_t v) { return v == kNone || v < kPlanLegs; }

// The formats a slot may carry.
bool formatFitsSlot(uint8_t slot, uint8_t format)
{
    if (format >= kPlanLegFormats) return false;
    if (format == FMT_EMPTY) return true;
    switch (slot) {
    case SLOT_ORIGIN: return format == FMT_ORIGIN;
    case SLOT_DEST: return format == FMT_DEST;
    case SLOT_DEPARTURE: return format == FMT_DPART;
    case SLOT_ARRIVAL: return format == FMT_ARIVL;
    case SLOT_APPROACH: return format == FMT_APRCH;
    case SLOT_DIRECT:
        return format == FMT_DIRCT || format == FMT_CRSTO || format == FMT_CRSFR || format == FMT_OBS ||
               format == FMT_VTF;
    case SLOT_HOLD: return format == FMT_HOLD;
    default:
        return format == FMT_WPT || format == FMT_PRLEG || format == FMT_DPART || format == FMT_ARIVL ||
               format == FMT_APRCH || format == FMT_AIRWY || format == FMT_DISCO;
    }
}

// Checks every index and format a plan record can carry; the legs reached in plan order are
// marked in `reached`. False: the record is corrupt.
bool checkPlan(const PlanBody& p, const PlanRunState* run, bool reached[kPlanLegs])
{
    std::fill(reached, reached + kPlanLegs, false);
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        if (!formatFitsSlot(static_cast<uint8_t>(i), p.legs[i].format)) return false;
        if (!indexOrNone(p.next[i]) || !indexOrNone(p.prev[i]) || !indexOrNone(p.parent[i])) return false;
    }
    if (p.alternate.format != FMT_EMPTY && p.alternate.format != FMT_ALT) return false;
    if (p.prev[SLOT_ORIGIN] != kNone || p.next[SLOT_DEST] != kNone) return false;
    if (p.parent[SLOT_ORIGIN] != kNone || p.parent[SLOT_DEST] != kNone) return false;

    // The top-level walk, entering every container's sub-list.
    int32_t steps = 0;
    uint8_t cur = SLOT_ORIGIN;
    uint8_t before = kNone;
    while (true) {
        if (!validIndex(cur) || cur == SLOT_DIRECT || cur == SLOT_HOLD || reached[cur]) return false;
        if (++steps > kPlanLegs) return false;
        reached[cur] = true;
        if (p.prev[cur] != before || p.parent[cur] != kNone) return false;
        const PlanLeg& leg = p.legs[cur];
        if (IsContainerFormat(leg.format)) {
            const uint8_t first = planLegByte(leg, kLegFirstChild);
            const uint8_t last = planLegByte(leg, kLegLastChild);
            if (first < kFirstFreeLeg || !validIndex(first) || last < kFirstFreeLeg || !validIndex(last)) return false;
            uint8_t child = first;
            uint8_t childBefore = kNone;
            while (true) {
                if (!validIndex(child) || child < kFirstFreeLeg || reached[child]) return false;
                if (++steps > kPlanLegs) return false;
                reached[child] = true;
                const uint8_t f = p.legs[child].format;
                if (p.parent[child] != cur || p.prev[child] != childBefore) return false;
                if (f != FMT_WPT && f != FMT_PRLEG && f != FMT_DISCO) return false;
                if (p.next[child] == kNone) break;
                childBefore = child;
                child = p.next[child];
            }
            if (child != last) return false;
        } else if (cur >= kFirstFreeLeg && leg.format == FMT_EMPTY) {
            return false;   // a free leg linked into the plan
        }
        if (cur == SLOT_DEST) break;
        if (p.next[cur] == kNone) return false;   // the list must end at the destination
        before = cur;
        cur = p.next[cur];
    }

    // Fixed slots that are not in the list are free; slots 7-156 not reached are free legs.
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        if (reached[i] || i == SLOT_DIRECT || i == SLOT_HOLD) continue;
        if (p.legs[i].format != FMT_EMPTY || p.next[i] != kNone || p.prev[i] != kNone || p.parent[i] != kNone)
            return false;
    }
    // Slots 5 and 6 only point into the plan.
    auto pointsIn = [&](uint8_t v) { return v == kNone || (validIndex(v) && reached[v]); };
    if (p.parent[SLOT_DIRECT] != kNone || p.parent[SLOT_HOLD] != kNone) return false;
    if (!pointsIn(p.next[SLOT_DIRECT]) || !pointsIn(p.prev[SLOT_DIRECT])) return false;
    if (!pointsIn(p.next[SLOT_HOLD])) return false;
    const uint8_t held = p.prev[SLOT_HOLD];
    if (!(pointsIn(held) || (held == SLOT_DIRECT && p.legs[SLOT_DIRECT].format != FMT_EMPTY))) return false;
    if (run) {
        const uint8_t a = run->activeLeg;
        const bool fixedUsed = (a == SLOT_DIRECT || a == SLOT_HOLD) && p.legs[a].format != FMT_EMPTY;
        if (!(a == kNone || (validIndex(a) && reached[a]) || fixedUsed)) return false;
    }
    return true;
}

void buildFreeStack(FlightRecord* f, const bool reached[kPlanLegs])
{
    const PlanBody& p = *f->planRecord;
    f->freeCount = 0;
    for (int32_t i = kFirstFreeLeg; i < kPlanLegs; ++i) {
        if (!reached[i] && p.legs[i].format == FMT_EMPTY) f->freeLegs[f->freeCount++] = static_cast<uint8_t>(i);
    }
}

// Containers reloaded from the database: a procedure that is not found or no longer fits (its
// children already freed) becomes a discontinuity; an airway is found again and reloaded
// (ReloadAirwayContainer), or becomes a discontinuity with its last child kept as a plain leg.
bool reloadContainers(FlightRecord* f, ProcReloadMarks& marks)
{
    PlanBody& p = *f->planRecord;
    bool mismatch = false;
    uint8_t cur = p.next[SLOT_ORIGIN];
    int32_t guard = 0;
    while (cur != kNone && cur != SLOT_DEST && ++guard <= kPlanLegs) {
        const uint8_t format = p.legs[cur].format;
        if (format == FMT_DPART || format == FMT_ARIVL || format == FMT_APRCH) {
            if (ReloadProcContainer(f, cur, marks)) {
                cur = p.next[cur];
                continue;
            }
            const uint8_t before = p.prev[cur];
            DeleteLeg(f, cur);
            const uint8_t disco = InsertDisco(f, before);
            mismatch = true;
            cur = disco == kNone ? p.next[before] : p.next[disco];
            continue;
        }
        if (format == FMT_AIRWY) {
            const uint8_t after = p.next[cur];
            // A container that becomes a discontinuity gets its kept leg between it and `after`.
            if (ReloadAirwayContainer(f, cur)) mismatch = true;
            cur = after;
            continue;
        }
        cur = p.next[cur];
    }
    return mismatch;
}

}  // namespace

// ---- plan leg bytes ------------------------------------------------------------------------------

void SetPlanLegFix(PlanLeg& leg, uint8_t format, const WaypointRef& w)
{
    leg = PlanLeg{};
    leg.format = format;
    std::memcpy(leg.ident, w.ident, sizeof leg.ident);
    leg.wptType = static_cast<uint8_t>(w.type);
    leg.lat = w.lat;
    leg.lon = w.lon;
}

WaypointRef NavFix(const uint8_t (&field)[kWaypointRefSize])
{
    WaypointRef w;
    std::memcpy(&w, field, sizeof w);
    return w;
}

bool FixesEqual(const WaypointRef& a, const WaypointRef& b)
{
    return a.lat == b.lat && a.lon == b.lon && a.type == b.type && std::strncmp(a.ident, b.ident, sizeof a.ident) == 0;
}

uint8_t planLegByte(const PlanLeg& leg, size_t offset)
{
    return offset < sizeof(PlanLeg) ? reinterpret_cast<const uint8_t*>(&leg)[offset] : 0;
}
void setPlanLegByte(PlanLeg& leg, size_t offset, uint8_t value)
{
    if (offset < sizeof(PlanLeg)) reinterpret_cast<uint8_t*>(&leg)[offset] = value;
}
int16_t planLegS16(const PlanLeg& leg, size_t offset)
{
    return offset + 2 <= sizeof(PlanLeg) ? readLeS16(reinterpret_cast<const uint8_t*>(&leg) + offset) : 0;
}
void setPlanLegS16(PlanLeg& leg, size_t offset, int16_t value)
{
    if (offset + 2 <= sizeof(PlanLeg)) writeLe16(reinterpret_cast<uint8_t*>(&leg) + offset, static_cast<uint16_t>(value));
}
int32_t planLegS32(const PlanLeg& leg, size_t offset)
{
    return offset + 4 <= sizeof(PlanLeg) ? readLeS32(reinterpret_cast<const uint8_t*>(&leg) + offset) : 0;
}
void setPlanLegS32(PlanLeg& leg, size_t offset, int32_t value)
{
    if (offset + 4 <= sizeof(PlanLeg)) writeLe32(reinterpret_cast<uint8_t*>(&leg) + offset, static_cast<uint32_t>(value));
}

bool IsContainerFormat(uint8_t format)
{
    return format == FMT_DPART || format == FMT_ARIVL || format == FMT_APRCH || format == FMT_AIRWY;
}

uint8_t PlanLegContainerKind(uint8_t format)
{
    switch (format) {
    case FMT_DPART: return 2;
    case FMT_ARIVL: return 3;
    case FMT_APRCH: return 1;
    case FMT_AIRWY: return 4;
    default: return 0;
    }
}

bool PlanLegSingleFix(uint8_t format)
{
    return format == FMT_ORIGIN || format == FMT_DEST || format == FMT_ALT || format == FMT_WPT ||
           format == FMT_DIRCT || format == FMT_CRSTO || format == FMT_CRSFR || format == FMT_OBS;
}

uint8_t ClampToByte(double value)
{
    if (!(value > 0)) return 0;
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
}
uint16_t ClampToWord(double value)
{
    if (!(value > 0)) return 0;
    return value >= 65535.0 ? 65535 : static_cast<uint16_t>(value);
}
int16_t ClampToShort(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= -32768.0) return -32768;
    return value >= 32767.0 ? 32767 : static_cast<int16_t>(value);
}

// ---- records -------------------------------------------------------------------------------------

WorkingPlan& WorkingPlanRecord(uint8_t flight) { return g_working[flight < 3 ? flight : 0]; }
StoredPlan& LibraryPlan(uint8_t slot) { return g_library[slot < kLibrarySlots ? slot : 0]; }
FlightRecord& FlightRecordOf(uint8_t flight) { return g_flights[flight < kWorkingFlights ? flight : uint8_t(FLIGHT_LIB)]; }

// ---- locks ---------------------------------------------------------------------------------------

void CreateFlightSemaphores()
{
    for (int32_t id = 0; id < kWorkingFlights; ++id) {
        char name[20];   // room for any int; the semaphore keeps its first 8 characters
        std::snprintf(name, sizeof name, "Flight %d", static_cast<int>(id + 1));
        g_flights[id].id = static_cast<uint8_t>(id);
        const int32_t status = kernelCreateSemaphore(&g_flights[id].semaphore, name, 0, OS_PRIORITY);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain semaphore fot flight %d\r\n",
                 static_cast<int>(id));
    }
    kernelCreateSemaphore(&g_moduleLock, "FpModLk", 1, OS_PRIORITY);
    g_moduleOwner.store(std::thread::id{});
    g_moduleDepth = 0;
    FpSaveEnabled.store(0);
    ActiveRestoredUnchanged.store(false);
    g_started = false;
    g_startedFlag.store(false);
    g_activeUnsaved.store(false);
    g_restoreCut.store(false);
}

// The module lock may be taken again by the thread that holds it (a page holds it across a load
// into SCR and the insert, which takes it itself): only the outermost take and give reach the
// semaphore.
bool FpModuleLock()
{
    if (FpModuleLockHeld()) {
        ++g_moduleDepth;
        return true;
    }
    if (!obtain(&g_moduleLock, "Failed to obtain flight plan module lock%d\r\n", 0)) return false;
    g_moduleOwner.store(std::this_thread::get_id());
    g_moduleDepth = 1;
    return true;
}

void FpModuleUnlock()
{
    if (!FpModuleLockHeld()) return;
    if (--g_moduleDepth > 0) return;
    g_moduleOwner.store(std::thread::id{});
    kernelReleaseSemaphore(&g_moduleLock);
}

bool FpModuleLockHeld() { return g_moduleOwner.load() == std::this_thread::get_id(); }

bool FpModuleTryLock()
{
    if (FpModuleLockHeld()) {
        ++g_moduleDepth;
        return true;
    }
    if (kernelObtainSemaphore(&g_moduleLock, OS_NO_SUSPEND) != OS_SUCCESS) return false;
    g_moduleOwner.store(std::this_thread::get_id());
    g_moduleDepth = 1;
    return true;
}

bool FpLibraryLock()
{
    return obtain(&g_flights[FLIGHT_LIB].semaphore, "Failed to obtain semaphore for flight library flight\r\n%d", 0);
}

void FpLibraryUnlock() { ReleaseFlight(&g_flights[FLIGHT_LIB]); }

FlightRecord* GetFlight(uint8_t id)
{
    if (id < FLIGHT_LIB) {
        if (!obtain(&g_flights[id].semaphore, "Failed to obtain semaphore for flight %d\r\n", id)) return nullptr;
        return &g_flights[id];
    }
    const int32_t slot = id - FLIGHT_LIB;
    if (slot >= kLibrarySlots) {
        G2_REPORT(REPORT_ERROR, "F000", "No library plan for flight %d\r\n", static_cast<int>(id));
        return nullptr;
    }
    FlightRecord* lib = &g_flights[FLIGHT_LIB];
    // Expanding a plan may reload its procedures through SCR: the module lock comes first.
    if (!FpModuleLock()) return nullptr;
    if (!FpLibraryLock()) {
        FpModuleUnlock();
        return nullptr;
    }
    if (slot != g_libCachedSlot) {
        pointLibAt(static_cast<uint8_t>(slot));
        if (LoadFlight(lib, 0) == 1) {
            // A corrupt library plan is cleared in memory (not in its file) and loaded empty.
            clearLibrarySlot(static_cast<uint8_t>(slot));
            LoadFlight(lib, 0);
        }
        BuildNavFp(lib);
        g_libCachedSlot = static_cast<uint8_t>(slot);
    }
    FpModuleUnlock();
    return lib;
}

void FpSetActivePlanWatch(FpActivePlanWatch watch) { g_activePlanWatch.store(watch); }

FlightRecord* GetFlightAfter(uint8_t id, FlightRecord* held)
{
    FlightRecord* f = GetFlight(id);
    if (!f) ReleaseFlight(held);
    return f;
}

void ReleaseFlight(FlightRecord* flight)
{
    if (!flight) return;
    if (const FpActivePlanWatch watch = g_activePlanWatch.load();
        watch && flight == &g_flights[FLIGHT_ACT] && flight->planRecord) {
        watch(*flight->planRecord);
    }
    const int32_t status = kernelReleaseSemaphore(&flight->semaphore);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to release semaphore\r\n");
}

// ---- loading -------------------------------------------------------------------------------------

uint8_t LoadFlight(FlightRecord* f, int32_t verifyOnly)
{
    PlanBody& p = *f->planRecord;
    bool reached[kPlanLegs];
    if (!checkPlan(p, f->runState, reached)) {
        f->freeCount = 0;
        return 1;
    }
    buildFreeStack(f, reached);
    NavBuffer& cur = CurrentNav(f);
    for (int32_t i = 0; i < kPlanLegs; ++i) cur.uiToNav[i] = static_cast<uint8_t>(i);
    if (verifyOnly) return 0;
    // An empty direct-to or hold slot keeps no links (they could outlive the leg they name when
    // its container is reloaded).
    for (uint8_t fixed : {SLOT_DIRECT, SLOT_HOLD}) {
        if (p.legs[fixed].format != FMT_EMPTY) continue;
        p.next[fixed] = kNone;
        p.prev[fixed] = kNone;
    }

    bool mismatch = false;
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        if (!reached[i] || IsContainerFormat(p.legs[i].format) || p.parent[i] != kNone) continue;
        const uint8_t slot = static_cast<uint8_t>(i);
        if (BuildNavLeg(f, slot, GetLegDbKey(f, slot)) == 0) mismatch = true;
    }

    // Positions on procedure legs are remembered by the leg's part and sequence and found again
    // among the reloaded legs; positions on airway legs are remembered by slot. A leg that does
    // not survive the reload leaves them unresolved.
    ProcReloadMarks marks;
    RememberProcPositions(f, marks);
    if (reloadContainers(f, marks)) mismatch = true;
    ResolveProcPositions(f, marks);
    if (f->runState) {
        PlanRunState& run = *f->runState;
        auto gone = [&](uint8_t v) { return v != kNone && p.legs[v].format == FMT_EMPTY; };
        if (p.legs[SLOT_DIRECT].format != FMT_EMPTY && gone(p.next[SLOT_DIRECT])) p.next[SLOT_DIRECT] = kNone;
        if (run.activeLeg != kNone && run.activeLeg != SLOT_DIRECT && run.activeLeg != SLOT_HOLD && gone(run.activeLeg))
            run.activeLeg = kNone;
        if (p.legs[SLOT_HOLD].format == FMT_HOLD && gone(p.prev[SLOT_HOLD])) FreeLeg(f, SLOT_HOLD);
        const bool directActive =
            run.activeLeg == SLOT_DIRECT || (run.activeLeg == SLOT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT);
        // A direct-to whose leg went is dropped; it takes the active leg with it only when it (or a
        // hold at its fix) was being flown, not when the plan had flown on past it.
        if (p.legs[SLOT_DIRECT].format != FMT_EMPTY && run.directInPlan != 0 && p.next[SLOT_DIRECT] == kNone) {
            FreeLeg(f, SLOT_DIRECT);
            if (directActive) run.activeLeg = kNone;
        } else if (directActive && p.legs[SLOT_DIRECT].format != FMT_EMPTY) {
            if (BuildNavLeg(f, SLOT_DIRECT, GetLegDbKey(f, SLOT_DIRECT)) == 0) mismatch = true;
        }
        if (p.legs[SLOT_HOLD].format == FMT_HOLD) BuildNavLeg(f, SLOT_HOLD, 0);
    }
    FinishEdit(f);
    if (!mismatch) return 0;
    postPilotMessage(MSG_FP_DB_MISMATCH, MSG_ALERT_POPUP, MSG_ACTION_RAISE_ONCE);
    return 2;
}

bool FpPlanConsistent(const FlightRecord* f)
{
    bool reached[kPlanLegs];
    if (!checkPlan(*f->planRecord, f->runState, reached)) return false;
    bool seen[kPlanLegs] = {};
    int32_t unreached = 0;
    for (int32_t i = kFirstFreeLeg; i < kPlanLegs; ++i) unreached += reached[i] ? 0 : 1;
    if (f->freeCount != unreached) return false;
    for (uint8_t i = 0; i < f->freeCount; ++i) {
        const uint8_t s = f->freeLegs[i];
        if (s < kFirstFreeLeg || s >= kPlanLegs || seen[s] || reached[s]) return false;
        seen[s] = true;
    }
    return true;
}

uint32_t GetLegDbKey(FlightRecord* f, uint8_t leg)
{
    if (!validIndex(leg)) return 0;
    const PlanLeg& l = f->planRecord->legs[leg];
    switch (l.format) {
    case FMT_ORIGIN: case FMT_DEST: case FMT_WPT: case FMT_DIRCT: case FMT_CRSTO: case FMT_CRSFR: break;
    default: return 0;
    }
    char ident[7];
    std::memcpy(ident, l.ident, 6);
    ident[6] = 0;
    DbKey key = 0;
    if (!DbFindIdentNear(ident, l.wptType, l.lat, l.lon, &key)) return 0;
    return key;
}

int32_t FillFixFromLeg(WaypointRef* out, FlightRecord* f, uint8_t leg, uint32_t key)
{
    *out = WaypointRef{};
    if (!validIndex(leg)) return 0;
    const PlanLeg& l = f->planRecord->legs[leg];
    std::memcpy(out->ident, l.ident, 6);
    out->ident[6] = 0;
    out->type = l.wptType;
    out->key = key;
    if (key != 0) {
        DbKey k = key;
        Semicircle lat = 0;
        Semicircle lon = 0;
        DbRecordPosition(&k, &lat, &lon);
        out->lat = lat;
        out->lon = lon;
        return 1;
    }
    out->lat = l.lat;
    out->lon = l.lon;
    return 0;
}

// ---- library -------------------------------------------------------------------------------------

// Every library operation below runs under the LIB lock (the library rule, fp.h).

uint8_t LibraryFreeCount()
{
    return WithLibraryLock(uint8_t{0}, [] { return g_libFreeCount; });
}

uint8_t LibraryFreeSlots(uint8_t* out)
{
    return WithLibraryLock(uint8_t{0}, [out] {
        const uint8_t n = std::min<uint8_t>(g_libFreeCount, kLibrarySlots);
        std::memcpy(out, g_libFree, n);
        return n;
    });
}

uint8_t AllocLibrarySlotHeld()
{
    if (g_libFreeCount == 0) return kNone;
    const uint8_t s = g_libFree[--g_libFreeCount];
    // The library buffer may still hold this slot's earlier (empty) plan.
    if (g_libCachedSlot == s) g_libCachedSlot = kNone;
    clearLibrarySlot(s);
    return static_cast<uint8_t>(s + FLIGHT_LIB);
}

uint8_t AllocLibrarySlot() { return WithLibraryLock(kNone, AllocLibrarySlotHeld); }

namespace {

// A plan file's record, written only while saving is on and no stop cut the start's read of the
// plan files short (g_restoreCut); a failed write is reported.
int32_t writePlanFile(int32_t file, uint8_t number, const void* record)
{
    if (!FpSaveEnabled.load() || g_restoreCut.load()) return kFpFileOff;
    if (FileRecordWrite(file, number, record) == 0) return kFpFileWritten;
    if (file == FILE_ACTIVE) {
        G2_REPORT(REPORT_ERROR, "F000", "Failed to write the active flight plan file\r\n");
    } else {
        G2_REPORT(REPORT_ERROR, "F000", "Failed to write library flight plan %d\r\n", static_cast<int>(number));
    }
    return kFpFileFailed;
}

// The two below run under LIB for a library flight (IsLibraryFlight).
int32_t saveLibraryHeld(uint8_t flight)
{
    const uint8_t s = static_cast<uint8_t>(flight - FLIGHT_LIB);
    return writePlanFile(FILE_FP, s, &g_library[s]);
}

// Frees a slot in memory: an empty plan that loads cleanly, not one with stale links.
void emptyLibrarySlotHeld(uint8_t s)
{
    if (g_libCachedSlot == s) g_libCachedSlot = kNone;
    clearLibrarySlot(s);
    pushLibSlot(s);
}

int32_t freeLibraryHeld(uint8_t flight)
{
    emptyLibrarySlotHeld(static_cast<uint8_t>(flight - FLIGHT_LIB));
    return saveLibraryHeld(flight);
}

// The start's freeing of a slot not in use: its file is written only when it does not hold the
// emptied slot already (it failed to read, or held a plan that is not kept), so that a power-on
// writes none of the files of a library it found as it leaves it.
void freeUnusedSlotAtStart(uint8_t s)
{
    const StoredPlan asRead = g_library[s];
    emptyLibrarySlotHeld(s);
    if (LibraryReadResult[s] != 0 || std::memcmp(&asRead, &g_library[s], sizeof asRead) != 0)
        saveLibraryHeld(static_cast<uint8_t>(s + FLIGHT_LIB));
}

}  // namespace

int32_t FreeLibraryFp(uint8_t flight)
{
    if (!IsLibraryFlight(flight)) return kFpFileFailed;
    return WithLibraryLock(kFpFileFailed, [flight] { return freeLibraryHeld(flight); });
}

void SetLibraryComment(uint8_t flight, const char* text)
{
    if (!IsLibraryFlight(flight) || !text || !FpLibraryLock()) return;
    char* c = g_library[flight - FLIGHT_LIB].comment;
    std::memset(c, 0, sizeof g_library[0].comment);
    std::strncpy(c, text, sizeof g_library[0].comment);
    c[16] = 0;
    for (int32_t i = 15; i >= 0 && (c[i] == ' ' || c[i] == 0); --i) c[i] = 0;
    FpLibraryUnlock();
}

int32_t SaveLibraryFp(uint8_t flight)
{
    if (!IsLibraryFlight(flight)) return kFpFileFailed;
    return WithLibraryLock(kFpFileFailed, [flight] { return saveLibraryHeld(flight); });
}

int32_t SaveActiveFpRecord(const WorkingPlan& record)
{
    // Cleared before the write, under the ACT lock: a change made after it sets the mark again. A
    // write that failed leaves the change to be written at the next save.
    g_activeUnsaved.store(false);
    const int32_t result = writePlanFile(FILE_ACTIVE, 0, &record);
    if (result == kFpFileFailed) g_activeUnsaved.store(true);
    return result;
}

int32_t SaveActiveFp() { return SaveActiveFpRecord(g_working[FLIGHT_ACT]); }

int32_t SaveActiveFpUnderLock()
{
    // Before FpInit the flights are still held by the plan process's start.
    if (!FpStarted()) return kFpFileOff;
    FlightRecord* act = GetFlight(FLIGHT_ACT);
    if (act == nullptr) return kFpFileFailed;   // a stop ended the wait: nothing is written
    const int32_t result = SaveActiveFp();
    ReleaseFlight(act);
    return result;
}

int32_t SaveUnsavedActiveFp()
{
    if (!g_activeUnsaved.load()) return kFpFileOff;
    return SaveActiveFpUnderLock();
}

void SendFpChanged(uint16_t delay)
{
    g_activeUnsaved.store(true);
    uint8_t* record = g2s_alloc(12);
    if (!record) return;
    writeLe16(record + 10, delay);
    g2s_output(SIG_FP_CHANGED, 0, makePid(TASK_PLAN, 0), record);
}

// Runs before FpInit, while LIB is still held from its creation: the plan process owns the library.
// A stop that ends a read's wait for the file-system lock marks the slot unread like a missing
// file; FpInit frees it then, and no save writes the empty slot over the stored plan (g_restoreCut).
void LoadLibraryFiles()
{
    for (uint8_t s = 0; s < kLibrarySlots; ++s) {
        pointLibAt(s);
        LibraryReadResult[s] = static_cast<uint8_t>(FileRecordRead(FILE_FP, s, &g_library[s]) == 0 ? 0 : 1);
    }
    if (execStopRequested()) g_restoreCut.store(true);
}

bool FpStarted() { return g_startedFlag.load(); }

bool FpActiveIsRestored() { return ActiveRestoredUnchanged.load(); }

int32_t FpInit(int32_t fileFlag)
{
    // A second database status of the same power-on changes nothing: the flight locks are
    // released once (a second release would let two holders in).
    if (g_started) return 1;
    g_started = true;
    g_startedFlag.store(true);
    FpSaveEnabled.store(fileFlag);
    ActiveRestoredUnchanged.store(false);
    std::memset(ModChangedMarks, 0, sizeof ModChangedMarks);
    g_libCachedSlot = kNone;
    SubscribeCommonData(CDTS_ALTITUDE, kCdtsDestination, &FpAltitudeCopy());
    ClearBaroReminder();
    ClearPtkState();
    FpNavInitCopies();
    FpRegisterConsole();

    // Every navigation buffer starts empty, as from a cold start: a power-off in this process
    // must leave nothing the restored plan is built on (a direct-to keeps the leg before it in the
    // current buffer).
    for (FlightRecord& f : g_flights) std::memset(f.nav, 0, sizeof f.nav);
    for (uint8_t id = FLIGHT_ACT; id <= FLIGHT_REM; ++id) {
        g_flights[id].planRecord = &g_working[id].body;
        g_flights[id].runState = &g_working[id].run;
        g_flights[id].curNav = 0;
        g_flights[id].id = id;
    }
    g_flights[FLIGHT_SCR].planRecord = &g_scratch;
    g_flights[FLIGHT_SCR].runState = nullptr;
    g_flights[FLIGHT_SCR].curNav = 0;
    g_flights[FLIGHT_SCR].id = FLIGHT_SCR;
    clearBody(g_scratch);
    g_flights[FLIGHT_LIB].id = FLIGHT_LIB;
    clearBody(g_working[FLIGHT_REM].body);
    g_working[FLIGHT_REM].run.activeLeg = kNone;
    {
        bool reached[kPlanLegs];
        checkPlan(g_scratch, nullptr, reached);
        buildFreeStack(&g_flights[FLIGHT_SCR], reached);
        checkPlan(g_working[FLIGHT_REM].body, &g_working[FLIGHT_REM].run, reached);
        buildFreeStack(&g_flights[FLIGHT_REM], reached);
    }
    ReleaseFlight(&g_flights[FLIGHT_REM]);
    ReleaseFlight(&g_flights[FLIGHT_SCR]);
    NavRevisionCounter.store(1);

    uint8_t result = 1;
    // Procedures reload through SCR under the module lock. A stop that ends the wait for the
    // file's lock or for the module lock leaves an empty active plan in memory; its file is not
    // touched: no save writes the plan in memory over it (g_restoreCut).
    if (fileFlag && FileRecordRead(FILE_ACTIVE, 0, &g_working[FLIGHT_ACT]) == 0 && FpModuleLock()) {
        result = LoadFlight(&g_flights[FLIGHT_ACT], 0);
        FpModuleUnlock();
    }
    if (execStopRequested()) g_restoreCut.store(true);
    if (result != 1) {
        ActiveRestoredUnchanged.store(true);
        CheckBaroReminder(&g_flights[FLIGHT_ACT]);
        ReleaseFlight(&g_flights[FLIGHT_ACT]);
        g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    } else {
        clearBody(g_working[FLIGHT_ACT].body);
        g_working[FLIGHT_ACT].run = PlanRunState{};
        g_working[FLIGHT_ACT].run.activeLeg = kNone;
        bool reached[kPlanLegs];
        checkPlan(g_working[FLIGHT_ACT].body, &g_working[FLIGHT_ACT].run, reached);
        buildFreeStack(&g_flights[FLIGHT_ACT], reached);
        ReleaseFlight(&g_flights[FLIGHT_ACT]);
        ClearActiveFp();
    }
    {
        // MOD starts as a valid empty plan before either of the copies below.
        clearBody(g_working[FLIGHT_MOD].body);
        g_working[FLIGHT_MOD].run = PlanRunState{};
        g_working[FLIGHT_MOD].run.activeLeg = kNone;
        bool reached[kPlanLegs];
        checkPlan(g_working[FLIGHT_MOD].body, &g_working[FLIGHT_MOD].run, reached);
        buildFreeStack(&g_flights[FLIGHT_MOD], reached);
    }
    ReleaseFlight(&g_flights[FLIGHT_MOD]);
    if (result == 2) {
        ActToMod();
        ClearActiveFp();
    } else {
        ClearModFp();
    }

    // The library: slots that read and check as plans stay; every other slot is freed, its file
    // written empty unless it holds that already. A slot whose file failed to read is not written
    // back while saving is off, nor one a stop left unread (g_restoreCut). LIB is still held from
    // its creation here: the library is this thread's until the release below.
    g_libFreeCount = 0;
    g_libCachedSlot = kNone;
    for (uint8_t s = 0; s < kLibrarySlots; ++s) {
        bool keep = false;
        if (fileFlag && LibraryReadResult[s] == 0) {
            pointLibAt(s);
            keep = LoadFlight(&g_flights[FLIGHT_LIB], 1) == 0 && g_library[s].body.legs[0].format != FMT_EMPTY;
        }
        if (!keep) freeUnusedSlotAtStart(s);
    }
    ReleaseFlight(&g_flights[FLIGHT_LIB]);
    return 1;
}
