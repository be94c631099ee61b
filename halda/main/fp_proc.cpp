// Procedures in plans (see fp_proc.h): the loaders that build a departure, arrival or approach in
// the scratch flight SCR, the inserts that copy it into a plan, the copy of a stored range back
// under a reloaded container, and the stored approach selection. State: the backup of the edited
// flight's navigation buffer and change marks around an insert (under the module lock).
#include "fp_proc.h"

#include <cstdlib>
#include <cstring>

#include "c_declar.h"
#include "le_bytes.h"

namespace {

constexpr uint16_t kFlags2Map = 1u << 2;
constexpr uint16_t kFlags2Iaf = 1u << 3;
constexpr uint16_t kFlags2Faf = 1u << 4;
constexpr uint16_t kFlags2TrueNorth = 1u << 14;
constexpr uint16_t kFlags2HoldFix = 1u << 1;
constexpr uint32_t kApproachMarks = 0x478;
constexpr int32_t kVectorsLegDistance = 3000;   // hundredths of a nm
constexpr int32_t kRunwayAlignedTenths = 30;    // 3.0 degrees
constexpr uint8_t kApproachSelectionKind = 8;
const char kVectors[] = "Vectors";

bool valid(uint8_t v) { return v < kPlanLegs; }

FlightRecord* scratch() { return &FlightRecordOf(FLIGHT_SCR); }

// The edited flight's navigation buffer and change marks as they were before an insert's
// deletions (the plan itself is in the flight's backup); restored with it.
NavBuffer g_backupNav;
int32_t g_backupMarks[kPlanLegs];

void backup(FlightRecord* f)
{
    BackupPlan(f);
    std::memcpy(&g_backupNav, &CurrentNav(f), sizeof g_backupNav);
    std::memcpy(g_backupMarks, ModChangedMarks, sizeof g_backupMarks);
}

void restore(FlightRecord* f)
{
    RestorePlan(f);
    std::memcpy(&CurrentNav(f), &g_backupNav, sizeof g_backupNav);
    if (f->id == FLIGHT_MOD) std::memcpy(ModChangedMarks, g_backupMarks, sizeof g_backupMarks);
}

// A text field of a ProcData into a fixed field of a plan leg: at most `size` characters, NUL
// padded (never read beyond the source field).
void putName(PlanLeg& leg, size_t offset, size_t size, const char* text, size_t textSize)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&leg) + offset;
    std::memset(bytes, 0, size);
    const size_t n = strnlen(text, textSize < size ? textSize : size);
    std::memcpy(bytes, text, n);
}

// A fixed field of a plan leg into a ProcData text field (NUL terminated).
void getName(char* out, size_t outSize, const PlanLeg& leg, size_t offset, size_t size)
{
    std::memset(out, 0, outSize);
    const char* bytes = reinterpret_cast<const char*>(&leg) + offset;
    const size_t n = strnlen(bytes, size < outSize - 1 ? size : outSize - 1);
    std::memcpy(out, bytes, n);
}

uint8_t legPart(const PlanLeg& leg) { return planLegByte(leg, kLegProcPart); }
uint16_t legSequence(const PlanLeg& leg) { return static_cast<uint16_t>(planLegS16(leg, kLegProcSequence)); }

bool isProcedureContainer(uint8_t format) { return format == FMT_DPART || format == FMT_ARIVL || format == FMT_APRCH; }

uint8_t firstChild(const PlanBody& p, uint8_t c)
{
    const uint8_t v = planLegByte(p.legs[c], kLegFirstChild);
    return valid(v) ? v : kNone;
}

uint8_t countChildren(const PlanBody& p, uint8_t c)
{
    uint8_t n = 0;
    for (uint8_t s = firstChild(p, c); valid(s) && n < kFreeLegSlots; s = p.next[s]) ++n;
    return n;
}

void setPhase(FlightRecord* f, uint8_t slot, int32_t phase) { NavLegOf(f, slot).phase = phase; }

uint16_t flags2(FlightRecord* f, uint8_t slot) { return NavLegOf(f, slot).builtFlags2; }

void clearFlags2(FlightRecord* f, uint8_t slot, uint16_t bits)
{
    NavLeg& L = NavLegOf(f, slot);
    L.builtFlags2 = static_cast<uint16_t>(L.builtFlags2 & ~bits);
    L.flags2 = static_cast<uint16_t>(L.flags2 & ~bits);
}

// Links a top-level `slot` after x (after x's container when x is a child).
void linkTopAfter(PlanBody& p, uint8_t x, uint8_t slot)
{
    if (valid(p.parent[x])) x = p.parent[x];
    const uint8_t n = p.next[x];
    p.next[slot] = n;
    p.prev[slot] = x;
    p.parent[slot] = kNone;
    if (valid(n)) p.prev[n] = slot;
    p.next[x] = slot;
}

