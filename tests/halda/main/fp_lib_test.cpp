// The plan library: storing, copying and activating library plans, the duplicate test, the
// catalogue's order and titles, the active plan file and the plan revision.
#include "fp_fixture.h"

#include "fp_lib.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "file_access.h"
#include "fp_disp.h"
#include "hostwait.h"

namespace {

WaypointRef named(const char* ident, int16_t type = 2)
{
    WaypointRef w{};
    w.type = type;
    std::strncpy(w.ident, ident, 6);
    return w;
}

// A library slot holding origin, destination, an optional alternate and a comment (built in the
// record as the plan page's saves leave it).
uint8_t libraryPlan(const char* origin, const char* dest, const char* alternate, const char* comment)
{
    const uint8_t id = AllocLibrarySlot();
    EXPECT_NE(id, kNone);
    StoredPlan& s = LibraryPlan(static_cast<uint8_t>(id - FLIGHT_LIB));
    SetPlanLegFix(s.body.legs[SLOT_ORIGIN], FMT_ORIGIN, named(origin));
    SetPlanLegFix(s.body.legs[SLOT_DEST], FMT_DEST, named(dest));
    if (alternate) SetPlanLegFix(s.body.alternate, FMT_ALT, named(alternate));
    SetLibraryComment(id, comment);
    return id;
}

// AAAA WPA WPB BBBB in the active plan.
void makeActivePlan()
{
    FpTest::buildPlan(FLIGHT_MOD, {"AAAA", "WPA", "WPB", "BBBB"});
    ExecMod();
}

struct Row {
    uint8_t flight;
    int32_t kind;
    std::string title;
    std::string comment;
};

std::vector<Row> catalog(uint8_t find = 0, uint8_t* found = nullptr)
{
    CatalogEntry rows[kCatalogRows];
    uint8_t count = 0;
    const uint8_t r = GetFpCatalog(rows, &count, find);
    if (found) *found = r;
    std::vector<Row> out;
    for (uint8_t i = 0; i < count; ++i) out.push_back({rows[i].flight, rows[i].kind, rows[i].title, rows[i].comment});
    return out;
}

TEST_F(FpTest, CatalogueSortsLibraryPlansAndTitlesTheirRoutes)
{
    start();
    const uint8_t withAlt = libraryPlan("KAAA", "KBBB", "KCCC", "");
    const uint8_t commented = libraryPlan("KAAA", "KBBB", nullptr, "ZULU");
    const uint8_t later = libraryPlan("KZZZ", "KAAA", nullptr, "");
    const uint8_t plain = libraryPlan("KAAA  ", "KBBB", nullptr, "");
    const uint8_t padded = libraryPlan("KAB   ", "KB", nullptr, "");

    uint8_t found = 0;
    const std::vector<Row> rows = catalog(withAlt, &found);
    const std::vector<Row> expected = {
        {FLIGHT_ACT, CATALOG_ACTIVE, "Active", ""},
        // The modified plan is empty: the library starts at row 1. Without an alternate first, an
        // empty comment before a comment, trailing blanks dropped from the identifiers.
        {plain, CATALOG_LIBRARY, "KAAA|KBBB", ""},
        {commented, CATALOG_LIBRARY, "KAAA|KBBB", "ZULU"},
        {withAlt, CATALOG_LIBRARY, "KAAA|KBBB (KCCC)", ""},
        {padded, CATALOG_LIBRARY, "KAB|KB", ""},
        {later, CATALOG_LIBRARY, "KZZZ|KAAA", ""},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].flight, expected[i].flight) << "row " << i;
        EXPECT_EQ(rows[i].kind, expected[i].kind) << "row " << i;
        EXPECT_EQ(rows[i].title, expected[i].title) << "row " << i;
        EXPECT_EQ(rows[i].comment, expected[i].comment) << "row " << i;
    }
    EXPECT_EQ(found, 3);
    catalog(FLIGHT_MOD, &found);
    EXPECT_EQ(found, 0) << "a flight that is not listed";

    CatalogEntry active[kCatalogRows];
    uint8_t count = 0;
    GetFpCatalog(active, &count, 0);
    EXPECT_EQ(active[0].empty, 1);
    makeActivePlan();
    ActToMod();
    const std::vector<Row> withMod = catalog();
    ASSERT_GE(withMod.size(), 2u);
    EXPECT_EQ(withMod[1].title, "Modified");
    EXPECT_EQ(withMod[1].flight, FLIGHT_MOD);
    GetFpCatalog(active, &count, 0);
    EXPECT_EQ(active[0].empty, 0);

    // A caller's smaller array is never written past.
    CatalogEntry few[3];
    GetFpCatalog(few, &count, 0, 3);
    EXPECT_EQ(count, 3);
}

