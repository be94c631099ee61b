// WAV images for tests of the audio driver's loader: the RIFF header, an optional chunk before the
// format chunk, the format chunk and the data chunk, each field of which a test can set apart.
#pragma once

#include <cstdint>
#include <vector>

#include "le_bytes.h"

// A 16-bit mono PCM file of 8000 samples a second with `dataBytes` of samples (sample i holds i),
// unless a field says otherwise.
struct WavSpec {
    int32_t dataBytes = 8;
    uint16_t format = 1;
    uint16_t bits = 16;
    bool extraChunk = false;    // a "LIST" chunk of odd size (padded) before the format chunk
    bool withData = true;
    int64_t declaredData = -1;  // the data chunk's size field, when not the samples' size
    int64_t riffDelta = 0;      // added to the RIFF size field
};

inline std::vector<uint8_t> makeWav(const WavSpec& s)
{
    std::vector<uint8_t> v;
    const auto tag = [&v](const char* text) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(text[i]));
    };
    const auto put32 = [&v](uint32_t x) {
        uint8_t b[4];
        writeLe32(b, x);
        v.insert(v.end(), b, b + 4);
    };
    const auto put16 = [&v](uint16_t x) {
        uint8_t b[2];
        writeLe16(b, x);
        v.insert(v.end(), b, b + 2);
    };
    tag("RIFF");
    put32(0);
    tag("WAVE");
    if (s.extraChunk) {
        tag("LIST");
        put32(5);   // odd: padded to 6
        v.insert(v.end(), {'I', 'N', 'F', 'O', 'x', 0});
    }
    tag("fmt ");
    put32(16);
    put16(s.format);
    put16(1);          // mono
    put32(8000);       // samples a second
    put32(16000);      // bytes a second
    put16(2);          // block align
    put16(s.bits);
    if (s.withData) {
        tag("data");
        put32(static_cast<uint32_t>(s.declaredData >= 0 ? s.declaredData : s.dataBytes));
        for (int32_t i = 0; i < s.dataBytes / 2; ++i) put16(static_cast<uint16_t>(i));
    }
    writeLe32(v.data() + 4, static_cast<uint32_t>(static_cast<int64_t>(v.size()) - 8 + s.riffDelta));
    return v;
}
