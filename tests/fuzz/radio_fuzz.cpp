// libFuzzer target: byte streams through the NAV/COM radio port's receive path as the radio's
// driver delivers them (the receive routine, the byte queue, the receive task's steps: the framer,
// the checksum test, the NAV decoder and the COM decoder), and texts through the frequency text
// parsers and the digit editor of the pages.
//
// The input is a byte stream with three escapes, so that checked sentences are common and the
// decoders behind the checksum are reached: 0xFE t n makes a whole sentence of talker "V" (t even)
// or "C" (t odd) whose number and data are the next n % 48 bytes of the input and whose checksum
// is right; 0xFF moves the clock 3000 ms (the NAV memory messages' time-out); 0xFD hands the next
// 8 bytes, as a text, to the frequency parsers and the digit editor. Other bytes go to the port as
// they are, in deliveries of up to 7 bytes. After every input: the NAV and COM records hold only
// frequencies their bands allow, terminated texts, and the signals the decoders sent are freed.
// With QOR_RADIO_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it: every reply
// of both radios, short replies, a line too long, a wrong checksum and texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "com_msg.h"
#include "fuzz_support.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "nav_msg.h"
#include "os.h"
#include "task_ids.h"

namespace {

using Receive = void (*)(const uint8_t*, int32_t);
Receive g_receive = nullptr;
NavRadioData g_nav;
ComRadioData g_com;

constexpr size_t kDelivery = 7;

int32_t deviceOpen(int32_t value, void* argument, int32_t* error)
{
    if (value == 1) g_receive = reinterpret_cast<Receive>(argument);
    *error = CIO_OK;
    return value;
}
void deviceWrite(int32_t, const void*, int32_t, int32_t* error) { *error = CIO_OK; }

void check(bool ok, const char* what) { fuzzCheck(ok, "radio_fuzz", what); }

void runReceiveTask()
{
    QueueWord word = 0;
    while (osQueueReceive(QUEUE_NAVCOMM_RX, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) NavCommRxByte(static_cast<uint8_t>(word));
}

void deliver(const std::vector<uint8_t>& bytes)
{
    for (size_t at = 0; at < bytes.size(); at += kDelivery) {
        const size_t n = bytes.size() - at < kDelivery ? bytes.size() - at : kDelivery;
        g_receive(bytes.data() + at, static_cast<int32_t>(n));
        runReceiveTask();
    }
}

std::vector<uint8_t> sentence(char talker, const uint8_t* numberAndData, size_t count)
{
    std::vector<uint8_t> s{'$', 'P', 'X', 'Q', 'V', static_cast<uint8_t>(talker)};
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        s.push_back(numberAndData[i]);
        sum += numberAndData[i];
    }
    s.push_back(static_cast<uint8_t>(0x30 + ((sum >> 4) & 0x0F)));
    s.push_back(static_cast<uint8_t>(0x30 + (sum & 0x0F)));
    s.push_back('\r');
    s.push_back('\n');
    return s;
}

void texts(const uint8_t* bytes)
{
    char text[9] = {};
    std::memcpy(text, bytes, 8);
    int32_t valid = -1;
    ComMsgIsValidFreq(text, &valid);
    check(valid == 0 || valid == 1, "validity out of 0/1");
    char copy[9];
    std::memcpy(copy, text, sizeof copy);
    const int32_t hz = ComMsgParseFreqText(copy, 8);
    check(hz >= 0 && hz <= 999999000, "COM text out of its form's range");
    std::memcpy(copy, text, sizeof copy);
    const uint32_t navHz = NavMsgParseFreqText(copy, 8);
    check(navHz == 0 || (navHz >= 108000000u && navHz <= 117950000u), "NAV text out of the band");
    std::memcpy(copy, text, sizeof copy);
    ComMsgEditFreqDigit(bytes[0] % 6 - 1, bytes[1] & 1, copy, 8);
    check(copy[8] == 0, "edit past the text");
}

void freeQueued(int32_t task)
{
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) g2s_free(reinterpret_cast<uint8_t*>(word));
}

void checkRecords()
{
    GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR);
    GetCommonData(CDTS_COM_RADIO, CDTS_DEST_COM);
    check(g_nav.activeHz == 0 || (g_nav.activeHz >= 108000000u && g_nav.activeHz <= 117950000u), "NAV active");
    check(g_nav.standbyHz == 0 || (g_nav.standbyHz >= 108000000u && g_nav.standbyHz <= 117950000u), "NAV standby");
    check(std::memchr(g_nav.ident, 0, sizeof g_nav.ident) != nullptr, "ident unterminated");
    check(std::memchr(g_nav.radialText, 0, sizeof g_nav.radialText) != nullptr, "radial unterminated");
    check(g_nav.activeRadial < 3600 && g_nav.standbyRadial < 3600, "radial past 359.9");
    check(g_com.active == 0 || ComMsgIsValidHz(g_com.active), "COM active");
    check(g_com.standby == 0 || ComMsgIsValidHz(g_com.standby), "COM standby");
    check(g_com.status >= COM_STATUS_I && g_com.status <= COM_STATUS_STUCK_MIC, "COM status");
}

