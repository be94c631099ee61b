// Display rows and summaries of plans (see fp_disp.h). Every function locks the flights it reads
// for its whole run; the rows are the caller's. Its only state is the note of the fix the guidance
// flew to (g_guidedFix), kept under ACT's lock.
#include "fp_disp.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "db_search.h"
#include "fp_lib.h"
#include "numutil.h"
#include "proc.h"

namespace {

constexpr uint16_t kFlags2Map = 1u << 2;
constexpr uint16_t kFlags2Iaf = 1u << 3;
constexpr uint16_t kFlags2Faf = 1u << 4;
constexpr uint16_t kFlags2HoldFix = 1u << 1;
constexpr uint16_t kFlags2TrueNorth = 1u << 14;
constexpr uint32_t kAltitudeTimes100 = 1u << 29;
constexpr uint32_t kAltitudeValue = (1u << 29) - 1;
constexpr int16_t kTypeVor = 3;

// Names a procedure container carries (NUL-padded, unterminated when full). A departure keeps its
// runway in the first name and its transition in the second, an arrival the other way round; an
// approach keeps its approach code where the others keep their identifier, its transition in the
// first name and its approach option in byte 12.
constexpr size_t kContainerIdent = 1;   // 6 bytes
constexpr size_t kContainerName1 = 7;   // 5 bytes
constexpr size_t kContainerName2 = 12;  // 5 bytes
constexpr size_t kContainerNameWidth = 5;

bool valid(uint8_t v) { return v < kPlanLegs; }

// A name field of a container leg, trimmed, as a terminated text (at most 6 characters).
void containerName(char (&out)[8], const PlanLeg& leg, size_t offset, size_t width)
{
    CopyTrimmed(out, reinterpret_cast<const char*>(&leg) + offset, static_cast<uint8_t>(std::min<size_t>(width, 7)));
}

const uint8_t* approachCode(const PlanLeg& leg) { return reinterpret_cast<const uint8_t*>(&leg) + kLegApproachCode; }

int32_t addLengths(int32_t a, int32_t b) { return TruncToInt32(static_cast<double>(a) + static_cast<double>(b)); }

void copyIdent(char (&out)[42], const char* ident, size_t n)
{
    char t[8];
    CopyTrimmed(t, ident, static_cast<uint8_t>(std::min<size_t>(n, 7)));
    copyBoundedText(out, sizeof out, t);
}

void fixText(char (&out)[42], const uint8_t (&field)[kWaypointRefSize])
{
    const WaypointRef w = NavFix(field);
    copyIdent(out, w.ident, 6);
}

uint32_t fixKey(const uint8_t (&field)[kWaypointRefSize]) { return NavFix(field).key; }

int16_t mod3600(int32_t v) { return static_cast<int16_t>(((v % 3600) + 3600) % 3600); }

// The course as the pilot sees it: a true course is made magnetic with the leg's variation unless
// the leg is shown true.
int16_t shownCourse(const NavLeg& L)
{
    const int32_t c = L.course & 0x7FFF;
    if ((L.flags2 & kFlags2TrueNorth) == 0 && (L.course & 0x8000) != 0) return mod3600(c + L.magVar);
    return static_cast<int16_t>(c);
}
int16_t storedCourse(const NavLeg& L) { return static_cast<int16_t>(L.course & 0x7FFF); }

void common(DisplayLeg& r, const NavLeg& L)
{
    r.kind = L.type;
    r.length = TruncToInt32(std::round(static_cast<double>(L.pathLength) * 100.0));
    if (r.length < 0) r.length = 0;
    r.trueCourse = (L.flags2 & kFlags2TrueNorth) != 0 ? 1 : 0;
    const uint32_t v = L.altitude & kAltitudeValue;
    r.altitude = (L.altitude & kAltitudeTimes100) != 0 ? TruncToInt32(static_cast<double>(v) * 100.0)
                                                       : static_cast<int32_t>(v);
    r.key = fixKey(L.to);
    r.angle1 = -1;
}

int32_t turnOf(const NavLeg& L) { return static_cast<int32_t>(L.flags & 3u) == 3 ? 0 : static_cast<int32_t>(L.flags & 3u); }

// Fix-to-fix legs: the path builder leaves the true course (and the true radial into a VOR to-fix)
// on the leg, whose own variation is not set between plain waypoints. Both are made magnetic with
// the variation at the to-fix (a VOR's declination for a VOR), unless the leg is shown true.
int16_t fixCourse(const NavLeg& L)
{
    const WaypointRef to = NavFix(L.to);
    const int16_t c = mod3600((to.type == kTypeVor ? L.radial : L.course) & 0x7FFF);
    if ((L.flags2 & kFlags2TrueNorth) != 0) return c;
    int16_t magnetic = 0;
    int32_t trueNorth = 0;
    LegMagVar(to.lat, to.lon, to.key, c, magnetic, trueNorth);
    return mod3600(magnetic);
}

using Conv = FpLegRowConverter;

void convAF(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    fixText(r.fix2, L.navaid);
    r.dist = L.dmeDistance * 10;
    r.turn = turnOf(L);
    const WaypointRef to = NavFix(L.to);
    int16_t variation = 0;
    int32_t trueFlag = 0;
    LegMagVar(to.lat, to.lon, to.key, -1, variation, trueFlag);
    const int32_t course = (L.course & 0x7FFF) + (trueFlag ? 0 : variation);
    r.angle1 = mod3600(course + (r.turn == 1 ? 2700 : 900));
}
void convCA(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    r.angle1 = shownCourse(L);
}
void convFixCourse(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.angle1 = shownCourse(L);
}
void convTF(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.angle1 = fixCourse(L);
}
void convFM(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.from);
    r.angle1 = shownCourse(L);
    r.key = fixKey(L.from);
}
void convHold(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.angle1 = shownCourse(L);
    r.turn = turnOf(L);
}
void convIF(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.length = 0;
}
void convPI(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    r.angle1 = shownCourse(L);
    r.turn = turnOf(L);
    r.key = fixKey(L.from);
}
void convRF(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.turn = turnOf(L);
}
void convVA(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    r.angle1 = storedCourse(L);
}
void convDsc(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t slot)
{
    common(r, L);
    r.length = 0;
    if (valid(slot) && f->planRecord->legs[slot].format == FMT_DISCO) {
        r.kind = LEG_DSC;
        return;
    }
    r.kind = DLK_MISSING;
    if (valid(slot)) copyIdent(r.fix1, f->planRecord->legs[slot].ident, 6);
}
void convPilotNavaid(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.navaid);
    r.angle1 = storedCourse(L);
    r.pilot = 1;
}
void convCD(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t s)
{
    convPilotNavaid(r, f, L, s);
    r.dist = L.legLength;
}
void convPilot(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    r.angle1 = storedCourse(L);
    r.pilot = 1;
}
void convRadial(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t s)
{
    convPilotNavaid(r, f, L, s);
    r.angle2 = static_cast<int16_t>(L.radial & 0x7FFF);
}
void convFA(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.from);
    r.angle1 = storedCourse(L);
    r.pilot = 1;
    r.key = fixKey(L.from);
}
void convFC(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t s)
{
    convFA(r, f, L, s);
    r.dist = L.legLength;
}
void convFD(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t s)
{
    convFC(r, f, L, s);
    fixText(r.fix2, L.navaid);
}
void convVD(DisplayLeg& r, FlightRecord* f, const NavLeg& L, uint8_t s)
{
    convPilotNavaid(r, f, L, s);
    r.dist = L.legLength;
}
void convBk(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t) { r.kind = L.type; }
void convOb(DisplayLeg& r, FlightRecord*, const NavLeg& L, uint8_t)
{
    common(r, L);
    fixText(r.fix1, L.to);
    r.kind = DLK_OBS;
    r.length = 0;
}

