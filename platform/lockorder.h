// Lock-order check of the unit's semaphores used as locks. The kernel's counting semaphores are
// plain counters under the executive wait lock, so thread checkers see no lock in them; this check
// keeps, per thread, the semaphores it holds and tests every obtain that may wait against the one
// order table below (the order ARCHITECTURE.md documents under "Locks and their order").
//
// Rules, for a thread that holds H and obtains S with a wait:
//   - S already held by this thread: a self-deadlock;
//   - H is a leaf: nothing may be taken while a leaf is held;
//   - otherwise rank(H) must be lower than rank(S) (outer locks have lower ranks).
// The ranks are one order, so a cycle of obtains always breaks one of these rules: the inversion
// check is also the cycle check. A semaphore the table does not list counts as a leaf of the
// innermost rank (e.g. the process semaphores): it may be taken inside any lock, nothing inside it.
//
// Lock use and signal use are told apart by ownership as it really is: an obtain that takes the
// last unit of a semaphore makes the thread its holder; a release by the holder ends the hold, a
// release by another thread while one holds it hands the lock over (the hold ends there too), and a
// release with no holder is a signal (a semaphore created held and released by its owner, e.g.
// "OG_INIT", the flight locks at start) and changes no hold. A table row of kind Signal is never
// tracked.
//
// Built with QOR_LOCK_ORDER_CHECK (a CMake option, on by default); active only once switched on:
// the test runners do at start-up (tests/support), and the environment variable QOR_LOCK_ORDER=1
// does for any program. A violation goes to the handler: by default it prints the two locks and
// the thread to stderr and aborts; the tests' handler fails the running test.
//
// Threads: the hooks run on the obtaining and releasing threads, inside the kernel's critical
// section (the executive wait lock), which also guards the check's records.
#pragma once

#include <cstddef>
#include <cstdint>

enum class LockKind : uint8_t {
    Ordered,   // may hold locks of higher rank
    Leaf,      // holds nothing else
    Signal,    // never a lock: not tracked
};

struct LockOrderRow {
    const char* name;
    uint8_t compared;   // leading characters compared ("BUF" matches "BUF0" .. "BUF31")
    uint16_t rank;      // lower: taken first
    LockKind kind;
};

// The order table, outermost first.
extern const LockOrderRow kLockOrder[];
extern const size_t kLockOrderRows;

// Row of a semaphore name (8 characters, not terminated), or nullptr when the table lists none.
const LockOrderRow* lockOrderRow(const char* name);

// Receives the text of a violation ("lock order: ..."). Runs inside the executive wait lock: it
// must not call the kernel.
using LockOrderHandler = void (*)(const char* message);
// Installs a handler (nullptr: print and abort) and returns the previous one.
LockOrderHandler lockOrderSetHandler(LockOrderHandler handler);
// Switches the check on or off (off: the hooks do nothing and no holds are kept).
void lockOrderEnable(bool on);
bool lockOrderEnabled();
// Whether the build carries the check.
bool lockOrderBuilt();

// Kernel hooks, called with the executive wait lock held. `sem` identifies the semaphore, `name`
// is its 8-character name and `row` its row (lockOrderRow(name), which the kernel looks up once).
#ifdef QOR_LOCK_ORDER_CHECK
void lockOrderBeforeObtain(const void* sem, const char* name, const LockOrderRow* row);
void lockOrderObtained(const void* sem, const char* name, const LockOrderRow* row, uint32_t countLeft);
void lockOrderReleased(const void* sem);
void lockOrderForget(const void* sem);
// The calling thread ends: holds it leaves behind end with it (thread identities are reused).
// Takes the executive wait lock.
void lockOrderThreadEnded();
#else
inline void lockOrderBeforeObtain(const void*, const char*, const LockOrderRow*) {}
inline void lockOrderObtained(const void*, const char*, const LockOrderRow*, uint32_t) {}
inline void lockOrderReleased(const void*) {}
inline void lockOrderForget(const void*) {}
inline void lockOrderThreadEnded() {}
#endif
