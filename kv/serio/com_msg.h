// The COM radio's sentences (talker "C" on the NAV/COM radio port of COM_SERL): the builders with
// which the unit tunes the COM transceiver (active, standby and monitor, audio levels, squelch
// override, report requests), the decoder that turns the radio's replies into the shared COM
// radio record (CDTS_COM_RADIO), the COM frequency forms (hertz, the two wire characters, the
// 16-bit ComChannelCode, the frequency texts), the validity test and digit editing of the COM
// page, and the COM side's settings items: 35 audio levels, 36 recent channels, 43 weather
// channels available.
//
// Threads: ComMsgRegisterData runs once on the main initialisation's thread (from NavCommInit);
// the decoder (NavCommParseCom) runs only on the radio port's receive task and is the only writer
// of the record's owner copy (readers fetch copies through the shared-data service); the builders
// run on the calling process (the COM page, the audio levels page) and meet only in
// NavCommWrite's lock. The helpers and the settings accessors keep no state.
// State: the record's two buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// CDTS_COM_RADIO: 22 bytes, age limit 2000 ms (the COM page takes a stale record as a lost radio).
struct QOR_PACKED ComRadioData {
    int32_t active;        // Hz, reply 01
    int32_t standby;       // Hz, reply 01
    int32_t status;        // reply 01's letter (ComRadioStatus); another letter keeps the last value
    int32_t statusDigit;   // reply 01: the character after the letter minus 0x30
    int32_t replied03;     // 1 from the first reply 03 on
    uint8_t rfLevel;       // reply 09 selector 0 ("RF Level")
    uint8_t noiseLevel;    // reply 09 selector 1 ("Noise Level")
};
constexpr uint32_t kComRadioDataSize = 22;
constexpr uint32_t kComRadioAgeLimitMs = 2000;
static_assert(sizeof(ComRadioData) == kComRadioDataSize);
static_assert(offsetof(ComRadioData, standby) == 4);
static_assert(offsetof(ComRadioData, status) == 8);
static_assert(offsetof(ComRadioData, statusDigit) == 12);
static_assert(offsetof(ComRadioData, replied03) == 16);
static_assert(offsetof(ComRadioData, rfLevel) == 20);
static_assert(offsetof(ComRadioData, noiseLevel) == 21);

// Status letters of reply 01: "I", "R", "M" (normal display), "T" transmitting, "S" stuck mic.
enum ComRadioStatus : int32_t {
    COM_STATUS_I = 0,
    COM_STATUS_R = 1,
    COM_STATUS_M = 2,
    COM_STATUS_TRANSMIT = 3,
    COM_STATUS_STUCK_MIC = 4,
};

// Valid COM frequencies: the band and the seven weather channels (inclusive, Hz).
constexpr int32_t kComLowestHz = 118000000;
constexpr int32_t kComHighestHz = 136975000;
constexpr int32_t kComWxLowestHz = 162400000;
constexpr int32_t kComWxHighestHz = 162550000;
constexpr int32_t kComStepHz = 25000;

// The two wire characters as one word: high byte MHz - 48, low byte 0x30 + kHz / 25.
using ComChannelCode = uint16_t;

// Settings item 35 (E2_AUDIO_LEVELS), stored at power-off; four zero bytes when it fails to load.
struct QOR_PACKED AudioLevels {
    uint8_t ama;
    uint8_t comVolume;
    uint8_t sidetone;
    uint8_t vorLevel;
};
static_assert(sizeof(AudioLevels) == 4);

// Settings item 36 (E2_COM_RECENT): eight codes, most recent first; the default is 118.000,
// 118.100 ... 118.700.
constexpr int32_t kComRecentCount = 8;

// Sentence 02 parameters.
constexpr int32_t kComLevelVolume = 0;
constexpr int32_t kComLevelParameter1 = 1;   // sent with level 0
constexpr int32_t kComLevelSidetone = 4;

// Registers CDTS_COM_RADIO (all 0). Returns the registration's result (1 = success).
int32_t ComMsgRegisterData();

// The decoder of one "$PXQVC" sentence with a correct checksum (receive task). Replies 01
// (frequencies and status), 03 (reply to the set-up request), 05 (the radio refused a sentence)
// and 09 (levels); a reply shorter than its number needs, or a reply 01 whose frequencies are not
// valid COM frequencies, is ignored whole; other numbers are ignored.
void NavCommParseCom();

