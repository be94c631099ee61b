// The process-loop template (see g2_proc.h). State: the timer-cancel hook and, per thread, the
// event tick of the transition it runs; everything else lives in the processes' instance records.
#include "g2_proc.h"

#include <atomic>
#include <cstring>

#include "c_declar.h"
#include "hostwait.h"
#include "os.h"
#include "sig_ids.h"
#include "sig_payload.h"
#include "task_ids.h"

namespace {
std::atomic<G2CancelTimers> g_cancelTimers{nullptr};

// Report code 113: a record for another instance reached the process.
constexpr unsigned kWrongInstance = 113;
// Report code 30: a decision without an answer for the value.
constexpr unsigned kUnexpectedAnswer = 30;
// Report code 114: a record shorter than its signal's payload (sig_payload.h); the value is the signal.
constexpr unsigned kShortRecord = 114;

// The tick of the event that the transition running on this thread handles: a timer's due tick,
// or the tick its record was taken; a timer armed in the transition counts from it (g2pArmTimer).
struct EventTick {
    bool set = false;
    uint32_t tick = 0;
};
thread_local EventTick t_event;
// A transition that starts later than this after its event counts from the tick it arms at: it was
// held up by more than the host's wake-up, and a periodic timer re-armed from its old due tick
// would come back at once to catch up.
constexpr uint32_t kEventLagMs = 20;

uint32_t eventTickOf(const uint8_t* record, bool isTimer)
{
    constexpr size_t kDueEnd = offsetof(TimerRequest, due) + 4 - kSignalHeaderSize;
    if (isTimer && g2sPayloadSize(record) >= kDueEnd) return readLe32(record + offsetof(TimerRequest, due));
    return osGetTicks();
}
}  // namespace

void g2pSetTimerCancel(G2CancelTimers cancel) { g_cancelTimers.store(cancel); }

Pid g2pInit(G2Process& p)
{
    p.active = 0;
    p.instance = 0;
    p.pid = 0;
    p.state = 0;
    p.saveHead = p.saveCursor = nullptr;
    p.syncSequence = 0;
    int32_t status = 0;
    p.semaphore = osSemaphoreCreate(kTaskTable[p.def->task].name, 1, OS_PRIORITY, &status);
    G2_CHECK(status != 0, REPORT_ERROR, "F000", "osSemaphoreCreate status = %d", static_cast<int>(status));
    return g2pCreate(p, 0);
}

uint16_t g2pClaim(G2Process& p)
{
    // The whole new instance (number, state, save list, timer handles) is written under the
    // process semaphore, so a claim from another thread never interleaves with g2pStop.
    if (osSemaphoreObtain(p.semaphore, -1, nullptr) != OS_SUCCESS) return 0;   // a stop ended the wait
    if (p.active) {
        osSemaphoreRelease(p.semaphore, nullptr);
        return 0;
    }
    p.active = 1;
    p.instance = static_cast<uint16_t>(p.instance == 0xFFFF ? 1 : p.instance + 1);
    p.state = p.def->startState;
    p.saveHead = p.saveCursor = nullptr;
    for (uint16_t i = 0; i < p.def->timerCount; ++i) p.timers[i] = TimerHandle{0, 0};
    const uint16_t instance = p.instance;
    osSemaphoreRelease(p.semaphore, nullptr);
    return instance;
}

Pid g2pCreate(G2Process& p, int)
{
    uint16_t instance = g2pClaim(p);
    if (instance == 0) return 0;
    p.pid = makePid(p.def->task, instance);
    if (p.def->reset) p.def->reset(p);
    g2s_create_output(SIG_INIT, 0, p.pid);
    return p.pid;
}

TimerHandle* g2pTimer(G2Process& p, int32_t timerSignal)
{
    for (uint16_t i = 0; i < p.def->timerCount; ++i) {
        if (p.def->timerSignals[i] == timerSignal) return &p.timers[i];
    }
    return nullptr;
}

bool g2pIsTimerSignal(const G2Process& p, int32_t signal)
{
    for (uint16_t i = 0; i < p.def->timerCount; ++i) {
        if (p.def->timerSignals[i] == signal) return true;
    }
    return false;
}

void g2pArmTimer(G2Process& p, int32_t timerSignal, uint32_t ms)
{
    const uint32_t now = osGetTicks();
    const uint32_t from = t_event.set && now - t_event.tick <= kEventLagMs ? t_event.tick : now;
    g2t_create_setdate(timerSignal, from + ms, p.pid, g2pTimer(p, timerSignal));
}

void g2pCancelTimer(G2Process& p, int32_t timerSignal)
{
    g2t_reset(timerSignal, p.pid);
    if (TimerHandle* h = g2pTimer(p, timerSignal)) h->armed = 0;
}

void g2pReportUnexpectedAnswer(Pid self, long value, std::source_location where)
{
    g2ReportError(REPORT_SDL, self, kUnexpectedAnswer, "Unexpected ANSWER.", value, where.file_name(),
                  static_cast<int>(where.line()));
}

