// The settings store (see E2Prom.h): item table, cache, "E2DATA" lock, store defaults, the
// configuration messages and the "eeprom" command set.
#include "E2Prom.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "altimeter.h"
#include "bsp.h"
#include "c_declar.h"
#include "cio.h"
#include "console_token.h"
#include "hostwait.h"
#include "kernel.h"
#include "le_bytes.h"
#include "map_field_ids.h"
#include "msg.h"
#include "os.h"
#include "task_ids.h"

namespace {

// ---- item table ----------------------------------------------------------------------------------
// What E2PromDefaults writes when an item's load failed.
enum class StoreDefault : uint8_t {
    None,           // nothing is written
    Number,         // `value`, little-endian, in the item's size
    Zero,           // all zero
    Blanks,         // all blanks
    SerialPorts,    // kSerialPortDefault
    ComRecent,      // eight uint16 17968 + 4i
    NavRecent,      // eight uint16 15408 + 2i
    MapSettings,    // four MapSettings {600000, 0x0E050555, 0}
    MapFields,      // kMapFieldDefault
    SysMode,        // the system-mode record below
    RunwayLimits,   // three int32 {0, 1, 0}
};

// One row of the item table: how writes to an item are saved, and what happens when its load
// fails. Group and default are independent, so item 3 raises message 45 yet has no default, while
// item 0 gets a default and raises nothing.
struct ItemSpec {
    // Copied into the item's descriptor by E2PromInit; from then on E2PromWrite looks at the
    // descriptor, not at this table.
    bool deferred;
    uint8_t group;   // configuration message raised by a failed load (45, 46, 47), 0 none
    StoreDefault store;
    // Read for StoreDefault::Number alone; the other kinds ignore it.
    uint32_t value;
};

constexpr ItemSpec kNone{false, 0, StoreDefault::None, 0};
constexpr ItemSpec kZero{false, 0, StoreDefault::Zero, 0};
// Builds a Number row. The optional arguments are group, then deferred: number(1200, 47, true) is
// a deferred item that defaults to 1200 and raises message 47.
constexpr ItemSpec number(uint32_t v, uint8_t group = 0, bool deferred = false)
{
    return {deferred, group, StoreDefault::Number, v};
}

// Indexed by item number, so the order of the rows must match kE2ItemSizes. E2PromStoreDefault
// writes some kinds at a fixed length (SerialPorts 32 bytes, MapFields 96), so such a row must
// stay with an item of at least that size.
constexpr ItemSpec kItemSpecs[kE2ItemCount] = {
    number(0), number(0), number(128),                                         //  0- 2
    {false, 45, StoreDefault::None, 0},                                        //  3 serial number
    number(0), number(0),                                                      //  4- 5
    kNone, kNone, kNone, kNone,                                                //  6- 9
    {false, 45, StoreDefault::None, 0}, {false, 45, StoreDefault::None, 0},    // 10-11
    number(0, 46), number(485, 46), number(2915, 46), number(4315, 46),        // 12-15
    {false, 46, StoreDefault::Zero, 0}, {false, 46, StoreDefault::SerialPorts, 0},   // 16-17
    number(10), number(1), kNone, kZero, kZero,                                // 18-22
    kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero,      // 23-32
    kNone, kNone,                                                              // 33-34
    {true, 47, StoreDefault::Zero, 0},                                         // 35
    {true, 47, StoreDefault::ComRecent, 0},                                    // 36
    {true, 47, StoreDefault::NavRecent, 0},                                    // 37
    {true, 47, StoreDefault::MapSettings, 0},                                  // 38
    {true, 47, StoreDefault::MapFields, 0},                                    // 39
    number(1200, 47, true), number(0, 47, true), number(0),                    // 40-42
    number(0, 47), number(0), number(0, 0, true), number(60, 47),              // 43-46
    {true, 0, StoreDefault::Zero, 0}, {true, 0, StoreDefault::Zero, 0},        // 47-48
    number(0, 0, true),                                                        // 49
    {true, 47, StoreDefault::SysMode, 0},                                      // 50
    {false, 0, StoreDefault::RunwayLimits, 0},                                 // 51
    {false, 47, StoreDefault::Blanks, 0},                                      // 52
    number(0), number(0), number(0), number(0), number(1),                     // 53-57
    {true, 0, StoreDefault::Zero, 0},                                          // 58
};

// Copied whole, so its 32 bytes must match the size of item 17.
constexpr uint8_t kSerialPortDefault[32] = {3, 7, 2, 7, 2, 4, 2, 4, 1, 4, 1, 4, 0, 0, 0, 0,
                                            3, 4, 1, 4, 1, 4, 1, 4, 0, 0, 0, 0, 1, 1, 0, 0};
// The data fields of the four map setups' six slots, one map a line.
constexpr int32_t kMapFieldDefault[24] = {
    MAP_FIELD_ALT,      MAP_FIELD_ALT,        MAP_FIELD_ALT,          MAP_FIELD_ALT,      MAP_FIELD_ALT, MAP_FIELD_UTC,
    MAP_FIELD_ALT,      MAP_FIELD_ETA,        MAP_FIELD_HDG,          MAP_FIELD_DTK,      MAP_FIELD_XTE, MAP_FIELD_UTC,
    MAP_FIELD_ALT,      MAP_FIELD_GPS_ALT,    MAP_FIELD_GPS_VS,       MAP_FIELD_TKE,      MAP_FIELD_TAS, MAP_FIELD_UTC,
    MAP_FIELD_DEST_ETA, MAP_FIELD_FUEL_ENDUR, MAP_FIELD_FUEL_TO_DEST, MAP_FIELD_DEST_ETE, MAP_FIELD_WND, MAP_FIELD_UTC,
};

// ---- store state -----------------------------------------------------------------------------------
KernelSemaphore g_lock;                   // "E2DATA"
std::atomic<bool> g_lockCreated{false};   // E2PromInit ran: a read or write before it is refused
E2PromItem g_items[kE2ItemCount];         // under g_lock
// The spare byte after each item is part of the array but belongs to no item. The descriptors
// point into this array, so it is reached under g_lock as they are.
uint8_t g_cache[kE2LayoutTotal];          // the cache blocks, one per item at its location
E2PromMemoryBacking g_ownBacking;         // used when the host installs none
std::atomic<E2PromBacking*> g_backing{nullptr};
// Atomic because E2PromAlertRaised and E2PromPostAlerts read the flags without g_lock. Set by
// E2PromDefaults and cleared only by the next E2PromInit.
std::atomic<bool> g_groups[3];            // message groups 45, 46, 47
std::atomic<bool> g_storePending{false};  // a store found the lock busy
int32_t g_device = -1;                    // "EEPROM" device handle (CORRUPT)

// The acquire load pairs with the release store in E2PromSetBacking, so a thread that sees the new
// pointer also sees the backing it points to fully built.
E2PromBacking& backing()
{
    E2PromBacking* b = g_backing.load(std::memory_order_acquire);
    return b ? *b : g_ownBacking;
}

// Refuses negative numbers as well as those past the end. Each public call tests this before it
// indexes a table.
bool validItem(int32_t n) { return n >= 0 && n < kE2ItemCount; }

// Maps messages 45, 46 and 47 to flags 0, 1 and 2. Any other number gives -1, including the 0 that
// means no group in the item table, so callers must test for a negative result before indexing
// g_groups.
int groupIndex(uint8_t message)
{
    return message >= MSG_CONFIG_FAILURE && message <= MSG_CONFIG_ERROR ? message - MSG_CONFIG_FAILURE : -1;
}

// Saves every dirty item; caller holds g_lock. An item whose save fails stays dirty, so the next
// store tries it again.
void storeDirtyLocked()
{
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        E2PromItem& item = g_items[n];
        if (!item.dirty) continue;
        // The status is kept even when the save fails: later reads then return that error together
        // with the new bytes from the cache, until a store succeeds.
        item.status = E2PromSaveItem(item.cache, n);
        if (item.status == 0) item.dirty = 0;
    }
}

