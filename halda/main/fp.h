// The flight-plan manager: the five working flights (ACT, MOD, REM, SCR, LIB), the library of 50
// stored plans and its free-slot stack, the plan files, and the translation of plans into
// navigation legs (fp_nav.cpp). The leg-list primitives are in fp_list.cpp, the editing
// operations in fp_edit.cpp.
//
// A plan is a doubly linked list of 32-byte plan legs held in a fixed array of 157 slots: slot 0
// origin, 1 destination, 2 departure, 3 arrival, 4 approach, 5 direct-to, 6 hold; slots 7-156
// come from the flight's free-leg stack. Containers (departure, arrival, approach, airway) own a
// sub-list from their first to their last child.
//
// Threads: CreateFlightSemaphores runs on the main initialisation's thread before any process;
// LoadLibraryFiles and FpInit on the plan process's thread; every other operation on its caller's
// thread between GetFlight and ReleaseFlight of the flights it touches.
//
// Locks, in the order they are taken (never the other way round):
//   "FpModLk"  the module lock over the scratch flight SCR, the procedure lists and the airway
//              lists (FpModuleLock); taken before any flight lock.
//   "Flight 1" (ACT) before "Flight 2" (MOD); "Flight 3" (REM), "Flight 4" (SCR), "Flight 5" (LIB)
//              are each taken alone.
//   "FpGPSLck" the manager's GPS copy, taken inside a flight lock for the copy only.
//   the database lock (DbStateLock) is taken inside the flight locks, never around them.
// The library rule: the 50 library records, the free-slot stack and the library buffer's cached
// slot are read and changed only under "Flight 5" (LIB). Every library operation takes it itself
// (FpLibraryLock), GetFlight of a library plan hands it to its caller with the expanded plan, and
// it is taken alone: whoever calls a library operation holds no flight lock and does not hold LIB
// already (the copies between a working plan and the library snapshot one side under its lock,
// then take the other). Until FpInit releases LIB, the plan process that created it held owns the
// library (LoadLibraryFiles, FpInit).
// Every wait ends on the stop request of power-off: the wait then fails, nothing is held, and the
// caller gives up (GetFlight gives no flight, FpModuleLock and FpLibraryLock false). The
// navigation revision counter is an atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "pathdef.h"
#include "waypoint_ref.h"

constexpr int32_t kWorkingFlights = 5;   // ACT, MOD, REM, SCR, LIB

enum FlightId : uint8_t {
    FLIGHT_ACT = 0,
    FLIGHT_MOD = 1,
    FLIGHT_REM = 2,
    FLIGHT_SCR = 3,
    FLIGHT_LIB = 4,   // library plan n is flight 4 + n
};
constexpr int32_t kLibrarySlots = 50;
constexpr uint8_t kNone = 255;
// Whether `flight` names a library plan (4..53).
constexpr bool IsLibraryFlight(uint8_t flight) { return flight >= FLIGHT_LIB && flight - FLIGHT_LIB < kLibrarySlots; }

constexpr int32_t kPlanLegs = 157;
constexpr uint8_t kFirstFreeLeg = 7;
constexpr int32_t kFreeLegSlots = kPlanLegs - kFirstFreeLeg;   // 150

// Plan slots with fixed roles.
constexpr uint8_t SLOT_ORIGIN = 0;
constexpr uint8_t SLOT_DEST = 1;
constexpr uint8_t SLOT_DEPARTURE = 2;
constexpr uint8_t SLOT_ARRIVAL = 3;
constexpr uint8_t SLOT_APPROACH = 4;
constexpr uint8_t SLOT_DIRECT = 5;   // next[5]: the leg the direct-to leads into
constexpr uint8_t SLOT_HOLD = 6;     // prev[6]: the held leg

