// Lock-order check (see lockorder.h). State: the holds of every thread and the holder of every
// held semaphore, both under the executive wait lock; the switch and the handler are atomics.
#include "lockorder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hosttask.h"
#include "hostwait.h"

// The documented order (ARCHITECTURE.md, "Locks and their order"). Ranks leave gaps so that later
// locks slot in by adding a row.
const LockOrderRow kLockOrder[] = {
    // The shared display context 24: held by a page from its opening to its hiding, across the
    // flight-plan operations, the map drawing and the display locks it takes while shown.
    {"SHAREDCTX", 8, 60, LockKind::Ordered},
    // The procedure selection the plan and procedure pages share: before any flight-plan lock.
    {"PROCSEL", 7, 80, LockKind::Ordered},
    // The flight-plan manager's module lock (scratch flight, procedure and airway lists): before
    // any flight.
    {"FpModLk", 7, 90, LockKind::Ordered},
    // Flights, each held for a whole operation: ACT ("Flight 1") before MOD ("Flight 2").
    {"Flight 1", 8, 100, LockKind::Ordered},
    {"Flight 2", 8, 110, LockKind::Ordered},
    {"Flight 3", 8, 120, LockKind::Ordered},
    {"Flight 4", 8, 130, LockKind::Ordered},
    {"Flight 5", 8, 140, LockKind::Ordered},
    // The information page's map context: the map page around its drawing of the assist map into
    // it (the nearby lists inside), the information page around blanking it.
    {"INFOMAP", 7, 145, LockKind::Ordered},
    // The map page's nearby lists and plan copy, around the nearby search and the drawing.
    {"MAPNEAR", 7, 150, LockKind::Ordered},
    {"MAPFP", 5, 160, LockKind::Ordered},
    // The airway service's caches: inside the flights, around the searches' shared-data fetches
    // and the post to its task.
    {"AIRWAYS", 7, 200, LockKind::Ordered},
    // The message page's records: held by the page around each signal it handles (the side menu,
    // buffers, shared data and devices inside), by a reader around its copy.
    {"MSGREC", 6, 250, LockKind::Ordered},
    // Display, outermost first: one refresh cycle, the side menu, a context's buffers, one block
    // transfer.
    {"Renderin", 8, 310, LockKind::Ordered},
    {"MENU", 4, 320, LockKind::Ordered},
    {"BUF", 3, 330, LockKind::Ordered},
    {"BitBLT", 6, 340, LockKind::Leaf},
    // Panel commands: one write, with the device layer's lock inside it.
    {"KEYBOARD", 8, 400, LockKind::Ordered},
    // Persistence: the clock task writes its settings items under "CTIME".
    {"CTIME", 5, 500, LockKind::Ordered},
    {"E2DATA", 6, 510, LockKind::Leaf},
    {"WRLOCK", 6, 520, LockKind::Leaf},
    // The flight-plan manager's GPS and guidance copies, inside a flight, around the shared-data
    // fetch.
    {"FpGPSLck", 8, 600, LockKind::Ordered},
    {"FpNavLck", 8, 610, LockKind::Ordered},
    // One radio sentence write: the device manager's lock is taken inside it.
    {"NavComm ", 8, 850, LockKind::Ordered},
    // The transponder status record's owner copy (its two writers), around its publication.
    {"XPDRSTAT", 8, 860, LockKind::Ordered},
    // One whole transponder frame, one whole companion frame: the device manager's lock inside.
    {"XPDRWR", 6, 870, LockKind::Ordered},
    {"QORCOMWR", 8, 880, LockKind::Ordered},
    // Start-up and service leaves.
    {"OG_INIT", 7, 900, LockKind::Leaf},
    {"WdCreate", 8, 900, LockKind::Leaf},
    {"CDTSem", 6, 900, LockKind::Leaf},
    {"CIO lock", 8, 900, LockKind::Leaf},
};
const size_t kLockOrderRows = sizeof kLockOrder / sizeof kLockOrder[0];

