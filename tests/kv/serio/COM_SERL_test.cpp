// The radio port's start-up against a radio that is already talking when its port opens: the
// receive task takes the first sentence the moment it exists, before the start has returned.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "link_queue.h"
#include "nav_msg.h"
#include "os.h"
#include "radio_lines.h"
#include "seriallink.h"
#include "task_ids.h"

namespace {

std::string g_atOpen;   // what the radio sends as its port opens

int32_t deviceOpen(int32_t, void* argument, int32_t* error)
{
    auto receive = reinterpret_cast<void (*)(const uint8_t*, int32_t)>(argument);
    receive(reinterpret_cast<const uint8_t*>(g_atOpen.data()), static_cast<int32_t>(g_atOpen.size()));
    *error = CIO_OK;
    return 1;
}

void runReceiveTask(const char* task)
{
    if (std::strcmp(task, "NAVCOMM_RX_TASK") == 0) runLinkQueue(QUEUE_NAVCOMM_RX, NavCommRxByte);
}

class RadioPortStartTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_TRUE(createTaskQueues({TASK_MSG, TASK_CDI}));
        ASSERT_EQ(cioInstall("NavComm", 0, deviceOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        linkSetTaskCreatedHook(nullptr);
        NavCommPowerOff();
        for (int32_t task : {TASK_MSG, TASK_CDI}) {
            QueueWord word = 0;
            while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS)
                g2s_free(reinterpret_cast<uint8_t*>(word));
        }
        ExecTest::TearDown();
    }
};

// The NAV frequencies reported at once are in the published record: the records exist, and are
// not cleared again, once the radio can deliver.
TEST_F(RadioPortStartTest, SentenceTakenAtOnceIsKept)
{
    uint8_t active[2] = {}, standby[2] = {};
    NavMsgFreqChars(113450000, &active[0], &active[1]);
    NavMsgFreqChars(110300000, &standby[0], &standby[1]);
    g_atOpen = radioLine('V', std::string("28") + char(active[0]) + char(active[1]) + char(standby[0]) +
                                  char(standby[1]) + "N");
    linkSetTaskCreatedHook(runReceiveTask);
    NavCommInit();
    ASSERT_EQ(NavCommPortOpen(), 1);
    NavRadioData record{};
    ASSERT_EQ(SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR, &record), 1);
    ASSERT_EQ(GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR), 1) << "the decoded report is published";
    EXPECT_EQ(record.activeHz, 113450000u);
    EXPECT_EQ(record.standbyHz, 110300000u);
}

}  // namespace
