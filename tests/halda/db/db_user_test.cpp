// The user-waypoint store: first start, forms and packing, add, modify and delete with their
// result codes, the record file (saved after each change, damaged files repaired) and the user
// region of the identifier search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "db.h"
#include "db_search.h"
#include "db_user.h"
#include "exec_fixture.h"
#include "file.h"
#include "geo.h"
#include "le_bytes.h"
#include "navdb_image.h"
#include "temp_dir.h"

namespace {

// Runs the user-waypoint store against an empty drive and a small database image, so each test
// begins with no waypoints. Tests fill a UserWaypointForm, pass it to add or modify, and follow
// the returned DbKey into the record, the identifier search, the key index and the saved file. The
// store and the search tables are global state that SetUp builds anew; the file system must be up
// before the image is installed, because the install loads the waypoint file. A further DbUserLoad
// inside a test plays the part of the next start.
class UserStore : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_FALSE(navdbSmallImage().empty());
        navdbInstall(navdbSmallImage());   // runs DbUserLoad on the empty drive
    }

    // A new waypoint form with the given identifier (5 characters at most) and position texts.
    UserWaypointForm form(const char* ident, const char* lat = " 47@30.00N", const char* lon = "122@18.00W")
    {
        // DbUserNewForm supplies frequency, elevation, runway and reference, so a test overwrites
        // just the fields it cares about.
        UserWaypointForm f{};
        EXPECT_EQ(DbUserNewForm(&f), DBU_DONE);
        // The identifier is left-aligned and padded to five characters after the '#': "ECHO"
        // becomes "#ECHO ". Lookups and comparisons in these tests rely on that padding.
        std::snprintf(f.ident, sizeof f.ident, "#%-5s", ident);
        std::snprintf(f.latText, sizeof f.latText, "%s", lat);
        std::snprintf(f.lonText, sizeof f.lonText, "%s", lon);
        return f;
    }
    // Adds with replace 0, so an identifier already in the store fails the expectation. EXPECT is
    // used because a gtest ASSERT cannot stand in a function that returns a value.
    DbKey add(const char* ident, const char* lat = " 47@30.00N", const char* lon = "122@18.00W")
    {
        UserWaypointForm f = form(ident, lat, lon);
        DbKey key = 0;
        EXPECT_EQ(DbUserAdd(&f, &key, 0), DBU_DONE) << ident;
        return key;
    }
    std::string identOf(DbKey key)
    {
        // Room for '#', five identifier characters and the terminating zero.
        char id[7];
        DbRecordIdentOnly(&key, id);
        return id;
    }
    // The file's record as the drive holds it.
    std::vector<uint8_t> fileRecord()
    {
        std::vector<uint8_t> r(kDbUserFileSize);
        EXPECT_EQ(FileRecordRead(FILE_WAYPNT, 0, r.data()), 0u);
        return r;
    }
    void writeFileRecord(const std::vector<uint8_t>& r) { ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, r.data()), 0); }

    // Constructed with the fixture, so it exists before SetUp calls FileSystemInit. The damage
    // test also uses it to alter the raw files.
    TempDataDir dir_;
};

TEST_F(UserStore, FirstStartMakesFiveHundredFreeSlotsAndSavesThem)
{
    EXPECT_EQ(g_dbUserLoaded, 1);
    EXPECT_EQ(DbUserCount(), 0);
    EXPECT_EQ(DbUserFreeSlots(), 500u);
    EXPECT_EQ(DbUserIsEmpty(), 1);
    EXPECT_EQ(g_dbSearch.regionsInUse, g_dbSearch.regionCount - 1) << "an empty user region is not searched";
    const std::vector<uint8_t> r = fileRecord();
    // Samples the first slot, a low one and the last of the 500.
    for (uint32_t n : {0u, 3u, 499u}) {
        UserWaypoint w;
        std::memcpy(&w, &r[n * kDbUserRecordSize], sizeof w);
        char ident[6] = {};
        // A free slot carries its own number as identifier: slot 3 holds "{0003".
        std::snprintf(ident, sizeof ident, "{%04u", n);
        EXPECT_EQ(std::string(w.ident, 5), ident);
        // typeLength packs two values: the type in the top five bits and the length, here 17, in
        // the low eleven.
        EXPECT_EQ(w.typeLength >> 11, DBR_USER_FREE);
        EXPECT_EQ(w.typeLength & 0x7FF, 17);
        EXPECT_EQ(w.frequencyWord & 0xFFF, 200) << "118.000 MHz";
        EXPECT_EQ(std::string(w.reference, 6), "      ");
    }
    UserWaypointForm f{};
    ASSERT_EQ(DbUserNewForm(&f), DBU_DONE);
    // The form for a new waypoint proposes a name built from the free slot, "#U0000" for slot 0,
    // and not the "{0000" stored there.
    EXPECT_STREQ(f.ident, "#U0000");
    EXPECT_STREQ(f.frequency, "118.000");
    EXPECT_STREQ(f.runway, "0");
    EXPECT_STREQ(f.elevation, "-1000");
}

