#include "fsshim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "exec_fixture.h"
#include "file_access.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

TEST(FsShim, TestModeMarkersAnswerWithoutTheFileSystem)
{
    TempDataDir dir;
    dir.write("DEMO.TXT", {1});
    EXPECT_EQ(fsOpen("C:\\SIM.TXT", 0, 0), 1);
    EXPECT_FALSE(dir.exists("SIM.TXT")) << "nothing is opened or created";
    for (const char* marker : {"C:\\ENVTEST.TXT", "C:\\BENCH.TXT", "C:\\DATALOAD.TXT", "C:\\TAWS.TXT",
                               "C:\\VOKT.TXT", "C:\\DEMO.TXT"}) {
        EXPECT_EQ(fsOpen(marker, 0, 0), -1) << marker;
    }
}

TEST(FsShim, NamesMapIntoTheDataDirectory)
{
    TempDataDir dir;
    struct Case {
        const char* changeTo;   // nullptr: select the drive only
        const char* name;
        std::string host;
    } cases[] = {
        {nullptr, "C:\\USER\\WAYPNT0.DAT", dir.file("USER/WAYPNT0.DAT")},
        {nullptr, "C:\\USER\\COM0.DAT", dir.file("USER/OM0.DAT")},   // no name begins with a COM device
        {nullptr, "C:\\USER\\com0.DAT", dir.file("USER/com0.DAT")},   // the rule is case-sensitive
        {nullptr, "C:\\FP\\FP7.DAT", dir.file("FP/FP7.DAT")},
        {"C:\\IMAGES", "SMALLNAV.DAT", dir.file("IMAGES/SMALLNAV.DAT")},
        {"C:\\", "X.DAT", dir.file("X.DAT")},   // never outside the data directory
    };
    for (const Case& c : cases) {
        fsSelectDrive("C:");
        if (c.changeTo) fsChangeDirectory(c.changeTo);
        EXPECT_EQ(fsHostPath(c.name), c.host) << c.name;
        fsClose(0);
    }
}

