// Departures of the sample database flown in the closed loop as a pilot flies them: the procedure
// loaded through the flight-plan manager into a plan and made active, the simulated altitude set
// as the pilot sets it, OBS pressed where the unit suspends by design (a plan activated past its
// active leg, a leg that ends where the pilot ends it); the legs must be sequenced in order and
// the aircraft must pass the fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "closed_loop.h"
#include "fp.h"
#include "fp_proc.h"
#include "geo.h"
#include "key_codes.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_positi.h"
#include "proc.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr int32_t kStepsPerSecond = 5;
// The pilot presses OBS once the unit has shown a suspension for this long.
constexpr int32_t kPilotReactionSeconds = 20;

class DepartureLoop : public ClosedLoopTest {
protected:
    struct Flown {
        std::vector<int32_t> active;     // the active legs, in the order they became active
        std::vector<double> closest;     // by leg: the aircraft's closest approach to the leg's fix, nm
        int32_t obsPresses = 0;
    };
    // Flies `seconds` with the altitude `altitudeFt` gives for the second flown; OBS is pressed
    // whenever the unit has suspended (asked to, or at a manual end) for the pilot's reaction time.
    Flown flyAsPilot(int32_t seconds, const std::function<float(int32_t)>& altitudeFt)
    {
        Flown f;
        f.closest.assign(kNavPlanLegs, 1.0e9);
        int32_t suspended = 0;
        for (int32_t s = 0; s < seconds; ++s) {
            setAltitude(altitudeFt(s));
            fly(kStepsPerSecond, [&](const NavInfoData&) {
                const NavPlanImage& p = navexePlan();
                const int32_t a = p.header.activeLeg;
                if (a >= 0 && (f.active.empty() || f.active.back() != a)) f.active.push_back(a);
                const PositiView pos = positiView();
                for (int32_t i = 0; i < p.header.legCount && i < kNavPlanLegs; ++i)
                    f.closest[i] = std::min(f.closest[i], closedLoopNm(pos.latitude, pos.longitude, p.legs[i].to));
            });
            const int32_t mode = navexeView().mode;
            suspended = mode == NAV_MODE_MANUAL_END || mode == NAV_MODE_SUSPEND_REQUEST ? suspended + 1 : 0;
            if (suspended >= kPilotReactionSeconds) {
                send(TASK_NAVEXE, SIG_KEY, {KEY_OBS});
                settle();
                ++f.obsPresses;
                suspended = 0;
            }
        }
        return f;
    }
    // The index of the first leg of the active plan of `type` that ends at `ident`; -1 when none.
    static int32_t legTo(int32_t type, const char* ident)
    {
        const NavPlanImage& p = navexePlan();
        for (int32_t i = 0; i < p.header.legCount && i < kNavPlanLegs; ++i) {
            if (p.legs[i].type == type && std::strncmp(reinterpret_cast<const char*>(p.legs[i].to + kWptIdent), ident,
                                                       std::strlen(ident)) == 0)
                return i;
        }
        return -1;
    }
    // The legs from `first` to `last` became active one after the other.
    static void expectInOrder(const Flown& f, int32_t first, int32_t last, const char* name)
    {
        std::vector<int32_t> expected;
        for (int32_t i = first; i <= last; ++i) expected.push_back(i);
        const auto at = std::find(f.active.begin(), f.active.end(), first);
        ASSERT_NE(at, f.active.end()) << name << ": leg " << first << " never became active";
        std::vector<int32_t> seen(at, f.active.end());
        if (seen.size() > expected.size()) seen.resize(expected.size());
        EXPECT_EQ(seen, expected) << name << ": the legs in order";
    }
};

// PORTL5 from 10R by BTG, made active over KPDX at 5,000 ft: the climb to 1,500 ft is behind the
// aircraft, so the plan suspends at once; OBS resumes it, the climb is sequenced and BTG is flown
// to and passed.
TEST_F(DepartureLoop, ADepartureActivatedAboveItsClimbSuspendsAndFliesOnAfterObs)
{
    const WaypointRef kpdx = waypoint("KPDX");
    setAltitude(5000.0f);
    placeAircraft(kpdx.lat * kDegreesPerSemicircle, kpdx.lon * kDegreesPerSemicircle, 100.0f, 120.0f);
    ASSERT_NO_FATAL_FAILURE(activateDeparture("KPDX", "KSEA", "PORTL5", "RW10R", "BTG"));
    const int32_t climb = navexePlan().header.activeLeg;
    ASSERT_GE(climb, 0);
    ASSERT_EQ(navexePlan().legs[climb].type, LEG_CA);
    const int32_t btg = legTo(LEG_DF, "BTG");
    ASSERT_EQ(btg, climb + 1);

    const Flown f = flyAsPilot(15 * 60, [](int32_t) { return 5000.0f; });
    EXPECT_GE(f.obsPresses, 1) << "the plan suspended at its activation";
    expectInOrder(f, climb, btg + 1, "PORTL5");
    EXPECT_LT(f.closest[btg], 1.0) << "nm from BTG";
    ASSERT_FALSE(sequenced.empty());
    EXPECT_EQ(sequenced.front().leg, climb) << "the climb sequenced first";
}

// SUMMA2 by TOLTA, from 16C (climb, CR, FA, FC, FD) and from 16L (climb, CD, CI, FA, FC, FD): the
// pilot starts low, climbs to 5,000 ft and presses OBS on each leg the unit suspends at; the track
// to SUMMA after the open FD leg is flown to SUMMA, and NISQU and TOLTA are flown to and passed in
// turn.
TEST_F(DepartureLoop, SummaTwoByToltaIsFlownThroughEveryFixFromBothRunways)
{
    for (const char* runway : {"RW16C", "RW16L"}) {
        SCOPED_TRACE(runway);
        const WaypointRef ksea = waypoint("KSEA");
        setAltitude(400.0f);
        placeAircraft(ksea.lat * kDegreesPerSemicircle, ksea.lon * kDegreesPerSemicircle, 163.0f, 120.0f);
        ASSERT_NO_FATAL_FAILURE(activateDeparture("KSEA", "KPDX", "SUMMA2", runway, "TOLTA"));
        const int32_t climb = navexePlan().header.activeLeg;
        ASSERT_GE(climb, 0);
        ASSERT_EQ(navexePlan().legs[climb].type, LEG_CA);
        const int32_t summa = legTo(LEG_TF, "SUMMA"), nisqu = legTo(LEG_TF, "NISQU"), tolta = legTo(LEG_TF, "TOLTA");
        ASSERT_EQ(navexePlan().legs[summa - 1].type, LEG_FD);
        ASSERT_EQ(nisqu, summa + 1);
        ASSERT_EQ(tolta, nisqu + 1);
        sequenced.clear();

        const Flown f = flyAsPilot(45 * 60, [](int32_t s) { return s < 30 ? 400.0f : 5000.0f; });
        expectInOrder(f, climb, tolta + 1, runway);
        for (int32_t leg : {summa, nisqu, tolta}) EXPECT_LT(f.closest[leg], 1.0) << "nm from the fix of leg " << leg;
        int32_t atFixes = 0;
        for (const Sequenced& s : sequenced) {
            if (s.leg != summa && s.leg != nisqu && s.leg != tolta) continue;
            ++atFixes;
            EXPECT_LT(closedLoopNm(s.latitude, s.longitude, navexePlan().legs[s.leg].to), 1.0)
                << "leg " << s.leg << " sequenced at its fix";
        }
        EXPECT_EQ(atFixes, 3) << "SUMMA, NISQU and TOLTA sequenced once each";
    }
}

}  // namespace