constexpr const char* kKindNames[kDisplayLegKinds] = {
    "AF", "CA", "CF", "DF", "FM", "HA", "HF", "HM", "IF", "PI", "RF", "TF", "VA", "VM", "disc", "CD", "CI",
    "CR", "FA", "FC", "FD", "VD", "VI", "VR", "head", "dprt", "arwy", "arvl", "appr", "orgn", "wpt", "dest",
    "obs", "",
};

// The flight's listed buffer: the un-offset legs of ACT while the parallel track is flown, unless
// the caller asks for the current one.
const NavBuffer& listedBuffer(FlightRecord* f, int32_t currentBuffer)
{
    if (f->id == FLIGHT_ACT && PtkActive() && !currentBuffer) return OtherNav(f);
    return CurrentNav(f);
}

class LegListBuilder {
public:
    LegListBuilder(FlightRecord* f, const NavBuffer& b, DisplayLeg* rows) : f_(f), p_(*f->planRecord), b_(b), rows_(rows) {}

    bool inSequence(uint8_t slot) const { return valid(slot) && b_.uiToNav[slot] < b_.image.header.legCount; }
    const NavLeg& navLeg(uint8_t slot) const
    {
        const uint8_t i = valid(slot) ? b_.uiToNav[slot] : 0;
        return b_.image.legs[i < kNavPlanLegs ? i : kNavPlanLegs - 1];
    }
    bool full() const { return n_ >= kFpLegRows; }

    DisplayLeg* add()
    {
        if (full()) return nullptr;
        DisplayLeg& r = rows_[n_++];
        std::memset(&r, 0, sizeof r);
        return &r;
    }

    DisplayLeg* convert(uint8_t slot, bool inContainer)
    {
        DisplayLeg* r = add();
        if (!r) return nullptr;
        const NavLeg& L = navLeg(slot);
        const int32_t t = L.type;
        if (t >= 0 && t < kNavLegTypes) FpLegRowConverters[t](*r, f_, L, slot);
        r->leg = slot;
        r->procedure = inContainer ? 1 : 0;
        const uint16_t f2 = L.flags2;
        r->approach = (f2 & kFlags2Iaf) ? 1 : (f2 & kFlags2Faf) ? 2 : (f2 & kFlags2Map) ? 3 : (f2 & kFlags2HoldFix) ? 4 : 0;
        setInsert(*r, slot, L, inContainer);
        return r;
    }

