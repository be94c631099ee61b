#include <gtest/gtest.h>

#include <vector>

#include "exec_fixture.h"
#include "g2_sig.h"
#include "halda.h"
#include "hosttask.h"
#include "hostwait.h"
#include "n_halda.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

class SequencerTest : public ExecTest {};

// The signal numbers queued for a task, in order (the records are freed).
std::vector<int32_t> takeQueued(int32_t task)
{
    std::vector<int32_t> signals;
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        signals.push_back(signalNumber(reinterpret_cast<const void*>(word)));
        g2s_free(reinterpret_cast<void*>(word));
    }
    return signals;
}

// ogMainInit on the test's own thread: every queue, every SIG_INIT, the process threads created
// behind their start gates (none runs, so the queues can be read as they were filled).
TEST_F(SequencerTest, InitQueuesEverySigInitAndTheModeSignalComesAfterTheKeysOne)
{
    struct Case {
        const char* name;
        bool simulator, demo;
        std::vector<int32_t> key;
    } cases[] = {
        {"simulator marker", true, false, {SIG_INIT, SIG_SIMULATOR_MODE}},
        {"demo marker wins", true, true, {SIG_INIT, SIG_DEMO_MODE}},
        {"no marker", false, false, {SIG_INIT}},
    };
    for (const Case& c : cases) {
        resetExecutive();
        ogMainPrepare();
        ogMainInit();
        mainPostModeSignal(StartupFlags{c.simulator, c.demo, -1, -1, 0});
        EXPECT_EQ(takeQueued(TASK_KEY), c.key) << c.name;
        for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
            if (task == TASK_KEY) continue;
            EXPECT_EQ(takeQueued(task), std::vector<int32_t>{SIG_INIT}) << kTaskTable[task].name;
        }
        int32_t processThreads = 0;
        for (const char* name : kResumeOrder) processThreads += hostRowThread(hostFindThreadRow(name)) >= 0 ? 1 : 0;
        EXPECT_EQ(processThreads, 29) << c.name;
        EXPECT_FALSE(ogMainSequenceDone()) << "nothing was resumed";
    }
}

TEST_F(SequencerTest, ModeSignalWaitEndsWithAStop)
{
    ogMainPrepare();
    createTaskQueues({TASK_KEY});
    execRequestStop();
    mainPostModeSignal(StartupFlags{true, false, -1, -1, 0});
    EXPECT_TRUE(takeQueued(TASK_KEY).empty()) << "no SIG_INIT was queued, so nothing may be sent";
}

}  // namespace
