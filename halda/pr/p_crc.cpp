// The crc process on the process-loop template (see p_crc.h). State: the instance record, the
// watchd Pid (own loop only) and the loop count (an atomic: watchd reads it).
#include "p_crc.h"

#include <atomic>

#include "bsp.h"
#include "hostwait.h"
#include "p_watchd.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum CrcState : int32_t { CRC_START = 1 };

std::atomic<int32_t> g_loopCount{0};
Pid g_watchdPid = 0;

G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state != CRC_START || signal != SIG_INIT) return G2_DISCARDED;
    g_loopCount.store(0);
    g_watchdPid = makePid(TASK_WATCHD, 0);
    g2s_create_output(SIG_CRC_TO_WATCHD_184, self.pid, g_watchdPid);
    // By design this transition never returns to the queue: crc is the idle loop whose count
    // watchd turns into the idle time. Only a stop request (power-off) ends it.
    while (!execStopRequested()) {
        if (watchdGetCheckPhase(0)) {
            bspBackgroundCheck();
        } else {
            bspIdleSample();
            g_loopCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return G2_CONSUMED;
}

const G2ProcessDef kCrcDef{TASK_CRC, CRC_START, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process crcProc{&kCrcDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_FUNCTIONS(crcProc, crcInit, crcCreate, crcClaim, crcProcess)

int32_t crcGetLoopCount(int32_t) { return g_loopCount.load(std::memory_order_relaxed); }
