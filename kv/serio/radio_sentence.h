// Radio sentences: the printable lines the NAV/COM radio and the unit exchange ("$PXQV", a talker
// letter, a two-digit sentence number, data, a two-character checksum, CR LF). This module holds
// what every user of the form shares: the checksum appender of the builders, the receive framer
// (a 50-byte line that hunts for "$", checks the prefix and the talker, and tests the checksum at
// LF) and the payload reader the decoders take their fields from. It keeps no state of its own:
// each port owns its line and payload (the NAV/COM port in COM_SERL).
//
// Threads: none of its own; a line and a payload belong to the one receive task that feeds them.
#pragma once

#include <cstdint>

constexpr int32_t kRadioLineSize = 50;        // the longest received line, CR LF included
constexpr int32_t kRadioPrefixChars = 6;      // "$PXQV" and the talker
constexpr int32_t kRadioFrameChars = 10;      // prefix, talker, checksum, CR LF around number and data

// Sums the `count` bytes at `text` (the sentence number and the data, behind "$PXQV" and the
// talker), writes the two checksum characters (0x30 + high four bits, 0x30 + low four bits) right
// behind them, then CR and LF. The sentence is then count + 10 bytes long from its "$"; the caller's
// buffer holds at least count + 4 bytes from `text`.
void ComMsgAppendChecksum(uint8_t* text, uint8_t count);

// The checksum of `count` bytes: their sum modulo 256.
uint8_t RadioChecksum(const uint8_t* bytes, int32_t count);

// The talkers a received line may carry.
enum RadioTalker : uint8_t {
    RADIO_TALKER_NONE = 0,
    RADIO_TALKER_NAV = 'V',
    RADIO_TALKER_COM = 'C',
};

// A port's receive line: the bytes since the last "$", their count and whether the prefix was
// accepted.
struct RadioLine {
    uint8_t bytes[kRadioLineSize];
    int16_t fill;
    uint8_t inSentence;
    uint8_t complete;   // 1 while it holds a sentence just accepted; the next byte starts over
};

void RadioLineReset(RadioLine& line);
// Takes one received byte. Returns the talker of a sentence that just ended with LF and carries a
// correct checksum (the line then holds it whole, `fill` bytes, until the next call), otherwise
// RADIO_TALKER_NONE. A line of more than 50 characters is dropped; bytes before "$" are skipped; a
// prefix other than "$PXQVV" or "$PXQVC" resets the line at its sixth character; the checksum
// characters are compared by their low four bits.
RadioTalker RadioLineFeed(RadioLine& line, uint8_t byte);

// The payload of the sentence being decoded: its number and data, read front to back.
struct RadioPayload {
    uint8_t RadioParseBuffer[kRadioLineSize];
    int16_t length;
    int16_t RadioParseCursor;   // the next byte read
};

// Decoder start: copies the number and data of the complete sentence in `line` (its fill count
// minus 10 bytes from the seventh character) and sets the cursor to 0. A line too short for a
// payload gives length 0.
void RadioPayloadStart(RadioPayload& payload, const RadioLine& line);
// Characters left behind the cursor.
int32_t RadioPayloadRemaining(const RadioPayload& payload);
// The byte at the cursor, which then advances; 0 past the end (callers check the length first).
uint8_t RadioPayloadByte(RadioPayload& payload);
// Two bytes, the first in the high byte ("27" reads as 0x3237).
uint16_t RadioPayloadId(RadioPayload& payload);