enum PlanLegFormat : uint8_t {
    FMT_EMPTY = 0,
    FMT_ORIGIN = 1,
    FMT_DEST = 2,
    FMT_ALT = 3,
    FMT_WPT = 4,
    FMT_PRLEG = 5,
    FMT_DPART = 6,
    FMT_ARIVL = 7,
    FMT_APRCH = 8,
    FMT_AIRWY = 9,
    FMT_DIRCT = 10,
    FMT_CRSTO = 11,
    FMT_CRSFR = 12,
    FMT_OBS = 13,
    FMT_HOLD = 14,
    FMT_DISCO = 15,
    FMT_VTF = 16,
};
constexpr uint8_t kPlanLegFormats = 17;

// One plan leg (32 bytes). The common fields name the leg's fix; bytes 16-31 depend on the
// format and are read by absolute offset (planLegByte and friends): a container's identifier
// overlaps the common fields, its first and last child are bytes 17 and 18; a course leg's
// course is bytes 16-17 and its length argument 18-21; a hold's turn flag is bytes 1-4, its
// timed flag 5-8, its inbound course 9-10 and its length byte 11.
struct QOR_PACKED PlanLeg {
    uint8_t format;
    char ident[6];      // NUL-padded, not terminated when 6 characters long
    uint8_t wptType;    // low byte of the WaypointRef type
    Semicircle lat;
    Semicircle lon;
    uint8_t detail[16];
};
static_assert(sizeof(PlanLeg) == 32);
static_assert(offsetof(PlanLeg, lat) == 8);
static_assert(offsetof(PlanLeg, detail) == 16);

constexpr size_t kLegFirstChild = 17;
constexpr size_t kLegLastChild = 18;
constexpr size_t kLegCourse = 16;
constexpr size_t kLegCourseLength = 18;
constexpr size_t kLegHoldTurn = 1;
constexpr size_t kLegHoldTimed = 5;
constexpr size_t kLegHoldCourse = 9;
constexpr size_t kLegHoldLength = 11;
constexpr size_t kLegApproachCode = 1;     // 4 binary bytes, then a NUL
constexpr size_t kLegApproachOption = 12;

// A fix leg of the given format from a waypoint: identifier (6 characters), type, position.
void SetPlanLegFix(PlanLeg& leg, uint8_t format, const WaypointRef& waypoint);
// The WaypointRef held in a navigation leg's 21-byte fix field.
WaypointRef NavFix(const uint8_t (&field)[kWaypointRefSize]);
// One fix: latitude, longitude, type and identifier (compared as text) all equal.
bool FixesEqual(const WaypointRef& a, const WaypointRef& b);
uint8_t planLegByte(const PlanLeg& leg, size_t offset);
void setPlanLegByte(PlanLeg& leg, size_t offset, uint8_t value);
int16_t planLegS16(const PlanLeg& leg, size_t offset);
void setPlanLegS16(PlanLeg& leg, size_t offset, int16_t value);
int32_t planLegS32(const PlanLeg& leg, size_t offset);
void setPlanLegS32(PlanLeg& leg, size_t offset, int32_t value);

// Bytes 0-5550: what every plan record has (the scratch flight's record is only this).
struct QOR_PACKED PlanBody {
    uint32_t word0;
    uint32_t word4;
    PlanLeg legs[kPlanLegs];
    uint8_t next[kPlanLegs];
    uint8_t prev[kPlanLegs];
    uint8_t parent[kPlanLegs];
    PlanLeg alternate;
    uint8_t reserved[16];
};
static_assert(sizeof(PlanBody) == 5551);
static_assert(offsetof(PlanBody, legs) == 8);
static_assert(offsetof(PlanBody, next) == 5032);
static_assert(offsetof(PlanBody, prev) == 5189);
static_assert(offsetof(PlanBody, parent) == 5346);
static_assert(offsetof(PlanBody, alternate) == 5503);

// The record of a library slot and of a plan file (5,600 bytes; the file adds the CRC).
struct QOR_PACKED StoredPlan {
    PlanBody body;
    char comment[17];
    uint8_t carried[32];
};
static_assert(sizeof(StoredPlan) == 5600);
static_assert(offsetof(StoredPlan, comment) == 5551);

