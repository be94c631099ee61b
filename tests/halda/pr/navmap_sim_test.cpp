// The simulator position controls on the test thread: SimData read back through the shared-data
// service, a GPS record published by the test to seed the boxes, and the soft keys and messages
// read from the key and message processes' queues.
#include <gtest/gtest.h>

#include <cstring>

#include "cdts.h"
#include "ctx_ids.h"
#include "fp.h"
#include "gfx.h"
#include "key_codes.h"
#include "msg.h"
#include "navmap_page.h"
#include "navmap_sim.h"
#include "p_navmap.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

GpsData g_gps{};
GpsData g_gpsShared{};

class NavmapSimTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_gps = GpsData{};
        g_gps.groundSpeedKt = 123.7f;
        g_gps.trueTrack = 1800;
        g_gps.magneticTrack = 1650;
        g_gps.altitudeAFt = 4567.0f;
        g_gps.latitudeDegrees = 47;
        g_gps.latitudeMinutes = 30;
        g_gps.latitudeSeconds = 30;
        g_gps.latitudeHemisphere = 'N';
        g_gps.longitudeDegrees = 8;
        g_gps.longitudeMinutes = 15;
        g_gps.longitudeSeconds = 0;
        g_gps.longitudeHemisphere = 'W';
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0), 1);
        UpdateCommonData(CDTS_GPS);
        navmapShareSimData(makePid(TASK_NAVMAP, 1));
        ASSERT_EQ(SubscribeCommonData(CDTS_SIM, CDTS_DEST_POSITI, &sim), 1);
    }
    const SimData& fetch()
    {
        GetCommonData(CDTS_SIM, CDTS_DEST_POSITI);
        return sim;
    }
    void knob(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) navmapSimKnob(c);
    }
    SimData sim{};
};

float floatAt(const SimData& s, size_t offset)
{
    float f = 0.0f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(&s) + offset, 4);
    return f;
}

TEST_F(NavmapSimTest, StartValuesArePublished)
{
    const SimData& s = fetch();
    EXPECT_EQ(floatAt(s, 0), 120.0f);
    EXPECT_EQ(floatAt(s, 4), 0.0f);
    EXPECT_EQ(floatAt(s, 8), 5000.0f);
    EXPECT_NEAR(floatAt(s, 12), 47.447943, 1e-5) << "the start position, not 0 N 0 E";
    EXPECT_NEAR(floatAt(s, 16), -122.310276, 1e-5);
    const auto* b = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(b[20], 1) << "follow guidance";
    EXPECT_EQ(b[24], 0);
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(navmapSimView().autoTrack, 1);
}

TEST_F(NavmapSimTest, SpeedBoxSteppingWrapsAndAltitudeStopsAtItsLimit)
{
    navmapSimKey(KEY_SIM_SPD);
    NavmapSimView v = navmapSimView();
    ASSERT_EQ(v.courseOpen, 1);
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.speed, 123.0f) << "the ground speed, whole knots";
    EXPECT_EQ(v.altitude, 4567.0f);
    EXPECT_EQ(v.courseCursor, 1) << "auto track: the track is not editable";
    knob({KEY_INNER_LEFT_FAST, KEY_INNER_LEFT_FAST, KEY_INNER_LEFT_FAST, KEY_INNER_LEFT_FAST, KEY_INNER_LEFT_FAST,
          KEY_INNER_LEFT_FAST});
    EXPECT_EQ(navmapSimView().speed, 0.0f) << "index 24 less 6 x 4";
    knob({KEY_INNER_LEFT});
    EXPECT_EQ(navmapSimView().speed, 995.0f) << "one small step down from 0";
    knob({KEY_OUTER_RIGHT});
    EXPECT_EQ(navmapSimView().courseCursor, 2);
    knob({KEY_OUTER_RIGHT});
    EXPECT_EQ(navmapSimView().courseCursor, 1) << "auto track alternates speed and altitude";
    knob({KEY_OUTER_LEFT});
    for (int i = 0; i < 96; ++i) knob({KEY_INNER_RIGHT_FAST});
    EXPECT_EQ(navmapSimView().altitude, 100000.0f);
    knob({KEY_INNER_LEFT, KEY_INNER_LEFT});
    EXPECT_EQ(navmapSimView().altitude, 99800.0f);
    knob({KEY_INNER_RIGHT});
    EXPECT_EQ(navmapSimView().altitude, 99900.0f);
    knob({KEY_INNER_RIGHT_FAST});
    EXPECT_EQ(navmapSimView().altitude, 100000.0f) << "fast up from 99,900 stops at 100,000";

    const uint8_t trackCount = fetch().trackCount;
    navmapSimKey(KEY_ENTER);
    const SimData& s = fetch();
    EXPECT_EQ(s.speed, 995.0f);
    EXPECT_EQ(s.altitude, 100000.0f);
    EXPECT_EQ(s.track, 180.0f) << "the true-track entry";
    EXPECT_EQ(s.trackCount, static_cast<uint8_t>(trackCount + 1)) << "a new track";
    EXPECT_EQ(navmapSimView().courseOpen, 0);
    EXPECT_EQ(navmapSimView().active, 2);

    // The same track again leaves the count.
    navmapSimKey(KEY_SIM_SPD);
    navmapSimKey(KEY_ENTER);
    EXPECT_EQ(fetch().trackCount, static_cast<uint8_t>(trackCount + 1));
}