// Frees a child and everything after it in its container (the container's last child becomes the
// one before it).
void cutFrom(FlightRecord* f, uint8_t container, uint8_t from)
{
    PlanBody& p = *f->planRecord;
    const uint8_t before = p.prev[from];
    for (uint8_t s = from, g = 0; valid(s) && g < kFreeLegSlots; ++g) {
        const uint8_t n = p.next[s];
        FreeLeg(f, s);
        s = n;
    }
    if (valid(before)) p.next[before] = kNone;
    setPlanLegByte(p.legs[container], kLegLastChild, valid(before) ? before : kNone);
    if (!valid(before)) setPlanLegByte(p.legs[container], kLegFirstChild, kNone);
}

// Frees the children of a container before `from`; `from` becomes the first child.
void cutBefore(FlightRecord* f, uint8_t container, uint8_t from)
{
    PlanBody& p = *f->planRecord;
    for (uint8_t s = firstChild(p, container), g = 0; valid(s) && s != from && g < kFreeLegSlots; ++g) {
        const uint8_t n = p.next[s];
        FreeLeg(f, s);
        s = n;
    }
    p.prev[from] = kNone;
    setPlanLegByte(p.legs[container], kLegFirstChild, from);
}

void reportTooLong(int32_t legs)
{
    G2_REPORT(REPORT_WARNING, "F000", "Procedure failed to load due to length, %d", static_cast<int>(legs));
}

// The common start of the three loaders: the chains in loading order under SCR's slot 0, then
// the container leg of the kind. False when a chain is refused or the plan legs run out (SCR is
// then empty).
bool loadChains(const ProcData& d, uint8_t format, const uint32_t (&chains)[3], const uint8_t (&parts)[3])
{
    FlightRecord* s = scratch();
    ClearScratchFp();
    NavPlanImage& image = CurrentNav(s).image;
    image.header.legCount = kFirstFreeLeg;
    uint8_t navIndex = kFirstFreeLeg;
    uint8_t planIndex = kFirstFreeLeg;
    for (int32_t i = 0; i < 3; ++i) {
        if (chains[i] == 0) continue;
        const int32_t got = GetProcLegs(d.airportKey, chains[i], 1, &image);
        if (got == kProcLegsRefused || !AppendProcLegs(s, &navIndex, &planIndex, SLOT_ORIGIN, parts[i])) {
            reportTooLong(image.header.legCount - kFirstFreeLeg + (got > 0 ? got : 0));
            ClearScratchFp();
            return false;
        }
    }
    PlanBody& p = *s->planRecord;
    const uint8_t last = static_cast<uint8_t>(planIndex - 1);
    p.next[SLOT_ORIGIN] = kNone;
    p.prev[SLOT_DEST] = kNone;
    PlanLeg& c = p.legs[SLOT_ORIGIN];
    c = PlanLeg{};
    c.format = format;
    if (format == FMT_APRCH) {
        // The approach code is four binary bytes, its NUL and the byte after it.
        std::memcpy(reinterpret_cast<uint8_t*>(&c) + kLegContainerIdent, d.identifier, 6);
        putName(c, kLegContainerName1, 5, d.transition, sizeof d.transition);
        setPlanLegByte(c, kLegApproachOption, d.approachOption);
    } else {
        putName(c, kLegContainerIdent, 6, d.identifier, sizeof d.identifier);
        const bool departure = format == FMT_DPART;
        putName(c, kLegContainerName1, 5, departure ? d.runway : d.transition, kProcTextSize);
        putName(c, kLegContainerName2, 5, departure ? d.transition : d.runway, kProcTextSize);
    }
    const bool any = planIndex > kFirstFreeLeg;
    setPlanLegByte(c, kLegFirstChild, any ? kFirstFreeLeg : kNone);
    setPlanLegByte(c, kLegLastChild, any ? last : kNone);
    if (any) {
        p.prev[kFirstFreeLeg] = kNone;
        p.next[last] = kNone;
    }
    return true;
}

void copyOut(NavPlanImage* out)
{
    if (out) std::memcpy(out, &CurrentNav(scratch()).image, sizeof *out);
}

// Course difference in tenths of a degree wrapped into -1800..1800.
int32_t wrapTenths(int32_t d)
{
    d %= 3600;
    if (d > 1800) d -= 3600;
    if (d < -1800) d += 3600;
    return d;
}

// Legs flown along the runway before the departure turns keep phase 0; the rest are departure.
void markRunwayAligned(FlightRecord* s, bool haveCourse, int16_t runwayCourse)
{
    const PlanBody& p = *s->planRecord;
    uint8_t c = firstChild(p, SLOT_ORIGIN);
    for (int32_t g = 0; valid(c) && haveCourse && g < kFreeLegSlots; ++g) {
        NavLeg& L = NavLegOf(s, c);
        if (L.type == LEG_IF) {
            c = p.next[c];
            continue;
        }
        int32_t course = L.course & 0x7FFF;
        if ((L.course & 0x8000) == 0) course -= L.magVar;
        if (std::abs(wrapTenths(course - 10 * runwayCourse)) > kRunwayAlignedTenths) break;
        L.phase = PHASE_NPD;
        c = p.next[c];
        if (NavLegEndsAtFix(L.type)) break;
    }
    for (int32_t g = 0; valid(c) && g < kFreeLegSlots; ++g, c = p.next[c]) setPhase(s, c, PHASE_DP);
}

