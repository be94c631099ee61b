// The closed navigation loop in virtual time: the position process, the guidance process and the
// navigation executive run on the test thread on the manual clock, in that order within every
// 200 ms step (the position step publishes the GPS record and wakes the guidance, which publishes
// NavInfoData and drives the executive's cycle before the next step). The flight-plan manager
// runs on the sample region's database; tests build plans with its operations (origin,
// destination, waypoints, direct-to, holds) and the executive takes them from it as the unit
// does. The simulated aircraft follows the guidance's roll command.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "gps.h"
#include "navrecords.h"
#include "pathdef.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"
#include "waypoint_ref.h"

// The simulated aircraft that the position process flies: the key mode "simulator" and the
// SimData record, following the guidance's roll command, published as common data.
class SimulatedAircraftTest : public UiProcessTest {
protected:
    // Registers both records (after UiProcessTest::SetUp, before the processes run).
    static void registerSimulatedAircraft();
    // Puts the simulated aircraft at a position (degrees), track (degrees) and speed (kt), then
    // lets one 200 ms step run.
    void placeAircraft(double latitude, double longitude, float track, float speed);
};

class ClosedLoopTest : public SimulatedAircraftTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A waypoint of the sample database by identifier (intersection, VOR or airport).
    static WaypointRef waypoint(const char* ident);
    // A fix an approach's transition begins at, by identifier: the NDB where only an NDB has the
    // name, else as waypoint().
    static WaypointRef approachFix(const char* ident);
    // Makes origin, waypoints and destination the active plan (through the modified plan).
    void activatePlan(std::initializer_list<const char*> idents);
    // Gives the guidance and the executive an altitude (feet, from the simulated position's
    // source) as the altitude process would; without a call they have none.
    void setAltitude(float feet);
    // The same with the destination's approach (its name in the procedure page's list, as
    // "RNAV(GPS) 34RY") and one of its transitions, loaded and inserted as the page does.
    void activateApproachPlan(std::initializer_list<const char*> idents, const char* approach, const char* transition);
    // The destination's approach (its name in the procedure page's list of whichever approach type
    // has it) with one of its transitions, loaded into the modified plan and inserted as the page
    // does; the discontinuities removed and the plan made active (EXEC).
    void insertApproach(const char* destination, const char* approach, const char* transition);
    // origin -> destination with the departure `ident` from `runway` by `transition`, loaded into
    // the modified plan as the procedure page loads it and made active (EXEC); the discontinuity
    // after the departure is removed when asked.
    void activateDeparture(const char* origin, const char* destination, const char* ident, const char* runway,
                           const char* transition, bool removeDiscontinuities = false);
    // Runs `steps` 200 ms steps; after each `observe` (if any) is called with the guidance record.
    void fly(int32_t steps, const std::function<void(const NavInfoData&)>& observe = {});

    struct Sequenced {
        int32_t leg;              // the leg that was completed
        double latitude;          // where the aircraft was (degrees)
        double longitude;
    };
    std::vector<Sequenced> sequenced;      // the leg changes of the executive's plan within a revision

private:
    void watchSequencing();
    TempDataDir dir_;
    AltitudeData altitude_{};
    AltitudeData altitudeShared_{};
    bool altitudeRegistered_ = false;
    int32_t lastActive_ = -1;
    int32_t lastRevision_ = -1;
};

// Distance (nm) between a position in degrees and a point of a navigation leg.
double closedLoopNm(double latitude, double longitude, const uint8_t* point);
