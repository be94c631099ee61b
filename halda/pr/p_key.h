// The key process (task 3). Its page logic is not built yet: it takes its initialisation
// signal and discards everything else, so senders never fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(key)

extern G2Process keyProc;

// Diagnostics: an observer sees the number of every signal the key process takes, in order, on
// the key thread, before the transition runs (nullptr: none). The start-up's tests use it to see
// the mode signal arrive after SIG_INIT.
using KeySignalObserver = void (*)(int32_t signal);
void keySetObserver(KeySignalObserver observer);
