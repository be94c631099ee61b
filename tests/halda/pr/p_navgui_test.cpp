// The guidance process on the test thread and the manual clock: the test publishes the GPS record
// and plays the navigation executive (plan image, active legs, mode and inhibit signals); the
// guidance record and the signals to the executive are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../guidance/path_fixture.h"
#include "cdts.h"
#include "db.h"
#include "db_unpk.h"
#include "gps.h"
#include "magvar.h"
#include "msg.h"
#include "navdb_image.h"
#include "navrecords.h"
#include "p_navgui.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"
#include "ui_process_fixture.h"

using namespace pathtest;

namespace {

GpsData g_gps{};
GpsData g_gpsShared{};

std::vector<uint8_t> word(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

class NavguiTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_gps = GpsData{};
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0), 1);
        ASSERT_EQ(SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE, &info), 1);
        run({&navguiProc});
        settle();
    }
    void fix(double lat, double lon, float knots, uint16_t track, uint8_t hour = 12, uint8_t minute = 0,
             uint8_t second = 0)
    {
        g_gps.fixValid = 1;
        g_gps.positionValid = 1;
        g_gps.latitude = semi(lat);
        g_gps.longitude = semi(lon);
        g_gps.groundSpeedKt = knots;
        g_gps.trueTrack = track;
        g_gps.hour = hour;
        g_gps.minute = minute;
        g_gps.second = second;
        UpdateCommonData(CDTS_GPS);
    }
    // The executive's new plan, and (unless `uninhibit` is false) its first word that lifts the
    // inhibit the guidance starts with.
    void activate(NavPlanImage& image, int16_t active, bool uninhibit = true)
    {
        image.header.activeLeg = active;
        std::vector<uint8_t> payload(sizeof(NavPlanImage) + 2);
        std::memcpy(payload.data(), &image, sizeof(NavPlanImage));
        std::memcpy(payload.data() + sizeof(NavPlanImage), &active, 2);
        send(TASK_NAVGUI, SIG_NAV_PLAN, payload);
        if (uninhibit) send(TASK_NAVGUI, SIG_NAV_INHIBIT, word(0));
        settle();
    }
    // The executive's new active legs: the image's legs at `index` and after it.
    void newLegs(const NavPlanImage& image, uint8_t index)
    {
        std::vector<uint8_t> payload(2 * sizeof(NavLeg) + 2);
        std::memcpy(payload.data(), &image.legs[index], sizeof(NavLeg));
        if (index + 1 < kNavPlanLegs) std::memcpy(payload.data() + sizeof(NavLeg), &image.legs[index + 1], sizeof(NavLeg));
        payload[2 * sizeof(NavLeg)] = index;
        payload[2 * sizeof(NavLeg) + 1] = image.header.revision;
        send(TASK_NAVGUI, SIG_ACTIVE_LEGS, payload);
        settle();
    }
    const NavInfoData& cycle()
    {
        send(TASK_NAVGUI, SIG_POSITION_UPDATE);
        settle();
        GetCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE);
        return info;
    }
    static std::vector<LegSequenceMsg> sequences(const std::vector<Sent>& sent, int32_t signal)
    {
        std::vector<LegSequenceMsg> out;
        for (const Sent& s : sent) {
            if (s.signal != signal) continue;
            LegSequenceMsg m{};
            EXPECT_EQ(s.payload.size(), sizeof m);
            std::memcpy(&m, s.payload.data(), sizeof m);
            out.push_back(m);
        }
        return out;
    }
    struct Posted {
        int number, alert, action;
        std::string line1, line2, line3;
    };
    std::vector<Posted> posted()
    {
        std::vector<Posted> out;
        for (const Sent& s : drain(TASK_MSG)) {
            if (s.signal != SIG_POST_MESSAGE || s.payload.size() < 129) continue;
            const auto text = [&](size_t at) {
                return std::string(reinterpret_cast<const char*>(s.payload.data() + at), strnlen(reinterpret_cast<const char*>(s.payload.data() + at), 42));
            };
            out.push_back({s.payload[0], s.payload[1], s.payload[2], text(3), text(45), text(87)});
        }
        return out;
    }
    // Places the aircraft `nm` before `point` on the course `courseDeg` to it.
    void before(const uint8_t* point, double nm, double courseDeg, float knots = 120.0f)
    {
        uint8_t here[kWaypointRefSize];
        placeFrom(here, point, nm, courseDeg + 180.0);
        fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, knots,
            static_cast<uint16_t>(courseDeg * 10.0));
    }
    NavInfoData info{};
};

// IF A (1 deg west of B on the equator) -> TF B -> TF C, 60 nm on `outCourse`; `change` alters the
// legs before the path is built.
std::unique_ptr<NavPlanImage> plan(double outCourse = 90.0, double startLatitude = 0.0,
                                   const std::function<void(NavPlanImage&)>& change = nullptr)
{
    auto image = makeImage(3);
    image->header.revision = 7;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 3; ++i) legs[i].planningSpeed = 1200;   // the speed flown
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, startLatitude, -1.0);
    legs[1].type = LEG_TF;
    CopyPoint(legs[1].from, legs[0].to);
    setPoint(legs[1].to, 0.0, 0.0);
    legs[2].type = LEG_TF;
    CopyPoint(legs[2].from, legs[1].to);
    placeFrom(legs[2].to, legs[1].to, 60.0, outCourse);
    if (change) change(*image);
    const PathPosition pos = positionAt(startLatitude, -1.0, 1200, 900);
    BuildPathDef(image.get(), &pos);
    return image;
}

TEST(NavguiTimes, ArrivalTimeRoundsToTheMinuteAndWrapsAtMidnight)
{
    struct Case {
        int h, m, s, ttg, hour, minute;
    } cases[] = {
        {12, 59, 40, 30, 13, 0}, {13, 59, 0, 31, 14, 0}, {23, 59, 40, 10, 0, 0},
        {12, 0, 0, 29, 12, 0},   {12, 0, 0, 359940, 15, 59},
    };
    for (const Case& c : cases) {
        uint8_t hour = 99, minute = 99;
        navguiArrivalTime(c.h, c.m, c.s, c.ttg, hour, minute);
        EXPECT_EQ(hour, c.hour) << c.h << ":" << c.m << ":" << c.s << " + " << c.ttg;
        EXPECT_EQ(minute, c.minute) << c.h << ":" << c.m << ":" << c.s << " + " << c.ttg;
    }
}

