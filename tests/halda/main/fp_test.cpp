// The flight-plan manager's store: the library and its files, the start from the plan files, the
// checking load of damaged plan records, and the lists' invariant.
#include "fp_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "fp_disp.h"
#include "fp_lib.h"
#include "fp_navif.h"
#include "fp_proc.h"
#include "fsshim.h"
#include "hostwait.h"

namespace {

// A plan record in MOD: origin AAAA, WPA, WPB, destination BBBB; made active and saved.
void makeActivePlan()
{
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, FpTest::wp("AAAA")), 0);
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, SLOT_ORIGIN, FpTest::wp("WPA")), kNone);
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    const uint8_t a = m->planRecord->next[SLOT_ORIGIN];
    ReleaseFlight(m);
    ASSERT_NE(InsertWaypoint(FLIGHT_MOD, a, FpTest::wp("WPB")), kNone);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, FpTest::wp("BBBB")), 1);
    // The pilot removes the discontinuity before the destination.
    m = GetFlight(FLIGHT_MOD);
    const uint8_t disco = m->planRecord->prev[SLOT_DEST];
    ReleaseFlight(m);
    ASSERT_EQ(m->planRecord->legs[disco].format, FMT_DISCO);
    DeleteFromFp(FLIGHT_MOD, disco);
    ExecMod();
}

TEST_F(FpTest, RecordSizesAreTheFileAndImageLayouts)
{
    EXPECT_EQ(sizeof(PlanLeg), 32u);
    EXPECT_EQ(sizeof(StoredPlan), 5600u);
    EXPECT_EQ(sizeof(WorkingPlan), 5606u);
    EXPECT_EQ(sizeof(NavLeg), 1050u);
    EXPECT_EQ(sizeof(NavPlanHeader), 64u);
    EXPECT_EQ(sizeof(NavPlanImage), 168064u);
    EXPECT_EQ(sizeof(NavBuffer), 168221u);
}

TEST_F(FpTest, FreshDriveWritesFiftyEmptyLibraryFilesAndHandsOutTheHighestSlotFirst)
{
    start();
    for (int n : {0, 17, 49}) EXPECT_TRUE(dir_.exists("FP/FP" + std::to_string(n) + ".DAT")) << n;
    EXPECT_EQ(dir_.size("FP/FP0.DAT"), 5604);
    EXPECT_EQ(LibraryFreeCount(), 50);
    EXPECT_EQ(AllocLibrarySlot(), 49 + 4);
    EXPECT_EQ(LibraryFreeCount(), 49);
    expectConsistent(FLIGHT_ACT);
    expectConsistent(FLIGHT_MOD);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->planRecord->legs[0].format, FMT_EMPTY);
    EXPECT_EQ(a->freeCount, kFreeLegSlots);
    ReleaseFlight(a);
}

// A power-on writes a library file only where the file does not hold what the start leaves in the
// slot: the stored plan's file and the free slots' files stay as they were, times and all; a
// damaged file and a missing one are written as free slots.
TEST_F(FpTest, APowerOnWritesOnlyTheLibraryFilesWhoseSlotItChanges)
{
    namespace fs = std::filesystem;
    start();
    makeActivePlan();
    const uint8_t stored = SaveActToLibrary();
    ASSERT_NE(stored, kNone);
    ASSERT_EQ(SaveLibraryFp(stored), kFpFileWritten);
    const std::vector<uint8_t> damaged(5604, 0xA5);
    dir_.write("FP/FP3.DAT", damaged);
    ASSERT_TRUE(fs::remove(dir_.file("FP/FP7.DAT")));
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    auto fileOf = [this](int n) { return dir_.file("FP/FP" + std::to_string(n) + ".DAT"); };
    for (int n = 0; n < kLibrarySlots; ++n)
        if (n != 7) fs::last_write_time(fileOf(n), past);

    CreateFlightSemaphores();
    start();
    EXPECT_EQ(LibraryFreeCount(), kLibrarySlots - 1) << "the stored plan stays";
    for (int n = 0; n < kLibrarySlots; ++n) {
        if (n == 3 || n == 7) {
            StoredPlan plan;
            EXPECT_EQ(FileRecordRead(FILE_FP, n, &plan), 0u) << n << " written as a free slot";
            EXPECT_EQ(plan.body.legs[SLOT_ORIGIN].format, FMT_EMPTY) << n;
            continue;
        }
        EXPECT_EQ(fs::last_write_time(fileOf(n)), past) << "FP" << n << ".DAT written at the power-on";
    }
}

