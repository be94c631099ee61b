#include <gtest/gtest.h>

#include <vector>

#include "gps.h"

namespace {

std::vector<uint8_t> frame(const char* id, std::vector<uint8_t> payload, size_t room = 64)
{
    std::vector<uint8_t> out(room);
    const size_t n = GpsBuildFrame(id, payload.data(), payload.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

TEST(GpsFrame, IdPayloadXorChecksumAndLineEnd)
{
    // "WR" 3 (master reset): checksum 'W' ^ 'R' ^ 3.
    EXPECT_EQ(frame("WR", {3}), (std::vector<uint8_t>{'@', '@', 'W', 'R', 3, 'W' ^ 'R' ^ 3, '\r', '\n'}));
    // "Ad" with a big-endian latitude.
    EXPECT_EQ(frame("Ad", {0x09, 0xC3, 0x65, 0x00}),
              (std::vector<uint8_t>{'@', '@', 'A', 'd', 0x09, 0xC3, 0x65, 0x00, 'A' ^ 'd' ^ 0x09 ^ 0xC3 ^ 0x65 ^ 0x00,
                                    '\r', '\n'}));
    EXPECT_EQ(frame("Cj", {}).size(), 7u) << "a request without payload";
}

TEST(GpsFrame, RefusesUnknownIdsWrongLengthsAndShortBuffers)
{
    EXPECT_TRUE(frame("Zz", {1}).empty());
    EXPECT_TRUE(frame("WR", {1, 2}).empty()) << "WR carries one byte";
    EXPECT_TRUE(frame("Ad", {1, 2, 3, 4}, 10).empty()) << "11 bytes do not fit in 10";
    EXPECT_EQ(frame("Ad", {1, 2, 3, 4}, 11).size(), 11u);
}

}  // namespace