TEST(NavguiHoldEntry, RightAndLeftHandHoldsByTrackAgainstTheInboundCourse)
{
    struct Case {
        int track, inbound, direction, entry;
    } cases[] = {
        // Right-hand hold, inbound 090.
        {2700, 900, kTurnRight, HOLD_ENTRY_TEARDROP},
        {2710, 900, kTurnRight, HOLD_ENTRY_PARALLEL},
        {2900, 900, kTurnRight, HOLD_ENTRY_PARALLEL},
        {200, 900, kTurnRight, HOLD_ENTRY_DIRECT_3},
        {210, 900, kTurnRight, HOLD_ENTRY_DIRECT_4},
        {2000, 900, kTurnRight, HOLD_ENTRY_DIRECT_3},   // b = 1100
        {2010, 900, kTurnRight, HOLD_ENTRY_TEARDROP},
        // Left-hand hold: b = track - inbound.
        {1800, 0, kTurnLeft, HOLD_ENTRY_TEARDROP},
        {2500, 0, kTurnLeft, HOLD_ENTRY_DIRECT_4},
        {2501, 0, kTurnLeft, HOLD_ENTRY_DIRECT_3},
        {700, 0, kTurnLeft, HOLD_ENTRY_DIRECT_4},
        {701, 0, kTurnLeft, HOLD_ENTRY_PARALLEL},
        {2499, 0, kTurnLeft, HOLD_ENTRY_TEARDROP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(navguiHoldEntryFor(c.track, c.inbound, c.direction), c.entry)
            << "track " << c.track << " inbound " << c.inbound << " direction " << c.direction;
    }
}

TEST_F(NavguiTest, WithoutAFixTheRecordIsStillPublishedInvalidAndTheExecutiveCycles)
{
    drainAll();
    const NavInfoData& n = cycle();
    EXPECT_EQ(n.guidanceValid, 0);
    EXPECT_EQ(n.bearingValid, 0);
    EXPECT_EQ(n.distanceValid, 0);
    EXPECT_EQ(n.crossTrackValid, 0);
    EXPECT_EQ(n.desiredTrackValid, 0);
    EXPECT_EQ(n.steeringTrackValid, 0);
    EXPECT_EQ(n.fromBearingValid, 0);
    EXPECT_EQ(n.fromDistanceValid, 0);
    EXPECT_EQ(n.legWithoutFix, 1) << "no active leg";
    EXPECT_EQ(n.toFrom, 1);
    const auto sent = drain(TASK_NAVEXE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, SIG_NAV_CYCLE);

    // A plan but still no fix: the same.
    auto image = plan();
    activate(*image, 1);
    drainAll();
    EXPECT_EQ(cycle().guidanceValid, 0);
    EXPECT_EQ(info.legWithoutFix, 0);
    EXPECT_EQ(drain(TASK_NAVEXE).back().signal, SIG_NAV_CYCLE);
}

TEST_F(NavguiTest, OnATrackToFixLegTheRecordMeasuresTheAircraft)
{
    auto image = plan();
    activate(*image, 1);
    // 30 nm west of B, 0.5 nm north (left of an eastbound course), 120 kt, 12:59:40.
    fix(0.5 / 60.0, -0.5, 120.0f, 900, 12, 59, 40);
    const NavInfoData& n = cycle();
    EXPECT_EQ(n.guidanceValid, 1);
    EXPECT_EQ(n.bearingValid, 1);
    EXPECT_EQ(n.crossTrackValid, 1);
    EXPECT_EQ(n.desiredTrackValid, 1);
    EXPECT_EQ(n.steeringTrackValid, 1);
    EXPECT_EQ(n.planRevision, 7);
    EXPECT_NEAR(n.distance, 30.0, 0.1);
    EXPECT_NEAR(n.fromDistance, 30.0, 0.1);
    EXPECT_NEAR(n.crossTrack, 0.5, 0.02) << "positive left";
    EXPECT_NEAR(n.desiredTrackTrue, 900, 5);
    EXPECT_NEAR(n.bearingTrue, 900 + 10, 5) << "B lies a little right of the nose";
    EXPECT_NEAR(n.fromBearingTrue, 2700 - 10, 5);
    EXPECT_NEAR(n.timeToGo, 900, 5) << "30 nm at 120 kt";
    EXPECT_EQ(n.arrivalHour, 13);
    EXPECT_EQ(n.arrivalMinute, 15) << "13:14:40 rounds up";
    EXPECT_EQ(n.toFrom, 1);
    EXPECT_EQ(n.lastLeg, 0);
    EXPECT_EQ(n.legWithoutFix, 0);
    EXPECT_GT(n.rollCommand, 0.0f) << "left of the path: bank right";
    EXPECT_LE(n.rollCommand, 30.0f);

    // The inhibit keeps the values but invalidates the record and the roll command.
    send(TASK_NAVGUI, SIG_NAV_INHIBIT, word(1));
    settle();
    GetCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE);
    EXPECT_EQ(info.guidanceValid, 0);
    EXPECT_EQ(info.rollCommand, 0.0f);
    cycle();
    EXPECT_EQ(info.guidanceValid, 0);
    EXPECT_NEAR(info.distance, 30.0, 0.1) << "still computed";
}

TEST_F(NavguiTest, AHeadingToAltitudeLegGivesDistanceAndTimeOnly)
{
    auto image = makeImage(2);
    image->header.revision = 3;
    image->legs[0].type = LEG_IF;
    setPoint(image->legs[0].to, 0.0, 0.0);
    image->legs[1].type = LEG_VA;
    CopyPoint(image->legs[1].from, image->legs[0].to);
    setPoint(image->legs[1].to, 0.0, 0.1);
    image->legs[1].course = 0x8000 | 900;
    image->legs[1].altitude = 3000;
    const PathPosition pos = positionAt(0.0, 0.0, 1200, 900);
    BuildPathDef(image.get(), &pos);
    activate(*image, 1);
    fix(0.0, -0.02, 120.0f, 900);
    const NavInfoData& n = cycle();
    EXPECT_EQ(n.distanceValid, 1);
    EXPECT_GT(n.distance, 0.0f);
    EXPECT_GT(n.timeToGo, 0);
    EXPECT_EQ(n.guidanceValid, 0);
    EXPECT_EQ(n.desiredTrackValid, 0);
    EXPECT_EQ(n.crossTrackValid, 0);
    EXPECT_EQ(n.bearingValid, 0);
    EXPECT_EQ(n.legWithoutFix, 1);
    EXPECT_EQ(n.lastLeg, 1);
}

TEST_F(NavguiTest, AnInitialFixLegIsSequencedAtOnce)
{
    auto image = plan();
    drainAll();
    activate(*image, 0);
    const auto seq = sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].activeLeg, 0);
    EXPECT_EQ(seq[0].planRevision, 7);
    EXPECT_EQ(navguiView().sequenced, 1);
}

// A new plan whose active leg is already flown asks to suspend; once the executive has suspended
// and the pilot resumes (OBS: the mode back to automatic), the leg is sequenced instead of being
// suspended again. The next new plan asks again.
TEST_F(NavguiTest, APlanActivatedPastItsActiveLegSuspendsUntilObsAndThenSequences)
{
    auto image = plan();
    const auto requests = [](const std::vector<Sent>& sent) {
        std::vector<int32_t> words;
        for (const Sent& s : sent) {
            if (s.signal != SIG_SUSPEND_REQUEST) continue;
            int32_t w = -1;
            EXPECT_EQ(s.payload.size(), 4u);
            std::memcpy(&w, s.payload.data(), 4);
            words.push_back(w);
        }
        return words;
    };
    for (int round = 0; round < 2; ++round) {
        activate(*image, 1);
        uint8_t past[kWaypointRefSize];
        placeFrom(past, image->legs[1].to, 2.0, 90.0);   // 2 nm past B on the course on to C
        fix(PointLat(past) * kDegreesPerSemicircle, PointLon(past) * kDegreesPerSemicircle, 120.0f, 900);
        drainAll();
        EXPECT_EQ(cycle().toFrom, 0) << round;
        auto sent = drain(TASK_NAVEXE);
        EXPECT_EQ(requests(sent), std::vector<int32_t>{1}) << round << ": the complete leg asks to suspend";
        EXPECT_TRUE(sequences(sent, SIG_LEG_SEQUENCE).empty()) << round;

        send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_SUSPEND_REQUEST));   // the executive suspends
        settle();
        for (int i = 0; i < 3; ++i) cycle();
        sent = drain(TASK_NAVEXE);
        EXPECT_TRUE(requests(sent).empty()) << round << ": suspended, nothing more is asked";
        EXPECT_TRUE(sequences(sent, SIG_LEG_SEQUENCE).empty()) << round;

        send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_AUTO));   // OBS
        settle();
        drainAll();
        cycle();
        sent = drain(TASK_NAVEXE);
        EXPECT_TRUE(requests(sent).empty()) << round << ": resumed, no new suspension";
        const auto seq = sequences(sent, SIG_LEG_SEQUENCE);
        ASSERT_EQ(seq.size(), 1u) << round << ": the flown leg is sequenced";
        EXPECT_EQ(seq[0].activeLeg, 1) << round;
    }
}

