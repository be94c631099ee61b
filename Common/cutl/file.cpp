// Record files on drive "C:" (see file.h): the file table, record reads with the CRC check and
// the fall-back to the other copy, and writes that never leave the last good record unreadable.
#include "file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "crc32.h"
#include "fsshim.h"
#include "le_bytes.h"

#include "pwrf.h"

namespace {

RecordFile g_files[kRecordFileCount];   // written by FileSystemInit; selectors under the fs lock
uint8_t g_registered[kRecordFileCount];
// The last write of the file failed (since power-on), by FileId and file number (0 for a file that
// is not numbered); written under the fs lock, read anywhere.
std::atomic<bool> g_writeFailing[kRecordFileCount][kRecordFileNumbers];
std::atomic<FileWriteStateHook> g_writeStateHook{nullptr};

constexpr const char* kDrive = "C:";
constexpr size_t kNameSize = 64;

bool validFile(int32_t id) { return id >= 0 && id < kRecordFileCount && g_registered[id] && g_files[id].size > 0; }

// "<base><n>.<ext>"
void numberedName(char* out, const RecordFile& f, int n)
{
    std::snprintf(out, kNameSize, "%s%d.%s", f.base, n, f.extension);
}

// "<base>.<ext>"
void plainName(char* out, const RecordFile& f) { std::snprintf(out, kNameSize, "%s.%s", f.base, f.extension); }

// The file a read or write of (file, number) addresses: the copy `copy` of a two-copy file, the
// numbered file, or the single file. False for a number outside a numbered file's range.
bool recordName(char* out, const RecordFile& f, int32_t number, int copy)
{
    if (f.twoCopies) {
        numberedName(out, f, copy);
    } else if (f.count > 0) {
        if (number < 0 || number >= f.count) return false;
        numberedName(out, f, number);
    } else {
        plainName(out, f);
    }
    return true;
}

enum class ReadResult { Good, NotOpened, BadCrc };

// Reads one file's record and checks its CRC; a mismatch (also a short file) is reported. A reader's
// open: a copy the unit may read but not write is read all the same.
ReadResult readRecordFile(const char* name, uint8_t* record, uint16_t size)
{
    int handle = fsOpenExisting(name);
    if (handle < 0) return ReadResult::NotOpened;
    uint16_t got = fsRead(handle, record, size);
    uint8_t stored[kRecordCrcSize] = {};
    uint16_t gotCrc = fsRead(handle, stored, kRecordCrcSize);
    fsClose(handle);
    if (got == size && gotCrc == kRecordCrcSize && Crc32Update(0, record, size) == readLe32(stored)) {
        return ReadResult::Good;
    }
    G2_REPORT(REPORT_WARNING, "F000", "CRC error in %s", name);
    return ReadResult::BadCrc;
}

// Writes record and CRC at the start of the open file and forces them to the disk.
bool writeOpenRecord(int handle, const uint8_t* record, uint16_t size)
{
    uint8_t crc[kRecordCrcSize];
    writeLe32(crc, Crc32Update(0, record, size));
    return fsSeek(handle, 0, 0) == 0 && fsWrite(handle, record, size) == size &&
           fsWrite(handle, crc, kRecordCrcSize) == kRecordCrcSize && fsFlush(handle) == 1;
}

// Writes a file in place (created if missing, not truncated).
bool writeRecordInPlace(const char* name, const uint8_t* record, uint16_t size)
{
    int handle = fsOpen(name, 0, 0);
    if (handle < 0) return false;
    bool ok = writeOpenRecord(handle, record, size);
    fsClose(handle);
    return ok;
}

// Writes a new file under a temporary name and renames it over `name` (a rename would replace even
// a file the unit may not write: such a file is refused first, as the write in place refuses it).
bool writeRecordReplacing(const char* name, const uint8_t* record, uint16_t size)
{
    if (!fsWritable(name)) return false;
    char temporary[kNameSize + 4];
    std::snprintf(temporary, sizeof temporary, "%s.TMP", name);
    if (!fsRemove(temporary)) return false;   // a torn temporary of an interrupted write
    int handle = fsOpen(temporary, 0, 0);
    if (handle < 0) return false;
    bool ok = writeOpenRecord(handle, record, size);
    fsClose(handle);
    if (ok) ok = fsRename(temporary, name) == 1;
    if (!ok) fsRemove(temporary);
    return ok;
}

bool writeSelector(const RecordFile& f, uint8_t selector)
{
    char name[kNameSize];
    plainName(name, f);
    int handle = fsOpen(name, 0, 0);
    if (handle < 0) return false;
    bool ok = fsSeek(handle, 0, 0) == 0 && fsWrite(handle, &selector, 1) == 1 && fsFlush(handle) == 1;
    fsClose(handle);
    return ok;
}

// The copy of a two-copy file written last by its files' modification times: the choice when the
// selector cannot be read. A copy that is not a regular file does not count; with equal times, or
// neither copy there, copy 0. A newest copy that turns out damaged is passed over by the read's
// fall-back to the other copy.
uint8_t copyWrittenLast(const RecordFile& f)
{
    char name[kNameSize];
    int64_t time[2] = {};
    bool present[2] = {};
    for (int i = 0; i < 2; ++i) {
        numberedName(name, f, i);
        present[i] = fsModifiedTime(name, &time[i]) == 1;
    }
    if (present[0] && present[1]) return time[1] > time[0] ? 1 : 0;
    return present[1] ? 1 : 0;
}

// The selector of a two-copy file at registration. A byte 0 or 1 is taken; any other byte is
// replaced by 0; an empty file stays as it is (0). A missing selector is made, empty (0). One that is
// there but cannot be read (a directory, a device or a FIFO under its name, a file the unit may
// not read) leaves the copies' times to tell which copy is current; writes then fail until it is
// mended (FileRecordWrite).
void registerSelectorLocked(RecordFile& f)
{
    char name[kNameSize];
    plainName(name, f);
    f.selector = 0;
    int handle = fsOpenExisting(name);
    if (handle >= 0) {
        uint8_t byte = 0;
        const uint16_t got = fsRead(handle, &byte, 1);
        fsClose(handle);
        if (got == 1 && byte <= 1) f.selector = byte;
        else if (got == 1) writeSelector(f, 0);
        return;
    }
    handle = fsOpen(name, 0, 0);   // creates a missing selector, empty (0)
    if (handle >= 0) {
        fsClose(handle);
        return;
    }
    f.selector = copyWrittenLast(f);
}

// Registration work inside a session.
void registerFileLocked(RecordFile& f)
{
    char name[kNameSize];
    int files = f.count;
    if (f.twoCopies) {
        registerSelectorLocked(f);
        files = 2;
    }
    if (f.size == 0) return;
    if (files == 0) files = 1;
    for (int i = 0; i < files; ++i) {
        recordName(name, f, i, i);
        int handle = fsOpen(name, 0, 0);   // opening creates a missing file, empty
        if (handle >= 0) fsClose(handle);
    }
}

}  // namespace

