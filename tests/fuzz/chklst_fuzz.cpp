// libFuzzer target: checklist files through the checklist page's loader, then keys through the
// page and every view drawn. The record files are a stand-in of two copies in memory (a copy's CRC
// either matches or not, as the input says); the drawing is a stand-in that reads every text it is
// given to its end, so a text without its NUL shows as an overflow under AddressSanitizer.
//
// Input: byte 0 flags (bit 0 the selector, bit 1 copy 0's CRC good, bit 2 copy 1's CRC good,
// bit 3 copy 1 the empty store instead of the same record as copy 0), byte 1 the number of keys k,
// then k key bytes (each picks one of the page's keys), then the record of copy 0 (cut or padded
// with zeros to 47,676 bytes). Whatever the load gives must be a store the check accepts, and so
// must the store after every key.
// With QOR_CHKLST_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it: the empty
// store, stores made with the page's own keys, and records with one limit broken each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file.h"
#include "fuzz_support.h"
#include "gfx.h"
#include "key_codes.h"
#include "chklst_model.h"

namespace {

struct Copy {
    ChecklistImage image;
    bool good;
};
Copy g_copy[2];
uint8_t g_selector = 0;
DisplayContext g_dc{};

constexpr uint8_t kKeys[] = {KEY_OUTER_LEFT, KEY_OUTER_RIGHT, KEY_OUTER_LEFT_FAST, KEY_OUTER_RIGHT_FAST,
                             KEY_INNER_LEFT, KEY_INNER_RIGHT, KEY_INNER_LEFT_FAST, KEY_INNER_RIGHT_FAST,
                             KEY_CRSR,       KEY_ENTER,       KEY_CLR,             KEY_CHK_EDIT,
                             KEY_CHK_NEW,    KEY_CHK_MOV,     KEY_CHK_LIST,        KEY_CHK_RST,
                             KEY_CHK_CHCK,   KEY_CHK_INS};
constexpr size_t kKeyCount = sizeof kKeys;

size_t g_sink = 0;   // keeps the stand-in's reads from being optimised away

void readText(const char* text) { g_sink += std::strlen(text); }

void check(bool ok, const char* what) { fuzzCheck(ok, "chklst_fuzz", what); }

// The store the check last accepted. The check depends on the store alone, so a store equal to it
// (after a key that only moved the cursor or changed the view) needs no second look: one compare
// of the whole store costs far less than the check's scan of every text for its NUL, which after
// every key took most of the run's time.
ChecklistImage g_accepted;
bool g_haveAccepted = false;

bool validStore(const ChecklistImage& image)
{
    if (g_haveAccepted && std::memcmp(&image, &g_accepted, sizeof image) == 0) return true;
    if (!chklstValid(image)) return false;
    g_accepted = image;
    g_haveAccepted = true;
    return true;
}

// A seed: flags (both CRCs good, copy 1 empty), the keys, the record.
std::vector<uint8_t> seed(const ChecklistImage& image, const std::vector<uint8_t>& keys)
{
    std::vector<uint8_t> bytes{0x0E, static_cast<uint8_t>(keys.size())};
    bytes.insert(bytes.end(), keys.begin(), keys.end());
    const auto* record = reinterpret_cast<const uint8_t*>(&image);
    size_t used = sizeof image;
    while (used > 0 && record[used - 1] == 0) --used;   // the zeros behind are implied
    bytes.insert(bytes.end(), record, record + used);
    return bytes;
}

uint8_t keyIndex(uint8_t code)
{
    for (size_t i = 0; i < kKeyCount; ++i)
        if (kKeys[i] == code) return static_cast<uint8_t>(i);
    return 0;
}

void makeSeeds(const std::string& dir)
{
    static ChecklistImage image;
    ChklstPage page;
    std::memset(&image, 0, sizeof image);
    fuzzWriteSeed(dir, "empty", seed(image, {}));
    // Three lists made with keys: items from the phrase tables, a typed title, a run begun.
    const std::vector<uint8_t> making = {KEY_CHK_NEW, KEY_CHK_EDIT, KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_INNER_LEFT,
                                         KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_OUTER_RIGHT,
                                         KEY_INNER_LEFT, KEY_CHK_LIST, KEY_CRSR, KEY_INNER_LEFT, KEY_OUTER_RIGHT,
                                         KEY_INNER_RIGHT, KEY_ENTER, KEY_CHK_NEW, KEY_CHK_NEW, KEY_ENTER, KEY_CHK_CHCK};
    for (uint8_t k : making) chklstKey(image, page, k);
    image.list[0].runPosition = 1;
    fuzzWriteSeed(dir, "made", seed(image, {}));
    std::vector<uint8_t> keys;
    for (uint8_t k : {KEY_CHK_EDIT, KEY_OUTER_RIGHT_FAST, KEY_CHK_INS, KEY_CLR, KEY_CLR, KEY_CHK_LIST, KEY_CHK_MOV,
                      KEY_OUTER_RIGHT, KEY_CHK_MOV, KEY_ENTER, KEY_CHK_CHCK, KEY_CHK_CHCK, KEY_CHK_CHCK})
        keys.push_back(keyIndex(k));
    fuzzWriteSeed(dir, "made-keys", seed(image, keys));
    ChecklistImage broken = image;
    broken.listCount = 9;
    fuzzWriteSeed(dir, "nine-lists", seed(broken, {}));
    broken = image;
    broken.list[0].itemCount = 51;
    fuzzWriteSeed(dir, "items", seed(broken, {}));
    broken = image;
    broken.list[1].runPosition = 5;
    fuzzWriteSeed(dir, "run", seed(broken, {}));
    broken = image;
    std::memset(broken.list[0].response[50], 'R', kChecklistTextSize);
    fuzzWriteSeed(dir, "text", seed(broken, keys));
}

}  // namespace

