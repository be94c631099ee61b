/*
 * Exercises the item store that keeps settings in a cache over a replaceable backing. Tests fill
 * the backing, power the store on, which loads the items, and then compare what the cache returns
 * with what the backing was asked to save. The backing must be filled before power-on, since an
 * item that fails to load gets a default or keeps a failed status, and may raise an alert. Alert
 * posting and lock contention are tested with threads or a backing that calls back into the store.
 */
#include "E2Prom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "exec_fixture.h"
#include "store_fixture.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hostwait.h"
#include "le_bytes.h"
#include "map_field_ids.h"
#include "msg.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Owns the backing and the report recorder, so each test starts with an empty backing and no
// reports.
class E2PromTest : public ExecTest {
protected:
    void TearDown() override
    {
        // The store outlives the fixture, so its pointer to `backing` is taken away before that
        // member is destroyed.
        E2PromSetBacking(nullptr);
        ExecTest::TearDown();
    }
    void powerOn()
    {
        powerOnStore(&backing);
    }
    E2PromMemoryBacking backing;
    ReportRecorder reports;
};

TEST_F(E2PromTest, ItemsAreLaidOutWithOneSpareByteEach)
{
    // Zeros for all items let every load succeed, so no defaults or alerts get in the way.
    fillBackingWithZeros(backing);
    powerOn();
    struct Case {
        int32_t n;
        uint16_t location;
        uint16_t size;
    } cases[] = {{0, 0, 1}, {3, 7, 10}, {33, 2758, 36}, {50, 3043, 45}, {58, 3159, 8}};
    // Each location is the sum of the sizes before it plus one byte per item. Items 0 to 2 hold 4
    // bytes, and with 3 spare bytes item 3 starts at 7.
    for (const Case& c : cases) {
        E2PromItem d = E2PromDescriptor(c.n);
        EXPECT_EQ(d.location, c.location) << "item " << c.n;
        EXPECT_EQ(d.size, c.size) << "item " << c.n;
    }
    EXPECT_EQ(E2PromDescriptor(40).deferred, 1);
    EXPECT_EQ(E2PromDescriptor(46).deferred, 0);
    EXPECT_FALSE(reports.anyTextContains("E2Prom structure"));
}

TEST_F(E2PromTest, ItemNumbersOutsideTheTableTouchNothing)
{
    fillBackingWithZeros(backing);
    powerOn();
    // Item 58 is the last one, so 59 is the first number past the table.
    for (int32_t n : {59, 60, -1, 1000}) {
        uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(E2PromRead(buffer, n), kE2BadItem) << n;
        EXPECT_EQ(E2PromWrite(buffer, n), kE2BadItem) << n;
        EXPECT_EQ(buffer[0], 0xAA) << n;
        // Starts at 0 so that the -1 below shows that the call sets the size even when it refuses
        // the item.
        int32_t size = 0;
        EXPECT_EQ(E2PromItemSize(n, &size), kE2BadItem) << n;
        EXPECT_EQ(size, -1) << n;
    }
    EXPECT_EQ(backing.totalSaves(), 0);
}

TEST_F(E2PromTest, DeferredItemsReachTheBackingOnlyWhenStored)
{
    fillBackingWithZeros(backing);
    powerOn();
    ASSERT_EQ(backing.totalSaves(), 0) << "nothing failed, so nothing is written at power-on";

    uint8_t squawk[2];
    writeLe16(squawk, 7000);
    EXPECT_EQ(E2PromWrite(squawk, E2_XPDR_SQUAWK), 0);
    EXPECT_EQ(readLe16(readStoreItem(E2_XPDR_SQUAWK).data()), 7000) << "the cache changes at once";
    EXPECT_EQ(backing.saveCount(E2_XPDR_SQUAWK), 0);
    // The dirty mark is what E2PromStore goes by when it picks the items to save.
    EXPECT_EQ(E2PromDescriptor(E2_XPDR_SQUAWK).dirty, 1);

    uint8_t threshold[2];
    writeLe16(threshold, 75);
    EXPECT_EQ(E2PromWrite(threshold, E2_GS_THRESHOLD), 0);
    EXPECT_EQ(backing.saveCount(E2_GS_THRESHOLD), 1) << "an immediate item is saved at once";

    E2PromStore();
    EXPECT_EQ(backing.saveCount(E2_XPDR_SQUAWK), 1);
    EXPECT_EQ(readLe16(backing.item(E2_XPDR_SQUAWK).data()), 7000);
    E2PromStore();
    EXPECT_EQ(backing.saveCount(E2_XPDR_SQUAWK), 1) << "a second store has nothing dirty to save";
    // One save for the immediate threshold and one for the squawk.
    EXPECT_EQ(backing.totalSaves(), 2);
}

