// The start-up sequencer "OGmain": creates the 37 process queues, initialises every process (each
// queues the SIG_INIT of its first instance), starts the timer service, creates the process
// tasks, then resumes the process threads one by one, 100 ms apart, with the database opened
// between cdi and vor.
//
// Threads: runs on the "OGmain" host thread, in parallel with the rest of the main initialisation
// on the window thread; the two meet only at ogMainWaitProcessesReady.
#pragma once

#include <cstdint>

#include "g2_sig.h"

// One process of the task table: its init (creates instance 1 and queues its SIG_INIT) and the
// entry its thread runs.
struct ProcessEntry {
    int32_t task;
    Pid (*init)();
    void (*entry)();
};
extern const ProcessEntry kProcessTable[37];

// The names of the process threads in the order the sequencer resumes them.
extern const char* const kResumeOrder[29];

// Body of "OGmain": semaphores, queues, process inits, timer service, process tasks.
void ogMainInit();
// The "OGmain" thread: heading icons, ogMainInit, then the resume sequence.
void OGmainThread();

// Prepares the hand-over (before "OGmain" is created) and waits for it: returns true once every
// process has queued its SIG_INIT, false when a stop ends the wait.
void ogMainPrepare();
bool ogMainWaitProcessesReady();