// ---- the record files: two copies in memory ----------------------------------------------------

uint32_t FileRecordRead(int32_t id, int32_t, void* record)
{
    if (id != FILE_CHKLST) return 1;
    for (uint8_t c : {g_selector, static_cast<uint8_t>(g_selector ^ 1)}) {
        std::memcpy(record, &g_copy[c].image, sizeof(ChecklistImage));   // a damaged read may fill it too
        if (g_copy[c].good) {
            g_selector = c;
            return 0;
        }
    }
    return 1;
}

uint32_t FileRecordReadCopy(int32_t id, int32_t copy, void* record)
{
    if (id != FILE_CHKLST || (copy != 0 && copy != 1)) return 1;
    std::memcpy(record, &g_copy[copy].image, sizeof(ChecklistImage));
    if (!g_copy[copy].good) return 1;
    g_selector = static_cast<uint8_t>(copy);
    return 0;
}

int32_t FileRecordWrite(int32_t id, int32_t, const void* record)
{
    if (id != FILE_CHKLST) return 1;
    const uint8_t target = g_selector ^ 1;
    std::memcpy(&g_copy[target].image, record, sizeof(ChecklistImage));
    g_copy[target].good = true;
    g_selector = target;
    return 0;
}

RecordFile FileRecordEntry(int32_t id)
{
    return RecordFile{0, "C:\\USER\\CHKLST", "DAT", id == FILE_CHKLST ? uint16_t{47676} : uint16_t{0}, 1, g_selector};
}

// ---- drawing: texts read to their end ----------------------------------------------------------

void gfxClearContext(DisplayContext*, uint8_t) {}
void gfxSwapBuffers(DisplayContext*) {}
DisplayContext* gfxShowContext(DisplayContext* dc) { return dc; }
void gfxDrawLine(DisplayContext*, int32_t, int32_t, int32_t, int32_t, const PenStyle&) {}
int32_t gfxDrawText(DisplayContext*, int32_t, int32_t, const char* text, TextStyle&)
{
    readText(text);
    return static_cast<int32_t>(std::strlen(text));
}
int32_t gfxTextWidth(const char* text, const TextStyle&)
{
    readText(text);
    return static_cast<int32_t>(std::strlen(text)) * 8;
}
int32_t gfxDrawCharBoxed(DisplayContext*, int32_t, int32_t, uint8_t c, TextStyle&) { return c ? 8 : 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("QOR_CHKLST_FUZZ_SEEDS")) makeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t keyCount = std::min<size_t>(data[1], size - 2);
    const uint8_t* keys = data + 2;
    const uint8_t* record = keys + keyCount;
    const size_t recordBytes = std::min(size - 2 - keyCount, sizeof(ChecklistImage));

    std::memset(&g_copy[0].image, 0, sizeof(ChecklistImage));
    std::memcpy(&g_copy[0].image, record, recordBytes);
    g_copy[0].good = (flags & 0x2) != 0;
    if (flags & 0x8) std::memset(&g_copy[1].image, 0, sizeof(ChecklistImage));
    else g_copy[1].image = g_copy[0].image;
    g_copy[1].good = (flags & 0x4) != 0;
    g_selector = flags & 0x1;

    static ChecklistImage image;
    std::memset(&image, 0xA5, sizeof image);
    const ChklstSource source = chklstLoad(image);
    check(validStore(image), "the loader gave a store the check refuses");
    if (source == CHKLST_EMPTY) check(image.listCount == 0, "an emptied store holds lists");
    check(g_copy[g_selector].good, "the current copy is unusable after the load");

    ChklstPage page;
    chklstDraw(&g_dc, image, page);
    for (size_t i = 0; i < keyCount; ++i) {
        chklstKey(image, page, kKeys[keys[i] % kKeyCount]);
        check(validStore(image), "a key left a store the check refuses");
        check(page.view <= CHKLST_VIEW_RUN, "a view number outside the three");
        check(page.selected >= 0 && page.selected < kChecklistMaxLists, "the selection outside the lists");
        check(page.rowCursor >= 0 && page.rowCursor <= kChecklistLastRow, "the row cursor outside its rows");
        chklstDraw(&g_dc, image, page);
    }
    return 0;
}
