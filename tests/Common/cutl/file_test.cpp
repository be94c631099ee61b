#include "file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "crc32.h"
#include "exec_fixture.h"
#include "pwrf.h"
#include "hostwait.h"
#include "fsshim.h"
#include "cdts.h"
#include "le_bytes.h"
#include "temp_dir.h"

namespace {

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// The bytes a record file holds: the record, then its CRC-32, little-endian.
std::vector<uint8_t> onDisk(const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> bytes = record;
    bytes.resize(record.size() + 4);
    writeLe32(bytes.data() + record.size(), Crc32Update(0, record.data(), record.size()));
    return bytes;
}

// Makes every write past `bytes` of a file fail, as a full disk or an interrupted write would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

class RecordFileTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
    }
    std::vector<uint8_t> read(int32_t id, int32_t number, uint32_t* status)
    {
        std::vector<uint8_t> record(FileRecordEntry(id).size);
        *status = FileRecordRead(id, number, record.data());
        return record;
    }
    TempDataDir dir;
    ReportRecorder reports;
};

TEST_F(RecordFileTest, InitCreatesTheDirectoriesAndEmptyFiles)
{
    for (const char* name : {"USER/WAYPNT0.DAT", "USER/WAYPNT1.DAT", "USER/WAYPNT.DAT", "USER/OM0.DAT",
                             "USER/OM1.DAT", "USER/OM.DAT", "USER/NAV.DAT", "USER/TESTLOG.DAT",
                             "USER/CHKLST1.DAT", "FP/FP0.DAT", "FP/FP49.DAT", "FP/ACTIVE0.DAT", "FP/ACTIVE.DAT"}) {
        EXPECT_EQ(dir.size(name), 0) << name;
    }
    EXPECT_FALSE(dir.exists("FP/FP50.DAT"));
    EXPECT_EQ(FileRecordEntry(FILE_WAYPNT).selector, 0);

    uint32_t status = 0;
    read(FILE_WAYPNT, 0, &status);
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(reports.anyTextContains("CRC error in C:\\USER\\WAYPNT0.DAT"));
}

TEST_F(RecordFileTest, TwoCopyWritesAlternateCopiesAndFlipTheSelector)
{
    struct Step {
        uint8_t seed;
        const char* copy;
        uint8_t selector;
    } steps[] = {{1, "USER/OM1.DAT", 1}, {2, "USER/OM0.DAT", 0}, {3, "USER/OM1.DAT", 1}};
    for (const Step& s : steps) {
        std::vector<uint8_t> record = pattern(377, s.seed);
        ASSERT_EQ(FileRecordWrite(FILE_COM, 0, record.data()), 0) << s.copy;
        EXPECT_EQ(dir.read(s.copy), onDisk(record)) << s.copy;
        EXPECT_EQ(dir.read("USER/OM.DAT"), std::vector<uint8_t>{s.selector}) << s.copy;
        uint32_t status = 1;
        EXPECT_EQ(read(FILE_COM, 0, &status), record) << s.copy;
        EXPECT_EQ(status, 0u);
    }
}

TEST_F(RecordFileTest, ADamagedCurrentCopyFallsBackToTheOtherCopy)
{
    std::vector<uint8_t> older = pattern(13500, 10), newer = pattern(13500, 20);
    ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, older.data()), 0);   // copy 1
    ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, newer.data()), 0);   // copy 0, current
    std::vector<uint8_t> damaged = dir.read("USER/WAYPNT0.DAT");
    damaged.back() ^= 0x01;   // the last CRC byte
    dir.write("USER/WAYPNT0.DAT", damaged);

    reports.clear();
    uint32_t status = 1;
    EXPECT_EQ(read(FILE_WAYPNT, 0, &status), older);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(reports.anyTextContains("CRC error in C:\\USER\\WAYPNT0.DAT"));

    std::vector<uint8_t> next = pattern(13500, 30);
    ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, next.data()), 0);
    EXPECT_EQ(dir.read("USER/WAYPNT0.DAT"), onDisk(next)) << "the damaged copy is the one replaced";
    EXPECT_EQ(dir.read("USER/WAYPNT1.DAT"), onDisk(older));
    EXPECT_EQ(read(FILE_WAYPNT, 0, &status), next);

    dir.write("USER/WAYPNT0.DAT", {1, 2, 3});
    dir.write("USER/WAYPNT1.DAT", {});
    read(FILE_WAYPNT, 0, &status);
    EXPECT_EQ(status, 1u) << "both copies damaged";
}

