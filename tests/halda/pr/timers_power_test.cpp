// The whole unit on the virtual clock flies the simulator's 120 kt from power-on: the timers page
// finds a flight and counts the trip; power-off keeps the trip in the settings, and the next
// power-on starts from it while the flight and the timers start from zero. The page blocked for
// good: the virtual clock names it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "E2Prom.h"
#include "ctx_ids.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "p_timers.h"
#include "power_fixture.h"
#include "simframe.h"
#include "store_fixture.h"
#include "sysmode.h"
#include "task_ids.h"
#include "timers_page.h"
#include "ui.h"
#include "virtualclock.h"

namespace {

int tripSeconds(const TripClock& t) { return (t.hours * 60 + t.minutes) * 60 + t.seconds; }

// COM ends the start-up pages, MAP shows the map, whose first function-key bank ends with TMR.
void openTimersPage(PoweredUnit& unit)
{
    for (uint16_t code : {uint16_t{76}, uint16_t{82}, uint16_t{62}}) {
        simPostKeyCode(&code);
        unit.runFor(500);
    }
    unit.waitUntilQuiet();
}

TEST(TimersPowerCycle, TheTripSurvivesPowerOffAndTheFlightStartsAgain)
{
    PoweredUnit unit;
    // A database and every settings item (6 kt to fly): no pop-up holds the keys.
    unit.useSampleData();
    fillBackingWithZeros(unit.settings());
    unit.settings().setItem(E2_GS_THRESHOLD, {60, 0});
    // Variation in AUTO: a manual variation raises its notice at power-on, which holds the keys.
    std::vector<uint8_t> mode = unit.settings().item(E2_SYSMODE);
    ASSERT_GE(mode.size(), sizeof(SysModeData));
    mode[offsetof(SysModeData, manual_magvar)] = 1;   // AUTO
    unit.settings().setItem(E2_SYSMODE, mode);
    unit.powerOn();
    unit.runFor(58500);
    openTimersPage(unit);   // the page is shown at power-off
    EXPECT_EQ(timersProc.state, 2);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    const TripClock flown = timersPage().trip;
    EXPECT_EQ(flown.counting, 1) << "in flight at 120 kt";
    EXPECT_GE(tripSeconds(flown), 40);
    EXPECT_NEAR(flown.distance, 120.0 * tripSeconds(flown) / 3600.0, 0.01);
    EXPECT_EQ(tripSeconds(timersPage().flight), tripSeconds(flown));
    unit.powerOff();

    const std::vector<uint8_t> stored = unit.settings().item(E2_TIMERS);
    ASSERT_EQ(stored.size(), 8u) << "item 47 is stored at power-off";
    EXPECT_EQ(readLeS16(stored.data()), flown.hours);
    EXPECT_EQ(stored[2], flown.minutes);
    EXPECT_EQ(stored[3], flown.seconds);
    EXPECT_FLOAT_EQ(readLeFloat(stored.data() + 4), flown.distance);

    unit.powerOn();   // about 3 s: the next flight is not found before 10 s
    unit.waitUntilQuiet();
    const TimersPage& p = timersPage();
    EXPECT_EQ(tripSeconds(p.trip), tripSeconds(flown)) << "the trip goes on from where it was";
    EXPECT_FLOAT_EQ(p.trip.distance, flown.distance);
    EXPECT_EQ(p.trip.counting, 0);
    EXPECT_EQ(tripSeconds(p.flight), 0);
    EXPECT_EQ(p.timer[0].seconds + p.timer[0].minutes + p.timer[1].seconds, 0);
    unit.runFor(15000);
    unit.waitUntilQuiet();
    EXPECT_EQ(timersPage().trip.counting, 1) << "a new flight";
    EXPECT_GT(tripSeconds(timersPage().trip), tripSeconds(flown));
    EXPECT_LT(tripSeconds(timersPage().flight), 15) << "the flight counts from the new start";
    openTimersPage(unit);   // the shared context is free again after the power cycle
    EXPECT_EQ(timersProc.state, 2);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    unit.powerOff();
}

// The timers page blocked for good (it opens while the test thread keeps the shared context) with
// a signal in its queue: the unit can no longer become quiet and the virtual clock cannot move. The
// clock says so and names the page instead of waiting for ever; once the context is given back the
// page opens and the unit runs on.
TEST(TimersPowerCycle, APageBlockedForGoodIsNamedInsteadOfStoppingTheClock)
{
    PoweredUnit unit;
    unit.powerOn();
    unit.waitUntilQuiet();
    DisplayContext* held = gfxLockSharedContext(0, 0, 10, 10);   // no page is shown before the start-up ends
    ASSERT_NE(held, nullptr);
    uiSendKey(makePid(TASK_UI_MAI, 1), TASK_TIMERS, KEY_PAGE_TMR);
    std::string stalled;
    EXPECT_FALSE(virtualClockRunFor(3000, &stalled)) << "its tick timer comes within a second";
    EXPECT_EQ(stalled.rfind("blocked for good with work waiting: \"timers\" (", 0), 0u) << stalled;

    gfxUnlockSharedContext(held);
    unit.runFor(100);
    EXPECT_EQ(timersProc.state, 2);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    unit.powerOff();
}

}  // namespace
