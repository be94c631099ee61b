// The user channel lists on a drive of the test's own: sorted insertion (equal names after the
// first), the stored bytes of an entry, removal, reading an entry back, a full list, and the load
// of files that are missing, damaged or hold an image the pages never write (a count of 26, an
// entry out of its form), with the fall-back to the other copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "exec_fixture.h"
#include "file.h"
#include "le_bytes.h"
#include "temp_dir.h"
#include "user_channels.h"

namespace {

// The bytes of a copy file holding `list`: the image and its CRC-32.
std::vector<uint8_t> copyFile(const UserChannelList& list)
{
    // The 4 extra bytes hold the checksum, so the file is as long as the list image plus 4.
    std::vector<uint8_t> bytes(sizeof list + 4);
    std::memcpy(bytes.data(), &list, sizeof list);
    // The CRC covers the image exactly as given. A list altered before the call therefore gets a
    // matching CRC, and a test can lay down wrong contents that pass the checksum.
    writeLe32(bytes.data() + sizeof list, Crc32Update(0, bytes.data(), sizeof list));
    return bytes;
}

// Each test gets its own fixture object, so it starts with a fresh drive and an empty list. The
// helpers read the member list as a COM list unless told otherwise; NAV lists are locals of the
// tests.
class UserChannels : public ExecTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the file system starts on the drive that dir created
        // when the fixture was constructed.
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        // Whole images are compared with memcmp, unused slots included, so every byte has to start
        // from a known value.
        std::memset(&list, 0, sizeof list);
    }
    // Both copies and the selector of "C:\USER\<base>" as a previous session left them (the drive
    // drops the "C" of a "COM" in a name: "C:\USER\COM0.DAT" is the file "USER/OM0.DAT").
    void lay(const char* base, const std::vector<uint8_t>& copy0, const std::vector<uint8_t>& copy1,
             uint8_t selector)
    {
        // The selector names the current copy: with 0 the load tries copy0 first and copy1 is the
        // fall-back, with 1 the other way round.
        dir.write(std::string("USER/") + base + "0.DAT", copy0);
        dir.write(std::string("USER/") + base + "1.DAT", copy1);
        dir.write(std::string("USER/") + base + ".DAT", {selector});
        // The file system starts again once the three files are in place, before any load. A
        // failed ASSERT only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(FileSystemInit(), 1);
    }
    std::string name(int32_t index)
    {
        char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
        // An index that is not in use gives "?", which no stored name can equal, so a failed read
        // shows up in the comparison. The text is copied into the returned string before the
        // buffer goes out of scope.
        return userChannelGet(list, USER_CHANNELS_COM, index, n, f) ? n : "?";
    }
    std::string freq(int32_t index, UserChannelKind kind = USER_CHANNELS_COM)
    {
        char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
        return userChannelGet(list, kind, index, n, f) ? f : "?";
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count; ++i) out.push_back(name(i));
        return out;
    }
    // A COM list of `n` entries "A00" .. in order, made by inserting.
    void fill(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            char text[16];
            // Two digits with a leading zero make the name order equal the insertion order up to a
            // full list: "A09" sorts before "A10", and the last of 25 is "A24".
            std::snprintf(text, sizeof text, "A%02d", static_cast<int>(i));
            ASSERT_EQ(comUserListInsert(list, text, "121.500"), 0);
        }
    }
    TempDataDir dir;
    UserChannelList list{};
};

