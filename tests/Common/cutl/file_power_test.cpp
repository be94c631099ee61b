// The whole unit on the virtual clock with record files it must not use as it would plain files:
// a FIFO in place of each kind of record file (copies, selectors, single files) starts the unit as
// damaged files do, never read or written; the newest copy of the user waypoints read-only to
// the unit is read at power-on, the save that would go over it fails, and the pilot is told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db_user.h"
#include "file.h"
#include "file_access.h"
#include "fp_lib.h"
#include "msg.h"
#include "msg_lists.h"
#include "power_fixture.h"

namespace {

// The unit's message 58 as the message process keeps it: active, and its first argument line.
struct NotSaved {
    bool active;
    std::string what;
};

NotSaved notSavedMessage()
{
    MessageRecords r{};
    if (!msgRecordsSnapshot(&r)) return {false, ""};
    const MessageSlot& s = r.slot[MSG_NOT_SAVED];
    return {msgSlotActive(s), s.lines[0]};
}

// Adds a user waypoint on the test's thread, as the user-waypoint page's store does.
int32_t addUserWaypoint(const char* ident)
{
    UserWaypointForm f{};
    if (DbUserNewForm(&f) != DBU_DONE) return -1;
    std::snprintf(f.ident, sizeof f.ident, "#%-5s", ident);
    std::snprintf(f.latText, sizeof f.latText, "%s", " 47@30.00N");
    std::snprintf(f.lonText, sizeof f.lonText, "%s", "122@18.00W");
    DbKey key = 0;
    return DbUserAdd(&f, &key, 0);
}

// Each kind of record file with a FIFO in its place, held by the test with bytes in it so that a
// unit that opened or read it would go on instead of hanging, and the test sees what it took.
TEST(RecordFilesAtPowerOn, AFifoInPlaceOfARecordFileIsADamagedFileNeverRead)
{
    PoweredUnit unit;
    unit.useSampleData();
    unit.data().makeDirectory("USER");
    unit.data().makeDirectory("FP");
    const char* names[] = {"USER/WAYPNT0.DAT", "USER/WAYPNT1.DAT", "USER/OM.DAT",  "USER/TESTLOG.DAT",
                           "USER/CHKLST0.DAT", "FP/FP3.DAT",       "FP/ACTIVE.DAT"};
    std::vector<std::unique_ptr<HeldFifo>> fifos;
    for (const char* name : names) {
        fifos.push_back(std::make_unique<HeldFifo>(unit.data().file(name), 256 * 1024));
        ASSERT_TRUE(fifos.back()->made()) << name;
    }
    unit.powerOn();
    ASSERT_TRUE(unit.runFor(5000));
    EXPECT_TRUE(FpStarted()) << "the plan process restored the plans";
    EXPECT_EQ(DbUserCount(), 0) << "no user waypoints: both copies damaged";
    for (size_t i = 0; i < fifos.size(); ++i)
        EXPECT_EQ(fifos[i]->unread(), static_cast<long>(fifos[i]->held())) << names[i] << ": nothing read or written";
    // The store found both copies damaged and could not write the empty store back.
    EXPECT_TRUE(notSavedMessage().active);
    unit.powerOff();
}

// The newest copy of the user waypoints made read-only (to a root test once it has given up
// CAP_DAC_OVERRIDE, before the unit's threads are made): power-on reads it, not the older copy. The
// next save goes to the other copy; the one after that would go over the read-only copy: it fails,
// the pilot is told ("User Waypoints" / "Not Saved"), and the next power-on has what was saved.
TEST(RecordFilesAtPowerOn, AReadOnlyNewestCopyIsReadAndAFailedSaveIsTold)
{
    PoweredUnit unit;
    unit.useSampleData();
    unit.powerOn();
    ASSERT_TRUE(unit.runFor(3000));
    ASSERT_EQ(addUserWaypoint("ALPHA"), DBU_DONE);   // the load's reinit wrote copy 1: this is copy 0
    ASSERT_EQ(addUserWaypoint("BRAVO"), DBU_DONE);   // copy 1, the newest
    unit.powerOff();
    const std::string newest = unit.data().file("USER/WAYPNT1.DAT");
    ASSERT_EQ(unit.data().read("USER/WAYPNT.DAT"), std::vector<uint8_t>{1});
    ASSERT_EQ(::chmod(newest.c_str(), 0444), 0);

    WithoutFileOverride asUser;
    if (writableByThisThread(newest)) GTEST_SKIP() << "a read-only file stays writable here";
    unit.powerOn();
    ASSERT_TRUE(unit.runFor(3000));
    EXPECT_EQ(DbUserCount(), 2) << "the newest copy";
    EXPECT_FALSE(notSavedMessage().active);
    EXPECT_EQ(addUserWaypoint("CHARL"), DBU_DONE);   // copy 0
    ASSERT_TRUE(unit.runFor(500));
    EXPECT_FALSE(notSavedMessage().active);
    EXPECT_EQ(addUserWaypoint("DELTA"), DBU_DONE);   // over copy 1: not saved
    ASSERT_TRUE(unit.runFor(500));
    const NotSaved told = notSavedMessage();
    EXPECT_TRUE(told.active);
    EXPECT_EQ(told.what, "User Waypoints");
    EXPECT_EQ(DbUserCount(), 4) << "kept until the power-off";
    unit.powerOff();

    unit.powerOn();
    ASSERT_TRUE(unit.runFor(3000));
    EXPECT_EQ(DbUserCount(), 3) << "what was saved";
    unit.powerOff();
}

}  // namespace