TEST_F(FpTest, DuplicateLibraryPlans)
{
    start();
    const uint8_t a = libraryPlan("KAAA", "KBBB", nullptr, "");
    const uint8_t b = libraryPlan("KAAA", "KBBB", nullptr, "NIGHT");
    const uint8_t c = libraryPlan("KAAA", "KCCC", nullptr, "");
    const uint8_t d = libraryPlan("KAAA", "KBBB", nullptr, "DAY");
    struct Case {
        const char* name;
        uint8_t flight;
        int32_t duplicate;
    } cases[] = {
        {"empty comment matches any comment", a, 1},
        {"a comment that no other plan has", b, 0},
        {"other destination", c, 0},
        {"not a library flight", FLIGHT_MOD, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(IsDuplicateLibraryFp(k.flight), k.duplicate) << k.name;
    // d's comment differs from b's; with the same comment they are duplicates.
    FreeLibraryFp(a);
    EXPECT_EQ(IsDuplicateLibraryFp(d), 0);
    SetLibraryComment(d, "NIGHT");
    EXPECT_EQ(IsDuplicateLibraryFp(d), 1);
}

TEST_F(FpTest, ActivePlanIntoTheLibraryAndBack)
{
    start();
    makeActivePlan();
    drain();
    const uint8_t saved = SaveActToLibrary();
    ASSERT_NE(saved, kNone);
    char title[42];
    LibraryRouteTitle(static_cast<uint8_t>(saved - FLIGHT_LIB), title, sizeof title);
    EXPECT_STREQ(title, "AAAA|BBBB");
    const uint8_t copy = CopyLibraryFp(saved);
    ASSERT_NE(copy, kNone);
    EXPECT_NE(copy, saved);
    EXPECT_EQ(planText(copy), "AAAA WPA WPB BBBB");
    EXPECT_EQ(IsDuplicateLibraryFp(copy), 1);

    ClearActiveFp();
    ActToMod();
    drain();
    EXPECT_EQ(planText(FLIGHT_ACT), ". .");
    EXPECT_EQ(ActivateLibraryFp(copy), 0);
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA WPB BBBB");
    expectConsistent(FLIGHT_ACT);
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    EXPECT_EQ(a->runState->activeLeg, kNone);
    EXPECT_EQ(CurrentNav(a).image.header.legCount, 4);
    ReleaseFlight(a);
    const auto toNav = take(TASK_NAVEXE);
    ASSERT_FALSE(toNav.empty());
    EXPECT_EQ(toNav.back().first, SIG_ACTIVE_PLAN_CHANGED);
    const auto toPlan = take(TASK_PLAN);
    ASSERT_FALSE(toPlan.empty());
    EXPECT_EQ(toPlan.back(), std::make_pair(int32_t(SIG_FP_CHANGED), int32_t(1)));
    EXPECT_EQ(ActivateLibraryFp(FLIGHT_MOD), kNone);

    // A full library refuses every store and changes nothing.
    while (LibraryFreeCount() > 0) AllocLibrarySlot();
    EXPECT_EQ(SaveActToLibrary(), kNone);
    EXPECT_EQ(SaveModToLibrary(), kNone);
    EXPECT_EQ(CopyLibraryFp(copy), kNone);
    EXPECT_EQ(planText(copy), "AAAA WPA WPB BBBB");
}

TEST_F(FpTest, SaveActiveFpWritesOnlyWhileSavingIsOn)
{
    start(0);
    makeActivePlan();
    for (const char* name : {"FP/ACTIVE0.DAT", "FP/ACTIVE1.DAT", "FP/ACTIVE.DAT"}) std::filesystem::remove(dir_.file(name));
    SaveActiveFp();
    SaveLibraryFp(SaveActToLibrary());
    EXPECT_FALSE(dir_.exists("FP/ACTIVE0.DAT"));
    EXPECT_FALSE(dir_.exists("FP/ACTIVE1.DAT"));
    EXPECT_FALSE(dir_.exists("FP/ACTIVE.DAT"));

    FpSaveEnabled.store(1);
    SaveActiveFp();
    EXPECT_TRUE(dir_.exists("FP/ACTIVE0.DAT") || dir_.exists("FP/ACTIVE1.DAT"));
    WorkingPlan back{};
    ASSERT_EQ(FileRecordRead(FILE_ACTIVE, 0, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &WorkingPlanRecord(FLIGHT_ACT), sizeof(StoredPlan)), 0);
}

// A change of the active plan is announced to the plan page, which writes the file a while later
// (a minute after a direct-to); the power-off writes a change whose save has not come yet, once,
// and nothing when the page's save came first, when saving is off or when the plan is unchanged.
TEST_F(FpTest, PowerOffWritesAnActivePlanChangeTheTimerHasNotSavedYet)
{
    start();
    makeActivePlan();
    ASSERT_EQ(SaveActiveFpUnderLock(), kFpFileWritten);   // the page's save of the activation
    auto stored = [] {
        WorkingPlan back{};
        EXPECT_EQ(FileRecordRead(FILE_ACTIVE, 0, &back), 0);
        return back;
    };
    auto storedDirect = [&] {
        const PlanLeg d = stored().body.legs[SLOT_DIRECT];
        std::string ident(d.ident, strnlen(d.ident, sizeof d.ident));
        return ident.substr(0, ident.find(' '));
    };
    EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileOff) << "saved already";

    drain();
    ASSERT_EQ(DirectToWaypoint(wp("WPS")), SLOT_DIRECT);
    EXPECT_EQ(take(TASK_PLAN), (std::vector<std::pair<int32_t, int32_t>>{{SIG_FP_CHANGED, 60}}));
    EXPECT_EQ(storedDirect(), "") << "the file keeps the plan of before until a save";
    EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileWritten);
    EXPECT_EQ(storedDirect(), "WPS");
    EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileOff) << "written once";

    // The page's timer came first: nothing left for the power-off.
    ASSERT_EQ(DirectToWaypoint(wp("WPH")), SLOT_DIRECT);
    ASSERT_EQ(SaveActiveFpUnderLock(), kFpFileWritten);
    EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileOff);
    EXPECT_EQ(storedDirect(), "WPH");

    // Without the plan files (no database) nothing is written at power-off either.
    FpSaveEnabled.store(0);
    ASSERT_EQ(DirectToWaypoint(wp("WPA")), SLOT_DIRECT);
    EXPECT_EQ(SaveUnsavedActiveFp(), kFpFileOff);
    EXPECT_EQ(storedDirect(), "WPH");
}

