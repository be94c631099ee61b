// Discrete inputs poll (see parallel.h). State: the four debounce counters ("Timer" thread).
#include "parallel.h"

#include "bsp.h"
#include "g2_sig.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr uint8_t kHeldPolls = 3;

struct DiscreteInput {
    uint8_t bit;
    int32_t signal;
    int32_t task;
    uint8_t value;
};
// In the order the inputs are polled.
constexpr DiscreteInput kInputs[] = {
    {0, SIG_REMOTE_COM_INPUT, TASK_COM, 0},
    {3, SIG_REMOTE_NAV_INPUT, TASK_VOR, 1},
    {1, SIG_REMOTE_COM_INPUT, TASK_COM, 3},
    {2, SIG_REMOTE_COM_INPUT, TASK_COM, 2},
};

uint8_t g_counters[4];   // by input bit

}  // namespace

void ParallelPoll()
{
    for (const DiscreteInput& input : kInputs) {
        const auto port = static_cast<uint8_t>(bspInByte(kParallelInputPort));   // the input lines are the low byte
        uint8_t& counter = g_counters[input.bit];
        if (!(port & (1u << input.bit))) {
            counter = 0;
            continue;
        }
        if (counter < kHeldPolls && ++counter == kHeldPolls)
            g2sOutputByte(input.signal, 0, makePid(input.task, 0), input.value);
    }
}

void ParallelReset()
{
    for (uint8_t& counter : g_counters) counter = 0;
}
