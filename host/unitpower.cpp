// Power switch of the simulated unit (see unitpower.h). State: the power flag and the one-byte
// memory block handed to the system start, both used by the powering thread only.
#include "unitpower.h"

#include <atomic>
#include <memory>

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

}  // namespace

bool unitPoweredOn() { return g_powered.load(); }

void powerUnitOn()
{
    if (g_powered.exchange(true)) return;
    g_systemMemory = std::make_unique<uint8_t[]>(1);
    execClearStop();
    mainSystemStart(g_systemMemory.get());
    mainInitTask();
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
