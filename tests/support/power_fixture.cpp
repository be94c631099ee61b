/*
 * Ties the unit's surroundings to an object's lifetime: the constructor sets up the clock, data
 * directory and settings store before any power-on, and the destructor takes them away after the
 * power-off. The three waits share one form: the virtual clock drives the unit and, if that
 * stalls, the text it fills in becomes a test failure and the result is false.
 */
#include "power_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "exec_fixture.h"
#include "hostclock.h"
#include "info.h"
#include "navdb_image.h"
#include "simframe.h"
#include "unitpower.h"
#include "virtualclock.h"

PoweredUnit::PoweredUnit()
{
    resetExecutive();
    clockUseManual(0);
    data_ = std::make_unique<TempDataDir>();
    E2PromSetBacking(&settings_);
}

PoweredUnit::~PoweredUnit()
{
    // Power-off comes first, while the settings store, the directory and the manual clock are
    // still in place for the unit's threads.
    powerOff();
    E2PromSetBacking(nullptr);
    data_.reset();
    clockUseReal();
}

void PoweredUnit::useSampleData()
{
    namespace fs = std::filesystem;
    for (const char* folder : {"Database", "IMAGES"}) {
        fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, fs::path(data_->path()) / folder,
                 fs::copy_options::recursive);
    }
    std::tm day{};
    // Passing the current ticks back changes the date without moving the tick count.
    if (navdbSampleDay(&day)) clockUseManual(clockTicks(), day);
    else ADD_FAILURE() << "the build writes the sample database's sim/Database/PNW.dat";
}

void PoweredUnit::powerOn() { virtualClockPowerOn(true); }

void PoweredUnit::powerOnWithoutWaiting() { virtualClockPowerOn(false); }

void PoweredUnit::powerOff() { powerUnitOff(); }

// A unit that stops answering fails the test instead of hanging it; the power-off's stop then
// ends the waits that would never end.
bool PoweredUnit::waitUntilQuiet()
{
    std::string stalled;
    if (virtualClockWaitUntilQuiet(&stalled)) return true;
    ADD_FAILURE() << "the unit no longer answers: " << stalled;
    return false;
}

bool PoweredUnit::runFor(uint32_t ms)
{
    std::string stalled;
    if (virtualClockRunFor(ms, &stalled)) return true;
    ADD_FAILURE() << "the unit no longer answers: " << stalled;
    return false;
}

bool PoweredUnit::waitUntilProcessesIdle()
{
    std::string stalled;
    if (virtualClockWaitUntilProcessesIdle(&stalled)) return true;
    ADD_FAILURE() << "the unit no longer answers: " << stalled;
    return false;
}

WaypointRef unitWaypoint(uint16_t type, const char* ident)
{
    const DbKey k = navdbFindRecord(type, ident);
    // EXPECT_NE does not end the test, so GetWaypoint still runs with key 0 after a miss.
    EXPECT_NE(k, 0u) << ident;
    return GetWaypoint(k);
}

std::vector<uint8_t> unitScreen()
{
    std::vector<uint8_t> s(kFrameBytes);
    simFrameSnapshot(s.data());
    return s;
}
