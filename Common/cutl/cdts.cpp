// Shared-data service (see cdts.h). State: the 24 item records, each guarded by its own kernel
// semaphore "CDTSem", and the 50 destination records (subscription lists), guarded by a host
// mutex taken inside an item's semaphore (lock order: CDTSem, then the destination lock).
#include "cdts.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "c_declar.h"
#include "kernel.h"

namespace {

// No clock is read here, so the counters are milliseconds only as long as AgeCommonData is called
// 100 ms apart.
constexpr uint32_t kAgeStepMs = 100;

struct CommonDataSource {
    KernelSemaphore lock;                      // "CDTSem", count 1
    uint32_t ageLimit;                         // ms; 0 = never stale
    // With a limit of 250 the counter runs 250, 150, 50, 0, so the third ageing step after a
    // publication makes the item stale.
    uint32_t ageCounter;                       // ms left; 0 = stale (with a limit)
    uint32_t size;                             // bytes of the record
    // A flag stays 0 until its destination subscribes, because GetCommonData sets it only after
    // finding a buffer. The first successful fetch therefore copies.
    uint8_t fresh[kCdtsDestinationCount];      // 1 = that destination holds the current publication
    void* owner;                               // producer's working copy; null = not registered
    void* destination[kCdtsDestinationCount];  // consumers' buffers; null = not subscribed
    void* shared;                              // producer's shared copy
};

struct CommonDataDestination {
    uint16_t count;
    int32_t items[kCdtsItemCount];   // subscription order; kCdtsItemCount beyond the count
};

CommonDataSource g_items[kCdtsItemCount];
CommonDataDestination g_destinations[kCdtsDestinationCount];
std::mutex g_destinationMutex;
std::atomic<bool> g_initialised{false};

bool validItem(int32_t item) { return item >= 0 && item < kCdtsItemCount; }
bool validDestination(int32_t d) { return d >= 0 && d < kCdtsDestinationCount; }

// Holds an item's semaphore for the scope; `held` is false when the obtain failed (power-off).
class ItemLock {
public:
    explicit ItemLock(CommonDataSource& item) : item_(item)
    {
        const int32_t status = kernelObtainSemaphore(&item_.lock, OS_SUSPEND);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Obtain Semaphore Failure %d", static_cast<int>(status));
        held = status == OS_SUCCESS;
    }
    ~ItemLock()
    {
        // Releasing a semaphore that was not obtained would raise its count above 1 and let two
        // threads into the item at once.
        if (!held) return;
        const int32_t status = kernelReleaseSemaphore(&item_.lock);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Release Semaphore Failure %d", static_cast<int>(status));
    }
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;
    bool held = false;

private:
    CommonDataSource& item_;
};

// Both fields are needed: an item without a limit also has a counter of 0, and the counter alone
// would call it stale.
bool stale(const CommonDataSource& s) { return s.ageLimit != 0 && s.ageCounter == 0; }

}  // namespace

int32_t InitCommonData()
{
    // Cleared before the records are touched, so a call that starts during the rebuild is refused
    // instead of using a semaphore that is not ready.
    g_initialised.store(false);
    bool ok = true;
    for (CommonDataSource& s : g_items) {
        const int32_t status = kernelCreateSemaphore(&s.lock, "CDTSem", 1, OS_PRIORITY);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Semaphore Create Failure %d", static_cast<int>(status));
        // One failure keeps ok false for the rest of the loop. The flag then stays false and the
        // service refuses its calls, even for items whose semaphore was made.
        ok = ok && status == OS_SUCCESS;
        s.ageLimit = s.ageCounter = s.size = 0;
        std::memset(s.fresh, 0, sizeof s.fresh);
        s.owner = s.shared = nullptr;
        for (void*& d : s.destination) d = nullptr;
    }
    {
        std::lock_guard<std::mutex> lk(g_destinationMutex);
        for (CommonDataDestination& d : g_destinations) {
            d.count = 0;
            for (int32_t& item : d.items) item = kCdtsItemCount;
        }
    }
    g_initialised.store(ok);
    return ok ? 1 : 0;
}

