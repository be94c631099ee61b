/*
 * Checks how radio sentences are framed, from single bytes up to the payload a decoder reads.
 * Bytes enter a RadioLine one at a time; when one completes an accepted sentence the feed returns
 * its talker, and a RadioPayload is then started from that line to read number and data. A line is
 * reset once before its first byte and then carries its state from sentence to sentence, which the
 * cases with noise, damaged or overlong input rely on. The checksum appender is tested as well,
 * and compared with the helper that builds the test sentences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "radio_sentence.h"
#include "radio_lines.h"

namespace {

std::string sentence(char talker, const std::string& numberAndData) { return radioLine(talker, numberAndData); }

// Keeps the payload as its own string, because the RadioPayload it is taken from lives for one
// pass of the feeding loop.
struct Received {
    RadioTalker talker;
    std::string payload;
};

// Feeds the bytes; every accepted sentence with its payload.
std::vector<Received> feed(RadioLine& line, const std::string& bytes)
{
    std::vector<Received> out;
    for (char c : bytes) {
        // Most bytes return no talker; the payload has to be taken right here, before the next
        // byte goes into the line.
        const RadioTalker t = RadioLineFeed(line, static_cast<uint8_t>(c));
        if (t == RADIO_TALKER_NONE) continue;
        RadioPayload p{};
        RadioPayloadStart(p, line);
        out.push_back({t, std::string(reinterpret_cast<const char*>(p.RadioParseBuffer), static_cast<size_t>(p.length))});
    }
    return out;
}

// The unit's checksum appender, against sentences worked out by hand.
TEST(RadioSentence, ChecksumAppendedBehindNumberAndData)
{
    // The sum 0xBA is written as 0x30 + 0xB and 0x30 + 0xA, which are ';' and ':'. Neither the
    // frame nor the talker letter is part of it.
    struct Case {
        const char* numberAndData;
        const char* tail;
    } cases[] = {
        {"31V", ";:\r\n"},   // 0x33 + 0x31 + 0x56 = 0xBA
        {"031", "94\r\n"},   // 0x30 + 0x33 + 0x31 = 0x94
        {"", "00\r\n"},
    };
    for (const Case& c : cases) {
        uint8_t buffer[16] = {};
        const size_t n = std::strlen(c.numberAndData);
        std::memcpy(buffer, c.numberAndData, n);
        // Appends in place: two checksum characters, CR and LF, so the buffer needs four bytes
        // beyond the given length.
        ComMsgAppendChecksum(buffer, static_cast<uint8_t>(n));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), n + 4), std::string(c.numberAndData) + c.tail)
            << c.numberAndData;
        EXPECT_EQ(sentence('V', c.numberAndData), std::string("$PXQVV") + c.numberAndData + c.tail)
            << "the tests' own sentences agree";
    }
}

TEST(RadioSentence, FramingCases)
{
    // "29I" sums to 0xB4, so its checksum is ";4" at positions 9 and 10, behind the six frame
    // characters and three of payload.
    const std::string good = sentence('V', "29I");
    std::string swapped = good;
    std::swap(swapped[9], swapped[10]);
    std::string upperNibble = sentence('C', "29I");
    // Three from the end is the second checksum character. Its low nibble stays the same, and the
    // sentence must still be accepted.
    upperNibble[upperNibble.size() - 3] = static_cast<char>(upperNibble[upperNibble.size() - 3] + 0x10);   // 0x3A as 0x4A
    const std::string longLine = "$PXQVV" + std::string(45, '1');   // 51 characters, no LF
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<RadioTalker, std::string>> expected;
    } cases[] = {
        {"good NAV", good, {{RADIO_TALKER_NAV, "29I"}}},
        {"swapped checksum characters", swapped, {}},
        {"swapped then good", swapped + good, {{RADIO_TALKER_NAV, "29I"}}},
        {"checksum by low nibbles", upperNibble, {{RADIO_TALKER_COM, "29I"}}},
        {"noise before $", "xx\r\n" + good, {{RADIO_TALKER_NAV, "29I"}}},
        {"other talker dropped at the sixth character", sentence('G', "21000000") + good, {{RADIO_TALKER_NAV, "29I"}}},
        {"51 characters then a good sentence", longLine + good, {{RADIO_TALKER_NAV, "29I"}}},
        {"too short for a checksum", std::string("$PXQVV\r\n") + good, {{RADIO_TALKER_NAV, "29I"}}},
        {"the frame alone: an empty payload", std::string("$PXQVC00\r\n"), {{RADIO_TALKER_COM, ""}}},
        {"two in a row", good + sentence('C', "09"), {{RADIO_TALKER_NAV, "29I"}, {RADIO_TALKER_COM, "09"}}},
    };
    // Each case gets a fresh line, so a rejected sentence can affect only what follows it in the
    // same case. The size is asserted first because the loop indexes both lists.
    for (const Case& c : cases) {
        RadioLine line;
        RadioLineReset(line);
        const auto got = feed(line, c.bytes);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].talker, c.expected[i].first) << c.name;
            EXPECT_EQ(got[i].payload, c.expected[i].second) << c.name;
        }
    }
}

// A short sentence after a long one: the reader gives 0 past the payload, never the older bytes.
TEST(RadioSentence, PayloadNeverReadsPastItsSentence)
{
    RadioLine line;
    RadioLineReset(line);
    ASSERT_EQ(feed(line, sentence('V', "25VABCDE")).size(), 1u);
    // Must go through the same line as the long sentence, whose "VABCDE" may still lie in the
    // buffer.
    ASSERT_EQ(feed(line, sentence('V', "25")).size(), 1u);
    RadioPayload p{};
    RadioPayloadStart(p, line);
    // Reading the number takes two characters, '2' and '5' as 0x3235, which leaves nothing of this
    // payload. The byte read after it must therefore give 0 and not the 'V' of the first sentence.
    EXPECT_EQ(RadioPayloadId(p), 0x3235);
    EXPECT_EQ(RadioPayloadRemaining(p), 0);
    EXPECT_EQ(RadioPayloadByte(p), 0);
}

}  // namespace
