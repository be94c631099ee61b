#include "crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The unit's variant: reflected, no initial or final inversion (the caller starts at 0). Starting
// at all ones and inverting the result gives the common CRC-32, so its well-known check value
// pins the table and the bit order.
TEST(Crc32, UnitVariantWithoutInversions)
{
    const std::string check = "123456789";
    const std::vector<uint8_t> zeros(5600, 0);
    const struct {
        const char* name;
        uint32_t start;
        const void* bytes;
        size_t n;
        uint32_t invertResult;
        uint32_t expected;
    } cases[] = {
        {"check string from 0", 0, check.data(), check.size(), 0, 0x2DFD2D88u},
        {"check string from all ones, inverted: the common CRC-32 check value", 0xFFFFFFFFu, check.data(), check.size(),
         0xFFFFFFFFu, 0xCBF43926u},
        {"an all-zero record sums to 0", 0, zeros.data(), zeros.size(), 0, 0u},
        {"no bytes leave the start value", 0, check.data(), 0, 0, 0u},
        {"no bytes leave a non-zero start value", 0x12345678u, check.data(), 0, 0, 0x12345678u},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc32Update(c.start, c.bytes, c.n) ^ c.invertResult, c.expected) << c.name;
}

TEST(Crc32, ContinuesAcrossPieces)
{
    for (const std::string text : {"123456789", "The quick brown fox jumps over the lazy dog"}) {
        const uint32_t whole = Crc32Update(0, text.data(), text.size());
        for (size_t split = 0; split <= text.size(); ++split) {
            EXPECT_EQ(Crc32Update(Crc32Update(0, text.data(), split), text.data() + split, text.size() - split), whole)
                << text << " split at " << split;
        }
    }
}

}  // namespace
