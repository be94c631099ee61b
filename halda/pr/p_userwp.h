// The userwp process (task 15): the user-waypoint page. The pilot looks through the user
// waypoints (identifier entry on the user region), creates one at the present position or where
// the pan page's MRK asked for it, changes one with the field editor (userwp_fields.h), places it
// by radial and distance from a reference waypoint, and deletes one; a waypoint a flight plan uses
// is neither changed, deleted nor overwritten. Draws in context 21, owns the side menu while it has
// the focus and uses the shared pop-up box for its questions. Before the database is loaded the
// USER key gives the focus back.
//
// Threads: its own process thread (userwp_page.h has its record and drawing).
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(userwp)

extern G2Process userwpProc;
