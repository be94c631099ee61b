// The processes stepped on the calling thread (see process_steps.h).
#include "process_steps.h"

#include "g2_sig.h"
#include "g2_timer.h"
#include "os.h"
#include "task_ids.h"

void settleProcesses(const std::vector<G2Process*>& processes)
{
    bool busy = true;
    while (busy) {
        // A process may queue work for one already stepped in this round, so the loop ends only
        // after a whole round in which no timer and no process had anything to do.
        busy = false;
        while (g2tTimerPass(false)) busy = true;
        for (G2Process* p : processes) {
            while (g2pStep(*p, OS_NO_SUSPEND)) busy = true;
        }
    }
}

std::vector<SentRecord> takeSentRecords(int32_t task)
{
    std::vector<SentRecord> out;
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        auto* r = reinterpret_cast<uint8_t*>(word);
        SentRecord s{signalNumber(r), signalSender(r), {}};
        // The payload is copied out first, because g2s_free gives up the record it lies in.
        s.payload.assign(r + kSignalPayload, r + kSignalPayload + g2sPayloadSize(r));
        out.push_back(std::move(s));
        g2s_free(r);
    }
    return out;
}