// A steep turn after a leg too short to hold any of it (sized at half that leg: the turn starts and
// ends at, or next to, the fix) has no extent to check: flying the next leg from the fix leaves its
// begin state. A steep turn that fits is still checked as it is flown.
TEST_F(NavguiTest, ASteepTurnWithoutExtentDoesNotHoldTheNextLegInItsBeginning)
{
    struct Case {
        const char* name;
        double shortLeg;     // nm from A to B
        double turn;         // degrees at B
        bool checked;        // the begin state is kept at B
    } const cases[] = {
        {"a leg of no length, 40 degrees", 0.0, 40.0, false},
        {"a leg of 0.05 nm, 40 degrees", 0.05, 40.0, false},
        {"a leg of 0.05 nm, 110 degrees", 0.05, 110.0, false},
        {"a leg of 2 nm, 130 degrees", 2.0, 130.0, true},
    };
    for (const Case& c : cases) {
        auto image = makeImage(4);
        image->header.revision = 8;
        NavLeg* legs = image->legs;
        for (int i = 0; i < 4; ++i) legs[i].planningSpeed = 1200;
        legs[0].type = LEG_IF;
        setPoint(legs[0].to, 0.0, -1.0);
        legs[1].type = LEG_TF;
        placeFrom(legs[1].to, legs[0].to, 30.0, 90.0);
        legs[2].type = LEG_TF;
        placeFrom(legs[2].to, legs[1].to, c.shortLeg, 90.0);
        legs[3].type = LEG_TF;
        placeFrom(legs[3].to, legs[2].to, 30.0, 90.0 + c.turn);
        const PathPosition pos = positionAt(0.0, -1.0, 1200, 900);
        BuildPathDef(image.get(), &pos);
        ASSERT_EQ(image->legs[3].entry.kind, TRANSITION_STEEP) << c.name;
        ASSERT_EQ(image->legs[3].entry.pieceCount, 0) << c.name;
        activate(*image, 3);
        EXPECT_EQ(navguiView().sequence.state, c.checked ? SEQ_STATE_BEGIN : SEQ_STATE_MAIN) << c.name;
        // Along the next leg from its fix: past the turn, the leg itself is flown.
        for (double nm : {0.5, 2.0, 5.0}) {
            uint8_t here[kWaypointRefSize];
            placeFrom(here, legs[2].to, nm, 90.0 + c.turn);
            fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 120.0f,
                static_cast<uint16_t>(std::fmod(90.0 + c.turn, 360.0) * 10.0));
            cycle();
        }
        EXPECT_EQ(navguiView().sequence.state, SEQ_STATE_MAIN) << c.name << ": 5 nm along the leg";
    }
}

TEST_F(NavguiTest, ATurnAheadIsAnnouncedInSecondsWithTheLampAt2)
{
    auto image = plan(180.0, 0.2);   // inbound about 101, a right turn of about 80 degrees at B
    image->legs[2].course = 0x8000 | 1800;
    activate(*image, 1);
    const LegTransition& exit = image->legs[1].exit;
    ASSERT_EQ(exit.kind, TRANSITION_FLYBY);
    double inbound = 0.0;
    distance(image->legs[1].to, image->legs[1].from, &inbound);
    inbound = std::fmod(inbound + 180.0, 360.0);
    const int16_t track = static_cast<int16_t>(inbound * 10.0 + 0.5);
    uint16_t bank = exit.bank;
    float radius = 0.0f, anticipation = 0.0f;
    ComputeTurnDistance(1200, bank, static_cast<int16_t>(exit.pieces[0].endCourse - track), 0, PHASE_ENR, radius,
                        anticipation);
    const double lead = std::min<double>(anticipation, exit.pieces[0].anticipation / 100.0);
    before(image->legs[1].to, lead + 0.3, inbound);   // 0.3 nm before the turn starts, 120 kt
    drainAll();
    cycle();
    const auto messages = posted();
    ASSERT_FALSE(messages.empty());
    const Posted& m = messages.back();
    EXPECT_EQ(m.number, MSG_LEG_TEXT);
    EXPECT_EQ(m.action, 1);
    EXPECT_EQ(m.alert, 2);
    EXPECT_EQ(m.line1.rfind("Right to ", 0), 0u) << m.line1;
    EXPECT_NE(m.line1.find(" in 9 s"), std::string::npos) << m.line1;
    EXPECT_EQ(navguiView().lamp, 2);

    // While it is up the count runs down with the distance flown, even if the measured distance
    // grows (a position jump): 9 s, then about 8.8 s.
    before(image->legs[1].to, lead + 5.0, inbound);
    cycle();
    const auto later = posted();
    ASSERT_FALSE(later.empty());
    EXPECT_NE(later.back().line1.find(" in 9 s"), std::string::npos) << later.back().line1;
}

TEST_F(NavguiTest, ArrivalNowEndsAfter300CyclesWithTheArrivalLeftUpAndCarriesSuspendedOutsideAutomaticSequencing)
{
    auto image = plan();
    activate(*image, 2);   // the last leg
    before(image->legs[2].to, 0.3, 90.0);
    drainAll();
    cycle();
    auto messages = posted();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().number, MSG_ARRIVAL);
    EXPECT_EQ(messages.back().line1, " in 9 sec");
    EXPECT_EQ(navguiView().lamp, 2);

    before(image->legs[2].to, 0.005, 90.0);
    cycle();
    messages = posted();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().number, MSG_ARRIVAL);
    EXPECT_EQ(messages.back().action, 1);
    EXPECT_EQ(messages.back().line1, "");
    EXPECT_EQ(messages.back().line2, "");
    EXPECT_EQ(navguiView().announceNow, 1);
    for (int i = 0; i < 300; ++i) cycle();
    EXPECT_EQ(navguiView().announceNow, 1) << "300 cycles";
    drainAll();
    cycle();
    // The 301st ends the "now" step once: the turn advisory's clear. The arrival stays up until
    // the announcements are cleared.
    messages = posted();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().number, MSG_LEG_TEXT);
    EXPECT_EQ(messages.front().action, 0);
    EXPECT_EQ(navguiView().announceRaised, 1);
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_TRUE(posted().empty()) << "nothing more after the end";

    // Not sequencing automatically: the mode change takes the arrival down, and it comes back
    // saying so.
    send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_MANUAL_END));
    settle();
    messages = posted();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const Posted& m) { return m.number == MSG_ARRIVAL && m.action == 0; }));
    cycle();
    messages = posted();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().number, MSG_ARRIVAL);
    EXPECT_EQ(messages.back().action, 1);
    EXPECT_EQ(messages.back().line2, ", Suspended");
}

// IF A -> TF B -> HM at B (right-hand, inbound 090, one-minute legs), at latitude 40.
std::unique_ptr<NavPlanImage> holdPlan()
{
    auto image = makeImage(3);
    image->header.revision = 9;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 3; ++i) legs[i].planningSpeed = 1200;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 40.0, -1.0);
    legs[1].type = LEG_TF;
    CopyPoint(legs[1].from, legs[0].to);
    setPoint(legs[1].to, 40.0, 0.0);
    legs[2].type = LEG_HM;
    CopyPoint(legs[2].from, legs[1].to);
    CopyPoint(legs[2].to, legs[1].to);
    legs[2].course = 0x8000 | 900;
    legs[2].legLength = 0x8000 | 10;
    legs[2].flags = kTurnRight;
    const PathPosition pos = positionAt(40.0, -1.0, 1200, 900);
    BuildPathDef(image.get(), &pos);
    return image;
}