int32_t FileSystemEnter(int32_t lock, const char* drive)
{
    if (lock && !fsLock(1)) return 1;
    fsBegin();
    fsSelectDrive(drive);
    return 0;
}

void FileSystemLeave(const char* drive)
{
    fsReleaseDrive(drive);
    fsEnd();
    fsUnlock();
}

int32_t FileSystemInit()
{
    if (FileSystemEnter(1, kDrive) != 0) return 0;
    for (auto& kind : g_writeFailing) {
        for (std::atomic<bool>& failing : kind) failing.store(false);
    }
    fsMakeDirectory("C:\\USER");
    fsMakeDirectory("C:\\FP");
    FileSystemLeave(kDrive);

    FileRecordRegister(FILE_WAYPNT, 0, 2, "C:\\USER\\WAYPNT", "DAT", 13500);
    FileRecordRegister(FILE_COM, 0, 2, "C:\\USER\\COM", "DAT", 377);
    FileRecordRegister(FILE_NAV, 0, 2, "C:\\USER\\NAV", "DAT", 377);
    FileRecordRegister(FILE_TESTLOG, 0, 1, "C:\\USER\\TESTLOG", "DAT", 91);
    FileRecordRegister(FILE_CHKLST, 0, 2, "C:\\USER\\CHKLST", "DAT", 47676);
    FileRecordRegister(FILE_FP, 50, 1, "C:\\FP\\FP", "DAT", 5600);
    FileRecordRegister(FILE_ACTIVE, 0, 2, "C:\\FP\\ACTIVE", "DAT", 5600);
    return fsReleaseDrive(kDrive);
}

void FileRecordRegister(int32_t id, uint16_t count, int32_t copies, const char* base, const char* extension,
                        uint16_t size)
{
    if (id < 0 || id >= kRecordFileCount || !base || !extension) return;
    if (FileSystemEnter(1, kDrive) != 0) return;
    RecordFile& f = g_files[id];
    f = RecordFile{std::min(count, kRecordFileNumbers), base, extension, size, copies == 2 ? 1 : 0, 0};
    registerFileLocked(f);
    g_registered[id] = 1;
    FileSystemLeave(kDrive);
}