// An escape for a whole sentence of `talker` with `numberAndData`.
std::vector<uint8_t> escape(char talker, const std::string& numberAndData)
{
    std::vector<uint8_t> e{0xFE, static_cast<uint8_t>(talker == 'C' ? 1 : 0), static_cast<uint8_t>(numberAndData.size())};
    e.insert(e.end(), numberAndData.begin(), numberAndData.end());
    return e;
}

// The same seeds at every start, so that a run of a fixed count does the same work every time.
void makeSeeds(const std::string& dir)
{
    const std::pair<char, std::string> replies[] = {
        {'V', "21:5?035"}, {'V', "22V179"}, {'V', "23V1794"}, {'V', "24V3596"}, {'V', "25VAB   "},
        {'V', "271"},      {'V', "28\x3C\x34\x45\x56M"},      {'V', "29I"},     {'V', "3001234"},
        {'V', "3105678"},  {'V', "40"},    {'V', "41N"},      {'V', "42+25"},   {'V', "4303"},
        {'C', "01\x46\x30\x58\x57T5"},     {'C', "030102"},   {'C', "05a"},     {'C', "090<8"},
        {'C', "091?0"},
    };
    std::vector<uint8_t> all;
    int n = 0;
    for (const auto& [talker, data] : replies) {
        const std::vector<uint8_t> e = escape(talker, data);
        char name[32];
        std::snprintf(name, sizeof name, "reply-%02d-%c%.2s", n++, talker, data.c_str());
        fuzzWriteSeed(dir, name, e);
        all.insert(all.end(), e.begin(), e.end());
    }
    fuzzWriteSeed(dir, "all-replies", all);
    std::vector<uint8_t> shortOnes;
    for (const auto& [talker, data] : replies) {
        const std::vector<uint8_t> e = escape(talker, data.substr(0, 2));
        shortOnes.insert(shortOnes.end(), e.begin(), e.end());
    }
    fuzzWriteSeed(dir, "short-replies", shortOnes);
    std::vector<uint8_t> memory = escape('V', "4301");
    memory.push_back(0xFF);
    memory.push_back(0xFF);
    const std::vector<uint8_t> after = escape('V', "29V");
    memory.insert(memory.end(), after.begin(), after.end());
    fuzzWriteSeed(dir, "memory-message-timeout", memory);
    std::vector<uint8_t> raw;
    const std::string longLine = "$PXQVV" + std::string(45, '1');
    raw.insert(raw.end(), longLine.begin(), longLine.end());
    const std::string swapped = "$PXQVV31V:;\r\n";
    raw.insert(raw.end(), swapped.begin(), swapped.end());
    const std::string good = "$PXQVV31V;:\r\n";
    raw.insert(raw.end(), good.begin(), good.end());
    fuzzWriteSeed(dir, "long-line-and-checksums", raw);
    std::vector<uint8_t> text{0xFD};
    for (char c : std::string("121.975\0", 8)) text.push_back(static_cast<uint8_t>(c));
    text.push_back(0xFD);
    for (char c : std::string("108.10\0\0", 8)) text.push_back(static_cast<uint8_t>(c));
    fuzzWriteSeed(dir, "texts", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clockUseManual(0);
    cioInit();
    InitCommonData();
    cioInstall("NavComm", 1, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr);
    cioInstall("SERIALDME", 2, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr);
    for (int32_t task : {TASK_MSG, TASK_CDI}) osQueueCreate("FUZZQ", taskQueueIndex(task), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    NavCommInit();
    check(g_receive != nullptr && NavCommPortOpen() == 1, "the port did not open");
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR, &g_nav);
    SubscribeCommonData(CDTS_COM_RADIO, CDTS_DEST_COM, &g_com);
    if (const char* seeds = std::getenv("QOR_RADIO_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> raw;
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i++];
        if (b == 0xFE && i + 1 < size) {
            const char talker = data[i++] & 1 ? 'C' : 'V';
            size_t count = data[i++] % 48u;
            if (count > size - i) count = size - i;
            deliver(raw);
            raw.clear();
            deliver(sentence(talker, data + i, count));
            i += count;
        } else if (b == 0xFF) {
            deliver(raw);
            raw.clear();
            clockAdvance(3000);
        } else if (b == 0xFD && size - i >= 8) {
            texts(data + i);
            i += 8;
        } else {
            raw.push_back(b);
        }
    }
    deliver(raw);
    checkRecords();
    freeQueued(TASK_MSG);
    freeQueued(TASK_CDI);
    return 0;
}
