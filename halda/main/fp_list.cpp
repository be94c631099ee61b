// Plan leg lists (see fp.h): taking and giving back leg slots, unlinking legs and containers,
// splitting and dissolving containers, discontinuities, the change marks of the modified plan and
// the clean-up every edit ends with. Every operation runs under the flight's lock held by the
// caller; no index read from a plan is used before it is checked against the slot array.
#include <cstring>

#include "c_declar.h"
#include "fp.h"

// Keeps a plan's legs as doubly linked lists: a top level from origin to destination, and a
// sub-list of children for each container. PopFreeLeg hands out slots and FreeLeg takes them back;
// deleting, splitting and dissolving relink the neighbours around them. An edit ends with
// FinishEdit, which merges repeated legs and needless discontinuities, settles the direct-to and
// hold slots and rebuilds the navigation image. These marks tie the steps together: changes to the
// modified plan set them, FinishEdit reads them, and none of these functions clears them.
int32_t ModChangedMarks[kPlanLegs];

namespace {

bool valid(uint8_t v) { return v < kPlanLegs; }

// FreeLeg asks this before pushing; a slot stacked twice would later be handed out as two
// different legs.
bool onFreeStack(const FlightRecord* f, uint8_t slot)
{
    for (uint8_t i = 0; i < f->freeCount && i < kPlanLegs; ++i)
        if (f->freeLegs[i] == slot) return true;
    return false;
}

// Links `leg` between a and the leg after a (top level or inside a's sub-list).
void linkAfter(PlanBody& p, uint8_t a, uint8_t leg)
{
    const uint8_t n = p.next[a];
    p.next[leg] = n;
    p.prev[leg] = a;
    if (valid(n)) p.prev[n] = leg;
    p.next[a] = leg;
    p.parent[leg] = p.parent[a];
}

// The buffer the list tests read: the un-offset one for ACT while the parallel track is flown.
NavBuffer& testBuffer(FlightRecord* f) { return (f->id == FLIGHT_ACT && PtkActive()) ? OtherNav(f) : CurrentNav(f); }

// Finds the navigation leg through the buffer's uiToNav map. A slot without a mapped leg gives
// nullptr, which the callers treat as no match.
const NavLeg* testLeg(FlightRecord* f, uint8_t slot)
{
    if (!valid(slot)) return nullptr;
    NavBuffer& b = testBuffer(f);
    const uint8_t index = b.uiToNav[slot];
    return index < kNavPlanLegs ? &b.image.legs[index] : nullptr;
}


// The leg a container stands for in the clean-up tests: its last child.
uint8_t testSlot(const PlanBody& p, uint8_t slot)
{
    if (valid(slot) && IsContainerFormat(p.legs[slot].format)) {
        const uint8_t last = planLegByte(p.legs[slot], kLegLastChild);
        if (valid(last)) return last;
    }
    return slot;
}

}  // namespace

// Takes the top of the stack. Entries naming a fixed slot or lying outside the array are discarded
// on the way, so a bad stack cannot hand out the origin or destination. Gives kNone when the stack
// runs out.
uint8_t PopFreeLeg(FlightRecord* f)
{
    while (f->freeCount > 0) {
        const uint8_t s = f->freeLegs[--f->freeCount];
        if (s >= kFirstFreeLeg && valid(s)) return s;
    }
    return kNone;
}

// Empties the slot and its own links only. The neighbours and the container's first and last child
// bytes are left as they are, so callers relink around the slot themselves.
void FreeLeg(FlightRecord* f, uint8_t slot)
{
    if (!valid(slot)) return;
    PlanBody& p = *f->planRecord;
    p.legs[slot] = PlanLeg{};
    p.next[slot] = kNone;
    p.prev[slot] = kNone;
    p.parent[slot] = kNone;
    // Fixed slots are emptied but never stacked, since they keep their role in the plan.
    if (slot >= kFirstFreeLeg && !onFreeStack(f, slot) && f->freeCount < kFreeLegSlots)
        f->freeLegs[f->freeCount++] = slot;
    if (f->id == FLIGHT_MOD) {
        ModChangedMarks[slot] = 1;
        // A hold's prev names the leg it is flown at, so the hold counts as changed together with
        // that leg.
        if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == slot) ModChangedMarks[SLOT_HOLD] = 1;
    }
}

