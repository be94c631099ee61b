// The navigation executive (task 22). It keeps its own copy of the active navigation plan, taken
// from the flight-plan manager on every SIG_ACTIVE_PLAN_CHANGED, hands it to the guidance whole
// (SIG_NAV_PLAN) and, whenever the geometry of the active pair of legs changes, that pair
// (SIG_ACTIVE_LEGS). A change announced before the start-up ends (the plan the manager restores
// at power-on) is taken when it ends (SIG_SYSTEM_READY): until then the executive would drop the
// guidance's answers to that plan. It is driven by the guidance: after each guidance cycle
// SIG_NAV_CYCLE runs one navigation cycle (present position, one of five rotating sub-steps, CDI
// full scale, alerts, CDI input record, destination data); SIG_LEG_SEQUENCE advances the active
// leg in the manager. Besides the automatic sequencing it keeps the navigation mode (OBS,
// suspend, hold, ...), the flight phase (enroute, terminal, approach) with the CDI full-scale
// deflection, the navigation and integrity alerts, and the turn geometry of the legs ahead
// (navexe_legs.cpp), of holds and OBS legs (navexe_hold.cpp); the phase and CDI rules are in
// navexe_phase.cpp, the alerts and destination data in navexe_alerts.cpp.
//
// Threads: everything here belongs to the executive's task (its loop, or its create before the
// loop runs). The plan image and the variables are never touched by another thread; the plan legs
// reach the manager only through PutNavLegs (under the manager's lock). navexeView and navexePlan
// are for tests on the executive's thread (or with the task stopped).
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "gps.h"
#include "navrecords.h"
#include "pathdef.h"

G2_DECLARE_PROCESS_API(navexe)

extern G2Process navexeProc;

enum NavexeState : int32_t { NAVEXE_RUNNING = 2, NAVEXE_WAITING = 1, NAVEXE_START = 3 };

enum FlightPhase : uint8_t {
    FLIGHT_PHASE_ENROUTE = 5,
    FLIGHT_PHASE_TERMINAL = 6,
    FLIGHT_PHASE_APPROACH = 7,
};

// Causes of the loss of navigation (message 44), in the order of the table of texts.
enum NavLossState : int32_t {
    NAV_LOSS_NONE = 0,
    NAV_LOSS_SATELLITES = 1,   // no valid fix, or dead reckoning
    NAV_LOSS_POSITION = 2,     // the engine reports a position error
    NAV_LOSS_COMMS = 3,        // the engine's link failed
    NAV_LOSS_FINAL = 4,        // integrity lost between the final approach fix and the missed approach point
};

// The discrete output of the integrity lamp.
constexpr int16_t kDiscreteIntegrityLamp = 7;
// The marker in the word at byte 81 of a leg's first entry piece: rebuild the entry turn from the
// present position once the leg is active.
constexpr int16_t kRebuildMarker = 500;

constexpr size_t kNavRadioRecordSize = 179;

// The present position as the executive keeps it (refreshed at the start of every cycle).
struct NavexePosition {
    Semicircle latitude;
    Semicircle longitude;
    int32_t valid;
    uint16_t groundSpeed;   // tenths of a knot
    uint16_t track;         // true, tenths of a degree
};

