// The navigation executive on the process-loop template (see p_navexe.h): start, the signals, the
// navigation cycle and the navigation mode. State: the variables and the plan image below, touched
// by its own loop only (and by its create before the loop runs).
#include "p_navexe.h"

#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "fp_navif.h"
#include "g2_ops.h"
#include "geo.h"
#include "gps.h"
#include "le_bytes.h"
#include "numutil.h"
#include "navexe_int.h"
#include "pathpoint.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"
#include "wind.h"

namespace {

// start() hands the addresses of several members to SubscribeCommonData, so this object has to
// stay in place while the process lives; reset() therefore assigns new contents to it and does not
// replace it.
NavexeVariables g_vars;
// navexeLeg() returns pointers straight into this image, so an edit through such a pointer changes
// the working plan at once. GetNavPlanImage() refills it in activePlanChanged(), and leg pointers
// are fetched again after that.
NavPlanImage g_plan;
// Both hooks are optional and tested before each call. They lie outside NavexeVariables, so
// reset() leaves them as they were set.
NavexeStripInit g_stripInit = nullptr;
NavexeStripUpdate g_stripUpdate = nullptr;

// Receivers of SIG_FLIGHT_PLAN_CHANGED, in the order they are told.
constexpr int32_t kPlanUsers[] = {TASK_NAVMAP, TASK_GAMAEF, TASK_MAPCOM, TASK_DIRECT, TASK_PROC, TASK_PLAN, TASK_NAVZD};

// So close to the final approach fix that the bearing to it no longer tells the alignment: the
// track alone decides.
constexpr float kFafCloseNm = 0.35f;
// The full scale sent until the first cycle works one out: 2.0 nm.
constexpr int32_t kStartCdiScaleX100 = 200;

Pid pidOf(int32_t task) { return makePid(task, 0); }

// ---- the present position -----------------------------------------------------------------------

// `sampleWind`: a cycle's fix also feeds the wind estimate while in a hold.
void refreshPosition(bool sampleWind)
{
    NavexeVariables& v = g_vars;
    NavexePosition& p = v.position;
    // Both conditions must hold: data was delivered and its fix is valid. The order matters,
    // because GetCommonData() refreshes v.gps before fixValid is read.
    if (GetCommonData(CDTS_GPS, CDTS_DEST_NAVEXE) == 1 && v.gps.fixValid != 0) {
        p.latitude = v.gps.latitude;
        p.longitude = v.gps.longitude;
        p.valid = 1;
        // Ground speed is kept in tenths of a knot with the rest cut off: 123.46 kt becomes 1234.
        p.groundSpeed = static_cast<uint16_t>(TruncToInt32(v.gps.groundSpeedKt * 10.0f) & 0xFFFF);
        p.track = v.gps.trueTrack;
        if (sampleWind && v.inHold) WindSampleAdd(p.track, p.groundSpeed);
    } else {
        // Without a fix the whole position goes back to its defaults, so no old latitude, speed or
        // track is left beside a cleared valid flag.
        p = NavexePosition{};
    }
}

// ---- the mode at the final approach fix -----------------------------------------------------------

int32_t fafModeTest()
{
    // Returns NAV_MODE_AUTO unless the active leg is the final approach leg of a plan with an
    // approach. Then the course of the missed approach leg is compared with the bearing from the
    // guidance and with the present track.
    const NavexeVariables& v = g_vars;
    const NavPlanHeader& h = g_plan.header;
    const int32_t active = navexeActiveIndex();
    if (active < 0 || active != h.finalApproachLeg || h.approachType == 0) return NAV_MODE_AUTO;
    const NavLeg* map = navexeLeg(h.missedApproachLeg);
    if (map == nullptr) return NAV_MODE_AUTO;
    const int32_t course = LegTrueCourse(*map);
    int16_t bearingOff = static_cast<int16_t>(WrapCourseChange(course - v.guidance.bearingTrue));
    int16_t trackOff = static_cast<int16_t>(WrapCourseChange(course - v.position.track));
    int32_t direction = 0;
    NormalizeTrackChange(bearingOff, direction);
    NormalizeTrackChange(trackOff, direction);
    const bool trackAligned = trackOff <= kAlignedTenths && trackOff >= -kAlignedTenths;
    const bool bearingAligned = bearingOff <= kAlignedTenths && bearingOff >= -kAlignedTenths;
    // Track alignment is needed in both cases; only the bearing test can be waived. With the track
    // aligned and the bearing off, 0.5 nm gives NAV_MODE_FAF_ALIGN, while 0.3 nm gives
    // NAV_MODE_AUTO.
    if ((bearingAligned && trackAligned) || (v.guidance.distance < kFafCloseNm && trackAligned)) return NAV_MODE_AUTO;
    return NAV_MODE_FAF_ALIGN;
}

// ---- signals --------------------------------------------------------------------------------------

void start(G2Process& self)
{
    NavexeVariables& v = g_vars;
    GpsInit();
    v.altitude.altitudeSource = ALT_SOURCE_NONE;
    // Each subscription names the member that later GetCommonData() calls for the same item
    // refresh. That is why the cycle reads v.gps, v.guidance and v.altitude directly after such a
    // call.
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVEXE, &v.gps);
    SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE, &v.guidance);
    SubscribeCommonData(CDTS_NAV_DATA, CDTS_DEST_NAVEXE, &v.navData);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVEXE, v.navRadio);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVEXE, &v.altitude);
    g_plan.header.revision = 255;
    g_plan.header.approachType = 0;
    g_plan.header.legCount = 0;
    g_plan.header.activeLeg = -1;
    v.position = NavexePosition{};
    navexeWriteIntegrityLamp();
    if (g_stripInit) g_stripInit();
    navexeSendWord(SIG_TERMINAL_DESTINATION, TASK_PROC, v.terminalDestination);
    navexeSendWord(SIG_INTEGRITY_ALERT, TASK_NAVMAP, 1);
    navexeSendWord(SIG_VTF_STATE, TASK_CDI, v.vtf);
    // From here SIG_SYSTEM_READY is accepted. Until it comes, cycles and leg sequences are
    // discarded and a plan change is only remembered.
    self.state = NAVEXE_WAITING;
}

