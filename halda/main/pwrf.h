// Power-fail protection of the non-volatile data. Every record-file write takes the write lock
// "WRLOCK" (pwrfLockWrites / pwrfUnlockWrites) and asks pwrfWriteAllowed first. A power-fail task,
// woken by the power-fail interrupt, would measure the supply, store the settings, stop the
// discrete outputs and keep the write lock so that no new write starts. In this system pwrfInit is
// never called: the task does not exist, writes are always allowed, and the write lock only
// serialises the record-file writes among the process threads.
//
// Threads: any thread writes records; the lock excludes them from one another. The initialised
// flag, the writer and the time of the last failure are atomics.
#pragma once

#include <cstdint>

// Creates the write lock "WRLOCK" (count 1, priority suspension) unless it exists. Called by the
// start-up; pwrfLockWrites creates it as well when nobody did.
void pwrfCreateWriteLock();
// The full initialisation (never called in this system): the write lock, the event group "PWRF",
// the task "PWRF" (slot 114, priority 2, no host thread) and the subscription of destination 42 to
// CDTS_IO.
void pwrfInit();
// The power-fail interrupt's action: sets flag 1 of "PWRF".
void pwrfSignal();
// 1 while pwrfInit has not run; otherwise 0 when CDTS_IO cannot be fetched or the supply is below
// 9000 mV, else 1.
int32_t pwrfWriteAllowed();
// Takes the write lock, waiting without limit, and records the caller as the writer.
void pwrfLockWrites();
// Clears the writer and releases the write lock (only when this thread holds it).
void pwrfUnlockWrites();
// Stores the changed settings and takes the write lock for good (unless a suspended writer holds it).
void pwrfShutdown();
// Body of the task "PWRF".
void pwrfTask();
