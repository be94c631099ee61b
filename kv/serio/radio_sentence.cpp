// Radio sentence form, framer and payload reader (see radio_sentence.h). No state.
#include "radio_sentence.h"

#include <cstring>

namespace {
// The framer compares just the six visible characters of each prefix, so the array's closing NUL
// takes no part.
constexpr char kPrefixNav[] = "$PXQVV";
constexpr char kPrefixCom[] = "$PXQVC";
}  // namespace

uint8_t RadioChecksum(const uint8_t* bytes, int32_t count)
{
    // The sum builds up in 32 bits and is cut to its low byte only on return; a count of zero
    // gives 0.
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFFu);
}

void ComMsgAppendChecksum(uint8_t* text, uint8_t count)
{
    const uint8_t sum = RadioChecksum(text, count);
    // Adding 0x30 to each half keeps both characters printable, but values above 9 run past the
    // digits: a sum of 0x9C is sent as "9" and "<". RadioLineFeed masks with 0x0F to undo this.
    text[count] = static_cast<uint8_t>(0x30 + (sum >> 4));
    text[count + 1] = static_cast<uint8_t>(0x30 + (sum & 0x0F));
    text[count + 2] = 0x0D;
    text[count + 3] = 0x0A;
}

void RadioLineReset(RadioLine& line)
{
    std::memset(line.bytes, 0, sizeof line.bytes);
    line.fill = 0;
    line.inSentence = 0;
    line.complete = 0;
}

RadioTalker RadioLineFeed(RadioLine& line, uint8_t byte)
{
    if (line.complete) {
        line.fill = 0;
        line.complete = 0;
    }
    // A full line without LF is dropped here, before the write could pass the array's end. The
    // current byte then becomes the first of a new hunt.
    if (line.fill > kRadioLineSize - 1 || line.fill < 0) {
        line.fill = 0;
        line.inSentence = 0;
    }
    line.bytes[line.fill++] = byte;
    if (!line.inSentence) {
        // While hunting, fill returns to 0 after each byte that is not "$", so a kept line has "$"
        // at index 0.
        if (line.bytes[0] != '$') {
            line.fill = 0;
        } else if (line.fill == kRadioPrefixChars) {
            if (std::memcmp(line.bytes, kPrefixNav, kRadioPrefixChars) == 0 ||
                std::memcmp(line.bytes, kPrefixCom, kRadioPrefixChars) == 0) {
                line.inSentence = 1;
            } else {
                line.fill = 0;
            }
        }
        return RADIO_TALKER_NONE;
    }
    if (byte != 0x0A) return RADIO_TALKER_NONE;
    RadioTalker talker = RADIO_TALKER_NONE;
    // A line shorter than the frame (prefix, checksum, CR LF) has no checksum to test. The frame
    // alone passes, with no number or data: the decoders get an empty payload.
    if (line.fill >= kRadioFrameChars) {
        // The sum covers what lies between the prefix and the two checksum characters. With fill
        // 13 that is 13 - 4 - 6 = 3 bytes, from index 6 to 8.
        const uint8_t sum = RadioChecksum(line.bytes + kRadioPrefixChars, line.fill - 4 - kRadioPrefixChars);
        const uint8_t received =
            static_cast<uint8_t>(((line.bytes[line.fill - 4] & 0x0F) << 4) | (line.bytes[line.fill - 3] & 0x0F));
        if (sum == received) talker = static_cast<RadioTalker>(line.bytes[5]);
    }
    if (talker == RADIO_TALKER_NONE) {
        line.fill = 0;
        line.inSentence = 0;
        return RADIO_TALKER_NONE;
    }
    // The line stays whole for the decoder; the next byte starts a new one.
    line.inSentence = 0;
    line.complete = 1;
    return talker;
}

void RadioPayloadStart(RadioPayload& payload, const RadioLine& line)
{
    payload.RadioParseCursor = 0;
    int32_t length = line.fill - kRadioFrameChars;
    if (length < 0) length = 0;
    // This bound keeps the copy inside the line's 50 bytes, since it starts at index 6.
    if (length > kRadioLineSize - kRadioPrefixChars) length = kRadioLineSize - kRadioPrefixChars;
    std::memset(payload.RadioParseBuffer, 0, sizeof payload.RadioParseBuffer);
    std::memcpy(payload.RadioParseBuffer, line.bytes + kRadioPrefixChars, static_cast<size_t>(length));
    payload.length = static_cast<int16_t>(length);
}

int32_t RadioPayloadRemaining(const RadioPayload& payload) { return payload.length - payload.RadioParseCursor; }

uint8_t RadioPayloadByte(RadioPayload& payload)
{
    // The cursor stays put at the end, so repeated reads keep giving 0 and the remaining count
    // never goes negative.
    if (payload.RadioParseCursor < 0 || payload.RadioParseCursor >= payload.length) return 0;
    return payload.RadioParseBuffer[payload.RadioParseCursor++];
}

uint16_t RadioPayloadId(RadioPayload& payload)
{
    const uint8_t first = RadioPayloadByte(payload);
    const uint8_t second = RadioPayloadByte(payload);
    return static_cast<uint16_t>((first << 8) | second);
}
