/*
 * Exercises the common data exchange through its public calls: a producer registers a working and
 * a shared buffer under an item number, a consumer subscribes a buffer for a destination,
 * UpdateCommonData publishes and GetCommonData fetches. CdtsTest initialises the exchange before a
 * test body runs and records reports, so a refusal can be checked by its text as well as by its
 * return value. Only the last test puts producer and consumer on different threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "cdts.h"
#include "exec_fixture.h"

namespace {

// A producer's two copies and a few consumers' buffers of one 16-byte item.
struct Item {
    uint8_t working[16] = {};
    uint8_t shared[16] = {};
    // The item must already be registered under number, because UpdateCommonData returns 0 for an
    // unregistered one. A failed ASSERT here leaves only publish, and the calling test goes on.
    void publish(uint8_t value)
    {
        std::memset(working, value, sizeof working);
        ASSERT_EQ(UpdateCommonData(number), 1);
    }
    int32_t number = CDTS_XPDR;
};

class CdtsTest : public ExecTest {
protected:
    ReportRecorder reports;
    void SetUp() override
    {
        ExecTest::SetUp();
        // Several tests register CDTS_GPS and a second registration is refused, so the exchange is
        // initialised again for each test.
        ASSERT_EQ(InitCommonData(), 1);
    }
};

TEST_F(CdtsTest, FetchBeforePublicationReturnsZeroAndLeavesTheBuffer)
{
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    // Subscribing does not need a registered source. Only the fetch answers 0, and the empty
    // report list at the end shows that this is not treated as an error.
    for (int32_t unregistered : {CDTS_IO, CDTS_UNIT_DIAG, CDTS_VERSIONS, CDTS_SFADC}) {
        ASSERT_EQ(SubscribeCommonData(unregistered, CDTS_DEST_PWRF, buffer), 1);
        EXPECT_EQ(GetCommonData(unregistered, CDTS_DEST_PWRF), 0) << unregistered;
    }
    Item gps;
    gps.number = CDTS_GPS;
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, gps.working, gps.shared, 16, 1000), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVEXE, buffer), 1);
    EXPECT_EQ(GetCommonData(CDTS_GPS, CDTS_DEST_NAVEXE), 0) << "an item with an age limit is stale until published";
    EXPECT_EQ(buffer[0], 0xEE);
    gps.publish(7);
    EXPECT_EQ(GetCommonData(CDTS_GPS, CDTS_DEST_NAVEXE), 1);
    EXPECT_EQ(buffer[15], 7);
    EXPECT_EQ(GetCommonData(CDTS_GPS, CDTS_DEST_SUA), 0) << "a destination that did not subscribe";
    EXPECT_TRUE(reports.all().empty());
}

// A return of 1 says that the item is usable, not that a copy was made: the second fetch for
// CDTS_DEST_XPDR returns 1 but leaves the 99 in place.
TEST_F(CdtsTest, FreshFlagPerDestination)
{
    Item item;
    ASSERT_EQ(RegisterCommonData(item.number, item.working, item.shared, 16, 0), 1);
    uint8_t a[16] = {}, b[16] = {};
    ASSERT_EQ(SubscribeCommonData(item.number, CDTS_DEST_XPDR, a), 1);
    ASSERT_EQ(SubscribeCommonData(item.number, CDTS_DEST_NAVMAP, b), 1);
    item.publish(1);
    EXPECT_EQ(GetCommonData(item.number, CDTS_DEST_XPDR), 1);
    EXPECT_EQ(a[0], 1);
    a[0] = 99;   // the consumer scribbles on its copy
    EXPECT_EQ(GetCommonData(item.number, CDTS_DEST_XPDR), 1);
    EXPECT_EQ(a[0], 99) << "no second copy of the same publication";
    EXPECT_EQ(GetCommonData(item.number, CDTS_DEST_NAVMAP), 1);
    EXPECT_EQ(b[0], 1) << "the other destination still gets its copy";
    item.publish(2);
    EXPECT_EQ(GetCommonData(item.number, CDTS_DEST_XPDR), 1);
    EXPECT_EQ(a[0], 2);
}

TEST_F(CdtsTest, AnItemGoesStaleAfterItsAgeLimitAndNeverWithoutOne)
{
    Item limited, unlimited;
    unlimited.number = CDTS_SIM;
    ASSERT_EQ(RegisterCommonData(limited.number, limited.working, limited.shared, 16, 1000), 1);
    ASSERT_EQ(RegisterCommonData(unlimited.number, unlimited.working, unlimited.shared, 16, 0), 1);
    uint8_t a[16], b[16];
    ASSERT_EQ(SubscribeCommonData(limited.number, CDTS_DEST_XPDR, a), 1);
    ASSERT_EQ(SubscribeCommonData(unlimited.number, CDTS_DEST_XPDR, b), 1);
    limited.publish(1);
    unlimited.publish(1);
    // A limit of 1000 survives nine calls and ends at the tenth, so one call counts for 100.
    for (int call = 1; call <= 9; ++call) AgeCommonData();
    EXPECT_EQ(GetCommonData(limited.number, CDTS_DEST_XPDR), 1) << "after nine ageing calls";
    AgeCommonData();
    EXPECT_EQ(GetCommonData(limited.number, CDTS_DEST_XPDR), 0) << "stale at the tenth";
    for (int call = 0; call < 100; ++call) AgeCommonData();
    EXPECT_EQ(GetCommonData(limited.number, CDTS_DEST_XPDR), 0);
    EXPECT_EQ(GetCommonData(unlimited.number, CDTS_DEST_XPDR), 1);
    limited.publish(3);
    EXPECT_EQ(GetCommonData(limited.number, CDTS_DEST_XPDR), 1) << "a publication revives it";
    EXPECT_EQ(a[0], 3);
}

TEST_F(CdtsTest, ReRegistrationAndDoubleSubscriptionAreRefused)
{
    Item first, second;
    first.number = second.number = CDTS_DATABASE;
    ASSERT_EQ(RegisterCommonData(CDTS_DATABASE, first.working, first.shared, 16, 0), 1);
    EXPECT_EQ(RegisterCommonData(CDTS_DATABASE, second.working, second.shared, 16, 0), 0);
    EXPECT_TRUE(reports.anyTextContains("Source attempt to Re-initialized. type = 7"));
    uint8_t buffer[16], other[16];
    ASSERT_EQ(SubscribeCommonData(CDTS_DATABASE, CDTS_DEST_STARTU, buffer), 1);
    EXPECT_EQ(SubscribeCommonData(CDTS_DATABASE, CDTS_DEST_STARTU, other), 0);
    EXPECT_TRUE(reports.anyTextContains("Destination attempt to Re-initialized."));
    first.publish(5);
    // UpdateCommonData copies first.working into first.shared. Had the second registration
    // replaced the first, first.shared would have stayed at 0.
    EXPECT_EQ(first.shared[0], 5) << "the first registration stays";
    EXPECT_EQ(second.shared[0], 0);
    EXPECT_EQ(GetCommonData(CDTS_DATABASE, CDTS_DEST_STARTU), 1);
    EXPECT_EQ(buffer[0], 5);
}

TEST_F(CdtsTest, GetAllStopsAtTheFirstItemThatFails)
{
    Item gps, nav;
    gps.number = CDTS_GPS;
    nav.number = CDTS_NAV_INFO;
    ASSERT_EQ(RegisterCommonData(CDTS_GPS, gps.working, gps.shared, 16, 1000), 1);
    ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, nav.working, nav.shared, 16, 15000), 1);
    uint8_t g[16] = {}, n[16] = {};
    EXPECT_EQ(GetAllCommonData(CDTS_DEST_NAVEXE), 1) << "an empty list";
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVEXE, g), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVEXE, n), 1);
    // Only the second item is published. The GPS item has an age limit and is stale until
    // published, so the call returns 0 and n keeps its zeros although its own item is ready.
    nav.publish(4);
    EXPECT_EQ(GetAllCommonData(CDTS_DEST_NAVEXE), 0);
    EXPECT_EQ(n[0], 0) << "item 5 is not fetched after item 0 failed";
    gps.publish(3);
    EXPECT_EQ(GetAllCommonData(CDTS_DEST_NAVEXE), 1);
    EXPECT_EQ(g[0], 3);
    EXPECT_EQ(n[0], 4);
    EXPECT_EQ(GetAllCommonData(kCdtsDestinationCount), 0);
}

TEST_F(CdtsTest, NumbersOutOfRangeAreRefused)
{
    uint8_t buffer[16];
    EXPECT_EQ(GetCommonData(24, CDTS_DEST_XPDR), 0);
    EXPECT_TRUE(reports.anyTextContains("GetCommonData type=24"));
    EXPECT_EQ(UpdateCommonData(24), 0);
    EXPECT_TRUE(reports.anyTextContains("UpdateCommonData type=24"));
    // CDTS_FUEL is within range and fails for a different reason than 24 does: nothing has
    // registered it, and the report says so.
    EXPECT_EQ(UpdateCommonData(CDTS_FUEL), 0);
    EXPECT_TRUE(reports.anyTextContains("UpdateCommonData Source is not initialized"));
    EXPECT_EQ(RegisterCommonData(-1, buffer, buffer, 16, 0), 0);
    EXPECT_EQ(RegisterCommonData(24, buffer, buffer, 16, 0), 0);
    EXPECT_EQ(SubscribeCommonData(CDTS_GPS, 50, buffer), 0);
    EXPECT_EQ(SubscribeCommonData(CDTS_GPS, -1, buffer), 0);
    EXPECT_EQ(GetCommonData(CDTS_GPS, 50), 0);
}

// A consumer on another thread never sees a half-copied record.
TEST_F(CdtsTest, CopiesAreWholeWhileTheProducerPublishes)
{
    // One repeated value fills the record, so a copy that mixes two publications has bytes that
    // differ from copy[0]: 5 in the first half and 6 in the second would add 2048 to torn. The
    // zeros before the first publication count as whole.
    static uint8_t working[4096], shared[4096], copy[4096];
    ASSERT_EQ(RegisterCommonData(CDTS_AIRWAY_LIST, working, shared, sizeof working, 0), 1);
    ASSERT_EQ(SubscribeCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP, copy), 1);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            // The producer changes working while the other thread fetches, so a consumer has to be
            // served from shared.
            std::memset(working, i & 0xFF, sizeof working);
            UpdateCommonData(CDTS_AIRWAY_LIST);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        if (GetCommonData(CDTS_AIRWAY_LIST, CDTS_DEST_NAVMAP) == 1) {
            for (uint8_t byte : copy) torn += byte != copy[0];
        }
    }
    // The thread holds done by reference, and destroying a joinable std::thread ends the program,
    // so the join must come before the test returns.
    producer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