// A plan file that cannot be written (the plan folder is a file) says so to its caller, and the
// plan in memory is changed all the same; with saving off nothing is written, which is no failure.
TEST_F(FpTest, AFailedPlanFileWriteIsReported)
{
    start();
    makeActivePlan();
    const uint8_t stored = SaveActToLibrary();
    ASSERT_NE(stored, kNone);
    auto saveActive = [] {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const int32_t r = SaveActiveFp();
        ReleaseFlight(a);
        return r;
    };
    EXPECT_EQ(saveActive(), kFpFileWritten);
    EXPECT_EQ(SaveLibraryFp(stored), kFpFileWritten);

    std::filesystem::remove_all(dir_.file("FP"));
    dir_.write("FP", {0});
    EXPECT_EQ(saveActive(), kFpFileFailed);
    EXPECT_EQ(SaveLibraryFp(stored), kFpFileFailed);
    EXPECT_EQ(SaveLibraryFp(FLIGHT_MOD), kFpFileFailed) << "not a library plan";
    ASSERT_EQ(ActToMod(), 1);
    EXPECT_EQ(ExecMod(), kExecModNotSaved);
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA WPA WPB BBBB");
    EXPECT_EQ(FreeLibraryFp(stored), kFpFileFailed);
    EXPECT_EQ(LibraryFreeCount(), kLibrarySlots) << "the slot is freed all the same";

    FpSaveEnabled.store(0);
    EXPECT_EQ(saveActive(), kFpFileOff);
    EXPECT_EQ(SaveLibraryFp(stored), kFpFileOff);
    ASSERT_EQ(ActToMod(), 1);
    EXPECT_EQ(ExecMod(), kExecModDone);
}

