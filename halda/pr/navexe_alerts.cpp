// Navigation alerts, approach messages and destination data of the navigation executive (see
// p_navexe.h): integrity and loss of navigation every cycle (messages 42, 43, 44, the integrity
// lamp, the map's flag, the guidance inhibit), the distance and time to the destination for the
// guidance, the parallel-track ending alert (message 14), the missed-approach-point tone, and for
// approaches not flown on GPS the VOR-tuning (49), CDI-selection (48) and "not GPS primary" (10)
// messages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "cdts.h"
#include "cio.h"
#include "fp.h"
#include "gps.h"
#include "le_bytes.h"
#include "msg.h"
#include "navexe_int.h"
#include "numutil.h"
#include "pathpoint.h"
#include "proc.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Byte offset of the tuned frequency inside the raw navRadio record. It must match that record's
// layout, because radioFrequency() reads four bytes there with no check on them.
constexpr size_t kNavRadioFrequency = 112;
constexpr uint8_t kToneBytes[2] = {2, 3};
// Up to 1.0 kt the time to the destination is not worked out.
constexpr uint16_t kTimedSpeedTenths = 10;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerDay = 86400;
// The parallel-track warning starts the time it takes to fly twice the offset before the track
// ends, at least 30 s before; up to a minute it counts seconds, beyond that minutes.
constexpr double kPtkWarnOffsetTimes = 2.0;
constexpr int32_t kPtkWarnMinimumSeconds = 30;
constexpr int32_t kPtkWarnSecondsShown = 60;
// NAV frequency codes count 50 kHz steps up from 108.00 MHz.
constexpr uint32_t kNavFrequencyStepHz = 50000u;
constexpr uint32_t kNavFrequencyBaseHz = 108000000u;

bool approachLoaded() { return navexeImage().header.approachType != 0; }

// The final approach fix leg itself does not count, while the missed approach point's leg does.
// With the fix on leg 5 and the missed approach point on leg 7, legs 6 and 7 qualify.
bool afterFafNotAfterMap(int32_t active)
{
    const NavPlanHeader& h = navexeImage().header;
    return active > h.finalApproachLeg && active <= h.missedApproachLeg;
}

// The first matching cause wins, so a communications timeout hides whatever the last received fix
// says. The last test reads v.integrityLost, so navexeCheckIntegrity() has to run earlier in the
// same cycle.
int32_t navLossState()
{
    const NavexeVariables& v = navexeVars();
    if (v.gps.commTimeout != 0) return NAV_LOSS_COMMS;
    if (v.gps.fixValid == 0 || v.gps.source == POSITION_SOURCE_DEAD_RECKONING) return NAV_LOSS_SATELLITES;
    if (v.gps.raimAlert != 0) return NAV_LOSS_POSITION;
    const int32_t active = navexeActiveIndex();
    if (approachLoaded() && active >= 0 && afterFafNotAfterMap(active) && v.integrityLost) return NAV_LOSS_FINAL;
    return NAV_LOSS_NONE;
}

void raiseNavLoss(int32_t state)
{
    static const char* const kLines[][2] = {
        {"", ""}, {"Insufficient Sats", ""}, {"Position Error", ""}, {"GPS Communications", "Failure"}, {"LOI on Final", ""},
    };
    // A state outside the table falls back to entry 0, which posts the message with two blank
    // lines instead of reading past the array.
    const int32_t i = state >= 0 && state <= NAV_LOSS_FINAL ? state : 0;
    postPilotMessage(MSG_LOSS_OF_NAVIGATION, 0, 1, kLines[i][0], kLines[i][1]);
}

