// Fixtures for the transponder and companion links: the executive on the manual clock, the
// settings store (serial number 0000012345), shared data, the fake "XPDR", "QORCOM" and "DISCRETE"
// devices and the message queue (XpdrDevicesTest), and both links started with their devices open
// (XpdrLinkTest). The receive tasks' steps run on the test thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "e2_ids.h"
#include "exec_fixture.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hostwait.h"
#include "link_queue.h"
#include "os.h"
#include "qorcom.h"
#include "seriallink.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "xpdr.h"
#include "xpdr_devices.h"

// Whether `item` was published since `destination` last fetched it: the copy is filled with a
// pattern first, which a fetch leaves as it is when nothing new was published.
template <class Record>
bool publishedSince(int32_t item, int32_t destination, Record& copy)
{
    std::memset(&copy, 0xA5, sizeof copy);
    GetCommonData(item, destination);
    Record pattern;
    std::memset(&pattern, 0xA5, sizeof pattern);
    return std::memcmp(&copy, &pattern, sizeof copy) != 0;
}

// The receive tasks' steps over what their queues hold, as each task runs them.
inline void runXpdrReceiveTask() { runLinkQueue(QUEUE_XPDR, XpdrRxByte); }
inline void runQorComReceiveTask() { runLinkQueue(QUEUE_QORCOM, QorComRxByte); }

class XpdrDevicesTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        fillBackingWithZeros(backing);
        backing.setItem(E2_SERIAL_NUMBER, std::vector<uint8_t>{'0', '0', '0', '0', '0', '1', '2', '3', '4', '5'});
        powerOnStore(&backing);
        ASSERT_EQ(InitCommonData(), 1);
        XpdrFakeDevices::install();
        ASSERT_TRUE(createTaskQueues({TASK_MSG}));
    }
    void TearDown() override
    {
        linkSetTaskCreatedHook(nullptr);
        drainMessages();
        XpdrPowerOff();
        QorComPowerOff();
        ExecTest::TearDown();
    }
    // Delivers bytes as the driver does and runs the receive task's steps over the queue.
    void deliver(const std::string& bytes)
    {
        XpdrFakeDevices::deliver(XpdrFakeDevices::XPDR, bytes);
        runXpdrReceiveTask();
    }
    void deliverCompanion(const std::string& bytes)
    {
        XpdrFakeDevices::deliver(XpdrFakeDevices::QORCOM, bytes);
        runQorComReceiveTask();
    }
    const XpdrStatus& fetched()
    {
        GetCommonData(CDTS_XPDR, CDTS_DEST_XPDR);
        return status;
    }
    // {message, action} of each pilot message posted.
    std::vector<std::pair<int, int>> drainMessages()
    {
        std::vector<std::pair<int, int>> out;
        QueueWord word = 0;
        while (osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* record = reinterpret_cast<uint8_t*>(word);
            out.emplace_back(record[10], record[12]);
            g2s_free(record);
        }
        return out;
    }
    E2PromMemoryBacking backing;
    XpdrStatus status{};
};

class XpdrLinkTest : public XpdrDevicesTest {
protected:
    void SetUp() override
    {
        XpdrDevicesTest::SetUp();
        ASSERT_EQ(XpdrInit(), 1);
        ASSERT_EQ(QorComInit(), 1);
        ASSERT_EQ(SubscribeCommonData(CDTS_XPDR, CDTS_DEST_XPDR, &status), 1);
        XpdrFakeDevices::clearWrites();
    }
};