// The run state of a working plan (bytes 5551-5605).
struct QOR_PACKED PlanRunState {
    uint8_t activeLeg;        // 255 none
    int32_t directInPlan;
    uint8_t reserved5556;
    uint32_t reserved5557;
    uint8_t storedApproach[32];
    uint8_t reserved5593[11];
    uint16_t carried5604;
};
static_assert(sizeof(PlanRunState) == 55);

// A working plan record (ACT, MOD, REM): 5,606 bytes; the active plan file holds the first 5,600.
struct QOR_PACKED WorkingPlan {
    PlanBody body;
    PlanRunState run;
};
static_assert(sizeof(WorkingPlan) == 5606);
static_assert(offsetof(WorkingPlan, run) + offsetof(PlanRunState, activeLeg) == 5551);
static_assert(offsetof(WorkingPlan, run) + offsetof(PlanRunState, directInPlan) == 5552);
static_assert(offsetof(WorkingPlan, run) + offsetof(PlanRunState, storedApproach) == 5561);
static_assert(offsetof(WorkingPlan, run) + offsetof(PlanRunState, carried5604) == 5604);

// A navigation buffer: the image and, for every plan slot, the index of its navigation leg.
struct QOR_PACKED NavBuffer {
    NavPlanImage image;
    uint8_t uiToNav[kPlanLegs];
};
static_assert(sizeof(NavBuffer) == 168221);

struct FlightRecord {
    PlanBody* planRecord;
    PlanRunState* runState;    // none for SCR and LIB
    uint8_t freeLegs[kPlanLegs];
    uint8_t freeCount;
    NavBuffer nav[2];
    uint8_t curNav;
    KernelSemaphore semaphore;
    uint8_t id;                // FlightId (LIB for every library plan)
    uint8_t backupPlan[sizeof(PlanBody)];
    uint8_t backupFreeLegs[kPlanLegs];
    uint8_t backupFreeCount;
};

// ---- module state -------------------------------------------------------------------------------
// 1 once the plan files may be read and written (the flag FpInit is given).
extern std::atomic<int32_t> FpSaveEnabled;
// True from FpInit's restore of a stored active plan until the active plan first changes
// (SendActivePlanChanged); false when nothing was restored.
extern std::atomic<bool> ActiveRestoredUnchanged;
// Advanced by each hand-out of the active navigation plan; stamped into every image built.
extern std::atomic<uint8_t> NavRevisionCounter;
// Result of reading each library file at start (0 good, 1 missing or damaged).
extern uint8_t LibraryReadResult[kLibrarySlots];

// The records themselves (tests and the plan files).
WorkingPlan& WorkingPlanRecord(uint8_t flight);   // ACT, MOD or REM
StoredPlan& LibraryPlan(uint8_t slot);            // 0..49, under the LIB lock
FlightRecord& FlightRecordOf(uint8_t flight);     // 0..4, without its lock (tests)