// Returns 1 when the integrity state changed.
int32_t navexeCheckIntegrity()
{
    NavexeVariables& v = navexeVars();
    // Integrity counts as lost until a protection level proves otherwise, so a cycle with no valid
    // HPL reports a loss. An HPL equal to the alert limit still passes; it has to exceed the
    // limit.
    int32_t lost = 1;
    if (v.gps.source == POSITION_SOURCE_DEAD_RECKONING) lost = 1;
    else if (v.gps.hplValid != 0) lost = v.gps.hpl > v.gps.horizontalAlertLimit ? 1 : 0;
    // Signal and lamp go out on a change alone. The return value tells navexeCheckAlerts() whether
    // the pilot messages need another look.
    if (lost == v.integrityLost) return 0;
    v.integrityLost = lost;
    navexeSendWord(SIG_INTEGRITY_ALERT, TASK_NAVMAP, lost);
    navexeWriteIntegrityLamp();
    return 1;
}

void navexeCheckNavLoss()
{
    NavexeVariables& v = navexeVars();
    const int32_t state = navLossState();
    if (state == v.navLoss) return;
    if (state == NAV_LOSS_NONE) {
        const int32_t active = navexeActiveIndex();
        if (approachLoaded() && active > navexeImage().header.finalApproachLeg &&
            v.flightPhase == FLIGHT_PHASE_APPROACH) {
            // Recovery on final does not clear the loss: the guidance stays inhibited.
            navexeSendWord(SIG_NAV_INHIBIT, TASK_NAVGUI, v.navLoss);
            // Returning before v.navLoss is overwritten keeps the old cause. The next cycle sees
            // the same difference and sends the inhibit again, until the active leg, the approach
            // or the flight phase no longer meets the condition.
            return;
        }
        postPilotMessage(MSG_LOSS_OF_NAVIGATION, 0, 0);
    } else if (state == NAV_LOSS_COMMS) {
        postPilotMessage(MSG_LOSS_OF_NAVIGATION, 0, 0);
        raiseNavLoss(state);
    } else {
        raiseNavLoss(state);
    }
    v.navLoss = state;
    navexeSendWord(SIG_NAV_INHIBIT, TASK_NAVGUI, state);
}

// Runs on a change of v.integrityLost. v.restoredMessage remembers from the loss whether its end
// is to be announced. With no navigation loss or a position error the loss is posted here; a loss
// on final already has its own message, so just the later announcement is armed; under the other
// causes both stay silent.
void navexeIntegrityMessages()
{
    NavexeVariables& v = navexeVars();
    if (v.integrityLost) {
        if (v.navLoss == NAV_LOSS_NONE || v.navLoss == NAV_LOSS_POSITION) {
            v.restoredMessage = 1;
            postPilotMessage(MSG_LOSS_OF_INTEGRITY, 0, 1);
        } else if (v.navLoss == NAV_LOSS_FINAL) {
            v.restoredMessage = 1;
        } else {
            v.restoredMessage = 0;
        }
    } else if (v.restoredMessage) {
        postPilotMessage(MSG_LOSS_OF_INTEGRITY, 0, 0);
        postPilotMessage(MSG_INTEGRITY_RESTORED, 1, 2);
    }
}

// Tells whether the plan ahead leads to a point that a distance can be worked out to. It also
// guarantees a valid active leg and position, which navexeDistanceAlongPlan() uses without
// checking again.
bool navexeDestinationValid()
{
    const NavexeVariables& v = navexeVars();
    const int32_t active = navexeActiveIndex();
    const NavLeg* leg = navexeLeg(active);
    if (navexeLegCount() == 0 || leg == nullptr || v.position.valid == 0) return false;
    const NavLeg* next = navexeLeg(active + 1);
    switch (leg->type) {
    case LEG_OB: return false;
    case LEG_FM: return next != nullptr && next->type != LEG_BK;
    // A direct-to leg has no destination when LEG_BK follows it, either at once or after a single
    // LEG_HM hold.
    case LEG_DF: {
        if (next != nullptr && next->type == LEG_BK) return false;
        const NavLeg* after = navexeLeg(active + 2);
        return !(next != nullptr && next->type == LEG_HM && after != nullptr && after->type == LEG_BK);
    }
    default: return true;
    }
}