TEST_F(NavmapSimTest, PositionBoxSeedsHundredthsFromSecondsAndAcceptsTheEnteredPosition)
{
    navmapSimKey(KEY_SIM_PPOS);
    NavmapSimView v = navmapSimView();
    ASSERT_EQ(v.positionOpen, 1);
    EXPECT_EQ(v.latDegrees, 47);
    EXPECT_EQ(v.latMinutes, 30);
    EXPECT_EQ(v.latHundredths, 50) << "30 seconds are 50 hundredths of a minute";
    EXPECT_EQ(v.lonDegrees, 8);
    EXPECT_EQ(v.lonHundredths, 0);
    EXPECT_EQ(v.lonHemisphere, 'W');
    const uint8_t count = fetch().positionCount;
    navmapSimKey(KEY_ENTER);
    const SimData& s = fetch();
    EXPECT_NEAR(s.latitude, 47.508333, 1e-5);
    EXPECT_NEAR(s.longitude, -8.25, 1e-5);
    EXPECT_EQ(s.positionCount, static_cast<uint8_t>(count + 1));

    // Latitude degrees wrap at 90; a hemisphere toggles with any inner key.
    navmapSimKey(KEY_SIM_PPOS);
    for (int i = 0; i < 42; ++i) knob({KEY_INNER_RIGHT});
    EXPECT_EQ(navmapSimView().latDegrees, 89);
    knob({KEY_INNER_RIGHT});
    EXPECT_EQ(navmapSimView().latDegrees, 0);
    knob({KEY_OUTER_LEFT});
    EXPECT_EQ(navmapSimView().positionCursor, 7);
    knob({KEY_INNER_LEFT_FAST});
    EXPECT_EQ(navmapSimView().lonHemisphere, 'E');
}

TEST_F(NavmapSimTest, SpeedKeyClosesThePositionBoxAndTheSoftKeysFollow)
{
    navmapSimKey(KEY_SIM_PPOS);
    drain(TASK_KEY);
    navmapSimKey(KEY_SIM_SPD);
    EXPECT_EQ(navmapSimView().positionOpen, 0);
    EXPECT_EQ(navmapSimView().courseOpen, 1);
    const auto keys = drain(TASK_KEY);
    ASSERT_EQ(keys.size(), 6u) << "restored once on the close, then set for the new box";
    // The last three: ATK highlighted (auto track), PPOS normal, SPD highlighted.
    EXPECT_EQ(keys[3].payload[1], KEY_SIM_ATK);
    EXPECT_EQ(keys[3].payload[2], 1);
    EXPECT_EQ(keys[4].payload[1], KEY_SIM_PPOS);
    EXPECT_EQ(keys[4].payload[2], 0);
    EXPECT_EQ(keys[5].payload[1], KEY_SIM_SPD);
    EXPECT_EQ(keys[5].payload[2], 1);
    EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_SIMSETTINGS), 11)) << "the box frame is drawn";
    navmapSimKey(KEY_SIM_SPD);
    EXPECT_EQ(navmapSimView().courseOpen, 0);
    EXPECT_EQ(navmapSimView().active, 2);
}

