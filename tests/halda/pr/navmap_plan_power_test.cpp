// The whole unit on the sample database with a flight plan: once the pilot's plan KSEA - SUMMA -
// NISQU - KTCM is activated, the map shows the route with the active leg highlighted, and the
// simulated aircraft follows it (the navigation executive tells the map of each new active leg).
// Golden screen of the map with the plan at 20 nm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "display_fixture.h"
#include "fp.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "navdb_image.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses

void key(uint16_t code)
{
    simPostKeyCode(&code);
}

void knob(uint16_t code)
{
    key(0xE0);
    key(code);
}

WaypointRef waypoint(uint16_t type, const char* ident)
{
    const DbKey k = navdbFindRecord(type, ident);
    EXPECT_NE(k, 0u) << ident;
    return GetWaypoint(k);
}

std::vector<uint8_t> screen()
{
    std::vector<uint8_t> s(320 * 240);
    simFrameSnapshot(s.data());
    return s;
}

int32_t count(const std::vector<uint8_t>& s, uint8_t colour, int32_t y0 = 12, int32_t y1 = 208)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < 220; ++x) n += s[static_cast<size_t>(y * 320 + x)] == colour;
    return n;
}

int16_t activeLeg()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    const int16_t a = CurrentNav(f).image.header.activeLeg;
    ReleaseFlight(f);
    return a;
}

TEST(MapWithAPlan, ShowsTheRouteWithTheActiveLegAndTheAircraftFollowsIt)
{
    namespace fs = std::filesystem;
    PoweredUnit unit;
    for (const char* folder : {"Database", "IMAGES"}) {
        fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, fs::path(unit.data().path()) / folder,
                 fs::copy_options::recursive);
    }
    unit.powerOn();
    unit.runFor(500);
    key(76);   // COM ends the start-up
    unit.runFor(1000);
    // A fresh settings store raises its configuration notices as pop-ups once the start-up is
    // over; the pilot closes each with CLR.
    for (int i = 0; i < 3; ++i) {
        key(75);
        unit.runFor(200);
    }
    key(82);   // MAP
    unit.runFor(500);
    for (int i = 0; i < 3; ++i) {   // 50 nm down to 20 nm
        knob(80);
        unit.runFor(200);
    }
    const std::vector<uint8_t> before = screen();
    EXPECT_EQ(count(before, 251), 0) << "no plan yet";

    // The pilot's plan, built in the modified plan and activated.
    ASSERT_TRUE(activateRoute(waypoint(DBR_AIRPORT, "KSEA"),
                              {waypoint(DBR_INTERSECTION, "SUMMA"), waypoint(DBR_INTERSECTION, "NISQU")},
                              waypoint(DBR_AIRPORT, "KTCM")));
    // Two minutes on: the aircraft has turned onto the first leg, the route runs up the map.
    unit.runFor(120000);

    const std::vector<uint8_t> withPlan = screen();
    EXPECT_GT(count(withPlan, 251), 30) << "the active leg and waypoint";
    EXPECT_GT(count(withPlan, 255), count(before, 255) + 30) << "the legs ahead, points and labels";
    expectGoldenScreen("mapplan20nm", withPlan, std::string(QOR_SOURCE_DIR) + "/tests/data/map/mapplan20nm.png",
                       std::string(QOR_BINARY_DIR) + "/map-mapplan20nm-actual.png");

    // The aircraft follows the route: south-west to SUMMA, which the executive sequences, then on
    // to NISQU.
    const int16_t first = activeLeg();
    ASSERT_GE(first, 1);
    GpsData gps{};
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
    const WaypointRef nisqu = waypoint(DBR_INTERSECTION, "NISQU");
    unit.runFor(480000);
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    EXPECT_GT(activeLeg(), first) << "SUMMA sequenced";
    float distance = 0.0f, bearing = 0.0f;
    GeoDistBearing(gps.latitude, gps.longitude, nisqu.lat, nisqu.lon, distance, bearing);
    EXPECT_LT(distance, 9.0f) << "on the way to NISQU";
    EXPECT_GT(count(screen(), 251), 30) << "the new active leg is highlighted";
    unit.powerOff();
}

}  // namespace