namespace {
// Rank of a semaphore the table does not list: a leaf inside everything.
constexpr uint16_t kInnermostRank = 0xFFFF;

std::atomic<bool> g_enabled{false};
std::atomic<LockOrderHandler> g_handler{nullptr};

void printAndAbort(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

bool enabledFromEnvironment()
{
    const char* v = std::getenv("QOR_LOCK_ORDER");
    return v && *v && std::strcmp(v, "0") != 0;
}

const bool g_environmentSwitch = [] {
    if (enabledFromEnvironment()) g_enabled.store(true);
    return true;
}();
}  // namespace

const LockOrderRow* lockOrderRow(const char* name)
{
    if (!name) return nullptr;
    for (const LockOrderRow& row : kLockOrder) {
        if (std::strncmp(name, row.name, row.compared) == 0) return &row;
    }
    return nullptr;
}

LockOrderHandler lockOrderSetHandler(LockOrderHandler handler) { return g_handler.exchange(handler); }
void lockOrderEnable(bool on) { g_enabled.store(on); }
bool lockOrderEnabled() { return g_enabled.load(); }

#ifdef QOR_LOCK_ORDER_CHECK

bool lockOrderBuilt() { return true; }

namespace {

struct Hold {
    const void* sem;
    char name[9];
    const LockOrderRow* row;
};

std::unordered_map<std::thread::id, std::vector<Hold>> g_holds;   // per thread, in taking order
std::unordered_map<const void*, std::thread::id> g_holders;        // per held semaphore
// The calling thread's entry of g_holds (made by its first obtain; the map's entries stay where
// they are), so that an obtain does not look it up; cleared when the thread ends.
thread_local std::vector<Hold>* t_holds = nullptr;

std::vector<Hold>& ownHolds()
{
    if (!t_holds) t_holds = &g_holds[std::this_thread::get_id()];
    return *t_holds;
}

void copyName(char out[9], const char* name)
{
    std::memcpy(out, name, 8);
    out[8] = '\0';
}

uint16_t rankOf(const LockOrderRow* row) { return row ? row->rank : kInnermostRank; }
bool isLeaf(const LockOrderRow* row) { return !row || row->kind == LockKind::Leaf; }

void report(const char* rule, const char* held, const char* wanted)
{
    char text[200];
    const char* thread = hostCurrentTaskName();
    std::snprintf(text, sizeof text, "lock order: thread \"%s\" obtains \"%s\" while holding \"%s\": %s",
                  *thread ? thread : "(unnamed)", wanted, held, rule);
    LockOrderHandler handler = g_handler.load();
    (handler ? handler : printAndAbort)(text);
}

void dropHold(std::vector<Hold>& holds, const void* sem)
{
    for (auto it = holds.end(); it != holds.begin();) {
        --it;
        if (it->sem == sem) {
            holds.erase(it);
            return;
        }
    }
}

}  // namespace

void lockOrderBeforeObtain(const void* sem, const char* name, const LockOrderRow* row)
{
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    if (row && row->kind == LockKind::Signal) return;
    const std::vector<Hold>& holds = ownHolds();
    if (holds.empty()) return;
    char wanted[9];
    copyName(wanted, name);
    for (const Hold& h : holds) {
        if (h.sem == sem) {
            report("it is held already (a self-deadlock)", h.name, wanted);
        } else if (isLeaf(h.row)) {
            report("the held lock is a leaf", h.name, wanted);
        } else if (rankOf(h.row) >= rankOf(row)) {
            report("the documented order takes it first", h.name, wanted);
        }
    }
}

void lockOrderObtained(const void* sem, const char* name, const LockOrderRow* row, uint32_t countLeft)
{
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    // Only an obtain that takes the last unit holds a lock; others take one of several signals.
    if (countLeft != 0) return;
    if (row && row->kind == LockKind::Signal) return;
    const std::thread::id self = std::this_thread::get_id();
    Hold h{sem, {}, row};
    copyName(h.name, name);
    ownHolds().push_back(h);
    g_holders[sem] = self;
}

void lockOrderReleased(const void* sem)
{
    if (g_holders.empty()) return;   // the check is off (or nothing is held): no look-up per release
    auto holder = g_holders.find(sem);
    if (holder == g_holders.end()) return;   // no holder: a signal
    // By the holder: the lock is free again; by another thread: the lock is handed over, and its
    // hold ends all the same.
    // A thread's list stays when it empties (until the thread ends), so that its next hold, inside
    // the wait lock, allocates nothing.
    auto holds = g_holds.find(holder->second);
    if (holds != g_holds.end()) dropHold(holds->second, sem);
    g_holders.erase(holder);
}

void lockOrderForget(const void* sem) { lockOrderReleased(sem); }

void lockOrderThreadEnded()
{
    std::lock_guard<std::mutex> lk(execWaitMutex());
    t_holds = nullptr;
    auto holds = g_holds.find(std::this_thread::get_id());
    if (holds == g_holds.end()) return;
    for (const Hold& h : holds->second) g_holders.erase(h.sem);
    g_holds.erase(holds);
}

#else

bool lockOrderBuilt() { return false; }

#endif