// The approach phases from the marks of its legs (initial, final and missed approach fixes).
void markApproachPhases(FlightRecord* s, const ProcData& d)
{
    PlanBody& p = *s->planRecord;
    const uint8_t first = firstChild(p, SLOT_ORIGIN);
    // Only the first initial approach fix keeps its mark.
    bool seen = false;
    for (uint8_t c = first, g = 0; valid(c) && g < kFreeLegSlots; c = p.next[c], ++g) {
        if (seen) clearFlags2(s, c, kFlags2Iaf);
        else if (flags2(s, c) & kFlags2Iaf) seen = true;
    }
    uint8_t c = planLegByte(p.legs[SLOT_ORIGIN], kLegLastChild);
    for (int32_t g = 0; valid(c) && !(flags2(s, c) & kFlags2Map) && g < kFreeLegSlots; ++g, c = p.prev[c])
        setPhase(s, c, PHASE_MSA);
    for (int32_t g = 0; valid(c) && !(flags2(s, c) & kFlags2Faf) && g < kFreeLegSlots; ++g, c = p.prev[c])
        setPhase(s, c, PHASE_FNL);
    const uint8_t faf = c;   // 255 when the approach has no final approach fix
    if (std::strncmp(d.transition, kVectors, 4) == 0) {
        if (!valid(faf)) {
            G2_REPORT(REPORT_WARNING, "F000", "Error loading vector transition, no FAF found%d", 0);
            return;
        }
        // Vectors to final: the approach starts at the final approach fix, reached on its course.
        cutBefore(s, SLOT_ORIGIN, faf);
        setPlanLegByte(p.legs[faf], kLegProcPart, kProcPartFirst);
        setPlanLegS16(p.legs[faf], kLegProcSequence, 0);
        NavLeg& L = NavLegOf(s, faf);
        std::memset(L.from, 0, sizeof L.from);
        L.type = LEG_CF;
        L.legDistance = kVectorsLegDistance;
        L.built = 1;
        L.phase = PHASE_VTF;
        BuildNavLeg(s, SLOT_ORIGIN, 0);
        BuildNavFp(s);
        return;
    }
    c = faf;
    for (int32_t g = 0; valid(c) && !(flags2(s, c) & kFlags2Iaf) && g < kFreeLegSlots; ++g, c = p.prev[c])
        setPhase(s, c, PHASE_IMA);
    if (valid(c)) {
        setPhase(s, c, PHASE_INA);
        c = p.prev[c];
    }
    for (int32_t g = 0; valid(c) && g < kFreeLegSlots; ++g, c = p.prev[c]) setPhase(s, c, PHASE_APR);
}

// Takes the module lock for a reload under a flight's lock: the caller normally holds it already
// (GetFlight of a library plan, FpInit); otherwise it is taken when free, and only waited for as
// a last resort (reported: the caller took its flight first). False when a stop ended that wait.
bool moduleLockForReload()
{
    if (FpModuleTryLock()) return true;
    G2_REPORT(REPORT_WARNING, "F000", "LoadFlight: procedure reload waits for the module lock%d\r\n", 0);
    return FpModuleLock();
}

}  // namespace

// ---- the scratch flight -------------------------------------------------------------------------

void ClearScratchFp()
{
    FlightRecord* s = scratch();
    PlanBody& p = *s->planRecord;
    s->freeCount = 0;
    // Freed from the top down, so that the stack hands out slot 7 first and then upwards.
    for (int32_t i = kPlanLegs - 1; i >= 0; --i) FreeLeg(s, static_cast<uint8_t>(i));
    NavBuffer& b = CurrentNav(s);
    for (int32_t i = 0; i < kPlanLegs; ++i) b.uiToNav[i] = static_cast<uint8_t>(i);
    b.image.header.legCount = 0;
    p.next[SLOT_ORIGIN] = SLOT_DEST;
    p.prev[SLOT_DEST] = SLOT_ORIGIN;
    p.prev[SLOT_ORIGIN] = kNone;
    p.next[SLOT_DEST] = kNone;
}

