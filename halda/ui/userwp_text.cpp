// Text helpers of the user-waypoint field editor (see userwp_text.h).
#include "userwp_text.h"

#include <algorithm>
#include <cstring>

#include "bounded_text.h"

namespace {

constexpr int32_t kParseLimit = 999999999;

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blank, A to Z and 0 to 9 form one closed ring of 37 characters, so stepping up and then down
// returns to the same character. '_' is accepted but never returned.
char spinAlphanumeric(char c, bool up)
{
    if (up) {
        if (isUpper(c)) return c == 'Z' ? '0' : static_cast<char>(c + 1);
        if (isDigit(c)) return c == '9' ? ' ' : static_cast<char>(c + 1);
        if (c == ' ' || c == '_') return 'A';
        return 'A';
    }
    if (isUpper(c)) return c == 'A' ? ' ' : static_cast<char>(c - 1);
    if (isDigit(c)) return c == '0' ? 'Z' : static_cast<char>(c - 1);
    return '9';
}

// Needs low <= high. For '0' to '5', '5' upward gives '0' with wrap and stays '5' without.
char spinDigits(char c, bool up, bool wrap, char low, char high)
{
    const bool inSet = c >= low && c <= high;
    if (up) {
        if (!inSet) return low;
        if (c < high) return static_cast<char>(c + 1);
        return wrap ? low : high;
    }
    if (!inSet) return high;
    if (c > low) return static_cast<char>(c - 1);
    return wrap ? high : low;
}

}  // namespace

// The outputs must not overlap `text`, which is still read after `before` is written. "KSEA" at
// position 1 (counted from 0) gives "K", "S" and "EA".
void SplitAtCursor(const char* text, uint8_t position, char* before, size_t beforeSize, char at[2], char* after,
                   size_t afterSize)
{
    const char* t = text ? text : "";
    const size_t length = std::strlen(t);
    const size_t p = std::min<size_t>(position, length);
    copyBoundedText(before, beforeSize, t, p);
    at[0] = p < length ? t[p] : '\0';
    at[1] = '\0';
    // At the end, t + p is already the NUL, so p + 1 would point past the text.
    copyBoundedText(after, afterSize, p < length ? t + p + 1 : "");
}

char SpinCharUp(char c, int32_t alphanumeric, int32_t wrap, char low, char high)
{
    // Alphanumeric sets ignore wrap, low and high.
    return alphanumeric ? spinAlphanumeric(c, true) : spinDigits(c, true, wrap != 0, low, high);
}

char SpinCharDown(char c, int32_t alphanumeric, int32_t wrap, char low, char high)
{
    return alphanumeric ? spinAlphanumeric(c, false) : spinDigits(c, false, wrap != 0, low, high);
}

uint8_t FieldZeroFill(char* text, uint8_t column)
{
    if (!text || column == 0) return column;
    // A column beyond the text changes nothing; "_2_5" from column 3 becomes "_205".
    for (size_t i = column - 1u; i < std::strlen(text); ++i)
        if (text[i] == '_') text[i] = '0';
    return column;
}

// "00.05" becomes "__._5". A leading sign or blank stops it at once.
void FieldBlankLeadingZeros(char* text)
{
    if (!text) return;
    for (char* c = text; *c; ++c) {
        if (*c == '.') continue;
        if (*c != '0' && *c != '_') return;
        *c = '_';
    }
}

// "_12_" reads as 120, but "_-5" as 0, because a sign after '_' ends the number.
int32_t ParseUnderscoreInt(const char* text)
{
    if (!text) return 0;
    size_t i = 0;
    while (text[i] == ' ') ++i;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    int64_t v = 0;
    for (; text[i] == '_' || isDigit(text[i]); ++i) {
        const int32_t digit = text[i] == '_' ? 0 : text[i] - '0';
        // Clamping at each digit keeps the product below 10^10, which needs the 64-bit type, and
        // lets the final cast fit either sign.
        v = std::min<int64_t>(v * 10 + digit, kParseLimit);
    }
    return static_cast<int32_t>(negative ? -v : v);
}
