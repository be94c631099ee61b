// The settings store: the unit's 59 non-volatile settings items (E2_ numbers in e2_ids.h), each a
// fixed-size block of bytes read and written whole by item number.
//
// The store keeps a cache of every item. E2PromInit fills it once from the backing; reads come
// from the cache ever after; a write goes to the backing at once, or, for a deferred item, only
// marks the item dirty until E2PromStore saves it (power-off, power failure, the key process).
// The items are laid out as on the unit's 8192-byte EEPROM (a location per item), which only the
// debug command CORRUPT addresses.
//
// The backing is what keeps the items between runs: the host installs its registry backing
// (host/e2registry.h) before E2PromInit; without one the store uses an empty in-memory backing,
// so every load fails and the store defaults apply, as on an unprogrammed EEPROM.
//
// Threads: E2PromInit runs on the window thread at power-on; process threads of every subsystem
// read and write; the window thread, the key process and the power-fail path store. Every access
// to a descriptor or a cache block holds the semaphore "E2DATA" (created held, released once the
// items are loaded). The backing is called with "E2DATA" held.
//
// Codes: item calls return 0 for success and a non-zero status otherwise (kE2BadItem, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "e2_ids.h"

// Item descriptor.
struct E2PromItem {
    uint16_t size;       // bytes; kE2UndefinedSize for an item never defined
    uint16_t location;   // byte offset on the device
    int32_t dirty;       // 1: deferred item written to the cache and not yet saved
    uint8_t* cache;      // the item's bytes (a block of the store's own)
    int32_t status;      // result of the last load or save, 0 = good
    int32_t deferred;    // 1: a write only marks the item dirty
};

constexpr uint16_t kE2UndefinedSize = 0xFFFF;
constexpr uint32_t kE2DeviceSize = 8192;
constexpr uint32_t kE2LayoutLimit = 8176;   // the items must fit the first 8176 bytes
constexpr uint32_t kE2LastByte = 8175;      // location + size may not pass this
constexpr int32_t kE2BadItem = 5;           // status of an item number above 58

// Item sizes in bytes, by item number.
inline constexpr uint16_t kE2ItemSizes[kE2ItemCount] = {
    1, 1, 2, 10, 4, 4, 1, 1, 1, 1,                   //  0- 9
    1, 1, 4, 2, 2, 2, 20, 32, 1, 1,                  // 10-19
    16, 40, 7, 257, 257, 257, 257, 257, 257, 257,    // 20-29
    257, 257, 257, 36, 3, 4, 16, 16, 48, 96,         // 30-39
    2, 1, 2, 4, 2, 4, 2, 8, 20, 4,                   // 40-49
    45, 12, 40, 4, 1, 4, 1, 1, 8,                    // 50-58
};

// Location of item n by the layout rule: items in number order from 0, one spare byte after each.
constexpr uint32_t e2ItemLocation(int32_t n)
{
    uint32_t location = 0;
    for (int32_t i = 0; i < n; ++i) location += kE2ItemSizes[i] + 1u;
    return location;
}
constexpr uint32_t kE2LayoutTotal = e2ItemLocation(kE2ItemCount);
static_assert(kE2LayoutTotal == 3168, "item 58 ends at byte 3166, plus its spare byte");
static_assert(kE2LayoutTotal <= kE2LayoutLimit);

// Where the items are kept between runs. Both calls run with "E2DATA" held, on whichever thread
// called the store; a status other than 0 means the item could not be loaded or saved.
class E2PromBacking {
public:
    virtual ~E2PromBacking() = default;
    // Around the loads of every item at power-on (E2PromInit): a backing that reads a file reads
    // it once, so that the items of one power-on never come from two versions of it.
    virtual void beginLoads() {}
    virtual void endLoads() {}
    // Fills `size` bytes of item n's cache.
    virtual int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) = 0;
    // Keeps `size` bytes of item n.
    virtual int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) = 0;
};

