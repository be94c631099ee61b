// The audiom process (task 35), the audio mixer: no other process addresses it, so it only takes
// its start. It has no thread on the host.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(audiom)

extern G2Process audiomProc;