TEST(FsShim, OpenCreatesEmptyNeverTruncatesAndCloseResetsTheDirectory)
{
    TempDataDir dir;
    dir.makeDirectory("IMAGES");
    fsSelectDrive("C:");
    fsChangeDirectory("C:\\IMAGES");
    int h = fsOpen("A.DAT", 0, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(fsWrite(h, "0123456789", 10), 10);
    fsClose(h);
    EXPECT_EQ(dir.size("IMAGES/A.DAT"), 10);

    h = fsOpen("A.DAT", 0, 0);   // after the close the name is relative to the data directory
    ASSERT_GT(h, 0);
    fsClose(h);
    EXPECT_EQ(dir.size("A.DAT"), 0);

    fsSelectDrive("C:");
    h = fsOpen("C:\\IMAGES\\A.DAT", 0, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(fsWrite(h, "ab", 2), 2);
    EXPECT_EQ(fsSeek(h, 0, 2), 10) << "not truncated";
    EXPECT_EQ(fsSeek(h, 0, 0), 0);
    char back[11] = {};
    EXPECT_EQ(fsRead(h, back, 10), 10);
    EXPECT_STREQ(back, "ab23456789");
    fsClose(h);
    EXPECT_EQ(fsRead(h, back, 1), 0) << "no open file";
    EXPECT_EQ(fsWrite(h, back, 1), 0);
    EXPECT_EQ(fsSeek(h, 0, 0), -1);
}

TEST(FsShim, OpenExistingOpensOnlyARegularFileAndCreatesNothing)
{
    TempDataDir dir;
    dir.write("IMAGES/PIC.PCX", {7, 8});
    dir.makeDirectory("IMAGES/SUB.PCX");
    struct Case {
        const char* name;
        bool opens;
        uint16_t bytesRead;
    } cases[] = {
        {"PIC.PCX", true, 2},
        {"MISSING.PCX", false, 0},
        {"SUB.PCX", false, 0},       // a directory is no picture
        {"C:\\SIM.TXT", true, 0},    // the test-mode markers answer as for fsOpen
        {"C:\\DEMO.TXT", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        fsSelectDrive("C:");
        fsChangeDirectory("C:\\IMAGES");
        const int h = fsOpenExisting(c.name);
        EXPECT_EQ(h > 0, c.opens) << c.name;
        uint8_t bytes[3] = {};
        EXPECT_EQ(fsRead(h, bytes, sizeof bytes), c.bytesRead) << c.name;
        fsClose(h);
    }
    EXPECT_FALSE(dir.exists("IMAGES/MISSING.PCX")) << "nothing is created";
    EXPECT_EQ(fsOpenExisting(nullptr), -1);
}

// Only a regular file opens, for either open: a FIFO (held with bytes in it by the test, so that a
// wrong open or read cannot wait), a directory or a device under the name gives -1 at once and
// nothing is read from it; a file the unit may read but not write opens for reading.
TEST(FsShim, OnlyARegularFileOpensAndAReadOnlyOneOpensForReading)
{
    TempDataDir dir;
    dir.makeDirectory("USER");
    dir.makeDirectory("USER/DIR.DAT");
    std::filesystem::create_symlink("/dev/zero", dir.file("USER/DEV.DAT"));
    HeldFifo fifo(dir.file("USER/FIFO.DAT"), 64);
    ASSERT_TRUE(fifo.made());
    for (const char* name : {"C:\\USER\\FIFO.DAT", "C:\\USER\\DIR.DAT", "C:\\USER\\DEV.DAT"}) {
        fsSelectDrive("C:");
        EXPECT_EQ(fsOpen(name, 0, 0), -1) << name;
        uint8_t byte = 0;
        EXPECT_EQ(fsRead(1, &byte, 1), 0) << name << ": nothing open";
        fsSelectDrive("C:");
        EXPECT_EQ(fsOpenExisting(name), -1) << name;
        fsClose(0);
    }
    EXPECT_EQ(fifo.unread(), 64) << "nothing read from the FIFO";

    dir.write("USER/RO.DAT", {4, 5});
    ASSERT_EQ(::chmod(dir.file("USER/RO.DAT").c_str(), 0444), 0);
    WithoutFileOverride asUser;
    if (writableByThisThread(dir.file("USER/RO.DAT"))) GTEST_SKIP() << "a read-only file stays writable here";
    fsSelectDrive("C:");
    const int h = fsOpenExisting("C:\\USER\\RO.DAT");
    ASSERT_GT(h, 0) << "a reader's open needs no write access";
    uint8_t bytes[2] = {};
    EXPECT_EQ(fsRead(h, bytes, 2), 2);
    EXPECT_EQ(fsWrite(h, bytes, 2), 0) << "opened for reading only";
    fsClose(h);
    fsSelectDrive("C:");
    EXPECT_EQ(fsOpen("C:\\USER\\RO.DAT", 0, 0), -1) << "not for writing";
    fsClose(0);
}

// The check before a write: a missing name, also a symbolic link to nothing, may be written, and
// so may a regular file; anything else may not. The check makes, truncates and reads nothing, does
// not wait on a FIFO, and leaves the open file open.
TEST(FsShim, WritableChecksWithoutCreatingOrTruncating)
{
    TempDataDir dir;
    dir.write("USER/REG.DAT", {1, 2, 3});
    dir.write("USER/OPEN.DAT", {9});
    dir.makeDirectory("USER/DIR.DAT");
    std::filesystem::create_symlink(dir.file("TARGET.DAT"), dir.file("USER/LINK.DAT"));
    std::filesystem::create_symlink("/dev/zero", dir.file("USER/DEV.DAT"));
    HeldFifo fifo(dir.file("USER/FIFO.DAT"), 64);
    ASSERT_TRUE(fifo.made());
    fsSelectDrive("C:");
    const int open = fsOpenExisting("C:\\USER\\OPEN.DAT");
    ASSERT_GT(open, 0);
    struct Case {
        const char* name;
        int writable;
    } const cases[] = {
        {"C:\\USER\\REG.DAT", 1},  {"C:\\USER\\NONE.DAT", 1}, {"C:\\USER\\LINK.DAT", 1},
        {"C:\\USER\\DIR.DAT", 0},  {"C:\\USER\\DEV.DAT", 0},  {"C:\\USER\\FIFO.DAT", 0},
        {"C:\\NODIR\\A.DAT", 1},   // the write itself fails
    };
    for (const Case& c : cases) EXPECT_EQ(fsWritable(c.name), c.writable) << c.name;
    EXPECT_EQ(fsWritable(nullptr), 0);
    EXPECT_EQ(dir.read("USER/REG.DAT"), (std::vector<uint8_t>{1, 2, 3})) << "not truncated";
    EXPECT_FALSE(dir.exists("USER/NONE.DAT"));
    EXPECT_FALSE(dir.exists("TARGET.DAT")) << "nothing made where the link points";
    EXPECT_FALSE(dir.exists("NODIR"));
    EXPECT_EQ(fifo.unread(), 64);
    uint8_t byte = 0;
    EXPECT_EQ(fsRead(open, &byte, 1), 1) << "the open file is still open";
    EXPECT_EQ(byte, 9);
    fsClose(open);
}

// The modification time of a regular file; nothing for anything else or a missing name.
TEST(FsShim, ModifiedTimeOfARegularFileOnly)
{
    TempDataDir dir;
    dir.write("A.DAT", {1});
    ASSERT_TRUE(setModifiedTime(dir.file("A.DAT"), 1234));
    dir.makeDirectory("D.DAT");
    fsSelectDrive("C:");
    int64_t t = 0;
    EXPECT_EQ(fsModifiedTime("C:\\A.DAT", &t), 1);
    EXPECT_EQ(t, int64_t{1234} * 1000000000);
    EXPECT_EQ(fsModifiedTime("C:\\D.DAT", &t), 0);
    EXPECT_EQ(fsModifiedTime("C:\\NONE.DAT", &t), 0);
    EXPECT_EQ(fsModifiedTime(nullptr, &t), 0);
    fsClose(0);
}

TEST(FsShim, MakeDirectoryCreatesWhatIsMissing)
{
    TempDataDir dir;
    fsSelectDrive("C:");
    EXPECT_EQ(fsMakeDirectory("C:\\USER"), 1);
    EXPECT_EQ(fsMakeDirectory("C:\\USER"), 1) << "an existing directory is fine";
    EXPECT_TRUE(dir.exists("USER"));
    dir.write("FILE", {1});
    EXPECT_EQ(fsMakeDirectory("C:\\FILE"), 0) << "a file is in the way";
    fsClose(0);
}

TEST(FsShim, TheLockExcludesASecondSession)
{
    ASSERT_EQ(fsLock(1), 1);
    EXPECT_EQ(fsLock(0), 0) << "held";
    std::atomic<bool> entered{false};
    std::thread other([&] {
        fsLock(1);
        entered = true;
        fsUnlock();
    });
    EXPECT_FALSE(entered.load());
    fsUnlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(fsLock(0), 1);
    fsUnlock();
}

// Freeing a lock that nobody holds is a fault of the caller: the shim reports it.
TEST(FsShim, UnlockingAFreeLockIsReported)
{
    ReportRecorder reports;
    ASSERT_EQ(fsLock(0), 1);
    fsUnlock();
    EXPECT_TRUE(reports.all().empty());
    fsUnlock();
    EXPECT_TRUE(reports.anyTextContains("fsUnlock without the file-system lock"));
    EXPECT_EQ(fsLock(0), 1) << "still one lock";
    fsUnlock();
}

}  // namespace
