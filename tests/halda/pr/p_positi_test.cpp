// The position process on the test thread and the manual clock: the key mode, the simulator
// settings and the guidance record are published by the test, the GPS record is read back as any
// page reads it. Its dynamics count 200 ms steps, so every step is one advance(200).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cdts.h"
#include "geo.h"
#include "navrecords.h"
#include "p_key.h"
#include "p_positi.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// Each published record has a pair of objects, the one the tests write and a Shared one, and both
// are handed over by address in SetUp. They sit at namespace scope so that they outlive every
// fixture, which also means their values carry over from one test to the next unless SetUp resets
// them.
int32_t g_keyMode = KEY_MODE_SIMULATOR;
int32_t g_keyModeShared = 0;
SimData g_sim{};
SimData g_simShared{};
NavInfoData g_nav{};
NavInfoData g_navShared{};

// A test may change the globals or register more records before it calls start(), which is what
// launches the process. After that it publishes a change, lets time pass with advance(), and
// checks positiView(), the GPS record from fetch() and the signals drained from the other tasks.
class PositiTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        // Undo what the previous test left in the globals, such as a roll command or a raised
        // change count, before their addresses are registered again.
        g_keyMode = KEY_MODE_SIMULATOR;
        g_sim = kSimDataStart;
        g_nav = NavInfoData{};
        ASSERT_EQ(RegisterCommonData(CDTS_KEY_MODE, &g_keyMode, &g_keyModeShared, 4, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SIM, &g_sim, &g_simShared, sizeof(SimData), 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &g_nav, &g_navShared, sizeof(NavInfoData), 15000), 1);
        ASSERT_EQ(SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVEXE, &gps), 1);
        // The simulator settings are published before the process runs, so the first step already
        // finds them. The key mode waits for start(), because the test chooses it there.
        UpdateCommonData(CDTS_SIM);
    }
    // Publishes the key mode before running the process, so the first poll sees it. With the
    // simulator mode a test therefore begins with one step already taken, and expected step counts
    // and distances must include it.
    void start(int32_t keyMode = KEY_MODE_SIMULATOR)
    {
        g_keyMode = keyMode;
        UpdateCommonData(CDTS_KEY_MODE);
        run({&positiProc});
        advance(200);   // the key-mode poll chooses the source and steps at once
    }
    void publishSim() { UpdateCommonData(CDTS_SIM); }
    // The valid flag stays set for the rest of the test, so steer(0) commands wings level and does
    // not withdraw the guidance.
    void steer(float roll)
    {
        g_nav.steeringTrackValid = 1;
        g_nav.rollCommand = roll;
        UpdateCommonData(CDTS_NAV_INFO);
    }
    // Refreshes the fixture's gps member and returns a reference to it. A later fetch() changes
    // what an earlier reference shows, so a test that compares two moments must copy the record.
    const GpsData& fetch()
    {
        GetCommonData(CDTS_GPS, CDTS_DEST_NAVEXE);
        return gps;
    }
    GpsData gps{};
};

