// The NAV radio's sentences: the shared NAV radio record (CDTS_NAV_RADIO) that the decoder
// publishes, and the serial DME tuning output "SERIALDME". Only the start-up is built yet; the
// sentence builders and the decoder come with the NAV radio.
//
// Threads: both set-up calls run once on the main initialisation's thread (from NavCommInit).
// State: the record's two buffers and the DME handle.
#pragma once

#include <cstdint>

// CDTS_NAV_RADIO: 179 bytes, age limit 2000 ms; byte 121 is the audio mode (3 until the first
// report).
constexpr uint32_t kNavRadioDataSize = 179;
constexpr uint32_t kNavRadioAgeLimitMs = 2000;
constexpr uint32_t kNavRadioAudioMode = 121;
constexpr uint8_t kNavAudioModeUnknown = 3;

// Registers CDTS_NAV_RADIO (all 0, audio mode 3). Returns the registration's result.
int32_t NavMsgRegisterData();
// Opens "SERIALDME" (no receive side). Returns the handle, or -1 after reporting the error.
int32_t NavMsgOpenSerialDme();
// 0 for a localizer frequency (MHz up to 111 with an odd tenths-of-MHz digit: 108.10, 109.35,
// 111.95), 1 for every other frequency (Hz). No state; any thread.
int32_t NavMsgIsVor(uint32_t frequencyHz);