TEST_F(UserStore, PacksTheFormFieldsAndUnpacksThemBack)
{
    // Expected words follow from the texts. Frequency counts 5 kHz steps with 118.000 at 200:
    // 122.800 is 960 steps higher, so 1160. Elevation is offset by 1000, shifted left once, with
    // bit 0 set: 433 gives 1433 * 2 + 1 = 2867. Runway length is shifted left by two, which leaves
    // the low two bits to something else.
    struct Case {
        const char* name;
        const char* frequency;
        const char* elevation;
        const char* runway;
        uint16_t code, elevationWord, runwayWord;
        const char* frequencyBack;
    } cases[] = {
        {"lowest frequency", "118.000", "-1000", "0", 200, 1, 0, "118.000"},
        {"highest in use", "136.975", "0", "3500", 3995, 2001, 3500 << 2, "136.975"},
        {"field elevation", "122.800", "433", "11900", 1160, (1433 << 1) | 1, 11900 << 2, "122.800"},
    };
    for (const Case& c : cases) {
        UserWaypointForm f = form("PACK");
        std::snprintf(f.frequency, sizeof f.frequency, "%s", c.frequency);
        std::snprintf(f.elevation, sizeof f.elevation, "%s", c.elevation);
        std::snprintf(f.runway, sizeof f.runway, "%s", c.runway);
        std::memcpy(f.reference, "REF1  ", 7);
        UserWaypoint r{};
        // Presetting the top four frequency bits and the low two runway bits shows that DbUserPack
        // merges its values into the words instead of overwriting them.
        r.frequencyWord = 0xA000;   // bits that no write changes
        r.runwayWord = 0x0002;
        DbUserPack(&f, &r);
        EXPECT_EQ(r.frequencyWord & 0x0FFF, c.code) << c.name;
        EXPECT_EQ(r.frequencyWord & 0xF000, 0xA000) << c.name;
        EXPECT_EQ(r.elevationWord, c.elevationWord) << c.name;
        EXPECT_EQ(r.runwayWord & 0xFFFC, c.runwayWord) << c.name;
        EXPECT_EQ(r.runwayWord & 3, 2) << c.name;
        EXPECT_EQ(r.regionMask, 0xFFFF);
        EXPECT_EQ(std::string(r.ident, 5), "PACK ");

        DbKey key = 0;
        // Replace is 1 because from the second case on the store already holds "PACK" from the
        // case before.
        ASSERT_EQ(DbUserAdd(&f, &key, 1), DBU_DONE) << c.name;
        UserWaypointForm back{};
        UserUnpk(&key, &back, 0);
        EXPECT_STREQ(back.ident, "#PACK ") << c.name;
        EXPECT_STREQ(back.frequency, c.frequencyBack) << c.name;
        // Compared as a number, so padding or leading zeros in the unpacked text do not matter.
        EXPECT_EQ(std::to_string(std::atoi(back.elevation)), c.elevation) << c.name;
        EXPECT_STREQ(back.runway, c.runway) << c.name;
        EXPECT_STREQ(back.latText, " 47@30.00N");
        EXPECT_STREQ(back.lonText, "122@18.00W");
        EXPECT_STREQ(back.reference, "REF1  ");
    }
}

