#include "file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "crc32.h"
#include "exec_fixture.h"
#include "file_access.h"
#include "pwrf.h"
#include "hostwait.h"
#include "fsshim.h"
#include "cdts.h"
#include "le_bytes.h"
#include "record_gate.h"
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

// ---- what the drive holds in place of a record file ---------------------------------------------

// The files whose writes the hook was told began to fail, and those told to succeed again.
std::vector<int32_t> g_failedWrites;
std::vector<int32_t> g_recoveredWrites;
// Every call of the hook: file id, number, failing.
using StateCall = std::tuple<int32_t, int32_t, int32_t>;
std::vector<StateCall> g_stateCalls;

// What may stand under a record file's name instead of a regular file.
enum class Stand { Fifo, Directory, DeviceLink };
constexpr Stand kStands[] = {Stand::Fifo, Stand::Directory, Stand::DeviceLink};
const char* standName(Stand s) { return s == Stand::Fifo ? "FIFO" : s == Stand::Directory ? "directory" : "link to /dev/zero"; }

class DriveEntryTest : public RecordFileTest {
protected:
    void SetUp() override
    {
        RecordFileTest::SetUp();
        g_failedWrites.clear();
        g_recoveredWrites.clear();
        g_stateCalls.clear();
        FileRecordSetWriteStateHook([](int32_t id, int32_t number, int32_t failing) {
            (failing ? g_failedWrites : g_recoveredWrites).push_back(id);
            g_stateCalls.emplace_back(id, number, failing);
        });
    }
    void TearDown() override
    {
        FileRecordSetWriteStateHook(nullptr);
        fifo_.reset();
        RecordFileTest::TearDown();
    }
    // Replaces `relative` by `stand`. A FIFO is held by the test with bytes in it, so that an open
    // or a read of it cannot wait (the test cannot hang) and fifoUntouched tells whether the unit
    // read from it or wrote to it.
    void put(Stand stand, const std::string& relative)
    {
        std::filesystem::remove_all(dir.file(relative));
        switch (stand) {
        case Stand::Fifo:
            fifo_ = std::make_unique<HeldFifo>(dir.file(relative), 32768);
            ASSERT_TRUE(fifo_->made()) << relative;
            break;
        case Stand::Directory: dir.makeDirectory(relative); break;
        case Stand::DeviceLink: std::filesystem::create_symlink("/dev/zero", dir.file(relative)); break;
        }
    }
    void restore(const std::string& relative)
    {
        fifo_.reset();
        std::filesystem::remove_all(dir.file(relative));
    }
    bool fifoUntouched() const { return !fifo_ || fifo_->unread() == static_cast<long>(fifo_->held()); }

    std::unique_ptr<HeldFifo> fifo_;
};

