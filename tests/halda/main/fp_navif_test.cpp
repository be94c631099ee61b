// The navigation plan exchanges of the flight-plan manager (the executive's image, sequencing,
// written-back legs, the copies of the other users) and the baro-correction reminder.
#include <memory>

#include "fp_fixture.h"
#include "fp_navif.h"
#include "fp_plan.h"
#include "db_user.h"
#include "hostclock.h"
#include "msg.h"

namespace {

// Each test begins with the six-point active plan AAAA to BBBB, flown on navigation leg 1, the one
// that ends at the first waypoint after the origin. Tests that need another starting leg or leg
// type change it themselves.
class FpNavif : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        start();
        fpActivateWaypoints({wp("AAAA"), wp("WPA"), wp("WPB"), wp("WPC"), wp("WPD"), wp("BBBB")});
        ASSERT_EQ(ActivateLeg(firstSlotAfterOrigin(), 0, current().header.revision), firstSlotAfterOrigin());
        drain();
    }
    // Follows the origin's next link instead of assuming a slot number. The slot is copied out
    // before ReleaseFlight, so the record is not read after it is given back.
    static uint8_t firstSlotAfterOrigin()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const uint8_t s = a->planRecord->next[SLOT_ORIGIN];
        ReleaseFlight(a);
        return s;
    }
    // A snapshot by value, filled between GetFlight and ReleaseFlight. It does not follow later
    // changes to the plan, so tests call it again after each operation they want to observe.
    static NavPlanImage current()
    {
        auto copy = std::make_unique<NavPlanImage>();
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        *copy = CurrentNav(a).image;
        ReleaseFlight(a);
        return *copy;
    }
    // The message number is compared with the low byte of the posted value only; the upper bits
    // may differ, and entries with another signal are passed over.
    static int32_t countMessage(const std::vector<std::pair<int32_t, int32_t>>& sent, int32_t number)
    {
        int32_t n = 0;
        for (const auto& [signal, value] : sent) n += signal == SIG_POST_MESSAGE && (value & 0xFF) == number;
        return n;
    }
    std::unique_ptr<NavPlanImage> image = std::make_unique<NavPlanImage>();
};

TEST_F(FpNavif, SequencingAdvancesTheActiveLegUntilThePlanEndsAndRefusesAStaleImage)
{
    GetNavPlanImage(image.get());
    const int32_t count = image->header.legCount;
    ASSERT_EQ(count, 6) << "origin, four waypoints, destination";
    ASSERT_EQ(image->header.activeLeg, 1);
    EXPECT_NE(NavRevisionCounter.load(), image->header.revision) << "the next plan built gets a new revision";

    // With six legs and leg 1 active at the start, the four passes make legs 2, 3, 4 and 5 active;
    // 5 is the leg to the destination.
    for (int16_t expected = 2; expected < count; ++expected) {
        ASSERT_EQ(SequenceActiveLeg(image.get()), 1);
        EXPECT_EQ(image->header.activeLeg, expected);
        EXPECT_EQ(current().header.activeLeg, expected) << "the manager's header follows";
        const auto sent = take(TASK_PLAN);
        // This must stop the test before back() is called, which is undefined on an empty vector.
        // Only the last entry is compared, so others may come before it.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), (std::pair<int32_t, int32_t>{SIG_FP_CHANGED, 1}));
    }
    // Past the last leg: no active leg, in the image and in the plan.
    EXPECT_EQ(SequenceActiveLeg(image.get()), 1);
    // Running off the end is still an accepted call (1). The navigation headers show no active leg
    // as -1, while the plan's run state, which holds a slot, shows it as kNone.
    EXPECT_EQ(image->header.activeLeg, -1);
    EXPECT_EQ(current().header.activeLeg, -1);
    EXPECT_EQ(WorkingPlanRecord(FLIGHT_ACT).run.activeLeg, kNone);

    // A stale image: refused, nothing changes.
    ActivateLeg(firstSlotAfterOrigin(), 0, current().header.revision);
    drain();
    // The cast keeps the subtraction within a byte: revision 0 becomes 255, which still differs
    // from the current one.
    image->header.revision = static_cast<uint8_t>(current().header.revision - 1);
    // The image still holds -1 from the end of the loop. Set to 1, it shows the refusal: an
    // accepted call would have moved it to 2.
    image->header.activeLeg = 1;
    EXPECT_EQ(SequenceActiveLeg(image.get()), 0);
    EXPECT_EQ(image->header.activeLeg, 1);
    EXPECT_EQ(current().header.activeLeg, 1);
    EXPECT_EQ(PutNavLegs(image.get()), 0);
}