uint32_t FileRecordRead(int32_t id, int32_t number, void* record)
{
    if (!validFile(id) || !record) return 1;
    auto* bytes = static_cast<uint8_t*>(record);
    if (FileSystemEnter(1, kDrive) != 0) return 1;
    RecordFile& f = g_files[id];
    char name[kNameSize];
    ReadResult result = ReadResult::NotOpened;
    if (recordName(name, f, number, f.selector)) result = readRecordFile(name, bytes, f.size);
    if (result != ReadResult::Good && f.twoCopies) {
        // One damaged copy must not lose the last good record: the other copy holds the one before.
        int other = f.selector ^ 1;
        recordName(name, f, number, other);
        if (readRecordFile(name, bytes, f.size) == ReadResult::Good) {
            f.selector = static_cast<uint8_t>(other);   // the next write replaces the damaged copy
            result = ReadResult::Good;
        }
    }
    FileSystemLeave(kDrive);
    return result == ReadResult::Good ? 0 : 1;
}

uint32_t FileRecordReadCopy(int32_t id, int32_t copy, void* record)
{
    if (!validFile(id) || !record || (copy != 0 && copy != 1)) return 1;
    if (FileSystemEnter(1, kDrive) != 0) return 1;
    RecordFile& f = g_files[id];
    bool good = false;
    if (f.twoCopies) {
        char name[kNameSize];
        recordName(name, f, 0, copy);
        good = readRecordFile(name, static_cast<uint8_t*>(record), f.size) == ReadResult::Good;
        if (good) f.selector = static_cast<uint8_t>(copy);   // the next write replaces the other copy
    }
    FileSystemLeave(kDrive);
    return good ? 0 : 1;
}

int32_t FileRecordWrite(int32_t id, int32_t number, const void* record)
{
    if (!validFile(id) || !record) return 1;
    // The file whose state the write sets: a numbered file by its number, any other as 0.
    const bool numbered = !g_files[id].twoCopies && g_files[id].count > 0;
    if (numbered && (number < 0 || number >= g_files[id].count)) return 1;
    const int32_t file = numbered ? number : 0;
    if (!pwrfWriteAllowed()) return 1;   // barred while the power fails: not written
    const auto* bytes = static_cast<const uint8_t*>(record);
    pwrfLockWrites();
    if (FileSystemEnter(1, kDrive) != 0) {
        pwrfUnlockWrites();
        return 1;
    }
    RecordFile& f = g_files[id];
    char name[kNameSize];
    bool ok = false;
    if (f.twoCopies) {
        // The selector must be able to take the flip before the other copy is touched: a write
        // that could not finish leaves both copies as they were, so that the copies' times, which
        // decide when the selector cannot be read (registerSelectorLocked), still name the record
        // last stored.
        uint8_t target = f.selector ^ 1;
        plainName(name, f);
        if (fsWritable(name)) {
            recordName(name, f, number, target);
            ok = writeRecordInPlace(name, bytes, f.size) && writeSelector(f, target);
        }
        if (ok) f.selector = target;
    } else if (recordName(name, f, number, 0)) {
        ok = writeRecordReplacing(name, bytes, f.size);
    }
    const bool changed = g_writeFailing[id][file].exchange(!ok) == ok;
    FileSystemLeave(kDrive);
    pwrfUnlockWrites();
    if (changed) {
        const FileWriteStateHook hook = g_writeStateHook.load();
        if (hook) hook(id, file, ok ? 0 : 1);
    }
    return ok ? 0 : 1;
}

void FileRecordSetWriteStateHook(FileWriteStateHook hook) { g_writeStateHook.store(hook); }

int32_t FileRecordWriteFailing(int32_t id)
{
    if (id < 0 || id >= kRecordFileCount) return 0;
    for (const std::atomic<bool>& failing : g_writeFailing[id]) {
        if (failing.load()) return 1;
    }
    return 0;
}

int32_t FileRecordFileWriteFailing(int32_t id, int32_t number)
{
    if (id < 0 || id >= kRecordFileCount || number < 0 || number >= kRecordFileNumbers) return 0;
    return g_writeFailing[id][number].load() ? 1 : 0;
}

RecordFile FileRecordEntry(int32_t id)
{
    if (id < 0 || id >= kRecordFileCount) return RecordFile{0, nullptr, nullptr, 0, 0, 0};
    if (FileSystemEnter(1, kDrive) != 0) return RecordFile{0, nullptr, nullptr, 0, 0, 0};
    RecordFile copy = g_files[id];
    FileSystemLeave(kDrive);
    return copy;
}