TEST_F(PositiTest, SimulatorSourceStartsOverTheMainAirportAndPublishesEveryStep)
{
    start();
    PositiView v = positiView();
    EXPECT_EQ(v.source, POSITION_SOURCE_SIMULATOR);
    EXPECT_EQ(v.steps, 1u) << "a step at once on the selection";
    const GpsData& g = fetch();
    EXPECT_EQ(g.fixValid, 1);
    EXPECT_EQ(g.source, POSITION_SOURCE_SIMULATOR);
    EXPECT_NEAR(g.latitudeMas / 3600000.0, kSimStartLatitude, 1e-3) << "one step from the start";
    EXPECT_NEAR(g.longitudeMas / 3600000.0, kSimStartLongitude, 1e-3) << "one step from the start";
    EXPECT_EQ(g.latitudeHemisphere, 'N');
    EXPECT_EQ(g.longitudeHemisphere, 'W');
    EXPECT_EQ(g.latitudeDegrees, 47);
    EXPECT_EQ(g.longitudeDegrees, 122);
    EXPECT_FLOAT_EQ(g.groundSpeedKt, 120.0f);
    // 120 x 51.444444 is 6173.33, and adding 0.5 before the fraction is cut off rounds it to 6173.
    EXPECT_EQ(g.groundSpeedCms, 6173) << "120 kt x 51.444444 + 0.5";
    EXPECT_FLOAT_EQ(g.altitudeBFt, 5000.0f);
    EXPECT_EQ(g.hpl, 1852u);
    EXPECT_EQ(g.horizontalAlertLimit, 3703);
    EXPECT_EQ(g.statusFlags, 0xFF);
    EXPECT_EQ(g.commTimeout, 0);

    const auto toCdi = drain(TASK_CDI);
    ASSERT_EQ(toCdi.size(), 1u);
    EXPECT_EQ(toCdi[0].signal, SIG_POSITION_SOURCE);
    int32_t source = -1;
    std::memcpy(&source, toCdi[0].payload.data(), 4);
    EXPECT_EQ(source, POSITION_SOURCE_SIMULATOR);
    // Discard the update sent by the first step, so that the count below covers only the five
    // steps of the next second.
    drain(TASK_NAVGUI);
    advance(1000);
    EXPECT_EQ(positiView().steps, 6u) << "five times a second";
    EXPECT_EQ(drain(TASK_NAVGUI).size(), 5u) << "SIG_POSITION_UPDATE after every record";
    EXPECT_GT(fetch().latitudeMas / 3600000.0, kSimStartLatitude) << "north at the start track";
}

TEST_F(PositiTest, OtherKeyModesKeepTheEngineSourceAndPollAgain)
{
    start(KEY_MODE_NORMAL);
    EXPECT_EQ(positiView().source, POSITION_SOURCE_ENGINE);
    EXPECT_EQ(positiView().steps, 0u);
    // The mode changes while the process is running, and the next poll, at most 200 ms later, has
    // to pick it up.
    g_keyMode = KEY_MODE_DEMO;
    UpdateCommonData(CDTS_KEY_MODE);
    advance(200);
    EXPECT_EQ(positiView().source, POSITION_SOURCE_DEMO);
    EXPECT_EQ(fetch().source, POSITION_SOURCE_DEMO);
}

TEST_F(PositiTest, BankReachesTheRollCommandIn42StepsAndTurnsAtTheRateOfTheBank)
{
    start();
    steer(25.0f);
    int32_t steps = 0;
    // 41 steps of 0.6 degree give 24.6, and the 42nd adds the remaining 0.4. The loop relies on
    // that last step landing on 25 exactly; the limit of 100 ends it if the bank never gets there.
    while (positiView().bank < 25.0f && steps < 100) {
        advance(200);
        ++steps;
    }
    EXPECT_EQ(steps, 42) << "0.6 degree per step, the last one smaller";
    const float before = positiView().track;
    advance(200);
    float turn = positiView().track - before;
    // A turn through north makes the plain difference negative: from 359.9 to 0.7 it is -359.2,
    // and adding 360 gives the real 0.8.
    if (turn < 0.0f) turn += 360.0f;
    // The rate of turn is g x tan(bank) / speed: 9.80665 x 0.4663 / 61.73 m/s is 0.0741 rad/s, or
    // 4.244 degrees per second, so 0.8488 in a 200 ms step.
    EXPECT_NEAR(turn, 0.8488f, 0.0005f) << "120 kt, 25 degrees of bank";
    // Back to wings level.
    steer(0.0f);
    advance(200 * 42);
    EXPECT_EQ(positiView().bank, 0.0f);
}