TEST_F(RecordFileTest, AFailedTwoCopyWriteKeepsTheSelectorAndTheLastRecord)
{
    std::vector<uint8_t> good = pattern(5600, 40);
    ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, good.data()), 0);   // copy 1, selector 1

    std::vector<uint8_t> lost = pattern(5600, 50);
    {
        FileSizeLimit limit(1000);   // the write of copy 0 stops after 1000 bytes
        EXPECT_EQ(FileRecordWrite(FILE_ACTIVE, 0, lost.data()), 1);
    }
    EXPECT_EQ(dir.size("FP/ACTIVE0.DAT"), 1000) << "a torn copy";
    EXPECT_EQ(dir.read("FP/ACTIVE.DAT"), std::vector<uint8_t>{1}) << "the selector did not move";
    EXPECT_EQ(FileRecordEntry(FILE_ACTIVE).selector, 1);
    uint32_t status = 1;
    EXPECT_EQ(read(FILE_ACTIVE, 0, &status), good);
    EXPECT_EQ(status, 0u);

    std::filesystem::remove(dir.file("FP/ACTIVE0.DAT"));
    dir.makeDirectory("FP/ACTIVE0.DAT");   // a copy that cannot be opened
    EXPECT_EQ(FileRecordWrite(FILE_ACTIVE, 0, lost.data()), 1);
    EXPECT_EQ(read(FILE_ACTIVE, 0, &status), good);
}

TEST_F(RecordFileTest, AnInterruptedSingleCopyWriteLeavesThePreviousRecord)
{
    std::vector<uint8_t> first = pattern(5600, 60);
    ASSERT_EQ(FileRecordWrite(FILE_FP, 7, first.data()), 0);
    EXPECT_EQ(dir.read("FP/FP7.DAT"), onDisk(first));

    std::vector<uint8_t> second = pattern(5600, 70);
    {
        FileSizeLimit limit(2048);
        EXPECT_EQ(FileRecordWrite(FILE_FP, 7, second.data()), 1);
    }
    uint32_t status = 1;
    EXPECT_EQ(read(FILE_FP, 7, &status), first);
    EXPECT_EQ(status, 0u);

    // A program stopped in the middle of the write leaves a torn temporary file behind.
    std::vector<uint8_t> torn = onDisk(second);
    torn.resize(3000);
    dir.write("FP/FP7.DAT.TMP", torn);
    EXPECT_EQ(read(FILE_FP, 7, &status), first);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(FileRecordWrite(FILE_FP, 7, second.data()), 0);
    EXPECT_EQ(dir.read("FP/FP7.DAT"), onDisk(second));
    EXPECT_FALSE(dir.exists("FP/FP7.DAT.TMP"));
    EXPECT_EQ(read(FILE_FP, 7, &status), second);
}

TEST_F(RecordFileTest, SelectorFilesAreRepairedAtRegistration)
{
    struct Case {
        std::vector<uint8_t> selectorFile;
        uint8_t selector;
        std::vector<uint8_t> afterwards;
    } cases[] = {
        {{1}, 1, {1}},
        {{0}, 0, {0}},
        {{7}, 0, {0}},   // neither 0 nor 1: reset and written
        {{}, 0, {}},     // empty: 0, not written
    };
    for (const Case& c : cases) {
        dir.write("USER/NAV.DAT", c.selectorFile);
        FileRecordRegister(FILE_NAV, 0, 2, "C:\\USER\\NAV", "DAT", 377);
        EXPECT_EQ(FileRecordEntry(FILE_NAV).selector, c.selector) << c.selectorFile.size();
        EXPECT_EQ(dir.read("USER/NAV.DAT"), c.afterwards) << c.selectorFile.size();
    }
}

TEST_F(RecordFileTest, RequestsOutsideTheTableAreRefused)
{
    std::vector<uint8_t> record(5600, 1);
    EXPECT_EQ(FileRecordRead(FILE_FP, 50, record.data()), 1u);
    EXPECT_EQ(FileRecordWrite(FILE_FP, 50, record.data()), 1);
    EXPECT_EQ(FileRecordWrite(FILE_FP, -1, record.data()), 1);
    EXPECT_EQ(FileRecordRead(7, 0, record.data()), 1u);
    EXPECT_EQ(FileRecordWrite(-1, 0, record.data()), 1);
    EXPECT_FALSE(dir.exists("FP/FP50.DAT"));
}