void MarkLegChanged(FlightRecord* f, uint8_t slot, int32_t withHold)
{
    if (f->id != FLIGHT_MOD || !valid(slot)) return;
    ModChangedMarks[slot] = 1;
    const PlanBody& p = *f->planRecord;
    if (withHold && p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == slot) ModChangedMarks[SLOT_HOLD] = 1;
}

// Takes a container out of the top level and returns what then follows its predecessor. Its
// children are not freed here: DeleteLeg frees them beforehand and DissolveSingleChild detaches
// the one that stays.
uint8_t UnlinkContainer(FlightRecord* f, uint8_t a)
{
    if (!valid(a) || a <= SLOT_DEST) return valid(a) ? f->planRecord->next[a] : kNone;
    PlanBody& p = *f->planRecord;
    const uint8_t b = p.prev[a];
    const uint8_t n = p.next[a];
    if (valid(b)) p.next[b] = n;
    if (valid(n)) p.prev[n] = b;
    uint8_t freed = a;
    if (a < kFirstFreeLeg) {
        // A later container of the same kind moves into the fixed slot.
        uint8_t c = n;
        for (int32_t guard = 0; valid(c) && c != SLOT_DEST && guard < kPlanLegs; ++guard) {
            const uint8_t format = p.legs[c].format;
            if (format == p.legs[a].format) {
                p.legs[a] = p.legs[c];
                const uint8_t cp = p.prev[c];
                const uint8_t cn = p.next[c];
                p.prev[a] = cp;
                p.next[a] = cn;
                p.parent[a] = kNone;
                if (valid(cp)) p.next[cp] = a;
                if (valid(cn)) p.prev[cn] = a;
                // The moved children still name the old slot c as their parent, so each is pointed
                // at a.
                uint8_t child = planLegByte(p.legs[a], kLegFirstChild);
                for (int32_t g = 0; valid(child) && g < kPlanLegs; ++g) {
                    p.parent[child] = a;
                    child = p.next[child];
                }
                p.next[c] = kNone;
                p.prev[c] = kNone;
                freed = c;
                break;
            }
            // The search passes over plain legs but ends at the first container of another kind.
            if (IsContainerFormat(format)) break;
            c = p.next[c];
        }
        // After a move, slot a holds another container's data, so its navigation leg is built
        // again.
        if (freed != a) BuildNavLeg(f, a, 0);
    }
    FreeLeg(f, freed);
    // Read from b again rather than returning n: in the chain b, a, c the container c has moved
    // into slot a, so the answer is a and slot c is already free.
    return valid(b) ? p.next[b] : kNone;
}

// Replaces a top-level container whose only child is a fix-to-fix leg with a plain waypoint. The
// child keeps its slot and takes the container's place in the list; anything else is left
// untouched.
void DissolveSingleChild(FlightRecord* f, uint8_t c)
{
    if (!valid(c)) return;
    PlanBody& p = *f->planRecord;
    if (!IsContainerFormat(p.legs[c].format) || p.parent[c] != kNone) return;
    const uint8_t first = planLegByte(p.legs[c], kLegFirstChild);
    if (!valid(first) || p.next[first] != kNone) return;
    if (!NavLegFixToFix(NavLegOf(f, first).type)) return;
    // Copied out first, because UnlinkContainer may refill or free the container's slot before the
    // fix is last needed.
    WaypointRef to;
    std::memcpy(&to, NavLegOf(f, c).to, sizeof to);
    PlanLeg& leg = p.legs[first];
    leg = PlanLeg{};
    leg.format = FMT_WPT;
    std::memcpy(leg.ident, to.ident, sizeof leg.ident);
    leg.wptType = static_cast<uint8_t>(to.type);
    leg.lat = to.lat;
    leg.lon = to.lon;
    p.parent[first] = kNone;
    p.prev[first] = kNone;
    const uint8_t before = p.prev[c];
    BuildNavLeg(f, first, to.key);
    UnlinkContainer(f, c);
    if (!valid(before)) return;
    linkAfter(p, before, first);
    p.parent[first] = kNone;
}