// ---- flights and locks --------------------------------------------------------------------------
// Creates the locks "Flight 1" .. "Flight 5" held (count 0) and the module lock; clears
// FpSaveEnabled.
void CreateFlightSemaphores();
// Takes the flight's lock (ids 4 and above: the library buffer's, then expands that library
// plan into it). nullptr for a library id beyond the library, and when a stop (power-off) ended
// the wait: nothing is held then, and the caller gives up without releasing anything.
[[nodiscard]] FlightRecord* GetFlight(uint8_t flight);
// GetFlight for a caller that holds `held`, taken before `flight` in the lock order (ACT before
// MOD): when a stop ends the wait, `held` is given back too, so the caller holds nothing.
[[nodiscard]] FlightRecord* GetFlightAfter(uint8_t flight, FlightRecord* held);
// Gives the flight's lock back; nothing for nullptr.
void ReleaseFlight(FlightRecord* flight);
// A watcher of the active plan, for tests that hold the simulated aircraft to the plans flown (it
// may be placed only at the origin of a plan that was active): ReleaseFlight of the active flight
// calls it on the releasing thread, the lock still held, so it sees every plan the active flight
// held between two holders. It must take no lock of the unit. nullptr (the default): none.
using FpActivePlanWatch = void (*)(const PlanBody& active);
void FpSetActivePlanWatch(FpActivePlanWatch watch);
// The module lock over SCR, the procedure lists and the airway lists; taken before any flight.
// False when a stop ended the wait: the caller does not hold it (FpModuleUnlock is then harmless).
[[nodiscard]] bool FpModuleLock();
void FpModuleUnlock();
// The LIB lock without expanding a plan, for the library operations (see the library rule above);
// false when a stop ended the wait (nothing held).
[[nodiscard]] bool FpLibraryLock();
void FpLibraryUnlock();
// Runs `held` under the LIB lock and gives its result; `failed` when a stop ended the wait.
template <class T, class Held>
T WithLibraryLock(T failed, Held held)
{
    if (!FpLibraryLock()) return failed;
    const T result = held();
    FpLibraryUnlock();
    return result;
}
// Whether the calling thread holds the module lock (it may take it again).
bool FpModuleLockHeld();
// Takes the module lock only when it is free (or held by the caller); false otherwise.
bool FpModuleTryLock();

// 0 loaded, 1 corrupt, 2 loaded with database mismatches.
uint8_t LoadFlight(FlightRecord* flight, int32_t verifyOnly);
// The invariant of a flight's lists: every index and format in range, the plan-order walk from
// slot 0 reaches slot 1 with consistent links, and the free-leg stack holds exactly the slots 7-156
// the walk does not reach, each once. Changes nothing (diagnostics and tests).
bool FpPlanConsistent(const FlightRecord* flight);
uint32_t GetLegDbKey(FlightRecord* flight, uint8_t leg);
int32_t FillFixFromLeg(WaypointRef* out, FlightRecord* flight, uint8_t leg, uint32_t key);

// The library operations take the LIB lock themselves (the caller holds no flight lock). A stop
// that ends the wait for it changes nothing: 0 free, 255 no slot, a failed write.
uint8_t LibraryFreeCount();
// Pops a free slot and clears it to an empty plan: its flight id, 255 when the library is full.
uint8_t AllocLibrarySlot();
// The same for a caller that holds the LIB lock already.
uint8_t AllocLibrarySlotHeld();
// Empties the slot, puts it back on the free stack and writes its file: SaveLibraryFp's result.
int32_t FreeLibraryFp(uint8_t flight);
void SetLibraryComment(uint8_t flight, const char* text);
void LoadLibraryFiles();
int32_t FpInit(int32_t fileFlag);
// Plan files, written only while FpSaveEnabled is set: the result of a save. A failed write is
// also reported; the file keeps its last good record. After a power-off cut the start's read of
// the plan files short (LoadLibraryFiles, FpInit's restore), nothing is written (kFpFileOff) until
// the next power-on: every file keeps the plan stored in it.
constexpr int32_t kFpFileWritten = 0;
constexpr int32_t kFpFileFailed = 1;   // not written (or no such library plan, or a stop)
constexpr int32_t kFpFileOff = 2;      // saving is off: nothing written, by design
// The active plan's file; the caller holds the ACT lock.
int32_t SaveActiveFp();
// The same with `record` written in place of the active plan (the console's damaged copies). The
// file then counts as saved: a change announced before it is not written over it at power-off.
int32_t SaveActiveFpRecord(const WorkingPlan& record);
// The same taking the ACT lock, once FpInit has run (kFpFileOff before): the plan page's delayed
// save.
int32_t SaveActiveFpUnderLock();
// Writes the active plan's file when a change was announced (SendFpChanged) and not written
// since; kFpFileOff when nothing waits. The plan page's delayed save, and the power-off's once
// every unit thread has ended, so a save still waiting on the page's timer is not lost.
int32_t SaveUnsavedActiveFp();
// Marks the active plan's file out of date and asks the plan page to write it `delay` seconds
// after the last change (SIG_FP_CHANGED, 150).
void SendFpChanged(uint16_t delay);
// A library plan's file (flight 4-53); takes the LIB lock.
int32_t SaveLibraryFp(uint8_t flight);

