// libFuzzer target: byte streams through the VN47 link's receive steps (framer, sentence checks,
// the identifier and frequency decoders and the reply builder), as its receive task takes them from
// its queue. The tuned-station lookup is a stand-in here that answers with the input's distance.
//
// Input: bytes 0-3 the distance the lookup gives (int32, tenths of a nm), bytes 4-5 the ground
// speed (uint16 tenths of a knot, 0xFFFF: not a number), byte 6 flags (bit 0 GPS fix, bit 1 velocity
// valid), then the stream. In the stream 0xFE k makes a whole sentence "$PXQVV" + the next k % 20
// bytes + a right checksum + CR LF (cut short where the input ends), so that the decoders behind
// the checksum are reached often. Every reply sent to the moving-map output must be one sentence 41
// of 22 bytes with a right checksum and fields of digits or dashes.
// With QOR_VN47_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cdts.h"
#include "cio.h"
#include "db_near.h"
#include "fuzz_support.h"
#include "g2_sig.h"
#include "gps.h"
#include "os.h"
#include "radio_sentence.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "vn47.h"

namespace {

int32_t g_distance = -1;
GpsData g_gps, g_gpsShared;

void check(bool ok, const char* what) { fuzzCheck(ok, "vn47_fuzz", what); }

int32_t deviceOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}

void checkReply(const char* s, int32_t length)
{
    check(length == 22, "a reply of another length");
    check(std::memcmp(s, "$PXQVV41", 8) == 0, "a reply that is not sentence 41");
    for (int i = 8; i < 18; ++i) check((s[i] >= '0' && s[i] <= '9') || s[i] == '-', "a field character out of its set");
    const uint8_t sum = RadioChecksum(reinterpret_cast<const uint8_t*>(s) + 6, 12);
    check(s[18] == 0x30 + (sum >> 4) && s[19] == 0x30 + (sum & 0x0F), "a wrong checksum");
    check(s[20] == '\r' && s[21] == '\n', "no CR LF");
    for (size_t i = static_cast<size_t>(length); i < kMapComSentenceChars; ++i) check(s[i] == 0, "bytes behind the sentence");
}

void drainReplies()
{
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(TASK_MAPCOM), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        auto* record = reinterpret_cast<uint8_t*>(word);
        check(signalNumber(record) == SIG_MAPCOM_SENTENCE, "another signal to the moving-map output");
        checkReply(reinterpret_cast<const char*>(record + offsetof(MapComSentenceMsg, sentence)),
                   readLeS32(record + offsetof(MapComSentenceMsg, length)));
        g2s_free(record);
    }
}

std::vector<uint8_t> seed(int32_t distance, uint16_t speedTenths, uint8_t flags, const std::string& stream)
{
    std::vector<uint8_t> bytes(7);
    std::memcpy(bytes.data(), &distance, 4);
    bytes[4] = static_cast<uint8_t>(speedTenths & 0xFF);
    bytes[5] = static_cast<uint8_t>(speedTenths >> 8);
    bytes[6] = flags;
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

std::string whole(const std::string& body) { return std::string("\xFE") + static_cast<char>(body.size()) + body; }

void makeSeeds(const std::string& dir)
{
    const std::string tuned = std::string("28") + char(62) + char(0x3C) + char(65) + char(0x30);
    fuzzWriteSeed(dir, "reply", seed(123, 1196, 3, whole(tuned) + whole("25VTSA  ")));
    fuzzWriteSeed(dir, "far-fast", seed(10000, 9985, 3, whole(tuned) + whole("25I     ")));
    fuzzWriteSeed(dir, "short", seed(50, 0, 3, whole("25VT") + whole("28") + whole("2")));
    fuzzWriteSeed(dir, "noise", seed(-1, 0xFFFF, 1, "$PXQVV25VTSA  00\r\n" + std::string(60, 'x') + whole("41")));
}

}  // namespace

// The tuned-station lookup of the database: the input's distance.
int32_t DbTunedStationRange(uint32_t, const char*, int32_t, uint8_t) { return g_distance; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("QOR_VN47_FUZZ_SEEDS")) makeSeeds(dir);
    cioInit();
    InitCommonData();
    osQueueCreate("mapcom", taskQueueIndex(TASK_MAPCOM), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0);
    cioInstall("VN47", 0, deviceOpen, nullptr, nullptr, nullptr, nullptr, nullptr);
    Vn47Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7) return 0;
    std::memcpy(&g_distance, data, 4);
    const uint16_t speed = static_cast<uint16_t>(data[4] | data[5] << 8);
    g_gps.groundSpeedKt = speed == 0xFFFF ? std::numeric_limits<float>::quiet_NaN() : speed / 10.0f - 100.0f;
    g_gps.fixValid = data[6] & 1;
    g_gps.velocityValid = (data[6] >> 1) & 1;
    UpdateCommonData(CDTS_GPS);
    Vn47ClearFrame();

    for (size_t i = 7; i < size; ++i) {
        if (data[i] != 0xFE || i + 1 >= size) {
            Vn47RxByte(data[i]);
            continue;
        }
        const size_t n = std::min<size_t>(data[i + 1] % 20, size - i - 2);
        uint8_t line[32] = {'$', 'P', 'X', 'Q', 'V', 'V'};
        std::memcpy(line + 6, data + i + 2, n);
        ComMsgAppendChecksum(line + 6, static_cast<uint8_t>(n));
        for (size_t k = 0; k < n + 10; ++k) Vn47RxByte(line[k]);
        i += 1 + n;
    }
    drainReplies();
    return 0;
}
