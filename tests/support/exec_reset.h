// Puts the executive back to its power-off state between tests or benchmarks: threads stopped and
// joined, pending timers and queues removed (their signal records freed), semaphores cleared, stop
// flag cleared. Header only and free of the test framework, so the benchmarks share it.
#pragma once

#include "g2_sig.h"
#include "g2_timer.h"
#include "hosttask.h"
#include "hostwait.h"
#include "os.h"

inline void resetExecutive()
{
    hostStopAllTasks();
    g2tDiscardPending();
    osQueueRemoveAll(g2s_dropQueued);
    osSemaphoreReset();
    execClearStop();
}
