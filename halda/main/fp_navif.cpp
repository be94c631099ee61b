// The navigation plan exchanges and the baro-correction reminder (see fp_navif.h).
#include "fp_navif.h"
#include "fp_lib.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "cdts.h"
#include "cdts_ids.h"
#include "db_unpk.h"
#include "db_user.h"
#include "g2_sig.h"
#include "kernel.h"
#include "msg.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Exchanges the active flight's navigation plan with callers that hold their own image of it, and
// decides when the pilot is reminded about the altimeter setting. The revision in an image's
// header tells whether both copies describe the same plan, and the change stamps pick the legs to
// copy. Sequencing works in two numberings, the leg index in the navigation buffer and the slot in
// the plan, which uiToNav joins. It ends with the reminder check while ACT is still locked. This
// altitude record and the reset time below are the state kept here between calls.
AltitudeData g_altitudeCopy;
std::atomic<int64_t> g_baroResetMs{-1};   // clock of the last reset, -1 never

bool validSlot(uint8_t v) { return v < kPlanLegs; }
// The origin slot stands for the whole plan: while it is empty, the flight counts as having none.
bool planExists(const FlightRecord* f) { return f->planRecord->legs[SLOT_ORIGIN].format != FMT_EMPTY; }

// Caps the count at the size of the leg array, so loops and copies that use it stay inside the
// array.
int32_t legCountOf(const NavPlanHeader& h) { return h.legCount > kNavPlanLegs ? kNavPlanLegs : h.legCount; }

// The slot (walking in plan order from `from`) whose navigation leg is `index`; 255 when none.
uint8_t slotOfNavLeg(FlightRecord* f, uint8_t from, int32_t index)
{
    const PlanBody& p = *f->planRecord;
    const NavBuffer& b = CurrentNav(f);
    int32_t guard = 0;
    // The guard ends the walk after 2 * kPlanLegs steps, even if the links form a loop.
    for (uint8_t s = from; validSlot(s) && ++guard <= 2 * kPlanLegs; s = nextInPlanOrder(p, s)) {
        if (b.uiToNav[s] == index) return s;
    }
    return kNone;
}

}  // namespace

AltitudeData& FpAltitudeCopy() { return g_altitudeCopy; }

void GetNavPlanImage(NavPlanImage* image)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return;
    const NavPlanImage& current = CurrentNav(a).image;
    image->header = current.header;
    const int32_t n = legCountOf(current.header);
    std::memcpy(image->legs, current.legs, sizeof(NavLeg) * static_cast<size_t>(n));
    AdvanceNavRevision();   // past the seeds callers use to force a full copy
    ReleaseFlight(a);
}