// A power-on keeps the library slots whose files read and check as plans and leaves those files,
// and the files already holding the empty slot, as they are. A file that reads with a good CRC
// but holds nothing to keep (an empty plan with a comment, a plan whose links do not hold) frees
// its slot and is written over with the emptied slot (every leg free, no links, no comment).
TEST_F(FpTest, APowerOnRewritesAGoodPlanFileItDoesNotKeep)
{
    start();
    makeActivePlan();
    const uint8_t kept = SaveActToLibrary();
    ASSERT_NE(kept, kNone);
    ASSERT_EQ(SaveLibraryFp(kept), kFpFileWritten);
    uint8_t freeSlots[kLibrarySlots];
    ASSERT_GE(LibraryFreeSlots(freeSlots), 3);
    StoredPlan empty{};
    ASSERT_EQ(FileRecordRead(FILE_FP, freeSlots[0], &empty), 0) << "the start wrote the empty slot";
    StoredPlan commented = empty;
    std::strcpy(commented.comment, "NOTE");
    StoredPlan unflyable = LibraryPlan(static_cast<uint8_t>(kept - FLIGHT_LIB));
    unflyable.body.next[SLOT_ORIGIN] = SLOT_ORIGIN;   // a loop
    const struct {
        const char* what;
        uint8_t slot;
        const StoredPlan* stored;
    } dropped[] = {{"an empty plan with a comment", freeSlots[0], &commented},
                   {"a plan whose links do not hold", freeSlots[1], &unflyable}};
    for (const auto& d : dropped) ASSERT_EQ(FileRecordWrite(FILE_FP, d.slot, d.stored), 0) << d.what;

    auto fileOf = [](int32_t slot) { return "FP/FP" + std::to_string(slot) + ".DAT"; };
    auto modified = [this](const std::string& file) {
        struct stat st {};
        return ::stat(dir_.file(file).c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
    };
    const std::vector<std::string> untouched = {fileOf(kept - FLIGHT_LIB), fileOf(freeSlots[2])};
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& f : untouched) {
        before.push_back(dir_.read(f));
        ASSERT_TRUE(setModifiedTime(dir_.file(f), 1000000000)) << f;
    }

    CreateFlightSemaphores();
    start();
    EXPECT_EQ(LibraryFreeCount(), kLibrarySlots - 1) << "only the plan is kept";
    for (const auto& d : dropped) {
        StoredPlan now{};
        ASSERT_EQ(FileRecordRead(FILE_FP, d.slot, &now), 0) << d.what;
        bool legsFree = true;
        for (const PlanLeg& leg : now.body.legs) legsFree = legsFree && leg.format == FMT_EMPTY;
        EXPECT_TRUE(legsFree) << d.what;
        EXPECT_EQ(std::memcmp(now.body.next, empty.body.next, sizeof now.body.next), 0) << d.what;
        EXPECT_EQ(std::memcmp(now.body.prev, empty.body.prev, sizeof now.body.prev), 0) << d.what;
        EXPECT_EQ(std::memcmp(now.body.parent, empty.body.parent, sizeof now.body.parent), 0) << d.what;
        EXPECT_EQ(now.comment[0], 0) << d.what << ": no comment";
    }
    for (size_t i = 0; i < untouched.size(); ++i) {
        EXPECT_EQ(dir_.read(untouched[i]), before[i]) << untouched[i];
        EXPECT_EQ(modified(untouched[i]), 1000000000) << untouched[i] << ": not written";
    }
}

