// libFuzzer target: the VOR test log file through the page's load, then keys through the test log
// window with every view drawn. The record file is a stand-in of the one copy in memory (its read
// either succeeds or fails its check, as the input says); so are the parts of the VOR page the
// window calls (the page record, its menu, soft keys and box) and the drawing, which reads every
// text it is given to its end.
//
// Input: byte 0 flags (bit 0 the file fails its read, bit 1 the GPS time valid), bytes 1-4 the GPS
// month, day and year (uint16) that EDIT takes, byte 5 the number of keys k, then k key bytes (each
// picks one of the window's keys, or a key that leaves the page), then the record (cut or padded
// with zeros to 91 bytes).
//
// Checked: the load gives no log or one the check accepts with both texts 13 characters; after
// every key the window's mode, field and position and the record being edited stay within their
// ranges and its texts printable and terminated; every record written is one the load accepts and
// reads back unchanged.
// With QOR_TESTLOG_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "file.h"
#include "fuzz_support.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_key.h"
#include "radio_area.h"
#include "vor_page.h"

namespace {

constexpr char kTarget[] = "testlog_fuzz";
constexpr uint8_t kLeave = KEY_NONE;   // any key outside the window's: the page is left
constexpr uint8_t kKeys[] = {VOR_KEY_EDIT,     KEY_CRSR,        KEY_CLR,         KEY_ENTER,
                             KEY_OUTER_LEFT,   KEY_OUTER_RIGHT, KEY_OUTER_LEFT_FAST, KEY_OUTER_RIGHT_FAST,
                             KEY_INNER_LEFT,   KEY_INNER_RIGHT, KEY_INNER_LEFT_FAST, KEY_INNER_RIGHT_FAST,
                             kLeave};
constexpr size_t kKeyCount = sizeof kKeys;
constexpr size_t kHeaderBytes = 6;

VorPage g_page;
VorTestLog g_file;        // the file's one copy
bool g_fileGood = false;
bool g_written = false;   // a record was written since the input began
uint8_t g_pixels[1];
DisplayContext g_dc{};
size_t g_sink = 0;        // keeps the drawing stand-in's reads from being optimised away

bool isZero(const VorTestLog& log)
{
    static const VorTestLog zero{};
    return std::memcmp(&log, &zero, sizeof log) == 0;
}

// A text as the load leaves it and the editor keeps it: 13 printable characters, then NULs.
bool paddedText(const char (&text)[42])
{
    for (size_t i = 0; i < sizeof text; ++i) {
        const bool printable = text[i] >= 0x20 && text[i] <= 0x7E;
        if (i < static_cast<size_t>(kVorTestLogTextChars) ? !printable : text[i] != '\0') return false;
    }
    return true;
}

void checkWindow()
{
    const VorPage& p = g_page;
    fuzzCheck(p.testLogMode <= 2, kTarget, "a mode outside the three");
    fuzzCheck(p.testLogField >= 0 && p.testLogField <= 6, kTarget, "a field outside the seven");
    fuzzCheck(p.testLogPosition >= 0 && p.testLogPosition < kVorTestLogTextChars, kTarget,
              "a character position outside the text");
    const VorTestLog& w = p.testLog;
    // A day beyond a newly chosen month may stand while editing; ENTER brings it into the month.
    fuzzCheck(w.month >= 1 && w.month <= 12 && w.day >= 1 && w.day <= 31, kTarget, "a date out of its fields");
    fuzzCheck(w.year >= 1 && w.year <= 9999 && w.type <= 2 && w.error >= -5 && w.error <= 5, kTarget,
              "a year, type or bearing error out of range");
    fuzzCheck(paddedText(w.name) && paddedText(w.location), kTarget, "an edited text the load would refuse");
}

void writeSeedRecord(const std::string& dir, const std::string& name, uint8_t flags, const std::vector<uint8_t>& keys,
                     const VorTestLog& log)
{
    std::vector<uint8_t> bytes{flags, 2, 29, 0xD4, 0x07, static_cast<uint8_t>(keys.size())};   // February 29, 2004
    bytes.insert(bytes.end(), keys.begin(), keys.end());
    const auto* record = reinterpret_cast<const uint8_t*>(&log);
    bytes.insert(bytes.end(), record, record + sizeof log);
    fuzzWriteSeed(dir, name, bytes);
}

// The input's key bytes for key codes.
std::vector<uint8_t> keyBytes(std::initializer_list<int> codes)
{
    std::vector<uint8_t> out;
    for (int code : codes) out.push_back(static_cast<uint8_t>(std::find(kKeys, kKeys + kKeyCount, code) - kKeys));
    return out;
}

void setText(char (&text)[42], const char* value)
{
    std::memset(text, 0, sizeof text);
    std::memset(text, ' ', kVorTestLogTextChars);
    std::memcpy(text, value, std::min(std::strlen(value), sizeof text - 1));
}

void makeSeeds(const std::string& dir)
{
    VorTestLog log{};
    writeSeedRecord(dir, "no-log", 0x02, {}, log);
    log.month = 3;
    log.day = 31;
    log.year = 2004;
    log.type = 1;
    log.error = -3;
    setText(log.name, "J SMITH");
    setText(log.location, "KSEA VOT");
    // Editing: EDIT takes the GPS date, the month stepped back to February, the day stepped, the
    // type, the error, the location's characters changed and cleared, then ENTER.
    writeSeedRecord(dir, "edited", 0x02,
                    keyBytes({VOR_KEY_EDIT, KEY_INNER_LEFT, KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT,
                              KEY_INNER_RIGHT, KEY_OUTER_RIGHT, KEY_CRSR, KEY_INNER_RIGHT, KEY_OUTER_RIGHT_FAST, KEY_INNER_LEFT,
                              KEY_CLR, KEY_CRSR, KEY_OUTER_RIGHT, KEY_INNER_LEFT_FAST, KEY_ENTER}),
                    log);
    // Without GPS time: the stored date kept, March 31 stepped to February, then stored.
    writeSeedRecord(dir, "no-gps-time", 0x00, keyBytes({VOR_KEY_EDIT, KEY_INNER_LEFT, KEY_ENTER}), log);
    writeSeedRecord(dir, "read-fails", 0x03, keyBytes({kLeave, VOR_KEY_EDIT, KEY_ENTER}), log);
    // Records the load refuses: a day beyond its month, a text without its NUL, a text with a
    // character it does not print, a bearing error of 6.
    VorTestLog broken = log;
    broken.month = 2;
    broken.day = 30;
    writeSeedRecord(dir, "day", 0x02, {}, broken);
    broken = log;
    std::memset(broken.name, 'N', sizeof broken.name);
    writeSeedRecord(dir, "name", 0x02, keyBytes({VOR_KEY_EDIT}), broken);
    broken = log;
    broken.location[2] = '\x7F';
    writeSeedRecord(dir, "location", 0x02, {}, broken);
    broken = log;
    broken.error = 6;
    writeSeedRecord(dir, "error", 0x02, {}, broken);
    // A stored character outside the editor's cycle, stepped.
    VorTestLog odd = log;
    odd.name[0] = '~';
    writeSeedRecord(dir, "odd-character", 0x02, keyBytes({VOR_KEY_EDIT, KEY_OUTER_LEFT, KEY_CRSR, KEY_INNER_LEFT, KEY_ENTER}),
                    odd);
}

}  // namespace

