// The guidance's announcements of a procedure turn, flown in virtual time: the position process
// follows the guidance's roll command; the test hands the guidance a plan image with a procedure
// turn (the flight-plan manager builds none until procedures are loaded) and plays the executive's
// part, one sequence applied per active leg.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../guidance/path_fixture.h"
#include "cdts.h"
#include "closed_loop.h"
#include "p_key.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"
#include "ui_process_fixture.h"

using namespace pathtest;

namespace {

std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

class ProcedureTurnFlight : public SimulatedAircraftTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(registerSimulatedAircraft());
        run({&positiProc, &navguiProc});
        advance(200);
        drainAll();
    }
    void activate(const NavPlanImage& image)
    {
        plan = std::make_unique<NavPlanImage>(image);
        std::vector<uint8_t> payload = bytesOf(plan.get(), sizeof(NavPlanImage));
        const int16_t active = plan->header.activeLeg;
        payload.push_back(static_cast<uint8_t>(active & 0xFF));
        payload.push_back(static_cast<uint8_t>((active >> 8) & 0xFF));
        send(TASK_NAVGUI, SIG_NAV_PLAN, payload);
        send(TASK_NAVGUI, SIG_NAV_MODE, {0, 0, 0, 0});
        send(TASK_NAVGUI, SIG_NAV_INHIBIT, {0, 0, 0, 0});
        settle();
        playExecutive();
    }
    // Applies the first sequence record of the active leg and answers with the new active pair.
    void playExecutive()
    {
        const std::vector<Sent> toExecutive = drain(TASK_NAVEXE);
        drainAll();
        for (const Sent& s : toExecutive) {
            if (s.signal != SIG_LEG_SEQUENCE || s.payload.size() < sizeof(LegSequenceMsg)) continue;
            LegSequenceMsg m{};
            std::memcpy(&m, s.payload.data(), sizeof m);
            NavPlanHeader& h = plan->header;
            if (m.planRevision != h.revision || m.activeLeg != h.activeLeg || h.activeLeg + 1 >= h.legCount) continue;
            ++sequences;
            ++h.activeLeg;
            std::vector<uint8_t> payload = bytesOf(&plan->legs[h.activeLeg], sizeof(NavLeg));
            const NavLeg none{};
            const NavLeg& next = h.activeLeg + 1 < h.legCount ? plan->legs[h.activeLeg + 1] : none;
            const std::vector<uint8_t> nextBytes = bytesOf(&next, sizeof(NavLeg));
            payload.insert(payload.end(), nextBytes.begin(), nextBytes.end());
            payload.push_back(static_cast<uint8_t>(h.activeLeg));
            payload.push_back(h.revision);
            send(TASK_NAVGUI, SIG_ACTIVE_LEGS, payload);
            settle();
        }
    }
    template <typename Observe>
    void fly(int32_t steps, const Observe& observe)
    {
        for (int32_t i = 0; i < steps; ++i) {
            advance(200);
            observe();
            playExecutive();
        }
    }
    std::unique_ptr<NavPlanImage> plan;
    int32_t sequences = 0;
};

// IF A -> PI at A (outbound 270, 45 degrees right onto 315, the reversal to the left) -> CF B 6 nm
// east of A inbound 090 -> TF C 10 nm further.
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
    placeFrom(legs[3].to, legs[2].to, 10.0, 90.0);
    const PathPosition pos = positionAt(47.6, -122.3, 1200, 2700);
    BuildPathDef(image.get(), &pos);
    return image;
}

TEST_F(ProcedureTurnFlight, TheTurnAwayAndTheReversalAreAnnouncedInTurn)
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
    fly(5 * 60 * 8, [&] {
        const NavguiView v = navguiView();
        upAtTheEnd = v.announceRaised || v.announceNow;
        if (!upAtTheEnd) return;
        const std::string t(v.announceText, strnlen(v.announceText, sizeof v.announceText));
        if (said.empty() || said.back().text != t) said.push_back({t, v.lamp});
    });
    EXPECT_EQ(sequences, 1) << "the procedure turn, once";
    const auto find = [&](const std::string& start, const std::string& course, const std::string& end) {
        for (size_t i = 0; i < said.size(); ++i) {
            const std::string& t = said[i].text;
            if (t.rfind(start, 0) == 0 && t.find(course) != std::string::npos && t.size() >= end.size() &&
                t.compare(t.size() - end.size(), std::string::npos, end) == 0)
                return static_cast<int>(i);
        }
        return -1;
    };
    // Outbound the fix lies behind, so the turn away (opposite to the reversal) is announced as
    // it begins.
    const int away = find("Right to ", "315", " now");
    // On the 45-degree leg: the reversal counted down, then "now".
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
