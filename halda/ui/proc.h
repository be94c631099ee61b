// Procedures of the navigation database: the departure, arrival and approach lists of one airport
// from which the pilot picks a procedure, the selection record (ProcData) built from list
// positions and found again by its names when a plan is reloaded, the display names of
// procedures and approach types, the procedure page's selection lines and alternate box; and the
// decoding of a procedure's leg chains straight into navigation legs (GetProcLegs) with its
// database helpers (path terminators, airport and navaid variation, runway points).
//
// Threads: no task of its own. The procedure and flight-plan pages and the flight-plan manager
// call it in their own tasks, in answer to pilot keys and plan loading. The lists are one shared
// set (the last builder wins) and the module takes no lock: a caller whose build-and-read
// sequence may overlap another's holds the flight-plan manager's module lock "FpModLk"
// (FpModuleLock) across it. The decoding helpers keep no state and run on any thread. Records:
// docs/navdb-format.md (Procedures).
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "gfx.h"
#include "pathdef.h"
#include "waypoint_ref.h"

// ---- the selection record -----------------------------------------------------------------------

enum ProcKind : uint8_t { PROC_APPROACH = 0, PROC_DEPARTURE = 1, PROC_ARRIVAL = 2 };

constexpr size_t kProcTextSize = 17;       // identifier, runway and transition fields
constexpr size_t kProcApprNameSize = 21;
constexpr size_t kApproachCodeSize = 4;    // code bytes 0-3 of an approach record
constexpr uint8_t kProcNoMatch = 255;      // the "out position" of a list search that failed

// Passed by value between the procedure and flight-plan pages and to the procedure loaders; the
// leading fields (kind through transition) are the selection a plan stores and FindSelectProc
// takes.
struct QOR_PACKED ProcData {
    uint8_t kind;                           // ProcKind
    uint32_t airportKey;
    uint8_t approachOption;                 // approach-family filter (approaches only)
    char identifier[kProcTextSize];         // departure/arrival identifier; approach: code + NUL
    char runway[kProcTextSize];             // runway text of the runway list ("RW16L", "ALL")
    char reserved[kProcTextSize];
    char transition[kProcTextSize];         // up to 5 characters, or "Vectors"
    uint32_t recordA;                       // runway-transition chain; approach: final approach
    uint32_t recordB;                       // common-route chain
    uint32_t transitionRecord;
    uint8_t legsA;
    uint8_t legsB;
    uint8_t legsTransition;
    char approachName[kProcApprNameSize];
    uint8_t procIndex;
    uint8_t runwayIndex;
    uint8_t transIndex;
};
static_assert(sizeof(ProcData) == 113);
static_assert(offsetof(ProcData, airportKey) == 1);
static_assert(offsetof(ProcData, approachOption) == 5);
static_assert(offsetof(ProcData, identifier) == 6);
static_assert(offsetof(ProcData, runway) == 23);
static_assert(offsetof(ProcData, reserved) == 40);
static_assert(offsetof(ProcData, transition) == 57);
static_assert(offsetof(ProcData, recordA) == 74);
static_assert(offsetof(ProcData, recordB) == 78);
static_assert(offsetof(ProcData, transitionRecord) == 82);
static_assert(offsetof(ProcData, legsA) == 86);
static_assert(offsetof(ProcData, approachName) == 89);
static_assert(offsetof(ProcData, procIndex) == 110);
// The selection a plan stores: kind through transition.
constexpr size_t kProcSelectionSize = offsetof(ProcData, recordA);

// ---- the lists ----------------------------------------------------------------------------------

constexpr uint8_t kProcMaxRunways = 31;
constexpr uint8_t kProcMaxProcedures = 127;
constexpr uint8_t kProcMaxTransitions = 31;

// One entry of any list; a list uses only some fields.
struct ProcListEntry {
    uint32_t recordKey;        // runway group, arrival record or approach record
    uint32_t fixKey;           // transitions: the transition's named fix
    uint32_t transitionKey;    // transitions: the chain (approach: the leg where it starts)
    uint32_t keyA;             // runway-transition chain; approaches: final-approach chain
    uint32_t keyB;             // common-route chain
    char runway[6];
    char identifier[9];        // departure/arrival identifier; approach: code + NUL
    char transitionName[15];
    char approachName[30];
};

uint8_t IsWptAirport(DbKey key);

// Every builder rebuilds its list from the database and returns the number of entries. With
// `match` set, *position becomes the entry whose text equals `name` (kProcNoMatch when none).
uint8_t ProcGetSIDRwy(DbKey airport, uint8_t match, const char* name, uint8_t* position);
// mode 1: match `name` (6 characters); mode 2: match the departure identifier and transition
// position remembered by ProcDrawSIDList (*position and *transPosition start at 0).
uint8_t ProcGetSIDs(uint8_t runway, const char* name, uint8_t* position, uint8_t* transPosition,
                    uint8_t mode);
uint8_t ProcGetSIDTrans(uint8_t runway, uint8_t departure, uint8_t match, const char* name,
                        uint8_t* position);