// ---- the record file: one copy in memory ---------------------------------------------------------

uint32_t FileRecordRead(int32_t id, int32_t, void* record)
{
    if (id != FILE_TESTLOG) return 1;
    std::memcpy(record, &g_file, sizeof g_file);   // a failing read may have filled it too
    return g_fileGood ? 0 : 1;
}

int32_t FileRecordWrite(int32_t id, int32_t, const void* record)
{
    if (id != FILE_TESTLOG) return 1;
    std::memcpy(&g_file, record, sizeof g_file);
    fuzzCheck(g_file.month != 0 && vorTestLogValid(g_file), kTarget, "a record written that the load refuses");
    g_fileGood = true;
    g_written = true;
    return 0;
}

// ---- the rest of the VOR page --------------------------------------------------------------------

G2Process vorProc{};
VorPage& vorPage() { return g_page; }
void vorAudioClose() {}
void vorFitMenu() {}
void vorDrawWindowBox(int32_t, int32_t, int32_t, int32_t) {}
void vorBackToBox()
{
    g_page.testLogShown = 0;
    g_page.windowShown = 0;
}
void sendSoftkey(Pid, uint8_t, uint8_t, uint8_t, const char* label) { g_sink += std::strlen(label); }
void menuSetAttribute(int32_t, uint8_t) {}
void radioClearWindowArea(DisplayContext*, bool) {}

// ---- drawing: texts read to their end ------------------------------------------------------------

DisplayContext* gfxShowContext(DisplayContext* dc) { return dc; }
void gfxSwapBuffers(DisplayContext*) {}
int32_t gfxDrawText(DisplayContext*, int32_t, int32_t, const char* text, TextStyle&)
{
    const size_t n = std::strlen(text);
    g_sink += n;
    return static_cast<int32_t>(n);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dc.draw = g_pixels;
    if (const char* seeds = std::getenv("QOR_TESTLOG_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes) return 0;
    const uint8_t flags = data[0];
    const size_t keyCount = std::min<size_t>(data[5], size - kHeaderBytes);
    const uint8_t* keys = data + kHeaderBytes;
    const uint8_t* record = keys + keyCount;
    const size_t recordBytes = std::min(size - kHeaderBytes - keyCount, sizeof(VorTestLog));

    std::memset(&g_file, 0, sizeof g_file);
    std::memcpy(&g_file, record, recordBytes);
    g_fileGood = (flags & 0x1) == 0;
    g_written = false;
    g_page = VorPage{};
    g_page.main = &g_dc;
    g_page.gps.timeValid = (flags & 0x2) != 0;
    g_page.gps.month = data[1];
    g_page.gps.day = data[2];
    g_page.gps.year = readLe16(data + 3);

    vorTestLogLoad();
    const VorTestLog& loaded = g_page.testLogFile;
    fuzzCheck(isZero(loaded) || (loaded.month != 0 && vorTestLogValid(loaded) && paddedText(loaded.name) &&
                                 paddedText(loaded.location)),
              kTarget, "the load gave a log the check refuses");

    for (size_t i = 0; i < keyCount; ++i) {
        if (!g_page.testLogShown) {
            vorTestLogOpen();
            checkWindow();
        }
        if (!vorTestLogKey(vorProc, kKeys[keys[i] % kKeyCount])) g_page.testLogShown = 0;   // the page is left
        checkWindow();
    }

    if (g_written) {
        // What was stored comes back unchanged at the next start.
        const VorTestLog stored = g_file;
        vorTestLogLoad();
        fuzzCheck(std::memcmp(&g_page.testLogFile, &stored, sizeof stored) == 0, kTarget,
                  "a stored log read back changed");
    }
    return 0;
}