bool AppendProcLegs(FlightRecord* f, uint8_t* navIndex, uint8_t* planIndex, uint8_t parent, uint8_t part)
{
    PlanBody& p = *f->planRecord;
    NavBuffer& b = CurrentNav(f);
    const int32_t count = b.image.header.legCount;
    uint16_t sequence = 0;
    for (int32_t i = *navIndex; i < count && i < kNavPlanLegs; ++i) {
        // The children take consecutive slots (the cleared scratch flight hands them out so).
        const uint8_t leg = PopFreeLeg(f);
        if (leg == kNone) return false;
        if (leg != *planIndex) {
            FreeLeg(f, leg);
            return false;
        }
        const uint8_t before = *planIndex > kFirstFreeLeg ? static_cast<uint8_t>(*planIndex - 1) : kNone;
        p.legs[leg] = PlanLeg{};
        p.legs[leg].format = FMT_PRLEG;
        setPlanLegByte(p.legs[leg], kLegProcPart, part);
        setPlanLegS16(p.legs[leg], kLegProcSequence, static_cast<int16_t>(sequence++));
        p.parent[leg] = parent;
        p.prev[leg] = before;
        p.next[leg] = kNone;
        if (valid(before)) p.next[before] = leg;
        b.uiToNav[leg] = static_cast<uint8_t>(i);
        *planIndex = static_cast<uint8_t>(leg + 1);
        *navIndex = static_cast<uint8_t>(i + 1);
    }
    return true;
}

void FixupProcLegs(FlightRecord* f)
{
    PlanBody& p = *f->planRecord;
    uint8_t prev = firstChild(p, SLOT_ORIGIN);
    uint8_t cur = valid(prev) ? p.next[prev] : kNone;
    for (int32_t g = 0; valid(prev) && valid(cur) && g < kFreeLegSlots; ++g) {
        NavLeg& P = NavLegOf(f, prev);
        const NavLeg& C = NavLegOf(f, cur);
        if (C.type == LEG_IF && (P.type == LEG_PI || (NavLegEndsAtFix(P.type) && LegsJoin(f, prev, cur)))) {
            // The repeated fix goes; its marks stay with the leg that reaches it.
            P.builtFlags |= C.builtFlags & kApproachMarks;
            const uint8_t after = p.next[cur];
            p.next[prev] = after;
            if (valid(after)) p.prev[after] = prev;
            else setPlanLegByte(p.legs[SLOT_ORIGIN], kLegLastChild, prev);
            FreeLeg(f, cur);
            cur = after;
            continue;
        }
        if (C.type == LEG_PI || C.type == LEG_HA || C.type == LEG_HF || C.type == LEG_HM) {
            P.builtFlags2 |= static_cast<uint16_t>(C.builtFlags2 & (kFlags2HoldFix | kFlags2Iaf));
        }
        prev = cur;
        cur = p.next[cur];
    }
}

namespace {

// The container of a departure stands for the runway threshold: an initial fix on the runway's
// course (the airport itself when there is no such runway, "ALL"). False without the runway.
bool departureThreshold(FlightRecord* s, const ProcData& d, int16_t& course)
{
    NavLeg& c = NavLegOf(s, SLOT_ORIGIN);
    std::memset(&c, 0, sizeof c);
    WaypointRef threshold{};
    const size_t n = strnlen(d.runway, sizeof threshold.ident - 1);
    std::memcpy(threshold.ident, d.runway, n);
    course = 0;
    Semicircle lat = 0;
    Semicircle lon = 0;
    const bool haveRunway = GetRunwayLatLon(d.airportKey, d.runway, &lat, &lon, &course) != 0;
    if (!haveRunway && d.airportKey != 0) {
        DbKey k = d.airportKey;
        DbRecordPosition(&k, &lat, &lon);
    }
    threshold.lat = lat;
    threshold.lon = lon;
    std::memcpy(c.to, &threshold, sizeof threshold);
    if (haveRunway) {
        c.course = static_cast<uint16_t>(ClampToWord(((course % 360) + 360) % 360 * 10.0) | 0x8000);
        c.builtFlags2 |= kFlags2TrueNorth;
    }
    c.type = LEG_IF;
    c.phase = PHASE_ENR;
    c.built = 1;
    c.changeStamp = 0;
    return haveRunway;
}

// The loaders' common body: the chains of the kind in their loading order, the container's
// navigation leg, the merged fixes, the navigation legs and the phases of the kind.
int32_t loadProcedure(NavPlanImage* out, const ProcData& d, uint8_t format)
{
    if (!FpModuleLock()) return 0;
    FlightRecord* s = scratch();
    bool loaded = false;
    if (format == FMT_DPART)
        loaded = loadChains(d, format, {d.recordA, d.recordB, d.transitionRecord}, {kProcPartFirst, kProcPartCommon, kProcPartThird});
    else if (format == FMT_ARIVL)
        loaded = loadChains(d, format, {d.transitionRecord, d.recordB, d.recordA}, {kProcPartFirst, kProcPartCommon, kProcPartThird});
    else
        loaded = loadChains(d, format, {d.transitionRecord, d.recordA, 0}, {kProcPartFirst, kProcPartThird, kProcPartThird});
    if (loaded) {
        int16_t runwayCourse = 0;
        const bool haveRunway = format == FMT_DPART && departureThreshold(s, d, runwayCourse);
        if (format != FMT_DPART) BuildNavLeg(s, SLOT_ORIGIN, 0);
        FixupProcLegs(s);
        BuildNavFp(s);
        if (format == FMT_DPART) {
            markRunwayAligned(s, haveRunway, runwayCourse);
        } else if (format == FMT_ARIVL) {
            const PlanBody& p = *s->planRecord;
            for (uint8_t c = firstChild(p, SLOT_ORIGIN), g = 0; valid(c) && g < kFreeLegSlots; c = p.next[c], ++g)
                setPhase(s, c, PHASE_ARV);
        } else {
            markApproachPhases(s, d);
        }
        copyOut(out);
    }
    FpModuleUnlock();
    return loaded ? 1 : 0;
}

}  // namespace