TEST_F(NavguiTest, AHoldIsLeftInAutomaticSequencingWithTheSequenceResentEveryCycle)
{
    auto image = holdPlan();
    ASSERT_EQ(image->legs[2].exit.kind, TRANSITION_HOLD);
    ASSERT_EQ(image->legs[2].entry.kind, TRANSITION_ENTRY);
    activate(*image, 2);
    EXPECT_EQ(navguiView().sequence.state, SEQ_STATE_END) << "no entry chosen: straight onto the inbound leg";
    EXPECT_EQ(navguiView().sequence.segment, 3);
    uint8_t here[kWaypointRefSize];
    placeFrom(here, image->legs[2].to, 3.0, 270.0);
    fix(40.0, PointLon(here) * kDegreesPerSemicircle, 120.0f, 900);

    // Held (hold mode): the racetrack goes on, nothing is sequenced.
    send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_HOLD));
    settle();
    drainAll();
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_TRUE(sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE).empty());

    // Automatic sequencing: the exit is asked for on every cycle until new legs come.
    send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_AUTO));
    settle();
    drainAll();
    for (int i = 0; i < 3; ++i) cycle();
    const auto seq = sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE);
    ASSERT_EQ(seq.size(), 3u);
    for (const LegSequenceMsg& m : seq) {
        EXPECT_EQ(m.activeLeg, 2);
        EXPECT_EQ(m.planRevision, 9);
    }
}

TEST_F(NavguiTest, ADirectEntryChosenOnTheLegBeforeJoinsTheRacetrackOutbound)
{
    auto image = holdPlan();
    activate(*image, 1);
    uint8_t here[kWaypointRefSize];
    placeFrom(here, image->legs[1].to, 5.0, 200.0);
    fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 120.0f, 200);   // track 020
    drainAll();
    cycle();
    EXPECT_EQ(navguiView().sequence.holdEntry, HOLD_ENTRY_DIRECT_3);
    EXPECT_EQ(navguiView().sequence.holdEntryChosen, 1);
    const auto fromTo = sequences(drain(TASK_NAVEXE), SIG_FROM_TO);
    ASSERT_FALSE(fromTo.empty()) << "a new entry is reported";
    EXPECT_EQ(fromTo.back().holdEntry, HOLD_ENTRY_DIRECT_3);

    // The executive makes the hold active.
    std::vector<uint8_t> payload(2 * sizeof(NavLeg) + 2);
    std::memcpy(payload.data(), &image->legs[2], sizeof(NavLeg));
    payload[2 * sizeof(NavLeg)] = 2;
    payload[2 * sizeof(NavLeg) + 1] = 9;
    send(TASK_NAVGUI, SIG_ACTIVE_LEGS, payload);
    settle();
    cycle();
    const NavguiView v = navguiView();
    EXPECT_EQ(v.sequence.state, SEQ_STATE_END);
    EXPECT_EQ(v.sequence.segment, 1) << "the outbound leg";
    EXPECT_EQ(v.holdCircuit, 1);
    EXPECT_EQ(v.sequence.holdEntry, HOLD_ENTRY_NONE) << "consumed";
}

// Outbound in the hold (entered direct, so at the racetrack's outbound leg), the turn onto the
// inbound course is told as the turn at the fix is: its seconds from 10 s before the outbound
// leg's end (not measured to the fix behind, which only grows), then "now", at either speed.
TEST_F(NavguiTest, TheTurnOntoTheInboundCourseIsToldAheadAndNow)
{
    struct Case {
        float knots;
        double silentNm;     // more than 10 s before the turn
        double aheadNm;      // 9 s before it
    } const cases[] = {{120.0f, 0.5, 0.3}, {180.0f, 0.75, 0.45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knots);
        auto image = holdPlan();
        activate(*image, 1);
        uint8_t here[kWaypointRefSize];
        placeFrom(here, image->legs[1].to, 5.0, 200.0);
        fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, c.knots, 200);
        cycle();
        ASSERT_EQ(navguiView().sequence.holdEntry, HOLD_ENTRY_DIRECT_3);
        newLegs(*image, 2);
        const PathSegment& outbound = image->legs[2].exit.pieces[1];
        const double course = outbound.endCourse / 10.0;
        before(outbound.endPoint, c.silentNm, course, c.knots);
        cycle();
        ASSERT_EQ(navguiView().sequence.state, SEQ_STATE_END);
        ASSERT_EQ(navguiView().sequence.segment, 1) << "outbound";
        // Held, as the executive holds it once the hold is entered.
        send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_HOLD));
        settle();
        drainAll();
        before(outbound.endPoint, c.silentNm, course, c.knots);
        cycle();
        for (const Posted& m : posted()) EXPECT_NE(m.action, 1) << "nothing raised: " << m.line1;

        before(outbound.endPoint, c.aheadNm, course, c.knots);
        cycle();
        auto messages = posted();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().number, MSG_LEG_TEXT);
        EXPECT_EQ(messages.back().action, 1);
        EXPECT_EQ(messages.back().line1.rfind("Right to ", 0), 0u) << messages.back().line1;
        EXPECT_NE(messages.back().line1.find("090"), std::string::npos) << messages.back().line1;
        EXPECT_NE(messages.back().line1.find(" in 9 s"), std::string::npos) << messages.back().line1;
        EXPECT_EQ(navguiView().lamp, 2);

        before(outbound.endPoint, 0.005, course, c.knots);
        cycle();
        messages = posted();
        ASSERT_FALSE(messages.empty());
        const std::string& now = messages.back().line1;
        EXPECT_EQ(now.rfind("Right to ", 0), 0u) << now;
        EXPECT_EQ(now.compare(now.size() - 4, 4, " now"), 0) << now;
        EXPECT_EQ(navguiView().announceNow, 1);
        send(TASK_NAVGUI, SIG_NAV_MODE, word(NAV_MODE_AUTO));
        settle();
    }
}

// What is announced as the aircraft reaches the fix of the active leg, flying east to it: the
// plan, its active leg and the executive's mode meanwhile, and the mode the pilot's OBS gives.
struct FixAnnouncement {
    const char* name;
    std::unique_ptr<NavPlanImage> (*plan)();
    int16_t active;
    int32_t modeFlown;
    int32_t modeAfterObs;
    int message;
};

const FixAnnouncement kFixAnnouncements[] = {
    {"TurnNow", [] { return plan(); }, 1, NAV_MODE_AUTO, NAV_MODE_OBS, MSG_LEG_TEXT},
    {"ArrivalAtThePlansEnd", [] { return plan(); }, 2, NAV_MODE_AUTO, NAV_MODE_OBS, MSG_ARRIVAL},
    {"ArrivalSuspendedAtTheMissedApproachPoint", [] { return plan(); }, 1, NAV_MODE_MAP, NAV_MODE_AUTO, MSG_ARRIVAL},
    {"ParallelTrackEnd", [] { return plan(90.0, 0.0, [](NavPlanImage& im) { im.header.approachEndLeg = 2; }); }, 1,
     NAV_MODE_AUTO, NAV_MODE_OBS, MSG_PTK_END},
    {"PilotNavigationAhead", [] { return plan(90.0, 0.0, [](NavPlanImage& im) { im.legs[2].type = LEG_CI; }); }, 1,
     NAV_MODE_AUTO, NAV_MODE_OBS, MSG_PILOT_NAV},
    {"DiscontinuityAhead", [] { return plan(90.0, 0.0, [](NavPlanImage& im) { im.legs[2].type = LEG_DSC; }); }, 1,
     NAV_MODE_AUTO, NAV_MODE_OBS, MSG_DISCO_AHEAD},
    {"HoldEntryNow", holdPlan, 1, NAV_MODE_AUTO, NAV_MODE_OBS, MSG_HOLD},
};

