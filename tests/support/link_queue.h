// Runs a link's receive-task step over every byte its queue holds, as the task does when it runs
// (the host gives the link receive tasks no thread, so tests run the steps themselves). Returns
// the count of bytes taken.
#pragma once

#include <cstdint>

#include "os.h"

inline int32_t runLinkQueue(int32_t queue, void (*step)(uint8_t byte))
{
    int32_t taken = 0;
    QueueWord word = 0;
    while (osQueueReceive(queue, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        step(static_cast<uint8_t>(word));
        ++taken;
    }
    return taken;
}
