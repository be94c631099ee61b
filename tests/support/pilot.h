// A pilot at the bezel of the whole unit (power_fixture.h) on the virtual clock: presses keys
// with the pauses a hand makes and reads the screen's state as a pilot reads the screen (the
// function-key labels, the side menu, the identifier entry, the plan and procedure pages, the
// simulator boxes), so that a test can make plans, load procedures and steer the simulated
// aircraft by keys alone, whatever the pages show first. Runs on the test's thread; every read
// is made while the unit is quiet (between clock steps).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "power_fixture.h"
#include "proc.h"

class Pilot {
public:
    explicit Pilot(PoweredUnit& unit) : unit_(unit) {}

    // One press of the named key (the headless runner's names), then `waitMs` of flight.
    bool press(const char* key, uint32_t waitMs = 150);
    // Knob detents one at a time, each in its own knob window.
    bool turn(const char* knob, int32_t detents);
    bool wait(uint32_t ms);

    // The start-up ended with COM and the settings store's notices cleared, then the map.
    bool startUp();
    // FUNC until a function key reads `label`, then that key.
    bool functionKey(const char* label);
    // The line key whose side-menu label contains `label`.
    bool lineKey(const char* label);
    // Spells an identifier in the open identifier entry (inner knob, outer knob to the next
    // character); true when the entry shows it.
    bool spell(const char* ident);

    // An active plan made on the flight-plan page: origin, destination, the waypoints between,
    // the discontinuity deleted, executed. The map is shown afterwards.
    bool makePlan(const char* origin, const std::vector<const char*>& via, const char* destination);
    // The procedure page's selection of the plan being worked on, loaded with ENTER into the
    // modified plan. `approachType` is the approach page's line label ("GPS" ... "NDB").
    bool loadDeparture(const char* runway, const char* procedure, const char* transition);
    bool loadArrival(const char* procedure, const char* transition, const char* runway);
    bool loadApproach(const char* approachType, const char* approach, const char* transition);
    // Vectors to final: "VTF" on the procedure page, confirmed; the map shown afterwards.
    bool activateVectors();
    // Direct to a waypoint: the direct-to page's identifier entry, the identifier spelled, ENTER;
    // the map shown afterwards.
    bool directTo(const char* ident);
    // EXEC of the modified plan on the plan page, confirmed; the map shown afterwards. With
    // `joinRoute` the plan's discontinuities are deleted first, as the pilot joins the route.
    bool executeModified(bool joinRoute = true);

    // The map's simulator boxes: "PPOS" (degrees) and "SPD" (altitude in feet, speed in knots).
    bool setPosition(double latitude, double longitude);
    bool setAltitude(int32_t feet);
    bool setSpeedAltitude(int32_t knots, int32_t feet);   // knots 0: the speed as it is
    // "ATK": the aircraft follows the guidance (on) or the track set by hand (off).
    bool setAutoTrack(bool on);
    // A track flown by hand: auto track off, the track set in the "SPD" box.
    bool flyTrack(int32_t trueDegrees);

    std::string failure;   // what went wrong, for the test's message
    // Called after every step of the simulated aircraft (at most 200 ms, given) the pilot lets
    // pass, keys or not.
    std::function<void(uint32_t ms)> observer;

private:
    bool fail(const std::string& why);
    bool toMap();
    // Turns the inner knob until `steps` (the signed number of small steps still wanted, read
    // from the screen) is 0: big steps (`bigStep` small ones) while they fit.
    bool dial(const char* up, const char* down, const std::function<int32_t()>& steps, int32_t bigStep);
    bool pickInList(uint8_t kind, uint8_t field, const char* name);
    // "More" until a side-menu label reads `label` exactly, then its line key.
    bool pagedLineKey(const char* label);
    PoweredUnit& unit_;
};