TEST_F(E2PromTest, FailedLoadsGetTheStoreDefaultsAndRaiseTheirMessageGroups)
{
    powerOn();   // the backing holds nothing: every load fails

    EXPECT_EQ(readLe16(readStoreItem(E2_MODEL_ID).data()), 128);
    EXPECT_EQ(readLe16(readStoreItem(E2_BARO_MID_CAL).data()), 2915);
    EXPECT_EQ(readLe16(readStoreItem(E2_XPDR_SQUAWK).data()), 1200);
    EXPECT_EQ(readStoreItem(E2_ALT_INPUT_ENABLE)[0], 1);
    EXPECT_EQ(readStoreItem(E2_RESERVED_57)[0], 1);
    EXPECT_EQ(readStoreItem(E2_OWNERS_NAME), std::vector<uint8_t>(40, ' '));
    std::vector<uint8_t> ports = readStoreItem(E2_SERIAL_PORT_CONFIG);
    EXPECT_EQ(ports[0], 3);
    EXPECT_EQ(ports[16], 3);
    EXPECT_EQ(ports[28], 1);
    std::vector<uint8_t> com = readStoreItem(E2_COM_RECENT);
    // Offset 14 is entry 7 of a list of 16-bit values, so the value expected is 17968 + 28 =
    // 17996.
    EXPECT_EQ(readLe16(com.data() + 14), 17968 + 4 * 7);
    std::vector<uint8_t> nav = readStoreItem(E2_NAV_RECENT);
    EXPECT_EQ(readLe16(nav.data() + 2), 15410);
    std::vector<uint8_t> map = readStoreItem(E2_MAP_DISPLAY_STATE);
    EXPECT_EQ(readLeS32(map.data() + 36), 600000);
    EXPECT_EQ(readLe32(map.data() + 40), 0x0E050555u);
    std::vector<uint8_t> fields = readStoreItem(E2_MAP_DATA_FIELDS);
    // The entries are 4 bytes wide: entry 5 lies at offset 20, entry 22 at 88 and entry 23 at 92.
    EXPECT_EQ(readLeS32(fields.data() + 4 * 5), MAP_FIELD_UTC);
    EXPECT_EQ(readLeS32(fields.data() + 4 * 22), MAP_FIELD_WND);
    EXPECT_EQ(readLeS32(fields.data() + 4 * 23), MAP_FIELD_UTC);
    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    EXPECT_FLOAT_EQ(readLeFloat(sys.data()), 29.92f);
    EXPECT_EQ(sys[5], 1);
    // The fields are packed without padding, a 16-bit value at 25 and a float directly after it at
    // 27, so they are read byte by byte instead of through a struct.
    EXPECT_EQ(readLeS16(sys.data() + 25), 640);
    EXPECT_FLOAT_EQ(readLeFloat(sys.data() + 27), 1.0f);
    std::vector<uint8_t> runway = readStoreItem(E2_NRST_RWY_LIMITS);
    EXPECT_EQ(readLeS32(runway.data() + 4), 1);

    EXPECT_EQ(backing.saveCount(E2_SYSMODE), 1) << "deferred defaults are stored at once";
    EXPECT_EQ(backing.saveCount(E2_SERIAL_NUMBER), 0) << "no store default";

    // An item without a store default keeps its failed status and reports every read.
    reports.clear();
    uint8_t serial[10];
    // The result is the item's stored load status, 1 here. The reports were cleared just before,
    // so the error text must come from this read and not from power-on.
    EXPECT_EQ(E2PromRead(serial, E2_SERIAL_NUMBER), 1);
    EXPECT_EQ(serial[0], 0) << "the failed load zeroed the cache";
    EXPECT_TRUE(reports.anyTextContains("E2Prom read error 1, Location 7"));

    EXPECT_TRUE(E2PromAlertRaised(MSG_CONFIG_FAILURE));
    EXPECT_TRUE(E2PromAlertRaised(MSG_CONFIG_CORRUPT));
    EXPECT_TRUE(E2PromAlertRaised(MSG_CONFIG_ERROR));
}

TEST_F(E2PromTest, OneFailedItemRaisesOnlyItsGroup)
{
    // Gives every item but one a good load, so any alert must come from E2_BARO_CORR.
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        if (n != E2_BARO_CORR) backing.setItem(n, std::vector<uint8_t>(kE2ItemSizes[n], 0));
    }
    powerOn();
    EXPECT_FALSE(E2PromAlertRaised(MSG_CONFIG_FAILURE));
    EXPECT_TRUE(E2PromAlertRaised(MSG_CONFIG_CORRUPT));
    EXPECT_FALSE(E2PromAlertRaised(MSG_CONFIG_ERROR));
    // The only save is the default that replaced the failed item.
    EXPECT_EQ(backing.totalSaves(), 1);
    EXPECT_EQ(E2PromDescriptor(E2_BARO_CORR).status, 0) << "the default's save made it good";
}