TEST_F(RecordFileTest, ThreadsWritingAndReadingNeverSeeAHalfRecord)
{
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            const int32_t id = t % 2 == 0 ? FILE_COM : FILE_NAV;
            for (int i = 0; i < 50; ++i) {
                std::vector<uint8_t> record(377, static_cast<uint8_t>(t * 64 + i));
                if (FileRecordWrite(id, 0, record.data()) != 0) ++bad;
                std::vector<uint8_t> seen(377);
                if (FileRecordRead(id, 0, seen.data()) != 0) ++bad;
                for (uint8_t b : seen) {
                    if (b != seen[0]) {
                        ++bad;
                        break;
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

// A write that the power-fail protection bars is a failed write, and leaves the record as it was.
TEST_F(RecordFileTest, AWriteBarredWhileThePowerFailsIsNotWritten)
{
    std::vector<uint8_t> good = pattern(377, 3);
    ASSERT_EQ(FileRecordWrite(FILE_COM, 0, good.data()), 0);
    ASSERT_EQ(InitCommonData(), 1);
    uint8_t working[22] = {}, shared[22] = {};
    ASSERT_EQ(RegisterCommonData(CDTS_IO, working, shared, sizeof working, 0), 1);
    writeLe16(working + 20, 8000);   // below the 9000 mV a write needs
    ASSERT_EQ(UpdateCommonData(CDTS_IO), 1);
    pwrfInit();
    ASSERT_EQ(pwrfWriteAllowed(), 0);

    std::vector<uint8_t> lost = pattern(377, 9);
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, lost.data()), 1);
    uint32_t status = 1;
    EXPECT_EQ(read(FILE_COM, 0, &status), good);
    EXPECT_EQ(status, 0u);
}

// A session waiting for the file-system lock ends when the unit stops: the read fails.
TEST_F(RecordFileTest, AStopEndsTheWaitForTheFileSystem)
{
    ASSERT_EQ(fsLock(1), 1);   // another session holds the drive
    uint32_t status = 0;
    std::thread reader([&] {
        std::vector<uint8_t> record(377);
        status = FileRecordRead(FILE_COM, 0, record.data());
    });
    while (execBlockedWaits() == 0) std::this_thread::yield();
    execRequestStop();
    reader.join();
    EXPECT_EQ(status, 1u);
    fsUnlock();
}

// A caller that finds the current copy's record unusable reads the other copy by number: a good
// copy becomes the current one, so the next write replaces the unusable copy; a damaged copy, a
// copy number other than 0 or 1, or a single file give 1 and change nothing.
TEST_F(RecordFileTest, ReadingTheOtherCopyByNumberMakesItCurrent)
{
    std::vector<uint8_t> older = pattern(377, 40), newer = pattern(377, 50);
    ASSERT_EQ(FileRecordWrite(FILE_NAV, 0, older.data()), 0);   // copy 1
    ASSERT_EQ(FileRecordWrite(FILE_NAV, 0, newer.data()), 0);   // copy 0, current
    std::vector<uint8_t> record(377);
    EXPECT_EQ(FileRecordReadCopy(FILE_NAV, 2, record.data()), 1u);
    EXPECT_EQ(FileRecordReadCopy(FILE_TESTLOG, 0, record.data()), 1u);
    EXPECT_EQ(FileRecordEntry(FILE_NAV).selector, 0);

    ASSERT_EQ(FileRecordReadCopy(FILE_NAV, 1, record.data()), 0u);
    EXPECT_EQ(record, older);
    EXPECT_EQ(FileRecordEntry(FILE_NAV).selector, 1);
    std::vector<uint8_t> next = pattern(377, 60);
    ASSERT_EQ(FileRecordWrite(FILE_NAV, 0, next.data()), 0);
    EXPECT_EQ(dir.read("USER/NAV0.DAT"), onDisk(next)) << "the copy passed over is the one replaced";
    EXPECT_EQ(dir.read("USER/NAV1.DAT"), onDisk(older));

    std::vector<uint8_t> damaged = dir.read("USER/NAV1.DAT");
    damaged[5] ^= 0x40;
    dir.write("USER/NAV1.DAT", damaged);
    EXPECT_EQ(FileRecordReadCopy(FILE_NAV, 1, record.data()), 1u);
    EXPECT_EQ(FileRecordEntry(FILE_NAV).selector, 0) << "a damaged copy does not become current";
}

}  // namespace