uint8_t ProcGetSTARs(DbKey airport, uint8_t match, const char* name, uint8_t* position);
uint8_t ProcGetSTARRwy(uint8_t arrival, uint8_t match, const char* name, uint8_t* position);
uint8_t ProcGetSTARtrans(uint8_t arrival, uint8_t match, const char* name, uint8_t* position);
// `code`: kApproachCodeSize bytes (matched when `match` is set). Option 5 only probes: 1 when the
// airport has an approach, else 0.
uint8_t ProcGetApprs(DbKey airport, uint8_t option, uint8_t match, const uint8_t* code,
                     uint8_t* position);
uint8_t ProcGetApprTrans(uint8_t approach, uint8_t match, const char* name, uint8_t* position);

// The list entries as they stand (nullptr beyond the list's count). Kind: ProcKind; for the
// runway and transition lists the kind says which of them.
const ProcListEntry* ProcListProcedure(uint8_t kind, uint8_t position);
const ProcListEntry* ProcListRunway(uint8_t kind, uint8_t position);
const ProcListEntry* ProcListTransition(uint8_t kind, uint8_t position);
uint8_t ProcRunwayCount();
uint8_t ProcProcedureCount();
uint8_t ProcTransitionCount();

ProcData ProcGetProcData(uint8_t kind, uint8_t procedure, uint8_t runway, uint8_t transition,
                         uint8_t option);
// 1 when every named part of the selection (its leading fields) was found again; *out gets the
// indexes in every case and the rest only on success.
uint8_t FindSelectProc(const ProcData& selection, ProcData* out);

// The procedure's display name into out (outSize bytes).
void GetProcName(const ProcData& selection, char* out, size_t outSize);
// 1 and the short type name ("ILS 16L"), or 0 when the approach does not pass the option filter
// or the code is 0. outSize at least kProcTypeNameSize.
constexpr size_t kProcTypeNameSize = 17;
uint8_t GetApprTypeName(uint8_t option, const uint8_t* code, char* out, size_t outSize);
// As above with the runway apart (at most 3 characters and NUL into runway[4]).
uint8_t GetApprTypeNameLong(uint8_t option, const uint8_t* code, char* out, size_t outSize,
                            char runway[4]);

// Soft-key labels of four entries from `start` (kind 1 departure runways, 2 arrivals). Result:
// 3 empty list, 0 start past the end, start mod 4 for a start off the page grid, otherwise 1
// more entries follow, 2 the last page of a paged list, 0 the only page.
constexpr size_t kProcLabelSize = 7;
uint8_t ProcGetListPage(uint8_t start, char labels[4][kProcLabelSize], uint8_t kind);

// Key of the transition's named fix (0 for an unknown kind or position).
DbKey GetTransAddr(uint8_t kind, uint8_t transition);

void ProcDrawSIDList(DisplayContext* dc, uint8_t runway, uint8_t departure, uint8_t transition,
                     uint8_t field);
void ProcDrawSTARList(DisplayContext* dc, uint8_t runway, uint8_t arrival, uint8_t transition,
                      uint8_t field);
void ProcDrawApprList(DisplayContext* dc, uint8_t approach, uint8_t transition, uint8_t field);
void ProcDrawAlternate(DisplayContext* dc, const WaypointRef& alternate);
void ProcFormatText(const char* value, char* out, size_t outSize);
// The procedure page calls it once as it starts (SIG_INIT); it does nothing but leave a trace.
void ProcNoop();

// ---- leg decoding -------------------------------------------------------------------------------

// GetProcLegs' result for a chain it refused: no last-leg mark before the image's 160 legs, or a
// record that runs off the image. The image's leg count is then the start count (append: as at
// entry, otherwise 0) and no decoded leg is left behind it.
constexpr int32_t kProcLegsRefused = -1;

// Decodes the chain at `chain` into navigation legs from the image's leg count (append) or from
// leg 0, sets the image's leg count to the end and returns the number of legs decoded (0 for a
// chain key of 0), or kProcLegsRefused.
int32_t GetProcLegs(DbKey airport, DbKey chain, uint8_t append, NavPlanImage* image);

// NavLegType of a path-terminator code (1-23; any other gives LEG_AF); *fromFix (may be nullptr)
// is 1 for the types whose fix is the leg's from-fix.
NavLegType DbLegToLegType(uint8_t code, uint8_t* fromFix);
// The airport's variation, signed tenths of a degree, west positive.
int16_t GetLfacMagVar(DbKey airport);
// A navaid's frequency code byte; kind 0 a VOR, 1 a localiser's runway-end record. Sets
// *variation (west positive) when the record supplies one.
uint8_t GetApprFreq(DbKey key, uint8_t kind, int16_t* variation);
// Runway end of `code` (bits 0-3 runway position, bit 4 the other end) as a waypoint: 1, or 0
// when the airport has no such runway.
uint8_t GetRunwayPoint(DbKey airport, uint8_t code, WaypointRef* out);
// Threshold (semicircles) and true course (whole degrees) of the runway "RW<designator>".
uint8_t GetRunwayLatLon(DbKey airport, const char* runway, Semicircle* lat, Semicircle* lon,
                        int16_t* course);
