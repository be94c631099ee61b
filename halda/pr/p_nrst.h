// The nearest page (task 12 "nrst", page 13, the NRST key): the facilities nearest to the present
// position or to a chosen waypoint, by category on the side menu (airports, VORs, NDBs,
// intersections, user waypoints, airspaces, FSS and ARTCC frequencies), the runway limits of the
// airport list, another reference from the active flight plan or by identifier, the hand-off of
// the selected waypoint to the information and direct-to pages and the tuning of the selected
// frequency on the COM or VOR page. It draws through the nearest lists (halda/ui/nrst).
//
// Threads: its own process thread (the loop template); the page variables and the lists belong
// to it. nrstView is for tests (read while the loop is idle).
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "waypoint_ref.h"

G2_DECLARE_PROCESS_API(nrst)

extern G2Process nrstProc;

enum NrstPageState : int32_t {
    NRST_IDLE = 1,
    NRST_READY = 2,
    NRST_INFO_WAIT = 3,
    NRST_FPLAN_WAIT = 4,   // load as alternate: never entered (the key stays dead)
    NRST_START = 5,
};

enum NrstSubPage : uint8_t {
    NRST_SUB_LIST = 0,
    NRST_SUB_LIMITS = 1,
    NRST_SUB_FP_PICK = 2,
    NRST_SUB_IDENT = 3,
};

struct NrstView {
    int32_t state;
    uint8_t subPage, opened, category, menuBar, highlight;
    uint8_t count, topRow, cursorRow, selectedRow;
    uint8_t runwayType, nightLighting, runwayField, referenceWaypoint, positionStatus;
    int32_t editLength;
    int32_t freqFlag, dbReady;
    char freqText[42];
    WaypointRef reference;
    uint8_t fpCount, fpSelection;
};
NrstView nrstView();