    void setInsert(DisplayLeg& r, uint8_t slot, const NavLeg& L, bool inContainer)
    {
        const uint8_t parent = valid(slot) ? p_.parent[slot] : kNone;
        const uint8_t parentFormat = valid(parent) ? p_.legs[parent].format : static_cast<uint8_t>(FMT_EMPTY);
        if (parentFormat == FMT_ARIVL || parentFormat == FMT_APRCH || L.phase > PHASE_ENR) airwaysEnded_ = true;
        int32_t insert = 1;
        const bool approachContainer = valid(slot) && p_.legs[slot].format == FMT_APRCH;
        if (slot == SLOT_DEST || approachContainer || parentFormat == FMT_APRCH || !PhaseBeforeApproach(L.phase)) {
            insert = 0;
        } else if (slot == SLOT_ORIGIN && p_.next[SLOT_ORIGIN] == SLOT_DEPARTURE) {
            insert = 0;
        } else if (inContainer && parentFormat != FMT_AIRWY) {
            const uint8_t next = p_.next[slot];
            const bool ifAfterJoin = L.type == LEG_IF && valid(p_.prev[slot]) &&
                                     NavLegSpecialJoin(navLeg(p_.prev[slot]).type);
            const bool nextNoFix = valid(next) && NavLegNoFixEnd(navLeg(next).type);
            insert = (!NavLegSpecialJoin(L.type) && !ifAfterJoin && !nextNoFix) ? 1 : 0;
        }
        r.insert = insert;
        r.airway = airwaysEnded_ ? 0 : insert;
    }

    void noteContainer(uint8_t format)
    {
        if (format == FMT_ARIVL || format == FMT_APRCH) airwaysEnded_ = true;
    }

    int32_t count() const { return n_; }
    void truncate(int32_t n) { n_ = std::min(n_, n); }
    DisplayLeg* row(int32_t i) { return i >= 0 && i < n_ ? &rows_[i] : nullptr; }

private:
    FlightRecord* f_;
    const PlanBody& p_;
    const NavBuffer& b_;
    DisplayLeg* rows_;
    int32_t n_ = 0;
    bool airwaysEnded_ = false;
};

// What GetFpLegList works with while it lists one flight: the plan, the rows built so far, the
// active leg with the direct-to and the hold, and the distance to go that the rows' distances
// start from.
struct LegListing {
    LegListing(FlightRecord* f, const NavBuffer& listed, DisplayLeg* rows, int32_t expandRows)
        : plan(*f->planRecord), run(f->runState), buffer(listed), list(f, listed, rows), expand(expandRows != 0)
    {
        std::fill(std::begin(foldedInto), std::end(foldedInto), static_cast<int16_t>(-1));
    }

    const PlanBody& plan;
    const PlanRunState* run;        // none for flights that are never flown
    const NavBuffer& buffer;        // the listed navigation legs
    LegListBuilder list;
    bool expand = false;            // containers listed leg by leg
    uint8_t activeLeg = kNone;      // the run state's active slot
    bool directUsed = false;        // slot 5 holds a direct-to
    uint8_t directTarget = kNone;   // the plan slot an in-plan direct-to flies to
    bool directAsRow = false;       // the direct-to row stands in place of its target's row
    uint8_t heldSlot = kNone;       // the slot a hold holds at (5: the direct-to)
    uint8_t activeSlot = kNone;     // the slot whose row is active (5: the direct-to row)
    float groundSpeed = 1.0f;       // knots
    float toGo = 0;                 // the guidance's distance to the active fix, NM
    int32_t toGoValid = 1;
    int32_t activeRow = -1;
    float extraToGo = 0;            // lengths inside a collapsed container after its active leg, NM
    // The row of the collapsed container each hidden leg folded into (-1: the leg has a row of its own).
    int16_t foldedInto[kPlanLegs];
};

// The guidance answers for a new revision of the active plan a cycle or two after it was made (an
// EXEC, a direct-to); until then its record still holds the distance for the revision it flies.
// Where the new revision's active leg goes to the fix the guidance flew to on that revision, that
// distance is still the distance to go, and the rows keep it instead of each leg's own length for
// that moment. Noted by every listing of the active flight that the guidance answered, and read
// only by listings of it: under ACT's lock.
struct GuidedFix {
    bool known = false;
    uint8_t revision = 0;   // the active plan's revision the guidance answered for
    uint32_t key = 0;       // the fix the active leg of that revision went to
};
GuidedFix g_guidedFix;

// The database key of the fix the active leg flies to; 0 for a leg that ends without one.
uint32_t activeFixKey(const LegListing& l)
{
    if (!valid(l.activeLeg)) return 0;
    const NavLeg& L = l.list.navLeg(l.activeLeg);
    return NavLegEndsAtFix(L.type) ? fixKey(L.to) : 0;
}