// A backing in memory: loads what was saved, and fails the load (status 1) of an item never
// saved. Counts the saves per item.
class E2PromMemoryBacking : public E2PromBacking {
public:
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override;
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override;

    // What the backing holds for item n (empty when never saved).
    std::vector<uint8_t> item(int32_t n) const;
    void setItem(int32_t n, std::vector<uint8_t> bytes);
    int saveCount(int32_t n) const;
    int totalSaves() const;

private:
    std::map<int32_t, std::vector<uint8_t>> items_;
    std::map<int32_t, int> saves_;
};

// Installs the backing used from the next E2PromInit on (nullptr: the store's own empty memory
// backing). The backing must outlive the store's use of it.
void E2PromSetBacking(E2PromBacking* backing);

// Power-on set-up: creates "E2DATA" held, defines and lays out the items, opens the device,
// loads every item, releases "E2DATA", registers the "eeprom" command set, then writes the
// store defaults of the items whose load failed (and raises their message groups).
void E2PromInit();

// Copies item n into `buffer` (which holds the item's size) and returns the item's status;
// kE2BadItem without copying for n > 58. Before the first E2PromInit a read or a write does
// nothing and returns OS_TIMEOUT.
int32_t E2PromRead(void* buffer, int32_t n);
// Copies the item's size bytes into the cache. Deferred item: marks it dirty, returns 0. Other
// items: saves at once and returns the save's status. kE2BadItem without effect for n > 58.
int32_t E2PromWrite(const void* buffer, int32_t n);
// The stored default of entry `index` (0-23) of the map data-field choices (item 39); 0 outside.
int32_t E2PromMapFieldDefault(int32_t index);
// Saves every dirty item. Does not wait for "E2DATA": when another thread holds it, that thread
// saves the dirty items as it releases the lock.
void E2PromStore();
// Runs `inspect` with "E2DATA" held, as the store's own calls of the backing run: a test looks at a
// backing (E2PromMemoryBacking is not thread-safe) while the store may be saving into it. False
// (nothing run) when the lock could not be taken.
bool E2PromWithLock(void (*inspect)(void* context), void* context);
// 0 and the item's size; kE2BadItem and -1 for n > 58.
int32_t E2PromItemSize(int32_t n, int32_t* size);
// Writes an all-zero item n.
void E2PromClearItem(int32_t n);
// Posts the configuration messages (45, 46, 47) whose group a failed load raised, once the
// message process's queue exists. Returns at once when no group is raised or a stop is requested.
void E2PromPostAlerts();

// Part of E2PromInit: sets one descriptor (ignored for n > 58).
void E2PromDefineItem(int32_t n, uint16_t size, uint8_t* cache, int32_t deferred);
// Part of E2PromInit: store defaults of the failed items, message groups, then E2PromStore.
void E2PromDefaults();

// Fills `out` (the item's size) with item n's store default, the contents E2PromDefaults writes
// when the item's load failed; false (nothing written) for an item that has none.
bool E2PromStoreDefault(int32_t n, uint8_t* out);

// Loads item n from the backing into `cache`, sets and returns its status (kE2BadItem for n > 58).
int32_t E2PromLoadItem(uint8_t* cache, int32_t n);
// Saves item n's bytes to the backing and returns the status (kE2BadItem for n > 58).
int32_t E2PromSaveItem(const uint8_t* bytes, int32_t n);

// The "eeprom" debug command set: CLEAR, CORRUPT, HELP, RESET, SET, STORE, VIEW. Output goes to
// the console channel. Returns 0.
int E2PromCommand(int channel, char* line);

// A copy of item n's descriptor (diagnostics and tests); an undefined descriptor for n > 58.
E2PromItem E2PromDescriptor(int32_t n);
// Whether the message group of 45, 46 or 47 is raised.
bool E2PromAlertRaised(uint8_t messageNumber);