// Spreads the slower work over five cycles: one of the cases runs per call, so each comes round
// every fifth cycle. The position, guidance, altitude, CDI scale, alerts and destination data are
// handled in every cycle, with the inputs read first because the later steps use them.
void navCycle()
{
    NavexeVariables& v = g_vars;
    refreshPosition(true);
    GetCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE);
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVEXE);
    switch (v.subStep) {
    case 0: navexeUpdateLegs(0); break;
    case 1: navexeMapTone(); break;
    case 2: {
        navexeUpdateFlightPhase();
        v.modeBeforeStep2 = v.mode;
        const int32_t active = navexeActiveIndex();
        // The mode is worked out again here only on the final approach leg, where alignment
        // changes as the aircraft moves. NAV_MODE_OBS is left out because navexeUpdateMode() would
        // put the result of the alignment test in its place and so end the pilot's choice.
        if (active >= 0 && active == g_plan.header.finalApproachLeg && v.mode != NAV_MODE_OBS) {
            navexeUpdateMode();
            if (v.mode != v.modeBeforeStep2) navexeUpdateLegs(1);
        }
        break;
    }
    case 3:
        navexeVorTuneMessage();
        navexeCdiSelectMessage();
        break;
    default: navexeHoldRebuild(); break;
    }
    const NavLeg* active = navexeLeg(navexeActiveIndex());
    // A leg that ends at an altitude is updated in every cycle, not every fifth. Sub-step 0 is
    // excluded because it has already made the same call.
    if (v.subStep != 0 && active != nullptr && active->exit.kind == TRANSITION_ALT) navexeUpdateLegs(0);
    navexeUpdateCdiScale();
    navexeCheckAlerts();
    navexeSendCdiScale();
    navexeSendDestinationData();
    // Counts 0, 1, 2, 3, 4 and then 0 again, so the default case of the switch stands for step 4.
    v.subStep = static_cast<uint8_t>((v.subStep + 1) % 5);
}