int32_t RegisterCommonData(int32_t item, void* owner, void* shared, uint32_t size, uint32_t ageLimit)
{
    if (!g_initialised.load() || !validItem(item) || !owner || !shared) return 0;
    CommonDataSource& s = g_items[item];
    ItemLock lock(s);
    if (!lock.held) return 0;
    // Tested under the semaphore, so two producers registering the same item cannot both find it
    // free.
    if (s.owner) {
        G2_REPORT(REPORT_WARNING, "F000", "Source attempt to Re-initialized. type = %d", static_cast<int>(item));
        return 0;
    }
    s.shared = shared;
    s.owner = owner;
    s.size = size;
    // The counter keeps its 0 from InitCommonData, which makes an item with a limit stale before
    // its first publication. With a limit of 0 a fetch can succeed at once and copies what the
    // shared buffer then holds.
    s.ageLimit = ageLimit;
    return 1;
}

int32_t SubscribeCommonData(int32_t item, int32_t destination, void* buffer)
{
    if (!g_initialised.load() || !validItem(item) || !validDestination(destination) || !buffer) return 0;
    CommonDataSource& s = g_items[item];
    ItemLock lock(s);
    if (!lock.held) return 0;
    if (s.destination[destination]) {
        G2_REPORT(REPORT_WARNING, "F000", "Destination attempt to Re-initialized.");
        return 0;
    }
    s.destination[destination] = buffer;
    // The item's semaphore does not protect the list: the same destination may be subscribing to
    // another item under another semaphore. The mutex keeps the entry and the count in step.
    std::lock_guard<std::mutex> lk(g_destinationMutex);
    CommonDataDestination& d = g_destinations[destination];
    // A destination subscribes to each item at most once, so its list never overflows.
    d.items[d.count++] = item;
    return 1;
}

int32_t UpdateCommonData(int32_t item)
{
    if (!validItem(item)) {
        G2_REPORT(REPORT_WARNING, "F000", "UpdateCommonData type=%d, Size=%d ", static_cast<int>(item), 0);
        return 0;
    }
    if (!g_initialised.load()) return 0;
    CommonDataSource& s = g_items[item];
    ItemLock lock(s);
    if (!lock.held) return 0;
    if (!s.owner) {
        G2_REPORT(REPORT_WARNING, "F000", "UpdateCommonData Source is not initialized ");
        return 0;
    }
    // Flags, counter and copy change within one hold of the semaphore, so no fetch can pair a
    // cleared flag with the previous record.
    std::memset(s.fresh, 0, sizeof s.fresh);
    s.ageCounter = s.ageLimit;
    std::memcpy(s.shared, s.owner, s.size);
    return 1;
}

int32_t GetCommonData(int32_t item, int32_t destination)
{
    if (!validItem(item)) {
        G2_REPORT(REPORT_WARNING, "F000", "GetCommonData type=%d, Size=%d ", static_cast<int>(item), 0);
        return 0;
    }
    if (!g_initialised.load() || !validDestination(destination)) return 0;
    CommonDataSource& s = g_items[item];
    ItemLock lock(s);
    if (!lock.held) return 0;
    void* buffer = s.destination[destination];
    // Staleness is tested before the fresh flag, so a destination that already holds the last
    // publication still gets 0 once the item has aged out.
    if (!buffer || !s.shared || stale(s)) return 0;
    if (s.fresh[destination]) return 1;
    s.fresh[destination] = 1;
    std::memcpy(buffer, s.shared, s.size);
    return 1;
}

int32_t GetAllCommonData(int32_t destination)
{
    if (!g_initialised.load() || !validDestination(destination)) return 0;
    CommonDataDestination list;
    {
        std::lock_guard<std::mutex> lk(g_destinationMutex);
        // The list is copied so that the mutex is free before GetCommonData obtains a semaphore.
        // SubscribeCommonData takes the two in the opposite order, and holding the mutex through
        // the loop could deadlock with it.
        list = g_destinations[destination];
    }
    for (uint16_t i = 0; i < list.count && list.items[i] != kCdtsItemCount; ++i) {
        // Buffers of items before the failing one have already been brought up to date; those
        // after it are left as they were.
        if (GetCommonData(list.items[i], destination) == 0) return 0;
    }
    return 1;
}

void AgeCommonData()
{
    if (!g_initialised.load()) return;
    for (CommonDataSource& s : g_items) {
        ItemLock lock(s);
        if (!lock.held) continue;
        // Subtracts the smaller of the counter and the step. With 50 left, taking off 100 would
        // wrap the unsigned counter to a huge value and make the item look current for weeks.
        s.ageCounter -= s.ageCounter < kAgeStepMs ? s.ageCounter : kAgeStepMs;
    }
}
