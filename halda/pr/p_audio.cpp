// The audio process on the process-loop template (see p_audio.h).
#include "p_audio.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kAudioDef{TASK_AUDIO, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process audioProc{&kAudioDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(audio, audioProc)
