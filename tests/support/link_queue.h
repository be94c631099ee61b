// Runs a link's receive-task step over every byte its queue holds, as the task does when it runs
// (the host gives the link receive tasks no thread, so tests run the steps themselves).
#pragma once

#include <cstdint>

#include "os.h"

inline void runLinkQueue(int32_t queue, void (*step)(uint8_t byte))
{
    QueueWord word = 0;
    while (osQueueReceive(queue, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) step(static_cast<uint8_t>(word));
}