// While one thread edits a library plan (GetFlight of it holds LIB), each library operation of a
// second thread waits for the edit to end before it touches the library, then runs to its end.
TEST_F(FpTest, LibraryOperationsWaitForALibraryPlanBeingEdited)
{
    start();
    FpSaveEnabled.store(0);
    const uint8_t edited = AllocLibrarySlot();
    const uint8_t other = AllocLibrarySlot();
    ASSERT_NE(other, kNone);
    ASSERT_EQ(SetOrigin(other, wp("AAAA")), 0);
    ASSERT_EQ(SetDestination(other, wp("BBBB")), 1);
    const WaypointRef elsewhere = wp("WPH");
    struct Case {
        const char* name;
        std::function<void()> op;
    };
    const Case cases[] = {
        {"AllocLibrarySlot", [] { FreeLibraryFp(AllocLibrarySlot()); }},
        {"FreeLibraryFp of a free slot", [] { FreeLibraryFp(FLIGHT_LIB + 10); }},
        {"SetLibraryComment", [other] { SetLibraryComment(other, "OTHER"); }},
        {"SaveLibraryFp", [other] { SaveLibraryFp(other); }},
        {"LibraryFreeCount", [] { LibraryFreeCount(); }},
        {"LibraryFreeSlots", [] {
             uint8_t slots[kLibrarySlots];
             LibraryFreeSlots(slots);
         }},
        {"SaveModToLibrary", [] { FreeLibraryFp(SaveModToLibrary()); }},
        {"CopyLibraryFp", [other] { FreeLibraryFp(CopyLibraryFp(other)); }},
        {"CopyPlanToLibrary", [] {
             static PlanBody empty;
             FreeLibraryFp(CopyPlanToLibrary(empty));
         }},
        {"ActivateLibraryFp", [other] { ActivateLibraryFp(other); }},
        {"IsDuplicateLibraryFp", [other] { IsDuplicateLibraryFp(other); }},
        {"CompareLibraryFps", [other] { CompareLibraryFps(other - FLIGHT_LIB, 0); }},
        {"LibraryRouteTitle", [other] {
             char title[42];
             LibraryRouteTitle(other - FLIGHT_LIB, title, sizeof title);
         }},
        {"IsNearLibraryOrigin", [other] { IsNearLibraryOrigin(other - FLIGHT_LIB); }},
        {"the catalogue", [] {
             CatalogEntry rows[kCatalogRows];
             uint8_t count = 0;
             GetFpCatalog(rows, &count, 0);
         }},
        {"IsWaypointInAnyFp", [elsewhere] { IsWaypointInAnyFp(elsewhere); }},
        {"GetFlight of another library plan", [other] { ReleaseFlight(GetFlight(other)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FlightRecord* lib = GetFlight(edited);
        ASSERT_NE(lib, nullptr);
        std::atomic<bool> done{false};
        std::thread second([&] {
            k.op();
            done.store(true);
        });
        while (execBlockedWaits() == 0 && !done.load()) std::this_thread::yield();
        EXPECT_FALSE(done.load()) << "it went ahead during the edit";
        ReleaseFlight(lib);
        second.join();
        EXPECT_TRUE(done.load());
    }
    EXPECT_STREQ(LibraryPlan(other - FLIGHT_LIB).comment, "OTHER");
    EXPECT_EQ(planText(FLIGHT_ACT), "AAAA - BBBB");
    EXPECT_EQ(LibraryFreeCount(), kLibrarySlots - 2);
}

// Two threads edit the library at once (a new slot, its origin through the library plan's flight,
// a comment, a read-back, the slot freed) while a third lists it, with the lock-order check on.
// Every slot belongs to one thread at a time, each reads back what it wrote, every listing of the
// free stack holds distinct slots, and the stack ends whole. The rounds are counted, nothing
// sleeps.
TEST_F(FpTest, TwoThreadsEditTheLibraryAtOnce)
{
    start();
    FpSaveEnabled.store(0);   // the edits only, no files
    constexpr int kRounds = 150;
    const WaypointRef origins[2] = {wp("AAAA"), wp("CCCC")};
    const char* comments[2] = {"FIRST", "SECOND"};
    std::atomic<int> owner[kLibrarySlots] = {};
    std::atomic<int> faults{0};
    auto fault = [&faults](bool bad) {
        if (bad) ++faults;
    };

    auto editor = [&](int self) {
        const WaypointRef& origin = origins[self - 1];
        for (int i = 0; i < kRounds; ++i) {
            const uint8_t id = AllocLibrarySlot();
            if (id == kNone) {   // two threads hold two slots at most
                fault(true);
                continue;
            }
            const uint8_t slot = static_cast<uint8_t>(id - FLIGHT_LIB);
            fault(owner[slot].exchange(self) != 0);
            fault(SetOrigin(id, origin) != 0);
            SetLibraryComment(id, comments[self - 1]);
            FlightRecord* f = GetFlight(id);
            fault(f == nullptr);
            if (f) {
                fault(std::strncmp(f->planRecord->legs[SLOT_ORIGIN].ident, origin.ident, 6) != 0);
                fault(std::strcmp(LibraryPlan(slot).comment, comments[self - 1]) != 0);
                ReleaseFlight(f);
            }
            fault(owner[slot].exchange(0) != self);
            FreeLibraryFp(id);
        }
    };
    auto lister = [&] {
        for (int i = 0; i < kRounds; ++i) {
            uint8_t slots[kLibrarySlots];
            const uint8_t n = LibraryFreeSlots(slots);
            fault(n < kLibrarySlots - 2 || std::set<uint8_t>(slots, slots + n).size() != n);
            CatalogEntry rows[kCatalogRows];
            uint8_t count = 0;
            GetFpCatalog(rows, &count, 0);
            std::set<uint8_t> listed;
            for (uint8_t r = 0; r < count; ++r) fault(!listed.insert(rows[r].flight).second);
            fault(count > 3);   // Active and at most one plan of each editor
            IsWaypointInAnyFp(origins[0]);
        }
    };
    std::thread one(editor, 1);
    std::thread two(editor, 2);
    std::thread three(lister);
    one.join();
    two.join();
    three.join();

    EXPECT_EQ(faults.load(), 0);
    uint8_t slots[kLibrarySlots];
    const uint8_t n = LibraryFreeSlots(slots);
    EXPECT_EQ(n, kLibrarySlots);
    EXPECT_EQ(std::set<uint8_t>(slots, slots + n).size(), size_t(kLibrarySlots)) << "each slot once";
}

TEST(FpLibText, CopyTrimmedDropsPaddingAndStopsAtN)
{
    struct Case {
        const char* text;
        uint8_t n;
        const char* expected;
    } cases[] = {
        {"KAAA  ", 6, "KAAA"},
        {"KAAA\0\0", 6, "KAAA"},
        {"ABCDEFGH", 6, "ABCDEF"},
        {"      ", 6, ""},
        {"A B   ", 6, "A B"},
    };
    for (const Case& k : cases) {
        char out[16];
        std::memset(out, 'x', sizeof out);
        CopyTrimmed(out, k.text, k.n);
        EXPECT_STREQ(out, k.expected) << k.text;
        EXPECT_EQ(out[k.n], '\0') << k.text;
        EXPECT_EQ(out[k.n + 1], 'x') << "nothing written past n + 1 bytes: " << k.text;
    }
}

TEST(FpLibRevision, AdvancePassesOverTheSeedValues)
{
    struct Case {
        uint8_t from;
        uint8_t to;
    } cases[] = {{1, 2}, {24, 26}, {25, 26}, {133, 135}, {134, 135}, {254, 1}, {255, 1}, {0, 1}};
    for (const Case& k : cases) {
        NavRevisionCounter.store(k.from);
        EXPECT_EQ(AdvanceNavRevision(), k.to) << int(k.from);
        EXPECT_EQ(NavRevisionCounter.load(), k.to) << int(k.from);
    }
    // A full turn of the counter never lands on a seed.
    NavRevisionCounter.store(1);
    for (int i = 0; i < 600; ++i) {
        const uint8_t r = AdvanceNavRevision();
        ASSERT_NE(r, 0);
        ASSERT_NE(r, 25);
        ASSERT_NE(r, 134);
        ASSERT_NE(r, 255);
    }
}

}  // namespace