int32_t SequenceActiveLeg(NavPlanImage* image)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    NavPlanHeader& h = CurrentNav(a).image.header;
    NavPlanHeader& ih = image->header;
    if (ih.revision != h.revision) {
        ReleaseFlight(a);
        return 0;
    }
    PlanBody& p = *a->planRecord;
    PlanRunState& run = *a->runState;
    const int16_t old = ih.activeLeg;
    // Counts from the image's active leg, not ACT's; an image with none (-1) moves to leg 0.
    int32_t next = old + 1;
    const int32_t count = legCountOf(ih);
    // With 5 legs and leg 4 active, next is 5 and the plan has ended. Both counts are tested
    // because next indexes the image as well as ACT's buffer.
    if (next >= count || next >= legCountOf(h)) {
        // The end of the plan: no active leg any more.
        ih.activeLeg = -1;
        h.activeLeg = -1;
        run.activeLeg = kNone;
        ReleaseFlight(a);
        return 1;
    }
    if (ih.approachEndLeg != 0 && next >= ih.approachEndLeg) {
        CancelPtk(a);
        // The header is fetched again because CancelPtk may change which buffer is current, and
        // next is then recounted from that header's active leg. If that runs past its last leg,
        // the old index is used.
        const NavPlanHeader& now = CurrentNav(a).image.header;
        next = now.activeLeg + 1;
        if (next >= legCountOf(now)) next = old;
        if (next < 0 || (next < kNavPlanLegs && CurrentNav(a).image.legs[next].type == LEG_BK)) {
            // A direct-to that does not join the plan is not sequenced past.
            ih.activeLeg = old;
            ReleaseFlight(a);
            return 1;
        }
    }
    // MOD is locked before the new index is written, so when it can't be had the image keeps its
    // active leg.
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (!m) {
        ReleaseFlight(a);
        return 0;
    }
    NavPlanHeader& current = CurrentNav(a).image.header;
    current.activeLeg = static_cast<int16_t>(next);
    ih.activeLeg = static_cast<int16_t>(next);
    bool rebuild = false;
    const bool holdInPlan = p.legs[SLOT_HOLD].format == FMT_HOLD;
    // The hold has its own slot beside the leg it is flown at, so it is recognised by its
    // navigation index before any search in plan order.
    if (holdInPlan && CurrentNav(a).uiToNav[SLOT_HOLD] == next) {
        run.activeLeg = SLOT_HOLD;
    } else {
        if (run.activeLeg == SLOT_HOLD) {
            // The hold is left: the held leg is active again and the hold leaves both plans.
            run.activeLeg = p.prev[SLOT_HOLD];
            FreeLeg(a, SLOT_HOLD);
            if (planExists(m) && m->planRecord->legs[SLOT_HOLD].format == FMT_HOLD) FreeLeg(m, SLOT_HOLD);
            rebuild = true;
        } else if (run.activeLeg == SLOT_DIRECT) {
            rebuild = true;
        }
        // Searches forward from the slot just flown, or from the origin when there is none. This
        // has to come before the rebuild, while uiToNav is still the mapping that next was counted
        // in.
        run.activeLeg = slotOfNavLeg(a, validSlot(run.activeLeg) ? run.activeLeg : SLOT_ORIGIN, next);
    }
    if (rebuild) {
        // With PTK active, the buffers are swapped and the flag cleared before BuildNavFp runs;
        // the flag is set again before BuildPtkFp, which comes last so that it follows the rebuilt
        // plan.
        const bool ptk = PtkActive();
        if (ptk) {
            SwapNavBuffers(a);
            FpSetPtkActive(false);
        }
        BuildNavFp(a);
        if (planExists(m)) BuildNavFp(m);
        if (ptk) {
            FpSetPtkActive(true);
            BuildPtkFp(a);
        }
        g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    }
    // No slot carries the new index, so the value written above is taken back and both headers
    // show no active leg.
    if (run.activeLeg == kNone) {
        ih.activeLeg = -1;
        CurrentNav(a).image.header.activeLeg = -1;
    } else if (planExists(m) && ModChangedMarks[run.activeLeg] == 0) {
        m->runState->activeLeg = run.activeLeg;
    }
    ReleaseFlight(m);
    // Needs ACT's lock but not MOD's, hence its place between the two releases.
    CheckBaroReminder(a);
    ReleaseFlight(a);
    SendFpChanged(1);
    return 1;
}

int32_t PutNavLegs(const NavPlanImage* image)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    NavPlanImage& current = CurrentNav(a).image;
    if (image->header.revision != current.header.revision) {
        ReleaseFlight(a);
        return 0;
    }
    const int32_t n = legCountOf(image->header);
    for (int32_t i = 0; i < n; ++i) {
        // Legs with equal stamps are skipped, and ACT's header is never written, so its active leg
        // stands whatever the image says.
        if (image->legs[i].changeStamp != current.legs[i].changeStamp) current.legs[i] = image->legs[i];
    }
    ReleaseFlight(a);
    return 1;
}