// The executive's variables (one instance), all cleared by its create before the start values
// below are set.
struct NavexeVariables {
    uint8_t subStep;               // 0-4, which rotating sub-step the next cycle runs
    GpsData gps;                   // copies of shared items 0, 13, 5, 14 and 2
    NavData navData;
    NavInfoData guidance;
    AltitudeData altitude;         // source 4 (none) from the start signal
    uint8_t navRadio[kNavRadioRecordSize];
    NavexePosition position;
    int32_t cdiValid;
    int32_t cdiScaleX100;          // 200 at the start
    LegSequenceMsg sequence;       // the last SIG_LEG_SEQUENCE or SIG_FROM_TO record
    int32_t mode;                  // NavMode
    int32_t modeBeforeStep2;
    int32_t modeBeforeObs;
    int32_t suspendRequest;
    int32_t inHold;                // the active leg is a hold leg (HA, HF, HM)
    int32_t holdRebuildArmed;      // 1 at the start
    int32_t holdExitPending;
    int32_t lastHoldFlag;          // of the last SIG_FROM_TO
    int32_t lastHoldEntry;
    int32_t climbLeg;              // the end of the active altitude leg has been estimated
    int32_t presentAltitude;       // ft, 0 without altitude source
    uint8_t flightPhase;           // FlightPhase, 6 at the start
    int32_t terminalDestination;
    int32_t endOfFlightCounter;    // 30 at the start
    float cdiFullScale;            // nm, 1.0 at the start
    float fafFullScale;            // nm, set on every plan change
    int32_t integrityLost;         // 1 at the start
    int32_t navLoss;               // NavLossState, 1 at the start
    int32_t restoredMessage;
    int32_t discreteStatus;        // result of the last integrity lamp write
    int32_t ptkAlertSeconds;       // -1 when no parallel-track alert is shown
    int32_t planChangeWaiting;     // the active plan changed before the start-up ended
    int32_t vtf;
    int32_t approachIdentity;
    int32_t destinationKey;
    int32_t vorMessageState;       // 0 not yet tested, 1 tested, 2 cleared
    int32_t cdiMessage;
    uint8_t cdiSource;             // 0 GPS, 1 VLOC
    int32_t toneSent;
    float holdFirstRadius;         // remembered by the hold build
    float holdStraightLength;      // nm
    int32_t holdLengthX100;
};

// The last SIG_CDI_SCALE record's payload (27 bytes with the header).
struct QOR_PACKED CdiScaleMsg {
    int32_t crossTrack;            // nm x 1000, truncated
    int32_t fullScaleX100;
    int32_t verticalDeviation;     // always 128
    uint32_t flags;                // bits 7 and 6 valid, 3 valid and TO, 2 valid and FROM
    uint8_t flightPhase;
};
static_assert(sizeof(CdiScaleMsg) == 17);

// SIG_NAV_PLAN to the guidance, header included: the whole plan image and its active leg.
struct QOR_PACKED NavPlanMsg {
    SignalHeader header;
    NavPlanImage plan;
    int16_t activeLeg;
};
static_assert(sizeof(NavPlanMsg) == 168076);
static_assert(offsetof(NavPlanMsg, plan) == 10);
static_assert(offsetof(NavPlanMsg, activeLeg) == 168074);

// SIG_ACTIVE_LEGS to the guidance, header included: the active leg of the plan image, the leg
// after it, the active index (low byte) and the image's revision.
struct QOR_PACKED ActiveLegsMsg {
    SignalHeader header;
    NavLeg active;
    NavLeg next;
    uint8_t activeIndex;
    uint8_t revision;
};
static_assert(sizeof(ActiveLegsMsg) == 2112);
static_assert(offsetof(ActiveLegsMsg, active) == 10);
static_assert(offsetof(ActiveLegsMsg, next) == 1060);
static_assert(offsetof(ActiveLegsMsg, activeIndex) == 2110);
static_assert(offsetof(ActiveLegsMsg, revision) == 2111);

// Reading the executive from tests (its thread, or with the task stopped).
const NavexeVariables& navexeView();
const NavPlanImage& navexePlan();

// The from/to/next strip: installed by its owner, called by the executive after every plan change
// and leg change with the plan image, the last sequence record and the guidance copy. Without an
// installed hook nothing is drawn.
using NavexeStripInit = void (*)();
using NavexeStripUpdate = void (*)(const NavPlanImage& image, const LegSequenceMsg& sequence,
                                   const NavInfoData& guidance);
void navexeSetStripHooks(NavexeStripInit init, NavexeStripUpdate update);

// ---- rules without state (tables of cases in the tests) -------------------------------------------
// The holding true airspeed (kt) and the speed margin (kt) for an altitude in ft.
double navexeHoldingTas(double altitudeFt);
int32_t navexeHoldSpeedMargin(double altitudeFt);
// The step (nm) the CDI scale moves in one 200 ms cycle at a ground speed in tenths of a knot.
float navexeCdiStep(uint16_t groundSpeed);