// ---- leg lists (fp_list.cpp) --------------------------------------------------------------------
// 1 per MOD slot touched by an edit since the modified plan was copied from the active one.
extern int32_t ModChangedMarks[kPlanLegs];

// Pops a free leg (255 when none; never takes a leg below 7).
uint8_t PopFreeLeg(FlightRecord* flight);
void FreeLeg(FlightRecord* flight, uint8_t slot);
uint8_t DeleteLeg(FlightRecord* flight, uint8_t slot);
uint8_t UnlinkContainer(FlightRecord* flight, uint8_t slot);
void DissolveSingleChild(FlightRecord* flight, uint8_t container);
void SplitContainer(FlightRecord* flight, uint8_t child);
uint8_t InsertDisco(FlightRecord* flight, uint8_t slot);
uint8_t AllocLegsAfter(FlightRecord* flight, uint8_t slot, uint8_t count);
void MarkLegChanged(FlightRecord* flight, uint8_t slot, int32_t withHold);
int32_t LegsJoin(FlightRecord* flight, uint8_t a, uint8_t b);
int32_t LegEndsAtWaypoint(FlightRecord* flight, uint8_t slot, const WaypointRef& waypoint, int32_t strict);
void CopyContainerLegs(FlightRecord* target, uint8_t targetSlot, FlightRecord* source, uint8_t sourceSlot);
void CleanDiscontinuities(FlightRecord* flight);
void FinishEdit(FlightRecord* flight);

bool IsContainerFormat(uint8_t format);
// 2 departure, 3 arrival, 1 approach, 4 airway, 0 others.
uint8_t PlanLegContainerKind(uint8_t format);
bool PlanLegSingleFix(uint8_t format);

// ---- navigation legs (fp_nav.cpp) ---------------------------------------------------------------
NavBuffer& CurrentNav(FlightRecord* flight);
NavBuffer& OtherNav(FlightRecord* flight);
// The navigation leg of a plan slot in the current buffer.
NavLeg& NavLegOf(FlightRecord* flight, uint8_t slot);
int32_t BuildNavLeg(FlightRecord* flight, uint8_t slot, uint32_t key);
void BuildNavFp(FlightRecord* flight);
void SetNavActiveLeg(FlightRecord* flight);
void LegMagVar(Semicircle lat, Semicircle lon, uint32_t key, int16_t course, int16_t& out, int32_t& trueFlag);
int32_t ApproachNavType(const uint8_t code[4]);
// Header approach types: 0 none; 1-3 flown with the GPS (ApproachNavType gives 1); 4 ILS,
// 5 localizer, 6 VOR; 7 any other kind.
constexpr int32_t kApproachTypeGps = 1;
constexpr int32_t kApproachTypeGpsLast = 3;
constexpr int32_t kApproachTypeIls = 4;
constexpr int32_t kApproachTypeLoc = 5;
constexpr int32_t kApproachTypeVor = 6;

// Rule tables by NavLegType (false for a type outside 0..25).
bool NavLegActivatable(int32_t type);
bool NavLegEndsAtFix(int32_t type);
bool NavLegPlain(int32_t type);
bool NavLegNoFixEnd(int32_t type);
bool NavLegSpecialJoin(int32_t type);
bool NavLegFixToFix(int32_t type);
uint8_t NavLegFixUse(int32_t type);
bool NavLegAltitudeEnd(int32_t type);
bool NavLegManualEnd(int32_t type);
bool PhaseBeforeApproach(int32_t phase);

// Hooks the parallel-track code installs: whether the offset is flown (reports and buffer
// choice of the list tests).
bool PtkActive();
void FpSetPtkActive(bool on);

// The present-position record for the path builder, from the manager's GPS copy under
// "FpGPSLck" (all 0 before the copies exist).
void FpReadPosition(PathPosition& position);

