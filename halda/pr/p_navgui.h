// The guidance process (task 23). After every position fix (SIG_POSITION_UPDATE from the position
// process) it measures the aircraft against the active leg of its copy of the navigation plan:
// bearing and distance to the to- and from-waypoints, time to go and arrival time, desired track,
// cross-track, TO/FROM, the steering track and the roll-steering command, published as
// NavInfoData (shared item 5). It walks the active leg's entry transition, the leg itself and its
// exit transition with sequencing checks built once per leg, chooses hold entries, tells the
// navigation executive where it is (SIG_FROM_TO) and when the leg is complete (SIG_LEG_SEQUENCE),
// drives the executive's cycle (SIG_NAV_CYCLE) and announces the coming turn to the pilot.
// Modules: p_navgui.cpp (the process and its signals), navgui_seq.cpp (leg sequencing),
// navgui_cycle.cpp (the guidance cycle), navgui_announce.cpp (the announcements); navgui_int.h
// holds what they share.
//
// Threads: everything below belongs to the guidance task; the plan copy, the leg copies, the
// checks and NavInfoData are touched by its loop only. Other processes see NavInfoData through
// the shared-data service and the sequencing record through the signals. navguiView is for tests
// on the guidance task's thread (or with the task stopped).
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "navrecords.h"

// navguiInit, navguiCreate, navguiNewInstance, navguiProcess.
G2_DECLARE_PROCESS_API(navgui)

extern G2Process navguiProc;

// Sequencing check kinds: when a check counts as passed.
enum SequenceTest : int32_t {
    SEQ_TEST_EITHER = 0,           // first or second line crossed
    SEQ_TEST_SECOND = 1,           // second line crossed
    SEQ_TEST_ALIGNED = 2,          // second line crossed, track within 60 degrees of its course
    SEQ_TEST_ALTITUDE = 3,         // the leg's altitude reached
    SEQ_TEST_AUTO = 4,             // automatic sequencing
    SEQ_TEST_HOLD = 5,             // never; evaluating it enters the hold racetrack
    SEQ_TEST_SECOND_OR_AUTO = 6,
    SEQ_TEST_ARC = 7,              // second line crossed, abeam the arc's end, track aligned
    SEQ_TEST_BOTH = 8,
    SEQ_TEST_NEAR_FIRST = 9,       // second line, or the first line close to the fix
};

// The discrete output of the waypoint annunciator: 2 turn ahead, 1 turn now, 0 off.
constexpr int16_t kDiscreteWaypointLamp = 8;

// The hold entry for a present track and the hold's inbound course (tenths of a degree) and turn
// direction (2 right-hand, otherwise left-hand).
int32_t navguiHoldEntryFor(int32_t track, int32_t inboundCourse, int32_t turnDirection);
// Arrival time (UTC, rounded to the minute) after `timeToGo` seconds from hh:mm:ss.
void navguiArrivalTime(int32_t hour, int32_t minute, int32_t second, int32_t timeToGo, uint8_t& arrivalHour,
                       uint8_t& arrivalMinute);
// TO (1) when the bearing lies within 90 degrees of the course, else FROM (0).
int32_t navguiToFrom(int32_t course, int32_t bearing);
// 1 when a leg of this type ends without a fix.
int32_t navguiLegTypeEndsWithoutFix(int32_t type);

struct NavguiView {
    int32_t state;                 // process state
    LegSequenceMsg sequence;
    NavInfoData info;
    int32_t mode;
    int32_t inhibit;
    int32_t sequenced;             // 1 from SIG_LEG_SEQUENCE until new legs arrive
    int32_t holdCircuit;
    int32_t turnLeadActive;
    int32_t lamp;                  // last value written to the waypoint annunciator, -1 none
    uint8_t announceMessage;       // current announcement message
    int32_t announceRaised;
    int32_t announceNow;
    char announceText[42];
};
NavguiView navguiView();
