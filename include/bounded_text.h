// Bounded text copies: every text that comes from a signal record, a settings item, the database
// image, a console line or a caller's name is copied with a limit, never read past its bound nor
// written past its destination, and the destination is filled with NULs behind it (records that
// travel between processes or onto the disk then hold no stale bytes). No state; any thread.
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

// Copies at most min(size - 1, limit) characters of `text` (nullptr: none) into `out` (size
// bytes), always NUL-terminated, and NUL-fills the rest. Nothing is written when size is 0.
inline void copyBoundedText(char* out, size_t size, const char* text, size_t limit = SIZE_MAX)
{
    if (size == 0) return;
    copyPaddedText(out, size - 1, text, limit);
    out[size - 1] = '\0';
}
