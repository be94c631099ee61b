// The whole unit on the sample database and the virtual clock with an active plan it stored
// itself: one power-on makes the plan KSEA - MALAY - SUMMA - KTCM (with a direct-to, a hold or a
// parallel track on it) and powers off; the next power-on, with the start-up ended by COM early,
// late or never, must fly the plan as it was stored. The plan is restored about 1.4 s after
// power-on, the navigation processes are resumed around 2.1 s to 2.4 s and the start-up pages end
// with COM or after 84 s: every key time below falls on another side of one of these. A power-off
// that cuts the restore short keeps the stored file; a damaged file the console wrote is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "fp.h"
#include "fp_cmd.h"
#include "fp_lib.h"
#include "geo.h"
#include "hostclock.h"
#include "info.h"
#include "navdb_image.h"
#include "navrecords.h"
#include "p_cdi.h"
#include "p_navexe.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses
constexpr uint16_t kKeyCom = 76;
constexpr uint32_t kStartupPagesMs = 84000;

void key(uint16_t code) { simPostKeyCode(&code); }

void runUntil(PoweredUnit& unit, uint32_t tick)
{
    const int32_t left = static_cast<int32_t>(tick - clockTicks());
    if (left > 0) unit.runFor(static_cast<uint32_t>(left));
}

// What the unit stored besides the route.
enum class Extra { None, DirectTo, Hold, ParallelTrack };

// The active flight as the manager has it.
struct Active {
    uint8_t uiLeg;            // plan slot of the active leg
    int16_t navLeg;           // index of the active navigation leg
    int32_t navType;          // its NavLegType
    uint8_t navLegs;          // navigation legs
    uint8_t directFormat;     // plan slot 5
    uint8_t holdFormat;       // plan slot 6
};

Active active()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    const NavPlanImage& image = CurrentNav(f).image;
    const int16_t leg = image.header.activeLeg;
    const Active a{f->runState->activeLeg,
                   leg,
                   leg >= 0 && leg < kNavPlanLegs ? image.legs[leg].type : -1,
                   image.header.legCount,
                   f->planRecord->legs[SLOT_DIRECT].format,
                   f->planRecord->legs[SLOT_HOLD].format};
    ReleaseFlight(f);
    return a;
}

// Powers on and, once the flight-plan manager has started, activates KSEA - MALAY - SUMMA - KTCM
// (its initial fix active).
void powerOnAndActivate(PoweredUnit& unit)
{
    unit.powerOnWithoutWaiting();
    unit.runFor(2500);
    EXPECT_TRUE(FpStarted());
    EXPECT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"),
                              {unitWaypoint(DBR_TERMINAL_INTERSECTION, "MALAY"),
                               unitWaypoint(DBR_INTERSECTION, "SUMMA")},
                              unitWaypoint(DBR_AIRPORT, "KTCM")));
}

// Powers on, makes the plan and its extra, stores it as the unit does and powers off. The result
// is the flight that must come back (a parallel track is not part of the stored plan: the plan
// comes back without it).
Active storePlan(PoweredUnit& unit, Extra extra)
{
    // Activating the plan stores it.
    powerOnAndActivate(unit);
    unit.waitUntilQuiet();
    EXPECT_FALSE(FpActiveIsRestored()) << "a plan the pilot activated";
    Active stored = active();
    switch (extra) {
    case Extra::None: break;
    case Extra::DirectTo: EXPECT_EQ(DirectToWaypoint(unitWaypoint(DBR_VOR, "OLM")), SLOT_DIRECT); break;
    case Extra::Hold: EXPECT_NE(HoldAtWaypoint(unitWaypoint(DBR_INTERSECTION, "SUMMA"), 180, 1.0f, 1, 0), kNone); break;
    case Extra::ParallelTrack:
        // An offset needs a leg that allows one: fly past the initial fix first.
        key(kKeyCom);
        unit.runFor(3000);
        stored = active();
        EXPECT_EQ(SetPtkOffset(2), 1);
        break;
    }
    unit.waitUntilQuiet();
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    SaveActiveFp();
    ReleaseFlight(f);
    if (extra != Extra::ParallelTrack) stored = active();
    unit.powerOff();
    return stored;
}

