// The unit's processes stepped on the calling thread, as the process tests and the fuzz targets
// that run whole processes drive them: due timers and queued signals handled until nothing is left
// to do, and what the processes sent to tasks not run there taken back from those tasks' queues.
//
// Threads: the caller's (the processes run on it). No state.
#pragma once

#include <cstdint>
#include <vector>

#include "g2_proc.h"

// Runs due timers and the processes until nothing is left to do.
void settleProcesses(const std::vector<G2Process*>& processes);

// One record sent to a task that is not run here.
struct SentRecord {
    int32_t signal;
    Pid sender;
    std::vector<uint8_t> payload;   // the bytes after the header that the signal carries
};
// Takes every record queued for `task` and frees it.
std::vector<SentRecord> takeSentRecords(int32_t task);