// A FIFO, a directory or a device in place of a copy or of a single file is a damaged file: the
// read takes the other copy (or fails) without waiting and without reading a byte from it, and a
// write to it fails, is told once, and touches nothing.
TEST_F(DriveEntryTest, AnythingButARegularFileIsADamagedFileNeitherReadNorWritten)
{
    const std::vector<uint8_t> older = pattern(377, 1), newer = pattern(377, 2), lost = pattern(377, 3);
    const std::vector<uint8_t> plan = pattern(5600, 4);
    for (Stand stand : kStands) {
        const std::string what = standName(stand);
        // The NAV list: copy 1 the older record, copy 0 the newer and current one.
        for (const char* f : {"USER/NAV.DAT", "USER/NAV0.DAT", "USER/NAV1.DAT"}) std::filesystem::remove(dir.file(f));
        FileRecordRegister(FILE_NAV, 0, 2, "C:\\USER\\NAV", "DAT", 377);
        ASSERT_EQ(FileRecordWrite(FILE_NAV, 0, older.data()), 0);
        ASSERT_EQ(FileRecordWrite(FILE_NAV, 0, newer.data()), 0);
        ASSERT_EQ(FileRecordEntry(FILE_NAV).selector, 0);
        ASSERT_NO_FATAL_FAILURE(put(stand, "USER/NAV0.DAT"));
        g_failedWrites.clear();
        uint32_t status = 1;
        EXPECT_EQ(read(FILE_NAV, 0, &status), older) << what << ": the other copy";
        EXPECT_EQ(status, 0u) << what;
        EXPECT_EQ(FileRecordWrite(FILE_NAV, 0, lost.data()), 1) << what;
        EXPECT_EQ(g_failedWrites, std::vector<int32_t>{FILE_NAV}) << what;
        EXPECT_EQ(read(FILE_NAV, 0, &status), older) << what;
        EXPECT_EQ(dir.read("USER/NAV.DAT"), std::vector<uint8_t>{0}) << what << ": not flipped";
        EXPECT_TRUE(fifoUntouched()) << what;
        restore("USER/NAV0.DAT");

        // A plan file: a single file.
        ASSERT_EQ(FileRecordWrite(FILE_FP, 7, plan.data()), 0);
        ASSERT_NO_FATAL_FAILURE(put(stand, "FP/FP7.DAT"));
        g_failedWrites.clear();
        read(FILE_FP, 7, &status);
        EXPECT_EQ(status, 1u) << what;
        EXPECT_EQ(FileRecordWrite(FILE_FP, 7, plan.data()), 1) << what << ": nothing replaces it";
        EXPECT_EQ(g_failedWrites, std::vector<int32_t>{FILE_FP}) << what;
        EXPECT_TRUE(fifoUntouched()) << what;
        EXPECT_FALSE(dir.exists("FP/FP7.DAT.TMP")) << what;
        restore("FP/FP7.DAT");
        FileRecordRegister(FILE_FP, 50, 1, "C:\\FP\\FP", "DAT", 5600);
    }
}

// A selector that cannot be read (a FIFO, a directory, a device) leaves the copies' modification
// times to name the current copy: the copy written last (copy 0 when both have the same time), or
// the other one when that is damaged.
// Writes fail then (the flip could not be stored) and leave both copies as they were.
TEST_F(DriveEntryTest, AnUnreadableSelectorLeavesTheCopyWrittenLastCurrent)
{
    const std::vector<uint8_t> first = pattern(13500, 10), second = pattern(13500, 20), lost = pattern(13500, 30);
    ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, first.data()), 0);    // copy 1
    ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, second.data()), 0);   // copy 0
    struct Case {
        const char* name;
        int64_t time0, time1;   // modification times of copy 0 and copy 1
        bool damage0;
        uint8_t selector;
        std::vector<uint8_t> record;
    } cases[] = {
        {"copy 0 written last", 2000, 1000, false, 0, second},
        {"copy 1 written last", 1000, 2000, false, 1, first},
        {"the newer copy damaged", 2000, 1000, true, 0, first},
        {"the same time: copy 0", 1500, 1500, false, 0, second},
    };
    for (Stand stand : kStands) {
        for (const Case& c : cases) {
            const std::string what = std::string(standName(stand)) + ", " + c.name;
            std::vector<uint8_t> copy0 = onDisk(second);
            if (c.damage0) copy0[100] ^= 0x01;
            dir.write("USER/WAYPNT0.DAT", copy0);
            ASSERT_TRUE(setModifiedTime(dir.file("USER/WAYPNT0.DAT"), c.time0));
            ASSERT_TRUE(setModifiedTime(dir.file("USER/WAYPNT1.DAT"), c.time1));
            ASSERT_NO_FATAL_FAILURE(put(stand, "USER/WAYPNT.DAT"));
            FileRecordRegister(FILE_WAYPNT, 0, 2, "C:\\USER\\WAYPNT", "DAT", 13500);
            EXPECT_EQ(FileRecordEntry(FILE_WAYPNT).selector, c.selector) << what;
            uint32_t status = 1;
            EXPECT_EQ(read(FILE_WAYPNT, 0, &status), c.record) << what;
            EXPECT_EQ(status, 0u) << what;
            EXPECT_EQ(FileRecordWrite(FILE_WAYPNT, 0, lost.data()), 1) << what;
            EXPECT_EQ(dir.read("USER/WAYPNT0.DAT"), copy0) << what << ": untouched";
            EXPECT_EQ(dir.read("USER/WAYPNT1.DAT"), onDisk(first)) << what << ": untouched";
            EXPECT_TRUE(fifoUntouched()) << what;
            restore("USER/WAYPNT.DAT");
        }
    }
    EXPECT_EQ(g_failedWrites, std::vector<int32_t>{FILE_WAYPNT}) << "one run of failures, told once";
}