// What the pilot sees of the guidance: DIST, BRG and ETE shown, the CDI not flagged. Subscribed
// once per power-on (the shared data start afresh with every power-on).
class Guidance {
public:
    Guidance()
    {
        EXPECT_EQ(SubscribeCommonData(CDTS_NAV_INFO, kTestDestination, &info_), 1);
        EXPECT_EQ(SubscribeCommonData(CDTS_CDI, kTestDestination, &cdi_), 1);
    }
    bool shown()
    {
        return GetCommonData(CDTS_NAV_INFO, kTestDestination) == 1 && GetCommonData(CDTS_CDI, kTestDestination) == 1 &&
               info_.guidanceValid && info_.distanceValid && info_.bearingValid &&
               (cdi_.flags & kCdiFlagLateralValid) != 0;
    }
    float distance() const { return info_.distance; }
    float crossTrack() const { return info_.crossTrack; }
    bool toward() const { return info_.toFrom != 0; }

private:
    NavInfoData info_{};
    CdiData cdi_{};
};

// How much later than asked an early key may come because the power-on took longer.
constexpr uint32_t kPowerOnSlackMs = 500;

// One power-on with the stored plan: what the unit stored besides the route and when COM ends the
// start-up pages. Each row is a test case of its own (a unit of its own), so that ctest runs them
// side by side.
struct StartUpCase {
    const char* name;
    Extra extra;
    int32_t comAtMs;   // after power-on; -1 no key (the start-up pages end by themselves)
};

const StartUpCase kStartUpCases[] = {
    {"NoKey", Extra::None, -1},
    {"ComAtHalfASecond", Extra::None, 500},
    {"ComAt3s", Extra::None, 3000},
    {"ComAt4s", Extra::None, 4000},
    {"ComAt90s", Extra::None, 90000},
    {"DirectToNoKey", Extra::DirectTo, -1},
    {"DirectToComAtHalfASecond", Extra::DirectTo, 500},
    {"HoldNoKey", Extra::Hold, -1},
    {"HoldComAtHalfASecond", Extra::Hold, 500},
    {"ParallelTrackNoKey", Extra::ParallelTrack, -1},
    {"ParallelTrackComAtHalfASecond", Extra::ParallelTrack, 500},
};

void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }
std::string startUpCaseName(const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; }

class StoredPlanAtPowerOn : public testing::TestWithParam<StartUpCase> {};

TEST_P(StoredPlanAtPowerOn, FliesAsStoredWhetherTheStartUpEndsEarlyLateOrByItself)
{
    const StartUpCase& c = GetParam();
    PoweredUnit unit;
    unit.useSampleData();
    const Active stored = storePlan(unit, c.extra);

    const uint32_t start = clockTicks();
    unit.powerOnWithoutWaiting();
    uint32_t startupEnd = start + kStartupPagesMs;
    if (c.comAtMs >= 0) {
        // The power-on itself takes about half a second of unit time (a little more when
        // the host is busy): an early key comes as soon as it can, still long before the
        // plan is restored and handed to the executive.
        ASSERT_LE(clockTicks() - start, static_cast<uint32_t>(c.comAtMs) + kPowerOnSlackMs)
            << "the key comes right after power-on";
        runUntil(unit, std::max(clockTicks(), start + static_cast<uint32_t>(c.comAtMs)));
        key(kKeyCom);
        startupEnd = std::min(startupEnd, start + static_cast<uint32_t>(c.comAtMs));
    }
    runUntil(unit, startupEnd + 5000);

    // As stored: the direct-to still active, the hold still in the plan, no offset left.
    const Active now = active();
    EXPECT_TRUE(FpActiveIsRestored()) << "the plan restored, so its first placement kept it";
    EXPECT_EQ(now.directFormat, stored.directFormat);
    EXPECT_EQ(now.holdFormat, stored.holdFormat);
    EXPECT_EQ(now.navLegs, stored.navLegs);
    EXPECT_EQ(GetPtkOffset(), 0);
    if (c.extra == Extra::DirectTo) {
        EXPECT_EQ(now.uiLeg, SLOT_DIRECT);
        EXPECT_EQ(now.navType, LEG_DF);
    } else {
        EXPECT_GE(now.navLeg, 1) << "the initial fix is sequenced";
        EXPECT_EQ(now.navType, LEG_TF);
    }
    Guidance guidance;
    EXPECT_TRUE(guidance.shown()) << "DIST, BRG and ETE shown, the CDI not flagged";
    const float distance = guidance.distance();

    // Flown: two minutes on (after the turn onto the leg) on the path and nearer the active
    // waypoint, and on the route the next leg sequenced at MALAY.
    unit.runFor(120000);
    EXPECT_TRUE(guidance.shown());
    EXPECT_LT(std::fabs(guidance.crossTrack()), 0.5f);
    EXPECT_LT(guidance.distance(), distance - 1.0f);
    if (c.extra == Extra::DirectTo) {
        EXPECT_EQ(active().navLeg, now.navLeg) << "still the direct-to";
    } else if (c.extra == Extra::None) {
        for (int32_t s = 0; s < 20 && active().navLeg == now.navLeg; ++s) unit.runFor(10000);
        EXPECT_EQ(active().navLeg, now.navLeg + 1) << "MALAY sequenced";
        EXPECT_TRUE(guidance.shown());
    }
    unit.powerOff();
}

