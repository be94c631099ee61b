// Text helpers of the user-waypoint field editor: the fixed-width field texts are edited one
// character at a time, with '_' standing for an empty column. Also the split of a text around
// its cursor character that the editor and the airway list draw with.
//
// Pure functions on the caller's buffers, no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Splits `text` around the character at `position`: the characters before it, that character and
// a NUL (empty at or past the end), and the characters after it. A position past the end counts
// as the end (before = the whole text, at and after empty). Every output is NUL-terminated within
// its size; a null text reads as empty.
void SplitAtCursor(const char* text, uint8_t position, char* before, size_t beforeSize, char at[2], char* after,
                   size_t afterSize);

// One step of a spin set. Alphanumeric sets run blank, "A"-"Z", "0"-"9", blank (downward the
// reverse); digit sets run low to high. '_' or a blank (and any character outside the set) starts
// an alphanumeric set at "A" upward and "9" downward, a digit set at low upward and high downward.
// Without `wrap` a digit set stops at its ends.
char SpinCharUp(char c, int32_t alphanumeric, int32_t wrap, char low, char high);
char SpinCharDown(char c, int32_t alphanumeric, int32_t wrap, char low, char high);

// Every '_' from `column` (1-based) to the end becomes '0'. Returns the column.
uint8_t FieldZeroFill(char* text, uint8_t column);
// From the first column: '.' is passed over, every '0' or '_' becomes '_', up to the first other
// character or the end.
void FieldBlankLeadingZeros(char* text);
// The text with every '_' read as '0', as a signed decimal number (an optional sign first, then
// digits up to the first other character); saturates at +-999,999,999. A null text reads 0.
int32_t ParseUnderscoreInt(const char* text);
