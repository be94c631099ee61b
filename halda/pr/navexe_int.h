// The navigation executive's modules among themselves (see p_navexe.h): the process and its mode
// rules (p_navexe.cpp), flight phase and CDI scale (navexe_phase.cpp), alerts and destination data
// (navexe_alerts.cpp), the geometry of the legs ahead (navexe_legs.cpp), holds and OBS legs
// (navexe_hold.cpp). Everything runs on the executive's task.
#pragma once

#include <cstdint>

#include "p_navexe.h"

NavexeVariables& navexeVars();
NavPlanImage& navexeImage();

// ---- leg words, units and rules the modules share --------------------------------------------------
// Bits of a leg's second flag word (flags2); the missed approach point's, the fly-over's and the
// mask of both (kFlags2NoFlyBy) are the path builder's (pathdef.h).
constexpr uint16_t kFlags2FinalApproachFix = 1u << 4;       // the leg ends at the final approach fix
constexpr uint16_t kFlags2SpeedRestriction = 1u << 9;       // the speed word holds a restriction
constexpr uint16_t kFlags2AltitudeRestriction = 1u << 10;   // the altitude word holds a restriction
// 180.0 degrees: added to a course it gives the reciprocal.
constexpr int32_t kReciprocalTenths = 1800;
// A straight pair whose track change is at most 120.0 degrees is flown by; more is a steep turn.
constexpr int16_t kMaxFlyByTenths = 1200;
// Ground speeds are tenths of a knot: one nm a second is 36,000 of them, one nm a minute 600.
constexpr double kTenthKnotsPerNmPerSecond = 36000.0;
constexpr double kTenthKnotsPerNmPerMinute = 600.0;
// Full-scale deflections of the CDI (nm) in the en-route, terminal and approach phases.
constexpr float kFullScaleEnrouteNm = 2.0f;
constexpr float kFullScaleTerminalNm = 1.0f;
constexpr float kFullScaleApproachNm = 0.3f;
// Phase checks (one a second) below 5.0 kt that end the flight.
constexpr int32_t kEndOfFlightChecks = 30;
// Within this of the destination the flight is in its terminal area (terminal-destination flag,
// VOR-tuning message); en route needs more than that from it.
constexpr float kTerminalAreaNm = 31.0f;
// A bearing or track within 45.0 degrees of the final course is aligned with it.
constexpr int32_t kAlignedTenths = 450;
// The holding leg types.
inline bool navexeIsHoldType(int32_t type) { return type == LEG_HA || type == LEG_HF || type == LEG_HM; }

// ---- plan access (every index checked against the image) ------------------------------------------
int32_t navexeLegCount();
// The active leg index, -1 when there is none or it lies beyond the image.
int32_t navexeActiveIndex();
// The leg at an index, nullptr outside 0..leg count - 1.
NavLeg* navexeLeg(int32_t index);
// Whole nm between two positions.
float navexeDistanceNm(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2);
float navexeDistanceToPoint(const uint8_t* point);

// ---- output ----------------------------------------------------------------------------------------
void navexeSendWord(int32_t signal, int32_t task, int32_t value);
void navexeSendActiveLegs();
void navexeSendActivePair(const NavLeg& active, const NavLeg& next, int32_t index);
void navexeBroadcastPlanChanged();
void navexeStripUpdate();

// ---- mode ------------------------------------------------------------------------------------------
void navexeUpdateMode();
void navexeAnnounceMode();

// ---- flight phase and CDI scale --------------------------------------------------------------------
void navexeUpdateFlightPhase();
int32_t navexeEndOfFlight();
int32_t navexeIsNpdLeg();
void navexeUpdateCdiScale();
void navexeSendCdiScale();
void navexeFafFullScale();

// ---- alerts and destination ------------------------------------------------------------------------
void navexeWriteIntegrityLamp();
void navexeCheckAlerts();
void navexeSendDestinationData();
void navexeMapTone();
void navexeVorTuneMessage();
void navexeCdiSelectMessage();
void navexeResetApproachMessages();
void navexePtkEndAlert(float distanceToEnd, float groundSpeedKt);
// The same for a given parallel-track offset (whole nm, signed).
void navexePtkEndAlertFor(int32_t offset, float distanceToEnd, float groundSpeedKt);
void navexePtkAlertClear();

// ---- leg geometry ----------------------------------------------------------------------------------
int32_t navexeUpdateLegs(int32_t force);
int32_t navexeUpdateLegPair(int32_t isActive, int32_t more, NavLeg& leg, NavLeg* next);
void navexeBuildCfDirectTo(Semicircle lat, Semicircle lon, uint16_t track, NavLeg& leg);
void navexeAltitudeEntryTurn(NavLeg& leg);
void navexeAltitudeLegEnd(int32_t active, const NavLeg* previous, NavLeg& leg);
// A new plan whose active leg is joined by a direct-to or an intercept has that turn laid from
// where the leg before ends (a plan restored at power-on, or built again with the leg changed) or
// from where the aircraft was when it was laid (the aircraft has flown on, or been put elsewhere):
// the guidance starts the leg again on it, and it must start where the aircraft is. The leg is
// marked to be laid again from the present position, as when it becomes active by sequencing (1
// when marked; not without a valid position).
int32_t navexeMarkEntryForPresentPosition(NavLeg* leg);

// ---- holds and OBS legs ----------------------------------------------------------------------------
void navexeBuildHold(NavLeg& leg, int32_t isActive);
void navexeBuildHoldEntry(NavLeg& leg, NavLeg& hold);
void navexeUpdateHoldFlag();
void navexeHoldRebuild();
int32_t navexeIsCourseReversalExit();
void navexeLeaveHoldOrObs(NavLeg* previous, NavLeg& leg);
void navexeHoldAgain();
void navexeBuildObsLeg(NavLeg& leg, NavLeg* next);
// The present position for the path builder.
PathPosition navexePathPosition();