INSTANTIATE_TEST_SUITE_P(StartUps, StoredPlanAtPowerOn, testing::ValuesIn(kStartUpCases), startUpCaseName);

// A direct-to or a hold is saved a minute after it is made; the unit powered off before that
// minute has passed (15 s or 1 s before) or after it must come back with it all the same.
TEST(StoredPlanAtPowerOn, ADirectToOrHoldMadeJustBeforeThePowerOffComesBack)
{
    struct Case {
        const char* name;
        Extra extra;
        uint32_t offAfterMs;   // from the change to the power-off
    } const cases[] = {
        {"direct-to, 15 s before its save", Extra::DirectTo, 45000},
        {"direct-to, 1 s before its save", Extra::DirectTo, 59000},
        {"direct-to, saved 1 s before", Extra::DirectTo, 61000},
        {"hold, 15 s before its save", Extra::Hold, 45000},
    };
    PoweredUnit unit;
    unit.useSampleData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        powerOnAndActivate(unit);
        unit.runFor(3000);   // the activation is saved a second after it
        if (c.extra == Extra::DirectTo) {
            ASSERT_EQ(DirectToWaypoint(unitWaypoint(DBR_VOR, "OLM")), SLOT_DIRECT);
        } else {
            ASSERT_NE(HoldAtWaypoint(unitWaypoint(DBR_INTERSECTION, "SUMMA"), 180, 1.0f, 1, 0), kNone);
        }
        const Active made = active();
        unit.runFor(c.offAfterMs);
        unit.powerOff();

        unit.powerOnWithoutWaiting();
        unit.runFor(5000);
        ASSERT_TRUE(FpStarted());
        const Active now = active();
        EXPECT_EQ(now.directFormat, made.directFormat);
        EXPECT_EQ(now.holdFormat, made.holdFormat);
        EXPECT_EQ(now.uiLeg, made.uiLeg);
        EXPECT_EQ(now.navLegs, made.navLegs);
        unit.powerOff();
    }
}

// A power-off that comes while the start-up restores the stored plan, its wait for the module lock
// (held by another page) ended by the stop, leaves the plan file as it was: the next power-on flies
// the plan.
TEST(StoredPlanAtPowerOn, APowerOffDuringItsRestoreKeepsThePlan)
{
    PoweredUnit unit;
    unit.useSampleData();
    const Active stored = storePlan(unit, Extra::None);
    ASSERT_GT(stored.navLegs, 0);

    unit.powerOnWithoutWaiting();
    ASSERT_TRUE(FpModuleLock());
    for (int32_t step = 0; step < 50 && !FpStarted(); ++step) unit.runFor(100);
    ASSERT_TRUE(FpStarted()) << "the restore has begun";
    unit.powerOff();
    FpModuleUnlock();

    unit.powerOnWithoutWaiting();
    unit.runFor(5000);
    ASSERT_TRUE(FpStarted());
    EXPECT_TRUE(FpActiveIsRestored());
    EXPECT_EQ(active().navLegs, stored.navLegs);
    unit.powerOff();
}

// The console's damaged plan file, written while a direct-to's save still waits (a minute after
// it), is what the power-off leaves: the next power-on refuses it and has no plan.
TEST(StoredPlanAtPowerOn, ADamagedFileWrittenBeforeADirectToIsSavedIsRefusedAtTheNextPowerOn)
{
    // The power-off comes while the direct-to's save still waits on the plan page's timer, or
    // after the timer ran: neither writes the flown plan over the damaged file.
    for (const uint32_t offAfterMs : {1000u, 70000u}) {
        SCOPED_TRACE("power-off " + std::to_string(offAfterMs) + " ms after the damage");
        PoweredUnit unit;
        unit.useSampleData();
        powerOnAndActivate(unit);
        unit.runFor(3000);   // the activation is saved a second after it
        ASSERT_EQ(DirectToWaypoint(unitWaypoint(DBR_AIRPORT, "KTCM")), SLOT_DIRECT);
        unit.runFor(1000);
        char command[] = "CORRUPTFPLINK";
        FpConsoleCommand(command);
        unit.runFor(offAfterMs);
        unit.powerOff();

        unit.powerOnWithoutWaiting();
        unit.runFor(5000);
        ASSERT_TRUE(FpStarted());
        const Active now = active();
        EXPECT_EQ(now.navLegs, 0);
        EXPECT_EQ(now.directFormat, FMT_EMPTY);
        unit.powerOff();
    }
}

