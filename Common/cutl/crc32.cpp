// The unit's CRC-32 (see crc32.h).
#include "crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight steps carry one index byte through the polynomial, low bit first.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
// Stops the build if a change to makeTable alters these entries.
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du, "the standard table");

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Passing a result back in continues the sum, so data may be fed in pieces.
    for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFFu];
    return crc;
}