// ---- parallel track (fp_ptk.cpp) ----------------------------------------------------------------
// The offset in whole nautical miles, positive right of the course; 0 off.
int8_t GetPtkOffset();
// Locks ACT and sets the offset (ActivatePtk); 1 in force, 0 refused.
int32_t SetPtkOffset(int8_t offset);
int32_t ActivatePtk(FlightRecord* flight, int8_t offset);
// Turns the parallel track off: offset 0, the un-offset image current with a new revision,
// signals 181, and 108 and 111 with 0. Nothing when it is off.
void CancelPtk(FlightRecord* flight);
void CancelPtkActive();
// The manager's start: no offset and no offset image (the plan files hold no parallel track, and
// one flown before a power-off in this process must not outlive it).
void ClearPtkState();
// Builds the offset image into the other buffer and makes it current; 0 refused (offset 0,
// both state signals 0).
int32_t BuildPtkFp(FlightRecord* flight);
// Copies the active leg into the other image and makes it current.
void SwapNavBuffers(FlightRecord* flight);
void OffsetFix(const WaypointRef& p1, const WaypointRef& p2, int32_t atStart, WaypointRef& out);
// The offset fix of the turn at p2; the turn in degrees, positive right.
double OffsetTurnFix(const WaypointRef& p1, const WaypointRef& p2, const WaypointRef& p3, WaypointRef& out);
double LegTurnAngle(const WaypointRef& p1, const WaypointRef& p2, const WaypointRef& p3, const WaypointRef& p4);
// b - a wrapped into -pi..pi.
double WrapPi(double a, double b);
// "p" and the first five characters of the base identifier (7 bytes written).
void PtkIdent(char* out, const char* base);
// Creates "FpGPSLck" and "FpNavLck" (once) and subscribes the GPS and guidance copies.
void FpNavInitCopies();

// ---- direct-to and course legs (fp_direct.cpp) ---------------------------------------------------
// Leg variants take the page row's slot, 1 when the row stands for its container, and the
// revision of the navigation plan the page showed; 5, or 255 when stale or not a target. Waypoint
// variants fly to a leg of the plan when the waypoint is one, else off the plan; 5. Each gives 255
// (IsLegDirectTarget 0, the void ones return) when a stop ended the wait for ACT or MOD; an
// operation on ACT whose wait for MOD fails leaves MOD as it was.
int32_t IsLegDirectTarget(uint8_t slot, int32_t useContainer, uint8_t revision);
uint8_t DirectToLeg(uint8_t slot, int32_t useContainer, uint8_t revision);
uint8_t CourseToLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length);
uint8_t CourseFromLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length);
uint8_t ObsAtLeg(uint8_t slot, int32_t useContainer, uint8_t revision);
uint8_t HoldAtLeg(uint8_t slot, int32_t useContainer, uint8_t revision, int16_t course, float length, int32_t timed,
                  int32_t left);