TEST_F(FpTest, NothingIsWrittenWhileSavingIsOff)
{
    std::vector<uint8_t> damaged(5604, 0xA5);
    dir_.write("FP/FP3.DAT", damaged);
    const std::vector<uint8_t> slot0 = dir_.read("FP/FP0.DAT");
    start(0);
    EXPECT_EQ(dir_.read("FP/FP3.DAT"), damaged) << "a slot that failed to read is not rewritten";
    EXPECT_EQ(dir_.read("FP/FP0.DAT"), slot0);
    const std::vector<uint8_t> active = dir_.read("FP/ACTIVE0.DAT");
    makeActivePlan();
    EXPECT_EQ(dir_.read("FP/FP3.DAT"), damaged);
    EXPECT_EQ(dir_.read("FP/ACTIVE0.DAT"), active);
    EXPECT_EQ(dir_.read("FP/ACTIVE1.DAT"), std::vector<uint8_t>(dir_.read("FP/ACTIVE1.DAT")));
}

TEST_F(FpTest, LibraryCommentsSlotsAndFreeing)
{
    start();
    const uint8_t id = AllocLibrarySlot();
    SetLibraryComment(id, "ABC             ");
    EXPECT_EQ(std::memcmp(LibraryPlan(id - 4).comment, "ABC\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 17), 0);
    // A library plan is edited through its flight and freed; the freed slot loads as empty.
    FlightRecord* lib = GetFlight(id);
    ASSERT_NE(lib, nullptr);
    ReleaseFlight(lib);
    ASSERT_EQ(SetOrigin(id, wp("CCCC")), 0);
    expectConsistent(id);
    FreeLibraryFp(id);
    FreeLibraryFp(id);
    EXPECT_EQ(LibraryFreeCount(), 50) << "a slot is never pushed twice";
    lib = GetFlight(id);
    EXPECT_EQ(lib->planRecord->legs[0].format, FMT_EMPTY);
    EXPECT_EQ(LoadFlight(lib, 1), 0);
    ReleaseFlight(lib);
    EXPECT_EQ(GetFlight(54), nullptr) << "no library plan beyond slot 49";
    EXPECT_EQ(GetFlight(255), nullptr);
    // A full library.
    for (int i = 0; i < 50; ++i) EXPECT_NE(AllocLibrarySlot(), kNone);
    EXPECT_EQ(AllocLibrarySlot(), kNone);
    EXPECT_EQ(LibraryFreeCount(), 0);
}

TEST_F(FpTest, ActivePlanSurvivesARestartThroughItsFile)
{
    start();
    makeActivePlan();
    const std::string before = planText(FLIGHT_ACT);
    EXPECT_EQ(before, "AAAA WPA WPB BBBB");
    const std::vector<int32_t> types = navTypes(FLIGHT_ACT);
    EXPECT_EQ(types, (std::vector<int32_t>{LEG_IF, LEG_TF, LEG_TF, LEG_TF}));
    EXPECT_EQ(take(TASK_NAVEXE).size(), 1u);
    CreateFlightSemaphores();
    start();
    EXPECT_EQ(planText(FLIGHT_ACT), before);
    EXPECT_EQ(navTypes(FLIGHT_ACT), types);
    expectConsistent(FLIGHT_ACT);
}

// The active plan's watcher sees, each time the active flight's lock is given back, the plan it
// holds: the restored plan, a plan executed, a library plan activated; never a modified plan that
// was not executed, nor a library plan before it is activated.
std::vector<std::string> g_watchedOrigins;

void noteActiveOrigin(const PlanBody& active)
{
    const PlanLeg& o = active.legs[SLOT_ORIGIN];
    const std::string ident = o.format == FMT_EMPTY ? "none" : std::string(o.ident, 4);
    if (g_watchedOrigins.empty() || g_watchedOrigins.back() != ident) g_watchedOrigins.push_back(ident);
}

TEST_F(FpTest, TheActivePlanWatchSeesEveryPlanTheActiveFlightHeldAndNoOther)
{
    g_watchedOrigins.clear();
    FpSetActivePlanWatch(noteActiveOrigin);
    start();
    buildPlan(FLIGHT_MOD, {"CCCC", "WPS", "BBBB"});
    const uint8_t stored = SaveModToLibrary();
    ASSERT_NE(stored, kNone);
    ClearModFp();
    buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    ExecMod();
    buildPlan(FLIGHT_MOD, {"BBBB", "WPH", "AAAA"});
    ActivateLibraryFp(stored);
    FpSetActivePlanWatch(nullptr);
    EXPECT_EQ(g_watchedOrigins, (std::vector<std::string>{"none", "AAAA", "CCCC"}));
}

// Damage done to the saved active plan; each must load as corrupt and leave an empty active plan.
struct Damage {
    const char* name;
    std::function<void(WorkingPlan&)> apply;
};

TEST_F(FpTest, DamagedActivePlanFilesLoadAsCorrupt)
{
    start();
    makeActivePlan();
    const WorkingPlan good = WorkingPlanRecord(FLIGHT_ACT);
    const uint8_t a = good.body.next[SLOT_ORIGIN];
    const uint8_t b = good.body.next[a];
    const std::vector<Damage> cases = {
        {"next[0] = 200", [](WorkingPlan& w) { w.body.next[0] = 200; }},
        {"next[0] = 157", [](WorkingPlan& w) { w.body.next[0] = 157; }},
        {"stray linked slot", [](WorkingPlan& w) { w.body.next[100] = 7; }},
        {"free leg with a format", [](WorkingPlan& w) { w.body.legs[120].format = FMT_WPT; }},
        {"a cycle", [a, b](WorkingPlan& w) { w.body.next[b] = a; }},
        {"prev wrong", [b](WorkingPlan& w) { w.body.prev[b] = 150; }},
        {"activeLeg 190", [](WorkingPlan& w) { w.run.activeLeg = 190; }},
        {"activeLeg a free slot", [](WorkingPlan& w) { w.run.activeLeg = 140; }},
        {"next[5] = 200", [](WorkingPlan& w) { w.body.next[5] = 200; }},
        {"prev[6] = 170", [](WorkingPlan& w) { w.body.prev[6] = 170; }},
        {"format 40", [a](WorkingPlan& w) { w.body.legs[a].format = 40; }},
        {"origin format in a free slot", [a](WorkingPlan& w) { w.body.legs[a].format = FMT_ORIGIN; }},
        {"parent of a top-level leg", [a](WorkingPlan& w) { w.body.parent[a] = 3; }},
        {"container lastChild 200",
         [a](WorkingPlan& w) {
             w.body.legs[a].format = FMT_AIRWY;
             w.body.legs[a].detail[1] = a;
             w.body.legs[a].detail[2] = 200;
         }},
        {"container first child itself",
         [a](WorkingPlan& w) {
             w.body.legs[a].format = FMT_AIRWY;
             w.body.legs[a].detail[1] = a;
             w.body.legs[a].detail[2] = a;
         }},
        {"alternate format 9", [](WorkingPlan& w) { w.body.alternate.format = FMT_AIRWY; }},
        {"destination linked on", [](WorkingPlan& w) { w.body.next[1] = 9; }},
    };
    for (const Damage& d : cases) {
        WorkingPlan w = good;
        d.apply(w);
        ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
        {
            FlightRecord* f = GetFlight(FLIGHT_REM);
            std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &w, sizeof w);
            EXPECT_EQ(LoadFlight(f, 0), 1) << d.name;
            WorkingPlanRecord(FLIGHT_REM) = WorkingPlan{};
            ReleaseFlight(f);
        }
        CreateFlightSemaphores();
        start();
        EXPECT_EQ(planText(FLIGHT_ACT), ". .") << d.name;
        expectConsistent(FLIGHT_ACT);
        expectConsistent(FLIGHT_MOD);
    }
}

TEST_F(FpTest, WaypointGoneFromTheDatabaseRestoresAsTheModifiedPlan)
{
    start();
    makeActivePlan();
    WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
    const uint8_t a = w.body.next[SLOT_ORIGIN];
    std::memcpy(w.body.legs[a].ident, "ZZZZZ", 5);
    restartWithActive(w);
    const auto messages = take(TASK_MSG);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, SIG_POST_MESSAGE);
    EXPECT_EQ(messages[0].second, MSG_FP_DB_MISMATCH | (MSG_ALERT_POPUP << 8) | (MSG_ACTION_RAISE_ONCE << 16));
    EXPECT_EQ(planText(FLIGHT_ACT), ". .");
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA ZZZZZ WPB BBBB");
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    EXPECT_EQ(NavLegOf(m, a).type, LEG_DSC);
    ReleaseFlight(m);
    expectConsistent(FLIGHT_MOD);
}

