/*
 * Table tests for the date and page-key helpers in g2_ops.h, which hand their results back through
 * pointers. Results are preset to values that reveal a missing write, or an unwanted one where the
 * input is out of range. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "g2_ops.h"
#include "key_codes.h"

namespace {

TEST(G2Ops, DaysInMonthAndClampDay)
{
    // The February rows cover the century rule: 1900 divides by 100 but not by 400 and has 28
    // days, while 2000 divides by 400 and has 29.
    struct Case {
        uint8_t month;
        uint16_t year;
        uint8_t days;
    } const cases[] = {
        {1, 2003, 31}, {2, 1900, 28}, {2, 2000, 29}, {2, 2004, 29}, {2, 2003, 28}, {4, 2003, 30},
        {6, 2003, 30}, {9, 2003, 30}, {11, 2003, 30}, {12, 2003, 31}, {7, 2003, 31}, {8, 2003, 31},
    };
    for (const Case& c : cases) {
        uint8_t days = 0;
        opDaysInMonth(nullptr, nullptr, c.month, c.year, &days);
        EXPECT_EQ(days, c.days) << int(c.month) << "/" << c.year;
        // No month is longer than 31 days, so clamping 31 must give the month's length and one
        // table serves both functions.
        uint8_t day = 31;
        opClampDay(nullptr, nullptr, c.month, c.year, &day);
        EXPECT_EQ(day, c.days) << int(c.month) << "/" << c.year;
    }
    uint8_t days = 77;
    opDaysInMonth(nullptr, nullptr, 13, 2003, &days);
    EXPECT_EQ(days, 77) << "a month outside 1-12 leaves the result alone";
    uint8_t day = 15;
    opClampDay(nullptr, nullptr, 2, 2003, &day);
    EXPECT_EQ(day, 15);
}

TEST(G2Ops, StepDateField)
{
    // The stepped value wraps at the modulus: 5 - 10 is -5, which becomes 55 for modulus 60. In
    // the last row 250 + 10 is 260, leaving 5 for modulus 255; an 8-bit sum would have wrapped to
    // 4.
    struct Case {
        const char* name;
        uint8_t value, key, small, large, modulus, result;
    } const cases[] = {
        {"hour down from 0 wraps", 0, KEY_INNER_LEFT, 1, 10, 24, 23},
        {"hour up from 23 wraps", 23, KEY_INNER_RIGHT, 1, 10, 24, 0},
        {"fast down", 5, KEY_INNER_LEFT_FAST, 1, 10, 60, 55},
        {"fast up wraps", 55, KEY_INNER_RIGHT_FAST, 1, 10, 60, 5},
        {"other key keeps the value in range", 70, 82, 1, 10, 60, 10},
        {"sum above 255 computed in 16 bits", 250, KEY_INNER_RIGHT_FAST, 1, 10, 255, 5},
    };
    for (const Case& c : cases) {
        uint8_t v = c.value;
        opStepDateField(nullptr, nullptr, &v, c.key, c.small, c.large, c.modulus);
        EXPECT_EQ(v, c.result) << c.name;
    }
    // Modulus 0 allows no remainder, so the value stays 9 and even the step is left out.
    uint8_t v = 9;
    opStepDateField(nullptr, nullptr, &v, KEY_INNER_RIGHT, 1, 10, 0);
    EXPECT_EQ(v, 9) << "modulus 0";
}

TEST(G2Ops, MonthNames)
{
    const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (uint8_t m = 1; m <= 12; ++m) {
        Charstring out = "";
        opMonthName(nullptr, nullptr, m, out);
        EXPECT_STREQ(out, names[m - 1]);
    }
    Charstring out = "KEEP";
    opMonthName(nullptr, nullptr, 0, out);
    EXPECT_STREQ(out, "KEEP");
    opMonthName(nullptr, nullptr, 13, out);
    EXPECT_STREQ(out, "KEEP");
}

TEST(G2Ops, PageKeys)
{
    // Page 15 is both the page of key 82 and the answer for keys that are not global, so the page
    // alone cannot tell them apart; the flag does.
    struct Case {
        uint8_t key;
        int32_t global;
        uint8_t page;
    } const cases[] = {
        {160, 1, 0}, {161, 1, 1}, {162, 0, 15}, {163, 1, 2}, {164, 1, 3}, {165, 1, 4}, {166, 1, 5},
        {167, 1, 6}, {168, 1, 7}, {169, 1, 8}, {76, 1, 9},   {77, 1, 10}, {71, 1, 11}, {79, 1, 12},
        {80, 1, 13}, {81, 1, 14}, {82, 1, 15}, {72, 0, 15}, {28, 0, 15}, {170, 0, 15}, {0, 0, 15},
    };
    for (const Case& c : cases) {
        // Neither 7 nor the 99 below is an expected result, so both outputs must be written for
        // every key, global or not.
        int32_t flag = 7;
        EXPECT_EQ(opIsGlobalKey(nullptr, nullptr, c.key, &flag), c.key);
        EXPECT_EQ(flag, c.global) << "key " << int(c.key);
        uint8_t page = 99;
        opKeyToPageIndex(nullptr, nullptr, c.key, &page);
        EXPECT_EQ(page, c.page) << "key " << int(c.key);
    }
}

}  // namespace