uint8_t DirectToWaypoint(const WaypointRef& waypoint);
uint8_t CourseToWaypoint(const WaypointRef& waypoint, int16_t course, float length);
uint8_t CourseFromWaypoint(const WaypointRef& waypoint, int16_t course, float length);
uint8_t ObsAtWaypoint(const WaypointRef& waypoint);
uint8_t HoldAtWaypoint(const WaypointRef& waypoint, int16_t course, float length, int32_t timed, int32_t left);
uint8_t ActivateVtf();
uint8_t ActivateLeg(uint8_t slot, int32_t useContainer, uint8_t revision);
uint8_t DirectToNewDestination(const WaypointRef& waypoint);
void RefreshFlightNav();
// An active direct-to (of ACT and of MOD) laid again from the present position, TO its fix, for an
// aircraft that was moved while it was active; every other active leg stays as it is.
void RestartActiveDirect();
// 1 and the active slot; during an off-plan direct-to 0, slot 255 and the direct-to fix; -1, slot
// 255 and no fix when a stop ended the wait for ACT.
int32_t GetActiveTarget(uint8_t* slot, WaypointRef* waypoint);
// The slot after `slot` in plan order (into a container's children and out of them); 255 at the end.
uint8_t nextInPlanOrder(const PlanBody& plan, uint8_t slot);
uint8_t FindWaypointLeg(FlightRecord* flight, const WaypointRef& waypoint);
uint8_t FindWaypointInActiveFp(const WaypointRef& waypoint);
// Links an off-plan direct-to to its fix again when that fix is in the plan (sets directInPlan).
void ReattachDirectTarget(FlightRecord* flight);
void DropHoldAtDirect(FlightRecord* flight, const WaypointRef* waypoint);
void ActivateDirect(FlightRecord* act, uint8_t target);
void ActivateDirectWaypoint(FlightRecord* act, const WaypointRef& waypoint);
void CopyDirectToMod(FlightRecord* act, uint8_t target);
void CopyHoldToMod(FlightRecord* act, uint8_t held);
void LeaveDirectState(FlightRecord* act, FlightRecord* mod);

// ---- plan editing (fp_edit.cpp) -----------------------------------------------------------------
// Every operation gives up and changes nothing when a stop (power-off) ends the wait for a flight:
// the clears return, the others give their failure value (255 for a slot, 0 for a count or flag).
void ClearActiveFp();
void ClearModFp();
// 1 copied, 0 not.
int32_t ActToMod();
// Copies `from`'s working plan (record and run state), the navigation buffer `nav` (one of
// `from`'s) into `to`'s current buffer, and the free-leg stack; the caller holds both flights.
void CopyFlight(FlightRecord* to, FlightRecord* from, const NavBuffer& nav);
// Results of ExecMod: executed; executed but the active plan file not written (the file keeps the
// last plan stored); not executed (a stop ended the wait for a flight). `activeLeg`, when given,
// receives the slot the executed plan has active as it is announced (255: none, or not executed):
// the guidance may sequence the plan before the caller reads it again.
constexpr int32_t kExecModDone = 0;
constexpr int32_t kExecModNotSaved = 1;
constexpr int32_t kExecModNotDone = 2;
int32_t ExecMod(uint8_t* activeLeg = nullptr);
uint8_t SetOrigin(uint8_t flight, const WaypointRef& waypoint);
uint8_t SetDestination(uint8_t flight, const WaypointRef& waypoint);
void SetAlternate(uint8_t flight, const WaypointRef* waypoint);
uint8_t InsertWaypoint(uint8_t flight, uint8_t afterSlot, const WaypointRef& waypoint);
uint8_t ModifyWaypoint(uint8_t flight, uint8_t slot, const WaypointRef& waypoint);
uint8_t DeleteFromFp(uint8_t flight, uint8_t slot);
int32_t ReverseFp();
// The alternate becomes the destination after the active leg (flights with a run state; 255 for
// others).
uint8_t LoadAlternate(uint8_t flight, const WaypointRef& waypoint);
// Legs deleted together with a procedure leg (0: it cannot be deleted); the page's delete kind of
// a slot: 0 none, 1 nothing selected, 2 a held leg, a count of procedure legs, 255 a single leg.
uint8_t CheckProcLegDelete(uint8_t flight, uint8_t slot);
uint8_t GetLegDeleteKind(uint8_t flight, uint8_t slot);
// CheckProcLegDelete under the caller's lock of the flight.
uint8_t ProcLegDeleteCount(FlightRecord* flight, uint8_t slot);
void BackupPlan(FlightRecord* flight);
// Signals of a changed active plan: 181 to the navigation executive, 150 with `value` (1 an edit,
// 60 a direct-to or activation) to the plan page.
void SendActivePlanChanged(uint16_t value);
void RestorePlan(FlightRecord* flight);

// Clamped conversions for byte and word fields.
uint8_t ClampToByte(double value);
uint16_t ClampToWord(double value);
int16_t ClampToShort(double value);
