// Bounded text copies for the user-interface processes: texts that come from signal records,
// settings items or the database image are copied with a limit, never read past their buffer,
// and the destination is filled with NULs behind them. No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies at most min(size - 1, limit) characters of `text` (nullptr: none) into `out` (size
// bytes) and NUL-fills the rest. The source is read only up to its first NUL or that bound.
inline void copyBoundedText(char* out, size_t size, const char* text, size_t limit = SIZE_MAX)
{
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n > limit) n = limit;
    if (n) std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}
