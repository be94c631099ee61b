// The NAV radio's sentences: the builders with which the unit commands the NAV receiver (talker
// "V", and the GPS deviation sentence of talker "G"), the decoder that turns the receiver's reports
// into the shared NAV radio record (CDTS_NAV_RADIO), the NAV channel codes and frequency texts, the
// recently used NAV frequencies (settings item 37) and the serial DME tuning output "SERIALDME".
//
// Threads: the set-up calls run once on the main initialisation's thread (from NavCommInit); the
// decoder and its message flags run only on the radio port's receive task; the builders run on
// the calling process and meet only in NavCommWrite's lock; NavMsgTuneDme (one 2-byte write) on
// either side. The helpers keep no state.
// State: the record's two buffers, the DME handle, the memory-error message flags and ticks and the
// DME retune flag (receive task).
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// CDTS_NAV_RADIO: 179 bytes, age limit 2000 ms; byte 121 is the audio mode (3 until the first
// report).
constexpr uint32_t kNavRadioDataSize = 179;
constexpr uint32_t kNavRadioAgeLimitMs = 2000;
constexpr uint32_t kNavRadioAudioMode = 121;
constexpr uint8_t kNavAudioModeUnknown = 3;

struct QOR_PACKED NavRadioData {
    int8_t lateral;            // sentence 21
    uint8_t vertical;          // sentence 21
    uint8_t flags;             // sentence 21: bit 7 valid, bit 5 glide slope, bits 3/2 to/from, bit 0 back course
    uint8_t unused3[3];
    int32_t radialTextValid;   // sentence 22
    char radialText[42];
    uint16_t radialNumber;
    int32_t activeRadialValid;   // sentence 23
    uint16_t activeRadial;       // tenths of a degree
    int32_t standbyRadialValid;  // sentence 24
    uint16_t standbyRadial;
    int32_t identValid;          // sentence 25
    char ident[42];
    uint32_t activeHz;           // sentence 28
    uint32_t standbyHz;
    uint8_t monitor;             // 1 "M", 0 "N", 2 other
    uint8_t audioMode;           // sentence 29: 0 "0", 1 "I", 2 "V", 3 other
    int32_t got30;
    int32_t got31;
    uint8_t unused130[6];
    uint8_t cdiSource;           // sentence 41: 0 G, 1 N, 2 B, 3 b
    char temperature[4];         // sentence 42
    uint8_t unused141[38];
};
static_assert(sizeof(NavRadioData) == kNavRadioDataSize);
static_assert(offsetof(NavRadioData, radialTextValid) == 6);
static_assert(offsetof(NavRadioData, radialText) == 10);
static_assert(offsetof(NavRadioData, radialNumber) == 52);
static_assert(offsetof(NavRadioData, activeRadialValid) == 54);
static_assert(offsetof(NavRadioData, activeRadial) == 58);
static_assert(offsetof(NavRadioData, standbyRadialValid) == 60);
static_assert(offsetof(NavRadioData, standbyRadial) == 64);
static_assert(offsetof(NavRadioData, identValid) == 66);
static_assert(offsetof(NavRadioData, ident) == 70);
static_assert(offsetof(NavRadioData, activeHz) == 112);
static_assert(offsetof(NavRadioData, standbyHz) == 116);
static_assert(offsetof(NavRadioData, monitor) == 120);
static_assert(offsetof(NavRadioData, audioMode) == kNavRadioAudioMode);
static_assert(offsetof(NavRadioData, got30) == 122);
static_assert(offsetof(NavRadioData, got31) == 126);
static_assert(offsetof(NavRadioData, cdiSource) == 136);
static_assert(offsetof(NavRadioData, temperature) == 137);

// A NAV frequency in 16 bits: high byte MHz - 48, low byte kHz / 50 + 48 (108.00 is 0x3C30,
// 117.95 is 0x4543). The recently used list of settings item 37 holds eight of them.
using NavChannelCode = uint16_t;

// Registers CDTS_NAV_RADIO (all 0, audio mode 3) and resets the decoder's flags. Returns the
// registration's result.
int32_t NavMsgRegisterData();
// Opens "SERIALDME" (no receive side). Returns the handle, or -1 after reporting the error.
int32_t NavMsgOpenSerialDme();
// 0 for a localizer frequency (MHz up to 111 with an odd tenths-of-MHz digit: 108.10, 109.35,
// 111.95), 1 for every other frequency (Hz). No state; any thread.
int32_t NavMsgIsVor(uint32_t frequencyHz);

// Builders: each writes one whole sentence through NavCommWrite. A frequency outside the NAV band
// is not sent (reported): its wire characters could break the radio's framing.
void NavMsgSendMode(uint8_t mode);                           // "$PXQVV31" 0/I/V
void NavMsgSendActive(uint32_t hz);                          // tunes the DME, then "$PXQVV27"
void NavMsgSendStandby(uint32_t hz, int32_t monitor);        // "$PXQVV28" N/M
void NavMsgSendVolume(uint8_t level);                        // "$PXQVV44"
void NavMsgSendV47(uint8_t source);                          // "$PXQVV47" G/N/B/b
void NavMsgSendG21(int8_t lateral, int8_t vertical, uint8_t flags);   // "$PXQVG21"
void NavMsgSendV2429();
void NavMsgSendV2430();
void NavMsgSendV2431();
void NavMsgSendV2442();

// The decoder of one "$PXQVV" sentence with a correct checksum (receive task). A sentence shorter
// than its number needs is ignored whole.
void NavMsgParse();

// Frequency and text helpers (no state).
// Hz of a wire frequency (two characters); 0 for characters outside 108.00-117.95 in 50 kHz steps.
uint32_t NavMsgFreqFromChars(uint8_t first, uint8_t second);
// The two wire characters of a NAV frequency.
void NavMsgFreqChars(uint32_t hz, uint8_t* first, uint8_t* second);
// "108." and "10" of 108.10 MHz (buffers of at least 5 and 3 bytes).
void NavMsgSplitFreq(uint32_t hz, char* mhzText, size_t mhzSize, char* khzText, size_t khzSize);
int32_t NavMsgWrapKhz(uint32_t hz, int32_t stepHz);
// "%03d" of the rounded whole degrees (3596 gives 000).
void NavMsgFormatRadial(uint16_t tenths, char* out, size_t size);
// Hz of a text "DDD.DD" (NUL written over characters 3 and 6 of the caller's text); 0 for a text
// that is not a NAV frequency of 108.00-117.95 in 50 kHz steps.
uint32_t NavMsgParseFreqText(char* text, size_t size);
void NavMsgFormatTenths(int32_t tenths, char* out, size_t size);
NavChannelCode NavMsgEncodeChannel(uint32_t hz);
uint32_t NavMsgDecodeChannel(NavChannelCode code);
void NavMsgFormatChannel(NavChannelCode code, char* out, size_t size);
int32_t NavMsgSaveRecent(const NavChannelCode codes[8]);
int32_t NavMsgLoadRecent(NavChannelCode codes[8]);
// The 2-byte serial DME word of a frequency. Returns false for a frequency outside 108-117 MHz.
bool NavMsgDmeWord(uint8_t mhz, uint16_t khz, uint8_t word[2]);
// Writes the DME word to "SERIALDME"; the write's status (a failure is reported).
int32_t NavMsgTuneDme(uint8_t mhz, uint16_t khz);
