// The simulated aircraft flies a plan over the sample region on the guidance's roll command, in
// virtual time: the position and guidance processes in order every step, the executive's part
// played by the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../../guidance/path_fixture.h"
#include "closed_loop.h"
#include "navrecords.h"
#include "p_navgui.h"
#include "p_positi.h"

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

}  // namespace
