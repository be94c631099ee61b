// libFuzzer target: ARINC 429 receive records through the receive dispatcher and the air-data
// process, both running on the manual clock (fuzz_processes.h). A fake receive device hands the
// dispatcher the input's records one a read; the air-data process subscribed its ports "ADC"
// (channel 0) and "AHRS" (channel 1) at its start, decodes what reaches it, forwards every word to a
// fake "TAWS_TX" and reads its altimeter setting from a fake "BAROALT". The board's port assignment
// (which names the receive device) is a stand-in here.
//
// Input: a stream of receive records of 6 bytes as the device fills them (channel, a byte not
// used, the word little-endian), with two escapes in the channel byte: 0xFF k lets k x 10 ms pass
// (stale labels, altimeter polls), 0xFE a b makes the altimeter-setting input a | b << 8
// (hundredths of inHg) from its next read on.
//
// Checked after every input: the words of channels 0 and 1 reached the terrain output in their
// order, each label-203 word followed by itself and its label-204 companion (the bits outside the
// altitude field and the label kept), and nothing of the other channels; the published air data
// holds values their fields can carry and valid words of 0 or 1.
// With QOR_ARINC_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bsp.h"
#include "cdts.h"
#include "cio.h"
#include "fuzz_processes.h"
#include "fuzz_support.h"
#include "halda.h"
#include "le_bytes.h"
#include "navrecords.h"
#include "numutil.h"
#include "p_adc.h"
#include "p_arinc.h"

namespace {

constexpr char kTarget[] = "arinc_fuzz";
constexpr char kReceiver[] = "A429_RX0";
constexpr uint8_t kSilence = 0xFF;
constexpr uint8_t kSetting = 0xFE;
constexpr uint32_t kAltitudeBits = 0x3FFFFu << 11;
constexpr uint32_t kNormal = 3u << 29;
// The clock's step: the dispatcher's 10 ms poll may come late, the altimeter poll (1 s) and the
// labels' stale time (2 s) keep their order.
constexpr uint32_t kStepMs = 100;

std::deque<ArincRxRecord> g_waiting;   // what the fake receiver holds
// The terrain output expected from the words of the subscribed channels, in arrival order: each
// word, and for a pressure altitude the word again and its companion (with the word it came from).
struct Expected {
    uint32_t word;
    uint32_t pressureWord;   // the companion's pressure word, 0 for a received word
};
std::vector<Expected> g_expected;
std::vector<uint32_t> g_taws;          // words written to "TAWS_TX"
uint16_t g_setting = 2992;
ADCData g_adc;

int32_t deviceOpen(int32_t, void*, int32_t* error)
{
    *error = CIO_OK;
    return 1;
}

void receiverIoctl(int32_t, int32_t command, void* input, void* output, int32_t* error)
{
    *error = command == kArincReadWord ? CIO_OK : CIO_UNSUPPORTED;
    if (*error) return;
    if (g_waiting.empty()) {
        writeLe32(output, 0);
        return;
    }
    std::memcpy(input, &g_waiting.front(), sizeof(ArincRxRecord));
    g_waiting.pop_front();
    writeLe32(output, 1);
}

void tawsWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    fuzzCheck(length == 4, kTarget, "a terrain output write of another length than one word");
    g_taws.push_back(readLe32(bytes));
    *error = CIO_OK;
}

void baroIoctl(int32_t, int32_t command, void*, void* output, int32_t* error)
{
    *error = command == 2 ? CIO_OK : CIO_UNSUPPORTED;
    if (!*error) writeLe16(output, g_setting);
}

void queueRecord(const uint8_t* r)
{
    ArincRxRecord record;
    std::memcpy(&record, r, sizeof record);
    g_waiting.push_back(record);
    if (record.channel > 1) return;
    const uint32_t word = readLe32(record.word);
    g_expected.push_back({word, 0});
    if (A429Label(word) == 0203) {
        g_expected.push_back({word, 0});
        g_expected.push_back({A429BaroWordFromPressure(word, g_setting), word});
    }
}

// Runs the processes until the receiver is empty.
void drainReceiver()
{
    while (!g_waiting.empty()) fuzzAdvance(10, 10);
}

bool within(float v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

void checkTerrainOutput()
{
    fuzzCheck(g_taws.size() == g_expected.size(), kTarget, "terrain output words missing or extra");
    for (size_t i = 0; i < g_taws.size(); ++i) {
        const Expected& e = g_expected[i];
        fuzzCheck(g_taws[i] == e.word, kTarget, "a terrain output word out of order or not received");
        if (e.pressureWord == 0) continue;
        fuzzCheck(A429Label(g_taws[i]) == 0204, kTarget, "a companion word without label 204");
        fuzzCheck((g_taws[i] & ~kAltitudeBits & ~0xFFu) == (e.pressureWord & ~kAltitudeBits & ~0xFFu), kTarget,
                  "a companion word that changed bits outside its altitude");
    }
}

void checkAirData()
{
    GetCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU);
    const ADCData& d = g_adc;
    for (int32_t v : {d.baroAltitudeValid, d.pressureAltitudeValid, d.altitudeRateValid, d.trueAirspeedValid,
                      d.trueHeadingValid, d.magneticHeadingValid, d.windSpeedValid, d.windDirectionValid}) {
        fuzzCheck(v == 0 || v == 1, kTarget, "a valid word other than 0 or 1");
    }
    fuzzCheck(within(d.baroAltitudeFt, -131072, 131071) && within(d.pressureAltitudeFt, -131072, 131071), kTarget,
              "an altitude beyond its 18-bit field");
    fuzzCheck(within(d.altitudeRateFpm, -2048 * 16, 2047 * 16), kTarget, "an altitude rate beyond its field");
    fuzzCheck(within(d.trueAirspeedKt, 0, 32767 * 0.0625), kTarget, "a true airspeed beyond its field");
    fuzzCheck(within(d.windSpeedKt, 0, 255), kTarget, "a wind speed beyond its field");
    for (float a : {d.trueHeading, d.magneticHeading, d.windDirection}) {
        fuzzCheck(within(a, 0, 360) && a < 360.0f, kTarget, "an angle outside 0 to 360 degrees");
    }
}