// The distance along the plan to its end (the missed approach point with an approach); false
// when there is none. `toPtkEnd` is the distance to the end of the parallel track.
bool navexeDistanceAlongPlan(float& distance, float& toPtkEnd)
{
    const NavexeVariables& v = navexeVars();
    const NavPlanImage& image = navexeImage();
    const NavPlanHeader& h = image.header;
    const int32_t active = navexeActiveIndex();
    // The sum runs to the last leg of the plan, or to the missed approach point's leg when an
    // approach is loaded and that leg comes sooner. Once the active leg is past it there is no
    // distance to give.
    int32_t last = navexeLegCount() - 1;
    if (approachLoaded()) {
        if (active > h.missedApproachLeg) return false;
        if (h.missedApproachLeg < last) last = h.missedApproachLeg;
    }
    Semicircle refLat = v.position.latitude, refLon = v.position.longitude;
    bool gap = true;
    double d = 0.0;
    // The guidance's own distance covers the rest of the active leg, so the sum goes on from that
    // leg's end. Without it the sum starts at the present position, and the gap flag asks for a
    // straight line to the next leg's start.
    if (v.guidance.distanceValid != 0 && std::isfinite(v.guidance.distance)) {
        d = v.guidance.distance;
        refLat = PointLat(image.legs[active].to);
        refLon = PointLon(image.legs[active].to);
        gap = false;
    }
    toPtkEnd = 0.0f;
    for (int32_t i = active + 1; i <= last; ++i) {
        const NavLeg& leg = image.legs[i];
        // Taken before this leg's length is added, so it is the distance to the leg's start. With
        // 4 nm left on the active leg, then legs of 6 and 10 nm, the second being approachEndLeg,
        // toPtkEnd is 10 and the total 20.
        if (i == h.approachEndLeg) toPtkEnd = static_cast<float>(d);
        if (leg.entry.kind == TRANSITION_DISCO || leg.entry.kind == TRANSITION_PNAV) {
            gap = true;
        } else if (gap) {
            d += navexeDistanceNm(refLat, refLon, PointLat(leg.from), PointLon(leg.from));
            gap = false;
        }
        // A single NaN or infinite length would spoil the whole sum, so such a leg adds nothing.
        if (std::isfinite(leg.pathLength)) d += leg.pathLength;
        refLat = PointLat(leg.to);
        refLon = PointLon(leg.to);
    }
    // Still open when, for example, the active leg is the last one and the guidance gives no
    // distance: the straight line from the present position to the destination is used.
    if (gap) d += navexeDistanceNm(refLat, refLon, PointLat(h.destination), PointLon(h.destination));
    distance = static_cast<float>(d);
    return true;
}

void sendDestination(int32_t distanceValid, float distance, int32_t timeValid, int32_t seconds, uint8_t hour,
                     uint8_t minute)
{
    DestinationData d{distanceValid, distance, timeValid, seconds, hour, minute};
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof d);
    // With no signal buffer this update is dropped; nothing is remembered, so the next call sends
    // fresh data.
    if (r == nullptr) return;
    std::memcpy(r + kSignalPayload, &d, sizeof d);
    g2s_output(SIG_DESTINATION_DATA, navexeProc.pid, makePid(TASK_NAVGUI, 0), r);
}

// A VOR approach is flown on the final approach fix's VOR, the others on its localizer.
uint32_t approachFrequency(int32_t type, const NavLeg& faf)
{
    // Code 46, for example, gives 46 * 50,000 + 108,000,000 = 110,300,000 Hz, or 110.30 MHz.
    return (type == kApproachTypeVor ? faf.vorFrequency : faf.locFrequency) * kNavFrequencyStepHz + kNavFrequencyBaseHz;
}