// The guidance's distance to go, trusted for the listed revision, or for the revision before it
// while it flies to the same fix (the active flight only).
void readDistanceToGo(LegListing& l, bool activeFlight)
{
    uint8_t guidanceRevision = 0;
    FpReadNavInfo(l.toGo, l.toGoValid, guidanceRevision);
    const uint8_t listed = l.buffer.image.header.revision;
    const uint32_t fix = activeFlight ? activeFixKey(l) : 0;
    if (guidanceRevision == listed) {
        if (activeFlight) g_guidedFix = GuidedFix{true, listed, fix};
        return;
    }
    const bool sameFix = fix != 0 && g_guidedFix.known && g_guidedFix.revision == guidanceRevision &&
                         g_guidedFix.key == fix;
    if (sameFix) return;
    l.toGo = 0;
    l.toGoValid = 0;
}

// The active leg, the direct-to and the hold; the ground speed and the guidance's distance to go.
void readActiveLeg(LegListing& l, int32_t directRow, bool activeFlight)
{
    const PlanBody& p = l.plan;
    const PlanRunState* run = l.run;
    l.activeLeg = run ? run->activeLeg : kNone;
    l.directUsed = p.legs[SLOT_DIRECT].format != FMT_EMPTY;
    l.directTarget = l.directUsed ? p.next[SLOT_DIRECT] : kNone;
    l.directAsRow = run && l.activeLeg == SLOT_DIRECT && directRow && run->directInPlan == 1 && valid(l.directTarget);
    l.heldSlot = p.legs[SLOT_HOLD].format == FMT_HOLD ? p.prev[SLOT_HOLD] : kNone;
    if (run && l.activeLeg != kNone) {
        if (l.activeLeg == SLOT_DIRECT) l.activeSlot = l.directAsRow ? SLOT_DIRECT : l.directTarget;
        else l.activeSlot = l.activeLeg;
    }
    if (!run) return;
    PathPosition position{};
    FpReadPosition(position);
    l.groundSpeed = static_cast<float>(position.groundSpeed) / 10.0f;
    // The guidance's distance is to the fix it flies to: the active leg's, or an in-plan
    // direct-to's target. An off-plan direct-to flies elsewhere: the distances then run from
    // the fix the plan resumes at.
    if (l.activeSlot != kNone && (l.activeSlot == l.activeLeg || run->directInPlan != 0))
        readDistanceToGo(l, activeFlight);
}

// Row 0: the origin, the destination and the alternate.
void addHeaderRow(LegListing& l)
{
    const PlanBody& p = l.plan;
    DisplayLeg* h = l.list.add();
    if (!h) return;
    h->leg = kNone;
    h->kind = DLK_HEAD;
    h->angle1 = -1;
    copyIdent(h->fix1, p.legs[SLOT_ORIGIN].ident, 6);
    if (p.legs[SLOT_DEST].format != FMT_EMPTY) copyIdent(h->fix2, p.legs[SLOT_DEST].ident, 6);
    if (p.alternate.format == FMT_ALT) copyIdent(h->fix3, p.alternate.ident, 6);
}

void markActive(LegListing& l, DisplayLeg* r, uint8_t slot)
{
    if (r && slot == l.activeSlot && l.activeSlot != kNone) {
        r->active = 1;
        l.activeRow = l.list.count() - 1;
    }
}

// The origin row names the runway a loaded departure leaves from ("KAAA,RW16L").
void nameOriginRow(const LegListing& l, DisplayLeg& r)
{
    r.kind = DLK_ORGN;
    const PlanLeg& departure = l.plan.legs[SLOT_DEPARTURE];
    if (departure.format != FMT_DPART) return;
    char runway[8];
    containerName(runway, departure, kContainerName1, kContainerNameWidth);
    char ident[8];   // the identifier as the converter put it (6 characters at most)
    copyBoundedText(ident, sizeof ident, r.fix1);
    std::snprintf(r.fix1, sizeof r.fix1, "%s,%s", ident, runway);
}

// The hold's row after the row of the leg it holds at, which hands its insert and airway flags over.
void addHoldRow(LegListing& l, bool inContainer)
{
    if (!l.list.inSequence(SLOT_HOLD)) return;
    DisplayLeg* before = l.list.row(l.list.count() - 1);
    DisplayLeg* h = l.list.convert(SLOT_HOLD, inContainer);
    if (!h) return;
    h->insert = before ? before->insert : 0;
    h->airway = before ? before->airway : 0;
    if (before) before->insert = before->airway = 0;
    markActive(l, h, SLOT_HOLD);
}

// One slot's row (an in-plan direct-to's row in place of its target's), then the hold that
// follows it. The row, or none.
DisplayLeg* addSlotRows(LegListing& l, uint8_t slot, bool inContainer, bool afterOrigin)
{
    DisplayLeg* r = nullptr;
    if (l.directAsRow && slot == l.directTarget) {
        r = l.list.convert(SLOT_DIRECT, inContainer);
        if (r) {
            r->leg = l.directTarget;
            r->direct = 1;
            markActive(l, r, SLOT_DIRECT);
        }
    } else if (l.list.inSequence(slot) || (slot == SLOT_DEST && afterOrigin)) {
        r = l.list.convert(slot, inContainer);
        markActive(l, r, slot);
    }
    if (r && slot == SLOT_ORIGIN && r->kind != DLK_MISSING) nameOriginRow(l, *r);
    if (r && slot == SLOT_DEST) r->kind = DLK_DEST;
    const bool holdHere = l.heldSlot != kNone &&
                          (l.heldSlot == slot || (l.heldSlot == SLOT_DIRECT && l.directAsRow && slot == l.directTarget));
    if (holdHere) addHoldRow(l, inContainer);
    return r;
}