namespace {
// Timer check: a timer signal counts only while its handle is armed and the record carries the
// handle's sequence number; accepting it disarms the handle.
bool acceptTimer(G2Process& p, const uint8_t* record, int32_t signal)
{
    constexpr size_t kSequenceEnd = kTimerSequenceOffset + 4 - kSignalHeaderSize;
    TimerHandle* h = g2pTimer(p, signal);
    if (!h || !h->armed || g2sPayloadSize(record) < kSequenceEnd ||
        readLeS32(record + kTimerSequenceOffset) != h->sequence) {
        return false;
    }
    h->armed = 0;
    return true;
}
}  // namespace

bool g2pStep(G2Process& p, uint32_t suspend)
{
    const int32_t queue = taskQueueIndex(p.def->task);
    uint8_t* record;
    bool fromSave = false;
    if (p.active && p.saveCursor) {
        record = static_cast<uint8_t*>(p.saveCursor->record);
        fromSave = true;
    } else {
        QueueWord word = 0;
        if (osQueueReceive(queue, 1, &word, suspend) != OS_SUCCESS) return false;
        record = reinterpret_cast<uint8_t*>(word);
    }
    osSleep(0);

    const int32_t signal = signalNumber(record);
    const uint16_t instance = signalInstance(record);
    const bool isTimer = g2pIsTimerSignal(p, signal);

    G2Outcome outcome;
    bool replay;
    if (!isTimer && g2sPayloadSize(record) < signalPayloadSize(signal)) {
        // A sender's fault: no transition reads past the record.
        g2ReportError(REPORT_SDL, makePid(p.def->task, 0), kShortRecord, "(G2I_SHORT_RECORD) signal = ", signal,
                      __FILE__, __LINE__);
        outcome = G2_DISCARDED;
        replay = false;
    } else if (instance != 0 && instance != p.instance) {
        if (!isTimer) {
            g2ReportError(REPORT_SDL, makePid(p.def->task, 0), kWrongInstance, "(G2I_SWITCH_CTX) lins = ", instance,
                          __FILE__, __LINE__);
        }
        outcome = G2_DISCARDED;
        replay = true;
    } else if (isTimer && !acceptTimer(p, record, signal)) {
        outcome = G2_DISCARDED;
        replay = false;
    } else {
        t_event = {true, eventTickOf(record, isTimer)};
        outcome = p.def->dispatch(p, record, signal);
        t_event = {};
        replay = outcome == G2_CONSUMED || outcome == G2_CONSUMED_KEPT;
    }

    if (outcome == G2_SAVED) {
        if (isTimer) {
            if (TimerHandle* h = g2pTimer(p, signal)) h->armed = 1;   // passes the timer check again
        }
        g2v_save(record, &p.saveCursor, &p.saveHead);
        return true;
    }
    if (fromSave) g2v_remove(&p.saveCursor, &p.saveHead);
    if (outcome != G2_CONSUMED_KEPT) g2s_free(record);
    if (replay) p.saveCursor = p.saveHead;
    return true;
}

void g2pRun(G2Process& p)
{
    while (!execStopRequested()) {
        if (!g2pStep(p, OS_SUSPEND)) osSleep(0);
    }
}

void g2pStop(G2Process& p, void* record)
{
    if (record) g2s_free(record);
    if (G2CancelTimers cancel = g_cancelTimers.load()) cancel(p.pid);
    const int32_t status = osSemaphoreObtain(p.semaphore, -1, nullptr);
    // A stop that ends the wait leaves the instance as the claim holding the semaphore makes it: the
    // next power-on's g2pInit starts every process afresh. A process whose semaphore is not made
    // yet shares the instance with no other thread.
    if (status != OS_SUCCESS && status != OS_INVALID_POINTER) return;
    p.state = 0;
    p.active = 0;
    if (status == OS_SUCCESS) osSemaphoreRelease(p.semaphore, nullptr);
}

int32_t g2pStopInstance(G2Process& p, void* record)
{
    const bool active = p.active != 0;
    g2pStop(p, record);
    if (!active) g2ReportError(REPORT_SDL, p.pid, 115, "(G2I_STP_INST) lins = ", p.instance, __FILE__, __LINE__);
    return active ? 1 : 0;
}

void g2pSelfSync(G2Process& p)
{
    ++p.syncSequence;
    g2sOutputWord(SIG_SELF_SYNC, p.pid, p.pid, p.syncSequence);
}

bool g2pIsOwnSyncToken(const G2Process& p, const uint8_t* record)
{
    return signalNumber(record) == SIG_SELF_SYNC && readLeS32(record + kSignalPayload) == p.syncSequence;
}

void g2pDiscardSaveList(G2Process& p)
{
    g2v_free(&p.saveHead);
    p.saveCursor = nullptr;
}