TEST_F(UserStore, DeletedSlotIsTakenByTheNextNewWaypoint)
{
    std::vector<DbKey> keys;
    for (int i = 0; i < 10; ++i) {
        UserWaypointForm f{};
        ASSERT_EQ(DbUserNewForm(&f), DBU_DONE);
        // Appending a single digit is enough for the ten names U0000 to U0009.
        EXPECT_EQ(std::string(f.ident), "#U000" + std::to_string(i));
        DbKey key = 0;
        ASSERT_EQ(DbUserAdd(&f, &key, 0), DBU_DONE);
        // Slots fill from the lowest free one, so the loop counter is also the slot number.
        EXPECT_EQ(DbUserSlotOf(key), i);
        keys.push_back(key);
    }
    EXPECT_EQ(g_dbSearch.regionsInUse, g_dbSearch.regionCount) << "the user region is searched once it holds a waypoint";
    ASSERT_EQ(DbUserDelete(&keys[3]), DBU_DONE);
    EXPECT_EQ(DbUserCount(), 9);
    UserWaypointForm f{};
    ASSERT_EQ(DbUserNewForm(&f), DBU_DONE);
    // Nine waypoints remain, yet the proposed name is U0003 and not U0009: it comes from the
    // lowest free slot, not from the count.
    EXPECT_STREQ(f.ident, "#U0003");
    DbKey key = 0;
    ASSERT_EQ(DbUserAdd(&f, &key, 0), DBU_DONE);
    // A key stands for a slot, so a waypoint put into the freed slot gets the deleted one's key.
    EXPECT_EQ(key, keys[3]);
}

TEST_F(UserStore, AddingAnExistingIdentifierReturnsTheHolderOrReplacesIt)
{
    const DbKey first = add("ALPHA");
    add("BRAVO");
    // The position differs from the first ALPHA, so the check after the replacement can tell which
    // of the two is stored.
    UserWaypointForm f = form("ALPHA", " 45@00.00N", "120@00.00W");
    DbKey key = 0;
    EXPECT_EQ(DbUserAdd(&f, &key, 0), DBU_EXISTS);
    // On DBU_EXISTS the key is set to the waypoint that already holds the identifier.
    EXPECT_EQ(key, first);
    EXPECT_EQ(DbUserCount(), 2);

    ASSERT_EQ(DbUserAdd(&f, &key, 1), DBU_DONE);
    EXPECT_EQ(DbUserCount(), 2) << "the old waypoint went, the new one came";
    Semicircle lat = 0, lon = 0;
    DbRecordPosition(&key, &lat, &lon);
    EXPECT_NEAR(lat * kDegreesPerSemicircle, 45.0, 1e-4);
    UserWaypointForm old{};
    UserUnpk(&first, &old, 0);
    // The replacement may land in the old slot or in another one. Just in the second case is the
    // old slot free, and it then unpacks as underscores.
    if (key != first) {
        EXPECT_STREQ(old.ident, "#_____") << "the replaced slot is free";
    }
}

TEST_F(UserStore, ModifyKeepsTheKeyAndRefusesAnotherHoldersIdentifier)
{
    const DbKey alpha = add("ALPHA");
    const DbKey bravo = add("BRAVO");
    const DbKey charlie = add("CHRLY");
    ASSERT_EQ(DbUserDelete(&alpha), DBU_DONE);   // charlie now sits in a slot above the count

    // The cases build on each other and must keep their order. The second renames charlie to
    // DELTA, the third collides with that name, and the last takes it over, which deletes charlie
    // and drops the count from 2 to 1. The bad keys are a freed slot, an address that is not the
    // start of a slot, and a key of the database image, which is refused even with replace set.
    struct Case {
        const char* name;
        DbKey key;
        const char* ident;
        int32_t replace;
        int32_t result;
        int count;
    } cases[] = {
        {"same identifier, new reference", bravo, "BRAVO", 0, DBU_DONE, 2},
        {"slot above the count", charlie, "DELTA", 0, DBU_DONE, 2},
        {"identifier of another", bravo, "DELTA", 0, DBU_EXISTS, 2},
        {"free slot", alpha, "ECHO", 0, DBU_BAD_KEY, 2},
        {"key inside a slot", bravo + 1, "ECHO", 0, DBU_BAD_KEY, 2},
        {"image key", 9, "ECHO", 1, DBU_BAD_KEY, 2},
        {"replacing another's identifier deletes that one only", bravo, "DELTA", 1, DBU_DONE, 1},
    };
    for (const Case& c : cases) {
        UserWaypointForm f = form(c.ident);
        std::memcpy(f.reference, "NEWREF", 7);
        DbKey key = c.key;
        EXPECT_EQ(DbUserModify(&f, &key, c.replace), c.result) << c.name;
        EXPECT_EQ(key, c.key) << c.name << ": the key stays";
        EXPECT_EQ(DbUserCount(), c.count) << c.name;
    }
    EXPECT_EQ(identOf(bravo), "#DELTA");
    uint8_t region = 0;
    DbKey slot = 0;
    ASSERT_EQ(DbFindIdent(DBR_USER, "#DELTA", 6, 0, &region, &slot), 1);
    DbKey record = 0;
    // The search yields the place of an index entry, not of the record. The four bytes there are
    // the record's key.
    DbReadAt(&record, slot, 4);
    EXPECT_EQ(record, bravo);
}