// Takes g_lock without waiting and saves the dirty items while a store is pending. Every holder
// runs this after releasing, so a store that found the lock busy is done by the thread that held
// it (the pending flag is set before the store tries the lock, and every release checks it).
void runPendingStore()
{
    // The flag is tested again after each release. A store that arrives while this thread is
    // saving sets the flag and fails to get the lock; without another pass its request would wait
    // for some later holder.
    while (g_storePending.load(std::memory_order_acquire) &&
           kernelObtainSemaphore(&g_lock, OS_NO_SUSPEND) == OS_SUCCESS) {
        // The flag is cleared before the items are scanned, so a request made during the scan sets
        // it again and is not lost. The exchange also skips the scan when another thread has
        // already served the request.
        if (g_storePending.exchange(false, std::memory_order_acq_rel)) storeDirtyLocked();
        kernelReleaseSemaphore(&g_lock);
    }
}

// Waits without a time limit once the semaphore exists. Each true result must be matched by one
// releaseLock.
bool obtainLock()
{
    if (!g_lockCreated.load()) return false;
    int32_t status = kernelObtainSemaphore(&g_lock, OS_SUSPEND);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to obtain EEPROMDataSemaphore %X",
             static_cast<unsigned>(status));
    return status == OS_SUCCESS;
}

