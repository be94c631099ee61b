// The simulated aircraft flies a plan over the sample region on the guidance's roll command, in
// virtual time: the position and guidance processes in order every step, the executive's part
// played by the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>
#include <cstdio>
#include <cstring>

#include "../../guidance/path_fixture.h"
#include "closed_loop.h"
#include "navrecords.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "turngeom.h"

using namespace pathtest;

namespace {

constexpr double kLegNm = 10.0;

// IF A (the main airport) -> TF B 10 nm north -> TF C 10 nm on 060 -> TF D 10 nm on 150.
std::unique_ptr<NavPlanImage> threeTrackLegs()
{
    auto image = makeImage(4);
    image->header.revision = 1;
    image->header.activeLeg = 1;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 4; ++i) legs[i].planningSpeed = 1200;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, kSimStartLatitude, kSimStartLongitude);
    const double courses[] = {0.0, 60.0, 150.0};
    for (int i = 1; i < 4; ++i) {
        legs[i].type = LEG_TF;
        CopyPoint(legs[i].from, legs[i - 1].to);
        placeFrom(legs[i].to, legs[i - 1].to, kLegNm, courses[i - 1]);
    }
    const PathPosition pos = positionAt(kSimStartLatitude, kSimStartLongitude, 1200, 0);
    BuildPathDef(image.get(), &pos);
    return image;
}

double nmBetween(Semicircle lat, Semicircle lon, const uint8_t* point)
{
    uint8_t here[kWaypointRefSize];
    setPointSemi(here, lat, lon);
    return distance(here, point);
}

class GuidanceLoop : public ClosedLoopTest {};

TEST_F(GuidanceLoop, ThreeTrackLegsAreFlownOnTheirPathsAndSequencedOnceAtEachTurn)
{
    placeAircraft(kSimStartLatitude, kSimStartLongitude, 0.0f, 120.0f);
    activate(*threeTrackLegs());
    const NavPlanImage& p = *plan;

    double worstStraight = 0.0;
    float maxRoll = 0.0f;
    int32_t straightSamples = 0;
    int32_t reachedEnd = 0;
    fly(5 * 60 * 16, [&](const NavInfoData& n) {
        ASSERT_EQ(n.guidanceValid, 1);
        maxRoll = std::max(maxRoll, std::fabs(n.rollCommand));
        const NavguiView v = navguiView();
        const NavLeg& leg = p.legs[p.header.activeLeg];
        const PositiView a = positiView();
        const Semicircle lat = GeoSemicirclesFromDegrees(a.latitude), lon = GeoSemicirclesFromDegrees(a.longitude);
        const double fromNm = nmBetween(lat, lon, leg.from), toNm = nmBetween(lat, lon, leg.to);
        if (v.sequence.state == SEQ_STATE_MAIN && fromNm > 2.0 && toNm > 2.0) {
            worstStraight = std::max(worstStraight, static_cast<double>(std::fabs(n.crossTrack)));
            ++straightSamples;
        }
        if (p.header.activeLeg == 3 && n.toFrom == 0) ++reachedEnd;
    });

    EXPECT_GT(straightSamples, 1000);
    EXPECT_LT(worstStraight, 0.2) << "cross-track on the straights, nm";
    EXPECT_LE(maxRoll, 30.0f) << "roll command, degrees";
    EXPECT_GT(maxRoll, 10.0f) << "the turns were flown on the roll command";
    ASSERT_EQ(sequenced.size(), 2u) << "legs 1 and 2 once each; the last leg ends the plan";
    std::set<int32_t> legs;
    for (const Sequenced& s : sequenced) {
        legs.insert(s.leg);
        EXPECT_LT(nmBetween(s.latitude, s.longitude, p.legs[s.leg].to), 1.0) << "leg " << s.leg << " at its turn";
    }
    EXPECT_EQ(legs, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(staleSequences, 0);
    EXPECT_GT(reachedEnd, 0) << "the aircraft passed the last fix (FROM)";
}

// IF A -> TF B -> HM at B, right-hand with one-minute legs, inbound 090; A lies 10 nm from B on
// `fromBearing`, so the track into B decides the entry.
std::unique_ptr<NavPlanImage> holdAtB(double fromBearing)
{
    auto image = makeImage(3);
    image->header.revision = 2;
    image->header.activeLeg = 1;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 3; ++i) legs[i].planningSpeed = 1200;
    setPoint(legs[1].to, 47.6, -122.3);
    legs[0].type = LEG_IF;
    placeFrom(legs[0].to, legs[1].to, kLegNm, fromBearing);
    legs[1].type = LEG_TF;
    CopyPoint(legs[1].from, legs[0].to);
    legs[2].type = LEG_HM;
    CopyPoint(legs[2].from, legs[1].to);
    CopyPoint(legs[2].to, legs[1].to);
    legs[2].course = 0x8000 | 900;
    legs[2].legLength = 0x8000 | 10;
    legs[2].flags = 2;   // right-hand
    const PathPosition pos = positionAt(PointLat(legs[0].to) * kDegreesPerSemicircle,
                                        PointLon(legs[0].to) * kDegreesPerSemicircle, 1200, 0);
    BuildPathDef(image.get(), &pos);
    return image;
}