TEST_F(UserChannels, InsertionKeepsNameOrderAndPutsEqualNamesAfter)
{
    ASSERT_EQ(comUserListInsert(list, "ALPHA", "121.500"), 0);
    // This name arrives already padded to six characters and "ALPHA" does not; both are stored
    // padded, so the "ALPHA " inserted later counts as equal to the first one.
    ASSERT_EQ(comUserListInsert(list, "ABLE  ", "118.000"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"ABLE  ", "ALPHA "}));
    ASSERT_EQ(comUserListInsert(list, "ALPHA ", "136.975"), 0);
    ASSERT_EQ(comUserListInsert(list, "ZULU", "122.800"), 0);
    ASSERT_EQ(comUserListInsert(list, "9", "123.450"), 0);   // digits sort before letters
    EXPECT_EQ(names(), (std::vector<std::string>{"9     ", "ABLE  ", "ALPHA ", "ALPHA ", "ZULU  "}));
    EXPECT_EQ(freq(2), "121.500") << "the first ALPHA stays first";
    EXPECT_EQ(freq(3), "136.975");
    // With five entries and no greater name the result is 6, one past the count.
    EXPECT_EQ(ComUserListFindSlot(list, list.count, "ZZZZZZ"), list.count + 1) << "none greater";

    UserChannelList read{};
    // A separate list is loaded so that the comparison is between the file and memory, not memory
    // with itself.
    EXPECT_EQ(userChannelListLoad(read, USER_CHANNELS_COM), USER_CHANNELS_FROM_FILE);
    EXPECT_EQ(std::memcmp(&read, &list, sizeof list), 0) << "every insert writes the whole image";
}

// The VOR page's steps on a NAV list: an equal name goes after the ones there, a greater one before.
TEST_F(UserChannels, VorPageStepsPutAnEqualNameAfterTheOnesThere)
{
    UserChannelList nav{};
    // On an empty list the search gives place 0. Storing there also brings the entry into the
    // count, which reaches 3 after the third store.
    ASSERT_TRUE(vorUserListStore(nav, vorUserListFind(nav, "ABLE"), "ABLE", "108.00"));
    ASSERT_TRUE(vorUserListStore(nav, vorUserListFind(nav, "VOR"), "VOR", "117.95"));
    const int32_t at = vorUserListFind(nav, "ABLE");
    EXPECT_EQ(at, 1);
    // The shift has to come before the store: it moves VOR from index 1 to 2. Storing at 1 without
    // it would overwrite VOR.
    vorUserListShift(nav, at);
    ASSERT_TRUE(vorUserListStore(nav, at, "ABLE", "113.90"));
    ASSERT_EQ(nav.count, 3);
    char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
    const char* expected[][2] = {{"ABLE  ", "108.00"}, {"ABLE  ", "113.90"}, {"VOR   ", "117.95"}};
    for (int32_t i = 0; i < nav.count; ++i) {
        ASSERT_TRUE(userChannelGet(nav, USER_CHANNELS_NAV, i, n, f)) << i;
        EXPECT_STREQ(n, expected[i][0]) << i;
        EXPECT_STREQ(f, expected[i][1]) << i;
    }
}

TEST_F(UserChannels, AnEntryIsStoredWithZerosForTheDotAndReadBackWithIt)
{
    ASSERT_EQ(comUserListInsert(list, "TOWER", "121.500"), 0);
    // The layout is six name characters padded with spaces, a 0, then eight frequency bytes: three
    // digits, a 0 in the dot's place, three decimals and a closing 0.
    const uint8_t expected[15] = {'T', 'O', 'W', 'E', 'R', ' ', 0, '1', '2', '1', 0, '5', '0', '0', 0};
    EXPECT_EQ(std::memcmp(&list.slot[0], expected, sizeof expected), 0);
    EXPECT_EQ(name(0), "TOWER ");
    EXPECT_EQ(freq(0), "121.500");

    UserChannelList nav{};
    ASSERT_TRUE(userChannelStore(nav, USER_CHANNELS_NAV, 0, 1, "VOR", "117.95"));
    // A NAV frequency has two decimals, so the place of the third decimal holds 0 as well.
    const uint8_t navBytes[15] = {'V', 'O', 'R', ' ', ' ', ' ', 0, '1', '1', '7', 0, '9', '5', 0, 0};
    EXPECT_EQ(std::memcmp(&nav.slot[0], navBytes, sizeof navBytes), 0);
    char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
    ASSERT_TRUE(userChannelGet(nav, USER_CHANNELS_NAV, 0, n, f));
    EXPECT_STREQ(f, "117.95");
    EXPECT_TRUE(userChannelListValid(nav, USER_CHANNELS_NAV));
    // The same bytes fail as COM because the third decimal is 0 where COM needs a digit.
    EXPECT_FALSE(userChannelListValid(nav, USER_CHANNELS_COM)) << "a NAV entry is not a COM entry";
}

