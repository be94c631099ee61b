#include "closed_loop.h"

#include <cstring>

#include "cdts.h"
#include "gps.h"
#include "p_key.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

int32_t g_keyMode = KEY_MODE_SIMULATOR;
int32_t g_keyModeShared = 0;
SimData g_sim{};
SimData g_simShared{};

std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

}  // namespace

void ClosedLoopTest::SetUp()
{
    UiProcessTest::SetUp();
    g_keyMode = KEY_MODE_SIMULATOR;
    g_sim = kSimDataStart;
    g_sim.followGuidance = 1;
    ASSERT_EQ(RegisterCommonData(CDTS_KEY_MODE, &g_keyMode, &g_keyModeShared, 4, 0), 1);
    ASSERT_EQ(RegisterCommonData(CDTS_SIM, &g_sim, &g_simShared, sizeof(SimData), 0), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVEXE, &gps), 1);
    UpdateCommonData(CDTS_KEY_MODE);
    UpdateCommonData(CDTS_SIM);
    run({&positiProc, &navguiProc});
    advance(200);   // the position process chooses the simulated source and steps
    drainAll();
}

void ClosedLoopTest::placeAircraft(double latitude, double longitude, float track, float speed)
{
    g_sim.latitude = static_cast<float>(latitude);
    g_sim.longitude = static_cast<float>(longitude);
    g_sim.track = track;
    g_sim.speed = speed;
    ++g_sim.positionCount;
    ++g_sim.trackCount;
    UpdateCommonData(CDTS_SIM);
    advance(200);
    drainAll();
}

void ClosedLoopTest::activate(const NavPlanImage& image)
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

void ClosedLoopTest::playExecutive()
{
    const std::vector<Sent> toExecutive = drain(TASK_NAVEXE);
    drainAll();   // pilot messages, the CDI's source and the like are not looked at here
    for (const Sent& s : toExecutive) {
        if (s.signal != SIG_LEG_SEQUENCE || s.payload.size() < sizeof(LegSequenceMsg)) continue;
        LegSequenceMsg m{};
        std::memcpy(&m, s.payload.data(), sizeof m);
        NavPlanHeader& h = plan->header;
        if (m.planRevision != h.revision || m.activeLeg != h.activeLeg || h.activeLeg + 1 >= h.legCount) {
            ++staleSequences;
            continue;
        }
        GetCommonData(CDTS_GPS, CDTS_DEST_NAVEXE);
        sequenced.push_back({h.activeLeg, gps.latitude, gps.longitude});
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

void ClosedLoopTest::fly(int32_t steps, const std::function<void(const NavInfoData&)>& observe)
{
    NavInfoData info{};
    for (int32_t i = 0; i < steps; ++i) {
        advance(200);
        if (observe) {
            info = navguiView().info;
            observe(info);
        }
        playExecutive();
    }
}