// The pending store runs after the release because runPendingStore takes the semaphore again
// itself. The thread that releases may therefore spend time saving items that other threads wrote.
void releaseLock()
{
    int32_t status = kernelReleaseSemaphore(&g_lock);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to release EEPROMDataSemaphore %X",
             static_cast<unsigned>(status));
    runPendingStore();
}

// The descriptor is defined and placed inside the device; reported when not.
bool itemPlaced(const E2PromItem& item)
{
    // An undefined size (0xFFFF) is refused first. A defined item may end at 8175 at the latest:
    // location 8000 with size 175 passes, size 176 does not.
    bool placed = item.size != kE2UndefinedSize && item.cache != nullptr &&
                  static_cast<uint32_t>(item.location) + item.size <= kE2LastByte;
    G2_CHECK(!placed, REPORT_ERROR, "F000", "E2Prom size or location error");
    return placed;
}

// ---- the EEPROM device -------------------------------------------------------------------------------
// The host installs no EEPROM driver, so the open fails ("Bad device name") and CORRUPT reports
// its seek and write failures.
void overwriteDevice(uint32_t start)
{
    // Must be as long as the largest write. `start` may not exceed kE2LayoutLimit, since the
    // length is an unsigned difference: a start of 2 writes 8174 zero bytes.
    static const uint8_t zeros[kE2LayoutLimit] = {};
    int32_t error = cioSeek(g_device, static_cast<int32_t>(start), 0);
    G2_CHECK(error != 0, REPORT_SDL, "F000", "E2Prom seek error - %d", static_cast<int>(error));
    error = cioWrite(g_device, zeros, kE2LayoutLimit - start);
    G2_CHECK(error != 0, REPORT_SDL, "F000", "E2Prom write error - %d", static_cast<int>(error));
}

// ---- "eeprom" command set ----------------------------------------------------------------------------
constexpr size_t kTokenSize = 64;

// Item number token as a decimal number; false when the token holds no digits.
bool parseItemNumber(const char* token, int32_t* n)
{
    char* end = nullptr;
    // Parsing stops at the first character that is not a digit, so "12x" gives 12. The result is
    // clamped to -1..32767, and both ends lie outside the item table, so a huge number cannot turn
    // into a valid item when it is narrowed to 32 bits.
    long v = std::strtol(token, &end, 10);
    if (end == token) return false;
    *n = v < -1 ? -1 : (v > 0x7FFF ? 0x7FFF : static_cast<int32_t>(v));
    return true;
}

void commandClear(int channel, const char* rest)
{
    char token[kTokenSize];
    int32_t n = 0;
    if (!copyConsoleToken(&rest, kConsoleSeparators, token, sizeof token) || !parseItemNumber(token, &n)) {
        cliPuts(channel, "Bad parameter in command CLEAR\n\rUsage: clear <item num>");
        return;
    }
    // A number outside the table is not refused here; E2PromClearItem reports it and writes
    // nothing.
    E2PromClearItem(n);
}

