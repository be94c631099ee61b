// The flight-plan page's side of the procedure selection it hosts (plan_proc.cpp): what the
// modify menu, the edit keys and the process's signals call. Plan process thread only.
#pragma once

#include <cstdint>

#include "fp_disp.h"
#include "waypoint_ref.h"

// The procedure lines of the modify menu for the cursor row (the destination's lines when the
// row stands for the destination); lines it does not name are left as they are.
void planProcMenuLines(const DisplayLeg* row, bool destinationLike, uint8_t (&actions)[5], const char* (&labels)[5]);
// A departure, arrival or approach line of the modify menu: the selection on the page's context.
void planStartProcSelection(uint8_t action);
// Whether the page is in a hosted selection (steps 5-7).
bool planInProcSelection();
// A key of a hosted selection: forwarded, or BACK and ENTER (load and insert).
void planProcSelectionKey(uint8_t key);
// SIG_PROC_DONE: the edit list again, or the "Flight Plan Full" box after a refused insert.
void planProcDone();
// SIG_PROC_KEY_DONE: the selection's line-key labels again while hosting.
void planProcKeyDone();
// The waypoint INFO shows during a selection: the selected transition's fix, else the airport.
WaypointRef planProcInfoWaypoint();
// The page leaves a selection without BACK or ENTER: the procedure page ends it too.
void planProcAbandon();