// Handles the guidance's report that the active leg has ended. Outside a hold the image moves to
// the next leg; in a hold it moves on only for a course reversal exit, and otherwise the same leg
// is changed to leave the hold.
void legSequence(const uint8_t* record)
{
    NavexeVariables& v = g_vars;
    // Stored before it is checked, so the strip hook gets this record even when the plan is left
    // unchanged.
    std::memcpy(&v.sequence, record + kSignalPayload, sizeof(LegSequenceMsg));
    // A record of an older plan, or one the image has already moved past, changes nothing: the plan
    // change that follows brings the new image.
    if (v.sequence.planRevision != g_plan.header.revision || v.sequence.activeLeg != g_plan.header.activeLeg ||
        navexeActiveIndex() < 0) {
        navexeStripUpdate();
        return;
    }
    if (!v.inHold) {
        // A result of 0 means the leg was not advanced, so the tone, mode and hold state of the
        // present leg must stay as they are.
        if (SequenceActiveLeg(&g_plan) == 0) {
            // The manager's plan changed meanwhile: its plan change brings the new image.
            navexeStripUpdate();
            return;
        }
        // These two belong to the leg just left and are cleared before the new leg's mode and path
        // are worked out.
        v.toneSent = 0;
        v.climbLeg = 0;
        navexeUpdateMode();
        navexeUpdateHoldFlag();
        // The new pair and the plan change are sent from here only when navexeUpdateLegs() returns
        // 0.
        if (navexeUpdateLegs(1) == 0) {
            navexeSendActiveLegs();
            navexeBroadcastPlanChanged();
        }
    } else {
        if (navexeIsCourseReversalExit()) {
            if (SequenceActiveLeg(&g_plan) == 0) {
                navexeStripUpdate();
                return;
            }
            navexeUpdateHoldFlag();
            navexeUpdateMode();
            navexeSendActiveLegs();
            navexeBroadcastPlanChanged();
            navexeUpdateLegs(1);
        } else {
            const int32_t active = navexeActiveIndex();
            NavLeg* leg = navexeLeg(active);
            // On the first leg, active - 1 is -1 and navexeLeg() gives null, so the previous leg
            // passed here can be null.
            if (leg != nullptr) navexeLeaveHoldOrObs(navexeLeg(active - 1), *leg);
            navexeUpdateMode();
        }
        // The samples were collected while inHold was set; clearing them keeps one hold's wind out
        // of the next.
        WindSamplesClear();
    }
    navexeStripUpdate();
}

void fromTo(const uint8_t* record)
{
    NavexeVariables& v = g_vars;
    std::memcpy(&v.sequence, record + kSignalPayload, sizeof(LegSequenceMsg));
    const int32_t hold = v.sequence.holdEntryChosen;
    // Rebuilds the legs only when a hold entry is newly chosen or differs from the last one.
    // Reports repeating the same entry cause no further work, which needs the two "last" fields to
    // be updated after this test.
    if (hold != 0 && (v.lastHoldFlag == 0 || v.sequence.holdEntry != v.lastHoldEntry)) navexeUpdateLegs(1);
    v.lastHoldFlag = hold;
    v.lastHoldEntry = v.sequence.holdEntry;
    NavLeg* leg = navexeLeg(navexeActiveIndex());
    // The revision must match so that a course reported for an older plan is not written into a
    // leg of the new one. Both courses are masked, so bits outside the tenths value do not count
    // as a change.
    if (leg != nullptr && leg->type == LEG_OB && v.sequence.planRevision == g_plan.header.revision &&
        (v.sequence.obsCourse & kCourseTenthsMask) != (leg->course & kCourseTenthsMask)) {
        leg->course = static_cast<uint16_t>(v.sequence.obsCourse & kCourseTenthsMask);
        navexeBuildObsLeg(*leg, navexeLeg(navexeActiveIndex() + 1));
        navexeUpdateLegs(1);
    }
    navexeStripUpdate();
}

