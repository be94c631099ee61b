// Math helpers: the table projection, bubble sort, sunrise and sunset, the latitude test and
// the angle unwrap.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dbutil.h"

namespace {

// Checks the math helpers against values worked out by hand, mostly through tables of cases, with
// angles given in the unit each helper takes: semicircles, tenths of a degree or radians. A
// semicircle count of 2^31 makes 180 degrees, so 90 degrees is 2^30.
constexpr double kSemicirclesPerDegree = 2147483648.0 / 180.0;

// The magnitude must stay below 180: 180.0 would give 2^31, one more than a 32-bit integer holds.
Semicircle deg(double d) { return static_cast<Semicircle>(std::lround(d * kSemicirclesPerDegree)); }

TEST(TrigTable, ProjectsFromScreenUpClockwise)
{
    BuildTrigTables();
    // Headings are tenths of a degree, and y grows downwards: x = x0 + d * sin(h), y = y0 - d *
    // cos(h). From (100, 100), distance 10 at 900 gives (110, 100). The headings -2700 and 4500
    // wrap to the same 900.
    const struct {
        int32_t x0, y0, d, h;
        float x, y;
    } cases[] = {{100, 100, 10, 0, 100.0f, 90.0f},   {100, 100, 10, 900, 110.0f, 100.0f},
                 {100, 100, 10, 1800, 100.0f, 110.0f}, {100, 100, 10, 2700, 90.0f, 100.0f},
                 {0, 0, 100, 450, 70.71f, -70.71f},    {5, 5, 0, 1234, 5.0f, 5.0f},
                 {100, 100, 10, -2700, 110.0f, 100.0f}, {100, 100, 10, 3600 + 900, 110.0f, 100.0f}};
    for (const auto& c : cases) {
        const TabPoint p = ProjectPointTab(c.x0, c.y0, c.d, c.h);
        EXPECT_NEAR(p.x, c.x, 0.01f) << "heading " << c.h;
        EXPECT_NEAR(p.y, c.y, 0.01f) << "heading " << c.h;
    }
    const TrigEntry* t = TrigTable();
    // The unit's degree factor is 0.017453293, slightly above pi / 180.
    EXPECT_FLOAT_EQ(t[900].sine, static_cast<float>(std::sin(static_cast<float>(90.0 * 0.017453293))));
    EXPECT_FLOAT_EQ(t[0].cosine, 1.0f);
}

TEST(TrigTable, BuildsOnceAcrossThreads)
{
    std::vector<std::thread> threads;
    std::vector<const TrigEntry*> seen(8);
    // Each thread writes its own element, so the vector needs no lock, and the joins come before
    // the reads.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = TrigTable(); });
    for (auto& t : threads) t.join();
    for (const TrigEntry* p : seen) EXPECT_EQ(p, seen[0]);
}

// The tag records the starting position, which makes the order of equal keys visible.
struct Item {
    int key;
    int tag;
};

int byKey(const void* a, const void* b)
{
    // The subtraction cannot overflow with the small keys used here.
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}

TEST(BubbleSort, SortsAscendingAndKeepsEqualElementsInOrder)
{
    std::vector<Item> items = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
    BubbleSort(items.data(), static_cast<uint32_t>(items.size()), sizeof(Item), byKey);
    const int keys[] = {1, 1, 2, 3, 3}, tags[] = {1, 4, 3, 0, 2};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].key, keys[i]);
        EXPECT_EQ(items[i].tag, tags[i]);
    }
    Item one{7, 9};
    // One element or none leaves nothing to compare, so even a null array must be accepted.
    BubbleSort(&one, 1, sizeof one, byKey);
    BubbleSort(nullptr, 0, sizeof one, byKey);
    EXPECT_EQ(one.key, 7);
    std::vector<Item> same = {{1, 0}, {1, 1}, {1, 2}};
    // Everything compares equal here; a sort that swapped on equality would disturb the tags.
    BubbleSort(same.data(), 3, sizeof(Item), [](const void*, const void*) { return 0; });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(same[i].tag, i);
}

TEST(BubbleSort, SwapBytesExchangesRuns)
{
    char a[] = "abc", b[] = "xyz";
    // Three bytes leave both terminating zeros in place.
    SwapBytes(a, b, 3);
    EXPECT_STREQ(a, "xyz");
    EXPECT_STREQ(b, "abc");
}

TEST(SunRiseSet, EquinoxAtTheEquatorAndTheLatitudeLimit)
{
    int16_t rm = -1, rh = -1, sm = -1, sh = -1;
    ASSERT_EQ(SunRiseSet(0, 0, 3, 21, &rm, &rh, &sm, &sh), 1);
    const double rise = rh + rm / 60.0, set = sh + sm / 60.0;
    EXPECT_NEAR(rise, 6.0, 0.25);
    EXPECT_NEAR(set, 18.0, 0.25);
    // 105 degrees west: both about seven hours later in UTC.
    ASSERT_EQ(SunRiseSet(deg(0.0), deg(-105.0), 3, 21, &rm, &rh, &sm, &sh), 1);
    // 105 degrees at 15 degrees an hour is 7 hours, so 6:00 becomes 13:00.
    EXPECT_NEAR(rh + rm / 60.0, 13.0, 0.3);
    // Longer days in northern summer.
    ASSERT_EQ(SunRiseSet(deg(50.0), 0, 6, 21, &rm, &rh, &sm, &sh), 1);
    EXPECT_GT((sh + sm / 60.0) - (rh + rm / 60.0), 15.5);
    // Distinct markers show that a refused latitude leaves the outputs as they were.
    int16_t untouched[4] = {11, 22, 33, 44};
    EXPECT_EQ(SunRiseSet(deg(65.0), 0, 6, 21, &untouched[0], &untouched[1], &untouched[2], &untouched[3]), 0);
    EXPECT_EQ(SunRiseSet(deg(-70.0), 0, 6, 21, &untouched[0], &untouched[1], &untouched[2], &untouched[3]), 0);
    EXPECT_EQ(untouched[0], 11);
    EXPECT_EQ(untouched[3], 44);
}

TEST(GeoLatBelow, WholeDegreesAgainstTheLimit)
{
    const struct {
        double lat;
        int16_t limit;
        int32_t below;
    } cases[] = {{64.99, 65, 1}, {65.0, 65, 0}, {-64.99, 65, 1}, {-65.5, 65, 0}, {0.0, 1, 1}, {-90.0, 65, 0}};
    for (const auto& c : cases) EXPECT_EQ(GeoLatBelow(c.limit, deg(c.lat)), c.below) << c.lat;
    // INT32_MIN has no positive counterpart in 32 bits, so taking its magnitude is the edge case.
    EXPECT_EQ(GeoLatBelow(65, INT32_MIN), 0) << "the south pole";
}

TEST(UnwrapAngle, ShiftsByOneTurnTowardsA)
{
    const struct {
        // For a = 3 and b = -3 the gap of 6 exceeds pi, so b gains 2 pi and becomes 3.2831855. A
        // gap of 2.5 is below pi and b stays.
        float a, b, result;
    } cases[] = {{3.0f, -3.0f, 3.2831855f}, {-3.0f, 3.0f, -3.2831855f}, {0.0f, 2.5f, 2.5f}, {1.0f, 0.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_NEAR(UnwrapAngle(c.a, c.b), c.result, 1e-5f) << c.a << "," << c.b;
    UtilInit();
}

}  // namespace
