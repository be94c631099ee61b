// The whole unit powered on as a simulator on the manual clock: the first GPS record already
// carries the simulated source over the sample region's main airport before the pages resume,
// and after the start-up the aircraft flies the simulator's track at its speed.
#include <gtest/gtest.h>

#include <cmath>

#include "cdts.h"
#include "geo.h"
#include "gps.h"
#include "hostclock.h"
#include "navrecords.h"
#include "power_fixture.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses

TEST(SimulatedFlightPowerOn, FliesTheSetTrackAtTheSetSpeedFromTheMainAirport)
{
    PoweredUnit unit;
    unit.powerOnWithoutWaiting();
    GpsData gps{};
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1) << "published before the sequencer resumes the pages";
    EXPECT_EQ(gps.source, POSITION_SOURCE_SIMULATOR);
    EXPECT_EQ(gps.fixValid, 1);
    const Semicircle airportLat = GeoSemicirclesFromDegrees(kSimStartLatitude);
    const Semicircle airportLon = GeoSemicirclesFromDegrees(kSimStartLongitude);
    float distance = 0.0f, bearing = 0.0f;
    GeoDistBearing(airportLat, airportLon, gps.latitude, gps.longitude, distance, bearing);
    EXPECT_LT(distance, 0.01f) << "over the main airport";

    unit.powerOn();
    unit.runFor(1000);
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    EXPECT_EQ(gps.source, POSITION_SOURCE_SIMULATOR);
    const Semicircle lat0 = gps.latitude, lon0 = gps.longitude;
    GeoDistBearing(airportLat, airportLon, lat0, lon0, distance, bearing);
    EXPECT_LT(distance, 0.5f) << "still near the airport after the start-up's first seconds";

    // A minute of flight: 2 nm, so the 1% below is 0.02 nm (the simulator moves the aircraft five
    // times a second, and the records measured from are taken at the same point of that cycle).
    const uint32_t t0 = clockTicks();
    unit.runFor(60000);
    const double minutes = (clockTicks() - t0) / 60000.0;
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    GeoDistBearing(lat0, lon0, gps.latitude, gps.longitude, distance, bearing);
    const double expected = kSimStartSpeed * minutes / 60.0;
    EXPECT_NEAR(distance, expected, expected * 0.01) << "120 kt for " << minutes << " minutes";
    double track = bearing * kDegreesPerRadian;
    if (track > 180.0) track -= 360.0;
    EXPECT_NEAR(track, kSimStartTrack, 0.5) << "along the set track";
    EXPECT_FLOAT_EQ(gps.groundSpeedKt, kSimStartSpeed);
    EXPECT_FLOAT_EQ(gps.altitudeBFt, kSimStartAltitude);
    unit.powerOff();
}

}  // namespace
