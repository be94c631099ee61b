// libFuzzer target: random byte streams through the device decoders, as their receive tasks take
// them from their queues: the GPS engine driver's receive steps (frame finder, every conversion,
// the identification text, hunting and configuration on the manual clock) and the altitude
// encoder's framing and decoding. Both drivers start as on the host (no device opens).
//
// The input is a byte stream with three escapes, so that well-formed frames are common and the
// decoders behind the checksums are reached: 0xFE k makes an engine message with the k-th id the
// driver takes, its payload the input's next bytes and a right checksum (cut short where the input
// ends); 0xFD a b makes an encoder frame for the altitude (a << 8 | b) x 2 - 65536 feet; 0xFF is a
// silence (the clock moves 700 ms, the receive wait ends empty and the time-out task ticks).
// With QOR_DEVICE_FUZZ_SEEDS set to a folder, the start-up writes a fixed set of seeds into it: one
// whole engine message of every id, encoder frames, silences and a frame with a wrong checksum.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AltEnc.h"
#include "cdts.h"
#include "cio.h"
#include "fuzz_support.h"
#include "gps.h"
#include "hostclock.h"

namespace {

constexpr const char* kIds[] = {"AF", "AI", "AH", "Aa", "Ac", "Ad", "Ae", "Af", "Bd", "Cj", "Cl",
                                "WA", "WR", "WY", "Wb", "Wc", "Wd", "Wh", "Wm", "Wt", "Wx", "Yl"};

GpsParser g_parser;
GpsData g_gps;
GpsDecodeState g_state;

void take(uint8_t b)
{
    if (GpsParseByte(g_parser, b) == GPS_PARSE_MESSAGE) {
        GpsDecodeMessage(g_parser.id, g_parser.buffer, static_cast<size_t>(GpsReceiveLength(g_parser.id)), g_gps,
                         g_state);
    }
    GpsRxStep(true, b);
    AltEncRxByte(b);
}

// The same seeds at every start, so that a run of a fixed count does the same work every time.
void makeSeeds(const std::string& dir)
{
    constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];
    for (size_t k = 0; k < kIdCount; ++k) {
        std::vector<uint8_t> message{0xFE, static_cast<uint8_t>(k)};
        const int32_t length = GpsReceiveLength(kIds[k]);
        for (int32_t n = 0; n < length; ++n) message.push_back(static_cast<uint8_t>(n & 1 ? 0x00 : 0x01));
        char name[32];
        std::snprintf(name, sizeof name, "engine-%02zu-%s", k, kIds[k]);
        fuzzWriteSeed(dir, name, message);
    }
    // 0 ft, 5000 ft and the encoder's lowest altitude.
    fuzzWriteSeed(dir, "altitudes", {0xFD, 0x80, 0x00, 0xFD, 0x89, 0xC4, 0xFD, 0x00, 0x00});
    // Silences long enough for the engine driver to hunt, then a position message.
    size_t position = 0;
    while (std::string(kIds[position]) != "Wt") ++position;
    std::vector<uint8_t> silent{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, static_cast<uint8_t>(position)};
    silent.resize(silent.size() + static_cast<size_t>(GpsReceiveLength("Wt")), 0x00);
    fuzzWriteSeed(dir, "silence-then-position", silent);
    // A position frame as raw bytes with a wrong checksum.
    std::vector<uint8_t> raw{'@', '@', 'W', 't'};
    raw.resize(raw.size() + static_cast<size_t>(GpsReceiveLength("Wt")), 0x00);
    raw.push_back(0x55);
    raw.push_back('\r');
    raw.push_back('\n');
    fuzzWriteSeed(dir, "wrong-checksum", raw);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clockUseManual(0);
    cioInit();
    InitCommonData();
    AltEncInit();
    GpsInit();
    GpsRxStart();
    GpsTimeoutStart();
    if (const char* seeds = std::getenv("QOR_DEVICE_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A frame finder and record of this input's own beside the driver's, which runs on.
    GpsParserReset(g_parser);
    g_gps = GpsData{};
    g_state = GpsDecodeState{};
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i++];
        if (b == 0xFE && i < size) {
            const char* id = kIds[data[i++] % (sizeof kIds / sizeof kIds[0])];
            const size_t length = static_cast<size_t>(GpsReceiveLength(id));
            std::vector<uint8_t> frame{'@', '@', static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1])};
            uint8_t sum = static_cast<uint8_t>(id[0] ^ id[1]);
            for (size_t n = 0; n < length && i < size; ++n) {
                frame.push_back(data[i]);
                sum ^= data[i++];
            }
            if (frame.size() == length + 4) {
                frame.push_back(sum);
                frame.push_back('\r');
                frame.push_back('\n');
            }
            for (uint8_t f : frame) take(f);
        } else if (b == 0xFD && i + 1 < size) {
            const int altitude = ((data[i] << 8) | data[i + 1]) * 2 - 65536;
            i += 2;
            char text[24];
            std::snprintf(text, sizeof text, "AL %+06dT+00", altitude);
            unsigned sum = '#';
            for (size_t n = 0; n < 13; ++n) sum += static_cast<uint8_t>(text[n]);
            char frame[24];
            std::snprintf(frame, sizeof frame, "#%.13s%02X\r", text, sum & 0xFF);
            for (const char* c = frame; *c; ++c) take(static_cast<uint8_t>(*c));
        } else if (b == 0xFF) {
            clockAdvance(700);
            GpsRxStep(false, 0);
            GpsTimeoutTick();
        } else {
            take(b);
        }
    }
    return 0;
}