TEST_F(FpNavif, PutNavLegsWritesBackOnlyTheLegsWhoseStampChanged)
{
    GetNavPlanImage(image.get());
    image->legs[2].changeStamp += 1;
    image->legs[2].planningSpeed = 1234;
    image->legs[3].planningSpeed = 999;   // same stamp: not taken
    EXPECT_EQ(PutNavLegs(image.get()), 1);
    // Taken after the write-back, so the checks read the manager's legs and not the image that was
    // edited.
    const NavPlanImage c = current();
    EXPECT_EQ(c.legs[2].planningSpeed, 1234u);
    EXPECT_NE(c.legs[3].planningSpeed, 999u);
}

TEST_F(FpNavif, SyncReportsWhatChanged)
{
    auto copy = std::make_unique<NavPlanImage>();
    // The new copy's revision could happen to equal the plan's, so it is set to one that must
    // differ; 255 wraps to 0.
    copy->header.revision = static_cast<uint8_t>(current().header.revision + 1);
    EXPECT_EQ(SyncNavPlanImage(copy.get()), 2) << "another revision: copied whole";
    EXPECT_EQ(copy->header.legCount, current().header.legCount);
    EXPECT_EQ(SyncNavPlanImage(copy.get()), 0) << "nothing changed";

    // The executive writes back a refined leg: its stamp differs, the leg is copied, result 0.
    GetNavPlanImage(image.get());
    image->legs[3].changeStamp += 5;
    image->legs[3].pathLength = 42.0f;
    ASSERT_EQ(PutNavLegs(image.get()), 1);
    // A result of 0 does not mean the copy is untouched: refined legs arrive without being
    // reported, so anything derived from the legs has to be read again.
    EXPECT_EQ(SyncNavPlanImage(copy.get()), 0);
    EXPECT_EQ(copy->legs[3].pathLength, 42.0f);

    // The active leg moves on: result 1.
    ASSERT_EQ(SequenceActiveLeg(image.get()), 1);
    // The result is 1 and not 2 because sequencing moves the active leg without giving the plan a
    // new revision.
    EXPECT_EQ(SyncNavPlanImage(copy.get()), 1);
    EXPECT_EQ(copy->header.activeLeg, 2);
}

TEST_F(FpNavif, TheBaroReminderLooksThreeLegsAheadAndKeepsQuietAfterAReset)
{
    FpAltitudeCopy().baroSource = BARO_SOURCE_MANUAL;
    struct Case {
        int32_t altitudeLeg;      // the leg (from the active leg 1) that ends at an altitude
        int32_t source;
        int32_t messages;
    } const cases[] = {
        {3, BARO_SOURCE_MANUAL, 1},   // two legs ahead
        {1, BARO_SOURCE_MANUAL, 1},   // the active leg itself
        {4, BARO_SOURCE_MANUAL, 1},   // three ahead
        {5, BARO_SOURCE_MANUAL, 0},   // four ahead
        {3, BARO_SOURCE_INPUT, 0},    // the setting is not the pilot's
    };
    for (const Case& c : cases) {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        NavPlanImage& img = CurrentNav(a).image;
        // The cases edit the same live plan, so the altitude leg of the case before has to be
        // cleared or it would trigger the reminder again.
        for (int i = 0; i < img.header.legCount; ++i) img.legs[i].type = LEG_TF;
        if (c.altitudeLeg < img.header.legCount) img.legs[c.altitudeLeg].type = LEG_CA;
        FpAltitudeCopy().baroSource = c.source;
        CheckBaroReminder(a);
        ReleaseFlight(a);
        // Taking the queue in each pass leaves only this case's messages to count. No reset
        // happens between cases, so an earlier reminder does not silence a later one.
        EXPECT_EQ(countMessage(take(TASK_MSG), MSG_BARO_CORRECTION), c.messages) << c.altitudeLeg << " " << c.source;
    }
}

TEST_F(FpNavif, TheBaroReminderIsSilentForThirtyMinutesAfterTheReset)
{
    const auto check = [&] {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        // Leg 2 is one ahead of active leg 1, inside the range the reminder looks at, so only the
        // quiet time decides the result.
        CurrentNav(a).image.legs[2].type = LEG_CA;
        FpAltitudeCopy().baroSource = BARO_SOURCE_MANUAL;
        CheckBaroReminder(a);
        ReleaseFlight(a);
        return countMessage(take(TASK_MSG), MSG_BARO_CORRECTION);
    };
    EXPECT_EQ(check(), 1) << "never reset";
    EXPECT_EQ(check(), 1) << "posted again until answered";
    ResetBaroReminder();
    EXPECT_EQ(check(), 0);
    // The limit itself is outside the quiet time: one millisecond short of kBaroReminderQuietMs
    // nothing is posted, and the next millisecond, when the full time has passed, brings the
    // reminder back.
    clockAdvance(kBaroReminderQuietMs - 1);
    EXPECT_EQ(check(), 0);
    clockAdvance(1);
    EXPECT_EQ(check(), 1);
}