// An off-plan direct-to leads the list.
void addOffPlanDirectRow(LegListing& l)
{
    if (!l.run || !l.directUsed || valid(l.directTarget)) return;
    if (l.activeLeg != SLOT_DIRECT && !(l.activeLeg == SLOT_HOLD && l.heldSlot == SLOT_DIRECT)) return;
    DisplayLeg* r = l.list.convert(SLOT_DIRECT, false);
    if (!r) return;
    r->direct = 1;
    if (l.activeLeg == SLOT_DIRECT) {
        r->active = 1;
        l.activeRow = l.list.count() - 1;
    }
}

// The texts and key of a container's row by its format, once its legs are listed (`lastRow`: the
// row of its last leg, or none).
void fillContainerRow(const LegListing& l, DisplayLeg& C, const PlanLeg& leg, uint8_t first, uint8_t last,
                      const DisplayLeg* lastRow)
{
    const PlanBody& p = l.plan;
    char ident[8], name1[8], name2[8];
    containerName(ident, leg, kContainerIdent, 6);
    containerName(name1, leg, kContainerName1, kContainerNameWidth);
    containerName(name2, leg, kContainerName2, kContainerNameWidth);
    switch (leg.format) {
    case FMT_DPART:   // identifier.transition
        C.kind = DLK_DPRT;
        std::snprintf(C.fix1, sizeof C.fix1, "%s.%s", ident, name2);
        if (lastRow) copyBoundedText(C.fix2, sizeof C.fix2, lastRow->fix1);
        break;
    case FMT_ARIVL:   // transition.identifier
        C.kind = DLK_ARVL;
        std::snprintf(C.fix1, sizeof C.fix1, "%s.%s", name1, ident);
        if (lastRow && valid(last) && NavLegManualEnd(l.list.navLeg(last).type))
            copyBoundedText(C.fix2, sizeof C.fix2, "vectors");
        else if (lastRow)
            copyBoundedText(C.fix2, sizeof C.fix2, lastRow->fix1);
        break;
    case FMT_APRCH: {
        C.kind = DLK_APPR;
        char name[kProcTypeNameSize] = {};
        if (GetApprTypeName(planLegByte(leg, kLegApproachOption), approachCode(leg), name, sizeof name))
            copyBoundedText(C.fix1, sizeof C.fix1, name);
        copyIdent(C.fix2, p.legs[SLOT_DEST].ident, 6);
        C.key = fixKey(l.list.navLeg(SLOT_DEST).to);
        break;
    }
    default:
        C.kind = DLK_ARWY;
        copyBoundedText(C.fix1, sizeof C.fix1, ident);
        if (valid(first)) copyIdent(C.fix2, p.legs[first].ident, 6);
        if (lastRow) copyBoundedText(C.fix3, sizeof C.fix3, lastRow->fix1);
        break;
    }
}

// A collapsed container: its leg rows dropped again, their lengths summed into its row, which
// becomes the active row when one of them was; the legs hidden in it remember its row.
void collapseContainer(LegListing& l, int32_t cRow, int32_t firstLegRow, int32_t lastLegRow)
{
    DisplayLeg& C = *l.list.row(cRow);
    const DisplayLeg* lastRow = lastLegRow >= firstLegRow ? l.list.row(lastLegRow) : nullptr;
    int32_t sum = 0;
    for (int32_t i = firstLegRow; i <= lastLegRow; ++i) sum += l.list.row(i)->length;
    C.length = sum;
    C.approach = lastRow ? lastRow->approach : 0;
    if (l.activeRow >= firstLegRow && l.activeRow <= lastLegRow) {
        for (int32_t i = l.activeRow + 1; i <= lastLegRow; ++i) l.extraToGo += l.list.row(i)->length / 100.0f;
        l.activeRow = cRow;
        C.active = 1;
    }
    for (int32_t i = firstLegRow; i <= lastLegRow; ++i) {
        const uint8_t hidden = l.list.row(i)->leg;
        if (valid(hidden)) l.foldedInto[hidden] = static_cast<int16_t>(cRow);
    }
    l.list.truncate(cRow + 1);
}