// Cuts a container after child a: children w, a, y, z become w, a in the old container and y, z in
// a new one right behind it. Nothing happens when a is the last child.
void SplitContainer(FlightRecord* f, uint8_t a)
{
    if (!valid(a)) return;
    PlanBody& p = *f->planRecord;
    const uint8_t b = p.parent[a];
    if (!valid(b) || !IsContainerFormat(p.legs[b].format) || !valid(p.next[a])) return;
    const uint8_t n = PopFreeLeg(f);
    // Checked before any link changes, so running out of slots leaves the container whole.
    if (n == kNone) {
        G2_REPORT(REPORT_WARNING, "F000", "SplitContainer: no free leg%d\r\n", 0);
        return;
    }
    linkAfter(p, b, n);
    p.parent[n] = kNone;
    // Copied before b's last child is changed, so the new container inherits the old last child
    // and only needs a new first one.
    p.legs[n] = p.legs[b];
    const uint8_t rest = p.next[a];
    setPlanLegByte(p.legs[b], kLegLastChild, a);
    setPlanLegByte(p.legs[n], kLegFirstChild, rest);
    p.prev[rest] = kNone;
    p.next[a] = kNone;
    uint8_t child = rest;
    for (int32_t g = 0; valid(child) && g < kPlanLegs; ++g) {
        p.parent[child] = n;
        child = p.next[child];
    }
    BuildNavLeg(f, n, 0);
    // The new container goes first. Dissolving b, when b is a fixed slot, can pull n into that
    // slot and free n, and the second call would then look at an emptied slot.
    DissolveSingleChild(f, n);
    DissolveSingleChild(f, b);
}

// Removes a leg, or a container with all its children, and returns the slot to carry on from. What
// happens to the container depends on whether the child was its only, first, middle or last one.
uint8_t DeleteLeg(FlightRecord* f, uint8_t s)
{
    if (!valid(s)) return kNone;
    PlanBody& p = *f->planRecord;
    if (s <= SLOT_DEST) return p.next[s];   // the ends of the plan are never unlinked
    const uint8_t pr = p.prev[s];
    const uint8_t n = p.next[s];
    const uint8_t c = p.parent[s];
    if (c == kNone) {
        if (IsContainerFormat(p.legs[s].format)) {
            uint8_t child = planLegByte(p.legs[s], kLegFirstChild);
            for (int32_t g = 0; valid(child) && g < kPlanLegs; ++g) {
                // Read before FreeLeg, which clears the child's links.
                const uint8_t next = p.next[child];
                FreeLeg(f, child);
                child = next;
            }
            return UnlinkContainer(f, s);
        }
        if (valid(pr)) p.next[pr] = n;
        if (valid(n)) p.prev[n] = pr;
        FreeLeg(f, s);
        return n;
    }
    if (!valid(c)) return kNone;
    if (pr == kNone) {
        if (n == kNone) {
            FreeLeg(f, s);
            return UnlinkContainer(f, c);
        }
        setPlanLegByte(p.legs[c], kLegFirstChild, n);
        p.prev[n] = kNone;
        FreeLeg(f, s);
        // The container now begins at another child, so its navigation leg is rebuilt before the
        // dissolve test reads it.
        BuildNavLeg(f, c, 0);
        DissolveSingleChild(f, c);
        return n;
    }
    if (n != kNone) {
        p.next[pr] = n;
        p.prev[n] = pr;
        FreeLeg(f, s);
        // The children on either side of the removed leg no longer follow from one another, so the
        // container is cut there.
        SplitContainer(f, pr);
        return n;
    }
    setPlanLegByte(p.legs[c], kLegLastChild, pr);
    p.next[pr] = kNone;
    FreeLeg(f, s);
    const uint8_t after = p.next[c];
    DissolveSingleChild(f, c);
    return after;
}

