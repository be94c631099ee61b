// The radio port on the test thread with the simulated radio behind "NavComm": the device manager,
// the shared-data service and the queues of the processes the decoders send to (message page, CDI),
// then NavCommInit as the start-up runs it. The radio's answers wait in the port's byte queue until
// pump() runs the receive task's steps; nav() and com() fetch the records as a reader sees them.
#pragma once

#include <gtest/gtest.h>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "com_msg.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "nav_msg.h"
#include "os.h"
#include "sim_radio.h"
#include "task_ids.h"

class RadioPortTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_TRUE(radio.install());
        ASSERT_TRUE(createTaskQueues({TASK_MSG, TASK_CDI}));
        NavCommInit();
        ASSERT_EQ(NavCommPortOpen(), 1);
        ASSERT_EQ(SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR, &navRecord), 1);
        ASSERT_EQ(SubscribeCommonData(CDTS_COM_RADIO, CDTS_DEST_COM, &comRecord), 1);
    }
    void TearDown() override
    {
        NavCommPowerOff();
        for (int32_t task : {TASK_MSG, TASK_CDI}) freeQueued(task);
        ExecTest::TearDown();
    }
    // The records after the latest publication; `fresh` tells whether it is within its age limit.
    const NavRadioData& nav(bool* fresh = nullptr)
    {
        const int32_t status = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR);
        if (fresh) *fresh = status == 1;
        return navRecord;
    }
    const ComRadioData& com(bool* fresh = nullptr)
    {
        const int32_t status = GetCommonData(CDTS_COM_RADIO, CDTS_DEST_COM);
        if (fresh) *fresh = status == 1;
        return comRecord;
    }
    // The radio's raw bytes, taken by the receive task.
    void receive(const std::string& bytes)
    {
        radio.deliver(bytes);
        radio.pump();
    }
    // The signals queued for `task`, freed.
    std::vector<int32_t> freeQueued(int32_t task)
    {
        std::vector<int32_t> signals;
        QueueWord word = 0;
        while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            signals.push_back(signalNumber(record));
            g2s_free(record);
        }
        return signals;
    }

    SimRadio radio;
    NavRadioData navRecord{};
    ComRadioData comRecord{};
};
