// The unit's CRC-32: the reflected CRC-32 with polynomial 0xEDB88320 (the standard 256-entry
// table), with no initial and no final inversion, so a sum started at 0 over all-zero bytes stays
// 0 and "123456789" gives 0x2DFD2D88. It checks the database image, the record files and the
// program memory. Pure function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` over n bytes: for each byte, crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t n);
