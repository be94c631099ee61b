// libFuzzer target: user channel list files through the loader, then list operations on what it
// gave. The record files are a stand-in of two copies in memory (a copy's CRC either matches or
// not, as the input says).
//
// Input: byte 0 flags (bit 0 the selector, bit 1 copy 0's CRC good, bit 2 copy 1's CRC good,
// bit 3 copy 1 the empty list instead of the same image as copy 0, bit 4 the NAV list instead of
// the COM list), byte 1 the number of operations k, then k operations of 16 bytes each (byte 0
// the operation and an index, bytes 1-6 a name, bytes 7-15 a frequency text, neither terminated
// by the input), then the image of copy 0 (cut or padded with zeros to 377 bytes). Whatever the
// load gives must be a list the check accepts, and so must the list after every operation; every
// entry read back must be a terminated text of the stored form, and a list in name order stays so.
// With QOR_UCHAN_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file.h"
#include "fuzz_support.h"
#include "user_channels.h"

namespace {

struct Copy {
    UserChannelList image;
    bool good;
};
Copy g_copy[2];
uint8_t g_selector = 0;
int32_t g_file = FILE_COM;

constexpr size_t kOpBytes = 16;

void check(bool ok, const char* what) { fuzzCheck(ok, "uchan_fuzz", what); }

bool sorted(const UserChannelList& list)
{
    for (int32_t i = 1; i < list.count; ++i)
        if (std::memcmp(list.slot[i - 1].name, list.slot[i].name, kUserChannelNameChars) > 0) return false;
    return true;
}

std::vector<uint8_t> op(uint8_t code, const char* name, const char* freq)
{
    std::vector<uint8_t> bytes(kOpBytes, 0);
    bytes[0] = code;
    std::memcpy(&bytes[1], name, std::min<size_t>(std::strlen(name), 6));
    std::memcpy(&bytes[7], freq, std::min<size_t>(std::strlen(freq), 9));
    return bytes;
}

std::vector<uint8_t> seed(uint8_t flags, const std::vector<std::vector<uint8_t>>& ops, const UserChannelList& image)
{
    std::vector<uint8_t> bytes{flags, static_cast<uint8_t>(ops.size())};
    for (const auto& o : ops) bytes.insert(bytes.end(), o.begin(), o.end());
    const auto* record = reinterpret_cast<const uint8_t*>(&image);
    bytes.insert(bytes.end(), record, record + sizeof image);
    return bytes;
}

void makeSeeds(const std::string& dir)
{
    UserChannelList empty{};
    const std::vector<std::vector<uint8_t>> inserts = {op(0, "ALPHA ", "121.500"), op(0, "ABLE  ", "118.000"),
                                                       op(0, "ALPHA ", "136.975"), op(1, "", ""),
                                                       op(2, "", ""), op(3, "Z", "")};
    fuzzWriteSeed(dir, "empty-inserts", seed(0x0E, inserts, empty));
    UserChannelList com{};
    for (int i = 0; i < 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "C%02d", i);
        userChannelStore(com, USER_CHANNELS_COM, i, i + 1, name, "121.500");
    }
    fuzzWriteSeed(dir, "full", seed(0x0E, {op(0, "NEW", "118.000"), op(0x41, "", "")}, com));
    UserChannelList broken = com;
    broken.count = 26;
    fuzzWriteSeed(dir, "count-26", seed(0x0E, inserts, broken));
    broken = com;
    broken.slot[3].freq[3] = '.';
    fuzzWriteSeed(dir, "dot-stored", seed(0x0A, inserts, broken));
    UserChannelList nav{};
    userChannelStore(nav, USER_CHANNELS_NAV, 0, 1, "VOR", "117.95");
    fuzzWriteSeed(dir, "nav", seed(0x1E, {op(0, "ILS", "108.10"), op(2, "", "")}, nav));
}

}  // namespace

// ---- the record files: two copies in memory ----------------------------------------------------

uint32_t FileRecordRead(int32_t id, int32_t, void* record)
{
    if (id != g_file) return 1;
    for (uint8_t c : {g_selector, static_cast<uint8_t>(g_selector ^ 1)}) {
        std::memcpy(record, &g_copy[c].image, sizeof(UserChannelList));   // a damaged read may fill it too
        if (g_copy[c].good) {
            g_selector = c;
            return 0;
        }
    }
    return 1;
}