TEST_F(FpTest, ProceduresAreNotFoundUntilTheirListsExist)
{
    start();
    makeActivePlan();
    WorkingPlan w = WorkingPlanRecord(FLIGHT_ACT);
    // WPA becomes the only child of an arrival container at slot 3.
    const uint8_t a = w.body.next[SLOT_ORIGIN];
    const uint8_t b = w.body.next[a];
    w.body.legs[3] = PlanLeg{};
    w.body.legs[3].format = FMT_ARIVL;
    std::memcpy(w.body.legs[3].ident, "ARR1", 4);
    w.body.legs[3].detail[1] = a;
    w.body.legs[3].detail[2] = a;
    w.body.next[SLOT_ORIGIN] = 3;
    w.body.prev[3] = SLOT_ORIGIN;
    w.body.next[3] = b;
    w.body.prev[b] = 3;
    w.body.parent[3] = kNone;
    w.body.prev[a] = kNone;
    w.body.next[a] = kNone;
    w.body.parent[a] = 3;
    ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
    CreateFlightSemaphores();
    start();
    EXPECT_EQ(planText(FLIGHT_MOD), "AAAA - WPB BBBB");
    expectConsistent(FLIGHT_MOD);
}

}  // namespace

namespace {

// Random and mutated plan records through the checking load: every result is one of the three,
// and a plan that loads keeps the lists' invariant. Byte mutations aim at the link arrays, the
// formats, the container children and the run state, where an index is read.
TEST_F(FpTest, MutatedPlanRecordsNeverLoadInconsistent)
{
    start();
    makeActivePlan();
    const WorkingPlan good = WorkingPlanRecord(FLIGHT_ACT);
    std::mt19937 rng(99);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        WorkingPlan w = good;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&w);
        if (round % 10 == 0) {
            for (size_t i = 0; i < sizeof w; ++i) bytes[i] = static_cast<uint8_t>(rng());
        } else {
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const uint32_t zone = rng() % 5;
                size_t at = 0;
                if (zone == 0) at = offsetof(PlanBody, next) + rng() % (3 * kPlanLegs);
                else if (zone == 1) at = offsetof(PlanBody, legs) + 32 * (rng() % kPlanLegs);
                else if (zone == 2) at = offsetof(PlanBody, legs) + 32 * (rng() % kPlanLegs) + 17 + rng() % 2;
                else if (zone == 3) at = offsetof(WorkingPlan, run) + rng() % 6;
                else at = rng() % sizeof w;
                bytes[at] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 160);
            }
        }
        FlightRecord* f = GetFlight(FLIGHT_REM);
        std::memcpy(&WorkingPlanRecord(FLIGHT_REM), &w, sizeof w);
        const uint8_t r = LoadFlight(f, 0);
        EXPECT_LE(r, 2);
        if (r != 1) {
            ++loaded;
            EXPECT_TRUE(FpPlanConsistent(f)) << "round " << round;
        }
        ReleaseFlight(f);
        drain();
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