void commandCorrupt(int, const char* rest)
{
    char token[kTokenSize];
    bool all = copyConsoleToken(&rest, kConsoleSeparators, token, sizeof token);   // any second token counts as "ALL"
    overwriteDevice(all ? 2u : e2ItemLocation(E2_RESERVED_33));
    // The cache must not write the damage over again.
    if (!obtainLock()) return;
    // Deferred values not yet saved are dropped from the next store, but the cache keeps them, so
    // reads still return them until the next E2PromInit.
    for (E2PromItem& item : g_items) item.dirty = 0;
    releaseLock();
}

void commandHelp(int channel, const char*)
{
    static constexpr const char* kHelp[] = {
        "Command   Parameters    Description\r\n",
        "-------   ----------    -----------\r\n",
        "HELP                    This screen\r\n",
        "CLEAR     Enum #        Reset specific EEPROM entry\r\n",
        "VIEW      Enum #        Display specific EEPROM value\r\n",
        "SET       Enum # Value  Set specific EEPROM value\r\n",
        "                        Value = a hex number\r\n",
        "STORE                   Force write to EEPROM\r\n",
        "RESET                   Clear Entire EEPROM\r\n",
        "CORRUPT   [ALL]         Corrupt user setups or ALL contents\r\n",
    };
    for (const char* line : kHelp) cliPuts(channel, line);
}

// Leaves the serial number and the two power-up counters alone. The other items become all zero,
// not their store defaults, and the deferred ones reach the backing only with the next store.
void commandReset(int, const char*)
{
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        if (n == E2_SERIAL_NUMBER || n == E2_POWERUP_COUNT || n == E2_POWERUP_TIME) continue;
        E2PromClearItem(n);
    }
}

// Reads the item number that starts a command's arguments and the item's size; prints `usage`
// or "Undefined Element" and returns false when there is no such item.
bool takeItemArgument(int channel, const char** rest, const char* usage, int32_t* n, int32_t* size)
{
    // On success *rest has moved past the item number, so SET can go on to read its value from the
    // same cursor.
    char token[kTokenSize];
    if (!copyConsoleToken(rest, kConsoleSeparators, token, sizeof token) || !parseItemNumber(token, n)) {
        cliPuts(channel, usage);
        return false;
    }
    // Also refuses the clamped numbers from parseItemNumber, so the callers may index and size
    // their buffers by the item.
    if (E2PromItemSize(*n, size) != 0) {
        cliPuts(channel, "Undefined Element");
        return false;
    }
    return true;
}

void commandSet(int channel, const char* rest)
{
    int32_t n = 0;
    int32_t size = 0;
    if (!takeItemArgument(channel, &rest, "Bad parameter in command SET\n\rUsage: set <item num> <value>", &n, &size)) {
        return;
    }
    // Holds the largest item, 257 bytes. It starts as zeros, so the leading bytes for which no
    // digits were typed are written as 0.
    uint8_t bytes[257] = {};
    char value[kTokenSize];
    if (!copyConsoleToken(&rest, kConsoleSeparators, value, sizeof value)) {
        cliPuts(channel, "Bad parameter in command SET\n\rUsage: set <item num> <value>");
        return;
    }
    // Hex digits from the right end, two at a time (a single leftmost digit alone); the k-th pair
    // from the right goes to byte size - 1 - k. Digits beyond the item's size are ignored.
    int32_t end = static_cast<int32_t>(std::strlen(value));
    // Digits are entered in the byte order that VIEW prints. For the two-byte item 40, "4B0" gives
    // B0 in byte 1 and then 04 in byte 0; its little-endian default 1200 (0x04B0) is therefore
    // typed as "B004".
    for (int32_t k = 0; end > 0 && k < size; ++k) {
        int32_t start = end >= 2 ? end - 2 : 0;
        char pair[3] = {value[start], start + 1 < end ? value[start + 1] : '\0', '\0'};
        unsigned digits = 0;
        // The item is written only after the loop, so a pair refused here leaves it as it was.
        if (std::sscanf(pair, end - start == 2 ? "%2x" : "%1x", &digits) != 1) {
            cliPuts(channel, "Bad parameter in command SET\n\rUsage: set <item num> <hex value>");
            return;
        }
        bytes[size - 1 - k] = static_cast<uint8_t>(digits);
        end = start;
    }
    E2PromWrite(bytes, n);
}