int32_t LoadDepartureProc(NavPlanImage* out, const ProcData& d) { return loadProcedure(out, d, FMT_DPART); }
int32_t LoadArrivalProc(NavPlanImage* out, const ProcData& d) { return loadProcedure(out, d, FMT_ARIVL); }
int32_t LoadApproachProc(NavPlanImage* out, const ProcData& d) { return loadProcedure(out, d, FMT_APRCH); }

uint8_t CopyProcLegs(FlightRecord* t, uint8_t slot, uint8_t startPart, uint16_t startSequence, uint8_t endPart,
                     uint16_t endSequence, ProcReloadMarks* marks)
{
    ProcLegMark* const each[] = {marks ? &marks->active : nullptr, marks ? &marks->direct : nullptr,
                                 marks ? &marks->held : nullptr};
    for (ProcLegMark* m : each)
        if (m) m->found = kNone;
    if (!valid(slot)) return 0;
    FlightRecord* s = scratch();
    const PlanBody& sp = *s->planRecord;
    PlanBody& tp = *t->planRecord;
    const uint8_t format = sp.legs[SLOT_ORIGIN].format;
    auto matches = [&](const ProcLegMark* m, const PlanLeg& leg) {
        return m && m->containerSlot != kNone && m->containerFormat == format && legPart(m->leg) == legPart(leg) &&
               legSequence(m->leg) == legSequence(leg);
    };
    // The range: the start leg, then every leg up to the end leg.
    uint8_t start = kNone;
    uint8_t count = 0;
    bool ended = false;
    for (uint8_t c = firstChild(sp, SLOT_ORIGIN), g = 0; valid(c) && g < kFreeLegSlots; c = sp.next[c], ++g) {
        const PlanLeg& leg = sp.legs[c];
        if (!valid(start)) {
            if (legPart(leg) != startPart || legSequence(leg) != startSequence) continue;
            start = c;
        }
        ++count;
        if (legPart(leg) == endPart && legSequence(leg) == endSequence) {
            ended = true;
            break;
        }
    }
    if (!valid(start) || !ended) return 0;
    if (t->freeCount < count) {
        reportTooLong(count);
        return 0;
    }
    uint8_t before = kNone;
    uint8_t c = start;
    for (uint8_t i = 0; i < count && valid(c); ++i, c = sp.next[c]) {
        const uint8_t b = PopFreeLeg(t);
        if (b == kNone) break;   // counted above: never short
        tp.legs[b] = sp.legs[c];
        tp.parent[b] = slot;
        tp.prev[b] = before;
        tp.next[b] = kNone;
        if (valid(before)) tp.next[before] = b;
        else setPlanLegByte(tp.legs[slot], kLegFirstChild, b);
        NavLeg& L = NavLegOf(t, b);
        std::memcpy(&L, &NavLegOf(s, c), sizeof L);
        L.built = 1;
        L.changeStamp = 0;
        for (ProcLegMark* m : each)
            if (matches(m, sp.legs[c])) m->found = b;
        before = b;
    }
    setPlanLegByte(tp.legs[slot], kLegLastChild, before);
    std::memcpy(&NavLegOf(t, slot), &NavLegOf(s, SLOT_ORIGIN), sizeof(NavLeg));
    return count;
}

void StoreApproachSelection(uint8_t flight, const ProcData* d)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return;
    if (f->runState) {
        uint8_t* stored = f->runState->storedApproach;
        std::memset(stored, 0, sizeof f->runState->storedApproach);
        if (d) {
            stored[0] = kApproachSelectionKind;
            std::memcpy(stored + 1, d->identifier, 6);   // the code's four bytes, NUL, one more
            const size_t n = strnlen(d->transition, 5);
            std::memcpy(stored + 7, d->transition, n);
            stored[12] = d->approachOption;
        }
    }
    ReleaseFlight(f);
}

// ---- inserts ------------------------------------------------------------------------------------

