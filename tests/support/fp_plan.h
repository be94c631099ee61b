// Test support of the flight-plan manager: a small database installed from its source, its
// waypoints by identifier, and a plan made of waypoints in the modified plan and made active, as
// the plan page does (origin, waypoints in order, destination, the discontinuities the insertions
// leave removed).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db_format.h"
#include "fp.h"
#include "info.h"
#include "navdb_image.h"
#include "waypoint_ref.h"

// Installs the image of `source` as the unit's database; each source is built once per test
// process.
inline void fpInstallDatabase(const std::string& source)
{
    static std::map<std::string, std::vector<uint8_t>> images;
    auto it = images.find(source);
    if (it == images.end()) {
        std::string error;
        it = images.emplace(source, navdbBuildImage(source, &error)).first;
        EXPECT_FALSE(it->second.empty()) << error;
    }
    ASSERT_FALSE(it->second.empty());
    navdbInstall(it->second);
}

// The installed database's intersection, else airport, `ident` as a plan waypoint.
inline WaypointRef fpWaypoint(const char* ident)
{
    for (uint16_t type : {uint16_t(DBR_INTERSECTION), uint16_t(DBR_AIRPORT)}) {
        const DbKey key = navdbFindRecord(type, ident);
        if (key != 0) return GetWaypoint(key);
    }
    ADD_FAILURE() << "no waypoint " << ident;
    return WaypointRef{};
}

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

// MOD: origin, the waypoints in between, destination (at least two points).
inline void fpModWaypoints(const std::vector<WaypointRef>& points)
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
}

// The same without discontinuities; then ExecMod.
inline void fpActivateWaypoints(const std::vector<WaypointRef>& points)
{
    ASSERT_NO_FATAL_FAILURE(fpModWaypoints(points));
    fpRemoveDiscontinuities(FLIGHT_MOD);
    ExecMod();
}
