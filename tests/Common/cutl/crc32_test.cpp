#include "crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Crc32, UnitVariantWithoutInversions)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc32Update(0, check, std::strlen(check)), 0x2DFD2D88u);
    std::vector<uint8_t> zeros(5600, 0);
    EXPECT_EQ(Crc32Update(0, zeros.data(), zeros.size()), 0u) << "an all-zero record sums to 0";
    EXPECT_EQ(Crc32Update(0, check, 0), 0u);
}

TEST(Crc32, ContinuesAcrossPieces)
{
    const char* text = "The quick brown fox jumps over the lazy dog";
    size_t n = std::strlen(text);
    uint32_t whole = Crc32Update(0, text, n);
    for (size_t split = 0; split <= n; split += 7) {
        EXPECT_EQ(Crc32Update(Crc32Update(0, text, split), text + split, n - split), whole) << split;
    }
}

}  // namespace