// Blocks (without spinning) until a thread waits in the executive or `done` (when given) is set;
// the thread that sets it notes the change.
void awaitBlockedWaitOr(const std::atomic<bool>* done)
{
    for (;;) {
        // The mark is taken before the conditions are tested. A change that comes between the test
        // and the wait then ends the wait at once instead of being missed.
        const ExecChangeMark mark = execChangeMark();
        if ((done && done->load()) || execBlockedWaits() > 0) return;
        execAwaitChange(mark, 1);
    }
}

TEST_F(E2PromTest, AlertsArePostedOnceTheMessageQueueExists)
{
    // The backing is empty, so all three message groups are raised.
    powerOn();
    ASSERT_EQ(osQueueCreate("msg", taskQueueIndex(TASK_MSG), 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    // Posting sleeps on the simulated clock, which only this test advances, so it needs a thread
    // of its own.
    std::thread poster(E2PromPostAlerts);
    // The clock may move only once the poster is asleep. Advanced earlier, the 500 ms would be
    // over before the sleep began, and the join would never return.
    awaitBlockedWaitOr(nullptr);   // the 500 ms settling sleep
    clockAdvance(500);
    poster.join();

    struct Expected {
        uint8_t number;
        uint8_t action;
    } expected[] = {{45, 1}, {46, 1}, {47, 2}};
    for (const Expected& e : expected) {
        QueueWord word = 0;
        ASSERT_EQ(osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND), OS_SUCCESS);
        auto* record = reinterpret_cast<uint8_t*>(word);
        EXPECT_EQ(signalNumber(record), SIG_POST_MESSAGE);
        EXPECT_EQ(signalSender(record), 0);
        EXPECT_EQ(signalInstance(record), 0);
        // The message fields start at byte 10, after the signal header: number, kind, action.
        EXPECT_EQ(record[10], e.number);
        EXPECT_EQ(record[11], MSG_ALERT_POPUP) << int(e.number);
        EXPECT_EQ(record[12], e.action) << int(e.number);
        for (size_t i = 13; i < sizeof(MessagePost); ++i) ASSERT_EQ(record[i], 0) << "empty lines";
        g2s_free(record);
    }
    QueueWord word = 0;
    // Three alerts and no more: a fourth receive finds the queue empty.
    EXPECT_EQ(osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND), OS_QUEUE_EMPTY);
}

TEST_F(E2PromTest, NoAlertsMeansNoWaitForTheMessageProcess)
{
    fillBackingWithZeros(backing);
    powerOn();
    // Without the queue, a poster that waited for it would block, which is what the test looks
    // for.
    ASSERT_FALSE(osQueueExists(taskQueueIndex(TASK_MSG)));
    // Posted from a thread of its own: a wait for the message queue shows as a blocked wait, and a
    // stop then frees it, so that the test fails instead of hanging.
    std::atomic<bool> returned{false};
    std::thread poster([&returned] {
        E2PromPostAlerts();
        // Set before the change is noted, so that the waiting thread finds it true when it wakes
        // and looks again.
        returned = true;
        execNoteChange();
    });
    awaitBlockedWaitOr(&returned);
    // Read before the stop is requested, because the stop lets a blocked poster return and set the
    // flag too.
    const bool waited = !returned.load();
    execRequestStop();
    poster.join();
    // Withdrawn only after the join, when the poster no longer needs it to get free.
    execClearStop();
    EXPECT_FALSE(waited) << "nothing to post, yet it waited for the message process";
}

