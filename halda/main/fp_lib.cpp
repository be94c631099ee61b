// The flight-plan library's operations (see fp_lib.h): plans into and out of the library, the
// duplicate test, the catalogue and its sort order. The library slots are read and written under
// the LIB lock, taken alone; ACT and MOD are read under their own locks, released before it.
#include "fp_lib.h"
#include "fp_navif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "geo.h"

namespace {

// 0 and 134 are the seeds pages use to force a full copy, 25 the map's, 255 means "no plan" to
// the executive and the guidance.
constexpr uint8_t kSkippedRevisions[] = {0, 25, 134, 255};
constexpr float kNearOriginNm = 5.0f;

bool slotInUse(uint8_t slot) { return LibraryPlan(slot).body.legs[SLOT_ORIGIN].format != FMT_EMPTY; }

// A plan leg's identifier without its padding.
void legIdent(const PlanLeg& leg, char (&out)[7]) { CopyTrimmed(out, leg.ident, sizeof leg.ident); }

bool hasAlternate(uint8_t slot) { return LibraryPlan(slot).body.alternate.format == FMT_ALT; }

void comment(uint8_t slot, char (&out)[18]) { CopyTrimmed(out, LibraryPlan(slot).comment, 17); }

int32_t compareLegIdents(const PlanLeg& a, const PlanLeg& b)
{
    char x[7];
    char y[7];
    legIdent(a, x);
    legIdent(b, y);
    return std::strcmp(x, y);
}

// The helpers below run under the LIB lock their caller holds.

void routeTitleHeld(uint8_t slot, char* out, size_t size)
{
    const PlanBody& p = LibraryPlan(slot).body;
    char origin[7];
    char dest[7];
    legIdent(p.legs[SLOT_ORIGIN], origin);
    legIdent(p.legs[SLOT_DEST], dest);
    if (hasAlternate(slot)) {
        char alt[7];
        legIdent(p.alternate, alt);
        std::snprintf(out, size, "%s|%s (%s)", origin, dest, alt);
    } else {
        std::snprintf(out, size, "%s|%s", origin, dest);
    }
}

int32_t compareHeld(uint8_t a, uint8_t b)
{
    const PlanBody& pa = LibraryPlan(a).body;
    const PlanBody& pb = LibraryPlan(b).body;
    if (int32_t c = compareLegIdents(pa.legs[SLOT_ORIGIN], pb.legs[SLOT_ORIGIN])) return c;
    if (int32_t c = compareLegIdents(pa.legs[SLOT_DEST], pb.legs[SLOT_DEST])) return c;
    const bool altA = hasAlternate(a);
    const bool altB = hasAlternate(b);
    if (altA != altB) return altA ? 1 : -1;
    if (altA) {
        if (int32_t c = compareLegIdents(pa.alternate, pb.alternate)) return c;
    }
    char ca[18];
    char cb[18];
    comment(a, ca);
    comment(b, cb);
    if (ca[0] == 0 || cb[0] == 0) return (ca[0] != 0) - (cb[0] != 0);
    return std::strcmp(ca, cb);
}

uint8_t copyPlanHeld(const PlanBody& plan)
{
    const uint8_t flight = AllocLibrarySlotHeld();
    if (flight == kNone) return kNone;
    std::memcpy(&LibraryPlan(static_cast<uint8_t>(flight - FLIGHT_LIB)).body, &plan, sizeof(PlanBody));
    return flight;
}

// A working plan's record copied out under its lock (nullptr: a stop ended the wait).
PlanBody* snapshotFlight(uint8_t id, PlanBody& out)
{
    FlightRecord* f = GetFlight(id);
    if (!f) return nullptr;
    std::memcpy(&out, f->planRecord, sizeof out);
    ReleaseFlight(f);
    return &out;
}

// A library plan's record copied out under the LIB lock (nullptr: no library plan, or a stop
// ended the wait).
PlanBody* snapshotLibrary(uint8_t flight, PlanBody& out)
{
    if (!IsLibraryFlight(flight) || !FpLibraryLock()) return nullptr;
    std::memcpy(&out, &LibraryPlan(static_cast<uint8_t>(flight - FLIGHT_LIB)).body, sizeof out);
    FpLibraryUnlock();
    return &out;
}

}  // namespace