// A procedure or airway at `slot`: its own entry leg's row, its reserved row, its legs' rows, then
// its row filled (and collapsed unless expanded). True when the walk ends here: no room for its
// row, or an approach that the destination follows (the destination has no row of its own).
bool addContainerRows(LegListing& l, uint8_t slot)
{
    const PlanBody& p = l.plan;
    const PlanLeg& leg = p.legs[slot];
    l.list.noteContainer(leg.format);
    const uint8_t first = planLegByte(leg, kLegFirstChild);
    const uint8_t last = planLegByte(leg, kLegLastChild);
    if (l.list.inSequence(slot)) {
        // The leg into the container's first fix is flown like any other leg (the one after the
        // origin, when an approach follows it): its bracketed row is the active row then.
        DisplayLeg* entry = l.list.convert(slot, false);
        if (entry) {
            entry->link = 1;
            entry->leg = first;
            markActive(l, entry, slot);
        }
    }
    if (!l.list.add()) return true;
    const int32_t cRow = l.list.count() - 1;
    uint8_t child = first;
    for (int32_t g = 0; valid(child) && !l.list.full() && g < kPlanLegs; ++g) {
        addSlotRows(l, child, true, false);
        if (child == last) break;
        child = p.next[child];
    }
    DisplayLeg& C = *l.list.row(cRow);
    const int32_t firstLegRow = cRow + 1;
    const int32_t lastLegRow = l.list.count() - 1;
    const DisplayLeg* lastRow = lastLegRow >= firstLegRow ? l.list.row(lastLegRow) : nullptr;
    C.leg = slot;
    C.angle1 = -1;
    C.dist = l.list.count() - cRow - 1;
    C.key = lastRow ? lastRow->key : 0;
    fillContainerRow(l, C, leg, first, last, lastRow);
    if (leg.format != FMT_APRCH) {
        C.insert = (!l.expand && lastRow) ? lastRow->insert : 0;
        C.airway = (!l.expand && lastRow) ? lastRow->airway : 0;
    }
    if (!l.expand) collapseContainer(l, cRow, firstLegRow, lastLegRow);
    return leg.format == FMT_APRCH && p.next[slot] == SLOT_DEST;
}

// The plan in order from the origin to the destination, containers entered at their first leg.
void walkPlanRows(LegListing& l)
{
    const PlanBody& p = l.plan;
    bool originRow = false;
    uint8_t cur = SLOT_ORIGIN;
    for (int32_t steps = 0; valid(cur) && !l.list.full() && steps < kPlanLegs; ++steps) {
        if (IsContainerFormat(p.legs[cur].format)) {
            if (addContainerRows(l, cur)) break;
        } else {
            DisplayLeg* r = addSlotRows(l, cur, false, originRow && cur == SLOT_DEST);
            if (cur == SLOT_ORIGIN) originRow = r != nullptr;
        }
        if (cur == SLOT_DEST) break;
        cur = p.next[cur];
    }
}

// Cumulative distances from the aircraft (from the active row on) and the times en route; without
// an active row the distances run from the first leg and no times are set.
void setDistancesAndTimes(LegListing& l)
{
    LegListBuilder& list = l.list;
    const int32_t n = list.count();
    if (n > 0) list.row(0)->cumulative = 0;
    if (l.activeRow < 1) {
        for (int32_t i = 1; i < n; ++i) {
            DisplayLeg* r = list.row(i);
            r->cumulative = addLengths(i > 1 ? list.row(i - 1)->cumulative : 0, r->length);
        }
        return;
    }
    for (int32_t i = 1; i < l.activeRow; ++i) list.row(i)->cumulative = 0;
    DisplayLeg* a = list.row(l.activeRow);
    a->cumulative = l.toGoValid ? TruncToInt32(std::round((static_cast<double>(l.toGo) + l.extraToGo) * 100.0)) : a->length;
    for (int32_t i = l.activeRow + 1; i < n; ++i)
        list.row(i)->cumulative = addLengths(list.row(i - 1)->cumulative, list.row(i)->length);
    for (int32_t i = 0; i < n; ++i) {
        DisplayLeg* r = list.row(i);
        r->ete = FpTimeSeconds(r->length, l.groundSpeed);
        r->total = FpTimeSeconds(r->cumulative, l.groundSpeed);
    }
}

// The row for the cursor: the requested slot's (its container's row when it is folded into one),
// else the first discontinuity of a plan being edited, else the active row; -1 for none.
int32_t findCursorRow(LegListing& l, uint8_t flight, uint8_t cursorSlot, int32_t cursorOnContainer)
{
    LegListBuilder& list = l.list;
    const int32_t n = list.count();
    uint8_t cursor = cursorSlot;
    if (cursor == SLOT_DIRECT) cursor = valid(l.directTarget) ? l.directTarget : kNone;
    int32_t cursorRow = -1;
    if (cursorSlot == kNone || (cursorSlot == SLOT_DIRECT && l.directAsRow)) {
        if (flight != FLIGHT_ACT && cursorSlot == kNone) {
            for (int32_t i = 1; i < n && cursorRow < 0; ++i) {
                if (list.row(i)->kind != LEG_DSC) continue;
                cursorRow = (i >= 2 && list.row(i - 1)->leg == SLOT_ORIGIN) ? i - 1 : i;
            }
        }
        if (cursorRow < 0 && l.activeRow >= 0) cursorRow = l.activeRow;
        return cursorRow;
    }
    int32_t any = -1;
    for (int32_t i = 1; i < n; ++i) {
        const DisplayLeg* r = list.row(i);
        if (r->leg != cursor) continue;
        if (any < 0) any = i;
        if ((r->link != 0) == (cursorOnContainer != 0) || (cursorOnContainer && r->kind >= DLK_DPRT && r->kind <= DLK_APPR))
            return i;
    }
    if (any >= 0) return any;
    // A leg folded into a collapsed airway or procedure: the cursor goes to that container's row.
    return valid(cursor) ? l.foldedInto[cursor] : -1;
}

}  // namespace

