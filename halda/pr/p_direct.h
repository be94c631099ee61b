// The direct-to page (task 17, opened by the -D-> key, drawn in the shared context 24): the pilot
// picks a target from the active plan's list ("WPTS") or by identifier ("DB") and flies direct to
// it, activates a plan leg ("FlyLeg"), makes it the new destination ("Dest"), or sets up a course
// to or from it ("CrsTo", "CrsFr"), an OBS course ("OBS") or a hold ("Hold"), the last three on a
// screen with a preview map around the target. Each action is one operation of the flight-plan
// manager; after a successful one the map takes the focus. The pan and flight-plan pages hand it a
// target (SIG_SHOW_WAYPOINT, SIG_DIRECT_TO_LEG).
//
// Threads: the process runs on its own thread and draws the list, the entry and the preview map
// (with its own projection) there; the nearby features come from navmap_near (under "MAPNEAR"),
// the plan from the map's plan copy (under "MAPFP"). It holds "SHAREDCTX" from the page's opening
// to its hiding, across the flight-plan operations it calls. Its record (directView) is that
// thread's, read by tests on the thread that drives the process.
#pragma once

#include <cstdint>

#include "direct_page.h"
#include "g2_proc.h"
#include "waypoint_ref.h"

G2_DECLARE_PROCESS_API(direct)

extern G2Process directProc;

struct DirectView {
    int32_t state;             // 5 waiting for SIG_INIT, 3 for the database status, 1 hidden, 2 shown, 4 info on top
    uint8_t source;            // DirectSource
    uint8_t menu;              // DirectMenu
    int32_t row;               // selected list row
    uint8_t rowCount;
    int32_t planHasLegs;
    WaypointRef target;
    int32_t targetGiven;
    int32_t entryFresh;
    DirectErrors errors;
    int32_t confirm;
    uint8_t courseSource;
    int16_t course;
    double distance, scale;
    int16_t variation;
    DirectHold hold;
    uint8_t result;            // of the last flight-plan operation
};
DirectView directView();
