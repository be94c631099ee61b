// The simulator position controls of the map page: the simulator settings SimData (shared-data
// item 19, CDTS_SIM, no age limit), which the position and altitude processes read, and the two
// entry boxes in display context 6 ("Set Trk/Spd/Alt" and "Set Lat/Lon") with the soft keys
// "ATK", "PPOS" and "SPD" that the pilot steers the simulated aircraft with. The map page's
// process calls these on its own thread: navmapShareSimData at its start, the key and knob
// functions from its key handling while the position source is the simulator or the
// demonstration, and the label functions when it draws.
//
// Threads: all state belongs to the map page's thread (navmapSimView is for tests on it).
// A count of SimData is advanced before the record is published, so that readers never see a
// new count with old values.
#pragma once

#include <cstdint>

#include "g2_sig.h"
#include "geo_types.h"
#include "gps.h"
#include "navrecords.h"

struct DisplayContext;

// Soft-key codes of the simulator controls.
constexpr uint8_t KEY_SIM_SPD = 217;
constexpr uint8_t KEY_SIM_ATK = 218;
constexpr uint8_t KEY_SIM_PPOS = 219;

// Registers item 19 ("Unable to share Sim data" on failure), subscribes the map page's GPS copy
// (destination 14), sets the start values (the simulator's speed, altitude and start position,
// follow guidance) and publishes item 19. `self` is the map page's Pid, the sender of its soft
// keys and messages.
void navmapShareSimData(Pid self);
// The three soft keys: "ATK" highlighted while auto track is on, "PPOS" while the position box
// is open, "SPD" while the course box is open.
void navmapSetSimSoftkeys();
// Codes 217 (SPD), 218 (ATK), 219 (PPOS) and 28 (ENTER, while a box is open).
void navmapSimKey(uint8_t code);
// Knob codes 145-152 while a box is open.
void navmapSimKnob(uint8_t code);
// ENTER in an open box: the entries become SimData and are published.
void navmapSimAccept();
// Hides context 6 and closes both boxes.
void navmapCloseSimEntry();
// Draws the open box into context 6 and presents it.
void navmapDrawSimEntry();
// Moves the simulated aircraft (semicircles); nothing when the position equals the last one set
// and `force` is 0. A move arms the map page's rebuild timer: once the database is present the
// active and modified plans' legs are rebuilt for the new position (the first placement of a
// restored plan lays only its active direct-to again).
void ChangeSimPOS(Semicircle latitude, Semicircle longitude, int32_t force);
// A new plan's start the aircraft is not moved to (the plan is flown from a course or direct leg,
// not from its origin) counts as the position last set: a later plan with the same start (the
// active plan edited and executed in flight) leaves the aircraft where it flies, as it does for a
// plan that put it at its start. Nothing before the first placement of a power-on, which still puts
// the aircraft at the plan's start.
void navmapKeepPlanStart(Semicircle latitude, Semicircle longitude);
// Arms that timer (the map page's process): with `restartPlans` the plans restart at their first
// leg, otherwise only an active direct-to is laid again; a restart once asked for stays asked for
// until the timer has run.
void navmapArmRebuildTimer(bool restartPlans);
// Whether the GPS record shows the aircraft where the simulator settings last put it: the
// position process takes a new position at its next step, and only once the start-up has given
// it the simulated source.
bool navmapSimPositionTaken();
// The lower-left "SIM" / "DEMO" label of the map window; the first one drawn moves the aircraft
// to the plan start, or keeps it at the start position when there is no plan.
void navmapDrawSimLabel(DisplayContext* dc);
void navmapDrawDemo(DisplayContext* dc);

// The map page's plan start (the origin of its plan copy): false while it has no plan or the plan
// has no origin. The map page installs it with its plan copy; until then there is none.
using NavmapPlanStart = bool (*)(Semicircle* latitude, Semicircle* longitude);
void navmapSetPlanStartSource(NavmapPlanStart source);

// The map page's copy of GpsData (fetched from item 0 on each call).
const GpsData& navmapGpsCopy();

struct NavmapSimView {
    SimData sim;              // the working copy of item 19
    int32_t autoTrack;
    int32_t courseOpen;
    int32_t positionOpen;
    uint8_t courseCursor;
    uint8_t positionCursor;
    uint16_t trackTrue;
    uint16_t trackMagnetic;
    float speed;              // in the user's speed unit
    float altitude;           // in the user's altitude unit
    uint8_t latDegrees, latMinutes, latHundredths;
    char latHemisphere;
    uint8_t lonDegrees, lonMinutes, lonHundredths;
    char lonHemisphere;
    int32_t active;           // 1 a box has the knobs, 2 the map page has the focus
};
NavmapSimView navmapSimView();
