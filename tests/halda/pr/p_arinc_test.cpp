// The ARINC 429 receive dispatcher on the test thread behind a fake receive device: subscriptions
// by port, the open a second after the start, words delivered to their channel's subscriber in
// arrival order, channel numbers outside the table refused.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "bsp.h"
#include "cio.h"
#include "halda.h"
#include "le_bytes.h"
#include "p_arinc.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

struct Received {
    uint8_t channel;
    uint32_t word;
};
std::deque<Received> g_waiting;   // words the fake receiver holds
// Counts every ioctl call, including those that find the receiver empty, so the tests can measure
// the poll rate.
int g_reads = 0;

// A non-null argument is answered with an open error, which would leave the process without its
// receiver.
int32_t deviceOpen(int32_t, void* argument, int32_t* error)
{
    *error = argument == nullptr ? CIO_OK : CIO_OPEN_ERROR;   // opened without a receive routine
    return 1;
}
// Hands over one word per call. The channel and word go into the record passed as input, while
// output receives the count: 1 for a word, 0 when nothing waits. The caller therefore repeats the
// call until it reads 0.
void deviceIoctl(int32_t, int32_t command, void* input, void* output, int32_t* error)
{
    ++g_reads;
    *error = command == kArincReadWord ? CIO_OK : CIO_UNSUPPORTED;
    if (*error) return;
    auto* record = static_cast<ArincRxRecord*>(input);
    if (g_waiting.empty()) {
        writeLe32(output, 0);
        return;
    }
    record->channel = g_waiting.front().channel;
    writeLe32(record->word, g_waiting.front().word);
    g_waiting.pop_front();
    writeLe32(output, 1);
}

constexpr Pid kAdc = makePid(TASK_ADC, 1);
constexpr Pid kFuel = makePid(TASK_FUEL, 1);

class ArincTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_waiting.clear();
        g_reads = 0;
        // The fake is installed under the name the port assignment gives, so the process opens it
        // as it would the real device.
        char name[kArincRxNameSize] = {};
        mainGetArincRxPortName(name);   // the device the port assignment names
        if (withReceiver_) {
            ASSERT_EQ(cioInstall(name, 0, deviceOpen, nullptr, nullptr, deviceIoctl, nullptr, nullptr), 0);
        }
        devConfigParse("");
        // Channel numbers come from these values when a subscription arrives. 0 and 2 are
        // accepted; 4 is there to be refused.
        devConfigSetValue("ADC", "Port", 0);
        devConfigSetValue("AHRS", "Port", 2);
        devConfigSetValue("WRONG", "Port", 4);
        run({&arincProc});
    }
    // The name goes into a zero-filled field of 42 bytes. A longer name is cut there and leaves no
    // terminating zero, so the receiver has to limit its own reading. The sender matters, because
    // words are delivered to the process that subscribed.
    void subscribe(const char* port, Pid sender)
    {
        std::vector<uint8_t> text(42, 0);
        for (size_t i = 0; port[i] && i < text.size(); ++i) text[i] = static_cast<uint8_t>(port[i]);
        send(TASK_ARINC, SIG_A429_SUBSCRIBE, text, sender);
        settle();
    }
    // {task of the addressee, word} of every SIG_A429_WORD sent, in order.
    std::vector<std::pair<int32_t, uint32_t>> words()
    {
        std::vector<std::pair<int32_t, uint32_t>> out;
        // The queues are drained one task after the other, so arrival order holds within a task
        // but not between the two.
        for (int32_t task : {TASK_ADC, TASK_FUEL}) {
            for (const Sent& s : drain(task)) {
                EXPECT_EQ(s.signal, SIG_A429_WORD);
                EXPECT_EQ(s.sender, arincProc.pid);
                EXPECT_EQ(s.payload.size(), 4u);
                out.emplace_back(task, readLe32(s.payload.data()));
            }
        }
        return out;
    }
    bool withReceiver_ = true;
};

class ArincWithoutReceiver : public ArincTest {
protected:
    // The flag belongs to the base class and is changed in the constructor, which the test
    // framework runs before SetUp reads it.
    ArincWithoutReceiver() { withReceiver_ = false; }
};

// A subscription made while the device is still closed is kept and served once it opens.
TEST_F(ArincTest, SubscriptionBeforeTheOpenDeliversFromTheFirstPoll)
{
    subscribe("ADC", kAdc);
    g_waiting = {{0, 0x11111111}, {1, 0x22222222}, {0, 0x33333333}};
    advance(990);
    EXPECT_EQ(g_reads, 0) << "the device opens one second after the start";
    advance(20);
    EXPECT_EQ(words(), (std::vector<std::pair<int32_t, uint32_t>>{{TASK_ADC, 0x11111111}, {TASK_ADC, 0x33333333}}))
        << "a burst in arrival order, the unsubscribed channel 1 dropped";
    const int reads = g_reads;
    advance(100);
    // Ten reads in 100 ms means one read per poll: an answer of 0 ends the poll until the next
    // timer.
    EXPECT_EQ(g_reads, reads + 10) << "an empty receiver is read every 10 ms";
}

// A channel has one subscriber, while one process may hold several channels. Port ADC passes from
// the first process to the second, and AHRS stays with the first.
TEST_F(ArincTest, LaterSubscriberOfAChannelReplacesTheFirst)
{
    advance(1010);
    subscribe("ADC", kAdc);
    subscribe("AHRS", kAdc);
    subscribe("ADC", kFuel);
    g_waiting = {{0, 0x0203}, {2, 0x0314}};
    advance(20);
    // 0x0203 arrived first but is listed second, because the ADC task's queue is drained first.
    EXPECT_EQ(words(), (std::vector<std::pair<int32_t, uint32_t>>{{TASK_ADC, 0x0314}, {TASK_FUEL, 0x0203}}));
}

TEST_F(ArincTest, ChannelsOutsideTheTableAreRefused)
{
    // The recorder is created before the bad subscriptions so that it catches their reports.
    ReportRecorder reports;
    subscribe("WRONG", kAdc);
    subscribe("UNKNOWN", kAdc);   // no "Port" value
    // Sixty characters overrun the 42-byte field, so this subscription arrives without a
    // terminating zero.
    subscribe(std::string(60, 'A').c_str(), kAdc);
    EXPECT_TRUE(reports.anyTextContains("channel 4 out of range"));
    EXPECT_TRUE(reports.anyTextContains("ARINC port UNKNOWN: channel -1 out of range"));
    subscribe("ADC", kAdc);
    advance(1010);
    // The two bad channels stand ahead of the good one: a refused word must be reported and
    // skipped without ending the burst.
    g_waiting = {{4, 0x44}, {255, 0x55}, {0, 0x66}};
    advance(30);
    EXPECT_EQ(words(), (std::vector<std::pair<int32_t, uint32_t>>{{TASK_ADC, 0x66}}));
    EXPECT_TRUE(reports.anyTextContains("receive channel 4 out of range"));
    EXPECT_TRUE(reports.anyTextContains("receive channel 255 out of range"));
}

// No device is installed under the assigned name, so the open cannot succeed. The process must
// stay in its state with the timer armed rather than stop.
TEST_F(ArincWithoutReceiver, KeepsPollingAndDeliversNothing)
{
    subscribe("ADC", kAdc);
    advance(1100);
    EXPECT_TRUE(words().empty());
    EXPECT_EQ(arincProc.state, 1);
    EXPECT_TRUE(g2pTimer(arincProc, TMR_ARINC_POLL)->armed) << "the poll goes on every 10 ms";
}

}  // namespace