// The key index after every kind of change holds each of the 500 slots once, in the order
// DbUserIndexCompare gives (waypoints in use first, digits after letters, free slots after them).
TEST_F(UserStore, IndexStaysInCompareOrderThroughEveryChange)
{
    auto expectOrdered = [](const char* step) {
        const DbKey index = DbUserIndexKey();
        // The index is 500 little-endian keys of four bytes each.
        std::vector<uint8_t> entries(4 * kDbUserSlots);
        ASSERT_TRUE(DbReadAt(entries.data(), index, static_cast<uint32_t>(entries.size()))) << step;
        std::vector<int32_t> seen(kDbUserSlots, 0);
        for (uint32_t i = 0; i < kDbUserSlots; ++i) {
            const int32_t slot = DbUserSlotOf(readLe32(&entries[4 * i]));
            ASSERT_GE(slot, 0) << step << ": entry " << i;
            ++seen[static_cast<size_t>(slot)];
            // Comparing neighbours is enough to prove the whole order.
            if (i > 0) {
                EXPECT_LE(DbUserIndexCompare(&entries[4 * (i - 1)], &entries[4 * i]), 0) << step << ": entry " << i;
            }
        }
        // With 500 entries for 500 slots, a slot listed twice means another is absent, so counting
        // the slots seen exactly once catches both.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kDbUserSlots)) << step;
    };
    expectOrdered("empty store");
    const char* idents[] = {"ZULU", "A9", "AZ", "9A", "A", "B0B", "BOB", "Z", "M1", "MA"};
    std::vector<DbKey> keys;
    for (const char* ident : idents) keys.push_back(add(ident));
    expectOrdered("added in no order");

    // The number picks from idents, and keys survive a rename: entry 0 is ZULU, becomes AA in the
    // first step and is deleted under the same key in the last.
    struct Step {
        const char* name;
        size_t which;
        const char* ident;   // nullptr: delete it
    } steps[] = {
        {"renamed to the front", 0, "AA"},
        {"renamed to the back", 4, "ZZZZZ"},
        {"renamed in place", 6, "BOC"},
        {"deleted from the middle", 7, nullptr},
        {"deleted from the front", 0, nullptr},
    };
    for (const Step& s : steps) {
        if (s.ident) {
            UserWaypointForm f = form(s.ident);
            ASSERT_EQ(DbUserModify(&f, &keys[s.which], 0), DBU_DONE) << s.name;
        } else {
            ASSERT_EQ(DbUserDelete(&keys[s.which]), DBU_DONE) << s.name;
        }
        expectOrdered(s.name);
    }
    DbUserLoad();
    expectOrdered("loaded from its file");
    // Ten added, two deleted; the renames leave the count alone.
    EXPECT_EQ(DbUserCount(), 8);
}

TEST_F(UserStore, DeletingAFreeSlotChangesNothing)
{
    const DbKey a = add("ALPHA");
    ASSERT_EQ(DbUserDelete(&a), DBU_DONE);
    const std::vector<uint8_t> before = fileRecord();
    EXPECT_EQ(DbUserDelete(&a), DBU_BAD_KEY);
    // Not the start of a slot, so it is refused like the freed one.
    const DbKey outside = a + 3;
    EXPECT_EQ(DbUserDelete(&outside), DBU_BAD_KEY);
    EXPECT_EQ(DbUserCount(), 0);
    EXPECT_EQ(fileRecord(), before);
}

TEST_F(UserStore, SavedWaypointsComeBackAtTheNextLoad)
{
    add("ZULU", " 46@00.00N", "121@00.00W");
    add("ALPHA");
    DbUserLoad();
    EXPECT_EQ(DbUserCount(), 2);
    uint8_t region = 0;
    DbKey slot = 0;
    // The reload has to rebuild the index and the search region as well as the records, otherwise
    // this lookup would fail.
    ASSERT_EQ(DbFindIdent(DBR_USER, "#ZULU ", 6, 0, &region, &slot), 1);
    EXPECT_EQ(g_dbSearch.region[region].recordType, DBR_USER);
    DbKey record = 0;
    DbReadAt(&record, slot, 4);
    EXPECT_EQ(identOf(record), "#ZULU ");
}

