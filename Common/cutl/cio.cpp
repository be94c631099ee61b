// Character device manager (see cio.h). State: the driver table, the 128 handle slots, the ring of
// free slot numbers and the sequence counter, all under the kernel semaphore "CIO lock". A handle
// is checked and its slot's driver copied under the lock; the driver is then called without it.
#include "cio.h"

#include <cstring>

#include "bounded_text.h"
#include "c_declar.h"
#include "kernel.h"
#include "le_bytes.h"
#include "os.h"

namespace {

// Bit 31 is outside kSequenceMask, so a slot in use can never carry this value. It also keeps
// issued handles non-negative, which leaves -1 free for failure.
constexpr uint32_t kSlotFree = 0x80000000u;
// Leaves 23 bits for the sequence, so the numbers repeat after 8388608 opens.
constexpr uint32_t kSequenceMask = 0x7FFFFF00u;
constexpr uint32_t kSlotMask = 0xFFu;

struct CioDriver {
    char name[kCioNameLength + 1];
    CioOpenEntry open;
    CioTellEntry tell;
    CioSeekEntry seek;
    CioIoctlEntry ioctl;
    CioWriteEntry write;
    CioCloseEntry close;
    int32_t value;
};

struct CioHandleSlot {
    const CioDriver* driver;
    int32_t driverHandle;
    uint32_t handleWord;   // kSlotFree, or (sequence << 8) & kSequenceMask
};

CioDriver g_drivers[kCioMaxDrivers];
int32_t g_driverCount = 0;
CioHandleSlot g_slots[kCioHandleSlots];
uint8_t g_ring[kCioHandleSlots];
uint32_t g_take = 0;
// The ring is empty when g_take equals g_put, and the entry at g_put itself is not handed out.
// With 128 entries, at most 127 handles are therefore open at once.
uint32_t g_put = kCioHandleSlots - 1;
uint32_t g_sequence = 0;
KernelSemaphore g_lock;

// Indexed by CioError, so the order must follow the enum: entry 13 is "Unsupported operation", as
// CIO_UNSUPPORTED is 13.
constexpr const char* kErrorTexts[] = {
    "Okie-Dokie",    "Bad Handle", "No Handles Available", "Bad device name", "Device already open",
    "Device not open", "Illegal read", "Open error",        "Close error",     "Tell error",
    "Seek error",    "Write error", "Read error",          "Unsupported operation", "Buffer overflow",
    "Out of range",
};

// Default entries of a driver that leaves some out.
int32_t defaultOpen(int32_t, void*, int32_t* error) { *error = CIO_OK; return 0; }
int32_t defaultTell(int32_t, int32_t* error) { *error = CIO_UNSUPPORTED; return 0; }
void defaultSeek(int32_t, int32_t, int32_t, int32_t* error) { *error = CIO_UNSUPPORTED; }
void defaultIoctl(int32_t, int32_t, void*, void*, int32_t* error) { *error = CIO_UNSUPPORTED; }
void defaultWrite(int32_t, const void*, int32_t, int32_t* error) { *error = CIO_UNSUPPORTED; }
void defaultClose(int32_t, int32_t* error) { *error = CIO_OK; }

class CioLock {
public:
    CioLock() { held = kernelObtainSemaphore(&g_lock, OS_SUSPEND) == OS_SUCCESS; }
    ~CioLock()
    {
        // The destructor also runs when the obtain failed, and a release then would give the
        // semaphore a count it never lost.
        if (held) kernelReleaseSemaphore(&g_lock);
    }
    CioLock(const CioLock&) = delete;
    CioLock& operator=(const CioLock&) = delete;
    bool held;
};

// Frees a slot and returns it to the ring; the caller holds the lock.
void putBack(uint32_t slot)
{
    g_slots[slot].handleWord = kSlotFree;
    g_slots[slot].driver = nullptr;
    // g_put moves first and the slot is written at its new place, which makes the entry returned
    // before it available. Freed slots queue behind the others, so a slot is not reused at once.
    g_put = (g_put + 1) % kCioHandleSlots;
    g_ring[g_put] = static_cast<uint8_t>(slot);
}

// The open slot a handle names, copied under the lock; false when the handle is not accepted.
bool lookUp(int32_t handle, CioHandleSlot* out, uint32_t* slotOut = nullptr)
{
    const uint32_t h = static_cast<uint32_t>(handle);
    const uint32_t slot = h & kSlotMask;
    // Bounds the index before the table is read. The failure value -1 has slot bits 255 and is
    // refused here.
    if (slot >= static_cast<uint32_t>(kCioHandleSlots)) return false;
    CioLock lock;
    if (!lock.held) return false;
    const CioHandleSlot& s = g_slots[slot];
    // Handle 0x503 names slot 3 and needs the word 0x500 there. After a close and a new open the
    // word differs, so the old handle fails. The driver test refuses a slot that cioOpen has
    // claimed but not yet finished opening.
    if (s.handleWord == kSlotFree || (h & kSequenceMask) != s.handleWord || !s.driver) return false;
    *out = s;
    if (slotOut) *slotOut = slot;
    return true;
}

}  // namespace