void CopyTrimmed(char* out, const char* text, uint8_t n)
{
    size_t len = text ? strnlen(text, n) : 0;
    if (len) std::memcpy(out, text, len);
    while (len > 0 && (out[len - 1] == ' ' || out[len - 1] == '\0')) --len;
    std::memset(out + len, 0, static_cast<size_t>(n) + 1 - len);
}

void LibraryRouteTitle(uint8_t slot, char* out, size_t size)
{
    if (size == 0) return;
    out[0] = 0;
    if (slot >= kLibrarySlots || !FpLibraryLock()) return;
    routeTitleHeld(slot, out, size);
    FpLibraryUnlock();
}

uint8_t CopyPlanToLibrary(const PlanBody& plan)
{
    return WithLibraryLock(kNone, [&plan] { return copyPlanHeld(plan); });
}

// The working plan is copied out under its lock and stored under LIB's: LIB is taken alone.
uint8_t SaveActToLibrary()
{
    PlanBody plan;
    return snapshotFlight(FLIGHT_ACT, plan) ? CopyPlanToLibrary(plan) : kNone;
}

uint8_t SaveModToLibrary()
{
    PlanBody plan;
    return snapshotFlight(FLIGHT_MOD, plan) ? CopyPlanToLibrary(plan) : kNone;
}

uint8_t CopyLibraryFp(uint8_t flight)
{
    if (!IsLibraryFlight(flight)) return kNone;
    return WithLibraryLock(kNone, [flight] {
        // AllocLibrarySlotHeld clears the new slot before the copy: take the source out first.
        PlanBody source;
        std::memcpy(&source, &LibraryPlan(static_cast<uint8_t>(flight - FLIGHT_LIB)).body, sizeof source);
        return copyPlanHeld(source);
    });
}

uint8_t ActivateLibraryFp(uint8_t flight, uint8_t* activeLeg)
{
    if (activeLeg) *activeLeg = kNone;
    // The library plan is copied out under LIB, which is released before ACT and MOD are taken.
    PlanBody plan;
    if (!snapshotLibrary(flight, plan)) return kNone;
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return kNone;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return kNone;
    CancelPtk(a);
    std::memcpy(a->planRecord, &plan, sizeof(PlanBody));
    PlanRunState& run = *a->runState;
    run.directInPlan = 0;
    run.reserved5556 = 0;
    run.storedApproach[0] = 0;
    run.activeLeg = kNone;
    m->planRecord->legs[SLOT_ORIGIN].format = FMT_EMPTY;
    m->planRecord->legs[SLOT_DEST].format = FMT_EMPTY;
    ReleaseFlight(m);
    const uint8_t loaded = LoadFlight(a, 0);
    if (loaded != 1) CheckBaroReminder(a);
    if (activeLeg && loaded != 1) *activeLeg = a->runState->activeLeg;
    ReleaseFlight(a);
    // A library slot is checked when it is read, so this only happens to a slot damaged in
    // memory: the active plan is then cleared rather than flown with broken lists.
    if (loaded == 1) {
        ClearActiveFp();
        return 0;
    }
    SendActivePlanChanged(1);
    return 0;
}

int32_t IsDuplicateLibraryFp(uint8_t flight)
{
    if (!IsLibraryFlight(flight)) return 0;
    return WithLibraryLock(int32_t{0}, [flight]() -> int32_t {
        const uint8_t a = static_cast<uint8_t>(flight - FLIGHT_LIB);
        const PlanBody& pa = LibraryPlan(a).body;
        char ca[18];
        comment(a, ca);
        for (uint8_t i = 0; i < kLibrarySlots; ++i) {
            if (i == a || !slotInUse(i)) continue;
            const PlanBody& pi = LibraryPlan(i).body;
            if (compareLegIdents(pa.legs[SLOT_ORIGIN], pi.legs[SLOT_ORIGIN]) != 0) continue;
            if (compareLegIdents(pa.legs[SLOT_DEST], pi.legs[SLOT_DEST]) != 0) continue;
            char ci[18];
            comment(i, ci);
            if (ca[0] != 0 && std::strcmp(ca, ci) != 0) continue;
            return 1;
        }
        return 0;
    });
}