void PrintTo(const FixAnnouncement& a, std::ostream* os) { *os << a.name; }

class NavguiObsAfterTheFix : public NavguiTest,
                             public ::testing::WithParamInterface<std::tuple<FixAnnouncement, int>> {
protected:
    // The announcements the pilot's message list holds up, after `posted` in order.
    static void apply(std::set<int>& up, const std::vector<Posted>& posted)
    {
        for (const Posted& m : posted) {
            if (m.action == 1) up.insert(m.number);
            else up.erase(m.number);
        }
    }
};

// The fix is reached (the "now" step of the announcement) and passed, some cycles pass, then the
// pilot presses OBS: nothing is left up, before and after the "now" step's time-out of 300 cycles
// alike. A leg that is sequenced as its fix is passed takes its announcement down itself; an
// arrival (the plan's end, a suspension) waits for the mode change.
TEST_P(NavguiObsAfterTheFix, TheModeChangeTakesTheAnnouncementDown)
{
    const auto& [a, cycles] = GetParam();
    auto image = a.plan();
    activate(*image, a.active);
    if (a.modeFlown != NAV_MODE_AUTO) {
        send(TASK_NAVGUI, SIG_NAV_MODE, word(a.modeFlown));
        settle();
    }
    drainAll();
    std::set<int> up;
    const uint8_t* to = image->legs[a.active].to;
    for (double nm : {0.3, 0.005}) {
        before(to, nm, 90.0);
        cycle();
    }
    apply(up, posted());
    ASSERT_EQ(up.count(a.message), 1u) << "announced at the fix";
    // On past the fix.
    uint8_t past[kWaypointRefSize];
    placeFrom(past, to, 0.5, 90.0);
    fix(PointLat(past) * kDegreesPerSemicircle, PointLon(past) * kDegreesPerSemicircle, 120.0f, 900);
    for (int i = 0; i < cycles; ++i) cycle();
    apply(up, posted());

    send(TASK_NAVGUI, SIG_NAV_MODE, word(a.modeAfterObs));
    settle();
    apply(up, posted());
    std::string left;
    for (int m : up) left += " " + std::to_string(m);
    EXPECT_TRUE(up.empty()) << "still up after OBS:" << left;
    EXPECT_EQ(navguiView().announceRaised, 0);
    EXPECT_EQ(navguiView().announceNow, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, NavguiObsAfterTheFix,
    ::testing::Combine(::testing::ValuesIn(kFixAnnouncements), ::testing::Values(100, 400)),
    [](const ::testing::TestParamInfo<std::tuple<FixAnnouncement, int>>& i) {
        return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) > 300 ? "_ObsAfterTheMinute" : "_ObsWithinIt");
    });

// The turn at B (right onto 180) told "now" and B's leg sequenced; then a new plan comes while the
// turn is made. Only the unit's own plan after a direct-to ends, with the leg the turn leads onto
// active, keeps the words; every plan the pilot makes clears them, also one whose active leg has
// that leg's type and fix, and one with no active leg. A "now" kept ends within its minute.
TEST_F(NavguiTest, ANewPlanClearsTheTurnsWordsUnlessItIsTheDirectToEnding)
{
    struct Case {
        const char* name;
        bool directTo;          // B's leg is a direct-to
        int16_t newActive;      // the new plan's active leg (-1 none)
        bool otherFix;          // its leg 2 ends elsewhere
        bool kept;
    } const cases[] = {
        {"the direct-to ends: its plan comes again on from B", true, 2, false, true},
        {"a plan the pilot activates, its leg of the type and fix turned onto", false, 2, false, false},
        {"after a direct-to, a plan with another leg active", true, 2, true, false},
        {"after a direct-to, a plan with no active leg", true, -1, false, false},
        {"a plan with no active leg", false, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = plan(180.0, 0.0, [&](NavPlanImage& im) {
            if (c.directTo) im.legs[1].type = LEG_DF;
        });
        activate(*image, 1);
        for (double nm : {0.3, 0.005}) {
            before(image->legs[1].to, nm, 90.0);
            cycle();
        }
        ASSERT_EQ(navguiView().announceNow, 1) << "the turn at B told \"now\"";
        drainAll();
        uint8_t past[kWaypointRefSize];   // just past B: B's leg is complete
        placeFrom(past, image->legs[1].to, 0.05, 90.0);
        fix(PointLat(past) * kDegreesPerSemicircle, PointLon(past) * kDegreesPerSemicircle, 120.0f, 900);
        cycle();
        ASSERT_EQ(sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE).size(), 1u);
        drainAll();

        auto next = plan(180.0, 0.0, [&](NavPlanImage& im) {
            if (c.otherFix) placeFrom(im.legs[2].to, im.legs[1].to, 40.0, 150.0);
        });
        next->header.revision = 8;
        activate(*next, c.newActive);
        const auto messages = posted();
        const bool cleared = std::any_of(messages.begin(), messages.end(), [](const Posted& m) {
            return m.number == MSG_LEG_TEXT && m.action == 0;
        });
        EXPECT_EQ(cleared, !c.kept);
        EXPECT_EQ(navguiView().announceNow, c.kept ? 1 : 0);

        // However long the track stays off the new course, no "now" outlives its 300 cycles.
        for (int i = 0; i < 301; ++i) cycle();
        EXPECT_EQ(navguiView().announceNow, 0);
        drainAll();
    }
}

TEST_F(NavguiTest, AnObsLegFollowsTheObsAndReportsItsLossOnceUntilItReturns)
{
    uint8_t radio[179] = {};
    uint8_t radioShared[179] = {};
    ASSERT_EQ(RegisterCommonData(CDTS_NAV_RADIO, radio, radioShared, sizeof radio, 0), 1);
    const auto setRadio = [&](int32_t valid, int16_t obs) {
        std::memcpy(radio + 6, &valid, 4);
        std::memcpy(radio + 52, &obs, 2);
        UpdateCommonData(CDTS_NAV_RADIO);
    };
    auto image = makeImage(2);
    image->header.revision = 4;
    image->legs[0].type = LEG_IF;
    setPoint(image->legs[0].to, 40.0, 0.0);
    image->legs[1].type = LEG_OB;
    setPoint(image->legs[1].to, 40.0, 0.0);
    image->legs[1].course = 0x8000 | 900;
    const PathPosition pos = positionAt(40.0, -0.2, 1200, 900);
    BuildPathDef(image.get(), &pos);
    activate(*image, 1);
    fix(40.0, -0.2, 120.0f, 900);
    const auto obsMessages = [&] {
        std::vector<int> actions;
        for (const Posted& m : posted()) {
            if (m.number == MSG_NO_OBS_INPUT) actions.push_back(m.action);
        }
        return actions;
    };

    setRadio(1, 90);
    drainAll();
    cycle();
    EXPECT_TRUE(obsMessages().empty());
    EXPECT_EQ(info.toFrom, 1);

    setRadio(1, 120);
    drainAll();
    cycle();
    EXPECT_EQ(navguiView().sequence.obsCourse, 1200);
    const auto fromTo = sequences(drain(TASK_NAVEXE), SIG_FROM_TO);
    ASSERT_FALSE(fromTo.empty());
    EXPECT_EQ(fromTo.back().obsCourse, 1200);

    setRadio(0, 150);   // the input is lost: raised once, the course stays
    cycle();
    cycle();
    EXPECT_EQ(obsMessages(), std::vector<int>{1});
    EXPECT_EQ(navguiView().sequence.obsCourse, 1200);

    setRadio(1, 120);   // back: cleared
    cycle();
    EXPECT_EQ(obsMessages(), std::vector<int>{0});
}

