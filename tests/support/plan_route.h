// Builds a route in the modified flight plan and activates it, as the pilot would on the plan
// page: origin, the waypoints in order, destination, the discontinuity before the destination
// removed. Header only, shared by the tests and the benchmarks of the powered unit.
#pragma once

#include <initializer_list>

#include "fp.h"
#include "waypoint_ref.h"

// false when the manager refused a step.
inline bool activateRoute(const WaypointRef& origin, std::initializer_list<WaypointRef> waypoints,
                          const WaypointRef& destination)
{
    if (SetOrigin(FLIGHT_MOD, origin) != 0) return false;
    uint8_t after = SLOT_ORIGIN;
    for (const WaypointRef& w : waypoints) {
        after = InsertWaypoint(FLIGHT_MOD, after, w);
        if (after == kNone) return false;
    }
    if (SetDestination(FLIGHT_MOD, destination) != 1) return false;
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const uint8_t disco = m->planRecord->prev[SLOT_DEST];
    const bool isDisco = m->planRecord->legs[disco].format == FMT_DISCO;
    ReleaseFlight(m);
    if (isDisco) DeleteFromFp(FLIGHT_MOD, disco);
    ExecMod();
    return true;
}

// The active navigation leg of the active plan's current image; -1 when a stop ended the wait.
inline int16_t activeNavLeg()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (f == nullptr) return -1;
    const int16_t a = CurrentNav(f).image.header.activeLeg;
    ReleaseFlight(f);
    return a;
}