// The destination's position and elevation, for the pages and outputs: from the airport's facts
// or from the user waypoint's record, and nothing for a plan without a destination in the
// database.
class FpDestination : public FpTest {
protected:
    void SetUp() override
    {
        FpTest::SetUp();
        // Built once and shared by the tests of this fixture. The lambda returns a value, so it
        // can only use EXPECT; the ASSERT after it stops the test if the build failed.
        static const std::vector<uint8_t> image = [] {
            std::string error;
            std::vector<uint8_t> i = navdbBuildImage(R"({"database": {"enabled_mask": 1},
              "airports": [{"ident": "LOWA", "name": "LOW", "lat": 10.0, "lon": 10.0, "elev": 12},
                           {"ident": "HIGH", "name": "HIGH", "lat": 10.5, "lon": 11.0, "elev": 5280}],
              "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}]})",
                                                     &error);
            EXPECT_FALSE(i.empty()) << error;
            return i;
        }();
        ASSERT_FALSE(image.empty());
        navdbInstall(image);
        start();
    }
    static WaypointRef airport(const char* ident) { return GetWaypoint(navdbFindRecord(DBR_AIRPORT, ident)); }
    // A user waypoint at 10.25 N 10.5 E with the given elevation text.
    static WaypointRef userWaypoint(const char* elevation)
    {
        UserWaypointForm f{};
        EXPECT_EQ(DbUserNewForm(&f), DBU_DONE);
        std::snprintf(f.ident, sizeof f.ident, "#%-5s", "FIELD");
        // Degrees stand before the @ and minutes after it: 10 + 15/60 is 10.25 north, and 10 +
        // 30/60 is 10.5 east.
        std::snprintf(f.latText, sizeof f.latText, "%s", " 10@15.00N");
        std::snprintf(f.lonText, sizeof f.lonText, "%s", "010@30.00E");
        std::snprintf(f.elevation, sizeof f.elevation, "%s", elevation);
        DbKey key = 0;
        EXPECT_EQ(DbUserAdd(&f, &key, 1), DBU_DONE);
        return GetWaypoint(key);
    }
};

TEST_F(FpDestination, PositionAndElevationComeFromTheDestinationsRecord)
{
    // The -1 values show whether a call wrote its outputs: with result 0 they must still be there.
    int32_t lat = -1, lon = -1, elevation = -1;
    EXPECT_EQ(GetDestinationElevation(&lat, &lon, &elevation), 0) << "no plan";
    EXPECT_EQ(elevation, -1) << "untouched";

    const WaypointRef high = airport("HIGH");
    fpActivateWaypoints({airport("LOWA"), wp("WPA"), high});
    ASSERT_EQ(GetDestinationElevation(&lat, &lon, &elevation), 1);
    EXPECT_EQ(lat, high.lat);
    EXPECT_EQ(lon, high.lon);
    EXPECT_EQ(elevation, 5280);

    const WaypointRef field = userWaypoint("-120");
    fpActivateWaypoints({airport("LOWA"), field});
    ASSERT_EQ(GetDestinationElevation(&lat, &lon, &elevation), 1);
    EXPECT_EQ(lat, field.lat);
    EXPECT_EQ(lon, field.lon);
    EXPECT_EQ(elevation, -120) << "the user waypoint's elevation text as a number";

    // An intersection as the last point is no destination this answers for.
    fpActivateWaypoints({airport("LOWA"), wp("WPA")});
    // Elevation still holds -120 from the user waypoint, so the marker is put back before the
    // check that nothing is written.
    elevation = -1;
    EXPECT_EQ(GetDestinationElevation(&lat, &lon, &elevation), 0);
    EXPECT_EQ(elevation, -1);
}

TEST_F(FpDestination, OnlyTheIlsAndLocalizerApproachTypesCount)
{
    const struct {
        int32_t approachType;
        int32_t expected;
    } cases[] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 0}, {7, 0}};
    for (const auto& c : cases) {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        // The type is written straight into the active plan's header, so no approach has to be
        // loaded. The flight is released first, since IsApproachIlsOrLoc takes no flight and looks
        // the plan up itself.
        CurrentNav(a).image.header.approachType = c.approachType;
        ReleaseFlight(a);
        EXPECT_EQ(IsApproachIlsOrLoc(), c.expected) << "approach type " << c.approachType;
    }
}

}  // namespace
