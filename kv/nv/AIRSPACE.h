// The "AIRSPACE" service: the map's airway lists, built in the background from the cached nearby
// searches of the map clients and published as CDTS_AIRWAY_LIST. Only the start-up and the task's
// request intake are built yet; the caches and the list builds come with the navigation database.
//
// Threads: AirspaceInit runs once on the main initialisation's thread; AirspaceTask on the
// "AIRSPACE" host thread, once a second. State: the published list's two buffers.
#pragma once

#include <cstdint>

// CDTS_AIRWAY_LIST: the airway-list image.
constexpr uint32_t kAirwayListSize = 266506;
constexpr uint32_t kAirwayListAgeLimitMs = 20000;
// The request word that asks the task for a new list.
constexpr uint32_t kAirspaceBuildRequest = 7;

// Registers CDTS_AIRWAY_LIST, creates the queue "AIRSPACE" (index 176, 10 entries) and the task
// "AIRSPACE" (its host thread runs AirspaceTask every second).
void AirspaceInit();
// The task body: takes at most one request from the queue, never waiting.
void AirspaceTask();
