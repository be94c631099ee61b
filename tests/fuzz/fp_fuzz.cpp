// libFuzzer target: random and mutated plan files through the flight-plan manager's load.
//
// An input is a plan record as the plan files hold it (5,600 bytes, then up to 6 bytes of run
// state; shorter inputs are padded with zeros), followed by patches of the database image: each 3
// bytes {u16 offset, value} change one byte of a copy of the image (procedure and airway records
// among them) for this input only. The record is loaded as the remote plan (LoadFlight, which
// reloads its procedures through the scratch flight) and as a library plan (GetFlight, which
// clears a corrupt one); a plan that loads must keep the lists' invariant (FpPlanConsistent), and
// one edit is made on it. Every other fault shows as a sanitizer report.
//
// The database image is the file QOR_FP_FUZZ_DB names (run_fp_fuzz.sh builds it from
// tests/data/navdb/fp_procedures.json). With QOR_FP_FUZZ_SEEDS set to a folder, the start-up
// writes valid plan records made by the manager itself (plain, with procedures, with a
// direct-to and a hold, a library plan) into it as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "fp.h"
#include "fp_proc.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "info.h"
#include "navdb_image.h"
#include "os.h"
#include "task_ids.h"

namespace {

std::vector<uint8_t> g_image;   // the installed image (patched per input)
std::vector<uint8_t> g_pristine;
constexpr int32_t kTasks[] = {TASK_NAVEXE, TASK_PLAN, TASK_MSG, TASK_CDI, TASK_PARTRK};
constexpr uint8_t kLibraryFlight = FLIGHT_LIB + 7;

void drain()
{
    for (int32_t task : kTasks) {
        QueueWord w;
        while (osQueueReceive(taskQueueIndex(task), 1, &w, OS_NO_SUSPEND) == OS_SUCCESS)
            g2s_free(reinterpret_cast<uint8_t*>(w));
    }
}

WaypointRef find(const char* ident)
{
    for (uint16_t type : {uint16_t(DBR_INTERSECTION), uint16_t(DBR_AIRPORT)}) {
        const DbKey key = navdbFindRecord(type, ident);
        if (key != 0) return GetWaypoint(key);
    }
    return WaypointRef{};
}

ProcData selection(ProcKind kind, const char* airport, const char* ident, const char* runway, const char* transition)
{
    ProcData sel{};
    sel.kind = kind;
    sel.airportKey = find(airport).key;
    if (ident) std::snprintf(sel.identifier, sizeof sel.identifier, "%s", ident);
    if (runway) std::snprintf(sel.runway, sizeof sel.runway, "%s", runway);
    if (transition) std::snprintf(sel.transition, sizeof sel.transition, "%s", transition);
    ProcData found{};
    FindSelectProc(sel, &found);
    return found;
}

void writeSeed(const std::string& dir, const char* name, const void* record, size_t size)
{
    std::ofstream(dir + "/" + name, std::ios::binary).write(static_cast<const char*>(record), static_cast<std::streamsize>(size));
}

// Valid plan records made by the manager on the fuzz database.
void makeSeeds(const std::string& dir)
{
    ClearModFp();
    SetOrigin(FLIGHT_MOD, find("KDEP"));
    SetDestination(FLIGHT_MOD, find("KARR"));
    InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, find("HOTEL"));
    ExecMod();
    writeSeed(dir, "plain", &WorkingPlanRecord(FLIGHT_ACT), sizeof(WorkingPlan));
    ActToMod();
    if (LoadDepartureProc(nullptr, selection(PROC_DEPARTURE, "KDEP", "DEPA1", "RW09", "CHRLI"))) InsertDeparture(FLIGHT_MOD);
    if (LoadArrivalProc(nullptr, selection(PROC_ARRIVAL, "KARR", "ARRA1", "RW27", "CHRLI"))) InsertArrival(FLIGHT_MOD);
    ProcGetApprs(find("KARR").key, 0, 0, nullptr, nullptr);
    ProcGetApprTrans(0, 0, nullptr, nullptr);
    if (LoadApproachProc(nullptr, ProcGetProcData(PROC_APPROACH, 0, 0, 1, 0))) InsertApproach(FLIGHT_MOD);
    ExecMod();
    writeSeed(dir, "procedures", &WorkingPlanRecord(FLIGHT_ACT), sizeof(WorkingPlan));
    // A direct-to into the approach and a hold on the arrival.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    const PlanBody& p = *a->planRecord;
    const uint8_t approachLeg = p.next[planLegByte(p.legs[SLOT_APPROACH], kLegFirstChild)];
    const uint8_t arrivalLeg = planLegByte(p.legs[SLOT_ARRIVAL], kLegLastChild);
    const uint8_t revision = CurrentNav(a).image.header.revision;
    ReleaseFlight(a);
    HoldAtLeg(arrivalLeg, 0, revision, 90, 4.0f, 0, 0);
    DirectToLeg(approachLeg, 0, CurrentNav(&FlightRecordOf(FLIGHT_ACT)).image.header.revision);
    writeSeed(dir, "direct-hold", &WorkingPlanRecord(FLIGHT_ACT), sizeof(WorkingPlan));
    ActToMod();
    if (LoadApproachProc(nullptr, ProcGetProcData(PROC_APPROACH, 0, 0, 0, 0))) InsertApproach(FLIGHT_MOD);
    const uint8_t lib = AllocLibrarySlot();
    if (lib != kNone) {
        std::memcpy(&LibraryPlan(lib - FLIGHT_LIB), &WorkingPlanRecord(FLIGHT_MOD).body, sizeof(PlanBody));
        writeSeed(dir, "vectors-library", &LibraryPlan(lib - FLIGHT_LIB), sizeof(StoredPlan));
        FreeLibraryFp(lib);
    }
    drain();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clockUseManual(0);
    InitCommonData();
    for (int32_t task : kTasks) osQueueCreate(kTaskTable[task].name, taskQueueIndex(task), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    if (const char* path = std::getenv("QOR_FP_FUZZ_DB")) {
        std::ifstream in(path, std::ios::binary);
        g_pristine.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (g_pristine.empty()) std::fprintf(stderr, "fp_fuzz: no database image (QOR_FP_FUZZ_DB): plans load without it\n");
    g_image = g_pristine;
    DbSetImage(g_image.empty() ? nullptr : g_image.data(), g_image.size());
    DbInit();
    CreateFlightSemaphores();
    LoadLibraryFiles();
    FpInit(0);
    drain();
    if (const char* seeds = std::getenv("QOR_FP_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WorkingPlan record{};
    const size_t planBytes = size < sizeof record ? size : sizeof record;
    std::memcpy(&record, data, planBytes);
    // Patches of the image for this input.
    std::vector<size_t> patched;
    for (size_t at = sizeof record; at + 3 <= size && !g_image.empty() && patched.size() < 64; at += 3) {
        const size_t offset = (static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8) % g_image.size();
        g_image[offset] = data[at + 2];
        patched.push_back(offset);
    }

    FlightRecord* f = GetFlight(FLIGHT_REM);
    std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &record, sizeof record);
    const uint8_t result = LoadFlight(f, 0);
    if (result > 2 || (result != 1 && !FpPlanConsistent(f))) std::abort();
    ReleaseFlight(f);
    if (result != 1) {
        // One edit on the loaded plan: delete the leg the input names.
        DeleteFromFp(FLIGHT_REM, static_cast<uint8_t>(size > 0 ? data[size - 1] % kPlanLegs : 0));
        f = GetFlight(FLIGHT_REM);
        if (!FpPlanConsistent(f)) std::abort();
        ReleaseFlight(f);
    }

    // The same record as a library plan, expanded afresh.
    std::memcpy(&LibraryPlan(kLibraryFlight - FLIGHT_LIB), &record, sizeof(StoredPlan));
    ReleaseFlight(GetFlight(FLIGHT_LIB));   // expands slot 0, so that the next one is expanded anew
    std::memcpy(&LibraryPlan(kLibraryFlight - FLIGHT_LIB), &record, sizeof(StoredPlan));
    FlightRecord* lib = GetFlight(kLibraryFlight);
    if (lib && !FpPlanConsistent(lib)) std::abort();
    ReleaseFlight(lib);

    for (size_t offset : patched) g_image[offset] = g_pristine[offset];
    drain();
    return 0;
}