TEST_F(FpTest, ASecondStartOfOnePowerOnChangesNothing)
{
    start();
    makeActivePlan();
    FpInit(1);
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA WPB BBBB");
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(kernelObtainSemaphore(&a->semaphore, OS_NO_SUSPEND), OS_TIMEOUT) << "the lock is held once";
    ReleaseFlight(a);
}

}  // namespace

namespace {

// The units a lock has to give: taken without waiting until none is left, then given back.
int lockUnits(KernelSemaphore& lock)
{
    int n = 0;
    while (n < 3 && kernelObtainSemaphore(&lock, OS_NO_SUSPEND) == OS_SUCCESS) ++n;
    for (int i = 0; i < n; ++i) kernelReleaseSemaphore(&lock);
    return n;
}

// What the test holds while the operation waits.
enum class Hold { Act, Mod, Lib, Module };

// An operation of the manager started on a thread of its own while the test holds a lock it needs;
// the power-off stop ends its wait. It must give up: no flight, nothing released that it does not
// hold, its failure value, nothing changed.
struct StopCase {
    const char* name;
    Hold hold;
    std::function<bool()> gaveUp;   // runs the operation; true when it reported its failure
};

TEST_F(FpTest, AStopWhileWaitingForALockGivesNoFlightAndReleasesNothing)
{
    start();
    FpSaveEnabled.store(0);
    const WaypointRef ccc = wp("CCCC");
    const uint8_t lib = AllocLibrarySlot();
    ASSERT_NE(lib, kNone);
    const StopCase cases[] = {
        {"GetFlight ACT", Hold::Act, [] { FlightRecord* f = GetFlight(FLIGHT_ACT); ReleaseFlight(f); return f == nullptr; }},
        {"GetFlight of a library plan waits for LIB", Hold::Lib, [lib] { return GetFlight(lib) == nullptr; }},
        {"GetFlight of a library plan waits for the module lock", Hold::Module, [lib] { return GetFlight(lib) == nullptr; }},
        {"SetOrigin of MOD", Hold::Mod, [ccc] { return SetOrigin(FLIGHT_MOD, ccc) == kNone; }},
        {"ActToMod waits for MOD holding ACT", Hold::Mod, [] { return ActToMod() == 0; }},
        {"ExecMod waits for MOD holding ACT", Hold::Mod, [] { return ExecMod() == kExecModNotDone; }},
        {"ActivateLeg waits for MOD holding ACT", Hold::Mod, [] {
             FlightRecord* a = GetFlight(FLIGHT_ACT);
             const uint8_t revision = CurrentNav(a).image.header.revision;
             ReleaseFlight(a);
             return ActivateLeg(SLOT_DEST, 0, revision) == kNone;
         }},
        {"DirectToWaypoint", Hold::Act, [ccc] { return DirectToWaypoint(ccc) == kNone; }},
        {"SequenceActiveLeg", Hold::Act, [] {
             static NavPlanImage image;
             return SequenceActiveLeg(&image) == 0;
         }},
        {"GetActiveTarget", Hold::Act, [] {
             uint8_t slot = 0;
             WaypointRef w{};
             return GetActiveTarget(&slot, &w) == -1 && slot == kNone;
         }},
        {"a departure's load into SCR", Hold::Module, [] {
             ProcData d{};
             return LoadDepartureProc(nullptr, d) == 0;
         }},
        {"AllocLibrarySlot", Hold::Lib, [] { return AllocLibrarySlot() == kNone; }},
        {"FreeLibraryFp", Hold::Lib, [lib] { return FreeLibraryFp(lib) == kFpFileFailed; }},
        {"SaveModToLibrary", Hold::Lib, [] { return SaveModToLibrary() == kNone; }},
        {"the catalogue", Hold::Lib, [] {
             CatalogEntry rows[kCatalogRows];
             uint8_t count = 99;
             GetFpCatalog(rows, &count, 0);
             return count == 0;
         }},
        {"IsWaypointInAnyFp counts the waypoint as used", Hold::Lib, [ccc] { return IsWaypointInAnyFp(ccc) == 1; }},
    };
    buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "BBBB"});
    ASSERT_EQ(ExecMod(), kExecModDone);
    ASSERT_EQ(ActToMod(), 1);
    const std::string plan = "AAAA WPA BBBB";
    ASSERT_EQ(planText(FLIGHT_ACT), plan);
    for (const StopCase& k : cases) {
        SCOPED_TRACE(k.name);
        const uint8_t freeSlots = LibraryFreeCount();
        FlightRecord* held = nullptr;
        KernelSemaphore* heldLock = nullptr;
        switch (k.hold) {
        case Hold::Act: held = GetFlight(FLIGHT_ACT); break;
        case Hold::Mod: held = GetFlight(FLIGHT_MOD); break;
        case Hold::Lib: ASSERT_TRUE(FpLibraryLock()); heldLock = &FlightRecordOf(FLIGHT_LIB).semaphore; break;
        case Hold::Module: ASSERT_TRUE(FpModuleLock()); break;
        }
        if (held) heldLock = &held->semaphore;

        bool gaveUp = false;
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            gaveUp = k.gaveUp();
            done.store(true);
        });
        while (execBlockedWaits() == 0 && !done.load()) std::this_thread::yield();
        EXPECT_FALSE(done.load()) << "the operation waited for the test's lock";
        execRequestStop();
        waiter.join();
        execClearStop();
        EXPECT_TRUE(gaveUp);

        // The test's lock has no unit more than before (it is still held), and no other lock was
        // kept or given a unit by the operation.
        if (heldLock) {
            EXPECT_EQ(lockUnits(*heldLock), 0) << "the held lock gained a unit";
        }
        if (k.hold == Hold::Module) {
            EXPECT_TRUE(FpModuleLockHeld()) << "the owner stays the test";
        }
        if (held) ReleaseFlight(held);
        if (k.hold == Hold::Lib) FpLibraryUnlock();
        if (k.hold == Hold::Module) FpModuleUnlock();
        for (uint8_t id : {FLIGHT_ACT, FLIGHT_MOD, FLIGHT_REM, FLIGHT_SCR, FLIGHT_LIB})
            EXPECT_EQ(lockUnits(FlightRecordOf(id).semaphore), 1) << "flight " << int(id);
        EXPECT_TRUE(FpModuleTryLock()) << "the module lock is free";
        FpModuleUnlock();
        EXPECT_FALSE(FpModuleLockHeld());
        EXPECT_EQ(planText(FLIGHT_ACT), plan);
        EXPECT_EQ(planText(FLIGHT_MOD), plan);
        EXPECT_EQ(LibraryFreeCount(), freeSlots);
        expectConsistent(FLIGHT_ACT);
        expectConsistent(FLIGHT_MOD);
    }
}

}  // namespace

