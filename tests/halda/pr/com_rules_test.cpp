// The COM page's rules without the process: knob tuning with the band wrap, the recent list,
// the brightness table and its steps, the level steps and the bar lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "com_page.h"
#include "key_codes.h"
#include "radio_area.h"

namespace {

// Two ranges are covered, each with its own wrap. In 118 to 136 MHz the outer knob moves 1 MHz, or
// 5 MHz when fast, and wraps by 19 MHz: 134 + 5 = 139 becomes 120. The inner knob moves 25 kHz, or
// 125 kHz when fast, and never carries into the MHz: 121.900 + 0.125 = 122.025 becomes 121.025.
// The weather channels, 162.400 to 162.550, wrap by 175 kHz: 162.400 - 0.125 = 162.275 becomes
// 162.450. From a weather channel, an outer step in either direction lands on 127.500.
TEST(ComRules, KnobStepsWrapInsideTheirBand)
{
    struct Case {
        const char* name;
        int32_t standby;
        uint8_t key;
        int32_t expected;
    } cases[] = {
        {"136.975 outer right wraps to 118.975", 136975000, KEY_OUTER_RIGHT, 118975000},
        {"118.000 outer left wraps to 136.000", 118000000, KEY_OUTER_LEFT, 136000000},
        {"134.000 outer right fast wraps to 120.000", 134000000, KEY_OUTER_RIGHT_FAST, 120000000},
        {"162.550 inner right wraps to 162.400", 162550000, KEY_INNER_RIGHT, 162400000},
        {"162.400 inner left fast wraps to 162.450", 162400000, KEY_INNER_LEFT_FAST, 162450000},
        {"162.450 inner right fast stays a weather channel", 162450000, KEY_INNER_RIGHT_FAST, 162400000},
        {"a weather channel outer right gives 127.500", 162475000, KEY_OUTER_RIGHT, 127500000},
        {"a weather channel outer left gives 127.500", 162400000, KEY_OUTER_LEFT, 127500000},
        {"121.975 inner right stays in the MHz", 121975000, KEY_INNER_RIGHT, 121000000},
        {"121.000 inner left stays in the MHz", 121000000, KEY_INNER_LEFT, 121975000},
        {"124.350 inner right fast", 124350000, KEY_INNER_RIGHT_FAST, 124475000},
        {"121.900 inner right fast stays in the MHz", 121900000, KEY_INNER_RIGHT_FAST, 121025000},
        {"119.000 outer left fast wraps to 133.000", 119000000, KEY_OUTER_LEFT_FAST, 133000000},
    };
    for (const Case& c : cases) EXPECT_EQ(comTunedStandby(c.standby, c.key), c.expected) << c.name;
    // A step of 0 marks a key that is not a knob.
    EXPECT_EQ(comKnobStep(KEY_ENTER), 0);
    EXPECT_EQ(comTunedStandby(121975000, KEY_ENTER), 121975000) << "no knob key: no change";
}

TEST(ComRules, RecentListMovesAFrequencyToTheFront)
{
    // Each code packs a frequency in two bytes: the high one is MHz - 48, the low one is 48 plus
    // the number of 25 kHz steps. So 0x463C is 70 + 48 = 118 MHz and 60 - 48 = 12 steps, or
    // 118.300.
    const uint16_t defaults[kComRecentCount] = {0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648, 0x464C};
    struct Case {
        const char* name;
        int32_t hz;
        // True only when the list was altered; a frequency already in front and one out of range
        // both give false.
        bool changed;
        // Moving entry 3 up shifts only entries 0 to 2 down; the later ones keep their places.
        uint16_t expected[kComRecentCount];
    } cases[] = {
        {"already first: no change", 118000000, false, {0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648, 0x464C}},
        {"entry 3 moves up", 118300000, true, {0x463C, 0x4630, 0x4634, 0x4638, 0x4640, 0x4644, 0x4648, 0x464C}},
        {"a new one pushes out the oldest", 124000000, true, {0x4C30, 0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648}},
        {"a weather channel is kept", 162550000, true, {0x7246, 0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648}},
        {"below the band: not added", 117975000, false, {0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648, 0x464C}},
        {"above the weather channels: not added", 162575000, false, {0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644, 0x4648, 0x464C}},
    };
    for (const Case& c : cases) {
        // comRecentAdd edits the array in place, so each case starts from a fresh copy.
        uint16_t recent[kComRecentCount];
        std::copy(std::begin(defaults), std::end(defaults), recent);
        EXPECT_EQ(comRecentAdd(recent, c.hz), c.changed) << c.name;
        EXPECT_TRUE(std::equal(std::begin(recent), std::end(recent), std::begin(c.expected))) << c.name;
    }
}

TEST(ComRules, BrightnessTableAndSteps)
{
    uint16_t table[kComBrightnessSteps];
    comBuildBrightnessTable(table);
    const uint16_t first[] = {21, 24, 26, 28, 31, 34, 38, 41, 45, 50};
    const uint16_t last[] = {9848, 10803, 11851, 12999, 14260};
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), table));
    EXPECT_TRUE(std::equal(std::begin(last), std::end(last), table + kComBrightnessSteps - 5));
    // 5000 falls between two entries and gets entry 59, which holds 5153; 1 lies below the first
    // entry, 21, and gets index 0.
    EXPECT_EQ(comBrightnessIndexFor(table, 5000), 59);
    EXPECT_EQ(table[59], 5153);
    EXPECT_EQ(comBrightnessIndexFor(table, 1), 0);
    EXPECT_EQ(comBrightnessIndexFor(table, 60000), 70) << "beyond the table: its last entry";

    // PLUS and MINUS move one index, STAR and SLASH five, held within 0 to 69. Index 70 can come
    // from the lookup above, but not from a key: PLUS takes 70 back to 69.
    struct Step {
        uint8_t index, key, expected;
    } steps[] = {{0, KEY_RADIO_MINUS, 0},  {3, KEY_RADIO_SLASH, 0},  {5, KEY_RADIO_SLASH, 0}, {6, KEY_RADIO_SLASH, 1},
                 {69, KEY_RADIO_PLUS, 69}, {70, KEY_RADIO_PLUS, 69}, {65, KEY_RADIO_STAR, 69}, {64, KEY_RADIO_STAR, 69},
                 {10, KEY_RADIO_PLUS, 11}};
    for (const Step& s : steps)
        EXPECT_EQ(comBrightnessStep(s.index, s.key), s.expected) << int(s.index) << " key " << int(s.key);
}