TEST_F(E2PromTest, CommandsChangeItemsAsTyped)
{
    fillBackingWithZeros(backing);
    powerOn();
    // Non-zero contents, so that RESET can be seen to keep one item and wipe another.
    std::vector<uint8_t> serial = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    E2PromWrite(serial.data(), E2_SERIAL_NUMBER);
    uint8_t two[2] = {0x11, 0x22};
    E2PromWrite(two, E2_MODEL_ID);

    // The cases run in order on one store, so a refused line must leave the bytes of the line
    // before. Item numbers are decimal, values are hex pairs stored in the order typed and aligned
    // to the item's end: "7" gives 00 07, and "12345" is too long for two bytes and keeps its last
    // four digits, 23 45.
    struct Case {
        const char* line;
        int32_t item;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"SET 46 3C", E2_GS_THRESHOLD, {0x00, 0x3C}},
        {"set 2 12345", E2_MODEL_ID, {0x23, 0x45}},
        {"SET 2 7", E2_MODEL_ID, {0x00, 0x07}},
        {"SET 2 G1", E2_MODEL_ID, {0x00, 0x07}},      // a pair that does not convert: nothing written
        {"SET 2", E2_MODEL_ID, {0x00, 0x07}},         // no value
        {"SET 59 12", E2_MODEL_ID, {0x00, 0x07}},     // undefined element
        {"CLEAR 46", E2_GS_THRESHOLD, {0x00, 0x00}},
        {"CLEAR 59", E2_GS_THRESHOLD, {0x00, 0x00}},
        {"VIEW 46", E2_GS_THRESHOLD, {0x00, 0x00}},
        {"", E2_GS_THRESHOLD, {0x00, 0x00}},
        {"FROB 46", E2_GS_THRESHOLD, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // A copy for each case, because E2PromCommand takes a writable line.
        std::string line = c.line;
        E2PromCommand(0, line.data());
        EXPECT_EQ(readStoreItem(c.item), c.bytes) << c.line;
    }

    std::string reset = "RESET";
    E2PromCommand(0, reset.data());
    EXPECT_EQ(readStoreItem(E2_SERIAL_NUMBER), serial) << "RESET keeps the serial number";
    // Held 00 07 after the cases above, so the zeros come from RESET.
    EXPECT_EQ(readStoreItem(E2_MODEL_ID), std::vector<uint8_t>(2, 0));
    EXPECT_EQ(readStoreItem(E2_XPDR_SQUAWK), std::vector<uint8_t>(2, 0));
}

TEST_F(E2PromTest, CorruptDropsUnsavedChanges)
{
    fillBackingWithZeros(backing);
    powerOn();
    uint8_t squawk[2] = {0x34, 0x12};
    E2PromWrite(squawk, E2_XPDR_SQUAWK);
    std::string line = "CORRUPT";
    E2PromCommand(0, line.data());
    EXPECT_TRUE(reports.anyTextContains("E2Prom seek error")) << "the host has no EEPROM device";
    // Without CORRUPT this would save the squawk, which the write only marked dirty; now nothing
    // is left to save.
    E2PromStore();
    EXPECT_EQ(backing.saveCount(E2_XPDR_SQUAWK), 0);
}

// A backing that asks for a store while the store's lock is held by the write that called it.
class StoreDuringSaveBacking : public E2PromMemoryBacking {
public:
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override
    {
        // The call comes from inside E2PromWrite, so a store that waited for the lock would wait
        // for itself. Asking only for this item keeps the later save of the squawk from asking
        // again.
        if (n == E2_GS_THRESHOLD) E2PromStore();
        return E2PromMemoryBacking::saveItem(n, bytes, size);
    }
};

TEST_F(E2PromTest, AStoreThatFindsTheLockBusyIsDoneByTheHolder)
{
    StoreDuringSaveBacking busy;
    fillBackingWithZeros(busy);
    powerOnStore(&busy);
    uint8_t squawk[2] = {0x34, 0x12};
    E2PromWrite(squawk, E2_XPDR_SQUAWK);   // deferred: dirty
    uint8_t threshold[2] = {60, 0};
    // The nested store returns without saving and leaves its request behind; the write then
    // carries it out when it gives up the lock.
    E2PromWrite(threshold, E2_GS_THRESHOLD);   // its save asks for a store while the lock is held
    EXPECT_EQ(busy.saveCount(E2_XPDR_SQUAWK), 1) << "the holder saved the dirty item as it released";
    EXPECT_EQ(E2PromDescriptor(E2_XPDR_SQUAWK).dirty, 0);
}

TEST_F(E2PromTest, ConcurrentWritersNeverTearAnItem)
{
    fillBackingWithZeros(backing);
    powerOn();
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (uint8_t fill = 1; fill <= 4; ++fill) {
        threads.emplace_back([fill, &torn] {
            // Each thread writes one value throughout, so two different values in a single read
            // prove a mix of two writes. E2PromWrite takes no length, so the buffer must cover the
            // whole item.
            std::vector<uint8_t> mine(48, fill);
            for (int i = 0; i < 2000; ++i) {
                E2PromWrite(mine.data(), E2_MAP_DISPLAY_STATE);
                std::vector<uint8_t> seen = readStoreItem(E2_MAP_DISPLAY_STATE);
                for (uint8_t b : seen) {
                    // Compared with the first byte and not with `fill`, because another thread may
                    // have written in between, which is allowed.
                    if (b != seen[0]) torn = true;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(torn.load());
}

}  // namespace
