// Radio sentences for tests: a whole line as a radio or the unit sends it, built here and not by the
// unit's own checksum routine, so that tests comparing the unit's sentences with these see a fault
// in that routine.
#pragma once

#include <string>

// A whole sentence: "$PXQV", the talker, number and data, checksum (0x30 + each half of the byte
// sum of number and data), CR LF.
inline std::string radioLine(char talker, const std::string& numberAndData)
{
    unsigned sum = 0;
    for (unsigned char c : numberAndData) sum += c;
    const char high = static_cast<char>(0x30 + ((sum >> 4) & 0x0F));
    const char low = static_cast<char>(0x30 + (sum & 0x0F));
    return std::string("$PXQV") + talker + numberAndData + high + low + "\r\n";
}
