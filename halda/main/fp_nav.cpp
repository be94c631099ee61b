// Navigation legs of the flight-plan manager (see fp.h): one navigation leg per plan leg
// (BuildNavLeg) and the flight's whole sequence (BuildNavFp), built into the buffer that is not
// current and then made current. State: the manager's GPS and guidance copies, under "FpGPSLck"
// and "FpNavLck"; everything else belongs to the flight whose lock the caller holds.
#include <cmath>
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "cdts_ids.h"
#include "fp.h"
#include "fp_disp.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "magvar.h"
#include "navrecords.h"

namespace {

constexpr int32_t kCdtsDestination = 40;
GpsData g_gpsCopy;
NavInfoData g_navInfoCopy;
KernelSemaphore g_gpsLock;
KernelSemaphore g_navLock;
bool g_copiesReady = false;

// Rule tables, indexed by NavLegType 0..25.
//                                   AF CA CF DF FM HA HF HM IF PI RF TF VA VM ds CD CI CR FA FC FD VD VI VR bk Ob
constexpr uint8_t kActivatable[26] = {1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kEndsAtFix[26]   = {1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
constexpr uint8_t kNoFixEnd[26]    = {0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0};
constexpr uint8_t kSpecialJoin[26] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
constexpr uint8_t kFixToFix[26]    = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kFixUse[26]      = {1, 0, 0, 1, 2, 1, 1, 1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0};

bool inTable(const uint8_t (&table)[26], int32_t type) { return type >= 0 && type < 26 && table[type] != 0; }

constexpr uint32_t kApproachMarks = 0x478;
constexpr uint16_t kFlags2TrueNorth = 1u << 14;
constexpr uint16_t kFlags2Iaf = 1u << 3;
constexpr uint16_t kFlags2Faf = 1u << 4;
constexpr uint16_t kFlags2Map = 1u << 2;

void setFix(uint8_t (&field)[kWaypointRefSize], const WaypointRef& w) { std::memcpy(field, &w, sizeof w); }


uint8_t mapEntry(const NavBuffer& b, uint8_t slot) { return slot < kPlanLegs ? b.uiToNav[slot] : kNone; }

void magVarInto(NavLeg& L, const WaypointRef& fix)
{
    int16_t variation = 0;
    int32_t trueFlag = 0;
    LegMagVar(fix.lat, fix.lon, fix.key, -1, variation, trueFlag);
    L.magVar = variation;
    if (trueFlag) L.builtFlags2 |= kFlags2TrueNorth;
    else L.builtFlags2 &= static_cast<uint16_t>(~kFlags2TrueNorth);
}

std::atomic<bool> g_ptkActive{false};

}  // namespace

bool PtkActive() { return g_ptkActive.load(); }
void FpSetPtkActive(bool on) { g_ptkActive.store(on); }

bool NavLegActivatable(int32_t t) { return inTable(kActivatable, t); }
bool NavLegEndsAtFix(int32_t t) { return inTable(kEndsAtFix, t); }
bool NavLegPlain(int32_t t)
{
    return t >= 0 && t < 26 && t != LEG_HA && t != LEG_HF && t != LEG_HM && t != LEG_DSC && t != LEG_BK && t != LEG_OB;
}
bool NavLegNoFixEnd(int32_t t) { return inTable(kNoFixEnd, t); }
bool NavLegSpecialJoin(int32_t t) { return inTable(kSpecialJoin, t); }
bool NavLegFixToFix(int32_t t) { return inTable(kFixToFix, t); }
uint8_t NavLegFixUse(int32_t t) { return t >= 0 && t < 26 ? kFixUse[t] : 0; }
bool NavLegAltitudeEnd(int32_t t) { return t == LEG_CA || t == LEG_HA || t == LEG_VA; }
bool NavLegManualEnd(int32_t t) { return t == LEG_FM || t == LEG_VM; }
bool PhaseBeforeApproach(int32_t p) { return p == PHASE_NPD || p == PHASE_DP || p == PHASE_ENR || p == PHASE_ARV; }

NavBuffer& CurrentNav(FlightRecord* f) { return f->nav[f->curNav & 1]; }
NavBuffer& OtherNav(FlightRecord* f) { return f->nav[(f->curNav & 1) ^ 1]; }

NavLeg& NavLegOf(FlightRecord* f, uint8_t slot)
{
    NavBuffer& b = CurrentNav(f);
    uint8_t index = mapEntry(b, slot);
    if (index >= kNavPlanLegs) index = kNavPlanLegs - 1;
    return b.image.legs[index];
}

void FpReadPosition(PathPosition& position)
{
    position = PathPosition{};
    if (!g_copiesReady) return;
    const int32_t s = kernelObtainSemaphore(&g_gpsLock, OS_SUSPEND);
    G2_CHECK(s != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain GPS data semaphore\r\n");
    if (s != OS_SUCCESS) return;   // a stop ended the wait: no position
    GetCommonData(CDTS_GPS, kCdtsDestination);
    position.latitude = g_gpsCopy.latitude;
    position.longitude = g_gpsCopy.longitude;
    position.valid = g_gpsCopy.positionValid;
    position.groundSpeed = ClampToWord(static_cast<double>(g_gpsCopy.groundSpeedKt) * 10.0);
    position.trueTrack = g_gpsCopy.trueTrack;
    kernelReleaseSemaphore(&g_gpsLock);
}

void FpReadNavInfo(float& distance, int32_t& valid, uint8_t& revision)
{
    distance = 0;
    valid = 0;
    revision = 0;
    if (!g_copiesReady) return;
    const int32_t s = kernelObtainSemaphore(&g_navLock, OS_SUSPEND);
    G2_CHECK(s != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain nav data semaphore\r\n");
    if (s != OS_SUCCESS) return;   // a stop ended the wait: nothing valid
    GetCommonData(CDTS_NAV_INFO, kCdtsDestination);
    distance = g_navInfoCopy.distance;
    valid = g_navInfoCopy.distanceValid;
    revision = g_navInfoCopy.planRevision;
    kernelReleaseSemaphore(&g_navLock);
}

void FpNavInitCopies()
{
    {
        const int32_t g = kernelCreateSemaphore(&g_gpsLock, "FpGPSLck", 1, OS_PRIORITY);
        G2_CHECK(g != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain GPS data semaphore\r\n");
        const int32_t n = kernelCreateSemaphore(&g_navLock, "FpNavLck", 1, OS_PRIORITY);
        G2_CHECK(n != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain nav data semaphore\r\n");
        g_copiesReady = true;
    }
    // A power-on starts without the last session's fix and guidance: until the first fetch the
    // copies say "no position" and "nothing valid".
    g_gpsCopy = GpsData{};
    g_navInfoCopy = NavInfoData{};
    SubscribeCommonData(CDTS_GPS, kCdtsDestination, &g_gpsCopy);
    SubscribeCommonData(CDTS_NAV_INFO, kCdtsDestination, &g_navInfoCopy);
}

void LegMagVar(Semicircle lat, Semicircle lon, uint32_t key, int16_t course, int16_t& out, int32_t& trueFlag)
{
    int32_t status = 0;
    int16_t value = 0;
    if (course == -1) {
        status = MagVarGet(lat, lon, key ? &key : nullptr, 1, value);
    } else {
        status = TrueToMag(lat, lon, key ? &key : nullptr, static_cast<int16_t>((course + 5) / 10), value);
    }
    out = ClampToShort(static_cast<double>(value) * 10.0);
    trueFlag = (static_cast<uint32_t>(status) & 0x80000000u) ? 1 : 0;
}

int32_t ApproachNavType(const uint8_t code[4])
{
    const uint8_t type = code[0];
    if ((code[3] & 0x20) != 0 || type == 1) return 1;
    if (type == 9) return 4;
    if (type == 7 || type == 8) return 5;
    if (type == 4) return 6;
    return 7;
}

int32_t BuildNavLeg(FlightRecord* f, uint8_t slot, uint32_t key)
{
    if (slot >= kPlanLegs) return 0;
    PlanBody& p = *f->planRecord;
    NavLeg& L = NavLegOf(f, slot);
    std::memset(&L, 0, sizeof L);
    L.phase = PHASE_ENR;
    const PlanLeg& leg = p.legs[slot];
    int32_t result = 1;
    switch (leg.format) {
    case FMT_ORIGIN: case FMT_DEST: case FMT_WPT: {
        WaypointRef w;
        FillFixFromLeg(&w, f, slot, key);
        setFix(L.to, w);
        if (key != 0) {
            L.type = LEG_TF;
        } else {
            L.type = LEG_DSC;
            result = 0;
        }
        break;
    }
    case FMT_ALT: case FMT_PRLEG: return 1;   // procedure legs are filled by their loader
    case FMT_DIRCT: {
        WaypointRef w;
        FillFixFromLeg(&w, f, slot, key);
        setFix(L.to, w);
        L.type = LEG_DF;
        break;
    }
    case FMT_CRSTO: case FMT_CRSFR: case FMT_OBS: {
        WaypointRef w;
        FillFixFromLeg(&w, f, slot, key);
        magVarInto(L, w);
        if (leg.format == FMT_CRSFR) setFix(L.from, w);
        else setFix(L.to, w);
        if (leg.format == FMT_OBS) {
            L.type = LEG_OB;
        } else {
            const int32_t course = planLegS16(leg, kLegCourse);
            L.course = static_cast<uint16_t>((ClampToWord(((course % 360) + 360) % 360 * 10.0) & 0x7FFF) | 0x8000);
            L.legDistance = planLegS32(leg, kLegCourseLength);
            L.type = leg.format == FMT_CRSTO ? LEG_CF : LEG_FM;
        }
        break;
    }
    case FMT_HOLD: {
        const int32_t course = planLegS16(leg, kLegHoldCourse);
        L.course = static_cast<uint16_t>((ClampToWord(((course % 360) + 360) % 360 * 10.0) & 0x7FFF) | 0x8000);
        const bool timed = (planLegS32(leg, kLegHoldTimed) & 1) != 0;
        const uint8_t length = planLegByte(leg, kLegHoldLength);
        L.legLength = timed ? static_cast<uint16_t>(0x8000 | length) : static_cast<uint16_t>(length * 10);
        L.builtFlags = (L.builtFlags & ~3u) | (planLegS32(leg, kLegHoldTurn) == 0 ? 2u : 1u);
        L.type = LEG_HM;
        break;
    }
    case FMT_DISCO: L.type = LEG_DSC; break;
    case FMT_VTF: {
        const uint8_t target = p.next[SLOT_DIRECT];
        const NavLeg* n = target < kPlanLegs ? &NavLegOf(f, target) : nullptr;
        if (n && (n->builtFlags2 & kFlags2Faf) != 0) {
            std::memcpy(L.to, n->to, sizeof L.to);
            L.course = n->course;
            L.magVar = n->magVar;
            L.legDistance = 3000;
            L.builtFlags2 |= kFlags2Faf;
            L.type = LEG_CF;
        } else {
            FreeLeg(f, SLOT_DIRECT);
            if (f->runState) f->runState->activeLeg = kNone;
            return 0;
        }
        break;
    }
    case FMT_DPART: case FMT_ARIVL: case FMT_APRCH: case FMT_AIRWY: {
        const uint8_t first = planLegByte(leg, kLegFirstChild);
        if (first >= kPlanLegs) break;
        const NavLeg& F = NavLegOf(f, first);
        const uint8_t use = NavLegFixUse(F.type);
        if (use == 0) break;
        const WaypointRef fw = NavFix(use == 1 ? F.to : F.from);
        const WaypointRef w = fw.key != 0 ? GetWaypoint(fw.key) : fw;
        setFix(L.to, w);
        L.type = LEG_TF;
        L.builtFlags = F.builtFlags & kApproachMarks;
        break;
    }
    default:
        if (leg.format >= 18)
            G2_REPORT(REPORT_WARNING, "F000", "Attempt to build unknown leg type %d\r\n", static_cast<int>(leg.format));
        break;
    }
    L.built = 1;
    L.changeStamp = 0;
    return result;
}

void SetNavActiveLeg(FlightRecord* f)
{
    NavPlanHeader& h = CurrentNav(f).image.header;
    if (!f->runState || f->runState->activeLeg == kNone || f->runState->activeLeg >= kPlanLegs) {
        h.activeLeg = -1;
        return;
    }
    const uint8_t a = f->runState->activeLeg;
    const uint8_t index = CurrentNav(f).uiToNav[a];
    if ((f->id == FLIGHT_MOD && ModChangedMarks[a] != 0) || index >= h.legCount) {
        f->runState->activeLeg = kNone;
        h.activeLeg = -1;
        return;
    }
    h.activeLeg = index;
}

namespace {

// A walk that visits the slots more than four times each follows links that loop.
constexpr int32_t kWalkStepLimit = 4 * kPlanLegs;
// With no active leg, an aircraft this close to the origin starts the plan there.
constexpr float kOriginCaptureNm = 5.0f;

// The sequence BuildNavFp lays into the buffer that is not current: legs 0 .. count - 1 in plan
// order, and from 159 down the tail, where a plan slot that is not in the sequence keeps a leg of
// its own (so that BuildNavLeg can always write it).
struct NavSequence {
    FlightRecord* flight;
    const PlanBody& plan;
    PlanRunState* run;           // none for SCR and LIB
    const NavBuffer& current;    // the legs built so far, read
    NavBuffer& building;         // the new sequence, written
    int32_t count = 0;           // legs in the sequence: the next one goes to legs()[count]
    int32_t tail = kNavPlanLegs; // the lowest tail leg handed out
    int32_t phase = PHASE_ENR;   // the phase of legs that bring none of their own
    bool afterBreak = true;      // the route starts again (start of the plan, after a dsc leg)
    bool full = false;           // the sequence ran into the tail

    NavLeg* legs() { return building.image.legs; }
};

bool roomFor(NavSequence& s, int32_t need)
{
    if (s.count + need <= s.tail) return true;
    s.full = true;
    return false;
}

void placeInTail(NavSequence& s, const NavLeg& leg, uint8_t slot)
{
    if (s.tail - 1 < s.count) {
        s.full = true;
        return;
    }
    --s.tail;
    std::memcpy(&s.legs()[s.tail], &leg, sizeof leg);
    s.building.uiToNav[slot] = static_cast<uint8_t>(s.tail);
}

// The approach container gives the header its type, option and code.
void takeApproach(NavPlanHeader& header, const PlanLeg& approach)
{
    const uint8_t* code = reinterpret_cast<const uint8_t*>(&approach) + kLegApproachCode;
    header.approachType = ApproachNavType(code);
    header.approachOption = planLegByte(approach, kLegApproachOption);
    std::memcpy(header.approachCode, code, 4);
}

// Slot 5: the leg that led into the direct-to, the direct-to leg, and for a direct-to that does
// not join the plan (or a course from a fix) a break. False when the sequence is full.
bool placeDirectTo(NavSequence& s, const PlanLeg& directLeg)
{
    if (!roomFor(s, 3)) return false;
    NavLeg* legs = s.legs();
    const int32_t currentCount = s.current.image.header.legCount;
    const uint8_t currentIndex = s.current.uiToNav[SLOT_DIRECT];
    if (currentIndex < currentCount && currentIndex >= 1) {
        // The leg before the direct-to stays in front of it across rebuilds.
        std::memcpy(&legs[s.count], &s.current.image.legs[currentIndex - 1], sizeof(NavLeg));
    } else {
        std::memset(&legs[s.count], 0, sizeof(NavLeg));
        legs[s.count].type = LEG_IF;
        WaypointRef none{};
        none.type = kPointNoFix;
        setFix(legs[s.count].to, none);
        legs[s.count].phase = s.phase;
    }
    ++s.count;
    NavLeg& direct = legs[s.count];
    std::memcpy(&direct, &NavLegOf(s.flight, SLOT_DIRECT), sizeof(NavLeg));
    direct.flags = direct.builtFlags;
    direct.flags2 = direct.builtFlags2;
    const int32_t inPlan = s.run ? s.run->directInPlan : 0;
    direct.phase = inPlan == 0 ? PHASE_ENR : (directLeg.format == FMT_VTF ? PHASE_VTF : s.phase);
    s.building.uiToNav[SLOT_DIRECT] = static_cast<uint8_t>(s.count);
    ++s.count;
    if (inPlan == 0 || directLeg.format == FMT_CRSFR) {
        // The break after a direct-to that does not join the plan; with no leg three back it starts
        // from a cleared leg.
        if (s.count > 2) std::memcpy(&legs[s.count], &legs[s.count - 3], sizeof(NavLeg));
        else std::memset(&legs[s.count], 0, sizeof(NavLeg));
        legs[s.count].type = LEG_BK;
        ++s.count;
    } else if (s.count >= 3) {
        // Into the plan: the direct-to leg carries the approach-fix marks of its target's leg.
        legs[s.count - 1].flags |= legs[s.count - 3].builtFlags & kApproachMarks;
    }
    return true;
}

// Slot 6: the hold at the fix of the leg before it (in front of a break that leg ended with).
// False when the sequence is full.
bool placeHold(NavSequence& s)
{
    if (!roomFor(s, 1)) return false;
    NavLeg* legs = s.legs();
    int32_t at = s.count;
    bool replacedBreak = false;
    if (s.count >= 1 && legs[s.count - 1].type == LEG_BK) {
        std::memcpy(&legs[s.count], &legs[s.count - 1], sizeof(NavLeg));
        at = s.count - 1;
        replacedBreak = true;
    }
    const int32_t before = at - 1;
    NavLeg& hold = legs[at];
    std::memcpy(&hold, &NavLegOf(s.flight, SLOT_HOLD), sizeof(NavLeg));
    hold.flags = hold.builtFlags;
    hold.flags2 = hold.builtFlags2;
    if (before >= 0) {
        std::memcpy(hold.to, legs[before].to, sizeof hold.to);
        magVarInto(hold, NavFix(hold.to));
        hold.flags2 = hold.builtFlags2;
    }
    hold.phase = (replacedBreak && before >= 0) ? legs[before].phase : s.phase;
    s.building.uiToNav[SLOT_HOLD] = static_cast<uint8_t>(at);
    ++s.count;
    return true;
}

// Any other slot: a leg of the sequence, a leg in the tail (the same fix twice in a row, the
// destination behind a loaded approach) or nothing (a container without an entry leg, slot 2).
// A container's entry leg leads to its first child's fix, so a first child without a fix leaves
// it none; a departure staged in slot 0 (the scratch flight's) is the exception: its loader made
// its leg the runway threshold, where the departure's first leg starts even when that leg has no
// fix (a climb on the runway's course), so it always leads the sequence.
void placePlanLeg(NavSequence& s, uint8_t slot, const PlanLeg& leg)
{
    const bool container = IsContainerFormat(leg.format);
    bool placed = !container;
    if (container && slot != SLOT_DEPARTURE) {
        const uint8_t first = planLegByte(leg, kLegFirstChild);
        placed = (slot == SLOT_ORIGIN && leg.format == FMT_DPART) ||
                 (first < kPlanLegs && NavLegFixUse(NavLegOf(s.flight, first).type) != 0);
    }
    if (!placed) return;
    NavLeg* legs = s.legs();
    const NavLeg& built = NavLegOf(s.flight, slot);
    if (!s.afterBreak && s.count >= 1 && NavLegEndsAtFix(legs[s.count - 1].type) && NavLegFixToFix(built.type) &&
        FixesEqual(NavFix(legs[s.count - 1].to), NavFix(built.to))) {
        legs[s.count - 1].flags |= built.builtFlags & kApproachMarks;
        placeInTail(s, built, slot);
    } else if (slot == SLOT_DEST && s.plan.legs[SLOT_APPROACH].format != FMT_EMPTY) {
        placeInTail(s, built, slot);   // the approach ends the sequence
    } else if (roomFor(s, 1)) {
        NavLeg& placedLeg = legs[s.count];
        std::memcpy(&placedLeg, &built, sizeof built);
        const uint8_t parent = s.plan.parent[slot];
        if (placedLeg.type == LEG_DSC) {
            s.afterBreak = true;
        } else if (parent == kNone) {
            const bool joinsFix = !s.afterBreak && s.count >= 1 && NavLegEndsAtFix(legs[s.count - 1].type);
            placedLeg.type = joinsFix ? LEG_TF : LEG_IF;
            s.afterBreak = false;
        }
        s.building.uiToNav[slot] = static_cast<uint8_t>(s.count);
        placedLeg.flags = placedLeg.builtFlags;
        placedLeg.flags2 = placedLeg.builtFlags2;
        const bool procedural =
            leg.format == FMT_APRCH || (parent < kPlanLegs && s.plan.legs[parent].format != FMT_AIRWY);
        if (procedural) {
            if (placedLeg.phase == PHASE_DP) {
                // A departure leg turns the en-route legs before it into departure legs.
                for (int32_t earlier = s.count - 1; earlier >= 1 && legs[earlier].phase == PHASE_ENR; --earlier)
                    legs[earlier].phase = PHASE_DP;
            } else if (placedLeg.phase != 0) {
                s.phase = placedLeg.phase;
            }
        } else {
            placedLeg.phase = s.phase;
        }
        ++s.count;
    }
}

// The slot after `slot` in the walk: the hold after its held leg, the direct-to in place of its
// target, into containers and out of them; 255 at the end (and for a link out of range).
uint8_t nextWalkSlot(const PlanBody& plan, const PlanRunState* run, uint8_t slot, uint8_t& heldSlot,
                     uint8_t& directTarget)
{
    if (slot == SLOT_HOLD) slot = plan.prev[SLOT_HOLD];
    if (slot == SLOT_DIRECT && plan.next[SLOT_DIRECT] != kNone && slot != heldSlot) slot = plan.next[SLOT_DIRECT];
    if (slot >= kPlanLegs) return kNone;
    const uint8_t directFormat = plan.legs[SLOT_DIRECT].format;
    const bool directJoins = (directFormat == FMT_DIRCT || directFormat == FMT_CRSTO) && run && run->directInPlan;
    if (slot == directTarget && (slot != heldSlot || directJoins)) {
        directTarget = kNone;
        return SLOT_DIRECT;
    }
    if (slot == heldSlot && heldSlot != kNone) {
        heldSlot = kNone;
        return SLOT_HOLD;
    }
    uint8_t next = kNone;
    if (IsContainerFormat(plan.legs[slot].format) && plan.parent[slot] == kNone) {
        next = planLegByte(plan.legs[slot], kLegFirstChild);
    } else if (plan.next[slot] != kNone) {
        next = plan.next[slot];
    } else if (plan.parent[slot] != kNone && plan.parent[slot] < kPlanLegs) {
        next = plan.next[plan.parent[slot]];
    }
    return next < kPlanLegs ? next : kNone;
}

// Walks the plan from its origin (from slot 5 for a direct-to that does not join it) and places
// every slot.
void walkPlan(NavSequence& s)
{
    const PlanBody& plan = s.plan;
    uint8_t heldSlot = kNone;       // the leg the hold follows, until the hold is placed
    uint8_t directTarget = kNone;   // the leg an active direct-to leads into, until it is placed
    uint8_t slot = SLOT_ORIGIN;
    if (s.run) {
        if (plan.legs[SLOT_HOLD].format == FMT_HOLD) heldSlot = plan.prev[SLOT_HOLD];
        if (s.run->activeLeg == SLOT_DIRECT || (s.run->activeLeg == SLOT_HOLD && heldSlot == SLOT_DIRECT)) {
            directTarget = plan.next[SLOT_DIRECT];
            if (directTarget == kNone) slot = SLOT_DIRECT;
        }
    }
    std::memset(s.building.uiToNav, kNone, sizeof s.building.uiToNav);
    int32_t steps = 0;
    while (slot != kNone && !s.full && ++steps <= kWalkStepLimit) {
        const PlanLeg& leg = plan.legs[slot];
        if (leg.format == FMT_APRCH) takeApproach(s.building.image.header, leg);
        if (slot == SLOT_DIRECT) {
            if (!placeDirectTo(s, leg)) break;
        } else if (slot == SLOT_HOLD) {
            if (!placeHold(s)) break;
        } else {
            placePlanLeg(s, slot, leg);
        }
        slot = nextWalkSlot(plan, s.run, slot, heldSlot, directTarget);
    }
    if (s.full || steps > kWalkStepLimit)
        G2_REPORT(REPORT_WARNING, "F000", "BuildNavFp: plan longer than %d navigation legs\r\n", kNavPlanLegs);
}

// The second phase is the phase, initial approach at an initial approach fix, and approach for
// the en-route or arrival leg that leads onto the first fix of the approach.
void setSecondPhases(NavLeg* legs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        legs[i].secondPhase = (legs[i].flags2 & kFlags2Iaf) != 0 ? PHASE_INA : legs[i].phase;
    for (int32_t i = 1; i < count; ++i) {
        if (legs[i].phase == PHASE_APR && (legs[i - 1].phase == PHASE_ENR || legs[i - 1].phase == PHASE_ARV) &&
            NavLegFixUse(legs[i].type) != 0)
            legs[i - 1].secondPhase = PHASE_APR;
    }
}

// Every slot still unmapped gets a tail leg of its own (the tail never runs into the sequence:
// the scratch leg at the end is shared once the buffer is full).
void giveUnplacedSlotsTailLegs(NavSequence& s)
{
    for (int32_t slot = 0; slot < kPlanLegs; ++slot) {
        uint8_t& index = s.building.uiToNav[slot];
        if (index != kNone) continue;
        if (s.tail - 1 >= s.count) --s.tail;
        index = static_cast<uint8_t>(s.tail < kNavPlanLegs ? s.tail : kNavPlanLegs - 1);
        std::memcpy(&s.legs()[index], &NavLegOf(s.flight, static_cast<uint8_t>(slot)), sizeof(NavLeg));
    }
}

// An active direct-to or hold flies no vectors to final and no final segment of its own.
void settleDirectAndHoldPhases(NavSequence& s)
{
    const uint8_t* map = s.building.uiToNav;
    NavLeg* legs = s.legs();
    if (s.run->activeLeg == SLOT_DIRECT && map[SLOT_DIRECT] < s.count) {
        NavLeg& direct = legs[map[SLOT_DIRECT]];
        if (direct.phase == PHASE_VTF && s.plan.legs[SLOT_DIRECT].format != FMT_VTF) {
            direct.phase = PHASE_APR;
            direct.secondPhase = PHASE_APR;
        } else if (direct.phase == PHASE_FNL) {
            direct.phase = PHASE_MSA;
            direct.secondPhase = PHASE_MSA;
            direct.flags2 &= static_cast<uint16_t>(~kFlags2Map);
        }
    }
    if (s.plan.legs[SLOT_HOLD].format == FMT_HOLD && map[SLOT_HOLD] < s.count) {
        NavLeg& hold = legs[map[SLOT_HOLD]];
        if (hold.phase == PHASE_VTF || hold.phase == PHASE_FNL) hold.phase = PHASE_APR;
    }
}

// The last final approach fix and the last missed approach point of the sequence.
void findApproachFixLegs(NavPlanHeader& header, const NavLeg* legs, int32_t count)
{
    header.finalApproachLeg = 0;
    header.missedApproachLeg = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (legs[i].flags2 & kFlags2Faf) header.finalApproachLeg = static_cast<int16_t>(i);
        else if (legs[i].flags2 & kFlags2Map) header.missedApproachLeg = static_cast<int16_t>(i);
    }
}

// A plan with no active leg starts at its origin once the aircraft is near it.
void activateOriginWhenNear(FlightRecord* flight, NavBuffer& built, const PathPosition& position)
{
    const PlanBody& plan = *flight->planRecord;
    PlanRunState* run = flight->runState;
    NavPlanHeader& header = built.image.header;
    if (!run || header.activeLeg != -1 || header.legCount <= 1 || position.valid == 0 ||
        plan.legs[SLOT_ORIGIN].format == FMT_EMPTY)
        return;
    float distance = 0;
    float bearing = 0;
    GeoDistBearing(position.latitude, position.longitude, plan.legs[SLOT_ORIGIN].lat, plan.legs[SLOT_ORIGIN].lon,
                   distance, bearing);
    if (distance < kOriginCaptureNm) {
        run->activeLeg = SLOT_ORIGIN;
        header.activeLeg = built.uiToNav[SLOT_ORIGIN];
        G2_REPORT(REPORT_TRACE, "F000", "Within 5nm of origin, fp_act = %d, nav_act = %d\r\n", 0,
                  static_cast<int>(header.activeLeg));
    }
}

}  // namespace

void BuildNavFp(FlightRecord* flight)
{
    if (flight->id == FLIGHT_ACT && PtkActive())
        G2_REPORT(REPORT_WARNING, "F000", "BuildNavFp called for active fp while PTK active%d", 0);
    const PlanBody& plan = *flight->planRecord;
    PlanRunState* run = flight->runState;
    NavBuffer& current = CurrentNav(flight);
    const uint8_t revision = NavRevisionCounter.load();
    if (plan.legs[SLOT_ORIGIN].format == FMT_EMPTY && (!run || run->activeLeg == kNone)) {
        // No plan: the current header says so; no swap, no path building.
        NavPlanHeader& h = current.image.header;
        h.revision = revision;
        h.legCount = 0;
        h.approachEndLeg = 0;
        h.approachType = 0;
        h.activeLeg = -1;
        if (run) run->activeLeg = kNone;
        return;
    }
    NavBuffer& building = OtherNav(flight);
    NavPlanHeader& header = building.image.header;
    std::memset(&header, 0, sizeof header);
    NavSequence s{flight, plan, run, current, building};
    walkPlan(s);
    NavLeg* legs = building.image.legs;
    setSecondPhases(legs, s.count);
    giveUnplacedSlotsTailLegs(s);
    header.revision = revision;
    header.legCount = static_cast<uint8_t>(s.count);
    header.approachEndLeg = 0;
    std::memcpy(header.origin, legs[building.uiToNav[SLOT_ORIGIN]].to, sizeof header.origin);
    std::memcpy(header.destination, legs[building.uiToNav[SLOT_DEST]].to, sizeof header.destination);

    PathPosition position{};
    if (run) {
        settleDirectAndHoldPhases(s);
        FpReadPosition(position);
    }
    if (header.approachType != 0) findApproachFixLegs(header, legs, s.count);
    flight->curNav = static_cast<uint8_t>((flight->curNav & 1) ^ 1);
    SetNavActiveLeg(flight);
    activateOriginWhenNear(flight, building, position);
    BuildPathDef(&building.image, &position);
}