TEST_F(UserStore, DamagedFilesAreRepairedOrReinitialised)
{
    add("ALPHA");
    add("BRAVO");
    std::vector<uint8_t> r = fileRecord();
    // A waypoint whose latitude lies beyond the pole, a slot of an unknown type, a free slot with
    // a foreign identifier and an in-use waypoint with a wrong region mask.
    UserWaypoint bad{};
    std::memcpy(&bad, &r[0], sizeof bad);
    writeLe24(bad.lat, 0x7FFFFF);
    std::memcpy(&r[0], &bad, sizeof bad);
    // Byte 3 is the high byte of typeLength: 0x48 shifted right by three is 9, and its low three
    // bits are zero, so the length stays 17.
    r[5 * kDbUserRecordSize + 3] = 0x48;   // type 9
    std::memcpy(&r[6 * kDbUserRecordSize + 10], "XXXXX", 5);
    r[1 * kDbUserRecordSize + 0] = 0x01;
    // Written through the file layer, so the file itself still passes its check and the damage
    // reaches the tests made on each record.
    writeFileRecord(r);
    DbUserLoad();
    EXPECT_EQ(DbUserCount(), 1) << "only BRAVO is a sound waypoint";
    const std::vector<uint8_t> repaired = fileRecord();
    UserWaypoint w;
    std::memcpy(&w, &repaired[0], sizeof w);
    EXPECT_EQ(std::string(w.ident, 5), "{0000");
    std::memcpy(&w, &repaired[1 * kDbUserRecordSize], sizeof w);
    // A wrong mask is put right in place and the waypoint survives, whereas the bad latitude in
    // slot 0 cost the whole waypoint.
    EXPECT_EQ(w.regionMask, 0xFFFF);
    EXPECT_EQ(std::string(w.ident, 5), "BRAVO");
    std::memcpy(&w, &repaired[5 * kDbUserRecordSize], sizeof w);
    EXPECT_EQ(w.typeLength >> 11, DBR_USER_FREE);
    std::memcpy(&w, &repaired[6 * kDbUserRecordSize], sizeof w);
    EXPECT_EQ(std::string(w.ident, 5), "{0006");

    // A file that fails its check on both copies starts over.
    for (const char* name : {"USER/WAYPNT0.DAT", "USER/WAYPNT1.DAT"}) {
        std::vector<uint8_t> bytes = dir_.read(name);
        // XOR with 0xFF changes the byte whatever it held; the size test keeps the index in range.
        if (bytes.size() > 100) bytes[100] ^= 0xFF;
        dir_.write(name, bytes);
    }
    DbUserLoad();
    EXPECT_EQ(DbUserCount(), 0);
    EXPECT_EQ(DbUserFreeSlots(), 500u);
}

TEST_F(UserStore, NearestWaypointsWithinRangeSortedByDistance)
{
    // Added out of distance order, so a sorted result cannot come from slot order. One minute of
    // latitude is about one nautical mile: 47@35 lies 5 NM north of 47@30.
    add("FAR", " 48@30.00N", "122@18.00W");    // 60 NM north
    add("NEAR", " 47@35.00N", "122@18.00W");   // 5 NM
    add("MID", " 47@50.00N", "122@18.00W");    // 20 NM
    add("OUT", " 50@30.00N", "122@18.00W");    // 180 NM
    const Semicircle lat = static_cast<Semicircle>(47.5 * kSemicirclesPerDegree), lon = static_cast<Semicircle>(-122.3 * kSemicirclesPerDegree);
    NearestEntry list[4]{};
    uint16_t n = 0;
    DbUserNearest(lat, lon, 100, 3, list, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(identOf(list[0].key), "#NEAR ");
    EXPECT_EQ(identOf(list[1].key), "#MID  ");
    EXPECT_EQ(identOf(list[2].key), "#FAR  ");
    // Distances are in thousandths of a nautical mile, so 5 NM reads 5000, with 0.05 NM allowed.
    EXPECT_NEAR(list[0].distance, 5000, 50);
    // With room for two, the farthest of the three in range is dropped.
    DbUserNearest(lat, lon, 100, 2, list, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(identOf(list[1].key), "#MID  ");
}

}  // namespace
