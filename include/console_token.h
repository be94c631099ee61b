// Tokens of the debug console's command lines: a command set takes the first word of a line as
// its command and the words after it as arguments, words being separated by any of a set of
// separator characters. No state; any thread.
#pragma once

#include <cstddef>
#include <cstring>

#include "bounded_text.h"

// The separators of the command sets' command words and arguments.
inline constexpr const char* kConsoleSeparators = " -.\t\r\n";

// The first token of `text` (leading separators skipped) and its length in *length; nullptr (and
// length 0) when the text holds no token.
inline const char* findConsoleToken(const char* text, const char* separators, size_t* length)
{
    *length = 0;
    if (!text) return nullptr;
    const char* token = text + std::strspn(text, separators);
    if (*token == '\0') return nullptr;
    *length = std::strcspn(token, separators);
    return token;
}

// Cuts the first token out of `line` in place: the separator that ends it becomes a NUL and
// *rest the text after it ("" at the end of the line). nullptr when the line holds no token.
inline char* cutConsoleToken(char* line, const char* separators, char** rest)
{
    static char empty[1] = {'\0'};
    *rest = empty;
    size_t length = 0;
    const char* found = findConsoleToken(line, separators, &length);
    if (!found) return nullptr;
    char* token = line + (found - line);
    char* end = token + length;
    if (*end != '\0') {
        *end = '\0';
        *rest = end + 1;
    }
    return token;
}

// Copies the next token after *cursor into `out` (outSize bytes, cut to fit, NUL-terminated) and
// moves the cursor to the character that ends it; false when the text holds no further token.
inline bool copyConsoleToken(const char** cursor, const char* separators, char* out, size_t outSize)
{
    size_t length = 0;
    const char* token = findConsoleToken(*cursor, separators, &length);
    if (!token) return false;
    copyBoundedText(out, outSize, token, length);
    *cursor = token + length;
    return true;
}