// A word of `label` (octal) with the field bits `bits` and the status matrix normal.
std::vector<uint8_t> record(uint8_t channel, uint32_t label, uint32_t bits, uint32_t status = kNormal)
{
    std::vector<uint8_t> r(6, 0);
    r[0] = channel;
    writeLe32(r.data() + 2, status | (bits & ~0xFFu & ~kNormal) | ReverseBits(label, 8));
    return r;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void makeSeeds(const std::string& dir)
{
    // Every label the air-data process decodes, on both of its channels.
    std::vector<uint8_t> labels;
    const uint32_t known[] = {0203, 0204, 0210, 0212, 0314, 0315, 0316, 0320};
    for (uint32_t label : known) {
        append(labels, record(0, label, 10000u << 11));
        append(labels, record(1, label, 0x0FFFF000u));
    }
    fuzzWriteSeed(dir, "labels", labels);
    // Negative fields: an altitude below sea level, a descent, headings west of north.
    std::vector<uint8_t> negative;
    append(negative, record(0, 0203, (0x40000u - 500u) << 11));
    append(negative, record(0, 0212, 0xFD8u << 17));
    append(negative, record(1, 0314, 0xC000u << 13));
    append(negative, record(1, 0320, 0xE000u << 13));
    fuzzWriteSeed(dir, "negative", negative);
    // Three abnormal words of a label, then a silence past the stale time.
    std::vector<uint8_t> abnormal;
    for (int i = 0; i < 3; ++i) append(abnormal, record(0, 0210, 2000u << 13, 1u << 29));
    append(abnormal, {kSilence, 250});
    append(abnormal, record(0, 0210, 2000u << 13));
    fuzzWriteSeed(dir, "abnormal-then-silent", abnormal);
    // A new altimeter setting read at the next poll, then pressure altitudes.
    std::vector<uint8_t> setting{kSetting, 0xE2, 0x0B, kSilence, 110};   // 30.42 inHg
    append(setting, record(0, 0203, 10000u << 11));
    append(setting, record(1, 0203, 0x3FFFFu << 11));
    fuzzWriteSeed(dir, "setting", setting);
    // Channels without a subscriber or outside the table, and an unknown label.
    std::vector<uint8_t> channels;
    append(channels, record(2, 0203, 1u << 11));
    append(channels, record(3, 0210, 1u << 13));
    append(channels, record(4, 0314, 1u << 13));
    append(channels, record(0xFD, 0320, 1u << 13));
    append(channels, record(0, 0377, 0x12345600u));
    fuzzWriteSeed(dir, "channels", channels);
}

}  // namespace

// The board's port assignment names the receive device.
void mainGetArincRxPortName(char* buffer) { std::memcpy(buffer, kReceiver, sizeof kReceiver); }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    devConfigParse("");
    devConfigSetValue("ADC", "Port", 0);
    devConfigSetValue("AHRS", "Port", 1);
    fuzzStartServices();
    cioInstall(kReceiver, 0, deviceOpen, nullptr, nullptr, receiverIoctl, nullptr, nullptr);
    cioInstall("TAWS_TX", 0, deviceOpen, nullptr, nullptr, nullptr, tawsWrite, nullptr);
    cioInstall("BAROALT", 0, deviceOpen, nullptr, nullptr, baroIoctl, nullptr, nullptr);
    fuzzStartProcesses({&arincProc, &adcProc});
    SubscribeCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU, &g_adc);
    // The air-data process subscribes and opens its devices, the dispatcher opens the receiver.
    fuzzAdvance(1100, kStepMs);
    if (const char* seeds = std::getenv("QOR_ARINC_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_expected.clear();
    g_taws.clear();
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i];
        if (b == kSilence && i + 1 < size) {
            drainReceiver();
            fuzzAdvance(data[i + 1] * 10u, kStepMs);
            i += 2;
        } else if (b == kSetting && i + 2 < size) {
            // Words already queued go out with the setting the process holds now.
            drainReceiver();
            g_setting = static_cast<uint16_t>(data[i + 1] | data[i + 2] << 8);
            fuzzAdvance(1000, kStepMs);   // the next altimeter poll reads it
            i += 3;
        } else if (i + sizeof(ArincRxRecord) <= size) {
            queueRecord(data + i);
            i += sizeof(ArincRxRecord);
        } else {
            break;
        }
    }
    drainReceiver();
    checkTerrainOutput();
    checkAirData();
    return 0;
}