namespace {

// Deletes legs from `from` up to (not including) the first leg of format `stopFormat` or the
// destination.
void deleteForward(FlightRecord* f, uint8_t from, uint8_t stopFormat)
{
    PlanBody& p = *f->planRecord;
    for (int32_t g = 0; valid(from) && from != SLOT_DEST && p.legs[from].format != stopFormat && g < 2 * kPlanLegs; ++g)
        from = DeleteLeg(f, from);
}

// The flight of an insert, with the module lock taken first (nullptr: no such flight, or a stop
// ended a wait; nothing is held then).
FlightRecord* insertFlight(uint8_t flight, const char* ptkText)
{
    if (!FpModuleLock()) return nullptr;
    FlightRecord* f = GetFlight(flight);
    if (!f) {
        FpModuleUnlock();
        return nullptr;
    }
    if (f->id == FLIGHT_ACT && PtkActive()) G2_REPORT(REPORT_WARNING, "F000", "%s", ptkText);
    return f;
}

void insertDone(FlightRecord* f)
{
    ReleaseFlight(f);
    FpModuleUnlock();
}

}  // namespace

uint8_t InsertDeparture(uint8_t flight)
{
    FlightRecord* f = insertFlight(flight, "InsertDeparture() called for active in PTK mode");
    if (!f) return kNone;
    FlightRecord* s = scratch();
    PlanBody& p = *f->planRecord;
    PlanBody& sp = *s->planRecord;
    // The first leg the departure leads to: cut the departure at its last leg that reaches it.
    uint8_t e = p.legs[SLOT_DEPARTURE].format == FMT_DPART ? p.next[SLOT_DEPARTURE] : p.next[SLOT_ORIGIN];
    if (valid(e) && p.legs[e].format == FMT_DISCO) e = p.next[e];
    if (valid(e)) {
        const uint8_t index = CurrentNav(f).uiToNav[e];
        if (index < CurrentNav(f).image.header.legCount && index < kNavPlanLegs) {
            const WaypointRef fix = NavFix(CurrentNav(f).image.legs[index].to);
            uint8_t c = planLegByte(sp.legs[SLOT_ORIGIN], kLegLastChild);
            for (int32_t g = 0; valid(c) && g < kFreeLegSlots; ++g, c = sp.prev[c]) {
                if (!LegEndsAtWaypoint(s, c, fix, 1)) continue;
                if (valid(sp.next[c])) cutFrom(s, SLOT_ORIGIN, sp.next[c]);
                break;
            }
        }
    }
    const uint8_t n = countChildren(sp, SLOT_ORIGIN);
    uint8_t result = kNone;
    backup(f);
    // A departure already loaded goes with every leg between the origin and it.
    for (int32_t round = 0; round < 4 && p.legs[SLOT_DEPARTURE].format == FMT_DPART; ++round) {
        deleteForward(f, p.next[SLOT_ORIGIN], FMT_DPART);
        if (p.prev[SLOT_DEPARTURE] == SLOT_ORIGIN) DeleteLeg(f, SLOT_DEPARTURE);
        else break;
    }
    // A departure belongs to the origin (a reload finds it again at the origin's airport).
    if (n == 0 || sp.legs[SLOT_ORIGIN].format != FMT_DPART || p.legs[SLOT_ORIGIN].format == FMT_EMPTY ||
        p.legs[SLOT_DEPARTURE].format != FMT_EMPTY || f->freeCount < n + 1) {
        restore(f);
    } else {
        linkTopAfter(p, SLOT_ORIGIN, SLOT_DEPARTURE);
        CopyContainerLegs(f, SLOT_DEPARTURE, s, SLOT_ORIGIN);
        InsertDisco(f, SLOT_DEPARTURE);
        FinishEdit(f);
        result = planLegByte(p.legs[SLOT_DEPARTURE], kLegLastChild);
    }
    insertDone(f);
    return result;
}

uint8_t InsertArrival(uint8_t flight)
{
    FlightRecord* f = insertFlight(flight, "InsertArrival() called for active in PTK mode.");
    if (!f) return kNone;
    FlightRecord* s = scratch();
    PlanBody& p = *f->planRecord;
    PlanBody& sp = *s->planRecord;
    // The leg the arrival follows.
    uint8_t b = p.prev[SLOT_DEST];
    if (p.legs[SLOT_ARRIVAL].format == FMT_ARIVL) b = p.prev[SLOT_ARRIVAL];
    else if (p.legs[SLOT_APPROACH].format == FMT_APRCH) b = p.prev[SLOT_APPROACH];
    if (valid(b) && p.legs[b].format == FMT_DISCO) b = p.prev[b];
    if (valid(b) && IsContainerFormat(p.legs[b].format)) b = planLegByte(p.legs[b], kLegLastChild);
    // Arrivals and approaches belong to the destination.
    if (!valid(b) || sp.legs[SLOT_ORIGIN].format != FMT_ARIVL || p.legs[SLOT_DEST].format == FMT_EMPTY) {
        insertDone(f);
        return kNone;
    }
    // An arrival that passes the fix the plan reaches starts there.
    const uint8_t index = CurrentNav(f).uiToNav[b];
    if (index < CurrentNav(f).image.header.legCount && index < kNavPlanLegs) {
        const NavLeg& B = CurrentNav(f).image.legs[index];
        if (NavLegEndsAtFix(B.type) || NavLegFixUse(B.type) == 1) {
            const WaypointRef fix = NavFix(B.to);
            for (uint8_t c = firstChild(sp, SLOT_ORIGIN), g = 0; valid(c) && g < kFreeLegSlots; c = sp.next[c], ++g) {
                if (!LegEndsAtWaypoint(s, c, fix, 0)) continue;
                if (!valid(sp.next[c])) {
                    // The arrival only reaches the plan with its last leg: nothing to insert.
                    insertDone(f);
                    return b;
                }
                if (c != firstChild(sp, SLOT_ORIGIN)) {
                    cutBefore(s, SLOT_ORIGIN, c);
                    BuildNavLeg(s, SLOT_ORIGIN, 0);
                }
                break;
            }
        }
    }
    const uint8_t n = countChildren(sp, SLOT_ORIGIN);
    uint8_t result = kNone;
    backup(f);
    if (p.legs[SLOT_ARRIVAL].format == FMT_ARIVL) deleteForward(f, SLOT_ARRIVAL, FMT_APRCH);
    if (n == 0 || p.legs[SLOT_ARRIVAL].format != FMT_EMPTY || f->freeCount < n + 2) {
        restore(f);
    } else {
        linkTopAfter(p, b, SLOT_ARRIVAL);
        CopyContainerLegs(f, SLOT_ARRIVAL, s, SLOT_ORIGIN);
        InsertDisco(f, b);
        InsertDisco(f, SLOT_ARRIVAL);
        FinishEdit(f);
        result = p.next[SLOT_ARRIVAL];
    }
    insertDone(f);
    return result;
}

