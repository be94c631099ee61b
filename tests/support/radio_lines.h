// Radio sentences for tests: a whole line as a radio or the unit sends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "radio_sentence.h"

// A whole sentence: "$PXQV", the talker, number and data, checksum, CR LF.
inline std::string radioLine(char talker, const std::string& numberAndData)
{
    uint8_t buffer[kRadioLineSize + 8] = {};
    const size_t n = std::min(numberAndData.size(), sizeof buffer - 4);   // room for checksum, CR LF
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(numberAndData[i]);
    ComMsgAppendChecksum(buffer, static_cast<uint8_t>(n));
    return std::string("$PXQV") + talker + std::string(reinterpret_cast<const char*>(buffer), n + 4);
}