// The hook hears when the writes of a file begin to fail and when one succeeds again, not of
// each write; each file has its runs; FileRecordWriteFailing tells the state; power-on forgets it.
TEST_F(DriveEntryTest, TheHookHearsWhenWritesBeginToFailAndWhenTheySucceedAgain)
{
    const std::vector<uint8_t> com = pattern(377, 5);
    const std::vector<uint8_t> log = pattern(91, 6);
    ASSERT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 0);   // copy 1: copy 0 is the next target
    std::filesystem::remove(dir.file("USER/OM0.DAT"));
    dir.makeDirectory("USER/OM0.DAT");
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 1);
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 1);
    EXPECT_EQ(FileRecordWrite(FILE_TESTLOG, 0, log.data()), 0);
    EXPECT_EQ(g_failedWrites, std::vector<int32_t>{FILE_COM}) << "told once";
    EXPECT_TRUE(g_recoveredWrites.empty());
    EXPECT_EQ(FileRecordWriteFailing(FILE_COM), 1);
    EXPECT_EQ(FileRecordWriteFailing(FILE_TESTLOG), 0);

    std::filesystem::remove(dir.file("USER/OM0.DAT"));
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 0);   // copy 0
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 0);   // copy 1: copy 0 next again
    EXPECT_EQ(g_recoveredWrites, std::vector<int32_t>{FILE_COM}) << "told once";
    EXPECT_EQ(FileRecordWriteFailing(FILE_COM), 0);
    std::filesystem::remove(dir.file("USER/OM0.DAT"));
    dir.makeDirectory("USER/OM0.DAT");
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 1);
    EXPECT_EQ(g_failedWrites, (std::vector<int32_t>{FILE_COM, FILE_COM})) << "a new run after a success";

    ASSERT_EQ(FileSystemInit(), 1);
    EXPECT_EQ(FileRecordWriteFailing(FILE_COM), 0) << "forgotten at power-on";
    EXPECT_EQ(FileRecordWrite(FILE_COM, 0, com.data()), 1);
    EXPECT_EQ(g_failedWrites.size(), 3u) << "a new power-on tells again";
    EXPECT_EQ(FileRecordWriteFailing(7), 0);
}

