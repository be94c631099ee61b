// Charstrings of the SDL run-time: the processes' bounded string type and its operators.
//
// A Charstring holds at most 41 characters and a terminating NUL. The bounded ("vstr") operators
// take an explicit maximum length `max`; their destination holds max characters plus the NUL
// (max + 1 bytes). Every operator tolerates a destination that is also one of its sources. An
// out-of-range request is reported at level 2 with the operator's code and repaired as stated.
// No state; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCharstringSize = 42;
constexpr size_t kCharstringMax = kCharstringSize - 1;   // characters
using Charstring = char[kCharstringSize];

// a (cut to 41 characters) followed by as much of b as fits in 41 characters.
char* g2c_concat(const char* a, const char* b, char* out);
// The characters of s from position `start` (counting from 1), ended after `length` characters
// when length is below 42, at most 41. Out of range (length < 0, start < 1, s too short): code
// 129 and out becomes empty.
char* g2c_substring(const char* s, int32_t start, int32_t length, char* out);
// src copied into dst after NUL-filling it; longer than max: code 136, the first max characters.
char* g2c_copy_vstr(char* dst, int32_t max, const char* src);
// a followed by b in dst; longer than max together: code 133, cut at max.
char* g2c_append_vstr(const char* a, const char* b, int32_t max, char* dst);
// `length` characters of s from `start`, NUL-filled up to max. length > max: code 135; length < 0,
// start < 1 or s too short: code 129; in both cases dst becomes max NULs.
char* g2c_substring_vstr(const char* s, int32_t start, int32_t length, int32_t max, char* dst);
// s copied into dst as by g2c_copy_vstr (code 134 when too long), then the character at position
// `index` (counting from 1) replaced by `character` when that position lies within dst's text.
char* g2c_modify_vstr(const char* s, int32_t index, char character, int32_t max, char* dst);