void suspendRequest(const uint8_t* record)
{
    NavexeVariables& v = g_vars;
    // The request is stored in every mode, but it only moves the mode between NAV_MODE_AUTO and
    // NAV_MODE_SUSPEND_REQUEST. A request arriving in NAV_MODE_HOLD, for example, leaves the hold
    // as it is and announces nothing.
    v.suspendRequest = readLeS32(record + kSignalPayload);
    const int32_t old = v.mode;
    if (v.suspendRequest != 0 && v.mode == NAV_MODE_AUTO) v.mode = NAV_MODE_SUSPEND_REQUEST;
    else if (v.suspendRequest == 0 && v.mode == NAV_MODE_SUSPEND_REQUEST) v.mode = NAV_MODE_AUTO;
    if (v.mode != old) {
        navexeAnnounceMode();
        navexeUpdateLegs(1);
    }
}

// Works as a toggle: from NAV_MODE_AUTO the key starts OBS or resumes a hold, and from most other
// modes it returns to NAV_MODE_AUTO. The announcement and the leg update at the end depend on the
// mode having really changed.
void obsKey(const G2Process& self)
{
    NavexeVariables& v = g_vars;
    const int32_t old = v.mode;
    v.modeBeforeObs = old;
    switch (v.mode) {
    case NAV_MODE_AUTO:
        // While a hold exit is pending and the guidance gives a nonzero toFrom, the key takes the
        // hold up again. In the other case the pending exit is dropped and OBS starts.
        if (v.holdExitPending && v.guidance.toFrom != 0) {
            navexeHoldAgain();
            v.mode = NAV_MODE_HOLD;
        } else {
            v.holdExitPending = 0;
            v.mode = NAV_MODE_OBS;
        }
        break;
    case NAV_MODE_OBS:
    case NAV_MODE_MANUAL_END:
    case NAV_MODE_HOLD:
    case NAV_MODE_MAP:
    case NAV_MODE_FAF_ALIGN:
    case NAV_MODE_SUSPEND_REQUEST: v.mode = NAV_MODE_AUTO; break;
    case NAV_MODE_OBS_LEG: {
        const int32_t active = navexeActiveIndex();
        const NavLeg* next = navexeLeg(active + 1);
        NavLeg* leg = navexeLeg(active);
        // The leg is left as it is when the next one is of type LEG_BK; the mode goes to
        // NAV_MODE_AUTO either way.
        if (leg != nullptr && !(next != nullptr && next->type == LEG_BK)) navexeLeaveHoldOrObs(navexeLeg(active - 1), *leg);
        v.mode = NAV_MODE_AUTO;
        break;
    }
    case NAV_MODE_DISCONTINUITY:
        // The key does not clear a discontinuity. As the mode stays the same, nothing is announced
        // below, so the mode is sent again here.
        navexeSendWord(SIG_NAV_MODE, TASK_NAVGUI, NAV_MODE_DISCONTINUITY);
        break;
    default: g2pReportUnexpectedAnswer(self.pid, v.mode); break;
    }
    if (v.mode != old) {
        navexeAnnounceMode();
        navexeUpdateLegs(1);
    }
}

void sendNavPlan()
{
    uint8_t* r = g2s_alloc(sizeof(NavPlanMsg));
    // If no record can be had, the plan is not sent and the caller gets no sign of it.
    if (r == nullptr) return;
    std::memcpy(r + offsetof(NavPlanMsg, plan), &g_plan, sizeof(NavPlanImage));
    writeLe16(r + offsetof(NavPlanMsg, activeLeg), static_cast<uint16_t>(g_plan.header.activeLeg));
    g2s_output(SIG_NAV_PLAN, navexeProc.pid, pidOf(TASK_NAVGUI), r);
}

