// The audio process on the process-loop template (see p_audio.h).
#include "p_audio.h"

#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum AudioState : int32_t { AUDIO_RUNNING = 1, AUDIO_START = 2 };

// Tone requests are taken and end here: this unit installs no "AUDIO" device, so there is nothing
// to play them on (the driver's play operations would only report their failed open).
G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state == AUDIO_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        self.state = AUDIO_RUNNING;
        return G2_CONSUMED;
    }
    return signal == SIG_TONE_REQUEST ? G2_CONSUMED : G2_DISCARDED;
}

const G2ProcessDef kAudioDef{TASK_AUDIO, AUDIO_START, nullptr, 0, dispatch, nullptr};

}  // namespace

G2Process audioProc{&kAudioDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(audio, audioProc)
