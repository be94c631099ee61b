// Test support of the flight-plan manager: a plan made of waypoints in the modified plan and made
// active, as the plan page does (origin, waypoints in order, destination, the discontinuities the
// insertions leave removed).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fp.h"
#include "waypoint_ref.h"

// Deletes every discontinuity from the top level of a flight.
inline void fpRemoveDiscontinuities(uint8_t flight)
{
    for (int g = 0; g < 20; ++g) {
        FlightRecord* f = GetFlight(flight);
        uint8_t d = kNone;
        for (uint8_t s = SLOT_ORIGIN; s < kPlanLegs; s = f->planRecord->next[s])
            if (f->planRecord->legs[s].format == FMT_DISCO) d = s;
        ReleaseFlight(f);
        if (d == kNone) return;
        DeleteFromFp(flight, d);
    }
}

// MOD: origin, the waypoints in between, destination (at least two points); then ExecMod.
inline void fpActivateWaypoints(const std::vector<WaypointRef>& points)
{
    ASSERT_GE(points.size(), 2u);
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, points.front()), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, points.back()), 1);
    uint8_t after = SLOT_ORIGIN;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        after = InsertWaypoint(FLIGHT_MOD, after, points[i]);
        ASSERT_NE(after, kNone);
    }
    fpRemoveDiscontinuities(FLIGHT_MOD);
    ExecMod();
}
