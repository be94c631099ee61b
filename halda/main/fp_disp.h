// What the pages see of a plan (fp_disp.cpp): the list of display rows (DisplayLeg), one per leg
// as the pilot sees it, with leg lengths, distances and times en route; the plan summary
// (FpSummary); and a few queries (is a waypoint used by a plan, the active leg's fix).
//
// Threads: the callers' (plan, direct-to, nearest pages, the FP console command). Every call takes
// the locks of the flights it reads (ACT before MOD) and the manager's GPS and guidance copies'
// locks inside them; no state of its own but the console command's row array (fp_cmd.cpp) and,
// under ACT's lock, the note of the fix the guidance last flew to (fp_disp.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp.h"

// Rows of a leg list: the header and one per navigation leg (160) at most; the walk stops there.
constexpr int32_t kFpLegRows = 161;

enum DisplayLegKind : int32_t {
    // 0-23: the NavLegType values AF .. VR
    DLK_HEAD = 24,
    DLK_DPRT = 25,
    DLK_ARWY = 26,
    DLK_ARVL = 27,
    DLK_APPR = 28,
    DLK_ORGN = 29,
    DLK_WPT = 30,
    DLK_DEST = 31,
    DLK_OBS = 32,
    DLK_MISSING = 33,   // a plan waypoint that is not in the database
};
constexpr int32_t kDisplayLegKinds = 34;

// One display row (203 bytes).
struct QOR_PACKED DisplayLeg {
    uint8_t leg;           // plan slot of the row; 255 on the header row
    int32_t kind;          // DisplayLegKind
    char fix1[42];         // identifier, or a procedure or airway name
    char fix2[42];         // navaid, exit fix, destination
    char fix3[42];         // header: alternate; airway: exit fix
    int32_t dist;          // DME distance or leg distance; on a container row the rows it covers
    int16_t angle1;        // course or boundary radial, tenths of a degree (-1 none)
    int16_t angle2;        // radial, tenths of a degree
    int32_t trueCourse;    // 1 when the course is shown true
    int32_t altitude;      // feet
    int32_t turn;          // 0 none, 1 left, 2 right
    int32_t pilot;         // 1 for legs flown by heading or to a condition
    int32_t length;        // leg length, hundredths of a NM
    int32_t cumulative;    // distance from the aircraft along the plan, hundredths of a NM
    int32_t ete;           // time for the leg, seconds (0: unknown)
    int32_t total;         // time to the end of the leg, seconds (0: unknown)
    int32_t procedure;     // 1 for a leg row inside a container
    uint32_t key;          // database key of the row's fix
    int32_t insert;        // 1 when a waypoint may be inserted after this row
    int32_t airway;        // 1 when an airway may be inserted after this row
    int32_t approach;      // 0 none, 1 IAF, 2 FAF, 3 MAP, 4 hold fix
    int32_t link;          // 1 when the row stands for a container
    int32_t active;        // 1 on the row of the active leg
    int32_t direct;        // 1 on the direct-to row
};
static_assert(sizeof(DisplayLeg) == 203);
static_assert(offsetof(DisplayLeg, kind) == 1);
static_assert(offsetof(DisplayLeg, fix1) == 5);
static_assert(offsetof(DisplayLeg, dist) == 131);
static_assert(offsetof(DisplayLeg, angle1) == 135);
static_assert(offsetof(DisplayLeg, length) == 155);
static_assert(offsetof(DisplayLeg, key) == 175);
static_assert(offsetof(DisplayLeg, direct) == 199);

// A procedure selection: the first 74 bytes of a procedure-list record.
constexpr size_t kSelectionSize = 74;
constexpr size_t kSelectionKind = 0;
constexpr size_t kSelectionAirport = 1;
constexpr size_t kSelectionOption = 5;
constexpr size_t kSelectionIdent = 6;       // 6 characters, NUL at 12
constexpr size_t kSelectionRunway = 23;     // 5 characters, NUL at 28
constexpr size_t kSelectionTransition = 57; // 5 characters, NUL at 62

// A plan's summary (359 bytes).
struct QOR_PACKED FpSummary {
    WaypointRef origin;
    WaypointRef destination;
    WaypointRef alternate;          // all 0 when absent or not in the database
    uint8_t storedApproach[kSelectionSize];
    uint8_t departure[kSelectionSize];
    uint8_t arrival[kSelectionSize];
    uint8_t approach[kSelectionSize];
};
static_assert(sizeof(FpSummary) == 359);
static_assert(offsetof(FpSummary, destination) == 21);
static_assert(offsetof(FpSummary, alternate) == 42);
static_assert(offsetof(FpSummary, storedApproach) == 63);
static_assert(offsetof(FpSummary, departure) == 137);
static_assert(offsetof(FpSummary, arrival) == 211);
static_assert(offsetof(FpSummary, approach) == 285);

// The display rows of a flight into `rows` (kFpLegRows of them): the row of the cursor (255 and a
// count of 0 for a plan without an origin or an unknown flight). The revision is that of the
// listed navigation plan for ACT, 255 for other flights. cursorSlot 255: the active leg. The
// active row's distance is the guidance's distance to go when the guidance answers for the listed
// revision, or, for ACT, for the revision before while its active leg goes to the same fix (the
// moment after an EXEC); otherwise the leg's own length.
uint8_t GetFpLegList(uint8_t flight, DisplayLeg* rows, uint8_t* count, uint8_t* revision, uint8_t cursorSlot,
                     int32_t expand, int32_t directRow, int32_t cursorOnContainer, int32_t currentBuffer);
constexpr int32_t kNavLegTypes = 26;
// The row converter of each NavLegType: fills a cleared row from a navigation leg.
using FpLegRowConverter = void (*)(DisplayLeg& row, FlightRecord* flight, const NavLeg& leg, uint8_t slot);
extern const FpLegRowConverter FpLegRowConverters[kNavLegTypes];

void GetFpSummary(uint8_t flight, FpSummary* summary);
// Rebuilds MOD's navigation legs; 1 when the rebuilt plan has an active leg (0 when a stop ended
// the wait for MOD).
int32_t RebuildModFp();
// The key of the active leg's to-fix when that leg ends at a fix, else 0.
uint32_t GetActiveLegKey();
// 1 when the active, the modified or a library plan uses the waypoint (IsWaypointInPlan), or the
// active or the modified plan flies a direct-to to it (or holds there); also 1 when a stop ended
// the wait for a plan's lock, so that the caller changes nothing.
int32_t IsWaypointInAnyFp(const WaypointRef& waypoint);
// 1 when a top-level single-fix leg of the plan is the waypoint (airway and procedure legs are not
// looked at).
int32_t IsWaypointInPlan(const PlanBody& plan, const WaypointRef& waypoint);

// Seconds for hundredths of a NM at a ground speed in knots, rounded; 0 when the speed is not
// above 0 (no time can be given), saturated at the int32 range.
int32_t FpTimeSeconds(int32_t hundredthsNm, float groundSpeedKt);
// The name of a row kind as the console prints it ("" for kind 33, "???" out of range).
const char* DisplayLegKindName(int32_t kind);

// The guidance's distance to the active waypoint (NM), its validity and the revision of the
// navigation plan it used, from the manager's copy under "FpNavLck" (0s before the copies exist).
void FpReadNavInfo(float& distance, int32_t& valid, uint8_t& revision);