void commandStore(int channel, const char*)
{
    // Returns without waiting for the lock, so the text below can appear while another thread has
    // still to do the saving.
    E2PromStore();
    cliPuts(channel, "EEPROM Stored\r\n");
}

void commandView(int channel, const char* rest)
{
    int32_t n = 0;
    int32_t size = 0;
    if (!takeItemArgument(channel, &rest, "Bad parameter in command VIEW\n\rUsage: view <item num>", &n, &size)) return;
    uint8_t bytes[257] = {};
    // A non-zero status prints nothing, even though the read may have filled the buffer. This is
    // the case for an item whose load failed and that has no store default.
    if (E2PromRead(bytes, n) != 0) return;
    char line[201] = "EEPROM: ";
    size_t used = std::strlen(line);
    // Each byte takes three characters after the eight of the heading, so the line holds at most
    // 64 bytes (8 + 3 * 64 = 200, plus the terminator). Longer items are cut there.
    for (int32_t i = 0; i < size && used + 3 < sizeof line; ++i) {
        used += static_cast<size_t>(std::snprintf(line + used, sizeof line - used, "%02X ", bytes[i]));
    }
    cliPuts(channel, line);
}

// A handler receives the arguments that follow the command word and prints its own errors.
struct Command {
    char name[25];
    void (*handler)(int channel, const char* rest);
};

// Searched in order for the whole word, ignoring case; abbreviations do not match.
constexpr Command kCommands[] = {
    {"CLEAR", commandClear}, {"CORRUPT", commandCorrupt}, {"HELP", commandHelp}, {"RESET", commandReset},
    {"SET", commandSet},     {"STORE", commandStore},     {"VIEW", commandView},
};

}  // namespace

// ---- memory backing ----------------------------------------------------------------------------------
int32_t E2PromMemoryBacking::loadItem(int32_t n, uint8_t* cache, uint16_t size)
{
    auto it = items_.find(n);
    // The cache is left untouched here; E2PromInit zeroes it after a failed load.
    if (it == items_.end()) return 1;
    // Bytes set through setItem may differ in length from the item: shorter contents are padded
    // with zeros, longer ones are cut to `size`.
    std::memset(cache, 0, size);
    std::memcpy(cache, it->second.data(), std::min<size_t>(size, it->second.size()));
    return 0;
}

int32_t E2PromMemoryBacking::saveItem(int32_t n, const uint8_t* bytes, uint16_t size)
{
    items_[n].assign(bytes, bytes + size);
    ++saves_[n];
    return 0;
}

std::vector<uint8_t> E2PromMemoryBacking::item(int32_t n) const
{
    auto it = items_.find(n);
    return it == items_.end() ? std::vector<uint8_t>{} : it->second;
}

// Does not count as a save, so a test can prepare contents without disturbing saveCount and
// totalSaves.
void E2PromMemoryBacking::setItem(int32_t n, std::vector<uint8_t> bytes) { items_[n] = std::move(bytes); }

int E2PromMemoryBacking::saveCount(int32_t n) const
{
    auto it = saves_.find(n);
    return it == saves_.end() ? 0 : it->second;
}

int E2PromMemoryBacking::totalSaves() const
{
    int total = 0;
    for (const auto& [n, count] : saves_) total += count;
    return total;
}

// ---- store -------------------------------------------------------------------------------------------
void E2PromSetBacking(E2PromBacking* b) { g_backing.store(b, std::memory_order_release); }