// Tenths of a degree folded into -1800..1800.
double foldTenths(double d)
{
    d = std::fmod(d, 3600.0);
    if (d > 1800.0) d -= 3600.0;
    if (d < -1800.0) d += 3600.0;
    return d;
}

// The bearing to a VOR is the one a VOR receiver shows: the reciprocal of the radial the aircraft is
// on, measured at the station (so 090 due west of it, whatever the convergence of the meridians
// between), the magnetic one with the station's declination. Any other waypoint is measured at the
// aircraft. References: the geodesy's own inverse.
TEST_F(NavguiTest, TheBearingToAVorIsTheReciprocalOfTheRadialMeasuredAtTheStation)
{
    navdbInstall(navdbSmallImage());
    DbKey key = navdbFindRecord(DBR_VOR, "TST");
    ASSERT_NE(key, 0u);
    // As the database's opening leaves the variation: the image's model and its VOR records.
    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    ASSERT_EQ(MagVarLoadModelNow(DbKeyBytes(model.key, model.length), model.length), 1);
    MagVarSetSources(MagVarSources{[](uint32_t k, char* out, size_t size, char* letter) {
        if (DbRecordType(&k) != DBR_VOR) return false;
        VorInfo v{};
        VorUnpk(&k, &v, 0);
        std::snprintf(out, size, "%s", v.declination);
        *letter = v.declinationKind[0];
        return true;
    }});
    struct Restore {
        ~Restore()
        {
            MagVarSetSources(MagVarSources{});
            MagVarUnloadModel();
        }
    } restore;
    char ident[7] = {};
    Semicircle vorLat = 0, vorLon = 0;
    ASSERT_EQ(DbRecordIdent(&key, ident, &vorLat, &vorLon), DBR_VOR);
    uint8_t vor[kWaypointRefSize];
    setPointSemi(vor, vorLat, vorLon);
    const double vorLatDeg = vorLat * kDegreesPerSemicircle, vorLonDeg = vorLon * kDegreesPerSemicircle;

    struct Case {
        const char* name;
        double nm, radial;     // where the aircraft is from the station
        bool vor;              // the to-waypoint carries the VOR's key
        double bearing;        // expected true bearing, degrees (-1: the inverse from the aircraft)
    } const cases[] = {
        {"north", 20.0, 0.0, true, 180.0},    {"east", 20.0, 90.0, true, 270.0},
        {"south", 20.0, 180.0, true, 0.0},    {"west", 20.0, 270.0, true, 90.0},
        {"far", 300.0, 135.0, true, 315.0},   {"far, not a VOR", 300.0, 135.0, false, -1.0},
    };
    for (const Case& c : cases) {
        auto image = makeImage(2);
        image->header.revision = 5;
        image->legs[0].type = LEG_IF;
        placeFrom(image->legs[0].to, vor, c.nm + 10.0, c.radial);
        image->legs[1].type = LEG_TF;
        CopyPoint(image->legs[1].from, image->legs[0].to);
        CopyPoint(image->legs[1].to, vor);
        const uint32_t k = c.vor ? key : 0u;
        std::memcpy(image->legs[1].to + kWptKey, &k, 4);
        const PathPosition pos = positionAt(PointLat(image->legs[0].to) * kDegreesPerSemicircle,
                                            PointLon(image->legs[0].to) * kDegreesPerSemicircle, 1200, 0);
        BuildPathDef(image.get(), &pos);
        activate(*image, 1);
        uint8_t here[kWaypointRefSize];
        placeFrom(here, vor, c.nm, c.radial);
        const double lat = PointLat(here) * kDegreesPerSemicircle, lon = PointLon(here) * kDegreesPerSemicircle;
        fix(lat, lon, 120.0f, static_cast<uint16_t>(std::fmod(c.radial + 180.0, 360.0) * 10.0));
        const NavInfoData& n = cycle();

        double nm = 0.0, radians = 0.0, expected = 0.0;
        if (c.vor) {
            GeoInverse(vorLatDeg, vorLonDeg, lat, lon, nm, radians);
            expected = std::fmod(radians * kDegreesPerRadian + 180.0, 360.0) * 10.0;
        } else {
            GeoInverse(lat, lon, vorLatDeg, vorLonDeg, nm, radians);
            expected = radians * kDegreesPerRadian * 10.0;
        }
        EXPECT_LE(std::fabs(foldTenths(n.bearingTrue - expected)), 1.0) << c.name << ": " << n.bearingTrue;
        if (c.bearing >= 0.0) { EXPECT_LE(std::fabs(foldTenths(n.bearingTrue - c.bearing * 10.0)), 1.0) << c.name; }
        EXPECT_NEAR(n.distance, nm, 0.01) << c.name;
        int16_t variation = 0;
        MagVarGet(g_gps.latitude, g_gps.longitude, k != 0 ? &k : nullptr, 1, variation);
        if (c.vor) { EXPECT_EQ(variation, -20) << c.name << ": the station's declination, 20 degrees east"; }
        EXPECT_EQ(n.bearingMagnetic, (n.bearingTrue + variation * 10 + 3600) % 3600) << c.name;
        // The desired track is made magnetic with the variation where the aircraft is (the model),
        // not with the station's: on a leg to a VOR the two readings differ by the difference.
        int16_t atAircraft = 0;
        MagVarGet(g_gps.latitude, g_gps.longitude, nullptr, 1, atAircraft);
        ASSERT_EQ(n.desiredTrackValid, 1) << c.name;
        EXPECT_EQ(n.desiredTrackMagnetic, (n.desiredTrackTrue + atAircraft * 10 + 3600) % 3600) << c.name;
        if (c.vor && c.nm < 100.0) { EXPECT_NE(atAircraft, variation) << c.name << ": the model is not 20 degrees east here"; }
        if (std::string(c.name) == "far, not a VOR") {
            EXPECT_GT(std::fabs(foldTenths(n.bearingTrue - 3150.0)), 20.0) << "the meridians converge by degrees";
        }
        // Flying toward the station on the course of the leg: TO.
        EXPECT_EQ(n.toFrom, 1) << c.name;
    }
}

// From the start until the executive's first 0, and on every later nonzero word, the record is
// invalid and commands nothing a follower would steer by; the measured values go on.
TEST_F(NavguiTest, WhileInhibitedTheRecordCommandsNoRollAndNoSteeringTrackUntilAZeroArrives)
{
    auto image = plan();
    activate(*image, 1, false);
    fix(0.5 / 60.0, -0.5, 120.0f, 900);   // 30 nm before B, 0.5 nm left of the course
    struct Step {
        const char* name;
        int32_t word;        // -1: none sent
        bool guided;
    } const steps[] = {
        {"right after start", -1, false}, {"the first 0", 0, true},   {"a loss", 1, false},
        {"another loss", 3, false},       {"recovered", 0, true},
    };
    for (const Step& s : steps) {
        if (s.word >= 0) {
            send(TASK_NAVGUI, SIG_NAV_INHIBIT, word(s.word));
            settle();
            GetCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE);
            if (s.word != 0) {
                EXPECT_EQ(info.guidanceValid, 0) << s.name << ": published at once";
                EXPECT_EQ(info.steeringTrackValid, 0) << s.name << ": published at once";
                EXPECT_EQ(info.rollCommand, 0.0f) << s.name << ": published at once";
            }
        }
        for (int i = 0; i < 3; ++i) cycle();
        EXPECT_EQ(info.guidanceValid, s.guided ? 1 : 0) << s.name;
        EXPECT_EQ(info.steeringTrackValid, s.guided ? 1 : 0) << s.name;
        if (s.guided) EXPECT_GT(info.rollCommand, 0.0f) << s.name << ": left of the path, bank right";
        else EXPECT_EQ(info.rollCommand, 0.0f) << s.name;
        EXPECT_EQ(info.distanceValid, 1) << s.name;
        EXPECT_NEAR(info.distance, 30.0, 0.1) << s.name << ": still measured";
        EXPECT_NEAR(info.crossTrack, 0.5, 0.02) << s.name << ": still measured";
    }
}