// Reads the local copy of the radio record, so callers fetch CDTS_NAV_RADIO with GetCommonData()
// first. The result is compared in Hz with approachFrequency().
int32_t radioFrequency()
{
    return readLeS32(navexeVars().navRadio + kNavRadioFrequency);
}

const char* approachKindText(int32_t type)
{
    switch (type) {
    case kApproachTypeIls: return "ILS";
    case kApproachTypeLoc: return "LOC";
    default: return "VOR";
    }
}

// Resets the stored state together with the three messages. If one were cleared without the other,
// the tuning and CDI checks would take a message as already handled, or leave an old one standing.
void clearApproachMessages()
{
    NavexeVariables& v = navexeVars();
    v.approachIdentity = 0;
    v.destinationKey = 0;
    v.vorMessageState = 0;
    v.cdiMessage = 0;
    postPilotMessage(MSG_APPROACH_NOT_GPS_PRIMARY, 0, 0);
    postPilotMessage(MSG_TUNE_VOR_FOR_APPROACH, 1, 0);
    postPilotMessage(MSG_CDI_SELECTION, 1, 0);
}

}  // namespace

void navexeWriteIntegrityLamp()
{
    NavexeVariables& v = navexeVars();
    const DiscreteCommand c{kDiscreteIntegrityLamp, static_cast<int16_t>(v.integrityLost ? 1 : 0)};
    // The write's status is kept in v.discreteStatus; the lamp follows v.integrityLost, which must
    // be set before the call.
    v.discreteStatus = cioWriteDiscrete(&c, 1);
}

// The order matters: the loss check reads the integrity state just worked out, and the integrity
// messages then depend on the v.navLoss that the loss check has just set.
void navexeCheckAlerts()
{
    const int32_t changed = navexeCheckIntegrity();
    navexeCheckNavLoss();
    if (changed) navexeIntegrityMessages();
}

void navexeSendDestinationData()
{
    NavexeVariables& v = navexeVars();
    const int32_t active = navexeActiveIndex();
    // While the guidance's reported leg differs from the plan's active leg, its distance belongs
    // to another leg, so nothing is sent until the two agree.
    if (active != v.sequence.activeLeg) return;
    if (!navexeDestinationValid()) {
        sendDestination(0, 0.0f, 0, 0, 0, 0);
        navexePtkAlertClear();
        return;
    }
    float distance = 0.0f, toPtkEnd = 0.0f;
    if (!navexeDistanceAlongPlan(distance, toPtkEnd)) {
        sendDestination(0, 0.0f, 0, 0, 0, 0);
        return;
    }
    // This test also keeps a zero ground speed out of the division below.
    if (v.position.groundSpeed <= kTimedSpeedTenths) {
        sendDestination(1, distance, 0, 0, 0, 0);
        navexePtkAlertClear();
        return;
    }
    // Ground speed is in tenths of a knot: 30 nm at 1200 (120.0 kt) gives 30 * 36,000 / 1200 = 900
    // s.
    const int32_t seconds = TruncToInt32(distance * kTenthKnotsPerNmPerSecond / v.position.groundSpeed + 0.5);
    const int64_t now = static_cast<int64_t>(v.gps.hour) * kSecondsPerHour + v.gps.minute * 60 + v.gps.second;
    // The remainder carries the arrival past midnight: 23:50:00 is 85,800 s, plus 900 s is 86,700,
    // which leaves 300 s, or 00:05. Odd seconds are dropped, not rounded.
    const int64_t eta = (now + seconds) % kSecondsPerDay;
    sendDestination(1, distance, 1, seconds, static_cast<uint8_t>(eta / kSecondsPerHour),
                    static_cast<uint8_t>(eta % kSecondsPerHour / 60));
    navexePtkEndAlert(toPtkEnd, v.position.groundSpeed / 10.0f);
}

void navexePtkEndAlert(float distanceToEnd, float groundSpeedKt)
{
    navexePtkEndAlertFor(GetPtkOffset(), distanceToEnd, groundSpeedKt);
}

