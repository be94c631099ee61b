// Power switch of the simulated unit (see unitpower.h). State: the power flag, the one-byte memory
// block handed to the system start and the powering thread's id, used by the powering thread only.
#include "unitpower.h"

#include <atomic>
#include <cstdlib>
#include <memory>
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