TEST_F(PositiTest, ManualTrackRestartsFromThePresentPositionAndSpeedZeroStaysPut)
{
    start();
    g_sim.followGuidance = 0;
    g_sim.track = 90.0f;
    // The new track is announced by raising its count along with the value. The speed further down
    // is changed without any count.
    ++g_sim.trackCount;
    publishSim();
    advance(200 * 50);   // 10 s
    const PositiView v = positiView();
    EXPECT_NEAR(v.track, 90.0f, 0.05f);
    float distance = 0.0f, bearing = 0.0f;
    const GpsData& g = fetch();
    GeoDistBearing(GeoSemicirclesFromDegrees(kSimStartLatitude), GeoSemicirclesFromDegrees(kSimStartLongitude),
                   g.latitude, g.longitude, distance, bearing);
    // Knots times hours give nautical miles: 120 x 10.2 / 3600 is 0.34, where 10.2 s is the 50
    // steps plus the one made in start().
    EXPECT_NEAR(distance, 120.0 * 10.2 / 3600.0, 0.01) << "10 s on top of the first step";
    EXPECT_NEAR(bearing * kDegreesPerRadian, 90.0, 0.5);

    g_sim.speed = 0.0f;
    publishSim();
    // One step lets the zero speed take effect before the resting position is recorded.
    advance(200);
    // A copy, not a reference, because the fetch() calls below overwrite the fixture's record.
    const GpsData stopped = fetch();
    const uint32_t steps = positiView().steps;
    advance(1000);
    EXPECT_EQ(positiView().steps, steps + 5) << "still published every 200 ms";
    EXPECT_EQ(fetch().latitudeMas, stopped.latitudeMas);
    EXPECT_EQ(fetch().longitudeMas, stopped.longitudeMas);
}

TEST_F(PositiTest, NewPositionCountMovesTheAircraftAcrossTheDateLineWithoutOverflow)
{
    start();
    g_sim.followGuidance = 0;
    g_sim.latitude = 0.0f;
    g_sim.longitude = 179.999f;
    g_sim.track = 90.0f;
    // At 995 kt a step covers about 0.055 nautical miles, or 0.0009 degree on the equator. From
    // 179.999 the first step therefore stays east of Greenwich, and the following ones cross 180
    // degrees.
    g_sim.speed = 995.0f;
    ++g_sim.positionCount;
    ++g_sim.trackCount;
    publishSim();
    advance(200);
    GpsData g = fetch();
    EXPECT_GT(g.longitudeMas, 0);
    // 180 degrees is 2^31 semicircles, one more than an int32_t can hold, so the value must wrap
    // to the negative end when the aircraft crosses. The bound of 2147000000 is about 179.96
    // degrees.
    EXPECT_GT(g.longitude, 2147000000) << "just west of 180 degrees";
    EXPECT_EQ(g.longitudeHemisphere, 'E');
    EXPECT_EQ(g.longitudeDegrees, 179);
    advance(200 * 10);
    g = fetch();
    EXPECT_LT(g.longitudeMas, 0) << "across 180 degrees";
    EXPECT_LT(g.longitude, -2147000000);
    EXPECT_EQ(g.longitudeHemisphere, 'W');
    EXPECT_EQ(g.longitudeDegrees, 179);
}

TEST_F(PositiTest, EngineRecordsArePublishedWithTheEngineSource)
{
    start(KEY_MODE_NORMAL);
    // Remove the source signal sent by the selection, so that the count below belongs to the
    // engine record alone.
    drain(TASK_CDI);
    GpsData engine{};
    engine.fixValid = 1;
    // Milliarcseconds, 3600000 to the degree; even 180 degrees, 648000000, fits in 32 bits.
    engine.latitudeMas = 45 * 3600000;
    engine.longitudeMas = 7 * 3600000;
    // Tenths of a degree, which the view reports as 123.4.
    engine.trueTrack = 1234;
    engine.groundSpeedCms = 5000;
    engine.engineFlightPhase = 7;
    std::vector<uint8_t> payload(sizeof engine);
    std::memcpy(payload.data(), &engine, sizeof engine);
    send(TASK_POSITI, SIG_GPS_DATA, payload);
    settle();
    EXPECT_EQ(fetch().fixValid, 1);
    EXPECT_EQ(fetch().source, POSITION_SOURCE_ENGINE);
    EXPECT_EQ(fetch().trueTrack, 1234);
    EXPECT_NEAR(positiView().track, 123.4f, 1e-4);
    const auto toMsg = drain(TASK_MSG);
    ASSERT_EQ(toMsg.size(), 1u);
    EXPECT_EQ(toMsg[0].signal, SIG_GPS_MODE);
    EXPECT_EQ(toMsg[0].payload[0], 1) << "phase 7: approach";
    EXPECT_EQ(drain(TASK_CDI).size(), 1u);
    // The identical record is sent again, so the flight phase does not change and no second
    // SIG_GPS_MODE may follow.
    send(TASK_POSITI, SIG_GPS_DATA, payload);
    settle();
    EXPECT_TRUE(drain(TASK_MSG).empty()) << "the same phase is announced once";
}

