// The audiom process on the process-loop template (see p_audiom.h).
#include "p_audiom.h"

#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum AudiomState : int32_t { AUDIOM_RUNNING = 1, AUDIOM_START = 2 };

// No signal is addressed to the mixer in this unit: it takes its start and drops anything else.
G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state == AUDIOM_START && signal == SIG_INIT) {
        self.state = AUDIOM_RUNNING;
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

const G2ProcessDef kAudiomDef{TASK_AUDIOM, AUDIOM_START, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process audiomProc{&kAudiomDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(audiom, audiomProc)
