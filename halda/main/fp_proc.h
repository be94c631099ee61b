// Procedures in plans: a departure, arrival or approach selection (ProcData) is built in the
// scratch flight SCR (container in slot 0, child legs from slot 7 with their navigation legs and
// flight phases), then copied into a plan by the inserts, or back under a container of a plan
// that is being reloaded (CopyProcLegs, from LoadFlight).
//
// Child legs of a procedure container are `prleg` legs: byte 1 the part of the procedure the leg
// came from, bytes 2-3 its sequence within that part (the pair finds the leg again on a reload).
// Parts by kind, in loading order: departure runway transition 1, common route 0, transition 2;
// arrival transition 1, common route 0, runway transition 2; approach transition 1, final 2.
//
// Threads and locks: SCR belongs to the module lock (FpModuleLock). The loaders and the inserts
// take it themselves (it may be taken again by its holder); a page that previews or inserts holds
// it across the load and the insert so that no other load comes between them. The inserts take
// the flight's lock after it. LoadFlight reaches the loaders under the flight's lock: its callers
// (GetFlight of a library plan, FpInit) take the module lock first. A stop (power-off) that ends
// the wait for the module lock or the flight fails the load or insert, holding nothing.
#pragma once

#include <cstdint>

#include "fp.h"
#include "proc.h"

// Parts of a procedure (the part byte of a child leg).
constexpr uint8_t kProcPartCommon = 0;
constexpr uint8_t kProcPartFirst = 1;
constexpr uint8_t kProcPartThird = 2;

// Byte offsets in a `prleg` plan leg and in a container leg.
constexpr size_t kLegProcPart = 1;
constexpr size_t kLegProcSequence = 2;     // uint16
constexpr size_t kLegContainerIdent = 1;   // 6 bytes
constexpr size_t kLegContainerName1 = 7;   // 5 bytes
constexpr size_t kLegContainerName2 = 12;  // 5 bytes

// A plan position that hangs on a procedure child while its container is reloaded: the container
// (slot and format) and a copy of the child leg, whose part and sequence find the new child.
struct ProcLegMark {
    uint8_t containerSlot = kNone;   // kNone: nothing remembered
    uint8_t containerFormat = 0;
    PlanLeg leg{};
    uint8_t found = kNone;           // the new child, once copied (CopyProcLegs)
};

// The positions LoadFlight remembers before it reloads procedures: the active leg, the leg the
// direct-to leads into (flown or left behind), and the leg a hold is held at.
struct ProcReloadMarks {
    ProcLegMark active;
    ProcLegMark direct;
    ProcLegMark held;
};

// ---- the scratch flight -------------------------------------------------------------------------
void ClearScratchFp();
// One `prleg` child under `parent` per navigation leg of SCR's current image from *navIndex to the
// image's leg count, linked after the children made so far, sequence from 0. False when the plan
// legs run out (the procedure is too long).
bool AppendProcLegs(FlightRecord* flight, uint8_t* navIndex, uint8_t* planIndex, uint8_t parent, uint8_t part);
// Merges repeated fixes among the children of the container in slot 0 (freed legs go back on the
// flight's free-leg stack).
void FixupProcLegs(FlightRecord* flight);

// Build the selection in SCR; `out` (may be nullptr) gets a copy of SCR's navigation image.
// 1 loaded; 0 refused (a chain that does not decode, or more legs than a plan holds: SCR is
// left empty and "Procedure failed to load due to length, %d" reported).
int32_t LoadDepartureProc(NavPlanImage* out, const ProcData& data);
int32_t LoadArrivalProc(NavPlanImage* out, const ProcData& data);
int32_t LoadApproachProc(NavPlanImage* out, const ProcData& data);

// Copies SCR's children from the (part, sequence) start to the end pair inclusive under the
// target's container `slot`. Each mark of `marks` (may be nullptr) whose container has SCR's
// format gets in `found` the new child that carries its pair (255 none). Returns the number of
// legs copied: 0 when a pair is missing or the target has too few free legs ("Procedure failed to
// load due to length, %d"), and then nothing is changed.
uint8_t CopyProcLegs(FlightRecord* target, uint8_t slot, uint8_t startPart, uint16_t startSequence, uint8_t endPart,
                     uint16_t endSequence, ProcReloadMarks* marks);

// Writes (or, with nullptr, clears: 32 zero bytes) the stored approach of a flight with a run
// state.
void StoreApproachSelection(uint8_t flight, const ProcData* data);

// ---- inserts (the selection loaded in SCR) ------------------------------------------------------
// The departure's last child / the leg after the arrival / 4; 255 when the legs run out (the plan
// is then unchanged).
uint8_t InsertDeparture(uint8_t flight);
uint8_t InsertArrival(uint8_t flight);
uint8_t InsertApproach(uint8_t flight);

// ---- reloading a plan (LoadFlight) --------------------------------------------------------------
// Remembers the positions that hang on procedure children and unhooks them (flights with a run
// state).
void RememberProcPositions(FlightRecord* flight, ProcReloadMarks& marks);
// Reloads the procedure container at `slot` from the database and re-attaches the remembered
// positions. 1 loaded; 0 not found or refused: its children are then freed and the caller
// replaces the childless container with a discontinuity.
int32_t ReloadProcContainer(FlightRecord* flight, uint8_t slot, ProcReloadMarks& marks);
// After every container: a remembered direct-to target that found no new leg frees the direct-to
// (and a hold at its fix; no active leg when either was flown); a held leg that found none frees
// the hold.
void ResolveProcPositions(FlightRecord* flight, ProcReloadMarks& marks);