// Takes over a new plan in a fixed order: position, image, corrections to the active leg, mode,
// then the messages. The guidance must get the plan only after the active leg has been corrected.
void activePlanChanged()
{
    NavexeVariables& v = g_vars;
    // The turns onto the active leg are built from the present position (navexeUpdateLegs below):
    // read it now, not at the next cycle (before the first one it is still all zero).
    refreshPosition(false);
    GetNavPlanImage(&g_plan);
    navexeFafFullScale();
    navexeResetApproachMessages();
    const int32_t active = navexeActiveIndex();
    // An index outside the plan is turned into -1 in the header as well, because sendNavPlan() and
    // legSequence() read the header field directly.
    if (active < 0) g_plan.header.activeLeg = -1;
    NavLeg* leg = navexeLeg(active);
    // Laid again before the plan goes to the guidance, which sequences the leg as it gets it.
    if (navexeMarkEntryForPresentPosition(leg))
        navexeUpdateLegPair(1, active < navexeLegCount() - 1, *leg, navexeLeg(active + 1));
    // DF, CF and hold legs keep the entry they came with. For the others the entry is removed, or
    // the leg is built anew if it is an OBS leg.
    if (leg != nullptr && leg->type != LEG_DF && leg->type != LEG_CF && !navexeIsHoldType(leg->type)) {
        if (leg->type == LEG_OB) {
            v.guidance.distanceValid = 0;
            navexeBuildObsLeg(*leg, navexeLeg(active + 1));
        } else {
            // The plan was built for where the aircraft was: the turn onto the active leg is behind it.
            const int32_t last = leg->entry.pieceCount > 0 ? (leg->entry.pieceCount > kTransitionPieces
                                                                   ? kTransitionPieces - 1
                                                                   : leg->entry.pieceCount - 1)
                                                           : 0;
            // The course at the end of the turn is saved in the first piece before the count is
            // cleared. With three pieces, last is 2, so piece 0 takes the end course of piece 2. A
            // count above kTransitionPieces is held to the last array element, and a count of 0
            // uses piece 0 itself.
            leg->entry.pieces[0].endCourse = leg->entry.pieces[last].endCourse;
            leg->entry.pieceCount = 0;
            leg->entry.kind = TRANSITION_OVER;
            ++leg->changeStamp;
        }
        PutNavLegs(&g_plan);
    }
    v.climbLeg = 0;
    // A suspend request does not outlast a plan change. It is cleared before navexeUpdateMode(),
    // which looks at the leg's exit only in NAV_MODE_AUTO and would otherwise miss, say, a hold at
    // the end of the new leg.
    if (v.mode == NAV_MODE_SUSPEND_REQUEST) {
        v.mode = NAV_MODE_AUTO;
        navexeAnnounceMode();
    }
    navexeUpdateMode();
    sendNavPlan();
    if (navexeUpdateLegs(1) == 0) navexeBroadcastPlanChanged();
    navexeStripUpdate();
    navexeUpdateHoldFlag();
}

// The first switch serves signals that are taken in every state. The second handles start-up, and
// what follows it is reached only once the executive runs; a signal that does not fit the state is
// discarded.
G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    NavexeVariables& v = g_vars;
    switch (signal) {
    case SIG_CDI_SOURCE: v.cdiSource = record[kSignalPayload]; return G2_CONSUMED;
    case SIG_KEY: obsKey(self); return G2_CONSUMED;
    case SIG_FROM_TO: fromTo(record); return G2_CONSUMED;
    case SIG_SUSPEND_REQUEST: suspendRequest(record); return G2_CONSUMED;
    case SIG_ACTIVE_PLAN_CHANGED:
        // Before the start-up has ended the guidance's answers to a new plan (the sequence of its
        // initial fix, its cycles) would be dropped: the plan is taken once the executive runs.
        if (self.state == NAVEXE_RUNNING) activePlanChanged();
        else v.planChangeWaiting = 1;
        return G2_CONSUMED;
    default: break;
    }
    switch (self.state) {
    case NAVEXE_START:
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    case NAVEXE_WAITING:
        if (signal != SIG_SYSTEM_READY) return G2_DISCARDED;
        self.state = NAVEXE_RUNNING;
        // This is a flag, not a count: several plan changes during start-up lead to one
        // activePlanChanged(), which fetches the plan as it then is.
        if (v.planChangeWaiting) {
            v.planChangeWaiting = 0;
            activePlanChanged();
        }
        return G2_CONSUMED;
    default: break;
    }
    if (signal == SIG_NAV_CYCLE) {
        navCycle();
        return G2_CONSUMED;
    }
    if (signal == SIG_LEG_SEQUENCE) {
        legSequence(record);
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

// Sets the values that must not start at zero; everything else is cleared by the assignment.
void reset(G2Process&)
{
    NavexeVariables& v = g_vars;
    v = NavexeVariables{};
    v.cdiScaleX100 = kStartCdiScaleX100;
    v.holdRebuildArmed = 1;
    v.flightPhase = FLIGHT_PHASE_TERMINAL;
    v.endOfFlightCounter = kEndOfFlightChecks;
    v.cdiFullScale = kFullScaleTerminalNm;
    v.fafFullScale = kFullScaleApproachNm;
    v.integrityLost = 1;
    v.navLoss = NAV_LOSS_SATELLITES;
    v.ptkAlertSeconds = -1;
    // These match the empty plan header set below, so the comparison in legSequence() alone would
    // accept them; its separate test for a negative active index covers that case.
    v.sequence.activeLeg = -1;
    v.sequence.planRevision = 255;
    std::memset(&g_plan, 0, sizeof g_plan);
    g_plan.header.revision = 255;
    g_plan.header.activeLeg = -1;
    WindSamplesClear();
}

const G2ProcessDef kNavexeDef{TASK_NAVEXE, NAVEXE_START, nullptr, 0, dispatch, reset};

}  // namespace

