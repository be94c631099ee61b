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
    GetCommonData(CDTS_GPS, kCdtsDestination);
    position.latitude = g_gpsCopy.latitude;
    position.longitude = g_gpsCopy.longitude;
    position.valid = g_gpsCopy.positionValid;
    position.groundSpeed = ClampToWord(static_cast<double>(g_gpsCopy.groundSpeedKt) * 10.0);
    position.trueTrack = g_gpsCopy.trueTrack;
    if (s == OS_SUCCESS) kernelReleaseSemaphore(&g_gpsLock);
}

void FpReadNavInfo(float& distance, int32_t& valid, uint8_t& revision)
{
    distance = 0;
    valid = 0;
    revision = 0;
    if (!g_copiesReady) return;
    const int32_t s = kernelObtainSemaphore(&g_navLock, OS_SUSPEND);
    G2_CHECK(s != OS_SUCCESS, REPORT_ERROR, "F000", "Failed to obtain nav data semaphore\r\n");
    GetCommonData(CDTS_NAV_INFO, kCdtsDestination);
    distance = g_navInfoCopy.distance;
    valid = g_navInfoCopy.distanceValid;
    revision = g_navInfoCopy.planRevision;
    if (s == OS_SUCCESS) kernelReleaseSemaphore(&g_navLock);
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

void BuildNavFp(FlightRecord* f)
{
    if (f->id == FLIGHT_ACT && PtkActive())
        G2_REPORT(REPORT_WARNING, "F000", "BuildNavFp called for active fp while PTK active%d", 0);
    PlanBody& p = *f->planRecord;
    PlanRunState* run = f->runState;
    NavBuffer& cb = CurrentNav(f);
    const uint8_t rev = NavRevisionCounter.load();
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY && (!run || run->activeLeg == kNone)) {
        cb.image.header.revision = rev;
        cb.image.header.legCount = 0;
        cb.image.header.approachEndLeg = 0;
        cb.image.header.approachType = 0;
        cb.image.header.activeLeg = -1;
        if (run) run->activeLeg = kNone;
        return;
    }
    NavBuffer& nb = OtherNav(f);
    NavPlanHeader& nh = nb.image.header;
    NavLeg* nl = nb.image.legs;
    std::memset(&nh, 0, sizeof nh);
    uint8_t held = kNone;
    uint8_t target = kNone;
    uint8_t cur = SLOT_ORIGIN;
    if (run) {
        if (p.legs[SLOT_HOLD].format == FMT_HOLD) held = p.prev[SLOT_HOLD];
        if (run->activeLeg == SLOT_DIRECT || (run->activeLeg == SLOT_HOLD && held == SLOT_DIRECT)) {
            target = p.next[SLOT_DIRECT];
            if (target == kNone) cur = SLOT_DIRECT;
        }
    }
    std::memset(nb.uiToNav, kNone, sizeof nb.uiToNav);
    int32_t phase = PHASE_ENR;
    bool afterBreak = true;
    int32_t j = 0;
    int32_t k = kNavPlanLegs;
    const int32_t curCount = cb.image.header.legCount;
    bool full = false;
    auto room = [&](int32_t need) {
        if (j + need <= k) return true;
        full = true;
        return false;
    };
    auto tail = [&](const NavLeg& leg, uint8_t slot) {
        if (k - 1 < j) { full = true; return; }
        --k;
        std::memcpy(&nl[k], &leg, sizeof leg);
        nb.uiToNav[slot] = static_cast<uint8_t>(k);
    };

    int32_t steps = 0;
    while (cur != kNone && !full && ++steps <= 4 * kPlanLegs) {
        const PlanLeg& leg = p.legs[cur];
        const bool container = IsContainerFormat(leg.format);
        if (leg.format == FMT_APRCH) {
            const uint8_t* code = reinterpret_cast<const uint8_t*>(&leg) + kLegApproachCode;
            nh.approachType = ApproachNavType(code);
            nh.approachOption = planLegByte(leg, kLegApproachOption);
            std::memcpy(nh.approachCode, code, 4);
        }
        if (cur == SLOT_DIRECT) {
            if (!room(3)) break;
            const uint8_t m5 = cb.uiToNav[SLOT_DIRECT];
            if (m5 < curCount && m5 >= 1) {
                std::memcpy(&nl[j], &cb.image.legs[m5 - 1], sizeof(NavLeg));
            } else {
                std::memset(&nl[j], 0, sizeof(NavLeg));
                nl[j].type = LEG_IF;
                WaypointRef none{};
                none.type = kPointNoFix;
                setFix(nl[j].to, none);
                nl[j].phase = phase;
            }
            ++j;
            std::memcpy(&nl[j], &NavLegOf(f, SLOT_DIRECT), sizeof(NavLeg));
            nl[j].flags = nl[j].builtFlags;
            nl[j].flags2 = nl[j].builtFlags2;
            const int32_t inPlan = run ? run->directInPlan : 0;
            nl[j].phase = inPlan == 0 ? PHASE_ENR : (leg.format == FMT_VTF ? PHASE_VTF : phase);
            nb.uiToNav[SLOT_DIRECT] = static_cast<uint8_t>(j);
            ++j;
            if (inPlan == 0 || leg.format == FMT_CRSFR) {
                // The break after a direct-to that does not join the plan; with no leg three back
                // it starts from a cleared leg.
                if (j > 2) std::memcpy(&nl[j], &nl[j - 3], sizeof(NavLeg));
                else std::memset(&nl[j], 0, sizeof(NavLeg));
                nl[j].type = LEG_BK;
                ++j;
            } else if (j >= 3) {
                nl[j - 1].flags |= nl[j - 3].builtFlags & kApproachMarks;
            }
        } else if (cur == SLOT_HOLD) {
            if (!room(1)) break;
            int32_t at = j;
            bool replacedBreak = false;
            if (j >= 1 && nl[j - 1].type == LEG_BK) {
                std::memcpy(&nl[j], &nl[j - 1], sizeof(NavLeg));
                at = j - 1;
                replacedBreak = true;
            }
            const int32_t before = at - 1;
            std::memcpy(&nl[at], &NavLegOf(f, SLOT_HOLD), sizeof(NavLeg));
            nl[at].flags = nl[at].builtFlags;
            nl[at].flags2 = nl[at].builtFlags2;
            if (before >= 0) {
                std::memcpy(nl[at].to, nl[before].to, sizeof nl[at].to);
                magVarInto(nl[at], NavFix(nl[at].to));
                nl[at].flags2 = nl[at].builtFlags2;
            }
            nl[at].phase = (replacedBreak && before >= 0) ? nl[before].phase : phase;
            nb.uiToNav[SLOT_HOLD] = static_cast<uint8_t>(at);
            ++j;
        } else {
            bool emit = !container;
            if (container && cur != SLOT_DEPARTURE) {
                const uint8_t first = planLegByte(leg, kLegFirstChild);
                emit = first < kPlanLegs && NavLegFixUse(NavLegOf(f, first).type) != 0;
            }
            if (emit) {
                const NavLeg& N = NavLegOf(f, cur);
                if (!afterBreak && j >= 1 && NavLegEndsAtFix(nl[j - 1].type) && NavLegFixToFix(N.type) &&
                    FixesEqual(NavFix(nl[j - 1].to), NavFix(N.to))) {
                    nl[j - 1].flags |= N.builtFlags & kApproachMarks;
                    tail(N, cur);
                } else if (cur == SLOT_DEST && p.legs[SLOT_APPROACH].format != FMT_EMPTY) {
                    tail(N, cur);
                } else if (room(1)) {
                    std::memcpy(&nl[j], &N, sizeof N);
                    NavLeg& M = nl[j];
                    const uint8_t parent = p.parent[cur];
                    if (M.type == LEG_DSC) {
                        afterBreak = true;
                    } else if (parent == kNone) {
                        M.type = (!afterBreak && j >= 1 && NavLegEndsAtFix(nl[j - 1].type)) ? LEG_TF : LEG_IF;
                        afterBreak = false;
                    }
                    nb.uiToNav[cur] = static_cast<uint8_t>(j);
                    M.flags = M.builtFlags;
                    M.flags2 = M.builtFlags2;
                    const bool procedural =
                        leg.format == FMT_APRCH ||
                        (parent < kPlanLegs && p.legs[parent].format != FMT_AIRWY);
                    if (procedural) {
                        if (M.phase == PHASE_DP) {
                            for (int32_t m = j - 1; m >= 1 && nl[m].phase == PHASE_ENR; --m) nl[m].phase = PHASE_DP;
                        } else if (M.phase != 0) {
                            phase = M.phase;
                        }
                    } else {
                        M.phase = phase;
                    }
                    ++j;
                }
            }
        }

        // Advance.
        if (cur == SLOT_HOLD) cur = p.prev[SLOT_HOLD];
        if (cur == SLOT_DIRECT && p.next[SLOT_DIRECT] != kNone && cur != held) cur = p.next[SLOT_DIRECT];
        if (cur == kNone) break;
        const uint8_t f5 = p.legs[SLOT_DIRECT].format;
        if (cur == target && (cur != held || ((f5 == FMT_DIRCT || f5 == FMT_CRSTO) && run && run->directInPlan))) {
            cur = SLOT_DIRECT;
            target = kNone;
        } else if (cur == held && held != kNone) {
            cur = SLOT_HOLD;
            held = kNone;
        } else if (IsContainerFormat(p.legs[cur].format) && p.parent[cur] == kNone) {
            cur = planLegByte(p.legs[cur], kLegFirstChild);
        } else if (p.next[cur] != kNone) {
            cur = p.next[cur];
        } else if (p.parent[cur] != kNone && p.parent[cur] < kPlanLegs) {
            cur = p.next[p.parent[cur]];
        } else {
            cur = kNone;
        }
        if (cur != kNone && cur >= kPlanLegs) break;
    }
    if (full || steps > 4 * kPlanLegs)
        G2_REPORT(REPORT_WARNING, "F000", "BuildNavFp: plan longer than %d navigation legs\r\n", kNavPlanLegs);

    // Second phases.
    for (int32_t m = 0; m < j; ++m)
        nl[m].secondPhase = (nl[m].flags2 & kFlags2Iaf) != 0 ? PHASE_INA : nl[m].phase;
    for (int32_t m = 1; m < j; ++m) {
        if (nl[m].phase == PHASE_APR && (nl[m - 1].phase == PHASE_ENR || nl[m - 1].phase == PHASE_ARV) &&
            NavLegFixUse(nl[m].type) != 0)
            nl[m - 1].secondPhase = PHASE_APR;
    }
    // Every slot still unmapped gets a tail leg of its own (the tail never runs into the sequence:
    // the scratch leg at the end is shared once the buffer is full).
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        if (nb.uiToNav[i] != kNone) continue;
        if (k - 1 >= j) --k;
        nb.uiToNav[i] = static_cast<uint8_t>(k < kNavPlanLegs ? k : kNavPlanLegs - 1);
        std::memcpy(&nl[nb.uiToNav[i]], &NavLegOf(f, static_cast<uint8_t>(i)), sizeof(NavLeg));
    }
    nh.revision = rev;
    nh.legCount = static_cast<uint8_t>(j);
    nh.approachEndLeg = 0;
    std::memcpy(nh.origin, nl[nb.uiToNav[SLOT_ORIGIN]].to, sizeof nh.origin);
    std::memcpy(nh.destination, nl[nb.uiToNav[SLOT_DEST]].to, sizeof nh.destination);

    PathPosition position{};
    if (run) {
        if (run->activeLeg == SLOT_DIRECT && nb.uiToNav[SLOT_DIRECT] < j) {
            NavLeg& d = nl[nb.uiToNav[SLOT_DIRECT]];
            if (d.phase == PHASE_VTF && p.legs[SLOT_DIRECT].format != FMT_VTF) {
                d.phase = PHASE_APR;
                d.secondPhase = PHASE_APR;
            } else if (d.phase == PHASE_FNL) {
                d.phase = PHASE_MSA;
                d.secondPhase = PHASE_MSA;
                d.flags2 &= static_cast<uint16_t>(~kFlags2Map);
            }
        }
        if (p.legs[SLOT_HOLD].format == FMT_HOLD && nb.uiToNav[SLOT_HOLD] < j) {
            NavLeg& h = nl[nb.uiToNav[SLOT_HOLD]];
            if (h.phase == PHASE_VTF || h.phase == PHASE_FNL) h.phase = PHASE_APR;
        }
        FpReadPosition(position);
    }
    if (nh.approachType != 0) {
        nh.finalApproachLeg = 0;
        nh.missedApproachLeg = 0;
        for (int32_t m = 0; m < j; ++m) {
            if (nl[m].flags2 & kFlags2Faf) nh.finalApproachLeg = static_cast<int16_t>(m);
            else if (nl[m].flags2 & kFlags2Map) nh.missedApproachLeg = static_cast<int16_t>(m);
        }
    }
    f->curNav = static_cast<uint8_t>((f->curNav & 1) ^ 1);
    SetNavActiveLeg(f);
    if (run && nh.activeLeg == -1 && nh.legCount > 1 && position.valid != 0 &&
        p.legs[SLOT_ORIGIN].format != FMT_EMPTY) {
        float distance = 0;
        float bearing = 0;
        GeoDistBearing(position.latitude, position.longitude, p.legs[SLOT_ORIGIN].lat, p.legs[SLOT_ORIGIN].lon,
                       distance, bearing);
        if (distance < 5.0f) {
            run->activeLeg = SLOT_ORIGIN;
            nh.activeLeg = nb.uiToNav[SLOT_ORIGIN];
            G2_REPORT(REPORT_TRACE, "F000", "Within 5nm of origin, fp_act = %d, nav_act = %d\r\n", 0,
                      static_cast<int>(nh.activeLeg));
        }
    }
    BuildPathDef(&nb.image, &position);
}