// An approach that begins with an initial fix right after the plan's own: each initial fix is
// sequenced at once when it becomes active, and only once however often its legs come again.
TEST_F(NavguiTest, AnInitialFixThatBecomesActiveRightAfterAnotherIsSequencedAtOnce)
{
    auto image = makeImage(3);
    image->header.revision = 6;
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, -1.0);
    legs[1].type = LEG_IF;
    setPoint(legs[1].to, 0.0, -0.5);
    legs[2].type = LEG_TF;
    CopyPoint(legs[2].from, legs[1].to);
    setPoint(legs[2].to, 0.0, 0.0);
    const PathPosition pos = positionAt(0.0, -1.0, 1200, 900);
    BuildPathDef(image.get(), &pos);
    drainAll();
    activate(*image, 0);
    auto seq = sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].activeLeg, 0);

    struct Step {
        const char* name;
        uint8_t index;
        int sequenced;       // SIG_LEG_SEQUENCE records expected
        int fromTo;          // SIG_FROM_TO records expected (at least)
    } const steps[] = {
        {"the approach's initial fix", 1, 1, 0},
        {"the same legs again", 1, 0, 0},
        {"the first leg of the approach", 2, 0, 1},
    };
    // (New legs clear the sequenced flag; the leg that is sent for sets it.)
    for (const Step& s : steps) {
        newLegs(*image, s.index);
        const auto sent = drain(TASK_NAVEXE);
        seq = sequences(sent, SIG_LEG_SEQUENCE);
        ASSERT_EQ(static_cast<int>(seq.size()), s.sequenced) << s.name;
        for (const LegSequenceMsg& m : seq) {
            EXPECT_EQ(m.activeLeg, s.index) << s.name;
            EXPECT_EQ(m.planRevision, 6) << s.name;
        }
        const auto fromTo = sequences(sent, SIG_FROM_TO);
        EXPECT_GE(static_cast<int>(fromTo.size()), s.fromTo) << s.name;
        if (!fromTo.empty()) { EXPECT_EQ(fromTo.back().activeLeg, s.index) << s.name; }
        EXPECT_EQ(navguiView().sequence.activeLeg, s.index) << s.name;
        EXPECT_EQ(navguiView().sequenced, s.sequenced) << s.name;
    }
}

// The altitude that ends a heading-to-altitude leg is taken in whole feet, saturated: an altitude
// beyond the 32-bit range is above every target, one below it under every target, and a value that
// is not a number is no altitude.
TEST_F(NavguiTest, TheAltitudeThatEndsALegIsSaturatedInWholeFeet)
{
    AltitudeData altitude{}, altitudeShared{};
    ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &altitude, &altitudeShared, sizeof altitude, 0), 1);
    auto image = makeImage(3);
    image->header.revision = 3;
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 0.0, 0.0);
    legs[1].type = LEG_VA;
    CopyPoint(legs[1].from, legs[0].to);
    legs[1].course = 0x8000 | 900;
    legs[1].altitude = 3000;
    legs[2].type = LEG_DF;
    setPoint(legs[2].to, 0.0, 1.0);
    const PathPosition pos = positionAt(0.0, 0.0, 1200, 900);
    BuildPathDef(image.get(), &pos);
    ASSERT_EQ(image->legs[1].exit.kind, TRANSITION_ALT);
    struct Case {
        const char* name;
        float feet;
        bool reached;
    } const cases[] = {
        {"just below", 2999.9f, false},          {"at", 3000.0f, true},
        {"beyond 32 bits", 3.0e9f, true},         {"below -2^31", -3.0e9f, false},
        {"not a number", std::nanf(""), false},   {"infinite", INFINITY, false},
    };
    for (const Case& c : cases) {
        activate(*image, 1);
        fix(0.0, 0.05, 120.0f, 900);
        altitude.altitudeSource = ALT_SOURCE_GPS;
        altitude.baroAltitudeFt = 1000.0f;
        UpdateCommonData(CDTS_ALTITUDE);
        cycle();   // below: the suspend a new plan arms is dropped
        drainAll();
        altitude.baroAltitudeFt = c.feet;
        UpdateCommonData(CDTS_ALTITUDE);
        cycle();
        EXPECT_EQ(sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE).size(), c.reached ? 1u : 0u) << c.name;
    }
}

// The turn at a fly-over fix onto a radius-to-fix arc names the course the arc starts on (its
// course word is none) and the way the track turns to it, not the arc's own sense (left here):
// "Right to" 131 from a track of 090 ("Next" told a turn of 41 degrees), "Next" from 128.
TEST_F(NavguiTest, ATurnOntoAnArcNamesTheCourseItStartsOnAndTheWayTheTrackTurns)
{
    struct Case {
        double track;
        const char* words;
    } const cases[] = {{90.0, "Right to "}, {128.0, "Next "}, {170.0, "Left to "}};
    for (const Case& c : cases) {
        auto image = plan(180.0);
        NavLeg& arc = image->legs[2];
        arc.type = LEG_RF;
        arc.course = 0;
        arc.flags = kTurnLeft;
        arc.entry.pieces[0].endCourse = 1310;
        image->legs[1].exit.kind = TRANSITION_OVER;
        image->legs[1].exit.pieceCount = 0;
        activate(*image, 1);
        before(image->legs[1].to, 0.3, c.track);
        drainAll();
        cycle();
        const auto messages = posted();
        ASSERT_FALSE(messages.empty()) << c.track;
        const std::string& text = messages.back().line1;
        EXPECT_EQ(text.rfind(c.words, 0), 0u) << c.track << ": " << text;
        EXPECT_NE(text.find("131&"), std::string::npos) << text;
    }
}

// An intercept's first turn is flown once its end is passed on its own course: the sequencing
// goes on to the straight part (it compared the track with north, and the intercept's pieces were
// skipped until the last line was passed).
TEST_F(NavguiTest, AnInterceptsFirstTurnEndsWhereItIsFlownToItsCourse)
{
    auto image = plan(180.0, 0.0, [](NavPlanImage& im) {
        NavLeg& cf = im.legs[2];
        cf.type = LEG_CF;
        cf.course = 0x8000 | 2000;   // a course that misses B: joined by an intercept
        cf.legDistance = 3000;
    });
    const LegTransition& entry = image->legs[2].entry;
    ASSERT_EQ(entry.kind, TRANSITION_CFDTO);
    ASSERT_EQ(entry.pieceCount, 3);
    const PathSegment& first = entry.pieces[0];
    ASSERT_GT(std::abs(WrapCourseChange(first.endCourse)), 900) << "a first turn ending far from north";
    activate(*image, 2);
    uint8_t past[kWaypointRefSize];   // just past its end, on its course
    placeFrom(past, first.endPoint, 0.1, first.endCourse / 10.0);
    fix(PointLat(past) * kDegreesPerSemicircle, PointLon(past) * kDegreesPerSemicircle, 120.0f,
        static_cast<uint16_t>(first.endCourse));
    cycle();
    const NavguiView v = navguiView();
    EXPECT_EQ(v.sequence.state, SEQ_STATE_BEGIN);
    EXPECT_EQ(v.sequence.segment, 1) << "on the straight part";
}

