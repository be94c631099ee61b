// The key process on the process-loop template (see p_key.h). State: the instance record,
// touched by its own loop only, and the observer (atomic: set by any thread).
#include "p_key.h"

#include <atomic>

#include "task_ids.h"

namespace {

std::atomic<KeySignalObserver> g_observer{nullptr};

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (KeySignalObserver observe = g_observer.load()) observe(signal);
    return g2pPlaceholderDispatch(self, record, signal);
}

const G2ProcessDef kKeyDef{TASK_KEY, 1, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process keyProc{&kKeyDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(key, keyProc)

void keySetObserver(KeySignalObserver observer) { g_observer.store(observer); }
