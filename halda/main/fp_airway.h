// Airways in plans: loading an airway segment from the database under a container leg, the
// preview in the scratch flight, and inserting or changing an airway in a working flight.
//
// Threads: the flight-plan page, the flight-plan manager (plan reload and reversal) in their own
// tasks. LoadAirwayLegs works on a flight whose lock the caller holds. PreviewAirway takes SCR's
// lock; InsertAirway and ModifyAirway take the flight they edit and read SCR without its lock.
// The page holds the module lock "FpModLk" across its preview and insert (and the insert's
// backup of the navigation buffer is guarded by it), as it does across the airway lists.
#pragma once

#include <cstdint>

#include "fp.h"

// A leg the caller wants found again among the loaded legs: the container slot it belongs to and
// its waypoint's database key.
struct AirwayLegSelection {
    uint8_t slot;
    uint32_t key;
};

// Results of LoadAirwayLegs.
constexpr int32_t kAirwayLoaded = 0;
constexpr int32_t kAirwayTooLong = 1;      // "Airway failed to load due to length, %d"
constexpr int32_t kAirwayUnreadable = 2;   // the two positions are not one readable chain
constexpr int32_t kAirwayNotLoaded = 3;    // PreviewAirway: a stop ended the wait for SCR

// Loads the airway points from the entry to the exit chain position (inclusive) as the children
// of `slot`, which becomes an airway container. Nothing is changed unless the result is 0. A
// selection whose slot is not `slot` matches nothing; a matching leg's slot goes to its index.
int32_t LoadAirwayLegs(FlightRecord* flight, uint8_t slot, uint32_t entry, uint32_t exit, uint8_t* indexA,
                       const AirwayLegSelection* selectionA, uint8_t* indexB, const AirwayLegSelection* selectionB);
// Loads the segment into SCR (container slot 0) and copies SCR's navigation image to `out` when it
// loaded; the load result.
int32_t PreviewAirway(NavPlanImage* out, uint32_t entry, uint32_t exit);
// Copies the airway loaded in SCR into the flight after `afterSlot`; the airway's last child, 255
// when legs run out (the flight is then unchanged).
uint8_t InsertAirway(uint8_t flight, uint8_t afterSlot);
// Replaces the airway container `slot` by the airway loaded in SCR; as InsertAirway.
uint8_t ModifyAirway(uint8_t flight, uint8_t slot);

// Plan reload (LoadFlight): finds the airway container's segment again from its first and last
// child and the airway name and loads it anew; the active leg, the direct-to target and the held
// leg that hung on a child follow it to the new child of the same waypoint (or are dropped). When
// the segment is gone or no longer fits, the former last child stays as a plain leg after a
// discontinuity. True: a mismatch with the database.
bool ReloadAirwayContainer(FlightRecord* flight, uint8_t container);
// Plan reversal (ReverseFp, the top-level list already reversed): loads the container's segment
// the other way, or turns it into a discontinuity followed by its former first child. The leg
// where the reversal's walk goes on.
uint8_t ReverseAirwayContainer(FlightRecord* flight, uint8_t container);