G2Process navexeProc{&kNavexeDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navexe, navexeProc)

NavexeVariables& navexeVars() { return g_vars; }
NavPlanImage& navexeImage() { return g_plan; }
// This and the next function return references to the live objects, not copies, so what is read
// through them changes as the process runs.
const NavexeVariables& navexeView() { return g_vars; }
const NavPlanImage& navexePlan() { return g_plan; }

void navexeSetStripHooks(NavexeStripInit init, NavexeStripUpdate update)
{
    g_stripInit = init;
    g_stripUpdate = update;
}

// The count is held to the size of the leg array, so an oversized header value cannot lead an
// index past its end.
int32_t navexeLegCount() { return g_plan.header.legCount > kNavPlanLegs ? kNavPlanLegs : g_plan.header.legCount; }

int32_t navexeActiveIndex()
{
    const int32_t a = g_plan.header.activeLeg;
    return a >= 0 && a < navexeLegCount() ? a : -1;
}

// Returns null outside the plan, which lets callers ask for a neighbour without a range test. Care
// is needed when the active index is -1: active + 1 is then 0 and gives the first leg, not null.
NavLeg* navexeLeg(int32_t index) { return index >= 0 && index < navexeLegCount() ? &g_plan.legs[index] : nullptr; }

float navexeDistanceNm(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, d, b);
    return d;
}

float navexeDistanceToPoint(const uint8_t* point)
{
    // Without a valid fix the position holds its defaults and the distance means nothing, so a
    // caller has to check position.valid first.
    const NavexePosition& p = g_vars.position;
    return navexeDistanceNm(p.latitude, p.longitude, PointLat(point), PointLon(point));
}

PathPosition navexePathPosition()
{
    const NavexePosition& p = g_vars.position;
    return PathPosition{p.latitude, p.longitude, p.valid, p.groundSpeed, p.track};
}

void navexeSendWord(int32_t signal, int32_t task, int32_t value)
{
    g2sOutputWord(signal, navexeProc.pid, pidOf(task), value);
}

// Copies both legs into the record, so later edits to the plan image do not alter a pair already
// sent. The plan revision goes with them.
void navexeSendActivePair(const NavLeg& active, const NavLeg& next, int32_t index)
{
    uint8_t* r = g2s_alloc(sizeof(ActiveLegsMsg));
    if (r == nullptr) return;
    std::memcpy(r + offsetof(ActiveLegsMsg, active), &active, sizeof(NavLeg));
    std::memcpy(r + offsetof(ActiveLegsMsg, next), &next, sizeof(NavLeg));
    r[offsetof(ActiveLegsMsg, activeIndex)] = static_cast<uint8_t>(index & 0xFF);
    r[offsetof(ActiveLegsMsg, revision)] = g_plan.header.revision;
    g2s_output(SIG_ACTIVE_LEGS, navexeProc.pid, pidOf(TASK_NAVGUI), r);
}