// Links a discontinuity behind a and returns its slot, or kNone with the plan unchanged when there
// is no place or no free slot.
uint8_t InsertDisco(FlightRecord* f, uint8_t a)
{
    if (!valid(a)) return kNone;
    PlanBody& p = *f->planRecord;
    // After a last child the discontinuity follows its container.
    if (p.next[a] == kNone && valid(p.parent[a])) a = p.parent[a];
    if (!valid(p.next[a])) return kNone;   // nothing follows the destination
    const uint8_t d = PopFreeLeg(f);
    if (d == kNone) return kNone;
    linkAfter(p, a, d);
    p.legs[d] = PlanLeg{};
    p.legs[d].format = FMT_DISCO;
    BuildNavLeg(f, d, 0);
    // The following leg now starts after a gap and counts as changed; passing 0 leaves a hold at
    // it unmarked, so this mark alone does not make FinishEdit drop the hold.
    MarkLegChanged(f, p.next[d], 0);
    return d;
}

// Adds up to count placeholder legs behind s, formatted as discontinuities for the caller to fill,
// and returns the last one. With count 3 and two slots left it adds two and returns the second, so
// a valid result does not prove that all were added.
uint8_t AllocLegsAfter(FlightRecord* f, uint8_t s, uint8_t count)
{
    if (!valid(s)) return kNone;
    PlanBody& p = *f->planRecord;
    // New legs belong to the top level. A middle child is first made the last of its container by
    // the split, and the next line then steps out to that container, unless the split dissolved
    // it.
    if (p.next[s] != kNone && valid(p.parent[s])) SplitContainer(f, s);
    if (p.next[s] == kNone && valid(p.parent[s])) s = p.parent[s];
    if (!valid(p.next[s])) return kNone;
    uint8_t last = kNone;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t leg = PopFreeLeg(f);
        if (leg == kNone) break;
        linkAfter(p, s, leg);
        p.legs[leg] = PlanLeg{};
        p.legs[leg].format = FMT_DISCO;
        s = leg;
        last = leg;
    }
    return last;
}

// Compares the to fixes of both legs, so it is true when b ends where a already ends. A slot with
// no navigation leg gives 0.
int32_t LegsJoin(FlightRecord* f, uint8_t a, uint8_t b)
{
    const NavLeg* x = testLeg(f, a);
    const NavLeg* y = testLeg(f, b);
    if (!x || !y) return 0;
    WaypointRef w;
    std::memcpy(&w, y->to, sizeof w);
    return FixesEqual(NavFix(x->to), w) ? 1 : 0;
}

// Tests the leg's to fix when the leg ends at or uses it. Without strict, a leg whose fix use is 2
// is matched by its from fix instead.
int32_t LegEndsAtWaypoint(FlightRecord* f, uint8_t slot, const WaypointRef& w, int32_t strict)
{
    if (!valid(slot)) return 0;
    NavBuffer& b = testBuffer(f);
    const uint8_t index = b.uiToNav[slot];
    // A map entry beyond the legs in the image counts as no match.
    if (index >= b.image.header.legCount || index >= kNavPlanLegs) return 0;
    const NavLeg& L = b.image.legs[index];
    if (NavLegEndsAtFix(L.type) || NavLegFixUse(L.type) == 1) return FixesEqual(NavFix(L.to), w) ? 1 : 0;
    if (!strict && NavLegFixUse(L.type) == 2) return FixesEqual(NavFix(L.from), w) ? 1 : 0;
    return 0;
}

