// The navmap process (task 4), the map page. Its page logic is not built yet: when it starts it
// creates its task watchdog "Navmap" (4000 ms, 8000 ms), kicked on every record it takes from
// then on, and shares the simulator settings (navmapShareSimData: CDTS_SIM registered and
// published with its start values); it discards everything else, so senders never fill its queue.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "geo_types.h"

G2_DECLARE_PROCESS_API(navmap)

extern G2Process navmapProc;


// Whether a point of the map's copy of the flight plan has exactly this position and waypoint
// type (type 0 matches user waypoints): *inPlan is 1 when one has, else 0. `wholePlan` 0 looks
// from the first point still ahead, otherwise from the first point. The map page keeps no plan
// copy yet, so no point is ever found.
void navmapIsInPlan(Semicircle latitude, Semicircle longitude, uint16_t type, int32_t wholePlan, int32_t* inPlan);