TEST_F(GuidanceLoop, HoldEntriesBringTheAircraftIntoTheRacetrack)
{
    struct Case {
        double fromBearing;
        int32_t entry;
    } const cases[] = {
        {120.0, HOLD_ENTRY_PARALLEL},   // track about 300
        {250.0, HOLD_ENTRY_DIRECT_4},   // track about 070
        {300.0, HOLD_ENTRY_DIRECT_3},   // track about 120
        {90.0, HOLD_ENTRY_TEARDROP},    // track about 270
    };
    for (const Case& c : cases) {
        auto image = holdAtB(c.fromBearing);
        const uint8_t* a = image->legs[0].to;
        double track = 0.0;
        distance(a, image->legs[1].to, &track);
        placeAircraft(PointLat(a) * kDegreesPerSemicircle, PointLon(a) * kDegreesPerSemicircle,
                      static_cast<float>(track), 120.0f);
        sequenced.clear();
        activate(*image);
        int32_t chosen = HOLD_ENTRY_NONE;
        fly(5 * 60 * 6, [&](const NavInfoData&) {
            const NavguiView v = navguiView();
            if (v.sequence.holdEntryChosen) chosen = v.sequence.holdEntry;
        });
        EXPECT_EQ(chosen, c.entry) << c.fromBearing;
        ASSERT_EQ(sequenced.size(), 1u) << c.fromBearing << " exit " << image->legs[1].exit.kind << " state " << navguiView().sequence.state << " seg " << int(navguiView().sequence.segment) << " to " << navguiView().info.toFrom;
        double farthest = 0.0;
        float maxRoll = 0.0f;
        int32_t laps = 0, lastSegment = -1;
        fly(5 * 60 * 8, [&](const NavInfoData& n) {
            const PositiView p = positiView();
            farthest = std::max(farthest, nmBetween(GeoSemicirclesFromDegrees(p.latitude),
                                                    GeoSemicirclesFromDegrees(p.longitude), image->legs[2].to));
            maxRoll = std::max(maxRoll, std::fabs(n.rollCommand));
            const NavguiView v = navguiView();
            if (v.sequence.state == SEQ_STATE_END && v.sequence.segment == 0 && lastSegment == 3) ++laps;
            if (v.sequence.state == SEQ_STATE_END) lastSegment = v.sequence.segment;
        });
        EXPECT_LT(farthest, 4.0) << c.fromBearing << ": the aircraft stays at the hold";
        EXPECT_LE(maxRoll, 30.0f) << c.fromBearing;
        EXPECT_GE(laps, 1) << c.fromBearing << ": racetrack circuits flown";
    }
}


// IF A -> PI at A (outbound 270, 45 degrees right to 315, reversal to the left) -> CF B 6 nm east
// of A inbound 090 -> TF C 10 nm further.
std::unique_ptr<NavPlanImage> procedureTurnAtA()
{
    auto image = makeImage(4);
    image->header.revision = 3;
    image->header.activeLeg = 1;
    NavLeg* legs = image->legs;
    for (int i = 0; i < 4; ++i) legs[i].planningSpeed = 1200;
    legs[0].type = LEG_IF;
    setPoint(legs[0].to, 47.6, -122.3);
    legs[1].type = LEG_PI;
    CopyPoint(legs[1].from, legs[0].to);
    legs[1].course = 0x8000 | 3150;
    legs[1].legLength = 1000;   // 10 nm limit
    legs[1].flags = kTurnLeft;
    legs[2].type = LEG_CF;
    placeFrom(legs[2].to, legs[0].to, 6.0, 90.0);
    legs[2].course = 0x8000 | 900;
    legs[2].legDistance = 600;
    legs[3].type = LEG_TF;
    CopyPoint(legs[3].from, legs[2].to);
    placeFrom(legs[3].to, legs[2].to, kLegNm, 90.0);
    const PathPosition pos = positionAt(47.6, -122.3, 1200, 2700);
    BuildPathDef(image.get(), &pos);
    return image;
}

TEST_F(GuidanceLoop, AProcedureTurnIsAnnouncedStageByStage)
{
    auto image = procedureTurnAtA();
    ASSERT_EQ(image->legs[1].exit.kind, TRANSITION_PTURN);
    placeAircraft(47.6, -122.3, 270.0f, 120.0f);
    activate(*image);
    struct Said {
        std::string text;
        int32_t lamp;
    };
    std::vector<Said> said;
    int32_t upAtTheEnd = 0;
    fly(5 * 60 * 8, [&](const NavInfoData&) {
        const NavguiView v = navguiView();
        upAtTheEnd = v.announceRaised || v.announceNow;
        if (!upAtTheEnd) return;
        const std::string t(v.announceText, strnlen(v.announceText, sizeof v.announceText));
        if (said.empty() || said.back().text != t) said.push_back({t, v.lamp});
    });
    ASSERT_EQ(sequenced.size(), 1u) << "the procedure turn, once";
    const auto find = [&](const char* start, const char* course, const char* end) {
        for (size_t i = 0; i < said.size(); ++i) {
            const std::string& t = said[i].text;
            if (t.rfind(start, 0) == 0 && t.find(course) != std::string::npos && t.size() >= std::strlen(end) &&
                t.compare(t.size() - std::strlen(end), std::string::npos, end) == 0)
                return static_cast<int>(i);
        }
        return -1;
    };
    // Outbound: the turn away onto the 45-degree leg, opposite to the reversal (no countdown: the
    // fix lies behind), when the turn begins.
    const int away = find("Right to ", "315", " now");
    // On the 45-degree leg: the reversal, counted down, then "now".
    const int countdown = find("Left to ", "135", " in 9 s");
    const int reversal = find("Left to ", "135", " now");
    ASSERT_GE(away, 0);
    ASSERT_GE(countdown, 0);
    ASSERT_GE(reversal, 0);
    EXPECT_LT(away, countdown);
    EXPECT_LT(countdown, reversal);
    EXPECT_EQ(said[countdown].lamp, 2);
    EXPECT_EQ(said[reversal].lamp, 1);
    EXPECT_EQ(upAtTheEnd, 0) << "taken down once the new course is held";
}

}  // namespace