// Each file has its own state, each plan file too: a failing plan file stays failing (and the
// kind with it) until that file writes again, whatever the other plan files and kinds do; a
// second plan file that begins to fail is told although the kind already fails. A folder in place
// of a plan file, or of the COM list's selector, makes its writes fail.
TEST_F(DriveEntryTest, EachFileKeepsTheStateOfItsOwnLastWrite)
{
    using File = std::pair<int32_t, int32_t>;   // id, number
    const File fp47{FILE_FP, 47}, fp48{FILE_FP, 48}, fp49{FILE_FP, 49}, com{FILE_COM, 0}, nav{FILE_NAV, 0};
    struct Step {
        const char* what;
        File file;
        bool blocked;   // a folder in its place
        int32_t result;
        std::vector<StateCall> told;
        std::set<File> failing;   // afterwards
    } const steps[] = {
        {"plan 49 fails", fp49, true, 1, {{FILE_FP, 49, 1}}, {fp49}},
        {"another plan file writes", fp48, false, 0, {}, {fp49}},
        {"plan 49 fails again: told once", fp49, true, 1, {}, {fp49}},
        {"the COM list fails", com, true, 1, {{FILE_COM, 0, 1}}, {fp49, com}},
        {"the NAV list writes", nav, false, 0, {}, {fp49, com}},
        {"plan 47 fails too", fp47, true, 1, {{FILE_FP, 47, 1}}, {fp47, fp49, com}},
        {"plan 49 writes again", fp49, false, 0, {{FILE_FP, 49, 0}}, {fp47, com}},
        {"plan 47 writes again", fp47, false, 0, {{FILE_FP, 47, 0}}, {com}},
        {"the COM list writes again", com, false, 0, {{FILE_COM, 0, 0}}, {}},
        {"a plan number outside the library", {FILE_FP, 50}, false, 1, {}, {}},
    };
    for (const Step& step : steps) {
        const std::string gate = recordWriteGate(step.file.first, step.file.second);
        if (step.blocked != std::filesystem::is_directory(gate)) {
            std::filesystem::remove(gate);
            if (step.blocked) std::filesystem::create_directory(gate);
        }
        const std::vector<uint8_t> record = pattern(FileRecordEntry(step.file.first).size, 9);
        g_stateCalls.clear();
        EXPECT_EQ(FileRecordWrite(step.file.first, step.file.second, record.data()), step.result) << step.what;
        EXPECT_EQ(g_stateCalls, step.told) << step.what;
        for (const File& f : {fp47, fp48, fp49, com, nav}) {
            EXPECT_EQ(FileRecordFileWriteFailing(f.first, f.second), step.failing.count(f) ? 1 : 0)
                << step.what << ": file " << f.first << " " << f.second;
        }
        for (int32_t id = FILE_WAYPNT; id <= FILE_ACTIVE; ++id) {
            const bool kindFails = std::any_of(step.failing.begin(), step.failing.end(),
                                               [id](const File& f) { return f.first == id; });
            EXPECT_EQ(FileRecordWriteFailing(id), kindFails ? 1 : 0) << step.what << ": kind " << id;
        }
    }
    EXPECT_EQ(FileRecordFileWriteFailing(FILE_COM, 1), 0) << "a file that is not numbered has number 0 only";
}

// Whether a file may be replaced is checked without creating anything: a missing plan file or
// selector is made by the write alone, so a save that fails (a full disk) leaves none, and a
// plan file that is a symbolic link to nothing is replaced by the write without a file made where
// the link points.
TEST_F(RecordFileTest, TheCheckBeforeAWriteCreatesNothing)
{
    struct Case {
        const char* what;
        int32_t id;
        const char* entry;    // removed before the write
        bool danglingLink;    // put in its place, to "TARGET.DAT"
        bool diskFull;
        int32_t result;
        bool entryAfter;      // a regular file stands under the name afterwards
    } const cases[] = {
        {"a missing plan file, the disk full", FILE_FP, "FP/FP7.DAT", false, true, 1, false},
        {"a missing selector, the disk full", FILE_COM, "USER/OM.DAT", false, true, 1, false},
        {"a plan file linked to nothing, the disk full", FILE_FP, "FP/FP7.DAT", true, true, 1, false},
        {"a plan file linked to nothing", FILE_FP, "FP/FP7.DAT", true, false, 0, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file(c.entry));
        std::filesystem::remove(dir.file("TARGET.DAT"));
        if (c.danglingLink) std::filesystem::create_symlink(dir.file("TARGET.DAT"), dir.file(c.entry));
        const std::vector<uint8_t> record = pattern(FileRecordEntry(c.id).size, 11);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.diskFull) limit = std::make_unique<FileSizeLimit>(100);
            EXPECT_EQ(FileRecordWrite(c.id, 7, record.data()), c.result) << c.what;
        }
        EXPECT_FALSE(dir.exists("TARGET.DAT")) << c.what << ": nothing made where the link points";
        EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(c.entry))), c.entryAfter)
            << c.what;
        if (c.entryAfter) {
            EXPECT_EQ(dir.read(c.entry), onDisk(record)) << c.what;
        }
        EXPECT_FALSE(dir.exists(std::string(c.entry) + ".TMP")) << c.what;
    }
}

// ---- a file the unit may read but not write --------------------------------------------------------

// How a file is made one the unit may read but not write: mode 0444 (to a root test only once it
// has given up CAP_DAC_OVERRIDE), or the immutable flag.
enum class Lock { ReadOnly, Immutable };

