/*
 * Checks number helpers for digit formats, bit reversal, selection, scaling and truncation, with
 * the stress on inputs at or past the edge of a type. The tests share no state and need no
 * fixture, so their order does not matter. Four of them loop over a local table and print the
 * row's input or name on failure, since the line number alone cannot tell which row failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numutil.h"

namespace {

TEST(NumUtil, Bcd)
{
    EXPECT_EQ(BcdToBinary(0x59), 59);
    EXPECT_EQ(BcdToBinary(0x1259), 59) << "only the low byte counts";
    EXPECT_EQ(BinaryToBcd(59), 0x59);
    EXPECT_EQ(BinaryToBcd(7), 0x07);
    for (uint8_t v = 0; v < 100; ++v) EXPECT_EQ(BcdToBinary(BinaryToBcd(v)), v);
}

TEST(NumUtil, ReverseBits)
{
    struct Case {
        uint32_t value, n, result;
    } const cases[] = {
        {0x01, 8, 0x80}, {0xFF, 40, 0xFF000000u}, {0x01, 1, 0x01}, {0x06, 3, 0x03},
        {0xFFFF, 4, 0x0F}, {0x01, 0, 0}, {0x01, 0x120, 0x80000000u}, {0x80000000u, 32, 0x01},
    };
    // Only the low n bits are reversed: 0x06 with n = 3 is 110, which becomes 011. Counts above 32
    // act as 32, and 0 gives 0.
    for (const Case& c : cases) EXPECT_EQ(ReverseBits(c.value, c.n), c.result) << c.value << "," << c.n;
}

TEST(NumUtil, MinMaxAbsAndSelect)
{
    EXPECT_EQ(FloatMin(1.0, 2.0), 1.0);
    EXPECT_EQ(FloatMin(3.0, 2.0), 2.0);
    EXPECT_EQ(FloatMax(1.0, 2.0), 2.0);
    EXPECT_EQ(FloatMax(3.0, 2.0), 3.0);
    // 0.0 and -0.0 compare equal, so the sign bit is the only way to see which argument came back.
    EXPECT_TRUE(std::signbit(FloatMin(0.0, -0.0))) << "equal: the second argument";
    EXPECT_TRUE(std::signbit(FloatMax(0.0, -0.0))) << "equal: the second argument";
    EXPECT_EQ(FloatAbs(-2.5), 2.5);
    EXPECT_EQ(FloatAbs(2.5), 2.5);
    int p = 0, q = 0;
    EXPECT_EQ(SelectPointer(1, &p, &q), &p);
    EXPECT_EQ(SelectPointer(0, &p, &q), &q);
}

TEST(NumUtil, ScaleByExponent)
{
    struct Case {
        int32_t n;
        uint32_t v;
        int32_t result;
    } const cases[] = {
        {4, 0x1E000000, 15}, {-4, 0x1E000000, -1}, {22, 5, 0xFFFFFF}, {-22, 5, 0xFFFFFF},
        {0, 0x1E000000, 0},  {-4, 0x0E000000, 7},  {1, 0x10000000, 1}, {21, 0x1FFFFFFF, 0x1FFFFF},
        {-21, 0x10000000, -(1 << 20)},
    };
    // The rows fit a right shift by 29 - n: for n = 4, 0x1E000000 >> 25 = 15. A negative n reads
    // the same bits as signed, so 1111 becomes -1 while 0111 stays 7. A count of 22 either way
    // gives 0xFFFFFF.
    for (const Case& c : cases) EXPECT_EQ(cioScaleByExponent(c.n, c.v), c.result) << c.n << "," << c.v;
}

TEST(NumUtil, ReformatRadix)
{
    struct Case {
        int32_t value;
        char from, to;
        int32_t result;
    } const cases[] = {
        {1200, 'd', 'o', 640}, {0x1234, 'x', 'd', 1234}, {255, 'd', 'x', 0x255}, {640, 'o', 'd', 1200},
        {7, 'd', 'd', 7},      {-5, 'd', 'd', -5},       {1200, 's', 'd', 0},    {1200, 'd', 'n', 0},
    };
    // The value is written out in the first radix and its digits are read again in the second:
    // decimal 1200 read as octal is 640. An unknown radix letter gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(ReformatRadix(c.value, c.from, c.to), c.result) << c.value << " " << c.from << c.to;
    }
}

TEST(NumUtil, TruncToIntegerNeverOverflows)
{
    EXPECT_EQ(TruncToInt32(2147483647.9), 2147483647);
    EXPECT_EQ(TruncToInt32(3e9), 2147483647);
    EXPECT_EQ(TruncToInt32(-3e9), -2147483647 - 1);
    EXPECT_EQ(TruncToInt32(-1.9), -1);
    EXPECT_EQ(TruncToInt32(std::nan("")), 0);
    EXPECT_EQ(TruncToUint16(65535.6), 65535);
    EXPECT_EQ(TruncToUint16(1e12), 65535);
    EXPECT_EQ(TruncToUint16(-5.0), 0);
    EXPECT_EQ(TruncToInt16(-40000.0), -32768);
    // 180 degrees of longitude in milliarcseconds over the engine's factor is beyond 2^31.
    EXPECT_EQ(TruncToInt32(648000000.0 / 0.3017485), 2147483647);
}

}  // namespace

namespace {

TEST(NumUtil, TruncatingConversionIsDefinedEverywhere)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double value;
        int32_t i32;
        int16_t i16;
        uint16_t u16;
        uint32_t u32;
    } const cases[] = {
        {"positive fraction", 2.9, 2, 2, 2, 2},
        {"negative fraction", -2.9, -2, -2, 0, 0},
        {"rounded by the caller", 0.7958 * 100.0 + 0.5, 80, 80, 80, 80},
        {"not a number", nan, 0, 0, 0, 0},
        {"plus infinity", inf, 0, 0, 0, 0},
        {"minus infinity", -inf, 0, 0, 0, 0},
        {"below int32", -1e12, -2147483647 - 1, -32768, 0, 0},
        {"beyond int16", 65536.0 * 3, 196608, 32767, 65535, 196608},
        {"beyond uint32", 1e12, 2147483647, 32767, 65535, 4294967295u},
    };
    // Infinities give 0 like NaN, while large finite values clamp to the nearest limit. 196608 has
    // zero in its low 16 bits, so a conversion that wrapped would show 0 instead of 32767 or
    // 65535.
    for (const Case& c : cases) {
        EXPECT_EQ(TruncToInt32(c.value), c.i32) << c.name;
        EXPECT_EQ(TruncToInt16(c.value), c.i16) << c.name;
        EXPECT_EQ(TruncToUint16(c.value), c.u16) << c.name;
        EXPECT_EQ(TruncToUint32(c.value), c.u32) << c.name;
    }
}

}  // namespace
