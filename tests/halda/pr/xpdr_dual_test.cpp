// Dual-transponder arbitration as a state machine on injected time: one or two units, each with its
// own XpdrDual and hooks, a shared transponder whose heartbeat bit is set while a unit holds its
// line (unless a test says it is lost), and one clock that the units' timers and sleeps move.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "display_fixture.h"
#include "gfx.h"
#include "key_codes.h"
#include "xpdr_dual.h"

namespace {

struct World;

struct Unit {
    World* world = nullptr;
    XpdrDual d{};
    QORComData companion{};
    bool companionFresh = true;
    bool simulator = false;
    int32_t valid = 1;
    int32_t failure = 0;
    bool line = false;
    int commands = 0;
    int focus = 0;
    bool box = false;
    std::vector<int32_t> locks;
    std::map<int32_t, uint32_t> due;   // armed timers: XpdrDualTimer -> tick
    std::vector<std::string> events;   // "take@t", "release@t"
};

struct World {
    uint32_t now = 0;
    bool heartbeatLost = false;   // the transponder stops answering the commanding unit
    std::vector<Unit*> units;
    uint8_t statusByte() const
    {
        if (heartbeatLost) return 0;
        for (const Unit* u : units) {
            if (u->line) return 0x81;
        }
        return 0x80;
    }
};

Unit& unitOf(void* c) { return *static_cast<Unit*>(c); }

XpdrDualHooks hooksFor(Unit& u)
{
    XpdrDualHooks h{};
    h.context = &u;
    h.armTimer = [](void* c, XpdrDualTimer t, uint32_t ms) { unitOf(c).due[t] = unitOf(c).world->now + ms; };
    h.sleepMs = [](void* c, uint32_t ms) { unitOf(c).world->now += ms; };
    h.fetchCompanion = [](void* c) { return unitOf(c).companionFresh ? 1 : 0; };
    h.companion = [](void* c) -> const QORComData* { return &unitOf(c).companion; };
    h.refreshXpdrValid = [](void* c) { return unitOf(c).valid; };
    h.simulatorMode = [](void* c) { return unitOf(c).simulator ? 1 : 0; };
    h.xpdrValid = [](void* c) { return unitOf(c).valid; };
    h.statusByte = [](void* c) { return unitOf(c).world->statusByte(); };
    h.failureRaised = [](void* c) { return unitOf(c).failure; };
    h.sendCommand = [](void* c) { ++unitOf(c).commands; };
    h.pageLock = [](void* c, int32_t enabled) { unitOf(c).locks.push_back(enabled); };
    h.takeFocus = [](void* c) { ++unitOf(c).focus; };
    h.showBox = [](void* c) { unitOf(c).box = true; };
    h.hideBox = [](void* c) { unitOf(c).box = false; };
    // As the link's line operations: nothing when the line is already as asked.
    h.takeLine = [](void* c) {
        Unit& u = unitOf(c);
        if (u.line) return;
        u.line = true;
        u.events.push_back("take@" + std::to_string(u.world->now));
    };
    h.releaseLine = [](void* c) {
        Unit& u = unitOf(c);
        if (!u.line) return;
        u.line = false;
        u.events.push_back("release@" + std::to_string(u.world->now));
    };
    return h;
}

void setSerials(Unit& u, const char* own, const char* other)
{
    std::memcpy(u.companion.ownSerial, own, kQorComSerialSize);
    std::memcpy(u.companion.otherSerial, other, kQorComSerialSize);
}

class DualTest : public ::testing::Test {
protected:
    Unit& add(const char* own, const char* other, int32_t linkOpened = 1)
    {
        Unit* u = units_.emplace_back(std::make_unique<Unit>()).get();
        u->world = &world;
        world.units.push_back(u);
        setSerials(*u, own, other);
        xpdrDualInit(u->d, hooksFor(*u));
        xpdrDualLinkStatus(u->d, linkOpened);
        return *u;
    }
    // Fires every timer due up to `until`, earliest first (units in order at equal ticks).
    void runUntil(uint32_t until)
    {
        for (;;) {
            Unit* next = nullptr;
            int32_t timer = 0;
            uint32_t at = until + 1;
            for (Unit* u : world.units) {
                for (auto [t, tick] : u->due) {
                    if (tick < at) {
                        at = tick;
                        next = u;
                        timer = t;
                    }
                }
            }
            if (!next) break;
            next->due.erase(timer);
            if (world.now < at) world.now = at;
            xpdrDualTimer(next->d, static_cast<XpdrDualTimer>(timer));
        }
        if (world.now < until) world.now = until;
    }
    bool armed(const Unit& u, XpdrDualTimer t, uint32_t at) const
    {
        const auto it = u.due.find(t);
        return it != u.due.end() && it->second == at;
    }

