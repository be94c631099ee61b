// Power switch of the simulated unit (see unitpower.h). State: the power flag, the one-byte memory
// block handed to the system start and the powering thread's id, used by the thread that holds the
// switch; the switch's own state under its lock.
#include "unitpower.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "E2Prom.h"
#include "c_declar.h"
#include "dbmap.h"
#include "fp.h"
#include "halda.h"
#include "hosttask.h"
#include "hostwait.h"

namespace {

std::atomic<bool> g_powered{false};
// The unit's memory area: the unit manages its own memory on the heap, so the block is only a
// token of one byte, as on the original host.
std::unique_ptr<uint8_t[]> g_systemMemory;
// The thread that powered the unit on last: only it may power the unit off at exit.
std::thread::id g_poweringThread;

// Who switches the unit now: one thread at a time.
struct PowerSwitch {
    std::mutex lock;
    std::condition_variable freed;
    bool busy = false;
    bool poweringOn = false;
    std::thread::id holder;
};
PowerSwitch g_switch;

// The switch held for one power-on or power-off: taken when it is free, or at once by the thread
// that holds it already (an exit() inside its power-on: nested, it lets go of nothing), or not at
// all when a power-on holds it past a deadline.
class SwitchClaim {
public:
    // Waits for the switch as long as it takes.
    explicit SwitchClaim(bool powerOn)
    {
        std::unique_lock<std::mutex> lk(g_switch.lock);
        if (heldHere()) return;
        g_switch.freed.wait(lk, [] { return !g_switch.busy; });
        take(powerOn);
    }
    // Waits for a power-off that holds the switch to its end, for a power-on only until
    // `powerOnDeadline`.
    SwitchClaim(bool powerOn, std::chrono::steady_clock::time_point powerOnDeadline)
    {
        std::unique_lock<std::mutex> lk(g_switch.lock);
        if (heldHere()) return;
        while (g_switch.busy) {
            if (!g_switch.poweringOn) {
                g_switch.freed.wait(lk);
            } else if (g_switch.freed.wait_until(lk, powerOnDeadline) == std::cv_status::timeout && g_switch.busy &&
                       g_switch.poweringOn) {
                return;
            }
        }
        take(powerOn);
    }
    ~SwitchClaim()
    {
        if (!claimed_ || nested_) return;
        std::lock_guard<std::mutex> lk(g_switch.lock);
        g_switch.busy = false;
        g_switch.poweringOn = false;
        g_switch.holder = std::thread::id();
        g_switch.freed.notify_all();
    }
    SwitchClaim(const SwitchClaim&) = delete;
    SwitchClaim& operator=(const SwitchClaim&) = delete;
    bool claimed() const { return claimed_; }

private:
    // Under the switch's lock: whether this thread holds it already.
    bool heldHere()
    {
        nested_ = g_switch.busy && g_switch.holder == std::this_thread::get_id();
        claimed_ = nested_;
        return nested_;
    }
    // Under the switch's lock, the switch free.
    void take(bool powerOn)
    {
        g_switch.busy = true;
        g_switch.poweringOn = powerOn;
        g_switch.holder = std::this_thread::get_id();
        claimed_ = true;
    }

    bool claimed_ = false;
    bool nested_ = false;
};

// Powers the unit off; the caller holds the switch.
void powerOffClaimed();

// The exit hook: an exit() while the unit is on powers it off first, on the powering thread (the
// window thread, when Qt's X connection ends the program: the display is gone). On any other
// thread it does nothing: that thread may be a unit thread, which the power-off would join.
void powerOffAtExit()
{
    if (std::this_thread::get_id() == g_poweringThread) powerUnitOff();
}

}  // namespace

bool unitPoweredOn() { return g_powered.load(); }

void powerUnitOn()
{
    const SwitchClaim claim(true);
    if (g_powered.exchange(true)) return;
    g_systemMemory = std::make_unique<uint8_t[]>(1);
    execClearStop();
    mainSystemStart(g_systemMemory.get());
    mainInitTask();
    g_poweringThread = std::this_thread::get_id();
    // Registered once the first power-on has made what its power-off uses (the settings file's
    // private folder among them), so the hook runs before their destructors.
    static const bool exitHooked = std::atexit(powerOffAtExit) == 0;
    (void)exitHooked;
    G2_REPORT(REPORT_TRACE, "F000", "unit powered on");
}

void powerUnitOff()
{
    const SwitchClaim claim(false);
    powerOffClaimed();
}

bool powerUnitOffUnlessStarting(std::chrono::steady_clock::time_point powerOnDeadline)
{
    const SwitchClaim claim(false, powerOnDeadline);
    if (!claim.claimed()) return false;
    powerOffClaimed();
    return true;
}

namespace {

void powerOffClaimed()
{
    if (!g_powered.exchange(false)) return;
    hostStopAllTasks();
    // With every unit thread ended, nothing can change the active plan or a setting after these
    // writes. A plan change still waiting on the plan page's save timer is written now (the page
    // delays the save of a direct-to by a minute); the flight lock and the file locks are free, so
    // their waits succeed although the stop is still pending. A restore of the stored plan that the
    // stop cut short leaves the file as it is.
    SaveUnsavedActiveFp();
    E2PromStore();
    simPowerOffCleanup();
    DbClose();
    g_systemMemory.reset();
    G2_REPORT(REPORT_TRACE, "F000", "unit powered off, %d unit threads left", static_cast<int>(hostThreadCount()));
}

}  // namespace