uint8_t InsertApproach(uint8_t flight)
{
    FlightRecord* f = insertFlight(flight, "InsertApproach() called for active in PTK mode.");
    if (!f) return kNone;
    FlightRecord* s = scratch();
    PlanBody& p = *f->planRecord;
    const PlanBody& sp = *s->planRecord;
    const uint8_t n = countChildren(sp, SLOT_ORIGIN);
    uint8_t result = kNone;
    const uint8_t before = p.legs[SLOT_APPROACH].format == FMT_APRCH ? p.prev[SLOT_APPROACH] : p.prev[SLOT_DEST];
    backup(f);
    if (p.legs[SLOT_APPROACH].format == FMT_APRCH) deleteForward(f, SLOT_APPROACH, FMT_EMPTY);
    if (n == 0 || !valid(before) || sp.legs[SLOT_ORIGIN].format != FMT_APRCH || p.legs[SLOT_DEST].format == FMT_EMPTY ||
        p.legs[SLOT_APPROACH].format != FMT_EMPTY || f->freeCount < n + 1) {
        restore(f);
    } else {
        linkTopAfter(p, before, SLOT_APPROACH);
        CopyContainerLegs(f, SLOT_APPROACH, s, SLOT_ORIGIN);
        InsertDisco(f, before);
        FinishEdit(f);
        result = SLOT_APPROACH;
    }
    insertDone(f);
    return result;
}

// ---- reloading a plan ---------------------------------------------------------------------------

namespace {

// The child's container when it is a procedure's, else 255.
uint8_t procContainerOf(const PlanBody& p, uint8_t slot)
{
    if (!valid(slot)) return kNone;
    const uint8_t c = p.parent[slot];
    return valid(c) && isProcedureContainer(p.legs[c].format) ? c : kNone;
}

void remember(ProcLegMark& m, const PlanBody& p, uint8_t child, uint8_t container)
{
    m.containerSlot = container;
    m.containerFormat = p.legs[container].format;
    m.leg = p.legs[child];
}

}  // namespace

void RememberProcPositions(FlightRecord* f, ProcReloadMarks& marks)
{
    marks = ProcReloadMarks{};
    if (!f->runState) return;
    PlanBody& p = *f->planRecord;
    PlanRunState& run = *f->runState;
    // The leg the direct-to leads into, whether it is flown, held at or left behind: every one of
    // them names that leg again.
    const uint8_t target = p.next[SLOT_DIRECT];
    if (p.legs[SLOT_DIRECT].format != FMT_EMPTY && valid(procContainerOf(p, target))) {
        remember(marks.direct, p, target, procContainerOf(p, target));
        p.next[SLOT_DIRECT] = kNone;
    }
    if (valid(procContainerOf(p, run.activeLeg))) {
        remember(marks.active, p, run.activeLeg, procContainerOf(p, run.activeLeg));
        run.activeLeg = kNone;
    }
    const uint8_t held = p.prev[SLOT_HOLD];
    if (p.legs[SLOT_HOLD].format == FMT_HOLD && valid(procContainerOf(p, held))) {
        remember(marks.held, p, held, procContainerOf(p, held));
        p.prev[SLOT_HOLD] = kNone;
    }
}