// `out` must hold the item's full size. Multi-byte values are written little-endian byte by byte,
// which also copes with fields at odd offsets.
bool E2PromStoreDefault(int32_t n, uint8_t* out)
{
    if (!validItem(n)) return false;
    const ItemSpec& spec = kItemSpecs[n];
    const uint16_t size = kE2ItemSizes[n];
    switch (spec.store) {
    case StoreDefault::None:
        return false;
    case StoreDefault::Number:
        std::memset(out, 0, size);
        // Item 13 holds 485 (0x01E5) in two bytes, so E5 01 is written. The limit of 4 keeps the
        // shift below the 32 bits of `value`; any further bytes stay zero.
        for (uint16_t i = 0; i < size && i < 4; ++i) out[i] = static_cast<uint8_t>(spec.value >> (8 * i));
        return true;
    case StoreDefault::Zero:
        std::memset(out, 0, size);
        return true;
    case StoreDefault::Blanks:
        std::memset(out, ' ', size);
        return true;
    case StoreDefault::SerialPorts:
        std::memcpy(out, kSerialPortDefault, sizeof kSerialPortDefault);
        return true;
    case StoreDefault::ComRecent:
        // Gives 17968, 17972 and so on up to 17996, filling the 16 bytes of item 36.
        for (uint16_t i = 0; i < 8; ++i) writeLe16(out + 2 * i, static_cast<uint16_t>(17968 + 4 * i));
        return true;
    case StoreDefault::NavRecent:
        for (uint16_t i = 0; i < 8; ++i) writeLe16(out + 2 * i, static_cast<uint16_t>(15408 + 2 * i));
        return true;
    case StoreDefault::MapSettings:
        // Four records of 12 bytes fill the 48 bytes of item 38.
        for (int m = 0; m < 4; ++m) {
            writeLeS32(out + 12 * m, 600000);
            writeLe32(out + 12 * m + 4, 0x0E050555u);
            writeLeS32(out + 12 * m + 8, 0);
        }
        return true;
    case StoreDefault::MapFields:
        for (int i = 0; i < 24; ++i) writeLeS32(out + 4 * i, kMapFieldDefault[i]);
        return true;
    case StoreDefault::SysMode:
        // Altimeter 29.92 inHg, automatic variation, VFR squawk 1200 (octal), minimum brightness 1.0.
        std::memset(out, 0, size);
        writeLeFloat(out + 0, kAltimeterStandardInHg);
        out[5] = 1;
        // 640 is octal 1200 (1 * 512 + 2 * 64). The bytes of the record not set here stay zero.
        writeLeS16(out + 25, 640);
        writeLeFloat(out + 27, 1.0f);
        return true;
    case StoreDefault::RunwayLimits:
        writeLeS32(out + 0, 0);
        writeLeS32(out + 4, 1);
        writeLeS32(out + 8, 0);
        return true;
    }
    return false;
}

// Sets only these three fields; location, dirty and status keep what E2PromInit gave them. It
// takes no lock itself, because E2PromInit already holds it.
void E2PromDefineItem(int32_t n, uint16_t size, uint8_t* cache, int32_t deferred)
{
    if (!validItem(n)) return;
    E2PromItem& item = g_items[n];
    item.size = size;
    item.cache = cache;
    item.deferred = deferred;
}

// The size comes from the descriptor, so the item must be defined first. Takes no lock: the caller
// must hold g_lock, as for E2PromSaveItem.
int32_t E2PromLoadItem(uint8_t* cache, int32_t n)
{
    if (!validItem(n)) return kE2BadItem;
    int32_t status = backing().loadItem(n, cache, g_items[n].size);
    g_items[n].status = status;
    return status;
}

// Unlike the load, this does not touch the item's status; the callers record the result.
int32_t E2PromSaveItem(const uint8_t* bytes, int32_t n)
{
    if (!validItem(n)) return kE2BadItem;
    return backing().saveItem(n, bytes, g_items[n].size);
}