TEST_F(UserChannels, NamesAndTextsThatCannotBeStoredAreRefusedWithoutAChange)
{
    fill(2);
    const UserChannelList before = list;
    // In turn: too few decimals, no dot, too many decimals, a letter, nothing at all, a comma for
    // the dot, and a trailing space.
    for (const char* text : {"121.5", "121500", "121.5000", "12a.500", "", "121,500", "121.500 "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(comUserListInsert(list, "BAD", text), 1);
        EXPECT_EQ(std::memcmp(&before, &list, sizeof list), 0);
    }
    EXPECT_EQ(comUserListInsert(list, "BAD", nullptr), 1);
    // Lower case, a hyphen and a byte outside ASCII are each refused.
    for (const char* name : {"abc", "A-1", "A\xC5"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(comUserListInsert(list, name, "121.500"), 1) << "a name the list cannot hold";
    }
    // Indexes run from 0 to 24, so index 25 is the first one out of range; the next call keeps a
    // good index but passes a count of 26.
    EXPECT_FALSE(userChannelStore(list, USER_CHANNELS_COM, kUserChannelSlots, 1, "X", "121.500"));
    EXPECT_FALSE(userChannelStore(list, USER_CHANNELS_COM, 0, kUserChannelSlots + 1, "X", "121.500"));
    EXPECT_FALSE(userChannelStore(list, USER_CHANNELS_NAV, 0, 1, "X", "121.500")) << "three decimals on NAV";
    EXPECT_EQ(std::memcmp(&before, &list, sizeof list), 0);
}

TEST_F(UserChannels, AFullListTakesNoMoreAndStaysOnFile)
{
    fill(kUserChannelSlots);
    ASSERT_EQ(list.count, kUserChannelSlots);
    const UserChannelList full = list;
    // "A" is padded with spaces, and a space sorts before the "0" of "A00". Together with "ZZ",
    // which sorts last, this shows that the refusal does not depend on the place.
    EXPECT_EQ(comUserListInsert(list, "A", "118.000"), 1) << "it would sort first";
    EXPECT_EQ(comUserListInsert(list, "ZZ", "118.000"), 1);
    EXPECT_EQ(std::memcmp(&full, &list, sizeof list), 0);
    UserChannelList read{};
    EXPECT_EQ(userChannelListLoad(read, USER_CHANNELS_COM), USER_CHANNELS_FROM_FILE);
    EXPECT_EQ(read.count, kUserChannelSlots);
    EXPECT_EQ(std::memcmp(&full, &read, sizeof read), 0);
}

TEST_F(UserChannels, RemovalMovesTheLaterEntriesDown)
{
    fill(4);
    // The index counts from 0 and the result is the number of entries left, here 3 of 4.
    EXPECT_EQ(ComUserListRemove(list, 1), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"A00   ", "A02   ", "A03   "}));
    EXPECT_EQ(ComUserListRemove(list, 2), 2) << "the last";
    EXPECT_EQ(ComUserListRemove(list, 2), 2) << "not in use: nothing changes";
    EXPECT_EQ(ComUserListRemove(list, -1), 2);
    EXPECT_EQ(ComUserListRemove(list, 0), 1);
    EXPECT_EQ(ComUserListRemove(list, 0), 0);
    EXPECT_EQ(ComUserListRemove(list, 0), 0) << "an empty list stays empty";
    char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
    // The buffers are not initialised here, so the two checks below prove that a failed read still
    // sets both texts to empty.
    EXPECT_FALSE(ComUserListGet(list, 0, n, f));
    EXPECT_STREQ(n, "");
    EXPECT_STREQ(f, "");
}