void navexeSendActiveLegs()
{
    const int32_t active = navexeActiveIndex();
    // Built once, on the first call. It also stands in for the next leg when the active leg is the
    // last, so the guidance finds TRANSITION_END there.
    static const NavLeg kNone = [] {
        NavLeg none{};
        none.exit.kind = TRANSITION_END;
        return none;
    }();
    if (active < 0) {
        // No active leg: the guidance is told with an empty pair at index 255.
        navexeSendActivePair(kNone, kNone, 0xFF);
        return;
    }
    const NavLeg* next = navexeLeg(active + 1);
    navexeSendActivePair(g_plan.legs[active], next != nullptr ? *next : kNone, active);
}

void navexeBroadcastPlanChanged()
{
    for (int32_t task : kPlanUsers) g2s_create_output(SIG_FLIGHT_PLAN_CHANGED, navexeProc.pid, pidOf(task));
}

void navexeStripUpdate()
{
    if (g_stripUpdate) g_stripUpdate(g_plan, g_vars.sequence, g_vars.guidance);
}

void navexeAnnounceMode()
{
    const NavexeVariables& v = g_vars;
    // TASK_CDI is told only whether the mode is something other than automatic, while TASK_NAVGUI
    // gets the exact mode.
    navexeSendWord(SIG_SUSPEND_STATE, TASK_CDI, v.mode != NAV_MODE_AUTO ? 1 : 0);
    navexeSendWord(SIG_NAV_MODE, TASK_NAVGUI, v.mode);
}

// Works the mode out from the active leg in two steps: modes that came from a leg first fall back
// to NAV_MODE_AUTO, then the leg's exit, flags and entry may set a new one. NAV_MODE_OBS and
// NAV_MODE_SUSPEND_REQUEST pass through the first step unless the alignment test applies.
void navexeUpdateMode()
{
    NavexeVariables& v = g_vars;
    const int32_t old = v.mode;
    switch (v.mode) {
    case NAV_MODE_MANUAL_END:
    case NAV_MODE_DISCONTINUITY:
    case NAV_MODE_OBS_LEG:
    case NAV_MODE_HOLD:
    case NAV_MODE_MAP: v.mode = NAV_MODE_AUTO; break;
    default: {
        const int32_t active = navexeActiveIndex();
        // NAV_MODE_FAF_ALIGN is tested even when the final approach leg is no longer active;
        // fafModeTest() then returns NAV_MODE_AUTO, which ends it.
        if ((active >= 0 && active == g_plan.header.finalApproachLeg) || v.mode == NAV_MODE_FAF_ALIGN) {
            v.mode = fafModeTest();
        }
        break;
    }
    }
    const NavLeg* leg = navexeLeg(navexeActiveIndex());
    if (leg != nullptr) {
        if (v.mode == NAV_MODE_AUTO) {
            switch (leg->exit.kind) {
            case TRANSITION_PNAV:
            case TRANSITION_MAN: v.mode = NAV_MODE_MANUAL_END; break;
            case TRANSITION_HOLD: v.mode = NAV_MODE_HOLD; break;
            case TRANSITION_DISCO: v.mode = NAV_MODE_DISCONTINUITY; break;
            case TRANSITION_ALT:
                // With no altitude source, reaching the altitude cannot be detected, so the leg
                // has to be ended by hand.
                if (v.altitude.altitudeSource == ALT_SOURCE_NONE) v.mode = NAV_MODE_MANUAL_END;
                break;
            default: break;
            }
            // The missed approach point counts only if the exit has not already chosen a mode; a
            // hold exit on the same leg wins.
            if (v.mode == NAV_MODE_AUTO && (leg->flags2 & kFlags2MissedApproachPoint) != 0) v.mode = NAV_MODE_MAP;
        }
        // Placed outside the automatic branch, so an OBS entry overrides whatever mode was found
        // before.
        if (leg->entry.kind == TRANSITION_OBS) v.mode = NAV_MODE_OBS_LEG;
    }
    // Compared with the mode on entry, so going from NAV_MODE_HOLD through NAV_MODE_AUTO back to
    // NAV_MODE_HOLD sends nothing.
    if (v.mode != old) navexeAnnounceMode();
}
