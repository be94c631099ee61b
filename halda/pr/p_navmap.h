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

// Sends SIG_MAP_DATA_FIELDS {hide, window} from `sender` (a page over the map) to the map: the
// data fields of the window hidden (1) or shown (0).
void navmapSendDataFields(Pid sender, int32_t hide, int32_t window);
// The data fields beside a page that offers `frequency` to tune: the one inside the box of the
// radio it would tune gives way (a COM frequency, "%6.3f" with 7 characters, the COM box's
// window 0; any other the VOR box's window 1) and the other shows; with none (nullptr) window 3
// shows.
void navmapFieldsForTuning(Pid sender, const char* frequency);


// The map's plan copy and navmapIsInPlan: navmap_plan.h.