TEST_F(UserChannels, OpeningASlotNeverMovesAnEntryOutOfTheImage)
{
    fill(3);
    // Entries 0 to 2 each move up one slot, leaving slot 0 to be filled.
    ComUserListOpenSlot(list, 0, 3);
    EXPECT_EQ(std::string(list.slot[1].name, 6), "A00   ");
    EXPECT_EQ(std::string(list.slot[3].name, 6), "A02   ");
    // The range becomes 0 to 25, so the entry in slot 3 goes to slot 4.
    ComUserListOpenSlot(list, -5, kUserChannelSlots + 10);   // clamped to the 25 slots
    EXPECT_EQ(std::string(list.slot[4].name, 6), "A02   ");
}

TEST_F(UserChannels, UnusableFilesLoadAsAnEmptyListThatIsNotWritten)
{
    UserChannelList good{};
    ASSERT_TRUE(userChannelStore(good, USER_CHANNELS_COM, 0, 1, "GOOD", "121.500"));
    UserChannelList count26 = good;
    // The count is changed before copyFile computes the CRC, so the checksum matches and only the
    // range check can refuse the file.
    count26.count = 26;
    UserChannelList negative = good;
    negative.count = -1;
    std::vector<uint8_t> badCrc = copyFile(good);
    // One flipped bit in the stored CRC leaves the image itself intact.
    badCrc.back() ^= 0x01;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"a count of 26", copyFile(count26)},
        {"a negative count", copyFile(negative)},
        {"a CRC failure", badCrc},
        {"a short file", std::vector<uint8_t>(100, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies get the same bad file, so there is nothing to fall back to.
        ASSERT_NO_FATAL_FAILURE(lay("OM", c.file, c.file, 0));
        // The list is filled with junk first: a count of 0 afterwards must come from the load.
        std::memset(&list, 0xA5, sizeof list);
        EXPECT_EQ(userChannelListLoad(list, USER_CHANNELS_COM), USER_CHANNELS_EMPTY);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(dir.read("USER/OM0.DAT"), c.file) << "nothing written at the load";
        EXPECT_EQ(dir.read("USER/OM1.DAT"), c.file);
        ASSERT_EQ(comUserListInsert(list, "NEW", "118.000"), 0) << "the next insert rewrites the file";
        UserChannelList read{};
        EXPECT_EQ(userChannelListLoad(read, USER_CHANNELS_COM), USER_CHANNELS_FROM_FILE);
        EXPECT_EQ(read.count, 1);
    }
    dir.write("USER/NAV0.DAT", {});
    dir.write("USER/NAV1.DAT", {});
    ASSERT_EQ(FileSystemInit(), 1);
    EXPECT_EQ(userChannelListLoad(list, USER_CHANNELS_NAV), USER_CHANNELS_EMPTY) << "empty files";
}

