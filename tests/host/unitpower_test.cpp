// The power switch seen from a thread beside the one that drives the unit (the window's ending
// guard): a power-on still under way at the deadline is left as it is, and the unit is powered off
// once nothing holds the switch.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "E2Prom.h"
#include "power_fixture.h"
#include "unitpower.h"

namespace {

// The settings in memory, whose loads at power-on are held until let go: the power-on holds the
// switch meanwhile. A hold not let go within a minute goes on by itself, so that a switch that
// waits for the power-on beyond its deadline ends the test with a failure instead of a hang.
class HeldLoads : public E2PromBacking {
public:
    explicit HeldLoads(E2PromBacking& inner) : inner_(inner) {}
    void beginLoads() override
    {
        std::unique_lock<std::mutex> lk(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(lk, std::chrono::minutes(1), [this] { return released_; });
        lk.unlock();
        inner_.beginLoads();
    }
    void endLoads() override { inner_.endLoads(); }
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override { return inner_.loadItem(n, cache, size); }
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override { return inner_.saveItem(n, bytes, size); }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lk(lock_);
        changed_.wait(lk, [this] { return entered_; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    E2PromBacking& inner_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

}  // namespace

TEST(UnitPowerBeside, APowerOnUnderWayAtTheDeadlineIsLeftAsItIs)
{
    PoweredUnit unit;
    HeldLoads held(unit.settings());
    E2PromSetBacking(&held);
    std::thread powering([&unit] { unit.powerOnWithoutWaiting(); });
    held.waitUntilHeld();
    // The deadline has passed already: the power-on holds the switch, so nothing is done.
    EXPECT_FALSE(powerUnitOffUnlessStarting(std::chrono::steady_clock::now()));
    EXPECT_TRUE(unitPoweredOn()) << "the power-on was cut short";
    held.release();
    powering.join();
    E2PromSetBacking(&unit.settings());
    // The switch free, the same passed deadline powers the unit off.
    EXPECT_TRUE(powerUnitOffUnlessStarting(std::chrono::steady_clock::now()));
    EXPECT_FALSE(unitPoweredOn());
}
