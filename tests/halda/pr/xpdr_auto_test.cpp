// The transponder page's auto mode on its own: the trigger speed as shown in each unit and its
// window's knob limits, and the samples that switch between STBY and ALT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <utility>
#include <vector>

#include "E2Prom.h"
#include "e2_ids.h"
#include "key_codes.h"
#include "store_fixture.h"
#include "xpdr_auto.h"

namespace {

GpsData fix(float kt, int32_t valid = 1)
{
    GpsData g{};
    g.fixValid = valid;
    g.groundSpeedKt = kt;
    return g;
}

// The window shows the speed the auto mode compares with, also one stored beyond what the knobs
// can set (150 kt in the settings file); only a knob turn holds it to the unit's limit.
TEST(XpdrAutoTriggerSpeed, ShownInThePilotsUnitAndHeldToEachUnitsLimitByTheKnobs)
{
    struct Case {
        int32_t tenths;
        uint8_t units;
        int16_t shown;
    } const cases[] = {{420, 0, 42}, {425, 0, 43}, {420, 1, 48},    {420, 2, 78},
                       {0, 2, 0},    {1500, 0, 150}, {1500, 1, 173}, {1500, 2, 278}};
    for (const Case& c : cases) {
        XpdrAuto a;
        ASSERT_TRUE(xpdrTriggerSpeedReport(a, c.tenths, c.units));
        EXPECT_EQ(a.display, c.shown) << c.tenths << " tenths, unit " << int(c.units);
        EXPECT_FLOAT_EQ(a.threshold, c.tenths / 10.0f);
    }
    XpdrAuto a;
    a.display = 7;
    EXPECT_FALSE(xpdrTriggerSpeedReport(a, 420, 3)) << "an unknown unit";
    EXPECT_EQ(a.display, 7) << "keeps the shown value";
    EXPECT_FLOAT_EQ(a.threshold, 42.0f) << "the threshold still follows the report";

    struct Knob {
        uint8_t units;
        int16_t from;
        uint8_t key;
        int times;
        int16_t to;
    } const knobs[] = {
        {2, 180, KEY_OUTER_RIGHT, 1, 185},      {2, 184, KEY_INNER_RIGHT, 3, 185}, {0, 95, KEY_OUTER_RIGHT_FAST, 2, 100},
        {1, 110, KEY_INNER_RIGHT_FAST, 1, 115}, {0, 5, KEY_OUTER_LEFT, 1, 0},      {0, 5, KEY_INNER_LEFT, 2, 3},
        {0, 12, KEY_INNER_LEFT_FAST, 1, 2},     {0, 12, KEY_OUTER_LEFT_FAST, 1, 2},
        {0, 150, KEY_INNER_LEFT, 1, 100},       {2, 278, KEY_INNER_RIGHT, 1, 185},
    };
    for (const Knob& k : knobs) {
        XpdrAuto w;
        w.display = k.from;
        for (int i = 0; i < k.times; ++i) ASSERT_TRUE(xpdrTriggerSpeedKnob(w, k.key, k.units));
        EXPECT_EQ(w.display, k.to) << "unit " << int(k.units) << " from " << k.from << " key " << int(k.key);
    }
    XpdrAuto w;
    w.display = 50;
    EXPECT_FALSE(xpdrTriggerSpeedKnob(w, KEY_ENTER, 0));
    EXPECT_FALSE(xpdrTriggerSpeedKnob(w, KEY_INNER_RIGHT, 3));
    EXPECT_EQ(w.display, 50);
}

// The value the pilot accepts is the threshold at once, converted to knots as the timers page
// stores it.
TEST(XpdrAutoTriggerSpeed, AcceptedValueBecomesTheThreshold)
{
    XpdrAuto a;
    a.display = 185;
    ASSERT_TRUE(xpdrAcceptTriggerSpeed(a, 2));
    EXPECT_EQ(a.triggerSpeed, 999);
    EXPECT_FLOAT_EQ(a.threshold, 99.9f);
    a.display = 42;
    ASSERT_TRUE(xpdrAcceptTriggerSpeed(a, 0));
    EXPECT_FLOAT_EQ(a.threshold, 42.0f);
    EXPECT_FALSE(xpdrAcceptTriggerSpeed(a, 5));
}

// Runs the samples (knots; NaN a sample without a valid fix) and returns what each one selected.
std::vector<XpdrAutoSelection> samples(XpdrAuto& a, const std::vector<float>& speeds)
{
    std::vector<XpdrAutoSelection> out;
    for (float kt : speeds) {
        const bool noFix = std::isnan(kt);
        out.push_back(xpdrAutoCheck(a, fix(noFix ? 0.0f : kt, noFix ? 0 : 1), true));
    }
    return out;
}

std::vector<float> repeat(float kt, int n) { return std::vector<float>(static_cast<size_t>(n), kt); }

std::vector<float> join(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const std::vector<float>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// With the threshold at 42 kt: ALT on the eleventh sample in a row above it, STBY on the eleventh
// at or below it; a sample on the other side starts the count again; a speed equal to the
// threshold is at or below it; a sample without a valid fix leaves the count as it is.
TEST(XpdrAutoCheck, ElevenSamplesInARowSwitch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> speeds;
        std::vector<std::pair<size_t, XpdrAutoSelection>> selections;   // sample index, what it selects
    } cases[] = {
        {"eleven above", repeat(60, 11), {{10, XPDR_AUTO_ALT}}},
        {"ten above", repeat(60, 10), {}},
        {"one below restarts", join({repeat(60, 6), {30}, repeat(60, 11)}), {{17, XPDR_AUTO_ALT}}},
        {"equal is not above", repeat(42, 11), {}},
        {"no fix keeps the count", join({repeat(60, 5), {nan, nan}, repeat(60, 6)}), {{12, XPDR_AUTO_ALT}}},
        {"up then down", join({repeat(60, 11), repeat(10, 11)}), {{10, XPDR_AUTO_ALT}, {21, XPDR_AUTO_STBY}}},
    };
    for (const Case& c : cases) {
        XpdrAuto a;
        a.autoFlag = 1;
        ASSERT_TRUE(xpdrTriggerSpeedReport(a, 420, 0));
        const std::vector<XpdrAutoSelection> got = samples(a, c.speeds);
        std::vector<XpdrAutoSelection> expected(got.size(), XPDR_AUTO_NONE);
        for (const auto& [at, selection] : c.selections) expected[at] = selection;
        EXPECT_EQ(got, expected) << c.name;
    }
}

// 150 kt stored (beyond what the knobs can set): the window shows 150 and 120 kt is below it, so
// ALT does not come; above 150 kt it does.
TEST(XpdrAutoCheck, AStoredSpeedBeyondTheKnobsIsTheOneShownAndCompared)
{
    XpdrAuto a;
    a.autoFlag = 1;
    ASSERT_TRUE(xpdrTriggerSpeedReport(a, 1500, 0));
    EXPECT_EQ(a.display, 150);
    for (XpdrAutoSelection s : samples(a, repeat(120, 12))) EXPECT_EQ(s, XPDR_AUTO_NONE);
    EXPECT_EQ(samples(a, repeat(151, 11)).back(), XPDR_AUTO_ALT);
}

// A crossing while auto mode is off waits: switched on later, the next sample with a valid fix
// applies it (and a stale record is no sample).
TEST(XpdrAutoCheck, PendingSelectionWaitsForAutoMode)
{
    XpdrAuto a;
    ASSERT_TRUE(xpdrTriggerSpeedReport(a, 420, 0));
    for (XpdrAutoSelection s : samples(a, repeat(60, 12))) EXPECT_EQ(s, XPDR_AUTO_NONE);
    EXPECT_EQ(a.pending, 1);
    EXPECT_EQ(a.autoState, 1);
    a.autoFlag = 1;
    EXPECT_EQ(xpdrAutoCheck(a, fix(60), false), XPDR_AUTO_ALT) << "applied even by a stale record's turn";
    EXPECT_EQ(xpdrAutoCheck(a, fix(60), true), XPDR_AUTO_NONE) << "applied once";
    const uint8_t count = a.count;
    xpdrAutoCheck(a, fix(10), false);
    EXPECT_EQ(a.count, count) << "a stale record is no sample";
}

// Until the timers page has reported the trigger speed there is nothing to compare with: the
// samples leave the counters alone however fast the aircraft goes, and the first report starts
// the count.
TEST(XpdrAutoCheck, NoSampleBeforeTheTriggerSpeedIsReported)
{
    XpdrAuto a;
    a.autoFlag = 1;
    for (XpdrAutoSelection s : samples(a, repeat(60, 12))) EXPECT_EQ(s, XPDR_AUTO_NONE);
    EXPECT_EQ(int{a.count}, 0);
    EXPECT_EQ(a.above, 0);
    ASSERT_TRUE(xpdrTriggerSpeedReport(a, 60, 0));
    const std::vector<XpdrAutoSelection> got = samples(a, repeat(60, 11));
    EXPECT_EQ(got.back(), XPDR_AUTO_ALT) << "eleven samples after the report";
    EXPECT_EQ(std::count(got.begin(), got.end(), XPDR_AUTO_NONE), 10);
}

// ENTER sends the window's value only when the knobs changed it: 6.0 kt shows as 011 km/h, and
// 011 km/h stores 5.9 kt, so sending a value left as reported would change the setting by a look.
TEST(XpdrTriggerWindow, ChangedOnlyWhenTheKnobsMovedTheReportedValue)
{
    struct Case {
        const char* name;
        uint8_t units;
        std::vector<uint8_t> knob;
        bool changed;
        bool reported = true;
        int32_t tenths = 60;
    };
    const Case cases[] = {
        {"knots, left as reported", 0, {}, false},
        {"mph, left as reported", 1, {}, false},
        {"km/h, left as reported", 2, {}, false},
        {"km/h, one step up", 2, {KEY_INNER_RIGHT}, true},
        {"knots, one step down", 0, {KEY_INNER_LEFT}, true},
        {"knots, up and back down", 0, {KEY_INNER_RIGHT, KEY_INNER_LEFT}, false},
        {"nothing reported yet", 0, {KEY_INNER_RIGHT}, false, false},
        // 150 kt stored, more than the knobs can set: shown as stored, sent back only when a knob
        // turned it (to the limit).
        {"beyond the knobs, left as reported", 0, {}, false, true, 1500},
        {"beyond the knobs in km/h, left as reported", 2, {}, false, true, 1500},
        {"beyond the knobs, one step down", 0, {KEY_INNER_LEFT}, true, true, 1500},
    };
    for (const Case& c : cases) {
        XpdrAuto a;
        if (c.reported) {
            ASSERT_TRUE(xpdrTriggerSpeedReport(a, c.tenths, c.units)) << c.name;
        }
        for (uint8_t key : c.knob) xpdrTriggerSpeedKnob(a, key, c.units);
        EXPECT_EQ(xpdrTriggerSpeedChanged(a, c.units), c.changed) << c.name;
    }
}

class XpdrAutoStore : public ::testing::Test {
protected:
    void SetUp() override { powerOnStore(&backing); }
    void TearDown() override { E2PromSetBacking(nullptr); }
    E2PromMemoryBacking backing;
};

// The flag comes from settings item 41 and goes back there when the pilot toggles it; a damaged
// value reads as off.
TEST_F(XpdrAutoStore, FlagLoadedAndToggledThroughItem41)
{
    XpdrAuto a;
    a.count = 5;
    a.pending = 1;
    xpdrLoadAutoState(a);
    EXPECT_EQ(a.autoFlag, 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.pending, 0);
    xpdrToggleAuto(a);
    uint8_t stored = 0;
    ASSERT_EQ(E2PromRead(&stored, E2_XPDR_AUTO), 0);
    EXPECT_EQ(stored, 1);
    XpdrAuto b;
    xpdrLoadAutoState(b);
    EXPECT_EQ(b.autoFlag, 1);
    stored = 7;
    ASSERT_EQ(E2PromWrite(&stored, E2_XPDR_AUTO), 0);
    xpdrLoadAutoState(b);
    EXPECT_EQ(b.autoFlag, 0);
}

}  // namespace
