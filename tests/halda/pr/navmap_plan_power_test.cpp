// The whole unit on the sample database with a flight plan: once the pilot's plan KSEA - SUMMA -
// NISQU - KTCM is activated, the map shows the route with the active leg highlighted, and the
// simulated aircraft turns onto it. Golden screen of the map with the plan at 20 nm. The flight on
// past SUMMA (sequenced, the next leg highlighted) is HeadlessStoredPlan's, on the same plan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db.h"
#include "db_format.h"
#include "display_fixture.h"
#include "fp.h"
#include "info.h"
#include "navdb_image.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

void key(uint16_t code)
{
    simPostKeyCode(&code);
}

void knob(uint16_t code)
{
    key(0xE0);
    key(code);
}

int32_t count(const std::vector<uint8_t>& s, uint8_t colour, int32_t y0 = 12, int32_t y1 = 208)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < 220; ++x) n += s[static_cast<size_t>(y * 320 + x)] == colour;
    return n;
}

TEST(MapWithAPlan, ShowsTheRouteWithTheActiveLegAndTheAircraftFollowsIt)
{
    PoweredUnit unit;
    unit.useSampleData();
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
    const std::vector<uint8_t> before = unitScreen();
    EXPECT_EQ(count(before, 251), 0) << "no plan yet";

    // The pilot's plan, built in the modified plan and activated.
    ASSERT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"),
                              {unitWaypoint(DBR_INTERSECTION, "SUMMA"), unitWaypoint(DBR_INTERSECTION, "NISQU")},
                              unitWaypoint(DBR_AIRPORT, "KTCM")));
    // Two minutes on: the aircraft has turned onto the first leg, the route runs up the map.
    unit.runFor(120000);

    const std::vector<uint8_t> withPlan = unitScreen();
    EXPECT_GT(count(withPlan, 251), 30) << "the active leg and waypoint";
    EXPECT_GT(count(withPlan, 255), count(before, 255) + 30) << "the legs ahead, points and labels";
    expectGoldenScreen("mapplan20nm", withPlan, std::string(QOR_SOURCE_DIR) + "/tests/data/map/mapplan20nm.png",
                       std::string(QOR_BINARY_DIR) + "/map-mapplan20nm-actual.png");
    EXPECT_EQ(activeNavLeg(), 1) << "the first leg, KSEA - SUMMA, is flown";
    unit.powerOff();
}

}  // namespace