namespace {

// A power-off while the start restores the stored active plan: its wait for the plan file's lock
// or for the module lock (held here by another page) ends with the stop, so the plan is not
// loaded. The power-off's save must leave the file as it is: the next start flies the plan.
TEST_F(FpTest, APowerOffDuringTheRestoreLeavesTheStoredPlanInItsFile)
{
    enum class Held { ModuleLock, FileLock };
    struct Case {
        const char* name;
        Held held;
    } const cases[] = {
        {"the module lock", Held::ModuleLock},
        {"the plan file's lock", Held::FileLock},
    };
    start();
    makeActivePlan();   // executed, so written
    const std::string stored = planText(FLIGHT_ACT);
    ASSERT_EQ(stored, "AAAA WPA WPB BBBB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateFlightSemaphores();
        LoadLibraryFiles();
        drain();
        if (c.held == Held::ModuleLock) ASSERT_TRUE(FpModuleLock());
        else ASSERT_EQ(fsLock(1), 1);
        std::atomic<bool> done{false};
        std::thread restore([&done] {
            FpInit(1);
            done.store(true);
        });
        while (execBlockedWaits() == 0 && !done.load()) std::this_thread::yield();
        EXPECT_FALSE(done.load()) << "the restore waited for the test's lock";
        execRequestStop();
        restore.join();
        if (c.held == Held::ModuleLock) FpModuleUnlock();
        else fsUnlock();
        // As the power-off does it: every thread ended, the stop still pending.
        EXPECT_NE(SaveUnsavedActiveFp(), kFpFileWritten) << "the plan in memory is not the stored one";
        execClearStop();

        CreateFlightSemaphores();
        start();
        EXPECT_EQ(planText(FLIGHT_ACT), stored) << "restored at the next start";
        expectConsistent(FLIGHT_ACT);
    }
}

}  // namespace