TEST(ComRules, LevelStepsAndBars)
{
    EXPECT_EQ(comLevelStepOf(KEY_RADIO_STAR), 12);
    EXPECT_EQ(comLevelStepOf(KEY_RADIO_PLUS), 8);
    EXPECT_EQ(comLevelStepOf(KEY_RADIO_MINUS), -8);
    EXPECT_EQ(comLevelStepOf(KEY_RADIO_SLASH), -12);
    // The inner knob shares the keys' step sizes: a slow detent counts as PLUS or MINUS, a fast
    // one as STAR or SLASH.
    EXPECT_EQ(comLevelStepOf(KEY_INNER_RIGHT), 8);
    EXPECT_EQ(comLevelStepOf(KEY_INNER_LEFT_FAST), -12);
    EXPECT_EQ(comLevelStepOf(KEY_ENTER), 0);
    // The two bars differ in full length, 69 against 59 at level 255, so the same level gives
    // different widths.
    EXPECT_EQ(radioPopupBarWidth(128), 35);
    EXPECT_EQ(comAudioBarWidth(128), 30);
    EXPECT_EQ(radioPopupBarWidth(255), 69);
    EXPECT_EQ(comAudioBarWidth(255), 59);
    // Channels count from 1 in 25 kHz steps: channel 3 is 162.400 + 2 x 0.025 = 162.450.
    EXPECT_EQ(comWeatherHz(3), 162450000);
    EXPECT_EQ(comWeatherHz(7), 162550000);
}

}  // namespace
