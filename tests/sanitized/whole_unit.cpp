// The whole unit as a pilot meets it, on the sanitized copy of the unit library (AddressSanitizer,
// and UndefinedBehaviorSanitizer stopping at its first finding): a plan entered and activated, the
// unit switched off, and on again with no key pressed. The start-up pages run their 84 s, the map
// comes up with the stored plan, and the aircraft flies it, its legs sequenced. On the virtual
// clock (power_fixture.h): a few minutes of unit time in a fraction of that.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "cdts.h"
#include "db_format.h"
#include "fp.h"
#include "geo.h"
#include "gps.h"
#include "hostclock.h"
#include "info.h"
#include "navdb_image.h"
#include "navmap_plan.h"
#include "p_cdi.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a shared-data destination no process of the unit uses
constexpr uint8_t kPageKeyColour = 39;     // the page's own function-key labels
constexpr uint8_t kAircraftColour = 63;    // the aircraft symbol's core
constexpr uint16_t kKeyCom = 76;
constexpr uint16_t kKeyClr = 75;

void key(uint16_t code) { simPostKeyCode(&code); }

// Pixels of `colour` in rows y0..y1-1 and columns x0..x1-1 of a frame.
int32_t count(const std::vector<uint8_t>& s, uint8_t colour, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) n += s[static_cast<size_t>(y * kFrameWidth + x)] == colour;
    return n;
}
int32_t pageKeyInk(const std::vector<uint8_t>& s) { return count(s, kPageKeyColour, 100, 320, 219, 240); }
int32_t mapInk(const std::vector<uint8_t>& s, uint8_t colour) { return count(s, colour, 100, 320, 12, 208); }

TEST(WholeUnitSanitized, StartsUpShowsTheMapAndFliesTheStoredPlan)
{
    PoweredUnit unit;
    unit.useSampleData();

    // The pilot's plan KSEA - SZ - BF - KPAE (the beacon SZ 5 nm north of the airport, BF 10 nm),
    // activated after COM has ended the start-up; the manager stores it, the power-off keeps it.
    unit.powerOn();
    unit.runFor(500);
    key(kKeyCom);
    unit.runFor(1000);
    ASSERT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"),
                              {unitWaypoint(DBR_NDB, "SZ"), unitWaypoint(DBR_NDB, "BF")},
                              unitWaypoint(DBR_AIRPORT, "KPAE")));
    unit.runFor(1000);
    unit.powerOff();

    // On again, no key: the start-up pages, then the map with the page's own keys.
    const uint32_t poweredOn = clockTicks();
    unit.powerOn();
    std::vector<uint8_t> frame = unitScreen();
    while (pageKeyInk(frame) == 0 && clockTicks() - poweredOn < 150000) {
        unit.runFor(200);
        frame = unitScreen();
    }
    ASSERT_GT(pageKeyInk(frame), 0) << "the start-up did not end: " << clockTicks() - poweredOn << " ms";
    EXPECT_GE(clockTicks() - poweredOn, 84000u) << "the start-up pages take 84 s";
    const uint32_t startupEnded = clockTicks();

    GpsData gps{};
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
    CdiData cdi{};
    ASSERT_EQ(SubscribeCommonData(CDTS_CDI, kTestDestination, &cdi), 1);
    const WaypointRef bf = unitWaypoint(DBR_NDB, "BF");
    // The settings store raises its configuration notices as pop-ups once the start-up is over;
    // the pilot closes each with CLR.
    for (int i = 0; i < 3; ++i) {
        key(kKeyClr);
        unit.runFor(200);
    }
    unit.runFor(20000);
    frame = unitScreen();
    EXPECT_GT(mapInk(frame, kAircraftColour), 0) << "the aircraft symbol on the map";
    EXPECT_GT(mapInk(frame, kMapPlanActiveColour), 30) << "the stored plan's active leg on the map";
    const int16_t first = activeNavLeg();
    EXPECT_GE(first, 1) << "the stored plan is flown from its first leg";
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    float before = 0.0f, bearing = 0.0f;
    GeoDistBearing(gps.latitude, gps.longitude, bf.lat, bf.lon, before, bearing);

    // Four minutes on: SZ is behind, the aircraft on its way to BF with valid guidance.
    unit.runFor(240000);
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    float after = 0.0f;
    GeoDistBearing(gps.latitude, gps.longitude, bf.lat, bf.lon, after, bearing);
    EXPECT_GT(activeNavLeg(), first) << "SZ sequenced";
    EXPECT_LT(after, before - 4.0f) << "nearer to BF";
    ASSERT_EQ(GetCommonData(CDTS_CDI, kTestDestination), 1);
    EXPECT_NE(cdi.flags & kCdiFlagLateralValid, 0u) << "the CDI is not flagged";
    frame = unitScreen();
    EXPECT_GT(mapInk(frame, kMapPlanActiveColour), 30) << "the new active leg on the map";
    std::printf("unit time: start-up %.1f s, whole run %.1f s\n", (startupEnded - poweredOn) / 1000.0,
                (clockTicks() - poweredOn) / 1000.0);
    unit.powerOff();
}

}  // namespace