// v.ptkAlertSeconds is -1 while no alert stands, otherwise the seconds last posted. That one field
// decides whether to start the alert, refresh its text or leave it alone.
void navexePtkEndAlertFor(int32_t offset, float distanceToEnd, float groundSpeedKt)
{
    NavexeVariables& v = navexeVars();
    // The negated comparison also catches a NaN speed, which a plain "<= 0" would let through to
    // the divisions.
    if (navexeImage().header.approachEndLeg == 0 || !(groundSpeedKt > 0.0f) || !std::isfinite(distanceToEnd)) {
        navexePtkAlertClear();
        return;
    }
    // The sign of the offset is just its side, so its size is used. An offset of 5 nm at 120 kt
    // gives 5 * 7200 / 120 = 300 s of warning.
    int32_t threshold =
        TruncToInt32((offset < 0 ? -offset : offset) * (kPtkWarnOffsetTimes * kSecondsPerHour) / groundSpeedKt);
    if (threshold < kPtkWarnMinimumSeconds) threshold = kPtkWarnMinimumSeconds;
    const int32_t t = TruncToInt32(distanceToEnd * static_cast<double>(kSecondsPerHour) / groundSpeedKt);
    // The threshold decides the start alone. Once the alert stands, a time that rises again, say
    // after a loss of ground speed, updates the text and does not withdraw the message.
    if (v.ptkAlertSeconds < 0 && t >= threshold) return;
    if (v.ptkAlertSeconds >= 0 && t == v.ptkAlertSeconds) return;
    v.ptkAlertSeconds = t < 0 ? 0 : t;
    char text[kMessageLineSize];
    if (t <= kPtkWarnSecondsShown) {
        std::snprintf(text, sizeof text, "%d seconds", t);
        postPilotMessage(MSG_PARALLEL_TRACK_ENDING, 1, 1, " in", text);
    } else {
        // Rounded up past the whole minute so that "within" holds: 61 s reads 2 minutes and 240 s
        // reads 5 minutes.
        std::snprintf(text, sizeof text, "%d minutes", t / 60 + 1);
        postPilotMessage(MSG_PARALLEL_TRACK_ENDING, 1, 1, " within", text);
    }
}

void navexePtkAlertClear()
{
    NavexeVariables& v = navexeVars();
    // Callers may clear on every cycle; the message is withdrawn just when one stands.
    if (v.ptkAlertSeconds < 0) return;
    v.ptkAlertSeconds = -1;
    postPilotMessage(MSG_PARALLEL_TRACK_ENDING, 1, 0);
}

// Asks the audio task for the tone once v.guidance.toFrom is 0 on the leg flagged as the missed
// approach point, for a loaded approach other than an ILS.
void navexeMapTone()
{
    NavexeVariables& v = navexeVars();
    const NavLeg* leg = navexeLeg(navexeActiveIndex());
    const int32_t type = navexeImage().header.approachType;
    if (leg == nullptr || (leg->flags2 & kFlags2MissedApproachPoint) == 0 || v.guidance.toFrom != 0 || type == 0 ||
        type == kApproachTypeIls || v.toneSent) {
        return;
    }
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof kToneBytes);
    if (r == nullptr) return;
    std::memcpy(r + kSignalPayload, kToneBytes, sizeof kToneBytes);
    g2s_output(SIG_TONE_REQUEST, navexeProc.pid, makePid(TASK_AUDIO, 0), r);
    // Set after the request has gone out, so a failed buffer allocation is tried again on the next
    // call.
    v.toneSent = 1;
}

