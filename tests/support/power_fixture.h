// Powers the whole unit on and off in a test, as the window does, but in a temporary data
// directory (drive C:), with the settings store in memory and on the virtual clock
// (virtualclock.h): the start-up sequencer's 100 ms gaps pass as the test advances the clock, so a
// power-on takes no real time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "E2Prom.h"
#include "temp_dir.h"
#include "waypoint_ref.h"

class PoweredUnit {
public:
    PoweredUnit();    // manual clock, empty data directory, settings in memory; the unit is off
    ~PoweredUnit();   // powers off when on, puts the real clock back, removes the directory

    // Runs the power-on (powerUnitOn) on a helper thread and advances the manual clock whenever
    // every unit thread waits, until the power-on has returned and the sequencer has resumed
    // every process.
    void powerOn();
    // Runs the power-on only until powerUnitOn has returned (the sequencer is still resuming).
    void powerOnWithoutWaiting();
    void powerOff();
    // The waits below return false, and fail the test naming the processes, when the unit stops
    // answering (virtualclock.h) instead of hanging; the power-off then ends what still waits.
    // Waits until every process thread has emptied its queue and every live unit thread waits.
    bool waitUntilProcessesIdle();
    // Waits until nothing in the unit can run before the manual clock moves on: while
    // the sequencer resumes the processes, until every unit thread waits; afterwards also until the
    // process queues and the timer queue are empty and no timer is due. A thread counts as waiting
    // only while nothing has released its wait (execBlockedWaits), so a thread that was notified
    // but has not run yet keeps the unit from being quiet.
    bool waitUntilQuiet();
    // Advances the manual clock by `ms`, step by step to the next deadline, each once the unit is
    // quiet.
    bool runFor(uint32_t ms);

    // Copies the sample region's database and pictures (the build's sim/Database and sim/IMAGES)
    // into the data directory, before the power-on, and sets the unit's date to the middle of the
    // database's effective window (navdbSampleDay): the start-up finds it current whatever day the
    // test runs, however long after the build.
    void useSampleData();

    const TempDataDir& data() const { return *data_; }
    E2PromMemoryBacking& settings() { return settings_; }

private:
    std::unique_ptr<TempDataDir> data_;
    E2PromMemoryBacking settings_;
};

// A record of the unit's database (navdbFindRecord) as a waypoint; the test fails when there is
// none.
WaypointRef unitWaypoint(uint16_t type, const char* ident);
// The unit's current frame (simFrameSnapshot), a byte a pixel.
std::vector<uint8_t> unitScreen();