TEST_F(UserChannels, AnUnusableCurrentCopyGivesWayToTheOtherOne)
{
    UserChannelList older{};
    ASSERT_TRUE(userChannelStore(older, USER_CHANNELS_COM, 0, 1, "OLDER", "121.500"));
    auto broken = [&](auto change) {
        UserChannelList l = older;
        // The name differs from the good copy's, so the name read back tells which copy was
        // loaded. The change is made before the CRC is computed, leaving only the check of the
        // contents to refuse it.
        std::memcpy(l.slot[0].name, "NEWER ", 6);
        change(l);
        return copyFile(l);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> current;
    };
    const Case cases[] = {
        {"a count of 26", broken([](UserChannelList& l) { l.count = 26; })},
        {"a lower-case name", broken([](UserChannelList& l) { l.slot[0].name[0] = 'n'; })},
        {"no 0 after the name", broken([](UserChannelList& l) { l.slot[0].nameEnd = 'X'; })},
        {"a dot stored", broken([](UserChannelList& l) { l.slot[0].freq[3] = '.'; })},
        {"a letter in the frequency", broken([](UserChannelList& l) { l.slot[0].freq[5] = 'Q'; })},
        {"no 0 after the frequency", broken([](UserChannelList& l) { l.slot[0].freq[7] = '5'; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(lay("OM", c.current, copyFile(older), 0));
        EXPECT_EQ(userChannelListLoad(list, USER_CHANNELS_COM), USER_CHANNELS_FROM_OTHER);
        EXPECT_EQ(name(0), "OLDER ");
        ASSERT_EQ(comUserListInsert(list, "NEXT", "118.000"), 0);
        // Writing over the unusable copy keeps the good one on file, unchanged, while the new
        // image is saved.
        EXPECT_EQ(dir.read("USER/OM0.DAT"), copyFile(list)) << "the unusable copy is the one replaced";
        EXPECT_EQ(dir.read("USER/OM1.DAT"), copyFile(older));
    }
    // Neither copy usable: empty.
    ASSERT_NO_FATAL_FAILURE(lay("OM", cases[0].current, cases[1].current, 1));
    // The list still holds two entries from the last case, so the load has to clear it.
    EXPECT_EQ(userChannelListLoad(list, USER_CHANNELS_COM), USER_CHANNELS_EMPTY);
    EXPECT_EQ(list.count, 0);
}

TEST_F(UserChannels, TheTwoListsLiveInTheirOwnFiles)
{
    ASSERT_EQ(comUserListInsert(list, "COM", "121.500"), 0);
    UserChannelList nav{};
    ASSERT_EQ(userChannelInsert(nav, USER_CHANNELS_NAV, "VOR", "108.10"), 0);
    UserChannelList read{};
    EXPECT_EQ(userChannelListLoad(read, USER_CHANNELS_NAV), USER_CHANNELS_FROM_FILE);
    EXPECT_EQ(std::memcmp(&read, &nav, sizeof nav), 0);
    EXPECT_EQ(userChannelListLoad(read, USER_CHANNELS_COM), USER_CHANNELS_FROM_FILE);
    EXPECT_EQ(std::memcmp(&read, &list, sizeof list), 0);
    // 25 slots of 15 bytes make 375, the CRC adds 4, and the remaining 2 belong to the count. On a
    // drive without NAV files the first save goes to copy 1.
    EXPECT_EQ(dir.size("USER/NAV1.DAT"), 381);
}

}  // namespace

namespace {

TEST(UserChannelWindowRows, TheSelectionStaysInSightAsItMovesDown)
{
    // 12 entries, the selection moving down from 1: {selection, first entry shown, selected row}.
    const int32_t twelve[][3] = {{1, 1, 0}, {5, 1, 4}, {6, 2, 4}, {7, 3, 4}, {8, 3, 5}, {12, 3, 9}};
    for (const auto& c : twelve) {
        SCOPED_TRACE(c[0]);
        // The entry numbers count from 1 and the rows from 0, so the row is the selection minus
        // the first entry. The selection stays on row 4 until the window reaches the end: 7 gives
        // first 3, and 8 keeps 3, the last start that fills ten rows of 12, so its row becomes 5.
        const UserChannelWindow w = userChannelWindow(12, c[0]);
        EXPECT_EQ(w.first, c[1]);
        EXPECT_EQ(w.selectedRow, c[2]);
    }
    const int32_t other[][4] = {
        // count, selection, first, row
        {25, 13, 9, 4}, {25, 21, 16, 5}, {25, 25, 16, 9},   // the last ten of a full list
        {8, 7, 1, 6}, {10, 10, 1, 9},                       // ten or fewer all fit
        {0, 0, 1, -1}, {3, 0, 1, -1},                       // nothing selected
        {3, 7, 1, 2}, {25, 40, 16, 9},                      // above the count: the last
    };
    for (const auto& c : other) {
        SCOPED_TRACE(testing::Message() << c[0] << " entries, selection " << c[1]);
        // A selection above the count is taken as the last entry: 40 of 25 becomes 25, the window
        // starts at 16 and the row is 9. With nothing selected the row is -1.
        const UserChannelWindow w = userChannelWindow(c[0], c[1]);
        EXPECT_EQ(w.first, c[2]);
        EXPECT_EQ(w.selectedRow, c[3]);
        EXPECT_LT(w.selectedRow, kUserChannelWindowRows);
    }
}

}  // namespace