// A direct-to stored far from where the simulator starts the aircraft (KPDX - OLM - KSEA): the
// restore lays it from the power-on position, then the map places the aircraft at the plan's
// origin, which the aircraft reaches once the start-up pages end (early by COM, or by themselves).
// From there it must be flown TO its fix, not from where the aircraft no longer is. The direct-to
// into the plan, one off the plan, and one to a hold that is still to be flown.
TEST(StoredPlanAtPowerOn, ADirectToIsFlownFromWhereTheAircraftIsPlaced)
{
    enum class Made { InPlan, OffPlan, ToHold };
    struct Case {
        const char* name;
        Made made;
        const char* fix;
        uint16_t type;
        int32_t comAtMs;   // after power-on; -1 no key
    } const cases[] = {
        {"direct-to OLM, a leg of the plan, COM at 0.5 s", Made::InPlan, "OLM", DBR_VOR, 500},
        {"direct-to OLM, a leg of the plan, no key", Made::InPlan, "OLM", DBR_VOR, -1},
        {"direct-to BTG, off the plan, COM at 0.5 s", Made::OffPlan, "BTG", DBR_VOR, 500},
        {"direct-to a hold at BTG, no key", Made::ToHold, "BTG", DBR_VOR, -1},
    };
    PoweredUnit unit;
    unit.useSampleData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit.powerOnWithoutWaiting();
        unit.runFor(2500);
        ASSERT_TRUE(FpStarted());
        const WaypointRef origin = unitWaypoint(DBR_AIRPORT, "KPDX");
        const WaypointRef fix = unitWaypoint(c.type, c.fix);
        ASSERT_TRUE(activateRoute(origin, {unitWaypoint(DBR_VOR, "OLM")}, unitWaypoint(DBR_AIRPORT, "KSEA")));
        unit.runFor(3000);
        if (c.made == Made::ToHold) {
            ASSERT_NE(HoldAtWaypoint(fix, 180, 1.0f, 1, 0), kNone);
        } else {
            ASSERT_EQ(DirectToWaypoint(fix), SLOT_DIRECT);
        }
        unit.runFor(1000);
        FlightRecord* f = GetFlight(FLIGHT_ACT);
        EXPECT_EQ(f->runState->directInPlan, c.made == Made::InPlan ? 1 : 0);
        SaveActiveFp();
        ReleaseFlight(f);
        unit.powerOff();

        const uint32_t start = clockTicks();
        unit.powerOnWithoutWaiting();
        uint32_t startupEnd = start + kStartupPagesMs;
        if (c.comAtMs >= 0) {
            runUntil(unit, std::max(clockTicks(), start + static_cast<uint32_t>(c.comAtMs)));
            key(kKeyCom);
            startupEnd = clockTicks();
        }
        runUntil(unit, startupEnd + 10000);
        f = GetFlight(FLIGHT_ACT);
        const NavPlanImage& image = CurrentNav(f).image;
        const int16_t a = image.header.activeLeg;
        ASSERT_TRUE(a >= 0 && a < image.header.legCount);
        const NavLeg leg = image.legs[a];
        const uint8_t uiLeg = f->runState->activeLeg;
        ReleaseFlight(f);
        EXPECT_EQ(uiLeg, SLOT_DIRECT);
        EXPECT_EQ(leg.type, LEG_DF);
        EXPECT_EQ(NavFix(leg.to).key, fix.key);
        // The leg starts where the map put the aircraft, within the few seconds flown since.
        const WaypointRef from = NavFix(leg.from);
        float nm = 0.0f, bearing = 0.0f;
        GeoDistBearing(origin.lat, origin.lon, from.lat, from.lon, nm, bearing);
        EXPECT_LT(nm, 1.0f) << "the direct-to starts " << nm << " nm from the aircraft's place";
        EXPECT_EQ(navexeView().mode, NAV_MODE_AUTO) << "not suspended";
        Guidance guidance;
        EXPECT_TRUE(guidance.shown());
        EXPECT_TRUE(guidance.toward()) << "TO the fix";
        EXPECT_LT(std::fabs(guidance.crossTrack()), 0.5f);
        const float distance = guidance.distance();

        // Two minutes on: on the leg, nearer its fix.
        unit.runFor(120000);
        EXPECT_EQ(activeNavLeg(), a) << "still the direct-to";
        EXPECT_TRUE(guidance.shown());
        EXPECT_TRUE(guidance.toward());
        EXPECT_LT(std::fabs(guidance.crossTrack()), 0.5f);
        EXPECT_LT(guidance.distance(), distance - 3.0f);
        unit.powerOff();
    }
}

}  // namespace