int32_t cioInit()
{
    const int32_t status = kernelCreateSemaphore(&g_lock, "CIO lock", 1, OS_PRIORITY);
    g_driverCount = 0;
    g_sequence = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kCioHandleSlots); ++i) {
        g_slots[i] = CioHandleSlot{nullptr, 0, kSlotFree};
        g_ring[i] = static_cast<uint8_t>(i);
    }
    g_take = 0;
    g_put = kCioHandleSlots - 1;
    return status;
}

int32_t cioInstall(const char* name, int32_t driverValue, CioOpenEntry open, CioTellEntry tell, CioSeekEntry seek,
                   CioIoctlEntry ioctl, CioWriteEntry write, CioCloseEntry close)
{
    CioLock lock;
    if (!lock.held) return CIO_OVERFLOW;
    // Entries are only added, so the pointers kept in open slots stay valid while further drivers
    // are installed.
    if (g_driverCount >= kCioMaxDrivers) return CIO_OVERFLOW;
    CioDriver& d = g_drivers[g_driverCount];
    copyBoundedText(d.name, sizeof d.name, name);
    // Replacing missing entries here lets the other calls go through the pointers without a null
    // test.
    d.open = open ? open : defaultOpen;
    d.tell = tell ? tell : defaultTell;
    d.seek = seek ? seek : defaultSeek;
    d.ioctl = ioctl ? ioctl : defaultIoctl;
    d.write = write ? write : defaultWrite;
    d.close = close ? close : defaultClose;
    d.value = driverValue;
    ++g_driverCount;
    return CIO_OK;
}

int32_t cioOpen(const char* name, void* argument, int32_t* error)
{
    int32_t ignored = 0;
    // Gives the code below one place to write to when the caller does not want the error.
    if (!error) error = &ignored;
    uint32_t slot;
    const CioDriver* driver = nullptr;
    {
        CioLock lock;
        if (!lock.held || g_take == g_put) {
            *error = CIO_NO_HANDLES;
            return -1;
        }
        slot = g_ring[g_take];
        g_take = (g_take + 1) % kCioHandleSlots;
        // The slot is claimed before the driver is called, because the lock is given up during
        // that call. Sequence 5 gives the word 0x500. The number is used up even if the open
        // fails.
        g_slots[slot].handleWord = (g_sequence << 8) & kSequenceMask;
        ++g_sequence;
        for (int32_t i = 0; name && i < g_driverCount; ++i) {
            // The first match wins, so of two drivers with the same name the one installed earlier
            // is opened. A null name skips the search and ends as CIO_BAD_NAME.
            if (std::strcmp(g_drivers[i].name, name) == 0) {
                driver = &g_drivers[i];
                break;
            }
        }
        if (!driver) {
            putBack(slot);
            *error = CIO_BAD_NAME;
            return -1;
        }
    }
    int32_t driverError = CIO_OK;
    // Runs without the lock, so a slow driver does not hold up users of other devices. The slot is
    // out of the ring and cannot be given to anyone else meanwhile.
    const int32_t driverHandle = driver->open(driver->value, argument, &driverError);
    CioLock lock;
    // A stop ended the wait: the device is closed again and the slot stays taken until the table is
    // rebuilt at the next power-on.
    if (!lock.held) {
        int32_t closeError = CIO_OK;
        if (driverError == CIO_OK) driver->close(driverHandle, &closeError);
        *error = CIO_NO_HANDLES;
        return -1;
    }
    if (driverError != CIO_OK) {
        putBack(slot);
        *error = driverError;
        return -1;
    }
    // From here lookUp accepts the slot. Driver and driver handle are set under one lock, so no
    // caller sees one without the other.
    g_slots[slot].driver = driver;
    g_slots[slot].driverHandle = driverHandle;
    *error = CIO_OK;
    // The word's low 8 bits are zero, so the slot number fits beneath it: slot 3 with word 0x500
    // gives 0x503. The first open after cioInit can return 0, which is a valid handle.
    return static_cast<int32_t>(slot | g_slots[slot].handleWord);
}