void E2PromInit()
{
    // The initial count of 0 means that this thread already holds the semaphore, so it needs no
    // obtain before the set-up. Other threads that read or write meanwhile wait until the release
    // after the loads.
    int32_t status = kernelCreateSemaphore(&g_lock, "E2DATA", 0, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to create EEPROMDataSemaphore %X",
             static_cast<unsigned>(status));
    g_lockCreated.store(status == OS_SUCCESS);
    g_storePending.store(false);
    for (auto& group : g_groups) group.store(false);

    // Clears every descriptor, dirty flags included, so a repeated power-on does not save deferred
    // writes left from the previous run.
    for (E2PromItem& item : g_items) item = E2PromItem{kE2UndefinedSize, 0, 0, nullptr, 0, 0};
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        // The cache block follows the same layout rule as the locations computed below, so an item
        // has the same offset in the cache as on the device.
        E2PromDefineItem(n, kE2ItemSizes[n], g_cache + e2ItemLocation(n), kItemSpecs[n].deferred ? 1 : 0);
    }

    uint32_t total = 0;
    for (E2PromItem& item : g_items) {
        if (item.size == kE2UndefinedSize) {
            G2_REPORT(REPORT_ERROR, "F000", "E2Prom structure size not defined");
            continue;
        }
        // Each item is followed by one spare byte. Sizes 1, 1, 2 and 10 put items 0 to 3 at 0, 2,
        // 4 and 7.
        item.location = static_cast<uint16_t>(total);
        total += item.size + 1u;
    }
    G2_CHECK(total > kE2LayoutLimit, REPORT_ERROR, "F000", "E2Prom structure size too large");

    int32_t error = 0;
    g_device = cioOpen("EEPROM", nullptr, &error);
    G2_CHECK(g_device < 0, REPORT_WARNING, "F000", "Unable to open EEPROM");

    backing().beginLoads();
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        E2PromItem& item = g_items[n];
        if (item.cache == nullptr) continue;
        // A backing may fail after filling part of the block, so the block is zeroed. The error
        // stays in the item's status, where E2PromDefaults finds it.
        if (E2PromLoadItem(item.cache, n) != 0) std::memset(item.cache, 0, item.size);
    }
    backing().endLoads();
    // Ends the hold that began when the semaphore was created.
    releaseLock();

    int32_t cliStatus = 0;
    cliRegister(E2PromCommand, "eeprom", "EEPROM", &cliStatus);

    // Must follow the release, because E2PromDefaults and the writes it makes take the lock
    // themselves.
    E2PromDefaults();
}

int32_t E2PromRead(void* buffer, int32_t n)
{
    if (!validItem(n)) return kE2BadItem;
    if (!obtainLock()) return OS_TIMEOUT;
    const E2PromItem& item = g_items[n];
    int32_t status = kE2BadItem;
    if (itemPlaced(item)) {
        // The cached bytes are copied even when the status is an error, so the caller gets defined
        // data (zeros after a failed load) and must check the result. `buffer` is left untouched
        // only when the item is not placed or the lock was not obtained.
        status = item.status;
        if (status != 0) {
            G2_REPORT(REPORT_SDL, "F000", "E2Prom read error %d, Location %d", static_cast<int>(status),
                      static_cast<int>(item.location));
        }
        std::memcpy(buffer, item.cache, item.size);
    }
    releaseLock();
    return status;
}

int32_t E2PromWrite(const void* buffer, int32_t n)
{
    if (!validItem(n)) return kE2BadItem;
    if (!obtainLock()) return OS_TIMEOUT;
    E2PromItem& item = g_items[n];
    int32_t status = kE2BadItem;
    if (itemPlaced(item)) {
        std::memcpy(item.cache, buffer, item.size);
        status = 0;
        // A deferred write returns 0 before anything has reached the backing; a failed save shows
        // up later in the item's status. Other items are saved here with the lock held, so a slow
        // backing holds up other readers and writers.
        if (item.deferred) {
            item.dirty = 1;
        } else {
            status = E2PromSaveItem(item.cache, n);
        }
        // A good write clears an earlier load error, so an item that has received its store
        // default reads as good from then on.
        item.status = status;
    }
    releaseLock();
    return status;
}

void E2PromStore()
{
    // The flag must be set before the lock is tried. In the other order the holder could release
    // and check the flag just before it was set, and nobody would save the items.
    g_storePending.store(true, std::memory_order_release);
    runPendingStore();
}

bool E2PromWithLock(void (*inspect)(void* context), void* context)
{
    // `inspect` must not call E2PromRead, E2PromWrite or other calls that take the lock, since
    // this thread already holds it.
    if (!inspect || !obtainLock()) return false;
    inspect(context);
    releaseLock();
    return true;
}

int32_t E2PromItemSize(int32_t n, int32_t* size)
{
    if (!validItem(n)) {
        *size = -1;
        return kE2BadItem;
    }
    *size = kE2ItemSizes[n];
    return 0;
}