    World world;

private:
    std::vector<std::unique_ptr<Unit>> units_;
};

TEST_F(DualTest, SingleUnitCommandsAtOnceAndNeverHandsOver)
{
    Unit& u = add("0000012345", "0000000000", 0);
    xpdrDualStart(u.d);
    EXPECT_EQ(u.d.commanding, 1);
    EXPECT_TRUE(u.line);
    EXPECT_TRUE(armed(u, XPDR_DUAL_S2M_END, 4000));
    EXPECT_EQ(u.due.count(XPDR_DUAL_CHECK), 0u) << "no companion checks";
    runUntil(4000);
    EXPECT_EQ(u.d.slaveToMasterDelay, 0);
    world.heartbeatLost = true;
    xpdrBecomeSlave(u.d);
    EXPECT_EQ(u.d.commanding, 1);
    EXPECT_TRUE(u.line);
}

TEST_F(DualTest, FirstDecisionBySerialNumbers)
{
    Unit& a = add("0000012345", "0000012344");
    Unit& b = add("0000012344", "0000012345");
    xpdrDualStart(a.d);   // sleeps 1 s and 2 s for the records
    EXPECT_EQ(world.now, 3000u);
    EXPECT_EQ(a.d.designatedMaster, 1);
    EXPECT_EQ(a.d.commanding, 1);
    EXPECT_EQ(a.events, std::vector<std::string>{"take@3000"});
    EXPECT_EQ(a.commands, 1) << "the commanding unit sends the page's command";
    EXPECT_TRUE(armed(a, XPDR_DUAL_CHECK, 4000));
    EXPECT_TRUE(armed(a, XPDR_DUAL_S2M_END, 5000)) << "2 s for the designated master";
    EXPECT_EQ(std::string(a.d.knownSerial, 10), "0000012344");
    EXPECT_EQ(a.d.determined, 1);
    EXPECT_EQ(a.d.redetermine, 0);

    xpdrDualStart(b.d);
    EXPECT_EQ(b.d.designatedMaster, 0);
    EXPECT_EQ(b.d.commanding, 0);
    EXPECT_EQ(b.commands, 0);
    EXPECT_EQ(b.d.masterToSlaveDelay, 1);
    EXPECT_TRUE(armed(b, XPDR_DUAL_M2S_END, world.now + 3000));
    runUntil(20000);
    EXPECT_TRUE(a.line);
    EXPECT_FALSE(b.line);
    EXPECT_EQ(a.events.size(), 1u);
    EXPECT_TRUE(b.events.empty());
}

TEST_F(DualTest, SimulatorModeDoesNotWaitForTheStatus)
{
    Unit& a = add("0000012345", "0000012344");
    a.simulator = true;
    xpdrDualStart(a.d);
    EXPECT_EQ(world.now, 1000u);
    EXPECT_EQ(a.d.commanding, 1);
}

TEST_F(DualTest, CommandingUnitHandsOverOnceItsDelayEnded)
{
    Unit& a = add("0000012345", "0000012344");
    Unit& b = add("0000012344", "0000012345");
    xpdrDualStart(a.d);   // takes the line at 3000, may not hand over before 5000
    xpdrDualStart(b.d);   // slave at 6000, may not take over before 9000
    world.heartbeatLost = true;
    runUntil(6000);
    EXPECT_EQ(a.events, std::vector<std::string>{"take@3000"}) << "checks up to 6000 fall in the 2 s delay or at its end";
    runUntil(6200);
    EXPECT_EQ(a.events, (std::vector<std::string>{"take@3000", "release@6200"}));
    EXPECT_EQ(a.d.masterToSlaveDelay, 1);
    world.heartbeatLost = false;   // nobody holds the line: the bit stays clear
    runUntil(20000);
    // A may not take the line back for 1 s (designated master): its delay ends at 7200, the next
    // check (7400) schedules the take-over 1 s later. B's own delay runs to 9000.
    EXPECT_EQ(a.events, (std::vector<std::string>{"take@3000", "release@6200", "take@8400"}));
    EXPECT_TRUE(b.events.empty());
}

TEST_F(DualTest, NonCommandingUnitSchedulesTakeover)
{
    struct Case {
        const char* name;
        const char* own;
        const char* other;
        uint32_t takeoverMs;
    } cases[] = {{"designated master", "0000012345", "0000012344", 1000},
                 {"other unit", "0000012344", "0000012345", 3000}};
    for (const Case& c : cases) {
        World w;
        Unit u;
        u.world = &w;
        w.units.push_back(&u);
        setSerials(u, c.own, c.other);
        xpdrDualInit(u.d, hooksFor(u));
        xpdrDualLinkStatus(u.d, 1);
        u.d.designatedMaster = c.own[9] == '5' ? 1 : 0;
        u.d.checksStarted = 1;
        xpdrDualCheck(u.d);
        EXPECT_EQ(u.d.takeoverPending, 1) << c.name;
        ASSERT_EQ(u.due.count(XPDR_DUAL_TAKEOVER), 1u) << c.name;
        EXPECT_EQ(u.due[XPDR_DUAL_TAKEOVER], c.takeoverMs) << c.name;
        w.now = 100;
        xpdrDualCheck(u.d);
        EXPECT_EQ(u.due[XPDR_DUAL_TAKEOVER], c.takeoverMs) << c.name << ": not scheduled twice";
        // The bit is set again before the take-over: the attempt runs and does nothing.
        Unit other;
        other.line = true;
        w.units.push_back(&other);
        xpdrDualTimer(u.d, XPDR_DUAL_TAKEOVER);
        EXPECT_EQ(u.d.commanding, 0) << c.name;
        EXPECT_EQ(u.d.takeoverPending, 0) << c.name;
        w.units.pop_back();
        xpdrDualTimer(u.d, XPDR_DUAL_TAKEOVER);
        EXPECT_EQ(u.d.commanding, 1) << c.name << ": bit clear at the attempt";
    }
}

TEST_F(DualTest, CheckTransitions)
{
    Unit& u = add("0000012345", "0000012344");
    // Not commanding, heartbeat set: every delay ends.
    Unit holder;
    holder.line = true;
    world.units.push_back(&holder);
    u.d.masterToSlaveDelay = u.d.slaveToMasterDelay = u.d.takeoverPending = 1;
    xpdrDualCheck(u.d);
    EXPECT_EQ(u.d.masterToSlaveDelay + u.d.slaveToMasterDelay + u.d.takeoverPending, 0);
    // Not commanding, status not valid: the same.
    world.units.pop_back();
    u.valid = 0;
    u.d.masterToSlaveDelay = 1;
    xpdrDualCheck(u.d);
    EXPECT_EQ(u.d.masterToSlaveDelay, 0);
    EXPECT_EQ(u.d.takeoverPending, 0);
    // No take-over scheduled while the master-to-slave delay runs.
    u.valid = 1;
    u.d.masterToSlaveDelay = 1;
    xpdrDualCheck(u.d);
    EXPECT_EQ(u.due.count(XPDR_DUAL_TAKEOVER), 0u);
    // Commanding with message 30 raised and the heartbeat set: hands over once the delay allows.
    u.d.masterToSlaveDelay = 0;
    u.d.commanding = 1;
    u.line = true;
    u.failure = 1;
    u.d.slaveToMasterDelay = 1;
    xpdrDualCheck(u.d);
    EXPECT_EQ(u.d.commanding, 1) << "slave-to-master delay running";
    xpdrDualTimer(u.d, XPDR_DUAL_S2M_END);
    xpdrDualCheck(u.d);
    EXPECT_EQ(u.d.commanding, 0);
    EXPECT_FALSE(u.line);
}

TEST_F(DualTest, TakeoverTimerBeforeTheChecksStartWaits)
{
    Unit& u = add("0000012345", "0000012344");
    xpdrDualTimer(u.d, XPDR_DUAL_TAKEOVER);
    EXPECT_TRUE(armed(u, XPDR_DUAL_TAKEOVER, 1000));
    EXPECT_EQ(u.d.commanding, 0);
}

TEST_F(DualTest, EqualSerialsBothStartAsSlaves)
{
    Unit& a = add("0000012345", "0000012345");
    Unit& b = add("0000012345", "0000012345");
    xpdrDualStart(a.d);
    xpdrDualStart(b.d);
    for (Unit* u : {&a, &b}) {
        EXPECT_EQ(u->d.commanding, 0);
        EXPECT_EQ(u->d.designatedMaster, 0);
        EXPECT_EQ(u->d.masterToSlaveDelay, 1);
    }
    EXPECT_TRUE(armed(a, XPDR_DUAL_M2S_END, 6000));
    EXPECT_TRUE(armed(b, XPDR_DUAL_M2S_END, 9000));
    runUntil(30000);
    // A's delay ends first (6000); the next check (6200) schedules its take-over 3 s later; B then
    // sees the bit set.
    EXPECT_EQ(a.events, std::vector<std::string>{"take@9200"});
    EXPECT_TRUE(b.events.empty());
}

TEST_F(DualTest, SilentCompanionAsksThePilot)
{
    for (uint8_t key : {uint8_t(KEY_ENTER), uint8_t(KEY_CLR)}) {
        World w;
        Unit u;
        u.world = &w;
        w.units.push_back(&u);
        setSerials(u, "0000012344", "0000000000");
        u.companionFresh = false;
        xpdrDualInit(u.d, hooksFor(u));
        xpdrDualLinkStatus(u.d, 1);
        xpdrDualStart(u.d);
        EXPECT_EQ(w.now, 1000u);
        EXPECT_EQ(u.d.determined, 0);
        EXPECT_EQ(u.due[XPDR_DUAL_CHECK], 15000u);
        w.now = 15000;
        u.due.clear();
        xpdrDualTimer(u.d, XPDR_DUAL_CHECK);
        EXPECT_TRUE(u.box);
        EXPECT_EQ(u.focus, 1);
        EXPECT_EQ(u.locks, std::vector<int32_t>{0});
        EXPECT_EQ(u.due[XPDR_DUAL_CHECK], 15200u);
        xpdrDualTimer(u.d, XPDR_DUAL_CHECK);
        EXPECT_EQ(u.focus, 1) << "the box is shown once";
        EXPECT_TRUE(xpdrDualKey(u.d, KEY_XPDR)) << "other keys belong to the box too";
        EXPECT_TRUE(u.box);
        EXPECT_TRUE(xpdrDualKey(u.d, key));
        EXPECT_FALSE(u.box);
        EXPECT_EQ(u.locks, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(u.d.determined, 1);
        EXPECT_EQ(u.d.designatedMaster, key == KEY_ENTER ? 1 : 0);
        EXPECT_EQ(u.d.commanding, key == KEY_ENTER ? 1 : 0) << "the heartbeat bit is clear: nobody commands";
        EXPECT_FALSE(xpdrDualKey(u.d, KEY_ENTER)) << "no box: the page's key";
        // Silent after the decision: the check goes on with the role taken.
        xpdrDualTimer(u.d, XPDR_DUAL_CHECK);
        EXPECT_FALSE(u.box);
        EXPECT_EQ(u.d.redetermine, 1);
    }
}

TEST_F(DualTest, CompanionAnsweringLateRemovesTheBoxAndDecides)
{
    Unit& u = add("0000012345", "0000012344");
    u.companionFresh = false;
    xpdrDualStart(u.d);
    runUntil(15000);
    ASSERT_TRUE(u.box);
    u.companionFresh = true;
    runUntil(15200);
    EXPECT_FALSE(u.box);
    EXPECT_EQ(u.locks, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(u.d.determined, 1);
    EXPECT_EQ(u.d.commanding, 1) << "greater serial, heartbeat clear";
}

TEST_F(DualTest, ReturningCompanionRedecides)
{
    Unit& u = add("0000012345", "0000012344");
    xpdrDualStart(u.d);
    ASSERT_EQ(u.d.commanding, 1);
    xpdrBecomeSlave(u.d);   // delay running: refused
    ASSERT_EQ(u.d.commanding, 1);
    runUntil(5000);
    world.heartbeatLost = true;
    runUntil(5200);
    ASSERT_EQ(u.d.commanding, 0) << "handed over";
    ASSERT_EQ(u.d.masterToSlaveDelay, 1);
    u.companionFresh = false;
    runUntil(5400);
    EXPECT_EQ(u.d.redetermine, 1);
    world.heartbeatLost = false;
    u.companionFresh = true;
    runUntil(5600);
    // The decision again: the designated master takes the line at once, through its delay.
    EXPECT_EQ(u.d.commanding, 1);
    EXPECT_EQ(u.d.redetermine, 0);
    EXPECT_EQ(u.events.back(), "take@5600");
}

// The box on context 35: 218 pixels wide, seven lines of font 5 with 3-pixel gaps and a 1-pixel
// margin, centred in the 217 rows; outlined in palette index 11, filled with 3.
class DualBoxTest : public DisplayTest {};

TEST_F(DualBoxTest, BoxGeometryAndMissingLines)
{
    DisplayContext* dc = gfxGetContext(CTX_COMMISC);
    ASSERT_NE(dc, nullptr);
    const char* lines[] = {"one", nullptr};
    xpdrDrawDualBox(lines, 2);
    EXPECT_EQ(shownInkBox(dc, 0).count, 0) << "a missing line draws nothing";
    EXPECT_FALSE(gfxContextVisible(dc));
    xpdrDrawDualBox(lines, 8);
    EXPECT_EQ(shownInkBox(dc, 0).count, 0) << "eight lines are more than the box holds";

    xpdrShowDualBox();
    const int32_t h = kFonts[5].height;
    const int32_t height = 7 * h + 8 * 3 + 2;
    const int32_t top = (217 - height) / 2;
    const InkBox ink = shownInkBox(dc, 0);
    EXPECT_EQ(ink.x0, 0);
    EXPECT_EQ(ink.x1, 217);
    EXPECT_EQ(ink.y0, top);
    EXPECT_EQ(ink.y1, top + height - 1);
    EXPECT_EQ(dc->show[top * dc->width + 100], 11) << "outline";
    EXPECT_EQ(dc->show[(top + 2) * dc->width + 3], 3) << "fill";
    EXPECT_TRUE(gfxContextVisible(dc));
    xpdrHideDualBox();
    EXPECT_FALSE(gfxContextVisible(dc));
}

}  // namespace