uint8_t SyncNavPlanImage(NavPlanImage* image)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    const NavPlanImage& current = CurrentNav(a).image;
    uint8_t result = 0;
    if (image->header.revision != current.header.revision) {
        image->header = current.header;
        const int32_t n = legCountOf(current.header);
        std::memcpy(image->legs, current.legs, sizeof(NavLeg) * static_cast<size_t>(n));
        result = 2;
    } else {
        const int32_t n = legCountOf(image->header);
        for (int32_t i = 0; i < n; ++i) {
            // A leg refreshed here does not raise the result by itself: if only stamps differ, the
            // caller still gets 0.
            if (image->legs[i].changeStamp != current.legs[i].changeStamp) image->legs[i] = current.legs[i];
        }
        if (image->header.activeLeg != current.header.activeLeg || image->header.word56 != current.header.word56) {
            image->header.activeLeg = current.header.activeLeg;
            image->header.word56 = current.header.word56;
            result = 1;
        }
    }
    ReleaseFlight(a);
    return result;
}

void ResetBaroReminder() { g_baroResetMs.store(kernelRetrieveClock()); }

void ClearBaroReminder() { g_baroResetMs.store(-1); }

void CheckBaroReminder(FlightRecord* flight)
{
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_FLIGHT_PLAN);
    if (g_altitudeCopy.baroSource != BARO_SOURCE_MANUAL) return;
    const int64_t reset = g_baroResetMs.load();
    // A reset at 1,000,000 ms keeps the reminder quiet through 2,799,999 and lets it through from
    // 2,800,000. The -1 of "never" skips this test.
    if (reset >= 0 && kernelRetrieveClock() - static_cast<uint32_t>(reset) < kBaroReminderQuietMs) return;
    const NavPlanImage& image = CurrentNav(flight).image;
    const int32_t active = image.header.activeLeg;
    if (active < 0) return;
    const int32_t count = legCountOf(image.header);
    // With leg 5 active in a plan of 7, legs 5 and 6 are looked at; with 10 legs it would be 5 to
    // 8. The first match posts the message once and ends the search.
    for (int32_t i = active; i < count && i <= active + 3; ++i) {
        if (NavLegAltitudeEnd(image.legs[i].type)) {
            postPilotMessage(MSG_BARO_CORRECTION, 1, 1);
            return;
        }
    }
}

int32_t GetDestinationElevation(int32_t* latitude, int32_t* longitude, int32_t* elevation)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (a == nullptr) return 0;
    int32_t found = 0;
    if (a->planRecord->legs[SLOT_DEST].format == FMT_DEST) {
        const WaypointRef fix = NavFix(NavLegOf(a, SLOT_DEST).to);
        // A destination missing from the database (key 0) has no record to read.
        const uint8_t typeByte = static_cast<uint8_t>(fix.type & 0xFF);
        const DbKey key = fix.key;
        if (key != 0 && typeByte == kDestinationAirport) {
            AirportInfo info{};
            // AptUnpkDetail takes the info filled here, so this call must come first.
            AptUnpk(&key, &info);
            AirportDetail detail{};
            AptUnpkDetail(&info, &detail, kAptPartFacts);
            *latitude = info.lat;
            *longitude = info.lon;
            *elevation = detail.facts.elevation;
            found = 1;
        } else if (key != 0 && typeByte == kDestinationUser) {
            UserWaypointForm form{};
            UserUnpk(&key, &form, 0);
            *latitude = form.lat;
            *longitude = form.lon;
            // The form's elevation text is "%-d" feet, NUL-terminated within its 8 bytes.
            *elevation = static_cast<int32_t>(std::strtol(form.elevation, nullptr, 10));
            // strtol gives 0 for text without a leading number, and the destination still counts
            // as found.
            found = 1;
        }
    }
    ReleaseFlight(a);
    return found;
}

int32_t IsApproachIlsOrLoc()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (a == nullptr) return 0;
    // The type is copied out under the lock, so the comparison after the release no longer touches
    // the flight.
    const int32_t type = CurrentNav(a).image.header.approachType;
    ReleaseFlight(a);
    return type == kApproachTypeIls || type == kApproachTypeLoc ? 1 : 0;
}