int32_t CompareLibraryFps(uint8_t a, uint8_t b)
{
    const int32_t bySlot = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (a >= kLibrarySlots || b >= kLibrarySlots) return bySlot;
    return WithLibraryLock(bySlot, [a, b] { return compareHeld(a, b); });
}

uint8_t GetFpCatalog(CatalogEntry* rows, uint8_t* count, uint8_t flight, int32_t capacity)
{
    const int32_t cap = std::clamp<int32_t>(capacity, 0, kCatalogRows);
    int32_t n = 0;
    auto add = [&](uint8_t id, int32_t kind, const char* title) -> CatalogEntry* {
        if (n >= cap) return nullptr;
        CatalogEntry& r = rows[n++];
        std::memset(&r, 0, sizeof r);
        r.flight = id;
        r.kind = kind;
        copyBoundedText(r.title, sizeof r.title, title);
        return &r;
    };

    *count = 0;
    // Each lock alone: ACT, then MOD, then LIB for the library's rows.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    const bool activeEmpty = a->planRecord->legs[SLOT_ORIGIN].format == FMT_EMPTY;
    ReleaseFlight(a);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (!m) return 0;
    const bool modified = m->planRecord->legs[SLOT_ORIGIN].format != FMT_EMPTY;
    ReleaseFlight(m);
    if (!FpLibraryLock()) return 0;

    if (CatalogEntry* r = add(FLIGHT_ACT, CATALOG_ACTIVE, "Active")) r->empty = activeEmpty ? 1 : 0;
    if (modified) add(FLIGHT_MOD, CATALOG_MODIFIED, "Modified");
    uint8_t used[kLibrarySlots];
    int32_t usedCount = 0;
    for (uint8_t s = 0; s < kLibrarySlots; ++s)
        if (slotInUse(s)) used[usedCount++] = s;
    std::sort(used, used + usedCount, [](uint8_t x, uint8_t y) { return compareHeld(x, y) < 0; });
    for (int32_t i = 0; i < usedCount; ++i) {
        char title[42];
        routeTitleHeld(used[i], title, sizeof title);
        CatalogEntry* r = add(static_cast<uint8_t>(used[i] + FLIGHT_LIB), CATALOG_LIBRARY, title);
        if (!r) break;
        char c[18];
        comment(used[i], c);
        copyBoundedText(r->comment, sizeof r->comment, c);
    }
    FpLibraryUnlock();

    *count = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i)
        if (rows[i].flight == flight) return static_cast<uint8_t>(i);
    return 0;
}

int32_t IsNearLibraryOrigin(uint8_t slot)
{
    if (slot >= kLibrarySlots || !FpLibraryLock()) return 0;
    const PlanLeg origin = LibraryPlan(slot).body.legs[SLOT_ORIGIN];
    FpLibraryUnlock();
    PathPosition position{};
    FpReadPosition(position);
    if (position.valid == 0) return 0;
    float distance = 0;
    float bearing = 0;
    GeoDistBearing(position.latitude, position.longitude, origin.lat, origin.lon, distance, bearing);
    return distance < kNearOriginNm ? 1 : 0;
}

uint8_t AdvanceNavRevision()
{
    uint8_t current = NavRevisionCounter.load();
    uint8_t next = 0;
    do {
        next = static_cast<uint8_t>(current + 1);
        while (std::find(std::begin(kSkippedRevisions), std::end(kSkippedRevisions), next) != std::end(kSkippedRevisions))
            next = static_cast<uint8_t>(next + 1);
    } while (!NavRevisionCounter.compare_exchange_weak(current, next));
    return next;
}
