// The start-up sequencer "OGmain": creates the 37 process queues, initialises every process (each
// queues the SIG_INIT of its first instance), starts the timer service, creates the process
// tasks, then resumes the process threads one by one, 100 ms apart, with the database opened
// between cdi and vor. Each resume and the database start-up are traced ("resume <task>",
// "database start-up").
//
// Threads: runs on the "OGmain" host thread, in parallel with the rest of the main initialisation
// on the window thread; the two meet only at ogMainWaitProcessesReady. The power-off clean-up
// (window thread) frees the save lists once every thread has ended.
#pragma once

#include <cstdint>

#include "g2_sig.h"

#include "g2_proc.h"

// One process of the task table: its init (creates instance 1 and queues its SIG_INIT), the
// entry its thread runs and its instance record.
struct ProcessEntry {
    int32_t task;
    Pid (*init)();
    void (*entry)();
    G2Process* process;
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

// Whether the sequencer has resumed every process thread (cleared by ogMainPrepare and at
// power-off). Any thread.
bool ogMainSequenceDone();

// Frees the saved records of every process and clears the done flag (power-off, after every
// thread has ended).
void ogMainDiscardSaveLists();