// Copies a container and its children into slot ts, which the caller has already linked, since its
// own links are not touched. Navigation legs are copied along with the plan legs instead of being
// rebuilt.
void CopyContainerLegs(FlightRecord* t, uint8_t ts, FlightRecord* s, uint8_t ss)
{
    if (!valid(ts) || !valid(ss)) return;
    PlanBody& tp = *t->planRecord;
    const PlanBody& sp = *s->planRecord;
    tp.legs[ts] = sp.legs[ss];
    std::memcpy(&NavLegOf(t, ts), &NavLegOf(s, ss), sizeof(NavLeg));
    uint8_t prevCopy = kNone;
    uint8_t child = planLegByte(sp.legs[ss], kLegFirstChild);
    // The copied bytes name slots of the source plan, so they are cleared until the copies have
    // slots of their own.
    setPlanLegByte(tp.legs[ts], kLegFirstChild, kNone);
    setPlanLegByte(tp.legs[ts], kLegLastChild, kNone);
    for (int32_t g = 0; valid(child) && g < kPlanLegs; ++g) {
        const uint8_t b = PopFreeLeg(t);
        if (b == kNone) {
            G2_REPORT(REPORT_WARNING, "F000", "CopyContainerLegs: out of legs%d\r\n", 0);
            break;
        }
        tp.legs[b] = sp.legs[child];
        tp.parent[b] = ts;
        tp.prev[b] = prevCopy;
        tp.next[b] = kNone;
        if (prevCopy == kNone) setPlanLegByte(tp.legs[ts], kLegFirstChild, b);
        else tp.next[prevCopy] = b;
        NavLeg& nl = NavLegOf(t, b);
        std::memcpy(&nl, &NavLegOf(s, child), sizeof(NavLeg));
        nl.built = 1;
        nl.changeStamp = 0;
        prevCopy = b;
        child = sp.next[child];
    }
    // Also correct after running out: with three children and two free slots, the last child is
    // the second copy and the shortened list is still closed.
    setPlanLegByte(tp.legs[ts], kLegLastChild, prevCopy);
}

// Walks the top level with prev as the last leg kept. A deletion leaves prev in place and tests
// the next leg against it, so removing a discontinuity can expose a repeated fix that the next
// pass removes.
void CleanDiscontinuities(FlightRecord* f)
{
    PlanBody& p = *f->planRecord;
    uint8_t prev = SLOT_ORIGIN;
    uint8_t cur = p.next[prev];
    // Passes that delete do not advance prev, hence a bound above the slot count; it also ends the
    // walk if the links form a loop.
    for (int32_t guard = 0; valid(cur) && guard < 4 * kPlanLegs; ++guard) {
        const uint8_t after = p.next[cur];
        const uint8_t pt = testSlot(p, prev);
        const NavLeg* pl = testLeg(f, pt);
        const int32_t prevType = pl ? pl->type : -1;
        if (p.legs[cur].format == FMT_DISCO) {
            // Of two discontinuities in a row the second goes and the first is tested again, so
            // three shrink to one in two passes.
            if (valid(after) && p.legs[after].format == FMT_DISCO) {
                DeleteLeg(f, after);
                continue;
            }
            // Origin directly to destination is exempt: on a flight returning to its departure
            // airport both fixes are equal, yet the gap between them must stay.
            const bool endsWhereAfterBegins = (NavLegEndsAtFix(prevType) || NavLegFixUse(prevType) == 1) &&
                                              !(prev == SLOT_ORIGIN && after == SLOT_DEST) && LegsJoin(f, pt, after);
            // A container that opens with a course-to-fix leg brings its own course to its first
            // fix, so no discontinuity is kept before it.
            bool afterStartsCf = false;
            if (valid(after) && IsContainerFormat(p.legs[after].format)) {
                const uint8_t first = planLegByte(p.legs[after], kLegFirstChild);
                const NavLeg* fl = testLeg(f, first);
                afterStartsCf = fl && fl->type == LEG_CF;
            }
            if (!endsWhereAfterBegins && !NavLegManualEnd(prevType) && !afterStartsCf) {
                prev = cur;
                cur = after;
                continue;
            }
            cur = DeleteLeg(f, cur);
            continue;
        }
        if (!IsContainerFormat(p.legs[cur].format) && NavLegEndsAtFix(prevType) &&
            !(prev == SLOT_ORIGIN && cur == SLOT_DEST) && LegsJoin(f, pt, cur)) {
            // The destination cannot be deleted, so the leg before it that ends at the same fix
            // goes instead, and the walk is over.
            if (cur == SLOT_DEST) {
                if (pt != SLOT_ORIGIN) DeleteLeg(f, pt);
                break;
            }
            cur = DeleteLeg(f, cur);
            continue;
        }
        prev = cur;
        cur = after;
    }
}