TEST_F(NavmapSimTest, AutoTrackKeyTogglesFollowGuidanceAndTakesThePresentTrack)
{
    drain(TASK_MSG);
    navmapSimKey(KEY_SIM_ATK);
    const SimData& s = fetch();
    EXPECT_EQ(s.followGuidance, 0);
    EXPECT_EQ(s.track, 180.0f);
    EXPECT_EQ(s.trackCount, 1);
    auto messages = drain(TASK_MSG);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].payload[0], MSG_MANUAL_TRACK_MODE);
    EXPECT_EQ(messages[0].payload[2], MSG_ACTION_RAISE);
    EXPECT_EQ(messages[1].payload[2], MSG_ACTION_CLEAR);
    navmapSimKey(KEY_SIM_ATK);
    EXPECT_EQ(fetch().followGuidance, 1);
    EXPECT_EQ(fetch().trackCount, 1);
    messages = drain(TASK_MSG);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].payload[0], MSG_AUTO_TRACK_MODE);
}

TEST_F(NavmapSimTest, ChangeSimPosMovesOnlyOnANewPositionOrWhenForced)
{
    ChangeSimPOS(0, 0, 1);
    EXPECT_EQ(fetch().positionCount, 1) << "forced, even to 0, 0";
    ChangeSimPOS(0, 0, 0);
    EXPECT_EQ(fetch().positionCount, 1) << "the same plan start: not moved";
    ChangeSimPOS(1 << 29, -(1 << 29), 0);
    EXPECT_EQ(fetch().positionCount, 2);
    EXPECT_FLOAT_EQ(fetch().latitude, 45.0f);
    EXPECT_FLOAT_EQ(fetch().longitude, -45.0f);
}

TEST_F(NavmapSimTest, FirstLabelWithoutAPlanKeepsTheAircraftWhereItIs)
{
    navmapDrawSimLabel(gfxGetContext(CTX_MAP));
    EXPECT_EQ(fetch().positionCount, 0);
    navmapSetPlanStartSource([](Semicircle* lat, Semicircle* lon) {
        *lat = 0;
        *lon = 0;
        return true;
    });
    navmapShareSimData(makePid(TASK_NAVMAP, 1));   // a new start: never set again
    navmapDrawDemo(gfxGetContext(CTX_MAP));
    EXPECT_EQ(fetch().positionCount, 1) << "the plan start, even at 0, 0";
    navmapSetPlanStartSource(nullptr);
}

// The map's move to a plan start rebuilds the plans for the new position 500 ms later: it restarts
// them at their first leg, except for the first move of a power-on when the plan is the one
// restored from its file, unchanged: that one goes on with its stored active leg, only an active
// direct-to laid again. A plan the pilot activated is always restarted, so it is flown from its
// origin whatever the guidance did before the aircraft was moved.
TEST_F(NavmapSimTest, TheFirstMoveToAPlanStartKeepsOnlyTheRestoredPlan)
{
    struct Case {
        const char* name;
        bool restored;
        bool restartsAtFirstMove;
    } const cases[] = {{"restored plan", true, false}, {"plan the pilot activated", false, true}};
    // Whether the move armed the rebuild, and whether that restarts the plans; disarmed for the
    // next move.
    auto rebuildArmed = [](bool& restarts) {
        TimerHandle* t = g2pTimer(navmapProc, TMR_NAVMAP_REBUILD);
        const bool armed = t != nullptr && t->armed != 0;
        if (t) t->armed = 0;
        restarts = navmapPage().rebuildRestartsPlans;
        navmapPage().rebuildRestartsPlans = false;
        return armed;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveRestoredUnchanged.store(c.restored);
        navmapShareSimData(makePid(TASK_NAVMAP, 1));   // a new power-on
        bool restarts = false;
        rebuildArmed(restarts);
        ChangeSimPOS(1 << 28, -(1 << 28), 0);
        EXPECT_TRUE(rebuildArmed(restarts)) << "first move";
        EXPECT_EQ(restarts, c.restartsAtFirstMove) << "first move";
        ChangeSimPOS(1 << 29, -(1 << 29), 0);
        EXPECT_TRUE(rebuildArmed(restarts)) << "a later move";
        EXPECT_TRUE(restarts) << "a later move restarts every plan";
    }
    ActiveRestoredUnchanged.store(false);
}

}  // namespace
