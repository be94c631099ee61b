// Bounded text copies: every text that comes from a signal record, a settings item, the database
// image, a console line or a caller's name is copied with a limit, never read past its bound nor
// written past its destination, and the destination is filled with NULs behind it (records that
// travel between processes or onto the disk then hold no stale bytes). Beside them the length of
// a blank-filled field without its fill, for the outputs that send such a text as it is. No state;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies at most min(width, limit) characters of `text` (nullptr: none) into the fixed-width field
// `out` (width bytes) and NUL-fills the rest. A text of width characters or more fills the field
// with no terminator: for name fields that are not NUL-terminated. The source is read only up to
// its first NUL or that bound.
inline void copyPaddedText(char* out, size_t width, const char* text, size_t limit = SIZE_MAX)
{
    if (width == 0) return;
    size_t n = text ? strnlen(text, width) : 0;
    if (n > limit) n = limit;
    if (n) std::memcpy(out, text, n);
    std::memset(out + n, 0, width - n);
}

// The length of a blank-filled text field, such as an identifier as the plan and the database
// keep it (blank-filled to six characters): its characters up to the first NUL or `width`, less
// the blanks at the end. Blanks inside the text are part of it (a user waypoint's name may hold
// one). 0 for nullptr.
inline size_t trimmedLength(const char* text, size_t width)
{
    size_t n = text ? strnlen(text, width) : 0;
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

// Copies at most min(size - 1, limit) characters of `text` (nullptr: none) into `out` (size
// bytes), always NUL-terminated, and NUL-fills the rest. Nothing is written when size is 0.
inline void copyBoundedText(char* out, size_t size, const char* text, size_t limit = SIZE_MAX)
{
    if (size == 0) return;
    copyPaddedText(out, size - 1, text, limit);
    out[size - 1] = '\0';
}