// v.vorMessageState goes from 0 (not yet checked) to 1 (checked) to 2 (withdrawn after the missed
// approach point). It stays at 2 until clearApproachMessages() sets it back for another approach
// or destination.
void navexeVorTuneMessage()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    if (navexeLegCount() == 0) return;
    if (v.vorMessageState == 0) {
        if (h.approachType < kApproachTypeIls || h.approachType > kApproachTypeVor || v.position.valid == 0) return;
        if (navexeDistanceToPoint(h.destination) >= kTerminalAreaNm) return;
        const NavLeg* faf = navexeLeg(h.finalApproachLeg);
        if (faf == nullptr) return;
        GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVEXE);
        // Without a localizer frequency the state stays 0, so the check is repeated on later
        // calls.
        if (h.approachType != kApproachTypeVor && faf->locFrequency == 0) return;
        const uint32_t frequency = approachFrequency(h.approachType, *faf);
        if (static_cast<uint32_t>(radioFrequency()) != frequency) {
            char mhz[kMessageLineSize];
            std::snprintf(mhz, sizeof mhz, "%0.2f", frequency / 1000000.0);
            // The loaded approach by its name ("ILS 16L"); its kind alone when the code names none.
            char name[kProcTypeNameSize];
            if (!GetApprTypeName(h.approachOption, h.approachCode, name, sizeof name))
                copyBoundedText(name, sizeof name, approachKindText(h.approachType));
            postPilotMessage(MSG_TUNE_VOR_FOR_APPROACH, 1, 2, mhz, name);
        }
        // Reached with the right frequency already tuned as well, so the radio is compared once
        // per approach and later retuning brings up no message.
        v.vorMessageState = 1;
    } else if (v.vorMessageState == 1 && navexeActiveIndex() > h.missedApproachLeg) {
        postPilotMessage(MSG_TUNE_VOR_FOR_APPROACH, 1, 0);
        v.vorMessageState = 2;
    }
}

void navexeCdiSelectMessage()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    const int32_t active = navexeActiveIndex();
    const bool radioApproach = h.approachType >= kApproachTypeIls && h.approachType <= kApproachTypeVor;
    if (navexeLegCount() == 0 || active < 0 || !radioApproach) return;
    // Leaving the stretch between the two fixes withdraws the message and rearms the check.
    if (v.cdiMessage) {
        if (!afterFafNotAfterMap(active)) {
            postPilotMessage(MSG_CDI_SELECTION, 1, 0);
            v.cdiMessage = 0;
        }
        return;
    }
    if (!afterFafNotAfterMap(active)) return;
    const NavLeg* faf = navexeLeg(h.finalApproachLeg);
    GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVEXE);
    if (faf != nullptr && static_cast<uint32_t>(radioFrequency()) == approachFrequency(h.approachType, *faf) &&
        v.cdiSource == 0) {
        postPilotMessage(MSG_CDI_SELECTION, 1, 2, approachKindText(h.approachType));
    }
    // Set whether or not a message was posted: the radio and the CDI source are looked at on the
    // first call past the final approach fix, not again on that stretch.
    v.cdiMessage = 1;
}

void navexeResetApproachMessages()
{
    NavexeVariables& v = navexeVars();
    const NavPlanHeader& h = navexeImage().header;
    if (navexeLegCount() == 0 || h.approachType < kApproachTypeIls) {
        clearApproachMessages();
        return;
    }
    int32_t identity = 0;
    // The first four bytes of the approach code serve as a number that is compared for equality
    // and nothing else; copying them avoids an unaligned read.
    std::memcpy(&identity, h.approachCode, sizeof identity);
    const int32_t key = static_cast<int32_t>(readLe32(h.destination + kWptKey));
    // Same approach and same destination: the messages and their progress stay as they are, so
    // repeated calls do not post them again.
    if (identity == v.approachIdentity && key == v.destinationKey) return;
    // Must come before the two assignments below, because it zeroes both fields; the other way
    // round, every call would look like a new approach.
    clearApproachMessages();
    v.approachIdentity = identity;
    v.destinationKey = key;
    postPilotMessage(MSG_APPROACH_NOT_GPS_PRIMARY, 0, 2);
}
