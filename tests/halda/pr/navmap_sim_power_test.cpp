// The whole unit on the sample database and the virtual clock, as a simulator: with no flight plan
// the pilot flies direct to a waypoint or holds there, or clears the plan a direct-to off it was
// taken from, with the map shown; flies on, powers off soon or late after it and powers on again. The
// map page places the simulated aircraft at the start of a plan: a plan flown without an origin
// has none, so the aircraft stays where it is (after the power-on: where the simulator starts it)
// and the direct-to goes on from there.
#include <gtest/gtest.h>

#include <string>

#include "cdts.h"
#include "db_format.h"
#include "fp.h"
#include "geo.h"
#include "gps.h"
#include "navrecords.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses
constexpr uint16_t kKeyCom = 76;
constexpr uint16_t kKeyMap = 82;
constexpr uint16_t kKeyClr = 75;

void key(uint16_t code) { simPostKeyCode(&code); }

// The start-up ended with COM 3 s after the power-on, the configuration notices of a fresh
// settings store closed, then the map (its first "SIM" label places the aircraft).
void toTheMap(PoweredUnit& unit)
{
    unit.runFor(3000);
    key(kKeyCom);
    unit.runFor(1000);
    for (int i = 0; i < 3; ++i) {
        key(kKeyClr);
        unit.runFor(200);
    }
    key(kKeyMap);
    unit.runFor(1000);
}

// Distance in nm of the aircraft from the simulator's start position.
float fromStart(GpsData& gps)
{
    EXPECT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    float distance = 0.0f, bearing = 0.0f;
    GeoDistBearing(GeoSemicirclesFromDegrees(kSimStartLatitude), GeoSemicirclesFromDegrees(kSimStartLongitude),
                   gps.latitude, gps.longitude, distance, bearing);
    return distance;
}

// The active navigation leg's type and to-fix, and whether the active plan has an origin.
struct Flown {
    int32_t type = -1;
    WaypointRef fix{};
    bool origin = false;
};
Flown flown()
{
    Flown out;
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (f == nullptr) return out;
    const NavPlanImage& image = CurrentNav(f).image;
    const int16_t a = image.header.activeLeg;
    if (a >= 0 && a < image.header.legCount && a < kNavPlanLegs) {
        out.type = image.legs[a].type;
        out.fix = NavFix(image.legs[a].to);
    }
    out.origin = f->planRecord->legs[SLOT_ORIGIN].format != FMT_EMPTY;
    ReleaseFlight(f);
    return out;
}

TEST(SimulatedPositionWithoutAPlan, StaysWhereItIsThroughADirectToAHoldAClearAndAPowerCycle)
{
    enum class Taken { Direct, Hold, DirectThenClear };
    struct Case {
        const char* name;
        Taken taken;
        // From the last change to the power-off: the direct-to's save waits 60 s, the clear's 1 s;
        // a power-off before it writes the plan itself.
        uint32_t flownMs;
    } const cases[] = {
        {"direct-to, off soon", Taken::Direct, 2000},
        {"direct-to, off late", Taken::Direct, 70000},
        {"hold, off late", Taken::Hold, 70000},
        {"direct-to then clear, off soon", Taken::DirectThenClear, 300},
        {"direct-to then clear, off late", Taken::DirectThenClear, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoweredUnit unit;
        unit.useSampleData();
        unit.powerOn();
        GpsData gps{};
        ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
        toTheMap(unit);
        const WaypointRef target = unitWaypoint(DBR_VOR, "OLM");
        if (c.taken == Taken::DirectThenClear) {
            // The plan the direct-to leaves: it starts where the aircraft is.
            ASSERT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"), {unitWaypoint(DBR_INTERSECTION, "SUMMA")},
                                      unitWaypoint(DBR_AIRPORT, "KTCM")));
            unit.runFor(1000);
        }
        if (c.taken == Taken::Hold) {
            ASSERT_NE(HoldAtWaypoint(target, 180, 4.0f, 0, 0), kNone);
        } else {
            ASSERT_EQ(DirectToWaypoint(target), SLOT_DIRECT);
        }
        if (c.taken == Taken::DirectThenClear) {
            unit.runFor(1000);
            ClearActiveFp();
            ClearModFp();
        }
        unit.runFor(c.flownMs);
        // 120 kt: 2 nm a minute.
        EXPECT_LT(fromStart(gps), 5.0f) << "flown on from where the direct-to was taken";
        Flown f = flown();
        EXPECT_EQ(f.type, LEG_DF);
        EXPECT_EQ(f.fix.key, target.key);
        EXPECT_FALSE(f.origin);
        unit.powerOff();

        unit.powerOn();
        ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
        toTheMap(unit);
        unit.runFor(20000);
        EXPECT_LT(fromStart(gps), 2.0f) << "after the power-on: from the simulator's start";
        f = flown();
        EXPECT_EQ(f.type, LEG_DF) << "the direct-to comes back";
        EXPECT_EQ(f.fix.key, target.key);
        EXPECT_FALSE(f.origin) << "a cleared plan stays cleared";
        unit.powerOff();
    }
}

}  // namespace
