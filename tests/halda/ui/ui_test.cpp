#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cio.h"
#include "exec_fixture.h"
#include "key_codes.h"
#include "os.h"
#include "sig_ids.h"
#include "simframe.h"
#include "task_ids.h"
#include "ui.h"

namespace {

// A keyboard driver that keeps every write and counts opens and closes.
std::vector<std::vector<uint8_t>> g_writes;
int g_opens = 0;
int g_closes = 0;

int32_t driverOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return ++g_opens;
}
void driverWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_writes.emplace_back(b, b + length);
    *error = 0;
}
void driverClose(int32_t, int32_t* error)
{
    ++g_closes;
    *error = 0;
}

class KeyboardTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        g_writes.clear();
        g_opens = g_closes = 0;
        cioInit();
        ASSERT_EQ(cioInstall("KEYBOARD", 0, driverOpen, nullptr, nullptr, nullptr, driverWrite, driverClose), 0);
    }
};

TEST_F(KeyboardTest, PanelCommandsAreWrittenInOneWriteEach)
{
    ASSERT_NE(uiKeyboardOpen(), -1);
    const struct {
        const char* name;
        uint8_t command;
        int32_t first, second;
        std::vector<uint8_t> bytes;   // empty: nothing written
    } cases[] = {
        {"poll", 0x80, 0, 0, {0x80}},
        {"set 8", 0x83, 0x108, 0, {0x83, 0x08}},
        {"level with separator", 0x84, 5, 0x1234, {0x84, 0x05, 0x85, 0x12, 0x34}},
        {"data loader", 0x87, 0, 0, {0x87}},
        {"report request", 0x88, 0, 0, {0x88}},
        {"level A 13000", 0x89, 13000, 0, {0x89, 0x32, 0xC8}},
        {"level B 13000", 0x8A, 13000, 0, {0x8A, 0x32, 0xC8}},
        {"0x81 writes nothing", 0x81, 1, 2, {}},
        {"0x85 writes nothing", 0x85, 1, 2, {}},
        {"outside the range", 0x7F, 1, 2, {}},
    };
    for (const auto& c : cases) {
        g_writes.clear();
        uiPanelCommand(c.command, c.first, c.second);   // a lock left taken would block the next case
        if (c.bytes.empty()) {
            EXPECT_TRUE(g_writes.empty()) << c.name;
        } else {
            ASSERT_EQ(g_writes.size(), 1u) << c.name;
            EXPECT_EQ(g_writes[0], c.bytes) << c.name;
        }
    }
}

TEST_F(KeyboardTest, OpeningAgainClosesTheFirstHandle)
{
    const int32_t first = uiKeyboardOpen();
    ASSERT_NE(first, -1);
    EXPECT_EQ(g_closes, 0);
    const int32_t second = uiKeyboardOpen();
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_opens, 2);
    EXPECT_EQ(uiKeyboardHandle(), second);
}

using KeyboardHost = ExecTest;

TEST_F(KeyboardHost, WithoutADriverTheOpenFailsAndCommandsAreDropped)
{
    cioInit();
    EXPECT_EQ(uiKeyboardOpen(), -1);
    uiPanelCommand(0x80, 0, 0);   // returns: the write to no device is dropped
}

TEST_F(KeyboardTest, HostKeyCodesBecomeKeySignalsInOrder)
{
    ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    uiKeyboardConnect();
    // The bezel posts a knob as two 16-bit codes: the prefix first, then the knob's code. They go
    // to the key process as one record, whole; a key after them has a record of its own.
    for (uint16_t code : {uint16_t{0x01E0}, uint16_t{77}, uint16_t{0x011C}}) simPostKeyCode(&code);
    std::vector<std::vector<int>> received;
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(TASK_KEY), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        auto* r = reinterpret_cast<uint8_t*>(word);
        EXPECT_EQ(signalNumber(r), SIG_KEY);
        EXPECT_EQ(signalSender(r), 0);
        received.emplace_back(r + kSignalPayload, r + kSignalPayload + g2sPayloadSize(r));
        g2s_free(r);
    }
    EXPECT_EQ(received, (std::vector<std::vector<int>>{{224, 77}, {28}}))
        << "only the low byte of a posted code counts";
    simSetKeyCodeHandler(nullptr);
}

// The key process's records waiting in its queue, each as its codes.
std::vector<std::vector<int>> drainKeyQueue()
{
    std::vector<std::vector<int>> records;
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(TASK_KEY), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        auto* r = reinterpret_cast<uint8_t*>(word);
        records.emplace_back(r + kSignalPayload, r + kSignalPayload + g2sPayloadSize(r));
        g2s_free(r);
    }
    return records;
}

void postKnob(uint8_t code)
{
    for (uint16_t c : {uint16_t{KEY_EXTENDED_PREFIX}, uint16_t{code}}) simPostKeyCode(&c);
}

// The UI main process opens the keyboard at its start, while the window already posts keys: an
// open between a detent's prefix and its code must not leave the code alone, which would be
// another key (75 CLR, 80 NRST, 72 CDI).
TEST_F(KeyboardTest, AnOpenBetweenADetentsTwoCodesKeepsTheDetentWhole)
{
    ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    uiKeyboardConnect();
    for (uint8_t code : {uint8_t{75}, uint8_t{80}, uint8_t{72}}) {
        const uint16_t prefix = KEY_EXTENDED_PREFIX;
        simPostKeyCode(&prefix);
        ASSERT_NE(uiKeyboardOpen(), -1);
        const uint16_t knob = code;
        simPostKeyCode(&knob);
        EXPECT_EQ(drainKeyQueue(), (std::vector<std::vector<int>>{{KEY_EXTENDED_PREFIX, code}})) << int{code};
    }
    simSetKeyCodeHandler(nullptr);
}

// The same with the window and the open on threads of their own, the open repeated for as long
// as the detents come.
TEST_F(KeyboardTest, OpensBesideAStreamOfDetentsSplitNone)
{
    ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    uiKeyboardConnect();
    std::atomic<bool> turning{true};
    std::thread opener([&turning] {
        while (turning.load()) uiKeyboardOpen();
    });
    int32_t split = 0;
    for (int32_t detent = 0; detent < 20000; ++detent) {
        postKnob(75);
        for (const std::vector<int>& record : drainKeyQueue()) split += record.size() != 2 ? 1 : 0;
    }
    turning = false;
    opener.join();
    EXPECT_EQ(split, 0) << "detents that reached the key process as a lone code";
    simSetKeyCodeHandler(nullptr);
}

}  // namespace