uint32_t FileRecordReadCopy(int32_t id, int32_t copy, void* record)
{
    if (id != g_file || (copy != 0 && copy != 1)) return 1;
    std::memcpy(record, &g_copy[copy].image, sizeof(UserChannelList));
    if (!g_copy[copy].good) return 1;
    g_selector = static_cast<uint8_t>(copy);
    return 0;
}

int32_t FileRecordWrite(int32_t id, int32_t, const void* record)
{
    if (id != g_file) return 1;
    const uint8_t target = g_selector ^ 1;
    std::memcpy(&g_copy[target].image, record, sizeof(UserChannelList));
    g_copy[target].good = true;
    g_selector = target;
    return 0;
}

RecordFile FileRecordEntry(int32_t id)
{
    return RecordFile{0, "C:\\USER\\COM", "DAT", id == g_file ? uint16_t{377} : uint16_t{0}, 1, g_selector};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("QOR_UCHAN_FUZZ_SEEDS")) makeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t opCount = std::min<size_t>(data[1], (size - 2) / kOpBytes);
    const uint8_t* ops = data + 2;
    const uint8_t* record = ops + opCount * kOpBytes;
    const size_t recordBytes = std::min(size - 2 - opCount * kOpBytes, sizeof(UserChannelList));
    const UserChannelKind kind = (flags & 0x10) ? USER_CHANNELS_NAV : USER_CHANNELS_COM;
    g_file = kind == USER_CHANNELS_NAV ? FILE_NAV : FILE_COM;

    std::memset(&g_copy[0].image, 0, sizeof(UserChannelList));
    std::memcpy(&g_copy[0].image, record, recordBytes);
    g_copy[0].good = (flags & 0x2) != 0;
    if (flags & 0x8) std::memset(&g_copy[1].image, 0, sizeof(UserChannelList));
    else g_copy[1].image = g_copy[0].image;
    g_copy[1].good = (flags & 0x4) != 0;
    g_selector = flags & 0x1;

    UserChannelList list;
    std::memset(&list, 0xA5, sizeof list);
    const UserChannelSource source = userChannelListLoad(list, kind);
    check(userChannelListValid(list, kind), "the loader gave a list the check refuses");
    if (source == USER_CHANNELS_EMPTY) check(list.count == 0, "an emptied list holds entries");

    bool inOrder = sorted(list);
    const size_t freqLength = kind == USER_CHANNELS_NAV ? 6 : 7;
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t* o = ops + i * kOpBytes;
        const int32_t index = static_cast<int8_t>(o[0]) >> 2;   // -32 .. 31
        char name[7] = {};
        std::memcpy(name, o + 1, 6);
        char freq[10] = {};
        std::memcpy(freq, o + 7, 9);
        const int16_t before = list.count;
        switch (o[0] & 0x3) {
        case 0: {
            const int32_t status = userChannelInsert(list, kind, name, freq);
            check(status != 0 || list.count == before + 1, "a written insert did not add one entry");
            check(status == 0 || list.count == before, "a refused insert changed the count");
            break;
        }
        case 1:
            userChannelRemove(list, index);
            check(list.count == before || list.count == before - 1, "a removal changed the count by more than one");
            break;
        case 2: {
            char n[kUserChannelNameChars + 1], f[kUserChannelFreqBytes];
            if (userChannelGet(list, kind, index, n, f)) {
                check(std::strlen(n) == kUserChannelNameChars, "a name read back of another length");
                check(std::strlen(f) == freqLength && f[3] == '.', "a frequency read back out of its form");
            } else {
                check(n[0] == 0 && f[0] == 0, "a refused read left texts behind");
            }
            break;
        }
        default: {
            const int32_t pos = userChannelFindSlot(list, index, name);
            check(pos >= 0 && pos <= kUserChannelSlots + 1, "a slot outside the image");
            break;
        }
        }
        check(userChannelListValid(list, kind), "an operation left a list the check refuses");
        if (inOrder) check(sorted(list), "an operation broke the name order");
        inOrder = sorted(list);
    }
    return 0;
}
