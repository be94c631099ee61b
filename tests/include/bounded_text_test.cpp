#include "bounded_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole destination after a copy into a 6-byte buffer that held 'x' everywhere.
std::string after(void (*copy)(char*, size_t, const char*, size_t), size_t size, const char* text,
                  size_t limit = SIZE_MAX)
{
    char out[6];
    std::memset(out, 'x', sizeof out);
    copy(out, size, text, limit);
    return std::string(out, sizeof out);
}

TEST(BoundedText, CopiesCutAndNulFill)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        bool padded;   // copyPaddedText (a field of `size` characters) or copyBoundedText
        size_t size;
        const char* text;
        size_t limit;
        std::string bytes;
    } cases[] = {
        {"short text NUL-filled", false, 6, "ab", SIZE_MAX, "ab\0\0\0\0"s},
        {"long text cut, terminated", false, 6, "abcdefgh", SIZE_MAX, "abcde\0"s},
        {"limit below the size", false, 6, "abcdefgh", 2, "ab\0\0\0\0"s},
        {"null text is empty", false, 6, nullptr, SIZE_MAX, "\0\0\0\0\0\0"s},
        {"size 1 holds only the NUL", false, 1, "abc", SIZE_MAX, "\0xxxxx"s},
        {"size 0 writes nothing", false, 0, "abc", SIZE_MAX, "xxxxxx"s},
        {"field filled without a NUL", true, 4, "abcdefgh", SIZE_MAX, "abcdxx"s},
        {"field shorter text NUL-filled", true, 4, "ab", SIZE_MAX, "ab\0\0xx"s},
        {"field with a limit", true, 4, "abcdefgh", 3, "abc\0xx"s},
        {"field of width 0", true, 0, "abc", SIZE_MAX, "xxxxxx"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after(c.padded ? copyPaddedText : copyBoundedText, c.size, c.text, c.limit), c.bytes) << c.what;
    }
}

// A blank-filled field's length: the fill at the end goes, a blank inside stays, and nothing past
// the field's width or its NUL is read.
TEST(BoundedText, TrimmedLengthDropsOnlyTheBlankFill)
{
    const char unterminated[6] = {'A', 'B', ' ', ' ', ' ', ' '};
    struct Case {
        const char* text;
        size_t width;
        size_t length;
    } cases[] = {
        {"KBFI  ", 7, 4}, {"AB    ", 7, 2}, {"ABCDEF", 7, 6}, {"AB CD ", 7, 5}, {"      ", 7, 0}, {"", 7, 0},
        {nullptr, 7, 0},  {"ABCDEF", 3, 3}, {"AB  CD", 3, 2}, {"A\0BC ", 7, 1}, {unterminated, 6, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmedLength(c.text, c.width), c.length)
            << '"' << (c.text ? std::string(c.text, strnlen(c.text, c.width)) : "null") << "\" width " << c.width;
    }
}

TEST(BoundedText, ReadsNoFurtherThanTheBound)
{
    // An unterminated source: only as many bytes as the destination takes are read.
    const char source[4] = {'a', 'b', 'c', 'd'};
    char out[3];
    copyBoundedText(out, sizeof out, source);
    EXPECT_STREQ(out, "ab");
    char field[4];
    copyPaddedText(field, sizeof field, source);
    EXPECT_EQ(std::string(field, sizeof field), "abcd");
}

}  // namespace
