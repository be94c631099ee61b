// The user-waypoint editor's text helpers: the split around the cursor (also the airway list's),
// the spin sets, the zero fill, the leading-zero blanking and the '_'-tolerant number reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "userwp_text.h"

namespace {

// Each row gives a text, a cursor position and the three parts expected. A position at or past the
// end puts the whole text in the first part and leaves the other two empty, so "J60" gives the
// same result at 3 and at 9.
TEST(UserWptText, SplitAtCursor)
{
    struct Case {
        const char* text;
        uint8_t position;
        const char* before;
        const char* at;
        const char* after;
    } cases[] = {{"J60", 0, "", "J", "60"}, {"J60", 1, "J", "6", "0"},   {"J60", 3, "J60", "", ""},
                 {"J60", 9, "J60", "", ""}, {"", 0, "", "", ""},        {"J", 0, "", "J", ""},
                 {"#AB12 ", 5, "#AB12", " ", ""}};
    for (const Case& c : cases) {
        // The middle part holds one character and its terminator, so its buffer is always two
        // bytes and no size is passed for it.
        char before[8], at[2], after[8];
        SplitAtCursor(c.text, c.position, before, sizeof before, at, after, sizeof after);
        EXPECT_STREQ(before, c.before) << c.text << " at " << int(c.position);
        EXPECT_STREQ(at, c.at) << c.text << " at " << int(c.position);
        EXPECT_STREQ(after, c.after) << c.text << " at " << int(c.position);
    }
    // Short outputs are cut and terminated; a null text reads as empty.
    char before[3], at[2], after[3];
    // The five characters before the cursor are "ABCDE"; a buffer of three keeps "AB" and the
    // terminator. The cut does not shift the other parts: position 5 is still "F".
    SplitAtCursor("ABCDEFG", 5, before, sizeof before, at, after, sizeof after);
    EXPECT_STREQ(before, "AB");
    EXPECT_STREQ(at, "F");
    EXPECT_STREQ(after, "G");
    SplitAtCursor(nullptr, 2, before, sizeof before, at, after, sizeof after);
    EXPECT_STREQ(before, "");
    EXPECT_STREQ(at, "");
}

TEST(UserWptText, SpinSets)
{
    struct Case {
        const char* name;
        char from;
        bool up;
        // With alnum set, the ring is A to Z, 0 to 9, then the blank, and low and high stay 0 in
        // these rows. With alnum 0 the ring runs from low to high, and wrap 0 holds the character
        // at the end.
        int32_t alnum, wrap;
        char low, high, to;
    } cases[] = {
        {"letters up", 'A', true, 1, 1, 0, 0, 'B'},       {"Z to the digits", 'Z', true, 1, 1, 0, 0, '0'},
        {"9 to blank", '9', true, 1, 1, 0, 0, ' '},        {"blank starts at A", ' ', true, 1, 1, 0, 0, 'A'},
        {"placeholder at A", '_', true, 1, 1, 0, 0, 'A'},  {"down from A to blank", 'A', false, 1, 1, 0, 0, ' '},
        {"blank down to 9", ' ', false, 1, 1, 0, 0, '9'},  {"0 down to Z", '0', false, 1, 1, 0, 0, 'Z'},
        {"digit up", '4', true, 0, 1, '0', '9', '5'},      {"digit wraps", '3', true, 0, 1, '0', '3', '0'},
        {"digit wraps down", '1', false, 0, 1, '1', '3', '3'},
        {"placeholder starts low", '_', true, 0, 1, '0', '5', '0'},
        {"placeholder starts high down", '_', false, 0, 1, '0', '5', '5'},
        {"outside the set", '7', true, 0, 1, '0', '3', '0'},
        {"no wrap stops", '9', true, 0, 0, '0', '9', '9'},
    };
    for (const Case& c : cases) {
        const char got = c.up ? SpinCharUp(c.from, c.alnum, c.wrap, c.low, c.high)
                              : SpinCharDown(c.from, c.alnum, c.wrap, c.low, c.high);
        EXPECT_EQ(got, c.to) << c.name;
    }
    // A full turn of the alphanumeric set comes back: 26 letters, 10 digits, the blank.
    char c = 'A';
    // From 'A', 25 steps reach 'Z', the 26th '0', the 35th '9', the 36th the blank and the 37th
    // 'A' again. The digit bounds passed here do not shorten the turn.
    for (int i = 0; i < 37; ++i) c = SpinCharUp(c, 1, 1, '0', '9');
    EXPECT_EQ(c, 'A');
}

TEST(UserWptText, ZeroFillBlankingAndNumbers)
{
    struct Fill {
        const char* text;
        uint8_t column;
        // Placeholders after the first digit become zeros and those before it stay; a field with
        // no digit is filled throughout, around its decimal point.
        const char* filled;
    } fills[] = {{"__5__", 3, "__500"}, {"_7_", 2, "_70"}, {"____._", 1, "0000.0"}, {"-_1__", 3, "-_100"}};
    for (const Fill& f : fills) {
        // The helper edits the text in place, so each literal is first copied into a writable
        // buffer.
        char t[16];
        std::snprintf(t, sizeof t, "%s", f.text);
        EXPECT_EQ(FieldZeroFill(t, f.column), f.column);
        EXPECT_STREQ(t, f.filled) << f.text;
    }
    struct Blank {
        const char* text;
        // Blanking stops at the first digit other than zero, so "070" keeps its last zero, while
        // an all-zero field is blanked past the point too.
        const char* blanked;
    } blanks[] = {{"0012.3", "__12.3"}, {"0000.0", "____._"}, {"070", "_70"}, {"16383", "16383"}, {"", ""}};
    for (const Blank& b : blanks) {
        char t[16];
        std::snprintf(t, sizeof t, "%s", b.text);
        FieldBlankLeadingZeros(t);
        EXPECT_STREQ(t, b.blanked) << b.text;
    }
    struct Number {
        const char* text;
        // A '_' after a digit counts as a zero, so "7__" reads 700; one before the first digit
        // adds nothing. Too many digits stop at 999999999, and text without a number gives 0.
        int32_t value;
    } numbers[] = {{"__12", 12}, {"-_1000", -1000}, {"+__500", 500}, {"______", 0}, {"_31767", 31767},
                   {"7__", 700}, {"99999999999999", 999999999}, {"-", 0}, {"abc", 0}};
    for (const Number& n : numbers) EXPECT_EQ(ParseUnderscoreInt(n.text), n.value) << n.text;
    EXPECT_EQ(ParseUnderscoreInt(nullptr), 0);
}

}  // namespace