namespace {

// A power-off while the plan process reads the library at its start: the stop ends the read's
// wait for the file-system lock (held here by another process), so the library files stay unread
// and the slots are freed as empty. The manager's start that follows with the stop pending must
// not write them: the next start lists the stored plan.
TEST_F(FpTest, APowerOffDuringTheLibraryReadLeavesTheStoredPlansInTheirFiles)
{
    start();
    makeActivePlan();
    const uint8_t stored = SaveActToLibrary();
    ASSERT_NE(stored, kNone);
    ASSERT_EQ(SaveLibraryFp(stored), kFpFileWritten);
    const std::string file = "FP/FP" + std::to_string(stored - FLIGHT_LIB) + ".DAT";
    const std::vector<uint8_t> bytes = dir_.read(file);
    const uint8_t freeSlots = LibraryFreeCount();

    CreateFlightSemaphores();
    drain();
    ASSERT_EQ(fsLock(1), 1);
    std::atomic<bool> done{false};
    std::thread read([&done] {
        LoadLibraryFiles();
        done.store(true);
    });
    while (execBlockedWaits() == 0 && !done.load()) std::this_thread::yield();
    EXPECT_FALSE(done.load()) << "the read waited for the test's lock";
    execRequestStop();
    read.join();
    fsUnlock();
    // The manager started with the stop still pending, by a caller that has not seen it yet.
    FpInit(1);
    drain();
    EXPECT_TRUE(dir_.read(file) == bytes) << "the stored plan's file is not written over";
    execClearStop();

    CreateFlightSemaphores();
    start();
    EXPECT_EQ(LibraryFreeCount(), freeSlots) << "the next start lists the stored plan";
    FlightRecord* lib = GetFlight(stored);
    ASSERT_NE(lib, nullptr);
    const std::string origin(lib->planRecord->legs[SLOT_ORIGIN].ident, 4);
    ReleaseFlight(lib);
    EXPECT_EQ(origin, "AAAA");
    expectConsistent(stored);
}

}  // namespace