// IF A on C's 225 radial, 10 nm out (C on the equator at 0 E) -> RF B about C, left, to its 180
// radial (a quarter of pi x 10 nm), at the speed flown: the first two legs of a three-leg plan of
// revision 4, the third left to the caller. `centre` gets C.
std::unique_ptr<NavPlanImage> arcPlan(uint8_t* centre)
{
    auto image = makeImage(3);
    image->header.revision = 4;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 3; ++i) legs[i].planningSpeed = 1200;
    setPoint(centre, 0.0, 0.0);
    legs[0].type = LEG_IF;
    placeFrom(legs[0].to, centre, 10.0, 225.0);
    legs[1].type = LEG_RF;
    CopyPoint(legs[1].from, legs[0].to);
    placeFrom(legs[1].to, centre, 10.0, 180.0);
    CopyPoint(legs[1].arcCentre, centre);
    legs[1].flags = kTurnLeft;
    legs[1].legDistance = 785;
    return image;
}

}  // namespace

// IF A -> RF B about C (10 nm, left, from C's 225 to its 180 radial: the arc reaches B on 090)
// -> CF D 5 nm from B, its course start at B. The RF leg is complete where the aircraft, flying the
// arc, passes B, whatever course the RF leg's record gives (none reads 000) and however the final
// lies across the arc's end.
TEST_F(NavguiTest, ARadiusToFixLegIsCompleteWhereTheArcPassesItsFix)
{
    struct Case {
        const char* name;
        uint16_t rfCourse;     // the RF leg's course word
        double finalCourse;    // true, of the CF leg after it
    } const cases[] = {
        {"no course, a final across the arc's end", 0, 0.0},
        {"the arc's end course, a final across it", 0x8000 | 900, 0.0},
        {"a final on from the arc's end", 0x8000 | 900, 90.0},
    };
    for (const Case& c : cases) {
        uint8_t centre[kWaypointRefSize];
        auto image = arcPlan(centre);
        NavLeg* legs = image->legs;
        legs[1].course = c.rfCourse;
        legs[2].type = LEG_CF;
        placeFrom(legs[2].to, legs[1].to, 5.0, c.finalCourse);
        legs[2].course = static_cast<uint16_t>(0x8000 | static_cast<int>(c.finalCourse * 10.0));
        legs[2].legDistance = 500;
        const PathPosition pos = positionAt(0.0, 0.0, 1200, 900);
        BuildPathDef(image.get(), &pos);
        activate(*image, 1);
        before(legs[1].to, 0.3, 90.0);
        cycle();
        drainAll();
        // Just past the fix on the arc's end course.
        uint8_t past[kWaypointRefSize];
        placeFrom(past, legs[1].to, 0.05, 90.0);
        fix(PointLat(past) * kDegreesPerSemicircle, PointLon(past) * kDegreesPerSemicircle, 120.0f, 900);
        cycle();
        const auto seq = sequences(drain(TASK_NAVEXE), SIG_LEG_SEQUENCE);
        ASSERT_EQ(seq.size(), 1u) << c.name << ": the leg is complete just past its fix";
        EXPECT_EQ(seq[0].activeLeg, 1) << c.name;
    }
}

// The same arc with a fly-by turn off it at B onto a course 60 degrees right or 45 left of its end
// tangent: the leg is flown to where that turn begins on the arc, short of B, and its turn follows
// (its end stage); just before that point the leg is still flown.
TEST_F(NavguiTest, ARadiusToFixLegWithATurnOffItEndsWhereTheTurnBegins)
{
    struct Case {
        double outDeg;   // the course after B
    } const cases[] = {{150.0}, {45.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outDeg);
        uint8_t centre[kWaypointRefSize];
        auto image = arcPlan(centre);
        NavLeg* legs = image->legs;
        legs[2].type = LEG_TF;
        CopyPoint(legs[2].from, legs[1].to);
        placeFrom(legs[2].to, legs[1].to, 10.0, c.outDeg);
        const PathPosition pos = positionAt(0.0, 0.0, 1200, 900);
        BuildPathDef(image.get(), &pos);
        const LegTransition& exit = legs[1].exit;
        ASSERT_EQ(exit.kind, TRANSITION_FLYBY);
        ASSERT_GT(exit.pieceCount, 0);
        double start = 0.0;   // the bearing from the centre to where the turn begins
        distance(centre, exit.pieces[0].startPoint, &start);
        ASSERT_GT(std::remainder(start - 180.0, 360.0), 1.0) << "the turn begins short of B";
        activate(*image, 1);
        // On the arc (the track its tangent, 270 degrees on from the radial for a left arc), 1.0
        // degree of arc before the turn's start, then 0.5 degree past it.
        for (double off : {1.0, -0.5}) {
            uint8_t here[kWaypointRefSize];
            placeFrom(here, centre, 10.0, start + off);
            const double track = std::fmod(start + off + 270.0, 360.0);
            fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 120.0f,
                static_cast<uint16_t>(track * 10.0));
            cycle();
            EXPECT_EQ(navguiView().sequence.state, off > 0.0 ? SEQ_STATE_MAIN : SEQ_STATE_END) << off;
        }
    }
}

// A leg from a fix on a course to a manual end is flown away from its fix along the course: the
// CDI reads FROM once the fix is behind, and the desired track is the course wherever the aircraft
// is on it, also on the line itself and beyond the 5 nm inside which the course is taken as it
// stands.
TEST_F(NavguiTest, ALegFromAFixToAManualEndIsFlownFromItsFixAlongItsCourse)
{
    struct Case {
        const char* name;
        double courseDeg;   // true
        double pastNm;      // from the fix along the course
        double leftNm;      // of the course line
    } const cases[] = {
        {"west, on the line 2 nm out", 270.0, 2.0, 0.0},
        {"west, on the line 8 nm out", 270.0, 8.0, 0.0},
        {"west, 0.3 nm left 8 nm out", 270.0, 8.0, 0.3},
        {"north-east, on the line 12 nm out", 45.0, 12.0, 0.0},
        {"north-east, 0.5 nm right 20 nm out", 45.0, 20.0, -0.5},
    };
    for (const Case& c : cases) {
        auto image = plan(90.0, 0.0, [&c](NavPlanImage& im) {
            im.legs[2].type = LEG_FM;
            im.legs[2].course = static_cast<uint16_t>(0x8000 | static_cast<int>(c.courseDeg * 10.0));
        });
        NavLeg* legs = image->legs;
        activate(*image, 2);
        uint8_t on[kWaypointRefSize], here[kWaypointRefSize];
        placeFrom(on, legs[1].to, c.pastNm, c.courseDeg);
        placeFrom(here, on, std::fabs(c.leftNm), c.courseDeg + (c.leftNm > 0.0 ? -90.0 : 90.0));
        fix(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 120.0f,
            static_cast<uint16_t>(c.courseDeg * 10.0));
        const NavInfoData& n = cycle();
        EXPECT_EQ(n.toFrom, 0) << c.name << ": the fix is behind";
        EXPECT_NEAR(n.crossTrack, c.leftNm, 0.02) << c.name;
        // The course of the line abeam the aircraft: the great circle from the fix turns a little
        // on the way.
        double back = 0.0;
        distance(on, legs[1].to, &back);
        const double local = back + 180.0;
        const double off = std::remainder(n.desiredTrackTrue / 10.0 - local, 360.0);
        EXPECT_LT(std::fabs(off), 1.0) << c.name << ": desired track " << n.desiredTrackTrue / 10.0 << " against "
                                       << std::fmod(local, 360.0);
        EXPECT_EQ(n.steeringTrackTrue, n.desiredTrackTrue) << c.name;
    }
}