const FpLegRowConverter FpLegRowConverters[kNavLegTypes] = {
    convAF,   convCA,  convFixCourse, convTF,  convFM,     convHold, convHold,  convHold, convIF,
    convPI,   convRF,  convTF,        convVA,  convVA,     convDsc,  convCD,    convPilot, convRadial,
    convFA,   convFC,  convFD,        convVD,  convPilot,  convRadial, convBk,  convOb,
};

const char* DisplayLegKindName(int32_t kind)
{
    return kind >= 0 && kind < kDisplayLegKinds ? kKindNames[kind] : "???";
}

int32_t FpTimeSeconds(int32_t hundredthsNm, float groundSpeedKt)
{
    if (!(groundSpeedKt > 0.0f)) return 0;
    return TruncToInt32(std::round(static_cast<double>(hundredthsNm) * 36.0 / static_cast<double>(groundSpeedKt)));
}

uint8_t GetFpLegList(uint8_t flight, DisplayLeg* rows, uint8_t* count, uint8_t* revision, uint8_t cursorSlot,
                     int32_t expand, int32_t directRow, int32_t cursorOnContainer, int32_t currentBuffer)
{
    *count = 0;
    *revision = kNone;
    FlightRecord* f = GetFlight(flight);
    if (!f) return kNone;
    if (f->planRecord->legs[SLOT_ORIGIN].format == FMT_EMPTY) {
        ReleaseFlight(f);
        return kNone;
    }
    const NavBuffer& buf = listedBuffer(f, currentBuffer);
    if (f->id == FLIGHT_ACT) *revision = buf.image.header.revision;
    LegListing l(f, buf, rows, expand);

    readActiveLeg(l, directRow, f->id == FLIGHT_ACT);
    addHeaderRow(l);
    addOffPlanDirectRow(l);
    walkPlanRows(l);
    setDistancesAndTimes(l);
    const int32_t cursorRow = findCursorRow(l, flight, cursorSlot, cursorOnContainer);
    ReleaseFlight(f);
    *count = static_cast<uint8_t>(l.list.count());
    return static_cast<uint8_t>(cursorRow < 0 ? 0 : cursorRow);
}

void GetFpSummary(uint8_t flight, FpSummary* s)
{
    std::memset(s, 0, sizeof *s);
    FlightRecord* f = GetFlight(flight);
    if (!f) return;
    const PlanBody& p = *f->planRecord;
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY) {
        ReleaseFlight(f);
        return;
    }
    const NavBuffer& b = listedBuffer(f, 0);
    auto navTo = [&](uint8_t slot) {
        const uint8_t i = b.uiToNav[slot];
        return NavFix(b.image.legs[i < kNavPlanLegs ? i : kNavPlanLegs - 1].to);
    };
    s->origin = navTo(SLOT_ORIGIN);
    if (p.legs[SLOT_DEST].format == FMT_DEST) s->destination = navTo(SLOT_DEST);
    if (p.alternate.format == FMT_ALT) {
        char ident[7];
        std::memcpy(ident, p.alternate.ident, 6);
        ident[6] = 0;
        DbKey key = 0;
        if (DbFindIdentNear(ident, p.alternate.wptType, p.alternate.lat, p.alternate.lon, &key) && key != 0) {
            s->alternate.type = p.alternate.wptType;
            std::memcpy(s->alternate.ident, p.alternate.ident, 6);
            s->alternate.ident[6] = 0;
            s->alternate.lat = p.alternate.lat;
            s->alternate.lon = p.alternate.lon;
            s->alternate.key = key;
        }
    }
    // A selection of the summary from a procedure container (or the stored approach, which is laid
    // out as an approach container): its airport, names and, for an approach, the code and option.
    auto selection = [](uint8_t (&out)[kSelectionSize], const PlanLeg& c, uint32_t airport) {
        writeLe32(out + kSelectionAirport, airport);
        char* ident = reinterpret_cast<char*>(out + kSelectionIdent);
        char* runway = reinterpret_cast<char*>(out + kSelectionRunway);
        char* transition = reinterpret_cast<char*>(out + kSelectionTransition);
        char name1[8], name2[8];
        containerName(name1, c, kContainerName1, kContainerNameWidth);
        containerName(name2, c, kContainerName2, kContainerNameWidth);
        if (c.format == FMT_APRCH) {
            out[kSelectionOption] = planLegByte(c, kLegApproachOption);
            std::memcpy(ident, approachCode(c), kApproachCodeSize);
            copyPaddedText(transition, kContainerNameWidth, name1);
            return;
        }
        char name[8];
        containerName(name, c, kContainerIdent, 6);
        copyPaddedText(ident, 6, name);
        copyPaddedText(runway, kContainerNameWidth, c.format == FMT_DPART ? name1 : name2);
        copyPaddedText(transition, kContainerNameWidth, c.format == FMT_DPART ? name2 : name1);
    };
    if (f->runState && f->runState->storedApproach[0] != 0) {
        PlanLeg stored{};
        static_assert(sizeof f->runState->storedApproach == sizeof stored);
        std::memcpy(&stored, f->runState->storedApproach, sizeof stored);
        stored.format = FMT_APRCH;
        selection(s->storedApproach, stored, s->origin.key);
    }
    // The summary's rule, on purpose: only the departure selection's kind byte is written, once
    // for each procedure present, in this order: 1 for a departure, then 2 for an arrival, then 0
    // for an approach. It ends as the kind of the last procedure present (2 with an arrival even
    // when there is no departure). The other selections' kind bytes stay 0; the pages set the
    // kinds of the selections they use themselves. Not a slip for `arrival` and `approach`.
    if (p.legs[SLOT_DEPARTURE].format == FMT_DPART) {
        selection(s->departure, p.legs[SLOT_DEPARTURE], s->origin.key);
        s->departure[kSelectionKind] = 1;
    }
    if (p.legs[SLOT_ARRIVAL].format == FMT_ARIVL) {
        selection(s->arrival, p.legs[SLOT_ARRIVAL], s->destination.key);
        s->departure[kSelectionKind] = 2;
    }
    if (p.legs[SLOT_APPROACH].format == FMT_APRCH) {
        selection(s->approach, p.legs[SLOT_APPROACH], s->destination.key);
        char* transition = reinterpret_cast<char*>(s->approach + kSelectionTransition);
        if (std::strncmp(transition, "Vecto", 6) == 0) copyBoundedText(transition, kProcTextSize, "Vectors");
        s->departure[kSelectionKind] = 0;
    }
    ReleaseFlight(f);
}