TEST_F(PositiTest, DeadReckoningFromAirDataWhileTheEngineHasNoFix)
{
    // Static because their addresses are registered and must remain valid after the test body
    // returns, while the fixture is torn down. The assignment below clears what an earlier run in
    // the same program left.
    static NavData nav{};
    static NavData navShared{};
    nav = NavData{};
    nav.trueHeading = 90.0f;
    nav.trueHeadingValid = 1;
    nav.trueAirspeedKt = 100.0f;
    nav.trueAirspeedValid = 1;
    ASSERT_EQ(RegisterCommonData(CDTS_NAV_DATA, &nav, &navShared, sizeof(NavData), 0), 1);
    UpdateCommonData(CDTS_NAV_DATA);
    start(KEY_MODE_NORMAL);
    GpsData engine{};
    // A valid fix comes first, to supply the position and altitude that dead reckoning continues
    // from. The engine's track stays 0, so a track of 90 later can only come from the heading.
    engine.fixValid = 1;
    engine.latitudeMas = 10 * 3600000;
    engine.longitudeMas = 20 * 3600000;
    engine.groundSpeedCms = 5144;
    engine.altitudeBFt = 3000.0f;
    std::vector<uint8_t> payload(sizeof engine);
    std::memcpy(payload.data(), &engine, sizeof engine);
    send(TASK_POSITI, SIG_GPS_DATA, payload);
    settle();
    drain(TASK_CDI);
    drain(TASK_NAVGUI);

    engine.fixValid = 0;
    // The payload holds its own bytes, so each change to the engine record has to be copied into
    // it again before sending.
    std::memcpy(payload.data(), &engine, sizeof engine);
    send(TASK_POSITI, SIG_GPS_DATA, payload);
    settle();
    EXPECT_EQ(positiView().source, POSITION_SOURCE_DEAD_RECKONING);
    EXPECT_EQ(fetch().source, POSITION_SOURCE_DEAD_RECKONING);
    EXPECT_EQ(fetch().fixValid, 1);
    EXPECT_FLOAT_EQ(fetch().altitudeBFt, 3000.0f) << "the last valid engine record's";
    EXPECT_NEAR(positiView().track, 90.0f, 0.01f) << "heading and airspeed, no wind";
    EXPECT_NEAR(positiView().speed, 100.0f, 0.01f);
    EXPECT_TRUE(drain(TASK_CDI).empty()) << "entering dead reckoning sends no source";
    EXPECT_EQ(drain(TASK_NAVGUI).size(), 1u);
    advance(1000);
    EXPECT_EQ(drain(TASK_NAVGUI).size(), 5u) << "steps every 200 ms";
    EXPECT_GT(fetch().longitudeMas, 20 * 3600000) << "east";

    // A further record without a fix must not cause an extra step; while dead reckoning lasts, the
    // position moves on only with the 200 ms steps.
    send(TASK_POSITI, SIG_GPS_DATA, payload);   // still no fix
    settle();
    EXPECT_EQ(drain(TASK_CDI).size(), 1u) << "only the source";
    EXPECT_TRUE(drain(TASK_NAVGUI).empty());

    engine.fixValid = 1;
    std::memcpy(payload.data(), &engine, sizeof engine);
    send(TASK_POSITI, SIG_GPS_DATA, payload);
    settle();
    EXPECT_EQ(positiView().source, POSITION_SOURCE_ENGINE);
    // Clear the update caused by the engine record itself, so that anything found after the next
    // second would be a step that should have stopped.
    drain(TASK_NAVGUI);
    advance(1000);
    EXPECT_TRUE(drain(TASK_NAVGUI).empty()) << "no steps with the engine's fix";
}