int32_t ReloadProcContainer(FlightRecord* f, uint8_t slot, ProcReloadMarks& marks)
{
    if (!valid(slot)) return 0;
    PlanBody& p = *f->planRecord;
    const PlanLeg container = p.legs[slot];
    if (!isProcedureContainer(container.format)) return 0;
    // The selection the container names.
    ProcData sel{};
    sel.kind = container.format == FMT_DPART ? PROC_DEPARTURE : container.format == FMT_ARIVL ? PROC_ARRIVAL : PROC_APPROACH;
    const uint8_t airportSlot = sel.kind == PROC_DEPARTURE ? SLOT_ORIGIN : SLOT_DEST;
    sel.airportKey = NavFix(NavLegOf(f, airportSlot).to).key;
    if (sel.kind == PROC_APPROACH) {
        std::memcpy(sel.identifier, reinterpret_cast<const uint8_t*>(&container) + kLegContainerIdent, 4);
        getName(sel.transition, sizeof sel.transition, container, kLegContainerName1, 5);
        // A vectors transition is stored by its first five characters.
        if (std::strncmp(sel.transition, kVectors, 4) == 0) std::memcpy(sel.transition, kVectors, sizeof kVectors);
        sel.approachOption = planLegByte(container, kLegApproachOption);
    } else {
        getName(sel.identifier, sizeof sel.identifier, container, kLegContainerIdent, 6);
        const bool departure = sel.kind == PROC_DEPARTURE;
        getName(departure ? sel.runway : sel.transition, kProcTextSize, container, kLegContainerName1, 5);
        getName(departure ? sel.transition : sel.runway, kProcTextSize, container, kLegContainerName2, 5);
    }
    // The stored range: from the first child's part and sequence to the last child's.
    const uint8_t first = firstChild(p, slot);
    const uint8_t last = planLegByte(container, kLegLastChild);
    const bool ranged = valid(first) && valid(last) && p.legs[first].format == FMT_PRLEG && p.legs[last].format == FMT_PRLEG;
    const uint8_t startPart = ranged ? legPart(p.legs[first]) : 0;
    const uint16_t startSequence = ranged ? legSequence(p.legs[first]) : 0;
    const uint8_t endPart = ranged ? legPart(p.legs[last]) : 0;
    const uint16_t endSequence = ranged ? legSequence(p.legs[last]) : 0;
    for (uint8_t c = first, g = 0; valid(c) && g < kFreeLegSlots; ++g) {
        const uint8_t n = p.next[c];
        FreeLeg(f, c);
        c = n;
    }
    setPlanLegByte(p.legs[slot], kLegFirstChild, kNone);
    setPlanLegByte(p.legs[slot], kLegLastChild, kNone);
    if (!ranged || sel.airportKey == 0) return 0;

    // Without the module lock (a stop ended the wait) the container stays empty, as when its
    // procedure is gone.
    if (!moduleLockForReload()) return 0;
    ProcData found{};
    int32_t loaded = 0;
    if (FindSelectProc(sel, &found) != 0) {
        found.kind = sel.kind;
        if (sel.kind == PROC_DEPARTURE) loaded = LoadDepartureProc(nullptr, found);
        else if (sel.kind == PROC_ARRIVAL) loaded = LoadArrivalProc(nullptr, found);
        else loaded = LoadApproachProc(nullptr, found);
    }
    uint8_t copied = 0;
    if (loaded) copied = CopyProcLegs(f, slot, startPart, startSequence, endPart, endSequence, &marks);
    FpModuleUnlock();
    if (copied == 0) return 0;
    if (valid(marks.active.found)) {
        if (f->runState) f->runState->activeLeg = marks.active.found;
        marks.active.containerSlot = kNone;
    }
    if (valid(marks.direct.found)) {
        p.next[SLOT_DIRECT] = marks.direct.found;
        marks.direct.containerSlot = kNone;
    }
    if (valid(marks.held.found)) {
        p.prev[SLOT_HOLD] = marks.held.found;
        marks.held.containerSlot = kNone;
    }
    // An arrival or approach stands for its first child, which the stored range may have moved;
    // a departure keeps the runway threshold it was copied with.
    if (container.format != FMT_DPART) BuildNavLeg(f, slot, 0);
    return 1;
}

void ResolveProcPositions(FlightRecord* f, ProcReloadMarks& marks)
{
    PlanBody& p = *f->planRecord;
    if (marks.direct.containerSlot != kNone) {
        PlanRunState* run = f->runState;
        const bool heldAtDirect = p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT;
        const bool flown = run && (run->activeLeg == SLOT_DIRECT || (run->activeLeg == SLOT_HOLD && heldAtDirect));
        if (heldAtDirect) FreeLeg(f, SLOT_HOLD);
        FreeLeg(f, SLOT_DIRECT);
        if (flown) run->activeLeg = kNone;
    }
    if (marks.held.containerSlot != kNone && p.legs[SLOT_HOLD].format == FMT_HOLD) {
        FreeLeg(f, SLOT_HOLD);
        if (f->runState && f->runState->activeLeg == SLOT_HOLD) f->runState->activeLeg = kNone;
    }
    marks = ProcReloadMarks{};
}