class UnwritableFileTest : public DriveEntryTest {
protected:
    void TearDown() override
    {
        for (const std::string& f : immutable_) setImmutable(f, false);
        DriveEntryTest::TearDown();
    }
    // Makes `relative` unwritable; skips the test when this machine cannot.
    void lock(Lock how, const std::string& relative)
    {
        const std::string f = dir.file(relative);
        if (how == Lock::ReadOnly) {
            ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
        } else {
            if (!setImmutable(f, true)) GTEST_SKIP() << "the immutable flag cannot be set here";
            immutable_.push_back(f);
        }
        if (writableByThisThread(f)) GTEST_SKIP() << relative << " stays writable to this test";
    }
    // The newest copy of the user waypoints unwritable: power-on reads it, not the older one; the
    // next write goes to the other copy; the one after that would go over the unwritable copy and
    // fails, told once. The selector unwritable: power-on reads the copy it names, and every write
    // fails with both copies untouched. A plan file unwritable: read, and never replaced.
    void check(Lock how)
    {
        const std::vector<uint8_t> older = pattern(13500, 40), newer = pattern(13500, 50);
        const std::vector<uint8_t> next = pattern(13500, 60), lost = pattern(13500, 70);
        ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, older.data()), 0);   // copy 1
        ASSERT_EQ(FileRecordWrite(FILE_WAYPNT, 0, newer.data()), 0);   // copy 0, current
        ASSERT_NO_FATAL_FAILURE(lock(how, "USER/WAYPNT0.DAT"));
        if (IsSkipped()) return;
        ASSERT_EQ(FileSystemInit(), 1);   // as at power-on
        uint32_t status = 1;
        EXPECT_EQ(read(FILE_WAYPNT, 0, &status), newer) << "the newest copy";
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(FileRecordWrite(FILE_WAYPNT, 0, next.data()), 0) << "the other copy takes it";
        EXPECT_EQ(FileRecordWrite(FILE_WAYPNT, 0, lost.data()), 1);
        EXPECT_EQ(FileRecordWrite(FILE_WAYPNT, 0, lost.data()), 1);
        EXPECT_EQ(g_failedWrites, std::vector<int32_t>{FILE_WAYPNT});
        EXPECT_EQ(read(FILE_WAYPNT, 0, &status), next);
        EXPECT_EQ(dir.read("USER/WAYPNT0.DAT"), onDisk(newer));

        g_failedWrites.clear();
        const std::vector<uint8_t> route = pattern(5600, 80), other = pattern(5600, 90);
        ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, route.data()), 0);   // copy 1, selector 1
        ASSERT_NO_FATAL_FAILURE(lock(how, "FP/ACTIVE.DAT"));
        ASSERT_EQ(FileSystemInit(), 1);
        EXPECT_EQ(FileRecordEntry(FILE_ACTIVE).selector, 1) << "the selector is read";
        EXPECT_EQ(FileRecordWrite(FILE_ACTIVE, 0, other.data()), 1);
        EXPECT_EQ(dir.size("FP/ACTIVE0.DAT"), 0) << "the other copy is not touched";
        EXPECT_EQ(read(FILE_ACTIVE, 0, &status), route);

        ASSERT_EQ(FileRecordWrite(FILE_FP, 3, route.data()), 0);
        ASSERT_NO_FATAL_FAILURE(lock(how, "FP/FP3.DAT"));
        EXPECT_EQ(read(FILE_FP, 3, &status), route);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(FileRecordWrite(FILE_FP, 3, other.data()), 1);
        EXPECT_EQ(read(FILE_FP, 3, &status), route) << "not replaced";
        EXPECT_EQ(g_failedWrites, (std::vector<int32_t>{FILE_ACTIVE, FILE_FP}));
    }
    std::vector<std::string> immutable_;
};

TEST_F(UnwritableFileTest, AReadOnlyFileIsReadAndItsWritesFail)
{
    WithoutFileOverride asUser;
    check(Lock::ReadOnly);
}

TEST_F(UnwritableFileTest, AnImmutableFileIsReadAndItsWritesFail) { check(Lock::Immutable); }

}  // namespace