int32_t cioTell(int32_t handle, int32_t* position)
{
    CioHandleSlot s;
    if (!lookUp(handle, &s)) return CIO_BAD_HANDLE;
    int32_t error = CIO_OK;
    const int32_t at = s.driver->tell(s.driverHandle, &error);
    // Stored whatever the status, so the position means something only when the return value is
    // CIO_OK.
    if (position) *position = at;
    return error;
}

int32_t cioSeek(int32_t handle, int32_t offset, int32_t whence)
{
    CioHandleSlot s;
    if (!lookUp(handle, &s)) return CIO_BAD_HANDLE;
    // Preset to success, so a driver entry that leaves the error untouched counts as having
    // succeeded.
    int32_t error = CIO_OK;
    s.driver->seek(s.driverHandle, offset, whence, &error);
    return error;
}

int32_t cioIoctl(int32_t handle, int32_t command, void* input, void* output)
{
    CioHandleSlot s;
    if (!lookUp(handle, &s)) return CIO_BAD_HANDLE;
    int32_t error = CIO_OK;
    s.driver->ioctl(s.driverHandle, command, input, output, &error);
    return error;
}

int32_t cioWrite(int32_t handle, const void* bytes, int32_t length)
{
    CioHandleSlot s;
    if (!lookUp(handle, &s)) return CIO_BAD_HANDLE;
    int32_t error = CIO_OK;
    s.driver->write(s.driverHandle, bytes, length, &error);
    return error;
}

int32_t cioWriteDiscrete(const DiscreteCommand* commands, int32_t count)
{
    int32_t error = 0;
    const int32_t handle = cioOpen("DISCRETE", nullptr, &error);
    // The fallback -1 keeps a failed open from being returned as 0.
    if (handle < 0) return error != 0 ? error : -1;
    for (int32_t i = 0; i < count; ++i) cioWriteDiscreteOn(handle, commands[i]);
    cioClose(handle);
    return 0;
}

int32_t cioWriteDiscreteOn(int32_t handle, const DiscreteCommand& command)
{
    uint8_t record[4];
    // The casts keep the two's complement bits, so output 5 with value -1 is sent as 05 00 FF FF.
    writeLe16(record, static_cast<uint16_t>(command.output));
    writeLe16(record + 2, static_cast<uint16_t>(command.value));
    return cioWrite(handle, record, sizeof record);
}

int32_t cioClose(int32_t handle)
{
    CioHandleSlot s;
    uint32_t slot = 0;
    if (!lookUp(handle, &s, &slot)) return CIO_BAD_HANDLE;
    int32_t error = CIO_OK;
    // The slot stays taken while the driver closes, so it cannot be reissued before the device is
    // released.
    s.driver->close(s.driverHandle, &error);
    if (error != CIO_OK) return error;
    CioLock lock;
    if (!lock.held) return CIO_OK;   // stopping: the table is rebuilt at the next power-on
    // Freed only if the handle still names the slot (no second close got there first).
    if (g_slots[slot].handleWord == (static_cast<uint32_t>(handle) & kSequenceMask)) putBack(slot);
    return CIO_OK;
}

const char* cioErrorText(int32_t code)
{
    if (code < 0 || code >= static_cast<int32_t>(sizeof kErrorTexts / sizeof kErrorTexts[0])) {
        return "invalid error code";
    }
    return kErrorTexts[code];
}

void postBytesToQueue(int32_t index, const uint8_t* bytes, int32_t count, const char* failText)
{
    for (int32_t i = 0; i < count; ++i) {
        // Each byte is widened to a whole queue word. A failed send does not end the loop, so
        // later bytes can still get in once the reader has made room.
        const QueueWord word = bytes[i];
        G2_CHECK(osQueueSend(index, &word, 1, OS_NO_SUSPEND) != OS_SUCCESS, REPORT_WARNING, "F000", "%s", failText);
    }
}