// Builders: each writes one whole sentence through NavCommWrite. A frequency that is not a valid
// COM frequency (ComMsgIsValidHz) is not sent (reported): its wire characters could be CR, LF or
// "$" and break the radio's framing.
void ComMsgSendActive(int32_t hz);                        // "$PXQVC00" frequency "N"
void ComMsgSendStandby(int32_t hz, int32_t monitor);      // "$PXQVC01" frequency "N"/"M"
void ComMsgSendLevel(int32_t parameter, uint8_t level);   // "$PXQVC02" parameter (0-9), level
void ComMsgSendC03(int32_t on);                           // "$PXQVC03" "1"/"0": squelch override
void ComMsgSendSetup06();                                 // "$PXQVC0603000": asks for reply 03
void ComMsgSendSetup09();                                 // "$PXQVC0609000" then "$PXQVC0609010"

// Frequency helpers (no state).
// 1 inside 118.000-136.975 or 162.400-162.550 MHz (the 25 kHz grid is not tested).
int32_t ComMsgIsValidHz(int32_t hz);
// Hz of two wire characters; 0 when the second is not 0x30 + 0..39 (a part below the MHz of
// 0-975 kHz).
int32_t ComMsgFreqFromChars(uint8_t first, uint8_t second);
// The decoder's reader: two characters of the payload through RadioReadByte (receive task).
int32_t ComMsgReadFreq();
// The wire characters of a valid COM frequency; false (characters untouched) for another.
bool ComMsgFreqChars(int32_t hz, uint8_t* first, uint8_t* second);
// The code of a valid COM frequency; 0 for another frequency.
ComChannelCode ComMsgEncodeChannel(uint32_t hz);
// Hz of a code; 0 for a code that is not a valid COM frequency (settings are outside input).
int32_t ComMsgDecodeChannel(ComChannelCode code);
// "%d.%03d" of a code ("118.100"); "0.000" for an invalid code.
void ComMsgFormatChannel(ComChannelCode code, char* out, size_t size);
// "%03d.%03d" of a frequency, at most seven characters ("118.000").
void ComMsgFormatFreq(uint32_t hz, char* out, size_t size);
// "118." and "000" of 118.000 MHz (cut to four and three characters).
void ComMsgSplitFreq(uint32_t hz, char* mhzText, size_t mhzSize, char* khzText, size_t khzSize);
// Hz of a text "DDD.DDD" of `size` bytes: writes NUL over characters 3 and 7 of the caller's text,
// as the pages expect. Returns 0, the text untouched, when the text is not of that form.
int32_t ComMsgParseFreqText(char* text, size_t size);
// Sets *valid to 1 when `text` (up to 41 characters, parsed from a copy) is a valid COM frequency,
// else 0; a missing text leaves *valid unchanged.
void ComMsgIsValidFreq(const char* text, int32_t* valid);
// Steps one field of a seven-character frequency text ("123.450", `size` bytes) in place:
// field 0 the tens of the MHz (1, 2, 3, 6 round), 1 the units of the MHz and 2 the hundreds of
// the kHz (0-9 round), 3 the last two digits (00, 25, 50, 75 round, without carry: 121.975 up
// gives 121.900). A digit off its field's cycle steps to the next value of the cycle that way. Any
// other field, or a text not of that form: no change.
void ComMsgEditFreqDigit(int32_t field, int32_t up, char* text, size_t size);

// Settings accessors; each returns the settings store's status (0 = good).
// Loads item 36; on a failed load, or a code that is not a valid COM frequency, every code
// becomes the default and the status is non-zero.
int32_t ComMsgLoadRecent(ComChannelCode codes[kComRecentCount]);
int32_t ComMsgSaveRecent(const ComChannelCode codes[kComRecentCount]);
// Loads item 35; four zero bytes on a failed load.
int32_t ComMsgLoadAudioLevels(AudioLevels* levels);
// Stores item 35 from one int32: byte 0 (AMA) in the low byte, byte 3 (VOR level) in the high.
int32_t ComMsgSaveAudioLevels(int32_t levels);
// Item 43: 1 when the weather channels may be tuned; 0 when not, or when the item fails to load.
int32_t ComMsgLoadWxAvailable();
int32_t ComMsgSaveWxAvailable(int32_t available);
