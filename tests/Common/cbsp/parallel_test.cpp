// The discrete inputs poll: a device behind the input port, the COM and VOR queues read back.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bsp.h"
#include "parallel.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

uint8_t g_lines = 0;   // the input lines' levels
// The high byte is never zero on the input port, so a poll that looked beyond the low byte would
// see lines that are not there. Other ports read 0.
uint16_t inputPort(uint16_t port) { return port == kParallelInputPort ? static_cast<uint16_t>(0x0300 | g_lines) : 0; }

class ParallelPollTest : public UiProcessTest {
protected:
    // The poll keeps its counts between calls, so they are reset here, or lines held at the end of
    // one test would count in the next.
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ParallelReset();
        g_lines = 0;
        bspSetPortDevice(inputPort, nullptr);
    }
    void TearDown() override
    {
        // The device is removed first, so the base fixture is torn down without the fake port.
        bspSetPortDevice(nullptr, nullptr);
        UiProcessTest::TearDown();
    }
    // Polls with the lines at `levels` for `polls` polls; what went to COM and VOR (signal, value).
    std::vector<std::pair<int, int>> poll(uint8_t levels, int polls)
    {
        g_lines = levels;
        std::vector<std::pair<int, int>> sent;
        for (int i = 0; i < polls; ++i) {
            ParallelPoll();
            // Queues are emptied after each poll, COM before VOR. Sends of different polls
            // therefore stay in order, while within one poll a COM signal is listed ahead of a VOR
            // signal.
            for (int32_t task : {TASK_COM, TASK_VOR}) {
                for (const Sent& s : drain(task)) {
                    EXPECT_EQ(s.sender, 0);
                    EXPECT_EQ(s.payload.size(), 1u);
                    // EXPECT does not stop the test, so an empty payload gives -1 here instead of
                    // a read past its end.
                    sent.emplace_back(s.signal, s.payload.empty() ? -1 : s.payload[0]);
                }
            }
        }
        return sent;
    }
};

using Sends = std::vector<std::pair<int, int>>;

// The count runs 1, 2, then the release sets it back to 0; the next two set polls make 2 again,
// and the third sends. After that the input stays silent until one clear poll arms it again.
TEST_F(ParallelPollTest, AnInputSendsOnceOnItsThirdSetPoll)
{
    EXPECT_TRUE(poll(0x01, 2).empty()) << "two polls are not enough";
    EXPECT_TRUE(poll(0x00, 1).empty());
    EXPECT_TRUE(poll(0x01, 2).empty()) << "a release started the count again";
    EXPECT_EQ(poll(0x01, 1), (Sends{{SIG_REMOTE_COM_INPUT, 0}}));
    EXPECT_TRUE(poll(0x01, 50).empty()) << "held: sent once";
    EXPECT_TRUE(poll(0x00, 1).empty());
    EXPECT_EQ(poll(0x01, 3), (Sends{{SIG_REMOTE_COM_INPUT, 0}})) << "released and held again: sent again";
}

TEST_F(ParallelPollTest, EachInputHasItsSignalAndValueInPollOrder)
{
    struct Case {
        uint8_t lines;
        Sends sent;
    } cases[] = {
        {0x01, {{SIG_REMOTE_COM_INPUT, 0}}},
        {0x02, {{SIG_REMOTE_COM_INPUT, 3}}},
        {0x04, {{SIG_REMOTE_COM_INPUT, 2}}},
        {0x08, {{SIG_REMOTE_NAV_INPUT, 1}}},
        {0x03, {{SIG_REMOTE_COM_INPUT, 0}, {SIG_REMOTE_COM_INPUT, 3}}},
        {0x0F, {{SIG_REMOTE_COM_INPUT, 0}, {SIG_REMOTE_COM_INPUT, 3}, {SIG_REMOTE_COM_INPUT, 2}, {SIG_REMOTE_NAV_INPUT, 1}}},
        {0xF0, {}},
    };
    for (const Case& c : cases) {
        // One released poll clears the counts and the sent state, so a line used by the case
        // before, such as 0x01 ahead of 0x03, can send again.
        poll(0x00, 1);
        EXPECT_EQ(poll(c.lines, 3), c.sent) << "lines 0x" << std::hex << int{c.lines};
    }
}

TEST_F(ParallelPollTest, TheHostPortSendsNothing)
{
    bspSetPortDevice(nullptr, nullptr);
    EXPECT_EQ(bspInByte(kParallelInputPort) & 0xFF, 0) << "the lines are the low byte; the high byte repeats the port's";
    // Ten polls are well past the three that a set line needs, so silence means the lines read as
    // clear.
    for (int i = 0; i < 10; ++i) ParallelPoll();
    EXPECT_TRUE(drain(TASK_COM).empty());
    EXPECT_TRUE(drain(TASK_VOR).empty());
}

}  // namespace