int32_t RebuildModFp()
{
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (!m) return 0;
    BuildNavFp(m);
    const int32_t r = CurrentNav(m).image.header.activeLeg != -1 ? 1 : 0;
    ReleaseFlight(m);
    return r;
}

uint32_t GetActiveLegKey()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    uint32_t key = 0;
    const uint8_t e = a->runState->activeLeg;
    if (valid(e)) {
        const NavLeg& L = NavLegOf(a, e);
        if (NavLegEndsAtFix(L.type)) key = NavFix(L.to).key;
    }
    ReleaseFlight(a);
    return key;
}

namespace {

bool legIsWaypoint(const PlanLeg& l, const WaypointRef& w)
{
    return PlanLegSingleFix(l.format) && l.wptType == static_cast<uint8_t>(w.type) && l.lat == w.lat &&
           l.lon == w.lon && std::strncmp(l.ident, w.ident, 6) == 0;
}

// Whether the flight flies a direct-to (or holds at its fix) to the waypoint. Slot 5 is not linked
// into the plan's list, and the active flight may fly it with no plan at all; a direct-to the plan
// has left stays in its slot unflown and counts no more. With needsPlan (the modified flight) only
// a flight with an origin counts: an execute leaves it without one, holding what is no plan now.
bool directToWaypoint(const FlightRecord* f, bool needsPlan, const WaypointRef& w)
{
    const PlanBody& p = *f->planRecord;
    const uint8_t active = f->runState->activeLeg;
    const bool holdAtDirect = p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT;
    const bool flown = active == SLOT_DIRECT || (active == SLOT_HOLD && holdAtDirect);
    if (!flown || (needsPlan && p.legs[SLOT_ORIGIN].format == FMT_EMPTY)) return false;
    return legIsWaypoint(p.legs[SLOT_DIRECT], w);
}

}  // namespace

int32_t IsWaypointInPlan(const PlanBody& p, const WaypointRef& w)
{
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY || p.legs[SLOT_DEST].format == FMT_EMPTY) return 0;
    uint8_t s = SLOT_ORIGIN;
    for (int32_t g = 0; valid(s) && g < kPlanLegs; ++g) {
        if (legIsWaypoint(p.legs[s], w)) return 1;
        s = p.next[s];
    }
    return 0;
}

int32_t IsWaypointInAnyFp(const WaypointRef& w)
{
    // A plan that cannot be read (a stop ended the wait) counts as using the waypoint: the
    // caller then leaves the waypoint as it is.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 1;
    FlightRecord* m = GetFlightAfter(FLIGHT_MOD, a);
    if (!m) return 1;
    const bool used = IsWaypointInPlan(*a->planRecord, w) || IsWaypointInPlan(*m->planRecord, w) ||
                      directToWaypoint(a, false, w) || directToWaypoint(m, true, w);
    int32_t r = used ? 1 : 0;
    ReleaseFlight(m);
    ReleaseFlight(a);
    if (r != 0) return r;
    // The library under its lock, taken alone.
    if (!FpLibraryLock()) return 1;
    for (uint8_t s = 0; s < kLibrarySlots && r == 0; ++s) r = IsWaypointInPlan(LibraryPlan(s).body, w);
    FpLibraryUnlock();
    return r;
}
