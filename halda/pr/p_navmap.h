// The navmap process (task 4), the moving-map page. At SIG_INIT it takes the map contexts, loads
// the four map setups and the data-field choices, shares the simulator settings and starts its
// 200 ms refresh; at SIG_SYSTEM_READY it starts the map redraw (200 ms, 1000 ms with an airway
// layer on), its watchdog "Navmap" (4000 ms, 8000 ms) and its once-a-second timers. After each
// signal it posts itself a SIG_SELF_SYNC; until the first comes back it handles keys and watchdog
// kicks only and saves the rest. It follows every page key to know whether the map is shown and
// handles the map page's keys (layer menus, map and range knobs, data-field selection, simulator
// boxes, CRSR to the pan page). See navmap_page.h for the page's parts.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "geo_types.h"

G2_DECLARE_PROCESS_API(navmap)

extern G2Process navmapProc;


// The map's plan copy and navmapIsInPlan: navmap_plan.h.