namespace {

// A leg slot that an edit has freed (the ends of the plan are never free).
bool freed(const PlanBody& p, uint8_t v) { return valid(v) && v > SLOT_DEST && p.legs[v].format == FMT_EMPTY; }

// Slots 5 and 6 never keep pointing at a leg an edit freed: a hold at it goes; a direct-to that
// is flown resumes off the plan (and is linked again when its fix is still in the plan); one that
// is not flown goes.
void dropDanglingFixedSlots(FlightRecord* f)
{
    PlanBody& p = *f->planRecord;
    // The hold is settled first, so that the flown test below no longer sees a hold that has just
    // gone.
    if (p.legs[SLOT_HOLD].format == FMT_HOLD && freed(p, p.prev[SLOT_HOLD])) {
        FreeLeg(f, SLOT_HOLD);
        if (f->runState && f->runState->activeLeg == SLOT_HOLD) f->runState->activeLeg = kNone;
    }
    if (p.legs[SLOT_DIRECT].format != FMT_EMPTY && freed(p, p.next[SLOT_DIRECT])) {
        // A hold counts as well, because the direct-to may lie behind the hold being flown.
        const bool flown = f->runState && (f->runState->activeLeg == SLOT_DIRECT || f->runState->activeLeg == SLOT_HOLD);
        if (flown && p.legs[SLOT_DIRECT].format != FMT_VTF) {
            // The origin slot stands for a target off the plan; freed() never reports it, so later
            // checks leave this link alone.
            p.next[SLOT_DIRECT] = SLOT_ORIGIN;
            f->runState->directInPlan = 0;
            ReattachDirectTarget(f);
        } else {
            // A hold at the direct-to itself must go before the slot it refers to is emptied.
            if (p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT) FreeLeg(f, SLOT_HOLD);
            FreeLeg(f, SLOT_DIRECT);
            if (f->runState && (f->runState->activeLeg == SLOT_DIRECT || f->runState->activeLeg == SLOT_HOLD))
                f->runState->activeLeg = kNone;
        }
    }
    if (f->runState && freed(p, f->runState->activeLeg)) f->runState->activeLeg = kNone;
    // Any other link of the two slots that names a freed leg goes (a plan file may carry one).
    for (uint8_t fixed : {SLOT_DIRECT, SLOT_HOLD}) {
        if (freed(p, p.next[fixed])) p.next[fixed] = kNone;
        if (freed(p, p.prev[fixed])) p.prev[fixed] = kNone;
    }
}

}  // namespace

void FinishEdit(FlightRecord* f)
{
    CleanDiscontinuities(f);
    PlanBody& p = *f->planRecord;
    if (f->id == FLIGHT_MOD && f->runState) {
        PlanRunState& run = *f->runState;
        // The clean-up above may have marked the hold by freeing its leg, so this test has to come
        // after it.
        if (p.legs[SLOT_HOLD].format == FMT_HOLD && ModChangedMarks[SLOT_HOLD] != 0) FreeLeg(f, SLOT_HOLD);
        const bool directActive =
            run.activeLeg == SLOT_DIRECT ||
            (run.activeLeg == SLOT_HOLD && p.legs[SLOT_HOLD].format == FMT_HOLD && p.prev[SLOT_HOLD] == SLOT_DIRECT);
        // For an active direct-to, a changed target breaks the link: FMT_VTF is dropped with no
        // active leg left, while other formats carry on off the plan until ReattachDirectTarget
        // has run.
        const uint8_t target = p.next[SLOT_DIRECT];
        if (directActive && valid(target) && ModChangedMarks[target] != 0) {
            if (p.legs[SLOT_DIRECT].format == FMT_VTF) {
                FreeLeg(f, SLOT_DIRECT);
                run.activeLeg = kNone;
                BuildNavFp(f);
                return;
            }
            p.next[SLOT_DIRECT] = SLOT_ORIGIN;
            run.directInPlan = 0;
            BuildNavFp(f);
            ReattachDirectTarget(f);
        }
    }
    dropDanglingFixedSlots(f);
    // Built last, so that the image reflects the slots and active leg settled above.
    BuildNavFp(f);
}