TEST(PositiClockTest, StepsAcrossMidnightMonthAndYearEnds)
{
    struct Case {
        PositiClock from, to;
    };
    // The values run nanoseconds, second, minute, hour, year, day, month. A step adds 200000000
    // ns, so 800000000 reaches a full second and carries through all the fields, while 600000000
    // only becomes 800000000. The year 2000 is a leap year because 400 divides it; 2100 is not.
    const Case cases[] = {
        {{800000000, 59, 59, 23, 2003, 28, 2}, {0, 0, 0, 0, 2003, 1, 3}},
        {{800000000, 59, 59, 23, 2004, 28, 2}, {0, 0, 0, 0, 2004, 29, 2}},
        {{800000000, 59, 59, 23, 2000, 28, 2}, {0, 0, 0, 0, 2000, 29, 2}},
        {{800000000, 59, 59, 23, 2100, 28, 2}, {0, 0, 0, 0, 2100, 1, 3}},
        {{800000000, 59, 59, 23, 2003, 31, 12}, {0, 0, 0, 0, 2004, 1, 1}},
        {{800000000, 59, 59, 23, 2003, 30, 4}, {0, 0, 0, 0, 2003, 1, 5}},
        {{800000000, 59, 59, 12, 2003, 30, 4}, {0, 0, 0, 13, 2003, 30, 4}},
        {{600000000, 59, 59, 12, 2003, 30, 4}, {800000000, 59, 59, 12, 2003, 30, 4}},
    };
    for (const Case& c : cases) {
        PositiClock clock = c.from;
        positiClockStep(clock);
        // Putting the fields into a vector compares all seven at once, so a carry that wrongly
        // touches a neighbouring field fails too.
        const auto fields = [](const PositiClock& k) {
            return std::vector<uint32_t>{k.nanoseconds, k.second, k.minute, k.hour, k.year, k.day, k.month};
        };
        EXPECT_EQ(fields(clock), fields(c.to))
            << c.from.year << "-" << int(c.from.month) << "-" << int(c.from.day) << " " << int(c.from.hour) << " -> "
            << clock.year << "-" << int(clock.month) << "-" << int(clock.day) << " " << int(clock.hour);
    }
}

TEST(PositiClockTest, ABadDateGivesTheFirstOfJanuary2002)
{
    struct Case {
        DateTimeRecord date;
        uint16_t year;
        uint8_t day, month, hour;
    };
    // The first value is the hour, and the fourth to sixth are day, month and year. With 2 in the
    // last place, year 3 becomes 2003; with 1, 2026 is taken as it is. A bad day or month discards
    // the whole date and also sets the hour to 0.
    const Case cases[] = {
        {{10, 20, 30, 15, 6, 3, 2}, 2003, 15, 6, 10},      // a year within the century
        {{10, 20, 30, 15, 6, 2026, 1}, 2026, 15, 6, 10},
        {{10, 20, 30, 15, 0, 2026, 1}, 2002, 1, 1, 0},     // month 0
        {{10, 20, 30, 32, 6, 2026, 1}, 2002, 1, 1, 0},     // day 32
        {{10, 20, 30, 0, 6, 2026, 1}, 2002, 1, 1, 0},      // day 0
        {{10, 20, 30, 1, 13, 2026, 1}, 2002, 1, 1, 0},     // month 13
    };
    for (const Case& c : cases) {
        const PositiClock clock = positiClockFrom(c.date);
        EXPECT_EQ(clock.year, c.year);
        EXPECT_EQ(clock.day, c.day);
        EXPECT_EQ(clock.month, c.month);
        EXPECT_EQ(clock.hour, c.hour);
        EXPECT_EQ(clock.nanoseconds, 0u);
    }
}

}  // namespace