void E2PromClearItem(int32_t n)
{
    int32_t size = 0;
    if (E2PromItemSize(n, &size) != 0) {
        G2_REPORT(REPORT_SDL, "F000", "Size = %d", static_cast<int>(size));
        return;
    }
    // As long as the largest item, because E2PromWrite copies the item's full size. A deferred
    // item is only marked dirty by the write.
    static const uint8_t zeros[257] = {};
    E2PromWrite(zeros, n);
}

void E2PromDefaults()
{
    int32_t failed[kE2ItemCount] = {};
    if (!obtainLock()) return;
    // The statuses are copied first because E2PromWrite takes the lock itself and changes the
    // status of the item it writes.
    for (int32_t n = 0; n < kE2ItemCount; ++n) failed[n] = g_items[n].status;
    releaseLock();

    uint8_t bytes[257];
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        if (failed[n] == 0) continue;
        // An item without a default keeps its error status and its zeroed cache, but still raises
        // its group below.
        if (E2PromStoreDefault(n, bytes)) E2PromWrite(bytes, n);
        int group = groupIndex(kItemSpecs[n].group);
        if (group >= 0) g_groups[group].store(true);
    }
    // Saves the deferred defaults now, since their writes above only marked them dirty.
    E2PromStore();
}

bool E2PromAlertRaised(uint8_t messageNumber)
{
    int group = groupIndex(messageNumber);
    return group >= 0 && g_groups[group].load();
}

void E2PromPostAlerts()
{
    bool any = false;
    for (auto& group : g_groups) any = any || group.load();
    if (!any) return;   // nothing to post: no reason to wait for the message process

    const int32_t queue = taskQueueIndex(TASK_MSG);
    // The wait has no time limit; only a stop request ends it early.
    while (!osQueueExists(queue)) {
        if (execStopRequested()) return;
        osSleep(10);
    }
    // A further pause after the queue appears, followed by another stop check so that nothing is
    // posted during a shutdown.
    osSleep(500);
    if (execStopRequested()) return;
    for (uint8_t number = MSG_CONFIG_FAILURE; number <= MSG_CONFIG_ERROR; ++number) {
        if (!g_groups[groupIndex(number)].load()) continue;
        // Message 47 is raised with the raise-once action, 45 and 46 with the ordinary raise. The
        // group flags stay set, so a second call would post again.
        uint8_t action = number == MSG_CONFIG_ERROR ? MSG_ACTION_RAISE_ONCE : MSG_ACTION_RAISE;
        postPilotMessage(number, MSG_ALERT_POPUP, action);
    }
}

int E2PromCommand(int channel, char* line)
{
    // A null line counts as empty and gets the "No Command." reply.
    const char* cursor = line ? line : "";
    char token[kTokenSize];
    if (!copyConsoleToken(&cursor, kConsoleSeparators, token, sizeof token)) {
        cliPuts(channel, "No Command.");
        return 0;
    }
    for (const Command& command : kCommands) {
        if (strcasecmp(command.name, token) == 0) {
            command.handler(channel, cursor);
            return 0;
        }
    }
    char text[160];
    std::snprintf(text, sizeof text, "\n\rCommand '%s' is not recognized - enter 'HELP' for help\n\r", token);
    cliPuts(channel, text);
    return 0;
}

E2PromItem E2PromDescriptor(int32_t n)
{
    // Also returned when the lock cannot be taken, so a caller recognises failure by the undefined
    // size.
    E2PromItem copy{kE2UndefinedSize, 0, 0, nullptr, 0, 0};
    if (!validItem(n) || !obtainLock()) return copy;
    // The copied cache pointer still refers to the live block, so bytes read through it after the
    // release are no longer protected by the lock.
    copy = g_items[n];
    releaseLock();
    return copy;
}

// The index is map * 6 + slot, both from 0: index 7 is the second slot of the second map,
// MAP_FIELD_ETA. The table is constant, so no lock is needed.
int32_t E2PromMapFieldDefault(int32_t index)
{
    return index >= 0 && index < 24 ? kMapFieldDefault[index] : 0;
}
