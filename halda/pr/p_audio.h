// The audio process (task 27): takes the tone requests (SIG_TONE_REQUEST: kind and sound) of the
// navigation executive and the message page. The unit installs no "AUDIO" device (only the
// driver's AudioInit runs), so a request plays nothing; the process has no thread on the host
// and its queue keeps what is sent to it until it is full.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(audio)

extern G2Process audioProc;
