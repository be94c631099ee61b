// The sys process on the process-loop template (see p_sys.h). State: the instance record and the
// system mode record, owned by its loop (the accessors of sysmode read their own copy).
#include "p_sys.h"

#include "le_bytes.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

enum SysState : int32_t { SYS_RUNNING = 1, SYS_STARTING = 2 };

SysModeData g_sysMode;

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == SYS_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        SysModeInit(&g_sysMode);
        self.state = SYS_RUNNING;
        return G2_CONSUMED;
    }
    // The altimeter setting from the altitude process or the one the pilot accepted on the
    // message page.
    if (signal != SIG_SET_BARO && signal != SIG_LOCAL_ALTIMETER) return G2_DISCARDED;
    g_sysMode.baro = readLeFloat(record + kSignalPayload);
    SysModePublish();
    return G2_CONSUMED;
}

void reset(G2Process&) { g_sysMode = SysModeData{}; }

const G2ProcessDef kSysDef{TASK_SYS, SYS_STARTING, nullptr, 0, dispatch, reset};

}  // namespace

G2Process sysProc{&kSysDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(sys, sysProc)
