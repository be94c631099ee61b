// The navigation executive's modules among themselves (see p_navexe.h): the process and its mode
// rules (p_navexe.cpp), flight phase and CDI scale (navexe_phase.cpp), alerts and destination data
// (navexe_alerts.cpp), the geometry of the legs ahead (navexe_legs.cpp), holds and OBS legs
// (navexe_hold.cpp). Everything runs on the executive's task.
#pragma once

#include <cstdint>

#include "p_navexe.h"

NavexeVariables& navexeVars();
NavPlanImage& navexeImage();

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
void navexePtkAlertClear();

// ---- leg geometry ----------------------------------------------------------------------------------
int32_t navexeUpdateLegs(int32_t force);
int32_t navexeUpdateLegPair(int32_t isActive, int32_t more, NavLeg& leg, NavLeg* next);
void navexeBuildCfDirectTo(Semicircle lat, Semicircle lon, uint16_t track, NavLeg& leg);
void navexeAltitudeEntryTurn(NavLeg& leg);
void navexeAltitudeLegEnd(int32_t active, const NavLeg* previous, NavLeg& leg);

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
