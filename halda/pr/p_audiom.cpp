// The audiom process on the process-loop template (see p_audiom.h).
#include "p_audiom.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kAudiomDef{TASK_AUDIOM, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process audiomProc{&kAudiomDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(audiom, audiomProc)
